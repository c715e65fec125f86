// Interactive items: the Open/Close and On/Off verbs with the messages they
// send, entry ways and their terrain marks, tele doors in pairs and across
// maps, trigger links, hidden traps with their Perception rolls, the record
// blocks, and the unit's class registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/world/script_gateway.h"
#include "client/world/tests/environment_fixture.h"
#include "client/world/thing_record.h"
#include "platform/binary_io.h"
#include "platform/text.h"

namespace zarvo::testing {
namespace {

// Drives doors, chests, levers, traps and tele doors through their verbs, touch events and saved
// records, and checks the state they end in. A verb or touch changes the item first-hand, and its
// side effects are read from the recording gateway, the terrain's list of invalidations and the
// events of a linked thing. Chance is steered by queued random values, taken in the order they
// were queued, so a test must queue them before the step that draws them; creating some items
// already draws one.
class ItemsTest : public EnvironmentTest {
protected:
    // Gives a thing a model with the named animations.
    void GiveModel(Thing* thing, std::vector<std::string> animations) {
        TModelShape shape;
        shape.Animations = std::move(animations);
        // release() gives up the test's hold on the model, so from here the thing has to look
        // after it.
        thing->ReplaceModel(MakeModel(shape).release(), true);
    }
    std::string PlayingName(Thing* thing) {
        vn3d::TModelRecord* model = thing->CurrentModel();
        // No model, or animation -1 for nothing playing, gives an empty name. Any other index must
        // lie inside the model's animations, as it is not checked against their number.
        if (!model || thing->CurrentAnimation < 0) return "";
        return platform::Utf16ToCp1252(
            vn3d::GetModelString(model, model->Animations[static_cast<std::size_t>(thing->CurrentAnimation)].NameId));
    }
    // A creature at a cell with the given abilities.
    TMobile* Creature(std::int32_t id, std::int32_t intelligence = 10, std::int32_t dexterity = 10) {
        auto* creature = Add<TMobile>(map);
        creature->NetworkId = id;
        // ControlValue 1 makes the creature count as a player's for the trigger filter; tests set
        // it to 0 to get a monster.
        creature->ControlValue = 1;
        creature->Intelligence = intelligence;
        creature->Dexterity = dexterity;
        return creature;
    }
    static void Touch(Thing* item, Thing* toucher, std::int32_t id = evSteppedOntoCell) {
        // The toucher travels as the sender of the event. Items react to stepping onto a cell and
        // to arriving on it alike, so tests pass either id.
        item->HandleEvent(id, 0, toucher);
    }
};

// ============================================================================
// Verbs
// ============================================================================

TEST_F(ItemsTest, DoorVerbOpensAndClosesAndSaysWhatItDoesNext) {
    auto* door = Add<TDoor>(map);
    // The animation names must match the verbs, since opening and closing play the animation of
    // that name.
    GiveModel(door, {"Open", "Close"});
    door->SetX(0.25f);
    door->SetZ(-0.15f);
    ASSERT_EQ(door->Verbs->Count(), 1);
    EXPECT_EQ(door->Verbs->Get(0)->Caption, "Open");
    EXPECT_EQ(door->IsOpen, 0);

    door->ExecuteVerb(0);
    EXPECT_EQ(door->IsOpen, 1);
    EXPECT_EQ(PlayingName(door), "Open");
    EXPECT_EQ(door->Verbs->Get(0)->Caption, "Close");
    // The others were told which verb ran (by its caption before it ran).
    auto verbs = gateway.CallsOf("SendVerb");
    ASSERT_EQ(verbs.size(), 1u);
    EXPECT_EQ(verbs[0].Subject, door);
    // The message carries "Open" although the caption now reads "Close": the text has to be taken
    // before the verb runs, or the others would be told the opposite action.
    EXPECT_EQ(verbs[0].Text, "Open");
    // The terrain refreshes the doors at the door's cell.
    ASSERT_FALSE(terrain->Invalidations.empty());
    EXPECT_EQ(terrain->Invalidations.back().Flags, 1);
    // A cell is 0.1 wide and the position is rounded down, also below zero: 0.25 gives 2 and -0.15
    // gives -2, where dropping the fraction would give -1.
    EXPECT_EQ(terrain->Invalidations.back().X, 2);
    EXPECT_EQ(terrain->Invalidations.back().Y, -2);

    door->ExecuteVerb(0);
    EXPECT_EQ(door->IsOpen, 0);
    EXPECT_EQ(PlayingName(door), "Close");
    EXPECT_EQ(door->Verbs->Get(0)->Caption, "Open");
    ASSERT_EQ(gateway.CountOf("SendVerb"), 2);
    EXPECT_EQ(gateway.CallsOf("SendVerb")[1].Text, "Close");
}

TEST_F(ItemsTest, OpeningAnOpenItemOrClosingAClosedOneChangesNothing) {
    auto* chest = Add<TLargeChest>(map);
    GiveModel(chest, {"Open", "Close"});
    // The chest is closed to begin with, so this plays nothing and the animation stays at -1.
    chest->Close();
    EXPECT_EQ(chest->CurrentAnimation, -1);
    chest->Open();
    const std::int32_t playing = chest->CurrentAnimation;
    // Resets the animation by hand, so that a second Open that wrongly played it again would show.
    chest->CurrentAnimation = -1;
    chest->Open();
    EXPECT_EQ(chest->CurrentAnimation, -1);
    EXPECT_GE(playing, 0);
    // Containers do not refresh the terrain.
    EXPECT_TRUE(terrain->Invalidations.empty());
}

TEST_F(ItemsTest, TriggerVerbSwitchesOnAndOffAndTellsTheLinkedThing) {
    auto* lever = Add<TWinchVertical>(map);
    GiveModel(lever, {"Activate", "Deactivate", "Turn"});
    auto* linked = Add<TEventThing>(map);
    // The link sits on the verbs, not on the lever, and running a verb is what notifies it.
    lever->Verbs->LinkedThing = linked;
    EXPECT_EQ(lever->Verbs->Get(0)->Caption, "On");

    lever->ExecuteVerb(0);
    EXPECT_EQ(lever->Active, 1);
    EXPECT_EQ(lever->Verbs->Get(0)->Caption, "Off");
    // A winch turns after switching.
    EXPECT_EQ(PlayingName(lever), "Turn");
    ASSERT_EQ(linked->Events.size(), 1u);
    EXPECT_EQ(linked->Events[0], std::make_pair(evVerbFired, 0));
    // The linked thing gets the lever as the sender, which lets it tell who fired.
    EXPECT_EQ(linked->Senders[0], lever);

    lever->ExecuteVerb(0);
    EXPECT_EQ(lever->Active, 0);
    EXPECT_EQ(lever->Verbs->Get(0)->Caption, "On");
    EXPECT_EQ(gateway.CountOf("SendVerb"), 2);
    EXPECT_EQ(gateway.CallsOf("SendVerb")[0].Text, "On");
    EXPECT_EQ(gateway.CallsOf("SendVerb")[1].Text, "Off");
}

TEST_F(ItemsTest, AVerbRunsSafelyWithoutAGateway) {
    // ActionGateway is a shared pointer outside the door, so the test sets it back at the end for
    // whatever runs after it. Without it the message is dropped but the door still opens.
    ActionGateway = nullptr;
    auto* door = Add<TDoor>(map);
    door->ExecuteVerb(0);
    EXPECT_EQ(door->IsOpen, 1);
    ActionGateway = &gateway;
}

TEST_F(ItemsTest, ANewTriggerModelStartsInItsOffPose) {
    TModelShape shape;
    // The off animation is put second, so that a model which merely started at its first animation
    // would fail the check.
    shape.Animations = {"Activate", "Deactivate"};
    WriteModelFile(models / "Lever.cgm", shape);
    auto* lever = Add<TSwitch>(map);
    // The file name is given without its extension; the model written as Lever.cgm above is still
    // found.
    lever->SetModelFile("Lever");
    EXPECT_EQ(PlayingName(lever), "Deactivate");
}

// ============================================================================
// Entry ways
// ============================================================================

TEST_F(ItemsTest, EntryWaysBlockTheirCellAndOpenOnesLetCreaturesThrough) {
    auto* door = Add<TDoor>(map);
    EXPECT_EQ(door->Weight, 50.0f);
    EXPECT_EQ(door->ShowLabel, 0);
    EXPECT_EQ(door->Conditions[condTerrainBits], 1);
    // At 0.1 per cell this is cell 4, 1, the one looked up below.
    door->SetX(0.45f);
    door->SetZ(0.15f);
    TTerrainCell* cell = terrain->CellAt(4, 1);
    ASSERT_NE(cell, nullptr);

    door->HandleEvent(evMarkBlocking, 0, nullptr);
    // The door is still closed, so the passable event adds nothing and the cell is only blocked.
    door->HandleEvent(evMarkPassable, 0, nullptr);
    EXPECT_EQ(cell->CellFlags, kCellBlocked);
    door->Open();
    door->HandleEvent(evMarkPassable, 0, nullptr);
    // Opening adds the passable mark and leaves the blocked one in place; the two are separate
    // bits of the same flags.
    EXPECT_EQ(cell->CellFlags, kCellBlocked | kCellPassable);

    // Moving it asks for a blocking refresh.
    terrain->Invalidations.clear();
    door->HandleEvent(evMoved, 0, nullptr);
    ASSERT_EQ(terrain->Invalidations.size(), 1u);
    // Flag 2 asks for the blocking refresh after a move, while opening a door uses flag 1.
    EXPECT_EQ(terrain->Invalidations[0].Flags, 2);

    // Outside every grid nothing is marked (and nothing breaks).
    door->SetX(1000.0f);
    door->HandleEvent(evMarkBlocking, 0, nullptr);
    door->HandleEvent(evMarkPassable, 0, nullptr);
}

TEST_F(ItemsTest, FirstDrawOfAnEntryWayRebuildsTheWallsOnce) {
    auto* frame = Add<TWallFrame>(map);
    frame->Segments.resize(1);
    auto* window = Add<TZWindow>(map);
    terrain->Invalidations.clear();
    // The first draw of an entry way makes the wall frames ask for one blocking refresh. The
    // window then clears its own mark, so the second draw below does no such work.
    window->Render(passNormal);
    EXPECT_EQ(window->WallsNeedRebuild, 0);
    EXPECT_EQ(frame->BlockingRequested, 1);
    ASSERT_EQ(terrain->Invalidations.size(), 1u);
    EXPECT_EQ(terrain->Invalidations[0].Flags, 2);
    window->Render(passNormal);
    // The door is drawn for the first time too, yet adds no invalidation, because the frame has
    // already noted its request in BlockingRequested.
    auto* door = Add<TDoor>(map);
    door->Render(passNormal);
    // A frame asks for its blocking refresh only once.
    EXPECT_EQ(terrain->Invalidations.size(), 1u);
}

// ============================================================================
// Tele doors
// ============================================================================

TEST_F(ItemsTest, TeleDoorsAreNamedInPairs) {
    // The first door of a pair draws a number for its name and leaves that name pending. The
    // second takes the pending name and clears it, so only every other door draws.
    dice.QueueRandom(417);
    auto* first = Add<TTeleDoor>(map);
    EXPECT_EQ(PendingTeleDoorName(), "TeleDoor417");
    auto* second = Add<TTeleDoor>(map);
    EXPECT_EQ(PendingTeleDoorName(), "");
    // No name is pending now, so the third door draws again and starts a new pair, which has no
    // partner yet.
    dice.QueueRandom(9);
    auto* third = Add<TTeleDoor>(map);
    EXPECT_EQ(first->Name, "TeleDoor417");
    EXPECT_EQ(second->Name, "TeleDoor417");
    EXPECT_EQ(third->Name, "TeleDoor9");
    EXPECT_EQ(first->Weight, 1000.0f);
    EXPECT_EQ(first->FindPartner(false), second);
    EXPECT_EQ(second->FindPartner(false), first);
    EXPECT_EQ(third->FindPartner(false), nullptr);
    // The unit's finalisation forgets the half-made pair.
    FinalizeBasicObjects();
    EXPECT_EQ(PendingTeleDoorName(), "");
}

TEST_F(ItemsTest, PlayerClientForgetsGeneratedTeleDoorNamesOnPlacement) {
    auto* generated = Add<TTeleDoor>(map);
    auto* named = Add<TTeleDoor>(map);
    // Both doors were created with the same generated name. Renaming one leaves a name of the
    // generated kind only on the other, and placement removes just that.
    named->Name = "Cellar";
    generated->AfterPlacement();
    named->AfterPlacement();
    EXPECT_EQ(generated->Name, "");
    EXPECT_EQ(named->Name, "Cellar");
    // An unnamed door finds no partner and does nothing on touch.
    auto* creature = Creature(7);
    creature->SetX(0.55f);
    EXPECT_EQ(generated->FindPartner(false), nullptr);
    Touch(generated, creature);
    // The position is unchanged: two empty names must not count as a match, or touching an unnamed
    // door could carry the creature off.
    EXPECT_FLOAT_EQ(creature->Position.x, 0.55f);

    // The role has to be set before the door is placed, because a host keeps the generated name
    // that a player client drops.
    GameMode = kHostRole;
    auto* hosted = Add<TTeleDoor>(map);
    hosted->AfterPlacement();
    EXPECT_NE(hosted->Name, "");
}

TEST_F(ItemsTest, PartnerIsFoundByNameIgnoringCaseAndOptionallyByModel) {
    auto* door = Add<TTeleDoor>(map);
    auto* other = Add<TTeleDoor>(map);
    auto* third = Add<TTeleDoor>(map);
    door->Name = "Vault";
    other->Name = "VAULT";
    third->Name = "vault";
    door->ModelFile = "Portal.cgm";
    other->ModelFile = "Arch.cgm";
    third->ModelFile = "portal.CGM";
    // Both others match by name, and the first one found wins. With true the model file must match
    // as well, also ignoring case, which rules out "Arch.cgm" and leaves the third door.
    EXPECT_EQ(door->FindPartner(false), other);
    EXPECT_EQ(door->FindPartner(true), third);
}

TEST_F(ItemsTest, TouchingATeleDoorMovesTheCreatureToItsPartner) {
    auto* door = Add<TTeleDoor>(map);
    // Created straight after the first door, it takes the same generated name, which is all that
    // links the two.
    auto* partner = Add<TTeleDoor>(map);
    partner->SetX(1.25f);
    partner->SetY(0.3f);
    partner->SetZ(-2.05f);
    auto* creature = Creature(12);
    Touch(door, creature, evArrivedOnCell);
    EXPECT_FLOAT_EQ(creature->Position.x, 1.25f);
    EXPECT_FLOAT_EQ(creature->Position.y, 0.3f);
    EXPECT_FLOAT_EQ(creature->Position.z, -2.05f);
    // It does not walk back.
    EXPECT_FLOAT_EQ(creature->MoveTarget.x, 1.25f);
    EXPECT_EQ(creature->OwnerMap, map);
}

TEST_F(ItemsTest, CreatureLeavesItsMapThroughATeleDoorWhosePartnerIsInAnother) {
    TWorld* other = NewMap();
    InstallServices(other);
    // One draw is enough for both doors: the pending name is shared between maps, so the pair
    // reaches from one to the other.
    dice.QueueRandom(55);
    auto* door = Add<TTeleDoor>(map);
    auto* partner = Add<TTeleDoor>(other);
    partner->SetX(-0.75f);
    auto* creature = Creature(30);
    creature->AfterPlacement();
    creature->Selected = 1;
    // Selecting the creature and telling the map puts it in SelectedList, so that its removal from
    // there can be checked too.
    map->SelectionChanged();
    ASSERT_TRUE(map->ObjectList.Contains(creature));
    ASSERT_GE(map->InitiativeList->IndexOf(creature), 0);
    // The slot has to be noted before the touch, since the old map no longer finds the creature
    // afterwards.
    const int slot = map->IndexOfThing(creature);

    Touch(door, creature);
    // Its slot in the old map holds the root's placeholder; the old map no
    // longer draws, selects or orders it.
    EXPECT_EQ(map->GetThing(slot), Root->SharedThing);
    EXPECT_EQ(map->IndexOfThing(creature), -1);
    EXPECT_EQ(map->InitiativeList->IndexOf(creature), -1);
    EXPECT_FALSE(map->ObjectList.Contains(creature));
    EXPECT_FALSE(map->SelectedList.Contains(creature));
    // It stands in the partner's map at the partner's position.
    EXPECT_EQ(creature->OwnerMap, other);
    EXPECT_GE(other->IndexOfThing(creature), 0);
    EXPECT_TRUE(other->ObjectList.Contains(creature));
    EXPECT_GE(other->InitiativeList->IndexOf(creature), 0);
    EXPECT_FLOAT_EQ(creature->Position.x, -0.75f);
    EXPECT_EQ(creature->NetworkId, 30);

    // Freed in its new map, it leaves nothing behind in the old one (the
    // sanitizer run checks the old map's lists).
    other->FreeThing(creature);
    map->Step();
}

// ============================================================================
// Signs and trigger links
// ============================================================================

TEST_F(ItemsTest, SignsHideTheirLabelAndTriggerLinksStayLocal) {
    EXPECT_EQ(Add<TSign>(map)->ShowLabel, 0);
    EXPECT_EQ(Add<TTriggerLink>(map)->LocalOnly, 1);
}

TEST_F(ItemsTest, TriggerLinkRunsItsScriptWhenALinkedVerbFires) {
    // Being static, the list can be used by a lambda without captures. It also outlives the test
    // body, so it is emptied before use.
    static std::vector<std::pair<void*, std::string>> runs;
    runs.clear();
    ScriptGateway->ScriptProc2 = [](void* object, const std::string& text, std::uint8_t) {
        runs.emplace_back(object, text);
    };
    auto* link = Add<TTriggerLink>(map);
    auto* lever = Add<TSwitch>(map);
    lever->Verbs->LinkedThing = link;
    lever->ExecuteVerb(0);
    // The link was notified but has no script name yet, and an empty name runs nothing.
    EXPECT_TRUE(runs.empty());

    link->ScriptName = "OpenPortcullis";
    lever->ExecuteVerb(0);
    ASSERT_EQ(runs.size(), 1u);
    // The script runs for the lever that fired, not for the link that holds the name.
    EXPECT_EQ(runs[0].first, lever);
    EXPECT_EQ(runs[0].second, "OpenPortcullis");

    // Without an installed script engine nothing happens.
    ScriptGateway->ScriptProc2 = nullptr;
    lever->ExecuteVerb(0);
    EXPECT_EQ(runs.size(), 1u);
}

// ============================================================================
// Triggers
// ============================================================================

TEST_F(ItemsTest, FloorClassesTakeTheirDefaults) {
    struct Case {
        const char* name;
        std::uint8_t hideFromPeers, hidden;
    };
    for (auto [name, hideFromPeers, hidden] :
         {Case{"TFloorSwitch", 0, 0}, {"TFloorSwitchHidden", 1, 1}, {"TFloorSwitchInvisible", 1, 0},
          {"TFloorTriggerHidden", 1, 1}, {"TFloorTrigger", 1, 0}}) {
        // The class is made by name and cast to its trigger base; an unknown name or another kind
        // of thing gives null and stops the test.
        auto* trigger = dynamic_cast<TTrigger*>(map->CreateThing(name));
        ASSERT_NE(trigger, nullptr) << name;
        EXPECT_EQ(trigger->HideFromPeers, hideFromPeers) << name;
        EXPECT_EQ(trigger->Hidden, hidden) << name;
        EXPECT_EQ(trigger->Active, 0) << name;
        EXPECT_EQ(trigger->Verbs->Get(0)->Caption, "On") << name;
    }
    // The trap's Dexterity is three times the draw plus one: 3 gives 3 x 4 = 12, and a draw of 0
    // would give 3.
    dice.QueueRandom(3);
    auto* trap = Add<TFloorTriggerHidden>(map);
    EXPECT_EQ(trap->ValueText, "5D8");
    EXPECT_EQ(trap->Dexterity, 12);
    EXPECT_EQ(trap->Intelligence, 100);
}

TEST_F(ItemsTest, TriggerFilterFollowsTheWisdomSelector) {
    auto* trigger = Add<TTrigger>(map);
    auto* player = Creature(1);
    auto* monster = Creature(2);
    monster->ControlValue = 0;
    auto* item = Add<TBaseItem>(map);
    struct Case {
        std::int32_t selector;
        bool player, monster, item;
    };
    // 0 lets in players' creatures only, 1 all creatures and 2 items as well. Any other value,
    // such as 3 or -7, acts like 0.
    for (auto [selector, byPlayer, byMonster, byItem] :
         {Case{0, true, false, false}, {1, true, true, false}, {2, true, true, true}, {3, true, false, false},
          {-7, true, false, false}}) {
        trigger->Wisdom = selector;
        EXPECT_EQ(trigger->AcceptsToucher(player), byPlayer) << selector;
        EXPECT_EQ(trigger->AcceptsToucher(monster), byMonster) << selector;
        EXPECT_EQ(trigger->AcceptsToucher(item), byItem) << selector;
    }
    EXPECT_FALSE(trigger->AcceptsToucher(nullptr));
}

TEST_F(ItemsTest, HiddenTrapRollsItsDcOnceAndEachCreatureRollsPerceptionOnce) {
    dice.QueueRandom(3);  // Dexterity 3 x 4 = 12: modifier +1
    auto* trap = Add<TFloorTriggerHidden>(map);
    // A trap is sprung by a toucher whose Intelligence is below its own, which cannot happen with
    // 0 against 10.
    trap->Intelligence = 0;  // nobody springs it in this test
    auto* scout = Creature(21, 10, 14);  // Dexterity modifier +2
    scout->Skills->SetJoinedText("Climb 3, Perception 4");

    // DC = d20 (11) + 0 ("5D8" is no number) + 1; the scout rolls 4 + 5 + 2.
    dice.QueueRandom(10);
    // A draw of 4 is a 5, so the scout reaches 4 + 5 + 2 = 11 against DC 12 and misses the trap.
    dice.QueueRandom(4);
    Touch(trap, scout);
    EXPECT_EQ(trap->DCRolled, 1);
    EXPECT_EQ(trap->DC, 12);
    EXPECT_EQ(trap->Hidden, 1);
    EXPECT_EQ(trap->TriedCount, 1);
    EXPECT_EQ(trap->TriedIds[0], 21);
    EXPECT_EQ(gateway.CountOf("PublishThing"), 0);

    // The scout has tried: touching again rolls nothing (the queued die is
    // still there).
    dice.QueueRandom(19);
    Touch(trap, scout);
    EXPECT_EQ(trap->TriedCount, 1);
    EXPECT_EQ(trap->Hidden, 1);
    // Drawing the 19 here proves that the second touch took no die, and also clears it from the
    // queue for the rolls that follow.
    EXPECT_EQ(platform::Random(20), 19);

    // A second creature: the DC stays; a roll equal to it fails, one above
    // it reveals the trap.
    auto* equal = Creature(22, 10, 10);
    // The skill is found although its name is in lower case, and adds 1 to the roll.
    equal->Skills->SetJoinedText("perception 1");
    dice.QueueRandom(10);  // 1 + 11 + 0 = 12
    Touch(trap, equal);
    EXPECT_EQ(trap->DC, 12);
    EXPECT_EQ(trap->Hidden, 1);
    auto* finder = Creature(23, 10, 10);
    dice.QueueRandom(12);  // 0 + 13 + 0 = 13
    Touch(trap, finder, evArrivedOnCell);
    EXPECT_EQ(trap->Hidden, 0);
    // The trap is published only when it is found, so that the others learn of it; the failed
    // attempts sent nothing.
    ASSERT_EQ(gateway.CountOf("PublishThing"), 1);
    EXPECT_EQ(gateway.CallsOf("PublishThing")[0].Subject, trap);
    EXPECT_EQ(trap->TriedCount, 3);

    // Revealed, it ignores touches.
    auto* late = Creature(24);
    Touch(trap, late);
    EXPECT_EQ(trap->TriedCount, 3);
}

TEST_F(ItemsTest, FromTheFortiethCreatureOnEveryTouchRollsAgain) {
    auto* trap = Add<TFloorSwitchHidden>(map);
    // A DC of 1000 cannot be reached, so every touch fails and is recorded. DCRolled tells the
    // trap that its DC is settled; otherwise the first touch would roll a new one.
    trap->DC = 1000;
    trap->DCRolled = 1;
    std::vector<TMobile*> creatures;
    for (int i = 0; i < 41; ++i) {
        creatures.push_back(Creature(100 + i));
        Touch(trap, creatures.back());
    }
    // The count stops at 39, one short of the last slot. The ids 100 to 138 fill slots 0 to 38,
    // and from then on each new id goes to slot 39 without raising the count.
    EXPECT_EQ(trap->TriedCount, 39);
    EXPECT_EQ(trap->TriedIds[38], 138);
    // The 40th and 41st overwrite the last entry, which is never looked at.
    EXPECT_EQ(trap->TriedIds[39], 140);
    EXPECT_TRUE(trap->HasTried(creatures[0]));
    EXPECT_TRUE(trap->HasTried(creatures[38]));
    // HasTried compares only the counted 39 entries, so id 139 is unknown, and so is 140 although
    // it stands in slot 39.
    EXPECT_FALSE(trap->HasTried(creatures[39]));
    EXPECT_FALSE(trap->HasTried(creatures[40]));

    // The first creature never rolls again (its die stays queued); the
    // 40th rolls on every touch, and now finds the trap.
    trap->DC = 0;
    dice.QueueRandom(19);
    Touch(trap, creatures[0]);
    EXPECT_EQ(trap->Hidden, 1);
    EXPECT_EQ(platform::Random(20), 19);
    dice.QueueRandom(0);
    Touch(trap, creatures[39]);
    EXPECT_EQ(trap->Hidden, 0);
}

TEST_F(ItemsTest, ALessIntelligentToucherSpringsAHiddenTrap) {
    dice.QueueRandom(0);
    auto* trap = Add<TFloorTriggerHidden>(map);
    auto* linked = Add<TEventThing>(map);
    trap->Verbs->LinkedThing = linked;
    // Intelligence 8 is below the trap's 100, and the failed perception roll leaves the trap
    // hidden, so it is sprung.
    auto* victim = Creature(40, 8);
    dice.QueueRandom(19);  // DC 20 + 0 - 4 (Dexterity 3) = 16
    dice.QueueRandom(0);   // perception 0 + 1 + 0: fails
    Touch(trap, victim);
    EXPECT_EQ(trap->Active, 1);
    EXPECT_EQ(trap->Verbs->Get(0)->Caption, "Off");
    EXPECT_EQ(gateway.CountOf("SendVerb"), 1);
    ASSERT_EQ(linked->Events.size(), 1u);
    EXPECT_EQ(linked->Events[0].first, evVerbFired);

    // Already active: it is not switched back.
    Touch(trap, victim);
    EXPECT_EQ(trap->Active, 1);

    // A cleverer creature does not spring it, and a filter that refuses the
    // toucher keeps the trap quiet.
    auto* other = Add<TFloorSwitchHidden>(map);
    other->Intelligence = 12;
    // Intelligence 18 is above the trap's 12. The rolls of 20 for the DC and 1 for perception keep
    // the trap hidden, so only the comparison of Intelligence holds it back.
    auto* sage = Creature(41, 18);
    dice.QueueRandom(19);
    dice.QueueRandom(0);
    Touch(other, sage);
    EXPECT_EQ(other->Active, 0);
    auto* monster = Creature(42, 3);
    monster->ControlValue = 0;
    Touch(other, monster);
    EXPECT_EQ(other->Active, 0);
    // The monster's Intelligence of 3 would spring the trap, but the filter turns it away before
    // any roll, so only the sage is recorded.
    EXPECT_EQ(other->TriedCount, 1);
}

TEST_F(ItemsTest, TriggersThatAreNotHiddenIgnoreTouchesButFloorTriggersToggle) {
    auto* plate = Add<TFloorSwitch>(map);
    // Intelligence 50 against 1 would spring a hidden trap, so it is the plate not being hidden
    // that keeps it still.
    plate->Intelligence = 50;
    auto* creature = Creature(50, 1);
    Touch(plate, creature);
    EXPECT_EQ(plate->Active, 0);
    EXPECT_EQ(plate->TriedCount, 0);

    auto* trigger = Add<TFloorTrigger>(map);
    Touch(trigger, creature);
    EXPECT_EQ(trigger->Active, 1);
    // A floor trigger has no check for being active already: each accepted touch runs the verb
    // again, so the second one switches it off.
    Touch(trigger, creature, evArrivedOnCell);
    EXPECT_EQ(trigger->Active, 0);
    // Other events and refused touchers leave it.
    trigger->HandleEvent(evMoved, 0, creature);
    creature->ControlValue = 0;
    Touch(trigger, creature);
    EXPECT_EQ(trigger->Active, 0);
    // Two messages for the two accepted touches; the move event and the refused toucher sent none.
    EXPECT_EQ(gateway.CountOf("SendVerb"), 2);
}

// ============================================================================
// Record blocks
// ============================================================================

TEST_F(ItemsTest, ClosableBlockFollowsTheItemBlock) {
    auto* chest = Add<TChest>(map);
    auto* key = Add<TKey>(map);
    key->NetworkId = 0x01020304;
    chest->Open();
    chest->SecondFlag = 1;
    chest->Key = key;
    // In version 6 the closable block of 6 bytes starts at 300 + 64 = 364. Version 3 has no
    // 64-byte block, so there it follows directly at 300.
    EXPECT_EQ(chest->RecordSize(6), 300 + 64 + 6);
    EXPECT_EQ(chest->RecordSize(3), 300 + 6);
    TLoadStreamObject context;
    // With the base blocks skipped, the first 364 bytes stay zero and the closable block can be
    // checked by itself.
    context.SkipBaseBlocks = 1;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(chest->RecordSize(6)), 0);
    ASSERT_TRUE(chest->SaveToRecord(record, context, 6));
    const std::vector<std::uint8_t> block(record.begin() + 364, record.end());
    // One byte for open, one for the second flag, then the key's network id with its lowest byte
    // first: 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ(block, (std::vector<std::uint8_t>{1, 1, 4, 3, 2, 1}));
    for (std::size_t i = 0; i < 364; ++i) ASSERT_EQ(record[i], 0) << i;

    chest->Key = nullptr;
    std::vector<std::uint8_t> keyless(record.size(), 0);
    chest->SaveToRecord(keyless, context, 6);
    // A missing key is written as -1, which fills the four bytes at 366 with 0xFF.
    EXPECT_EQ(std::vector<std::uint8_t>(keyless.begin() + 366, keyless.end()),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ItemsTest, ReadingAClosableBlockOpensButNeverCloses) {
    auto* door = Add<TDoor>(map);
    GiveModel(door, {"Open"});
    auto* key = Add<TKey>(map);
    // On reading, the key is found among the context's things by its RecordId, so the key must be
    // in that list before the door is loaded.
    key->RecordId = 77;
    TLoadStreamObject context;
    context.SkipBaseBlocks = 1;
    context.Things.Append(key);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(door->RecordSize(6)), 0);
    const std::size_t at = 364;
    record[at] = 1;
    record[at + 1] = 1;
    // The id 77 fits into the lowest byte of the four; the rest are already zero.
    record[at + 2] = 77;
    ASSERT_TRUE(door->LoadFromRecord(record, context, 6));
    EXPECT_EQ(door->IsOpen, 1);
    EXPECT_EQ(PlayingName(door), "Open");
    EXPECT_EQ(door->SecondFlag, 1);
    EXPECT_EQ(door->Key, key);
    EXPECT_EQ(door->Verbs->Get(0)->Caption, "Close");
    EXPECT_EQ(door->Weight, 50.0f);

    // A closed record leaves the door open; a key id of -1 keeps the key.
    record[at] = 0;
    record[at + 1] = 0;
    // All four bytes at 0xFF make -1, the value written for an item without a key. Reading it
    // leaves the door's present key alone.
    for (int i = 0; i < 4; ++i) record[at + 2 + static_cast<std::size_t>(i)] = 0xFF;
    ASSERT_TRUE(door->LoadFromRecord(record, context, 6));
    EXPECT_EQ(door->IsOpen, 1);
    EXPECT_EQ(door->SecondFlag, 0);
    EXPECT_EQ(door->Key, key);

    // An id of no known thing clears it.
    record[at + 2] = 5;
    record[at + 3] = record[at + 4] = record[at + 5] = 0;
    ASSERT_TRUE(door->LoadFromRecord(record, context, 6));
    EXPECT_EQ(door->Key, nullptr);
}

TEST_F(ItemsTest, OlderRecordsKeepTheClosableStateAndGiveEntryWaysTheDoorWeight) {
    auto* gate = Add<TTeleDoor>(map);
    TLoadStreamObject context;
    context.SkipBaseBlocks = 1;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(gate->RecordSize(5)), 0);
    // In version 6 this byte would open the door. Version 5 does not read the block, so it must
    // have no effect.
    record[364] = 1;
    ASSERT_TRUE(gate->LoadFromRecord(record, context, 5));
    EXPECT_EQ(gate->IsOpen, 0);
    // The tele door was created with weight 1000; loading the older record sets the 50 that doors
    // have.
    EXPECT_EQ(gate->Weight, 50.0f);

    // A record too short for its blocks is refused and changes nothing.
    auto* chest = Add<TChest>(map);
    // One byte is missing and all the others are 1, so if any of the closable block were applied
    // before the length check, the chest would be open.
    std::vector<std::uint8_t> shortRecord(static_cast<std::size_t>(chest->RecordSize(6)) - 1, 1);
    EXPECT_FALSE(chest->LoadFromRecord(shortRecord, context, 6));
    EXPECT_EQ(chest->IsOpen, 0);
    std::vector<std::uint8_t> small(10, 0);
    EXPECT_FALSE(chest->SaveToRecord(small, context, 6));
}

TEST_F(ItemsTest, TriggerLinkCarriesItsScriptNameFromVersionFour) {
    auto* link = Add<TTriggerLink>(map);
    link->ScriptName = "RaiseBridge";
    // From version 4 on, the link adds a block of 16 bytes after the first 364; version 3 ends at
    // 300 without it.
    EXPECT_EQ(link->RecordSize(6), 300 + 64 + 16);
    EXPECT_EQ(link->RecordSize(3), 300);

    TLoadStreamObject writer;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(link->RecordSize(6)), 0);
    ASSERT_TRUE(link->SaveToRecord(record, writer, 6));
    platform::BinaryReader in(std::span<const std::uint8_t>(record).subspan(364));
    const std::int32_t index = in.i32();
    // The record holds only an index. The text itself is in the string table of the context that
    // wrote it.
    EXPECT_EQ(writer.StringTable.GetString(index), "RaiseBridge");
    // The index takes 4 of the 16 bytes, and the 12 from 368 on are written as zero.
    for (std::size_t i = 368; i < record.size(); ++i) EXPECT_EQ(record[i], 0) << i;

    auto* copy = Add<TTriggerLink>(map);
    TLoadStreamObject reader;
    // The reader needs the writer's strings, because the index means nothing without the same
    // table.
    reader.StringTable.Strings = writer.StringTable.Strings;
    reader.CoordVersion = 2;
    ASSERT_TRUE(copy->LoadFromRecord(record, reader, 6));
    EXPECT_EQ(copy->ScriptName, "RaiseBridge");

    // A context that skips the string table neither writes nor reads it.
    TLoadStreamObject skipping;
    skipping.SkipBaseBlocks = 1;
    std::vector<std::uint8_t> blank(record.size(), 0);
    ASSERT_TRUE(link->SaveToRecord(blank, skipping, 6));
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t b) { return b == 0; }));
    // The blank record has index 0, which a normal read would look up. Skipping must leave the
    // name as it was.
    ASSERT_TRUE(copy->LoadFromRecord(blank, skipping, 6));
    EXPECT_EQ(copy->ScriptName, "RaiseBridge");
}

// ============================================================================
// Registration
// ============================================================================

TEST_F(ItemsTest, UnitRegistersItsClassesInOrder) {
    const std::vector<std::string> expected = {
        "TClosableItem",       "TKey",           "TContainer",         "TJewelleryBox",
        "TMediumChest",        "TLargeChest",    "TCoinPouch",         "TPouch",
        "TSmallSack",          "TLargeSack",     "TBackPack",          "TDoor",
        "TZWindow",            "TTeleDoor",      "TTriggerLink",       "TFloorSwitch",
        "TFloorSwitchHidden",  "TFloorSwitchInvisible", "TFloorTriggerHidden", "TFloorTrigger",
        "TWinchHorizontal",    "TWinchVertical", "TWallWithRoof",      "TWallFrame",
        "TStair",              "TLadder",        "TMapLink",           "TWeapon",
        "TSign"};
    std::vector<std::string> registered;
    for (const TThingClass* classRef : Root->Classes) registered.emplace_back(classRef->Name);
    // Other classes may be registered before and after, so the check starts at the first class of
    // this group and compares an unbroken run from there.
    auto first = std::find(registered.begin(), registered.end(), "TClosableItem");
    ASSERT_NE(first, registered.end());
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(expected.size())), expected);
    for (const std::string& name : expected) {
        Thing* thing = Root->CreateByName(name);
        ASSERT_NE(thing, nullptr) << name;
        EXPECT_EQ(thing->ClassName(), name);
        // The thing was created by the root without being added to a map, so the test has to
        // delete it.
        delete thing;
    }
}

}  // namespace
}  // namespace zarvo::testing

// Living creatures: combat orders, the turn of a new round, interaction,
// the owner's attack request, blinking, the sheet exchange of event 1 and
// the creature's block of the thing record.
//
// Sheet record A (1877 bytes used; "ss n" = length byte + n characters):
//      1 ss255 Name           257 ss255 OwnerPlayerName   513 InitiativeBonus
//    517 HitPoints            521 armour value ("Misc")    525 Strength .. Fae
//    553 Speed                557 ss255 ModelFile          813 ss255 attacks
//   1069 ss255 Damage        1325 ss255 feats             1581 ss255 skills
//   1837 ss9 Gender          1847 Age                     1851 ss25 Race
// Sheet record B (2083 bytes):
//      1 ss255 Name           257 ss255 AuxText1           513 ss9 Gender
//    523 Age                  527 ss25 Race                553 Strength .. Fae
//    581 HitPoints            585 armour value             589 Speed
//    593 ss255 ModelFile      849 ss100 AvatarFile         950 InitiativeBonus
//    954 ss255 attacks       1210 ss255 Damage            1466 ss255 feats
//   1722 ss255 skills        1978 ss100 Profession        2079 Level
// Byte 0 of both records is neither written nor read.
//
// Thing record block (200 bytes from version 5, behind the Thing block;
// texts are string-table indexes):
//    0 ActivityKind  4 Notes2  8 ShortNotes  12 L1  16 L2  20 Profession
//   24 Level  28 Race  32 Age  36 Gender  40 PersonalityMajor
//   44 PersonalityMinor  48 8 zero  56 ImageFlags  60 BodyStyle  64 FaceStyle
//   68 FacePattern  72 HairStyle  76 HairPattern  80 120 zero
#include "client/world/living_creatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "client/world/action_gateway.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/rules_helpers.h"
#include "client/world/scene_bases.h"
#include "client/world/thing_record.h"
#include "client/world/verbs.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "engine/model_records.h"
#include "platform/binary_io.h"
#include "platform/system_services.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// Frames the eyes stay closed, and the chance per frame (of 1000) to blink.
constexpr std::int32_t kBlinkFrames = 10;
constexpr std::int32_t kBlinkChance = 25;
// Things lighter than this are picked up rather than used.
constexpr float kCarryWeightLimit = 10.0f;

// Byte 0 of a sheet record belongs to its user.
constexpr std::size_t kSheetSkip = 1;

// actRun is not counted as a move here, so SetAction treats a run like any other action: the host
// may act on it at once, and a client sends it as a combat action.
bool IsMoveAction(std::int32_t actionId) {
    return actionId == actMove || actionId == actDoubleMove || actionId == actFiveFootStep;
}

// -1 stands for "no target" in the combat messages.
std::int32_t NetworkIdOf(const Thing* thing) { return thing ? thing->NetworkId : -1; }

// Takes a 64-bit sum so that squares can be doubled or added without overflow; a result outside
// the 32-bit range sticks at the nearest limit.
std::int32_t Saturate(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Round half to even, saturated.
std::int32_t RoundToInt(double value) {
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. NaN has to be caught before the
    // cast, since clamp would let it through and converting it to an integer is undefined; the
    // clamp does the same job for values too large for 32 bits.
    double r = std::nearbyint(value);
    if (std::isnan(r)) return 0;
    return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

std::string JoinedText(const TZarvoString* list) { return list ? list->GetJoinedText() : std::string(); }

// Copies the image (whose byte 0 stands for the record's byte 0) into the
// buffer from byte 1 on.
void PlaceSheet(std::span<std::uint8_t> buffer, const std::vector<std::uint8_t>& image) {
    // No size is checked here: the buffer must be at least as long as the image, and the image
    // must hold at least the skipped byte, or the subtraction would wrap around.
    std::memcpy(buffer.data() + kSheetSkip, image.data() + kSheetSkip, image.size() - kSheetSkip);
}

// The values of a sheet record that reading applies through the thing's
// operations rather than by plain stores.
struct TSheetValues {
    std::int32_t HitPoints = 0;
    std::int32_t Armour = 0;
    // In record order: Strength, Dexterity, Constitution, Intelligence, Wisdom, Charisma, Fae. The
    // two writers, ReadAbilities and ApplySheetValues all depend on this order.
    std::int32_t Abilities[7] = {0, 0, 0, 0, 0, 0, 0};
    std::int32_t Speed = 0;
    std::string Attacks;
    std::string Feats;
    std::string Skills;
};

}  // namespace

// ============================================================================
// Combat orders
// ============================================================================

bool TLiveMobile::IsCurrentCombatant() const {
    // Without a world or an initiative list nobody is the current combatant, so the callers treat
    // the creature as being outside its turn.
    TWorld* map = GetWorld();
    return map && map->InitiativeList && map->InitiativeList->IsCurrent(const_cast<TLiveMobile*>(this));
}

void TLiveMobile::ActIfCurrent() {
    if (IsCurrentCombatant()) ActOnTurn();
}

void TLiveMobile::SetAction(std::int32_t state, std::int32_t actionId, Thing* target) {
    // The host applies the order by its own rules and may act at once. Any other role stores state
    // and action as given and reports them; target serves only to supply the network id for that
    // message.
    if (IsHostRole()) {
        ApplyActionLocally(state, actionId);
        // A move order changes only the state and the squares to spend; the acting itself waits
        // for evPathSolved, where HandleEvent calls ActIfCurrent.
        if (!IsMoveAction(actionId)) ActIfCurrent();
        return;
    }
    ActionState = state;
    ActionId = actionId;
    // Moves reach the host as paths.
    if (!IsMoveAction(actionId) && ActionGateway)
        ActionGateway->SendCombatAction(this, state, actionId, MoveActionId, NetworkIdOf(target));
}

void TLiveMobile::ApplyActionLocally(std::int32_t state, std::int32_t actionId) {
    const bool current = IsCurrentCombatant();
    // Integer division, five units of Speed to a square: Speed 30 gives 6 squares, and so does
    // Speed 34.
    const std::int32_t squares = Speed / 5;
    switch (actionId) {
        case actDoubleMove:
            if (!current) {
                ActionState = asDoubleMoveOrRun;
                ActionId = actDoubleMove;
                // Ordered outside the creature's turn, the whole allowance is set afresh: Speed 30
                // gives 2 * 6 = 12 squares.
                SquaresLeft = Saturate(2 * static_cast<std::int64_t>(squares));
            } else if (ActionState <= asMoving || ActionState == 9 ||
                       ((ActionState == asMoveOrAct || ActionState == asActThenMove) && !TurnDone)) {
                ActionState = asDoubleMoveOrRun;
                ActionId = actDoubleMove;
                // During the turn only the second move is added to what is left of the first: with
                // Speed 30 and 4 squares left the creature gets 4 + 6 = 10. In states that fail
                // the test above, the order changes nothing.
                SquaresLeft = Saturate(static_cast<std::int64_t>(SquaresLeft) + squares);
            }
            break;
        case actRun:
            // During its own turn a creature can start a run only from idle, waiting or state 9;
            // outside the turn the order is accepted in any state and replaces the squares left.
            // Speed 30 with a RunFactor of 4 gives 6 * 4 = 24.
            if (!current || ActionState == asIdle || ActionState == asWaiting || ActionState == 9) {
                ActionState = asDoubleMoveOrRun;
                ActionId = actRun;
                SquaresLeft = RoundToInt(static_cast<double>(squares) * RunFactor);
            }
            break;
        case actMove:
            // A plain move is merged with what is already chosen: idle or waiting becomes moving,
            // acting becomes act-then-move, and other states stay as they are. MoveActionId is set
            // in each case and ActionId is left alone, so a chosen action survives the move.
            if (ActionState == asIdle || ActionState == asWaiting)
                ActionState = asMoving;
            else if (ActionState == asActing)
                ActionState = asActThenMove;
            MoveActionId = actMove;
            break;
        case actFiveFootStep:
            // Once the creature has taken a step in its own turn, the five-foot step is refused;
            // this break leaves the switch.
            if (current && StepsTaken > 0) break;
            // The step goes into the first free slot, 0 marking a free one. This inner break ends
            // only the search, and when no slot is free the order is dropped.
            for (std::int32_t& pending : PendingActions) {
                if (pending == 0) {
                    pending = actFiveFootStep;
                    break;
                }
            }
            break;
        default:
            // Actions without a rule of their own take the caller's state and id unchanged, even
            // when the turn is done.
            ActionState = state;
            ActionId = actionId;
            break;
    }
}

void TLiveMobile::ApplyTargetLocally(std::int32_t activity, std::int32_t actionId) {
    // The activity is stored before the turn is looked at, so a choice made after the turn is done
    // still records what the creature is about, while its action state and id stay as they were.
    ActivityKind = activity;
    if (IsCurrentCombatant() && TurnDone) return;
    // Idle, waiting and a double move or run all give way to acting, whereas a single move is kept
    // and combined with the action. Other states stay, but ActionId below is replaced whichever
    // case applied.
    if (ActionState == asIdle || ActionState == asWaiting || ActionState == asDoubleMoveOrRun)
        ActionState = asActing;
    else if (ActionState == asMoving)
        ActionState = asMoveOrAct;
    ActionId = actionId;
}

void TLiveMobile::ChooseAttackTarget(Thing* target) {
    if (IsHostRole()) {
        // The target is stored first because ActIfCurrent may run the turn immediately, and
        // ActOnTurn should find both target and action in place.
        Thing::AttackTarget = target;
        ApplyTargetLocally(akAttack, actAttack);
        ActIfCurrent();
        return;
    }
    // Off the host this is purely a request: neither the target nor the action state is changed
    // locally.
    if (ActionGateway) ActionGateway->SendCombatAction(this, asActing, actAttack, MoveActionId, NetworkIdOf(target));
}

// Follows the same path as ChooseAttackTarget, with UseObject in place of AttackTarget; the two
// are kept apart so that HandleEvent can pick the right one by ActionId when it sends the action
// again.
void TLiveMobile::ChooseUseObject(Thing* object) {
    if (IsHostRole()) {
        Thing::UseObject = object;
        ApplyTargetLocally(akUse, actUse);
        ActIfCurrent();
        return;
    }
    if (ActionGateway) ActionGateway->SendCombatAction(this, asActing, actUse, MoveActionId, NetworkIdOf(object));
}

void TLiveMobile::ClearActivity() {
    if (PathCount > 0) PathCount = 0;
    ActionState = 0;
    MoveActionId = 0;
    ActionId = 0;
    Thing::AttackTarget = nullptr;
    std::fill(std::begin(PendingActions), std::end(PendingActions), 0);
    // The current combatant keeps its remaining squares, so clearing orders in the middle of a
    // turn does not give back squares already spent. Everyone else gets one move's allowance, 6
    // squares for Speed 30.
    if (!IsCurrentCombatant()) SquaresLeft = Speed / 5;
    // The activity-cleared state (7).
    if (!IsHostRole() && ActionGateway) ActionGateway->SendCombatAction(this, 7, 0, 0, -1);
}

void TLiveMobile::ApproachThing(Thing* thing) {
    if (!thing) return;
    // The old path is discarded before the request, so that its length cannot be taken for that of
    // the new one in the trimming below.
    PathCount = 0;
    const TGridCell cell = thing->GetGridCell();
    // The middle argument is the thing's y position in tenths, rounded: 1.26 becomes 13.
    CallRequestPath(cell.Column, RoundToInt(static_cast<double>(thing->Position.y) * 10.0), cell.Row);
    // The creature stops next to the thing, not on it.
    if (PathCount > 0) --PathCount;
    // Caps the path length at Speed: a path of 42 becomes 41 by the step dropped above and then 30
    // for Speed 30. The max keeps a negative Speed from producing a negative count.
    if (Speed < PathCount) PathCount = std::max(0, Speed);
}

void TLiveMobile::StartOfRoundMove() {
    // Creatures in any other behaviour mode get no automatic move, and their RoundStartMove flag
    // stays set.
    if (BehaviourMode != 2) return;
    const std::int32_t squares = Speed / 5;
    if ((ActivityKind == akApproach || ActivityKind == akFollow) && BoundFlag) {
        TWorld* map = GetWorld();
        // The followed thing must itself be in the initiative list; without a world or a list it
        // counts as out of combat.
        const bool inCombat = map && map->InitiativeList && map->InitiativeList->IndexOf(BoundFlag) >= 0;
        if (!inCombat) {
            // Once the followed thing has left combat, the approach or follow ends instead of
            // being taken up again next round.
            ActivityKind = akNone;
        } else if (squares >= PathCount && static_cast<float>(squares) <= CellDistance(BoundFlag)) {
            // A new path is requested only when the present one would be used up within a single
            // move and the target is at least a move away. With Speed 30 (6 squares) and 4 steps
            // left, a target 9 cells off leads to a new path, but one 5 cells off does not.
            ApproachThing(BoundFlag);
        }
    }
    if (RoundStartMove) {
        // The PathCount test gives precedence to a path that already exists, including one just
        // requested above.
        if (PathCount == 0 && AuxRef1 && static_cast<float>(squares) <= CellDistance(AuxRef1)) ApproachThing(AuxRef1);
        // The flag works once: it is cleared whether or not a path was requested.
        RoundStartMove = 0;
    }
}

// ============================================================================
// Overridden operations
// ============================================================================

void TLiveMobile::InitDefaults() {
    TMobile::InitDefaults();
    // A null model and element -1 mean that no head is known; HeadTextureSlot then returns null
    // and Tick does not blink.
    headModel_ = nullptr;
    headElement_ = -1;
}

void TPlayer::InitDefaults() {
    TLiveMobile::InitDefaults();
    // The default model fills in only when the base defaults left the name empty, so the base call
    // has to come first. TMonster and TNPC follow the same order.
    if (ModelFile.empty()) ModelFile = kPlayerModelFile;
}

void TMonster::InitDefaults() {
    TLiveMobile::InitDefaults();
    if (ModelFile.empty()) ModelFile = kMonsterModelFile;
}

void TNPC::InitDefaults() {
    TLiveMobile::InitDefaults();
    if (ModelFile.empty()) ModelFile = kNPCModelFile;
}

void TLiveMobile::BuildModel() {
    // A single bit of ImageFlags decides between the human model and the ordinary one of the base
    // class; the other bits play no part here.
    if (ImageFlags & kImageHumanModel)
        BuildHumanModel();
    else
        TMobile::BuildModel();
}

bool TLiveMobile::SendOwnerRecord(std::int32_t kind) {
    // Nothing names the controller until a participant takes the creature.
    if (ControllerName.empty() || !ActionGateway || !ActionGateway->HasLinkNamed(ControllerName)) return false;
    // Only kind 1 sends anything. For other kinds the result still tells the caller whether the
    // controller has a link.
    if (kind == 1) ActionGateway->SendAttackRequest(ControllerName, this);
    return true;
}

void TLiveMobile::Interact(Thing* other) {
    if (!other || other == this) return;
    // Verb 0 is the default use of a thing; a thing without verbs is left alone.
    auto runFirstVerb = [](Thing* thing) {
        if (thing->Verbs && thing->Verbs->Count() > 0) thing->ExecuteVerb(0);
    };
    if (!other->Container) {
        // A thing lying free is picked up at weight 9.9, but at exactly 10 its first verb runs
        // instead.
        if (other->Weight < kCarryWeightLimit)
            AddCarriedItem(other);
        else
            runFirstVerb(other);
    } else if (other->Container == this) {
        // The first interaction with a carried thing wields it, and the next one uses it. Things
        // held in some other container match neither branch and are ignored.
        if (WieldedItem == other)
            runFirstVerb(other);
        else
            WieldedItem = other;
    }
}

vn3d::TBaseTextureClass** TLiveMobile::HeadTextureSlot() const {
    vn3d::TModelRecord* model = CurrentModel();
    // headElement_ is an index into the elements of headModel_ only. If the current model is a
    // different one, the index could point at another part or past the end, so no slot is
    // returned.
    if (!model || model != headModel_ || headElement_ < 0 || !model->Elements) return nullptr;
    vn3d::TElementRecord* head = model->Elements->Get(headElement_);
    return head ? &head->Texture : nullptr;
}

void TLiveMobile::Tick() {
    TMobile::Tick();
    vn3d::TBaseTextureClass** slot = HeadTextureSlot();
    if (!slot) return;
    // A blink starts only while the open face is showing, so a running blink is never restarted.
    // At 25 in 1000 it begins on average once in 40 frames.
    if (*slot == FaceTexture && BlinkTexture && platform::Random(1000) < kBlinkChance) {
        *slot = BlinkTexture;
        BlinkCountdown = kBlinkFrames;
    }
    // The countdown already drops in the tick that sets it: 10 becomes 9 at once and reaches 0
    // nine ticks later, when the open face returns. It stands still while there is no head slot,
    // because of the return above.
    if (BlinkCountdown > 0) {
        --BlinkCountdown;
        if (BlinkCountdown == 0 && FaceTexture) *slot = FaceTexture;
    }
}

void TLiveMobile::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    TMobile::HandleEvent(id, param, sender);
    if (id == evPathSolved) {
        if (IsHostRole()) {
            // Here a move order finally takes effect: SetAction does not act on moves, so the host
            // acts when the path is ready, and a client sends its state together with the current
            // MoveActionId.
            ActIfCurrent();
        } else if (ActionGateway) {
            // The target of the chosen action goes along again.
            Thing* target = ActionId == actUse ? Thing::UseObject : Thing::AttackTarget;
            ActionGateway->SendCombatAction(this, ActionState, ActionId, MoveActionId, NetworkIdOf(target));
        }
        return;
    }
    if (id != evSetCharacterText) return;
    // Parameters 1 to 21 edit one field from the sender's text. They return here even without a
    // text, so they never reach the buffer handling below.
    if (param >= 1 && param <= 21) {
        if (sender.Text) SetSheetField(param, *sender.Text);
        return;
    }
    // The cast is unchecked: for parameters outside 1 to 21 the sender must put a TSheetBuffer, or
    // null, into Other. Odd negative values fill the buffer from the creature, even ones apply the
    // buffer to it.
    auto* buffer = static_cast<TSheetBuffer*>(sender.Other);
    if (!buffer) return;
    switch (param) {
        case -1: WriteSheetRecordA(buffer->Bytes); break;
        case -2: ReadSheetRecordA(buffer->Bytes); break;
        case -3: WriteSheetRecordB(buffer->Bytes); break;
        case -4: ReadSheetRecordB(buffer->Bytes); break;
        default: break;
    }
}

// ============================================================================
// Sheet
// ============================================================================

void TLiveMobile::SetSheetField(std::int32_t field, const std::string& text) {
    // An empty text means "leave as is", so a field cannot be blanked this way.
    if (text.empty()) return;
    switch (field) {
        case 1: AuxText1 = text; break;
        case 2: Notes2 = text; break;
        case 3: Profession = text; break;
        case 4: L1 = text; break;
        case 5: L2 = text; break;
        case 6: Level = StrToIntOrZero(text); break;
        case 7: Race = text; break;
        case 8: Age = StrToIntOrZero(text); break;
        case 9: Gender = text; break;
        case 10: PersonalityMajor = text; break;
        case 11: PersonalityMinor = text; break;
        case 12: ShortNotes = text; break;
        case 13: BodyStyle = StrToIntOrZero(text); break;
        // 14, the body pattern, has no field.
        case 15: FaceStyle = StrToIntOrZero(text); break;
        case 16: FacePattern = StrToIntOrZero(text); break;
        case 17: HairStyle = StrToIntOrZero(text); break;
        case 18: HairPattern = StrToIntOrZero(text); break;
        // The lengths are floats but are parsed as whole numbers, so a fraction cannot be entered
        // here.
        case 19: ArmLength = static_cast<float>(StrToIntOrZero(text)); break;
        case 20: LegLength = static_cast<float>(StrToIntOrZero(text)); break;
        case 21: ImageFlags = static_cast<std::uint32_t>(StrToIntOrZero(text)); break;
        default: break;
    }
}

// Reads the same "Misc" entry that SetArmourValue adds, so the sheet records carry this one part
// of the armour class and not the total.
std::int32_t TLiveMobile::ArmourValue() const { return ArmourClass ? ArmourClass->ValueOf("Misc") : 0; }

void TLiveMobile::SetArmourValue(std::int32_t value) {
    // Without an ArmourClass the value is dropped, and ArmourValue goes on giving 0.
    if (!ArmourClass) return;
    // A signed text, so that a negative value reads back as itself.
    ArmourClass->SetText(ArmourClass->GetText() + ", " + SignedNumberText(value) + " Misc");
}

bool TLiveMobile::WriteSheetRecordA(std::span<std::uint8_t> buffer) const {
    // A short buffer is refused before anything is written, which also meets the size condition of
    // PlaceSheet.
    if (buffer.size() < kSheetRecordASize) return false;
    auto* self = const_cast<TLiveMobile*>(this);
    platform::BinaryWriter out;
    // This filler byte makes offsets in the writer equal to offsets in the record; PlaceSheet does
    // not copy it.
    out.u8(0);
    // Each text takes its full width plus a length byte, whatever its length, which keeps the
    // offsets fixed: 1 + 256 = 257 for the owner, 257 + 256 = 513 for the initiative bonus. Order
    // and widths must match ReadSheetRecordA.
    out.shortString(Name, 255);
    out.shortString(OwnerPlayerName, 255);
    out.i32(InitiativeBonus);
    out.i32(HitPoints);
    out.i32(ArmourValue());
    for (std::int32_t ability : {Strength, Dexterity, Constitution, Intelligence, Wisdom, Charisma, Fae})
        out.i32(ability);
    out.i32(Speed);
    out.shortString(ModelFile, 255);
    out.shortString(Attacks ? self->Attacks->GetAttacksText() : std::string(), 255);
    out.shortString(Damage, 255);
    out.shortString(JoinedText(Feats), 255);
    out.shortString(JoinedText(Skills), 255);
    out.shortString(Gender, 9);
    out.i32(Age);
    out.shortString(Race, 25);
    PlaceSheet(buffer, out.data());
    return true;
}

bool TLiveMobile::WriteSheetRecordB(std::span<std::uint8_t> buffer) const {
    // The size required is that of record B, so a buffer just large enough for record A is
    // refused.
    if (buffer.size() < kSheetRecordBSize) return false;
    auto* self = const_cast<TLiveMobile*>(this);
    platform::BinaryWriter out;
    out.u8(0);
    out.shortString(Name, 255);
    out.shortString(AuxText1, 255);
    // The narrower texts shift the offsets accordingly: 513 + 10 = 523 for Age, 527 + 26 = 553 for
    // the abilities. ReadSheetRecordB must be changed along with any change here.
    out.shortString(Gender, 9);
    out.i32(Age);
    out.shortString(Race, 25);
    for (std::int32_t ability : {Strength, Dexterity, Constitution, Intelligence, Wisdom, Charisma, Fae})
        out.i32(ability);
    out.i32(HitPoints);
    out.i32(ArmourValue());
    out.i32(Speed);
    out.shortString(ModelFile, 255);
    out.shortString(AvatarFile, 100);
    out.i32(InitiativeBonus);
    out.shortString(Attacks ? self->Attacks->GetAttacksText() : std::string(), 255);
    out.shortString(Damage, 255);
    out.shortString(JoinedText(Feats), 255);
    out.shortString(JoinedText(Skills), 255);
    out.shortString(Profession, 100);
    out.i32(Level);
    PlaceSheet(buffer, out.data());
    return true;
}

namespace {

// Applies what both sheet records carry, through the operations that keep
// the creature consistent (hit points, armour, speed, attacks, lists).
void ApplySheetValues(TLiveMobile& creature, const TSheetValues& values) {
    // The pointers are listed in the order in which ReadAbilities fills the array; swapping two
    // would silently exchange the scores.
    std::int32_t* abilities[7] = {&creature.Strength, &creature.Dexterity, &creature.Constitution,
                                  &creature.Intelligence, &creature.Wisdom, &creature.Charisma, &creature.Fae};
    for (int i = 0; i < 7; ++i) *abilities[i] = values.Abilities[i];
    creature.SetHitPoints(values.HitPoints);
    // The maximum is taken from HitPoints after the call, not from the record, so the two are
    // equal even if SetHitPoints adjusts the value. A creature read from a sheet therefore starts
    // at full health.
    creature.MaxHitPoints = creature.HitPoints;
    creature.SetArmourValue(values.Armour);
    creature.SetSpeed(values.Speed);
    // A creature without one of these lists skips that text; no list is created for it.
    if (creature.Attacks) creature.Attacks->SetAttacksText(values.Attacks);
    if (creature.Feats) creature.Feats->SetJoinedText(values.Feats);
    if (creature.Skills) creature.Skills->SetJoinedText(values.Skills);
}

void ReadAbilities(platform::BinaryReader& in, TSheetValues& values) {
    for (std::int32_t& ability : values.Abilities) ability = in.i32();
}

}  // namespace

bool TLiveMobile::ReadSheetRecordA(std::span<const std::uint8_t> buffer) {
    if (buffer.size() < kSheetRecordASize) return false;
    // The reader is limited to the record's own size, so extra bytes in a larger buffer are never
    // read.
    platform::BinaryReader in(buffer.first(kSheetRecordASize));
    in.skip(kSheetSkip);
    TSheetValues values;
    std::string name = in.shortString(255);
    std::string owner = in.shortString(255);
    std::int32_t initiativeBonus = in.i32();
    values.HitPoints = in.i32();
    values.Armour = in.i32();
    ReadAbilities(in, values);
    values.Speed = in.i32();
    std::string modelFile = in.shortString(255);
    values.Attacks = in.shortString(255);
    std::string damage = in.shortString(255);
    values.Feats = in.shortString(255);
    values.Skills = in.shortString(255);
    std::string gender = in.shortString(9);
    std::int32_t age = in.i32();
    std::string race = in.shortString(25);
    // Everything has been read into locals so far, and one check covers all reads: a record that
    // fails leaves the creature untouched.
    if (!in.ok()) return false;

    // The lock is taken only for the stores, not for the parsing, and is held through
    // ApplySheetValues, so others that take it do not see a half-applied sheet.
    TWorldLockGuard lock(WorldLock());
    Name = name;
    OwnerPlayerName = owner;
    InitiativeBonus = initiativeBonus;
    ModelFile = modelFile;
    Damage = damage;
    Gender = gender;
    Age = age;
    Race = race;
    ApplySheetValues(*this, values);
    return true;
}

bool TLiveMobile::ReadSheetRecordB(std::span<const std::uint8_t> buffer) {
    if (buffer.size() < kSheetRecordBSize) return false;
    platform::BinaryReader in(buffer.first(kSheetRecordBSize));
    in.skip(kSheetSkip);
    TSheetValues values;
    std::string name = in.shortString(255);
    std::string notes = in.shortString(255);
    std::string gender = in.shortString(9);
    std::int32_t age = in.i32();
    std::string race = in.shortString(25);
    ReadAbilities(in, values);
    values.HitPoints = in.i32();
    values.Armour = in.i32();
    values.Speed = in.i32();
    std::string modelFile = in.shortString(255);
    std::string avatarFile = in.shortString(100);
    std::int32_t initiativeBonus = in.i32();
    values.Attacks = in.shortString(255);
    std::string damage = in.shortString(255);
    values.Feats = in.shortString(255);
    values.Skills = in.shortString(255);
    std::string profession = in.shortString(100);
    std::int32_t level = in.i32();
    if (!in.ok()) return false;

    // As in ReadSheetRecordA, nothing changes before this point. Record B carries no owner name,
    // so OwnerPlayerName keeps its value.
    TWorldLockGuard lock(WorldLock());
    Name = name;
    AuxText1 = notes;
    Gender = gender;
    Age = age;
    Race = race;
    ModelFile = modelFile;
    AvatarFile = avatarFile;
    InitiativeBonus = initiativeBonus;
    Damage = damage;
    Profession = profession;
    Level = level;
    ApplySheetValues(*this, values);
    return true;
}

// ============================================================================
// Thing record block
// ============================================================================

std::int32_t TLiveMobile::RecordSize(std::int32_t version) {
    // Versions below 5 have no creature block, so the size is that of the base record alone.
    return TMobile::RecordSize(version) + (version >= 5 ? kCreatureBlockSize : 0);
}

bool TLiveMobile::SaveToRecord(std::span<std::uint8_t> record, TLoadStreamObject& context, std::int32_t version) {
    // The base part is written first; if it fails, the creature block is not attempted.
    if (!TMobile::SaveToRecord(record, context, version)) return false;
    if (version < 5) return true;
    // The block does not look at the skip flag: it always travels whole.
    auto text = [&context](const std::string& s) { return context.StringTable.Add(s); };
    platform::BinaryWriter out;
    out.i32(ActivityKind);
    out.i32(text(Notes2));
    out.i32(text(ShortNotes));
    out.i32(text(L1));
    out.i32(text(L2));
    out.i32(text(Profession));
    out.i32(Level);
    out.i32(text(Race));
    out.i32(Age);
    out.i32(text(Gender));
    out.i32(text(PersonalityMajor));
    out.i32(text(PersonalityMinor));
    out.zeros(8);
    out.u32(ImageFlags);
    out.i32(BodyStyle);
    out.i32(FaceStyle);
    out.i32(FacePattern);
    out.i32(HairStyle);
    out.i32(HairPattern);
    // The values so far take 48 + 8 + 24 = 80 bytes; the padding brings the block to its fixed
    // 200, which the copy below relies on.
    out.padTo(kCreatureBlockSize);
    // The offset comes from the base class's size, not from the override, which would already
    // include this block. The record must span at least RecordSize(version) bytes.
    const std::size_t at = static_cast<std::size_t>(TMobile::RecordSize(version));
    std::memcpy(record.data() + at, out.data().data(), static_cast<std::size_t>(kCreatureBlockSize));
    return true;
}

bool TLiveMobile::LoadFromRecord(std::span<const std::uint8_t> record, TLoadStreamObject& context,
                                 std::int32_t version) {
    if (!TMobile::LoadFromRecord(record, context, version)) return false;
    if (version < 5) return true;
    // Must be computed exactly as in SaveToRecord, or the block would be read from the wrong
    // place. Here too the caller has to supply the full record.
    const std::size_t at = static_cast<std::size_t>(TMobile::RecordSize(version));
    platform::BinaryReader in(record.subspan(at, static_cast<std::size_t>(kCreatureBlockSize)));
    // The texts are string-table indexes, which mean nothing when the
    // context carries no base blocks (the network's records).
    const bool texts = context.SkipBaseBlocks != 1;
    std::int32_t activity = 0, level = 0, age = 0;
    std::string notes2, shortNotes, l1, l2, profession, race, gender, major, minor;
    if (texts) {
        auto text = [&](std::int32_t index) { return context.StringTable.GetString(index); };
        activity = in.i32();
        notes2 = text(in.i32());
        shortNotes = text(in.i32());
        l1 = text(in.i32());
        l2 = text(in.i32());
        profession = text(in.i32());
        level = in.i32();
        race = text(in.i32());
        age = in.i32();
        gender = text(in.i32());
        major = text(in.i32());
        minor = text(in.i32());
    } else {
        // Skips twelve 4-byte values. ActivityKind, Level and Age lie among the text indexes, so
        // they too keep their present values for such a record.
        in.skip(48);
    }
    in.skip(8);
    const std::uint32_t imageFlags = in.u32();
    const std::int32_t bodyStyle = in.i32();
    const std::int32_t faceStyle = in.i32();
    const std::int32_t facePattern = in.i32();
    const std::int32_t hairStyle = in.i32();
    const std::int32_t hairPattern = in.i32();
    // A failure here leaves this class's fields alone, though the base part has already been
    // loaded.
    if (!in.ok()) return false;

    {
        TWorldLockGuard lock(WorldLock());
        // The same condition as for reading: without it the empty locals would overwrite the
        // creature's texts and numbers.
        if (texts) {
            ActivityKind = activity;
            Notes2 = notes2;
            ShortNotes = shortNotes;
            L1 = l1;
            L2 = l2;
            Profession = profession;
            Level = level;
            Race = race;
            Age = age;
            Gender = gender;
            PersonalityMajor = major;
            PersonalityMinor = minor;
        }
        ImageFlags = imageFlags;
        BodyStyle = bodyStyle;
        FaceStyle = faceStyle;
        FacePattern = facePattern;
        HairStyle = hairStyle;
        HairPattern = hairPattern;
        // A record without texts can leave Gender empty off the host, so a value is filled in
        // before the model is built.
        if (!IsHostRole() && Gender.empty()) Gender = "Female";
    }
    // Comes after the appearance fields are set and after the block above has released the lock.
    // Records below version 5 returned earlier and do not get here.
    BuildHumanModel();
    return true;
}

// ============================================================================
// Start-up
// ============================================================================

void InitLivingCreatures() {
    // Needs Root to exist already; without it nothing is registered. The check by name lets the
    // function be called again without registering a class twice.
    if (!Root) return;
    for (const TThingClass* classRef : {&TPlayer::ClassRef(), &TMonster::ClassRef(), &TNPC::ClassRef()})
        if (!Root->IsRegistered(classRef->Name)) Root->RegisterClass(*classRef);
}

}  // namespace zarvo

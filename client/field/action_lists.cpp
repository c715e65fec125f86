/*
 * Fills the control panel's lists with what the shown creature can do, carries out the clicked row
 * and builds the panel for each new map. SetThing turns a creature into rows under the world lock.
 * ItemClicked goes back from a row's text to the action, for powers through a second lookup by
 * name in the root's power list, and ends with SetThing(nullptr). AttachControlPanel runs from the
 * map-created hook, where it first calls the handler it replaced.
 */
#include "client/field/action_lists.h"

#include "client/field/control_panel.h"
#include "client/world/living_creatures.h"
#include "client/world/root.h"
#include "client/world/rules_bases.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

TPowerObjectFactory PowerObjectFactory;

namespace {

// The handler that was on the map-created hook before this unit. It is null until
// InitControlPanels chains, and may stay null.
TWorldProc previousWorldCreated = nullptr;

// The suffixes that mark how a power works (supernatural, extraordinary,
// spell-like); the power list knows the power without them.
constexpr std::string_view kPowerSuffixes[] = {"(su)", "(ex)", "(sp)"};

// Answers null while there is no root or no power list, so callers must test the result. Both
// callers here reach it with the world lock held.
TBasePowerObject* FindPower(std::string_view name) {
    if (!Root || !Root->Powers) return nullptr;
    const TBasePowerList& powers = *Root->Powers;
    return powers.Get(powers.IndexOfName(std::string(name)));
}

}  // namespace

// ============================================================================
// Powers lists
// ============================================================================

std::string TPowersListPanel::StripPowerSuffixes(std::string_view entry) {
    std::string name(entry);
    // The order matters when an entry has several suffixes: "Aura(sp)(su)" loses both and becomes
    // "Aura", but "Aura(su)(sp)" loses only "(sp)", because "(su)" had its turn first.
    for (std::string_view suffix : kPowerSuffixes) {
        if (name.size() >= suffix.size() &&
            platform::SameTextAscii(std::string_view(name).substr(name.size() - suffix.size()), suffix))
            name.resize(name.size() - suffix.size());
    }
    return name;
}

// For example, "Power Attack" becomes "_PowerAttack".
std::string TPowersListPanel::MakeModifierName(std::string_view text) {
    std::string name = "_";
    for (char c : text)
        if (c != ' ') name.push_back(c);
    return name;
}

// Only appends. SetThing clears the rows once and calls this for feats and for extra abilities, so
// that both end up in one list.
void TPowersListPanel::AddPowers(const TStringList& entries) {
    for (const std::string& entry : entries.Strings) {
        const std::string name = StripPowerSuffixes(entry);
        const TBasePowerObject* power = FindPower(name);
        // Entries without a known power are passed over silently, and a list whose Categories is
        // empty shows nothing.
        if (!power || !Categories.contains(power->Kind)) continue;
        // Only powers used actively are chosen from the list.
        if (power->Activation < 1 || power->Activation > 4) continue;
        // The stripped name is stored, not the entry, because ItemClicked looks the power up by
        // the row's text.
        ItemTexts.Add(name);
    }
}

void TPowersListPanel::SetThing(Thing* thing) {
    TListPanel::SetThing(thing);
    // Without a creature only the base class acts; the old row texts stay until the next creature
    // clears them.
    if (!thing) return;
    TWorldLockGuard lock(WorldLock());
    ItemTexts.Clear();
    if (thing->Feats) AddPowers(*thing->Feats);
    if (thing->ExtraAbilities) AddPowers(*thing->ExtraAbilities);
    SortItemTexts();
    ShowItemTexts();
}

void TPowersListPanel::ItemClicked(TListPanelItem* item) {
    {
        TWorldLockGuard lock(WorldLock());
        Thing* creature = ShownThing;
        if (!creature) return;
        const std::string text = item ? item->Text : std::string();
        TBasePowerObject* power = FindPower(text);
        // Only powers that target the creature itself act from the list.
        if (power && power->Target == 0) {
            if (creature->Modifiers) creature->Modifiers->AddModifier(MakeModifierName(text), "", nullptr, 1, 3, 0);
            const std::string& activate = power->Scripts[psOnActivate];
            if (!activate.empty()) creature->RunScriptText(activate);
            const std::string& load = power->Scripts[psOnLoad];
            // Calling an empty std::function would throw, so the factory is tested before use.
            if (!load.empty() && PowerObjectFactory) {
                if (TPowerInstance* instance = PowerObjectFactory(power, creature)) {
                    // The creature has to be in Things before the load script runs, or the script
                    // would not find it there.
                    instance->Things.Append(creature);
                    instance->RunScript(load);
                }
            }
        }
    }
    // Called after the block above has given back its hold on the world lock.
    SetThing(nullptr);
}

void TFeatsListPanel::Create() {
    TPowersListPanel::Create();
    // AddPowers tests a power's Kind against this set, so kinds 2 and 3 pass and spells, kind 4,
    // are left out.
    Categories = {kPowerCategoryFeat, kPowerCategoryAbility};
}

void TFeatsListPanel::AddParts(TWorld* map) {
    TPowersListPanel::AddParts(map);
    SetTitle("Feats & Abilities");
}

void TSpellsListPanel::Create() {
    TPowersListPanel::Create();
    Categories = {kPowerCategorySpell};
}

void TSpellsListPanel::AddParts(TWorld* map) {
    TPowersListPanel::AddParts(map);
    SetTitle("Spells");
}

// ============================================================================
// Combat actions list
// ============================================================================

void TCombatActionsListPanel::AddParts(TWorld* map) {
    TListPanel::AddParts(map);
    SetTitle("Feats & Abilities");
}

// The rows are the same for each creature; the argument only decides whether they are filled in.
void TCombatActionsListPanel::SetThing(Thing* thing) {
    TListPanel::SetThing(thing);
    if (!thing) return;
    TWorldLockGuard lock(WorldLock());
    ItemTexts.Clear();
    ItemTexts.Add("Double Move");
    ItemTexts.Add("Delay");
    SortItemTexts();
    ShowItemTexts();
}

void TCombatActionsListPanel::ItemClicked(TListPanelItem* item) {
    {
        TWorldLockGuard lock(WorldLock());
        // The shown creature is needed for a click to count, but the action below goes to the
        // map's selection, which need not contain it.
        if (!ShownThing) return;
        TWorld* map = GetWorld();
        // "Delay" has no action of its own.
        if (item && map && platform::LowerAscii(item->Text) == "double move") {
            // Walks a copy of the selection, so a change to the list during SetAction cannot
            // disturb the loop. The cast skips selected things that are not living creatures.
            for (Thing* thing : std::vector<Thing*>(map->SelectedList.Items))
                if (auto* creature = dynamic_cast<TLiveMobile*>(thing))
                    creature->SetAction(asDoubleMoveOrRun, actDoubleMove, nullptr);
        }
    }
    SetThing(nullptr);
}

// ============================================================================
// Unit start
// ============================================================================

void AttachControlPanel(TWorld* map) {
    // Earlier units go first, even when map is null, so their objects come before these panels in
    // the map.
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uControlPanels");
    auto* bar = NewPanel<TControlPanel>(map);
    {
        TWorldLockGuard lock(WorldLock());
        map->ControlPanel = bar;
    }
    // The bar is added before its lists; the order of a map's things is also their draw and pick
    // order.
    map->AddThing(bar);
    bar->FeatsList = NewPanel<TFeatsListPanel>(map);
    map->AddThing(bar->FeatsList);
    bar->SpellsList = NewPanel<TSpellsListPanel>(map);
    map->AddThing(bar->SpellsList);
    bar->CombatActionsList = NewPanel<TCombatActionsListPanel>(map);
    map->AddThing(bar->CombatActionsList);
}

void InitControlPanels() {
    // Chained once: a second call would make the handler its own
    // predecessor.
    if (OnWorldCreated != &AttachControlPanel) previousWorldCreated = ChainWorldCreated(&AttachControlPanel);
}

}  // namespace zarvo

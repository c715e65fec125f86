#pragma once
// The three lists of the control panel, and the unit that makes the
// control panel with its lists for every map:
//
//   TFeatsListPanel          "Feats & Abilities": the feats and abilities
//                            of one creature
//   TSpellsListPanel         "Spells": its spells
//   TCombatActionsListPanel  "Double Move" and "Delay"
//
// The powers lists show the creature's feats and extra abilities that the
// root's power list defines in the list's categories and that are used
// actively (activation 1 to 4); clicking a power that targets the creature
// itself gives the creature a one-round modifier named after the power and
// runs the power's activation script. Every click hides the list.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

#include "client/field/panel_controls.h"
#include "client/world/thing_list.h"

namespace zarvo {

class TBasePowerObject;
class TWorld;

// The categories of powers: a feat, an ability, a spell.
inline constexpr std::int32_t kPowerCategoryFeat = 2;
inline constexpr std::int32_t kPowerCategoryAbility = 3;
inline constexpr std::int32_t kPowerCategorySpell = 4;

// ============================================================================
// Lists
// ============================================================================
class TPowersListPanel : public TListPanel {
    ZARVO_THING_CLASS(TPowersListPanel)
public:
    // With a creature: the rows show its powers of the list's categories,
    // sorted, at most twenty; nothing hides the list.
    void SetThing(Thing* thing) override;
    // A power that targets the creature itself: its modifier for one round,
    // its activation script and its load script; then the list hides.
    void ItemClicked(TListPanelItem* item) override;

    // Adds the entries that name a power of the list's categories used
    // actively, each without its "(su)", "(ex)" or "(sp)" suffix.
    void AddPowers(const TStringList& entries);

    // "_" and the text without its blanks.
    static std::string MakeModifierName(std::string_view text);
    // The entry without a trailing "(su)", "(ex)" or "(sp)" (any letter
    // case), each tried on the result of the one before; the blank before
    // a suffix stays.
    static std::string StripPowerSuffixes(std::string_view entry);

    std::set<std::int32_t> Categories;
};

class TFeatsListPanel : public TPowersListPanel {
    ZARVO_THING_CLASS(TFeatsListPanel)
public:
    // Categories feat and ability.
    void Create() override;
    void AddParts(TWorld* map) override;
};

class TSpellsListPanel : public TPowersListPanel {
    ZARVO_THING_CLASS(TSpellsListPanel)
public:
    // Category spell.
    void Create() override;
    void AddParts(TWorld* map) override;
};

class TCombatActionsListPanel : public TListPanel {
    ZARVO_THING_CLASS(TCombatActionsListPanel)
public:
    void AddParts(TWorld* map) override;
    // With a creature: the rows "Delay" and "Double Move".
    void SetThing(Thing* thing) override;
    // "Double Move" gives every selected creature the double move; then
    // the list hides.
    void ItemClicked(TListPanelItem* item) override;
};

// ============================================================================
// Power objects
// ============================================================================

// An object that a power with a load script makes for a creature: the
// creature joins its things and the object runs the script. Nothing in
// this client makes one; the factory below stays empty.
class TPowerInstance {
public:
    virtual ~TPowerInstance() = default;
    virtual void RunScript(const std::string& text) = 0;

    TThingList Things;
};
// Answers the object of a power for a creature (owned by whoever installs
// the factory), or nothing.
using TPowerObjectFactory = std::function<TPowerInstance*(TBasePowerObject* power, Thing* creature)>;
extern TPowerObjectFactory PowerObjectFactory;

// ============================================================================
// Unit start
// ============================================================================

// The map-created hook of the control panels: the hook it replaced first,
// then the map's control panel (the map's ControlPanel, added to the map)
// and its feats, spells and combat actions lists.
void AttachControlPanel(TWorld* map);
// Chains AttachControlPanel onto the map-created hook; call once, on the
// uControlPanels line of the start-up.
void InitControlPanels();

}  // namespace zarvo

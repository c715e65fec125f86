// Conditions and timed modifiers: the modifier collection, its condition
// bytes and the display things of shown modifiers.
#include "client/world/conditions.h"

#include <array>

#include "client/world/panel_base.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// The longest line of a modifier text in the message window.
constexpr std::size_t kLineLength = 60;

// Condition bytes that follow a modifier of the same (lower-case) name.
struct TConditionName {
    int Condition;
    const char* Name;
};
// The names must be lower case, because RefreshConditions compares them with the lowered modifier
// name. All four are also hidden by IsHiddenName, so such a modifier sets its byte without getting
// a display thing.
constexpr std::array<TConditionName, 4> kConditionNames = {
    {{condFlatFooted, "flat-footed"}, {condFlying, "flying"}, {condDying, "dying"}, {condUncannyDodge, "_uncannydodge"}}};

}  // namespace

// ============================================================================
// Collection
// ============================================================================

TModifierCollection::~TModifierCollection() {
    // Display things belong to the map: when the creature was freed through
    // its map they are gone or unlinked already, so only the modifiers go.
    Items.clear();
}

// Null means either an index out of range or an empty slot, since Put can store a null modifier.
TBaseModifierObject* TModifierCollection::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
}

std::string TModifierCollection::GetText() {
    TWorldLockGuard lock(WorldLock());
    std::string text;
    for (const auto& modifier : Items) {
        // Kind 3 is set apart throughout the collection: it is left out of this text, not copied
        // by CopyFrom, and kept by Clear(false).
        if (!modifier || modifier->Kind == 3) continue;
        text += modifier->Name;
        // A duration of -1 is shown without a number. A modifier "bless" with 5 and "haste" with
        // -1 give "bless (5), haste, " before the trim below.
        text += modifier->Duration != -1 ? " (" + std::to_string(modifier->Duration) + "), " : ", ";
    }
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

void TModifierCollection::Put(int index, std::unique_ptr<TBaseModifierObject> modifier) {
    TWorldLockGuard lock(WorldLock());
    // The modifier was handed over with the call, so on a bad index it is freed on return.
    if (index < 0 || index >= Count()) return;
    // The display thing points at the old modifier and must be released before the assignment
    // frees it.
    if (auto& old = Items[static_cast<std::size_t>(index)]) Unshow(*old);
    Items[static_cast<std::size_t>(index)] = std::move(modifier);
    RefreshConditions();
}

std::int32_t TModifierCollection::AddModifier(const std::string& name, const std::string& text, Thing* source,
                                              std::int32_t duration, std::int32_t kind,
                                              std::uint8_t allowDuplicates) {
    std::int32_t index;
    {
        TWorldLockGuard lock(WorldLock());
        if (!allowDuplicates) {
            std::int32_t existing = IndexOfName(name);
            // The existing modifier stays as it is: the new text, source, duration and kind are
            // dropped, and the owner gets no event.
            if (existing >= 0) return existing;
        }
        auto modifier = std::make_unique<TModifierObject>();
        modifier->Name = name;
        modifier->Text = text;
        modifier->Source = source;
        modifier->Duration = duration;
        modifier->Kind = kind;
        Items.push_back(std::move(modifier));
        index = Count() - 1;
        RefreshConditions();
        // The display thing keeps the address of the modifier object. That object lives on the
        // heap behind its unique_ptr, so the address holds when Items grows or shifts.
        Show(*Items.back());
    }
    // The owner is told without a sender: a handler looks at its own
    // collection.
    if (Owner) Owner->HandleEvent(evModifierAdded, 0, nullptr);
    // Taken before the event was sent, so it names the slot at the time of adding; a handler that
    // removes modifiers can shift it.
    return index;
}

void TModifierCollection::CopyFrom(const TBaseModifierCollection& other) {
    // Copying onto itself would lose the entries in the Clear below before they could be read.
    if (&other == this) return;
    TWorldLockGuard lock(WorldLock());
    // The collection's own kind 3 modifiers survive and stay in front of the copies.
    Clear(false);
    for (const auto& from : other.Items) {
        if (!from || from->Kind == 3) continue;
        auto modifier = std::make_unique<TModifierObject>();
        modifier->Name = from->Name;
        modifier->Text = from->Text;
        modifier->Source = from->Source;
        modifier->Duration = from->Duration;
        modifier->Kind = from->Kind;
        Items.push_back(std::move(modifier));
        Show(*Items.back());
    }
    // One refresh after the loop covers both the removals and the additions, since Clear does not
    // refresh. Unlike AddModifier, copying sends no event to the owner.
    RefreshConditions();
}

void TModifierCollection::RemoveByName(const std::string& name) {
    TWorldLockGuard lock(WorldLock());
    // Goes from the end, so a deletion shifts only entries already looked at. Every match goes,
    // not just one, and each Delete sends the owner its own event while this lock is still held.
    for (int i = Count() - 1; i >= 0; --i) {
        // A handler of the delete event may have changed the list.
        if (i >= Count()) continue;
        const auto& modifier = Items[static_cast<std::size_t>(i)];
        if (modifier && platform::SameTextAscii(modifier->Name, name)) Delete(i);
    }
}

std::int32_t TModifierCollection::IndexOfName(const std::string& name) const {
    TWorldLockGuard lock(WorldLock());
    // Searching from the end makes the latest of several modifiers with the same name the one
    // found.
    for (int i = Count() - 1; i >= 0; --i) {
        const auto& modifier = Items[static_cast<std::size_t>(i)];
        if (modifier && platform::SameTextAscii(modifier->Name, name)) return i;
    }
    return -1;
}

void TModifierCollection::Delete(int index) {
    {
        TWorldLockGuard lock(WorldLock());
        if (index < 0 || index >= Count()) return;
        // Taken out of the list before it is unshown, so code reached through the freeing of the
        // display thing no longer finds it in Items.
        std::unique_ptr<TBaseModifierObject> modifier = std::move(Items[static_cast<std::size_t>(index)]);
        Items.erase(Items.begin() + index);
        if (modifier) Unshow(*modifier);
        modifier.reset();
        // Works from the modifiers that are left: after deleting one of two named "flying" the
        // byte is still 1.
        RefreshConditions();
    }
    if (Owner) Owner->HandleEvent(evModifierDeleted, 0, nullptr);
}

void TModifierCollection::Clear(bool all) {
    TWorldLockGuard lock(WorldLock());
    for (int i = Count() - 1; i >= 0; --i) {
        auto& modifier = Items[static_cast<std::size_t>(i)];
        // An empty slot is erased even when all is false. Clear neither refreshes the condition
        // bytes nor tells the owner, so a caller that needs either must do it.
        if (!all && modifier && modifier->Kind == 3) continue;
        if (modifier) Unshow(*modifier);
        Items.erase(Items.begin() + i);
    }
}

void TModifierCollection::RefreshConditions() {
    if (!Owner) return;
    TWorldLockGuard lock(WorldLock());
    // Resets just the bytes in the table and leaves the owner's other conditions alone. The lock
    // covers the moment between this reset and the loop that sets them again.
    for (const TConditionName& entry : kConditionNames) Owner->Conditions[entry.Condition] = 0;
    for (const auto& modifier : Items) {
        if (!modifier) continue;
        const std::string name = platform::LowerAscii(modifier->Name);
        for (const TConditionName& entry : kConditionNames)
            if (name == entry.Name) Owner->Conditions[entry.Condition] = 1;
    }
}

bool TModifierCollection::IsHiddenName(std::string_view name) {
    const std::string lower = platform::LowerAscii(name);
    for (const char* hidden : {"dead", "dying", "flat-footed", "flying", "staggered"})
        if (lower == hidden) return true;
    // A leading underscore hides a name, but a lone "_" is still shown.
    return lower.size() > 1 && lower[0] == '_';
}

// The modifiers themselves stay. A second call does nothing, because Unshow has cleared their
// display pointers.
void TModifierCollection::ReleaseDisplayThings() {
    TWorldLockGuard lock(WorldLock());
    for (auto& modifier : Items)
        if (modifier) Unshow(*modifier);
}

void TModifierCollection::Show(TBaseModifierObject& modifier) {
    if (!Owner || IsHiddenName(modifier.Name)) return;
    // Only a creature that stands in a map shows its modifiers there: its
    // map then tells it when a display thing goes.
    TWorld* map = Owner->OwnerMap;
    if (!map || map->IndexOfThing(Owner) < 0) return;
    auto* display = NewThing<TModifierDisplayObject>();
    display->Name = modifier.Name;
    // The link runs both ways, from here to the modifier and back through DisplayThing, and Unshow
    // has to cut both sides.
    display->Modifier = &modifier;
    display->Creature = Owner;
    map->AddThing(display);
    modifier.DisplayThing = display;
    // Read after AddThing, once the display has its place in the map.
    modifier.DisplayIndex = display->MapIndex;
}

void TModifierCollection::Unshow(TBaseModifierObject& modifier) {
    Thing* display = modifier.DisplayThing;
    // Cleared before the display is freed, so a nested call for the same modifier finds nothing to
    // do.
    modifier.DisplayThing = nullptr;
    modifier.DisplayIndex = 0;
    if (!display) return;
    if (auto* shown = dynamic_cast<TModifierDisplayObject*>(display)) {
        // A display that outlives this call must not reach the modifier, which may be freed next;
        // its HandleEvent checks for this null.
        shown->Modifier = nullptr;
        shown->Creature = nullptr;
    }
    // A map that frees all its things has emptied its array first and frees
    // the display thing itself.
    TWorld* map = display->OwnerMap;
    // Freed here only while the map's array still lists it; otherwise it would be freed twice.
    if (map && map->IndexOfThing(display) >= 0) map->FreeThing(display);
}

// ============================================================================
// Display thing
// ============================================================================

void TModifierDisplayObject::InitDefaults() {
    // The base goes first so that its defaults do not overwrite the ones below.
    Thing::InitDefaults();
    LocalOnly = 1;
    // A map reset leaves it to its modifier.
    Resettable = 0;
    ShowLabel = 0;
}

void TModifierDisplayObject::HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) {
    Thing::HandleEvent(id, param, sender);
    if (id != evDoubleClickSelected) return;
    // Marked as handled even when there is no window or no modifier to show.
    if (sender.Handled) *sender.Handled = 255;
    TWorld* map = GetWorld();
    TBaseMessageWindow* window = map ? map->MessageWindow : nullptr;
    if (!window || !Modifier) return;
    window->Text.Clear();
    window->TextChanged();
    for (const std::string& line : CutIntoLines(Modifier->Text)) {
        window->Text.Add(line);
        window->TextChanged();
    }
    window->ShowWindow();
}

void TModifierDisplayObject::ForgetThing(Thing* gone) {
    Thing::ForgetThing(gone);
    // The modifier belongs to the creature's collection and goes with it, so both pointers are
    // dropped together.
    if (gone && gone == Creature) {
        Creature = nullptr;
        Modifier = nullptr;
    }
}

// The break character stays at the end of its line, so the lines joined together give the original
// text. An empty text gives no lines.
std::vector<std::string> CutIntoLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        if (text.size() <= kLineLength) {
            lines.emplace_back(text);
            break;
        }
        std::size_t cut = text.substr(0, kLineLength).find_last_of(" \r");
        // Without a break the line is cut at 60 characters: cut is 59 and cut + 1 are taken. With
        // the last break at index 56 the line has 57 characters. At least one character goes in
        // each pass, so the loop ends.
        if (cut == std::string_view::npos) cut = kLineLength - 1;
        lines.emplace_back(text.substr(0, cut + 1));
        text.remove_prefix(cut + 1);
    }
    return lines;
}

}  // namespace zarvo

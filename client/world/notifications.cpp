// Floating notifications, status lines, named scripts, and the start-up of
// the helper-objects unit (rules factories, map-created hook, power list).
#include "client/world/notifications.h"

#include "client/world/action_gateway.h"
#include "client/world/attacks.h"
#include "client/world/conditions.h"
#include "client/world/root.h"
#include "client/world/script_gateway.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/system_services.h"
#include "platform/text.h"

namespace zarvo {

namespace {

// The longest text of a notification.
constexpr std::size_t kNotificationTextMax = 255;

}  // namespace

// ============================================================================
// Floating notifications
// ============================================================================

TFloatingNotification* TFloatingNotificationList::Get(int index) const {
    // Takes no lock and hands out a pointer the list still owns. Put, Delete and Clear free
    // records, so a caller on another thread needs the world lock from this call until it is done
    // with the record.
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
}

void TFloatingNotificationList::Put(int index, std::unique_ptr<TFloatingNotification> record) {
    TWorldLockGuard lock(WorldLock());
    // When the index is out of range, the record passed in is freed on return, since this function
    // owns it by then.
    if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = std::move(record);
}

void TFloatingNotificationList::Clear() {
    TWorldLockGuard lock(WorldLock());
    Items.clear();
}

void TFloatingNotificationList::Delete(int index) {
    TWorldLockGuard lock(WorldLock());
    // Later records move down one place, so a loop that deletes as it goes has to run from the
    // last index to the first.
    if (index >= 0 && index < Count()) Items.erase(Items.begin() + index);
}

void TFloatingNotificationList::Add(const std::string& text, std::int32_t kind, float x, float y, float z) {
    auto record = std::make_unique<TFloatingNotification>();
    record->X = x;
    record->Y = y;
    record->Z = z;
    record->Text = text.substr(0, kNotificationTextMax);
    record->CreationTime = platform::GetTickCount();
    // The record is moved into the list below and another thread may delete it once the lock is
    // released, so the send works from its own copy of the cut text.
    const std::string shown = record->Text;
    {
        TWorldLockGuard lock(WorldLock());
        Items.push_back(std::move(record));
    }
    // Sent after the inner block has ended, so the lock taken here is not held during the gateway
    // call.
    if ((kind == 1 || kind == 2) && ActionGateway) ActionGateway->SendNotification(Owner, shown, x, y, z);
}

// ============================================================================
// Status lines
// ============================================================================

int TFieldStrings::Add(std::string_view text) {
    TWorldLockGuard lock(WorldLock());
    // Room is made before the append: with five lines present, the oldest goes, four remain and
    // the new one is the fifth.
    if (Count() >= kMaxLines) Delete(0);
    return TBaseFieldStrings::Add(text);
}

void TFieldStrings::SetIndexIfSet(std::int32_t value) {
    // A held index of -1 survives this call; SetIndex writes unconditionally and can lift the
    // hold.
    if (Index >= 0) Index = value;
}

// ============================================================================
// Named scripts
// ============================================================================

std::string ScriptText(const TNamedScript& script) {
    std::string text;
    // The last line gets its CR LF too, and a script without lines gives an empty text.
    for (const std::string& line : script.Strings) {
        text += line;
        text += "\r\n";
    }
    return text;
}

TNamedScript* TScriptList::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
}

void TScriptList::Put(int index, std::unique_ptr<TNamedScript> script) {
    // A null script is accepted and leaves an empty slot, which IndexOfName skips.
    if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = std::move(script);
}

bool TScriptList::Run(const std::string& name) {
    std::int32_t index = IndexOfName(name);
    if (index < 0) return false;
    // IndexOfName answers only filled slots, so the dereference needs no null check.
    const std::string text = ScriptText(*Items[static_cast<std::size_t>(index)]);
    if (ScriptGateway) ScriptGateway->RunNamedScript(Owner, text, 0);
    // True means the script was found; without a gateway nothing has run.
    return true;
}

std::int32_t TScriptList::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        const TNamedScript* script = Items[static_cast<std::size_t>(i)].get();
        // AddScript does not refuse a name already in use, so of two scripts with the same name
        // Run reaches the one with the lower index.
        if (script && platform::SameTextAscii(script->Name, name)) return i;
    }
    return -1;
}

int TScriptList::AddScript(const std::string& name, const std::string& text) {
    auto script = std::make_unique<TNamedScript>();
    script->Name = name;
    std::string_view rest = text;
    // A final line break adds no empty line, but one in the middle does: a, LF, LF, b gives three
    // lines, the second empty. Empty text gives a script without lines.
    while (!rest.empty()) {
        std::size_t stop = rest.find('\n');
        std::string_view line = rest.substr(0, stop);
        // ScriptText puts CR LF back after each line, so a CR kept here would come out doubled.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        script->TStringList::Add(line);
        // Must come before the removal below: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last line forever.
        if (stop == std::string_view::npos) break;
        rest.remove_prefix(stop + 1);
    }
    Items.push_back(std::move(script));
    return Count() - 1;
}

// ============================================================================
// Unit start
// ============================================================================

namespace {

TWorldProc previousWorldCreated = nullptr;
TThingUnlinkedProc previousThingUnlinked = nullptr;

// A creature that leaves its map takes the display things of its shown
// modifiers with it.
void ReleaseModifierDisplays(TWorld* map, Thing* thing) {
    // The earlier hook runs first, even for a null thing, so the chain is never cut short.
    if (previousThingUnlinked) previousThingUnlinked(map, thing);
    if (!thing) return;
    if (auto* modifiers = dynamic_cast<TModifierCollection*>(thing->Modifiers.get())) modifiers->ReleaseDisplayThings();
}

}  // namespace

void AttachHelperObjects(TWorld* map) {
    if (previousWorldCreated) previousWorldCreated(map);
    if (!map) return;
    map->SetUnitName("uWorldHelperObjects");
    map->FieldStrings = std::make_unique<TFieldStrings>();
    auto notifications = std::make_unique<TFloatingNotificationList>();
    // Add passes this owner to the action gateway, so it is set before the map gets the list.
    notifications->Owner = map;
    map->FloatingNotifications = std::move(notifications);
    auto scripts = std::make_unique<TScriptList>();
    scripts->Owner = map;
    map->ScriptList = std::move(scripts);
}

void InitWorldHelperObjects() {
    CreateAttacksObject = []() -> std::unique_ptr<TBaseAttacksObject> { return std::make_unique<TAttacksObject>(); };
    CreateModifierCollection = []() -> std::unique_ptr<TBaseModifierCollection> {
        return std::make_unique<TModifierCollection>();
    };
    // Chained once per start-up of the world core (which empties the hooks
    // when it finishes).
    if (OnWorldCreated != AttachHelperObjects) previousWorldCreated = ChainWorldCreated(AttachHelperObjects);
    if (OnThingUnlinked != ReleaseModifierDisplays) {
        // The old hook has to be saved before the next line overwrites it.
        previousThingUnlinked = OnThingUnlinked;
        OnThingUnlinked = ReleaseModifierDisplays;
    }
    // Without a root no power list is made; a repeated call replaces the list with a new one.
    if (Root) Root->Powers = std::make_unique<TPowerList>();
}

}  // namespace zarvo

#pragma once
// The small per-map helper objects: floating notifications (texts that rise
// above a spot for a few seconds), the status lines and the named scripts;
// and the start-up of the unit that makes them for every map and installs
// the rules factories.
//
// Threads: notifications and status lines are added by game rules on any
// thread while the motion thread steps them and the render thread draws
// them; every change holds the world lock.

#include <cstdint>
#include <memory>
#include <string>

#include "client/world/rules_bases.h"

namespace zarvo {

class TWorld;

// ============================================================================
// Floating notifications
// ============================================================================
class TFloatingNotificationList : public TBaseFloatingNotificationList {
public:
    ~TFloatingNotificationList() override { Clear(); }

    TFloatingNotification* Get(int index) const override;
    // Replaces the record at index; an index out of range does nothing.
    void Put(int index, std::unique_ptr<TFloatingNotification> record) override;
    void Clear() override;
    void Delete(int index) override;
    // Appends a notification made now (its text cut to 255 characters).
    // Kinds 1 and 2 are game results that the other participants see too:
    // they go to the action gateway; kind 0 (received ones) stays local.
    void Add(const std::string& text, std::int32_t kind, float x, float y, float z) override;
};

// ============================================================================
// Status lines
// ============================================================================
class TFieldStrings : public TBaseFieldStrings {
public:
    // Keeps the newest five lines: a sixth drops the oldest. The lines show
    // again (index 0) unless they are held (index -1).
    int Add(std::string_view text) override;
    std::int32_t GetIndex() override { return Index; }
    // Sets the index only while it is not negative.
    void SetIndexIfSet(std::int32_t value) override;
    void SetIndex(std::int32_t value) { Index = value; }

    // Frames the lines have been shown; -1 keeps them shown.
    std::int32_t Index = 0;

    static constexpr int kMaxLines = 5;
};

// ============================================================================
// Named scripts
// ============================================================================
class TScriptList : public TBaseScriptList {
public:
    TNamedScript* Get(int index) const override;
    void Put(int index, std::unique_ptr<TNamedScript> script) override;
    // Hands the script of that name with the owner map to the script
    // gateway; false when there is no such script.
    bool Run(const std::string& name) override;
    // The first script of that name (ignoring case); -1.
    std::int32_t IndexOfName(const std::string& name) const override;
    // Appends a script made of the text's lines and answers its index.
    int AddScript(const std::string& name, const std::string& text);
};

// The text of a script: its lines, each ended by CR LF.
std::string ScriptText(const TNamedScript& script);

// ============================================================================
// Unit start
// ============================================================================

// The map-created hook: the hook it replaced first, then the map's status
// lines, floating notifications and script list.
void AttachHelperObjects(TWorld* map);

// Installs the factories of attacks objects and modifier collections,
// chains AttachHelperObjects onto the map-created hook and the display
// things' clean-up onto the thing-unlinked hook, and gives the root its
// power list. Call once after InitWorldCore, before any thing is created.
void InitWorldHelperObjects();

}  // namespace zarvo

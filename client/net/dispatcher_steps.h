#pragma once
// The dispatcher's steps, one function per message type, and what they
// share. Private to the dispatcher's sources.
//
// A step takes the world lock for what it reads and changes, and releases
// it before it waits on the play field; what it answers the host goes into
// the outbox, which the frame sends on the link once the step is over (so
// no link is written while the world lock is held).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarvo {

class TConnection;
class TDispatchContext;
class TNetDispatcher;
class TWorld;
class Thing;

enum class TStepResult {
    // The step ran (or found nothing to change: an id naming no thing).
    Applied,
    // The message could not be applied as sent (too short, a count or a
    // grid that does not fit, a transfer out of order): nothing changed,
    // except that a refused file's data message still lets the things that
    // show the announced file take it as it is on disk.
    Refused,
};

struct TOutgoing {
    std::vector<std::uint8_t> Message;
    // Flush the link's stream queue right after queueing it.
    bool Flush = false;
};

struct TStep {
    TNetDispatcher& Dispatcher;
    TDispatchContext& Context;
    // The link the message came on; answers go back on it.
    TConnection* Link = nullptr;
    // The message, cut to its header's length.
    std::span<const std::uint8_t> Message;
    std::int32_t Type = 0;
    // W: the map the steps change; may be nothing.
    TWorld* World = nullptr;
    std::vector<TOutgoing> Outbox;

    // Queues a CommandMessage or a TextMessage for the host.
    void Answer(std::int32_t type, std::uint32_t parameter);
    void AnswerText(std::int32_t type, const std::string& text, bool flush);
};

// ---- Things, positions and paths (dispatcher_things.cpp) -------------------------
// Answers false when the type is not one of these steps.
bool RunThingStep(TStep& step, TStepResult& result);

// ---- Turns, initiative, maps, time and weather (dispatcher_maps.cpp) -------------
bool RunMapStep(TStep& step, TStepResult& result);

// ---- Received terrain (dispatcher_terrain.cpp) ----------------------------------
// Types 1006, 1020, 1021 and 1023 on W's terrain; nothing without one.
TStepResult ApplyReceivedTerrain(TStep& step);
// The progress line on the status lines of the field's viewed map.
void ShowTerrainProgress(TStep& step, std::int64_t percent);

// ---- Portraits and model files (dispatcher_files.cpp) -------------------------------
bool RunFileStep(TStep& step, TStepResult& result);

// ---- Shared -------------------------------------------------------------------------
// The living thing test of the steps.
bool IsLiving(Thing* thing);
// True when the name was not asked for yet in this run; it is then noted
// (the root's ExtraStrings). Call with the world lock held.
bool FirstRequestOf(const std::string& name);

}  // namespace zarvo

#pragma once
// The script gateway: the one route by which the world hands script text to
// a script engine. No script engine is part of the client, so the three
// procedures stay empty and every request is dropped without effect; a
// program that embeds an engine installs its procedures here.

#include <cstdint>
#include <memory>
#include <string>

namespace zarvo {

class Thing;

// (object, script text, flag byte).
using TScriptProc = void (*)(void* object, const std::string& text, std::uint8_t flag);

class TScriptGateway {
public:
    // Thing scripts (Thing::RunScriptText): ScriptProc1 with flag 0.
    void RunThingScript(Thing* thing, const std::string& text);
    // Trigger scripts: ScriptProc2 with flag 0.
    void RunTriggerScript(Thing* thing, const std::string& text);
    // Named map scripts and the message window's scripts: ScriptProc3.
    void RunNamedScript(void* object, const std::string& text, std::uint8_t flag);

    TScriptProc ScriptProc1 = nullptr;
    TScriptProc ScriptProc2 = nullptr;
    TScriptProc ScriptProc3 = nullptr;
};

// Made by InitWorldCore, freed by FinalizeWorldCore.
extern std::unique_ptr<TScriptGateway> ScriptGateway;

}  // namespace zarvo

/*
 * Passes script text on to one of three installable procedures, chosen by the kind of script; the
 * pointer is tested at each call, so null drops that request.
 */
#include "client/world/script_gateway.h"

namespace zarvo {

std::unique_ptr<TScriptGateway> ScriptGateway;

void TScriptGateway::RunThingScript(Thing* thing, const std::string& text) {
    if (ScriptProc1) ScriptProc1(thing, text, 0);
}

void TScriptGateway::RunTriggerScript(Thing* thing, const std::string& text) {
    if (ScriptProc2) ScriptProc2(thing, text, 0);
}

void TScriptGateway::RunNamedScript(void* object, const std::string& text, std::uint8_t flag) {
    if (ScriptProc3) ScriptProc3(object, text, flag);
}

}  // namespace zarvo

/*
 * Defines the single shared instance of each hook; calling an empty std::function throws
 * std::bad_function_call, so callers test it first.
 */
#include "client/field/interface_hooks.h"

namespace zarvo {

// Atomic because the render thread and the field's message thread both read it.
std::atomic<std::uint8_t> SheetOpen{0};
std::function<std::int32_t()> SheetDrawProc;
std::function<void()> SheetApplyProc;
std::function<void(Thing*)> OpenSheetProc;
std::function<void(std::uint32_t, std::uintptr_t, std::intptr_t)> SheetMouseEventProc;
std::function<void(std::uintptr_t)> SheetKeyEventProc;
std::function<void(QWidget*)> ShowLobbyWindow;
std::function<void()> RefreshLobbyGamesList;
std::function<void()> CloseLobbyWindows;
std::function<std::string()> ServerNameSource;
std::function<void(const std::string&)> PlayerNameChanged;

}  // namespace zarvo

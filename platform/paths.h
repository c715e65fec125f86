#pragma once
// Folders of the program and the case-insensitive resolver of the system's
// Windows-style relative file names ("Models\\Terrain\\Terrain_Main.cgm").
//
// Every look-up of a named file goes through ResolvePath: names are split on
// "\\" and "/", and each component matches a directory entry whatever its
// letter case (ASCII folding), so data written on a case-blind file system
// is found here too. Names are byte strings in UTF-8 (convert Windows-1252
// record texts with Cp1252ToUtf8 first).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The folder of the running executable (overridable for tests).
std::filesystem::path ProgramFolder();
void SetProgramFolderForTests(const std::filesystem::path& folder);

// The per-user data folder: $XDG_DATA_HOME/Zarvo, else ~/.local/share/Zarvo;
// empty when neither can be found. Nothing is created here.
std::filesystem::path PerUserFolder();

// Splits a relative name on "\\" and "/" and drops empty and "." components.
std::vector<std::string> SplitRelativeName(std::string_view name);

// Finds an existing file or folder for name under base, matching each
// component ignoring letter case (an exact match is preferred). An absolute
// name is resolved from the root. Answers nothing when a component is missing
// or the name steps above base with "..".
std::optional<std::filesystem::path> ResolvePath(const std::filesystem::path& base,
                                                 std::string_view name);

// The path to create name under base: the components that exist already are
// matched as ResolvePath does; the rest keep the case given.
std::filesystem::path ResolvePathForWrite(const std::filesystem::path& base, std::string_view name);

}  // namespace platform

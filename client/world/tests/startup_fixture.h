/*
 * Redirects the program folder and XDG_DATA_HOME into a fresh temporary tree and puts everything
 * back after the test. SetUp saves the environment before changing it; TearDown finalizes the
 * services first, then restores the settings and deletes the tree. Tests call InitStartupServices
 * themselves, so they can place files or change the environment beforehand.
 */
#pragma once
// A program folder and a per-user data folder of their own for each test,
// so start-up never touches the real ones.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "client/world/startup_services.h"
#include "platform/paths.h"

namespace zarvo::testing {

class StartupFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters in place, so the pattern has to
        // be a modifiable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "worldbase_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        program = root / "program";
        user = root / "user";
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(user);
        platform::SetProgramFolderForTests(program);
        SaveEnv("XDG_DATA_HOME", savedXdg);
        // SetUp leaves HOME alone, but a test may unset it, and TearDown needs the old value then.
        SaveEnv("HOME", savedHome);
        setenv("XDG_DATA_HOME", user.c_str(), 1);
    }

    void TearDown() override {
        FinalizeStartupServices();
        platform::SetProgramFolderForTests({});
        RestoreEnv("XDG_DATA_HOME", savedXdg);
        RestoreEnv("HOME", savedHome);
        std::error_code ec;
        // Start-up makes the program folder the current one, so the process steps out before the
        // tree is deleted. The error_code overloads keep a failed cleanup from throwing.
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(root, ec);
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& bytes = "x") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The lines of a file split at CR LF.
    static std::vector<std::string> ReadLines(const std::filesystem::path& path) {
        std::string text = ReadFile(path);
        std::vector<std::string> lines;
        std::size_t at = 0;
        // A closing CR LF adds no empty line: "a\r\nb\r\n" yields "a" and "b", since after the
        // second break at is 6, the size of the text. An unterminated tail is kept as a last line.
        while (at < text.size()) {
            std::size_t stop = text.find("\r\n", at);
            if (stop == std::string::npos) {
                lines.push_back(text.substr(at));
                break;
            }
            lines.push_back(text.substr(at, stop - at));
            at = stop + 2;
        }
        return lines;
    }

    std::filesystem::path root, program, user;

private:
    static void SaveEnv(const char* name, std::optional<std::string>& saved) {
        // An unset variable leaves saved empty, which RestoreEnv turns back into unset rather than
        // into an empty value.
        if (const char* value = std::getenv(name)) saved = value;
    }
    static void RestoreEnv(const char* name, const std::optional<std::string>& saved) {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> savedXdg, savedHome;
};

}  // namespace zarvo::testing

#pragma once
// The client's settings store: the values that lived under the user's
// registry key "Software\Marrowick\Zarvo", kept in QSettings("Marrowick",
// "Zarvo"). Value names stay as they are; a sub-key ("Windows\\Main") is a
// group. Texts are Windows-1252 byte strings on this side.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSettings;

namespace platform {

class Settings {
public:
    // Opens the client's key, or a sub-key of it ("" for the key itself).
    explicit Settings(std::string_view subKey = {});
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    bool Contains(std::string_view name) const;
    // A value as text (numbers are given as their decimal text); nothing when
    // the value does not exist.
    std::optional<std::string> ReadString(std::string_view name) const;
    // A value as a 32-bit number; nothing when missing or not a number.
    std::optional<std::int32_t> ReadInteger(std::string_view name) const;
    void WriteString(std::string_view name, std::string_view value);
    void WriteInteger(std::string_view name, std::int32_t value);
    void Remove(std::string_view name);
    // Writes pending changes to disk.
    void Flush();

    // Points every Settings of the process at a folder (tests); call once,
    // before the first Settings is opened.
    static void UseFolder(const std::filesystem::path& folder);

private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace platform

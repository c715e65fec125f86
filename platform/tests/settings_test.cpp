/*
 * Checks that settings written through one object can be read through another, that numbers and
 * texts convert as expected, and that a sub-key keeps its values apart from the top level.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Settings, ValuesSurviveReopening) {
    {
        // The inner scope destroys the writer before the second object opens.
        Settings s;
        s.WriteString("PlayerName", "Ren\xE9");  // Windows-1252 e acute
        s.WriteInteger("Speed", -42);
        s.Flush();
    }
    Settings s;
    EXPECT_EQ(s.ReadString("PlayerName"), std::optional<std::string>("Ren\xE9"));
    EXPECT_EQ(s.ReadInteger("Speed"), std::optional<std::int32_t>(-42));
    EXPECT_EQ(s.ReadString("Speed"), std::optional<std::string>("-42"));
    EXPECT_FALSE(s.ReadString("Missing").has_value());
    EXPECT_FALSE(s.ReadInteger("PlayerName").has_value());
    s.Remove("Speed");
    EXPECT_FALSE(s.Contains("Speed"));
}

TEST(Settings, SubKeysAreSeparate) {
    Settings window("Windows\\Main");
    window.WriteInteger("Left", 10);
    Settings top;
    EXPECT_FALSE(top.Contains("Left"));
    // This new object finds the value while window is still open.
    EXPECT_EQ(Settings("Windows\\Main").ReadInteger("Left"), std::optional<std::int32_t>(10));
}

}  // namespace
}  // namespace platform

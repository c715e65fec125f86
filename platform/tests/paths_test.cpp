/*
 * Checks how Windows-style names are matched to files on disk, and which folders serve as the
 * per-user and program folders. The path tests run on a small tree of mixed-case names that the
 * fixture builds anew for each test. The folder tests change process-wide state instead, so the
 * order of their steps matters.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace platform {
namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name in the folder name keeps the trees of different tests apart.
        root = fs::temp_directory_path() /
               ("zarvo_paths_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left, since an extra file could change which name
        // matches.
        fs::remove_all(root);
        fs::create_directories(root / "MODELS" / "terrain");
        std::ofstream(root / "MODELS" / "terrain" / "x.CGM") << "x";
        fs::create_directories(root / "images");
        std::ofstream(root / "images" / "zv_Button.bmp") << "b";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(PathsTest, ResolvesWindowsNamesWhateverTheCase) {
    struct Case { const char* name; fs::path expected; };
    // The expected paths carry the spelling on disk, not the one asked for. Doubled separators and
    // a leading dot add nothing to the path, and a folder resolves as a file does.
    for (const auto& c : {Case{"Models\\Terrain\\X.cgm", root / "MODELS" / "terrain" / "x.CGM"},
                          {"models/TERRAIN/x.cgm", root / "MODELS" / "terrain" / "x.CGM"},
                          {"Images\\zv_button.BMP", root / "images" / "zv_Button.bmp"},
                          {"images\\\\zv_Button.bmp", root / "images" / "zv_Button.bmp"},
                          {".\\Images", root / "images"}}) {
        auto found = ResolvePath(root, c.name);
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(*found, c.expected) << c.name;
    }
}

TEST_F(PathsTest, MissingOrEscapingNamesAreNotFound) {
    // The last name goes down one folder and up two, so it ends above the root although it starts
    // inside it.
    for (const char* name : {"Models\\Terrain\\Y.cgm", "Models\\x.cgm\\more", "", "..\\etc",
                             "Models\\..\\..\\x"}) {
        EXPECT_FALSE(ResolvePath(root, name).has_value()) << name;
    }
}

TEST_F(PathsTest, ExactCaseIsPreferred) {
    // Differs from zv_Button.bmp only in case, so both names match either request when case is
    // ignored.
    std::ofstream(root / "images" / "ZV_BUTTON.BMP") << "c";
    EXPECT_EQ(*ResolvePath(root, "images\\ZV_BUTTON.BMP"), root / "images" / "ZV_BUTTON.BMP");
    EXPECT_EQ(*ResolvePath(root, "images\\zv_Button.bmp"), root / "images" / "zv_Button.bmp");
}

TEST_F(PathsTest, WritePathsReuseExistingFolders) {
    // Only images exists, so it takes its spelling from disk, while the new parts keep the
    // caller's.
    EXPECT_EQ(ResolvePathForWrite(root, "Images\\Avatars\\Me.bmp"), root / "images" / "Avatars" / "Me.bmp");
    EXPECT_EQ(ResolvePathForWrite(root, "models\\Terrain\\x.cgm"), root / "MODELS" / "terrain" / "x.CGM");
}

TEST(Folders, PerUserFolderFollowsXdgThenHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv; afterwards oldXdg only tells
    // whether the variable was set.
    std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(PerUserFolder(), fs::path("/tmp/xdg/Zarvo"));
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(PerUserFolder(), fs::path("/home/someone/.local/share/Zarvo"));
    if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

TEST(Folders, ProgramFolderIsTheExecutablesFolder) {
    EXPECT_TRUE(fs::exists(ProgramFolder() / "platform_test"));
    SetProgramFolderForTests("/opt/zarvo");
    EXPECT_EQ(ProgramFolder(), fs::path("/opt/zarvo"));
    SetProgramFolderForTests({});
}

}  // namespace
}  // namespace platform

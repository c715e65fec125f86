/*
 * Checks what start-up leaves in the global folder paths and events, and how model, avatar and
 * plain file names are resolved afterwards. Each test runs in the temporary folders of the fixture
 * and calls InitStartupServices itself. The lookup tests then place files with the same name in
 * several folders, so the path returned shows which folder was tried first. FileExists is checked
 * for relative and full names.
 */
#include "client/world/startup_services.h"

#include <gtest/gtest.h>

#include "client/world/shutdown_object.h"
#include "client/world/tests/startup_fixture.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

using StartupServices = testing::StartupFolders;

TEST_F(StartupServices, SetsUpFoldersAndEvents) {
    InitStartupServices();
    EXPECT_EQ(ProgramFolder, program);
    // current_path reports the folder with symbolic links resolved, and the temporary folder may
    // be reached through one, so the expected path is resolved as well.
    EXPECT_EQ(fs::current_path(), fs::canonical(program));
    EXPECT_EQ(PerUserFolder, user / "Zarvo");
    EXPECT_EQ(ModelsFolder, user / "Zarvo" / "Models");
    EXPECT_EQ(ScriptsFolder, user / "Zarvo" / "Scripts");
    for (const char* folder : {"Images", "Images/Avatars", "Models", "Scripts"})
        EXPECT_TRUE(fs::is_directory(user / "Zarvo" / folder)) << folder;
    ASSERT_TRUE(ShutdownObject && ExitEvent && FieldWakeEvent);
    EXPECT_FALSE(ExitEvent->IsSet());
    EXPECT_EQ(ExitEvent->reset(), platform::EventReset::Manual);
    EXPECT_EQ(FieldWakeEvent->reset(), platform::EventReset::Auto);
    EXPECT_NE(MainControlMessage, 0);
    EXPECT_EQ(SingleInstanceOk, 1);
}

TEST_F(StartupServices, ExistingPerUserFoldersAreKept) {
    // Written before start-up, so the per-user Models folder already exists when
    // InitStartupServices gets to it.
    WriteFile(user / "Zarvo" / "Models" / "kept.cgm");
    InitStartupServices();
    EXPECT_TRUE(fs::exists(user / "Zarvo" / "Models" / "kept.cgm"));
}

TEST_F(StartupServices, WithoutAUserFolderNothingIsCreated) {
    // Both have to go: by the XDG convention, HOME supplies the default when XDG_DATA_HOME is
    // unset. TearDown restores them.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    WriteFile(program / "Models" / "Orc.cgm");
    InitStartupServices();
    EXPECT_TRUE(PerUserFolder.empty());
    EXPECT_TRUE(ModelsFolder.empty());
    EXPECT_TRUE(ScriptsFolder.empty());
    EXPECT_FALSE(fs::exists(user / "Zarvo"));
    EXPECT_EQ(FindModelFile("Orc.cgm"), program / "Models" / "Orc.cgm");
    // No such file was written, so the name itself comes back.
    EXPECT_EQ(FindAvatarFile("face.bmp"), fs::path("face.bmp"));
}

TEST_F(StartupServices, FindModelFileTriesNameThenProgramThenUserModels) {
    InitStartupServices();
    WriteFile(program / "Models" / "Both.cgm");
    WriteFile(user / "Zarvo" / "Models" / "Both.cgm");
    WriteFile(user / "Zarvo" / "Models" / "UserOnly.cgm");
    WriteFile(program / "Direct.cgm");
    WriteFile(program / "Models" / "Direct.cgm");
    WriteFile(program / "Models" / "creatures" / "ORC.CGM");
    // A folder with a model's name: the lookup must pass over it and return the bare name.
    fs::create_directories(program / "Models" / "Folder.cgm");

    struct Case {
        const char* name;
        fs::path found;
    };
    // A name is tried as given against the program folder first, so Direct.cgm is found there
    // although Models holds one too. Backslashes and letter case do not matter, and the result has
    // the spelling on disk: "Creatures\\orc.cgm" gives creatures/ORC.CGM. A name found nowhere
    // comes back unchanged, backslash included.
    const Case cases[] = {
        {"Both.cgm", program / "Models" / "Both.cgm"},
        {"UserOnly.cgm", user / "Zarvo" / "Models" / "UserOnly.cgm"},
        {"Direct.cgm", program / "Direct.cgm"},
        {"Models\\Both.cgm", program / "Models" / "Both.cgm"},
        {"Creatures\\orc.cgm", program / "Models" / "creatures" / "ORC.CGM"},
        {"Missing.cgm", "Missing.cgm"},
        {"Folder.cgm", "Folder.cgm"},
        {"Models\\Missing.cgm", "Models\\Missing.cgm"},
    };
    for (const Case& c : cases) EXPECT_EQ(FindModelFile(c.name), c.found) << c.name;
}

TEST_F(StartupServices, FindAvatarFileTriesNameThenProgramThenUserImages) {
    InitStartupServices();
    WriteFile(program / "Images" / "Avatars" / "Both.bmp");
    WriteFile(user / "Zarvo" / "Images" / "Avatars" / "Both.bmp");
    WriteFile(user / "Zarvo" / "Images" / "Avatars" / "Received.jpg");
    WriteFile(program / "Local.bmp");

    struct Case {
        const char* name;
        fs::path found;
    };
    // Both.bmp exists in both avatar folders and the program's copy wins; received.JPG exists only
    // in the user's and is returned as Received.jpg.
    const Case cases[] = {
        {"Both.bmp", program / "Images" / "Avatars" / "Both.bmp"},
        {"received.JPG", user / "Zarvo" / "Images" / "Avatars" / "Received.jpg"},
        {"Local.bmp", program / "Local.bmp"},
        {"Nobody.bmp", "Nobody.bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(FindAvatarFile(c.name), c.found) << c.name;
}

TEST_F(StartupServices, FileExistsFindsFilesOnly) {
    InitStartupServices();
    WriteFile(program / "Data" / "Spells.xml");
    EXPECT_TRUE(FileExists("data\\spells.XML"));
    EXPECT_TRUE(FileExists((program / "Data" / "Spells.xml").string()));
    // Data exists, but as a folder, and so does not count as a file.
    EXPECT_FALSE(FileExists("Data"));
    EXPECT_FALSE(FileExists("Data\\Feats.xml"));
    EXPECT_FALSE(FileExists(""));
}

}  // namespace
}  // namespace zarvo

// The generator program as the build runs it, twice into a program folder
// of the test's own: between the runs a user puts a picture of their own in
// the place of a button icon, and a model is left as an earlier generator
// would have written it. The second run keeps the user's picture and names
// it on its output, and brings the model up to date. Deleted, the model and
// then the user's picture are written again by the look for missing files
// that every build makes.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/data_set_record.h"

namespace zarvo::assets {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct TRun {
    int ExitCode = -1;
    std::vector<std::string> Lines;
};

// Runs a shell command and collects what it printed.
TRun Run(const std::string& command) {
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string output;
    std::array<char, 4096> chunk{};
    while (const std::size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        run.Lines.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    return run;
}

// Runs the generator into the folder, as the build's step runs it (the
// sanitizers told what that step tells them), and collects what it printed.
// A read-only folder is the folder mounted read-only over itself in a mount
// namespace of the run's own, which binds root as well.
TRun Generate(const fs::path& folder, bool readOnly = false) {
    const std::string run = std::string("ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=suppressions='") +
                            ZARVO_TSAN_SUPPRESSIONS + "' '" + ZARVO_MAKE_DATA_SET + "' '" + folder.string() + "' 2>&1";
    if (!readOnly) return Run(run);
    return Run("unshare --mount --map-root-user sh -c 'mount --bind -o ro \"$0\" \"$0\" && " + run + "' '" +
               folder.string() + "' 2>&1");
}

// Runs the look for missing files that every build makes after the data set
// step, and collects what it printed.
TRun CheckForMissing(const fs::path& folder) {
    return Run(std::string("'") + ZARVO_CMAKE_COMMAND + "' -DFOLDER='" + folder.string() + "' -DGENERATOR='" +
               ZARVO_MAKE_DATA_SET + "' -DSUPPRESSIONS='" + ZARVO_TSAN_SUPPRESSIONS + "' -P '" + ZARVO_DATA_SET_CHECK +
               "' 2>&1");
}

// The lines that name the file as one kept as it was.
std::vector<std::string> KeptLines(const TRun& run, const std::string& file) {
    std::vector<std::string> lines;
    for (const std::string& line : run.Lines)
        if (line.find("kept") != std::string::npos && line.find(file) != std::string::npos) lines.push_back(line);
    return lines;
}

// The lines that say a file, the record or the list could not be written.
std::vector<std::string> FailureLines(const TRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.Lines)
        if (line.find("could not") != std::string::npos) lines.push_back(line);
    return lines;
}

// The lines of the build's look that say a file is missing.
std::vector<std::string> MissingLines(const TRun& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.Lines)
        if (line.find("missing") != std::string::npos) lines.push_back(line);
    return lines;
}

class DataSetGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "data_set_generator_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
};

TEST_F(DataSetGeneratorTest, KeepsAUsersFileAndUpdatesItsOwn) {
    const std::string icon = "Images/zb_Attack.bmp";
    const std::string model = "Models/Wand.cgm";

    const TRun first = Generate(folder);
    ASSERT_EQ(first.ExitCode, 0);
    EXPECT_TRUE(KeptLines(first, icon).empty());
    const std::string generatedModel = Read(folder / model);
    ASSERT_FALSE(generatedModel.empty());
    const std::string generatedIcon = Read(folder / icon);
    ASSERT_FALSE(generatedIcon.empty());

    // The user's own picture in the icon's place (another picture of the set).
    const std::string users = Read(folder / "Images/Compass_Main.bmp");
    ASSERT_FALSE(users.empty());
    ASSERT_NE(users, Read(folder / icon));
    Put(folder / icon, users);
    // The model as an earlier generator wrote it: other bytes, and the
    // record of that run naming them.
    std::string older = generatedModel;
    older[older.size() / 2] = static_cast<char>(older[older.size() / 2] ^ 0x5a);
    Put(folder / model, older);
    TDataSetRecord record = TDataSetRecord::Load(folder);
    ASSERT_EQ(record.State(), TDataSetRecord::TState::Read);
    ASSERT_TRUE(record.Find(model).has_value());
    record.Set(model, ContentHash(std::vector<std::uint8_t>(older.begin(), older.end())));
    ASSERT_TRUE(record.Save(folder));

    const TRun second = Generate(folder);
    EXPECT_EQ(second.ExitCode, 0);
    EXPECT_EQ(Read(folder / icon), users);
    EXPECT_EQ(KeptLines(second, icon).size(), 1u);
    EXPECT_EQ(Read(folder / model), generatedModel);
    EXPECT_TRUE(KeptLines(second, model).empty());
    // The record no longer claims the icon, so a later run keeps it too.
    EXPECT_FALSE(TDataSetRecord::Load(folder).Find(icon).has_value());
    EXPECT_TRUE(TDataSetRecord::Load(folder).Find(model).has_value());

    // Nothing missing: the build's look leaves the generator alone.
    const TRun unchanged = CheckForMissing(folder);
    EXPECT_EQ(unchanged.ExitCode, 0);
    EXPECT_TRUE(std::none_of(unchanged.Lines.begin(), unchanged.Lines.end(),
                             [](const std::string& line) { return line.find("writing") != std::string::npos; }));
    // The model deleted to have the generated one back: the next build's look
    // writes it, and the user's picture stays.
    fs::remove(folder / model);
    const TRun restored = CheckForMissing(folder);
    EXPECT_EQ(restored.ExitCode, 0);
    EXPECT_EQ(Read(folder / model), generatedModel);
    EXPECT_EQ(Read(folder / icon), users);
    // The user's picture deleted: the generated icon comes back the same way.
    fs::remove(folder / icon);
    EXPECT_EQ(CheckForMissing(folder).ExitCode, 0);
    EXPECT_EQ(Read(folder / icon), generatedIcon);
}

TEST_F(DataSetGeneratorTest, ADanglingLinkInAFilesPlaceIsKeptAndNotMissing) {
    // A symbolic link that leads nowhere, in the place of a model: the
    // generator keeps it as someone's, and the build's look does not take
    // it for missing, so no build runs the generator again for it.
    const std::string model = "Models/Wand.cgm";
    ASSERT_EQ(Generate(folder).ExitCode, 0);
    fs::remove(folder / model);
    fs::create_symlink("nowhere/Wand.cgm", folder / model);

    const TRun look = CheckForMissing(folder);
    EXPECT_EQ(look.ExitCode, 0);
    EXPECT_EQ(MissingLines(look), std::vector<std::string>{});
    EXPECT_TRUE(KeptLines(look, model).empty());
    const TRun run = Generate(folder);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(KeptLines(run, model).size(), 1u);
    EXPECT_TRUE(fs::is_symlink(folder / model));
    EXPECT_EQ(CheckForMissing(folder).Lines, look.Lines);
}

TEST_F(DataSetGeneratorTest, AReadOnlyFolderThatIsUpToDateIsOnlyRead) {
    // Once the set is written, a run over the folder made read-only writes
    // nothing and succeeds. With one file missing, that file is the one
    // failure named; the record and the list, which do not change, are not.
    ASSERT_EQ(Generate(folder).ExitCode, 0);
    const TRun upToDate = Generate(folder, true);
    EXPECT_EQ(upToDate.ExitCode, 0);
    EXPECT_EQ(FailureLines(upToDate), std::vector<std::string>{});
    ASSERT_FALSE(upToDate.Lines.empty());
    EXPECT_NE(upToDate.Lines.back().find("0 written"), std::string::npos) << upToDate.Lines.back();

    const std::string icon = "Images/zb_Attack.bmp";
    fs::remove(folder / icon);
    const TRun missing = Generate(folder, true);
    EXPECT_NE(missing.ExitCode, 0);
    EXPECT_EQ(FailureLines(missing),
              std::vector<std::string>{"zarvo_make_data_set: could not write " + (folder / icon).string()});
    EXPECT_FALSE(fs::exists(folder / icon));
    // Writable again, the next run writes the file and is content.
    EXPECT_EQ(Generate(folder).ExitCode, 0);
    EXPECT_TRUE(fs::exists(folder / icon));
}

}  // namespace
}  // namespace zarvo::assets

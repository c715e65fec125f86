// Replacing a file by rename: the new file beside the target gets a name of
// its own on every call, so nothing already in the folder (a leftover of a
// run that was stopped, the new file of another replacement under way)
// stands in its way, and a target whose name is as long as the folder
// allows is replaced too. A replacement that must reach the disk flushes
// the new file, renames it, then flushes the folder; one that need not
// only renames.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/testing/replace_calls.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::TReplaceStep;

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "file_replace_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    // A folder of the test's own for one case.
    fs::path Folder(const std::string& name) const {
        fs::create_directories(base_ / name);
        return base_ / name;
    }
    static std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

private:
    fs::path base_;
};

TEST_F(FileReplaceTest, NothingLeftInTheFolderBlocksASave) {
    // A name that an earlier writer of this process and thread gave its new
    // file, and one that a replacement of this kind gave its own before the
    // run that made it was stopped; each as a file and as a folder.
    const std::string threadName = "model.cgm.~" + std::to_string(::getpid()) + "-" + std::to_string(::gettid());
    struct Case {
        const char* What;
        bool SameName;
        bool AsFolder;
    };
    for (const Case& c : {Case{"earlier_name_file", false, false}, {"earlier_name_folder", false, true},
                          {"stopped_run_file", true, false}, {"stopped_run_folder", true, true}}) {
        SCOPED_TRACE(c.What);
        const fs::path folder = Folder(c.What);
        const fs::path target = folder / "model.cgm";
        Put(target, "old");
        testing::TRecordedReplaceCalls calls;
        ScopedReplaceCalls scope(calls);
        fs::path leftover = folder / threadName;
        if (c.SameName) {
            // A stopped run: its new file stays where it was made. The save
            // below is given the same name to try first.
            calls.QueueNameBits(42);
            std::error_code error;
            std::optional<TFileReplacement> stopped = BeginFileReplacement(target, error);
            ASSERT_TRUE(stopped) << error.message();
            ::close(stopped->File);
            leftover = stopped->Temporary;
            fs::remove(leftover);
            calls.QueueNameBits(42);
        }
        if (c.AsFolder)
            fs::create_directories(leftover / "inside");
        else
            Put(leftover, "left over");
        const std::set<std::string> names = Names(folder);

        std::error_code error;
        EXPECT_TRUE(ReplaceFileContents(target, Bytes("new"), error)) << error.message();
        EXPECT_EQ(Read(target), "new");
        if (!c.AsFolder) {
            EXPECT_EQ(Read(leftover), "left over");
        }
        EXPECT_EQ(Names(folder), names);
    }
}

TEST_F(FileReplaceTest, TwoReplacementsOfOneFileCanBeUnderWayAtOnce) {
    // As when a second transfer of a file begins before the first ended.
    const fs::path target = Folder("twice") / "portrait.bmp";
    Put(target, "old");
    std::error_code error;
    std::optional<TFileReplacement> first = BeginFileReplacement(target, error);
    ASSERT_TRUE(first) << error.message();
    std::optional<TFileReplacement> second = BeginFileReplacement(target, error);
    ASSERT_TRUE(second) << error.message();
    EXPECT_NE(first->Temporary, second->Temporary);
    ASSERT_TRUE(WriteFileReplacement(*first, Bytes("first"), error));
    ASSERT_TRUE(WriteFileReplacement(*second, Bytes("second"), error));
    EXPECT_TRUE(FinishFileReplacement(*second, error)) << error.message();
    EXPECT_EQ(Read(target), "second");
    // The one finished last is the one that stays.
    EXPECT_TRUE(FinishFileReplacement(*first, error)) << error.message();
    EXPECT_EQ(Read(target), "first");
    EXPECT_EQ(Names(target.parent_path()), std::set<std::string>{"portrait.bmp"});
}

TEST_F(FileReplaceTest, ANameAsLongAsTheFolderAllowsIsSaved) {
    struct Case {
        const char* What;
        std::string Name;
    };
    // Two-byte letters ("é") that a cut at a fixed length would split.
    std::string letters;
    for (int i = 0; i < 127; ++i) letters += "\xC3\xA9";
    const std::vector<Case> cases = {{"short", "a.cgm"},
                                     {"250", std::string(246, 'm') + ".cgm"},
                                     {"255", std::string(251, 'm') + ".cgm"},
                                     {"255_two_byte_letters", letters + "m"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string& name = c.Name;
        const fs::path folder = Folder(c.What);
        const fs::path target = folder / name;
        Put(target, "old");

        std::error_code error;
        std::optional<TFileReplacement> replacement = BeginFileReplacement(target, error);
        ASSERT_TRUE(replacement) << error.message();
        const std::string made = replacement->Temporary.filename().string();
        EXPECT_LE(made.size(), 255u);
        // The new file's name starts with as much of the target's name as
        // fits, in whole letters, and says it is a new file.
        const std::size_t mark = made.rfind(kReplacementMark);
        ASSERT_NE(mark, std::string::npos) << made;
        EXPECT_TRUE(name.starts_with(made.substr(0, mark))) << made;
        EXPECT_TRUE(mark == name.size() || (static_cast<unsigned char>(name[mark]) & 0xC0) != 0x80) << made;
        ASSERT_TRUE(WriteFileReplacement(*replacement, Bytes("new"), error));
        EXPECT_TRUE(FinishFileReplacement(*replacement, error)) << error.message();
        EXPECT_EQ(Read(target), "new");
        EXPECT_EQ(Names(folder), std::set<std::string>{name});
    }
}

TEST_F(FileReplaceTest, AReplacementThatMustReachTheDiskFlushesTheFolderAfterTheRename) {
    struct Case {
        const char* What;
        TReplaceFlush Flush;
        // Saved through a link in another folder.
        bool ThroughLink;
        // The steps, each about the target's folder.
        std::vector<std::string> Calls;
    };
    const std::vector<Case> cases = {
        {"to_disk", TReplaceFlush::ToDisk, false, {"sync file", "rename", "sync folder"}},
        {"to_disk_through_a_link", TReplaceFlush::ToDisk, true, {"sync file", "rename", "sync folder"}},
        {"not_waiting_for_the_disk", TReplaceFlush::No, false, {"rename"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path folder = Folder(std::string(c.What) + "/files");
        const fs::path target = folder / "picture.bmp";
        Put(target, "old");
        fs::path path = target;
        if (c.ThroughLink) {
            path = Folder(std::string(c.What) + "/links") / "picture.bmp";
            fs::create_symlink("../files/picture.bmp", path);
        }
        testing::TRecordedReplaceCalls calls;
        ScopedReplaceCalls scope(calls);
        std::error_code error;
        EXPECT_TRUE(ReplaceFileContents(path, Bytes("new"), error, c.Flush)) << error.message();
        EXPECT_EQ(Read(target), "new");
        std::vector<TReplaceStep> expected;
        for (const std::string& call : c.Calls) expected.push_back({call, fs::canonical(folder)});
        EXPECT_EQ(calls.Steps(), expected);
    }
}

}  // namespace
}  // namespace platform

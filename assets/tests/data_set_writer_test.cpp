// The data set writer never overwrites a file that someone put in the place
// of one of the set: it replaces a file only while the file still holds what
// the folder's record says the writer wrote there, takes over a file that
// already holds its bytes, and leaves every other file alone and names it.
// A record that is missing or damaged can only make it leave more files
// alone. Each case runs the writer in a folder of its own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "assets/data_set.h"
#include "assets/data_set_record.h"
#include "platform/file_replace.h"
#include "platform/testing/replace_calls.h"

namespace zarvo::assets {
namespace {

namespace fs = std::filesystem;

// The data set name of the file the cases are about, and where it lies.
constexpr const char* kName = "Images\\a.txt";
constexpr const char* kPath = "Images/a.txt";

// What Text writes for one line.
std::string AsWritten(const std::string& line) { return line + "\r\n"; }

std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Names(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class DataSetWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "data_set_writer_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    // A folder of the test's own for one case.
    fs::path Folder(const std::string& name) {
        const fs::path folder = base / name;
        fs::create_directories(folder);
        return folder;
    }

    struct TRun {
        std::vector<std::string> Kept;
        bool Recorded = false;
    };

    // One run of the generator whose set is the one file holding the line.
    // A build writes its files again whenever they are missing or damaged:
    // it never waits for the disk.
    static TRun Run(const fs::path& folder, const std::string& line) {
        platform::testing::TRecordedReplaceCalls calls;
        platform::ScopedReplaceCalls scope(calls);
        TDataSetWriter out(folder);
        EXPECT_TRUE(out.Text(kName, {line}));
        EXPECT_TRUE(out.Ok());
        TRun run;
        run.Kept = out.Kept();
        run.Recorded = out.SaveRecord();
        for (const platform::testing::TReplaceStep& step : calls.Steps()) EXPECT_EQ(step.Call, "rename");
        return run;
    }

    fs::path base;
};

// ============================================================================
// Which files are replaced
// ============================================================================

TEST_F(DataSetWriterTest, ReplacesOnlyAFileThatStillHoldsWhatItWrote) {
    struct Case {
        const char* What;
        // A run before this one wrote "one" (and kept its record).
        bool EarlierRun;
        // The file's bytes when this run starts; nothing: there is no file.
        std::optional<std::string> Found;
        // What this run makes.
        std::string Output;
        bool Replaced;
    };
    const std::vector<Case> cases = {
        {"no_file", false, std::nullopt, "two", true},
        {"own_file_new_output", true, AsWritten("one"), "two", true},
        {"own_file_same_output", true, AsWritten("one"), "one", true},
        {"someones_file_new_output", true, "my picture", "two", false},
        {"someones_file_same_output", true, "my picture", "one", false},
        {"someone_deleted_it", true, std::nullopt, "two", true},
        {"no_record_same_bytes", false, AsWritten("two"), "two", true},
        {"no_record_other_bytes", false, "my picture", "two", false},
        // Without a record even an older output of the generator cannot be
        // told from someone's file.
        {"no_record_older_output", false, AsWritten("one"), "two", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path folder = Folder(c.What);
        if (c.EarlierRun) Run(folder, "one");
        std::error_code ignored;
        fs::remove(folder / kPath, ignored);
        if (c.Found) Put(folder / kPath, *c.Found);

        const TRun run = Run(folder, c.Output);
        EXPECT_TRUE(run.Recorded);
        EXPECT_EQ(Read(folder / kPath), c.Replaced ? AsWritten(c.Output) : *c.Found);
        EXPECT_EQ(Names(run.Kept, kName), !c.Replaced);

        // The next run, whose output changed again, goes on as this one
        // left the record: a file the writer holds follows the output, a
        // file it kept stays kept.
        const TRun next = Run(folder, "three");
        EXPECT_EQ(Read(folder / kPath), c.Replaced ? AsWritten("three") : *c.Found);
        EXPECT_EQ(Names(next.Kept, kName), !c.Replaced);
    }
}

TEST_F(DataSetWriterTest, AFileOfItsOwnBehindALinkIsReplacedThereAndTheLinkStays) {
    // The generator's file moved to a folder of its own, a link in its place.
    const fs::path folder = Folder("linked");
    Run(folder, "one");
    const fs::path shared = Folder("shared") / "a.txt";
    fs::rename(folder / kPath, shared);
    fs::create_symlink("../../shared/a.txt", folder / kPath);

    const TRun run = Run(folder, "two");
    EXPECT_FALSE(Names(run.Kept, kName));
    EXPECT_EQ(Read(shared), AsWritten("two"));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(folder / kPath, ec), "../../shared/a.txt");
    // No new file is left beside the link or the file.
    for (const fs::path& inside : {folder / "Images", shared.parent_path()}) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(inside)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"a.txt"}) << inside;
    }
}

TEST_F(DataSetWriterTest, AFileUnderAnotherLetterCaseIsTheOneInPlace) {
    // The programs find "Images\a.txt" as "images/A.TXT" too: that file is
    // the one in the set's place, so it is kept, and no second file is
    // written beside it for the programs to pick instead.
    const fs::path folder = Folder("letter_case");
    Put(folder / "images" / "A.TXT", "my text");
    const TRun run = Run(folder, "two");
    EXPECT_TRUE(Names(run.Kept, kName));
    EXPECT_EQ(Read(folder / "images" / "A.TXT"), "my text");
    EXPECT_FALSE(fs::exists(folder / "Images"));
    EXPECT_FALSE(fs::exists(folder / "images" / "a.txt"));
}

TEST_F(DataSetWriterTest, AFileThatCannotBeWrittenIsAFailureAndNothingElseIs) {
    // A folder in the way of a file: the write fails and says which.
    const fs::path folder = Folder("blocked");
    Put(folder / "Images", "a file where the folder should be");
    TDataSetWriter out(folder);
    EXPECT_FALSE(out.Text(kName, {"two"}));
    EXPECT_TRUE(out.Text("b.txt", {"two"}));
    EXPECT_FALSE(out.Ok());
    ASSERT_EQ(out.Failures().size(), 1u);
    EXPECT_EQ(out.Failures()[0], kName);
    EXPECT_TRUE(Names(out.Written(), "b.txt"));
    EXPECT_FALSE(Names(out.Written(), kName));
}

// ============================================================================
// The record
// ============================================================================

TEST_F(DataSetWriterTest, ARecordThatCannotVouchForAFileNeverLetsItBeOverwritten) {
    // The file holds someone's bytes, and the record is made to claim them
    // for the generator in sound and in damaged ways. Only a sound claim
    // lets the writer replace the file.
    const std::string mine = "my picture";
    const std::string hash = ContentHash(BytesOf(mine));
    const std::string heading = "zarvo data set record 1\n";
    const std::string entry = hash + " " + kPath + "\n";
    std::string upper = hash;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
    std::string oversized = heading + entry;
    while (oversized.size() <= kDataSetRecordMaxBytes) oversized += "# " + std::string(1000, 'x') + "\n";

    struct Case {
        const char* What;
        std::string Record;
        bool Replaced;
        TDataSetRecord::TState State;
    };
    const std::vector<Case> cases = {
        {"sound", heading + entry, true, TDataSetRecord::TState::Read},
        {"sound_with_cr_lf", "zarvo data set record 1\r\n# note\r\n\r\n" + hash + " " + kPath + "\r\n", true,
         TDataSetRecord::TState::Read},
        {"sound_without_last_line_end", heading + hash + " " + kPath, true, TDataSetRecord::TState::Read},
        {"empty", "", false, TDataSetRecord::TState::Unreadable},
        {"no_heading", entry, false, TDataSetRecord::TState::Unreadable},
        {"other_version", "zarvo data set record 2\n" + entry, false, TDataSetRecord::TState::Unreadable},
        {"binary", std::string("\x00\xff\xfe\x01zarvo", 9) + entry, false, TDataSetRecord::TState::Unreadable},
        {"too_large", oversized, false, TDataSetRecord::TState::Unreadable},
        {"truncated_hash", heading + hash.substr(0, 40), false, TDataSetRecord::TState::Read},
        {"hash_digit_short", heading + hash.substr(1) + " " + kPath + "\n", false, TDataSetRecord::TState::Read},
        {"hash_in_capitals", heading + upper + " " + kPath + "\n", false, TDataSetRecord::TState::Read},
        {"hash_not_hex", heading + "g" + hash.substr(1) + " " + kPath + "\n", false, TDataSetRecord::TState::Read},
        {"tab_for_space", heading + hash + "\t" + kPath + "\n", false, TDataSetRecord::TState::Read},
        {"no_name", heading + hash + " \n", false, TDataSetRecord::TState::Read},
        {"name_not_as_written", heading + hash + " Images\\a.txt\n", false, TDataSetRecord::TState::Read},
        {"name_with_control", heading + hash + " Images/a.txt\x01\n", false, TDataSetRecord::TState::Read},
        {"entered_twice", heading + entry + ContentHash(BytesOf("other")) + " " + kPath + "\n", false,
         TDataSetRecord::TState::Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path folder = Folder(c.What);
        Put(folder / kPath, mine);
        Put(folder / kDataSetRecordFile, c.Record);
        EXPECT_EQ(TDataSetRecord::Load(folder).State(), c.State);

        const TRun run = Run(folder, "two");
        EXPECT_EQ(Read(folder / kPath), c.Replaced ? AsWritten("two") : mine);
        EXPECT_EQ(Names(run.Kept, kName), !c.Replaced);
        // The record is written anew, whole, and reads.
        EXPECT_TRUE(run.Recorded);
        EXPECT_EQ(TDataSetRecord::Load(folder).State(), TDataSetRecord::TState::Read);
    }

    // A folder in the record's place: no record; the file stays, and the
    // record cannot be written.
    const fs::path folder = Folder("record_is_a_folder");
    Put(folder / kPath, mine);
    fs::create_directories(folder / kDataSetRecordFile / "inside");
    EXPECT_EQ(TDataSetRecord::Load(folder).State(), TDataSetRecord::TState::Unreadable);
    const TRun run = Run(folder, "two");
    EXPECT_EQ(Read(folder / kPath), mine);
    EXPECT_TRUE(Names(run.Kept, kName));
    EXPECT_FALSE(run.Recorded);
    EXPECT_TRUE(fs::is_directory(folder / kDataSetRecordFile / "inside"));
}

TEST_F(DataSetWriterTest, TheRecordNamesWhatTheWriterHoldsAndNothingIsLeftHalfWritten) {
    const fs::path folder = Folder("record");
    Put(folder / "b.txt", "someone's");
    TDataSetWriter out(folder);
    ASSERT_TRUE(out.Text(kName, {"two"}));
    ASSERT_TRUE(out.Text("b.txt", {"two"}));
    ASSERT_TRUE(out.SaveRecord());
    EXPECT_EQ(out.Changed(), 1u);

    const TDataSetRecord record = TDataSetRecord::Load(folder);
    ASSERT_EQ(record.State(), TDataSetRecord::TState::Read);
    EXPECT_EQ(record.Size(), 1u);
    EXPECT_EQ(record.Find(kName), ContentHash(BytesOf(AsWritten("two"))));
    EXPECT_EQ(record.Find(kPath), record.Find(kName));
    EXPECT_EQ(record.Find("b.txt"), std::nullopt);
    // Only the files themselves and the record: no new file that was to
    // replace another is left over.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{kDataSetRecordFile, kPath, "b.txt"}));
}

TEST_F(DataSetWriterTest, ARunStoppedAnywhereLeavesTheFilesItWroteKnownAsItsOwn) {
    // A run is stopped (its writer goes without saving the record) after it
    // wrote the file, or before it could put the file in place; two runs
    // whose output changed again follow. The file is the generator's all
    // along: each run replaces it, and none names it as kept.
    struct Case {
        const char* What;
        // A run before the stopped one wrote "one" and kept its record.
        bool EarlierRun;
        // The stopped run could not put its file in place.
        bool Blocked;
        // What the file holds once the stopped run is gone.
        std::string Left;
    };
    const std::vector<Case> cases = {
        {"stopped_after_replacing_the_file", true, false, AsWritten("two")},
        {"stopped_after_writing_a_new_file", false, false, AsWritten("two")},
        {"stopped_before_replacing_the_file", true, true, AsWritten("one")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path folder = Folder(c.What);
        if (c.EarlierRun) Run(folder, "one");
        {
            // A rename that fails keeps the stopped run from putting its
            // file in place.
            platform::testing::TRecordedReplaceCalls calls;
            if (c.Blocked) calls.FailRenameOnto(kPath);
            platform::ScopedReplaceCalls scope(calls);
            TDataSetWriter stopped(folder);
            EXPECT_EQ(stopped.Text(kName, {"two"}), !c.Blocked);
        }
        ASSERT_EQ(Read(folder / kPath), c.Left);
        // What the stopped run left on disk already vouches for the file, and
        // for what was being put in its place.
        const TDataSetRecord left = TDataSetRecord::Load(folder);
        EXPECT_TRUE(left.Vouches(kName, ContentHash(BytesOf(c.Left))));
        EXPECT_TRUE(left.Vouches(kName, ContentHash(BytesOf(AsWritten("two")))));

        for (const std::string output : {"three", "four"}) {
            const TRun run = Run(folder, output);
            EXPECT_TRUE(run.Recorded);
            EXPECT_EQ(Read(folder / kPath), AsWritten(output));
            EXPECT_FALSE(Names(run.Kept, kName)) << output;
        }
        // Once a run finished, its record vouches only for what it wrote.
        const TDataSetRecord last = TDataSetRecord::Load(folder);
        EXPECT_EQ(last.Entry(kName), (TDataSetRecord::TEntry{ContentHash(BytesOf(AsWritten("four"))), std::nullopt}));
    }
}

TEST_F(DataSetWriterTest, ARunThatChangesNothingWritesNothing) {
    // A file or record that is written is put in place as a new file; one
    // left as it was is still the file it was. A second name for each,
    // outside the folder, holds on to the file it was.
    const fs::path folder = Folder("unchanged");
    Run(folder, "one");
    const std::vector<std::string> names = {kDataSetRecordFile, kPath};
    const auto before = [&](const std::string& name) { return base / ("before_" + fs::path(name).filename().string()); };
    for (const std::string& name : names) fs::create_hard_link(folder / name, before(name));
    const auto unchanged = [&](const std::string& name) { return fs::equivalent(folder / name, before(name)); };
    const TRun same = Run(folder, "one");
    EXPECT_TRUE(same.Recorded);
    for (const std::string& name : names) EXPECT_TRUE(unchanged(name)) << name;
    // Seen to work: a run whose output changed writes both anew.
    Run(folder, "two");
    for (const std::string& name : names) EXPECT_FALSE(unchanged(name)) << name;
}

TEST(DataSetRecordHash, IsTheSha256OfTheBytes) {
    // The standard's own examples.
    EXPECT_EQ(ContentHash({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ContentHash(BytesOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace zarvo::assets

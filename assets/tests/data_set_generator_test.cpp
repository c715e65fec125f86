// The generator program as the build runs it, twice into a program folder
// of the test's own: between the runs a user puts a picture of their own in
// the place of a button icon, and a model is left as an earlier generator
// would have written it. The second run keeps the user's picture and names
// it on its output, and brings the model up to date. Deleted, the model and
// then the user's picture are written again by the look for missing files
// that every build makes. Two runs into one folder at once take turns and
// both end well.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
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

// The shell command that runs the generator into the folder as the build's
// step runs it (the sanitizers told what that step tells them), with any
// further variables of its environment given as "NAME='value' ".
std::string GeneratorCommand(const fs::path& folder, const std::string& environment = "") {
    return environment + "ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=suppressions='" + ZARVO_TSAN_SUPPRESSIONS + "' '" +
           ZARVO_MAKE_DATA_SET + "' '" + folder.string() + "' 2>&1";
}

// Runs the generator into the folder and collects what it printed. A
// read-only folder is the folder mounted read-only over itself in a mount
// namespace of the run's own, which binds root as well.
TRun Generate(const fs::path& folder, bool readOnly = false) {
    const std::string run = GeneratorCommand(folder);
    if (!readOnly) return Run(run);
    return Run("unshare --mount --map-root-user sh -c 'mount --bind -o ro \"$0\" \"$0\" && " + run + "' '" +
               folder.string() + "' 2>&1");
}

// A shell command that runs beside the test, its output read as it comes.
class TRunning {
public:
    explicit TRunning(const std::string& command) : pipe_(popen(command.c_str(), "r")) {}
    ~TRunning() { Finish(); }
    TRunning(const TRunning&) = delete;
    TRunning& operator=(const TRunning&) = delete;

    // Whether a line printed so far holds the text.
    bool Said(const std::string& text) const {
        return std::any_of(run_.Lines.begin(), run_.Lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    bool Ended() const { return !pipe_ || ended_; }
    int Output() const { return pipe_ ? fileno(pipe_) : -1; }
    // Reads what the command has printed (waiting for something when
    // nothing is there yet) and splits it into lines.
    void ReadMore() {
        if (Ended()) return;
        std::array<char, 4096> chunk{};
        const ssize_t got = read(Output(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) return;
        if (got <= 0) {
            ended_ = true;
            if (!partial_.empty()) run_.Lines.push_back(partial_);
            partial_.clear();
            return;
        }
        partial_.append(chunk.data(), static_cast<std::size_t>(got));
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            run_.Lines.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
    }
    // Reads the rest of the output and waits for the command to end.
    TRun Finish() {
        if (!pipe_) return run_;
        while (!ended_) ReadMore();
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        run_.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run_;
    }

private:
    FILE* pipe_;
    bool ended_ = false;
    std::string partial_;
    TRun run_;
};

// Reads the outputs of the commands as they come until the condition holds;
// false when every output ended first.
bool ReadUntil(std::initializer_list<TRunning*> runs, const std::function<bool()>& done) {
    while (!done()) {
        std::vector<pollfd> outputs;
        std::vector<TRunning*> open;
        for (TRunning* run : runs) {
            if (run->Ended()) continue;
            outputs.push_back({run->Output(), POLLIN, 0});
            open.push_back(run);
        }
        if (outputs.empty()) return false;
        if (poll(outputs.data(), outputs.size(), -1) < 0 && errno != EINTR) return false;
        for (std::size_t i = 0; i < outputs.size(); ++i)
            if (outputs[i].revents != 0) open[i]->ReadMore();
    }
    return true;
}

// A FIFO that keeps a generator run given it in ZARVO_DATA_SET_HOLD holding
// its folder until Release.
class THold {
public:
    explicit THold(fs::path fifo) : fifo_(std::move(fifo)) {
        if (mkfifo(fifo_.c_str(), 0600) != 0) return;
        // Open for reading too, so that the open does not wait for the run.
        fd_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~THold() {
        Release();
        std::error_code ignored;
        fs::remove(fifo_, ignored);
    }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

    bool Ready() const { return fd_ >= 0; }
    // The variable that hands the FIFO to a run.
    std::string Environment() const { return "ZARVO_DATA_SET_HOLD='" + fifo_.string() + "' "; }
    void Release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    fs::path fifo_;
    int fd_ = -1;
};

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

TEST_F(DataSetGeneratorTest, TwoRunsIntoOneFolderAtOnceTakeTurnsAndBothEndWell) {
    // Two runs started together: whichever takes the folder first holds it
    // until the test lets it go, and the other says that it waits and does
    // not go on meanwhile. Both end well, and every file of the set stays
    // the generator's: the record holds what each file holds, with nothing
    // left being written, and neither run keeps a file as someone's.
    const std::string holding = "zarvo_make_data_set: holding " + folder.string();
    const std::string waiting = "zarvo_make_data_set: waiting for another run of the generator into " + folder.string();
    THold holdFirst(folder.string() + ".hold1");
    THold holdSecond(folder.string() + ".hold2");
    ASSERT_TRUE(holdFirst.Ready());
    ASSERT_TRUE(holdSecond.Ready());
    TRun one;
    TRun two;
    {
        TRunning first(GeneratorCommand(folder, holdFirst.Environment()));
        TRunning second(GeneratorCommand(folder, holdSecond.Environment()));
        EXPECT_TRUE(ReadUntil({&first, &second}, [&] {
            return (first.Said(holding) && second.Said(waiting)) || (second.Said(holding) && first.Said(waiting));
        }));
        const bool firstHolds = first.Said(holding);
        TRunning& waiter = firstHolds ? second : first;
        EXPECT_FALSE(waiter.Said(holding));
        // Neither has written anything yet.
        EXPECT_TRUE(fs::is_empty(folder));
        (firstHolds ? holdFirst : holdSecond).Release();
        // Once the holder is done, the waiter holds the folder in its turn.
        EXPECT_TRUE(ReadUntil({&first, &second}, [&] { return waiter.Said(holding); }));
        (firstHolds ? holdSecond : holdFirst).Release();
        const TRun holderRun = (firstHolds ? first : second).Finish();
        const TRun waiterRun = waiter.Finish();
        one = holderRun;
        two = waiterRun;
    }

    for (const TRun* run : {&one, &two}) {
        const std::string which = run == &one ? "holder" : "waiter";
        EXPECT_EQ(run->ExitCode, 0) << which;
        EXPECT_EQ(FailureLines(*run), std::vector<std::string>{}) << which;
        EXPECT_EQ(KeptLines(*run, "zarvo_make_data_set: kept "), std::vector<std::string>{}) << which;
    }
    // The run that waited came after the other had finished: all was up to
    // date.
    ASSERT_FALSE(two.Lines.empty());
    EXPECT_NE(two.Lines.back().find(" 0 written"), std::string::npos) << two.Lines.back();

    const TDataSetRecord record = TDataSetRecord::Load(folder);
    ASSERT_EQ(record.State(), TDataSetRecord::TState::Read);
    std::vector<std::string> names;
    std::istringstream list(Read(folder / kDataSetFilesList));
    for (std::string name; std::getline(list, name);)
        if (!name.empty()) names.push_back(name);
    ASSERT_GT(names.size(), 100u);
    EXPECT_EQ(record.Size(), names.size());
    for (const std::string& name : names)
        EXPECT_EQ(record.Entry(name), (TDataSetRecord::TEntry{FileContentHash(folder / name), std::nullopt})) << name;
    // No new file that was to replace another is left over.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".~"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace zarvo::assets

#pragma once
// Test support for file replacements: the calls that make one last, noted
// in the order they came with the folder each was about, and answered as
// the system answers them unless the test asks for a failure.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_replace.h"

namespace platform::testing {

// One call: "sync file" (the new file), "sync folder" or "rename", and the
// folder it was about, without links.
struct TReplaceStep {
    std::string Call;
    std::filesystem::path Folder;
    bool operator==(const TReplaceStep&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const TReplaceStep& step) {
        return out << step.Call << " in " << step.Folder;
    }
};

class TRecordedReplaceCalls : public FileReplaceCalls {
public:
    // Answered (in turn) before the system's random bits.
    void QueueNameBits(std::uint64_t bits);
    // A rename onto a path ending with this fails with EIO, as a disk that
    // went away would make it.
    void FailRenameOnto(std::string end);
    std::vector<TReplaceStep> Steps() const;

    std::uint64_t NameBits() override;
    int Sync(int fd) override;
    int Rename(const char* from, const char* to) override;

private:
    mutable std::mutex mutex_;
    std::deque<std::uint64_t> bits_;
    std::string failRenameOnto_;
    std::vector<TReplaceStep> steps_;
};

}  // namespace platform::testing

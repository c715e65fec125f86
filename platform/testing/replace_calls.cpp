/*
 * Notes each flush and rename of a file replacement, then hands the call on to FileReplaceCalls,
 * so that a test can check their order. One mutex guards the queued bits, the chosen failure and
 * the steps. It is released before the base call runs, so a slow flush does not hold up other
 * threads.
 */
#include "platform/testing/replace_calls.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform::testing {

void TRecordedReplaceCalls::QueueNameBits(std::uint64_t bits) {
    std::lock_guard lock(mutex_);
    bits_.push_back(bits);
}

void TRecordedReplaceCalls::FailRenameOnto(std::string end) {
    std::lock_guard lock(mutex_);
    failRenameOnto_ = std::move(end);
}

std::vector<TReplaceStep> TRecordedReplaceCalls::Steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
}

std::uint64_t TRecordedReplaceCalls::NameBits() {
    {
        std::lock_guard lock(mutex_);
        if (!bits_.empty()) {
            const std::uint64_t bits = bits_.front();
            bits_.pop_front();
            return bits;
        }
    }
    return FileReplaceCalls::NameBits();
}

int TRecordedReplaceCalls::Sync(int fd) {
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::error_code ec;
    // A descriptor carries no path, so its link under /proc/self/fd tells which file or folder it
    // is open on.
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    {
        std::lock_guard lock(mutex_);
        steps_.push_back({folder ? "sync folder" : "sync file", folder ? path : path.parent_path()});
    }
    return FileReplaceCalls::Sync(fd);
}

int TRecordedReplaceCalls::Rename(const char* from, const char* to) {
    const std::string target = to;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(target, ec).parent_path();
    {
        std::lock_guard lock(mutex_);
        steps_.push_back({"rename", folder});
        // Every string ends with an empty one, so without the first check a test that asked for no
        // failure would have all its renames refused.
        if (!failRenameOnto_.empty() && target.ends_with(failRenameOnto_)) {
            errno = EIO;
            return -1;
        }
    }
    return FileReplaceCalls::Rename(from, to);
}

}  // namespace platform::testing

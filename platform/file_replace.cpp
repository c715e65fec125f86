#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The links the kernel follows in one look-up before it answers ELOOP.
constexpr int kMaxLinks = 40;

std::error_code SystemError(int code) { return std::error_code(code, std::generic_category()); }

// Keeps the first failure: later steps that fail because of it say less.
bool Failed(std::error_code& error) {
    if (!error) error = SystemError(errno);
    return false;
}

}  // namespace

std::optional<fs::path> FileBehindLinks(const fs::path& path, std::error_code& error) {
    fs::path file = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        // Anything that is no link (or cannot be looked at) is where the
        // write goes; opening it reports what is wrong with it.
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
        if (links == kMaxLinks) {
            error = SystemError(ELOOP);
            return std::nullopt;
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(file, ec);
        if (ec) {
            error = ec;
            return std::nullopt;
        }
        // Joined without tidying "..": the kernel reads it from the link's
        // real folder, whatever links led to that folder.
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
}

std::uint64_t FileReplaceCalls::NameBits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    // No random bytes yet (early in the boot): bits that still differ
    // between calls; a name taken anyway only costs another try.
    static std::atomic<std::uint64_t> calls{0};
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (now ^ (static_cast<std::uint64_t>(::gettid()) << 32) ^ calls++) * 0x9E3779B97F4A7C15ull;
}

int FileReplaceCalls::Sync(int fd) { return ::fsync(fd); }

int FileReplaceCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

namespace {

std::atomic<FileReplaceCalls*> installedCalls{nullptr};

// Random letters and digits after the mark: 62^8 names, of which a try
// finds one free unless nearly all are taken.
constexpr int kNameLetters = 8;
// Names tried before the folder is taken as full of them.
constexpr int kNameTries = 100;

// The start of the new file's name: the file's own name, shortened where
// the whole would pass limit bytes.
std::string ReplacementNameStart(const std::string& name, long limit) {
    const std::size_t added = sizeof kReplacementMark - 1 + kNameLetters;
    const std::size_t room = limit > static_cast<long>(added) ? static_cast<std::size_t>(limit) - added : 0;
    if (name.size() <= room) return name;
    std::size_t end = room;
    // Never half a character: back over the continuation bytes of one that
    // is cut.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// Makes the new file beside target, 0666 less the umask, under a name that
// nothing in the folder has; -1 with errno set when none could be made.
int MakeReplacementFile(const fs::path& target, fs::path& made) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const std::string start = ReplacementNameStart(target.filename().string(), limit) + kReplacementMark;
    static constexpr char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int tries = 0; tries < kNameTries; ++tries) {
        std::string name = start;
        std::uint64_t bits = ReplaceCalls().NameBits();
        for (int i = 0; i < kNameLetters; ++i, bits /= sizeof kLetters - 1)
            name += kLetters[bits % (sizeof kLetters - 1)];
        made = target.has_parent_path() ? folder / name : fs::path(name);
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Flushes the folder that holds file, so a rename into it lasts.
void SyncFolder(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ReplaceCalls().Sync(fd);
    ::close(fd);
}

}  // namespace

FileReplaceCalls& ReplaceCalls() {
    static FileReplaceCalls system;
    FileReplaceCalls* calls = installedCalls.load();
    return calls ? *calls : system;
}

FileReplaceCalls* SetReplaceCalls(FileReplaceCalls* calls) { return installedCalls.exchange(calls); }

std::optional<TFileReplacement> BeginFileReplacement(const fs::path& path, std::error_code& error) {
    error.clear();
    std::optional<fs::path> target = FileBehindLinks(path, error);
    if (!target) return std::nullopt;
    struct stat st {};
    const bool exists = ::stat(target->c_str(), &st) == 0;
    // Known before any byte is written: the rename would refuse it last.
    if (exists && S_ISDIR(st.st_mode)) {
        error = SystemError(EISDIR);
        return std::nullopt;
    }
    // A device or a pipe is no file to replace: a link to /dev/null would
    // otherwise put a plain file in its place.
    if (exists && !S_ISREG(st.st_mode)) {
        error = SystemError(EOPNOTSUPP);
        return std::nullopt;
    }
    TFileReplacement replacement{-1, {}, *target};
    replacement.File = MakeReplacementFile(*target, replacement.Temporary);
    if (replacement.File < 0) {
        Failed(error);
        return std::nullopt;
    }
    if (exists && ::fchmod(replacement.File, st.st_mode & 07777) != 0) {
        Failed(error);
        AbandonFileReplacement(replacement);
        return std::nullopt;
    }
    return replacement;
}

bool WriteFileReplacement(const TFileReplacement& replacement, std::span<const std::uint8_t> bytes,
                          std::error_code& error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(replacement.File, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return Failed(error);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool FinishFileReplacement(TFileReplacement& replacement, std::error_code& error, TReplaceFlush flush) {
    bool ok = false;
    if (replacement.File < 0) {
        if (!error) error = SystemError(EBADF);
    } else {
        ok = flush == TReplaceFlush::No || ReplaceCalls().Sync(replacement.File) == 0 || Failed(error);
        ok = (::close(replacement.File) == 0 || Failed(error)) && ok;
    }
    ok = ok &&
         (ReplaceCalls().Rename(replacement.Temporary.c_str(), replacement.Target.c_str()) == 0 || Failed(error));
    if (!ok) ::unlink(replacement.Temporary.c_str());
    if (ok && flush == TReplaceFlush::ToDisk) SyncFolder(replacement.Target);
    replacement = {};
    return ok;
}

void AbandonFileReplacement(TFileReplacement& replacement) {
    if (replacement.File >= 0) ::close(replacement.File);
    if (!replacement.Temporary.empty()) ::unlink(replacement.Temporary.c_str());
    replacement = {};
}

bool ReplaceFileContents(const fs::path& path, std::span<const std::uint8_t> bytes, std::error_code& error,
                         TReplaceFlush flush) {
    std::optional<TFileReplacement> replacement = BeginFileReplacement(path, error);
    if (!replacement) return false;
    if (!WriteFileReplacement(*replacement, bytes, error)) {
        AbandonFileReplacement(*replacement);
        return false;
    }
    return FinishFileReplacement(*replacement, error, flush);
}

}  // namespace platform

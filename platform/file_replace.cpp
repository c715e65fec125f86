#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

fs::path ReplacementFileName(const fs::path& file) {
    fs::path name = file;
    name += ".~" + std::to_string(::getpid()) + "-" + std::to_string(::gettid());
    return name;
}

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
    TFileReplacement replacement{-1, ReplacementFileName(*target), *target};
    replacement.File = ::open(replacement.Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
        ok = flush == TReplaceFlush::No || ::fsync(replacement.File) == 0 || Failed(error);
        ok = (::close(replacement.File) == 0 || Failed(error)) && ok;
    }
    ok = ok && (::rename(replacement.Temporary.c_str(), replacement.Target.c_str()) == 0 || Failed(error));
    if (!ok) ::unlink(replacement.Temporary.c_str());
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

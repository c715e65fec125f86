#pragma once
// Replacing a file by rename: the new contents go to a file of their own
// beside the file, which is then renamed over it, so a reader (or a run
// stopped half way) sees the old file or the whole new one, never a part,
// and a failed write leaves the old file as it was.
//
// A name that is a symbolic link stands for the file the link leads to: a
// relative link is read from the link's folder, and a chain of links is
// followed to its end. That file is the one replaced; the links stay as they
// are, and the new file is made in that file's folder, so the rename never
// crosses file systems. A link that leads nowhere names the file to make
// (its folder must exist), as writing through it would. The replaced file
// keeps its permission bits; a file made new gets 0666 less the umask.
//
// Every writer that replaces a file goes through here: the editor's model
// and raw image files, the data set generator, received files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace platform {

// The file a write to path lands in: path itself, or the end of the chain
// of symbolic links it names. Only the last component is followed here;
// folders on the way are the kernel's to follow. A chain longer than the
// kernel follows (40 links, a loop among them) answers nothing with ELOOP.
std::optional<std::filesystem::path> FileBehindLinks(const std::filesystem::path& path, std::error_code& error);

// The calls through which a replacement names its new file and makes its
// work last, behind one interface that tests replace to see which ran or to
// make one fail. The defaults are the system's.
class FileReplaceCalls {
public:
    virtual ~FileReplaceCalls() = default;
    // Random bits for the new file's name.
    virtual std::uint64_t NameBits();
    // fsync(2) of a file or a folder: 0, or -1 with errno set.
    virtual int Sync(int fd);
    // rename(2): 0, or -1 with errno set.
    virtual int Rename(const char* from, const char* to);
};

// The calls in use; the system's unless a test installed others.
FileReplaceCalls& ReplaceCalls();
// Installs calls (nullptr restores the system's); answers the previous.
FileReplaceCalls* SetReplaceCalls(FileReplaceCalls* calls);

// Scoped installation for tests.
class ScopedReplaceCalls {
public:
    explicit ScopedReplaceCalls(FileReplaceCalls& calls) : previous_(SetReplaceCalls(&calls)) {}
    ~ScopedReplaceCalls() { SetReplaceCalls(previous_); }
    ScopedReplaceCalls(const ScopedReplaceCalls&) = delete;
    ScopedReplaceCalls& operator=(const ScopedReplaceCalls&) = delete;

private:
    FileReplaceCalls* previous_;
};

// What the new file's name starts with: the file's name, cut short (at a
// whole UTF-8 character) where the new name would otherwise pass the
// folder's limit; the name goes on with kReplacementMark and random letters.
inline constexpr char kReplacementMark[] = ".~";

// A replacement under way: the new file, open for writing, and the file it
// is to replace (the end of the links).
struct TFileReplacement {
    int File = -1;
    std::filesystem::path Temporary;
    std::filesystem::path Target;
};

// Makes the new file beside the file behind path, under a name no other
// file in that folder has: a leftover of a run that was stopped, or the new
// file of another replacement of the same file still under way, is left
// alone and never stands in the way. Nothing, with the
// system's reason in error, when the links loop or lead into a folder that
// is missing, when that file is a folder (EISDIR) or no plain file at all,
// a device or a pipe (EOPNOTSUPP), or when the new file cannot be made;
// nothing is left on disk then.
std::optional<TFileReplacement> BeginFileReplacement(const std::filesystem::path& path, std::error_code& error);

// Writes every byte to the new file, going on after an interrupted or
// partial write.
bool WriteFileReplacement(const TFileReplacement& replacement, std::span<const std::uint8_t> bytes,
                          std::error_code& error);

// Whether the new file reaches the disk before it takes the target's place,
// so that the file a crash leaves is never an empty one: what a user made
// (a model, a picture, a received file) is flushed; files a build writes
// again whenever they are missing or damaged need not wait for the disk.
enum class TReplaceFlush { ToDisk, No };

// Flushes the new file to the disk (unless told not to), closes it and
// renames it over the target; when flushed, the folder is flushed too, so
// the new name outlasts a crash as well. On failure the new file is
// removed, the target keeps what it held and error holds the reason of the
// step that failed; a failed flush of the folder is no failure (the target
// holds the new bytes by then). The replacement is done with either way.
bool FinishFileReplacement(TFileReplacement& replacement, std::error_code& error,
                           TReplaceFlush flush = TReplaceFlush::ToDisk);

// Closes the new file (unless File was set to -1 because it was closed
// elsewhere) and removes it; the target is not touched.
void AbandonFileReplacement(TFileReplacement& replacement);

// The whole of it: the file behind path holds bytes, or keeps what it held
// and error says why.
bool ReplaceFileContents(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::error_code& error, TReplaceFlush flush = TReplaceFlush::ToDisk);

}  // namespace platform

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

// The new file made beside file (itself no link) by the calling thread:
// the name with ".~<process>-<thread>" appended. A thread replaces one file
// at a time, so no two writers that are alive share one.
std::filesystem::path ReplacementFileName(const std::filesystem::path& file);

// A replacement under way: the new file, open for writing, and the file it
// is to replace (the end of the links).
struct TFileReplacement {
    int File = -1;
    std::filesystem::path Temporary;
    std::filesystem::path Target;
};

// Makes the new file beside the file behind path. Nothing, with the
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
// renames it over the target. On failure the new file is removed, the
// target keeps what it held and error holds the reason of the step that
// failed. The replacement is done with either way.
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

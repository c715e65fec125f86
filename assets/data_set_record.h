#pragma once
// The record that the data set generator keeps in a program folder of what
// it wrote there: for every file, its name and the SHA-256 of the bytes it
// wrote. The generator replaces a file only while it still holds what the
// record says the generator wrote; any other file in a data set file's
// place is someone's own and is left alone.
//
// The record is a text file, one entry a line:
//   zarvo data set record 1
//   # (comment lines and empty lines are skipped)
//   <64 lower-case hex digits of the SHA-256> <name>
//   writing <64 lower-case hex digits of the SHA-256> <name>
// The second form says that the generator was putting those bytes in the
// name's place when it saved the record: until the next record the file
// holds either them or the bytes of the name's plain entry, and both are the
// generator's. The generator saves such a record before it replaces a file,
// so that a run stopped anywhere leaves no file of its own looking like
// someone's.
// Names are the data set's names with "/" between components. Reading is
// strict and never guesses: a file that does not start with the heading,
// is too large or cannot be read counts as no record at all; a line that is
// not a sound entry is skipped; a name entered twice in one form with
// different hashes is dropped. Whatever is dropped only makes the generator
// leave more files alone, never overwrite one.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::assets {

// The record's file name in the program folder.
inline constexpr const char* kDataSetRecordFile = ".data_set_record";
// A record larger than this is not read (the set's record is a few KiB).
inline constexpr std::uintmax_t kDataSetRecordMaxBytes = 4u << 20;
// The list of every file of the set, written or kept, one name a line,
// that the build reads to see whether one is missing (data_set_check.cmake).
inline constexpr const char* kDataSetFilesList = ".data_set_files";

// The SHA-256 of the bytes, as 64 lower-case hex digits.
std::string ContentHash(const std::vector<std::uint8_t>& bytes);
// The SHA-256 of a file's bytes; nothing when it cannot be read.
std::optional<std::string> FileContentHash(const std::filesystem::path& file);
// A data set name as the record keeps it: its components joined by "/".
std::string RecordName(std::string_view name);
// Writes the bytes as a new file beside the path (its folders made), then
// puts it in the path's place in one step: a reader, or a run stopped half
// way, sees the old file or the new one, never a part of one. The new file's
// name is one of this process's own, so a run of another process into the
// same folder never writes into it or moves it away. A path that is a
// symbolic link replaces the file the link leads to, and the link stays.
// False when it could not be written; the old file then stays.
bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

// ReplaceFile, unless the file there already holds the bytes: then nothing
// is written, so a folder that is up to date may be read-only. False when
// it had to be written and could not.
bool UpdateFile(const std::filesystem::path& path, std::string_view bytes);

// Holds a program folder for one run of the generator: the runs into one
// folder (a build beside another, an IDE and run.sh) take turns, a second
// run waiting here until the first is done, so two never read and replace
// the record and the files at the same time. The lock is the kernel's lock
// on the folder itself (flock): it leaves no file behind and goes with its
// process however that ends. Two holds of one folder exclude each other in
// one process too, so one thread must not take a second.
class TFolderLock {
public:
    // Makes the folder when it is missing and takes its lock; when another
    // run holds it, calls waiting() once and then waits for it. When the
    // folder can neither be made nor opened, or its file system keeps no
    // locks, nothing is held and the run goes on alone.
    explicit TFolderLock(const std::filesystem::path& folder, const std::function<void()>& waiting = {});
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    bool Held() const { return held_; }
    // Whether another run held the folder when this one came.
    bool Waited() const { return waited_; }

private:
    int fd_ = -1;
    bool held_ = false;
    bool waited_ = false;
};

class TDataSetRecord {
public:
    enum class TState {
        // No record file: a folder the generator never wrote into, or one it
        // wrote into before it kept records.
        Missing,
        Read,
        // There is a file, but it is not a record this generator can trust
        // (wrong heading, too large, unreadable): taken as no record.
        Unreadable,
    };

    // What the record says of one name: the hash of its plain entry, and
    // the hash of the bytes being written in its place.
    struct TEntry {
        std::optional<std::string> Hash;
        std::optional<std::string> Writing;
        bool operator==(const TEntry&) const = default;
    };

    // Reads the record of the folder.
    static TDataSetRecord Load(const std::filesystem::path& folder);
    // Puts the record into the folder as a new file that then replaces the
    // old one in one step, so that a record is always whole; a record file
    // that already reads the same is left as it is. False when it had to be
    // written and could not (the old record then stays).
    bool Save(const std::filesystem::path& folder) const;

    // The hash recorded for the name, if any.
    std::optional<std::string> Find(std::string_view name) const;
    // Whether a file holding bytes of this hash in the name's place is the
    // generator's: the hash is the name's entry, or the one being written.
    bool Vouches(std::string_view name, const std::string& hash) const;
    // Records the hash as the name's; nothing is being written there.
    void Set(std::string_view name, const std::string& hash);
    TEntry Entry(std::string_view name) const;
    void SetEntry(std::string_view name, const TEntry& entry);
    void Erase(std::string_view name);

    TState State() const { return state_; }
    // Lines skipped while reading (neither entries, comments nor empty), and
    // names dropped for being entered with different hashes.
    std::size_t BadLines() const { return badLines_; }
    const std::vector<std::string>& Disputed() const { return disputed_; }
    std::size_t Size() const { return entries_.size(); }

private:
    // The record's text as Save writes it.
    std::string Text() const;

    TState state_ = TState::Missing;
    std::map<std::string, std::string> entries_;
    std::map<std::string, std::string> writing_;
    std::size_t badLines_ = 0;
    std::vector<std::string> disputed_;
};

}  // namespace zarvo::assets

/*
 * Keeps a folder's list of file hashes, so that a file whose bytes it does not vouch for can be
 * told from one the generator wrote. Load parses the list into two maps keyed by normalised name,
 * one for finished files and one for replacements under way. Vouches compares a file's present
 * hash with both, and Save turns the maps back into text. Hashes of new bytes and of files on disk
 * take the same hex form, so they compare as plain strings. The folder lock must be held from
 * before Load until after the last Save, or two runs could work from the same old list.
 */
#include "assets/data_set_record.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/paths.h"

namespace zarvo::assets {

namespace {

// Load compares the whole first line with this, so changing it turns every existing record into an
// unreadable one.
constexpr std::string_view kHeading = "zarvo data set record 1";
// The trailing space belongs to the prefix. A plain entry starts with a hex digit, which "w" is
// not, so the two forms cannot be confused.
constexpr std::string_view kWriting = "writing ";
// SHA-256 gives 32 bytes, at two digits each.
constexpr std::size_t kHashDigits = 64;
constexpr std::size_t kMaxNameLength = 1024;

std::string HexOf(const QByteArray& digest) { return digest.toHex().toStdString(); }

bool IsLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A name as the generator could have written it: normalised, of printable
// characters (UTF-8 allowed), not too long.
bool IsSoundName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the control
        // character test without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    // Lookups go through RecordName, so an entry under a name it would change could never be
    // found.
    return RecordName(name) == name;
}

}  // namespace

std::string ContentHash(const std::vector<std::uint8_t>& bytes) {
    const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return HexOf(QCryptographicHash::hash(view, QCryptographicHash::Sha256));
}

std::optional<std::string> FileContentHash(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::array<char, 1 << 16> chunk{};
    // The last read usually comes up short and sets the fail state, yet gcount still tells how
    // many bytes arrived; they are hashed before the loop tests the stream again.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = in.gcount();
        if (got > 0) hash.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(got)));
    }
    if (in.bad()) return std::nullopt;
    return HexOf(hash.result());
}

std::string RecordName(std::string_view name) {
    std::string joined;
    for (const std::string& component : platform::SplitRelativeName(name)) {
        if (!joined.empty()) joined += '/';
        joined += component;
    }
    return joined;
}

TDataSetRecord TDataSetRecord::Load(const std::filesystem::path& folder) {
    TDataSetRecord record;
    const std::filesystem::path path = folder / kDataSetRecordFile;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return record;
    // Set ahead of the checks, so each early return below reports Unreadable with empty maps.
    record.state_ = TState::Unreadable;
    if (!std::filesystem::is_regular_file(status)) return record;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kDataSetRecordMaxBytes) return record;
    std::ifstream in(path, std::ios::binary);
    if (!in) return record;
    // Read at most one byte past the limit: the file may have grown.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) > kDataSetRecordMaxBytes) return record;
    text.resize(static_cast<std::size_t>(in.gcount()));

    // Lines are gathered in locals and moved into the record only at the end, so an early return
    // cannot hand out half a record.
    std::map<std::string, std::string> entries;
    std::map<std::string, std::string> writing;
    std::vector<std::string> disputed;
    std::size_t bad = 0;
    bool first = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline still counts: at becomes size + 1 and the loop ends.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            if (line != kHeading) return record;
            first = false;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        std::map<std::string, std::string>* into = &entries;
        if (line.starts_with(kWriting)) {
            line.remove_prefix(kWriting.size());
            into = &writing;
        }
        // The shortest entry is 66 characters: 64 digits, a space and a one-character name. The
        // length is tested first, which keeps the index 64 in range.
        if (line.size() < kHashDigits + 2 || line[kHashDigits] != ' ' || !IsLowerHex(line.substr(0, kHashDigits)) ||
            !IsSoundName(line.substr(kHashDigits + 1))) {
            ++bad;
            continue;
        }
        const std::string name(line.substr(kHashDigits + 1));
        const std::string hash(line.substr(0, kHashDigits));
        // emplace keeps the first hash, so repeating a line with the same hash does no harm; a
        // different hash puts the name in dispute once.
        const auto [found, added] = into->emplace(name, hash);
        if (!added && found->second != hash && std::find(disputed.begin(), disputed.end(), name) == disputed.end())
            disputed.push_back(name);
    }
    // An empty file never showed a heading, so it stays Unreadable.
    if (first) return record;
    // A name entered with two hashes in one form says nothing sure about its
    // file.
    for (const std::string& name : disputed) {
        // A dispute in either form drops the name from both maps, leaving Vouches nothing to
        // match.
        entries.erase(name);
        writing.erase(name);
    }
    record.state_ = TState::Read;
    record.entries_ = std::move(entries);
    record.writing_ = std::move(writing);
    record.badLines_ = bad;
    record.disputed_ = std::move(disputed);
    return record;
}

std::string TDataSetRecord::Text() const {
    std::string text(kHeading);
    text += "\n# Written by zarvo_make_data_set: the files it wrote into this folder, each with the\n"
            "# SHA-256 of what it wrote. It replaces a file only while the file still holds that.\n";
    // The map iterates in name order, so equal entries give equal text and UpdateFile can skip the
    // write.
    for (const auto& [name, hash] : entries_) text += hash + ' ' + name + '\n';
    if (!writing_.empty())
        text += "# Files it was replacing when it wrote this record: each holds what it wrote before,\n"
                "# or this.\n";
    for (const auto& [name, hash] : writing_) text += std::string(kWriting) + hash + ' ' + name + '\n';
    return text;
}

bool TDataSetRecord::Save(const std::filesystem::path& folder) const {
    return UpdateFile(folder / kDataSetRecordFile, Text());
}

bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // The generator writes a file again whenever it is missing or not what
    // it wrote: a build need not wait for the disk after each one.
    return platform::ReplaceFileContents(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error,
        platform::TReplaceFlush::No);
}

bool UpdateFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code error;
    // The size test spares reading a file that cannot match; error is tested last because
    // file_size sets it.
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == bytes.size() &&
        !error) {
        std::ifstream in(path, std::ios::binary);
        std::string there(bytes.size(), '\0');
        in.read(there.data(), static_cast<std::streamsize>(there.size()));
        // The stream is still good only if every expected byte was read.
        if (in && there == bytes) return true;
    }
    return ReplaceFile(path, bytes);
}

TFolderLock::TFolderLock(const std::filesystem::path& folder, const std::function<void()>& waiting) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Close-on-exec keeps a program started meanwhile from inheriting the descriptor and with it
    // the lock.
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int taken = 0;
    do {
        // Tried without blocking first, so that waiting() is called only when another holder is
        // found.
        taken = flock(fd_, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0 && errno == EWOULDBLOCK) {
        waited_ = true;
        if (waiting) waiting();
        // A signal can interrupt the wait, which is then taken up again.
        do {
            taken = flock(fd_, LOCK_EX);
        } while (taken != 0 && errno == EINTR);
    }
    // On a file system without locks the run goes on without taking turns.
    held_ = taken == 0;
}

TFolderLock::~TFolderLock() {
    // Closing the folder gives the lock back.
    if (fd_ >= 0) close(fd_);
}

std::optional<std::string> TDataSetRecord::Find(std::string_view name) const { return Entry(name).Hash; }

// While a file goes from hash A to B its entry is {A, B}: a file holding A or B passes, one
// holding C does not. An absent hash equals no string.
bool TDataSetRecord::Vouches(std::string_view name, const std::string& hash) const {
    const TEntry entry = Entry(name);
    return entry.Hash == hash || entry.Writing == hash;
}

void TDataSetRecord::Set(std::string_view name, const std::string& hash) { SetEntry(name, {hash, std::nullopt}); }

TDataSetRecord::TEntry TDataSetRecord::Entry(std::string_view name) const {
    const std::string key = RecordName(name);
    TEntry entry;
    if (const auto found = entries_.find(key); found != entries_.end()) entry.Hash = found->second;
    if (const auto found = writing_.find(key); found != writing_.end()) entry.Writing = found->second;
    return entry;
}

// Both maps are made to match the entry, absent halves included, so passing back an entry saved
// earlier undoes a change completely.
void TDataSetRecord::SetEntry(std::string_view name, const TEntry& entry) {
    const std::string key = RecordName(name);
    if (entry.Hash)
        entries_[key] = *entry.Hash;
    else
        entries_.erase(key);
    if (entry.Writing)
        writing_[key] = *entry.Writing;
    else
        writing_.erase(key);
}

void TDataSetRecord::Erase(std::string_view name) { SetEntry(name, {}); }

}  // namespace zarvo::assets

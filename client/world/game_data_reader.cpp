#include "client/world/game_data_reader.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace zarvo {

namespace {

constexpr std::size_t npos = std::string_view::npos;
// Nesting levels shown by the indentation of the re-flowed text.
constexpr std::size_t kMaxIndentLevels = 64;

// Where every closing tag "</name>" of a text starts, by name, found in one
// scan; an element's search for its closing tag is then a binary search
// instead of a scan of the rest of the text.
class CloseTagIndex {
public:
    explicit CloseTagIndex(std::string_view text) {
        std::size_t gt = 0;
        bool haveGt = false;
        for (std::size_t q = text.find("</"); q != npos; q = text.find("</", q + 1)) {
            // The name ends at the first ">" after "</"; that ">" moves only
            // forward, so the whole scan is linear.
            if (!haveGt || gt < q + 2) {
                gt = text.find('>', q + 2);
                haveGt = true;
                if (gt == npos) break;
            }
            positions_[text.substr(q + 2, gt - (q + 2))].push_back(q);
        }
    }

    // Start of the first "</name>" that starts at or after from and ends by
    // end; npos when there is none.
    std::size_t Find(std::string_view name, std::size_t from, std::size_t end) const {
        auto it = positions_.find(name);
        if (it == positions_.end()) return npos;
        auto at = std::lower_bound(it->second.begin(), it->second.end(), from);
        if (at == it->second.end() || *at + name.size() + 3 > end) return npos;
        return *at;
    }

private:
    std::unordered_map<std::string_view, std::vector<std::size_t>> positions_;
};

// A region of the text still to re-flow, waiting while the children of its
// current element are re-flowed.
struct PendingRegion {
    std::size_t end = 0;
    std::size_t resume = 0;
    std::size_t closeAt = 0;
    std::size_t closeLength = 0;
};

fs::path ResolveForReading(const fs::path& path) {
    std::error_code ec;
    fs::path base = path.is_absolute() ? fs::path("/") : fs::current_path(ec);
    if (auto found = platform::ResolvePath(base, path.string())) return *found;
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXMLStream

std::string TXMLStream::Reflow(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    CloseTagIndex closes(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::vector<PendingRegion> pending;
    std::size_t pos = 0, end = text.size();
    // The reader trims the indentation away, so it only shows the nesting;
    // past kMaxIndentLevels it stops growing and the output stays linear in
    // the input however deep a file nests.
    auto indent = [&] { out.append(2 * std::min(pending.size(), kMaxIndentLevels), ' '); };

    for (;;) {
        std::string_view region = text.substr(0, end);
        std::size_t lt = region.find('<', pos);
        std::size_t gt = lt == npos ? npos : region.find('>', lt + 1);
        if (gt == npos) {
            // Nothing more in this region: text without a tag is dropped.
            if (pending.empty()) break;
            PendingRegion done = pending.back();
            pending.pop_back();
            indent();
            out.append(text.substr(done.closeAt, done.closeLength));
            out += "\r\n";
            pos = done.resume;
            end = done.end;
            continue;
        }
        std::string_view name = text.substr(lt + 1, gt - lt - 1);
        bool special = !name.empty() && (name[0] == '!' || name[0] == '/' || name[0] == '?');
        if (!special) {
            // A "<" inside what would be a tag name means the earlier "<" is
            // stray text: the tag starts at the last "<" before the ">".
            // Taken as a name, each such "<" would restart the scan and
            // write the rest of the run again, squaring the output.
            if (std::size_t inner = name.rfind('<'); inner != npos) {
                lt += inner + 1;
                name = text.substr(lt + 1, gt - lt - 1);
                special = !name.empty() && (name[0] == '!' || name[0] == '/' || name[0] == '?');
            }
        }
        if (special) {
            indent();
            out.append(text.substr(lt, gt - lt + 1));
            out += "\r\n";
            pos = gt + 1;
            continue;
        }
        std::size_t close = closes.Find(name, lt, end);
        if (close != npos && region.find('<', lt + 1) < close) {
            // An element with children: they are re-flowed one level deeper
            // before the closing tag is written.
            indent();
            out += '<';
            out.append(name);
            out += ">\r\n";
            pending.push_back({end, close + 2, close, name.size() + 3});
            pos = gt + 1;
            end = close;
            continue;
        }
        // A leaf; without a closing tag its value ends at the next "<".
        std::size_t valueEnd = region.find('<', gt + 1);
        if (valueEnd == npos) valueEnd = end;
        indent();
        out += '<';
        out.append(name);
        out += '>';
        out.append(text.substr(gt + 1, valueEnd - gt - 1));
        out += "</";
        out.append(name);
        out += ">\r\n";
        pos = close == npos ? lt + 1 : close + 2;
    }
    return out;
}

void TXMLStream::LoadFromText(std::string_view text) { Text = Reflow(text); }

void TXMLStream::LoadFromFile(const fs::path& path) {
    Text.clear();
    // Only a regular file opens; a folder or a device reads as nothing.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    // A read error keeps what was read before it.
    std::string bytes;
    char block[65536];
    while (file.read(block, sizeof block) || file.gcount() > 0)
        bytes.append(block, static_cast<std::size_t>(file.gcount()));
    LoadFromText(bytes);
}

// ---------------------------------------------------------------------------
// TXMLStringList

void TXMLStringList::LoadFromFile(std::string_view name) {
    LoadFromPath(fs::path(platform::Cp1252ToUtf8(name)));
}

void TXMLStringList::LoadFromFileW(std::u16string_view name) {
    LoadFromPath(fs::path(platform::Utf16ToUtf8(name)));
}

void TXMLStringList::LoadFromPath(const fs::path& path) {
    TXMLStream stream;
    stream.LoadFromFile(ResolveForReading(path));
    LoadLines(stream.Text);
    SkipDeclaration();
}

void TXMLStringList::LoadFromText(std::string_view text) {
    TXMLStream stream;
    stream.LoadFromText(text);
    LoadLines(stream.Text);
    SkipDeclaration();
}

void TXMLStringList::LoadLines(std::string_view text) {
    Clear();
    CurrentLine = 0;
    CurrentTag.clear();
    text = text.substr(0, text.find('\0'));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t stop = text.find_first_of("\r\n", at);
        if (stop == npos) {
            Strings.emplace_back(text.substr(at));
            break;
        }
        Strings.emplace_back(text.substr(at, stop - at));
        at = stop + 1;
        if (text[stop] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
}

void TXMLStringList::SkipDeclaration() {
    std::string value;
    bool closed = false;
    ReadElement(value, CurrentTag, closed);
    if (CurrentTag.size() > 1 && CurrentTag[1] == '?') ReadElement(value, CurrentTag, closed);
    // Reading starts again at the first line; the declaration and the root
    // reach the handlers too, whose tags match nothing.
    CurrentLine = 0;
}

void TXMLStringList::ReadElement(std::string& value, std::string& tag, bool& closed) {
    value.clear();
    tag.clear();
    closed = true;
    if (CurrentLine < 0 || CurrentLine >= Count()) return;
    std::string line = platform::Trim(Strings[static_cast<std::size_t>(CurrentLine)]);
    ++CurrentLine;
    closed = false;
    std::size_t gt = line.find('>');
    if (gt == npos) return;
    tag = platform::LowerAscii(std::string_view(line).substr(0, gt + 1));
    value = line.substr(gt + 1);
    std::string endTag = "</" + tag.substr(1);
    if (std::size_t q = platform::LowerAscii(value).find(endTag); q != npos) {
        value.resize(q);
        closed = true;
    }
}

void TXMLStringList::ForEachChild(std::string_view endTag, const ChildHandler& handler) {
    std::string value;
    bool closed = false;
    while (CurrentTag != endTag) {
        if (CurrentLine >= Count()) return;
        ReadElement(value, CurrentTag, closed);
        if (CurrentTag == endTag) break;
        if (handler) handler(*this, CurrentTag, closed, DecodeEntities(value));
    }
}

std::string TXMLStringList::DecodeEntities(std::string_view value) {
    static constexpr struct {
        std::string_view name;
        char character;
    } kEntities[] = {{"amp", '&'}, {"apos", '\''}, {"quot", '"'}, {"lt", '<'}, {"gt", '>'}};
    std::string out;
    out.reserve(value.size());
    std::size_t at = 0, semicolon = 0;
    for (;;) {
        std::size_t amp = value.find('&', at);
        if (amp == npos) break;
        // The ";" after an "&" only moves forward; reuse it while it lies
        // past this "&".
        if (semicolon != npos && semicolon <= amp) semicolon = value.find(';', amp + 1);
        if (semicolon == npos) break;
        // Names longer than the longest known one are not looked at, so a
        // far ";" is never copied once per "&".
        std::string_view raw = value.substr(amp + 1, semicolon - amp - 1);
        std::string name = raw.size() <= 4 ? platform::LowerAscii(raw) : std::string();
        auto known = std::find_if(std::begin(kEntities), std::end(kEntities),
                                  [&](const auto& e) { return !name.empty() && e.name == name; });
        out.append(value.substr(at, amp - at));
        if (known != std::end(kEntities)) {
            out += known->character;
            at = semicolon + 1;
        } else {
            out += '&';
            at = amp + 1;
        }
    }
    out.append(value.substr(at));
    return out;
}

}  // namespace zarvo

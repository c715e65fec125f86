// Fuzz target: any bytes as a game-data file, re-flowed, loaded as lines and
// walked to the end, descending into every element that does not close on
// its own line. Nothing may crash, and the walk must end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/world/game_data_reader.h"

namespace {

void Walk(zarvo::TXMLStringList& list, std::string_view endTag, int depth) {
    list.ForEachChild(endTag, [&](zarvo::TXMLStringList& l, const std::string& tag, bool closed, const std::string&) {
        if (!closed && depth < 64 && tag.size() > 2 && tag[1] != '/' && tag[1] != '?' && tag[1] != '!')
            Walk(l, "</" + tag.substr(1), depth + 1);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zarvo::TXMLStringList list;
    list.LoadFromText(text);
    // The re-flow stays linear: every line stands for one "<" of the text or
    // for a line break (written twice when it stands in a tag name), and
    // holds at most the capped indentation, a tag name twice and text of its
    // own.
    std::string_view read = text.substr(0, text.find('\0'));
    std::size_t starts = 0;
    for (char c : read) starts += c == '<' ? 1 : (c == '\r' || c == '\n') ? 2 : 0;
    std::size_t lineBytes = 0;
    for (const std::string& line : list.Strings) lineBytes += line.size() + 2;
    if (list.Count() > static_cast<int>(starts) || lineBytes > 3 * read.size() + 140 * starts) __builtin_trap();
    Walk(list, "</zarvo_data>", 0);
    for (const std::string& line : list.Strings) zarvo::TXMLStringList::DecodeEntities(line);
    return 0;
}

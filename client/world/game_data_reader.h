#pragma once
// Reader of the game-data files: a small XML-like line format.
//
// TXMLStream loads a whole file and re-flows it so that every element stands
// on its own line, indented two blanks per level. TXMLStringList holds those
// lines and walks them element by element, handing every child of the element
// being read to a handler with the five standard entities decoded. This is not
// a general XML parser: attributes, mixed content and comments are not
// interpreted, and tags are matched as plain lower-case text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "client/world/string_lists.h"

namespace zarvo {

class TXMLStream {
public:
    // Loads and re-flows a file; a file that cannot be opened leaves the
    // stream empty.
    void LoadFromFile(const std::filesystem::path& path);
    // Re-flows a text (cut at its first zero byte, as a file's text is).
    void LoadFromText(std::string_view text);

    // Re-flows text: every element on a line of its own ending in CR LF,
    // indented two blanks per level. Works in one pass over the text.
    static std::string Reflow(std::string_view text);

    // The re-flowed text.
    std::string Text;
};

class TXMLStringList : public TStringList {
public:
    // Called for every child read by ForEachChild: the list (to read nested
    // children), the lower-case tag with its brackets, whether the element
    // closed on its own line, and the value with its entities decoded.
    using ChildHandler =
        std::function<void(TXMLStringList& list, const std::string& tag, bool closed, const std::string& value)>;

    // Loads a file by an 8-bit (Windows-1252) or a wide name, then skips one
    // leading declaration so that the root's tag becomes CurrentTag, and
    // starts reading again at the first line. A file that cannot be opened
    // gives no lines.
    void LoadFromFile(std::string_view name);
    void LoadFromFileW(std::u16string_view name);
    void LoadFromPath(const std::filesystem::path& path);
    // The same for a text already in memory.
    void LoadFromText(std::string_view text);

    // Reads the next line as one element: its lower-case tag, the value after
    // the tag and whether the closing tag stands on the same line.
    void ReadElement(std::string& value, std::string& tag, bool& closed);
    // Reads elements up to endTag (lower case with brackets, "</item>") and
    // hands each to handler; a handler reads the children of an element that
    // did not close by calling ForEachChild again with that element's end tag.
    void ForEachChild(std::string_view endTag, const ChildHandler& handler);

    // Replaces "&amp;", "&apos;", "&quot;", "&lt;" and "&gt;" (names in any
    // case) by their characters; any other entity stays as it is.
    static std::string DecodeEntities(std::string_view value);

    // Index of the next line to read.
    std::int32_t CurrentLine = 0;
    // The lower-case tag of the last element read, brackets included.
    std::string CurrentTag;

private:
    void LoadLines(std::string_view text);
    void SkipDeclaration();
};

}  // namespace zarvo

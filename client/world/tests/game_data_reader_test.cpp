/*
 * Checks the two stages by which game-data text becomes elements. Reflow first rewrites any text
 * as indented lines with one tag or one closed leaf on each, and TXMLStringList then holds those
 * lines and hands them out one after another. Walks share the list's current position, so a nested
 * walk moves the outer one forward as well. Letter case and entities are kept in the stored lines
 * and changed only when an element is read. Broken, very deep and very long input is covered too,
 * and files are read from a temporary folder made for each test.
 */
#include "client/world/game_data_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

// One handler call: tag, closed, value.
using Call = std::tuple<std::string, bool, std::string>;

// The handler never descends, so the result holds each line up to the end tag, children and their
// closing tags included. The end tag itself stops the walk and is not recorded.
std::vector<Call> WalkAll(TXMLStringList& list, std::string_view endTag) {
    std::vector<Call> calls;
    list.ForEachChild(endTag, [&](TXMLStringList&, const std::string& tag, bool closed, const std::string& value) {
        calls.emplace_back(tag, closed, value);
    });
    return calls;
}

class GameDataFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "worldbase_xml_XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so the string holds the
        // real path after the call and is copied into the folder field only then.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // With an error code passed in, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned for reading. Binary mode keeps line breaks and single bytes
        // as given.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
    fs::path folder;
};

// Entities pass through unchanged; they are decoded when the element is read, since a decoded "<"
// in a line would look like a tag.
TEST(TXMLStream, ReflowsOneLineIntoIndentedLines) {
    EXPECT_EQ(TXMLStream::Reflow("<a><b>1</b><c>x&amp;y</c></a>"),
              "<a>\r\n  <b>1</b>\r\n  <c>x&amp;y</c>\r\n</a>\r\n");
}

TEST(TXMLStream, ReflowCases) {
    struct Case {
        const char* name;
        std::string text, reflowed;
    };
    // Most cases follow from two rules. A tag runs from "<" to ">" and is dropped if another "<"
    // comes first, except in a comment. An element whose closing tag is missing ends at the next
    // tag as a leaf. So in "a < b" the piece "< b" is no tag, and the value is lost. The zero-byte
    // case gives its length, 8 + 1 + 8 = 17, because a plain literal would end at the zero.
    const Case cases[] = {
        {"text outside elements is dropped", "junk<a>1</a> between <b>2</b> tail", "<a>1</a>\r\n<b>2</b>\r\n"},
        {"declarations and comments stay lines of their own", "<?xml version=\"1.0\"?><!-- note --><a>1</a>",
         "<?xml version=\"1.0\"?>\r\n<!-- note -->\r\n<a>1</a>\r\n"},
        {"nesting indents two blanks a level",
         "<r>\n <m>\n  <n>Orc</n>\n  <s><x>1</x></s>\n </m>\n</r>\n",
         "<r>\r\n  <m>\r\n    <n>Orc</n>\r\n    <s>\r\n      <x>1</x>\r\n    </s>\r\n  </m>\r\n</r>\r\n"},
        {"a missing closing tag makes a leaf ending at the next tag", "<r><b>x<c>y</c></r>",
         "<r>\r\n  <b>x</b>\r\n  <c>y</c>\r\n</r>\r\n"},
        {"a leaf without any closing tag keeps the rest as its value", "<a>tail", "<a>tail</a>\r\n"},
        {"a tag without > is dropped", "<a>1</a><b", "<a>1</a>\r\n"},
        {"an empty value", "<a></a>", "<a></a>\r\n"},
        {"text after a zero byte is not read", std::string("<a>1</a>\0<b>2</b>", 17), "<a>1</a>\r\n"},
        {"an empty text", "", ""},
        {"a stray closing tag is its own line", "</x><a>1</a>", "</x>\r\n<a>1</a>\r\n"},
        {"a closing tag in another letter case is not found", "<r><Hp>12</hP></r>",
         "<r>\r\n  <Hp>12</Hp>\r\n  </hP>\r\n</r>\r\n"},
        {"a stray < before a tag is dropped with the text", "x<a<b>1</b>", "<b>1</b>\r\n"},
        {"a comment keeps a tag inside it", "<!-- <b> --><a>1</a>", "<!-- <b>\r\n<a>1</a>\r\n"},
        {"a value holding < is read as children that are dropped", "<v>a < b</v>", "<v>\r\n</v>\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(TXMLStream::Reflow(c.text), c.reflowed) << c.name;
}

// The indentation stops growing past 64 levels, so a deep file costs no
// more than its size; the reader trims indentation anyway.
TEST(TXMLStream, DeepNestingNeedsNoRecursion) {
    constexpr int kDepth = 100000;
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "<e" + std::to_string(i) + ">";
    text += "x";
    for (int i = kDepth - 1; i >= 0; --i) text += "</e" + std::to_string(i) + ">";
    TXMLStringList list;
    list.LoadFromText(text);
    // Each of the 99999 outer elements takes an opening and a closing line and the innermost takes
    // one, which makes 199999 lines.
    ASSERT_EQ(list.Count(), 2 * kDepth - 1);
    EXPECT_EQ(list.Strings[3], "      <e3>");
    // At two blanks a level this line would need 199998 blanks; the limit of 64 levels leaves 128.
    EXPECT_EQ(list.Strings[kDepth - 1], std::string(2 * 64, ' ') + "<e99999>x</e99999>");
    EXPECT_EQ(list.Strings[2 * kDepth - 2], "</e0>");
    std::vector<std::string> seen;
    list.ForEachChild("</e0>", [&](TXMLStringList&, const std::string& tag, bool closed, const std::string& value) {
        // Opening and closing lines of the outer elements both arrive as not closed, so the
        // innermost leaf is the one element collected.
        if (closed) seen.push_back(tag + value);
    });
    EXPECT_EQ(seen, std::vector<std::string>{"<e99999>x"});
}

// A run of "<" with a single ">" far behind: taken as tag names, every "<"
// would write the rest of the run again.
TEST(TXMLStream, ARunOfOpeningBracketsStaysLinear) {
    constexpr int kRun = 200000;
    std::string text = "<r>";
    // Each "<a" but the last meets another "<" before any ">" and is dropped. The last one becomes
    // an empty leaf, since no closing tag follows it.
    for (int i = 0; i < kRun; ++i) text += "<a";
    text += "><b>1</b></r>";
    std::string reflowed = TXMLStream::Reflow(text);
    EXPECT_LT(reflowed.size(), text.size());
    EXPECT_EQ(reflowed, "<r>\r\n  <a></a>\r\n  <b>1</b>\r\n</r>\r\n");
}

// No tag here has a closing tag. Searching the rest of the text for each of the 200000 names would
// take time that grows with the square of the input.
TEST(TXMLStream, ManyUnclosedTagsAreEachALeaf) {
    constexpr int kTags = 200000;
    std::string text;
    for (int i = 0; i < kTags; ++i) text += "<t" + std::to_string(i) + ">v";
    TXMLStringList list;
    list.LoadFromText(text);
    ASSERT_EQ(list.Count(), kTags);
    EXPECT_EQ(list.Strings[kTags - 1], "<t199999>v</t199999>");
}

TEST(TXMLStringList, WalksTheChildrenWithEntitiesDecoded) {
    TXMLStringList list;
    list.LoadFromText("<a><b>1</b><c>x&amp;y</c></a>");
    // The stored lines still hold "&amp;"; the walk below returns the value as "x&y".
    EXPECT_EQ(list.Strings, (std::vector<std::string>{"<a>", "  <b>1</b>", "  <c>x&amp;y</c>", "</a>"}));
    EXPECT_EQ(list.CurrentTag, "<a>");
    EXPECT_EQ(list.CurrentLine, 0);
    EXPECT_EQ(WalkAll(list, "</a>"),
              (std::vector<Call>{{"<a>", false, ""}, {"<b>", true, "1"}, {"<c>", true, "x&y"}}));
    // The walk starts at the root's own line and leaves the end tag as the current tag, which is
    // where an outer walk would go on.
    EXPECT_EQ(list.CurrentTag, "</a>");
}

// Decoding is a single pass, so "&amp;lt;" becomes "&lt;" and not "<". Names match in any letter
// case. An unknown name is left as it stands, and a new "&" starts the search afresh, so
// "&foo&amp;" gives "&foo&".
TEST(TXMLStringList, DecodesTheFiveEntitiesOnly) {
    struct Case {
        const char* value;
        const char* decoded;
    };
    for (auto [value, decoded] :
         {Case{"&lt;b&gt;", "<b>"}, {"&QUOT;x&Apos;", "\"x'"}, {"&amp;lt;", "&lt;"}, {"&copy; 2004", "&copy; 2004"},
          {"a & b", "a & b"}, {"&;", "&;"}, {"x&y;z&amp;", "x&y;z&"}, {"&foo&amp;", "&foo&"},
          {"fish &amp chips;", "fish &amp chips;"}, {"&&&gt;", "&&>"}, {"", ""}})
        EXPECT_EQ(TXMLStringList::DecodeEntities(value), decoded) << value;
}

TEST(TXMLStringList, TagsArriveInLowerCase) {
    TXMLStringList list;
    list.LoadFromText("<DATA><NAME>Orc Chief</NAME><Hp>12</Hp></DATA>");
    // The end tag is passed in lower case because it is compared with tags already lowered; the
    // values keep their case.
    EXPECT_EQ(WalkAll(list, "</data>"),
              (std::vector<Call>{{"<data>", false, ""}, {"<name>", true, "Orc Chief"}, {"<hp>", true, "12"}}));
    // Opening and closing tags that differ in case are not paired by the
    // re-flow: the element becomes a leaf ending at the next tag, and the
    // stray closing tag reaches the handler as a line of its own.
    list.LoadFromText("<DATA><Hp>12</hP></DATA>");
    EXPECT_EQ(WalkAll(list, "</data>"),
              (std::vector<Call>{{"<data>", false, ""}, {"<hp>", true, "12"}, {"</hp>", false, ""}}));
}

TEST(TXMLStringList, NestedWalkContinuesAfterTheNestedEndTag) {
    TXMLStringList list;
    list.LoadFromText(
        "<zarvo_data><monster><name>Orc</name><hp>5</hp></monster><item><name>Rope</name></item>"
        "<monster><name>Kobold</name></monster></zarvo_data>");
    std::vector<std::string> seen;
    list.ForEachChild("</zarvo_data>", [&](TXMLStringList& l, const std::string& tag, bool closed, const std::string&) {
        // A monster closed on its own line has no children. Descending into it would read on
        // through later elements in search of "</monster>".
        if (tag != "<monster>" || closed) {
            seen.push_back(tag);
            return;
        }
        l.ForEachChild("</monster>", [&](TXMLStringList&, const std::string& child, bool, const std::string& value) {
            seen.push_back("monster " + child + " " + value);
        });
    });
    // "</monster>" is missing because the nested walk used it up. The item was not descended into,
    // so its name and closing tag reach the outer handler as lines of their own.
    EXPECT_EQ(seen, (std::vector<std::string>{"<zarvo_data>", "monster <name> Orc", "monster <hp> 5", "<item>",
                                              "<name>", "</item>", "monster <name> Kobold"}));
}

TEST(TXMLStringList, ReadElementPastTheEndAnswersEmptyAndClosed) {
    TXMLStringList list;
    list.LoadFromText("<a>1</a>");
    // The old texts show that a read past the end overwrites its outputs. Closed comes back true,
    // so a caller that descends into open elements does not do so on an empty tag.
    std::string value = "old", tag = "old";
    bool closed = false;
    list.ReadElement(value, tag, closed);
    EXPECT_EQ(tag, "<a>");
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(closed);
    list.ReadElement(value, tag, closed);
    EXPECT_EQ(tag, "");
    EXPECT_EQ(value, "");
    EXPECT_TRUE(closed);
}

TEST(TXMLStringList, ValueKeepsItsCaseWhileTheEndTagIsFoundInLowerCase) {
    TXMLStringList list;
    // The re-flow finds no "</Note>" in this letter case, so the value ends at the next tag and is
    // closed with the opening tag's own spelling.
    list.LoadFromText("<Note>Keep THIS</NOTE>");
    std::string value, tag;
    bool closed = false;
    list.ReadElement(value, tag, closed);
    EXPECT_EQ(tag, "<note>");
    EXPECT_EQ(value, "Keep THIS");
    EXPECT_TRUE(closed);
}

TEST_F(GameDataFile, DeclarationIsSkippedAndTheRootBecomesTheCurrentTag) {
    fs::path path = Write("Feats.xml",
                          "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
                          "<zarvo_data>\r\n  <feat><name>Dodge</name></feat>\r\n</zarvo_data>\r\n");
    TXMLStringList list;
    list.LoadFromPath(path);
    // The declaration is the first line, yet the current tag names the root. The current line
    // still stands at 0, so a walk begins with the declaration.
    EXPECT_EQ(list.CurrentTag, "<zarvo_data>");
    EXPECT_EQ(list.CurrentLine, 0);
    // Walking without descending hands over every line: the declaration,
    // the root, and the children's closing tags too.
    auto calls = WalkAll(list, "</zarvo_data>");
    ASSERT_EQ(calls.size(), 5u);
    // The three bytes of the byte order mark stand outside any tag and are dropped like other
    // loose text.
    EXPECT_EQ(std::get<0>(calls[0]), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
    EXPECT_EQ(std::get<0>(calls[1]), "<zarvo_data>");
    EXPECT_EQ(calls[2], (Call{"<feat>", false, ""}));
    EXPECT_EQ(calls[3], (Call{"<name>", true, "Dodge"}));
    EXPECT_EQ(calls[4], (Call{"</feat>", false, ""}));
}

TEST_F(GameDataFile, NamesInEightBitAndWideTextAndAnyCase) {
    // The file name holds an e acute (UTF-8 on disk, one byte in Windows-1252);
    // letter case is matched for ASCII letters only.
    Write("Sp\xC3\xA9lls.xml", "<zarvo_data><spell>Light</spell></zarvo_data>");
    TXMLStringList list;
    list.LoadFromFile(platform::Utf8ToCp1252(folder.string()) + "/SP\xE9LLS.XML");
    // The root's opening line, the spell and the root's closing line make three, so a file that
    // was not found would show up as 0.
    EXPECT_EQ(list.Count(), 3);
    TXMLStringList wide;
    wide.LoadFromFileW(platform::Utf8ToUtf16((folder / "sp\xC3\xA9lls.xml").string()));
    EXPECT_EQ(wide.Count(), 3);
    EXPECT_EQ(wide.Strings, list.Strings);
}

// A file that cannot be read leaves an empty list with an empty current tag, and a walk over it
// ends without calling the handler.
TEST_F(GameDataFile, MissingFileGivesNoLines) {
    TXMLStringList list;
    list.LoadFromPath(folder / "Missing.xml");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.CurrentTag, "");
    EXPECT_TRUE(WalkAll(list, "</zarvo_data>").empty());
    list.LoadFromFileW(u"no/such/folder/Missing.xml");
    EXPECT_EQ(list.Count(), 0);
    // A folder is no file either.
    list.LoadFromPath(folder);
    EXPECT_EQ(list.Count(), 0);
}

// The second load must replace both the lines and the current tag; appending would give three
// lines.
TEST_F(GameDataFile, ReloadingReplacesTheLines) {
    TXMLStringList list;
    list.LoadFromPath(Write("a.xml", "<a>1</a><b>2</b>"));
    EXPECT_EQ(list.Count(), 2);
    list.LoadFromPath(Write("b.xml", "<c>3</c>"));
    EXPECT_EQ(list.Strings, std::vector<std::string>{"<c>3</c>"});
    EXPECT_EQ(list.CurrentTag, "<c>");
}

}  // namespace
}  // namespace zarvo

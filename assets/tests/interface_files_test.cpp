// The data set in the build's program folder, seen by the client: every glyph
// sheet, interface picture, texture and name list that the client opens from
// its program folder, under the names its code opens them by, is there and
// reads through the client's own readers (the glyph-sheet reader, the
// engine's texture loader, the panels' picture reader, the root's list
// loader).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/field/attack_roll_window.h"
#include "client/field/compass.h"
#include "client/field/control_panel.h"
#include "client/field/inventory_window.h"
#include "client/field/message_panels.h"
#include "client/field/panel_controls.h"
#include "client/field/portrait_list.h"
#include "client/world/bitmap_fonts.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "client/world/walls.h"
#include "client/world/weather.h"
#include "client/world/world_lighting.h"
#include "engine/textures.h"
#include "platform/paths.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = ZARVO_PROGRAM_FOLDER;

// The file under the program folder, found as the client finds it (any
// letter case); empty when missing.
fs::path Find(std::string_view name) { return platform::ResolvePath(kProgram, name).value_or(fs::path()); }

// Textures that the client loads by name take "images\<name>.bmp".
std::string TextureFile(std::string_view name) { return "Images\\" + std::string(name) + ".bmp"; }

// Every texture file that the client loads from its program folder.
std::vector<std::string> TextureFiles() {
    std::vector<std::string> files;
    for (const char* name : {kButtonTexture, kButtonHoverTexture, kEditTexture, kListTexture, kAttackWindowTexture,
                             kMessageWindowTexture, kCompassTexture, kInventoryBackgroundTexture,
                             kInventoryBorderTexture, kPlacementBodyTexture, kFlameTexture, kSnowFlakeTexture})
        files.push_back(TextureFile(name));
    for (const char* wall : TWallControlObject::kTextureNames) files.push_back(TextureFile(wall));
    for (const char* arrow : kScrollButtonPictures) files.push_back(arrow);
    return files;
}

// ============================================================================
// Glyph sheets
// ============================================================================

// The ink columns of a glyph block (alpha set), first and last; last < first
// when the cell is empty.
std::pair<int, int> InkColumns(const std::vector<std::uint8_t>& block, int cellWidth) {
    int first = cellWidth, last = -1;
    for (int row = 0; row < kFontCellHeight; ++row)
        for (int x = 0; x < cellWidth; ++x)
            if (block[(static_cast<std::size_t>(row) * cellWidth + x) * 4 + 3] != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(DataSetFontSheets, EveryLetterAndDigitHasItsOwnInkWithinItsAdvanceWidth) {
    // At a field 1024 pixels wide each advance width of the font table is
    // this many pixels; the glyph's ink has to end inside it, or letters
    // run into each other.
    constexpr float kViewWidth = 1024.0f;
    const float textScale = 12.0f / kViewWidth * 2.0f;
    for (int font = 0; font < 2; ++font) {
        const TFontSheet& entry = kFontSheets[font];
        const fs::path path = Find(entry.Sheet);
        ASSERT_FALSE(path.empty()) << entry.Sheet;
        const TBitmapFile sheet = ReadBitmapFile(path);
        TBitmapFont glyphs;
        ASSERT_TRUE(ConvertFontSheet(sheet, entry.CellWidth, entry.Red, entry.Green, entry.Blue, glyphs)) << entry.Sheet;
        EXPECT_EQ(sheet.Width, 192) << entry.Sheet;

        std::set<std::vector<std::uint8_t>> distinct;
        std::string characters;
        for (char c = 'A'; c <= 'Z'; ++c) characters += c;
        for (char c = 'a'; c <= 'z'; ++c) characters += c;
        for (char c = '0'; c <= '9'; ++c) characters += c;
        characters += ".,:!?()'";
        for (char c : characters) {
            const auto code = static_cast<unsigned char>(c);
            const std::vector<std::uint8_t> block = GlyphBlock(glyphs, code, entry.CellWidth);
            const auto [first, last] = InkColumns(block, entry.CellWidth);
            const float advance = FontAdvanceWidth(font, code, textScale) * kViewWidth * 0.5f;
            EXPECT_LE(first, last) << entry.Sheet << " has no ink for " << c;
            EXPECT_LT(static_cast<float>(last + 1), advance) << entry.Sheet << " " << c;
            distinct.insert(block);
        }
        EXPECT_EQ(distinct.size(), characters.size()) << entry.Sheet << ": two characters share one glyph";
        // The blank is blank.
        const std::vector<std::uint8_t> blank = GlyphBlock(glyphs, ' ', entry.CellWidth);
        EXPECT_GT(InkColumns(blank, entry.CellWidth).first, InkColumns(blank, entry.CellWidth).second);
    }
}

// ============================================================================
// Pictures and textures
// ============================================================================

TEST(DataSetPictures, EveryButtonPictureReadsAtTheSizeOfItsButton) {
    for (const TButtonPictureFile& picture : kButtonPictures) {
        const fs::path path = Find(std::string("Images\\") + picture.File);
        ASSERT_FALSE(path.empty()) << picture.File;
        const TBitmapFile bitmap = ReadBitmapFile(path);
        EXPECT_GT(bitmap.ByteCount, 0) << picture.File;
        EXPECT_EQ(bitmap.Width, picture.Pixels) << picture.File;
        EXPECT_EQ(bitmap.Height, picture.Pixels) << picture.File;
        // An icon, not a flat tile.
        const std::set<std::uint8_t> values(bitmap.Pixels.begin(), bitmap.Pixels.end());
        EXPECT_GT(values.size(), 16u) << picture.File;
    }
}

TEST(DataSetPictures, EveryTextureLoadsThroughTheTextureLoader) {
    vn3d::TTextureTable table;
    for (const std::string& file : TextureFiles()) {
        const fs::path path = Find(file);
        ASSERT_FALSE(path.empty()) << file;
        vn3d::TTextureClass* texture = table.AddTexture(0, 0, u"t");
        // The loader refuses sides that are not powers of two.
        EXPECT_TRUE(texture->LoadTextureFile(path)) << file << ": " << texture->Message;
        ASSERT_TRUE(texture->HasPixels()) << file;
        std::set<std::uint8_t> reds;
        for (std::size_t i = 0; i < texture->Pixels.size(); i += 4) reds.insert(texture->Pixels[i]);
        EXPECT_GT(reds.size(), 2u) << file << " is one flat colour";
    }
}

TEST(DataSetPictures, TheWallTexturesDiffer) {
    vn3d::TTextureTable table;
    std::set<std::vector<std::uint8_t>> walls;
    for (const char* wall : TWallControlObject::kTextureNames) {
        vn3d::TTextureClass* texture = table.AddTexture(0, 0, u"w");
        ASSERT_TRUE(texture->LoadTextureFile(Find(TextureFile(wall))));
        walls.insert(texture->Pixels);
    }
    EXPECT_EQ(walls.size(), static_cast<std::size_t>(TWallControlObject::kTextureCount));
}

// ============================================================================
// Name lists
// ============================================================================

TEST(DataSetNameLists, TheRootLoadsDozensOfDistinctEntries) {
    platform::SetProgramFolderForTests(kProgram);
    ProgramFolder = kProgram;
    InitWorldCore();
    ASSERT_NE(Root, nullptr);
    for (const TStringList* list : {&Root->Professions, &Root->Personalities}) {
        EXPECT_GE(list->Count(), 24);
        std::set<std::string> entries;
        for (int i = 0; i < list->Count(); ++i) {
            EXPECT_FALSE(list->Get(i).empty()) << i;
            entries.insert(list->Get(i));
        }
        EXPECT_EQ(entries.size(), static_cast<std::size_t>(list->Count()));
    }
    FinalizeWorldCore();
    ProgramFolder.clear();
    platform::SetProgramFolderForTests({});
}

}  // namespace
}  // namespace zarvo::testing

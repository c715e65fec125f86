/*
 * Loads, saves and looks up textures without any GL context, using small image files written to a
 * temporary folder. The fixture's helpers write a BMP or raw .img file, LoadTextureFile reads it,
 * and the tests check size, pixels and Message. A load keeps the file's 24-bit rows in Bitmap and
 * the RGBA pixels, bottom row first, in Pixels; DIBToRGBA makes the second from the first. The
 * table tests cover names, lookup, the class a table creates and appending from several threads.
 */
#include "engine/textures.h"
#include "engine/tests/image_fixtures.h"
#include "platform/testing/file_limits.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace vn3d {
namespace {

using testing::PatternImage;

class TexturesTest : public ::testing::Test {
protected:
    std::filesystem::path Path(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }
    // A 4 x 4 pattern BMP; loads into pixels whose bottom-left is (0, 48, 100).
    std::filesystem::path WritePatternBmp(const std::string& name, int w = 4, int h = 4) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(testing::WriteBmp(PatternImage(w, h), Path(name)));
        return Path(name);
    }
    // All four channels get the same value, alpha included, so a test can tell whether the file's
    // alpha was kept. The width is widened before the product is taken.
    std::filesystem::path WriteRgbaImg(const std::string& name, int w, int h, std::uint8_t value = 7) {
        EXPECT_TRUE(testing::WriteImg(Path(name), w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, value)));
        return Path(name);
    }
    // Starts at 0 x 0, so a width of 0 after a refused load shows that nothing was taken from the
    // file.
    TTextureClass* NewTexture() { return table.AddTexture(0, 0, u"t"); }

    QTemporaryDir dir;
    TTextureTable table;
};

// Row 0 is the bottom row. In a texture 4 wide, (3, 7) starts at byte (7 * 4 + 3) * 4 = 124.
std::vector<int> PixelAt(const TBaseTextureClass& t, int x, int yFromBottom) {
    const std::size_t i = (std::size_t(yFromBottom) * t.Width + x) * 4;
    return {t.Pixels[i], t.Pixels[i + 1], t.Pixels[i + 2], t.Pixels[i + 3]};
}

TEST(IsPowerOfTwo, FollowsTheTable) {
    // The accepted range is 2 to 32768: 1 and 65536 are powers of two, yet count as false, as do
    // zero and negative values.
    struct Case { std::int32_t value; bool power; };
    for (auto [value, power] : {Case{-2, false}, {0, false}, {1, false}, {2, true}, {3, false}, {64, true},
                                {100, false}, {32768, true}, {65536, false}})
        EXPECT_EQ(IsPowerOfTwo(value), power) << value;
}

TEST_F(TexturesTest, ExtensionDecidesTheReader) {
    WritePatternBmp("a.bmp");
    WritePatternBmp("b.BMP");
    WriteRgbaImg("c.IMG", 4, 4, 9);
    // A bitmap stored under the raw-image extension.
    WritePatternBmp("d.img");
    ASSERT_TRUE(testing::WriteJpeg(PatternImage(8, 8), Path("e.jpg"), 100));
    ASSERT_TRUE(testing::WriteJpeg(PatternImage(8, 8), Path("f.JPEG"), 100));
    WritePatternBmp("g.png");
    WritePatternBmp("noextension");
    WritePatternBmp("h.bmp.txt");
    struct Case { const char* name; bool ok; int width; const char* message; };
    for (auto [name, ok, width, message] : {Case{"a.bmp", true, 4, ""}, {"b.BMP", true, 4, ""},
                                            {"c.IMG", true, 4, ""}, {"d.img", true, 4, ""},
                                            {"e.jpg", true, 8, ""}, {"f.JPEG", true, 8, ""},
                                            {"g.png", false, 0, kMsgFileTypeNotSupported},
                                            {"noextension", false, 0, kMsgFileTypeNotSupported},
                                            {"h.bmp.txt", false, 0, kMsgFileTypeNotSupported}}) {
        TTextureClass* t = NewTexture();
        EXPECT_EQ(t->LoadTextureFile(Path(name)), ok) << name;
        EXPECT_EQ(t->Message, message) << name;
        EXPECT_EQ(t->Width, width) << name;
        // The images are square, so width * width * 4 is the full RGBA size: 64 bytes for 4, 256
        // for 8, and 0 for a refused file.
        EXPECT_EQ(t->PixelByteCount(), width * width * 4) << name;
    }
}

TEST_F(TexturesTest, BmpAndJpegLoadAsRgbaBottomUp) {
    TTextureClass* bmp = NewTexture();
    ASSERT_TRUE(bmp->LoadTextureFile(WritePatternBmp("p.bmp", 4, 8)));
    // Top-down (x, y) = (1, 7) is the bottom row: R = 16, G = 112, B = 100.
    EXPECT_EQ(PixelAt(*bmp, 1, 0), (std::vector<int>{16, 112, 100, 255}));
    // The top row, y = 0 from above: R = 3 * 16 = 48 and G = 0.
    EXPECT_EQ(PixelAt(*bmp, 3, 7), (std::vector<int>{48, 0, 100, 255}));
    EXPECT_EQ(bmp->ReUpload, 1);

    // Black fills the lower half only, so an image loaded upside down would swap the two checks
    // below.
    QImage halves(8, 8, QImage::Format_RGB32);
    halves.fill(qRgb(250, 250, 250));
    for (int x = 0; x < 8; ++x)
        for (int y = 4; y < 8; ++y) halves.setPixel(x, y, qRgb(0, 0, 0));
    ASSERT_TRUE(testing::WriteJpeg(halves, Path("h.jpg"), 100));
    TTextureClass* jpg = NewTexture();
    // Cleared first, so that the 1 checked at the end can only come from this load.
    table.Changed = 0;
    ASSERT_TRUE(jpg->LoadTextureFile(std::u16string(u"") + Path("h.jpg").u16string()));
    // JPEG is lossy and the edge lies inside the single 8 x 8 block, so the values are held to
    // limits, not compared exactly.
    EXPECT_LT(PixelAt(*jpg, 2, 0)[0], 10);   // bottom: black
    EXPECT_GT(PixelAt(*jpg, 2, 7)[0], 240);  // top: white
    EXPECT_EQ(PixelAt(*jpg, 2, 7)[3], 255);
    EXPECT_EQ(table.Changed, 1);
}

// Both sides must satisfy IsPowerOfTwo on their own; they need not be equal. 2 x 32768 joins the
// smallest and the largest side allowed.
TEST_F(TexturesTest, SizeRules) {
    struct Case { int w, h; bool ok; };
    for (auto [w, h, ok] : {Case{1, 1, false}, {2, 32768, true}, {4, 4, true}, {100, 64, false},
                            {64, 100, false}, {4, 0, false}}) {
        TTextureClass* t = NewTexture();
        const std::string name = "s" + std::to_string(w) + "x" + std::to_string(h) + ".img";
        WriteRgbaImg(name, w, h);
        EXPECT_EQ(t->LoadTextureFile(Path(name)), ok) << name;
        EXPECT_EQ(t->Message, ok ? "" : kMsgBadSize) << name;
    }
    TTextureClass* t = NewTexture();
    EXPECT_FALSE(t->LoadTextureFile(WritePatternBmp("odd.bmp", 100, 64)));
    EXPECT_EQ(t->Message, kMsgBadSize);
    // The same bad size under an unknown extension reports the file type: the extension is checked
    // before the image is read.
    EXPECT_FALSE(t->LoadTextureFile(WritePatternBmp("odd.jpg-not", 100, 64)));
    EXPECT_EQ(t->Message, kMsgFileTypeNotSupported);
    ASSERT_TRUE(testing::WriteJpeg(PatternImage(24, 16), Path("odd.jpg")));
    EXPECT_FALSE(t->LoadTextureFile(Path("odd.jpg")));
    EXPECT_EQ(t->Message, kMsgBadSize);
}

// Without AlphaFromBrightness every pixel gets Alpha. With it, alpha is the mean of the three
// channels, rounded to nearest, and a mean above AlphaThreshold becomes 255. The dark pixel has 61
// / 3 = 20.3, so 20; the bright one 602 / 3 = 200.7, so 201. At threshold 20 the dark pixel keeps
// 20, because equal is not above; at 19 it turns to 255.
TEST_F(TexturesTest, AlphaRule) {
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 31));
    image.setPixel(1, 1, qRgb(200, 200, 202));
    ASSERT_TRUE(testing::WriteBmp(image, Path("a.bmp")));
    struct Case { std::uint8_t alpha; std::uint8_t fromBrightness; std::int32_t threshold; int dark, bright; };
    for (auto c : {Case{255, 0, 10000, 255, 255}, {128, 0, 10000, 128, 128}, {128, 1, 10000, 20, 201},
                   {128, 1, 150, 20, 255}, {128, 1, 20, 20, 255}, {128, 1, 19, 255, 255}}) {
        TTextureClass* t = NewTexture();
        t->Alpha = c.alpha;
        t->AlphaFromBrightness = c.fromBrightness;
        t->AlphaThreshold = c.threshold;
        ASSERT_TRUE(t->LoadTextureFile(Path("a.bmp")));
        // PixelAt counts from the bottom, so (0, 1) is a dark pixel of the top row and (1, 0) is
        // the bright one set at (1, 1) from above.
        EXPECT_EQ(PixelAt(*t, 0, 1)[3], c.dark) << int(c.alpha) << " " << c.threshold;
        EXPECT_EQ(PixelAt(*t, 1, 0)[3], c.bright) << int(c.alpha) << " " << c.threshold;
    }
    // A raw image's own alpha bytes give way to the texture's rule.
    TTextureClass* raw = NewTexture();
    raw->Alpha = 60;
    ASSERT_TRUE(raw->LoadTextureFile(WriteRgbaImg("r.img", 2, 2, 200)));
    EXPECT_EQ(PixelAt(*raw, 1, 1), (std::vector<int>{200, 200, 200, 60}));
}

TEST_F(TexturesTest, PixelCallbackSeesTheNewPixels) {
    TTextureClass* t = NewTexture();
    int calls = 0;
    t->PixelCallback = [&](TTextureClass* self, std::uint8_t* pixels, std::int32_t count) {
        ++calls;
        EXPECT_EQ(self, t);
        EXPECT_EQ(pixels, self->Pixels.data());
        // The count is in pixels, not bytes: 4 x 4 = 16, while the buffer holds 64 bytes.
        EXPECT_EQ(count, 16);
        // Writes straight into the texture's own buffer. The change must still be there after the
        // load, so nothing may rebuild Pixels once the callback has run.
        pixels[3] = 1;
    };
    ASSERT_TRUE(t->LoadTextureFile(WritePatternBmp("c.bmp")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t->Pixels[3], 1);
}

TEST_F(TexturesTest, FailedLoadsKeepThePreviousImage) {
    // A raw image starts with 12 bytes: width and height as little-endian 32-bit numbers, then
    // four zero bytes. This one announces 4 x 4, which needs 64 bytes of pixels, and has 3.
    std::vector<std::uint8_t> shortImg = {4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
    ASSERT_TRUE(testing::WriteBytes(Path("short.img"), shortImg));
    ASSERT_TRUE(testing::WriteBytes(Path("head.img"), {0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0}));
    // Too short even for the 12-byte header.
    ASSERT_TRUE(testing::WriteBytes(Path("tiny.img"), {4, 0, 0}));
    // The width bytes give 0x100000 = 1048576, over the limit. There are no pixels either, so the
    // size rule must come before the length check to give kMsgBadSize.
    ASSERT_TRUE(testing::WriteBytes(Path("wide.img"), {0, 0, 0x10, 0, 4, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(testing::WriteBytes(Path("junk.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 1, 2}));
    ASSERT_TRUE(testing::WriteBytes(Path("junk.bmp"), {'B', 'M', 1, 2, 3}));
    // Folders named like images open as streams on this system: never as files.
    for (const char* folder : {"folder.bmp", "folder.img", "folder.jpg"})
        ASSERT_TRUE(std::filesystem::create_directory(Path(folder)));
    struct Case { const char* name; const char* message; };
    for (auto [name, message] : {Case{"missing.bmp", kMsgCannotOpen}, {"missing.img", kMsgCannotOpen},
                                 {"folder.bmp", kMsgCannotOpen}, {"folder.img", kMsgCannotOpen},
                                 {"folder.jpg", kMsgCannotOpen},
                                 {"missing.jpeg", kMsgCannotOpen}, {"short.img", kMsgShortFile},
                                 // 32768 x 32768: refused before 4 GiB are allocated.
                                 {"head.img", kMsgShortFile}, {"tiny.img", kMsgShortFile},
                                 {"wide.img", kMsgBadSize}, {"junk.bmp", nullptr}, {"junk.jpg", nullptr}}) {
        // Every case starts with a good image, since the point is what remains of it after the
        // failure.
        TTextureClass* t = NewTexture();
        ASSERT_TRUE(t->LoadTextureFile(WritePatternBmp("good.bmp")));
        const std::vector<std::uint8_t> before = t->Pixels;
        const std::vector<std::uint8_t> bitmap = t->Bitmap;
        EXPECT_FALSE(t->LoadTextureFile(Path(name))) << name;
        // A null message marks the damaged BMP and JPEG files, for which only some non-empty text
        // is required.
        if (message) {
            EXPECT_EQ(t->Message, message) << name;
        }
        EXPECT_FALSE(t->Message.empty()) << name;
        EXPECT_EQ(t->Width, 4) << name;
        EXPECT_EQ(t->Height, 4) << name;
        EXPECT_EQ(t->Pixels, before) << name;
        // Bitmap has to survive as well: with a changed one, a later DIBToRGBA would rebuild
        // Pixels from the wrong image.
        EXPECT_EQ(t->Bitmap, bitmap) << name;
    }
}

TEST_F(TexturesTest, ReloadWithAnotherSize) {
    TTextureClass* t = NewTexture();
    ASSERT_TRUE(t->LoadTextureFile(WritePatternBmp("a.bmp", 4, 4)));
    ASSERT_TRUE(t->LoadTextureFile(WritePatternBmp("b.bmp", 8, 2)));
    // 4 x 4 and 8 x 2 have equal byte counts, 64 for the pixels and 48 for the bitmap, so only the
    // width and height show that the second image replaced the first.
    EXPECT_EQ(t->Width, 8);
    EXPECT_EQ(t->Height, 2);
    EXPECT_EQ(t->PixelByteCount(), 64);
    EXPECT_EQ(t->Bitmap.size(), 48u);
}

// On a file system that tells case apart, opening stone.bmp directly fails, so the loader has to
// find Stone.BMP in the folder by itself.
TEST_F(TexturesTest, NamesResolveIgnoringCase) {
    WritePatternBmp("Stone.BMP");
    TTextureClass* t = NewTexture();
    EXPECT_TRUE(t->LoadTextureFile(Path("stone.bmp"))) << t->Message;
}

TEST_F(TexturesTest, SaveRawImageRoundTrip) {
    TTextureClass* t = NewTexture();
    ASSERT_TRUE(t->LoadTextureFile(WritePatternBmp("a.bmp", 4, 2)));
    t->Pixels.clear();
    // Pixels are made from the bitmap first.
    ASSERT_TRUE(t->SaveRawImage(Path("out.img")));
    std::ifstream file(Path("out.img"), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    // The 12-byte header and 4 * 2 * 4 = 32 bytes of pixels.
    ASSERT_EQ(bytes.size(), 12u + 32u);
    EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.begin() + 12),
              (std::vector<int>{4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    TTextureClass* back = NewTexture();
    ASSERT_TRUE(back->LoadTextureFile(Path("out.img")));
    // The load puts the texture's own alpha rule in place of the stored alpha. The two agree
    // because both textures have the default settings.
    EXPECT_EQ(back->Pixels, t->Pixels);
}

TEST_F(TexturesTest, SaveRawImageWithoutImageWritesNothing) {
    // An existing file must keep its three bytes, so the check for an image has to come before the
    // file is opened for writing.
    ASSERT_TRUE(testing::WriteBytes(Path("keep.img"), {1, 2, 3}));
    TTextureClass* t = table.AddTexture(4, 4, u"empty");
    EXPECT_FALSE(t->SaveRawImage(Path("keep.img")));
    EXPECT_FALSE(t->SaveRawImage(Path("new.img")));
    EXPECT_FALSE(std::filesystem::exists(Path("new.img")));
    EXPECT_EQ(std::filesystem::file_size(Path("keep.img")), 3u);
}

TEST_F(TexturesTest, SaveRawImageThroughALinkReplacesTheFileBehindItWhole) {
    TTextureClass* t = NewTexture();
    // 12 + 1024 bytes: more than the full disk below takes.
    ASSERT_TRUE(t->LoadTextureFile(WritePatternBmp("a.bmp", 16, 16)));
    std::filesystem::create_directories(Path("project"));
    std::filesystem::create_directories(Path("library"));
    const std::vector<std::uint8_t> old(100, 0x11);
    ASSERT_TRUE(testing::WriteBytes(Path("library/a.img"), old));
    // A relative link target is resolved from the folder of the link, hence the step up out of
    // project.
    std::filesystem::create_symlink("../library/a.img", Path("project/a.img"));
    auto bytesOf = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
    };
    auto namesIn = [](const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    };

    // A write that fails says why and keeps the old file whole.
    std::error_code error;
    // The limit of 1000 bytes lies between the old file's 100 and the 1036 to be written, so the
    // write starts and then fails part of the way.
    EXPECT_FALSE(
        platform::testing::WithFileSizeLimit(1000, [&] { return t->SaveRawImage(Path("project/a.img"), &error); }));
    EXPECT_EQ(error, std::errc::file_too_large);
    EXPECT_EQ(bytesOf(Path("library/a.img")), old);
    // One that works writes the file behind the link, which stays.
    ASSERT_TRUE(t->SaveRawImage(Path("project/a.img"), &error)) << error.message();
    // Putting a new file in the link's own place would turn the link into a plain file and leave
    // the library copy old.
    EXPECT_TRUE(std::filesystem::is_symlink(Path("project/a.img")));
    TTextureClass* back = NewTexture();
    ASSERT_TRUE(back->LoadTextureFile(Path("library/a.img")));
    EXPECT_EQ(back->Pixels, t->Pixels);
    // The listings show that neither the failed save nor the good one left a temporary file in
    // either folder.
    EXPECT_EQ(namesIn(Path("project")), std::vector<std::string>{"a.img"});
    EXPECT_EQ(namesIn(Path("library")), std::vector<std::string>{"a.img"});
}

TEST(TextureTable, AddAndFindByNameIgnoringAsciiCase) {
    TTextureTable table;
    table.Changed = 0;
    TTextureClass* stone = table.AddTexture(64, 32, u"Stone");
    // A name given as bytes is widened to UTF-16: byte 0xC4 becomes U+00C4.
    TBaseTextureClass* grass = table.AddTexture(8, 8, std::string("Gr\xC4s"));
    // AddTexture marks the table as changed, which is why the flag is cleared before.
    EXPECT_EQ(table.Changed, 1);
    EXPECT_EQ(stone->Width, 64);
    EXPECT_EQ(stone->Height, 32);
    EXPECT_EQ(stone->Table, &table);
    EXPECT_EQ(stone->WrapMode, kTextureWrapRepeat);
    EXPECT_EQ(stone->GLName, 0);
    EXPECT_FALSE(stone->HasPixels());
    EXPECT_EQ(grass->Name, u"Gr\u00C4s");
    EXPECT_EQ(table.FindByName("sTONE"), stone);
    EXPECT_EQ(table.FindByWideName(u"STONE"), stone);
    EXPECT_EQ(table.FindByName("GR\xC4S"), grass);
    // Only ASCII letters fold: a-umlaut (0xE4) is not A-umlaut (0xC4).
    EXPECT_EQ(table.FindByName("gr\xE4s"), nullptr);
    EXPECT_EQ(table.FindByName("Ston"), nullptr);
    EXPECT_EQ(table.Get(1), grass);
    // An index outside the table gives null instead of failing, at both ends.
    EXPECT_EQ(table.Get(2), nullptr);
    EXPECT_EQ(table.Get(-1), nullptr);
    EXPECT_EQ(table.IndexOf(grass), 1);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
}

TEST(TextureTable, UniqueName) {
    struct Case { std::vector<std::string> names; const char* unique; };
    // The lowest free number wins, so a gap is filled: with only Texture2 taken the result is
    // Texture1. Names are compared without case, but as text: Texture01 does not take the number
    // 1.
    for (const auto& [names, unique] : {Case{{}, "Texture1"}, {{"Texture1", "TEXTURE2"}, "Texture3"},
                                        {{"Texture2"}, "Texture1"}, {{"texture1", "Texture01"}, "Texture2"}}) {
        TBaseTextureTable table;
        for (const auto& n : names) table.AddTexture(2, 2, n);
        EXPECT_EQ(table.UniqueName(), unique);
    }
}

TEST(TextureTable, BaseAndFullTablesMakeTheirClass) {
    TBaseTextureTable base;
    TTextureTable full;
    // The class is chosen by the table, not by the caller, so a texture from a base table must not
    // be cast to TTextureClass.
    EXPECT_EQ(dynamic_cast<TTextureClass*>(base.AddTexture(2, 2, "a")), nullptr);
    EXPECT_NE(dynamic_cast<TTextureClass*>(full.AddTexture(2, 2, "a")), nullptr);
}

// Two loaders append textures while this thread reads them. The rule under test is that whoever
// holds the table's lock sees each texture's Pixels either empty or complete, never half built.
TEST(TextureTable, LoaderThreadsAppendWhileAnotherWalks) {
    TTextureTable table;
    constexpr int kPerThread = 300;
    std::atomic<int> done{0};
    auto loader = [&](int id) {
        for (int i = 0; i < kPerThread; ++i) {
            // Ids 1 and 2 give t1000 to t1299 and t2000 to t2299, so no name occurs twice.
            TTextureClass* t = table.AddTexture(2, 2, u"t" + platform::Utf8ToUtf16(std::to_string(id * 1000 + i)));
            // Two padded rows of 8 bytes. The walker reads Pixels only, so this buffer may be
            // filled without the lock.
            t->Bitmap.assign(16, std::uint8_t(i));
            t->DIBToRGBA();
        }
        // Raised last, so the walk goes on until the loader has added its final texture.
        ++done;
    };
    std::thread a(loader, 1), b(loader, 2);
    // Walk until both loaders finish, reading every texture's pixels.
    while (done < 2) {
        // Taken anew on each round, so the loaders get a turn in between. Count and Get are called
        // while it is held and must not block on it.
        auto lock = table.Lock();
        for (int i = 0; i < table.Count(); ++i) {
            TTextureClass* t = table.Get(i);
            EXPECT_TRUE(t->Pixels.empty() || t->Pixels.size() == 16u);
        }
    }
    a.join();
    b.join();
    EXPECT_EQ(table.Count(), 2 * kPerThread);
    EXPECT_NE(table.FindByName("T1299"), nullptr);
}

TEST(TextureUnit, InitMakesTheDefaultTableCurrentOnce) {
    InitTextureUnit();
    ASSERT_NE(DefaultTextureTable, nullptr);
    EXPECT_EQ(CurrentTextureTable, DefaultTextureTable);
    // -1 differs from 0, the GLName of a texture that was never uploaded, so the cache matches no
    // texture at the start.
    EXPECT_EQ(LastBoundTexture, -1);
    TBaseTextureTable* first = DefaultTextureTable;
    // A second call must keep the existing table; a new one would lose its textures and leave old
    // pointers to it dangling.
    InitTextureUnit();
    EXPECT_EQ(DefaultTextureTable, first);
    // Both pointers are cleared, so CurrentTextureTable is not left pointing at a table that is
    // gone.
    DoneTextureUnit();
    EXPECT_EQ(DefaultTextureTable, nullptr);
    EXPECT_EQ(CurrentTextureTable, nullptr);
}

}  // namespace
}  // namespace vn3d

// The texture palette in the main window: the swatches the engine's overlays
// use, thumbnails and their layout, dropped files and alpha masks, the popup
// menu's commands (new, rename, paste, export, edit in the paint program and
// reloading the edited file), thumbnail drags, and the texture attribute
// dialog. Modal prompts are answered by the scripted prompts, the palette's
// own dialogs from the event loop.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QEventLoop>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/tests/editor_test_support.h"
#include "editor/texture_dialogs.h"
#include "editor/texture_palette.h"
#include "engine/drawing_geometry.h"
#include "engine/model_editing.h"
#include "engine/qt/unicode_edit.h"
#include "platform/binary_io.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using platform::PromptResult;
using platform::ScriptedUiPrompts;

// A picture file of one colour.
QString WriteBmp(const QTemporaryDir& dir, const QString& name, int w, int h, QColor colour) {
    // The format is always BMP whatever the name says, so "Notes.txt" holds a good picture under a
    // wrong extension. The check is an EXPECT because ASSERT can't be used in a function that
    // returns a value.
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "BMP")) << path.toStdString();
    return path;
}

// A raw image file: {width, height, 0} and the RGBA pixels.
QString WriteImg(const QTemporaryDir& dir, const QString& name, int w, int h, std::uint8_t r, std::uint8_t g,
                 std::uint8_t b) {
    // The header is three 32-bit numbers, 12 bytes, followed by 4 bytes a pixel: a 2 x 2 image
    // takes 12 + 16 = 28 bytes.
    platform::BinaryWriter out;
    out.i32(w);
    out.i32(h);
    out.i32(0);
    for (int i = 0; i < w * h; ++i) {
        out.u8(r);
        out.u8(g);
        out.u8(b);
        out.u8(255);
    }
    const QString path = dir.filePath(name);
    // The stream closes when the function returns, so the caller gets the path of a complete file.
    std::ofstream f(std::filesystem::path(path.toStdString()), std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data().data()), static_cast<std::streamsize>(out.size()));
    return path;
}

// Runs the event loop until the watcher reports a changed file; false when
// none came within the guard time.
bool WaitForFileChange(QFileSystemWatcher* watcher) {
    QEventLoop loop;
    bool changed = false;
    // The loop is the receiver, so the connection ends with it and the lambda can't run later on
    // locals that are gone. Direct slots run in the order they were connected, so earlier handlers
    // of this signal have finished when the loop quits.
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, &loop, [&] {
        changed = true;
        loop.quit();
    });
    // Guard of ten seconds. Either the signal or this timer ends the loop, and the flag tells
    // which.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return changed;
}

// The RGBA of a texture's pixel (x, y from the bottom row).
std::array<int, 4> PixelOf(const vn3d::TBaseTextureClass* t, int x, int y) {
    // Four bytes a pixel, rows one after another. In an 8 x 4 texture the pixel (7, 3) starts at
    // (3 * 8 + 7) * 4 = 124, the last four of 128 bytes. Nothing checks the range, so tests assert
    // the size of Pixels first where it is in doubt.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(t->Width) + x) * 4;
    return {t->Pixels[i], t->Pixels[i + 1], t->Pixels[i + 2], t->Pixels[i + 3]};
}

// Fixture with a real main window and its palette. Prompts are scripted, and the paint program is
// replaced by a function that notes the path it is given, so a test can play the user and then
// look at the table, the thumbnails and the recorded boxes.
class TexturePaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InitEditorTestEngine();
        // Comes before the main form is built, since the form's palette window is looked up right
        // after its construction.
        InitTexturePaletteUnit();
        TMainFormOptions options;
        options.EnableView = false;
        form = std::make_unique<TMainForm>(options);
        // The cast gives null when the window is of another class. A failed ASSERT in SetUp keeps
        // the test body from running on a null palette.
        palette = qobject_cast<TTextureForm*>(form->TexturePalette->PaletteWindow());
        ASSERT_TRUE(palette);
        // Returns true as though the program had started. Tests that edit then write the file
        // themselves.
        palette->StartPaintProgram = [this](const QString& path) {
            painted << path;
            return true;
        };
    }
    void TearDown() override {
        // The form goes first, while the globals, the prompts and the temporary folder still
        // exist. From here on palette dangles. A test may already have reset the form; a second
        // reset does nothing.
        form.reset();
        CreateTexturePaletteUnit = nullptr;
        ResetEditorGlobals();
    }
    vn3d::TTextureTable* Table() { return palette->Table(); }
    // The middle of a thumbnail, in global coordinates.
    QPoint On(const TMyImage* image) { return image->mapToGlobal(image->rect().center()); }
    // A point of the palette with no thumbnail.
    QPoint Off() { return palette->ThumbnailPanel->mapToGlobal(QPoint(2, 2)); }
    // Finds a thumbnail by the name it shows and returns null when there is none, which some tests
    // use to prove that nothing was added.
    TMyImage* Thumbnail(const QString& hint) {
        for (TMyImage* image : palette->Thumbnails())
            if (image->Hint() == hint) return image;
        return nullptr;
    }
    // Message boxes alone; save prompts are recorded under another kind and don't disturb the
    // counts.
    std::vector<ScriptedUiPrompts::Asked> Boxes() const { return prompts.AskedOf(ScriptedUiPrompts::Kind::Message); }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
    // Not owned: the window belongs to the form and dies with it.
    TTextureForm* palette = nullptr;
    QStringList painted;
    ScriptedUiPrompts prompts;
    // Declared after prompts so that it is destroyed before them.
    platform::ScopedPrompts scoped{prompts};
};

// ============================================================================
// Start-up
// ============================================================================

TEST_F(TexturePaletteTest, SwatchesAreTheFirstSevenTexturesOfTheCurrentTable) {
    ASSERT_EQ(vn3d::CurrentTextureTable, Table());
    // The texture's colour and the thumbnail's background are listed apart because they differ for
    // two swatches: Green is 255 in the texture but 128 in the widget, and Purple likewise.
    struct Swatch {
        const char* name;
        std::array<int, 4> rgba;
        QColor thumbnail;
    };
    const Swatch swatches[7] = {{"Black", {0, 0, 0, 255}, QColor(0, 0, 0)},
                                {"White", {255, 255, 255, 255}, QColor(255, 255, 255)},
                                {"Red", {255, 0, 0, 255}, QColor(255, 0, 0)},
                                {"Green", {0, 255, 0, 255}, QColor(0, 128, 0)},
                                {"Blue", {0, 0, 255, 255}, QColor(0, 0, 255)},
                                {"Purple", {255, 0, 255, 255}, QColor(128, 0, 128)},
                                {"Yellow", {255, 255, 0, 255}, QColor(255, 255, 0)}};
    ASSERT_EQ(Table()->Count(), 7);
    ASSERT_EQ(palette->Thumbnails().size(), 7u);
    for (int i = 0; i < 7; ++i) {
        const vn3d::TTextureClass* t = Table()->Get(i);
        EXPECT_EQ(QString::fromStdU16String(t->Name), swatches[i].name);
        EXPECT_EQ(t->Width, 4);
        EXPECT_EQ(t->Height, 4);
        // 4 x 4 pixels of 4 bytes. An ASSERT, because PixelOf below reads without a range check.
        ASSERT_EQ(t->Pixels.size(), 64u) << swatches[i].name;
        // Walks all 16 pixels row by row: p = 7 is x = 3, y = 1.
        for (int p = 0; p < 16; ++p) EXPECT_EQ(PixelOf(t, p % 4, p / 4), swatches[i].rgba) << swatches[i].name;
        const TMyImage* image = palette->Thumbnails()[static_cast<std::size_t>(i)];
        EXPECT_EQ(image->Texture, t);
        EXPECT_EQ(image->Hint(), swatches[i].name);
        // The widget's background takes the thumbnail colour, while the picture drawn on it takes
        // the texture's.
        EXPECT_EQ(image->palette().color(QPalette::Window), swatches[i].thumbnail) << swatches[i].name;
        EXPECT_EQ(image->Picture().pixelColor(0, 0),
                  QColor(swatches[i].rgba[0], swatches[i].rgba[1], swatches[i].rgba[2]));
    }
    // The overlays draw with positions 2, 3 and 6; a new bone takes 6.
    EXPECT_EQ(Table()->Get(vn3d::kWireTexturePosition)->Name, u"Red");
    EXPECT_EQ(Table()->Get(vn3d::kDummyTexturePosition)->Name, u"Green");
    EXPECT_EQ(Table()->Get(vn3d::kBoneTexturePosition)->Name, u"Yellow");
    // Bones and dummies are given their texture by position from the current table, so moving a
    // swatch would change how new ones look.
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TElementRecord* bone = vn3d::InsertBone(model.get(), nullptr, 0.1f, 0.1f);
    ASSERT_TRUE(bone);
    EXPECT_EQ(bone->Texture, Table()->Get(vn3d::kBoneTexturePosition));
    EXPECT_EQ(vn3d::InsertDummy(model.get(), 0, 0)->Texture, Table()->Get(vn3d::kDummyTexturePosition));
}

TEST_F(TexturePaletteTest, ClosingGivesBackTheTableAndRemovesTheTemporaryFolder) {
    // Read now, because the palette no longer exists after the form is reset.
    const QString folder = palette->Folder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("Van"));
    const QString parent = QFileInfo(folder).absolutePath();
    EXPECT_EQ(QFileInfo(parent).fileName(), "Vantor");
    // Editing puts a file into the folder, so closing has to remove a folder that isn't empty.
    palette->ChosenThumbnail = palette->Thumbnails()[0];
    palette->miEditClick();
    form.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Only the palette's own subfolder goes; the "Vantor" folder above it stays.
    EXPECT_TRUE(QFileInfo(parent).isDir());
    // The current table must not be left pointing at the one that went with the palette, so the
    // default table takes its place.
    EXPECT_EQ(vn3d::CurrentTextureTable, vn3d::DefaultTextureTable);
}

TEST_F(TexturePaletteTest, ThumbnailsFillRowsOfTheFormsWidth) {
    // 210 pixels hold five thumbnails a row from x = 8.
    const QPoint expected[7] = {{8, 8}, {48, 8}, {88, 8}, {128, 8}, {168, 8}, {8, 48}, {48, 48}};
    // Thumbnails are 40 pixels wide and touch. The fifth ends at 168 + 40 = 208, inside 210; a
    // sixth would end at 248, so it starts the next row at x = 8, y = 48.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(palette->Thumbnails()[static_cast<std::size_t>(i)]->geometry(), QRect(expected[i], QSize(40, 40)))
            << "thumbnail " << i;
    }
    // The place for an eighth: two are already in the second row, so x = 8 + 2 * 40 = 88.
    EXPECT_EQ(palette->NextThumbnailPos, QPoint(88, 48));
}

TEST(TextureNames, ComeFromTheFileNameCutToThirtyNineCharacters) {
    // Lengths around the limit: 39 characters pass unchanged, while 40 and 50 are cut to 38 plus
    // "~", which is 39 again.
    const QString fifty(50, 'a');
    const QString thirtyNine(39, 'b');
    const QString forty(40, 'c');
    struct Case {
        QString path;
        QString name;
    };
    // Backslashes and slashes both end a folder name. Just the last dot starts the extension, so
    // "wood.grain" keeps its dot, and a dot in a folder name cuts nothing.
    const Case cases[] = {{"C:\\Textures\\Stone.bmp", "Stone"},
                          {"/home/me/wood.grain.JPG", "wood.grain"},
                          {"/tmp/a.b/wall", "wall"},
                          {"plain", "plain"},
                          {"/x/" + fifty + ".bmp", QString(38, 'a') + "~"},
                          {"/x/" + thirtyNine + ".img", thirtyNine},
                          {"/x/" + forty + ".img", QString(38, 'c') + "~"}};
    for (const Case& c : cases)
        EXPECT_EQ(TTextureForm::TextureNameFromFile(c.path), c.name) << c.path.toStdString();
}

// ============================================================================
// Drops
// ============================================================================

TEST_F(TexturePaletteTest, DroppedFilesBecomeTexturesWithThumbnails) {
    const QString bmp = WriteBmp(dir, "Brick.bmp", 8, 4, QColor(10, 20, 30));
    // The upper-case extension is deliberate: the file must still be taken as a raw image.
    const QString img = WriteImg(dir, "Sky.IMG", 2, 2, 1, 2, 3);
    palette->cbTile->setChecked(false);
    // Dropped off the thumbnails, so no question about an alpha mask comes up.
    palette->DropFiles({bmp, img}, Off());
    ASSERT_EQ(Table()->Count(), 9);
    TMyImage* brick = Thumbnail("Brick");
    ASSERT_TRUE(brick);
    // New textures go behind the seven swatches in the order of the drop, so the first file gets
    // position 7.
    EXPECT_EQ(brick->Texture, Table()->Get(7));
    EXPECT_EQ(brick->Texture->Width, 8);
    // The last column of the top row, a pixel that would be missed if width and height were mixed
    // up. The BMP has no alpha and comes in opaque.
    EXPECT_EQ(PixelOf(brick->Texture, 7, 3), (std::array<int, 4>{10, 20, 30, 255}));
    // Without "&Tile" the texture is clamped.
    EXPECT_EQ(brick->Texture->WrapMode, 10496);
    ASSERT_TRUE(Thumbnail("Sky"));
    EXPECT_EQ(Thumbnail("Sky")->Picture().pixelColor(0, 0), QColor(1, 2, 3));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Table()->Changed.load(), 1);
}

TEST_F(TexturePaletteTest, PicturesThatDoNotLoadAreNamedWithTheReasonOverTheEditorsWindow) {
    // A picture without read permission, a folder and a link to itself
    // cannot be opened: the box gives the system's reason. A picture the
    // loader reads and refuses gives the loader's own message.
    const QString locked = WriteBmp(dir, "Locked.bmp", 4, 4, Qt::red);
    // Takes away every permission, so opening the file fails although it exists.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.bmp"));
    const QString loop = dir.filePath("Loop.bmp");
    ASSERT_TRUE(QFile::link(loop, loop));
    struct Case {
        QString file;
        const char* reason;
        // Dropped on the main window (its view) rather than on the palette.
        bool onTheView;
    };
    // The last two are good BMP files. One is refused for its width of 100, the other for its
    // extension, whatever it contains.
    const Case cases[] = {{locked, "Permission denied.", true},
                          {dir.filePath("Missing.bmp"), "The file does not exist.", true},
                          {dir.filePath("Folder.bmp"), "It is a folder, not a file.", false},
                          {loop, "Too many levels of symbolic links.", false},
                          {WriteBmp(dir, "Wide.bmp", 100, 64, Qt::red), "Bad Size! Use power of 2", true},
                          {WriteBmp(dir, "Notes.txt", 8, 8, Qt::red), "File type not supported", false}};
    // Starts at the seven swatches and goes up by one in each round, because a file that fails
    // still leaves its texture in the table.
    int count = Table()->Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        prompts.ClearAsked();
        {
            // Root reads every file; the palette is run as a user would.
            testing::TNoPermissionOverride asAUser;
            // Both ways in must give the same box: the main window hands picture files on to the
            // palette.
            if (c.onTheView) form->DropFiles({c.file}, Off());
            else palette->DropFiles({c.file}, Off());
        }
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].Text, "Cannot open " + c.file + "\r" + c.reason);
        EXPECT_EQ(Boxes()[0].Caption, "Error");
        EXPECT_EQ(Boxes()[0].Icon, platform::PromptIcon::Error);
        EXPECT_EQ(Boxes()[0].Buttons, platform::PromptButtons::Ok);
        // Over the editor's window, wherever the palette is.
        EXPECT_EQ(Boxes()[0].Owner, form.get());
        // The texture stays in the table without a thumbnail.
        EXPECT_EQ(Table()->Count(), ++count);
        EXPECT_EQ(palette->Thumbnails().size(), 7u);
    }
    // A mask that does not load is named the same way; the target keeps
    // its alpha.
    prompts.ClearAsked();
    // Answers the question whether the file is a mask. The error box that follows is therefore the
    // second one recorded.
    prompts.QueueMessageAnswer(PromptResult::Yes);
    TMyImage* red = Thumbnail("Red");
    palette->DropFiles({dir.filePath("Missing.bmp")}, On(red));
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].Owner, form.get());
    EXPECT_EQ(Boxes()[1].Text, "Cannot open " + dir.filePath("Missing.bmp") + "\rThe file does not exist.");
    EXPECT_EQ(Boxes()[1].Owner, form.get());
    // The swatch started opaque, so 255 means that the failed mask changed nothing.
    EXPECT_EQ(PixelOf(red->Texture, 0, 0)[3], 255);
}

TEST_F(TexturePaletteTest, DropOnAThumbnailAsksWhetherTheFirstFileIsItsAlphaMask) {
    // The three components differ so that the mean, 180 / 3 = 60, can't be confused with any one
    // of them.
    const QString grey = WriteImg(dir, "Grey.img", 2, 2, 30, 60, 90);
    const QString other = WriteImg(dir, "Other.img", 2, 2, 0, 0, 0);
    TMyImage* white = Thumbnail("White");
    ASSERT_TRUE(white);
    // What one answer should do: how many textures the table gains and the alpha of the target's
    // first pixel afterwards.
    struct Case {
        PromptResult answer;
        int added;
        int alpha;
    };
    // Yes: only the first file, as the mask (loaded into the table too);
    // No: both become textures; Cancel: nothing.
    for (auto [answer, added, alpha] : {Case{PromptResult::Cancel, 0, 255}, {PromptResult::No, 2, 255},
                                         {PromptResult::Yes, 1, 60}}) {
        prompts.ClearAsked();
        prompts.QueueMessageAnswer(answer);
        // Read anew in each round because the table keeps what earlier rounds added: it holds 7
        // textures before Cancel, 7 before No and 9 before Yes.
        const int before = Table()->Count();
        const std::size_t thumbnails = palette->Thumbnails().size();
        palette->DropFiles({grey, other}, On(white));
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].Text, "Use dropped file as Alpha Mask?");
        EXPECT_EQ(Boxes()[0].Buttons, platform::PromptButtons::YesNoCancel);
        EXPECT_EQ(Table()->Count(), before + added);
        // The mask enters the table but gets no thumbnail, so the two counts part ways for Yes.
        EXPECT_EQ(palette->Thumbnails().size(), thumbnails + (answer == PromptResult::No ? 2 : 0));
        // The mask's brightness (30 + 60 + 90) / 3 became the alpha of the
        // first four pixels; the rest of the 4 x 4 target keeps its alpha.
        EXPECT_EQ(PixelOf(white->Texture, 0, 0)[3], alpha);
        // The mask is laid over the pixels in sequence, not by coordinates. Its four values go to
        // (0, 0) to (3, 0), while (1, 1) is the sixth pixel; matched by position it would have
        // become 60.
        EXPECT_EQ(PixelOf(white->Texture, 1, 1)[3], 255);
        // A mask replaces the alpha and leaves the colour alone.
        EXPECT_EQ(PixelOf(white->Texture, 0, 0)[0], 255);
    }
    // Yes is the last round, so the texture whose alpha was just replaced is marked to be uploaded
    // again.
    EXPECT_EQ(white->Texture->ReUpload, 1);
}

TEST_F(TexturePaletteTest, MaskLargerThanItsTargetChangesOnlyTheTargetsPixels) {
    // 256 mask pixels for a target of 16. The brightness is (3 + 6 + 9) / 3 = 6.
    const QString big = WriteImg(dir, "Big.img", 16, 16, 3, 6, 9);
    TMyImage* red = Thumbnail("Red");
    prompts.QueueMessageAnswer(PromptResult::Yes);
    palette->DropFiles({big}, On(red));
    // The target keeps its 64 bytes: the mask neither resizes it nor writes past its end.
    ASSERT_EQ(red->Texture->Pixels.size(), 64u);
    for (int p = 0; p < 16; ++p) EXPECT_EQ(PixelOf(red->Texture, p % 4, p / 4), (std::array<int, 4>{255, 0, 0, 6}));
}

TEST_F(TexturePaletteTest, TransparencyColourThatIsNoComponentStopsTheDrop) {
    const QString bmp = WriteBmp(dir, "Leaf.bmp", 4, 4, Qt::green);
    // With this on, a drop reads the three colour edits first, and a bad one stops it before any
    // file is loaded.
    palette->cbUseTransparency->setChecked(true);
    struct Case {
        QStringList rgb;
        QString box;
    };
    const QString takes = " takes a whole number from 0 to 255.";
    // One bad component in each case, so the box must name that very field. "2.5" is refused as no
    // integer, not rounded.
    const Case cases[] = {{{"12", "x", "56"}, "'x' is not a valid integer value\rTransparency G" + takes},
                          {{"300", "34", "56"}, "'300' is out of range\rTransparency R" + takes},
                          {{"12", "34", "-1"}, "'-1' is out of range\rTransparency B" + takes},
                          {{"12", "34", "2.5"}, "'2.5' is not a valid integer value\rTransparency B" + takes}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb.join(' ').toStdString());
        prompts.ClearAsked();
        palette->eR->setText(c.rgb[0]);
        palette->eG->setText(c.rgb[1]);
        palette->eB->setText(c.rgb[2]);
        palette->DropFiles({bmp}, Off());
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].Text, c.box);
        EXPECT_EQ(Boxes()[0].Owner, form.get());
        // Nothing was dropped and nothing taken; the edits keep the texts.
        EXPECT_EQ(Table()->Count(), 7);
        // In three of the cases R holds a good 12 and still isn't taken: the three components are
        // accepted together or not at all.
        EXPECT_EQ(palette->TransparencyR, 0);
        EXPECT_EQ((QStringList{palette->eR->text(), palette->eG->text(), palette->eB->text()}), c.rgb);
    }
    // 0 and 255 are the ends of the range, and both are allowed.
    palette->eR->setText("0");
    palette->eG->setText("34");
    palette->eB->setText("255");
    palette->DropFiles({bmp}, Off());
    EXPECT_EQ(Table()->Count(), 8);
    EXPECT_EQ(palette->TransparencyR, 0);
    EXPECT_EQ(palette->TransparencyG, 34);
    EXPECT_EQ(palette->TransparencyB, 255);
}

TEST_F(TexturePaletteTest, PictureFilesDroppedOnTheMainWindowGoToThePalette) {
    const QString bmp = WriteBmp(dir, "Floor.bmp", 4, 4, Qt::blue);
    form->DropFiles({bmp}, Off());
    EXPECT_TRUE(Thumbnail("Floor"));
    // The picture went to the palette and was not opened as a model.
    EXPECT_FALSE(form->Model());
}

// ============================================================================
// Popup menu
// ============================================================================

TEST_F(TexturePaletteTest, PopupChoosesTheThumbnailUnderTheCursor) {
    // The clipboard outlives a single test, so a picture left by another one could enable Paste
    // here.
    QGuiApplication::clipboard()->clear();
    palette->TexturesPopupMenuPopup(Off());
    EXPECT_EQ(palette->ChosenThumbnail, nullptr);
    EXPECT_FALSE(palette->miEdit->isEnabled());
    EXPECT_FALSE(palette->miRename->isEnabled());
    EXPECT_FALSE(palette->miPaste->isEnabled());
    EXPECT_TRUE(palette->miNew->isEnabled());
    QImage picture(4, 4, QImage::Format_RGB888);
    picture.fill(Qt::red);
    // Gives Paste something to take, so the second popup can enable it.
    QGuiApplication::clipboard()->setImage(picture);
    TMyImage* blue = Thumbnail("Blue");
    // The popup picks the thumbnail from the cursor position it is given. The menu commands then
    // act on ChosenThumbnail, which is why other tests open the popup first.
    palette->TexturesPopupMenuPopup(On(blue));
    EXPECT_EQ(palette->ChosenThumbnail, blue);
    EXPECT_TRUE(palette->miEdit->isEnabled());
    EXPECT_TRUE(palette->miRename->isEnabled());
    EXPECT_TRUE(palette->miPaste->isEnabled());
}

TEST_F(TexturePaletteTest, PasteTakesPicturesWithOneSideAPowerOfTwo) {
    // 64 x 48: top rows red, bottom row blue.
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::red);
    // Row 47 is the bottom of the picture. One blue row is enough to show whether the rows get
    // turned over.
    for (int x = 0; x < 64; ++x) picture.setPixelColor(x, 47, Qt::blue);
    QGuiApplication::clipboard()->setImage(picture);
    palette->miPasteClick();
    ASSERT_TRUE(Boxes().empty());
    // A pasted picture has no file name, so it gets a numbered one.
    TMyImage* pasted = Thumbnail("Texture1");
    ASSERT_TRUE(pasted);
    vn3d::TBaseTextureClass* t = pasted->Texture;
    EXPECT_EQ(t->Width, 64);
    EXPECT_EQ(t->Height, 48);
    // 12288 bytes: the clipboard picture has three bytes a pixel, the texture four.
    ASSERT_EQ(t->Pixels.size(), 64u * 48 * 4);
    // Rows run bottom-up: the picture's last row is the first.
    EXPECT_EQ(PixelOf(t, 5, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(PixelOf(t, 5, 47), (std::array<int, 4>{255, 0, 0, 255}));

    // Neither side is a power of two, so this is refused, whereas 64 x 48 above was taken for its
    // 64.
    QImage square(48, 48, QImage::Format_RGB888);
    square.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(square);
    palette->miPasteClick();
    QGuiApplication::clipboard()->clear();
    // An empty clipboard is answered with the same box as a wrong size, which makes the second of
    // the two.
    palette->miPasteClick();
    ASSERT_EQ(Boxes().size(), 2u);
    for (const auto& box : Boxes()) EXPECT_EQ(box.Text, "Bad Size! Use power of 2");
    EXPECT_FALSE(Thumbnail("Texture2"));
}

TEST_F(TexturePaletteTest, NewMakesABlankTextureOfTheChosenSize) {
    testing::AnswerNextDialog<TNewTextureForm>([](TNewTextureForm* f) {
        EXPECT_EQ(f->windowTitle(), "New Texture");
        EXPECT_EQ(f->eName->text(), "Texture1");
        EXPECT_EQ(f->cbWidth->currentText(), "16");
        // An ASSERT in the callback leaves just the callback, not the test, so the clicks below
        // would then be skipped.
        ASSERT_EQ(f->cbHeight->count(), 9);
        // The offered sizes are not all powers of two.
        EXPECT_EQ(f->cbHeight->itemText(3), "96");
        f->eName->setText("Canvas");
        // Index 2 is 64. The height stays at its first choice of 16, so a swap of the two would
        // show.
        f->cbWidth->setCurrentIndex(2);
        f->bOk->click();
    });
    palette->miNewClick();
    TMyImage* canvas = Thumbnail("Canvas");
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->Texture->Width, 64);
    EXPECT_EQ(canvas->Texture->Height, 16);
    // A new texture has a size but no pixel data yet. Its thumbnail is painted white at that size,
    // so code that uses Pixels has to check HasPixels first.
    EXPECT_FALSE(canvas->Texture->HasPixels());
    EXPECT_EQ(canvas->Picture().size(), QSize(64, 16));
    EXPECT_EQ(canvas->Picture().pixelColor(3, 3), QColor(Qt::white));
    // Cancel adds nothing.
    testing::AnswerNextDialog<TNewTextureForm>([](TNewTextureForm* f) { f->bCancel->click(); });
    palette->miNewClick();
    // Seven swatches and Canvas; the cancelled dialog added none.
    EXPECT_EQ(Table()->Count(), 8);
}

TEST_F(TexturePaletteTest, RenameGivesThumbnailAndTextureTheNewName) {
    TMyImage* purple = Thumbnail("Purple");
    // Sets the thumbnail that miRenameClick works on.
    palette->TexturesPopupMenuPopup(On(purple));
    testing::AnswerNextDialog<TTextureRenameForm>([](TTextureRenameForm* f) {
        EXPECT_EQ(f->windowTitle(), "Rename Texture");
        EXPECT_EQ(f->eName->GetText(), u"Purple");
        // Letters outside ASCII, to show that the name goes through the dialog and into the
        // texture unharmed.
        f->eName->SetText(u"Violet Dusk \u00e9t\u00e9");
        f->bOk->click();
    });
    palette->miRenameClick();
    // The name is kept twice, as the thumbnail's hint and in the texture, and both must change
    // together.
    EXPECT_EQ(purple->Hint(), QString::fromStdU16String(u"Violet Dusk \u00e9t\u00e9"));
    EXPECT_EQ(purple->Texture->Name, u"Violet Dusk \u00e9t\u00e9");
    testing::AnswerNextDialog<TTextureRenameForm>([](TTextureRenameForm* f) {
        f->eName->SetText(u"Ignored");
        f->bCancel->click();
    });
    // No popup in between: the chosen thumbnail is still Purple.
    palette->miRenameClick();
    EXPECT_EQ(purple->Texture->Name, u"Violet Dusk \u00e9t\u00e9");
}

TEST_F(TexturePaletteTest, ExportWritesTheRawImage) {
    palette->TexturesPopupMenuPopup(On(Thumbnail("Green")));
    const QString file = dir.filePath("green.img");
    // Stands in for the file the user would pick; without a path the export has nowhere to write.
    prompts.QueueSaveAnswer(file);
    palette->miExportClick();
    const auto asked = prompts.AskedOf(ScriptedUiPrompts::Kind::Save);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].File.Title, "Save");
    ASSERT_EQ(asked[0].File.Filters.size(), 1u);
    EXPECT_EQ(asked[0].File.Filters[0].Description, "Raw Image Data");
    EXPECT_EQ(asked[0].File.Filters[0].Pattern, "*.img");
    EXPECT_EQ(asked[0].File.DefaultExtension, "img");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The same layout as WriteImg: three 32-bit numbers, then 4 x 4 pixels of 4 bytes.
    ASSERT_EQ(bytes.size(), 12 + 64);
    platform::BinaryReader r(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    EXPECT_EQ(r.i32(), 4);
    EXPECT_EQ(r.i32(), 4);
    EXPECT_EQ(r.i32(), 0);
    // The first pixel of Green: red is 0 and green 255, which also fixes the order of the
    // components.
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.u8(), 255);
    // Without a chosen thumbnail nothing is asked.
    palette->TexturesPopupMenuPopup(Off());
    palette->miExportClick();
    // Still the one prompt from the export above.
    EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Save).size(), 1u);
}

// ============================================================================
// Editing in the paint program
// ============================================================================

TEST_F(TexturePaletteTest, EditedFileReloadsOncePerSave) {
    TMyImage* black = Thumbnail("Black");
    int conversions = 0;
    // Counts how often pixels are loaded into the texture, which is how the test sees a reload
    // that leaves the picture looking the same.
    black->Texture->PixelCallback = [&conversions](vn3d::TTextureClass*, std::uint8_t*, std::int32_t) {
        ++conversions;
    };
    palette->TexturesPopupMenuPopup(On(black));
    // Writes the texture as a BMP into the palette's folder, notes the path in EditFile and starts
    // the paint program with it.
    palette->miEditClick();
    const QString path = palette->Folder() + "/Black.bmp";
    EXPECT_EQ(black->EditFile, path);
    ASSERT_EQ(painted, QStringList{path});
    EXPECT_TRUE(QFileInfo::exists(path));
    // The palette's own save reloads nothing.
    palette->TextureFolderChanged();
    // Writing the file for the paint program also changes the folder; taking that for an edit
    // would reload the texture at once.
    EXPECT_EQ(conversions, 0);

    // The paint program saves a 4 x 4 blue picture, then an 8 x 8 red one.
    const auto later = std::filesystem::last_write_time(std::filesystem::path(path.toStdString()));
    int save = 0;
    for (QColor colour : {QColor(Qt::blue), QColor(Qt::red)}) {
        ++save;
        // 4 x 4 in the first round and 8 x 8 in the second, so the reload must take over a new
        // size as well as new colours.
        QImage edited(4 * save, 4 * save, QImage::Format_RGB888);
        edited.fill(colour);
        ASSERT_TRUE(edited.save(path, "BMP"));
        // Two saves can fall within one tick of the file system's clock. Setting the time one and
        // then two seconds ahead makes each save look newer than the last.
        std::filesystem::last_write_time(std::filesystem::path(path.toStdString()),
                                         later + std::chrono::seconds(save));
        palette->TextureFolderChanged();
        // The second call finds the same write time and must not load again, so the count goes up
        // by one per save, not per call.
        palette->TextureFolderChanged();
        EXPECT_EQ(conversions, save);
        EXPECT_EQ(black->Texture->Width, 4 * save);
        // Blue and red both have no green, so the fixed 0 fits the two rounds.
        EXPECT_EQ(PixelOf(black->Texture, 0, 0), (std::array<int, 4>{colour.red(), 0, colour.blue(), 255}));
        EXPECT_EQ(black->Picture().pixelColor(1, 1), colour);
    }
    // A file that cannot be read is not reloaded.
    QFile::remove(path);
    palette->TextureFolderChanged();
    // Two saves, two loads: the removed file adds none, and the texture keeps its last picture.
    EXPECT_EQ(conversions, 2);
}

TEST_F(TexturePaletteTest, DoubleClickOnASwatchEditsThatSwatch) {
    TMyImage* yellow = Thumbnail("Yellow");
    // Another thumbnail is chosen first, so the test fails if the double click edits the chosen
    // one and not its own.
    palette->ChosenThumbnail = Thumbnail("Red");
    // Calling an empty callback would throw, so it is checked first.
    ASSERT_TRUE(yellow->OnDoubleClick);
    yellow->OnDoubleClick(yellow);
    EXPECT_EQ(painted, QStringList{palette->Folder() + "/Yellow.bmp"});
}

TEST_F(TexturePaletteTest, EditFileNamesStayInsideThePalettesFolder) {
    TMyImage* white = Thumbnail("White");
    // The file name for editing is made from the hint, which a user can change to any text, path
    // separators included.
    white->SetHint("../../escape");
    palette->ChosenThumbnail = white;
    palette->miEditClick();
    ASSERT_EQ(painted.size(), 1);
    // Compares the folder alone; which name the file gets is left open.
    EXPECT_EQ(QFileInfo(painted[0]).absolutePath(), QFileInfo(palette->Folder()).absoluteFilePath());
}

TEST_F(TexturePaletteTest, WatcherPicksUpAFileWrittenInPlace) {
    TMyImage* green = Thumbnail("Green");
    palette->ChosenThumbnail = green;
    palette->miEditClick();
    const QString path = green->EditFile;
    // The watcher has to know the file itself, since its fileChanged signal is what the wait below
    // listens for.
    ASSERT_TRUE(palette->Watcher->files().contains(path));
    // Written in place, as a paint program saving over its file does.
    {
        // ReadWrite opens the existing file without replacing it, so the watch on it stays in
        // place. The block closes the file before the time is set below; a later flush would
        // change the time again.
        QImage edited(8, 8, QImage::Format_RGB888);
        edited.fill(Qt::magenta);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(edited.save(&f, "BMP"));
    }
    // Two seconds past the time noted when editing began, so the file counts as changed however
    // coarse the clock is.
    std::filesystem::last_write_time(std::filesystem::path(path.toStdString()),
                                     *green->LastWriteTime + std::chrono::seconds(2));
    ASSERT_TRUE(WaitForFileChange(palette->Watcher));
    // Nothing here calls TextureFolderChanged: the new size can have come only through the
    // watcher.
    EXPECT_EQ(green->Texture->Width, 8);
    EXPECT_EQ(PixelOf(green->Texture, 2, 2), (std::array<int, 4>{255, 0, 255, 255}));
}

// ============================================================================
// Drags onto the view
// ============================================================================

TEST_F(TexturePaletteTest, OnlyThumbnailDragsOfThisPaletteCarryATexture) {
    TMyImage* blue = Thumbnail("Blue");
    // A drag inside the program is known by its source widget, without any data.
    EXPECT_EQ(palette->DraggedTexture(blue, nullptr), blue->Texture);
    EXPECT_EQ(palette->DraggedTexture(palette->cbTile, nullptr), nullptr);
    QMimeData data;
    data.setData(kTextureDragFormat, palette->DragData(blue));
    // With no source widget the texture is found from the data alone, which must match this
    // palette.
    EXPECT_EQ(palette->DraggedTexture(nullptr, &data), blue->Texture);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The data has three parts with colons between, the table position last; Blue is 4. One row
    // has the right shape but foreign numbers, one loses the position, and one points to 99, past
    // the seven textures. Each must give null, not a read outside the table.
    const Case foreign[] = {{"another process", "1:2:3"},
                            {"no index", palette->DragData(blue).split(':').mid(0, 2).join(':')},
                            {"index past the table", palette->DragData(blue).replace(":4", ":99")},
                            {"garbage", "\xff\x00::"}};
    for (const Case& c : foreign) {
        QMimeData other;
        other.setData(kTextureDragFormat, c.bytes);
        EXPECT_EQ(palette->DraggedTexture(nullptr, &other), nullptr) << c.what;
    }
    QMimeData files;
    // An ordinary file drag lacks the palette's own format.
    files.setUrls({QUrl::fromLocalFile("/tmp/x.bmp")});
    EXPECT_EQ(palette->DraggedTexture(nullptr, &files), nullptr);
}

// ============================================================================
// Texture attributes
// ============================================================================

class TextureAttributesTest : public TexturePaletteTest {
protected:
    // The base class goes first because it builds the form that takes the model at the end.
    void SetUp() override {
        TexturePaletteTest::SetUp();
        vn3d::TModelPtr model{vn3d::NewModel()};
        element = vn3d::testing::AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        // The dialog works on the selected element, so without this it would have nothing to edit.
        element->Selected = 1;
        // A flag the dialog doesn't show, there to prove that storing the others leaves it in
        // place.
        element->Flags = vn3d::kElementCullBack;
        element->AlphaFunc = 516;
        element->AlphaRef = 0.25f;
        element->BlendSrc = 770;
        element->BlendDst = 771;
        element->TextureOffset = {0.1f, 0, 0};
        // Moving the pointer hands over ownership but leaves the model where it is, so element
        // stays valid.
        form->EditedModel = std::move(model);
    }
    // Belongs to the form's model and must not be used once the form is gone.
    vn3d::TElementRecord* element = nullptr;
};

TEST_F(TextureAttributesTest, DialogShowsAndStoresTheElementsTextureAttributes) {
    testing::AnswerNextDialog<TTextureAttributeForm>([](TTextureAttributeForm* f) {
        EXPECT_EQ(f->windowTitle(), "Texture Attributes");
        EXPECT_EQ(f->eOffsetX->text(), "0.1");
        EXPECT_EQ(f->eScaleY->text(), "1");
        // Both boxes are off because the element's flags lack the two bits, yet the function and
        // factors below are still shown from its values.
        EXPECT_FALSE(f->cbAlphaTest->isChecked());
        EXPECT_FALSE(f->cbBlend->isChecked());
        EXPECT_EQ(f->cbAlphaFunction->currentText(), "GL_GREATER");
        EXPECT_EQ(f->cbSFactor->currentText(), "GL_SRC_ALPHA");
        EXPECT_EQ(f->cbDFactor->currentText(), "GL_ONE_MINUS_SRC_ALPHA");
        // The alpha test's reference value is the element's.
        EXPECT_EQ(f->eAlphaValue->text(), "0.25");
        f->eOffsetX->setText("0.5");
        f->eScaleZ->setText("2");
        f->cbAlphaTest->setChecked(true);
        // Typed in lower case, to be matched after upper-casing: stored as 515.
        f->cbAlphaFunction->setEditText("gl_lequal");
        f->cbBlend->setChecked(true);
        f->cbSFactor->setEditText("GL_DST_COLOR");
        // The same name in both boxes: valid as a source and stored as 774, unknown as a
        // destination, so BlendDst keeps 771.
        f->cbDFactor->setEditText("GL_DST_COLOR");
        f->eAlphaValue->setText("0.1");
        f->bOk->click();
    });
    form->miAdjustClick();
    vn3d::testing::ExpectNear(element->TextureOffset, {0.5f, 0, 0});
    vn3d::testing::ExpectNear(element->TextureScale, {1, 1, 2});
    // Upper-cased names are taken; GL_DST_COLOR is no destination factor.
    EXPECT_EQ(element->AlphaFunc, 515);
    EXPECT_EQ(element->BlendSrc, 774);
    EXPECT_EQ(element->BlendDst, 771);
    // The two checked boxes add their bits to the flags the element already had.
    EXPECT_EQ(element->Flags, vn3d::kElementAlphaTest | vn3d::kElementBlend | vn3d::kElementCullBack);
    EXPECT_FLOAT_EQ(element->AlphaRef, 0.1f);
    EXPECT_TRUE(form->Modified());
}

TEST_F(TextureAttributesTest, UnnamedValuesKeepTheComboTexts) {
    // 0 and 12345 match no name in the combos, so the dialog has no text to show for them.
    element->AlphaFunc = 0;
    element->BlendSrc = 12345;
    testing::AnswerNextDialog<TTextureAttributeForm>([](TTextureAttributeForm* f) {
        // The texts of the dialog's last use stay.
        EXPECT_EQ(f->cbAlphaFunction->currentText(), "GL_ALWAYS");
        EXPECT_EQ(f->cbSFactor->currentText(), "GL_ZERO");
        f->cbAlphaTest->setChecked(true);
        f->bOk->click();
    });
    form->miAdjustClick();
    // The alpha test was switched on, so the text the combo happened to show is stored, and
    // GL_ALWAYS is 519. Blending stayed off, and the unnamed source factor is kept as it was.
    EXPECT_EQ(element->AlphaFunc, 519);
    EXPECT_EQ(element->BlendSrc, 12345);
}

TEST_F(TextureAttributesTest, NumbersAFieldRefusesKeepTheDialogOpenWithWhatWasTyped) {
    // Index into the array of edits below: 0 to 2 are the offsets, 3 to 5 the scales, 6 the alpha
    // value.
    struct Case {
        int field;
        const char* typed;
        QString box;
    };
    const QString scale = " takes a number from -3.40282e+38 to 3.40282e+38 other than 0.";
    const Case cases[] = {{3, "wide", "'wide' is not a valid floating point value\rTexture Scale X" + scale},
                          {4, "0", "'0' is out of range\rTexture Scale Y" + scale},
                          {5, "-0", "'-0' is out of range\rTexture Scale Z" + scale},
                          {2, "nan",
                           "'nan' is not a valid floating point value\rTexture Coordinates Z takes a number from "
                           "-3.40282e+38 to 3.40282e+38."},
                          {0, "-1e39",
                           "'-1e39' is out of range\rTexture Coordinates X takes a number from -3.40282e+38 to "
                           "3.40282e+38."},
                          {6, "1.5", "'1.5' is out of range\rAlpha test value takes a number from 0 to 1."},
                          {6, "-0.01", "'-0.01' is out of range\rAlpha test value takes a number from 0 to 1."},
                          {6, "half", "'half' is not a valid floating point value\rAlpha test value takes a number "
                                      "from 0 to 1."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.ClearAsked();
        // Good values for all seven fields, then one is replaced, so the box can be about that
        // field alone.
        QStringList typed = {"0.5", "1.5", "2", "3", "4", "5", "0.5"};
        typed[c.field] = c.typed;
        const auto edits = [](TTextureAttributeForm* f) {
            return std::array<QLineEdit*, 7>{f->eOffsetX, f->eOffsetY, f->eOffsetZ,  f->eScaleX,
                                             f->eScaleY,  f->eScaleZ, f->eAlphaValue};
        };
        // The first callback fills the dialog before OK is clicked, the second reads the edits
        // afterwards. The result tells whether the dialog stayed open and what it then held.
        const auto dialog = testing::ClickOkOnNextDialog<TTextureAttributeForm>(
            [&](TTextureAttributeForm* f) {
                for (int i = 0; i < 7; ++i) edits(f)[static_cast<std::size_t>(i)]->setText(typed[i]);
                f->cbAlphaTest->setChecked(true);
            },
            [&](TTextureAttributeForm* f) {
                QStringList texts;
                for (QLineEdit* e : edits(f)) texts << e->text();
                return texts;
            });
        form->miAdjustClick();
        EXPECT_TRUE(dialog->StayedOpen);
        // The refused text is still there beside the good ones, so the user can correct it.
        EXPECT_EQ(dialog->Texts, typed);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].Text, c.box);
        // The box belongs to the open dialog, not to the main window as with the palette's boxes.
        EXPECT_EQ(Boxes()[0].Owner, dialog->Dialog);
        // The element is as it was.
        vn3d::testing::ExpectNear(element->TextureOffset, {0.1f, 0, 0});
        // The other six numbers were good and still weren't stored: one refused field holds back
        // the whole dialog, the alpha test flag included.
        vn3d::testing::ExpectNear(element->TextureScale, {1, 1, 1});
        EXPECT_EQ(element->Flags, vn3d::kElementCullBack);
        EXPECT_FLOAT_EQ(element->AlphaRef, 0.25f);
    }
}

}  // namespace
}  // namespace vantor

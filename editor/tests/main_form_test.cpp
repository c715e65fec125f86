// The main window's commands, driven through their handlers with the view
// not started (no display needed); modal prompts are answered by the
// scripted prompts, the editor's own dialogs from the event loop.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/number_text.h"
#include "editor/select_element_form.h"
#include "editor/small_dialogs.h"
#include "editor/tests/editor_test_support.h"
#include "editor/view.h"
#include "engine/animation.h"
#include "engine/cgm_file.h"
#include "engine/model_editing.h"
#include "engine/tests/cgm_fixtures.h"
#include "platform/binary_io.h"
#include "platform/paths.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using platform::PromptResult;
using platform::ScriptedUiPrompts;
using vn3d::TElementRecord;
using vn3d::TVector3;
using vn3d::testing::AddMesh;
using vn3d::testing::ExpectNear;

// What the units plugged in during a test saw.
struct TUnitLog {
    // Holds the whole list of the latest drop, since each call replaces the one before. A test
    // that expects no call has to clear it first, or it sees the files of an earlier drop.
    QStringList DroppedFiles;
    std::u16string DxfName;
    int DxfCalls = 0;
};
// Global because the DXF reader is a free function and the palette is owned by the window, so
// neither can reach the fixture. SetUp resets it, which keeps names and counts of one test out of
// the next.
TUnitLog g_units;

// A texture palette unit that records the files handed to it.
class TRecordingPalette : public TTexturePaletteUnit {
public:
    QWidget* PaletteWindow() override { return nullptr; }
    // Keeps the list as it was handed over, files that are no pictures included; the drop test
    // relies on this when it expects two names after dropping a picture together with second.cgm.
    void DropFiles(const QStringList& files, const QPoint&) override { g_units.DroppedFiles = files; }
    vn3d::TBaseTextureClass* DraggedTexture(const QDropEvent*) override { return nullptr; }
    void ExecuteTextureAttributes(vn3d::TElementRecord*) override {}
};

// A DXF reader that records the name and answers a one-element model.
vn3d::TModelPtr RecordingDxfReader(TMainForm& form, const std::u16string& name) {
    // Keeps the name as the window passed it, so that a test can see that its letter case was not
    // changed on the way: model.DXF arrives as model.DXF, although the reader is chosen by the
    // extension in lower case.
    g_units.DxfName = name;
    ++g_units.DxfCalls;
    // Stands in the log before the lines the window adds itself, so the expected log of a DXF file
    // is this line, then the polygon count, then the number of elements.
    form.AddLoadLog(QStringLiteral("Vertices: 0"));
    vn3d::TModelPtr model{vn3d::NewModel()};
    AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    return model;
}

// Makes the file or replaces its whole contents, since an output stream opened this way cuts an
// existing file to nothing first. Binary mode keeps bytes that look like line ends as they are.
void WriteBytes(const std::u16string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(std::filesystem::path(QString::fromStdU16String(name).toStdString()), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads the zoom straight from the file, past the window and the model reader: a float at offset
// 8, so in bytes 8 to 11 of the first 12. It uses EXPECT and not ASSERT, because a function that
// returns a value cannot contain gtest's ASSERT macros.
float HeaderZoom(const std::u16string& name) {
    QFile f(QString::fromStdU16String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray head = f.read(12);
    platform::BinaryReader r(head.constData(), static_cast<std::size_t>(head.size()));
    r.seek(8);
    return r.f32();
}

// Gives each test its own folders, scripted answers and, at the first call of Form, a window whose
// view is not started. Hooks, the marker file and options that matter while the window is built
// have to be in place before that call; a test that needs another window resets form or assigns
// one built with its own options.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InitEditorTestEngine();
        // Has to come before the window is built, because the window looks for the auto rig marker
        // in the program folder then. The temporary folder starts empty, so files beside the real
        // test program have no say.
        platform::SetProgramFolderForTests(std::filesystem::path(programDir.path().toStdString()));
        g_units = {};
        LoadDxfProc = nullptr;
        CreateTexturePaletteUnit = nullptr;
    }
    // The window goes first, so it is destroyed while the hooks and the globals are still as it
    // used them. After that they return to their start values, since they outlive the fixture and
    // would reach the next test.
    void TearDown() override {
        form.reset();
        LoadDxfProc = nullptr;
        CreateTexturePaletteUnit = nullptr;
        ResetEditorGlobals();
    }
    // Builds the window at the first call and again after form.reset(), which is how the loops
    // below get a fresh window for a case. If a test has assigned its own window to form, that one
    // is returned.
    TMainForm& Form() {
        if (!form) {
            TMainFormOptions options;
            options.EnableView = false;
            form = std::make_unique<TMainForm>(options);
        }
        return *form;
    }
    // A saved model with two named meshes and a bone.
    std::u16string SaveSample(const char* name = "sample.cgm") {
        vn3d::TModelPtr model{vn3d::NewModel()};
        // Element 0. Its triangle has corners at (1, 2, 3), (2, 2, 3) and (1, 3, 3) in the model;
        // many expected numbers below are worked out from these.
        TElementRecord* a = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 3});
        vn3d::SetElementName(a, u"Torso");
        // Element 1, with corners at (0, 4, 0), (0, 4, 1) and (0, 5, 0). Together with the torso
        // and the origin the model's box runs from (0, 0, 0) to (2, 5, 3).
        TElementRecord* b = AddMesh(model.get(), {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {0, 4, 0});
        vn3d::SetElementName(b, u"Head");
        // The same name gives the same path, so a second call in one test writes the sample over
        // whatever was saved there. Loops use this to start each case with the torso at (1, 2, 3)
        // on disk.
        std::u16string file = testing::TempFile(dir, name);
        EXPECT_TRUE(vn3d::SaveModelFile(file, model.get()));
        return file;
    }
    // The window owns the model, so this pointer is good until another model takes its place.
    // Tests ask again after an open, and keep an old pointer just to compare it and show that the
    // model was not replaced.
    vn3d::TModelRecord* Model() { return Form().Model(); }
    // A 3DS file of one triangle object "Box".
    std::u16string Write3dsBox(const char* name) {
        vn3d::testing::T3dsObject object;
        object.Name = "Box";
        object.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // The three numbers are indices into Vertices, so this is one triangle over the three
        // corners above.
        object.Faces = {{0, 1, 2}};
        const std::u16string file = testing::TempFile(dir, name);
        WriteBytes(file, vn3d::testing::Build3dsImage({object}));
        return file;
    }

    QTemporaryDir dir;
    QTemporaryDir programDir;
    ScriptedUiPrompts prompts;
    // Declared after prompts, which it refers to, so that it is destroyed before them: members go
    // in reverse order.
    platform::ScopedPrompts scope{prompts};
    std::unique_ptr<TMainForm> form;
};

// ============================================================================
// Opening and saving
// ============================================================================

TEST_F(MainFormTest, OpensByTheLowerCasedExtension) {
    const std::u16string cgm = SaveSample();
    Form().OpenModel(cgm);
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Form().FileName, cgm);
    // The two elements are counted, while the polygon line reads 0 for this file even though each
    // element holds a triangle.
    EXPECT_EQ(Form().LoadLog, QStringList({"Polygon Count: 0", "Elements: 2"}));
    EXPECT_FALSE(Form().Modified());

    // Without a DXF reader a DXF file opens nothing (and the open model stays).
    vn3d::TModelRecord* const first = Model();
    // SetUp left the reader hook empty, so nothing can read this file, and the open has to fail
    // without touching the model, the file name or the log of the sample.
    Form().OpenModel(testing::TempFile(dir, "model.DXF"));
    EXPECT_EQ(Model(), first);
    EXPECT_EQ(Form().FileName, cgm);
    LoadDxfProc = &RecordingDxfReader;
    // No such file is on disk. The open succeeds all the same, which shows that the name goes to
    // the reader without a look for the file first. The hook is set after the window was built, so
    // it is read at each open.
    Form().OpenModel(testing::TempFile(dir, "model.DXF"));
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(g_units.DxfCalls, 1);
    EXPECT_EQ(g_units.DxfName, testing::TempFile(dir, "model.DXF"));
    // A DXF model has no CGM file to be saved into. The empty name is what makes a later Save ask
    // for one instead of writing over the DXF file.
    EXPECT_TRUE(Form().FileName.empty());
    // The log starts anew with each model that opens: the two lines of the sample are gone, and
    // the reader's own line comes first.
    EXPECT_EQ(Form().LoadLog, QStringList({"Vertices: 0", "Polygon Count: 0", "Elements: 1"}));

    // No dot, or an extension nobody reads: no new model, the open one stays.
    for (const char* name : {"noextension", "picture.txt", "archive.cgm.zip"}) {
        Form().OpenModel(cgm);
        vn3d::TModelRecord* const open = Model();
        ASSERT_NE(open, nullptr);
        // The name archive.cgm.zip shows that the text after the last dot decides: a .cgm earlier
        // in the name does not make the file a model.
        Form().OpenModel(testing::TempFile(dir, name));
        EXPECT_EQ(Model(), open) << name;
    }
    // A damaged CGM gives no model either; the error box says so.
    WriteBytes(testing::TempFile(dir, "bad.cgm"), {5, 0, 0, 1, 2});
    prompts.ClearAsked();
    // With nothing open, a null model afterwards proves that the damaged file gave none. With the
    // sample still open the check could not tell a refused file from one that was not tried.
    Form().CloseModel();
    Form().OpenModel(testing::TempFile(dir, "bad.cgm"));
    EXPECT_EQ(Model(), nullptr);
    ASSERT_EQ(prompts.AskedPrompts().size(), 1u);
    EXPECT_EQ(prompts.AskedPrompts()[0].Text,
              "Cannot open " + dir.filePath("bad.cgm") +
                  "\rIt is not a model the editor reads: the file is damaged or is no CGM model.");
}

TEST_F(MainFormTest, AFileThatGivesNoModelIsNamedWithTheReason) {
    const QString folder = dir.filePath("folder.cgm");
    ASSERT_TRUE(QDir().mkpath(folder));
    // This file and the next one exist and can be read, so the reason reported for them has to be
    // their name and not a missing file.
    WriteBytes(testing::TempFile(dir, "notes.txt"), {'h', 'i'});
    WriteBytes(testing::TempFile(dir, "noextension"), {'h', 'i'});
    WriteBytes(testing::TempFile(dir, "bad.cgm"), {5, 0, 0, 1, 2});
    WriteBytes(testing::TempFile(dir, "bad.3ds"), {1, 2, 3});
    // A model file with a vertex that is no number; a 3DS file whose
    // vertices centring would move past the float range; a truncated one.
    {
        SaveSample("nan.cgm");
        std::ifstream in(dir.filePath("nan.cgm").toStdString(), std::ios::binary);
        vn3d::testing::TTestImage image = vn3d::testing::DecodeImage(
            std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        // The index of the vertex chunk, negative if the image has none; the check below has to
        // pass before the value may be used as an index.
        const int vertices = vn3d::testing::FindChunk(image, vn3d::ckVertices);
        ASSERT_GE(vertices, 0);
        // Replaces four bytes of the chunk's contents, from offset 4, by a float that is not a
        // number. The rest of the decoded image stays as saved, so the refusal comes from the
        // value and not from a broken layout.
        vn3d::testing::PatchF32(image.Chunks[static_cast<std::size_t>(vertices)].Payload, 4,
                                std::numeric_limits<float>::quiet_NaN());
        WriteBytes(testing::TempFile(dir, "nan.cgm"), vn3d::testing::EncodeImage(image));
    }
    // The mean of the three x values is (3e38 + 3e38 - 3e38) / 3 = 1e38. Taken from the last
    // vertex it gives -4e38, past the largest float of about 3.4e38, although the values in the
    // file are themselves in range.
    vn3d::testing::T3dsObject far{"Far", {{3e38f, 0, 0}, {3e38f, 1, 0}, {-3e38f, 0, 1}}, {}, {{0, 1, 2}}};
    WriteBytes(testing::TempFile(dir, "far.3ds"), vn3d::testing::Build3dsImage({far}));
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: two letters, four bytes and eight more letters make 14.
    const std::string junk("MM\x10\x00\x00\x00junkjunk", 14);
    WriteBytes(testing::TempFile(dir, "cut.3ds"), std::vector<std::uint8_t>(junk.begin(), junk.end()));
    struct Case {
        const char* name;
        const char* reason;
    };
    // No DXF reader is plugged in here, yet nosuch.dxf is reported as a file that does not exist:
    // the missing file is the reason given, not the missing reader.
    for (auto c : {Case{"nosuch.cgm", "The file does not exist."},
                   Case{"nosuch.dxf", "The file does not exist."},
                   Case{"folder.cgm", "It is a folder, not a file."},
                   Case{"notes.txt", "It is not a model the editor reads (.cgm, .dxf or .3ds)."},
                   Case{"noextension", "It is not a model the editor reads (.cgm, .dxf or .3ds)."},
                   Case{"bad.cgm", "It is not a model the editor reads: the file is damaged or is no CGM model."},
                   Case{"bad.3ds", "It is not a model the editor reads: the file is damaged or is no 3DS model."},
                   Case{"nan.cgm", "It is not a model the editor reads: the file is damaged or is no CGM model."},
                   Case{"far.3ds", "It is not a model the editor reads: the file is damaged or is no 3DS model."},
                   Case{"cut.3ds", "It is not a model the editor reads: the file is damaged or is no 3DS model."}}) {
        // The edit of the case before is dropped.
        Form().SetModified(false);
        prompts.ClearAsked();
        // The mark was cleared before this line, so this open has nothing to ask about. The check
        // that no box was shown keeps the count of two boxes below true for the failing open
        // alone.
        Form().OpenModel(SaveSample());
        vn3d::TModelRecord* const open = Model();
        ASSERT_NE(open, nullptr) << c.name;
        ASSERT_TRUE(prompts.AskedPrompts().empty()) << c.name;
        // The open model carries an edit that is not saved yet, which the
        // open asks about first: No goes on to the file.
        Form().SetModified(true);
        // The log, name and zoom are copied before the failing open. An open that reset them first
        // and looked at the file afterwards would pass the check of the model pointer but not
        // these.
        const QStringList log = Form().LoadLog;
        const std::u16string fileName = Form().FileName;
        const float zoom = Form().View().DisplayPanel.Zoom;
        const QString name = dir.filePath(QString::fromUtf8(c.name));
        // Answers the question about the unsaved edit with No, so the editor goes on to the file.
        // The mark must survive even so: No gives up the edit for the new model, and no new model
        // came.
        prompts.QueueMessageAnswer(PromptResult::No);
        Form().OpenModel(name.toStdU16String());
        // What was open stays open, as it was: the model, its unsaved edit,
        // its file name, its log and the view's zoom.
        EXPECT_EQ(Model(), open) << c.name;
        // Checked besides the pointer, since a failed load could keep the same record and still
        // have emptied it.
        EXPECT_EQ(Model()->Elements->Count(), 2) << c.name;
        EXPECT_TRUE(Form().Modified()) << c.name;
        EXPECT_EQ(Form().FileName, fileName) << c.name;
        EXPECT_EQ(Form().LoadLog, log) << c.name;
        EXPECT_EQ(Form().View().DisplayPanel.Zoom, zoom) << c.name;
        // Two boxes in a fixed order: the question about the edit at index 0, then the error at
        // index 1.
        const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
        ASSERT_EQ(boxes.size(), 2u) << c.name;
        EXPECT_EQ(boxes[0].Text, "This file has been modified\rSave?") << c.name;
        EXPECT_EQ(boxes[1].Text, "Cannot open " + name + "\r" + QString::fromUtf8(c.reason)) << c.name;
        EXPECT_EQ(boxes[1].Caption, "Error") << c.name;
        EXPECT_EQ(boxes[1].Icon, platform::PromptIcon::Error) << c.name;
        EXPECT_EQ(boxes[1].Buttons, platform::PromptButtons::Ok) << c.name;
    }

    // File > Open and the file named on the command line report the same way.
    Form().SetModified(false);
    prompts.ClearAsked();
    prompts.QueueOpenAnswer(dir.filePath("nosuch.cgm"));
    Form().miOpenClick();
    ASSERT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Message).size(), 1u);
    EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Message)[0].Text,
              "Cannot open " + dir.filePath("nosuch.cgm") + "\rThe file does not exist.");
    TMainFormOptions options;
    options.EnableView = false;
    options.Parameters << dir.filePath("nosuch.cgm");
    // The new window is built before the old one is destroyed. What was asked so far is cleared
    // next, so that the box counted below belongs to the command-line file.
    form = std::make_unique<TMainForm>(options);
    prompts.ClearAsked();
    // The constructor posts the open to the window and does not run it, so the file is not tried
    // before the posted events are delivered here.
    QCoreApplication::sendPostedEvents(form.get());
    EXPECT_EQ(Model(), nullptr);
    ASSERT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Message).size(), 1u);
    EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Message)[0].Text,
              "Cannot open " + dir.filePath("nosuch.cgm") + "\rThe file does not exist.");

    // The editor goes on: the next file opens as usual, without a box.
    prompts.ClearAsked();
    // The same window opens a good file after the failure, so a failed command-line file leaves
    // nothing behind that would block or question later opens.
    Form().OpenModel(SaveSample());
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Model()->Elements->Count(), 2);
    EXPECT_TRUE(prompts.AskedPrompts().empty());
}

TEST_F(MainFormTest, OpensA3dsFileAndSaveThenAsksForAName) {
    const std::u16string name = Write3dsBox("box.3DS");
    Form().OpenModel(name);
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Model()->Elements->Count(), 1);
    EXPECT_TRUE(Form().FileName.empty());

    // Save behaves as Save As: the save dialog, then a CGM file.
    const QString target = dir.filePath("saved.cgm");
    prompts.QueueSaveAnswer(target);
    // Set after the open, so the 2.5 found in the header has to be the view's zoom at the moment
    // of saving.
    Form().View().DisplayPanel.Zoom = 2.5f;
    Form().SetModified(true);
    Form().SaveModel();
    auto asked = prompts.AskedOf(ScriptedUiPrompts::Kind::Save);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].File.Title, "Save");
    EXPECT_EQ(asked[0].File.DefaultExtension, "cgm");
    ASSERT_EQ(asked[0].File.Filters.size(), 2u);
    EXPECT_EQ(asked[0].File.Filters[0].Description, "Custom Graphics Model (*.cgm)");
    EXPECT_EQ(asked[0].File.Filters[1].Pattern, "*.dxf");
    // Save takes over the chosen name. This is why the second Save below writes without a dialog,
    // and why the header is read through FileName.
    EXPECT_EQ(Form().FileName, target.toStdU16String());
    EXPECT_FALSE(Form().Modified());
    EXPECT_FLOAT_EQ(HeaderZoom(Form().FileName), 2.5f);
    vn3d::TModelPtr back = vn3d::LoadModelFile(Form().FileName);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Elements->Count(), 1);

    // Now Save writes without asking; the header takes the current zoom.
    Form().View().DisplayPanel.Zoom = 3;
    Form().SaveModel();
    // Still one dialog in total, the one of the first save; asked prompts are not cleared in
    // between, so a second question would make this 2.
    EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Save).size(), 1u);
    EXPECT_FLOAT_EQ(HeaderZoom(Form().FileName), 3.0f);
}

TEST_F(MainFormTest, SaveAsCancelledWritesNothing) {
    Form().OpenModel(SaveSample());
    Form().SetModified(true);
    // No save answer is queued, and the scripted prompts treat that as a cancelled dialog. The
    // dialog is still counted as asked.
    Form().SaveModelAs();
    EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Save).size(), 1u);
    EXPECT_TRUE(Form().Modified());
    // Without a model there is nothing to save and nothing is asked.
    Form().CloseModel();
    Form().SaveModel();
    Form().SaveModelAs();
    EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Save).size(), 1u);
}

TEST_F(MainFormTest, TheHeaderZoomIsTakenWhenLargeEnough) {
    struct Case {
        float stored, before, after;
    };
    // A stored zoom is taken when its size, without the sign, is above 0.1. So 0.05 and 0.1 leave
    // the zooms 1.5 and 4 as they were, while 0.2 replaces the 4 and -2 replaces the 1.5 with its
    // sign kept.
    for (auto c : {Case{0.05f, 1.5f, 1.5f}, Case{-2.0f, 1.5f, -2.0f}, Case{0.1f, 4, 4}, Case{0.2f, 4, 0.2f}}) {
        const std::u16string name = SaveSample();
        // PatchHeaderZoom writes the view's current zoom, so the wanted value goes through the
        // view first. The view is then set to another zoom, so that the result tells the file's
        // value from a kept one.
        Form().View().DisplayPanel.Zoom = c.stored;
        Form().PatchHeaderZoom(name);
        ASSERT_FLOAT_EQ(HeaderZoom(name), c.stored);
        Form().View().DisplayPanel.Zoom = c.before;
        Form().OpenModel(name);
        ASSERT_NE(Model(), nullptr);
        EXPECT_FLOAT_EQ(Form().View().DisplayPanel.Zoom, c.after) << "stored " << c.stored;
    }
    // A file too short for a header is left alone by the patch.
    const std::u16string shortFile = testing::TempFile(dir, "short.cgm");
    WriteBytes(shortFile, {1, 2, 3});
    Form().PatchHeaderZoom(shortFile);
    // The header zoom ends at byte 12. A patch that wrote at offset 8 regardless would have made
    // this file longer than its three bytes.
    EXPECT_EQ(QFile(QString::fromStdU16String(shortFile)).size(), 3);
}

TEST_F(MainFormTest, TheCommandLineFileOpensAtStart) {
    TMainFormOptions options;
    options.EnableView = false;
    options.Parameters << QString::fromStdU16String(SaveSample());
    form = std::make_unique<TMainForm>(options);
    // Nothing is open straight after the constructor, because the open waits as a posted message.
    // It arrives with the next line, as it would from a running event loop.
    EXPECT_EQ(Model(), nullptr);
    QCoreApplication::sendPostedEvents(form.get());
    ASSERT_NE(Model(), nullptr);
    EXPECT_EQ(Model()->Elements->Count(), 2);
}

TEST_F(MainFormTest, SaveIsEnabledOnlyWithAModelAndAFileName) {
    QAction* save = Form().Action("&File/&Save");
    ASSERT_NE(save, nullptr);
    // The item's state is worked out when the File menu is about to open, not when the model or
    // the name changes. Without this signal the checks would see the state of the last time.
    auto refresh = [&] { emit Form().mFile->aboutToShow(); };
    refresh();
    EXPECT_FALSE(save->isEnabled());
    Form().OpenModel(SaveSample());
    refresh();
    EXPECT_TRUE(save->isEnabled());
    // The model stays open here, so the name alone disables the item. This is the state of a model
    // that came from a DXF or 3DS file.
    Form().FileName.clear();
    refresh();
    EXPECT_FALSE(save->isEnabled());
}

// ============================================================================
// Drops and closing
// ============================================================================

TEST_F(MainFormTest, DroppedPicturesGoToThePaletteAndOtherFilesAreOpened) {
    // Plugged in before the first call of Form builds the window. The lambda captures nothing;
    // what the palette receives is found in g_units.
    CreateTexturePaletteUnit = [](TMainForm&) -> std::unique_ptr<TTexturePaletteUnit> {
        return std::make_unique<TRecordingPalette>();
    };
    Form().OpenModel(SaveSample());
    // Letter case does not matter, and e.imgx, whose extension merely begins with img, goes to the
    // palette as well.
    for (const char* name : {"a.IMG", "b.bmp", "c.Jpeg", "d.jpg", "e.imgx"}) {
        g_units.DroppedFiles.clear();
        // The first name decides for the whole drop, and the palette gets the full list. So
        // second.cgm is handed on as a dropped file and not opened as a model.
        Form().DropFiles({dir.filePath(name), dir.filePath("second.cgm")}, {});
        EXPECT_EQ(g_units.DroppedFiles.size(), 2) << name;
        EXPECT_NE(Model(), nullptr) << name;
    }
    // Any other file is opened as a model: this one gives none, which the
    // error box says, and the open model stays.
    g_units.DroppedFiles.clear();
    prompts.ClearAsked();
    vn3d::TModelRecord* const open = Model();
    Form().DropFiles({dir.filePath("a.txt")}, {});
    EXPECT_TRUE(g_units.DroppedFiles.isEmpty());
    EXPECT_EQ(Model(), open);
    const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].Text.startsWith("Cannot open " + dir.filePath("a.txt"))) << boxes[0].Text.toStdString();
    // Closed so that a model found after the next drop can only come from that drop.
    Form().CloseModel();
    // Only the first file counts.
    Form().DropFiles({QString::fromStdU16String(SaveSample()), dir.filePath("a.bmp")}, {});
    EXPECT_NE(Model(), nullptr);
    EXPECT_TRUE(g_units.DroppedFiles.isEmpty());
}

TEST_F(MainFormTest, PicturesDroppedWithoutAPaletteChangeNothing) {
    Form().OpenModel(SaveSample());
    // SetUp left the palette hook empty. The picture must not fall through to being opened as a
    // model, so the sample stays.
    Form().DropFiles({dir.filePath("a.bmp")}, {});
    EXPECT_NE(Model(), nullptr);
}

TEST_F(MainFormTest, ClosingAModifiedModelAsks) {
    const std::u16string name = SaveSample();
    Form().OpenModel(name);
    // An unmodified model closes without a question; the count of one box after the next close
    // would otherwise be two.
    EXPECT_TRUE(Form().close());
    // Closing hid the window but did not destroy it, since the fixture owns it. It is shown again
    // so that the next close acts on an open window.
    Form().show();
    Form().SetModified(true);
    // Cancel keeps the window open.
    prompts.QueueMessageAnswer(PromptResult::Cancel);
    EXPECT_FALSE(Form().close());
    auto asked = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "This file has been modified\rSave?");
    EXPECT_EQ(asked[0].Icon, platform::PromptIcon::Information);
    EXPECT_EQ(asked[0].Buttons, platform::PromptButtons::YesNoCancel);
    // No closes without saving.
    Model()->Elements->Get(0)->Position = {9, 9, 9};
    prompts.QueueMessageAnswer(PromptResult::No);
    // No leaves both the edit and its mark in memory. The later close with Yes relies on this: it
    // asks again and writes the position set here.
    EXPECT_TRUE(Form().close());
    // Reads the file anew from disk. The loaded model is a temporary that lives to the end of the
    // full expression, so the element inside it is still there while the comparison runs.
    ExpectNear(vn3d::LoadModelFile(name)->Elements->Get(0)->Position, {1, 2, 3});
    // Yes saves, then closes.
    Form().show();
    prompts.QueueMessageAnswer(PromptResult::Yes);
    EXPECT_TRUE(Form().close());
    ExpectNear(vn3d::LoadModelFile(name)->Elements->Get(0)->Position, {9, 9, 9});
    EXPECT_FALSE(Form().Modified());
}

TEST_F(MainFormTest, ClosingStaysOpenWhileTheModelIsUnsaved) {
    // A model from a 3DS file has no CGM name yet: Yes asks for one.
    const std::u16string box = Write3dsBox("box.3ds");
    // A folder where the file should go: no file can be written there.
    const QString taken = dir.filePath("taken.cgm");
    // A folder with the name of the target makes writing fail whoever runs the tests, without any
    // change of permissions.
    ASSERT_TRUE(QDir().mkpath(taken));
    const QString target = dir.filePath("box.cgm");

    struct Case {
        const char* what;
        std::optional<QString> saveAs;  // the Save As answer; nullopt cancels
    };
    for (const Case& c : {Case{"Save As cancelled", std::nullopt}, Case{"Save As failing", taken}}) {
        Form().OpenModel(box);
        ASSERT_NE(Model(), nullptr) << c.what;
        Form().show();
        Model()->Elements->Get(0)->Position = {7, 7, 7};
        Form().SetModified(true);
        prompts.ClearAsked();
        prompts.QueueMessageAnswer(PromptResult::Yes);
        // An empty answer cancels the dialog, and the name of the folder makes the write itself
        // fail. In both cases Yes was chosen but nothing was saved, so the close has to be
        // refused.
        prompts.QueueSaveAnswer(c.saveAs);
        EXPECT_FALSE(Form().close()) << c.what;
        EXPECT_TRUE(Form().isVisible()) << c.what;
        ASSERT_NE(Model(), nullptr) << c.what;
        EXPECT_TRUE(Form().Modified()) << c.what;
        ExpectNear(Model()->Elements->Get(0)->Position, {7, 7, 7});
        // Save keeps asking for a name: none was written.
        EXPECT_TRUE(Form().FileName.empty()) << c.what;
        EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Save).size(), 1u) << c.what;
        const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
        // A cancelled dialog shows just the question, so one box; a failed write adds the error
        // box, so two.
        ASSERT_EQ(boxes.size(), c.saveAs ? 2u : 1u) << c.what;
        if (c.saveAs) {
            EXPECT_EQ(boxes[1].Text, "Cannot write " + taken + "\rIs a directory.");
            EXPECT_EQ(boxes[1].Icon, platform::PromptIcon::Error);
        }
    }

    // A model with a CGM name whose file cannot be replaced stays open too;
    // the file on disk keeps its contents.
    const std::u16string name = SaveSample();
    Form().OpenModel(name);
    Form().show();
    Model()->Elements->Get(0)->Position = {9, 9, 9};
    Form().SetModified(true);
    // With a name set, Yes goes straight to writing and asks for no name. This reaches the failing
    // write by Save, where the loop above reached it by Save As.
    Form().FileName = taken.toStdU16String();
    prompts.ClearAsked();
    prompts.QueueMessageAnswer(PromptResult::Yes);
    EXPECT_FALSE(Form().close());
    EXPECT_TRUE(Form().isVisible());
    EXPECT_TRUE(Form().Modified());
    ASSERT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Message).size(), 2u);
    EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Message)[1].Text, "Cannot write " + taken + "\rIs a directory.");

    // Once the save succeeds the window closes, and the file has the edits.
    Form().FileName.clear();
    // The name was emptied, so Yes asks for one again, and this time the answer can be written.
    // The window closes because the save succeeded, not merely because it was asked for.
    prompts.QueueMessageAnswer(PromptResult::Yes);
    prompts.QueueSaveAnswer(target);
    EXPECT_TRUE(Form().close());
    EXPECT_FALSE(Form().Modified());
    EXPECT_EQ(Form().FileName, target.toStdU16String());
    ExpectNear(vn3d::LoadModelFile(target.toStdU16String())->Elements->Get(0)->Position, {9, 9, 9});
}

TEST_F(MainFormTest, AFailedSaveSaysWhy) {
    // A folder nobody may write in: a new file cannot be made there.
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    // Read and enter for everyone, write for nobody. Making a file needs write permission on the
    // folder, so the failure comes before any file exists.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QString inLocked = locked + "/model.cgm";
    // The system's own text for this error, looked up here because the C library's wording need
    // not be the same on each machine. The window adds the full stop.
    const QString denied = QString::fromStdString(std::make_error_code(std::errc::permission_denied).message());
    const QString box = QString::fromStdU16String(Write3dsBox("box.3ds"));
    struct Case {
        const char* what;
        // Runs the save with the model's file name in the locked folder.
        std::function<void(TMainForm&)> save;
        // Also the index of the error box: with one question before it the error is boxes[1], with
        // none it is boxes[0].
        std::size_t questions;  // boxes before the error
    };
    const Case cases[] = {
        {"File > Save", [](TMainForm& f) { f.Action("&File/&Save")->trigger(); }, 0},
        {"File > Save As",
         [&](TMainForm& f) {
             // The loop has set the file name to the locked folder; this puts it elsewhere, so the
             // locked path in the error can come only from the answer to the dialog.
             f.FileName = SaveSample("elsewhere.cgm");
             prompts.QueueSaveAnswer(inLocked);
             f.Action("&File/&Save As...")->trigger();
         },
         0},
        {"the save before an exit",
         [&](TMainForm& f) {
             prompts.QueueMessageAnswer(PromptResult::Yes);
             EXPECT_FALSE(f.close());
         },
         1},
        {"the save before an open",
         [&](TMainForm& f) {
             prompts.QueueMessageAnswer(PromptResult::Yes);
             // The failed save has to stop the open. If the box model were opened all the same,
             // the check of element 0 at (9, 9, 9) after the case would fail.
             prompts.QueueOpenAnswer(box);
             f.Action("&File/&Open...")->trigger();
         },
         1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so that the mark, the file name and the edit of the case
        // before cannot raise a question of their own.
        form.reset();
        Form().OpenModel(SaveSample());
        Form().show();
        Model()->Elements->Get(0)->Position = {9, 9, 9};
        Form().SetModified(true);
        Form().FileName = inLocked.toStdU16String();
        prompts.ClearAsked();
        {
            // Limits the loss of root's override to the save itself. The block ends before the
            // results are read and before the next case writes its sample.
            testing::TNoPermissionOverride asAUser;
            c.save(Form());
        }
        const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
        ASSERT_EQ(boxes.size(), c.questions + 1);
        EXPECT_EQ(boxes[c.questions].Text, "Cannot write " + inLocked + "\r" + denied + ".");
        EXPECT_EQ(boxes[c.questions].Icon, platform::PromptIcon::Error);
        // Nothing was written, and the edits stay with their mark.
        EXPECT_FALSE(QFile::exists(inLocked));
        EXPECT_TRUE(QDir(locked).isEmpty());
        // The edit and its mark are checked as well as the disk: a failed save that cleared the
        // mark would let the next close throw the edit away without asking.
        ExpectNear(Model()->Elements->Get(0)->Position, {9, 9, 9});
        EXPECT_TRUE(Form().Modified());
    }
}

TEST_F(MainFormTest, ASaveThroughALinkWritesTheFileBehindItAndKeepsTheLink) {
    // A model of a shared library folder, linked into a project folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath("library"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("project"));
    const std::u16string file = SaveSample("library/model.cgm");
    const std::filesystem::path link = QDir(dir.path()).filePath("project/model.cgm").toStdString();
    // A relative target is resolved from the folder of the link, so from project it leads to
    // library/model.cgm next door.
    std::filesystem::create_symlink("../library/model.cgm", link);
    auto namesIn = [&](const char* folder) {
        // System is in the filter because Qt leaves links that lead nowhere out of a list without
        // it. The looping link made below would otherwise be missing from the names.
        return QDir(dir.filePath(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    };

    // Opened by the path of the link, which becomes the file name that Save uses. The save has to
    // find the file behind it by itself.
    Form().OpenModel(link.u16string());
    ASSERT_NE(Model(), nullptr);
    Model()->Elements->Get(0)->Position = {9, 9, 9};
    Form().SetModified(true);
    Form().View().DisplayPanel.Zoom = 2.5f;
    prompts.ClearAsked();
    Form().Action("&File/&Save")->trigger();
    EXPECT_TRUE(prompts.AskedPrompts().empty());
    EXPECT_FALSE(Form().Modified());
    // The file behind the link holds the edit and the zoom; the link stays
    // and nothing else is left in either folder.
    std::error_code ec;
    // The name must still be a link with the same target. A save that moved a new file onto this
    // name would leave a plain file here and the old contents in library.
    EXPECT_EQ(std::filesystem::read_symlink(link, ec), "../library/model.cgm");
    ExpectNear(vn3d::LoadModelFile(file)->Elements->Get(0)->Position, {9, 9, 9});
    EXPECT_FLOAT_EQ(HeaderZoom(file), 2.5f);
    EXPECT_EQ(namesIn("project"), QStringList{"model.cgm"});
    EXPECT_EQ(namesIn("library"), QStringList{"model.cgm"});

    // Links that loop name no file: the save says so and changes nothing.
    const std::filesystem::path loop = QDir(dir.path()).filePath("project/loop.cgm").toStdString();
    // The link names itself, so following it does not end, and the system gives up with the error
    // that the box repeats.
    std::filesystem::create_symlink("loop.cgm", loop);
    Form().FileName = loop.u16string();
    Form().SetModified(true);
    Form().Action("&File/&Save")->trigger();
    const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Cannot write " + QString::fromStdString(loop.string()) +
                                 "\rToo many levels of symbolic links.");
    EXPECT_TRUE(Form().Modified());
    EXPECT_EQ(std::filesystem::read_symlink(loop, ec), "loop.cgm");
    // Both names are still there and nothing was added. The list comes sorted by name, so loop.cgm
    // stands before model.cgm.
    EXPECT_EQ(namesIn("project"), QStringList({"loop.cgm", "model.cgm"}));
}

// ============================================================================
// Replacing a model with unsaved edits
// ============================================================================

TEST_F(MainFormTest, OpeningAnotherModelAsksToSaveUnsavedEdits) {
    // A folder where the file should go: no file can be written there.
    const QString taken = dir.filePath("taken.cgm");
    ASSERT_TRUE(QDir().mkpath(taken));
    const std::u16string box = Write3dsBox("box.3ds");
    struct Case {
        const char* what;
        bool modified;
        std::optional<PromptResult> answer;  // nothing: no question expected
        // Points the file name at a folder before the command, so that the save chosen with Yes
        // fails. The open then has to stop as it does for Cancel.
        bool failingSave;
        bool replaced;   // the box model is open afterwards
        bool saved;      // the edits reached the first file
    };
    for (const Case& c : {Case{"Cancel", true, PromptResult::Cancel, false, false, false},
                          Case{"Yes", true, PromptResult::Yes, false, true, true},
                          Case{"Yes, failing save", true, PromptResult::Yes, true, false, false},
                          Case{"No", true, PromptResult::No, false, true, false},
                          Case{"unmodified", false, std::nullopt, false, true, false}}) {
        SCOPED_TRACE(c.what);
        // A new window per case, so that the edit kept by Cancel or by the failing save does not
        // raise a question when the next case opens its sample.
        form.reset();
        const std::u16string name = SaveSample();
        Form().OpenModel(name);
        ASSERT_NE(Model(), nullptr);
        Model()->Elements->Get(0)->Position = {9, 9, 9};
        Form().SetModified(c.modified);
        if (c.failingSave) Form().FileName = taken.toStdU16String();
        prompts.ClearAsked();
        if (c.answer) prompts.QueueMessageAnswer(*c.answer);
        // Queued in every case, also where the command should stop. If it went on regardless, the
        // box model would open and the checks would show it.
        prompts.QueueOpenAnswer(QString::fromStdU16String(box));
        Form().Action("&File/&Open...")->trigger();

        const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
        // The question counts one and the failed save one more: "Yes, failing save" gives 2, the
        // other modified cases 1, and the unmodified model 0.
        ASSERT_EQ(boxes.size(), (c.answer ? 1u : 0u) + (c.failingSave ? 1u : 0u));
        if (c.answer) {
            EXPECT_EQ(boxes[0].Text, "This file has been modified\rSave?");
            EXPECT_EQ(boxes[0].Icon, platform::PromptIcon::Information);
            EXPECT_EQ(boxes[0].Buttons, platform::PromptButtons::YesNoCancel);
        }
        if (c.failingSave) {
            EXPECT_EQ(boxes[1].Text, "Cannot write " + taken + "\rIs a directory.");
        }
        ASSERT_NE(Model(), nullptr);
        if (c.replaced) {
            // The element name tells the two models apart: the 3DS file holds "Box", while element
            // 0 of the sample is "Torso".
            EXPECT_EQ(vn3d::GetElementName(Model()->Elements->Get(0)), u"Box");
            EXPECT_FALSE(Form().Modified());
        } else {
            // Everything stays: the edits, the mark and the file name.
            ExpectNear(Model()->Elements->Get(0)->Position, {9, 9, 9});
            EXPECT_TRUE(Form().Modified());
            EXPECT_EQ(Form().FileName, c.failingSave ? taken.toStdU16String() : name);
        }
        // Read from the first file on disk. It holds (9, 9, 9) just after the successful Yes;
        // after No and the failing save it is still (1, 2, 3), because the edit was dropped or
        // could not be written.
        ExpectNear(vn3d::LoadModelFile(name)->Elements->Get(0)->Position,
                   c.saved ? TVector3{9, 9, 9} : TVector3{1, 2, 3});
    }
}

TEST_F(MainFormTest, EveryWayOfReplacingTheModelAsksFirst) {
    struct Case {
        const char* what;
        // Runs one way of opening the given file in the window. The loop around it sets up the
        // edit and the Cancel answer, so a case need only start the open.
        std::function<void(TMainForm&, const QString&)> replace;
    };
    const Case cases[] = {
        {"File > Open",
         [this](TMainForm& f, const QString& file) {
             prompts.QueueOpenAnswer(file);
             f.Action("&File/&Open...")->trigger();
         }},
        {"dropped file", [](TMainForm& f, const QString& file) { f.DropFiles({file}, {}); }},
        {"drop on the window",
         [this](TMainForm& f, const QString& file) {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(file)});
             QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             // The drop goes to the widget that took the drag's entry.
             QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &enter);
             ASSERT_TRUE(enter.isAccepted());
             QCoreApplication::sendEvent(&f, &drop);
             ASSERT_TRUE(drop.isAccepted());
             // The drop is handled once it has ended, not inside it.
             EXPECT_TRUE(prompts.AskedPrompts().empty());
             // Runs the open that the drop left waiting. The check before this line has made sure
             // that no question came up while the drop was still going on.
             QCoreApplication::sendPostedEvents(&f);
         }},
        {"command line", [](TMainForm& f, const QString&) {
             // The case ignores its file argument, because the window opens the file of its own
             // start parameters; the loop has put the same file there.
             PostWindowMessage(&f, wm_OpenCommandLineFile);
             QCoreApplication::sendPostedEvents(&f);
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString other = QString::fromStdU16String(Write3dsBox("other.3ds"));
        TMainFormOptions options;
        options.EnableView = false;
        // Each window gets the parameter, not just the one of the command-line case, so each opens
        // the box at start and then has it replaced by the sample.
        options.Parameters << other;
        form = std::make_unique<TMainForm>(options);
        prompts.ClearAsked();
        // The command-line file opens at start, with nothing to ask about.
        QCoreApplication::sendPostedEvents(form.get());
        ASSERT_NE(Model(), nullptr);
        EXPECT_TRUE(prompts.AskedOf(ScriptedUiPrompts::Kind::Message).empty());
        Form().OpenModel(SaveSample());
        vn3d::TModelRecord* const open = Model();
        Form().SetModified(true);
        prompts.ClearAsked();
        // Cancel makes the ways comparable: whatever started the open, one question must come and
        // the very same model record must still be open.
        prompts.QueueMessageAnswer(PromptResult::Cancel);
        c.replace(Form(), other);
        const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "This file has been modified\rSave?");
        EXPECT_EQ(Model(), open);
        EXPECT_TRUE(Form().Modified());
    }
}

TEST_F(MainFormTest, AModelOpensWithAnEmptyFrameStatus) {
    // A model whose first animation is one still pose, as the data set's
    // humans are.
    vn3d::TModelPtr model{vn3d::NewModel()};
    AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // Returns the index of the new animation, which is used to reach its record. The length of 1
    // makes the status read "0/1" once the animation is chosen.
    const int stand = vn3d::NewAnimation(model.get(), "stand");
    model->Animations[static_cast<std::size_t>(stand)].Length = 1;
    const std::u16string name = testing::TempFile(dir, "stand.cgm");
    ASSERT_TRUE(vn3d::SaveModelFile(name, model.get()));

    Form().OpenModel(name);
    ASSERT_NE(Model(), nullptr);
    // The first animation is current as soon as the model opens, although the status is empty; the
    // status waits for the user to choose an animation or move through it.
    EXPECT_EQ(Model()->CurrentAnimation, 0);
    EXPECT_EQ(Form().StatusText(0), "");
    // Choosing the animation shows its frame and length.
    const auto items = Form().AnimationMenuItems();
    ASSERT_EQ(items.size(), 1u);
    items[0]->Action->trigger();
    EXPECT_EQ(Form().StatusText(0), "0/1");
    // The next model opens with an empty status again, not the frame of the
    // one before.
    Form().OpenModel(name);
    EXPECT_EQ(Form().StatusText(0), "");
    Form().OpenModel(SaveSample());
    EXPECT_EQ(Form().StatusText(0), "");
}

// ============================================================================
// Inserting in the view
// ============================================================================

TEST_F(MainFormTest, InsertsLandWhereClickedAtTheZoomAModelWasSavedWith) {
    // About the zoom a data-set human is saved with.
    const std::u16string name = SaveSample();
    Form().View().DisplayPanel.Zoom = 7.5f;
    Form().PatchHeaderZoom(name);
    // Puts the view at another zoom after the patch, so that the 7.5 expected after the open can
    // come only from the file.
    Form().View().DisplayPanel.Zoom = 1;
    Form().OpenModel(name);
    ASSERT_NE(Model(), nullptr);
    ASSERT_FLOAT_EQ(Form().View().DisplayPanel.Zoom, 7.5f);
    // Publishes the model to the view (whose threads do not run here).
    QCoreApplication::sendPostedEvents(&Form());
    TEditorView& view = Form().View();
    // The view was not started, so the test supplies what its messages need: where to send its
    // notices and, below, the size by which a click is turned into a place.
    view.SetMessageTarget(&Form());
    view.ViewWidth = 200;
    view.ViewHeight = 200;

    struct Case {
        const char* viewItem;
        const char* insertItem;
        // The view decides which two axes the picture shows: x and y from the front, x and z from
        // the top, z and y from the side. The third coordinate of the insert is 0.
        TVector3 at;  // where picture point (0.5, 0.25) lies at zoom 1
    };
    for (const Case& c : {Case{"&View/F&ront View", "&Insert/&Joint", {0.5f, 0.25f, 0}},
                          Case{"&View/&Top View", "&Insert/&Dummy", {0.5f, 0, 0.25f}},
                          Case{"&View/Side View", "&Insert/&Bone", {0, 0.25f, 0.5f}}}) {
        SCOPED_TRACE(c.insertItem);
        // Cleared in each pass, so the mark at the end is the work of this insert and not of the
        // one before.
        Form().SetModified(false);
        Form().Action(c.viewItem)->trigger();
        Form().Action(c.insertItem)->trigger();
        const int before = Model()->Elements->Count();
        // In a view of 200 by 200 the middle is (100, 100). The click lies (150 - 100) / 100 = 0.5
        // to the right and (100 - 75) / 100 = 0.25 up. At zoom 7.5 that is about 0.067 and 0.033
        // in the model, the values compared below.
        const std::int32_t x = 150, y = 75;
        view.WindowProc({WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y), x, y});
        view.WindowProc({WM_LBUTTONUP, 0, MakeLParam(x, y), x, y});
        // The view tells the window about the insert by posted messages, so the mark is not set
        // until they are delivered.
        QCoreApplication::sendPostedEvents(&Form());
        ASSERT_GT(Model()->Elements->Count(), before);
        TElementRecord* e = Model()->Elements->Get(Model()->Elements->Count() - 1);
        // Compares the place in the model and not the element's own Position, which counts from a
        // parent if it has one.
        ExpectNear(vn3d::GetElementModelPosition(e), vn3d::ScaleVector(c.at, 1 / 7.5f));
        EXPECT_TRUE(Form().Modified());
    }
}

TEST_F(MainFormTest, AnInsertModeEndsWithTheModel) {
    // An insert mode chosen, an element selected and the selection frozen
    // by name on one model; another model replaces it. Then a click in the
    // view inserts nothing and the status bar no longer names the element.
    struct Case {
        const char* insertItem;
        const char* what;
        std::function<void(TMainForm&, const QString&)> replace;
    };
    const auto open = [this](TMainForm& f, const QString& file) {
        prompts.QueueOpenAnswer(file);
        f.Action("&File/&Open...")->trigger();
    };
    const auto drop = [](TMainForm& f, const QString& file) { f.DropFiles({file}, {}); };
    const QString other = QString::fromStdU16String(Write3dsBox("other.3ds"));
    for (const Case& c : {Case{"&Insert/&Bone", "File > Open", open}, Case{"&Insert/&Joint", "dropped file", drop},
                          Case{"&Insert/&Dummy", "File > Open", open}, Case{"&Textures/&Move", "dropped file", drop}}) {
        SCOPED_TRACE(std::string(c.insertItem) + " then " + c.what);
        Form().OpenModel(SaveSample());
        ASSERT_NE(Model(), nullptr);
        // Lets the posted work of the open reach the window before the mode is chosen. Delivered
        // later, it could end the mode for a reason that has nothing to do with the replaced
        // model.
        QCoreApplication::sendPostedEvents(&Form());
        TEditorView& view = Form().View();
        view.SetMessageTarget(&Form());
        view.ViewWidth = 200;
        view.ViewHeight = 200;
        Model()->Elements->Get(0)->Selected = 1;
        // The flag of the element, the count in the view and the notice to the window are
        // separate; all three are set here, as no view is running to keep them together.
        view.DisplayPanel.SelectedCount = 1;
        Form().WndProc(wm_ViewNotify, vnSelectionChanged, 1);
        view.DisplayPanel.SelectionFrozen = 1;
        Form().Action(c.insertItem)->trigger();
        // Makes sure that the command did leave the select mode. If it had not, the check after
        // the replacement would pass without proving anything.
        ASSERT_NE(view.DisplayPanel.MouseMode, mmSelect);

        c.replace(Form(), other);
        ASSERT_EQ(Model()->Elements->Count(), 1);
        QCoreApplication::sendPostedEvents(&Form());
        EXPECT_EQ(view.DisplayPanel.MouseMode, mmSelect);
        EXPECT_EQ(view.DisplayPanel.SelectionFrozen, 0);
        EXPECT_EQ(Form().StatusText(2), "");
        EXPECT_TRUE(Form().PromptText.isEmpty());
        // Gives a leftover mode something to work on: the texture move needs a selected element.
        // The click below must change nothing even so.
        Model()->Elements->Get(0)->Selected = 1;
        const std::int32_t x = 150, y = 75;
        view.WindowProc({WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y), x, y});
        view.WindowProc({WM_LBUTTONUP, 0, MakeLParam(x, y), x, y});
        QCoreApplication::sendPostedEvents(&Form());
        EXPECT_EQ(Model()->Elements->Count(), 1);
        // Also lets the next case open its sample without a question, since the same window is
        // used for the whole loop.
        EXPECT_FALSE(Form().Modified());
    }
}

// ============================================================================
// View notifications
// ============================================================================

TEST_F(MainFormTest, SelectionNotificationsShowWhatIsSelected) {
    Form().OpenModel(SaveSample());
    // A third element without a name. It shows the fallback text, which uses the index in the
    // list: "Element 2 selected."
    AddMesh(Model(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    struct Case {
        std::vector<int> selected;
        const char* status;
    };
    for (const auto& c : {Case{{}, ""}, Case{{1}, "Head selected."}, Case{{2}, "Element 2 selected."},
                          Case{{0, 2}, "Multiple Elements selected."}}) {
        for (const auto& e : *Model()->Elements) e->Selected = 0;
        for (int i : c.selected) Model()->Elements->Get(i)->Selected = 1;
        // Old text is put there first, so that the case with nothing selected shows that the
        // status is emptied and not merely left empty.
        Form().SetStatusText(2, "old");
        // The last argument is the number of selected elements, but the name comes from the flags
        // set above, so the two have to agree.
        Form().WndProc(wm_ViewNotify, vnSelectionChanged, static_cast<std::intptr_t>(c.selected.size()));
        EXPECT_EQ(Form().StatusText(2), c.status);
    }
}

TEST_F(MainFormTest, OtherViewNotifications) {
    Form().OpenModel(SaveSample());
    Form().WndProc(wm_ViewNotify, vnModified, 0);
    EXPECT_TRUE(Form().Modified());
    Form().PromptText = "Select Coordinates for Joint";
    Form().SetStatusText(2, Form().PromptText);
    Form().WndProc(wm_ViewNotify, vnClearPrompt, 0);
    EXPECT_TRUE(Form().PromptText.isEmpty());
    EXPECT_TRUE(Form().StatusText(2).isEmpty());

    // The free area loses the status bar and, with a side panel, its width.
    Form().show();
    const int bar = Form().statusBar()->height();
    QRect r(0, 0, 800, 600);
    // The message carries the address of the rectangle, and the window changes it in place. This
    // works because the call returns before r goes away; a posted message would come too late.
    Form().WndProc(wm_ViewNotify, vnFreeArea, reinterpret_cast<std::intptr_t>(&r));
    EXPECT_EQ(r, QRect(0, 0, 800, 600 - bar));
    Form().ShowSidePanel(Form().TexturePanel);
    // The first call has already taken the status bar off the rectangle, so it is filled again;
    // otherwise the bar would be taken off twice.
    r = QRect(0, 0, 800, 600);
    Form().WndProc(wm_ViewNotify, vnFreeArea, reinterpret_cast<std::intptr_t>(&r));
    // The width taken off is that of the modifier panel even though the texture panel is the one
    // shown.
    EXPECT_EQ(r, QRect(0, 0, 800 - Form().ModifierPanel->width(), 600 - bar));
}

TEST_F(MainFormTest, SidePanelsShowOneAtATime) {
    Form().show();
    QAction* modifiers = Form().Action("E&lement/&Modifiers");
    QAction* textures = Form().Action("&Textures/&Texture Window");
    QAction* animation = Form().Action("&Animation/&Edit Animation");
    ASSERT_TRUE(modifiers && textures && animation);
    Form().ShowSidePanel(Form().ModifierPanel);
    EXPECT_TRUE(Form().ModifierPanel->isVisible());
    EXPECT_TRUE(modifiers->isChecked());
    EXPECT_EQ(ModifierPanelShown, 1);
    // Showing a second panel has to undo the first in three places: the panel itself, the check
    // mark of its menu item and the global flag.
    Form().ShowSidePanel(Form().AnimationPanel);
    EXPECT_FALSE(Form().ModifierPanel->isVisible());
    EXPECT_TRUE(Form().AnimationPanel->isVisible());
    EXPECT_FALSE(modifiers->isChecked());
    EXPECT_TRUE(animation->isChecked());
    EXPECT_EQ(ModifierPanelShown, 0);
    // Set to 0 by hand, so that the 1 at the end shows that closing the panel, too, asks for a new
    // layout.
    LayoutChanged = 0;
    // Asking for the panel that is already shown closes it, so the same menu item opens and shuts
    // its panel.
    Form().ShowSidePanel(Form().AnimationPanel);
    EXPECT_EQ(Form().ShownSidePanel, nullptr);
    EXPECT_FALSE(Form().AnimationPanel->isVisible());
    EXPECT_FALSE(animation->isChecked() || textures->isChecked() || modifiers->isChecked());
    EXPECT_EQ(LayoutChanged, 1);
}

// ============================================================================
// Auto rig
// ============================================================================

TEST_F(MainFormTest, AutoRigExistsOnlyWithTheMarkerFile) {
    EXPECT_EQ(Form().Action("&Model/&Auto Rig"), nullptr);
    // The menus are made when the window is built, so a marker put there now would not add the
    // item to a window that exists. The next call of Form builds a new one.
    form.reset();
    QFile marker(programDir.filePath("tessmoor.INI"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    // The file is left empty: that it exists is enough, its contents do not count.
    marker.close();
    QAction* item = Form().Action("&Model/&Auto Rig");
    ASSERT_NE(item, nullptr);
    // The item is the fourth entry of the Model menu. Separators are actions too, so adding one
    // above it would change this number.
    EXPECT_EQ(Form().mModel->actions().indexOf(item), 3);
}

TEST_F(MainFormTest, AutoRigJoinsOnlyThePartsThatExist) {
    Form().OpenModel(SaveSample());
    const int before = Model()->Elements->Count();
    // The sample has just a torso and a head, so one joint can be made, the neck between them.
    // Parts that are missing give no joint and no error.
    Form().AutoRig();
    ASSERT_EQ(Model()->Elements->Count(), before + 1);
    TElementRecord* neck = vn3d::FindElementByName(Model(), u"Neck");
    TElementRecord* torso = vn3d::FindElementByName(Model(), u"Torso");
    TElementRecord* head = vn3d::FindElementByName(Model(), u"Head");
    ASSERT_NE(neck, nullptr);
    EXPECT_EQ(neck->Kind, vn3d::ekDummy);
    // The joint is put into the chain between the two parts: torso, then neck, then head. The
    // dummy therefore hangs from the torso, and the head moves from the model's root to the neck.
    EXPECT_EQ(neck->Parent, torso);
    EXPECT_EQ(head->Parent, neck);
    // The head now has a parent: a second run adds nothing.
    Form().AutoRig();
    EXPECT_EQ(Model()->Elements->Count(), before + 1);
}

TEST_F(MainFormTest, AutoRigPutsTheJointHalfwayBetweenFarParts) {
    Form().OpenModel(SaveSample());
    TElementRecord* torso = vn3d::FindElementByName(Model(), u"Torso");
    TElementRecord* head = vn3d::FindElementByName(Model(), u"Head");
    // Adding the two x values before halving them would give 6e38, beyond a float. The halfway
    // point is (3e38, 3, 1.5); seen from the torso that is (0, 1, -1.5), and the head seen from
    // the neck is (0, 1, -1.5) again.
    torso->Position = {3e38f, 2, 3};
    head->Position = {3e38f, 4, 0};
    Form().AutoRig();
    TElementRecord* neck = vn3d::FindElementByName(Model(), u"Neck");
    ASSERT_NE(neck, nullptr);
    EXPECT_EQ(head->Parent, neck);
    ExpectNear(neck->Position, {0, 1, -1.5f});
    ExpectNear(head->Position, {0, 1, -1.5f});
    // Compared exactly: the head has a new parent and a new Position, but its place in the model
    // must not drift by a rounding step that at this size would be huge.
    EXPECT_EQ(vn3d::GetElementModelPosition(head).x, 3e38f);
}

// ============================================================================
// View menu
// ============================================================================

TEST_F(MainFormTest, ZoomOtherTakesPercentAboveOneTenth) {
    Form().View().DisplayPanel.Zoom = 1;
    prompts.QueueQueryAnswer("150");
    Form().miZoomOtherClick();
    EXPECT_FLOAT_EQ(Form().View().DisplayPanel.Zoom, 1.5f);
    // A text the field refuses comes back in the prompt, to be mended there.
    prompts.QueueQueryAnswer("0.1");
    // Blanks around the number are accepted. The text is the answer to the second prompt of the
    // same command, which the refused "0.1" brings up.
    prompts.QueueQueryAnswer(" 50 ");
    Form().miZoomOtherClick();
    EXPECT_FLOAT_EQ(Form().View().DisplayPanel.Zoom, 0.5f);
    const auto queries = prompts.AskedOf(ScriptedUiPrompts::Kind::Query);
    // One prompt for the first command and two for the second, as the refused text brings the
    // prompt back.
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0].Caption, "Zoom");
    EXPECT_EQ(queries[0].Text, "Enter zoom factor");
    // The prompt offers the current zoom as a percentage with one decimal, here 1 as "100.0". The
    // next command starts from 1.5 and so offers "150.0".
    EXPECT_EQ(queries[0].Value, "100.0");
    EXPECT_EQ(queries[1].Value, "150.0");
    EXPECT_EQ(queries[2].Caption, "Zoom");
    EXPECT_EQ(queries[2].Value, "0.1");
    const auto errors = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, "'0.1' is out of range\rZoom factor takes a percentage above 0.1, up to 3.40282e+38.");
    // Cancelled: nothing.
    Form().miZoomOtherClick();
    EXPECT_FLOAT_EQ(Form().View().DisplayPanel.Zoom, 0.5f);
}

TEST_F(MainFormTest, TypedNumbersTheFieldRefusesChangeNothingAndStayTyped) {
    // Each command with a text its field cannot take: an error box that
    // names the field and what it takes; a prompt comes back with the text,
    // a dialog stays open with all three texts; the zoom, the model and its
    // mark stay.
    struct Case {
        const char* what;
        std::function<void(TMainForm&)> run;
        // One text for a prompt, three for the scale dialog.
        QStringList typed;
        QString box;
    };
    // Turns a command of the window, given as a member function pointer, into a function that
    // takes the window, so that the table below can name the commands.
    const auto command = [](void (TMainForm::*handler)()) {
        return std::function<void(TMainForm&)>([handler](TMainForm& f) { (f.*handler)(); });
    };
    // The end of the message for factors that may be negative, such as those of the whole model.
    // Element Scale takes positive factors alone, so its cases spell out a different range and
    // refuse -1.
    const QString scale = "takes a number from 0.000001 to 3.40282e+38, or from -3.40282e+38 to -0.000001.";
    // Words like inf and nan count as no number at all, whereas 1e39 and 0.05 are numbers outside
    // the field's range. The first line of the message differs accordingly; the second line names
    // the field and its range in both cases.
    const Case cases[] = {
        {"Zoom Other", command(&TMainForm::miZoomOtherClick), {"-0"},
         "'-0' is out of range\rZoom factor takes a percentage above 0.1, up to 3.40282e+38."},
        {"Zoom Other", command(&TMainForm::miZoomOtherClick), {"0.05"},
         "'0.05' is out of range\rZoom factor takes a percentage above 0.1, up to 3.40282e+38."},
        {"Zoom Other", command(&TMainForm::miZoomOtherClick), {"1e-30"},
         "'1e-30' is out of range\rZoom factor takes a percentage above 0.1, up to 3.40282e+38."},
        {"Zoom Other", command(&TMainForm::miZoomOtherClick), {"inf"},
         NotAFloatMessage("inf") + "\rZoom factor takes a percentage above 0.1, up to 3.40282e+38."},
        {"Zoom Other", command(&TMainForm::miZoomOtherClick), {"1e39"},
         "'1e39' is out of range\rZoom factor takes a percentage above 0.1, up to 3.40282e+38."},
        {"Scale All", command(&TMainForm::miScaleAllClick), {"0"}, "'0' is out of range\rScale factor " + scale},
        {"Scale All", command(&TMainForm::miScaleAllClick), {"-1e-9"}, "'-1e-9' is out of range\rScale factor " + scale},
        {"Scale All", command(&TMainForm::miScaleAllClick), {"nan"},
         NotAFloatMessage("nan") + "\rScale factor " + scale},
        {"Break Elements", command(&TMainForm::miBreakClick), {"-1"},
         "'-1' is out of range\rWeld threshold takes a number from 0 to 3.40282e+38."},
        {"Model Scale X,Y,Z", command(&TMainForm::miScaleXYZClick), {"2", "0", "3"},
         "'0' is out of range\rScale factor Y " + scale},
        {"Model Scale X,Y,Z", command(&TMainForm::miScaleXYZClick), {"nan", "1", "1"},
         NotAFloatMessage("nan") + "\rScale factor X " + scale},
        {"Element Scale X,Y,Z", command(&TMainForm::miElementScaleClick), {"1", "1", "-1"},
         "'-1' is out of range\rScale factor Z takes a number from 0.000001 to 3.40282e+38."},
        {"Element Scale X,Y,Z", command(&TMainForm::miElementScaleClick), {"1e39", "1", "1"},
         "'1e39' is out of range\rScale factor X takes a number from 0.000001 to 3.40282e+38."},
        {"Absolute Position", command(&TMainForm::miAbsolutePositionClick), {"5", "up", "7"},
         "'up' is not a valid floating point value\rPosition Y takes a number from -3.40282e+38 to 3.40282e+38."},
        {"Absolute Position", command(&TMainForm::miAbsolutePositionClick), {"5", "6", "inf"},
         NotAFloatMessage("inf") + "\rPosition Z takes a number from -3.40282e+38 to 3.40282e+38."},
        {"Absolute Position", command(&TMainForm::miAbsolutePositionClick), {"1e39", "6", "7"},
         "'1e39' is out of range\rPosition X takes a number from -3.40282e+38 to 3.40282e+38."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.typed.join(' ').toStdString());
        Form().OpenModel(SaveSample());
        vn3d::TModelRecord* m = Model();
        ASSERT_NE(m, nullptr);
        TElementRecord* torso = m->Elements->Get(0);
        torso->Selected = 1;
        // A copy, so that it still holds the old place if the command changes the vertex.
        const TVector3 vertex = (*vn3d::GetFrontVertices(torso))[1].Position;
        Form().View().DisplayPanel.Zoom = 1.5f;
        Form().SetModified(false);
        prompts.ClearAsked();
        std::shared_ptr<testing::TOkOutcome<TScaleForm>> dialog;
        // One typed text means a command with a prompt, three mean the dialog. Either answer has
        // to be set up before the command runs, because the command does not return until its
        // dialog has closed.
        if (c.typed.size() == 1)
            prompts.QueueQueryAnswer(c.typed[0]);
        else
            dialog = testing::ClickOkOnNextDialog<TScaleForm>(
                [&c](TScaleForm* f) {
                    f->eX->setText(c.typed[0]);
                    f->eY->setText(c.typed[1]);
                    f->eZ->setText(c.typed[2]);
                },
                [](TScaleForm* f) { return QStringList{f->eX->text(), f->eY->text(), f->eZ->text()}; });
        // Returns after the prompt was cancelled the second time, or after the dialog was
        // cancelled by the helper. The recorded outcome of the dialog is complete from here on.
        c.run(Form());
        const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
        // One box per attempt: the check stops at the first field it refuses.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, c.box);
        EXPECT_EQ(boxes[0].Icon, platform::PromptIcon::Error);
        if (c.typed.size() == 1) {
            // The prompt was asked again with the refused text (and then
            // cancelled); the box stood over the main window.
            const auto queries = prompts.AskedOf(ScriptedUiPrompts::Kind::Query);
            ASSERT_EQ(queries.size(), 2u);
            EXPECT_EQ(queries[1].Value, c.typed[0]);
            EXPECT_EQ(boxes[0].Owner, &Form());
        } else {
            EXPECT_TRUE(dialog->StayedOpen);
            EXPECT_EQ(dialog->Texts, c.typed);
            // The error box has to stand over the dialog that is still open, not over the main
            // window behind it. The pointer is compared as an address and not followed, since the
            // dialog has closed by now.
            EXPECT_EQ(boxes[0].Owner, dialog->Dialog);
        }
        EXPECT_FLOAT_EQ(Form().View().DisplayPanel.Zoom, 1.5f);
        EXPECT_EQ(m->Elements->Count(), 2);
        ExpectNear(torso->Position, {1, 2, 3});
        ExpectNear((*vn3d::GetFrontVertices(torso))[1].Position, vertex);
        EXPECT_FALSE(Form().Modified());
    }
}

TEST_F(MainFormTest, AHeaderZoomThatIsNoFiniteFloatKeepsTheZoom) {
    for (float stored : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(stored);
        const std::u16string name = SaveSample();
        std::vector<std::uint8_t> bytes;
        {
            QFile f(QString::fromStdU16String(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray all = f.readAll();
            bytes.assign(all.begin(), all.end());
        }
        // The four bytes are made by hand, because PatchHeaderZoom, as the end of this test shows,
        // does not write such a value.
        platform::BinaryWriter w;
        w.f32(stored);
        // Bytes 8 to 11 hold the zoom. The rest of the file stays as saved, so the model itself
        // still has to open.
        std::copy(w.data().begin(), w.data().end(), bytes.begin() + 8);
        WriteBytes(name, bytes);
        Form().View().DisplayPanel.Zoom = 1.5f;
        Form().OpenModel(name);
        ASSERT_NE(Model(), nullptr);
        EXPECT_FLOAT_EQ(Form().View().DisplayPanel.Zoom, 1.5f);
        // A zoom that is no finite float is never written into a file.
        Form().View().DisplayPanel.Zoom = 2.0f;
        // Puts a good 2.0 in place of the bad value first. The second patch, made with the bad
        // zoom, has to leave it there; a file that still held the bad value could not show this.
        Form().PatchHeaderZoom(name);
        Form().View().DisplayPanel.Zoom = stored;
        Form().PatchHeaderZoom(name);
        EXPECT_FLOAT_EQ(HeaderZoom(name), 2.0f);
    }
}

TEST_F(MainFormTest, LightsAndViewAngles) {
    QAction* front = Form().Action("&View/&Front Light");
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->isChecked());
    front->trigger();
    // The menu item switches a global flag that the view uses. The fixture resets the globals
    // afterwards, or the next test would start with this light off.
    EXPECT_EQ(FrontLightOn, 0);
    EXPECT_FALSE(front->isChecked());
    Form().Action("&View/&Back Light")->trigger();
    EXPECT_EQ(BackLightOn, 1);
    // The top view tips the model's top toward the viewer.
    Form().Action("&View/&Top View")->trigger();
    EXPECT_FLOAT_EQ(Form().View().ViewYaw, 0);
    EXPECT_FLOAT_EQ(Form().View().ViewPitch, -90);
    Form().Action("&View/Side View")->trigger();
    EXPECT_FLOAT_EQ(Form().View().ViewYaw, 90);
    EXPECT_FLOAT_EQ(Form().View().ViewPitch, 0);
    // The titles of the nested menus are joined by slashes; the item named 200% sets a zoom of 2.
    Form().Action("&View/&Zoom/200%")->trigger();
    EXPECT_FLOAT_EQ(Form().View().DisplayPanel.Zoom, 2);
}

TEST_F(MainFormTest, PlanesAndModesCheckOneItem) {
    // The plane items exclude one another: choosing one sets the view's plane type and takes the
    // check mark off the one chosen before.
    Form().Action("&Edit/&YZ Plane")->trigger();
    EXPECT_EQ(Form().View().DisplayPanel.PlaneType, 3);
    EXPECT_FALSE(Form().Action("&Edit/&XY Plane")->isChecked());
    EXPECT_TRUE(Form().Action("&Edit/&YZ Plane")->isChecked());
    Form().Action("&Edit/&User Plane")->trigger();
    EXPECT_EQ(Form().View().DisplayPanel.PlaneType, 6);
    EXPECT_FALSE(Form().Action("&Edit/&YZ Plane")->isChecked());
    Form().Action("Popup/S&cale Mode")->trigger();
    EXPECT_EQ(Form().View().DisplayPanel.MouseMode, mmScale);
    EXPECT_FALSE(Form().Action("Popup/&Select Mode")->isChecked());
    // The mouse modes are spread over the popup, the Textures menu and the Insert menu, yet they
    // share one field of the view. The last command therefore replaces the mode of the one before,
    // whichever menu it is in.
    Form().Action("&Textures/&Scale/&Vertical")->trigger();
    EXPECT_EQ(Form().View().DisplayPanel.MouseMode, mmTextureScaleY);
    Form().Action("&Insert/&Dummy")->trigger();
    EXPECT_EQ(Form().View().DisplayPanel.MouseMode, mmInsertDummy);
    EXPECT_EQ(Form().StatusText(2), "Select Coordinates for Dummy");
}

TEST_F(MainFormTest, FpsShowsTheFramesOfEveryEleventhTick) {
    Form().miFpsClick();
    for (int tick = 1; tick <= 10; ++tick) {
        // The frame count is set anew before each tick because no view is drawing here. Ten ticks
        // must show nothing.
        Form().View().FrameCount = 9;
        Form().AnimationTimer();
    }
    EXPECT_TRUE(Form().StatusText(1).isEmpty());
    // The eleventh tick shows the 9 left from the tenth pass and sets the count back to 0, so the
    // next interval counts its own frames.
    Form().AnimationTimer();
    EXPECT_EQ(Form().StatusText(1), "FPS: 9");
    EXPECT_EQ(Form().View().FrameCount, 0);
}

// ============================================================================
// Model and element commands
// ============================================================================

TEST_F(MainFormTest, CentreRotateAndFlipTheModel) {
    Form().OpenModel(SaveSample());
    vn3d::TModelRecord* m = Model();
    // The bounds (which always hold the origin) run from (0, 0, 0) to
    // (2, 5, 3): every element moves by their centre.
    Form().miCentreClick();
    // The centre is (1, 2.5, 1.5): the torso goes from (1, 2, 3) to (0, -0.5, 1.5), and the head
    // from (0, 4, 0) to (-1, 1.5, -1.5).
    ExpectNear(m->Elements->Get(0)->Position, {0, -0.5f, 1.5f});
    ExpectNear(m->Elements->Get(1)->Position, {-1, 1.5f, -1.5f});
    EXPECT_TRUE(Form().Modified());

    // A copy taken before the turn. With (0, -0.5, 1.5) the rule below gives (0, 1.5, 0.5).
    const TVector3 p = m->Elements->Get(0)->Position;
    Form().miRotateZUpClick();
    // A turn that brings +z up: (x, y, z) -> (x, z, -y).
    ExpectNear(m->Elements->Get(0)->Position, {p.x, p.z, -p.y});
    // Head's vertex (0, 0, 1) now lies at (0, 1, 0).
    ExpectNear(m->Elements->Get(1)->Front()[1].BasePosition, {0, 1, 0});
    // The base position and the position as posed are separate fields, and the turn has to reach
    // both; otherwise the drawn mesh would jump at the next pose.
    ExpectNear(m->Elements->Get(1)->Front()[1].Position, {0, 1, 0});

    // Mirrors x: the torso's vertex (1, 0, 0), which the turn about the x axis left in place,
    // becomes (-1, 0, 0). The vertical flip below mirrors y, so the head's turned vertex (0, 1, 0)
    // becomes (0, -1, 0).
    Form().miFlipHorizontallyClick();
    ExpectNear(m->Elements->Get(0)->Front()[1].BasePosition, {-1, 0, 0});
    Form().miFlipVerticallyClick();
    ExpectNear(m->Elements->Get(1)->Front()[1].Position, {0, -1, 0});
}

TEST_F(MainFormTest, ScaleCommandsReadTheirNumbers) {
    Form().OpenModel(SaveSample());
    vn3d::TModelRecord* m = Model();
    prompts.QueueQueryAnswer("2");
    Form().miScaleAllClick();
    ExpectNear(m->Elements->Get(0)->Position, {2, 4, 6});
    EXPECT_EQ(prompts.AskedPrompts().back().Value, "1.0");

    testing::AnswerNextDialog<TScaleForm>([](TScaleForm* f) {
        EXPECT_EQ(f->windowTitle(), "Scale Factor");
        EXPECT_EQ(f->eX->text(), "1");
        // Just the X field is changed; Y and Z keep the offered factor 1. So (2, 4, 6) becomes (1,
        // 4, 6).
        f->eX->setText("0.5");
        f->bOk->click();
    });
    Form().miScaleXYZClick();
    ExpectNear(m->Elements->Get(0)->Position, {1, 4, 6});
    // The smallest factor taken.
    prompts.QueueQueryAnswer("0.000001");
    Form().miScaleAllClick();
    // The tolerance shrinks with the values. At a size of 1e-6 a tolerance of ordinary size would
    // accept zeros as well.
    ExpectNear(m->Elements->Get(0)->Position, {1e-6f, 4e-6f, 6e-6f}, 1e-12f);
    EXPECT_TRUE(prompts.AskedOf(ScriptedUiPrompts::Kind::Message).empty());
}

// A saved model of several elements with an animation: "Torso", its child
// "Head", and "Hand"; frame 4 of "walk" moves the torso and turns and
// moves the head, frame 8 is the rest pose again.
std::u16string SaveAnimatedSample(const QTemporaryDir& dir) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TModelRecord* m = model.get();
    TElementRecord* torso = AddMesh(m, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {0, 1, 0});
    vn3d::SetElementName(torso, u"Torso");
    TElementRecord* head = AddMesh(m, {{0, 0, 0}, {0.25f, 0, 0}, {0, 0.25f, 0.1f}}, {0, 2, 0});
    vn3d::SetElementName(head, u"Head");
    // Linking keeps the head where it stands, so its Position now counts from the torso: (0, 2, 0)
    // less (0, 1, 0) is (0, 1, 0). This is the rest value put back below.
    EXPECT_TRUE(vn3d::LinkElement(torso, head));
    TElementRecord* hand = AddMesh(m, {{0, 0, 0}, {0.1f, 0, 0}, {0, -0.1f, 0}}, {0.5f, 1.5f, 0});
    vn3d::SetElementName(hand, u"Hand");
    vn3d::NewAnimation(m, "walk");
    m->Animations[0].Length = 8;
    // A key records the pose the element has when the key is set. So the elements are posed first,
    // the keys for frame 4 are set, and then the rest pose is put back for the keys of frame 8.
    torso->Position = {0.25f, 1.5f, 0};
    head->Position = {0.5f, 1, 0.25f};
    head->Rotation = {0, 0, 30};
    vn3d::SetAnimationKey(m, 0, 4, torso->ListIndex);
    vn3d::SetAnimationKey(m, 0, 4, head->ListIndex);
    torso->Position = {0, 1, 0};
    head->Position = {0, 1, 0};
    head->Rotation = {};
    vn3d::SetAnimationKey(m, 0, 8, torso->ListIndex);
    vn3d::SetAnimationKey(m, 0, 8, head->ListIndex);
    const std::u16string file = testing::TempFile(dir, "walker.cgm");
    // Saved with the elements back in their rest pose. The hand has no parent and gets no keys
    // here, so it shows how an element without motion fares.
    EXPECT_TRUE(vn3d::SaveModelFile(file, m));
    return file;
}

// The drawn figure of the open model at a frame of its first animation.
std::map<std::int32_t, std::vector<vn3d::testing::TDrawnVertex>> DrawnAt(vn3d::TModelRecord* m, std::int32_t frame) {
    // Set to a value that no frame has, so that the model cannot count as standing at the wanted
    // frame already.
    m->CurrentFrame = -1;
    vn3d::GoToAnimationFrame(m, 0, frame);
    return vn3d::testing::DrawnVertices(m);
}

TEST_F(MainFormTest, ScaleAndFlipActOnTheWholeAnimatedModel) {
    struct Case {
        const char* what;
        // The factors by which each drawn point is expected to move, axis by axis.
        TVector3 f;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Scale All 2", {2, 2, 2},
         [this] {
             prompts.QueueQueryAnswer("2");
             Form().miScaleAllClick();
         }},
        // A half turn and a scale by 2 (the head turns about z at frame 4:
        // only a scale by one size on every axis keeps turned elements).
        {"Scale X,Y,Z -2, 2, -2", {-2, 2, -2},
         [this] {
             testing::AnswerNextDialog<TScaleForm>([](TScaleForm* f) {
                 f->eX->setText("-2");
                 f->eY->setText("2");
                 f->eZ->setText("-2");
                 f->bOk->click();
             });
             Form().miScaleXYZClick();
         }},
        {"Flip Horizontally", {-1, 1, -1}, [this] { Form().Action("&Model/&Flip/&Horizontally")->trigger(); }},
        {"Flip Vertically", {1, -1, 1}, [this] { Form().Action("&Model/&Flip/&Vertically")->trigger(); }},
    };
    // Written once for all cases, since none of them saves. Each case opens the file again and so
    // starts from the unscaled figure.
    const std::u16string file = SaveAnimatedSample(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form().OpenModel(file);
        vn3d::TModelRecord* m = Model();
        ASSERT_NE(m, nullptr);
        const auto rest = DrawnAt(m, 0), moved = DrawnAt(m, 4);
        // Drawing frame 4 left the model posed there. This takes it back to the start of the
        // animation, so the command runs on the rest pose.
        vn3d::StartAnimation(m, 0);
        c.run();
        EXPECT_TRUE(Form().Modified());
        // Frame 4 is compared as well as frame 0, because the keys have to be scaled along with
        // the rest pose. A command that changed the elements alone would pass at frame 0 and fail
        // at 4.
        for (const auto& [frame, before] : {std::pair{0, rest}, std::pair{4, moved}}) {
            SCOPED_TRACE(frame);
            const auto after = DrawnAt(m, frame);
            for (const auto& [id, vertices] : before)
                for (std::size_t i = 0; i < vertices.size(); ++i) {
                    const TVector3& p = vertices[i].Position;
                    // A torso corner drawn at (1, 1, 0) at rest has to be drawn at (2, 2, 0) after
                    // Scale All 2, at (-2, 2, 0) after the half turn and at (-1, 1, 0) after the
                    // horizontal flip.
                    ExpectNear(after.at(id).at(i).Position, {p.x * c.f.x, p.y * c.f.y, p.z * c.f.z}, 1e-4f);
                }
        }
        // Clears the mark, so the next case can open the file without the question about unsaved
        // edits.
        Form().SetModified(false);
    }
}

TEST_F(MainFormTest, CentreRotateAndCentrePivotKeepTheAnimatedFigureThroughASave) {
    using TPointMap = std::function<TVector3(const TVector3&)>;
    // Each case runs its command on the open figure and answers what it
    // makes of a drawn point.
    struct Case {
        const char* what;
        // Returns a function and not a result, because what the command does to a point may depend
        // on the figure before it ran, as for Centre, and is then applied to many points.
        std::function<TPointMap(vn3d::TModelRecord*)> run;
    };
    const Case cases[] = {
        {"Centre",
         [this](vn3d::TModelRecord* m) -> TPointMap {
             vn3d::ComputeModelBounds(m);
             // Worked out before the command, since afterwards the box lies about the origin and
             // the shift can no longer be read from it. The lambda below keeps its own copy.
             const TVector3 c = vn3d::ScaleVector(vn3d::VectorAdd(m->BoundsMin, m->BoundsMax), 0.5f);
             Form().Action("&Model/&Centre")->trigger();
             return [c](const TVector3& p) { return vn3d::SubtractVectors(p, c); };
         }},
        {"Rotate Z+ Up",
         [this](vn3d::TModelRecord*) -> TPointMap {
             Form().Action("&Model/&Rotate/Z+ Up")->trigger();
             return [](const TVector3& p) { return TVector3{p.x, p.z, -p.y}; };
         }},
        {"Centre Pivot of the torso (turned, the arm hanging from it), the arm and the skinned leg",
         [this](vn3d::TModelRecord* m) -> TPointMap {
             for (const char16_t* name : {u"Torso", u"Arm", u"Leg"}) vn3d::FindElementByName(m, name)->Selected = 1;
             // The count is kept apart from the flags of the elements and has to be set with them,
             // as no view is there to do it.
             Form().View().DisplayPanel.SelectedCount = 3;
             Form().Action("E&lement/Centre &Pivot")->trigger();
             // The torso's pivot moved.
             EXPECT_GT(vn3d::VectorLength(vn3d::SubtractVectors(vn3d::FindElementByName(m, u"Torso")->Position,
                                                                 TVector3{0, 1, 0})),
                       0.1f);
             // The pivots move but the drawn points must not, so each point maps to itself. The
             // check above makes sure that the command did something, or this case would pass with
             // a command that does nothing.
             return [](const TVector3& p) { return p; };
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vn3d::TModelPtr sample{vn3d::NewModel()};
        vn3d::testing::AddAnimatedFigure(sample.get());
        const std::u16string file = testing::TempFile(dir, ("figure" + std::to_string(n++) + ".cgm").c_str());
        ASSERT_TRUE(vn3d::SaveModelFile(file, sample.get()));
        Form().OpenModel(file);
        ASSERT_NE(Model(), nullptr);
        // Taken from the file as opened, not from the sample in memory, so both sides of the
        // comparison have been through the same reader.
        const auto rest = DrawnAt(Model(), 0), moved = DrawnAt(Model(), 4);
        vn3d::StartAnimation(Model(), 0);
        const TPointMap point = c.run(Model());
        EXPECT_TRUE(Form().Modified());
        // Used twice with the same expectation: on the model in memory, and again after it was
        // saved and opened.
        auto expectFigure = [&] {
            for (const auto& [frame, before] : {std::pair{0, rest}, std::pair{4, moved}}) {
                SCOPED_TRACE(frame);
                const auto after = DrawnAt(Model(), frame);
                for (const auto& [id, vertices] : before)
                    for (std::size_t i = 0; i < vertices.size(); ++i)
                        ExpectNear(after.at(id).at(i).Position, point(vertices[i].Position), 1e-4f);
            }
        };
        expectFigure();
        // Saved at rest: the pose a file is saved in is its skin's rest pose
        // when it is opened again.
        vn3d::StartAnimation(Model(), 0);
        ASSERT_TRUE(Form().SaveModel());
        Form().OpenModel(file);
        SCOPED_TRACE("saved and opened again");
        expectFigure();
    }
}

TEST_F(MainFormTest, BreakSplitsTheSelectedElementsAndASaveKeepsEveryPiece) {
    vn3d::TModelPtr sample{vn3d::NewModel()};
    // Two triangles four units apart, so there is no corner by which they hang together: this
    // element falls into two pieces.
    TElementRecord* shell =
        AddMesh(sample.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {1, 2, 3});
    vn3d::SetElementName(shell, u"Shell");
    // Two triangles with a common edge from (1, 0, 0) to (0, 1, 0). Each lists its own corners, so
    // they are one piece only once corners closer than the threshold count as the same.
    TElementRecord* plate =
        AddMesh(sample.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 4, 0});
    vn3d::SetElementName(plate, u"Plate");
    const std::u16string file = testing::TempFile(dir, "pieces.cgm");
    ASSERT_TRUE(vn3d::SaveModelFile(file, sample.get()));

    // The plate alone is one piece: nothing changes.
    Form().OpenModel(file);
    Model()->Elements->Get(1)->Selected = 1;
    Form().View().DisplayPanel.SelectedCount = 1;
    prompts.QueueQueryAnswer("0.05");
    Form().miBreakClick();
    EXPECT_EQ(Model()->Elements->Count(), 2);
    EXPECT_FALSE(Form().Modified());

    Form().miSelectAllClick();
    prompts.QueueQueryAnswer("0.05");
    Form().miBreakClick();
    EXPECT_EQ(prompts.AskedPrompts().back().Caption, "Break Elements");
    EXPECT_TRUE(Form().Modified());
    // The selection count goes back to 0, as the selected elements may have been replaced by their
    // pieces.
    EXPECT_EQ(Form().View().DisplayPanel.SelectedCount, 0);
    ASSERT_TRUE(Form().SaveModel());

    Form().OpenModel(file);
    vn3d::TModelRecord* m = Model();
    // The shell became two elements and the plate stayed one, so the model now has three.
    ASSERT_EQ(m->Elements->Count(), 3);
    int faces = 0;
    for (const auto& e : *m->Elements) {
        EXPECT_EQ(e->Selected, 0);
        faces += e->FaceCount();
    }
    // One triangle for each piece of the shell and two for the plate: breaking must neither lose
    // nor double a face.
    EXPECT_EQ(faces, 4);
    for (const char16_t* name : {u"Shell01", u"Shell02"}) {
        TElementRecord* piece = vn3d::FindElementByName(m, name);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->VertexCount(), 3);
        ExpectNear(piece->Position, {1, 2, 3});
    }
    // The plate was given six corners, two of which repeat places already listed. Four places are
    // left.
    EXPECT_EQ(vn3d::FindElementByName(m, u"Plate")->VertexCount(), 4);
}

TEST_F(MainFormTest, ResultsBeyondTheFloatRangeAreRefusedAndChangeNothing) {
    auto scaleForm = [](const char* x, const char* y, const char* z) {
        // Arms the answer for a dialog that a later command opens. The texts are kept as plain
        // pointers, which is enough for the literals passed here, as they last for the whole
        // program.
        testing::AnswerNextDialog<TScaleForm>([x, y, z](TScaleForm* f) {
            f->eX->setText(x);
            f->eY->setText(y);
            f->eZ->setText(z);
            f->bOk->click();
        });
    };
    struct Case {
        const char* what;
        // Sets the model up (the sample's Torso at (1, 2, 3) and Head at
        // (0, 4, 0), both selected); answers may be queued here.
        std::function<void(vn3d::TModelRecord*)> prepare;
        std::function<void(TMainForm&)> run;
        const char* box;
    };
    // The starting values are in range and the result is not. For the model scale by 1, 1e38, 1
    // the head's y of 4 would become 4e38, just past the limit of about 3.4e38.
    const Case cases[] = {
        {"Scale All twice",
         [this](vn3d::TModelRecord*) {
             // The first scaling is allowed: the largest coordinate 3 becomes 9e37. The second
             // would multiply that by 3e37 again and is the one that must be refused.
             prompts.QueueQueryAnswer("3e37");
             Form().miScaleAllClick();
             ASSERT_TRUE(Form().Modified());
             prompts.QueueQueryAnswer("3e37");
         },
         [](TMainForm& f) { f.miScaleAllClick(); }, "Cannot scale the model by 3e+37: "},
        {"Model Scale X,Y,Z", [&](vn3d::TModelRecord*) { scaleForm("1", "1e38", "1"); },
         [](TMainForm& f) { f.miScaleXYZClick(); }, "Cannot scale the model by 1, 1e+38, 1: "},
        {"Element Scale X,Y,Z",
         [&](vn3d::TModelRecord* m) {
             m->Elements->Get(0)->Position = {3e38f, 0, 0};
             scaleForm("1e38", "1", "1");
         },
         [](TMainForm& f) { f.miElementScaleClick(); }, "Cannot scale the selected elements by 1e+38, 1, 1: "},
        {"Absolute Position of a child",
         [&](vn3d::TModelRecord* m) {
             m->Elements->Get(0)->Position = {3e38f, 0, 0};
             ASSERT_TRUE(vn3d::LinkElement(m->Elements->Get(0), m->Elements->Get(1)));
             // The command takes the first selected element, so the torso is deselected to make
             // that the head. The typed 3e38 counts from the torso at 3e38, which would put the
             // head at 6e38 in the model.
             m->Elements->Get(0)->Selected = 0;
             scaleForm("3e38", "0", "0");
         },
         [](TMainForm& f) { f.miAbsolutePositionClick(); }, "Cannot place Head at 3e+38, 0, 0: "},
        {"Centre",
         [](vn3d::TModelRecord* m) {
             // The torso lies at 3e38, so the box of the model runs from
             // the origin to there and centring takes 1.5e38 from the
             // roots and their keys; the head's key at -3e38 would leave
             // the float range.
             m->Elements->Get(0)->Position = {3e38f, 0, 0};
             vn3d::NewAnimation(m, "walk");
             m->Animations[0].Keys[1].Translation = {-3e38f, 0, 0};
         },
         [](TMainForm& f) { f.miCentreClick(); }, "Cannot centre the model: "},
        {"Centre Pivot",
         [](vn3d::TModelRecord* m) {
             // Vertices at 3e38, 3e38 and -3e38 along x: their centre is
             // 1e38, and the last would move to -4e38.
             const float xs[] = {3e38f, 3e38f, -3e38f};
             // The vertices are kept in more than one buffer, and each vertex has a base and a
             // posed position. All of them get the new x, so that no copy still holds the old
             // small values.
             for (std::vector<vn3d::TVertexRecord>& buffer : m->Elements->Get(0)->Buffers)
                 for (std::size_t i = 0; i < 3; ++i) buffer[i].BasePosition.x = buffer[i].Position.x = xs[i];
             m->Elements->Get(0)->Position = {};
         },
         [](TMainForm& f) { f.miCentrePivotClick(); }, "Cannot centre the pivots of the selected elements: "},
        {"Link Dialog",
         [](vn3d::TModelRecord* m) {
             // The head keeps its place, 6e38 from the torso's.
             m->Elements->Get(0)->Position = {-3e38f, 0, 0};
             m->Elements->Get(1)->Position = {3e38f, 0, 0};
             testing::AnswerNextDialog<TLinkElementForm>([](TLinkElementForm* f) {
                 // Picks the head as the child; the parent box starts on the first element, the
                 // torso.
                 f->cbChild->setCurrentIndex(1);
                 f->bOk->click();
             });
         },
         [](TMainForm& f) { f.miLinkDialogClick(); }, "Cannot link Head to Torso: "},
        {"Auto Rig",
         [](vn3d::TModelRecord* m) {
             // The torso hangs at 3e38 below a body; the neck would stand
             // halfway between the torso's position (0) and the head's
             // (-3e38), 4.5e38 from the torso's place.
             TElementRecord* body = AddMesh(m, {});
             ASSERT_TRUE(vn3d::LinkElement(body, m->Elements->Get(0)));
             // The positions are set after the link was made, because linking works out the
             // child's Position anew and would replace values set earlier.
             body->Position = {3e38f, 0, 0};
             m->Elements->Get(0)->Position = {};
             m->Elements->Get(1)->Position = {-3e38f, 0, 0};
         },
         [](TMainForm& f) { f.AutoRig(); }, "Cannot add the joint Neck: "},
        {"A drag the view undid", [](vn3d::TModelRecord*) {},
         [](TMainForm& f) { f.WndProc(wm_ViewNotify, vnOutOfRange, mmMove); },
         "The move was undone: the selected elements would have gone beyond the float range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form().OpenModel(SaveSample());
        vn3d::TModelRecord* m = Model();
        ASSERT_NE(m, nullptr);
        for (const auto& e : *m->Elements) e->Selected = 1;
        Form().View().DisplayPanel.SelectedCount = 2;
        // Runs after the selection, so a case can still change it, as the absolute position does.
        // Whatever it alters belongs to the starting state of the comparison.
        c.prepare(m);
        Form().SetModified(false);
        // Forgets what was asked while preparing, but the queued answers stay: the first case has
        // already queued the factor for its second scaling.
        prompts.ClearAsked();
        // The model as the bytes a save would write. Comparing these finds a change in anything
        // that is saved, so a command that alters some elements and then gives up is caught.
        const std::vector<std::uint8_t> before = vn3d::BuildModelFileImage(m);
        c.run(Form());
        const auto boxes = prompts.AskedOf(ScriptedUiPrompts::Kind::Message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].Text.startsWith(QString::fromUtf8(c.box))) << boxes[0].Text.toStdString();
        EXPECT_TRUE(boxes[0].Text.contains("float range (about 3.4e38)")) << boxes[0].Text.toStdString();
        EXPECT_EQ(boxes[0].Icon, platform::PromptIcon::Error);
        EXPECT_EQ(vn3d::BuildModelFileImage(m), before);
        EXPECT_FALSE(Form().Modified());
    }
}

TEST_F(MainFormTest, AbsolutePositionOfTheFirstSelectedElement) {
    Form().OpenModel(SaveSample());
    TElementRecord* head = Model()->Elements->Get(1);
    head->Selected = 1;
    testing::AnswerNextDialog<TScaleForm>([](TScaleForm* f) {
        EXPECT_EQ(f->windowTitle(), "Absolute Position: Head");
        // The fields show the present place with four decimals, so a field left alone is read back
        // as typed text. Values like 0 and 4 come through that unchanged.
        EXPECT_EQ(f->eX->text(), "0.0000");
        EXPECT_EQ(f->eY->text(), "4.0000");
        f->eZ->setText("-1.25");
        f->bOk->click();
    });
    Form().miAbsolutePositionClick();
    ExpectNear(head->Position, {0, 4, -1.25f});
    EXPECT_TRUE(Form().Modified());
}

TEST_F(MainFormTest, CentrePivotKeepsTheDrawnGeometry) {
    Form().OpenModel(SaveSample());
    TElementRecord* torso = Model()->Elements->Get(0);
    torso->Selected = 1;
    // Adds the element's position to the vertex, which gives its place in the model because the
    // torso has neither a parent nor a turn.
    auto world = [&](int i) {
        const vn3d::TVertexRecord& v = torso->Front()[static_cast<std::size_t>(i)];
        return TVector3{torso->Position.x + v.Position.x, torso->Position.y + v.Position.y,
                        torso->Position.z + v.Position.z};
    };
    const TVector3 w0 = world(0), w1 = world(1);
    // Taken before the command, because afterwards the vertices lie about the pivot and their
    // centre is (0, 0, 0).
    const TVector3 centre = vn3d::GetElementCentre(torso);
    Form().miCentrePivotClick();
    ExpectNear(world(0), w0);
    ExpectNear(world(1), w1);
    // The pivot sits at the centre of the vertices.
    ExpectNear(vn3d::GetElementCentre(torso), {0, 0, 0});
    // The pivot moves by exactly what the vertices lose. The mean of this triangle's corners is
    // (1/3, 1/3, 0), so the torso goes from (1, 2, 3) to about (1.333, 2.333, 3).
    ExpectNear(torso->Position, {1 + centre.x, 2 + centre.y, 3 + centre.z});
}

TEST_F(MainFormTest, FootIsAFlatDummyUnderTheCentre) {
    Form().OpenModel(SaveSample());
    Form().miFootClick();
    TElementRecord* foot = vn3d::FindElementByName(Model(), u"Foot");
    ASSERT_NE(foot, nullptr);
    EXPECT_EQ(foot->Kind, vn3d::ekDummy);
    // x and z lie halfway between the two elements' positions, (1 + 0) / 2 = 0.5 and (3 + 0) / 2 =
    // 1.5, and y is 0 whatever the height of the model.
    ExpectNear(foot->Position, {0.5f, 0, 1.5f});
    for (const vn3d::TVertexRecord& v : foot->Front()) EXPECT_NEAR(std::fabs(v.BasePosition.y), 0.1f / 15, 1e-6f);
}

TEST_F(MainFormTest, DeleteCopyAndPasteWorkOnTheSelection) {
    Form().OpenModel(SaveSample());
    Model()->Elements->Get(1)->Selected = 1;
    Form().CopySelection();
    Form().PasteElements();
    ASSERT_EQ(Model()->Elements->Count(), 3);
    EXPECT_EQ(Model()->Elements->Get(2)->VertexCount(), Model()->Elements->Get(1)->VertexCount());
    Form().SetModified(false);
    // One element goes, and the torso stays at index 0. So exactly one element is selected after
    // the paste.
    Form().DeleteSelection();
    EXPECT_EQ(Model()->Elements->Count(), 2);
    EXPECT_TRUE(Form().Modified());
    EXPECT_EQ(vn3d::GetElementName(Model()->Elements->Get(0)), u"Torso");
}

// A saved figure: "Torso", turned, with "Arm_L" (turned) and "Arm_R"
// hanging from it and "Hand_L" from the left arm; "walk" turns and moves
// the torso and the left arm at frame 4, and frame 8 is the rest pose.
std::u16string SaveTurnedFigure(const QTemporaryDir& dir) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    vn3d::TModelRecord* m = model.get();
    auto add = [m](const char16_t* name, TElementRecord* parent, TVector3 at, TVector3 turn) {
        TElementRecord* e = AddMesh(m, {{0, 0, 0}, {0.25f, 0, 0}, {0, -0.5f, 0.1f}});
        vn3d::SetElementName(e, name);
        // The parent is linked before the place is set, since linking works out a new Position.
        // The values given to the helper therefore count from the parent.
        if (parent) {
            EXPECT_TRUE(vn3d::LinkElement(parent, e));
        }
        e->Position = at;
        e->Rotation = turn;
        return e;
    };
    // The order of these calls fixes the indices: torso 0, left arm 1, right arm 2, left hand 3.
    // The paste test takes the hand by its index.
    TElementRecord* torso = add(u"Torso", nullptr, {0, 1, 0}, {0, 30, 0});
    TElementRecord* left = add(u"Arm_L", torso, {0.3f, 0.5f, 0}, {10, 0, 20});
    add(u"Arm_R", torso, {-0.3f, 0.5f, 0}, {});
    add(u"Hand_L", left, {0, -0.5f, 0}, {0, 0, -30});
    vn3d::NewAnimation(m, "walk");
    m->Animations[0].Length = 8;
    // Poses the two elements and records that pose as frame 4. The rest pose is put back
    // afterwards, for frame 8 and for the file itself.
    torso->Position = {0.25f, 1.5f, 0};
    torso->Rotation = {0, 45, 0};
    left->Rotation = {-30, 10, 40};
    vn3d::SetAnimationKey(m, 0, 4, torso->ListIndex);
    vn3d::SetAnimationKey(m, 0, 4, left->ListIndex);
    torso->Position = {0, 1, 0};
    torso->Rotation = {0, 30, 0};
    left->Rotation = {10, 0, 20};
    vn3d::SetAnimationKey(m, 0, 8, torso->ListIndex);
    vn3d::SetAnimationKey(m, 0, 8, left->ListIndex);
    const std::u16string file = testing::TempFile(dir, "figure.cgm");
    EXPECT_TRUE(vn3d::SaveModelFile(file, m));
    return file;
}

// The element chooser's lines for the model, as the hierarchy.
QStringList HierarchyLines(vn3d::TModelRecord* m) {
    TSelectElementForm chooser;
    chooser.SetModel(m);
    // Choosing the hierarchy makes the lines show depth by leading blanks, three for each level,
    // so the text gives both the order and the parents. The dialog is filled but not shown.
    chooser.rbHierarchy->setChecked(true);
    chooser.Fill();
    QStringList lines;
    for (int i = 0; i < chooser.Lb->count(); ++i) lines << chooser.Lb->item(i)->text();
    return lines;
}

TEST_F(MainFormTest, DeleteAndCutTakeOutTheSelectedElementsAlone) {
    struct Case {
        const char* what;
        QStringList names;
        const char* command;
        QStringList hierarchy;
    };
    // Children of a deleted element go to its parent and take its place: without Arm_L the hand
    // stands under the torso, before Arm_R. If no parent is left, they become roots, as both arms
    // do without the torso.
    const Case cases[] = {
        {"Delete Arm_L", {"Arm_L"}, "E&lement/&Delete", {"Torso", "   Hand_L", "   Arm_R"}},
        {"Cut Torso", {"Torso"}, "&Edit/Cu&t", {"Arm_L", "   Hand_L", "Arm_R"}},
        {"Delete Torso and Arm_L", {"Torso", "Arm_L"}, "E&lement/&Delete", {"Arm_R", "Hand_L"}},
    };
    const std::u16string file = SaveTurnedFigure(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        Form().OpenModel(file);
        vn3d::TModelRecord* m = Model();
        ASSERT_NE(m, nullptr);
        const auto rest = DrawnAt(m, 0), moved = DrawnAt(m, 4);
        vn3d::StartAnimation(m, 0);
        // Selects through the dialog, so that the flags, the count and the freeze are set as they
        // are for a user. The hierarchy lines are indented, hence the trimming before a name is
        // compared.
        testing::AnswerNextDialog<TSelectElementForm>([&c](TSelectElementForm* f) {
            f->rbHierarchy->setChecked(true);
            for (int i = 0; i < f->Lb->count(); ++i)
                f->Lb->item(i)->setSelected(c.names.contains(f->Lb->item(i)->text().trimmed()));
            f->bOk->click();
        });
        Form().Action("&Edit/Select by &Name...")->trigger();
        ASSERT_EQ(Form().View().DisplayPanel.SelectedCount, c.names.size());
        // Holds ids and not pointers, since the elements may no longer exist after the command.
        std::vector<std::int32_t> gone;
        for (const auto& e : *m->Elements)
            if (e->Selected) gone.push_back(e->ElementId);
        Form().Action(c.command)->trigger();
        EXPECT_TRUE(Form().Modified());
        EXPECT_EQ(HierarchyLines(m), c.hierarchy);
        std::set<std::int32_t> left;
        for (const auto& e : *m->Elements) left.insert(e->ElementId);
        // The set of drawn elements has to match the list. An element that lost its parent but was
        // not made a root would be listed and yet not drawn.
        EXPECT_EQ(vn3d::testing::DrawnElementIds(m), left);
        for (const auto& [frame, before] : {std::pair{0, rest}, std::pair{4, moved}}) {
            SCOPED_TRACE(frame);
            // The remaining elements must be drawn as before at frame 4 too. So a child that loses
            // a moving parent has to take over that motion in its own keys.
            const auto after = DrawnAt(m, frame);
            for (const auto& [id, vertices] : before) {
                if (std::find(gone.begin(), gone.end(), id) != gone.end()) continue;
                for (std::size_t i = 0; i < vertices.size(); ++i)
                    ExpectNear(after.at(id).at(i).Position, vertices[i].Position, 1e-5f);
            }
        }
        Form().SetModified(false);
    }
}

TEST_F(MainFormTest, PasteDrawsTheElementWhereTheCopiedOneIs) {
    Form().OpenModel(SaveTurnedFigure(dir));
    vn3d::TModelRecord* m = Model();
    ASSERT_NE(m, nullptr);
    // At a frame where the animation turns both the torso and the arm.
    m->CurrentFrame = -1;
    vn3d::GoToAnimationFrame(m, 0, 4);
    TElementRecord* hand = m->Elements->Get(3);
    ASSERT_EQ(vn3d::GetElementName(hand), u"Hand_L");
    hand->Selected = 1;
    Form().Action("&Edit/&Copy")->trigger();
    // The pasted hand is compared by its drawn points. At this frame the torso and the arm are
    // both turned, so copying the hand's own position and rotation without regard to where it
    // hangs would put it elsewhere.
    Form().Action("&Edit/&Paste")->trigger();
    ASSERT_EQ(m->Elements->Count(), 5);
    TElementRecord* pasted = m->Elements->Get(4);
    // A name that is taken gets a number added, so that finding an element by its name stays
    // clear.
    EXPECT_EQ(vn3d::GetElementName(pasted), u"Hand_L01");
    const auto drawn = vn3d::testing::DrawnVertices(m);
    const auto& want = drawn.at(hand->ElementId);
    const auto& got = drawn.at(pasted->ElementId);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ExpectNear(got[i].Position, want[i].Position, 1e-5f);
}

TEST_F(MainFormTest, HideAndLockSelected) {
    Form().OpenModel(SaveSample());
    TElementRecord* torso = Model()->Elements->Get(0);
    TElementRecord* head = Model()->Elements->Get(1);
    torso->Selected = 1;
    Form().View().DisplayPanel.SelectedCount = 1;
    Form().miHideSelectedClick();
    EXPECT_EQ(torso->Visible, 0);
    // Hiding also deselects, so later commands on the selection cannot change an element that the
    // user no longer sees.
    EXPECT_EQ(torso->Selected, 0);
    EXPECT_EQ(Form().View().DisplayPanel.SelectedCount, 0);
    head->Selected = 1;
    Form().miLockSelectedClick();
    EXPECT_EQ(head->Locked, 1);
    Form().miUnhideAllClick();
    Form().miUnlockAllClick();
    EXPECT_EQ(torso->Visible, 1);
    EXPECT_EQ(head->Locked, 0);
}

TEST_F(MainFormTest, ByNameCommandsListOnlyTheirElements) {
    Form().OpenModel(SaveSample());
    TElementRecord* torso = Model()->Elements->Get(0);
    TElementRecord* head = Model()->Elements->Get(1);
    head->Visible = 0;
    // Unhide lists hidden elements only.
    testing::AnswerNextDialog<TSelectElementForm>([](TSelectElementForm* f) {
        ASSERT_EQ(f->Lb->count(), 1);
        EXPECT_EQ(f->Lb->item(0)->text(), "Head");
        f->Lb->item(0)->setSelected(true);
        f->bOk->click();
    });
    Form().miUnHideClick();
    EXPECT_EQ(head->Visible, 1);
    // Lock by name lists unlocked ones and marks the model modified.
    Form().SetModified(false);
    testing::AnswerNextDialog<TSelectElementForm>([](TSelectElementForm* f) {
        ASSERT_EQ(f->Lb->count(), 2);
        f->Lb->item(1)->setSelected(true);
        f->bOk->click();
    });
    Form().miLockByNameClick();
    EXPECT_EQ(torso->Locked, 1);
    EXPECT_EQ(head->Locked, 0);
    EXPECT_TRUE(Form().Modified());
    // Unlock lists locked ones; unlocking also shows.
    torso->Visible = 0;
    testing::AnswerNextDialog<TSelectElementForm>([](TSelectElementForm* f) {
        ASSERT_EQ(f->Lb->count(), 1);
        f->Lb->item(0)->setSelected(true);
        f->bOk->click();
    });
    Form().miUnlockClick();
    EXPECT_EQ(torso->Locked, 0);
    EXPECT_EQ(torso->Visible, 1);
}

TEST_F(MainFormTest, SelectByNameSelectsAndFreezes) {
    Form().OpenModel(SaveSample());
    TElementRecord* torso = Model()->Elements->Get(0);
    TElementRecord* head = Model()->Elements->Get(1);
    torso->Selected = 1;
    testing::AnswerNextDialog<TSelectElementForm>([](TSelectElementForm* f) {
        // Alphabetical, the selected element pre-selected.
        ASSERT_EQ(f->Lb->count(), 2);
        EXPECT_EQ(f->Lb->item(0)->text(), "Head");
        EXPECT_TRUE(f->Lb->item(1)->isSelected());
        // Swaps the selection: the torso, marked when the dialog opened, is taken off and the head
        // is chosen. The result must replace the old selection and not add to it.
        f->Lb->item(1)->setSelected(false);
        f->Lb->item(0)->setSelected(true);
        f->bOk->click();
    });
    QAction* item = Form().Action("&Edit/Select by &Name...");
    item->trigger();
    EXPECT_EQ(torso->Selected, 0);
    EXPECT_EQ(head->Selected, 1);
    EXPECT_EQ(Form().View().DisplayPanel.SelectedCount, 1);
    EXPECT_EQ(Form().View().DisplayPanel.SelectionFrozen, 1);
    EXPECT_TRUE(item->isChecked());
    // The command has an item in the Edit menu and one in the popup; both have to show the frozen
    // state.
    EXPECT_TRUE(Form().Action("Popup/Select/Select By &Name...")->isChecked());
    // Clicking the checked item only thaws.
    item->trigger();
    // No answer was armed for a dialog this time: the second click has to end the freeze without
    // opening one, and the selection stays.
    EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(Form().View().DisplayPanel.SelectionFrozen, 0);
    EXPECT_EQ(head->Selected, 1);
}

TEST_F(MainFormTest, ElementReportListsLinksAndIds) {
    Form().OpenModel(SaveSample());
    TElementRecord* torso = Model()->Elements->Get(0);
    TElementRecord* head = Model()->Elements->Get(1);
    ASSERT_TRUE(vn3d::LinkElement(torso, head));
    // The ids are filled in because they are given out when the elements are made. The head's
    // location is read after the link, which changed it to (0, 4, 0) less (1, 2, 3), so (-1, 2,
    // -3). A parent is given by name alone, and an element without one has no such line.
    const QString expected =
        QStringLiteral("\r\nTorso (#%1)\r\nLocation: [1.00, 2.00, 3.00]\r\nVertices: 3\r\nChild: Head(#%2)\r\n"
                       "Next: None(#0)\r\n\r\n\r\n"
                       "Head (#%2)\r\nLocation: [%3, %4, %5]\r\nVertices: 3\r\nParent: Torso\r\nChild: None(#0)\r\n"
                       "Next: None(#0)\r\n\r\n\r\n")
            .arg(torso->ElementId)
            .arg(head->ElementId)
            .arg(QString::asprintf("%0.2f", head->Position.x))
            .arg(QString::asprintf("%0.2f", head->Position.y))
            .arg(QString::asprintf("%0.2f", head->Position.z));
    EXPECT_EQ(Form().BuildElementReport(), expected);
}

TEST_F(MainFormTest, PropertiesShowTheLogAndKeepTheUserProperties) {
    Form().OpenModel(SaveSample());
    vn3d::TModelRecord* m = Model();
    // Two lines, of which one has a tab between name and value. The line without a tab gives no
    // entry, so the table counts 1 and the second grid row is empty.
    m->PropertyStringId = vn3d::AddModelString(m, u"Scale\t2\r\nno tab here\r\n");
    // Cancelled twice: the same entries both times, nothing saved.
    for (int i = 0; i < 2; ++i) {
        testing::AnswerNextDialog<TImagePropertiesForm>([](TImagePropertiesForm* f) {
            EXPECT_TRUE(f->Memo->toPlainText().startsWith("Polygon Count: 0\nElements: 2\n"));
            EXPECT_TRUE(f->Memo->toPlainText().contains("Torso (#"));
            EXPECT_EQ(f->sgu->item(0, 0)->text(), "Scale");
            EXPECT_EQ(f->sgu->item(0, 1)->text(), "2");
            EXPECT_EQ(f->sgu->item(1, 0)->text(), "");
            f->bCancel->click();
        });
        Form().miPropertiesClick();
        // Still one entry at the second opening, so the table is emptied before it is filled and
        // does not grow each time.
        EXPECT_EQ(Form().PropertiesTable.Count(), 1);
    }
    EXPECT_FALSE(Form().Modified());
    // OK saves one line per grid row.
    testing::AnswerNextDialog<TImagePropertiesForm>([](TImagePropertiesForm* f) {
        f->sgu->item(1, 0)->setText("Owner");
        f->sgu->item(1, 1)->setText("Kim");
        f->bOk->click();
    });
    Form().miPropertiesClick();
    EXPECT_TRUE(Form().Modified());
    const QString text = QString::fromStdU16String(vn3d::GetModelString(m, m->PropertyStringId));
    // The grid has 25 rows, and each is written as a line, the empty ones as a tab alone. The line
    // that had no tab is not among them: saving replaces the old text.
    EXPECT_EQ(text.count("\r\n"), 25);
    EXPECT_TRUE(text.startsWith("Scale\t2\r\nOwner\tKim\r\n\t\r\n"));
    EXPECT_EQ(vn3d::GetModelProperty(m, "Owner"), "Kim");
}

TEST_F(MainFormTest, LinkDialogLinksAndDetachUnlinks) {
    Form().OpenModel(SaveSample());
    TElementRecord* torso = Model()->Elements->Get(0);
    TElementRecord* head = Model()->Elements->Get(1);
    testing::AnswerNextDialog<TLinkElementForm>([](TLinkElementForm* f) {
        EXPECT_EQ(f->windowTitle(), "Edit Link");
        // Both boxes start on the first element, the torso, so the child has to be changed before
        // the link makes sense.
        EXPECT_EQ(f->cbParent->currentIndex(), 0);
        EXPECT_EQ(f->cbChild->currentText(), "Torso");
        f->cbChild->setCurrentIndex(1);
        f->bOk->click();
    });
    Form().miLinkDialogClick();
    EXPECT_EQ(head->Parent, torso);
    EXPECT_TRUE(Form().Modified());
    head->Selected = 1;
    Form().miDetachClick();
    EXPECT_EQ(head->Parent, nullptr);
    // The link is kept at both ends, the child's parent and the parent's first child, and
    // detaching has to clear both.
    EXPECT_EQ(torso->FirstChild, nullptr);
}

TEST_F(MainFormTest, NormalsCommandsChangeOnlySelectedElements) {
    Form().OpenModel(SaveSample());
    TElementRecord* torso = Model()->Elements->Get(0);
    TElementRecord* head = Model()->Elements->Get(1);
    const TVector3 headNormal = head->Front()[1].Normal;
    torso->Selected = 1;
    // Normals are copied before the commands, as these change the vertices in place.
    const TVector3 n = torso->Front()[1].Normal;
    Form().miFlipNormalsClick();
    ExpectNear(torso->Front()[1].Normal, {-n.x, -n.y, -n.z});
    Form().miCentreNormalsClick();
    // The centred normal depends on the vertex position alone, so the flip before it has no effect
    // on the result.
    ExpectNear(torso->Front()[1].Normal, vn3d::MakeVertexNormal(torso->Front()[1].BasePosition));
    ExpectNear(head->Front()[1].Normal, headNormal);
}

// ============================================================================
// Animations
// ============================================================================

TEST_F(MainFormTest, AnimationsGetMenuItemsAndPlayInALoop) {
    vn3d::TModelPtr model{vn3d::NewModel()};
    TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const int walk = vn3d::NewAnimation(model.get(), "Walk");
    vn3d::NewAnimation(model.get(), "Run");
    model->Animations[static_cast<std::size_t>(walk)].Length = 3;
    model->CurrentAnimation = walk;
    // The file is saved while the model stands at frame 2. After the open the frame has to be 0,
    // so the stored pose is not mistaken for where playing should start.
    model->CurrentFrame = 2;
    e->Position = {1, 0, 0};
    vn3d::SetAnimationKey(model.get(), walk, 2, 0);
    const std::u16string name = testing::TempFile(dir, "anim.cgm");
    ASSERT_TRUE(vn3d::SaveModelFile(name, model.get()));

    Form().OpenModel(name);
    ASSERT_NE(Model(), nullptr);
    const auto items = Form().AnimationMenuItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->Action->text(), "Walk");
    EXPECT_EQ(items[1]->Action->text(), "Run");
    EXPECT_TRUE(Form().miAnimationSeparator->isVisible());
    EXPECT_EQ(Model()->CurrentAnimation, 0);
    EXPECT_EQ(Model()->CurrentFrame, 0);

    Form().PlayAnimation();
    EXPECT_EQ(Form().AnimationPlaying, 1);
    EXPECT_EQ(Form().findChild<QAction*>("miPlayAnimation")->text(), "&Stop Animation");
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        Form().AnimationTimer();
        // A length of 3 gives the frames 0 to 3, four in all. Starting at 0, five ticks give 1, 2,
        // 3, 0, 1: the last frame is still shown before the loop begins again.
        frames.push_back(Model()->CurrentFrame);
        EXPECT_EQ(Form().AnimationScrollBar->value(), Model()->CurrentFrame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 0, 1}));
    EXPECT_EQ(Form().StatusText(0), "1/3");
    Form().StopAnimation();
    // One menu item serves for both commands, and its text tells which comes next. It has to
    // change back when playing stops.
    EXPECT_EQ(Form().findChild<QAction*>("miPlayAnimation")->text(), "&Play Animation");

    // Choosing the other animation checks only its item.
    Form().SelectAnimation(items[1]);
    EXPECT_EQ(Model()->CurrentAnimation, 1);
    EXPECT_TRUE(items[1]->Action->isChecked());
    EXPECT_FALSE(items[0]->Action->isChecked());
    // The range of the scroll bar follows the chosen animation: "Run" was left at the length it
    // was made with, 30.
    EXPECT_EQ(Form().AnimationScrollBar->maximum(), 30);

    // Saving poses the model at the first animation's frame 0 and returns.
    Form().AnimationScrollBar->setValue(5);
    // Moving the scroll bar poses the model, as playing moves the bar; the two keep the frame in
    // step in either direction.
    EXPECT_EQ(Model()->CurrentFrame, 5);
    Form().SaveModel();
    // The save moved the model to another animation and frame to write the file. The user must
    // find the animation and the frame chosen before.
    EXPECT_EQ(Model()->CurrentAnimation, 1);
    EXPECT_EQ(Model()->CurrentFrame, 5);

    // A model without animations takes the items away.
    Form().OpenModel(SaveSample());
    EXPECT_TRUE(Form().AnimationMenuItems().empty());
}

}  // namespace
}  // namespace vantor

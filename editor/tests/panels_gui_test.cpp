// The units in the running editor on a real display: a DXF drawing opens
// and draws, a palette texture dropped on an element draws on it, the
// modifier, texture and animation panels show beside the view, and files
// and thumbnails dragged onto the running view (a real drag of the window
// system's, steered by pointer events) are taken as on the rest of the
// window. With
// VANTOR_SCREENSHOT_DIR set, a picture of the screen with each panel is
// saved there.
//
// Needs a display (xvfb-run).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "editor/animation_dialogs.h"
#include "editor/dxf_reader.h"
#include "editor/editor_globals.h"
#include "editor/keyframe_views.h"
#include "editor/main_form.h"
#include "editor/modifier_pages.h"
#include "editor/tests/editor_test_support.h"
#include "editor/texture_palette.h"
#include "engine/cgm_file.h"
#include "engine/model_drawing.h"
#include "engine/tests/model_test_support.h"
#include "engine/qt/unicode_edit.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using testing::SpinUntil;

// Counts the drops a window receives.
class TDropCounter : public QObject {
public:
    int Drops = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Drop) ++Drops;
        return false;
    }
};

// Once the drag that is about to start runs, moves the pointer to the
// global point and releases the button there, as a user dragging onto it
// does: the events go through the window system's queue to the drag, which
// finds the window under the point and delivers the drag's enter, move and
// drop events to it.
void ReleaseDragAt(QWindow* pointerWindow, const QPoint& global) {
    QTimer::singleShot(0, [pointerWindow, global] {
        const QPoint at = pointerWindow->mapFromGlobal(global);
        QTest::mouseMove(pointerWindow, at - QPoint(2, 2));
        QTest::mouseMove(pointerWindow, at);
        QTest::mouseRelease(pointerWindow, Qt::LeftButton, {}, at);
    });
}

// A DXF drawing: a square of two 3DFACEs in the middle, and a polyface
// triangle named "Flag" to the right.
const char* kDrawing =
    "0\nSECTION\n2\nENTITIES\n"
    "0\n3DFACE\n8\n0\n10\n-0.4\n20\n-0.4\n30\n0\n11\n0.4\n21\n-0.4\n31\n0\n"
    "12\n0.4\n22\n0.4\n32\n0\n13\n-0.4\n23\n0.4\n33\n0\n"
    "0\nPOLYLINE\n8\nFlag\n66\n1\n70\n64\n71\n3\n72\n1\n"
    "0\nVERTEX\n8\nFlag\n10\n0.6\n20\n0\n30\n0\n70\n192\n"
    "0\nVERTEX\n8\nFlag\n10\n0.9\n20\n0\n30\n0\n70\n192\n"
    "0\nVERTEX\n8\nFlag\n10\n0.6\n20\n0.4\n30\n0\n70\n192\n"
    "0\nVERTEX\n8\nFlag\n10\n0\n20\n0\n30\n0\n70\n128\n71\n1\n72\n2\n73\n3\n"
    "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";

class PanelsGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InitEditorTestEngine();
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs a display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        vn3d::ShowAuxiliary = 1;
        InitDxfReaderUnit();
        InitTexturePaletteUnit();
        InitModifierPagesUnit();
        InitAnimationUnit();
        fileName = testing::WriteTempFile(dir, "flag.dxf", kDrawing);
        form = std::make_unique<TMainForm>();
        form->resize(900, 600);
        form->show();
        form->activateWindow();
    }
    void TearDown() override {
        form.reset();
        LoadDxfProc = nullptr;
        CreateTexturePaletteUnit = nullptr;
        CreateModifierPagesUnit = nullptr;
        CreateAnimationUnit = nullptr;
        ResetEditorGlobals();
    }
    // The view's picture on the screen.
    QImage ViewShot() { return testing::ViewShot(*form); }
    // Saves the screen when VANTOR_SCREENSHOT_DIR names a folder.
    void SaveScreen(const char* name) {
        // A few frames first, so the view has drawn at its new size.
        TEditorView& view = form->View();
        const int frames = view.FrameCount;
        EXPECT_TRUE(SpinUntil([&] { return view.FrameCount >= frames + 3; }));
        if (const char* folder = std::getenv("VANTOR_SCREENSHOT_DIR"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(QString::fromLocal8Bit(folder)).filePath(name));
    }

    QTemporaryDir dir;
    std::u16string fileName;
    platform::ScriptedUiPrompts prompts;
    platform::ScopedPrompts scope{prompts};
    std::unique_ptr<TMainForm> form;
};

TEST_F(PanelsGuiTest, DxfModelDrawsWithPaletteTexturesAndThePanelsShowBesideIt) {
    form->OpenModel(fileName);
    ASSERT_TRUE(form->Model());
    ASSERT_EQ(form->Model()->Elements->Count(), 2);
    TEditorView& view = form->View();
    ASSERT_TRUE(SpinUntil([&] { return view.RenderThreadExists() && view.ViewWidth > 0 && view.FrameCount >= 2; }));

    // The red swatch dropped on the square draws it red.
    auto* palette = qobject_cast<TTextureForm*>(form->TexturePalette->PaletteWindow());
    ASSERT_TRUE(palette);
    // Polyface meshes come first; the layers' elements follow.
    ASSERT_EQ(vn3d::GetElementName(form->Model()->Elements->Get(0)), u"Flag");
    vn3d::TElementRecord* square = form->Model()->Elements->Get(1);
    form->TextureDragDrop(palette->Table()->Get(2), QPoint(view.ViewWidth / 2, view.ViewHeight / 2));
    ASSERT_EQ(square->Texture, palette->Table()->Get(2));
    QImage shot = ViewShot();
    ASSERT_FALSE(shot.isNull());
    const QColor centre = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    EXPECT_GT(centre.red(), 100);
    EXPECT_LT(centre.green(), centre.red() / 2);
    EXPECT_LT(centre.blue(), centre.red() / 2);
    SaveScreen("view.png");

    // The modifier panel: the square's UVW map with its page.
    square->Selected = 1;
    view.DisplayPanel.SelectedCount = 1;
    square->Modifiers->Add(square, vn3d::kModifierUVW);
    const int full = view.ViewWidth;
    form->ShowSidePanel(form->ModifierPanel);
    auto* pages = dynamic_cast<TModifierPages*>(form->ModifierPages.get());
    ASSERT_TRUE(pages);
    EXPECT_EQ(form->ModifierCombo->currentText(), "UVW Map");
    EXPECT_TRUE(pages->UVWPage->isVisible());
    EXPECT_TRUE(form->bNewModifier->isEnabled());
    ASSERT_TRUE(SpinUntil([&] { return view.ViewWidth == full - form->ModifierPanel->width(); }));
    SaveScreen("modifiers.png");

    // The texture panel: the palette fills it with its thumbnails.
    form->ShowSidePanel(form->TexturePanel);
    EXPECT_TRUE(palette->isVisible());
    EXPECT_EQ(palette->parentWidget(), form->TexturePanel);
    EXPECT_TRUE(palette->Thumbnails()[6]->isVisible());
    EXPECT_EQ(palette->height(), form->ClientPanel->height());
    SaveScreen("textures.png");

    // The animation panel: a new animation with the square's key.
    testing::AnswerNextDialog<TAnimationPropertiesForm>([](TAnimationPropertiesForm* f) {
        f->eName->SetText(u"Wave");
        f->bOk->click();
    });
    form->Action("&Animation/&New Animation...")->trigger();
    ASSERT_EQ(form->ShownSidePanel, form->AnimationPanel);
    auto* views = dynamic_cast<TAnimationViews*>(form->AnimationViews.get());
    ASSERT_TRUE(views);
    EXPECT_TRUE(views->KeyFrameQuickView->isVisible());
    ASSERT_EQ(views->KeyFrameView->Controls().size(), 1u);
    EXPECT_TRUE(views->KeyFrameView->Controls()[0]->isVisible());
    EXPECT_EQ(views->KeyFrameQuickView->KeyDotTops().size(), 1u);
    SaveScreen("animation.png");
}

TEST_F(PanelsGuiTest, AQuadSquareToTheLevelViewIsDrawnFromTheFrontAndTheBack) {
    // One quad of two 3DFACE triangles in the plane z = -0.5, which the
    // front and back views see square on.
    const char* quad =
        "0\nSECTION\n2\nENTITIES\n"
        "0\n3DFACE\n8\n0\n10\n-0.5\n20\n-0.5\n30\n-0.5\n11\n0.5\n21\n-0.5\n31\n-0.5\n"
        "12\n0.5\n22\n0.5\n32\n-0.5\n13\n-0.5\n23\n0.5\n33\n-0.5\n"
        "0\nENDSEC\n0\nEOF\n";
    form->OpenModel(testing::WriteTempFile(dir, "quad.dxf", quad));
    ASSERT_TRUE(form->Model());
    ASSERT_EQ(form->Model()->Elements->Count(), 1);
    TEditorView& view = form->View();
    ASSERT_TRUE(SpinUntil([&] { return view.RenderThreadExists() && view.ViewWidth > 0 && view.FrameCount >= 2; }));

    struct Case {
        float yaw, zoom;
    };
    for (Case c : {Case{0, 1}, Case{180, 1}, Case{0, 1.5f}, Case{180, 1.5f}}) {
        view.ViewYaw = c.yaw;
        view.ViewPitch = 0;
        view.DisplayPanel.Zoom = c.zoom;
        QImage shot = ViewShot();
        ASSERT_FALSE(shot.isNull());
        // The quad covers the middle of the view, half its side times the
        // zoom, square (a model unit is half the shorter side); every other
        // pixel shows the clear colour.
        const double half = 0.5 * c.zoom;
        const double unit = std::min(shot.width(), shot.height()) / 2.0;
        int inside = 0, drawn = 0, outside = 0, stray = 0;
        for (int y = 2; y < shot.height(); y += 4) {
            for (int x = 2; x < shot.width(); x += 4) {
                const double nx = (x + 0.5 - shot.width() / 2.0) / unit, ny = (shot.height() / 2.0 - y - 0.5) / unit;
                const bool grey = std::abs(shot.pixelColor(x, y).red() - 128) <= 3;
                if (std::abs(nx) < half * 0.95 && std::abs(ny) < half * 0.95) {
                    ++inside;
                    if (!grey) ++drawn;
                } else if (std::abs(nx) > half * 1.05 || std::abs(ny) > half * 1.05) {
                    ++outside;
                    if (!grey) ++stray;
                }
            }
        }
        ASSERT_GT(inside, 0);
        EXPECT_GT(drawn, inside * 9 / 10) << "yaw " << c.yaw << " zoom " << c.zoom;
        EXPECT_EQ(stray, 0) << "yaw " << c.yaw << " zoom " << c.zoom << " of " << outside;
    }
}

// ============================================================================
// Drags onto the running view
// ============================================================================

class ViewDropGuiTest : public PanelsGuiTest {
protected:
    void SetUp() override {
        PanelsGuiTest::SetUp();
        if (IsSkipped()) return;
        form->OpenModel(fileName);
        ASSERT_TRUE(form->Model());
        TEditorView& view = form->View();
        ASSERT_TRUE(
            SpinUntil([&] { return view.RenderThreadExists() && view.ViewWidth > 0 && view.FrameCount >= 2; }));
        ASSERT_TRUE(view.ViewWindow());
        view.ViewWindow()->installEventFilter(&viewDrops);
    }
    // The middle of the view on the screen (the DXF square lies there).
    QPoint ViewCentre() {
        QWidget* container = form->View().ViewContainer;
        return container->mapToGlobal(container->rect().center());
    }
    // Drags the files onto the global point from outside the editor, as a
    // file manager does; answers the drop action the target took.
    Qt::DropAction DragFilesTo(const QStringList& files, const QPoint& global) {
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        auto* data = new QMimeData;
        data->setUrls(urls);
        QDrag* drag = new QDrag(&fileManager);
        drag->setMimeData(data);
        ReleaseDragAt(form->windowHandle(), global);
        return drag->exec(Qt::CopyAction);
    }

    QObject fileManager;
    TDropCounter viewDrops;
};

TEST_F(ViewDropGuiTest, AModelDroppedOnTheViewOpensAfterTheSaveQuestion) {
    vn3d::TModelPtr other{vn3d::NewModel()};
    vn3d::testing::AddMesh(other.get(), {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}});
    const std::u16string dropped = testing::TempFile(dir, "dropped.cgm");
    ASSERT_TRUE(vn3d::SaveModelFile(dropped, other.get()));
    form->SetModified(true);
    prompts.QueueMessageAnswer(platform::PromptResult::No);

    EXPECT_EQ(DragFilesTo({QString::fromStdU16String(dropped)}, ViewCentre()), Qt::CopyAction);
    // The drop went to the view's window, which took it.
    EXPECT_EQ(viewDrops.Drops, 1);
    ASSERT_TRUE(SpinUntil([&] { return form->FileName == dropped; }));
    EXPECT_EQ(form->Model()->Elements->Count(), 1);
    EXPECT_FALSE(form->Modified());
    const auto boxes = prompts.AskedOf(platform::ScriptedUiPrompts::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "This file has been modified\rSave?");
}

TEST_F(ViewDropGuiTest, APictureDroppedOnTheViewGoesToTheTexturePalette) {
    auto* palette = qobject_cast<TTextureForm*>(form->TexturePalette->PaletteWindow());
    ASSERT_TRUE(palette);
    const std::size_t thumbnails = palette->Thumbnails().size();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString file = dir.filePath("Cobalt.bmp");
    ASSERT_TRUE(picture.save(file, "BMP"));
    vn3d::TModelRecord* const open = form->Model();

    EXPECT_EQ(DragFilesTo({file}, ViewCentre()), Qt::CopyAction);
    EXPECT_EQ(viewDrops.Drops, 1);
    ASSERT_TRUE(SpinUntil([&] { return palette->Thumbnails().size() == thumbnails + 1; }));
    EXPECT_EQ(palette->Thumbnails().back()->Hint(), "Cobalt");
    // The model stays, and nothing asked about it.
    EXPECT_EQ(form->Model(), open);
    EXPECT_TRUE(prompts.AskedPrompts().empty());
}

TEST_F(ViewDropGuiTest, AThumbnailDraggedOntoTheViewTexturesTheElementUnderIt) {
    auto* palette = qobject_cast<TTextureForm*>(form->TexturePalette->PaletteWindow());
    ASSERT_TRUE(palette);
    form->ShowSidePanel(form->TexturePanel);
    TEditorView& view = form->View();
    ASSERT_TRUE(SpinUntil([&] { return view.ViewWidth == form->ClientPanel->width() - form->TexturePanel->width(); }));
    vn3d::TElementRecord* square = form->Model()->Elements->Get(1);
    TMyImage* red = palette->Thumbnails()[2];
    ASSERT_TRUE(red->isVisible());

    // Pressed on the red swatch and dragged away from it, the thumbnail
    // starts its drag, which the pointer carries to the square.
    QWindow* window = form->windowHandle();
    const QPoint start = window->mapFromGlobal(red->mapToGlobal(red->rect().center()));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    ReleaseDragAt(window, ViewCentre());
    QTest::mouseMove(window, start + QPoint(QApplication::startDragDistance() + 5, 0));

    EXPECT_EQ(viewDrops.Drops, 1);
    EXPECT_EQ(square->Texture, palette->Table()->Get(2));
    EXPECT_TRUE(form->Modified());
    EXPECT_TRUE(form->FileName.empty());
}

}  // namespace
}  // namespace vantor

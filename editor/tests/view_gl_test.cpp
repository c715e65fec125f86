// The view with its threads on a real display: the main window opens a model
// file, the view starts, lays itself out, draws and picks; structural edits
// run between a pause and a resume; closing stops the threads and frees the
// GL context before the window goes.
//
// Needs a display (xvfb-run).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/tests/editor_test_support.h"
#include "engine/cgm_file.h"
#include "engine/gl_state.h"
#include "engine/model_editing.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using testing::SpinUntil;
using vn3d::testing::AddMesh;

// Waits until cond holds without running the GUI's events, so that what the
// view's threads hand the GUI thread stays waiting; false after 20 s (a
// guard against a hang).
bool WaitWithoutEvents(const std::function<bool()>& cond) {
    QElapsedTimer guard;
    guard.start();
    while (!cond()) {
        if (guard.elapsed() > 20000) return false;
        std::this_thread::yield();
    }
    return true;
}

class ViewGLTest : public testing::EditorOnScreenTest {
protected:
    void SetUp() override {
        testing::EditorOnScreenTest::SetUp();
        if (IsSkipped()) return;
        // A square in the middle of the view and a smaller one off to the right.
        vn3d::TModelPtr model{vn3d::NewModel()};
        AddMesh(model.get(), {{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0},
                              {-0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}, {-0.4f, 0.4f, 0}});
        vn3d::SetElementName(model->Elements->Get(0), u"Centre");
        AddMesh(model.get(), {{-0.1f, -0.1f, 0}, {0.1f, -0.1f, 0}, {0.1f, 0.1f, 0}}, {0.7f, 0, 0});
        vn3d::SetElementName(model->Elements->Get(1), u"Right");
        fileName = testing::TempFile(dir, "square.cgm");
        ASSERT_TRUE(vn3d::SaveModelFile(fileName, model.get()));
    }

    // Opens the file and waits until the view has laid itself out and drawn.
    void OpenAndWaitForFrames() {
        form->OpenModel(fileName);
        ASSERT_NE(form->Model(), nullptr);
        ASSERT_TRUE(SpinUntil([&] { return form->View().RenderThreadExists(); }));
        ASSERT_TRUE(SpinUntil([&] { return form->View().ViewWidth > 0 && form->View().FrameCount >= 2; }));
    }

    QTemporaryDir dir;
    std::u16string fileName;
};

TEST_F(ViewGLTest, OpensDrawsAndPicksTheModel) {
    OpenAndWaitForFrames();
    TEditorView& view = form->View();
    EXPECT_EQ(CurrentModel.load(), form->Model());
    // The view fills the client area above the status bar.
    ASSERT_NE(view.ViewContainer.data(), nullptr);
    EXPECT_EQ(view.ViewContainer->width(), form->ClientPanel->width());
    EXPECT_EQ(view.ViewContainer->height(), form->ClientPanel->height());

    const int cx = view.ViewWidth / 2;
    const int cy = view.ViewHeight / 2;
    ASSERT_TRUE(view.PickAndWait(cx, cy, 5000));
    EXPECT_EQ(form->Model()->Elements->Get(0)->Hovered, 1);
    EXPECT_EQ(form->Model()->Elements->Get(1)->Hovered, 0);
    // The smaller square lies at 0.7 .. 0.8 to the right of the centre.
    ASSERT_TRUE(view.PickAndWait(view.ViewWidth * 85 / 100 + 1, cy, 5000));
    EXPECT_EQ(form->Model()->Elements->Get(0)->Hovered, 0);
    EXPECT_EQ(form->Model()->Elements->Get(1)->Hovered, 1);
    ASSERT_TRUE(view.PickAndWait(2, 2, 5000));
    EXPECT_EQ(form->Model()->Elements->Get(1)->Hovered, 0);

    // What the screen shows: the model in the middle, the grey clear colour
    // in the corner.
    ASSERT_TRUE(SpinUntil([&] { return view.FrameCount >= 4; }));
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint origin = view.ViewContainer->mapToGlobal(QPoint(0, 0));
    QImage shot = screen->grabWindow(0, origin.x(), origin.y(), view.ViewContainer->width(),
                                     view.ViewContainer->height())
                      .toImage();
    if (const char* path = std::getenv("VANTOR_SCREENSHOT")) {
        screen->grabWindow(0).save(QString::fromLocal8Bit(path));
    }
    ASSERT_FALSE(shot.isNull());
    const QColor corner = shot.pixelColor(3, 3);
    EXPECT_NEAR(corner.red(), 128, 2);
    EXPECT_NEAR(corner.green(), 128, 2);
    EXPECT_NEAR(corner.blue(), 128, 2);
    EXPECT_NE(shot.pixelColor(shot.width() / 2, shot.height() / 2), corner);
}

TEST_F(ViewGLTest, StructuralEditsRunWhileTheRenderThreadIsPaused) {
    OpenAndWaitForFrames();
    TEditorView& view = form->View();
    // Nested pauses: only the outer resume lets the thread go on.
    ASSERT_TRUE(view.PauseRendering());
    ASSERT_TRUE(view.PauseRendering());
    vn3d::TModelRecord* model = form->Model();
    vn3d::DeleteElement(model, 0);
    AddMesh(model, {{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}});
    view.ResumeRendering();
    view.ResumeRendering();
    ASSERT_TRUE(view.PickAndWait(view.ViewWidth / 2 + 20, view.ViewHeight / 2 + 20, 5000));
    ASSERT_EQ(model->Elements->Count(), 2);
    EXPECT_EQ(model->Elements->Get(1)->Hovered, 1);

    // Commands that add or remove elements pause on their own.
    for (const auto& e : *model->Elements) e->Selected = 1;
    form->DeleteSelection();
    EXPECT_EQ(model->Elements->Count(), 0);
    ASSERT_TRUE(view.PickAndWait(view.ViewWidth / 2, view.ViewHeight / 2, 5000));

    // A gesture that arrives during another thread's pause is handled after
    // the resume, and its own pause then works.
    ASSERT_TRUE(view.PauseRendering());
    view.DisplayPanel.MouseMode = mmInsertDummy;
    view.QueueMessage({WM_LBUTTONUP, 0, MakeLParam(10, 10), 0, 0});
    AddMesh(model, {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}});
    EXPECT_EQ(model->Elements->Count(), 1);
    view.ResumeRendering();
    ASSERT_TRUE(SpinUntil([&] {
        return model->Elements->Count() == 2 && form->Modified() && view.DisplayPanel.MouseMode == mmSelect;
    }));

    // A new open closes the model and keeps the view running.
    form->OpenModel(fileName);
    ASSERT_TRUE(SpinUntil([&] { return CurrentModel.load() == form->Model(); }));
    ASSERT_TRUE(view.PickAndWait(view.ViewWidth / 2, view.ViewHeight / 2, 5000));
    EXPECT_EQ(form->Model()->Elements->Get(0)->Hovered, 1);
}

TEST_F(ViewGLTest, TheViewMakesRoomForASidePanel) {
    OpenAndWaitForFrames();
    TEditorView& view = form->View();
    const int full = view.ViewWidth;
    form->ShowSidePanel(form->ModifierPanel);
    ASSERT_TRUE(SpinUntil([&] { return view.ViewWidth == full - form->ModifierPanel->width(); }));
    EXPECT_EQ(ModifierPanelShown, 1);
    form->ShowSidePanel(form->ModifierPanel);
    ASSERT_TRUE(SpinUntil([&] { return view.ViewWidth == full; }));
    EXPECT_EQ(ModifierPanelShown, 0);
}

TEST_F(ViewGLTest, DragEndKeysAreSetWhereTheGuiThreadCannotBeReadingThem) {
    OpenAndWaitForFrames();
    TEditorView& view = form->View();
    vn3d::TModelRecord* model = form->Model();
    const int animation = vn3d::NewAnimation(model, "Walk");
    model->CurrentAnimation = animation;
    vn3d::TElementRecord* element = model->Elements->Get(0);
    element->Selected = 1;
    view.DisplayPanel.MouseMode = mmMove;
    auto keysAt = [&](std::int32_t frame) {
        int n = 0;
        for (const vn3d::TAnimationKey& k : model->Animations[static_cast<std::size_t>(animation)].Keys)
            if (k.Frame == frame && k.ElementId == element->ElementId) ++n;
        return n;
    };

    // The window thread has taken a drag's end once it ended the drag; it
    // then sets the key beside the GUI thread.
    auto windowThreadEndedTheDrag = [&] { return view.DisplayPanel.DragUnderWay.load() == 0; };

    // While the GUI thread is busy elsewhere the key waits for it...
    model->CurrentFrame = 5;
    view.DisplayPanel.DragUnderWay = 1;
    view.QueueMessage({WM_LBUTTONUP, 0, MakeLParam(10, 10), 0, 0});
    ASSERT_TRUE(WaitWithoutEvents(windowThreadEndedTheDrag));
    EXPECT_EQ(keysAt(5), 0);
    // ...and is set once the GUI thread runs its events.
    ASSERT_TRUE(SpinUntil([&] { return keysAt(5) == 1; }));

    // A pause of the GUI thread waits for the message; the window thread then
    // sets the key itself, once.
    model->CurrentFrame = 9;
    view.DisplayPanel.DragUnderWay = 1;
    view.QueueMessage({WM_LBUTTONUP, 0, MakeLParam(10, 10), 0, 0});
    ASSERT_TRUE(WaitWithoutEvents(windowThreadEndedTheDrag));
    ASSERT_TRUE(view.PauseRendering());
    EXPECT_EQ(keysAt(9), 1);
    view.ResumeRendering();
    // The GUI thread now gets what the window thread handed it before the
    // pause, and must not set the key a second time.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(keysAt(9), 1);
    EXPECT_EQ(keysAt(5), 1);
}

TEST_F(ViewGLTest, ClosingStopsTheThreadsInTime) {
    OpenAndWaitForFrames();
    EXPECT_TRUE(form->View().StopView(5000));
    EXPECT_FALSE(form->View().RenderThreadExists());
    EXPECT_EQ(form->View().ViewContainer.data(), nullptr);
    // Paused when the stop comes: the thread still ends.
    form.reset();
    form = std::make_unique<TMainForm>();
    form->show();
    OpenAndWaitForFrames();
    ASSERT_TRUE(form->View().PauseRendering());
    EXPECT_TRUE(form->View().StopView(5000));
}

}  // namespace
}  // namespace vantor

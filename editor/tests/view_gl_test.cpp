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
#include <QAction>
#include <QWidget>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <optional>
#include <set>
#include <functional>
#include <memory>
#include <thread>

#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/tests/editor_test_support.h"
#include "engine/cgm_file.h"
#include "engine/gl_state.h"
#include "engine/model_drawing.h"
#include "engine/model_editing.h"
#include "engine/textures.h"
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

// Six sides of a box of half-side 0.3 around the origin and a plate that
// sticks out of its front (-z) at mid-height, told apart by colour. Every
// normal points at the view's light (which stays fixed to the model), so
// each side shows its colour at full strength from any direction.
struct TBoxSide {
    const char* Name;
    int Axis;    // 0 x, 1 y, 2 z: the axis the side faces along
    float At;    // where it lies on that axis
    std::array<std::uint8_t, 3> Colour;
};
const TBoxSide kBoxSides[] = {{"top", 1, 0.3f, {255, 0, 0}},     {"bottom", 1, -0.3f, {0, 0, 255}},
                              {"front", 2, -0.3f, {0, 255, 0}},  {"back", 2, 0.3f, {255, 255, 0}},
                              {"right", 0, 0.3f, {255, 0, 255}}, {"left", 0, -0.3f, {0, 255, 255}}};
constexpr std::array<std::uint8_t, 3> kNoseColour{255, 255, 255};

vn3d::TVertexRecord Vertex(float x, float y, float z) {
    vn3d::TVertexRecord v;
    v.Position = v.BasePosition = {x, y, z};
    return v;
}

// A new element of those triangles whose normals all point at the light.
vn3d::TElementRecord* LitElement(vn3d::TModelRecord* model, const std::vector<vn3d::TVertexRecord>& triangles,
                                 const char* name) {
    vn3d::TElementRecord* e = vn3d::NewElement(model, triangles);
    for (auto& buffer : e->Buffers)
        for (vn3d::TVertexRecord& v : buffer) v.Normal = {2, 0.25f, -2};
    vn3d::SetElementName(e, std::u16string(name, name + std::strlen(name)));
    return e;
}

// Two triangles of a rectangle at `at` on axis, spanning lo0..hi0 on the
// next axis (x after z) and lo1..hi1 on the one after.
std::vector<vn3d::TVertexRecord> Square(int axis, float at, float lo0, float hi0, float lo1, float hi1) {
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    auto corner = [&](float u, float w) {
        float p[3];
        p[axis] = at;
        p[a] = u;
        p[b] = w;
        return Vertex(p[0], p[1], p[2]);
    };
    return {corner(lo0, lo1), corner(hi0, lo1), corner(hi0, hi1), corner(lo0, lo1), corner(hi0, hi1), corner(lo0, hi1)};
}

// The side whose colour the pixel shows, or nothing (the clear colour).
std::optional<std::string> SideAt(const QImage& shot, int x, int y) {
    const QColor c = shot.pixelColor(x, y);
    auto matches = [&](const std::array<std::uint8_t, 3>& colour) {
        const int rgb[3] = {c.red(), c.green(), c.blue()};
        for (int i = 0; i < 3; ++i)
            if (colour[i] ? rgb[i] < 150 : rgb[i] > 80) return false;
        return true;
    };
    for (const TBoxSide& side : kBoxSides)
        if (matches(side.Colour)) return side.Name;
    if (matches(kNoseColour)) return "nose";
    return std::nullopt;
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

    // Saves the coloured box (sides in kBoxSides order, then the nose),
    // opens it and gives each element its colour as a texture.
    void OpenColouredBox() {
        vn3d::TModelPtr model{vn3d::NewModel()};
        for (const TBoxSide& side : kBoxSides)
            LitElement(model.get(), Square(side.Axis, side.At, -0.3f, 0.3f, -0.3f, 0.3f), side.Name);
        // A plate at y = 0 from the front side out to z = -0.5: lying
        // flat, only the top and bottom views show it.
        LitElement(model.get(), Square(1, 0, -0.5f, -0.3f, -0.05f, 0.05f), "nose");
        fileName = testing::TempFile(dir, "box.cgm");
        ASSERT_TRUE(vn3d::SaveModelFile(fileName, model.get()));
        OpenAndWaitForFrames();
        TEditorView& view = form->View();
        ASSERT_TRUE(view.PauseRendering());
        vn3d::TBaseTextureTable* table = vn3d::CurrentTextureTable;
        ASSERT_NE(table, nullptr);
        for (int i = 0; i < form->Model()->Elements->Count(); ++i) {
            const std::array<std::uint8_t, 3> c = i < 6 ? kBoxSides[i].Colour : kNoseColour;
            vn3d::TBaseTextureClass* t = table->AddTexture(2, 2, table->UniqueName());
            t->Pixels.clear();
            for (int p = 0; p < 4; ++p) t->Pixels.insert(t->Pixels.end(), {c[0], c[1], c[2], 255});
            form->Model()->Elements->Get(i)->Texture = t;
        }
        view.ResumeRendering();
    }
    // Waits until the view has taken the client panel's size.
    void WaitForViewSize() {
        TEditorView& view = form->View();
        ASSERT_TRUE(SpinUntil([&] {
            return view.ViewWidth == form->ClientPanel->width() && view.ViewHeight == form->ClientPanel->height();
        }));
    }
    // The elements the view finds under a client point (all of them, near
    // or far), by name.
    std::set<std::string> PickedAt(int x, int y) {
        EXPECT_TRUE(form->View().PickAndWait(x, y, 5000));
        std::set<std::string> found;
        for (const auto& e : *form->Model()->Elements)
            if (e->Hovered) {
                const std::u16string name = vn3d::GetElementName(e.get());
                found.insert(std::string(name.begin(), name.end()));
            }
        return found;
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
    ASSERT_TRUE(view.PickAndWait(cx + view.PixelsPerUnit() * 75 / 100, cy, 5000));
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

TEST_F(ViewGLTest, EachViewShowsTheSideItIsNamedFor) {
    OpenColouredBox();
    TEditorView& view = form->View();
    struct Case {
        const char* item;
        const char* centre;  // the side facing the viewer
        const char* below;   // what shows 0.4 below the middle, past the box
    };
    // The front view looks at the side toward -z (where the data set's
    // figures face), the side view at the side toward +x, and the top view
    // down on the top with the front toward the bottom of the view.
    for (Case c : {Case{"&View/F&ront View", "front", "nothing"}, Case{"&View/&Top View", "top", "nose"},
                   Case{"&View/Side View", "right", "nothing"}}) {
        view.ViewYaw = 33;
        view.ViewPitch = 12;
        form->Action(c.item)->trigger();
        const QImage shot = testing::ViewShot(*form);
        ASSERT_FALSE(shot.isNull());
        const int unit = view.PixelsPerUnit();
        const int cx = shot.width() / 2, cy = shot.height() / 2;
        EXPECT_EQ(SideAt(shot, cx, cy).value_or("nothing"), c.centre) << c.item;
        // The nose, lying flat, shows only from above, toward the bottom.
        EXPECT_EQ(SideAt(shot, cx, cy + unit * 4 / 10).value_or("nothing"), c.below) << c.item;
        EXPECT_FALSE(SideAt(shot, cx, cy - unit * 4 / 10).has_value()) << c.item;
    }
}

TEST_F(ViewGLTest, ThePictureKeepsItsProportionsAndPicksWhatItShows) {
    OpenColouredBox();
    TEditorView& view = form->View();
    form->Action("&View/F&ront View")->trigger();
    struct Case {
        int width, height;
    };
    // A wide window and a tall one.
    for (Case c : {Case{700, 420}, Case{420, 700}}) {
        form->resize(c.width, c.height);
        WaitForViewSize();
        const QImage shot = testing::ViewShot(*form);
        ASSERT_FALSE(shot.isNull());
        const int cx = shot.width() / 2, cy = shot.height() / 2;
        // The front side's extent along the middle row and column.
        int left = cx, right = cx, top = cy, bottom = cy;
        while (left > 0 && SideAt(shot, left - 1, cy)) --left;
        while (right + 1 < shot.width() && SideAt(shot, right + 1, cy)) ++right;
        while (top > 0 && SideAt(shot, cx, top - 1)) --top;
        while (bottom + 1 < shot.height() && SideAt(shot, cx, bottom + 1)) ++bottom;
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        // A square shows square: 0.6 model units each way.
        const int side = view.PixelsPerUnit() * 6 / 10;
        EXPECT_NEAR(right - left + 1, side, 2) << what;
        EXPECT_NEAR(bottom - top + 1, side, 2) << what;

        // Picking finds the side where it is drawn, and nothing beside it.
        EXPECT_EQ(PickedAt(right - 2, cy).count("front"), 1u) << what;
        EXPECT_EQ(PickedAt(right + 3, cy), std::set<std::string>()) << what;
        EXPECT_EQ(PickedAt(cx, top + 2).count("front"), 1u) << what;
        EXPECT_EQ(PickedAt(cx, top - 3), std::set<std::string>()) << what;

        // The rubber band runs through the points the pointer pressed and
        // reached.
        const int x0 = shot.width() / 8, y0 = shot.height() / 8;
        const int x1 = shot.width() * 7 / 8, y1 = shot.height() * 7 / 8;
        view.QueueMessage({WM_MOUSEMOVE, 0, MakeLParam(x0, y0), 0, 0});
        view.QueueMessage({WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x0, y0), 0, 0});
        view.QueueMessage({WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x1, y1), 0, 0});
        ASSERT_TRUE(SpinUntil([&] { return view.RubberBandOn.load() == 1 && view.RubberEndX.load() != view.RubberStartX.load(); }));
        const QImage band = testing::ViewShot(*form);
        auto whiteNear = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (band.pixelColor(x + dx, y + dy) == QColor(255, 255, 255)) return true;
            return false;
        };
        for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {(x0 + x1) / 2, y0}, {x1, (y0 + y1) / 2}})
            EXPECT_TRUE(whiteNear(x, y)) << what << " band at " << x << ", " << y;
        view.QueueMessage({WM_LBUTTONUP, 0, MakeLParam(x1, y1), 0, 0});
        ASSERT_TRUE(SpinUntil([&] { return view.RubberBandOn.load() == 0; }));
    }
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

    // A new open closes the model and keeps the view running; the insert
    // left it modified, so the open asks first, and No goes on.
    prompts.ClearAsked();
    prompts.QueueMessageAnswer(platform::PromptResult::No);
    form->OpenModel(fileName);
    ASSERT_EQ(prompts.AskedOf(platform::ScriptedUiPrompts::Kind::Message).size(), 1u);
    ASSERT_TRUE(SpinUntil([&] { return CurrentModel.load() == form->Model(); }));
    ASSERT_TRUE(view.PickAndWait(view.ViewWidth / 2, view.ViewHeight / 2, 5000));
    EXPECT_EQ(form->Model()->Elements->Get(0)->Hovered, 1);
}

TEST_F(ViewGLTest, AnInsertIsDrawnWhereItWasClickedAtZoomTwoInEveryView) {
    OpenColouredBox();
    TEditorView& view = form->View();
    // Dummies are drawn (and picked) as the editor shows them.
    struct TRestore {
        std::uint8_t Was;
        ~TRestore() { vn3d::ShowAuxiliary = Was; }
    } restore{vn3d::ShowAuxiliary};
    vn3d::ShowAuxiliary = 1;
    form->Action("&View/&Zoom/200%")->trigger();
    ASSERT_FLOAT_EQ(view.DisplayPanel.Zoom, 2.0f);
    for (const char* item : {"&View/F&ront View", "&View/&Top View", "&View/Side View"}) {
        SCOPED_TRACE(item);
        form->Action(item)->trigger();
        // Beside the box (half-side 0.3): 0.35 and 0.25 units from the
        // middle at zoom 2, where the box leaves the view's background.
        const int unit = view.PixelsPerUnit();
        const int x = view.ViewWidth / 2 + unit * 7 / 10;
        const int y = view.ViewHeight / 2 - unit * 5 / 10;
        EXPECT_EQ(PickedAt(x, y), std::set<std::string>());
        const int before = form->Model()->Elements->Count();
        form->Action("&Insert/&Dummy")->trigger();
        view.QueueMessage({WM_MOUSEMOVE, 0, MakeLParam(x, y), 0, 0});
        view.QueueMessage({WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y), 0, 0});
        view.QueueMessage({WM_LBUTTONUP, 0, MakeLParam(x, y), 0, 0});
        // The mode falls back once the insert is done; the element list is
        // read only after that.
        ASSERT_TRUE(SpinUntil([&] { return view.DisplayPanel.MouseMode == mmSelect; }));
        ASSERT_EQ(form->Model()->Elements->Count(), before + 1);
        const std::u16string name = vn3d::GetElementName(form->Model()->Elements->Get(before));
        // The render thread finds the new dummy under the pointer.
        EXPECT_EQ(PickedAt(x, y), std::set<std::string>({std::string(name.begin(), name.end())}));
    }
    if (const char* path = std::getenv("VANTOR_INSERT_SCREENSHOT"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(path));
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

// The view stops while its render thread begins a pass: the thread leaves
// without drawing a frame on a window that may be closed by then.
TEST_F(ViewGLTest, NoFrameIsDrawnOnceTheViewStops) {
    OpenAndWaitForFrames();
    TEditorView& view = form->View();
    // The next pass lays the view out on the GUI thread, this one, which
    // serves nothing meanwhile: the render thread waits there, at the start
    // of a pass, and gives the layout up when the stop comes.
    LayoutChanged = 1;
    ASSERT_TRUE(WaitWithoutEvents([&] { return view.PendingGuiRequests() > 0; }));
    const int frames = view.FrameCount;
    EXPECT_TRUE(view.StopView(5000));
    EXPECT_EQ(view.FrameCount, frames);
}

}  // namespace
}  // namespace vantor

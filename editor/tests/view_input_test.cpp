// The view's window procedure driven message by message, without threads:
// turning, dragging in each mode, undo by right click, texture modes,
// selection and inserting.

#include <gtest/gtest.h>

#include <string>

#include "editor/editor_globals.h"
#include "editor/tests/editor_test_support.h"
#include "editor/view.h"
#include "engine/drawing_geometry.h"
#include "engine/model_editing.h"

namespace vantor {
namespace {

using vn3d::TElementRecord;
using vn3d::TVector3;
using vn3d::testing::AddMesh;
using vn3d::testing::ExpectNear;

class ViewInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InitEditorTestEngine();
        CurrentModel = model.get();
        view.SetMessageTarget(&recorder);
        view.ViewWidth = 200;
        view.ViewHeight = 200;
        view.ScreenWidth = 1000;
    }
    void TearDown() override { CurrentModel = nullptr; }

    void Send(std::uint32_t message, int x, int y, std::uintptr_t keys = 0) {
        view.WindowProc({message, keys, MakeLParam(x, y), x, y});
        recorder.Flush();
    }
    void Move(int x, int y) { Send(WM_MOUSEMOVE, x, y); }
    void LeftClick(int x, int y) {
        Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        Send(WM_LBUTTONUP, x, y);
    }
    // A mesh with a vertex at (1, 1, 1) in element space.
    TElementRecord* Mesh(TVector3 at = {}) { return AddMesh(model.get(), {{1, 1, 1}, {0, 1, 0}, {1, 0, 0}}, at); }
    // Selects the element through a press in a drag mode with it hovered.
    void StartDrag(std::uint8_t mode, std::initializer_list<TElementRecord*> hovered, int x = 100, int y = 100) {
        view.DisplayPanel.MouseMode = mode;
        for (TElementRecord* e : hovered) e->Hovered = 1;
        Move(x, y);
        Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    }

    vn3d::TModelPtr model{vn3d::NewModel()};
    TEditorView view;
    testing::TMessageRecorder recorder;
};

TEST_F(ViewInputTest, TurningWrapsTheYawAndStopsThePitch) {
    struct Case {
        float yaw, pitch;
        int dx, dy;
        float wantYaw, wantPitch;
    };
    // Moving left (x falls) turns the yaw up; moving up (y falls) the pitch.
    for (auto c : {Case{350, 0, -20, 0, 10, 0}, Case{10, 0, 30, 0, 340, 0}, Case{0, 40, 0, -100, 0, 45},
                   Case{0, -40, 0, 100, 0, -45}, Case{359, 0, -2, 0, 1, 0}}) {
        view.ViewYaw = c.yaw;
        view.ViewPitch = c.pitch;
        Move(500, 500);
        Send(WM_RBUTTONDOWN, 500, 500, MK_RBUTTON);
        Move(500 + c.dx, 500 + c.dy);
        Send(WM_RBUTTONUP, 500 + c.dx, 500 + c.dy);
        EXPECT_FLOAT_EQ(view.ViewYaw, c.wantYaw) << "from yaw " << c.yaw << " by " << c.dx;
        EXPECT_FLOAT_EQ(view.ViewPitch, c.wantPitch) << "from pitch " << c.pitch << " by " << c.dy;
        EXPECT_GE(view.ViewYaw, 0.0f);
        EXPECT_LE(view.ViewYaw, 360.0f);
    }
    // A turn is no click: no popup menu.
    EXPECT_FALSE(recorder.GotNotify(vnPopupMenu));
}

TEST_F(ViewInputTest, MoveDragFollowsTheViewDirection) {
    struct Case {
        float yaw;
        std::uint8_t plane;
        TVector3 want;
    };
    // Dragging 10 pixels right in a 200-pixel view at zoom 1: 0.1 along the
    // constrained axes, reversed on x for yaws in (90, 270) and on z above 180.
    for (auto c : {Case{0, 1, {0.1f, 0, 0}}, Case{180, 1, {-0.1f, 0, 0}}, Case{0, 3, {0, 0, 0.1f}},
                   Case{180, 3, {0, 0, 0.1f}}, Case{190, 3, {0, 0, -0.1f}}, Case{300, 4, {0.1f, 0, 0}}}) {
        model->Elements->Clear();
        TElementRecord* e = Mesh();
        view.ViewYaw = c.yaw;
        view.DisplayPanel.PlaneType = c.plane;
        StartDrag(mmMove, {e});
        ASSERT_EQ(view.DisplayPanel.DragUnderWay, 1);
        Move(110, 100);
        Send(WM_LBUTTONUP, 110, 100);
        ExpectNear(e->Position, c.want);
        EXPECT_EQ(view.DisplayPanel.DragUnderWay, 0);
    }
}

TEST_F(ViewInputTest, VerticalMoveDragFollowsTheMouseUpwards) {
    TElementRecord* e = Mesh();
    StartDrag(mmMove, {e});
    Move(100, 80);
    ExpectNear(e->Position, {0, 0.2f, 0});
    // Zoom 2 halves the distance.
    view.DisplayPanel.Zoom = 2;
    Move(100, 60);
    ExpectNear(e->Position, {0, 0.3f, 0});
}

TEST_F(ViewInputTest, ScaleDragInTheXYPlane) {
    TElementRecord* e = Mesh();
    StartDrag(mmScale, {e});
    // Upwards: x and y by 1.1 (no horizontal move counts as growing x).
    Move(100, 90);
    ExpectNear(e->Front()[0].BasePosition, {1.1f, 1.1f, 1});
    // Downwards: x by 1.1 again, y by 0.9.
    Move(100, 100);
    ExpectNear(e->Front()[0].BasePosition, {1.21f, 0.99f, 1});
}

TEST_F(ViewInputTest, RotateDragTurnsAboutTheConstrainedAxis) {
    TElementRecord* e = Mesh();
    view.DisplayPanel.PlaneType = 4;
    StartDrag(mmRotate, {e});
    Move(90, 100);
    ExpectNear(e->Rotation, {10, 0, 0});
}

TEST_F(ViewInputTest, RightClickDuringADragUndoesIt) {
    for (std::uint8_t mode : {mmMove, mmScale, mmRotate}) {
        model->Elements->Clear();
        TElementRecord* e = Mesh({0.5f, 0.25f, 0});
        recorder.Messages.clear();
        StartDrag(mode, {e});
        Move(80, 70);
        Move(60, 90);
        Send(WM_RBUTTONDOWN, 60, 90, MK_LBUTTON | MK_RBUTTON);
        Send(WM_RBUTTONUP, 60, 90, MK_LBUTTON);
        ExpectNear(e->Position, {0.5f, 0.25f, 0});
        ExpectNear(e->Rotation, {0, 0, 0});
        ExpectNear(e->Front()[0].BasePosition, {1, 1, 1}, 1e-4f);
        EXPECT_EQ(view.DisplayPanel.DragUnderWay, 0) << int(mode);
        EXPECT_FALSE(recorder.GotNotify(vnPopupMenu)) << int(mode);
        // The release that follows changes nothing and reports nothing.
        Send(WM_LBUTTONUP, 60, 90);
        ExpectNear(e->Position, {0.5f, 0.25f, 0});
    }
}

TEST_F(ViewInputTest, RightClickWithoutDragAsksForThePopupMenu) {
    Move(50, 50);
    Send(WM_RBUTTONDOWN, 50, 50, MK_RBUTTON);
    Send(WM_RBUTTONUP, 50, 50);
    EXPECT_TRUE(recorder.GotNotify(vnPopupMenu));
}

TEST_F(ViewInputTest, DragEndReportsAChangeOnlyWhenSomethingMoved) {
    TElementRecord* e = Mesh();
    StartDrag(mmMove, {e});
    Send(WM_LBUTTONUP, 100, 100);
    EXPECT_FALSE(recorder.GotNotify(vnModified));
    StartDrag(mmMove, {e});
    Move(120, 100);
    Send(WM_LBUTTONUP, 120, 100);
    EXPECT_TRUE(recorder.GotNotify(vnModified));
    // The mode stays for the next drag.
    EXPECT_EQ(view.DisplayPanel.MouseMode, mmMove);
}

TEST_F(ViewInputTest, DragEndKeysTheCurrentFrame) {
    TElementRecord* e = Mesh();
    const int animation = vn3d::NewAnimation(model.get(), "Walk");
    model->CurrentAnimation = animation;
    model->CurrentFrame = 7;
    StartDrag(mmMove, {e});
    Move(120, 100);
    Send(WM_LBUTTONUP, 120, 100);
    bool keyed = false;
    for (const vn3d::TAnimationKey& k : model->Animations[static_cast<std::size_t>(animation)].Keys)
        if (k.Frame == 7 && k.ElementId == e->ElementId) {
            keyed = true;
            ExpectNear(k.Translation, e->Position);
        }
    EXPECT_TRUE(keyed);
}

TEST_F(ViewInputTest, ADragThatWouldLeaveTheFloatRangeIsUndone) {
    // Each drag makes one step that fits, then one that would take the
    // element past the largest float: the drag is undone and ends, the main
    // window is told why, and the release keys nothing and marks nothing.
    struct Case {
        const char* what;
        std::uint8_t mode;
        float zoom;
        TVector3 position, vertex;
        int dx, dy;
    };
    // A move of 5000 pixels at zoom 1e-36 is 5e37 across.
    for (const Case& c : {Case{"move", mmMove, 1e-36f, {2.5e38f, 0, 0}, {1, 1, 1}, 5000, 0},
                          Case{"scale", mmScale, 1, {}, {3e38f, 1, 1}, 0, -10}}) {
        SCOPED_TRACE(c.what);
        model.reset(vn3d::NewModel());
        CurrentModel = model.get();
        TElementRecord* e = AddMesh(model.get(), {c.vertex, {0, 1, 0}, {1, 0, 0}}, c.position);
        const int animation = vn3d::NewAnimation(model.get(), "Walk");
        model->CurrentAnimation = animation;
        model->CurrentFrame = 3;
        view.DisplayPanel.Zoom = c.zoom;
        StartDrag(c.mode, {e}, 100, 100);
        recorder.Messages.clear();
        Move(100 + c.dx, 100 + c.dy);
        ASSERT_FALSE(recorder.GotNotify(vnOutOfRange));
        ASSERT_EQ(view.DisplayPanel.DragUnderWay, 1);
        Move(100 + 2 * c.dx, 100 + 2 * c.dy);
        EXPECT_EQ(view.DisplayPanel.DragUnderWay, 0);
        ASSERT_EQ(recorder.NotifyCodes(), std::vector<std::uintptr_t>{vnOutOfRange});
        EXPECT_EQ(recorder.Messages.back().LParam, c.mode);
        EXPECT_FLOAT_EQ(e->Position.x, c.position.x);
        EXPECT_FLOAT_EQ(e->Front()[0].BasePosition.x, c.vertex.x);
        Send(WM_LBUTTONUP, 100 + 2 * c.dx, 100 + 2 * c.dy);
        EXPECT_EQ(model->Animations[static_cast<std::size_t>(animation)].Keys.size(), 1u);
        EXPECT_FALSE(recorder.GotNotify(vnModified));
        view.DisplayPanel.Zoom = 1;
    }
}

TEST_F(ViewInputTest, ATextureStepThatWouldLeaveTheFloatRangeEndsTheMode) {
    TElementRecord* e = Mesh();
    e->Selected = 1;
    view.DisplayPanel.SelectedCount = 1;
    e->TextureScale = {3e38f, 1, 1};
    Move(100, 100);
    view.DisplayPanel.MouseMode = mmTextureScaleX;
    // 600 pixels rightwards on a screen 1000 wide: a factor of 1.6.
    Move(700, 100);
    EXPECT_EQ(view.DisplayPanel.MouseMode, mmSelect);
    ASSERT_TRUE(recorder.GotNotify(vnOutOfRange));
    EXPECT_EQ(recorder.Messages.back().LParam, mmTextureScaleX);
    ExpectNear(e->TextureScale, {3e38f, 1, 1});
}

TEST_F(ViewInputTest, TextureModesFollowEveryMoveUntilTheNextRelease) {
    TElementRecord* a = Mesh();
    TElementRecord* b = Mesh();
    a->Selected = b->Selected = 1;
    view.DisplayPanel.SelectedCount = 2;
    a->TextureScale = b->TextureScale = {1, 1, 1};

    // Vertical scale: each element once per move, by 1 - dx / screen width.
    Move(200, 100);
    view.DisplayPanel.MouseMode = mmTextureScaleY;
    Move(100, 100);
    for (TElementRecord* e : {a, b}) ExpectNear(e->TextureScale, {1, 0.9f, 1});
    Send(WM_LBUTTONUP, 100, 100);
    EXPECT_EQ(view.DisplayPanel.MouseMode, mmSelect);

    // Move: no button needed.
    view.DisplayPanel.MouseMode = mmTextureMove;
    Move(90, 110);
    for (TElementRecord* e : {a, b}) ExpectNear(e->TextureOffset, {0.2f, 0.2f, 0});
    Send(WM_LBUTTONUP, 90, 110);
    EXPECT_EQ(view.DisplayPanel.MouseMode, mmSelect);
    Move(0, 0);
    ExpectNear(a->TextureOffset, {0.2f, 0.2f, 0});

    // Both axes; a factor below 0 turns into its reciprocal's magnitude.
    view.DisplayPanel.MouseMode = mmTextureScale;
    view.ScreenWidth = 100;
    Move(-1300, 0);
    // 1 - 1300 / 100 = -12: the factor becomes 1 / 12.
    for (TElementRecord* e : {a, b}) ExpectNear(e->TextureScale, {1.0f / 12, 0.9f / 12, 1}, 1e-5f);
}

TEST_F(ViewInputTest, PressingASelectedElementKeepsAMultipleSelection) {
    TElementRecord* a = Mesh();
    TElementRecord* b = Mesh();
    TElementRecord* c = Mesh();
    a->Selected = b->Selected = 1;
    view.DisplayPanel.SelectedCount = 2;
    StartDrag(mmMove, {a});
    EXPECT_EQ(a->Selected, 1);
    EXPECT_EQ(b->Selected, 1);
    EXPECT_FALSE(recorder.GotNotify(vnSelectionChanging));
    Send(WM_LBUTTONUP, 100, 100);

    // Pressing an unselected one selects it alone; a locked one never.
    a->Hovered = 0;
    c->Locked = 1;
    StartDrag(mmMove, {b, c});
    Send(WM_LBUTTONUP, 100, 100);
    a->Hovered = 0;
    b->Hovered = 0;
    c->Hovered = 1;
    b->Selected = 0;
    recorder.Messages.clear();
    StartDrag(mmMove, {c});
    EXPECT_EQ(c->Selected, 0);
    EXPECT_EQ(view.DisplayPanel.SelectedCount, 0);
    EXPECT_EQ(view.DisplayPanel.DragUnderWay, 0);
    const std::vector<std::uintptr_t> codes = recorder.NotifyCodes();
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], vnSelectionChanging);
    EXPECT_EQ(codes[1], vnSelectionChanged);
    EXPECT_EQ(recorder.Messages.back().LParam, 0);
}

TEST_F(ViewInputTest, RubberBandSelectsWhatIsHoveredAtTheRelease) {
    TElementRecord* a = Mesh();
    TElementRecord* b = Mesh();
    Send(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    EXPECT_EQ(view.RubberBandOn, 1);
    EXPECT_FLOAT_EQ(view.RubberStartX, -0.5f);
    EXPECT_FLOAT_EQ(view.RubberStartY, 0.5f);
    Move(150, 150);
    EXPECT_FLOAT_EQ(view.RubberEndX, 0.5f);
    b->Hovered = 1;
    Send(WM_LBUTTONUP, 150, 150);
    EXPECT_EQ(view.RubberBandOn, 0);
    EXPECT_EQ(a->Selected, 0);
    EXPECT_EQ(b->Selected, 1);
    EXPECT_EQ(view.DisplayPanel.SelectedCount, 1);
    ASSERT_FALSE(recorder.Messages.empty());
    EXPECT_EQ(recorder.Messages.back().WParam, vnSelectionChanged);
    EXPECT_EQ(recorder.Messages.back().LParam, 1);
}

TEST_F(ViewInputTest, FrozenSelectionIgnoresClicks) {
    TElementRecord* a = Mesh();
    TElementRecord* b = Mesh();
    a->Selected = 1;
    view.DisplayPanel.SelectedCount = 1;
    view.DisplayPanel.SelectionFrozen = 1;
    b->Hovered = 1;
    LeftClick(10, 10);
    EXPECT_EQ(a->Selected, 1);
    EXPECT_EQ(b->Selected, 0);
    EXPECT_TRUE(recorder.NotifyCodes().empty());
}

TEST_F(ViewInputTest, AGrabbedAxisConstrainsTheDrag) {
    TElementRecord* e = Mesh();
    e->Selected = 1;
    view.DisplayPanel.SelectedCount = 1;
    view.DisplayPanel.YAxis.AxisHovered = 1;
    StartDrag(mmMove, {});
    EXPECT_EQ(view.DisplayPanel.YAxis.AxisGrabbed, 1);
    EXPECT_EQ(e->Selected, 1);
    Move(120, 80);
    ExpectNear(e->Position, {0, 0.2f, 0});
}

TEST_F(ViewInputTest, ConstraintMaskByPlaneAndGrabbedAxis) {
    struct Case {
        std::uint8_t plane;
        int grabbed;  // -1 none, else 0 x, 1 y, 2 z; 3 = x and z
        TVector3 mask;
    };
    for (auto c : {Case{1, -1, {1, 1, 0}}, Case{3, -1, {0, 1, 1}}, Case{4, -1, {1, 0, 0}}, Case{5, -1, {0, 1, 0}},
                   Case{6, -1, {0, 0, 1}}, Case{2, -1, {0, 0, 0}}, Case{1, 2, {0, 0, 1}}, Case{6, 0, {1, 0, 0}},
                   Case{1, 3, {0, 0, 1}}}) {
        view.DisplayPanel.PlaneType = c.plane;
        view.DisplayPanel.XAxis.AxisGrabbed = c.grabbed == 0 || c.grabbed == 3;
        view.DisplayPanel.YAxis.AxisGrabbed = c.grabbed == 1;
        view.DisplayPanel.ZAxis.AxisGrabbed = c.grabbed == 2 || c.grabbed == 3;
        ExpectNear(view.ConstraintMask(), c.mask);
    }
}

TEST_F(ViewInputTest, NormalisedPositionsOfTheView) {
    float nx = 0, ny = 0;
    view.NormalisedPosition(0, 0, nx, ny);
    EXPECT_FLOAT_EQ(nx, -1);
    EXPECT_FLOAT_EQ(ny, 1);
    view.NormalisedPosition(150, 200, nx, ny);
    EXPECT_FLOAT_EQ(nx, 0.5f);
    EXPECT_FLOAT_EQ(ny, -1);
    // A view of no size counts as 2 x 2.
    view.ViewWidth = 0;
    view.ViewHeight = 1;
    view.NormalisedPosition(3, 2, nx, ny);
    EXPECT_FLOAT_EQ(nx, 2);
    EXPECT_FLOAT_EQ(ny, -1);
}

TEST_F(ViewInputTest, AViewWiderOrTallerThanSquareKeepsOneUnitAcrossAndUp) {
    struct Case {
        int width, height;
        float sx, sy;      // the projection's scale
        int clickX, clickY;
        TVector3 inserted;  // where a dummy clicked there goes
    };
    // A model unit is half the shorter side; the longer side shows more.
    for (auto c : {Case{400, 200, 0.5f, 1, 300, 50, {1, 0.5f, 0}}, Case{200, 400, 1, 0.5f, 150, 100, {0.5f, 1, 0}},
                   Case{200, 200, 1, 1, 150, 50, {0.5f, 0.5f, 0}}}) {
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        view.ViewWidth = c.width;
        view.ViewHeight = c.height;
        EXPECT_EQ(view.PixelsPerUnit(), 100) << what;
        float sx = 0, sy = 0;
        view.PictureScale(sx, sy);
        EXPECT_FLOAT_EQ(sx, c.sx) << what;
        EXPECT_FLOAT_EQ(sy, c.sy) << what;

        // A moved element follows the pointer: 10 pixels are 0.1 each way.
        model->Elements->Clear();
        TElementRecord* e = Mesh();
        view.DisplayPanel.PlaneType = 1;
        StartDrag(mmMove, {e});
        Move(110, 90);
        Send(WM_LBUTTONUP, 110, 90);
        ExpectNear(e->Position, {0.1f, 0.1f, 0});

        // An inserted dummy goes to the point of the picture clicked.
        model->Elements->Clear();
        view.DisplayPanel.MouseMode = mmInsertDummy;
        LeftClick(c.clickX, c.clickY);
        ASSERT_EQ(model->Elements->Count(), 1) << what;
        ExpectNear(model->Elements->Get(0)->Position, c.inserted);
    }
}

TEST_F(ViewInputTest, BoneModeAddsEachBoneUnderThePreviousOne) {
    view.DisplayPanel.MouseMode = mmInsertBone;
    LeftClick(100, 50);
    ASSERT_GE(model->Elements->Count(), 1);
    TElementRecord* first = nullptr;
    for (const auto& e : *model->Elements)
        if (e->Selected) first = e.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Kind, vn3d::ekBone);
    LeftClick(150, 50);
    TElementRecord* second = nullptr;
    for (const auto& e : *model->Elements)
        if (e->Selected) second = e.get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Parent, first);
    EXPECT_EQ(view.DisplayPanel.MouseMode, mmInsertBone);
    EXPECT_EQ(view.DisplayPanel.SelectedCount, 1);
    // Each insert reports a change.
    int modified = 0;
    for (auto code : recorder.NotifyCodes()) modified += code == vnModified;
    EXPECT_EQ(modified, 2);
}

TEST_F(ViewInputTest, JointAndDummyInsertAtTheClickAndEndTheMode) {
    struct Case {
        std::uint8_t mode;
        const char16_t* prefix;
    };
    for (auto c : {Case{mmInsertJoint, u"Joint"}, Case{mmInsertDummy, u"Dummy"}}) {
        model->Elements->Clear();
        recorder.Messages.clear();
        view.DisplayPanel.MouseMode = c.mode;
        LeftClick(150, 50);
        ASSERT_EQ(model->Elements->Count(), 1);
        TElementRecord* e = model->Elements->Get(0);
        EXPECT_EQ(vn3d::GetElementName(e).rfind(c.prefix, 0), 0u);
        ExpectNear(e->Position, {0.5f, 0.5f, 0});
        EXPECT_EQ(view.DisplayPanel.MouseMode, mmSelect);
        // The prompt is cleared (posted) and the change reported (sent).
        const std::vector<std::uintptr_t> codes = recorder.NotifyCodes();
        ASSERT_EQ(codes.size(), 2u);
        EXPECT_TRUE(recorder.GotNotify(vnClearPrompt));
        EXPECT_TRUE(recorder.GotNotify(vnModified));
    }
}

// The element an insert made: the new bone is the one selected, a joint or
// dummy the last in the list.
TElementRecord* Inserted(vn3d::TModelRecord* model, std::uint8_t mode) {
    if (mode != mmInsertBone)
        return model->Elements->Count() ? model->Elements->Get(model->Elements->Count() - 1) : nullptr;
    for (const auto& e : *model->Elements)
        if (e->Selected) return e.get();
    return nullptr;
}

TEST_F(ViewInputTest, InsertsLandOnTheClickedPointOfTheViewsPlaneAtAnyZoom) {
    struct View {
        const char* name;
        float yaw, pitch;
        // The model point drawn at picture point (a, b) at zoom 1: front on
        // the XY plane, top (from above, front at the bottom) on the XZ
        // plane, side (from +x, front on the left) on the YZ plane.
        TVector3 (*at)(float a, float b);
    };
    const View views[] = {{"front", 0, 0, [](float a, float b) { return TVector3{a, b, 0}; }},
                          {"top", 0, -90, [](float a, float b) { return TVector3{a, 0, b}; }},
                          {"side", 90, 0, [](float a, float b) { return TVector3{0, b, a}; }}};
    struct Click {
        int x, y;
        float a, b;  // the picture point clicked (200 x 200 view)
    };
    // A bone takes both clicks: the first gets a root bone at the origin,
    // the second hangs under the first.
    const Click clicks[] = {{150, 75, 0.5f, 0.25f}, {70, 115, -0.3f, -0.15f}};
    // 7.5 is about the zoom a data-set human is saved with.
    for (const View& v : views)
        for (float zoom : {1.0f, 2.0f, 7.5f})
            for (std::uint8_t mode : {mmInsertJoint, mmInsertDummy, mmInsertBone}) {
                const std::string what = std::string(v.name) + " view at zoom " + std::to_string(zoom) + ", mode " +
                                         std::to_string(mode);
                SCOPED_TRACE(what);
                model->Elements->Clear();
                view.ViewYaw = v.yaw;
                view.ViewPitch = v.pitch;
                view.DisplayPanel.Zoom = zoom;
                for (const Click& c : clicks) {
                    if (mode != mmInsertBone) model->Elements->Clear();
                    view.DisplayPanel.MouseMode = mode;
                    LeftClick(c.x, c.y);
                    TElementRecord* e = Inserted(model.get(), mode);
                    ASSERT_NE(e, nullptr) << what;
                    ExpectNear(vn3d::GetElementModelPosition(e), vn3d::ScaleVector(v.at(c.a, c.b), 1 / zoom));
                    EXPECT_EQ(e->Kind, mode == mmInsertBone ? vn3d::ekBone : vn3d::ekDummy) << what;
                    if (mode == mmInsertBone) {
                        ASSERT_TRUE(e->HasParent) << what;
                    }
                }
            }
}

TEST_F(ViewInputTest, ABoneUnderAMovedAndTurnedParentIsDrawnWhereClicked) {
    // The parent stands at (0.2, 0.1, 0) turned 90 degrees about z: its
    // children are drawn at parent + (-y, x, z) of their positions.
    TElementRecord* parent = vn3d::InsertBone(model.get(), nullptr, 0.2f, 0.1f);
    parent->Rotation = {0, 0, 90};
    for (const auto& e : *model->Elements) e->Selected = 0;
    parent->Selected = 1;
    view.DisplayPanel.MouseMode = mmInsertBone;
    // Picture point (0.5, 0.25) at zoom 1 in the front view.
    LeftClick(150, 75);
    TElementRecord* bone = Inserted(model.get(), mmInsertBone);
    ASSERT_NE(bone, nullptr);
    ASSERT_EQ(bone->Parent, parent);
    ExpectNear(bone->Position, {0.15f, -0.3f, 0});
}

TEST_F(ViewInputTest, WithoutAModelNothingChanges) {
    CurrentModel = nullptr;
    for (std::uint8_t mode : {mmInsertJoint, mmInsertDummy, mmInsertBone, mmMove}) {
        view.DisplayPanel.MouseMode = mode;
        view.DisplayPanel.SelectedCount = 1;
        Move(10, 10);
        LeftClick(100, 100);
        Move(120, 120);
    }
    EXPECT_EQ(model->Elements->Count(), 0);
    EXPECT_FALSE(recorder.GotNotify(vnModified));
}

TEST_F(ViewInputTest, SizeMessagesAskForANewLayout) {
    LayoutChanged = 0;
    Send(WM_SIZE, 300, 200);
    EXPECT_EQ(LayoutChanged, 1);
    // Unknown messages are ignored.
    EXPECT_EQ(view.WindowProc({0x1234, 0, 0, 0, 0}), 0);
}

TEST_F(ViewInputTest, MouseMovesAskForAHoverPick) {
    view.PickRequested = 0;
    Move(33, 44);
    EXPECT_EQ(view.PickRequested, 1);
    EXPECT_EQ(view.PickX, 33);
    EXPECT_EQ(view.PickY, 44);
    EXPECT_EQ(view.DisplayPanel.CursorX, 33);
}

TEST(ViewPause, DoesNotAskBeforeTheViewStarts) {
    TEditorView view;
    EXPECT_FALSE(view.PauseRendering());
    view.ResumeRendering();
    EXPECT_TRUE(view.StopView());
}

}  // namespace
}  // namespace vantor

// The view's window procedure: mouse gestures over the view (window
// thread). Element fields change here without a pause (the engine's double
// vertex buffers keep frames whole); inserting elements pauses rendering.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "editor/editor_globals.h"
#include "editor/view.h"
#include "engine/animation.h"
#include "engine/drawing_geometry.h"
#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "engine/modifiers.h"
#include "engine/vector_math.h"

namespace vantor {

using vn3d::TElementRecord;
using vn3d::TModelRecord;
using vn3d::TVector3;

namespace {

// Visits the selected elements in list order. The loop walks the model's own list, so fn may
// change an element's fields but must not insert or remove elements. model and its list must
// exist.
template <typename Fn>
void ForEachSelected(TModelRecord* model, Fn&& fn) {
    for (const auto& e : *model->Elements)
        if (e->Selected) fn(e.get());
}

// The earliest selected element in list order, or nullptr when none is selected. With several
// selected, a new bone gets only this one as its parent.
TElementRecord* FirstSelected(TModelRecord* model) {
    for (const auto& e : *model->Elements)
        if (e->Selected) return e.get();
    return nullptr;
}

// Turns v by degrees about one axis (rotation: the engine's RotationX, Y or
// Z), the way glRotatef turns what it draws.
TVector3 Turned(TVector3 v, float degrees, vn3d::TMatrix3 (*rotation)(float)) {
    // The angle is converted in double and narrowed only for the matrix. v is a copy, so the
    // caller's vector stays as it was.
    vn3d::TransformPoint(rotation(static_cast<float>(degrees * std::numbers::pi / 180.0)), v);
    return v;
}

// The position under parent (nullptr: none) at which a child's origin is
// drawn at the model point: each element from the root down draws its
// children moved by its position and turned about z, y and x, which is
// undone here in that order.
TVector3 PositionUnder(const TElementRecord* parent, TVector3 point) {
    std::vector<const TElementRecord*> chain;
    // A chain of parents without a loop cannot be longer than the element count, so the count
    // bounds the walk and a parent loop still ends. With no owner the limit is 0 and only the
    // parent itself is taken.
    const std::size_t limit = parent && parent->Owner && parent->Owner->Elements
                                  ? static_cast<std::size_t>(parent->Owner->Elements->Count())
                                  : 0;
    for (const TElementRecord* a = parent; a && chain.size() <= limit; a = a->HasParent ? a->Parent : nullptr)
        chain.push_back(a);
    // The chain was gathered from the parent up to the root, so it is walked backwards to undo the
    // root's place first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TElementRecord* a = *it;
        // For a parent at (2, 0, 0) turned 90 degrees about z, the point (2, 1, 0) first becomes
        // (0, 1, 0) and then, turned back by 90, (1, 0, 0): one unit along the parent's own x
        // axis.
        point = vn3d::SubtractVectors(point, a->Position);
        point = Turned(point, -a->Rotation.z, vn3d::RotationZ);
        point = Turned(point, -a->Rotation.y, vn3d::RotationY);
        point = Turned(point, -a->Rotation.x, vn3d::RotationX);
    }
    return point;
}


// Whether every selected element's vector, changed by change, and the
// running total, changed alike, stay finite floats.
template <typename Field, typename Change>
bool SelectedStayFinite(TModelRecord* model, Field field, const TVector3& total, Change change) {
    // The total is tested as well as the elements because UndoDrag later takes it back from them.
    // Callers run this test before they write anything, so a refused step leaves no element half
    // changed.
    if (!vn3d::FitsFloat(change(total))) return false;
    for (const auto& e : *model->Elements)
        if (e->Selected && !vn3d::FitsFloat(change(field(*e)))) return false;
    return true;
}

// A scale total that can still be undone: finite, and so is its
// reciprocal.
bool Reversible(const vn3d::TPlannedVector& total) {
    // UndoDrag scales by 1 / total, so a very small total is as bad as a very large one: 1e-40
    // still fits a float, but its reciprocal 1e40 does not.
    return vn3d::FitsFloat(total) && vn3d::FitsFloat(1 / total.x) && vn3d::FitsFloat(1 / total.y) &&
           vn3d::FitsFloat(1 / total.z);
}

}  // namespace

void TEditorView::PostNotify(std::uintptr_t code, std::intptr_t value) {
    PostWindowMessage(target_, wm_ViewNotify, code, value);
}

std::intptr_t TEditorView::SendNotify(std::uintptr_t code, std::intptr_t value) {
    // Gives up waiting (the message still arrives) when another thread waits
    // for this message to be handled, or the view stops.
    return SendWindowMessage(target_, wm_ViewNotify, code, value, &windowSendAbandon_);
}

// In a view of 800 by 600 the halves are 400 and 300, so the point (600, 150) gives (0.5, 0.5). y
// is turned over because client rows count downwards. The minimum of 1 avoids a division by zero
// while the view has no size.
void TEditorView::NormalisedPosition(int x, int y, float& nx, float& ny) const {
    int hw = ViewWidth / 2;
    int hh = ViewHeight / 2;
    if (hw < 1) hw = 1;
    if (hh < 1) hh = 1;
    nx = static_cast<float>(x - hw) / static_cast<float>(hw);
    ny = static_cast<float>(hh - y) / static_cast<float>(hh);
}

// 800 by 600 gives min(400, 300) = 300 pixels. MouseMove and PicturePosition divide by this, so it
// must not be 0.
int TEditorView::PixelsPerUnit() const {
    const int unit = std::min(ViewWidth / 2, ViewHeight / 2);
    return unit < 1 ? 1 : unit;
}

// With 800 by 600 the unit is 300, giving sx = 300 / 400 = 0.75 and sy = 1.
void TEditorView::PictureScale(float& sx, float& sy) const {
    const float unit = static_cast<float>(PixelsPerUnit());
    sx = unit / static_cast<float>(std::max(ViewWidth / 2, 1));
    sy = unit / static_cast<float>(std::max(ViewHeight / 2, 1));
}

// Both axes are divided by the same unit, unlike in NormalisedPosition. In a view of 800 by 600
// the point (600, 150) gives (0.667, 0.5), and the right edge lies at 1.33 rather than 1.
void TEditorView::PicturePosition(int x, int y, float& px, float& py) const {
    const int hw = std::max(ViewWidth / 2, 1);
    const int hh = std::max(ViewHeight / 2, 1);
    const float unit = static_cast<float>(PixelsPerUnit());
    px = static_cast<float>(x - hw) / unit;
    py = static_cast<float>(hh - y) / unit;
}

TVector3 TEditorView::ClickedPoint(int x, int y) const {
    float px = 0, py = 0;
    PicturePosition(x, y, px, py);
    // The zoom is read once, so the value tested is the one divided by even if another thread
    // changes it meanwhile. A zoom of 0 or one that is not finite counts as 1.
    float zoom = DisplayPanel.Zoom;
    if (zoom == 0 || !std::isfinite(zoom)) zoom = 1;
    // The picture is the model turned by the pitch about x, then by the yaw
    // about y, then scaled by the zoom; undone in the reverse order.
    TVector3 p{px / zoom, py / zoom, 0};
    // At yaw 90 and pitch 0, a picture position one unit to the right, (1, 0, 0), becomes (0, 0,
    // 1): the model's z axis points right in that view. Swapping the two turns would give wrong
    // points as soon as both angles are set.
    p = Turned(p, -ViewYaw, vn3d::RotationY);
    p = Turned(p, -ViewPitch, vn3d::RotationX);
    return p;
}

TVector3 TEditorView::ConstraintMask() const {
    TVector3 m;
    switch (DisplayPanel.PlaneType.load()) {
        case 1: m = {1, 1, 0}; break;
        case 3: m = {0, 1, 1}; break;
        case 4: m = {1, 0, 0}; break;
        case 5: m = {0, 1, 0}; break;
        case 6: m = {0, 0, 1}; break;
        default: break;
    }
    // These tests come after the plane type so that a grabbed axis overrides it: plane type 3 with
    // the x axis grabbed gives (1, 0, 0). Should several be grabbed, the last test wins.
    if (DisplayPanel.XAxis.AxisGrabbed) m = {1, 0, 0};
    if (DisplayPanel.YAxis.AxisGrabbed) m = {0, 1, 0};
    if (DisplayPanel.ZAxis.AxisGrabbed) m = {0, 0, 1};
    return m;
}

void TEditorView::SelectHovered() {
    // While frozen, the grabbed axes stay as they are too, not just the selection.
    if (DisplayPanel.SelectionFrozen) return;
    TDPAxis* axes[3] = {&DisplayPanel.XAxis, &DisplayPanel.YAxis, &DisplayPanel.ZAxis};
    bool anyAxis = false;
    for (TDPAxis* a : axes) {
        // The flag is copied, not merely set, so an axis grabbed by an earlier press is let go
        // when it is no longer hovered. Otherwise it would go on limiting ConstraintMask.
        a->AxisGrabbed = a->AxisHovered.load();
        if (a->AxisHovered) anyAxis = true;
    }
    // A grabbed axis keeps the selection: the drag runs along it.
    if (anyAxis) return;
    TModelRecord* model = CurrentModel;
    if (!model) return;
    // Pressing on a selected element keeps a multiple selection for the drag.
    for (const auto& e : *model->Elements)
        if (e->Hovered && e->Selected) return;
    // Reached when no hovered element is selected already. Hitting nothing therefore empties the
    // selection and reports a count of 0.
    for (const auto& e : *model->Elements) e->Selected = 0;
    PostNotify(vnSelectionChanging);
    std::int32_t count = 0;
    for (const auto& e : *model->Elements) {
        // A locked element can be hovered but is not selected here, and it is left out of the
        // count that MouseMove and LeftButtonDown test.
        if (e->Hovered && !e->Locked) {
            e->Selected = 1;
            ++count;
        }
    }
    DisplayPanel.SelectedCount = count;
    PostNotify(vnSelectionChanged, count);
}

std::intptr_t TEditorView::WindowProc(const TWindowMessage& m) {
    switch (m.Message) {
        // Only a flag is raised here; the window thread does not lay out the view itself.
        case WM_SIZE: LayoutChanged = 1; return 0;
        case WM_PAINT: return 0;
        case WM_MOUSEMOVE: MouseMove(m); return 0;
        case WM_LBUTTONDOWN: LeftButtonDown(m); return 0;
        case WM_LBUTTONUP: LeftButtonUp(m); return 0;
        case WM_RBUTTONDOWN:
            DisplayPanel.RightButtonDown = 1;
            DisplayPanel.CursorX = LParamX(m.LParam);
            DisplayPanel.CursorY = LParamY(m.LParam);
            // Cleared on each press so that RightButtonUp can tell a plain click, which opens the
            // popup menu, from a turn of the view.
            DisplayPanel.ViewTurned = 0;
            return 0;
        case WM_RBUTTONUP: RightButtonUp(m); return 0;
        default: break;
    }
    return 0;
}

// Works in steps: each message applies the distance from the last one and adds it to the drag's
// totals, from which UndoDrag can take the whole drag back. Turning the view, stretching the
// rubber band and editing are tested separately, so one message may do more than one of them.
void TEditorView::MouseMove(const TWindowMessage& m) {
    TDisplayPanel& dp = DisplayPanel;
    const int x = LParamX(m.LParam);
    const int y = LParamY(m.LParam);
    dp.CursorX = x;
    dp.CursorY = y;
    PickX = x;
    PickY = y;
    // Raised after the position is stored, so a render thread that sees the flag finds this
    // position or a later one.
    PickRequested = 1;

    if (dp.RightButtonDown) {
        // Turning: both deltas in client coordinates of successive messages.
        float yaw = ViewYaw + static_cast<float>(dp.LastX - x);
        while (yaw > 360) yaw -= 360;
        while (yaw < 0) yaw += 360;
        // One pixel is one degree. At yaw 5 a move of 10 pixels to the right gives -5, which wraps
        // to 355; at pitch 40 a move of 10 pixels up gives 50, which is held at 45.
        float pitch = ViewPitch + static_cast<float>(dp.LastY - y);
        if (pitch > 45) pitch = 45;
        if (pitch < -45) pitch = -45;
        // Stored only after wrapping and clamping, so the render thread does not draw with an
        // angle outside the range.
        ViewYaw = yaw;
        ViewPitch = pitch;
        dp.ViewTurned = 1;
    }
    if (RubberBandOn) {
        float nx, ny;
        NormalisedPosition(x, y, nx, ny);
        RubberEndX = nx;
        RubberEndY = ny;
    }

    TModelRecord* model = CurrentModel;
    const std::uint8_t mode = dp.MouseMode;
    if (model && mode != mmSelect && dp.SelectedCount > 0) {
        const float yaw = ViewYaw;
        // The differences are last minus current, so a move to the right is negative. Seen from
        // behind, between yaw 90 and 270, the model's x axis runs the other way on the screen,
        // hence the change of sign; for z this happens above 180.
        float dx = static_cast<float>(dp.LastX - x);
        if (yaw > 90 && yaw < 270) dx = -dx;
        float dz = static_cast<float>(dp.LastX - x);
        if (yaw > 180) dz = -dz;
        const float dy = static_cast<float>(dp.LastY - y);
        const float zoom = dp.Zoom;
        // A moved element follows the pointer: the picture's pixels are as
        // long across as up.
        const float unit = static_cast<float>(PixelsPerUnit());
        // Texture scaling factor from a horizontal move.
        auto scaleFactor = [&] {
            float sw = static_cast<float>(ScreenWidth > 0 ? ScreenWidth.load() : 1);
            float f = 1 - dx / sw;
            // On a screen 1024 wide, dx = -256 gives 1.25 and dx = 256 gives 0.75. A step longer
            // than the screen would turn the factor negative and mirror the texture: dx = 3072
            // gives -2, which becomes 0.5.
            if (f < 0) f = std::fabs(1 / f);
            return f;
        };
        switch (mode) {
            // The texture modes do not ask for DragUnderWay: each mouse move changes the textures
            // until LeftButtonUp sets the mode back to mmSelect.
            case mmTextureMove: {
                const TVector3 shift{0.02f * dx, -0.02f * dy, 0};
                if (!SelectedStayFinite(
                        model, [](const TElementRecord& e) { return e.TextureOffset; }, MoveTotal,
                        [&shift](const TVector3& v) { return vn3d::Planned(v) + vn3d::Planned(shift); })) {
                    RefuseTextureStep(mode);
                    break;
                }
                ForEachSelected(model, [&](TElementRecord* e) {
                    e->TextureOffset.x += 0.02f * dx;
                    e->TextureOffset.y -= 0.02f * dy;
                });
                MoveTotal.x += 0.02f * dx;
                MoveTotal.y -= 0.02f * dy;
                break;
            }
            case mmTextureScale:
            case mmTextureScaleX:
            case mmTextureScaleY: {
                const float f = scaleFactor();
                // Each single-axis mode switches the other axis off: mmTextureScaleX leaves the
                // factors at (f, 1, 1).
                const bool sx = mode != mmTextureScaleY;
                const bool sy = mode != mmTextureScaleX;
                const TVector3 factors{sx ? f : 1.0f, sy ? f : 1.0f, mode == mmTextureScale ? f : 1.0f};
                if (!SelectedStayFinite(
                        model, [](const TElementRecord& e) { return TVector3{e.TextureScale.x, e.TextureScale.y, 1}; },
                        ScaleTotal,
                        [&factors](const TVector3& v) { return vn3d::Planned(v) * vn3d::Planned(factors); })) {
                    RefuseTextureStep(mode);
                    break;
                }
                ForEachSelected(model, [&](TElementRecord* e) {
                    if (sx) e->TextureScale.x *= f;
                    if (sy) e->TextureScale.y *= f;
                });
                if (mode == mmTextureScale) {
                    ScaleTotal.x *= f;
                    ScaleTotal.y *= f;
                    ScaleTotal.z *= f;
                } else if (sx) {
                    ScaleTotal.x *= f;
                } else {
                    ScaleTotal.y *= f;
                }
                break;
            }
            case mmMove:
                if (dp.DragUnderWay) {
                    const TVector3 k = ConstraintMask();
                    // In double: at a small zoom a step may be long, yet fit.
                    const double across = static_cast<double>(zoom) * unit;
                    // At zoom 1 with 300 pixels per unit, 30 pixels to the right in the front view
                    // make dx = -30 and so a step of +0.1 in x. Dividing by the zoom keeps the
                    // element under the pointer when the picture is enlarged.
                    const vn3d::TPlannedVector step{-k.x * dx / across, k.y * dy / across, -k.z * dz / across};
                    // The plan tells where each element would stand after the step, unselected
                    // ones unchanged, so the whole model is judged before any field is written.
                    vn3d::TPlannedPlaces plan;
                    plan.Position = [&step](const TElementRecord& e) {
                        return e.Selected ? vn3d::Planned(e.Position) + step : vn3d::Planned(e.Position);
                    };
                    if (!vn3d::FitsFloat(step) || !vn3d::FitsFloat(vn3d::Planned(MoveTotal) + step) ||
                        !vn3d::PlacesStayFinite(model, plan)) {
                        RefuseDrag(model);
                        break;
                    }
                    // The same float step goes to the elements and to MoveTotal, so that undoing
                    // subtracts what was added.
                    const TVector3 d = vn3d::ClampToFloat(step);
                    // The modifiers run once before and once after the positions change. UndoDrag
                    // uses the same pair, so a change to one place needs the other.
                    vn3d::ApplyModifiers(model, vn3d::kModMoved);
                    ForEachSelected(model, [&](TElementRecord* e) {
                        e->Position.x += d.x;
                        e->Position.y += d.y;
                        e->Position.z += d.z;
                    });
                    vn3d::ApplyModifiers(model, vn3d::kModMoved2);
                    MoveTotal.x += d.x;
                    MoveTotal.y += d.y;
                    MoveTotal.z += d.z;
                }
                break;
            case mmScale:
                if (dp.DragUnderWay) {
                    const TVector3 k = ConstraintMask();
                    // The factor depends on the direction, not the distance: each message shrinks
                    // to 0.9 or grows to 1.1, and a difference of 0 counts as growing. In the XY
                    // plane a front-view move left and up gives (0.9, 1.1, 1). The z factor
                    // follows dx, not dz.
                    const float fx = k.x != 0 ? (dx > 0 ? 0.9f : 1.1f) : 1.0f;
                    const float fz = k.z != 0 ? (dx > 0 ? 0.9f : 1.1f) : 1.0f;
                    const float fy = k.y != 0 ? (dy >= 0 ? 1.1f : 0.9f) : 1.0f;
                    const TVector3 f{fx, fy, fz};
                    vn3d::TPlannedPlaces plan;
                    plan.Vertex = [&f](const TElementRecord& e, const TVector3& v) {
                        return e.Selected ? vn3d::Planned(v) * vn3d::Planned(f) : vn3d::Planned(v);
                    };
                    // The total is tested with Reversible, not just for being finite, because
                    // undoing a scale needs its reciprocal.
                    if (!Reversible(vn3d::Planned(ScaleTotal) * vn3d::Planned(f)) ||
                        !vn3d::PlacesStayFinite(model, plan)) {
                        RefuseDrag(model);
                        break;
                    }
                    vn3d::ApplyModifiers(model, vn3d::kModScaled);
                    ForEachSelected(model, [&](TElementRecord* e) { vn3d::ScaleElementVertices(e, fx, fy, fz); });
                    vn3d::ApplyModifiers(model, vn3d::kModScaled2);
                    // Factors multiply up: one step of 1.1 and one of 0.9 leave 0.99, not 1.
                    ScaleTotal.x *= fx;
                    ScaleTotal.y *= fy;
                    ScaleTotal.z *= fz;
                }
                break;
            case mmRotate:
                if (dp.DragUnderWay) {
                    const TVector3 k = ConstraintMask();
                    // Only the horizontal distance turns elements, one degree per pixel, about
                    // each axis the mask allows. Ten pixels to the left with the x axis grabbed
                    // add 10 degrees in the front view. The angles are not wrapped at 360.
                    const TVector3 turn{dx * k.x, dx * k.y, dx * k.z};
                    if (!SelectedStayFinite(
                            model, [](const TElementRecord& e) { return e.Rotation; }, RotateTotal,
                            [&turn](const TVector3& v) { return vn3d::Planned(v) + vn3d::Planned(turn); })) {
                        RefuseDrag(model);
                        break;
                    }
                    vn3d::ApplyModifiers(model, vn3d::kModRotated);
                    ForEachSelected(model, [&](TElementRecord* e) {
                        e->Rotation.x += dx * k.x;
                        e->Rotation.y += dx * k.y;
                        e->Rotation.z += dx * k.z;
                    });
                    vn3d::ApplyModifiers(model, vn3d::kModRotated2);
                    RotateTotal.x += dx * k.x;
                    RotateTotal.y += dx * k.y;
                    RotateTotal.z += dx * k.z;
                }
                break;
            default: break;
        }
    }
    // Done in every mode, so the first step of a drag is measured from the latest mouse move and
    // not from where an earlier drag ended.
    dp.LastX = dp.CursorX;
    dp.LastY = dp.CursorY;
}

void TEditorView::LeftButtonDown(const TWindowMessage& m) {
    TDisplayPanel& dp = DisplayPanel;
    const int x = LParamX(m.LParam);
    const int y = LParamY(m.LParam);
    dp.CursorX = x;
    dp.CursorY = y;
    const std::uint8_t mode = dp.MouseMode;
    // In select mode a press only opens a band with both ends at the pointer; the selection itself
    // is made on release. The drag modes select at once, because the drag needs its elements.
    if (mode == mmSelect) {
        float nx, ny;
        NormalisedPosition(x, y, nx, ny);
        RubberStartX = nx;
        RubberStartY = ny;
        RubberEndX = nx;
        RubberEndY = ny;
        RubberBandOn = 1;
    } else if (mode == mmMove || mode == mmScale || mode == mmRotate) {
        SelectHovered();
        dragRefused_ = false;
        // Tested after SelectHovered, which may just have changed the count. With nothing selected
        // no drag begins.
        if (CurrentModel.load() && dp.SelectedCount > 0) dp.DragUnderWay = 1;
        // The totals must start neutral, 0 for sums and 1 for factors, or undoing this drag would
        // also take back the one before.
        MoveTotal = {};
        ScaleTotal = {1, 1, 1};
        RotateTotal = {};
    }
}

void TEditorView::LeftButtonUp(const TWindowMessage& m) {
    TDisplayPanel& dp = DisplayPanel;
    const int x = LParamX(m.LParam);
    const int y = LParamY(m.LParam);
    dp.CursorX = x;
    dp.CursorY = y;
    if (RubberBandOn) {
        RubberBandOn = 0;
        SelectHovered();
    }
    TModelRecord* model = CurrentModel;
    const std::uint8_t mode = dp.MouseMode;
    switch (mode) {
        case mmMove:
        case mmScale:
        case mmRotate: {
            dp.DragUnderWay = 0;
            // A drag undone for leaving the float range keys nothing.
            if (!model || dragRefused_) break;
            // -1 means no animation is current, so there is nothing to key. Otherwise each
            // selected element gets a key at the current frame, even when the drag moved nothing.
            if (model->CurrentAnimation != -1) {
                // The key lists grow here; the GUI thread reads them.
                RunBesideGui([model] {
                    for (const auto& e : *model->Elements)
                        if (e->Selected)
                            vn3d::SetAnimationKey(model, model->CurrentAnimation, model->CurrentFrame, e->ListIndex);
                });
            }
            // A press and release without a move leaves lengths of 0 and a product of 1, so no
            // change is reported. The same holds after a right click undid the drag, since
            // UndoDrag resets the totals.
            bool changed = false;
            if (mode == mmMove) changed = vn3d::VectorLength(MoveTotal) > 0;
            else if (mode == mmScale) changed = ScaleTotal.x * ScaleTotal.y * ScaleTotal.z != 1.0f;
            else changed = vn3d::VectorLength(RotateTotal) > 0;
            if (changed) SendNotify(vnModified);
            break;
        }
        case mmInsertJoint:
        case mmInsertDummy:
            PostNotify(vnClearPrompt);
            if (!model) break;
            // The element list must not grow while the render thread uses it. The place is set
            // before the resume as well, so no frame shows the new element elsewhere.
            PauseRendering();
            // The new element stands where it is drawn under the pointer.
            if (TElementRecord* e = mode == mmInsertJoint ? vn3d::InsertJoint(model, 0, 0)
                                                          : vn3d::InsertDummy(model, 0, 0))
                e->Position = ClickedPoint(x, y);
            // Resumed before SendNotify, which waits on the GUI thread: a pause made there would
            // itself wait for this one to end.
            ResumeRendering();
            SendNotify(vnModified);
            break;
        case mmInsertBone: {
            if (!model) break;
            PauseRendering();
            // Looked up before the insertion and before the selection changes below; nullptr is
            // passed on when nothing is selected.
            TElementRecord* parent = FirstSelected(model);
            TElementRecord* bone = vn3d::InsertBone(model, parent, 0, 0);
            if (bone) {
                // Its origin is drawn under the pointer whatever its parents'
                // places and turns; skins then take that as its rest place,
                // as they took the place it was linked at.
                bone->Position = PositionUnder(bone->HasParent ? bone->Parent : nullptr, ClickedPoint(x, y));
                vn3d::ApplyModifiers(model, vn3d::kModLinkChange);
                for (const auto& e : *model->Elements) e->Selected = 0;
                // The new bone becomes the only selected element, and the mode stays mmInsertBone,
                // so the next click finds it through FirstSelected and passes it as the parent of
                // the following bone.
                bone->Selected = 1;
                dp.SelectedCount = 1;
            }
            ResumeRendering();
            SendNotify(vnModified);
            break;
        }
        default: break;
    }
    // Texture changes and joint or dummy insertion last for one click. Move, scale, rotate and
    // bone insertion stay on for the next one.
    switch (mode) {
        case mmTextureMove:
        case mmTextureScale:
        case mmTextureScaleX:
        case mmTextureScaleY:
        case mmInsertJoint:
        case mmInsertDummy: dp.MouseMode = mmSelect; break;
        default: break;
    }
}

void TEditorView::RightButtonUp(const TWindowMessage& m) {
    TDisplayPanel& dp = DisplayPanel;
    dp.CursorX = LParamX(m.LParam);
    dp.CursorY = LParamY(m.LParam);
    dp.RightButtonDown = 0;
    // The menu opens only for a right click that neither turned the view nor interrupts a drag.
    if (!dp.ViewTurned && !dp.DragUnderWay) PostNotify(vnPopupMenu);
    if (!dp.DragUnderWay) return;
    // A right click during a drag undoes it.
    dp.DragUnderWay = 0;
    if (TModelRecord* model = CurrentModel) UndoDrag(model);
}

// Applies the opposite of the totals to whatever is selected now, so the selection and the mouse
// mode must still be those of the drag. Each case then resets its total, which makes a second call
// harmless. Results match the start to within float rounding.
void TEditorView::UndoDrag(TModelRecord* model) {
    switch (DisplayPanel.MouseMode.load()) {
        case mmMove:
            vn3d::ApplyModifiers(model, vn3d::kModMoved);
            ForEachSelected(model, [&](TElementRecord* e) {
                e->Position.x -= MoveTotal.x;
                e->Position.y -= MoveTotal.y;
                e->Position.z -= MoveTotal.z;
            });
            vn3d::ApplyModifiers(model, vn3d::kModMoved2);
            MoveTotal = {};
            break;
        case mmScale:
            vn3d::ApplyModifiers(model, vn3d::kModScaled);
            ForEachSelected(model, [&](TElementRecord* e) {
                // After two steps of 1.1 the total is 1.21 and the vertices are scaled by 1 /
                // 1.21. MouseMove admits only totals whose reciprocal fits a float.
                vn3d::ScaleElementVertices(e, 1 / ScaleTotal.x, 1 / ScaleTotal.y, 1 / ScaleTotal.z);
            });
            vn3d::ApplyModifiers(model, vn3d::kModScaled2);
            ScaleTotal = {1, 1, 1};
            break;
        case mmRotate:
            vn3d::ApplyModifiers(model, vn3d::kModRotated);
            ForEachSelected(model, [&](TElementRecord* e) {
                e->Rotation.x -= RotateTotal.x;
                e->Rotation.y -= RotateTotal.y;
                e->Rotation.z -= RotateTotal.z;
            });
            vn3d::ApplyModifiers(model, vn3d::kModRotated2);
            RotateTotal = {};
            break;
        default: break;
    }
}

// The left button is usually still down here. Clearing DragUnderWay makes further moves do
// nothing, and dragRefused_ keeps the release from setting keys until the next press clears it.
// The mouse mode stays, as UndoDrag and the notice both read it.
void TEditorView::RefuseDrag(TModelRecord* model) {
    DisplayPanel.DragUnderWay = 0;
    dragRefused_ = true;
    UndoDrag(model);
    PostNotify(vnOutOfRange, DisplayPanel.MouseMode.load());
}

// The mode comes as a parameter because MouseMode is overwritten before the notice is posted.
// Unlike RefuseDrag this undoes nothing: steps already accepted remain.
void TEditorView::RefuseTextureStep(std::uint8_t mode) {
    DisplayPanel.MouseMode = mmSelect;
    PostNotify(vnOutOfRange, mode);
}

}  // namespace vantor

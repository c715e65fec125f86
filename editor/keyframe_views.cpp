/*
 * Draws an element's transform keys twice: as dots scaled to the height of a strip, and as
 * 50-pixel panels that scroll. Both views fetch the model through the getter at each use and let
 * go of an element that is no longer in it. ShowElement builds the panels from key indices and
 * places them by absolute frame; ScrollToCurrentFrame rebuilds them if the indices differ and then
 * places them relative to the current frame. A panel reads its key back through KeyOf when it
 * paints or is double-clicked.
 */
#include "editor/keyframe_views.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "editor/number_text.h"

namespace vantor {

namespace {

constexpr int kQuickViewWidth = 10;
constexpr int kKeyPanelHeight = 50;

// The model's current animation, or nullptr.
const vn3d::TAnimationRecord* CurrentAnimationOf(const vn3d::TModelRecord* model) {
    // CurrentAnimation is checked against the array, so -1 or a stale index gives nullptr instead
    // of a bad access.
    if (!model) return nullptr;
    const int a = model->CurrentAnimation;
    if (a < 0 || a >= static_cast<int>(model->Animations.size())) return nullptr;
    return &model->Animations[static_cast<std::size_t>(a)];
}

// Round(height x frame / frame count), half to even.
int MarkTop(int height, std::int32_t frame, std::int32_t frameCount) {
    // Frame 15 of 30 on a 300-pixel strip gives 150, and 2.5 rounds to 2. frameCount must be above
    // 0, which ShownAnimation sees to for both callers.
    const double top = std::nearbyint(static_cast<double>(height) * frame / frameCount);
    // A wild frame number is capped here, since converting a double beyond the range of int is
    // undefined.
    if (!(top > -1e6 && top < 1e6)) return top > 0 ? 1000000 : -1000000;
    return static_cast<int>(top);
}

// A panel's top for a frame distance; frames of a file may be anything, so
// the value is kept to what a widget can take.
int PanelTop(std::int64_t frames) {
    // Frame 12 gives 600; from 20000 frames in either direction the limit holds the value.
    return static_cast<int>(std::clamp<std::int64_t>(frames * kKeyPanelHeight, -1000000, 1000000));
}

}  // namespace

vn3d::TElementRecord* LiveElement(const vn3d::TModelRecord* model, vn3d::TElementRecord* element) {
    // Addresses are compared and element itself is not dereferenced, so the pointer may belong to
    // an element already freed.
    if (!model || !element) return nullptr;
    for (const auto& e : *model->Elements)
        if (e.get() == element) return element;
    return nullptr;
}

// ============================================================================
// Quick view
// ============================================================================

TKeyFrameQuickView::TKeyFrameQuickView(TModelGetter model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("KeyFrameQuickView"));
    setFixedWidth(kQuickViewWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

void TKeyFrameQuickView::SetElement(vn3d::TElementRecord* element) {
    element_ = element;
    update();
}

vn3d::TElementRecord* TKeyFrameQuickView::Element() const { return LiveElement(model_ ? model_() : nullptr, element_); }

const vn3d::TAnimationRecord* TKeyFrameQuickView::ShownAnimation(vn3d::TElementRecord*& element) const {
    // element is non-null whenever an animation is returned; the callers rely on this to read its
    // id and owner.
    element = Element();
    if (!element) return nullptr;
    const vn3d::TAnimationRecord* animation = CurrentAnimationOf(element->Owner);
    // A count of 0 (or below) places nothing.
    return animation && animation->Length > 0 ? animation : nullptr;
}

std::vector<int> TKeyFrameQuickView::KeyDotTops() const {
    std::vector<int> tops;
    vn3d::TElementRecord* element = nullptr;
    const vn3d::TAnimationRecord* animation = ShownAnimation(element);
    if (!animation) return tops;
    for (const vn3d::TAnimationKey& key : animation->Keys)
        if (key.Kind == vn3d::kKeyElementTransform && key.ElementId == element->ElementId)
            tops.push_back(MarkTop(height(), key.Frame, animation->Length));
    return tops;
}

int TKeyFrameQuickView::CurrentFrameMarkTop() const {
    vn3d::TElementRecord* element = nullptr;
    const vn3d::TAnimationRecord* animation = ShownAnimation(element);
    if (!animation) return -1;
    // A negative current frame can give a negative top, which paintEvent treats like the -1 of no
    // mark.
    return MarkTop(height(), element->Owner->CurrentFrame, animation->Length);
}

void TKeyFrameQuickView::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    const std::vector<int> dots = KeyDotTops();
    const int mark = CurrentFrameMarkTop();
    if (mark < 0 && dots.empty()) return;
    QPainter p(this);
    p.setPen(QPen(Qt::blue));
    p.setBrush(Qt::gray);
    // Dots first, so that the mark lies over them. For a top of 100 a dot spans 10 pixels from 100
    // and the mark 4 pixels from 103, about the dot's middle.
    for (int top : dots) p.drawEllipse(QRect(0, top, kQuickViewWidth, 10));
    if (mark >= 0) {
        p.setBrush(Qt::white);
        p.drawRect(QRect(0, mark + 3, kQuickViewWidth, 4));
    }
}

// ============================================================================
// Key panels
// ============================================================================

TKeyFrameControl::TKeyFrameControl(TKeyFrameView* view, int animation, int keyIndex)
    : QWidget(view), Animation(animation), KeyIndex(keyIndex), view_(view) {
    setAutoFillBackground(true);
}

vn3d::TAnimationKey* TKeyFrameControl::Key() const { return view_->KeyOf(Animation, KeyIndex); }

QStringList TKeyFrameControl::Lines() const {
    const vn3d::TAnimationKey* key = Key();
    if (!key) return {};
    return {QString::number(key->Frame),
            QString::asprintf("T: %0.2f %0.2f %0.2f", key->Translation.x, key->Translation.y, key->Translation.z),
            QString::asprintf("R: %0.0f %0.0f %0.0f", key->Rotation.x, key->Rotation.y, key->Rotation.z)};
}

void TKeyFrameControl::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // The outline reaches one pixel past the rectangle's width and height, so without the -1 the
    // right and bottom edges would be cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QStringList lines = Lines();
    const int tops[3] = {3, 15, 30};
    for (int i = 0; i < lines.size() && i < 3; ++i)
        p.drawText(QRect(3, tops[i], width() - 6, 14), Qt::AlignLeft | Qt::AlignTop, lines[i]);
}

void TKeyFrameControl::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    vn3d::TAnimationKey* key = Key();
    // The key is looked up afresh, so a panel whose key is gone ignores the click. The handler may
    // rebuild the panels, this one included; FreeControls defers the deletion for that case.
    if (key && view_->OnDoubleClick) view_->OnDoubleClick(this, key);
}

// ============================================================================
// Key-frame view
// ============================================================================

TKeyFrameView::TKeyFrameView(TModelGetter model, QWidget* parent) : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("KeyFrameView"));
}

vn3d::TElementRecord* TKeyFrameView::Element() const { return LiveElement(model_ ? model_() : nullptr, element_); }

std::vector<int> TKeyFrameView::ElementKeys(const vn3d::TModelRecord* model, const vn3d::TElementRecord* element,
                                            int animation) const {
    std::vector<int> out;
    if (!model || !element || animation < 0 || animation >= static_cast<int>(model->Animations.size())) return out;
    const auto& keys = model->Animations[static_cast<std::size_t>(animation)].Keys;
    // Indices stay usable when the key array reallocates, where pointers to its keys would not;
    // KeyOf checks them again at each use.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].Kind == vn3d::kKeyElementTransform && keys[i].ElementId == element->ElementId)
            out.push_back(static_cast<int>(i));
    return out;
}

vn3d::TAnimationKey* TKeyFrameView::KeyOf(int animation, int keyIndex) const {
    vn3d::TModelRecord* model = model_ ? model_() : nullptr;
    vn3d::TElementRecord* element = Element();
    if (!model || !element || animation < 0 || animation >= static_cast<int>(model->Animations.size())) return nullptr;
    auto& keys = model->Animations[static_cast<std::size_t>(animation)].Keys;
    if (keyIndex < 0 || keyIndex >= static_cast<int>(keys.size())) return nullptr;
    vn3d::TAnimationKey& key = keys[static_cast<std::size_t>(keyIndex)];
    // After keys are added or reordered the index may lead to another element's key; the id check
    // turns that into nullptr.
    return key.ElementId == element->ElementId ? &key : nullptr;
}

void TKeyFrameView::FreeControls() {
    // Deleted from the event loop: the panels may be rebuilt from within a
    // panel's own double click (a key moved to another frame).
    for (TKeyFrameControl* c : controls_) {
        // Hidden at once, since the panel lives on until the event loop deletes it and would show
        // beside its replacement.
        c->hide();
        c->deleteLater();
    }
    controls_.clear();
    builtKeys_.clear();
}

void TKeyFrameView::ShowElement(vn3d::TElementRecord* element) {
    vn3d::TModelRecord* model = model_ ? model_() : nullptr;
    element = LiveElement(model, element);
    const int animation = model ? model->CurrentAnimation : -1;
    // Empty without a live element or a valid animation, so panels left from before are freed
    // below in those cases too.
    const std::vector<int> keys = ElementKeys(model, element, animation);
    // Another element, another animation, or keys made or moved since:
    // the panels are built again.
    if (element != element_ || animation != BuiltAnimation || keys != builtKeys_) FreeControls();
    element_ = element;
    BuiltAnimation = animation;
    if (!element) {
        update();
        return;
    }
    if (!CurrentAnimationOf(model)) return;
    // Empty means freed just now, or no keys last time; panels that survived the comparison keep
    // their positions.
    if (controls_.empty()) {
        const auto& animationKeys = model->Animations[static_cast<std::size_t>(animation)].Keys;
        for (int index : keys) {
            auto* control = new TKeyFrameControl(this, animation, index);
            control->setGeometry(0, PanelTop(animationKeys[static_cast<std::size_t>(index)].Frame), width(),
                                 kKeyPanelHeight);
            control->show();
            controls_.push_back(control);
        }
        builtKeys_ = keys;
    }
    update();
}

void TKeyFrameView::ScrollToCurrentFrame() {
    vn3d::TModelRecord* model = model_ ? model_() : nullptr;
    vn3d::TElementRecord* element = Element();
    if (!element) {
        // The element went away: its panels go too.
        if (element_) ShowElement(nullptr);
        return;
    }
    // A live element implies a model, so model is not null from here on. A key re-timed in place
    // keeps its index and needs no rebuild; the loop below reads its new frame.
    if (ElementKeys(model, element, model->CurrentAnimation) != builtKeys_ ||
        model->CurrentAnimation != BuiltAnimation)
        ShowElement(element);
    // With the current frame at 10, a key at frame 12 lands at 100 and one at frame 8 at -100. The
    // subtraction is done in 64 bits so that extreme frames cannot overflow.
    for (TKeyFrameControl* c : controls_)
        if (const vn3d::TAnimationKey* key = c->Key())
            c->move(0, PanelTop(static_cast<std::int64_t>(key->Frame) - model->CurrentFrame));
}

void TKeyFrameView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    for (TKeyFrameControl* c : controls_) c->resize(width(), kKeyPanelHeight);
}

}  // namespace vantor

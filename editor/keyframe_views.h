#pragma once
// The key-frame views of the animation panel: a narrow strip with one dot
// per key of the shown element and a mark at the current frame
// (TKeyFrameQuickView), and a column of 50-pixel key panels, one per key,
// that scrolls with the current frame (TKeyFrameControl inside
// TKeyFrameView); a double click on a panel opens the key for editing.
//
// The views read the model of the main window through a getter and check
// on every use that the element they show is still one of its elements;
// a panel finds its key by its index in the animation's key array, checked
// against the element's id, and the view builds its panels again whenever
// the element's set of keys changed (new keys from drags in the view, keys
// re-timed or moved to another frame), so a panel never shows or edits
// another element's key.
//
// GUI thread only.

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/model_records.h"

namespace vantor {

class TKeyFrameView;

// The model the views read (the main window's open model, or nullptr).
using TModelGetter = std::function<vn3d::TModelRecord*()>;

// The element when it is still one of the model's elements, else nullptr.
vn3d::TElementRecord* LiveElement(const vn3d::TModelRecord* model, vn3d::TElementRecord* element);

class TKeyFrameQuickView : public QWidget {
    Q_OBJECT
public:
    TKeyFrameQuickView(TModelGetter model, QWidget* parent = nullptr);

    void SetElement(vn3d::TElementRecord* element);
    vn3d::TElementRecord* Element() const;

    // What a paint draws: the top of each key's dot and of the current-frame
    // mark (the mark's rectangle runs from its top + 3 to + 7); nothing
    // without an element whose model has a current animation.
    std::vector<int> KeyDotTops() const;
    // -1 when no mark is drawn.
    int CurrentFrameMarkTop() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The current animation of the shown element's model, or nullptr.
    const vn3d::TAnimationRecord* ShownAnimation(vn3d::TElementRecord*& element) const;

    TModelGetter model_;
    vn3d::TElementRecord* element_ = nullptr;
};

// One key panel: its key's frame, translation and rotation.
class TKeyFrameControl : public QWidget {
    Q_OBJECT
public:
    TKeyFrameControl(TKeyFrameView* view, int animation, int keyIndex);

    // The key shown, or nullptr when it is no longer the element's.
    vn3d::TAnimationKey* Key() const;
    // The three lines painted ("12", "T: 0.00 1.00 0.00", "R: 0 90 0").
    QStringList Lines() const;

    const int Animation;
    const int KeyIndex;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TKeyFrameView* view_;
};

class TKeyFrameView : public QWidget {
    Q_OBJECT
public:
    using TDoubleClick = std::function<void(TKeyFrameControl* control, vn3d::TAnimationKey* key)>;

    TKeyFrameView(TModelGetter model, QWidget* parent = nullptr);

    // Shows the element's keys of the current animation: one panel per key
    // at its frame x 50. The same element and animation keep their panels.
    void ShowElement(vn3d::TElementRecord* element);
    // Each panel's top = (its key's frame - the current frame) x 50.
    void ScrollToCurrentFrame();
    vn3d::TElementRecord* Element() const;
    const std::vector<TKeyFrameControl*>& Controls() const { return controls_; }
    // The key of a panel (see TKeyFrameControl::Key).
    vn3d::TAnimationKey* KeyOf(int animation, int keyIndex) const;

    // Called on a double click of a panel.
    TDoubleClick OnDoubleClick;
    // The animation the panels were built for (-1 = none).
    int BuiltAnimation = -1;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Indices of the element's keys (kind 3) in the animation's key array.
    std::vector<int> ElementKeys(const vn3d::TModelRecord* model, const vn3d::TElementRecord* element,
                                 int animation) const;
    void FreeControls();

    TModelGetter model_;
    vn3d::TElementRecord* element_ = nullptr;
    std::vector<TKeyFrameControl*> controls_;
    std::vector<int> builtKeys_;
};

}  // namespace vantor

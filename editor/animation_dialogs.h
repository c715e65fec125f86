#pragma once
// The animation commands of the editor: new animation and animation
// properties (name, length in frames, re-timing the keys), editing one key,
// and the animation panel's key-frame views, which the unit puts into the
// main window beside its animation scroll bar.
//
// GUI thread only; creating and re-timing animations pauses the view.

#include <QDialog>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "editor/editor_units.h"
#include "editor/number_text.h"
#include "engine/model_records.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vn3d {
class TZarvoEdit;
}

namespace vantor {

class TKeyFrameControl;
class TKeyFrameQuickView;
class TKeyFrameView;
class TMainForm;

// "Animation Properties": a name, a length in frames and "&Rescale Time".
// "&Ok" is enabled while the name and the frames are not empty; it closes
// the dialog only with a name that is not blank and frames that are a whole
// number of 1 or more (an error box otherwise, the dialog stays open).
class TAnimationPropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TAnimationPropertiesForm(QWidget* parent = nullptr);
    // The frames as a whole number of 1 or more (nothing for any other
    // text).
    std::optional<std::int32_t> Frames() const;

    vn3d::TZarvoEdit* eName;
    QLineEdit* eFrames;
    QCheckBox* cbRescaleTime;
    QPushButton* bOk;
    QPushButton* bCancel;

public slots:
    void bOkClick();
    void EditChange();
};

// "Edit KeyFrame": a key's frame, translation and rotation. OK closes the
// dialog only when the frame is a whole number the field takes, the frame
// is not refused by FrameRefusal, and all six others are numbers;
// otherwise an error box names the field and the dialog stays open with
// what was typed.
class TKeyFrameEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TKeyFrameEditForm(QWidget* parent = nullptr);
    // Shows the key; its frame may become one from 0 to the animation's
    // length, or stay where it is.
    void ShowKey(const vn3d::TAnimationKey& key, std::int32_t length);
    // The frame once OK closed the dialog.
    std::int32_t Frame() const { return frame_; }
    // Translation x, y, z and rotation x, y, z once OK closed the dialog.
    std::array<float, 6> Values() const { return values_; }

    // Why the key cannot go to a frame other than its own (the element has
    // a key there); empty when it can. Asked by OK.
    std::function<QString(std::int32_t frame)> FrameRefusal;

    QLineEdit* eFrame;
    QLineEdit* eTX;
    QLineEdit* eTY;
    QLineEdit* eTZ;
    QLineEdit* eRX;
    QLineEdit* eRY;
    QLineEdit* eRZ;
    QPushButton* bOk;
    QPushButton* bCancel;

public slots:
    void bOkClick();

private:
    // The key's frame when shown, and the frames the field takes.
    std::int32_t shownFrame_ = 0;
    TNumberRange frameRange_;
    std::int32_t frame_ = 0;
    std::array<float, 6> values_{};
};

class TAnimationViews : public QObject, public TAnimationUnit {
    Q_OBJECT
public:
    explicit TAnimationViews(TMainForm& form);

    void ShowKeyFramesOfSelection() override;
    void FrameChanged() override;
    void NewAnimation(bool keepPose) override;
    void AnimationProperties() override;
    // The key-frame view's double click: the key edit dialog; on OK the key
    // takes the six values and the frame, moving among the animation's keys
    // (kept sorted by frame) when the frame changed.
    void EditKeyFrame(TKeyFrameControl* control, vn3d::TAnimationKey* key);

    TKeyFrameQuickView* KeyFrameQuickView;
    TKeyFrameView* KeyFrameView;
    TAnimationPropertiesForm* AnimationPropertiesForm;
    // Made on first use.
    TKeyFrameEditForm* KeyFrameEditForm = nullptr;

private:
    TMainForm& form_;
};

// Installs the animation unit into the main window.
void InitAnimationUnit();

}  // namespace vantor

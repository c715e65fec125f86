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
#include <optional>

#include "editor/editor_units.h"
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

// "Edit KeyFrame": a key's translation and rotation. OK closes the dialog
// only when all six are numbers; otherwise an error box names the field and
// the dialog stays open with what was typed.
class TKeyFrameEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TKeyFrameEditForm(QWidget* parent = nullptr);
    // Translation x, y, z and rotation x, y, z once OK closed the dialog.
    std::array<float, 6> Values() const { return values_; }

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
    // takes the six values.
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

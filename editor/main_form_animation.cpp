// The main window's side of animations: the "&Animation" menu's items of
// the model's animations, choosing one, playing with the 100 ms timer (which
// also counts frames for the FPS display), seeking and the frame status.

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "editor/main_form.h"
#include "engine/animation.h"

namespace vantor {

// Turns the model's animations into checkable menu items and drives their playback from one timer.
// Triggering an item leads to SelectAnimation, which rewinds the model and the scroll bar; while
// AnimationPlaying is set, AnimationTimer then steps the frame on its ticks, and UpdateFrameStatus
// reports it to the status bar and AnimationViews. The timer also serves the FPS count, so it
// outlives StopAnimation while FpsOn is set. Menu items hold indices into the model's Animations,
// so the two have to stay in step.
void TMainForm::RebuildAnimationMenu() {
    for (TAnimationMenuItem* item : animationItems_) {
        mAnimation->removeAction(item->Action);
        // Deleting the action also drops its connection, whose lambda holds the item pointer, so
        // the item can go right after.
        delete item->Action;
        delete item;
    }
    animationItems_.clear();
    vn3d::TModelRecord* model = Model();
    if (!model || model->Animations.empty()) return;
    miAnimationSeparator->setVisible(true);
    for (std::size_t i = 0; i < model->Animations.size(); ++i) {
        const QString caption =
            QString::fromStdU16String(vn3d::GetModelString(model, model->Animations[i].NameId));
        QAction* action = mAnimation->addAction(caption);
        action->setCheckable(true);
        auto* item = new TAnimationMenuItem(action, static_cast<std::int32_t>(i));
        // The window frees the items left when it goes.
        item->setParent(this);
        animationItems_.push_back(item);
        connect(action, &QAction::triggered, this, [this, item] { SelectAnimation(item); });
    }
}

// Adds one item without rebuilding the others. The index is not checked here: SelectAnimation
// ignores one outside the model's animations.
TAnimationMenuItem* TMainForm::AddAnimationMenuItem(const QString& caption, std::int32_t index) {
    miAnimationSeparator->setVisible(true);
    QAction* action = mAnimation->addAction(caption);
    action->setCheckable(true);
    auto* item = new TAnimationMenuItem(action, index);
    item->setParent(this);
    animationItems_.push_back(item);
    connect(action, &QAction::triggered, this, [this, item] { SelectAnimation(item); });
    return item;
}

void TMainForm::SelectAnimation(TAnimationMenuItem* item) {
    vn3d::TModelRecord* model = Model();
    if (!model || !item || item->AnimationIndex < 0 ||
        item->AnimationIndex >= static_cast<std::int32_t>(model->Animations.size()))
        return;
    const bool paused = View().PauseRendering();
    model->CurrentAnimation = item->AnimationIndex;
    model->CurrentFrame = 0;
    // A new maximum can clamp the old value, say from 80 to 50, and that would emit valueChanged
    // in the middle of the switch.
    AnimationScrollBar->blockSignals(true);
    AnimationScrollBar->setMaximum(model->Animations[static_cast<std::size_t>(item->AnimationIndex)].Length);
    AnimationScrollBar->setValue(0);
    AnimationScrollBar->blockSignals(false);
    vn3d::StartAnimation(model, item->AnimationIndex);
    if (paused) View().ResumeRendering();
    // A click toggles a checkable action, so choosing the current animation again would uncheck
    // it; this loop puts the mark back.
    for (TAnimationMenuItem* other : animationItems_) other->Action->setChecked(other == item);
    if (ShownSidePanel == AnimationPanel) ShowKeyFramesOfSelection();
    else ShowSidePanel(AnimationPanel);
    UpdateFrameStatus();
}

void TMainForm::PlayAnimation() {
    vn3d::TModelRecord* model = Model();
    if (!model || model->Animations.empty()) return;
    AnimationPlaying = 1;
    AnimationTimerObject->start();
    bPlayAnimation->hide();
    bStopAnimation->show();
    if (QAction* item = findChild<QAction*>(QStringLiteral("miPlayAnimation"))) {
        item->setText(QStringLiteral("&Stop Animation"));
        item->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    }
}

void TMainForm::StopAnimation() {
    AnimationPlaying = 0;
    // The FPS display needs the ticks even when nothing plays.
    if (!FpsOn) AnimationTimerObject->stop();
    bStopAnimation->hide();
    bPlayAnimation->show();
    if (QAction* item = findChild<QAction*>(QStringLiteral("miPlayAnimation"))) {
        item->setText(QStringLiteral("&Play Animation"));
        item->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    }
}

void TMainForm::AnimationTimer() {
    if (FpsOn) {
        ++FpsTicks;
        // True on the eleventh tick, about 1.1 seconds at 100 ms; both counts then start over.
        if (FpsTicks > 10) {
            SetStatusText(1, QStringLiteral("FPS: %1").arg(View().FrameCount.load()));
            FpsTicks = 0;
            View().FrameCount = 0;
        }
    }
    vn3d::TModelRecord* model = Model();
    if (!model || model->Animations.empty() || !AnimationPlaying) return;
    const int animation = model->CurrentAnimation;
    if (animation < 0 || animation >= static_cast<int>(model->Animations.size())) {
        StopAnimation();
        return;
    }
    // The render thread holds the busy byte while it draws; this tick waits
    // for the next one then.
    if (!model->TryEnterBusy()) return;
    // Set around the step because setValue below does emit valueChanged, unlike the blocked calls
    // in SelectAnimation.
    TimerStepBusy = 1;
    vn3d::StepAnimation(model, animation);
    // The last frame is still shown: with a Length of 30, frame 30 stays and 31 starts the
    // animation over.
    if (model->CurrentFrame > model->Animations[static_cast<std::size_t>(animation)].Length)
        vn3d::StartAnimation(model, animation);
    AnimationScrollBar->setValue(model->CurrentFrame);
    TimerStepBusy = 0;
    // No return may come between TryEnterBusy and this call, or the busy byte would stay taken.
    model->LeaveBusy();
    UpdateFrameStatus();
}

void TMainForm::UpdateFrameStatus() {
    vn3d::TModelRecord* model = Model();
    if (!model) return;
    const int animation = model->CurrentAnimation;
    if (animation >= 0 && animation < static_cast<int>(model->Animations.size()))
        SetStatusText(0, QStringLiteral("%1/%2")
                             .arg(model->CurrentFrame)
                             .arg(model->Animations[static_cast<std::size_t>(animation)].Length));
    else
        SetStatusText(0, QString::number(model->CurrentFrame));
    if (AnimationViews) AnimationViews->FrameChanged();
}

void TMainForm::ShowKeyFramesOfSelection() {
    if (AnimationViews) AnimationViews->ShowKeyFramesOfSelection();
}

}  // namespace vantor

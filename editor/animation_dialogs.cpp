// The animation dialogs, the key edit dialog, and the animation unit: new
// animation, animation properties with re-timing, and the key-frame views
// of the animation panel.

#include "editor/animation_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/dialog_parts.h"
#include "editor/editor_globals.h"
#include "editor/keyframe_views.h"
#include "editor/main_form.h"
#include "editor/number_text.h"
#include "engine/animation.h"
#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "engine/qt/unicode_edit.h"
#include "platform/text.h"
#include "platform/ui_prompts.h"

namespace vantor {

// ============================================================================
// Animation properties
// ============================================================================

TAnimationPropertiesForm::TAnimationPropertiesForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AnimationPropertiesForm"));
    setWindowTitle(QStringLiteral("Animation Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    eName = new vn3d::TZarvoEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    // The "&" in the label marks an Alt shortcut, which moves the focus to the edit only through
    // the buddy set here.
    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), this);
    nameLabel->setBuddy(eName);
    form->addRow(nameLabel, eName);
    eFrames = AddLabelledEdit(this, form, QStringLiteral("&Frames:"), "eFrames", QStringLiteral("30"));
    cbRescaleTime = new QCheckBox(QStringLiteral("&Rescale Time"), this);
    cbRescaleTime->setObjectName(QStringLiteral("cbRescaleTime"));
    form->addRow(cbRescaleTime);
    layout->addLayout(form);
    // Hands back bOk and bCancel, which have no initial value, so the connections and the
    // EditChange call below must come after it.
    AddOkCancel(this, layout, bOk, bCancel);
    connect(bOk, &QPushButton::clicked, this, &TAnimationPropertiesForm::bOkClick);
    connect(eName, &QLineEdit::textChanged, this, &TAnimationPropertiesForm::EditChange);
    connect(eFrames, &QLineEdit::textChanged, this, &TAnimationPropertiesForm::EditChange);
    // The signals come on later changes only, so the button's first state is set by hand.
    EditChange();
}

// Tests for empty text only: a name of three spaces enables the button, and bOkClick then refuses
// it after trimming.
void TAnimationPropertiesForm::EditChange() { bOk->setEnabled(!eName->text().isEmpty() && !eFrames->text().isEmpty()); }

namespace {

// Shared by Frames and bOkClick, so the text a click accepts is judged by the same range when the
// caller reads it back.
const TNumberField kFramesField{QStringLiteral("Frames"), ranges::kFrameCount};

}  // namespace

// Parses the edit afresh at each call and stores nothing, so callers read it after exec and must
// handle an empty result.
std::optional<std::int32_t> TAnimationPropertiesForm::Frames() const {
    return ReadIntegerField(kFramesField, eFrames->text());
}

void TAnimationPropertiesForm::bOkClick() {
    // Trimming serves this test alone; the text in the edit keeps its spaces.
    if (eName->text().trimmed().isEmpty()) {
        platform::Prompts().MessageDlg(this, QStringLiteral("You must enter a name for this animation sequence."),
                                       platform::PromptIcon::Error, platform::PromptButtons::Ok);
        return;
    }
    // The refused text is selected so that typing replaces it at once.
    if (!TakeIntegerField(this, kFramesField, eFrames->text())) {
        eFrames->setFocus();
        eFrames->selectAll();
        return;
    }
    accept();
}

// ============================================================================
// Key edit
// ============================================================================

TKeyFrameEditForm::TKeyFrameEditForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KeyFrameEditForm"));
    setWindowTitle(QStringLiteral("Edit KeyFrame"));
    auto* layout = new QVBoxLayout(this);
    auto* frameForm = new QFormLayout;
    eFrame = AddLabelledEdit(this, frameForm, QStringLiteral("Frame:"), "eFrame");
    layout->addLayout(frameForm);
    auto* translation = new QGroupBox(QStringLiteral("Translation"), this);
    auto* tForm = new QFormLayout(translation);
    eTX = AddLabelledEdit(translation, tForm, QStringLiteral("X:"), "eTX");
    eTY = AddLabelledEdit(translation, tForm, QStringLiteral("Y:"), "eTY");
    eTZ = AddLabelledEdit(translation, tForm, QStringLiteral("Z:"), "eTZ");
    auto* rotation = new QGroupBox(QStringLiteral("Rotation"), this);
    auto* rForm = new QFormLayout(rotation);
    eRX = AddLabelledEdit(rotation, rForm, QStringLiteral("X:"), "eRX");
    eRY = AddLabelledEdit(rotation, rForm, QStringLiteral("Y:"), "eRY");
    eRZ = AddLabelledEdit(rotation, rForm, QStringLiteral("Z:"), "eRZ");
    auto* row = new QHBoxLayout;
    row->addWidget(translation);
    row->addWidget(rotation);
    layout->addLayout(row);
    AddOkCancel(this, layout, bOk, bCancel);
    // Ok is not tied to the texts here as it is in the properties dialog: the checks run on the
    // click.
    connect(bOk, &QPushButton::clicked, this, &TKeyFrameEditForm::bOkClick);
}

// Fills the dialog for one key and must run before each exec, because it also sets the range
// bOkClick tests against. Nothing keeps the reference to the key, so the key may move in memory
// while the dialog is up.
void TKeyFrameEditForm::ShowKey(const vn3d::TAnimationKey& key, std::int32_t length) {
    // Lets bOkClick tell a moved key from one left in place. The range below widens just far
    // enough to hold the key: with a length of 30, a key at 45 gives 0 to 45, one at -3 gives -3
    // to 30, and one at 12 gives 0 to 30.
    shownFrame_ = key.Frame;
    // A key outside the animation's frames (re-timed, or from a file) may
    // stay where it is.
    frameRange_ = {TNumberRange::TKind::Between, static_cast<double>(std::min(0, key.Frame)),
                   static_cast<double>(std::max(length, key.Frame)), true};
    eFrame->setText(QString::number(key.Frame));
    eTX->setText(FormatFloat("%0.4f", key.Translation.x));
    eTY->setText(FormatFloat("%0.4f", key.Translation.y));
    eTZ->setText(FormatFloat("%0.4f", key.Translation.z));
    eRX->setText(FormatFloat("%0.1f", key.Rotation.x));
    eRY->setText(FormatFloat("%0.1f", key.Rotation.y));
    eRZ->setText(FormatFloat("%0.1f", key.Rotation.z));
}

// Checks in stages, frame number, then refusal, then the six values, so one click reports one
// problem. Frame() and Values() mean something only after exec returned Accepted, since frame_ is
// already written when one of the six values fails.
void TKeyFrameEditForm::bOkClick() {
    const std::optional<std::int32_t> frame =
        TakeIntegerField(this, {QStringLiteral("Frame"), frameRange_}, eFrame->text());
    QString refusal;
    // A frame that failed to parse has had its error box, and an unmoved key needs no permission.
    // Testing FrameRefusal itself matters because calling an empty std::function throws.
    if (frame && *frame != shownFrame_ && FrameRefusal) refusal = FrameRefusal(*frame);
    if (!refusal.isEmpty())
        platform::Prompts().MessageDlg(this, refusal, platform::PromptIcon::Error, platform::PromptButtons::Ok);
    if (!frame || !refusal.isEmpty()) {
        eFrame->setFocus();
        eFrame->selectAll();
        return;
    }
    // Stored before the last call, which is the one that closes the dialog.
    frame_ = *frame;
    const auto t = XyzFieldEdits(eTX, eTY, eTZ, QStringLiteral("Translation"), ranges::kAnyNumber);
    const auto r = XyzFieldEdits(eRX, eRY, eRZ, QStringLiteral("Rotation"), ranges::kAnyNumber);
    // The order is fixed: EditKeyFrame reads 0 to 2 as the translation and 3 to 5 as the rotation.
    AcceptFieldEdits<6>(this, {t[0], t[1], t[2], r[0], r[1], r[2]}, values_);
}

// ============================================================================
// The animation unit
// ============================================================================

TAnimationViews::TAnimationViews(TMainForm& form) : form_(form) {
    // The views ask the form for the model instead of holding a pointer, so they follow a model
    // that is closed or replaced. The form is captured by reference and must outlive them.
    TModelGetter model = [&form] { return form.Model(); };
    KeyFrameQuickView = new TKeyFrameQuickView(model, form.AnimationScrollerPanel);
    KeyFrameView = new TKeyFrameView(model, form.AnimationScrollerPanel);
    // Quick view on the left, the key-frame view filling the room up to the
    // scroll bar on the right.
    if (auto* layout = qobject_cast<QBoxLayout*>(form.AnimationScrollerPanel->layout())) {
        // Runs backwards because taking an item shifts those after it. takeAt passes ownership to
        // the caller, hence the delete. A spacer left in place could claim part of the room meant
        // for the key-frame view.
        for (int i = layout->count() - 1; i >= 0; --i)
            if (layout->itemAt(i)->spacerItem()) delete layout->takeAt(i);
        layout->insertWidget(0, KeyFrameQuickView);
        layout->insertWidget(1, KeyFrameView, 1);
    }
    KeyFrameView->OnDoubleClick = [this](TKeyFrameControl* control, vn3d::TAnimationKey* key) {
        EditKeyFrame(control, key);
    };
    // Built once and reused by NewAnimation and AnimationProperties, so each sets the name, the
    // frames and the check box before exec.
    AnimationPropertiesForm = new TAnimationPropertiesForm(&form);
}

// Shows keys for exactly one selected element. With none, several or no model the element stays
// null, and both views are still told, so they do not hold on to the previous element.
void TAnimationViews::ShowKeyFramesOfSelection() {
    vn3d::TElementRecord* element = nullptr;
    if (vn3d::TModelRecord* model = form_.Model(); model && form_.View().DisplayPanel.SelectedCount == 1)
        for (const auto& e : *model->Elements)
            if (e->Selected) {
                element = e.get();
                break;
            }
    KeyFrameQuickView->SetElement(element);
    KeyFrameView->ShowElement(element);
}

void TAnimationViews::FrameChanged() {
    KeyFrameQuickView->update();
    KeyFrameView->ScrollToCurrentFrame();
}

// Asks for name and length first and changes the model only after OK. All early returns stand
// before the pause, so none of them leaves the view paused.
void TAnimationViews::NewAnimation(bool keepPose) {
    vn3d::TModelRecord* model = form_.Model();
    if (!model) return;
    AnimationPropertiesForm->eName->SetText(u"");
    AnimationPropertiesForm->eFrames->setText(QStringLiteral("30"));
    AnimationPropertiesForm->cbRescaleTime->setChecked(false);
    if (AnimationPropertiesForm->exec() != QDialog::Accepted) return;
    // exec runs an event loop in which the model can be closed or replaced, so the earlier pointer
    // is not reused.
    model = form_.Model();
    const std::optional<std::int32_t> frames = AnimationPropertiesForm->Frames();
    if (!model || !frames) return;
    const std::u16string name = AnimationPropertiesForm->eName->GetText();

    // The view stays paused while the animation array grows and until the current animation, frame
    // and scroll bar agree. It is resumed below only if this call returned true.
    const bool paused = form_.View().PauseRendering();
    // The first animation of a model is its default pose; it gets no menu
    // item now.
    if (model->Animations.empty()) vn3d::NewAnimation(model, "_Default");
    // The new animation starts from frame 0 of the first animation unless
    // CTRL keeps the current pose.
    if (!keepPose) vn3d::StartAnimation(model, 0);
    // The returned index ties the new record, its menu item and CurrentAnimation together.
    const int index = vn3d::NewAnimation(model, platform::Utf16ToCp1252(name));
    model->Animations[static_cast<std::size_t>(index)].Length = *frames;
    TAnimationMenuItem* item = form_.AddAnimationMenuItem(QString::fromStdU16String(name), index);
    for (TAnimationMenuItem* other : form_.AnimationMenuItems()) other->Action->setChecked(other == item);
    model->CurrentAnimation = index;
    model->CurrentFrame = 0;
    QScrollBar* bar = form_.AnimationScrollBar;
    // With the bar at 50 and 30 new frames, setMaximum would pull the value to 30 and setValue
    // would then move it to 0, each sending a signal. Blocking keeps listeners from acting on
    // these in-between positions.
    bar->blockSignals(true);
    bar->setMaximum(*frames);
    bar->setValue(0);
    bar->blockSignals(false);
    if (form_.ShownSidePanel == form_.AnimationPanel) ShowKeyFramesOfSelection();
    else form_.ShowSidePanel(form_.AnimationPanel);
    LayoutChanged = 1;
    form_.SetModified(true);
    if (paused) form_.View().ResumeRendering();
    form_.UpdateFrameStatus();
}

// Edits the current animation in place. The index is kept across the dialog, not a reference,
// because the animation array can change while the dialog is up.
void TAnimationViews::AnimationProperties() {
    vn3d::TModelRecord* model = form_.Model();
    if (!model) return;
    const int a = model->CurrentAnimation;
    if (a < 0 || a >= static_cast<int>(model->Animations.size())) return;
    // Valid only until exec; the record is fetched again by index afterwards.
    const vn3d::TAnimationRecord& shown = model->Animations[static_cast<std::size_t>(a)];
    AnimationPropertiesForm->eName->SetText(vn3d::GetModelString(model, shown.NameId));
    // Clears the flag after the text is filled in, so that later it tells whether the user edited
    // the name.
    AnimationPropertiesForm->eName->setModified(false);
    AnimationPropertiesForm->eFrames->setText(QString::number(shown.Length));
    AnimationPropertiesForm->cbRescaleTime->setChecked(false);
    if (AnimationPropertiesForm->exec() != QDialog::Accepted) return;
    // The model may have closed while the dialog was up.
    if (form_.Model() != model || a >= static_cast<int>(model->Animations.size())) return;

    const bool paused = form_.View().PauseRendering();
    vn3d::TAnimationRecord& animation = model->Animations[static_cast<std::size_t>(a)];
    // An untouched name keeps its NameId and adds no string to the model.
    if (AnimationPropertiesForm->eName->isModified()) {
        const std::u16string name = AnimationPropertiesForm->eName->GetText();
        animation.NameId = vn3d::AddModelString(model, name);
        // The menu item of the animation shows its new name.
        for (TAnimationMenuItem* item : form_.AnimationMenuItems())
            if (item->AnimationIndex == a) item->Action->setText(QString::fromStdU16String(name));
    }
    if (const std::optional<std::int32_t> frames = AnimationPropertiesForm->Frames()) {
        const std::int32_t old = animation.Length;
        // The test for a positive old length keeps the division below from dividing by zero.
        // Without the tick, keys stay at their frames even when the new length ends before them.
        if (old > 0 && AnimationPropertiesForm->cbRescaleTime->isChecked()) {
            // From 30 to 45 frames the ratio is 1.5, so a key at 10 goes to 15. The ratio is
            // positive and rounding keeps the order, so sorted keys stay sorted and need no new
            // sort.
            const double ratio = static_cast<double>(*frames) / old;
            for (vn3d::TAnimationKey& key : animation.Keys) {
                // In the default rounding mode halves go to the even number: at ratio 1.5, frame 5
                // gives 7.5 and becomes 8, while frame 15 gives 22.5 and becomes 22.
                const double frame = std::nearbyint(key.Frame * ratio);
                // Clamped while still a double, because converting a value outside the integer's
                // range is undefined. A key at 2000000000 with ratio 2 ends at 2147483647.
                key.Frame = static_cast<std::int32_t>(
                    std::clamp(frame, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                               static_cast<double>(std::numeric_limits<std::int32_t>::max())));
            }
        }
        animation.Length = *frames;
    }
    QScrollBar* bar = form_.AnimationScrollBar;
    // A lower maximum can pull the bar's value down, which would send a signal while the view is
    // paused.
    bar->blockSignals(true);
    bar->setMaximum(animation.Length);
    bar->blockSignals(false);
    form_.SetModified(true);
    if (paused) form_.View().ResumeRendering();
    form_.UpdateFrameStatus();
}

// Works in three steps: show the key, let the user edit, then find everything again and check once
// more before writing. The key pointer passed in is used only before exec.
void TAnimationViews::EditKeyFrame(TKeyFrameControl* control, vn3d::TAnimationKey* key) {
    if (!control || !key) return;
    vn3d::TModelRecord* model = form_.Model();
    // The animation is the one the control belongs to, taken by index, which need not be looked up
    // again from the control.
    const int a = control->Animation;
    if (!model || a < 0 || a >= static_cast<int>(model->Animations.size())) return;
    if (!KeyFrameEditForm) KeyFrameEditForm = new TKeyFrameEditForm(&form_);
    TKeyFrameEditForm* f = KeyFrameEditForm;
    f->ShowKey(*key, model->Animations[static_cast<std::size_t>(a)].Length);
    // The panel goes when the view rebuilds its panels while the dialog is up.
    const QPointer<TKeyFrameControl> panel(control);
    // A frame where the element has a key already is refused: one key per
    // element and frame.
    auto frameRefusal = [this, panel, a](std::int32_t frame) -> QString {
        // Model and key are fetched at each call, because this runs inside the dialog's event loop
        // and again after it has closed.
        vn3d::TModelRecord* m = form_.Model();
        const vn3d::TAnimationKey* k = panel ? panel->Key() : nullptr;
        // With the model or panel gone there is nothing to compare, so the frame is not refused;
        // the checks after exec then drop the edit.
        if (!m || !k || a >= static_cast<int>(m->Animations.size())) return {};
        // The key itself is skipped by address, and a key of another kind or element does not
        // count. If the element has keys at 0, 10 and 20, the one at 10 may go to 15 but not to
        // 20.
        for (const vn3d::TAnimationKey& other : m->Animations[static_cast<std::size_t>(a)].Keys)
            if (&other != k && other.Kind == vn3d::kKeyElementTransform && other.ElementId == k->ElementId &&
                other.Frame == frame) {
                return QStringLiteral("%1 already has a key at frame %2.\rA key can move only to a frame where its "
                                      "element has none.")
                    .arg(ElementCaption(vn3d::FindElementById(m, k->ElementId)))
                    .arg(frame);
            }
        return {};
    };
    f->FrameRefusal = frameRefusal;
    // OK closes the dialog only once the frame and all six are numbers the
    // fields take.
    const int answer = f->exec();
    // The dialog is kept for the next edit, so the callback bound to this control is removed.
    f->FrameRefusal = nullptr;
    // The model may have been replaced while the dialog was up.
    if (answer != QDialog::Accepted || !panel || form_.Model() != model) return;
    const std::array<float, 6> values = f->Values();
    const std::int32_t frame = f->Frame();
    // The key is looked up again: the key array may have changed while the
    // dialog was up.
    vn3d::TAnimationKey* edited = panel->Key();
    if (!edited) return;
    // Compared with the key's present frame and asked again, since the keys may have changed after
    // the dialog's own check.
    if (frame != edited->Frame) {
        if (const QString refused = frameRefusal(frame); !refused.isEmpty()) {
            platform::Prompts().MessageDlg(&form_, refused, platform::PromptIcon::Error,
                                           platform::PromptButtons::Ok);
            return;
        }
    }
    // The key places its element: the element, with its parents where
    // they stand now and what hangs below it, stays inside the float range.
    const vn3d::TVector3 translation{values[0], values[1], values[2]};
    const vn3d::TElementRecord* element = vn3d::FindElementById(form_.Model(), edited->ElementId);
    vn3d::TPlannedPlaces plan;
    // Describes the model as it would be: the edited element at the new translation, the others
    // where they are. Nothing is written yet. The translation is captured by reference, so the
    // plan must not outlive this call.
    plan.Position = [element, &translation](const vn3d::TElementRecord& e) {
        return vn3d::Planned(&e == element ? translation : e.Position);
    };
    // Tested before the key is written, so a refusal leaves it unchanged. Each number can be
    // finite alone and still fail: 3e38 below a parent at 3e38 could add up to 6e38, beyond what a
    // float holds. If the element is not found, the test is skipped.
    if (element && !vn3d::PlacesStayFinite(form_.Model(), plan)) {
        form_.RefuseOutOfRange(QStringLiteral("Cannot key %1 at %2, %3, %4")
                                   .arg(ElementCaption(element), QString::number(values[0]), QString::number(values[1]),
                                        QString::number(values[2])));
        return;
    }
    // Written before the sort below, which can move the records and leave this pointer on a
    // different key.
    edited->Translation = translation;
    edited->Rotation = {values[3], values[4], values[5]};
    if (frame != edited->Frame) {
        // The key moves among the others, kept sorted by frame; the panels
        // are built again for the new order.
        const bool paused = form_.View().PauseRendering();
        edited->Frame = frame;
        vn3d::SortAnimationKeys(model, a);
        if (paused) form_.View().ResumeRendering();
        // Passing the same element again rebuilds the panels and may delete the one that was
        // double-clicked, which is why the panel is tested before its update below.
        KeyFrameView->ShowElement(KeyFrameView->Element());
        form_.UpdateFrameStatus();
    }
    KeyFrameView->update();
    if (panel) panel->update();
    form_.SetModified(true);
}

namespace {

std::unique_ptr<TAnimationUnit> MakeAnimationViews(TMainForm& form) {
    return std::make_unique<TAnimationViews>(form);
}

}  // namespace

// Only stores the factory; the views are built when it is called with a form, so this must run
// before that call.
void InitAnimationUnit() { CreateAnimationUnit = &MakeAnimationViews; }

}  // namespace vantor

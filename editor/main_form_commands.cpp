// The main window's commands on the selection, the model, the elements,
// their textures and the view, and the insert commands.

#include <QAction>
#include <QTimer>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/number_text.h"
#include "editor/small_dialogs.h"
#include "engine/drawing_geometry.h"
#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "engine/qt/clipboard_adapter.h"
#include "engine/vector_math.h"
#include "platform/ui_prompts.h"

namespace vantor {

using vn3d::TElementRecord;
using vn3d::TModelRecord;
using vn3d::TVector3;

namespace {

// Carries out the main window's menu commands on the current model and its view. A command
// typically fetches Model(), does nothing without one, acts on the elements whose Selected flag is
// set and calls SetModified after a change. The number of selected elements is kept apart from
// those flags, in the view's DisplayPanel. Edits of the whole model go through EditWholeModel,
// which pauses rendering around them and reports a refusal; placing or scaling elements is instead
// tried on a plan first, so a refused edit leaves the elements as they were.
vn3d::TElementRecord* FirstSelected(TModelRecord* model) {
    if (!model) return nullptr;
    for (const auto& e : *model->Elements)
        if (e->Selected) return e.get();
    return nullptr;
}

// Calls fn in the middle of the walk over Elements, so fn may change an element but must not add
// or remove any. DeleteSelection walks by index for that reason.
template <typename Fn>
void ForEachSelected(TModelRecord* model, Fn&& fn) {
    if (!model) return;
    for (const auto& e : *model->Elements)
        if (e->Selected) fn(e.get());
}

QString ElementName(const TElementRecord* e) { return QString::fromStdU16String(vn3d::GetElementName(e)); }

// Meant for messages: QString::number keeps six significant digits, so 1234567 reads 1.23457e+06.
QString Numbers(const TVector3& v) {
    return QStringLiteral("%1, %2, %3").arg(QString::number(v.x), QString::number(v.y), QString::number(v.z));
}

}  // namespace

// Returns the ListIndex values in list order. They describe the list as it is now, so they have to
// be collected again once elements are added or removed.
std::vector<int> TMainForm::SelectedIndices() const {
    std::vector<int> out;
    if (TModelRecord* model = Model())
        for (const auto& e : *model->Elements)
            if (e->Selected) out.push_back(e->ListIndex);
    return out;
}

// Asks until the text passes the field's check or the user cancels. An empty result therefore
// means only a cancel, and a returned number has been accepted by TakeFloatField with the field's
// range.
std::optional<float> TMainForm::AskFloat(const QString& caption, const QString& prompt, const QString& value,
                                        const TNumberField& field) {
    QString typed = value;
    for (;;) {
        std::optional<QString> text = platform::Prompts().InputQuery(this, caption, prompt, typed);
        if (!text) return std::nullopt;
        if (std::optional<float> f = TakeFloatField(this, field, *text)) return f;
        // The prompt comes back with what was typed, to be mended.
        typed = *text;
    }
}

void TMainForm::RefuseOutOfRange(const QString& refused) { ShowOutOfRange(this, refused); }

// One dialog serves both scale factors and positions, so the title, field names, range and texts
// are all set anew on each call. When the user cancels, out is left untouched.
bool TMainForm::ExecuteScaleForm(const QString& caption, const QString& fieldPrefix, const TNumberRange& range,
                                 const QString& x, const QString& y, const QString& z, TVector3& out) {
    ScaleForm->setWindowTitle(caption);
    ScaleForm->SetFields(fieldPrefix, range);
    ScaleForm->eX->setText(x);
    ScaleForm->eY->setText(y);
    ScaleForm->eZ->setText(z);
    // OK closes the dialog only once every field takes its text.
    if (ScaleForm->exec() != QDialog::Accepted) return false;
    out = ScaleForm->Values();
    return true;
}

// ============================================================================
// Clipboard and selection
// ============================================================================

void TMainForm::CopySelection() {
    TModelRecord* model = Model();
    if (!model) return;
    const std::vector<int> selected = SelectedIndices();
    vn3d::CopyElementsToClipboard(model, selected);
}

void TMainForm::DeleteSelection() {
    TModelRecord* model = Model();
    if (!model) return;
    const bool paused = View().PauseRendering();
    // Goes from the end because a deletion moves later elements down: after deleting index 2 of 5,
    // the old 3 and 4 shift, but they have been visited already.
    for (int i = model->Elements->Count() - 1; i >= 0; --i) {
        TElementRecord* e = model->Elements->Get(i);
        if (e && e->Selected) vn3d::DeleteElement(model, i);
    }
    View().DisplayPanel.SelectedCount = 0;
    if (paused) View().ResumeRendering();
    SetModified(true);
}

void TMainForm::PasteElements() {
    TModelRecord* model = Model();
    if (!model) return;
    const bool paused = View().PauseRendering();
    vn3d::PasteElementsFromClipboard(model);
    if (paused) View().ResumeRendering();
    SetModified(true);
}

void TMainForm::miCutClick() {
    // While a text field has the focus, the command belongs to its text and the model's elements
    // are left alone. Copy and paste make the same choice.
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        edit->cut();
        return;
    }
    if (!Model()) return;
    // The copy has to come first, since it reads the very elements that DeleteSelection removes.
    CopySelection();
    DeleteSelection();
}

void TMainForm::miCopyClick() {
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        edit->copy();
        return;
    }
    CopySelection();
}

void TMainForm::miPasteClick() {
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        edit->paste();
        return;
    }
    if (Model()) PasteElements();
}

void TMainForm::miSelectAllClick() {
    TModelRecord* model = Model();
    if (!model) return;
    for (const auto& e : *model->Elements) e->Selected = 1;
    // Every element has just been selected, hidden and locked ones included, so the count is
    // simply the size of the list.
    View().DisplayPanel.SelectedCount = model->Elements->Count();
}

void TMainForm::miSelectByNameClick() {
    // A checkable item toggles before its handler runs: the state before the
    // click is the opposite of the one now. A checked item only unchecks
    // and thaws the selection.
    QAction* clicked = qobject_cast<QAction*>(sender());
    // Without a sending action, as in a direct call, the first item's state is taken as it stands.
    const bool wasChecked = clicked ? !clicked->isChecked() : selectByNameItems_[0]->isChecked();
    if (wasChecked) {
        for (QAction* a : selectByNameItems_) a->setChecked(false);
        View().DisplayPanel.SelectionFrozen = 0;
        return;
    }
    // Clears the mark the click has just set, so a cancelled dialog leaves the items unchecked.
    // They are checked again only after the selection has been made.
    for (QAction* a : selectByNameItems_) a->setChecked(false);
    TModelRecord* model = Model();
    SelectElementForm->SetModel(model);
    if (SelectElementForm->Execute() != QDialog::Accepted || !model) return;
    // The old selection is dropped only here, after OK, so a cancel keeps it.
    for (const auto& e : *model->Elements) e->Selected = 0;
    std::int32_t count = 0;
    for (const QString& line : SelectElementForm->SelectedLines()) {
        for (const auto& e : *model->Elements) {
            // An unnamed element has to be skipped: contains() is true for an empty string, so it
            // would match whatever line came first.
            const QString name = ElementName(e.get());
            // The first element whose name occurs in the line.
            if (!name.isEmpty() && line.contains(name)) {
                e->Selected = 1;
                ++count;
                break;
            }
        }
    }
    View().DisplayPanel.SelectedCount = count;
    for (QAction* a : selectByNameItems_) a->setChecked(true);
    View().DisplayPanel.SelectionFrozen = 1;
}

void TMainForm::miSelectNoneClick() {
    View().DisplayPanel.SelectionFrozen = 0;
    View().DisplayPanel.SelectedCount = 0;
    for (QAction* a : selectByNameItems_) a->setChecked(false);
}

void TMainForm::miPlaneClick(QAction* item, std::uint8_t planeType) {
    // Makes the items exclusive, and also checks the clicked one again if the click has just
    // toggled it off.
    for (QAction* a : planeItems_) a->setChecked(a == item);
    View().DisplayPanel.PlaneType = planeType;
}

void TMainForm::miUserPlaneClick() {
    // None of the items in planeItems_ stands for this plane, so none keeps its mark.
    for (QAction* a : planeItems_) a->setChecked(false);
    View().DisplayPanel.PlaneType = 6;
}

void TMainForm::miModeClick(QAction* item, std::uint8_t mode) {
    for (QAction* a : modeItems_) a->setChecked(a == item);
    View().DisplayPanel.MouseMode = mode;
}

// ============================================================================
// Hide and lock
// ============================================================================

void TMainForm::ChooseByName(const TSelectElementForm::Filter& filter,
                             const std::function<void(TElementRecord*)>& apply) {
    TModelRecord* model = Model();
    if (!model) return;
    SelectElementForm->SetModel(model);
    SelectElementForm->SetFilter(filter);
    if (SelectElementForm->Execute() != QDialog::Accepted) return;
    // Unlike miSelectByNameClick, this compares whole names and does not stop at the first match,
    // so elements sharing a chosen name are all changed. The callback runs during the walk and
    // must not add or remove elements.
    for (const QString& line : SelectElementForm->SelectedLines())
        for (const auto& e : *model->Elements)
            if (ElementName(e.get()) == line) apply(e.get());
}

void TMainForm::miHideSelectedClick() {
    TModelRecord* model = Model();
    if (!model || SelectedIndices().empty()) return;
    ForEachSelected(model, [](TElementRecord* e) {
        e->Visible = 0;
        // A hidden element must not stay selected, or later commands on the selection would change
        // it unseen.
        e->Selected = 0;
    });
    View().DisplayPanel.SelectedCount = 0;
}

void TMainForm::miUnHideClick() {
    // The filter offers only hidden elements, so the list holds just those the command can change.
    ChooseByName([](const TElementRecord* e) { return e->Visible == 0; }, [](TElementRecord* e) { e->Visible = 1; });
}

void TMainForm::miHideByNameClick() {
    ChooseByName([](const TElementRecord* e) { return e->Visible != 0; },
                 [](TElementRecord* e) {
                     e->Visible = 0;
                     e->Selected = 0;
                 });
}

void TMainForm::miUnhideAllClick() {
    if (TModelRecord* model = Model())
        for (const auto& e : *model->Elements) e->Visible = 1;
}

void TMainForm::miLockSelectedClick() {
    TModelRecord* model = Model();
    if (!model || SelectedIndices().empty()) return;
    ForEachSelected(model, [](TElementRecord* e) { e->Locked = 1; });
    View().DisplayPanel.SelectedCount = 0;
}

void TMainForm::miUnlockClick() {
    ChooseByName([](const TElementRecord* e) { return e->Locked != 0; },
                 [](TElementRecord* e) {
                     e->Locked = 0;
                     // Unlocking by name also shows the element, while miUnlockAllClick leaves
                     // visibility alone.
                     e->Visible = 1;
                 });
}

void TMainForm::miLockByNameClick() {
    // ChooseByName returns nothing, so the callback records here whether an element was locked. A
    // cancelled dialog leaves it false and the model unmodified. Capturing it by reference works
    // because the callback runs before ChooseByName returns.
    bool any = false;
    ChooseByName([](const TElementRecord* e) { return e->Locked == 0; },
                 [&any](TElementRecord* e) {
                     e->Locked = 1;
                     any = true;
                 });
    if (any) SetModified(true);
}

void TMainForm::miUnlockAllClick() {
    if (TModelRecord* model = Model())
        for (const auto& e : *model->Elements) e->Locked = 0;
}

// ============================================================================
// View
// ============================================================================

void TMainForm::SetZoom(float zoom) { View().DisplayPanel.Zoom = zoom; }

void TMainForm::miZoomOtherClick() {
    // The view keeps a factor and the user sees a percentage: 1.5 is offered as 150.0, and typing
    // 250 stores 2.5. The range is checked on the percentage, before the division.
    const QString current = FormatFloat("%0.1f", View().DisplayPanel.Zoom * 100.0);
    std::optional<float> value = AskFloat(QStringLiteral("Zoom"), QStringLiteral("Enter zoom factor"), current,
                                          {QStringLiteral("Zoom factor"), ranges::kZoomPercentage});
    if (value) SetZoom(*value / 100);
}

void TMainForm::miFrontLightClick() {
    // The flag decides and the check mark is set from it, so the two agree whatever the click did
    // to the item. The item is found by its menu path, which has to match the captions; if it is
    // not found, only the flag changes. Back light and wireframe work the same way.
    FrontLightOn = FrontLightOn ? 0 : 1;
    if (QAction* a = Action(QStringLiteral("&View/&Front Light"))) a->setChecked(FrontLightOn != 0);
}

void TMainForm::miBackLightClick() {
    BackLightOn = BackLightOn ? 0 : 1;
    if (QAction* a = Action(QStringLiteral("&View/&Back Light"))) a->setChecked(BackLightOn != 0);
}

void TMainForm::miWireFrameClick() {
    WireFrameOn = WireFrameOn ? 0 : 1;
    if (QAction* a = Action(QStringLiteral("&View/&WireFrame"))) a->setChecked(WireFrameOn != 0);
}

void TMainForm::SetViewAngles(float yaw, float pitch) {
    View().ViewYaw = yaw;
    View().ViewPitch = pitch;
}

void TMainForm::miFpsClick() {
    FpsOn = 1;
    // Both counts are cleared before the timer starts, so the first figure covers a full period.
    // The timer is the one animations play with, and starting it while it runs only begins its
    // interval again.
    FpsTicks = 0;
    View().FrameCount = 0;
    AnimationTimerObject->start();
}

// ============================================================================
// Model
// ============================================================================

void TMainForm::miCentreClick() {
    EditWholeModel([](TModelRecord* model) { return vn3d::CentreModel(model); },
                   QStringLiteral("Cannot centre the model"));
}

void TMainForm::miRotateZUpClick() {
    EditWholeModel([](TModelRecord* model) { return vn3d::TurnModel(model, vn3d::ZUpTurn()); },
                   QStringLiteral("Cannot turn the model"));
}

// Runs edit with rendering paused and marks the model modified only if it returns true. Nothing is
// rolled back here, so an edit that returns false has to leave the model as it found it. The call
// is made before this method returns, which lets callers capture locals by reference.
void TMainForm::EditWholeModel(const std::function<bool(TModelRecord*)>& edit, const QString& refused) {
    TModelRecord* model = Model();
    if (!model) return;
    // The keys of every animation change with the elements.
    const bool paused = View().PauseRendering();
    const bool edited = edit(model);
    // Rendering resumes before the message is shown, so the view is not held still while the user
    // reads it.
    if (paused) View().ResumeRendering();
    if (!edited) {
        RefuseOutOfRange(refused);
        return;
    }
    SetModified(true);
}

void TMainForm::ScaleWholeModel(const TVector3& factors, const QString& refused) {
    EditWholeModel([&factors](TModelRecord* model) { return vn3d::ScaleModel(model, factors.x, factors.y, factors.z); },
                   refused);
}

// A half turn about the vertical axis: x and z change sign.
void TMainForm::miFlipHorizontallyClick() { ScaleWholeModel({-1, 1, -1}, QStringLiteral("Cannot flip the model")); }

// A mirror: y changes sign, and faces turn their winding to face out.
void TMainForm::miFlipVerticallyClick() { ScaleWholeModel({1, -1, 1}, QStringLiteral("Cannot flip the model")); }

void TMainForm::miScaleXYZClick() {
    TModelRecord* model = Model();
    if (!model) return;
    // A factor of 1 changes nothing, so a field left alone keeps its axis as it is.
    QString x = "1", y = "1", z = "1";
    TVector3 f;
    if (!ExecuteScaleForm(QStringLiteral("Scale Factor"), QStringLiteral("Scale factor"), ranges::kScaleFactor, x, y,
                          z, f))
        return;
    ScaleWholeModel(f, QStringLiteral("Cannot scale the model by ") + Numbers(f));
}

void TMainForm::miScaleAllClick() {
    TModelRecord* model = Model();
    if (!model) return;
    std::optional<float> f = AskFloat(QStringLiteral("Scale"), QStringLiteral("Enter scale factor"), "1.0",
                                      {QStringLiteral("Scale factor"), ranges::kScaleFactor});
    if (!f) return;
    // The same factor on all three axes keeps the proportions: 2 doubles width, height and depth
    // alike.
    ScaleWholeModel({*f, *f, *f}, QStringLiteral("Cannot scale the model by ") + QString::number(*f));
}

// ============================================================================
// Element
// ============================================================================

void TMainForm::miBreakClick() {
    TModelRecord* model = Model();
    if (!model) return;
    std::optional<float> threshold = AskFloat(QStringLiteral("Break Elements"), QStringLiteral("Enter weld threshold"),
                                              "0.05", {QStringLiteral("Weld threshold"), ranges::kZeroOrMore});
    if (!threshold) return;
    const bool paused = View().PauseRendering();
    // The indices are collected before BreakElements changes the list they point into.
    const std::vector<int> selected = SelectedIndices();
    const int made = vn3d::BreakElements(model, selected, *threshold);
    // The pieces are not left selected: flags and count are cleared together, also when nothing
    // was broken.
    for (const auto& e : *model->Elements) e->Selected = 0;
    View().DisplayPanel.SelectedCount = 0;
    if (paused) View().ResumeRendering();
    // Elements of one piece each stay as they were.
    if (made > 0) SetModified(true);
}

void TMainForm::miAbsolutePositionClick() {
    // Only the first selected element in list order is placed, even when several are selected.
    // FirstSelected also answers null for a missing model, so one check covers both cases.
    TElementRecord* e = FirstSelected(Model());
    if (!e) return;
    // The fields start from the current place with four decimals: 1.23456 appears as 1.2346.
    QString x = FormatFloat("%0.4f", e->Position.x);
    QString y = FormatFloat("%0.4f", e->Position.y);
    QString z = FormatFloat("%0.4f", e->Position.z);
    TVector3 p;
    if (!ExecuteScaleForm(QStringLiteral("Absolute Position: ") + ElementName(e), QStringLiteral("Position"),
                          ranges::kAnyNumber, x, y, z, p))
        return;
    // Its place in the model, and those of the elements below it, follow.
    vn3d::TPlannedPlaces plan;
    // The plan gives the new place for this element and the present one for the others, so the
    // check sees the finished model while nothing has been changed yet.
    plan.Position = [e, &p](const TElementRecord& other) { return vn3d::Planned(&other == e ? p : other.Position); };
    if (!vn3d::PlacesStayFinite(Model(), plan)) {
        RefuseOutOfRange(QStringLiteral("Cannot place %1 at %2").arg(ElementName(e), Numbers(p)));
        return;
    }
    e->Position = p;
    SetModified(true);
}

void TMainForm::miElementScaleClick() {
    TModelRecord* model = Model();
    if (!model) return;
    QString x = "1", y = "1", z = "1";
    TVector3 f;
    if (!ExecuteScaleForm(QStringLiteral("Scale Factor"), QStringLiteral("Scale factor"), ranges::kElementScaleFactor,
                          x, y, z, f))
        return;
    // Tries the scaling before any vertex is touched: selected elements get their vertices
    // multiplied by the factors, the others pass through unchanged. Checking them all first keeps
    // a refusal from leaving some elements scaled and others not.
    vn3d::TPlannedPlaces plan;
    plan.Vertex = [&f](const TElementRecord& e, const TVector3& v) {
        return e.Selected ? vn3d::Planned(v) * vn3d::Planned(f) : vn3d::Planned(v);
    };
    if (!vn3d::PlacesStayFinite(model, plan)) {
        RefuseOutOfRange(QStringLiteral("Cannot scale the selected elements by ") + Numbers(f));
        return;
    }
    // Scales the vertices about each element's own origin; Position is not changed here, so the
    // elements keep their places, unlike in ScaleWholeModel.
    ForEachSelected(model, [&f](TElementRecord* e) { vn3d::ScaleElementVertices(e, f.x, f.y, f.z); });
    SetModified(true);
}

void TMainForm::miCentrePivotClick() {
    // The pivot moves to the centre of the vertices and nothing drawn moves,
    // at any key: the keys of the elements and of those hanging from them
    // change with them.
    const std::vector<int> selected = SelectedIndices();
    EditWholeModel([&selected](TModelRecord* model) { return vn3d::CentreElementPivots(model, selected); },
                   QStringLiteral("Cannot centre the pivots of the selected elements"));
}

void TMainForm::miCentreNormalsClick() {
    TModelRecord* model = Model();
    if (!model) return;
    ForEachSelected(model, [](TElementRecord* e) {
        // The normal comes from the vertex's own BasePosition alone; faces and neighbouring
        // vertices play no part. miFacingNormalsClick hands the whole element to SmoothNormals
        // instead.
        for (vn3d::TVertexRecord& v : e->Front()) v.Normal = vn3d::MakeVertexNormal(v.BasePosition);
    });
    SetModified(true);
}

void TMainForm::miFacingNormalsClick() {
    TModelRecord* model = Model();
    if (!model) return;
    ForEachSelected(model, [](TElementRecord* e) { vn3d::SmoothNormals(e); });
    SetModified(true);
}

void TMainForm::miFlipNormalsClick() {
    TModelRecord* model = Model();
    if (!model) return;
    ForEachSelected(model, [](TElementRecord* e) { vn3d::FlipNormals(e); });
    SetModified(true);
}

void TMainForm::miEditElementClick() {
    TModelRecord* model = Model();
    TElementRecord* e = FirstSelected(model);
    if (!e) return;
    // The dialog works on the element itself, and only a true result marks the model as modified.
    if (ElementPropertiesForm->Execute(model, e)) SetModified(true);
}

// ============================================================================
// Textures
// ============================================================================

void TMainForm::miTextureWindowClick() { ShowSidePanel(TexturePanel); }

void TMainForm::miAdjustClick() {
    TElementRecord* e = FirstSelected(Model());
    // The palette may not exist yet, and without a selected element there is nothing to adjust.
    if (!e || !TexturePalette) return;
    TexturePalette->ExecuteTextureAttributes(e);
    SetModified(true);
}

// Changes the mode without touching the marks in modeItems_; miModeClick is the one that updates
// both.
void TMainForm::SetMouseMode(std::uint8_t mode) { View().DisplayPanel.MouseMode = mode; }

// ============================================================================
// Insert
// ============================================================================

void TMainForm::miInsertClick(std::uint8_t mode, const QString& prompt) {
    // The prompt is kept in PromptText as well as shown, and the mouse mode then makes the view
    // take the clicks for the insertion.
    PromptText = prompt;
    SetStatusText(2, prompt);
    SetMouseMode(mode);
}

void TMainForm::miLinkDialogClick() {
    // The timer is stopped so that playback does not step the model while the dialog works on it,
    // and it is started again only if it was running, be it for an animation or for the FPS count.
    const bool timerOn = AnimationTimerObject->isActive();
    AnimationTimerObject->stop();
    // Made on first use and then reused; the window is its parent and frees it.
    if (!LinkElementForm) LinkElementForm = new TLinkElementForm(this);
    // Zeroes give the panel defined values even if the dialog fills in nothing, since both are
    // passed on whatever it returns.
    int parent = 0, child = 0;
    if (LinkElementForm->Execute(Model(), parent, child)) SetModified(true);
    View().DisplayPanel.LinkParent = parent;
    View().DisplayPanel.LinkChild = child;
    if (timerOn) AnimationTimerObject->start();
}

void TMainForm::miDetachClick() {
    TModelRecord* model = Model();
    if (!model) return;
    ForEachSelected(model, [](TElementRecord* e) {
        // Elements without a parent are skipped, as there is no link to undo.
        if (e->Parent) vn3d::UnlinkElement(e->Parent, e);
    });
}

void TMainForm::miFootClick() {
    TModelRecord* model = Model();
    if (!model) return;
    // Taken before the insertion, so the new element cannot affect the centre it is placed by.
    const TVector3 centre = vn3d::GetModelCentre(model);
    const bool paused = View().PauseRendering();
    TElementRecord* foot = vn3d::InsertDummy(model, 0, 0);
    // InsertDummy can return null; rendering is then still resumed below.
    if (foot) {
        // Keeps the centre's x and z but sets the height to zero: a centre of (3, 8, -2) puts the
        // foot at (3, 0, -2).
        foot->Position = {centre.x, 0, centre.z};
        foot->Kind = vn3d::ekDummy;
        vn3d::SetElementName(foot, u"Foot");
        // A flat box.
        for (vn3d::TVertexRecord& v : foot->Front()) {
            // Position and BasePosition shrink together so they keep agreeing: a y of 7.5 becomes
            // 0.5 in both. The 1.0f matters, because 1 / 15 in integers is 0 and would flatten the
            // box entirely.
            v.Position.y *= 1.0f / 15;
            v.BasePosition.y *= 1.0f / 15;
        }
    }
    if (paused) View().ResumeRendering();
}

}  // namespace vantor

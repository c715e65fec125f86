// Opening, saving and closing models; dropped files; File > Properties; the
// auto-rig command of the marker file.

#include <QAction>
#include <QComboBox>
#include <QScrollBar>
#include <QTimer>
#include <QMenu>
#include <QPlainTextEdit>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "editor/editor_globals.h"
#include "editor/file_failure.h"
#include "editor/main_form.h"
#include "editor/small_dialogs.h"
#include "engine/animation.h"
#include "engine/cgm_file.h"
#include "engine/drawing_geometry.h"
#include "engine/import_3ds.h"
#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "platform/binary_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui_prompts.h"

namespace vantor {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::u16string& name) { return fs::path(platform::Utf16ToUtf8(name)); }

// The lower-cased text after the last "." of the name; empty without one.
QString ExtensionAfterDot(const std::u16string& name) {
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return {};
    return QString::fromStdU16String(platform::LowerAscii(std::u16string_view(name).substr(dot + 1)));
}

// The zoom stored at offset 8 of a model file's 256-byte header.
std::optional<float> ReadHeaderZoom(const std::u16string& name) {
    std::ifstream in(PathOf(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::uint8_t header[vn3d::kModelFileHeaderSize] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() != static_cast<std::streamsize>(sizeof header)) return std::nullopt;
    platform::BinaryReader r(header, sizeof header);
    r.seek(8);
    const float zoom = r.f32();
    if (!r.ok()) return std::nullopt;
    return zoom;
}

// Why a file that gave no model could not be opened: the first line of
// the error box names the file, this says why.
QString OpenFailureReason(const std::u16string& name, const QString& ext) {
    if (QString failure = FileOpenFailure(PathOf(name)); !failure.isEmpty()) return failure;
    if (ext != QLatin1String("cgm") && ext != QLatin1String("dxf") && ext != QLatin1String("3ds"))
        return QStringLiteral("It is not a model the editor reads (.cgm, .dxf or .3ds).");
    return QStringLiteral("It is not a model the editor reads: the file is damaged or is no %1 model.")
        .arg(ext.toUpper());
}

// Why a save failed, in the system's words ("Permission denied.").
QString SaveFailureReason(const std::error_code& error) {
    return SystemReason(error, QStringLiteral("The file cannot be written."));
}

}  // namespace

// ============================================================================
// Open
// ============================================================================

void TMainForm::OpenModel(const std::u16string& fileName) {
    // Unsaved edits are never thrown away unasked.
    if (!QuerySaveModified()) return;
    const bool paused = View().PauseRendering();
    if (AnimationPlaying) StopAnimation();

    // The file is read before the open model is closed, so a file that gives
    // no model leaves the open one as it was, edits, log and zoom included.
    const QString ext = ExtensionAfterDot(fileName);
    const QStringList previousLog = LoadLog;
    LoadLog.clear();
    vn3d::TModelPtr model;
    if (ext == QLatin1String("dxf")) {
        if (LoadDxfProc) model = LoadDxfProc(*this, fileName);
    } else if (ext == QLatin1String("3ds")) {
        model = vn3d::Import3DSFile(fileName);
    } else if (ext == QLatin1String("cgm")) {
        model = vn3d::LoadModelFile(fileName);
        // The zoom the file was saved with; tiny values, infinities and NaN
        // keep the current one.
        if (model)
            if (std::optional<float> zoom = ReadHeaderZoom(fileName);
                zoom && std::isfinite(*zoom) && std::fabs(*zoom) > 0.1f)
                View().DisplayPanel.Zoom = *zoom;
    }

    const bool opened = model != nullptr;
    if (opened) {
        CloseModel();
        PropertiesTable.Clear();
        EditedModel = std::move(model);
        vn3d::TModelRecord* m = EditedModel.get();
        FileName = (ext == QLatin1String("dxf") || ext == QLatin1String("3ds")) ? std::u16string() : fileName;
        LoadLog << QStringLiteral("Polygon Count: %1").arg(m->LegacyTriangles.size());
        LoadLog << QStringLiteral("Elements: %1").arg(m->Elements->Count());
        vn3d::ComputeModelBounds(m);
        RebuildAnimationMenu();
        if (!m->Animations.empty()) {
            AnimationScrollBar->blockSignals(true);
            AnimationScrollBar->setMaximum(30);
            AnimationScrollBar->setValue(0);
            AnimationScrollBar->blockSignals(false);
            vn3d::StartAnimation(m, 0);
        } else if (ShownSidePanel == AnimationPanel) {
            ShowSidePanel(AnimationPanel);
        }
        // What waited for a click on the model before ends with it: an
        // insert mode (a bone would hang from the new model's elements), a
        // texture mode and a selection frozen by name; the move, scale and
        // rotate modes of the right-click menu stay as chosen. The status
        // bar shows the new model's selection, which is none.
        if (const std::uint8_t mode = View().DisplayPanel.MouseMode;
            mode != mmMove && mode != mmScale && mode != mmRotate)
            SetMouseMode(mmSelect);
        miSelectNoneClick();
        PromptText.clear();
        ShowSelectionStatus(0);
        // The frame shown belonged to the model before; the new one shows
        // its frame once an animation is chosen or played.
        SetStatusText(0, QString());
        SetModified(false);
        PostWindowMessage(this, wm_StartView);
    } else {
        LoadLog = previousLog;
    }
    if (paused) View().ResumeRendering();
    // A file that gave no model is named with the reason, as failed saves
    // are; the editor goes on with the model it had, or none.
    if (!opened)
        ShowFileFailure(this, QStringLiteral("Cannot open"), QString::fromStdU16String(fileName),
                        OpenFailureReason(fileName, ext));
}

void TMainForm::CloseModel() {
    CurrentModel = nullptr;
    EditedModel.reset();
    ModifierCombo->clear();
    if (ModifierPages) ModifierPages->DetachModifierPages();
}

void TMainForm::miOpenClick() {
    QWidget* palette = TexturePalette ? TexturePalette->PaletteWindow() : nullptr;
    const bool paletteShown = palette && palette->isVisible();
    if (paletteShown) palette->hide();
    platform::FileDialogRequest request;
    request.Title = QStringLiteral("Open");
    request.Filters = {{QStringLiteral("Custom Graphics Model (*.cgm)"), QStringLiteral("*.cgm")},
                       {QStringLiteral("Drawing eXchange Format (*.dxf)"), QStringLiteral("*.dxf")},
                       {QStringLiteral("3DStudio format (*.3ds)"), QStringLiteral("*.3ds")},
                       {QStringLiteral("All Files (*.*)"), QStringLiteral("*")}};
    std::optional<QString> name = platform::Prompts().OpenFileName(this, request);
    if (paletteShown) palette->show();
    if (name) OpenModel(name->toStdU16String());
}

// ============================================================================
// Save
// ============================================================================

bool TMainForm::SaveModel() {
    vn3d::TModelRecord* model = Model();
    if (!model) return true;
    if (FileName.empty()) return SaveModelAs();
    const bool timerOn = AnimationTimerObject->isActive();
    AnimationTimerObject->stop();
    const std::int32_t animation = model->CurrentAnimation;
    const std::int32_t frame = model->CurrentFrame;
    // The file holds the pose of the first animation's frame 0.
    if (animation != 0) vn3d::StartAnimation(model, 0);
    const bool paused = View().PauseRendering();
    std::error_code error;
    const bool saved = vn3d::SaveModelFile(FileName, model, &error);
    // A file that could not be replaced keeps its old contents, zoom included.
    if (saved) PatchHeaderZoom(FileName);
    if (animation != 0) vn3d::GoToAnimationFrame(model, animation, frame);
    if (paused) View().ResumeRendering();
    if (saved) SetModified(false);
    else
        ShowFileFailure(this, QStringLiteral("Cannot write"), QString::fromStdU16String(FileName),
                        SaveFailureReason(error));
    if (timerOn) AnimationTimerObject->start();
    return saved;
}

bool TMainForm::SaveModelAs() {
    platform::FileDialogRequest request;
    request.Title = QStringLiteral("Save");
    request.Filters = {{QStringLiteral("Custom Graphics Model (*.cgm)"), QStringLiteral("*.cgm")},
                       {QStringLiteral("Drawing eXchange Format (*.dxf)"), QStringLiteral("*.dxf")}};
    request.FilterIndex = 1;
    request.DefaultExtension = QStringLiteral("cgm");
    vn3d::TModelRecord* model = Model();
    if (!model) return false;
    std::optional<QString> name = platform::Prompts().SaveFileName(this, request);
    if (!name) return false;
    const bool paused = View().PauseRendering();
    // Whatever the chosen filter, the file is CGM.
    const std::u16string chosen = name->toStdU16String();
    std::error_code error;
    const bool saved = vn3d::SaveModelFile(chosen, model, &error);
    // Save writes to the chosen name only once a file was written there; a
    // model opened from DXF or 3DS keeps asking for a name until then.
    if (saved) {
        FileName = chosen;
        SetModified(false);
    }
    if (paused) View().ResumeRendering();
    if (saved) PatchHeaderZoom(FileName);
    else ShowFileFailure(this, QStringLiteral("Cannot write"), *name, SaveFailureReason(error));
    return saved;
}

void TMainForm::PatchHeaderZoom(const std::u16string& fileName) {
    // A zoom no file could be opened at again is not stored: the header
    // keeps the 0 the writer put there, which opens at the current zoom.
    const float zoom = View().DisplayPanel.Zoom;
    if (!std::isfinite(zoom)) return;
    std::fstream f(PathOf(fileName), std::ios::binary | std::ios::in | std::ios::out);
    if (!f) return;
    std::uint8_t header[vn3d::kModelFileHeaderSize] = {};
    f.read(reinterpret_cast<char*>(header), sizeof header);
    if (f.gcount() != static_cast<std::streamsize>(sizeof header)) return;
    platform::BinaryWriter w;
    w.f32(zoom);
    const std::vector<std::uint8_t>& bytes = w.data();
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) header[8 + i] = bytes[i];
    f.clear();
    f.seekp(0);
    f.write(reinterpret_cast<const char*>(header), sizeof header);
}

// ============================================================================
// Drops
// ============================================================================

void TMainForm::DropFiles(const QStringList& files, const QPoint& globalPos) {
    if (files.isEmpty()) return;
    const QString& first = files.first();
    // The extension with its dot, lower-cased.
    const qsizetype dot = first.lastIndexOf('.');
    const QString ext = dot < 0 ? QString() : first.mid(dot).toLower();
    static const QStringList pictures = {".bmp", ".jpg", ".jpeg", ".img", ".imgx"};
    if (pictures.contains(ext)) {
        if (TexturePalette) TexturePalette->DropFiles(files, globalPos);
        return;
    }
    OpenModel(first.toStdU16String());
}

void TMainForm::TextureDragDrop(vn3d::TBaseTextureClass* texture, const QPoint& viewPos) {
    vn3d::TModelRecord* model = Model();
    if (!model || !texture) return;
    // Let the render thread pick under the drop point, then texture what it
    // found hovered.
    View().PickAndWait(viewPos.x(), viewPos.y(), 1000);
    for (const auto& e : *model->Elements)
        if (e->Hovered) e->Texture = texture;
    SetModified(true);
}

// ============================================================================
// File > Properties
// ============================================================================

QString TMainForm::BuildElementReport() const {
    vn3d::TModelRecord* model = Model();
    QString text = QStringLiteral("\r\n");
    if (!model) return text;
    auto name = [](const vn3d::TElementRecord* e) { return QString::fromStdU16String(vn3d::GetElementName(e)); };
    for (const auto& e : *model->Elements) {
        text += name(e.get()) + QStringLiteral(" (#%1)\r\n").arg(e->ElementId);
        text += QString::asprintf("Location: [%0.2f, %0.2f, %0.2f]\r\n", e->Position.x, e->Position.y, e->Position.z);
        text += QStringLiteral("Vertices: %1\r\n").arg(e->VertexCount());
        if (e->Parent) text += QStringLiteral("Parent: ") + name(e->Parent) + QStringLiteral("\r\n");
        text += e->FirstChild ? QStringLiteral("Child: ") + name(e->FirstChild) : QStringLiteral("Child: None");
        text += QStringLiteral("(#%1)\r\n").arg(e->FirstChild ? e->FirstChild->ElementId : 0);
        text += e->NextSibling ? QStringLiteral("Next: ") + name(e->NextSibling) : QStringLiteral("Next: None");
        text += QStringLiteral("(#%1)\r\n").arg(e->NextSibling ? e->NextSibling->ElementId : 0);
        text += QStringLiteral("\r\n\r\n");
    }
    return text;
}

void TMainForm::miPropertiesClick() {
    vn3d::TModelRecord* model = Model();
    ImagePropertiesForm->Memo->setPlainText(LoadLog.join('\n') + '\n' + BuildElementReport().replace("\r\n", "\n"));
    PropertiesTable.LoadFromModel(model, model ? model->PropertyStringId : 0);
    PropertiesTable.ToGrid(ImagePropertiesForm->sgu);
    if (ImagePropertiesForm->exec() != QDialog::Accepted) return;
    PropertiesTable.FromGrid(ImagePropertiesForm->sgu);
    if (!model) return;
    PropertiesTable.SaveToModel(model, model->PropertyStringId);
    SetModified(true);
}

// ============================================================================
// Auto rig
// ============================================================================

void TMainForm::AddAutoRigCommand() {
    // The marker file beside the program enables the command.
    if (!platform::ResolvePath(platform::ProgramFolder(), "Tessmoor.ini")) return;
    QList<QAction*> items = mModel->actions();
    QAction* before = items.size() > 3 ? items[3] : nullptr;
    miAutoRig = new QAction(QStringLiteral("&Auto Rig"), mModel);
    mModel->insertAction(before, miAutoRig);
    connect(miAutoRig, &QAction::triggered, this, [this] { AutoRig(); });
}

void TMainForm::AutoRig() {
    if (!Model()) return;
    static const char16_t* const kJoints[15][3] = {
        {u"Hand_R", u"Thumb_R", u"ThumbJoint_R"}, {u"Hand_L", u"Thumb_L", u"ThumbJoint_L"},
        {u"Arm_RL", u"Hand_R", u"Wrist_R"},       {u"Arm_LL", u"Hand_L", u"Wrist_L"},
        {u"Arm_LU", u"Arm_LL", u"Elbow_L"},       {u"Arm_RU", u"Arm_RL", u"Elbow_R"},
        {u"Torso", u"Arm_LU", u"Shldr_L"},        {u"Torso", u"Arm_RU", u"Shldr_R"},
        {u"Leg_LL", u"Foot_L", u"Ankle_L"},       {u"Leg_RL", u"Foot_R", u"Ankle_R"},
        {u"Leg_LU", u"Leg_LL", u"Knee_L"},        {u"Leg_RU", u"Leg_RL", u"Knee_R"},
        {u"Torso", u"Leg_LU", u"Hip_L"},          {u"Torso", u"Leg_RU", u"Hip_R"},
        {u"Torso", u"Head", u"Neck"}};
    const bool paused = View().PauseRendering();
    QStringList refused;
    for (const auto& j : kJoints)
        if (!AddAutoRigJoint(j[0], j[1], j[2])) refused << QString::fromStdU16String(j[2]);
    if (paused) View().ResumeRendering();
    if (!refused.isEmpty())
        RefuseOutOfRange((refused.size() == 1 ? QStringLiteral("Cannot add the joint ")
                                              : QStringLiteral("Cannot add the joints ")) +
                         refused.join(QStringLiteral(", ")));
}

bool TMainForm::AddAutoRigJoint(const std::u16string& parentPart, const std::u16string& childPart,
                                const std::u16string& jointName) {
    vn3d::TModelRecord* model = Model();
    if (!model) return true;
    vn3d::TElementRecord* parent = vn3d::FindElementByName(model, parentPart);
    vn3d::TElementRecord* child = vn3d::FindElementByName(model, childPart);
    if (!parent || !child || child->HasParent || child->Parent) return true;
    // Halfway between the two positions, in double: the sum of two far
    // positions may be no float.
    const vn3d::TVector3 at =
        vn3d::ClampToFloat((vn3d::Planned(parent->Position) + vn3d::Planned(child->Position)) * 0.5);
    // Linked, the child keeps its place under the joint and the joint its
    // own under the parent: each position is the difference of two places.
    const vn3d::TPlannedVector place = vn3d::Planned(at);
    if (!vn3d::FitsFloat(vn3d::GetElementPlace(child).At - place) ||
        !vn3d::FitsFloat(place - vn3d::GetElementPlace(parent).At))
        return false;
    vn3d::TElementRecord* joint = vn3d::InsertDummy(model, 0, 0);
    if (!joint) return true;
    joint->Position = at;
    vn3d::SetElementName(joint, jointName);
    vn3d::LinkElement(joint, child);
    vn3d::LinkElement(parent, joint);
    auto box = [](const vn3d::TElementRecord* e, vn3d::TVector3& lo, vn3d::TVector3& hi) {
        vn3d::GetElementBounds(e, lo, hi);
        lo = {lo.x * 1.5f, lo.y * 1.5f, lo.z * 1.5f};
        hi = {hi.x * 1.5f, hi.y * 1.5f, hi.z * 1.5f};
    };
    vn3d::TVector3 lo, hi;
    box(child, lo, hi);
    vn3d::ClampElementVertices(model, joint->ListIndex, lo, hi);
    box(parent, lo, hi);
    vn3d::ClampElementVertices(model, joint->ListIndex, lo, hi);
    return true;
}

}  // namespace vantor

#pragma once
// TMainForm: the model editor's main window ("Vantor 3D"). It owns the one
// model being edited, the menus, the status bar and three side panels
// (modifiers, textures, animation), opens CGM and 3DS files through the
// engine and DXF files through the DXF reader, saves CGM, and turns every
// command into calls of the engine's editing operations. The 3D view in it
// (TEditorView) is started on the first successful open, paused around
// structural edits, and reports to it with wm_ViewNotify.
//
// Sources: main_form.cpp (creation, menus, panels, messages),
// main_form_files.cpp (open, save, drops, properties, close),
// main_form_commands.cpp (selection, model, element, texture and insert
// commands), main_form_animation.cpp (animation menu, timer, FPS).

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/editor_units.h"
#include "editor/number_text.h"
#include "editor/properties_table.h"
#include "editor/select_element_form.h"
#include "editor/view.h"
#include "editor/window_messages.h"
#include "engine/model_records.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;
class QToolButton;

namespace vantor {

class TImagePropertiesForm;
class TElementPropertiesForm;
class TLinkElementForm;
class TMenuKeys;
class TProgressForm;
class TScaleForm;

// A menu item of the "&Animation" menu that selects one animation.
class TAnimationMenuItem : public QObject {
    Q_OBJECT
public:
    TAnimationMenuItem(QAction* action, std::int32_t index) : Action(action), AnimationIndex(index) {}
    QAction* Action;
    std::int32_t AnimationIndex;
};

// An element as the editor names it to the user: its name, or "Element " and
// its list index when it has none.
QString ElementCaption(const vn3d::TElementRecord* e);

struct TMainFormOptions {
    // The view's threads start on the first open (off in tests that run
    // without a display).
    bool EnableView = true;
    // The program's command-line parameters; the first is opened at start.
    QStringList Parameters;
};

class TMainForm : public QMainWindow, public TWindowMessageTarget, public TViewHost {
    Q_OBJECT
public:
    explicit TMainForm(const TMainFormOptions& options = {}, QWidget* parent = nullptr);
    // FormDestroy: stops the animation and the view, closes the model.
    ~TMainForm() override;

    // ---- State ----
    vn3d::TModelPtr EditedModel;
    // The CGM file Save writes; empty after a DXF or 3DS open.
    std::u16string FileName;
    QStringList LoadLog;
    TDPropertiesTable PropertiesTable;
    QWidget* ShownSidePanel = nullptr;
    std::uint8_t FpsOn = 0;
    std::int32_t FpsTicks = 0;
    std::uint8_t TimerStepBusy = 0;
    std::uint8_t AnimationPlaying = 0;
    // Set by the progress dialog's Cancel; polled by long loads.
    bool Cancelled = false;
    // The prompt shown in status panel 2.
    QString PromptText;
    TEditorView& View() { return *view_; }

    // ---- Model commands (also the menus' handlers) ----
    // Replaces the open model by the file's, asking first to save unsaved
    // edits (QuerySaveModified); a file that gives no model keeps it.
    void OpenModel(const std::u16string& fileName);
    // Both answer whether the model is saved afterwards: false when the
    // save dialog was cancelled or the file could not be written (the model
    // then stays modified). SaveModel answers true without a model.
    bool SaveModel();
    bool SaveModelAs();
    void PatchHeaderZoom(const std::u16string& fileName);
    void CloseModel();
    void AddLoadLog(const QString& line) { LoadLog << line; }
    void SetModified(bool modified);
    bool Modified() const;
    // The model, or nullptr.
    vn3d::TModelRecord* Model() const { return EditedModel.get(); }
    // List indices of the selected elements, in list order.
    std::vector<int> SelectedIndices() const;
    void CopySelection();
    void DeleteSelection();
    void PasteElements();
    QString BuildElementReport() const;
    void AddAutoRigCommand();
    void AutoRig();
    // Answers false, and changes nothing, when the joint's position under
    // the parent or the child's under the joint would be no finite float.
    bool AddAutoRigJoint(const std::u16string& parentPart, const std::u16string& childPart,
                         const std::u16string& jointName);
    // The error box of a command refused because its result would leave
    // the float range: what was refused ("Cannot ..."), then why.
    void RefuseOutOfRange(const QString& refused);
    // Dropped files (only the first counts).
    void DropFiles(const QStringList& files, const QPoint& globalPos);
    void TextureDragDrop(vn3d::TBaseTextureClass* texture, const QPoint& viewPos);
    void ShowSidePanel(QWidget* panel);
    // Status panels 0..3.
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;
    // Animation (main_form_animation.cpp).
    void SelectAnimation(TAnimationMenuItem* item);
    void PlayAnimation();
    void StopAnimation();
    void AnimationTimer();
    void UpdateFrameStatus();
    void ShowKeyFramesOfSelection();
    void RebuildAnimationMenu();
    // Adds a TAnimationMenuItem for the animation at index to the
    // "&Animation" menu (showing its separator).
    TAnimationMenuItem* AddAnimationMenuItem(const QString& caption, std::int32_t index);
    std::vector<TAnimationMenuItem*> AnimationMenuItems() const { return animationItems_; }

    // ---- Window messages ----
    std::intptr_t WndProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // TViewHost
    QObject* ViewMessageTarget() override { return this; }
    QWidget* ViewParentWidget() override { return ClientPanel; }
    bool ViewClientRect(QRect& rect) override;
    void ViewDragDrop(QDropEvent* e) override;

    // ---- Components ----
    QWidget* ClientPanel;
    QWidget* ModifierPanel;
    QComboBox* ModifierCombo;
    QPushButton* bNewModifier;
    QWidget* TexturePanel;
    QWidget* AnimationPanel;
    QWidget* AnimationScrollerPanel;
    QScrollBar* AnimationScrollBar;
    QWidget* AnimationControlsPanel;
    QToolButton* bPlayAnimation;
    QToolButton* bStopAnimation;
    QLabel* StatusPanels[4];
    QTimer* AnimationTimerObject;
    QMenu* mRClickMenu;
    QMenu* mFile;
    QMenu* mEdit;
    QMenu* mView;
    QMenu* mModel;
    QMenu* mElement;
    QMenu* mTextures;
    QMenu* mInsert;
    QMenu* mAnimation;
    QAction* miAnimationSeparator;
    QAction* miAutoRig = nullptr;

    // The menus' items by caption path ("&File/&Save"; for tests and units).
    QAction* Action(const QString& path) const;

    // Dialogs made with the window.
    TProgressForm* ProgressForm;
    TScaleForm* ScaleForm;
    TImagePropertiesForm* ImagePropertiesForm;
    TElementPropertiesForm* ElementPropertiesForm;
    TSelectElementForm* SelectElementForm;
    // Made on first use.
    TLinkElementForm* LinkElementForm = nullptr;
    // The window's shortcuts beside the menu bar's letters, and F10.
    TMenuKeys* MenuKeys = nullptr;

    // Units plugged in at start-up (nullptr when not built).
    std::unique_ptr<TTexturePaletteUnit> TexturePalette;
    std::unique_ptr<TModifierPagesUnit> ModifierPages;
    std::unique_ptr<TAnimationUnit> AnimationViews;

public slots:
    // File
    void miOpenClick();
    void miSaveClick() { SaveModel(); }
    void miSaveAsClick() { SaveModelAs(); }
    void miPropertiesClick();
    // Edit
    void miCutClick();
    void miCopyClick();
    void miPasteClick();
    void miSelectAllClick();
    void miSelectByNameClick();
    void miSelectNoneClick();
    void miPlaneClick(QAction* item, std::uint8_t planeType);
    void miUserPlaneClick();
    // Hide and lock
    void miHideSelectedClick();
    void miUnHideClick();
    void miHideByNameClick();
    void miUnhideAllClick();
    void miLockSelectedClick();
    void miUnlockClick();
    void miLockByNameClick();
    void miUnlockAllClick();
    // View
    void SetZoom(float zoom);
    void miZoomOtherClick();
    void miFrontLightClick();
    void miBackLightClick();
    void miWireFrameClick();
    void SetViewAngles(float yaw, float pitch);
    void miFpsClick();
    // Model
    void miCentreClick();
    void miRotateZUpClick();
    void miFlipHorizontallyClick();
    void miFlipVerticallyClick();
    void miScaleXYZClick();
    void miScaleAllClick();
    // Element
    void miBreakClick();
    void miAbsolutePositionClick();
    void miElementScaleClick();
    void miCentrePivotClick();
    void miCentreNormalsClick();
    void miFacingNormalsClick();
    void miFlipNormalsClick();
    void miEditElementClick();
    // Textures
    void miTextureWindowClick();
    void miAdjustClick();
    void SetMouseMode(std::uint8_t mode);
    // Insert
    void miInsertClick(std::uint8_t mode, const QString& prompt);
    void miLinkDialogClick();
    void miDetachClick();
    void miFootClick();
    // Mouse modes of the right-click menu
    void miModeClick(QAction* item, std::uint8_t mode);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CreateMenus();
    void CreatePanels();
    void CreateStatusBar();
    QAction* AddItem(QMenu* menu, const QString& caption, const QString& hint = {}, const QKeySequence& keys = {});
    void ViewNotify(std::uintptr_t code, std::intptr_t value);
    // Status panel 2 for a selection of count elements: empty for none, the
    // element's name + " selected." for one, "Multiple Elements selected."
    // for more.
    void ShowSelectionStatus(std::int32_t count);
    void LayoutSidePanels();
    // FormCloseQuery: false refuses to close.
    bool FormCloseQuery();
    // Before the open model is closed or replaced: when it has unsaved
    // edits, asks whether to save them. Answers whether to go on: No goes
    // on, Yes goes on once the model is saved, Cancel (and a save that was
    // cancelled or failed) keeps the model as it is.
    bool QuerySaveModified();
    // Asks for one number of the field; nothing on cancel. A text the field
    // refuses shows the error box, then the prompt again with that text.
    std::optional<float> AskFloat(const QString& caption, const QString& prompt, const QString& value,
                                  const TNumberField& field);
    // Runs an edit of the whole model (its animations change with it) with
    // the view paused; modified when it was made, otherwise the box that
    // says why it was refused.
    void EditWholeModel(const std::function<bool(vn3d::TModelRecord*)>& edit, const QString& refused);
    // Scales the whole model (ScaleModel) through EditWholeModel.
    void ScaleWholeModel(const vn3d::TVector3& factors, const QString& refused);
    // The scale dialog with caption and texts, its fields named prefix + " X"
    // and so on, each taking the range; the three values on OK.
    bool ExecuteScaleForm(const QString& caption, const QString& fieldPrefix, const TNumberRange& range,
                          const QString& x, const QString& y, const QString& z, vn3d::TVector3& out);
    // Hide and lock commands by chooser: filter and what to do with each
    // element whose name equals a chosen line.
    void ChooseByName(const TSelectElementForm::Filter& filter,
                      const std::function<void(vn3d::TElementRecord*)>& apply);
    // Takes a drag that carries local files (enter, move or drop) wherever
    // on the window it arrives; a drop hands them to DropFiles once it has
    // ended. False for a drag without files.
    bool TakeDroppedFiles(QDropEvent* e, const QPoint& globalPos);
    void FillModifierList();
    void MenuAboutToShow(QMenu* menu);
    bool FocusedEditBox() const;

    std::unique_ptr<TEditorView> view_;
    TMainFormOptions options_;
    std::vector<TAnimationMenuItem*> animationItems_;
    bool destroyed_ = false;
    bool paletteParented_ = false;
    QAction* planeItems_[5] = {};
    QAction* modeItems_[4] = {};
    QAction* selectByNameItems_[2] = {};
};

}  // namespace vantor

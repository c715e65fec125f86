// The main window: creation (FormCreate), menus, side panels, status bar,
// window messages and view notifications, drops and closing.

#include "editor/main_form.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <filesystem>

#include "editor/editor_globals.h"
#include "editor/menu_keys.h"
#include "editor/small_dialogs.h"
#include "editor/view_window.h"
#include "engine/animation.h"
#include "engine/element_clipboard.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui_prompts.h"

namespace vantor {

namespace {

constexpr int kSidePanelWidth = 210;
// Minimum pixel widths of the status panels; CreateStatusBar lets panel 2 take up the spare width.
constexpr int kStatusWidths[4] = {50, 50, 200, 50};

// The caption without its "&" markers ("&Save" -> "Save").
QString PlainCaption(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The character after a marker is copied without a test, so "&&" gives one "&"; a lone "&"
        // at the end has nothing to mark and stays.
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
        }
        out += caption[i];
    }
    return out;
}

// Walks path one menu level per entry, depth first, and returns the first match. Captions match
// with or without their "&" markers, so "File/&Open..." and "&File/Open..." find the same item.
// The last entry may name a submenu, whose own action is then returned. depth must be below
// path.size().
QAction* FindAction(const QList<QAction*>& actions, const QStringList& path, int depth) {
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        if (a->text() != path[depth] && PlainCaption(a->text()) != PlainCaption(path[depth])) continue;
        if (depth + 1 == path.size()) return a;
        // A submenu that lacks the rest of the path does not end the search; later items with the
        // same caption are still tried.
        if (a->menu())
            if (QAction* found = FindAction(a->menu()->actions(), path, depth + 1)) return found;
    }
    return nullptr;
}

}  // namespace

// An unnamed element with ListIndex 7 reads "Element 7"; nullptr gives an empty text.
QString ElementCaption(const vn3d::TElementRecord* e) {
    if (!e) return {};
    QString name = QString::fromStdU16String(vn3d::GetElementName(e));
    if (name.isEmpty()) name = QStringLiteral("Element %1").arg(e->ListIndex);
    return name;
}

// ============================================================================
// Creation
// ============================================================================

TMainForm::TMainForm(const TMainFormOptions& options, QWidget* parent)
    : QMainWindow(parent), view_(std::make_unique<TEditorView>()), options_(options) {
    setWindowTitle(QStringLiteral("Vantor 3D"));
    resize(1024, 768);
    // The order of the parts matters: the side panels are children of ClientPanel, and the plug-in
    // units further down receive a window whose panels, menus and dialogs already exist.
    ClientPanel = new QWidget(this);
    ClientPanel->setObjectName(QStringLiteral("ClientPanel"));
    ClientPanel->installEventFilter(this);
    setCentralWidget(ClientPanel);
    CreatePanels();
    CreateStatusBar();
    CreateMenus();

    // Dialogs made once and reused.
    ProgressForm = new TProgressForm(this);
    // Cancelling only raises a flag; a running load has to poll Cancelled to stop.
    ProgressForm->OnCancel = [this] { Cancelled = true; };
    ScaleForm = new TScaleForm(this);
    ImagePropertiesForm = new TImagePropertiesForm(this);
    ElementPropertiesForm = new TElementPropertiesForm(this);
    SelectElementForm = new TSelectElementForm(this);

    // FormCreate: no model, not playing, empty file name; drops accepted.
    AnimationPlaying = 0;
    FileName.clear();
    setAcceptDrops(true);
    FpsOn = 0;
    // The flag lives in the view, so view_ must exist by now; the initialiser list made it.
    SetModified(false);
    TimerStepBusy = 0;
    // Reset before the units are made, because the modifier unit works these two widgets and its
    // set-up must not be overwritten.
    bNewModifier->setEnabled(false);
    ModifierCombo->clear();

    // The units that plug in (each may be missing from the build).
    if (CreateTexturePaletteUnit) TexturePalette = CreateTexturePaletteUnit(*this);
    if (CreateModifierPagesUnit) ModifierPages = CreateModifierPagesUnit(*this);
    if (CreateAnimationUnit) AnimationViews = CreateAnimationUnit(*this);

    // Every state but ApplicationActive, so inactive, hidden and suspended, counts as deactivation
    // for the view.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) view_->ApplicationActivate();
        else view_->ApplicationDeactivate();
    });
    AddAutoRigCommand();
    // Alt+F and Alt+T run Front View and Top View although "&File" and
    // "&Textures" underline the same letters.
    MenuKeys = new TMenuKeys(this);
    // Sent as a message, so the file is opened from WndProc and not inside the constructor. Only
    // the first parameter is opened there.
    if (!options_.Parameters.isEmpty()) PostWindowMessage(this, wm_OpenCommandLineFile);
}

// Tears down in order of dependence: playback and its timer, then the view's threads, then the
// model, then the units, whose widgets must go while this window's panels still exist. The
// remaining child widgets follow in the base class destructor.
TMainForm::~TMainForm() {
    // FormDestroy.
    destroyed_ = true;
    if (AnimationPlaying) StopAnimation();
    AnimationTimerObject->stop();
    // Threads still running past this point could read the model while CloseModel takes it away.
    view_->StopView(1000);
    CloseModel();
    // Units may hold widgets of this window; they go first.
    AnimationViews.reset();
    ModifierPages.reset();
    TexturePalette.reset();
}

// Creates one menu item; the caller connects its triggered signal. An empty hint or key sequence
// is left unset, and hovering over an item without a hint clears status panel 3. The hint is read
// at the moment of hovering, so later changes to it count.
QAction* TMainForm::AddItem(QMenu* menu, const QString& caption, const QString& hint, const QKeySequence& keys) {
    QAction* a = menu->addAction(caption);
    if (!hint.isEmpty()) a->setStatusTip(hint);
    if (!keys.isEmpty()) a->setShortcut(keys);
    // The long hint of the item under the mouse goes to status panel 3.
    connect(a, &QAction::hovered, this, [this, a] { SetStatusText(3, a->statusTip()); });
    return a;
}

// Finds an item by its captions joined with "/", such as "&Animation/&Edit Animation". A leading
// "Popup" searches the right-click menu instead of the menu bar. No match, or "Popup" alone, gives
// nullptr. Captions thus serve as keys: renaming an item breaks the paths that name it.
QAction* TMainForm::Action(const QString& path) const {
    QStringList parts = path.split('/');
    QList<QAction*> top = menuBar()->actions();
    if (parts.first() == QStringLiteral("Popup")) {
        parts.removeFirst();
        return parts.isEmpty() ? nullptr : FindAction(mRClickMenu->actions(), parts, 0);
    }
    return FindAction(top, parts, 0);
}

// Builds the menu bar and the right-click menu once. Some items are enabled or greyed in their
// menu's aboutToShow handler, so their state is as fresh as the last opening of that menu. The
// lambdas capture raw QAction pointers, which stay valid because the actions belong to menus owned
// by this window.
void TMainForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    // ---- File ----
    mFile = bar->addMenu(QStringLiteral("&File"));
    connect(AddItem(mFile, "&Open...", "Open a 3D File"), &QAction::triggered, this, &TMainForm::miOpenClick);
    QAction* save = AddItem(mFile, "&Save", "Save the Current 3D File");
    connect(save, &QAction::triggered, this, &TMainForm::miSaveClick);
    connect(AddItem(mFile, "&Save As...", "Save the Current 3D File with a specified name"), &QAction::triggered, this,
            &TMainForm::miSaveAsClick);
    connect(AddItem(mFile, "P&roperties...", "View Image File properties"), &QAction::triggered, this,
            &TMainForm::miPropertiesClick);
    mFile->addSeparator();
    connect(AddItem(mFile, "E&xit", "Close Application"), &QAction::triggered, this, &QWidget::close);
    // Worked out at each opening, since model and file name change while the window lives; a model
    // without a file name leaves Save grey.
    connect(mFile, &QMenu::aboutToShow, this, [this, save] { save->setEnabled(Model() && !FileName.empty()); });

    // ---- Edit ----
    mEdit = bar->addMenu(QStringLiteral("&Edit"));
    connect(AddItem(mEdit, "Cu&t", {}, QKeySequence("Ctrl+X")), &QAction::triggered, this, &TMainForm::miCutClick);
    connect(AddItem(mEdit, "&Copy", {}, QKeySequence("Ctrl+C")), &QAction::triggered, this, &TMainForm::miCopyClick);
    connect(AddItem(mEdit, "&Paste", {}, QKeySequence("Ctrl+V")), &QAction::triggered, this,
            &TMainForm::miPasteClick);
    mEdit->addSeparator();
    connect(AddItem(mEdit, "Select &All", {}, QKeySequence("Ctrl+A")), &QAction::triggered, this,
            &TMainForm::miSelectAllClick);
    // Index 0 is the Edit item and index 1 its twin in the right-click menu; both run the same
    // handler, and the array keeps them together so that their check marks can be set as a pair.
    selectByNameItems_[0] = AddItem(mEdit, "Select by &Name...", {}, QKeySequence("Ctrl+N"));
    selectByNameItems_[0]->setCheckable(true);
    connect(selectByNameItems_[0], &QAction::triggered, this, &TMainForm::miSelectByNameClick);
    mEdit->addSeparator();
    // The plane codes are not consecutive (1, 3, 4, 5, 6), so each row carries its own and the
    // array position cannot stand in for it.
    const struct {
        const char* caption;
        const char* keys;
        std::uint8_t plane;
    } planes[5] = {{"&XY Plane", "Alt+X", 1}, {"&YZ Plane", "Alt+Y", 3}, {"&X Plane", "X", 4},
                   {"&Y Plane", "Y", 5},      {"&Z Plane", "Z", 6}};
    for (int i = 0; i < 5; ++i) {
        QAction* a = AddItem(mEdit, planes[i].caption, {}, QKeySequence(planes[i].keys));
        a->setCheckable(true);
        planeItems_[i] = a;
        // Copied to a local for the capture: the table is gone by the time the item is clicked.
        const std::uint8_t plane = planes[i].plane;
        connect(a, &QAction::triggered, this, [this, a, plane] { miPlaneClick(a, plane); });
    }
    planeItems_[0]->setChecked(true);
    QAction* user = AddItem(mEdit, "&User Plane", {}, QKeySequence("U"));
    user->setVisible(false);
    // Hidden items keep their shortcut when the window owns them too.
    addAction(user);
    connect(user, &QAction::triggered, this, &TMainForm::miUserPlaneClick);

    // ---- View ----
    mView = bar->addMenu(QStringLiteral("&View"));
    connect(AddItem(mView, "Zoom &Normal", "Zoom 100%"), &QAction::triggered, this, [this] { SetZoom(1.0f); });
    QMenu* zoom = mView->addMenu(QStringLiteral("&Zoom"));
    const struct {
        const char* caption;
        const char* hint;
        float zoom;
    } zooms[5] = {{"50%", "50% Zoom (Small)", 0.5f},
                  {"100%", "No Zoom Factor (Actual Size)", 1.0f},
                  {"200%", "200% Zoom (Large)", 2.0f},
                  {"400%", "", 4.0f},
                  {"800%", "", 8.0f}};
    for (const auto& z : zooms) {
        const float f = z.zoom;
        connect(AddItem(zoom, z.caption, z.hint), &QAction::triggered, this, [this, f] { SetZoom(f); });
    }
    connect(AddItem(zoom, "&Other...", "Custom Zoom"), &QAction::triggered, this, &TMainForm::miZoomOtherClick);
    QAction* front = AddItem(mView, "&Front Light", "Toggle Front Light");
    front->setCheckable(true);
    // Taken from the flag, which starts at 1. Back Light and WireFrame start at 0, which matches
    // the unchecked state of a new action.
    front->setChecked(FrontLightOn != 0);
    connect(front, &QAction::triggered, this, &TMainForm::miFrontLightClick);
    QAction* back = AddItem(mView, "&Back Light", "Toggle Backlight");
    back->setCheckable(true);
    connect(back, &QAction::triggered, this, &TMainForm::miBackLightClick);
    QAction* wire = AddItem(mView, "&WireFrame", "Toggle Wireframe View");
    wire->setCheckable(true);
    connect(wire, &QAction::triggered, this, &TMainForm::miWireFrameClick);
    mView->addSeparator();
    // The view looks toward +z (the side toward -z is the nearer one), so
    // the front view shows a model's -z side, where figures face, and the
    // side view from +x. The top view tips the model's top toward the
    // viewer (pitch -90): it looks down, with the front at the bottom.
    connect(AddItem(mView, "F&ront View", {}, QKeySequence("Alt+F")), &QAction::triggered, this,
            [this] { SetViewAngles(0, 0); });
    connect(AddItem(mView, "&Top View", {}, QKeySequence("Alt+T")), &QAction::triggered, this,
            [this] { SetViewAngles(0, -90); });
    connect(AddItem(mView, "Side View", {}, QKeySequence("Alt+S")), &QAction::triggered, this,
            [this] { SetViewAngles(90, 0); });
    mView->addSeparator();
    connect(AddItem(mView, "FPS"), &QAction::triggered, this, &TMainForm::miFpsClick);

    // ---- Model ----
    mModel = bar->addMenu(QStringLiteral("&Model"));
    QAction* centre = AddItem(mModel, "&Centre", "Centre Model to Origin");
    connect(centre, &QAction::triggered, this, &TMainForm::miCentreClick);
    QMenu* rotate = mModel->addMenu(QStringLiteral("&Rotate"));
    connect(AddItem(rotate, "Z+ Up", "Rotate Model along axis"), &QAction::triggered, this,
            &TMainForm::miRotateZUpClick);
    QMenu* flip = mModel->addMenu(QStringLiteral("&Flip"));
    connect(AddItem(flip, "&Horizontally", "Flip Model Sideways"), &QAction::triggered, this,
            &TMainForm::miFlipHorizontallyClick);
    connect(AddItem(flip, "&Vertically", "Flip Model Up&Down"), &QAction::triggered, this,
            &TMainForm::miFlipVerticallyClick);
    connect(AddItem(mModel, "&Scale X,Y,Z...", "Scale Model in X, Y and Z directions"), &QAction::triggered, this,
            &TMainForm::miScaleXYZClick);
    QAction* scaleAll = AddItem(mModel, "&Scale All...", "Scale Model, all Three dimensions at once");
    connect(scaleAll, &QAction::triggered, this, &TMainForm::miScaleAllClick);
    // A submenu is greyed through its menuAction, which is the entry shown in the parent menu.
    connect(mModel, &QMenu::aboutToShow, this, [this, centre, rotate, flip, scaleAll] {
        const bool m = Model() != nullptr;
        centre->setEnabled(m);
        rotate->menuAction()->setEnabled(m);
        flip->menuAction()->setEnabled(m);
        scaleAll->setEnabled(m);
    });

    // ---- Element ----
    mElement = bar->addMenu(QStringLiteral("E&lement"));
    connect(AddItem(mElement, "&Delete"), &QAction::triggered, this, [this] { DeleteSelection(); });
    connect(AddItem(mElement, "&Break into Smaller Elements"), &QAction::triggered, this, &TMainForm::miBreakClick);
    AddItem(mElement, "&Weld Together")->setEnabled(false);
    connect(AddItem(mElement, "&Absolute Position...", "Enter the coordinates directly"), &QAction::triggered, this,
            &TMainForm::miAbsolutePositionClick);
    connect(AddItem(mElement, "&Scale X,Y,Z...", "Scale for only this element..."), &QAction::triggered, this,
            &TMainForm::miElementScaleClick);
    connect(AddItem(mElement, "Centre &Pivot"), &QAction::triggered, this, &TMainForm::miCentrePivotClick);
    QAction* modifiers = AddItem(mElement, "&Modifiers");
    // Qt flips a checkable action before it sends triggered, so the mark may not match the panel
    // at that moment; ShowSidePanel then sets the marks of the three panel items from the panel
    // really shown.
    modifiers->setCheckable(true);
    connect(modifiers, &QAction::triggered, this, [this] { ShowSidePanel(ModifierPanel); });
    mElement->addSeparator();
    connect(AddItem(mElement, "&Centre Normals", "Normals by geometry of centre"), &QAction::triggered, this,
            &TMainForm::miCentreNormalsClick);
    connect(AddItem(mElement, "&Facing-Based Normals", "Normals based on direction the side faces"),
            &QAction::triggered, this, &TMainForm::miFacingNormalsClick);
    connect(AddItem(mElement, "Flip &Normals", "Invert direction of normals"), &QAction::triggered, this,
            &TMainForm::miFlipNormalsClick);

    // ---- Textures ----
    mTextures = bar->addMenu(QStringLiteral("&Textures"));
    QAction* textureWindow = AddItem(mTextures, "&Texture Window");
    textureWindow->setCheckable(true);
    connect(textureWindow, &QAction::triggered, this, &TMainForm::miTextureWindowClick);
    QAction* adjust = AddItem(mTextures, "Adjust...", "Enter Exact Texture Coordinates");
    connect(adjust, &QAction::triggered, this, &TMainForm::miAdjustClick);
    QAction* move = AddItem(mTextures, "&Move", "Move Textures", QKeySequence("Ctrl+Q"));
    connect(move, &QAction::triggered, this, [this] { SetMouseMode(mmTextureMove); });
    QMenu* tscale = mTextures->addMenu(QStringLiteral("&Scale"));
    connect(AddItem(tscale, "&All", "Scale X & Y textures", QKeySequence("Ctrl+W")), &QAction::triggered, this,
            [this] { SetMouseMode(mmTextureScale); });
    connect(AddItem(tscale, "&Horizontal", "Scale X textures", QKeySequence("Ctrl+E")), &QAction::triggered, this,
            [this] { SetMouseMode(mmTextureScaleX); });
    connect(AddItem(tscale, "&Vertical", "Scale Y textures", QKeySequence("Ctrl+R")), &QAction::triggered, this,
            [this] { SetMouseMode(mmTextureScaleY); });
    // These entries work on the textures of selected elements, so they need a selection;
    // SelectedIndices is read anew at each opening.
    connect(mTextures, &QMenu::aboutToShow, this, [this, adjust, move, tscale] {
        const bool sel = !SelectedIndices().empty();
        adjust->setEnabled(sel);
        move->setEnabled(sel);
        tscale->menuAction()->setEnabled(sel);
    });

    // ---- Insert ----
    mInsert = bar->addMenu(QStringLiteral("&Insert"));
    connect(AddItem(mInsert, "&Joint"), &QAction::triggered, this,
            [this] { miInsertClick(mmInsertJoint, QStringLiteral("Select Coordinates for Joint")); });
    connect(AddItem(mInsert, "&Dummy"), &QAction::triggered, this,
            [this] { miInsertClick(mmInsertDummy, QStringLiteral("Select Coordinates for Dummy")); });
    connect(AddItem(mInsert, "&Bone"), &QAction::triggered, this,
            [this] { miInsertClick(mmInsertBone, QStringLiteral("Select Coordinates for Bone")); });
    mInsert->addSeparator();
    connect(AddItem(mInsert, "Link Dialog..."), &QAction::triggered, this, &TMainForm::miLinkDialogClick);
    connect(AddItem(mInsert, "Link: Detach From Parent", "Detach selected Element from parent Element"),
            &QAction::triggered, this, &TMainForm::miDetachClick);
    mInsert->addSeparator();
    connect(AddItem(mInsert, "&Foot"), &QAction::triggered, this, &TMainForm::miFootClick);

    // ---- Animation ----
    mAnimation = bar->addMenu(QStringLiteral("&Animation"));
    QAction* editAnimation = AddItem(mAnimation, "&Edit Animation");
    editAnimation->setCheckable(true);
    connect(editAnimation, &QAction::triggered, this, [this] { ShowSidePanel(AnimationPanel); });
    connect(AddItem(mAnimation, "&New Animation...", "Create a new animation. Hold CTRL to override Default pose."),
            &QAction::triggered, this, [this] {
                // Asks the system for the keys held now; the modifier state of the last event may
                // be out of date when the item is chosen from a menu.
                const bool ctrl = (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
                if (Model() && AnimationViews) AnimationViews->NewAnimation(ctrl);
            });
    connect(AddItem(mAnimation, "Animation P&roperties..."), &QAction::triggered, this, [this] {
        if (Model() && AnimationViews) AnimationViews->AnimationProperties();
    });
    QAction* play = AddItem(mAnimation, "&Play Animation", {}, QKeySequence(Qt::Key_Space));
    play->setObjectName(QStringLiteral("miPlayAnimation"));
    play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(play, &QAction::triggered, this, [this] {
        // One item, and the space bar with it, both starts and stops: the state is read at the
        // click, not when the menu is built.
        if (AnimationPlaying) StopAnimation();
        else PlayAnimation();
    });
    miAnimationSeparator = mAnimation->addSeparator();
    miAnimationSeparator->setVisible(false);

    // ---- Right-click menu ----
    mRClickMenu = new QMenu(this);
    QAction* editElement = AddItem(mRClickMenu, "&Edit...");
    connect(editElement, &QAction::triggered, this, &TMainForm::miEditElementClick);
    mRClickMenu->addSeparator();
    QAction* cut = AddItem(mRClickMenu, "Cu&t");
    QAction* copy = AddItem(mRClickMenu, "&Copy");
    QAction* paste = AddItem(mRClickMenu, "&Paste");
    QAction* del = AddItem(mRClickMenu, "&Delete");
    // The popup's clipboard items act on elements only.
    connect(cut, &QAction::triggered, this, [this] {
        // Copying has to come first, as the deletion takes the selected elements away. Without a
        // model the clipboard is left alone.
        if (!Model()) return;
        CopySelection();
        DeleteSelection();
    });
    connect(copy, &QAction::triggered, this, [this] { CopySelection(); });
    connect(paste, &QAction::triggered, this, [this] {
        if (Model()) PasteElements();
    });
    connect(del, &QAction::triggered, this, [this] { DeleteSelection(); });
    mRClickMenu->addSeparator();
    const struct {
        const char* caption;
        std::uint8_t mode;
    } modes[4] = {{"&Select Mode", mmSelect}, {"&Move Mode", mmMove}, {"&Rotate Mode", mmRotate}, {"S&cale Mode", mmScale}};
    for (int i = 0; i < 4; ++i) {
        QAction* a = AddItem(mRClickMenu, modes[i].caption);
        a->setCheckable(true);
        modeItems_[i] = a;
        const std::uint8_t mode = modes[i].mode;
        connect(a, &QAction::triggered, this, [this, a, mode] { miModeClick(a, mode); });
    }
    modeItems_[0]->setChecked(true);
    mRClickMenu->addSeparator();
    QMenu* hide = mRClickMenu->addMenu(QStringLiteral("&Hide"));
    QAction* hideSelected = AddItem(hide, "&Hide Selected");
    connect(hideSelected, &QAction::triggered, this, &TMainForm::miHideSelectedClick);
    connect(AddItem(hide, "&UnHide..."), &QAction::triggered, this, &TMainForm::miUnHideClick);
    connect(AddItem(hide, "Hide By &Name..."), &QAction::triggered, this, &TMainForm::miHideByNameClick);
    connect(AddItem(hide, "Unhide &All"), &QAction::triggered, this, &TMainForm::miUnhideAllClick);
    QMenu* lock = mRClickMenu->addMenu(QStringLiteral("&Lock"));
    connect(AddItem(lock, "&Lock Selected..."), &QAction::triggered, this, &TMainForm::miLockSelectedClick);
    connect(AddItem(lock, "&Unlock..."), &QAction::triggered, this, &TMainForm::miUnlockClick);
    connect(AddItem(lock, "Lock By &Name..."), &QAction::triggered, this, &TMainForm::miLockByNameClick);
    connect(AddItem(lock, "Unlock &All"), &QAction::triggered, this, &TMainForm::miUnlockAllClick);
    QMenu* select = mRClickMenu->addMenu(QStringLiteral("Select"));
    connect(AddItem(select, "Select &All"), &QAction::triggered, this, &TMainForm::miSelectAllClick);
    selectByNameItems_[1] = AddItem(select, "Select By &Name...");
    selectByNameItems_[1]->setCheckable(true);
    connect(selectByNameItems_[1], &QAction::triggered, this, &TMainForm::miSelectByNameClick);
    connect(AddItem(select, "Select Non&e"), &QAction::triggered, this, &TMainForm::miSelectNoneClick);
    connect(mRClickMenu, &QMenu::aboutToShow, this, [this, editElement, hideSelected, cut, copy, del, paste] {
        const bool m = Model() != nullptr;
        const bool sel = m && !SelectedIndices().empty();
        for (QAction* a : {editElement, hideSelected, cut, copy, del}) a->setEnabled(sel);
        for (QAction* a : modeItems_) a->setEnabled(m);
        // Either the clipboard or its data may be null. Paste then stays grey, as it does when the
        // element format has no name or the clipboard holds something else, such as plain text.
        const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
        paste->setEnabled(m && data && !vn3d::ElementClipboardFormat.empty() &&
                          data->hasFormat(QString::fromStdString(vn3d::ElementClipboardFormat)));
    });
}

// Makes the three side panels as children of ClientPanel without a layout there, because
// LayoutSidePanels places them by hand at the same spot on the right edge. They start hidden and
// ShowSidePanel shows one at a time. The texture panel stays empty until the palette window is
// moved into it.
void TMainForm::CreatePanels() {
    auto makePanel = [this](const char* name) {
        auto* p = new QWidget(ClientPanel);
        p->setObjectName(QString::fromLatin1(name));
        p->setAutoFillBackground(true);
        p->hide();
        return p;
    };
    ModifierPanel = makePanel("ModifierPanel");
    auto* modLayout = new QVBoxLayout(ModifierPanel);
    ModifierCombo = new QComboBox(ModifierPanel);
    ModifierCombo->setObjectName(QStringLiteral("ModifierCombo"));
    bNewModifier = new QPushButton(QStringLiteral("New..."), ModifierPanel);
    bNewModifier->setObjectName(QStringLiteral("bNewModifier"));
    modLayout->addWidget(ModifierCombo);
    modLayout->addWidget(bNewModifier);
    modLayout->addStretch();

    TexturePanel = makePanel("TexturePanel");

    AnimationPanel = makePanel("AnimationPanel");
    auto* animLayout = new QVBoxLayout(AnimationPanel);
    animLayout->setContentsMargins(0, 0, 0, 0);
    AnimationScrollerPanel = new QWidget(AnimationPanel);
    AnimationScrollerPanel->setObjectName(QStringLiteral("AnimationScrollerPanel"));
    auto* scroller = new QHBoxLayout(AnimationScrollerPanel);
    scroller->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the scroll bar to the right edge and leaves the space beside it for the
    // animation unit's views.
    scroller->addStretch();
    AnimationScrollBar = new QScrollBar(Qt::Vertical, AnimationScrollerPanel);
    AnimationScrollBar->setObjectName(QStringLiteral("AnimationScrollBar"));
    AnimationScrollBar->setRange(0, 30);
    scroller->addWidget(AnimationScrollBar);
    AnimationControlsPanel = new QWidget(AnimationPanel);
    AnimationControlsPanel->setObjectName(QStringLiteral("AnimationControlsPanel"));
    AnimationControlsPanel->setFixedHeight(41);
    auto* controls = new QHBoxLayout(AnimationControlsPanel);
    bPlayAnimation = new QToolButton(AnimationControlsPanel);
    bPlayAnimation->setObjectName(QStringLiteral("bPlayAnimation"));
    bPlayAnimation->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    bStopAnimation = new QToolButton(AnimationControlsPanel);
    bStopAnimation->setObjectName(QStringLiteral("bStopAnimation"));
    bStopAnimation->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    bStopAnimation->hide();
    controls->addWidget(bPlayAnimation);
    controls->addWidget(bStopAnimation);
    controls->addStretch();
    animLayout->addWidget(AnimationScrollerPanel, 1);
    animLayout->addWidget(AnimationControlsPanel);
    connect(bPlayAnimation, &QToolButton::clicked, this, [this] { PlayAnimation(); });
    connect(bStopAnimation, &QToolButton::clicked, this, [this] { StopAnimation(); });
    connect(AnimationScrollBar, &QScrollBar::valueChanged, this, [this](int position) {
        vn3d::TModelRecord* model = Model();
        // The move is dropped, not queued, when there is nothing to animate or another step is
        // under way. TimerStepBusy also stops re-entry if setting the frame moves the bar again.
        if (!model || model->Animations.empty() || TimerStepBusy || model->Busy) return;
        // The test of Busy above is only a look; this call is the real claim and may still fail.
        // Each success must be paired with LeaveBusy, so no return may be added between the two.
        if (!model->TryEnterBusy()) return;
        TimerStepBusy = 1;
        vn3d::GoToAnimationFrame(model, model->CurrentAnimation, position);
        TimerStepBusy = 0;
        model->LeaveBusy();
        UpdateFrameStatus();
    });

    AnimationTimerObject = new QTimer(this);
    // One tick each 100 ms, so ten a second; the timer is only configured here and does not start.
    AnimationTimerObject->setInterval(100);
    connect(AnimationTimerObject, &QTimer::timeout, this, [this] { AnimationTimer(); });
}

void TMainForm::CreateStatusBar() {
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(kStatusWidths[i]);
        // Permanent widgets are not covered by the status bar's temporary messages. Only panel 2,
        // which names the selection, has a stretch factor, so it takes the room left over.
        statusBar()->addPermanentWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
}

void TMainForm::SetStatusText(int panel, const QString& text) {
    if (panel >= 0 && panel < 4) StatusPanels[panel]->setText(text);
}

QString TMainForm::StatusText(int panel) const {
    return panel >= 0 && panel < 4 ? StatusPanels[panel]->text() : QString();
}

// The view keeps the modified flag in its DisplayPanel, and this method and Modified() are the
// window's way to it, so window and view share one flag and no second copy can drift.
void TMainForm::SetModified(bool modified) { view_->DisplayPanel.Modified = modified ? 1 : 0; }

bool TMainForm::Modified() const { return view_->DisplayPanel.Modified != 0; }

// ============================================================================
// Layout
// ============================================================================

bool TMainForm::ViewClientRect(QRect& rect) {
    if (!ClientPanel) return false;
    // The client area of the window: the central widget and the status bar
    // below it; the view notification takes the status bar off again.
    QRect r = ClientPanel->rect();
    // A 600-pixel panel has its bottom at 599; a visible 22-pixel status bar moves it to 621.
    // vnFreeArea in ViewNotify subtracts the same 22, so both places must use the same condition
    // and height.
    r.setBottom(r.bottom() + (statusBar()->isVisible() ? statusBar()->height() : 0));
    rect = r;
    return true;
}

// Places all three panels, hidden ones too, so that each has its place before it is shown. With a
// client width of 1024 they start at x 814 and fill the height.
void TMainForm::LayoutSidePanels() {
    const QRect r = ClientPanel->rect();
    for (QWidget* p : {ModifierPanel, TexturePanel, AnimationPanel})
        p->setGeometry(r.width() - kSidePanelWidth, 0, kSidePanelWidth, r.height());
    // The palette gets the client height only once it lives in the texture panel, and keeps its
    // old height while the window is minimised.
    if (TexturePalette && paletteParented_) {
        if (QWidget* palette = TexturePalette->PaletteWindow())
            if (!(windowState() & Qt::WindowMinimized)) palette->resize(palette->width(), r.height());
    }
    // Without a running view the view's window follows here.
    if (!view_->RenderThreadExists() && view_->ViewContainer) {
        QRect free = r;
        // The right edge of a QRect is inclusive: 1023 less 210 is 813, the pixel next to the side
        // panel at 814.
        if (ShownSidePanel) free.setRight(free.right() - kSidePanelWidth);
        view_->ViewContainer->setGeometry(free);
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    // FormResize.
    if (watched == ClientPanel && e->type() == QEvent::Resize) {
        // Panels first, then the flag: once LayoutChanged is set, the render thread may lay the
        // view out at any moment. The event is not consumed, so ClientPanel still handles its own
        // resize.
        LayoutSidePanels();
        LayoutChanged = 1;
    }
    return QMainWindow::eventFilter(watched, e);
}

// Shows panel in place of the one shown; asking for the panel already shown closes it, and nullptr
// closes whatever is open. Both paths bring the check marks, ModifierPanelShown and LayoutChanged
// in line.
void TMainForm::ShowSidePanel(QWidget* panel) {
    // Looked up by caption, so these paths must follow the texts in CreateMenus. A failed lookup
    // costs the check mark and, for the modifier item, also ModifierPanelShown, which is read from
    // it.
    QAction* modifiers = Action(QStringLiteral("E&lement/&Modifiers"));
    QAction* textures = Action(QStringLiteral("&Textures/&Texture Window"));
    QAction* animation = Action(QStringLiteral("&Animation/&Edit Animation"));
    if (panel && panel == ShownSidePanel) {
        panel->hide();
        ShownSidePanel = nullptr;
        for (QAction* a : {modifiers, textures, animation})
            if (a) a->setChecked(false);
        ModifierPanelShown = 0;
        LayoutChanged = 1;
        LayoutSidePanels();
        return;
    }
    if (ShownSidePanel) ShownSidePanel->hide();
    ShownSidePanel = panel;
    if (panel == TexturePanel && TexturePalette && !paletteParented_) {
        if (QWidget* palette = TexturePalette->PaletteWindow()) {
            // Setting the parent turns the palette from a window into a plain child and hides it,
            // so show() is needed afterwards. paletteParented_ makes this a one-time step and lets
            // LayoutSidePanels size the palette from then on.
            palette->setParent(TexturePanel, Qt::Widget | Qt::FramelessWindowHint);
            palette->move(0, 0);
            palette->show();
            paletteParented_ = true;
        }
    }
    // Comes before show(), so the panel appears at its final place and a palette just moved in
    // already has its height.
    LayoutSidePanels();
    if (panel) {
        panel->show();
        panel->raise();
    }
    if (modifiers) modifiers->setChecked(panel == ModifierPanel);
    if (textures) textures->setChecked(panel == TexturePanel);
    if (animation) animation->setChecked(panel == AnimationPanel);
    ModifierPanelShown = (modifiers && modifiers->isChecked()) ? 1 : 0;
    // Refilled on opening, because ViewNotify passes selection changes on to visible panels only.
    if (panel == ModifierPanel) FillModifierList();
    if (panel == AnimationPanel) ShowKeyFramesOfSelection();
    LayoutChanged = 1;
}

void TMainForm::FillModifierList() {
    if (ModifierPages) ModifierPages->FillModifierList();
}

// ============================================================================
// Messages
// ============================================================================

bool TMainForm::event(QEvent* e) {
    if (DeliverWindowMessage(e)) return true;
    // Long hints go to status panel 3, not over the panels.
    if (e->type() == QEvent::StatusTip) {
        SetStatusText(3, static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

std::intptr_t TMainForm::WndProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // Set first in the destructor; from then on the view, the model and the units are going away,
    // and a late message must not touch them.
    if (destroyed_) return 0;
    switch (message) {
        case wm_StartView:
            // Set before StartView, since the view's threads read CurrentModel once they run. With
            // EnableView off the window works without them.
            CurrentModel = EditedModel.get();
            if (options_.EnableView) view_->StartView(this);
            return 0;
        case wm_OpenCommandLineFile:
            if (!options_.Parameters.isEmpty()) OpenModel(options_.Parameters.first().toStdU16String());
            return 0;
        case wm_PickResult: return 0;
        case wm_ViewNotify: ViewNotify(wParam, lParam); return 0;
        default: break;
    }
    return 0;
}

// count comes from the view. 0 clears the text and the modifier combo; 1 looks for the first
// element marked Selected and reads like "Element 7 selected."; more share a general text. With a
// count of 1 but no model the old text stays.
void TMainForm::ShowSelectionStatus(std::int32_t count) {
    vn3d::TModelRecord* model = Model();
    if (count == 0) {
        SetStatusText(2, QString());
        ModifierCombo->setCurrentIndex(-1);
    } else if (count == 1 && model) {
        for (const auto& e : *model->Elements) {
            if (!e->Selected) continue;
            SetStatusText(2, ElementCaption(e.get()) + QStringLiteral(" selected."));
            break;
        }
    } else if (count > 1) {
        SetStatusText(2, QStringLiteral("Multiple Elements selected."));
    }
}

// Handles the view's notifications. What value means depends on code: the address of a rectangle,
// a selection count or a mouse mode, and some codes leave it unread. Unknown codes are ignored.
void TMainForm::ViewNotify(std::uintptr_t code, std::intptr_t value) {
    switch (code) {
        case vnClearPrompt:
            PromptText.clear();
            SetStatusText(2, QString());
            break;
        case vnFreeArea: {
            // The sender owns this rectangle and it is changed in place, so the sender has to wait
            // for the call to return and keep the rectangle alive until then.
            auto* rect = reinterpret_cast<QRect*>(value);
            if (!rect) break;
            rect->setBottom(rect->bottom() - (statusBar()->isVisible() ? statusBar()->height() : 0));
            // ModifierPanel stands for whichever panel is shown, as LayoutSidePanels gives all
            // three the same width.
            if (ShownSidePanel) rect->setRight(rect->right() - ModifierPanel->width());
            break;
        }
        // popup() returns at once, where exec() would hold the notification until the menu closes.
        case vnPopupMenu: mRClickMenu->popup(QCursor::pos()); break;
        case vnModified: SetModified(true); break;
        case vnSelectionChanging:
            // Runs before the selection changes, so the pages can still commit to the modifier
            // they were showing.
            if (ModifierPages) ModifierPages->CommitAndHidePages();
            break;
        case vnSelectionChanged:
            ShowSelectionStatus(static_cast<std::int32_t>(value));
            if (ModifierPanel->isVisible()) FillModifierList();
            if (AnimationPanel->isVisible()) ShowKeyFramesOfSelection();
            break;
        case vnOutOfRange: {
            // A drag the view undid, or a texture mode it ended.
            QString what = QStringLiteral("The texture mode ended: the textures of the selected elements");
            // value is the mouse mode that went out of range; a mode other than move, scale or
            // rotate keeps the texture text.
            if (value == mmMove) what = QStringLiteral("The move was undone: the selected elements");
            else if (value == mmScale) what = QStringLiteral("The scaling was undone: the selected elements");
            else if (value == mmRotate) what = QStringLiteral("The turn was undone: the selected elements");
            platform::Prompts().MessageDlg(
                this, what + QStringLiteral(" would have gone beyond the float range (about 3.4e38)."),
                platform::PromptIcon::Error, platform::PromptButtons::Ok);
            break;
        }
        default: break;
    }
}

// ============================================================================
// Drops and closing
// ============================================================================

void TMainForm::dragEnterEvent(QDragEnterEvent* e) { TakeDroppedFiles(e, mapToGlobal(e->position().toPoint())); }

void TMainForm::dropEvent(QDropEvent* e) { TakeDroppedFiles(e, mapToGlobal(e->position().toPoint())); }

// Returns true when the event carries local files and was accepted. An enter event only learns
// that a drop is welcome; the drop itself passes the list on to DropFiles.
bool TMainForm::TakeDroppedFiles(QDropEvent* e, const QPoint& globalPos) {
    QStringList files;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    // Web links and other data give no local path; the event is then not accepted here and the
    // caller decides what to do with it.
    if (files.isEmpty()) return false;
    e->acceptProposedAction();
    if (e->type() != QEvent::Drop) return true;
    // Handled once the drop has ended: opening a model may ask whether to
    // save the open one, and the program the files came from must not wait
    // for that answer.
    QMetaObject::invokeMethod(this, [this, files, globalPos] { DropFiles(files, globalPos); }, Qt::QueuedConnection);
    return true;
}

void TMainForm::ViewDragDrop(QDropEvent* e) {
    // A thumbnail of the texture palette textures the element under it (with
    // a model); files dropped on the view are taken as anywhere else on the
    // window.
    QWindow* window = View().ViewWindow();
    // DraggedTexture is asked only with a palette and an open model; otherwise the drag is treated
    // as files.
    vn3d::TBaseTextureClass* texture = TexturePalette && Model() ? TexturePalette->DraggedTexture(e) : nullptr;
    if (!texture) {
        const QPoint global = window ? window->mapToGlobal(e->position()).toPoint() : QPoint();
        if (!TakeDroppedFiles(e, global)) e->ignore();
        return;
    }
    e->acceptProposedAction();
    if (e->type() != QEvent::Drop) return;
    // Qt gives the position in device-independent pixels. At a ratio of 1.5 a drop at (100, 40)
    // becomes (150, 60) in real pixels, which is what TextureDragDrop is given.
    const qreal dpr = window ? window->devicePixelRatio() : 1.0;
    TextureDragDrop(texture, (e->position() * dpr).toPoint());
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery()) e->accept();
    else e->ignore();
}

bool TMainForm::FormCloseQuery() { return QuerySaveModified(); }

// Asks about unsaved changes; true means the caller may let the model go. Without a model or
// without changes it answers true and asks nothing.
bool TMainForm::QuerySaveModified() {
    if (!Model() || !Modified()) return true;
    switch (platform::Prompts().MessageDlg(this, QStringLiteral("This file has been modified\rSave?"),
                                           platform::PromptIcon::Information,
                                           platform::PromptButtons::YesNoCancel)) {
        case platform::PromptResult::Cancel: return false;
        // The model stays while it is still unsaved: the save dialog was
        // cancelled or the file could not be written.
        case platform::PromptResult::Yes: return SaveModel();
        // No, or another answer not named above: go on and give up the changes.
        default: break;
    }
    return true;
}

bool TMainForm::FocusedEditBox() const {
    // focusWidget() may be null; qobject_cast passes null through, so no focus counts as no edit
    // box. Text widgets that are not a QLineEdit, such as a multi-line editor, do not count
    // either.
    QWidget* w = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(w) != nullptr;
}

}  // namespace vantor

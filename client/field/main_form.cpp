/*
 * Runs the main window: it builds the menu, creates the first world and the field, carries
 * settings between the store, the root object and the menu ticks, and shuts the program down.
 * Construction builds the menu first and then runs FormCreate, which ends by posting the opening
 * dialogs to the window itself. Commands from other threads arrive in event(), either as codes for
 * MainControl or as indexes into the list of menu actions. Closing stops rendering and the worker
 * threads and ends the message loop; the destructor then saves the settings before it takes the
 * field down. World data shared with the render thread is mostly reached under the world lock.
 */
#include "client/field/main_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QLineEdit>
#include <QTabWidget>

#include <cmath>
#include <utility>

#include "client/field/field.h"
#include "client/field/field_input.h"
#include "client/field/interface_hooks.h"
#include "client/field/settings_form.h"
#include "client/world/root.h"
#include "client/world/rules_helpers.h"
#include "client/world/shutdown_object.h"
#include "client/world/startup_services.h"
#include "client/world/world_lock.h"
#include "client/world/world_map.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace zarvo {

// Held as Cp1252 text; FromText and ToText convert it on the way to and from the settings dialog.
// Empty means that no name has been given yet, which makes FormCreate ask for one.
std::string PlayerName;

namespace {

// How long the close waits for the worker threads to become idle.
constexpr int kWorkerExitWaitMs = 3000;
// The size of a first start, before any size was saved.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// Null while there is no root or no map, so callers test the result before they use it.
TWorld* CurrentMap() { return Root ? Root->CurrentWorld : nullptr; }

// Callers take the world lock before this lookup and keep it while they use the camera.
TBaseCamera* CurrentCamera() {
    TWorld* map = CurrentMap();
    return map ? map->Camera : nullptr;
}

QString FromText(const std::string& text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }

std::string ToText(const QString& text) { return platform::Utf8ToCp1252(text.toStdString()); }

// The settings' yes/no texts: "contains" in the lower-cased text.
bool TextContains(const std::string& text, const char* word) {
    // The text alone is lowered, so the word has to be passed in lower case: a stored "Yes" is
    // found by "yes".
    return platform::LowerAscii(text).find(word) != std::string::npos;
}

const char* YesNo(bool flag) { return flag ? "Yes" : "No"; }

}  // namespace

// ============================================================================
// Creation and destruction
// ============================================================================

TMainForm::TMainForm() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Zarvo"));
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // A plain child widget does not fill its own background by default; without this the black set
    // in the palette would not be painted.
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, Qt::black);
    client->setPalette(palette);
    setCentralWidget(client);
    resize(kDefaultWidth, kDefaultHeight);

    SettingsForm = new TSettingsForm(this);
    BuildMenu();
    // One tick a second, started and stopped by mFPSClick.
    FPSTimer.setInterval(1000);
    connect(&FPSTimer, &QTimer::timeout, this, [this] { FPSTimerTimer(); });
    // Comes last because it sets ticks on the items BuildMenu made, and LoadSettings then
    // overrides them.
    FormCreate();
}

TMainForm::~TMainForm() {
    // The settings are written while the window still has its geometry and the field and its
    // surroundings are still up.
    FormDestroy();
    // The field goes before the shortcut table that its message thread reads and before the handle
    // through which its keys are posted.
    Field.reset();
    SetMainAccelTable(nullptr);
    // Cleared just when it still names this window, so a handle set by another window would stay.
    // The call waits for a post in progress to finish.
    if (MainWindowHandle.load() == this) SetMainWindowHandle(nullptr);
}

QAction* TMainForm::AddItem(QMenu* menu, const char* name, const char* caption, const char* shortcut,
                            void (TMainForm::*handler)()) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
    // Qt flips a checkable item before it emits triggered, so the handlers read isChecked() as the
    // new state. A setChecked() from code does not emit triggered, so loading the settings runs no
    // handler.
    if (handler) connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    // The position in this list is the command id that the shortcut table carries and event()
    // looks up. Top1 is added fifth, after the four File items, so its id is 4; separators take no
    // number. Reordering the list while a table is in use would make shortcuts run the wrong
    // items.
    commands_.push_back(action);
    return action;
}

void TMainForm::BuildMenu() {
    File1 = menuBar()->addMenu(QStringLiteral("&File"));
    Properties1 = AddItem(File1, "Properties1", "&Properties...", nullptr, &TMainForm::Properties1Click);
    ZarvoNet1 = AddItem(File1, "ZarvoNet1", "Zarvo Network...", nullptr, &TMainForm::ZarvoNet1Click);
    Settings1 = AddItem(File1, "Settings1", "&Settings...", nullptr, &TMainForm::Settings1Click);
    File1->addSeparator();
    Exit1 = AddItem(File1, "Exit1", "E&xit", "Alt+F4", &TMainForm::Exit1Click);

    View1 = menuBar()->addMenu(QStringLiteral("&View"));
    Top1 = AddItem(View1, "Top1", "&Top View", "Ctrl+T", &TMainForm::Top1Click);
    Front1 = AddItem(View1, "Front1", "&Front", "Ctrl+Q", &TMainForm::Front1Click);
    Normal1 = AddItem(View1, "Normal1", "No&rmal View", "Ctrl+R", &TMainForm::Normal1Click);
    View1->addSeparator();
    mFreeCameraRotation = AddItem(View1, "mFreeCameraRotation", "&Free Camera Rotation", "Ctrl+F",
                                  &TMainForm::mFreeCameraRotationClick);
    mFreeCameraRotation->setCheckable(true);
    // Checked at start and changed only by the settings: a click leaves it.
    mCharacterLock = AddItem(View1, "mCharacterLock", "Character &Lock", "Ctrl+L", nullptr);
    mCharacterLock->setCheckable(true);
    mCharacterLock->setChecked(true);
    // Qt has already flipped the tick when this runs, so inverting it again restores the earlier
    // state. setChecked() does not emit triggered, so this does not call itself.
    connect(mCharacterLock, &QAction::triggered, this, [this](bool checked) { mCharacterLock->setChecked(!checked); });
    View1->addSeparator();
    ZoomIn1 = AddItem(View1, "ZoomIn1", "Zoom &In", nullptr, &TMainForm::ZoomIn1Click);
    ZoomOut1 = AddItem(View1, "ZoomOut1", "Zoom &Out", nullptr, &TMainForm::ZoomOut1Click);
    View1->addSeparator();
    mViewGrid = AddItem(View1, "mViewGrid", "&Grid", "Ctrl+G", &TMainForm::mViewGridClick);
    mViewGrid->setCheckable(true);
    mDrawAxes = AddItem(View1, "mDrawAxes", "&Control Axes", "Ins", &TMainForm::mDrawAxesClick);
    mDrawAxes->setCheckable(true);
    View1->addSeparator();
    mDisableTerrain = AddItem(View1, "mDisableTerrain", "Disable T&errain", "Ctrl+E", &TMainForm::mDisableTerrainClick);
    mDisableTerrain->setCheckable(true);
    mViewNames = AddItem(View1, "mViewNames", "&Names", "Ctrl+N", &TMainForm::mViewNamesClick);
    mViewNames->setCheckable(true);
    View1->addSeparator();
    mFPS = AddItem(View1, "mFPS", "&FPS", nullptr, &TMainForm::mFPSClick);
    mFPS->setCheckable(true);
}

// Makes a snapshot of the menu's shortcuts for the field's message thread, which must not read the
// actions themselves. A shortcut changed later takes effect there after the next FormShow.
// "Ctrl+T" on Top1 becomes the key T with Ctrl set, Shift and Alt clear and Command 4.
std::shared_ptr<const TAcceleratorTable> TMainForm::BuildAcceleratorTable() const {
    auto table = std::make_shared<TAcceleratorTable>();
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        const QKeySequence keys = commands_[i]->shortcut();
        if (keys.isEmpty()) continue;
        // The first key combination counts; a shortcut typed as a sequence of several would be
        // matched by its first one.
        const QKeyCombination combination = keys[0];
        TAccelerator a;
        a.VirtualKey = VirtualKeyFromQt(combination.key(), false);
        // A key without a virtual-key code is left out, but the item keeps its index, so the ids
        // of the later items do not shift.
        if (a.VirtualKey == 0) continue;
        const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
        a.Ctrl = mods.testFlag(Qt::ControlModifier);
        a.Shift = mods.testFlag(Qt::ShiftModifier);
        a.Alt = mods.testFlag(Qt::AltModifier);
        a.Command = static_cast<int>(i);
        table->push_back(a);
    }
    return table;
}

// ============================================================================
// Form events
// ============================================================================

void TMainForm::FormCreate() {
    if (Root) {
        // The world is made before LoadSettings runs, which turns the camera of the current map to
        // the saved heading.
        Root->NewWorld(256, 256);
        if (TWorld* map = CurrentMap()) map->ShowHitPoints = 1;
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [](Qt::ApplicationState state) { AppInactive = state == Qt::ApplicationActive ? 0 : 1; });
    Field = std::make_unique<TField>(this);
    // Setting the tick does not run mViewNamesClick, so the map's flag is set by hand to agree
    // with it.
    mViewNames->setChecked(true);
    if (TWorld* map = CurrentMap()) map->ShowAllLabels = 1;
    LoadSettings();
    // Asked in this order once the message loop runs.
    if (PlayerName.empty()) PostMainControlTo(this, mc_OpenSettings);
    // Addressed to this object directly, since MainWindowHandle is not set until FormShow and a
    // plain PostMainControl would drop the command.
    PostMainControlTo(this, mc_OpenLobby);
}

void TMainForm::FormShow() {
    // From here on other threads can reach the window, and shortcuts typed in the field's window
    // find a table to match against.
    SetMainWindowHandle(this);
    SetMainAccelTable(BuildAcceleratorTable());
}

void TMainForm::FormResize() {
    if (Field) Field->ResizePending = 1;
}

bool TMainForm::FormCloseQuery() {
    // Rendering stops first, then the exit event tells the threads to finish, and the wait comes
    // after that signal because they would have no reason to become idle before it. The close is
    // not refused, whatever the wait brings.
    if (Field) Field->StopRenderingNow();
    if (ExitEvent) ExitEvent->Set();
    if (ShutdownObject) ShutdownObject->WaitForWorkerThreads(kWorkerExitWaitMs);
    return true;
}

void TMainForm::FormDestroy() { SaveSettings(); }

bool TMainForm::event(QEvent* e) {
    if (DeliverMainControl(e)) return true;
    if (e->type() == TMenuCommandEvent::EventType()) {
        const int command = static_cast<TMenuCommandEvent*>(e)->Command;
        // An id outside the list or a disabled item does nothing, but the event still counts as
        // handled and does not go on to QMainWindow.
        if (command >= 0 && command < static_cast<int>(commands_.size())) {
            QAction* action = commands_[static_cast<std::size_t>(command)];
            if (action->isEnabled()) action->trigger();
        }
        return true;
    }
    return QMainWindow::event(e);
}

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FormShow();
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    // Closing the main window ends the program: the lobby and chat windows,
    // which stand on their own, close with it, and the message loop ends,
    // so the window is destroyed (writing the settings) and the units end.
    if (CloseLobbyWindows) CloseLobbyWindows();
    QCoreApplication::quit();
}

// ============================================================================
// wm_MainControl
// ============================================================================

std::intptr_t TMainForm::MainControl(std::uintptr_t code, std::intptr_t) {
    switch (code) {
        case mc_OpenSettings: ShowSettingsDialog(); break;
        case mc_StartField:
            if (Field) Field->Start();
            break;
        case mc_QueryFieldTop: return 0;
        case mc_OpenSheet: {
            // Both hooks have to be set; with either one missing the command does nothing.
            if (!SheetDrawProc || !OpenSheetProc) break;
            Thing* thing = nullptr;
            {
                TWorldLockGuard lock(WorldLock());
                TWorld* map = CurrentMap();
                // Exactly one selected thing opens a sheet; an empty selection or a group opens
                // none. The lock covers this choice and is released before OpenSheetProc is
                // called.
                if (map && map->SelectedCount == 1) thing = map->SelectedList.Get(0);
            }
            if (thing) OpenSheetProc(thing);
            break;
        }
        case mc_OpenLobby:
            // Asked while the settings dialog is up (a first start asks for
            // both at once, and the dialog's own loop runs the request): the
            // lobby opens when the dialog has closed, so it neither covers the
            // dialog nor connects to the lobby server before the player has
            // given a name.
            if (settingsDialogOpen_) {
                // A flag and not a count: several requests during one dialog open the lobby once.
                lobbyRequested_ = true;
                break;
            }
            OpenLobby();
            break;
        default: break;
    }
    return 0;
}

// ============================================================================
// Settings
// ============================================================================

void TMainForm::LoadSettings() {
    // Each value is applied just when the store has it, so a missing entry leaves what the
    // constructor and FormCreate set up.
    platform::Settings settings;
    if (auto grid = settings.ReadInteger("GridStyle")) {
        if (Root) Root->GridStyle = *grid;
        mViewGrid->setChecked(*grid >= 1);
    }
    if (auto rate = settings.ReadInteger("FrameRate"))
        if (Root) Root->SpeedSetting = *rate;
    if (auto text = settings.ReadString("EnableTerrain")) {
        // The menu item says "Disable" while the setting says "Enable", so the two are opposites:
        // a stored "No" ticks the item and sets EnableTerrain to 0. A text without "no" in it
        // leaves the terrain on.
        mDisableTerrain->setChecked(TextContains(*text, "no"));
        if (Root) Root->EnableTerrain = mDisableTerrain->isChecked() ? 0 : 1;
    }
    if (auto name = settings.ReadString("PlayerName")) PlayerName = *name;
    if (auto text = settings.ReadString("CameraFreeRotation")) {
        mFreeCameraRotation->setChecked(TextContains(*text, "yes"));
        if (Root) Root->FreeCamera = mFreeCameraRotation->isChecked() ? 1 : 0;
    }
    if (auto text = settings.ReadString("CharacterLock")) {
        mCharacterLock->setChecked(TextContains(*text, "yes"));
        // The root's character-lock flag.
        if (Root) Root->ReservedFlag = mCharacterLock->isChecked() ? 1 : 0;
    }
    if (auto text = settings.ReadString("CameraAngleH")) {
        // The camera belongs to the world that the render thread draws, so it is turned under the
        // world lock.
        TWorldLockGuard lock(WorldLock());
        if (TBaseCamera* camera = CurrentCamera()) camera->SetHeading(static_cast<float>(StrToIntOrZero(*text)));
    }
    // A size that is not positive would leave no window to see.
    const auto storedWidth = settings.ReadInteger("ClientWidth");
    const auto storedHeight = settings.ReadInteger("ClientHeight");
    // Width and height are judged separately, each keeping the other's current value. On a window
    // still at 800 x 600, a stored width of 1024 with a height of -5 gives 1024 x 600.
    if (storedWidth && *storedWidth > 0) resize(*storedWidth, height());
    if (storedHeight && *storedHeight > 0) resize(width(), *storedHeight);
    const auto storedLeft = settings.ReadInteger("ClientLeft");
    const auto storedTop = settings.ReadInteger("ClientTop");
    // Negative positions are accepted, unlike negative sizes, because a screen to the left of or
    // above the main one has such coordinates.
    if (storedLeft) move(*storedLeft, y());
    if (storedTop) move(x(), *storedTop);
    // A minimised window is not restored minimised.
    if (auto state = settings.ReadInteger("ClientWindowState"); state && *state != 1)
        setWindowState(*state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
    // Told even when no name was stored, so the listener starts with the current value, which may
    // be empty.
    if (PlayerNameChanged) PlayerNameChanged(PlayerName);
}

void TMainForm::SaveSettings() {
    platform::Settings settings;
    // Grid, rate, terrain and camera mode are taken from the root and not from the menu ticks.
    // Without a root their stored values stay as they are.
    if (Root) {
        settings.WriteInteger("GridStyle", Root->GridStyle);
        settings.WriteInteger("FrameRate", Root->SpeedSetting);
        settings.WriteString("EnableTerrain", YesNo(Root->EnableTerrain != 0));
    }
    settings.WriteString("PlayerName", PlayerName);
    if (Root) settings.WriteString("CameraFreeRotation", YesNo(Root->FreeCamera != 0));
    {
        TWorldLockGuard lock(WorldLock());
        // Written as a whole number, since LoadSettings reads it back as an integer: a heading of
        // 44.6 is stored as "45".
        if (TBaseCamera* camera = CurrentCamera())
            settings.WriteString("CameraAngleH", std::to_string(static_cast<long long>(std::nearbyint(camera->Heading))));
    }
    // A maximised or minimised window saves the size and place it would return to, not the ones it
    // has now. Otherwise pos() includes the window frame and size() leaves it out, matching what
    // move() and resize() take in LoadSettings.
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : QRect(pos(), size());
    settings.WriteInteger("ClientWidth", normal.width());
    settings.WriteInteger("ClientHeight", normal.height());
    settings.WriteInteger("ClientLeft", normal.left());
    settings.WriteInteger("ClientTop", normal.top());
    // 0 is normal, 1 minimised and 2 maximised; LoadSettings ignores a 1 and leaves the window
    // state alone.
    settings.WriteInteger("ClientWindowState", isMinimized() ? 1 : isMaximized() ? 2 : 0);
    settings.Flush();
}

// ============================================================================
// Dialogs
// ============================================================================

void TMainForm::ShowSettingsDialog() {
    SettingsForm->edName->setText(FromText(PlayerName));
    // The dialog works in tenths of SpeedSetting: 100 is shown as 10 and written back as 100. The
    // division drops the remainder, so 105 is shown as 10 too, and accepting the dialog then
    // stores 100. Without a root it shows 10.
    SettingsForm->sbFrameRate->setValue(Root ? Root->SpeedSetting / 10 : 10);
    SettingsForm->PageControl1->setCurrentIndex(0);
    settingsDialogOpen_ = true;
    // exec() runs its own event loop, so MainControl can be entered again before this call
    // returns; the flag around it is how the mc_OpenLobby case notices.
    const int result = SettingsForm->exec();
    settingsDialogOpen_ = false;
    // Cancelling keeps the old name and rate, but a lobby that was asked for meanwhile opens
    // either way.
    if (result == QDialog::Accepted) {
        PlayerName = ToText(SettingsForm->edName->text());
        if (Root) Root->SpeedSetting = SettingsForm->sbFrameRate->value() * 10;
        if (PlayerNameChanged) PlayerNameChanged(PlayerName);
    }
    // The lobby asked for meanwhile, now with the name given.
    if (std::exchange(lobbyRequested_, false)) OpenLobby();
}

void TMainForm::OpenLobby() {
    // Both hooks are optional. The window is shown before its list is refreshed.
    if (ShowLobbyWindow) ShowLobbyWindow(this);
    if (RefreshLobbyGamesList) RefreshLobbyGamesList();
}

QStringList TMainForm::PropertiesLines() const {
    const std::string server = ServerNameSource ? ServerNameSource() : std::string();
    int objects = 0;
    int players = 0;
    int monsters = 0;
    {
        // The slots are counted under the lock because other threads can change the map; just the
        // three totals are used after it is released.
        TWorldLockGuard lock(WorldLock());
        if (TWorld* map = CurrentMap()) {
            for (Thing* thing : map->ActiveSlots()) {
                if (!thing) continue;
                ++objects;
                // Compares the class name itself, ignoring case, so a derived class with a name of
                // its own counts as an object but not as a player. Players and monsters are also
                // part of the object total: one of each plus one other thing gives 3, 1 and 1.
                if (platform::SameTextAscii(thing->ClassName(), "TPlayer")) ++players;
                if (platform::SameTextAscii(thing->ClassName(), "TMonster")) ++monsters;
            }
        }
    }
    return {QStringLiteral("Server: ") + (server.empty() ? QStringLiteral("None") : FromText(server)),
            QStringLiteral("-------------------"), QStringLiteral("Objects: ") + QString::number(objects),
            QStringLiteral("Player-Objects: ") + QString::number(players),
            QStringLiteral("NPC-Objects: ") + QString::number(monsters)};
}

void TMainForm::Properties1Click() {
    // Made at the first opening and then reused; as a child of this window it is deleted with it.
    // The text is gathered afresh at every opening and does not change while the dialog is up.
    if (!PropertiesForm) PropertiesForm = new TPropertiesForm(this);
    PropertiesForm->Memo1->setPlainText(PropertiesLines().join(QLatin1Char('\n')));
    PropertiesForm->exec();
}

void TMainForm::Settings1Click() { ShowSettingsDialog(); }

void TMainForm::ZarvoNet1Click() {
    // Shows the lobby without asking for a new games list, unlike OpenLobby.
    if (ShowLobbyWindow) ShowLobbyWindow(this);
}

// Goes through close(), so closeEvent runs the same shutdown as for the window's own close button.
void TMainForm::Exit1Click() { close(); }

// ============================================================================
// View menu
// ============================================================================

namespace {

// The three preset views differ just in the pitch they pass: 90 for top, 5 for front and 35 for
// normal. Without a camera the click has no effect.
void SetCameraPitch(float pitch) {
    TWorldLockGuard lock(WorldLock());
    if (TBaseCamera* camera = CurrentCamera()) camera->SetPitch(pitch);
}

}  // namespace

void TMainForm::Top1Click() { SetCameraPitch(90.0f); }

void TMainForm::Front1Click() { SetCameraPitch(5.0f); }

void TMainForm::Normal1Click() { SetCameraPitch(35.0f); }

void TMainForm::mFreeCameraRotationClick() {
    if (Root) Root->FreeCamera = mFreeCameraRotation->isChecked() ? 1 : 0;
}

void TMainForm::ZoomIn1Click() {
    TWorldLockGuard lock(WorldLock());
    if (TBaseCamera* camera = CurrentCamera()) camera->ZoomIn();
}

void TMainForm::ZoomOut1Click() {
    TWorldLockGuard lock(WorldLock());
    if (TBaseCamera* camera = CurrentCamera()) camera->ZoomOut();
}

void TMainForm::mViewGridClick() {
    if (!Root) return;
    Root->CycleGridStyle();
    // A click steps to another grid style instead of switching on and off, so the tick that Qt has
    // just flipped is set again from the result. Without this a step from style 1 to 2, say, would
    // leave the item unticked with the grid showing.
    mViewGrid->setChecked(Root->GridStyle >= 1);
}

void TMainForm::mDrawAxesClick() {
    if (TWorld* map = CurrentMap()) map->SetDrawAxes(mDrawAxes->isChecked() ? 1 : 0);
}

void TMainForm::mDisableTerrainClick() {
    if (Root) Root->EnableTerrain = mDisableTerrain->isChecked() ? 0 : 1;
}

void TMainForm::mViewNamesClick() {
    TWorldLockGuard lock(WorldLock());
    if (TWorld* map = CurrentMap()) map->ShowAllLabels = mViewNames->isChecked() ? 1 : 0;
}

void TMainForm::mFPSClick() {
    const bool on = mFPS->isChecked();
    // The settings neither load nor save this choice, so the item is unticked at every start. The
    // root's display flag and the timer are switched together, so the counter is not advanced
    // while the display is off.
    if (Root) Root->SetShowFPS(on ? 1 : 0);
    if (on)
        FPSTimer.start();
    else
        FPSTimer.stop();
}

void TMainForm::FPSTimerTimer() {
    if (Root) Root->NextFrameCounter();
}

}  // namespace zarvo

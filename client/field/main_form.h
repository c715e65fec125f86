#pragma once
// TMainForm: the client's main window. It hosts the play field as a child
// window, carries the menu, loads its settings from and saves them to the
// client's settings key, and handles "wm_MainControl" (main_control.h),
// through which the network thread, the field's window and the in-view
// menus ask the GUI thread to act. GUI thread only.

#include <QMainWindow>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/field/main_control.h"

class QAction;
class QMenu;

namespace zarvo {

class TField;
class TSettingsForm;
class TPropertiesForm;

// The player's name, from the settings and the settings dialog (GUI
// thread; others learn it through PlayerNameChanged).
extern std::string PlayerName;

class TMainForm : public QMainWindow, public TMainControlTarget {
public:
    // Creates the settings dialog, the menu, then runs FormCreate: the first
    // map, the field (no threads yet), the settings, and the posted requests
    // to open the settings dialog (no player name yet) and the lobby.
    TMainForm();
    // FormDestroy (saves the settings), then frees the field.
    ~TMainForm() override;

    // wm_MainControl codes 4, 5, 7, 9 and 32; every other code is ignored.
    std::intptr_t MainControl(std::uintptr_t code, std::intptr_t lParam) override;

    void LoadSettings();
    void SaveSettings();
    // The settings dialog, modal; its values are taken on Ok. A lobby
    // asked for while it is up opens after it.
    void ShowSettingsDialog();
    // The lobby window: made on first use, shown in front, its games list
    // refreshed.
    void OpenLobby();

    // ---- Handlers ------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormResize();
    // Stops the field and waits for the workers; always allows the close.
    // The close then ends the program (closeEvent).
    bool FormCloseQuery();
    void FormDestroy();
    void Properties1Click();
    void ZarvoNet1Click();
    void Settings1Click();
    void Exit1Click();
    void Top1Click();
    void Front1Click();
    void Normal1Click();
    void mFreeCameraRotationClick();
    void ZoomIn1Click();
    void ZoomOut1Click();
    void mViewGridClick();
    void mDrawAxesClick();
    void mDisableTerrainClick();
    void mViewNamesClick();
    void mFPSClick();
    void FPSTimerTimer();

    // The properties dialog's lines for the current state.
    QStringList PropertiesLines() const;

    // ---- Controls and state -----------------------------------------------------
    QMenu* File1 = nullptr;
    QMenu* View1 = nullptr;
    QAction* Properties1 = nullptr;
    QAction* ZarvoNet1 = nullptr;
    QAction* Settings1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Top1 = nullptr;
    QAction* Front1 = nullptr;
    QAction* Normal1 = nullptr;
    QAction* mFreeCameraRotation = nullptr;
    QAction* mCharacterLock = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* mViewGrid = nullptr;
    QAction* mDrawAxes = nullptr;
    QAction* mDisableTerrain = nullptr;
    QAction* mViewNames = nullptr;
    QAction* mFPS = nullptr;
    QTimer FPSTimer;
    std::unique_ptr<TField> Field;
    TSettingsForm* SettingsForm = nullptr;
    // Made on first use.
    TPropertiesForm* PropertiesForm = nullptr;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildMenu();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption, const char* shortcut,
                     void (TMainForm::*handler)());
    // The main menu's shortcuts as an accelerator table.
    std::shared_ptr<const TAcceleratorTable> BuildAcceleratorTable() const;

    // Menu items by command id (their index here).
    std::vector<QAction*> commands_;
    // Set while the settings dialog is up, and when the lobby was asked for
    // meanwhile.
    bool settingsDialogOpen_ = false;
    bool lobbyRequested_ = false;
};

}  // namespace zarvo

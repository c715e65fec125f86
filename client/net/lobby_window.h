#pragma once
// The lobby window "Zarvo-Net": the games found on the LAN or listed by the
// lobby server, joined by double click, the "General" chat channel inside
// the window, and the dialog that opens further channels. Made once, on the
// main window's first request, and only hidden afterwards.
//
// Threads. GUI thread, except GameFound and ServerGameReceived, which the
// network thread calls: they add to FoundGames (which has its own lock) and
// post the refresh of the list to the GUI thread.

#include <QDialog>
#include <QWidget>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/net/net_gateway.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;

namespace vn3d {
class TZarvoEdit;
}

namespace zarvo {

class TZarvoNetChatWindow;

// ============================================================================
// TJoinChannelForm
// ============================================================================

// The dialog "Join Channel": the channel's name, Ok or Cancel.
class TJoinChannelForm : public QDialog {
public:
    explicit TJoinChannelForm(QWidget* parent = nullptr);

    // Enter closes the dialog with Ok, Escape with Cancel.
    int edtChannelKeyDown(std::uint32_t key);

    QLabel* Label1 = nullptr;
    vn3d::TZarvoEdit* edtChannel = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;
};

// ============================================================================
// TZarvoNetForm
// ============================================================================

class TZarvoNetForm : public QWidget {
public:
    // Runs FormCreate: the games list, the gateway's game procedures, the
    // request for the lobby connection and the "General" channel.
    TZarvoNetForm();
    ~TZarvoNetForm() override;

    // ---- Handlers --------------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormClose();
    void lbFoundGamesDblClick();
    void bRefreshFoundGamesListClick();
    void bJoinChannelClick();
    // Refills the list from FoundGames, sorted by the text shown.
    void RefreshGamesList();

    // The texts of the games list, in the order shown.
    std::vector<std::u16string> GameTexts() const;

    // ---- Controls --------------------------------------------------------------------
    QWidget* TopPanel = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* lbFoundGames = nullptr;
    QPushButton* bRefreshFoundGamesList = nullptr;
    QPushButton* bJoinChannel = nullptr;
    QSplitter* Splitter1 = nullptr;
    // The embedded channel "General".
    TZarvoNetChatWindow* ChatWindow = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The games the list shows; they stay valid while shown, even when the
    // refresh button emptied FoundGames.
    std::vector<TFoundGameRef> shownGames_;
};

// ---- Network thread procedures of the lobby window ------------------------------------------

// OnFoundGame: the list of the lobby window is refreshed.
void GameFound();
// OnServerGame: a listed game is added to FoundGames and the list refreshed.
void ServerGameReceived(std::span<const std::uint8_t> message);

// ============================================================================
// Unit state
// ============================================================================

// The lobby window and the dialog; nothing before their first use.
TZarvoNetForm* ZarvoNetForm();
TJoinChannelForm* JoinChannelForm();
// Creates the lobby window on first use, shows it and brings it to the
// front (the main window's "Zarvo Network..." and its command 32).
void ShowLobbyWindowOf(QWidget* mainWindow);
// Closes every chat window of its own and the lobby window (the main window
// closes and the program ends).
void CloseLobbyWindowsOfProgram();
// Installs the lobby's procedures in the gateway and the main window's
// lobby hooks. Call after InitNetworkThread.
void InitLobbyWindows();
// Frees the windows and removes the procedures and hooks. Call before
// FinalizeNetworkThread, while the application still exists.
void FinalizeLobbyWindows();

}  // namespace zarvo

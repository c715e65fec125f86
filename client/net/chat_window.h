#pragma once
// The chat channel windows of the lobby: one window per channel, with its
// log, its user list and its input line, and the routing of the lobby
// messages that name a channel to the windows of that channel.
//
// Threads. The windows live on the GUI thread. The network thread hands
// every lobby message to RouteLobbyMessage and the connection state to
// RejoinChannels; both only answer what needs no window (the info query)
// and post the rest to the GUI thread, where the windows of the moment
// handle it. A window that closed meanwhile simply gets nothing.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QListWidget;
class QPlainTextEdit;

namespace vn3d {
class TZarvoEdit;
}

namespace zarvo {

class TConnection;

class TZarvoNetChatWindow : public QWidget {
public:
    // Without an owner the window stands on its own (on top of other
    // windows, 450 by 220 pixels) and is freed when it closes; with one it
    // is a borderless pane inside the owner. Installs the gateway's lobby
    // procedures.
    explicit TZarvoNetChatWindow(QWidget* owner = nullptr);
    ~TZarvoNetChatWindow() override;

    // Channel := name, caption := name, channel set; then JoinChannel.
    void SetChannel(const std::u16string& name);
    // Sends msgJoinChannel with the channel when a lobby link exists.
    void JoinChannel();
    // One lobby message of this window's channel (the effect by type).
    void HandleChatMessage(std::span<const std::uint8_t> message);
    // Enter in the input line: takes and empties the line; a "/" text is a
    // command, any other is sent as a chat line once the channel is joined.
    void InputKeyDown();
    // A typed command: /join, /me, /nick, /part (which closes the window of
    // the channel, the lobby window's pane included).
    void RunCommand(const std::u16string& text);
    // The user list entry of the nick (or "@nick", or "+nick"); -1.
    int UserIndex(const std::u16string& nick) const;
    // Channel set and joined := false (the lobby window closes).
    void ResetFlags();
    // Adds a line at the end of the log.
    void AddLogLine(const std::u16string& line);

    // The log's lines and the user list's entries, in order.
    std::vector<std::u16string> LogLines() const;
    std::vector<std::u16string> Users() const;
    bool Embedded() const { return embedded_; }

    // ---- Controls ------------------------------------------------------------------------
    QWidget* ClientPanel = nullptr;
    QWidget* BottomPanel = nullptr;
    QPlainTextEdit* Log = nullptr;
    QListWidget* UserList = nullptr;
    vn3d::TZarvoEdit* InputLine = nullptr;

    // ---- State ---------------------------------------------------------------------------
    // The channel's name, without "#".
    std::u16string Channel;
    // Set when the server confirmed the join.
    bool Joined = false;
    // Set by SetChannel, cleared when the lobby window closes.
    bool ChannelSet = false;

protected:
    // A window that stands on its own is no longer open once it closed,
    // though Qt frees it a little later.
    void closeEvent(QCloseEvent* e) override;

private:
    bool embedded_ = false;
    // Set once a window of its own has closed; Qt frees it later.
    bool closed_ = false;
    friend std::vector<TZarvoNetChatWindow*> OpenChatWindows();
};

// The open chat windows, in the order they were made.
std::vector<TZarvoNetChatWindow*> OpenChatWindows();
// The first open window of that channel (compared in lower case when
// ignoreCase, else exactly); nullptr.
TZarvoNetChatWindow* FindChatWindow(const std::u16string& channel, bool ignoreCase = true);

// OnLobbyMessage of the gateway (network thread): channel messages go to
// every open window of exactly that channel, a listed game to the gateway's
// OnServerGame, an info query is answered with the info text when there is
// one; anything else is dropped.
void RouteLobbyMessage(TConnection* link, std::span<const std::uint8_t> message);
// OnConnected of the gateway (network thread): once connected every open
// window joins its channel again; when the connection is lost or cannot be
// made, no window counts its channel as joined any more.
void RejoinChannels(bool connected);
// Runs the same on the GUI thread (what the two above post).
void DeliverLobbyMessage(std::span<const std::uint8_t> message);
void DeliverConnected(bool connected);

// Runs fn on the GUI thread, after what was posted before it; dropped while
// posting is not started. The calls wait in a queue of their own under its
// own lock, which is all that passes between the threads.
void PostToLobbyWindows(std::function<void()> fn);
// Starts and stops the delivery of posted calls (GUI thread); stopping drops
// what still waits.
void StartLobbyPosting();
void StopLobbyPosting();

// Shows the window and brings it to the front; a pane of the lobby window
// with the lobby window.
void ShowChatWindow(TZarvoNetChatWindow* window);

// Frees every chat window that stands on its own, those closed and not yet
// freed included.
void CloseAllChatWindows();

}  // namespace zarvo

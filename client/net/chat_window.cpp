/*
 * Shows lobby chat, one window or pane per channel, and carries calls from other threads to the
 * GUI thread. Typed lines and commands go to the net gateway as lobby messages; the log, the user
 * list and the joined state change when the server's messages come back. Those arrive in
 * RouteLobbyMessage, which copies channel messages into a locked queue; a socket notifier then
 * runs them on the GUI thread, where each open window with that channel handles them.
 * StartLobbyPosting must come first, as calls posted without the queue are dropped. The window
 * list has no lock and belongs to the GUI thread.
 */
#include "client/net/chat_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <deque>
#include <mutex>

#include "client/net/game_messages.h"
#include "client/net/lobby_messages.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/net_message.h"
#include "engine/qt/unicode_edit.h"
#include "platform/event.h"
#include "platform/text.h"

namespace zarvo {

namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

// Every chat window alive, in the order they were made (GUI thread only).
std::vector<TZarvoNetChatWindow*>& Windows() {
    static std::vector<TZarvoNetChatWindow*> windows;
    return windows;
}

// The calls other threads hand to the GUI thread. They wait in a queue
// under its own lock; an event wakes a socket notifier made on the GUI
// thread, so nothing but the queue passes between the threads.
struct TPostedCalls {
    platform::Event Wake{platform::EventReset::Auto, false};
    std::deque<std::function<void()>> Calls;
    // Declared last so that it is destroyed first: members go in reverse order, and the notifier
    // must stop watching the descriptor before Wake closes it.
    std::unique_ptr<QSocketNotifier> Notifier;
};

std::mutex& PostedLock() {
    static std::mutex lock;
    return lock;
}

// Guarded by PostedLock; nothing before StartLobbyPosting.
std::unique_ptr<TPostedCalls>& Posted() {
    static std::unique_ptr<TPostedCalls> posted;
    return posted;
}

// Runs what waits in the queue (GUI thread).
void RunPosted() {
    for (;;) {
        // One call is taken per round and run after the lock is released. The mutex is not
        // recursive, so a call that posts another one would otherwise block itself. Posted is
        // tested again each round because the queue may have been stopped in between.
        std::function<void()> fn;
        {
            std::lock_guard guard(PostedLock());
            if (!Posted()) return;
            // The event is taken under the same lock that posting holds while it adds a call and
            // sets the event, so no call can be left waiting with the event cleared. Two calls
            // posted before the notifier fires may share one wake-up; the loop runs both.
            Posted()->Wake.TryTake();
            if (Posted()->Calls.empty()) return;
            fn = std::move(Posted()->Calls.front());
            Posted()->Calls.pop_front();
        }
        fn();
    }
}

constexpr int kUserListWidth = 110;

}  // namespace

// ============================================================================
// TZarvoNetChatWindow
// ============================================================================

TZarvoNetChatWindow::TZarvoNetChatWindow(QWidget* owner)
    : QWidget(owner, owner ? Qt::Widget : Qt::Window | Qt::WindowStaysOnTopHint), embedded_(owner != nullptr) {
    // Only a window without an owner frees itself when closed. Pointers to such a window must not
    // be kept across a return to the event loop.
    if (!embedded_) {
        setAttribute(Qt::WA_DeleteOnClose);
        resize(450, 220);
    }
    // A window of its own kind: the application's colours and a plain
    // font of size 10, also when it sits inside the black lobby window.
    // (Each colour and the weight are set one by one, so that they count
    // as this window's own and are not taken from its owner.)
    QPalette own;
    const QPalette application = QApplication::palette();
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            own.setColor(g, r, application.color(g, r));
        }
    }
    setPalette(own);
    // A child widget does not paint its own background by default, so without this the owner's
    // colour would show through the pane.
    setAutoFillBackground(true);
    QFont f = font();
    f.setBold(false);
    f.setPointSize(10);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ClientPanel = new QWidget(this);
    auto* clientLayout = new QHBoxLayout(ClientPanel);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    Log = new QPlainTextEdit(ClientPanel);
    Log->setReadOnly(true);
    UserList = new QListWidget(ClientPanel);
    UserList->setFixedWidth(kUserListWidth);
    // Stretch 1 gives the log all the width that the fixed user list leaves over.
    clientLayout->addWidget(Log, 1);
    clientLayout->addWidget(UserList);
    layout->addWidget(ClientPanel, 1);

    BottomPanel = new QWidget(this);
    BottomPanel->setFixedHeight(25);
    auto* bottomLayout = new QHBoxLayout(BottomPanel);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    InputLine = new vn3d::TZarvoEdit(BottomPanel);
    InputLine->setFixedHeight(25);
    InputLine->OnNotify = [this](vn3d::TZarvoEdit&, std::uint32_t message, std::uint32_t key, std::int32_t) {
        // Only a pressed Enter is claimed with 1; every other notification answers 0.
        if (message != vn3d::kCnKeyDown || key != vn3d::kVkReturn) return 0;
        InputKeyDown();
        return 1;
    };
    bottomLayout->addWidget(InputLine);
    layout->addWidget(BottomPanel);

    Windows().push_back(this);
    // Every window installs the same two functions, so repeating it changes nothing. Without a
    // gateway at this moment, this window installs no routing.
    if (TZarvoNetGateway* gateway = NetGateway()) {
        gateway->SetOnLobbyMessage(RouteLobbyMessage);
        gateway->SetOnConnected(RejoinChannels);
    }
}

TZarvoNetChatWindow::~TZarvoNetChatWindow() {
    // The delivery functions call through the pointers in this list, so a window must leave it
    // before its memory goes.
    auto& windows = Windows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

void TZarvoNetChatWindow::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // Qt deletes a closed window later, from the event loop, so until then it is still in
    // Windows(). The flag hides it from lookups and deliveries meanwhile. An embedded pane is
    // never marked and can therefore be found and shown again.
    if (!embedded_ && e->isAccepted()) closed_ = true;
}

void TZarvoNetChatWindow::SetChannel(const std::u16string& name) {
    // The name has to be stored before JoinChannel, which sends it. Joined is not set here; it
    // waits for the server's msgJoinChannel.
    Channel = name;
    setWindowTitle(ToQString(name));
    ChannelSet = true;
    JoinChannel();
}

void TZarvoNetChatWindow::JoinChannel() {
    if (TZarvoNetGateway* gateway = NetGateway()) gateway->SendLobbyText(msgJoinChannel, Channel);
}

void TZarvoNetChatWindow::ResetFlags() {
    // Channel keeps its name, so a later connection still joins it again.
    ChannelSet = false;
    Joined = false;
}

void TZarvoNetChatWindow::AddLogLine(const std::u16string& line) { Log->appendPlainText(ToQString(line)); }

std::vector<std::u16string> TZarvoNetChatWindow::LogLines() const {
    std::vector<std::u16string> lines;
    const QString text = Log->toPlainText();
    // Splitting an empty text would give one empty line, so an empty log is answered with no
    // lines.
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(FromQString(line));
    return lines;
}

std::vector<std::u16string> TZarvoNetChatWindow::Users() const {
    std::vector<std::u16string> users;
    for (int i = 0; i < UserList->count(); ++i) users.push_back(FromQString(UserList->item(i)->text()));
    return users;
}

int TZarvoNetChatWindow::UserIndex(const std::u16string& nick) const {
    // Entries may carry a mark before the name, so "ann" also finds "@ann" or "+ann". The whole
    // list is searched for the bare name first, then for each marked form. Case matters.
    for (const std::u16string& candidate : {nick, u"@" + nick, u"+" + nick}) {
        for (int i = 0; i < UserList->count(); ++i)
            if (FromQString(UserList->item(i)->text()) == candidate) return i;
    }
    return -1;
}

// ============================================================================
// Received messages
// ============================================================================

void TZarvoNetChatWindow::HandleChatMessage(std::span<const std::uint8_t> message) {
    message = MessageBytes(message);
    const std::uint32_t type = NetMessageType(message);
    const TLobbyChatText chat = SplitLobbyText(WideTextMessageText(message));
    switch (type) {
        case msgChatText:
            AddLogLine(ChatLine(chat.Nick, chat.Text));
            break;
        case msgJoinChannel:
            AddLogLine(u"You have joined channel #" + Channel + u" as " + chat.Nick);
            // Until this answer arrives, InputKeyDown sends no chat text.
            Joined = true;
            break;
        case msgNamesList: {
            // The names message replaces the list instead of adding to it, so entries from an
            // earlier join do not pile up.
            UserList->clear();
            for (const std::u16string& name : LobbyNames(chat.Text)) UserList->addItem(ToQString(name));
            // Sorted once; users who join later are added at the end.
            UserList->sortItems();
            break;
        }
        case msgJoinPart: {
            AddLogLine(chat.Text);
            // The wording of the notice decides what happened. UserIndex keeps a user who is
            // already listed, with or without a mark, from being added twice.
            if (platform::Pos(u"join", chat.Text) > 0 && !chat.Nick.empty() && UserIndex(chat.Nick) < 0)
                UserList->addItem(ToQString(chat.Nick));
            if (platform::Pos(u"left", chat.Text) > 0) {
                // takeItem only detaches the entry and hands over its ownership, so it has to be
                // deleted here.
                if (const int index = UserIndex(chat.Nick); index >= 0) delete UserList->takeItem(index);
            }
            break;
        }
        case msgNick: {
            AddLogLine(u"*** " + chat.Nick + u" is now known as " + chat.Text);
            const int index = UserIndex(chat.Nick);
            if (index >= 0) {
                QListWidgetItem* item = UserList->item(index);
                // The entry is changed in place and keeps its position. RenamedEntry gets the
                // whole old text, not just the nick, since the entry may begin with a mark.
                item->setText(ToQString(RenamedEntry(FromQString(item->text()), chat.Text)));
            } else {
                // The old nick was not listed, so the new one is added rather than lost.
                UserList->addItem(ToQString(chat.Text));
            }
            break;
        }
        case msgChatAction:
            AddLogLine(u"* " + chat.Nick + u" " + chat.Text);
            break;
        default:
            // Another routed type (the channel notice) shows its number.
            AddLogLine(platform::Cp1252ToUtf16(std::to_string(type)));
            break;
    }
}

// ============================================================================
// Typing
// ============================================================================

void TZarvoNetChatWindow::InputKeyDown() {
    const std::u16string text = InputLine->GetText();
    // Cleared before any test, so the line empties even when the text is then dropped because the
    // channel is not joined.
    InputLine->SetText(u"");
    if (text.empty()) return;
    // Commands are handled before the Joined test and so work without a joined channel; /join
    // depends on that.
    if (text.front() == u'/') {
        RunCommand(text);
        return;
    }
    // The client shows its own lines only when the server sends them back.
    TZarvoNetGateway* gateway = NetGateway();
    if (gateway && Joined) gateway->SendLobbyText(msgChatText, ChannelText(Channel, text));
}

void TZarvoNetChatWindow::RunCommand(const std::u16string& text) {
    const std::optional<TChatCommand> command = ParseChatCommand(text);
    // Text that does not parse as a command is dropped silently and never sent as chat.
    if (!command) return;
    TZarvoNetGateway* gateway = NetGateway();
    if (command->Command == u"join") {
        const std::u16string name = WithoutChannelMark(command->Argument);
        if (name.empty()) return;
        // A channel that already has an open window is brought forward instead of getting a second
        // one, which would log every message twice.
        if (TZarvoNetChatWindow* window = FindChatWindow(name)) {
            ShowChatWindow(window);
            return;
        }
        // Nobody keeps this pointer: the constructor enters the window in Windows(), and closing
        // the window frees it.
        auto* window = new TZarvoNetChatWindow(nullptr);
        window->show();
        window->SetChannel(name);
    } else if (command->Command == u"me") {
        if (gateway) gateway->SendLobbyText(msgChatAction, ChannelText(Channel, command->Argument));
    } else if (command->Command == u"nick") {
        // Only the request is sent. The user lists change when the server reports the new name
        // through msgNick.
        if (gateway) gateway->SendLobbyText(msgNick, command->Argument);
    } else if (command->Command == u"part") {
        const std::u16string name = WithoutChannelMark(command->Argument);
        if (name.empty()) return;
        // Nothing is sent: the server still counts the player in the
        // channel. A window of its own is freed; the lobby window's own pane
        // is only hidden, goes on logging its channel and shows again when
        // the channel is joined once more.
        if (TZarvoNetChatWindow* window = FindChatWindow(name)) window->close();
    }
}

// ============================================================================
// Unit procedures
// ============================================================================

std::vector<TZarvoNetChatWindow*> OpenChatWindows() {
    // Returns a copy, so a window may be opened or destroyed while a caller walks the result
    // without upsetting the loop over the list.
    std::vector<TZarvoNetChatWindow*> open;
    for (TZarvoNetChatWindow* window : Windows())
        if (!window->closed_) open.push_back(window);
    return open;
}

TZarvoNetChatWindow* FindChatWindow(const std::u16string& channel, bool ignoreCase) {
    for (TZarvoNetChatWindow* window : OpenChatWindows()) {
        const bool same = ignoreCase ? platform::LowerAscii(window->Channel) == platform::LowerAscii(channel)
                                     : window->Channel == channel;
        if (same) return window;
    }
    return nullptr;
}

void DeliverLobbyMessage(std::span<const std::uint8_t> message) {
    const std::u16string channel = LobbyChannelOf(WideTextMessageText(MessageBytes(message)));
    for (TZarvoNetChatWindow* window : OpenChatWindows())
        if (window->Channel == channel) window->HandleChatMessage(message);
}

void DeliverConnected(bool connected) {
    for (TZarvoNetChatWindow* window : OpenChatWindows()) {
        if (connected) {
            // A window that was never given a channel has nothing to join.
            if (!window->Channel.empty()) window->JoinChannel();
        } else {
            // Without the connection the channel is no longer joined; the
            // next connection joins it again. The windows say nothing: the
            // channel dialog tells the player when the lobby is missing.
            window->Joined = false;
        }
    }
}

void ShowChatWindow(TZarvoNetChatWindow* window) {
    window->show();
    // A pane brings the lobby window that holds it.
    QWidget* top = window->window();
    top->show();
    top->raise();
    top->activateWindow();
}

void RouteLobbyMessage(TConnection*, std::span<const std::uint8_t> message) {
    message = MessageBytes(message);
    const std::uint32_t type = NetMessageType(message);
    TZarvoNetGateway* gateway = NetGateway();
    if (IsChannelMessageType(type)) {
        // The span is only borrowed from the caller, while the posted call runs later, so the
        // bytes are copied and the closure owns them.
        std::vector<std::uint8_t> bytes(message.begin(), message.end());
        PostToLobbyWindows([bytes = std::move(bytes)] { DeliverLobbyMessage(bytes); });
    } else if (type == static_cast<std::uint32_t>(msgServerGame)) {
        if (gateway) gateway->CallOnServerGame(message);
    } else if (type == static_cast<std::uint32_t>(msgQueryInfo)) {
        if (!gateway) return;
        const std::u16string info = gateway->InfoText();
        // An empty info text means there is nothing to report, and the query stays unanswered.
        if (!info.empty()) gateway->SendLobbyText(msgInfoReply, info);
    }
}

void RejoinChannels(bool connected) {
    PostToLobbyWindows([connected] { DeliverConnected(connected); });
}

void PostToLobbyWindows(std::function<void()> fn) {
    std::lock_guard guard(PostedLock());
    // Before StartLobbyPosting and after StopLobbyPosting the call is discarded without running,
    // so nobody may wait for its effect.
    if (!Posted()) return;
    Posted()->Calls.push_back(std::move(fn));
    Posted()->Wake.Set();
}

void StartLobbyPosting() {
    std::lock_guard guard(PostedLock());
    if (Posted()) return;
    auto posted = std::make_unique<TPostedCalls>();
    // A notifier belongs to the thread that creates it, so this has to run on the GUI thread for
    // RunPosted to run there too.
    posted->Notifier = std::make_unique<QSocketNotifier>(posted->Wake.fd(), QSocketNotifier::Read);
    QObject::connect(posted->Notifier.get(), &QSocketNotifier::activated, [] { RunPosted(); });
    // Stored only once the notifier is connected, so another thread never sees a half-built queue.
    Posted() = std::move(posted);
}

void StopLobbyPosting() {
    std::unique_ptr<TPostedCalls> posted;
    {
        std::lock_guard guard(PostedLock());
        // Under the lock the queue is only moved out; it is destroyed when the function returns,
        // after the lock is released. Calls still waiting are dropped without running.
        posted = std::move(Posted());
    }
}

void CloseAllChatWindows() {
    // Walks a copy because each destructor erases its window from Windows(). Embedded panes are
    // left for the widget that owns them to free.
    const std::vector<TZarvoNetChatWindow*> all = Windows();
    for (TZarvoNetChatWindow* window : all)
        if (!window->Embedded()) delete window;
}

}  // namespace zarvo

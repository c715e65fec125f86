// The client's main window on a display (xvfb-run): the units start as the
// program starts them, the window opens, the network thread's "joined"
// command starts the play field, which draws with a real GL context, pauses
// and resumes, and closing the window stops everything in order. The debug
// log (on, as "Debug.txt" exists in the program folder) is read at the end.
// Also the first start without a player name, the end of the program with
// the lobby open, and the lobby's channels against a loopback lobby server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/client_init.h"
#include "client/field/field.h"
#include "client/field/field_window.h"
#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/field/main_form.h"
#include "client/field/settings_form.h"
#include "client/field/tests/field_test_support.h"
#include "client/net/action_gateway_net.h"
#include "client/net/chat_window.h"
#include "client/net/game_messages.h"
#include "client/net/lobby_window.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/net_message.h"
#include "client/net/network_thread.h"
#include "client/net/tests/net_thread_peers.h"
#include "client/net/transport.h"
#include "client/world/field_view.h"
#include "client/world/root.h"
#include "client/world/startup_services.h"
#include "engine/qt/unicode_edit.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/testing/test_threads.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kLongWaitMs = 30000;

// A lobby server and a game host on loopback, and the client's network
// thread pointed at them (the program's own thread would use the protocol's
// fixed ports). The main window tells this thread the player's name.
struct TLoopbackLobby {
    DatagramPeer host;
    DatagramPeer lobby{kLoopback};
    TcpServer lobbyStream;
    std::unique_ptr<TNetworkThread> thread;
    // The client's stream, as the lobby server accepted it.
    int fd = -1;

    TLoopbackLobby() {
        TNetworkSettings s;
        s.LocalAddresses = {MakeIPv4Address(kLoopback, 0)};
        s.BroadcastAddress = "127.255.255.255";
        s.GameUDPPort = host.port;
        s.LobbyHost = "127.0.0.1";
        s.LobbyTCPPort = lobbyStream.port;
        s.LobbyUDPPort = lobby.port;
        s.LobbyListenPort = 0;
        s.StartDelayMs = 0;
        s.IdleTimeoutMs = 1000;
        thread = std::make_unique<TNetworkThread>(*NetGateway(), *FoundGames(), *NetActionGateway(), *ExitEvent,
                                                  ShutdownObject.get(), s);
        PlayerNameChanged = [this](const std::string& name) { thread->SetLocalPlayerName(name); };
    }
    // Ends the thread: the program's exit event, as the main window's close
    // sets it.
    ~TLoopbackLobby() {
        PlayerNameChanged = nullptr;
        ExitEvent->Set();
        thread.reset();
        if (fd >= 0) close(fd);
    }
    bool Start() { return thread->Start() && thread->Ready.Wait(kLongWaitMs); }

    // The next lobby datagram of that type, the GUI's events running while
    // it is awaited (the windows send from what the thread posts them).
    std::optional<Datagram> Await(std::uint32_t type) {
        std::optional<Datagram> got;
        RunEventsUntil(
            [&] {
                if (got) return true;
                std::optional<Datagram> d = lobby.Receive(10);
                if (d && d->Type() == type) got = d;
                return got.has_value();
            },
            kLongWaitMs);
        return got;
    }
    void Send(const Bytes& message) const {
        ASSERT_EQ(send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    }
};

// Whether the screen shows that window at that point: the X server is asked
// which top-level window lies there.
bool ShownAt(QWidget* window, QPoint point) {
    return window->windowHandle() && QGuiApplication::topLevelAt(point) == window->windowHandle();
}

QPoint CentreOf(QWidget* window) { return window->frameGeometry().center(); }

// Enter in a chat window's input line, as the player types it.
void TypeLine(TZarvoNetChatWindow* window, const std::u16string& text) {
    window->InputLine->SetText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window->InputLine, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(window->InputLine, &release);
}

class ClientGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a display (xvfb-run)";
        std::string pattern = (fs::temp_directory_path() / "clientgui_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        program = root / "program";
        fs::create_directories(program);
        fs::create_directories(root / "user");
        std::ofstream(program / "Debug.txt") << "";
        platform::SetProgramFolderForTests(program);
        if (const char* xdg = std::getenv("XDG_DATA_HOME")) savedXdg = xdg;
        setenv("XDG_DATA_HOME", (root / "user").c_str(), 1);
        // A named player: no settings dialog at start. (The name a window
        // of an earlier case read stays in the program's global.)
        PlayerName.clear();
        {
            platform::Settings settings;
            settings.WriteString("PlayerName", "Tester");
            settings.Flush();
        }
        InitClientUnits();
        started = true;
    }
    void TearDown() override {
        form.reset();
        lobbyServer.reset();
        if (started) FinalizeClientUnits();
        platform::SetProgramFolderForTests({});
        if (savedXdg.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        if (!root.empty()) fs::remove_all(root, ec);
    }

    std::string DebugText() const {
        std::ifstream in(program / "Debug.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root;
    fs::path program;
    std::string savedXdg;
    bool started = false;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TLoopbackLobby> lobbyServer;
};

TEST_F(ClientGuiTest, TheMainWindowRunsTheFieldAndClosesCleanly) {
    form = std::make_unique<TMainForm>();
    form->resize(640, 480);
    form->show();
    form->activateWindow();
    TField& field = *form->Field;

    // The network thread tells the main window it joined a game, and waits.
    std::intptr_t answer = -1;
    // Set only when the field never started: the network thread then gives
    // up its wait for the answer, so the join below cannot outlast the test.
    platform::Event giveUp{platform::EventReset::Manual};
    std::thread network([&] { answer = SendMainControl(mc_StartField, 0, &giveUp); });
    if (!RunEventsUntil([&] { return field.Started != 0; }, kLongWaitMs)) giveUp.Set();
    network.join();
    EXPECT_EQ(answer, 0);
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));
    // Another frame, after the first resize.
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));

    // The GL context is current on the field's window, which fills the
    // client area below the menu.
    EXPECT_EQ(field.DeviceContext, 1);
    QWidget* container = field.WindowContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->parentWidget(), form->centralWidget());
    EXPECT_EQ(container->geometry(), form->centralWidget()->rect());
    EXPECT_EQ(ViewportWidth, container->width());
    EXPECT_EQ(ViewportHeight, container->height());
    EXPECT_EQ(field.ViewedWorld.load(), Root->CurrentWorld);

    // The network thread pauses the field around a map change.
    platform::Event paused{platform::EventReset::Manual};
    // A pause that is not answered ends after the field's time-out.
    platform::testing::TTestThreads dispatcher;
    dispatcher.Start([&] {
        field.PauseField();
        paused.Set();
    });
    ASSERT_TRUE(field.WaitServingGui(paused, kLongWaitMs));
    ASSERT_TRUE(dispatcher.Join());
    EXPECT_EQ(field.PauseCount, 1);
    std::thread([&] { field.ResumeField(); }).join();
    field.FrameDrawnEvent.Reset();
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));

    // A resize of the main window reaches the field window.
    form->resize(700, 520);
    QCoreApplication::processEvents();
    field.FrameDrawnEvent.Reset();
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));
    ASSERT_TRUE(field.WaitServingGui(field.FrameDrawnEvent, kLongWaitMs));
    EXPECT_EQ(container->geometry(), form->centralWidget()->rect());

    form->close();
    EXPECT_FALSE(field.Started);
    EXPECT_EQ(field.WindowContainer(), nullptr);
    form.reset();
    FinalizeClientUnits();
    started = false;

    const std::string log = DebugText();
    for (const char* line : {"[Draw] ****Started", "[Draw] AllocateGLResources Complete", "[Draw] ***Ready",
                             "[Main] StopRenderingNow started", "[Main] MotionThread terminated.",
                             "[Main] AnimationThread terminated.", "[Main] RenderThread terminated.",
                             "[Msgs] Destroying window...", "[Draw] Device Context Released: 1",
                             "[Main] MsgThread terminated.", "[Main] WorkerThreads terminated gracefully"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    for (const char* line : {"Unable to", "Wait_TimeOut", "General Exception", "glErrorX", "Release Failed"})
        EXPECT_EQ(log.find(line), std::string::npos) << line << "\n" << log;
}

// ============================================================================
// First start, exit, and the lobby's channels
// ============================================================================

// No player name is stored: the settings dialog comes up in front of every
// window, the name typed there is taken, and only then does the lobby open
// and greet the lobby server, in its hello and its nick, with that name.
TEST_F(ClientGuiTest, AFirstStartAsksForTheNameInFrontAndTheLobbyGreetsWithIt) {
    {
        platform::Settings settings;
        settings.Remove("PlayerName");
        settings.Flush();
    }
    lobbyServer = std::make_unique<TLoopbackLobby>();
    ASSERT_TRUE(lobbyServer->Start());

    form = std::make_unique<TMainForm>();
    form->show();
    form->activateWindow();
    TSettingsForm* dialog = form->SettingsForm;
    // Runs inside the dialog's own loop, which also runs what the window
    // asked for at its creation.
    bool answered = false;
    bool dialogInFront = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (answered || QApplication::activeModalWidget() != dialog) return;
        if (!dialog->windowHandle() || !dialog->windowHandle()->isExposed()) return;
        if (QApplication::activeWindow() != dialog) {
            dialog->activateWindow();
            return;
        }
        answered = true;
        dialogInFront = ShownAt(dialog, CentreOf(dialog)) && ShownAt(dialog, dialog->frameGeometry().topLeft());
        // The keys go where the dialog puts them, then Enter takes its
        // default button.
        for (QChar c : QStringLiteral("Tess")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c.toUpper().unicode() - 'A'), Qt::NoModifier, c);
            QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &enter);
    });
    answer.start();
    ASSERT_TRUE(RunEventsUntil([&] { return answered && !dialog->isVisible(); }, kLongWaitMs));
    EXPECT_TRUE(dialogInFront) << "another window covers the settings dialog";
    EXPECT_EQ(PlayerName, "Tess");

    // The lobby follows the dialog, on screen.
    ASSERT_TRUE(RunEventsUntil(
        [] { return ZarvoNetForm() && ZarvoNetForm()->windowHandle() && ZarvoNetForm()->windowHandle()->isExposed(); },
        kLongWaitMs));
    EXPECT_TRUE(ShownAt(ZarvoNetForm(), CentreOf(ZarvoNetForm())));

    lobbyServer->fd = lobbyServer->lobbyStream.Accept(kLongWaitMs);
    ASSERT_GE(lobbyServer->fd, 0);
    std::optional<Datagram> hello = lobbyServer->Await(msgHelloLobby);
    ASSERT_TRUE(hello.has_value());
    EXPECT_EQ(ReadMessageText(hello->Message(), 24, kHelloNameChars), "Tess");
    std::optional<Datagram> nick = lobbyServer->Await(msgNick);
    ASSERT_TRUE(nick.has_value());
    EXPECT_EQ(WideTextMessageText(nick->Message()), u"Tess");
}

// The player leaves while the lobby and a chat channel are open, by File >
// Exit or by closing the window: the program's message loop ends, the lobby
// and the chat window close, and the window, destroyed as the program then
// destroys it, writes its settings.
TEST_F(ClientGuiTest, LeavingWithTheLobbyOpenEndsTheProgramAndWritesTheSettings) {
    struct Way {
        const char* name;
        void (*leave)(TMainForm&);
    };
    for (const Way& way : {Way{"File > Exit", [](TMainForm& f) { f.Exit1->trigger(); }},
                           Way{"closing the window", [](TMainForm& f) { f.close(); }}}) {
        SCOPED_TRACE(way.name);
        {
            platform::Settings settings;
            settings.Remove("ClientWidth");
            settings.Flush();
        }
        form = std::make_unique<TMainForm>();
        form->resize(620, 460);
        form->show();

        // In the program's own loop: the lobby opens as the window asked,
        // a channel is joined from "General", and the player leaves.
        TZarvoNetChatWindow* tavern = nullptr;
        QTimer play;
        play.setInterval(10);
        QObject::connect(&play, &QTimer::timeout, [&] {
            TZarvoNetForm* lobby = ZarvoNetForm();
            if (!lobby || !lobby->windowHandle() || !lobby->windowHandle()->isExposed()) return;
            if (!tavern) {
                TypeLine(lobby->ChatWindow, u"/join Tavern");
                tavern = FindChatWindow(u"Tavern");
                return;
            }
            play.stop();
            way.leave(*form);
        });
        play.start();
        // Only a loop that goes on after the window closed meets this.
        QTimer hung;
        hung.setSingleShot(true);
        QObject::connect(&hung, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        hung.start(kLongWaitMs);
        const int result = QApplication::exec();
        hung.stop();
        play.stop();

        EXPECT_EQ(result, 0) << "the program went on after its main window closed";
        ASSERT_NE(tavern, nullptr);
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(ZarvoNetForm()->isVisible());
        EXPECT_EQ(FindChatWindow(u"Tavern"), nullptr);
        form.reset();
        EXPECT_EQ(platform::Settings().ReadInteger("ClientWidth"), 620);
    }
}

// The lobby's channels against a lobby server that confirms the join and
// then goes away, and cannot be reached again: the chat windows write no
// text of their own about it. "/part General" closes the lobby's own pane,
// and joining "General" again from another window shows it again.
TEST_F(ClientGuiTest, TheChannelsFollowTheLobbyQuietlyAndPartClosesGeneral) {
    lobbyServer = std::make_unique<TLoopbackLobby>();
    ASSERT_TRUE(lobbyServer->Start());
    form = std::make_unique<TMainForm>();
    form->show();
    ASSERT_TRUE(RunEventsUntil([] { return ZarvoNetForm() && ZarvoNetForm()->isVisible(); }, kLongWaitMs));
    TZarvoNetForm* lobby = ZarvoNetForm();
    TZarvoNetChatWindow* general = lobby->ChatWindow;

    lobbyServer->fd = lobbyServer->lobbyStream.Accept(kLongWaitMs);
    ASSERT_GE(lobbyServer->fd, 0);
    ASSERT_TRUE(lobbyServer->Await(msgJoinChannel).has_value());
    lobbyServer->Send(BuildWideTextMessage(msgJoinChannel, 0, u"General\u0001Tester\u0002"));
    ASSERT_TRUE(RunEventsUntil([&] { return general->Joined; }, kLongWaitMs));
    const std::vector<std::u16string> joinedLog{u"You have joined channel #General as Tester"};
    EXPECT_EQ(general->LogLines(), joinedLog);

    // The windows' procedure, and a mark once the thread has handed them a
    // lost or failed connection; what it handed is delivered before a call
    // posted after it.
    platform::Event lost{platform::EventReset::Auto, false};
    NetGateway()->SetOnConnected([&](bool connected) {
        RejoinChannels(connected);
        if (!connected) lost.Set();
    });
    const auto deliverHanded = [] {
        bool delivered = false;
        PostToLobbyWindows([&] { delivered = true; });
        return RunEventsUntil([&] { return delivered; }, kLongWaitMs);
    };

    // The server closes the connection.
    close(lobbyServer->fd);
    lobbyServer->fd = -1;
    ASSERT_TRUE(lost.Wait(kLongWaitMs));
    ASSERT_TRUE(deliverHanded());
    EXPECT_FALSE(NetGateway()->HasLobbyLink());
    EXPECT_FALSE(general->Joined);
    EXPECT_EQ(general->LogLines(), joinedLog);

    // And cannot be reached when the refresh asks for it again.
    close(lobbyServer->lobbyStream.fd);
    lobbyServer->lobbyStream.fd = -1;
    lobby->bRefreshFoundGamesList->click();
    ASSERT_TRUE(lost.Wait(kLongWaitMs));
    ASSERT_TRUE(deliverHanded());
    EXPECT_FALSE(NetGateway()->Connected());
    EXPECT_EQ(general->LogLines(), joinedLog);
    NetGateway()->SetOnConnected(RejoinChannels);

    // Another channel, then "General" is parted and joined again from it.
    TypeLine(general, u"/join Tavern");
    TZarvoNetChatWindow* tavern = FindChatWindow(u"Tavern");
    ASSERT_NE(tavern, nullptr);
    TypeLine(general, u"/part #General");
    EXPECT_FALSE(general->isVisible());
    EXPECT_TRUE(lobby->isVisible());
    TypeLine(tavern, u"/join general");
    EXPECT_TRUE(general->isVisible());
    EXPECT_EQ(FindChatWindow(u"General"), general);
}

}  // namespace
}  // namespace zarvo::testing

// The lobby's windows driven through their handlers: the chat windows with
// their log, user list, typing and commands, the routing of lobby messages
// from the network thread, the lobby window with its games list, refresh
// and double click, the channel dialog, and what each of them sends on the
// lobby link (a link whose stream ends in a local socket pair).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/field/interface_hooks.h"
#include "client/net/chat_window.h"
#include "client/net/connection.h"
#include "client/net/lobby_messages.h"
#include "client/net/lobby_window.h"
#include "client/net/message_types.h"
#include "client/net/net_gateway.h"
#include "client/net/net_message.h"
#include "client/net/tests/event_pump.h"
#include "client/net/tests/net_test_support.h"
#include "engine/qt/unicode_edit.h"
#include "platform/ui_prompts.h"

namespace zarvo::testing {
namespace {

// Lets everything posted so far run.
void Drain() {
    // One pass is not enough when a handler itself posts more work, so the loop runs a few passes.
    // It does not wait for other threads: a test joins its thread first, so that the work is
    // already posted when this runs.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Takes the type as a signed number because the message tables below hold it that way, and casts
// it here once for the builder.
Bytes Lobby(std::int32_t type, std::u16string_view text) {
    return BuildWideTextMessage(static_cast<std::uint32_t>(type), 0, text);
}

// sendEvent runs the handlers before it returns and does not take ownership, so the events can
// live on the stack and a test can check the result on its next line. The widget needs no keyboard
// focus.
void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// ============================================================================
// Fixture
// ============================================================================

class LobbyWindowsTest : public ::testing::Test {
protected:
    // The gateway is set up before the windows and torn down after them. The two pointers are
    // borrowed for the length of a test; the fixture does not delete what they point to.
    void SetUp() override {
        InitNetGateway();
        InitLobbyWindows();
        gateway = NetGateway();
        games = FoundGames();
    }

    void TearDown() override {
        // The order matters: the windows go first, then the gateway lets go of the link, and only
        // then is the link destroyed. Resetting the link earlier would leave the gateway with a
        // dangling pointer.
        FinalizeLobbyWindows();
        if (gateway) gateway->SetLobbyLink(nullptr);
        link.reset();
        FinalizeNetGateway();
    }

    // A lobby link whose far end the test reads.
    void ConnectLobby() {
        // The stream is attached before the gateway learns of the link, so whatever is sent from
        // then on has a socket to go to. The fixture keeps ownership and the gateway gets a plain
        // pointer.
        link = std::make_unique<TSenderSock>();
        link->AttachStreamSocket(pair.TakeLinkEnd());
        gateway->SetLobbyLink(link.get());
    }

    // What the windows sent on the lobby link since the last call.
    std::vector<Bytes> Sent() {
        if (!link) return {};
        // Flushing moves what the link has queued into the socket; without it the peer's end could
        // still be empty when it is read.
        link->FlushTCP();
        pending_ = Concat({pending_, DrainSocket(pair.peer)});
        // The split gets a copy because pending_ is also where it stores the rest. A message that
        // has arrived only in part stays there and is completed by a later call.
        return SplitMessages(Bytes(pending_), &pending_);
    }

    // The sent messages as (type, text).
    std::vector<std::pair<std::uint32_t, std::u16string>> SentTexts() {
        // Reads through Sent(), so both share one stream: a message returned by either call is not
        // returned again by the other.
        std::vector<std::pair<std::uint32_t, std::u16string>> out;
        for (const Bytes& m : Sent()) out.emplace_back(NetMessageType(m), WideTextMessageText(m));
        return out;
    }

    static std::vector<std::u16string> Lines(const TZarvoNetChatWindow& w) { return w.LogLines(); }

    TZarvoNetGateway* gateway = nullptr;
    TFoundGameList* games = nullptr;
    StreamPair pair;
    std::unique_ptr<TSenderSock> link;
    platform::ScriptedUiPrompts prompts;
    // Declared after prompts because it is built on that object; members are destroyed in reverse
    // order, so the scope ends while the prompts still exist.
    platform::ScopedPrompts scopedPrompts{prompts};

private:
    // Bytes read from the peer that do not yet make a whole message.
    Bytes pending_;
};

using SentList = std::vector<std::pair<std::uint32_t, std::u16string>>;

// ============================================================================
// Chat window: received messages
// ============================================================================

TEST_F(LobbyWindowsTest, EachChannelMessageWritesItsLogLine) {
    // One received message and the log line it must produce; the text is what follows the type,
    // with its separator characters in place.
    struct Case {
        std::int32_t type;
        std::u16string text;
        std::u16string line;
    };
    TZarvoNetChatWindow window;
    window.SetChannel(u"Games");
    for (const Case& c : {
             // The text is the channel, U+0001, the nick, U+0002 and then the words, so "Games",
             // "Zoë" and "hello 世界" become "<Zoë> hello 世界". The join case names the channel
             // "games", yet its line says "#Games": the spelling comes from the window, and the
             // case of the letters does not keep the message out.
             Case{msgChatText, u"Games\u0001Zo\u00eb\u0002hello \u4e16\u754c", u"<Zo\u00eb> hello \u4e16\u754c"},
             Case{msgChatAction, u"Games\u0001Ann\u0002waves", u"* Ann waves"},
             Case{msgJoinChannel, u"games\u0001Tess\u0002", u"You have joined channel #Games as Tess"},
             Case{msgChannelNotice, u"Games\u0001Topic: dice", u"3004"},
             Case{msgJoinPart, u"Games\u0001Bob\u0002Bob has joined", u"Bob has joined"},
             Case{msgNick, u"Games\u0001Bob\u0002Robert", u"*** Bob is now known as Robert"},
         }) {
        // HandleChatMessage is called directly on the window, so the line is in the log on return
        // and no event loop has to run.
        window.HandleChatMessage(Lobby(c.type, c.text));
        ASSERT_FALSE(Lines(window).empty());
        EXPECT_EQ(Lines(window).back(), c.line) << c.type;
    }
    // Set by the join message in the table above, the one that also wrote "You have joined".
    EXPECT_TRUE(window.Joined);
    // A long chat line is cut to 255 characters.
    window.HandleChatMessage(Lobby(msgChatText, u"Games\u0001Ann\u0002" + std::u16string(600, u'x')));
    // The limit holds for the whole line, nick included: "<Ann> " and 600 letters would make 606
    // characters, and 255 remain.
    EXPECT_EQ(Lines(window).back().size(), kChatLineChars);
}

TEST_F(LobbyWindowsTest, TheUserListFollowsNamesJoinsPartsAndNicks) {
    TZarvoNetChatWindow window;
    window.SetChannel(u"Games");
    const auto users = [&] { return window.Users(); };

    // Replaced and sorted once; text after the last mark is not a name.
    window.HandleChatMessage(Lobby(msgNamesList, u"Games\u0001Zed\u0001@Ann\u0001Bob\u0001Carl"));
    // "Carl" has no U+0001 after it and is dropped. The prefix takes part in the sorting, and "@"
    // comes before the letters, so "@Ann" leads.
    EXPECT_EQ(users(), (std::vector<std::u16string>{u"@Ann", u"Bob", u"Zed"}));
    window.HandleChatMessage(Lobby(msgNamesList, u"Games\u0001Eve\u0001Dan"));
    // Nothing of the earlier list survives, and "Dan" is dropped for the missing mark just as
    // "Carl" was.
    EXPECT_EQ(users(), std::vector<std::u16string>{u"Eve"});

    window.HandleChatMessage(Lobby(msgNamesList, u"Games\u0001Cy\u0001@Ann\u0001+Bob\u0001"));
    // By character code "+" is 0x2B, "@" is 0x40 and "C" is 0x43, which gives this order although
    // Ann comes before Bob by name.
    EXPECT_EQ(users(), (std::vector<std::u16string>{u"+Bob", u"@Ann", u"Cy"}));
    // One message and the complete list expected after it.
    struct Step {
        std::int32_t type;
        std::u16string text;
        std::vector<std::u16string> users;
    };
    // The steps build on each other: each starts from the list the one before it left. Joining and
    // leaving share one message type and one layout, so the words after U+0002 decide whether the
    // nick is added or removed.
    for (const Step& s : {
             // Joins are added at the end, once.
             Step{msgJoinPart, u"Games\u0001Dee\u0002Dee has joined", {u"+Bob", u"@Ann", u"Cy", u"Dee"}},
             Step{msgJoinPart, u"Games\u0001Dee\u0002Dee joined again", {u"+Bob", u"@Ann", u"Cy", u"Dee"}},
             // A prefixed user is found by the bare nick.
             Step{msgJoinPart, u"Games\u0001Ann\u0002Ann has joined", {u"+Bob", u"@Ann", u"Cy", u"Dee"}},
             Step{msgJoinPart, u"Games\u0001Bob\u0002Bob has left", {u"@Ann", u"Cy", u"Dee"}},
             Step{msgJoinPart, u"Games\u0001Eve\u0002Eve has left", {u"@Ann", u"Cy", u"Dee"}},
             // A rename keeps the prefix; an unknown nick is added bare.
             Step{msgNick, u"Games\u0001Ann\u0002Anna", {u"@Anna", u"Cy", u"Dee"}},
             Step{msgNick, u"Games\u0001Cy\u0002Cyrus", {u"@Anna", u"Cyrus", u"Dee"}},
             Step{msgNick, u"Games\u0001Ghost\u0002Spirit", {u"@Anna", u"Cyrus", u"Dee", u"Spirit"}},
         }) {
        window.HandleChatMessage(Lobby(s.type, s.text));
        EXPECT_EQ(users(), s.users) << "message type " << s.type;
    }
    // The prefix is ignored on both sides of the comparison: "Anna" and "@Anna" both find the
    // entry "@Anna". A nick that is not in the list gives -1.
    EXPECT_EQ(window.UserIndex(u"Anna"), 0);
    EXPECT_EQ(window.UserIndex(u"@Anna"), 0);
    EXPECT_EQ(window.UserIndex(u"Nobody"), -1);
}

TEST_F(LobbyWindowsTest, HostileLobbyBytesChangeNothingButTheLog) {
    TZarvoNetChatWindow window;
    window.SetChannel(u"Games");
    // Gives the window a known user, so that a list that was emptied, replaced or extended by the
    // bad messages would show.
    window.HandleChatMessage(Lobby(msgNamesList, u"Games\u0001Ann\u0001"));
    Bytes oddLength = Lobby(msgChatText, u"Games\u0001Ann\u0002hi");
    // One byte more leaves half a UTF-16 unit at the end of the text.
    oddLength.push_back('!');
    Bytes lying = Lobby(msgChatText, u"Games\u0001Ann\u0002hi");
    // The buffer keeps its length while byte 8 changes, so the header no longer fits the bytes
    // that follow.
    lying[8] = 0xFF;
    Bytes noEnd = Lobby(msgChatText, u"");
    // Cuts the message to 16 bytes and writes the same 16 into byte 8, so that header and buffer
    // agree and the text itself is what lacks its end.
    noEnd.resize(16);
    noEnd[8] = 16;
    // Without U+0002 there is no border between nick and words. The words say "has joined", so a
    // window that took them for a nick would gain a user.
    const Bytes noNick = Lobby(msgJoinPart, u"Games\u0001has joined");
    for (const Bytes& m : {Bytes{}, Bytes(11, 0), oddLength, lying, noEnd, noNick})
        window.HandleChatMessage(m);
    // Ann alone remains: no message removed her and none added an entry.
    EXPECT_EQ(window.Users(), std::vector<std::u16string>{u"Ann"});
}

// ============================================================================
// Routing from the network thread
// ============================================================================

TEST_F(LobbyWindowsTest, MessagesReachTheWindowsOfExactlyTheirChannel) {
    // The windows differ in channel case and in having a parent. Two of them share "Games", so one
    // message has to reach both.
    auto* games1 = new TZarvoNetChatWindow(nullptr);
    games1->SetChannel(u"Games");
    auto* lower = new TZarvoNetChatWindow(nullptr);
    lower->SetChannel(u"games");
    QWidget owner;
    auto* pane = new TZarvoNetChatWindow(&owner);
    pane->SetChannel(u"Games");

    // The messages enter on another thread, as they do from the network thread, and reach the
    // windows through this thread's event loop. "Nobody" has no window, and the hello is no chat
    // message although it carries a channel's name.
    std::thread network([&] {
        for (const Bytes& m :
             {Lobby(msgChatText, u"Games\u0001Ann\u0002one"), Lobby(msgChatText, u"Nobody\u0001Ann\u0002x"),
              Lobby(msgChatAction, u"games\u0001Ann\u0002two"), Lobby(msgHelloLobby, u"Games")})
            gateway->CallOnLobbyMessage(nullptr, m);
    });
    network.join();
    // "two" is sent after "one" and after the line for "Nobody", so its arrival marks that those
    // were handed over. The hello comes last, and the drain gives it the chance to do harm before
    // the logs are compared.
    ASSERT_TRUE(PumpUntil([&] { return !Lines(*lower).empty(); }));
    Drain();
    // Routing tells "Games" from "games", although FindChatWindow treats them as the same channel.
    EXPECT_EQ(Lines(*games1), std::vector<std::u16string>{u"<Ann> one"});
    EXPECT_EQ(Lines(*pane), std::vector<std::u16string>{u"<Ann> one"});
    EXPECT_EQ(Lines(*lower), std::vector<std::u16string>{u"* Ann two"});
}

TEST_F(LobbyWindowsTest, TheInfoQueryIsAnsweredOnlyWithAnInfoText) {
    ConnectLobby();
    // The call comes from the test's own thread with the link the query arrived on, so an answer
    // would already be queued there when Sent() looks.
    gateway->CallOnLobbyMessage(link.get(), Lobby(msgQueryInfo, u"who?"));
    EXPECT_TRUE(Sent().empty());
    gateway->SetInfoText(u"Zarvo \u00e9dition");
    gateway->CallOnLobbyMessage(link.get(), Lobby(msgQueryInfo, u"who?"));
    EXPECT_EQ(SentTexts(), (SentList{{msgInfoReply, u"Zarvo \u00e9dition"}}));
}

TEST_F(LobbyWindowsTest, AListedGameFromTheLobbyJoinsTheGamesList) {
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    std::thread network([&] {
        gateway->CallOnLobbyMessage(nullptr, BuildServerGameMessage(u"Keep \u00e9", "10.1.2.3"));
        Bytes cut = BuildServerGameMessage(u"Broken", "");
        gateway->CallOnLobbyMessage(nullptr, cut);
    });
    network.join();
    ASSERT_TRUE(PumpUntil([&] { return form->lbFoundGames->count() == 1; }));
    ASSERT_EQ(games->Count(), 1);
    // A game listed by the lobby has 0 here and keeps its address in AddressText; the list shows
    // its name. A LAN game has 1, keeps its address in IPText and is shown by it.
    EXPECT_EQ(games->Get(0)->FoundOnLAN, 0);
    EXPECT_EQ(games->Get(0)->AddressText, "10.1.2.3");
    EXPECT_EQ(form->GameTexts(), std::vector<std::u16string>{u"Keep \u00e9"});
}

// ============================================================================
// Chat window: typing and commands
// ============================================================================

TEST_F(LobbyWindowsTest, ChatLinesAreSentOnlyOnceTheChannelIsJoined) {
    ConnectLobby();
    TZarvoNetChatWindow window;
    window.SetChannel(u"Games");
    // SetChannel itself sends the join when a link is there; the window does not count as joined
    // until the server answers.
    EXPECT_EQ(SentTexts(), (SentList{{msgJoinChannel, u"Games"}}));

    window.InputLine->SetText(u"too early");
    window.InputKeyDown();
    // The line is dropped rather than kept for later, and the input is cleared all the same.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(window.InputLine->GetText().empty());

    // The server's answer opens the channel for typing and writes the one log line counted further
    // down.
    window.HandleChatMessage(Lobby(msgJoinChannel, u"Games\u0001Tess\u0002"));
    // Enter in the input line.
    window.InputLine->SetText(u"h\u00e9llo \u4e16\u754c");
    PressKey(window.InputLine, Qt::Key_Return);
    // An outgoing line holds channel and text without a nick, unlike a received one, where the
    // nick stands between the two.
    EXPECT_EQ(SentTexts(), (SentList{{msgChatText, u"Games\u0001h\u00e9llo \u4e16\u754c"}}));
    EXPECT_TRUE(window.InputLine->GetText().empty());
    // The own line shows only when the server sends it back.
    EXPECT_EQ(Lines(window).size(), 1u);
    // An empty line sends nothing.
    PressKey(window.InputLine, Qt::Key_Return);
    EXPECT_TRUE(Sent().empty());

    // Without a lobby link nothing is sent, and nothing breaks.
    gateway->SetLobbyLink(nullptr);
    window.InputLine->SetText(u"lost");
    window.InputKeyDown();
    // Sent() reads the fixture's link, which still exists although the gateway has let go of it,
    // so a line sent there regardless would be seen.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(LobbyWindowsTest, CommandsJoinActRenameAndPart) {
    ConnectLobby();
    TZarvoNetChatWindow window;
    window.SetChannel(u"General");
    // Throws away the join that SetChannel has just sent, so the comparisons below start from
    // nothing.
    Sent();

    // Takes the same way as a typed line, through the input box and its key handler.
    const auto type = [&](std::u16string text) {
        window.InputLine->SetText(text);
        window.InputKeyDown();
    };
    // The "#" is not part of the channel's name: the window, its title and the join message all
    // say "Games".
    type(u"/join #Games");
    TZarvoNetChatWindow* games1 = FindChatWindow(u"Games");
    ASSERT_NE(games1, nullptr);
    EXPECT_FALSE(games1->Embedded());
    EXPECT_TRUE(games1->isVisible());
    EXPECT_EQ(games1->windowTitle(), QStringLiteral("Games"));
    EXPECT_EQ(SentTexts(), (SentList{{msgJoinChannel, u"Games"}}));
    // The same channel in other letter case: the window is shown again.
    type(u"/join games");
    // The count is the window typed into and "Games"; a lookup that minded letter case would have
    // made it three.
    EXPECT_EQ(OpenChatWindows().size(), 2u);
    EXPECT_TRUE(Sent().empty());

    // No join answer was delivered to this window, so commands are not held back by Joined as
    // plain chat lines are.
    type(u"/me waves");
    type(u"/nick Zo\u00eb");
    type(u"/ME  grins  ");
    // "/nick" sends the new name without a channel. "/ME  grins  " shows that the command ignores
    // letter case and that the blanks around its argument are removed.
    EXPECT_EQ(SentTexts(), (SentList{{msgChatAction, u"General\u0001waves"},
                                 {msgNick, u"Zo\u00eb"},
                                 {msgChatAction, u"General\u0001grins"}}));
    // Unknown commands and commands without a blank do nothing.
    type(u"/dance now");
    // Without a channel name it does not fall back to the window it was typed in.
    type(u"/part");
    type(u"/me");
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(FindChatWindow(u"Games"), nullptr);

    // /part closes the window of the named channel and sends nothing.
    type(u"/part #games");
    // The lookup fails right after the command, without the event loop running in between, so a
    // closed window leaves the open ones at once.
    EXPECT_EQ(FindChatWindow(u"Games"), nullptr);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(OpenChatWindows().size(), 1u);

    // Without a lobby link, /me and /nick send nothing; /join only opens.
    gateway->SetLobbyLink(nullptr);
    type(u"/me waves");
    type(u"/nick Zed");
    type(u"/join Quiet");
    // The window opens with no link to join on; the connected notice is what makes such a window
    // join later, as the next test shows.
    EXPECT_NE(FindChatWindow(u"Quiet"), nullptr);
    gateway->SetLobbyLink(link.get());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(LobbyWindowsTest, WindowsOpenedBeforeTheConnectionJoinWhenItComesUp) {
    TZarvoNetChatWindow window;
    window.InputLine->SetText(u"/join Early");
    window.InputKeyDown();
    TZarvoNetChatWindow* early = FindChatWindow(u"Early");
    ASSERT_NE(early, nullptr);

    ConnectLobby();
    // Called on another thread and joined at once, so the notice is posted before the drain
    // delivers it to the windows here.
    std::thread([&] { gateway->SetConnected(true); }).join();
    Drain();
    SentList sent = SentTexts();
    const auto joinEarly = std::make_pair(std::uint32_t(msgJoinChannel), std::u16string(u"Early"));
    // Searches for the one join instead of comparing the whole list, so other messages and their
    // order do not matter.
    EXPECT_NE(std::find(sent.begin(), sent.end(), joinEarly), sent.end());

    // Losing the connection: no window counts its channel as joined, and
    // none writes anything about it (only the channel dialog tells).
    early->HandleChatMessage(Lobby(msgJoinChannel, u"Early\u0001Tess\u0002"));
    std::thread([&] { gateway->SetConnected(false); }).join();
    Drain();
    // The only line is the one from the join two steps earlier; the loss added nothing to it.
    EXPECT_EQ(Lines(*early), std::vector<std::u16string>{u"You have joined channel #Early as Tess"});
    EXPECT_TRUE(Lines(window).empty());
    EXPECT_FALSE(early->Joined);
}

// ============================================================================
// Lobby window
// ============================================================================

TEST_F(LobbyWindowsTest, TheLobbyWindowAsksForTheServerAndJoinsGeneral) {
    ConnectLobby();
    // Checked before the window is shown, so that the event found set below can come only from
    // showing it.
    EXPECT_FALSE(gateway->ConnectServerEvent.IsSet());
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zarvo-Net"));
    EXPECT_EQ(form->size(), QSize(534, 420));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Searching for games..."));
    // Set although a link is already there; the refresh button, by contrast, asks for a connection
    // only when there is none.
    EXPECT_TRUE(gateway->ConnectServerEvent.IsSet());
    ASSERT_NE(form->ChatWindow, nullptr);
    EXPECT_TRUE(form->ChatWindow->Embedded());
    EXPECT_EQ(form->ChatWindow->Channel, u"General");
    EXPECT_EQ(FindChatWindow(u"general"), form->ChatWindow);
    EXPECT_EQ(SentTexts(), (SentList{{msgJoinChannel, u"General"}}));

    // Shown again while open: the same window, no second join.
    ShowLobbyWindow(nullptr);
    EXPECT_EQ(ZarvoNetForm(), form);
    EXPECT_TRUE(Sent().empty());

    // Closing and reopening joins "General" again.
    form->ChatWindow->Joined = true;
    // Closing hides the form and keeps the object, which is why the pointer stays usable. It also
    // clears ChannelSet and Joined, and so the next showing joins again instead of taking the
    // channel for open.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->ChatWindow->ChannelSet);
    EXPECT_FALSE(form->ChatWindow->Joined);
    ShowLobbyWindow(nullptr);
    EXPECT_EQ(ZarvoNetForm(), form);
    EXPECT_EQ(SentTexts(), (SentList{{msgJoinChannel, u"General"}}));
}

TEST_F(LobbyWindowsTest, PartClosesTheLobbysOwnPaneWhichJoiningShowsAgain) {
    ConnectLobby();
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    TZarvoNetChatWindow* general = form->ChatWindow;
    auto* tavern = new TZarvoNetChatWindow(nullptr);
    tavern->show();
    tavern->SetChannel(u"Tavern");
    Sent();

    // Parted: the pane closes inside the lobby window, nothing is sent, and
    // the pane still logs its channel (the server still counts the player
    // in it).
    general->RunCommand(u"/part #General");
    // The form is still visible at this point, so it is the pane itself that was closed and not
    // its parent that hides it.
    EXPECT_FALSE(general->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Sent().empty());
    // Delivered directly on this thread, so the log can be read on the next line without pumping
    // events.
    DeliverLobbyMessage(Lobby(msgChatText, u"General\u0001Ann\u0002still here"));
    EXPECT_EQ(Lines(*general), std::vector<std::u16string>{u"<Ann> still here"});

    // Joined again from another window: the pane shows, the lobby window
    // with it, and the channel is not joined a second time.
    form->hide();
    tavern->RunCommand(u"/join general");
    // Qt reports a child as visible only while its parents are, so the hidden form has to come
    // back for this to hold.
    EXPECT_TRUE(general->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(FindChatWindow(u"General"), general);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(LobbyWindowsTest, TheGamesListIsSortedAndADoubleClickJoinsTheGameOnThatLine) {
    TFoundGame lan;
    lan.FoundOnLAN = 1;
    lan.IPText = "192.168.1.9";
    TFoundGame listed;
    listed.Name = u"alpha Keep";
    listed.AddressText = "10.0.0.1";
    TFoundGame other;
    other.FoundOnLAN = 1;
    other.IPText = "192.168.1.10";
    games->Add(lan);
    games->Add(listed);
    games->Add(other);

    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    // The main window's command also refreshes the list.
    RefreshLobbyGamesList();
    EXPECT_EQ(form->GameTexts(), (std::vector<std::u16string>{u"192.168.1.10", u"192.168.1.9", u"alpha Keep"}));

    // Each line joins the game it shows, wherever that stands in the list
    // of found games.
    for (auto [row, index] : {std::pair{0, 2}, {1, 0}, {2, 1}}) {
        ShowLobbyWindow(nullptr);
        form->lbFoundGames->setCurrentRow(row);
        // Cleared in each round, or the event set by the round before would satisfy the check.
        gateway->ConnectLANGameEvent.Reset();
        form->lbFoundGamesDblClick();
        EXPECT_EQ(gateway->ChosenGame(), index) << "row " << row;
        EXPECT_TRUE(gateway->ConnectLANGameEvent.IsSet());
        EXPECT_FALSE(form->isVisible());
    }

    // Nothing selected: nothing chosen.
    ShowLobbyWindow(nullptr);
    // Row -1 leaves the list box without a current line.
    form->lbFoundGames->setCurrentRow(-1);
    gateway->ConnectLANGameEvent.Reset();
    form->lbFoundGamesDblClick();
    EXPECT_FALSE(gateway->ConnectLANGameEvent.IsSet());
}

TEST_F(LobbyWindowsTest, AGameStillShownAfterTheListWasEmptiedIsNotJoined) {
    TFoundGame lan;
    lan.FoundOnLAN = 1;
    lan.IPText = "192.168.1.9";
    games->Add(lan);
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    ASSERT_EQ(form->lbFoundGames->count(), 1);
    // The network thread's refresh has not arrived yet.
    games->Clear();
    form->lbFoundGames->setCurrentRow(0);
    form->lbFoundGamesDblClick();
    // -1 means that no game is chosen; the stale line's old index must not get through.
    EXPECT_EQ(gateway->ChosenGame(), -1);
}

TEST_F(LobbyWindowsTest, RefreshEmptiesTheGamesDiscoversAndAsksTheLobby) {
    TFoundGame lan;
    lan.FoundOnLAN = 1;
    lan.IPText = "192.168.1.9";
    games->Add(lan);
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    // Both events are cleared after the window is shown, since showing it sets the connection
    // event, and only the click may account for what is checked next.
    gateway->DiscoverEvent.Reset();
    gateway->ConnectServerEvent.Reset();

    // Without a lobby link the refresh asks for the connection again.
    form->bRefreshFoundGamesList->click();
    // The list box and the games behind it are empty as soon as the click returns, before any
    // answer can fill them again.
    EXPECT_EQ(form->lbFoundGames->count(), 0);
    EXPECT_EQ(games->Count(), 0);
    EXPECT_TRUE(gateway->DiscoverEvent.IsSet());
    EXPECT_TRUE(gateway->ConnectServerEvent.IsSet());

    ConnectLobby();
    gateway->ConnectServerEvent.Reset();
    form->bRefreshFoundGamesList->click();
    // With a link the same button asks the server for its games over that link and leaves the
    // connection event alone.
    EXPECT_EQ(SentTexts(), (SentList{{msgRequestGameList, u""}}));
    EXPECT_FALSE(gateway->ConnectServerEvent.IsSet());
}

TEST_F(LobbyWindowsTest, GamesListRowsAreDarkRedAndDarkGreenInTurn) {
    // Three rows, so that the third shows the colours starting over: red, green, red.
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        TFoundGame lan;
        lan.FoundOnLAN = 1;
        lan.IPText = ip;
        games->Add(lan);
    }
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    Drain();
    QListWidget* list = form->lbFoundGames;
    // The viewport is grabbed and not the whole widget, because visualItemRect gives viewport
    // coordinates; with the frame included the points would be shifted.
    const QImage image = list->viewport()->grab().toImage();
    for (int row = 0; row < 3; ++row) {
        const QRect r = list->visualItemRect(list->item(row));
        EXPECT_EQ(r.height(), 16);
        const QColor want = row % 2 == 0 ? QColor(0x44, 0, 0) : QColor(0, 0x33, 0);
        // A point at the far right of the row holds no text.
        const QPoint at(r.right() - 2, r.top() + r.height() / 2);
        // The image is in device pixels and the point in logical ones, so on a scaled screen it
        // has to be multiplied to hit the same spot.
        EXPECT_EQ(image.pixelColor(at * image.devicePixelRatio()), want) << row;
    }
}

// ============================================================================
// Channel dialog
// ============================================================================

class JoinChannelDialogTest : public LobbyWindowsTest {
protected:
    // Answers the dialog once it is shown: types the text, then presses
    // the key in the channel box.
    void AnswerDialog(std::u16string text, int key) {
        // Has to be called before the dialog opens: the timer fires from the event loop that runs
        // while the dialog is up. Text and key are captured by value because this function has
        // returned by then.
        QTimer::singleShot(0, [text, key] {
            TJoinChannelForm* dialog = JoinChannelForm();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Join Channel"));
            EXPECT_TRUE(dialog->edtChannel->GetText().empty());
            dialog->edtChannel->SetText(text);
            PressKey(dialog->edtChannel, key);
        });
    }

    std::vector<QString> Messages() const {
        // The texts of the message prompts asked since the last ClearAsked, in the order they
        // came.
        std::vector<QString> texts;
        for (const auto& asked : prompts.AskedOf(platform::ScriptedUiPrompts::Kind::Message))
            texts.push_back(asked.Text);
        return texts;
    }
};

TEST_F(JoinChannelDialogTest, WithoutTheLobbyTheDialogRefuses) {
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    // Neither flag is enough alone: a ready network without a connection and a connection without
    // a ready network are both refused.
    for (auto [ready, connected] : {std::pair{false, false}, {true, false}, {false, true}}) {
        gateway->SetNetworkReady(ready);
        gateway->SetConnected(connected);
        form->bJoinChannelClick();
    }
    // The prompts are not cleared between rounds, so there is one message for each pair.
    EXPECT_EQ(Messages(), std::vector<QString>(3, QStringLiteral("Error: ZarvoNet not found")));
    EXPECT_EQ(prompts.AskedPrompts().front().Icon, platform::PromptIcon::Error);
    // The refusal comes before the dialog is created, not after it was shown.
    EXPECT_EQ(JoinChannelForm(), nullptr);
}

TEST_F(JoinChannelDialogTest, TheDialogOpensAChannelOrShowsItsWindow) {
    ConnectLobby();
    ShowLobbyWindow(nullptr);
    TZarvoNetForm* form = ZarvoNetForm();
    gateway->SetNetworkReady(true);
    gateway->SetConnected(true);
    Drain();
    // Showing the window and reporting the connection can both send joins for "General"; they are
    // dropped here so that each case sees its own messages.
    Sent();

    // What is typed, the key that ends the dialog, and the prompts, sent messages and number of
    // open windows expected afterwards.
    struct Case {
        std::u16string typed;
        int key;
        std::vector<QString> messages;
        SentList sent;
        std::size_t windows;
    };
    const std::vector<QString> none;
    // The cases share their windows: "General" and "Games" make 2 after the first, and "Tavern é"
    // makes 3 at the end. Blanks around a name are removed, and a name of blanks opens nothing and
    // brings no message. "#Games" is refused here although "/join" accepts the "#".
    for (const Case& c : {
             Case{u"  Games ", Qt::Key_Return, none, {{msgJoinChannel, u"Games"}}, 2},
             // The same channel: its window is brought to the front.
             Case{u"GAMES", Qt::Key_Return, none, {}, 2},
             Case{u"#Games", Qt::Key_Return, {QStringLiteral("Invalid channel name")}, {}, 2},
             Case{u"   ", Qt::Key_Return, none, {}, 2},
             Case{u"Dice", Qt::Key_Escape, none, {}, 2},
             Case{u"Tavern \u00e9", Qt::Key_Return, none, {{msgJoinChannel, u"Tavern \u00e9"}}, 3},
         }) {
        prompts.ClearAsked();
        // Sets up the answer first, since the click below does not return until the dialog has
        // been closed.
        AnswerDialog(c.typed, c.key);
        form->bJoinChannelClick();
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(SentTexts(), c.sent);
        EXPECT_EQ(OpenChatWindows().size(), c.windows);
    }
    EXPECT_TRUE(FindChatWindow(u"Games")->isVisible());
}

}  // namespace
}  // namespace zarvo::testing

// The field window's input as window messages, the main window's commands
// (wm_MainControl) and the menu shortcuts typed in the field window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <thread>
#include <vector>

#include "client/field/field_input.h"
#include "client/field/main_control.h"
#include "client/field/tests/field_test_support.h"
#include "client/world/startup_services.h"

namespace zarvo::testing {
namespace {

// ============================================================================
// Virtual keys
// ============================================================================

TEST(VirtualKeys, QtKeysMapToTheVirtualKeysOfAPcKeyboard) {
    // The keypad flag is needed because Qt gives a key the same code wherever it sits: Key_9 is
    // '9' in the main block and VK_NUMPAD9 on the keypad, and Key_Plus is VK_OEM_PLUS or VK_ADD.
    struct Case {
        int key;
        bool keypad;
        int vk;
    };
    for (auto [key, keypad, vk] : {
             // Only the first entry names Case, because the list's element type is deduced from
             // it. A symbol typed with Shift maps back to the key it is printed on, so
             // Key_Asterisk off the keypad gives '8' and Key_Exclam gives '1'. A key with no
             // counterpart gives 0.
             Case{Qt::Key_A, false, 'A'},           {Qt::Key_Z, false, 'Z'},
             {Qt::Key_0, false, '0'},               {Qt::Key_9, false, '9'},
             {Qt::Key_9, true, VK_NUMPAD9},         {Qt::Key_3, true, VK_NUMPAD0 + 3},
             {Qt::Key_PageUp, false, VK_PRIOR},     {Qt::Key_PageDown, true, VK_NEXT},
             {Qt::Key_Left, false, VK_LEFT},        {Qt::Key_Down, false, VK_DOWN},
             {Qt::Key_Plus, true, VK_ADD},          {Qt::Key_Minus, true, VK_SUBTRACT},
             {Qt::Key_Plus, false, VK_OEM_PLUS},    {Qt::Key_Equal, false, VK_OEM_PLUS},
             {Qt::Key_Minus, false, VK_OEM_MINUS},  {Qt::Key_Underscore, false, VK_OEM_MINUS},
             {Qt::Key_Asterisk, false, '8'},        {Qt::Key_Asterisk, true, VK_MULTIPLY},
             {Qt::Key_Exclam, false, '1'},          {Qt::Key_Delete, false, VK_DELETE},
             {Qt::Key_Insert, false, VK_INSERT},    {Qt::Key_Escape, false, VK_ESCAPE},
             {Qt::Key_Return, false, VK_RETURN},    {Qt::Key_Enter, true, VK_RETURN},
             {Qt::Key_F4, false, VK_F1 + 3},        {Qt::Key_Control, false, VK_CONTROL},
             {Qt::Key_Shift, false, VK_SHIFT},      {Qt::Key_Alt, false, VK_MENU},
             {Qt::Key_Backspace, false, VK_BACK},   {Qt::Key_Space, false, VK_SPACE},
             {Qt::Key_unknown, false, 0},           {Qt::Key_VolumeUp, false, 0},
         })
        EXPECT_EQ(VirtualKeyFromQt(key, keypad), vk) << "key " << std::hex << key << " keypad " << keypad;
}

// ============================================================================
// Keys
// ============================================================================

// Qt's events are neither copied nor moved: made on the heap.
std::unique_ptr<QKeyEvent> MakeKey(QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {},
                                   bool repeat = false, quint32 scan = 0) {
    // The scan code goes in as the native one, while the native virtual key and native modifiers
    // stay 0. The translator therefore has to work from the Qt key, the modifiers, the text and
    // the scan code.
    return std::make_unique<QKeyEvent>(type, key, mods, scan, 0, 0, text, repeat);
}

TEST(FieldInputKeys, AKeyGivesKeyDownThenItsCharacterThenKeyUp) {
    TFieldInputTranslator t;
    // X key code 38 is the A key (PC scan code 30).
    auto down = t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", false, 38));
    ASSERT_EQ(down.size(), 2u);
    EXPECT_EQ(down[0].Message, WM_KEYDOWN);
    EXPECT_EQ(down[0].WParam, static_cast<std::uintptr_t>('A'));
    // X key codes lie 8 above the PC scan codes, so 38 must come out as 30.
    EXPECT_EQ(down[0].LParam, MakeKeyLParam(1, 30, false, false, false));
    EXPECT_TRUE(down[0].KeysDown['A']);
    EXPECT_EQ(down[1].Message, WM_CHAR);
    EXPECT_EQ(down[1].WParam, static_cast<std::uintptr_t>('a'));

    auto up = t.KeyRelease(*MakeKey(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", false, 38));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].Message, WM_KEYUP);
    EXPECT_EQ(up[0].WParam, static_cast<std::uintptr_t>('A'));
    // Released keys have the previous-state and transition bits.
    EXPECT_EQ(static_cast<std::uint32_t>(up[0].LParam) >> 30, 3u);
    // The state carried by a message already includes the message's own change: 'A' is down in its
    // key-down and up in its key-up.
    EXPECT_FALSE(up[0].KeysDown['A']);
}

TEST(FieldInputKeys, HeldKeysAreSeenByTheMessagesOfOtherKeys) {
    // Ctrl + 3 with K held: the stored camera position's hot key.
    TFieldInputTranslator t;
    // The returned messages are dropped here, since these two presses matter only for the state
    // they leave in the translator.
    t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k"));
    t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier));
    auto three = t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier, "3"));
    ASSERT_FALSE(three.empty());
    EXPECT_EQ(three[0].Message, WM_KEYDOWN);
    EXPECT_EQ(three[0].WParam, static_cast<std::uintptr_t>('3'));
    EXPECT_TRUE(three[0].KeysDown[VK_CONTROL]);
    EXPECT_TRUE(three[0].KeysDown['K']);
    // Releasing Ctrl: its own message already sees it up.
    auto up = t.KeyRelease(*MakeKey(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier));
    ASSERT_EQ(up.size(), 1u);
    // The release event still carries ControlModifier, so the released key itself must win over
    // the modifiers. K was not released and stays down.
    EXPECT_FALSE(up[0].KeysDown[VK_CONTROL]);
    EXPECT_TRUE(up[0].KeysDown['K']);
}

TEST(FieldInputKeys, AutoRepeatGivesFurtherKeyDownsOnly) {
    TFieldInputTranslator t;
    t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier));
    // A held key reaches Qt programs as pairs of release and press, both marked as repeats. The
    // repeated release must give nothing, or the key would seem to go up between two repeats.
    EXPECT_TRUE(t.KeyRelease(*MakeKey(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, {}, true)).empty());
    auto again = t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, {}, true));
    // One message only, because the event has no text and so no WM_CHAR follows.
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Message, WM_KEYDOWN);
    // Previous state down, an extended key.
    EXPECT_EQ(again[0].LParam, MakeKeyLParam(1, 0, true, true, false));
    // The real release, not marked as a repeat, still gives its key-up.
    EXPECT_EQ(t.KeyRelease(*MakeKey(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier)).size(), 1u);
}

TEST(FieldInputKeys, AltMakesTheSystemForms) {
    TFieldInputTranslator t;
    auto f4 = t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier));
    ASSERT_EQ(f4.size(), 1u);
    EXPECT_EQ(f4[0].Message, WM_SYSKEYDOWN);
    EXPECT_EQ(f4[0].WParam, static_cast<std::uintptr_t>(VK_F1 + 3));
    // Key_Alt itself was never pressed here. VK_MENU is down because the translator also takes the
    // held modifiers from the event, which covers an Alt pressed before the window had the focus.
    EXPECT_TRUE(f4[0].KeysDown[VK_MENU]);
    auto x = t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, "x"));
    // With text there are two messages, and both take the system form: the key-down first, then
    // WM_SYSCHAR.
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[1].Message, WM_SYSCHAR);
    // Ctrl+Alt is not a system key.
    auto ctrlAlt = t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier | Qt::ControlModifier));
    ASSERT_EQ(ctrlAlt.size(), 1u);
    EXPECT_EQ(ctrlAlt[0].Message, WM_KEYDOWN);
}

TEST(FieldInputKeys, CharactersAreTheProgramsEightBitText) {
    struct Case {
        QString text;
        std::vector<std::uintptr_t> codes;
    };
    // The expected codes are Windows-1252: U+00E9 keeps its value 0xE9, but the euro sign, U+20AC,
    // becomes 0x80. Control characters pass unchanged, and a text of two characters gives two
    // messages in the same order.
    for (const auto& [text, codes] : {Case{QString::fromUtf8("\xC3\xA9"), {0xE9}},
                                      {QString::fromUtf8("\xE2\x82\xAC"), {0x80}},
                                      {QStringLiteral("\x1b"), {27}},
                                      {QStringLiteral("\r"), {13}},
                                      {QStringLiteral("ab"), {'a', 'b'}}}) {
        TFieldInputTranslator t;
        // A key without a virtual key still types its characters.
        auto messages = t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text));
        std::vector<std::uintptr_t> got;
        for (const auto& m : messages) {
            // Key_unknown maps to virtual key 0, for which no key-down is made, so WM_CHAR is the
            // only message allowed.
            EXPECT_EQ(m.Message, WM_CHAR);
            got.push_back(m.WParam);
        }
        EXPECT_EQ(got, codes) << text.toStdString();
    }
}

TEST(FieldInputKeys, LosingTheFocusForgetsTheKeysHeld) {
    TFieldInputTranslator t;
    t.KeyPress(*MakeKey(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier));
    ASSERT_TRUE(t.KeysDown()['K']);
    // The release of a key held while the focus moves goes to another window, so K would stay down
    // for good if the state were not cleared here. The loss gives WM_KILLFOCUS alone, with no
    // key-up for K.
    auto out = t.FocusOut();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Message, WM_KILLFOCUS);
    EXPECT_TRUE(t.KeysDown().none());
    EXPECT_EQ(t.FocusIn()[0].Message, WM_SETFOCUS);
}

// ============================================================================
// Mouse
// ============================================================================

std::unique_ptr<QMouseEvent> MakeMouse(QEvent::Type type, QPointF at, Qt::MouseButton button,
                                       Qt::MouseButtons buttons, std::uint64_t time = 0,
                                       Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The screen position is set 100 right of and 50 below the client position, so a test can tell
    // which of the two a message carries.
    auto e = std::make_unique<QMouseEvent>(type, at, at + QPointF(100, 50), button, buttons, mods);
    // The time stamp is set separately because this constructor takes none; the double-click tests
    // space their presses with it.
    e->setTimestamp(time);
    return e;
}

// Makes one full click, with the release 10 ms after the press, and answers the message of the
// press, or 0 if it gave none. The release lets the next call start from a button that is up.
std::uint32_t PressMessage(TFieldInputTranslator& t, QPointF at, Qt::MouseButton button, std::uint64_t time) {
    auto m = t.MousePress(*MakeMouse(QEvent::MouseButtonPress, at, button, button, time), 1.0);
    t.MouseRelease(*MakeMouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton, time + 10), 1.0);
    return m.empty() ? 0 : m[0].Message;
}

TEST(FieldInputMouse, ButtonsCarryTheKeyStateAndTheClientPosition) {
    TFieldInputTranslator t;
    auto down = t.MousePress(*MakeMouse(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton, 5,
                                   Qt::ShiftModifier | Qt::ControlModifier),
                             1.0);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].Message, WM_LBUTTONDOWN);
    // The key state of a press includes the button being pressed, along with the modifiers of the
    // event.
    EXPECT_EQ(down[0].WParam, MK_LBUTTON | MK_SHIFT | MK_CONTROL);
    EXPECT_EQ(LParamLow(down[0].LParam), 10);
    EXPECT_EQ(LParamHigh(down[0].LParam), 20);
    EXPECT_EQ(down[0].ClientX, 10);
    // 20 in the window plus the 50 that MakeMouse adds.
    EXPECT_EQ(down[0].ScreenY, 70);
    auto up = t.MouseRelease(*MakeMouse(QEvent::MouseButtonRelease, {10, 20}, Qt::LeftButton, Qt::NoButton, 6), 1.0);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].Message, WM_LBUTTONUP);
    // The released button is no longer down.
    EXPECT_EQ(up[0].WParam, 0u);
    auto right = t.MousePress(*MakeMouse(QEvent::MouseButtonPress, {1, 1}, Qt::RightButton, Qt::RightButton, 900), 1.0);
    EXPECT_EQ(right[0].Message, WM_RBUTTONDOWN);
    EXPECT_EQ(right[0].WParam, MK_RBUTTON);
    // Mouse buttons are kept in the same key state as the keyboard, under their own virtual keys.
    EXPECT_TRUE(right[0].KeysDown[VK_RBUTTON]);
    // A button that has no message of its own gives an empty list, so callers can't count on a
    // first element.
    EXPECT_TRUE(t.MousePress(*MakeMouse(QEvent::MouseButtonPress, {1, 1}, Qt::BackButton, Qt::BackButton), 1.0).empty());
}

TEST(FieldInputMouse, ASecondPressSoonAndNearIsTheDoubleClick) {
    struct Case {
        const char* what;
        QPointF second;
        Qt::MouseButton button;
        std::uint64_t time;
        std::uint32_t message;
    };
    for (auto [what, second, button, time, message] : {
             // The limits are 400 ms and 4 pixels, both inclusive. The point (14, 6) is 4 away on
             // each axis, about 5.7 in a straight line, and still counts, so each axis is measured
             // by itself; at x = 15 the distance is 5 and too far. Time runs from press to press:
             // 1401 is 401 ms after the first press and too late, though only 391 ms after its
             // release at 1010.
             Case{"same place, soon", {10, 10}, Qt::LeftButton, 1300, WM_LBUTTONDBLCLK},
             {"within the distance", {14, 6}, Qt::LeftButton, 1300, WM_LBUTTONDBLCLK},
             {"at the time limit", {10, 10}, Qt::LeftButton, 1400, WM_LBUTTONDBLCLK},
             {"too late", {10, 10}, Qt::LeftButton, 1401, WM_LBUTTONDOWN},
             {"too far", {15, 10}, Qt::LeftButton, 1300, WM_LBUTTONDOWN},
             {"another button", {10, 10}, Qt::RightButton, 1300, WM_RBUTTONDOWN},
         }) {
        // A new translator for each case, so the last press of one case can't pair with the first
        // press of the next.
        TFieldInputTranslator t(400, 4);
        ASSERT_EQ(PressMessage(t, {10, 10}, Qt::LeftButton, 1000), WM_LBUTTONDOWN);
        EXPECT_EQ(PressMessage(t, second, button, time), message) << what;
    }
}

TEST(FieldInputMouse, AThirdPressStartsOver) {
    TFieldInputTranslator t(400, 4);
    EXPECT_EQ(PressMessage(t, {10, 10}, Qt::LeftButton, 1000), WM_LBUTTONDOWN);
    EXPECT_EQ(PressMessage(t, {10, 10}, Qt::LeftButton, 1100), WM_LBUTTONDBLCLK);
    // Only 100 ms after the press before it, yet a plain press: a double click uses up the pair,
    // and the third press counts as a first one again.
    EXPECT_EQ(PressMessage(t, {10, 10}, Qt::LeftButton, 1200), WM_LBUTTONDOWN);
    // Changing the button also starts over, and the right button then makes a pair of its own 50
    // ms later.
    EXPECT_EQ(PressMessage(t, {10, 10}, Qt::RightButton, 1300), WM_RBUTTONDOWN);
    EXPECT_EQ(PressMessage(t, {10, 10}, Qt::RightButton, 1350), WM_RBUTTONDBLCLK);
}

TEST(FieldInputMouse, PositionsAreInDevicePixelsAndMayBeNegativeWhileCaptured) {
    TFieldInputTranslator t;
    auto scaled = t.MouseMove(*MakeMouse(QEvent::MouseMove, {10.4, 20.6}, Qt::NoButton, Qt::NoButton), 2.0);
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].Message, WM_MOUSEMOVE);
    // The position is scaled first and rounded afterwards: 10.4 x 2 = 20.8 gives 21, and 20.6 x 2
    // = 41.2 gives 41. Rounding first would give 20 and 42.
    EXPECT_EQ(LParamLow(scaled[0].LParam), 21);
    EXPECT_EQ(LParamHigh(scaled[0].LParam), 41);
    auto outside = t.MouseMove(*MakeMouse(QEvent::MouseMove, {-5, -7}, Qt::NoButton, Qt::LeftButton), 1.0);
    // The halves of the LParam must be read as signed 16-bit values; read as unsigned, -5 would
    // come back as 65531.
    EXPECT_EQ(LParamLow(outside[0].LParam), -5);
    EXPECT_EQ(LParamHigh(outside[0].LParam), -7);
    // A move has no button of its own, so the key state comes from the buttons held during it.
    EXPECT_EQ(outside[0].WParam, MK_LBUTTON);
}

TEST(FieldInputMouse, TheWheelPacksItsDeltaAboveTheKeyState) {
    TFieldInputTranslator t;
    // The two empty-looking points differ: the first is the pixel delta, left at zero, and the
    // second is the angle delta, whose y of -120 is one notch towards the user.
    QWheelEvent down({5, 6}, {105, 56}, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    auto m = t.Wheel(down, 1.0);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Message, WM_MOUSEWHEEL);
    // The delta is the signed upper half of the low 32 bits of WParam, and the key state is the
    // lower half, hence the mask in the next check.
    EXPECT_EQ(WheelDelta(m[0].WParam), -120);
    EXPECT_EQ(m[0].WParam & 0xFFFF, MK_CONTROL);
    // The wheel's position is on the screen.
    EXPECT_EQ(LParamLow(m[0].LParam), 105);
    EXPECT_EQ(LParamHigh(m[0].LParam), 56);
    QWheelEvent sideways({5, 6}, {105, 56}, QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    // A purely horizontal turn has no vertical delta to report and gives no message.
    EXPECT_TRUE(t.Wheel(sideways, 1.0).empty());
}

TEST(FieldInputMouse, ResizingGivesTheNewSize) {
    TFieldInputTranslator t;
    auto m = t.Resize(640, 480);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Message, WM_SIZE);
    EXPECT_EQ(m[0].WParam, SIZE_RESTORED);
    EXPECT_EQ(LParamLow(m[0].LParam), 640);
    EXPECT_EQ(LParamHigh(m[0].LParam), 480);
}

// ============================================================================
// wm_MainControl and shortcuts
// ============================================================================

// A main window that answers commands with code x 10 and records them.
class TRecordingWindow : public QWidget, public TMainControlTarget {
public:
    std::intptr_t MainControl(std::uintptr_t code, std::intptr_t lParam) override {
        calls.push_back({code, lParam});
        return static_cast<std::intptr_t>(code) * 10;
    }
    bool event(QEvent* e) override {
        // Main-control events are taken first, and DeliverMainControl answers whether it used the
        // event. The cast further down is valid only after the type check, and whatever is left
        // must reach QWidget.
        if (DeliverMainControl(e)) return true;
        if (e->type() == TMenuCommandEvent::EventType()) {
            commands.push_back(static_cast<TMenuCommandEvent*>(e)->Command);
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> calls;
    std::vector<int> commands;
};

class MainControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event type is registered once for the whole process and shared by later tests, so it
        // is taken only while still 0.
        if (MainControlMessage == 0) MainControlMessage = QEvent::registerEventType();
        window = std::make_unique<TRecordingWindow>();
        SetMainWindowHandle(window.get());
    }
    void TearDown() override {
        // The handle is cleared before the window goes, so no command can be posted to a destroyed
        // window.
        SetMainWindowHandle(nullptr);
        window.reset();
    }
    std::unique_ptr<TRecordingWindow> window;
};

TEST_F(MainControlTest, PostedCommandsArriveInOrderOnTheGuiThread) {
    PostMainControl(mc_OpenSettings);
    // Joining before any event is handled shows that posting doesn't wait: if it did, the thread
    // would need the GUI thread, which is blocked in the join.
    std::thread([] { PostMainControl(mc_OpenLobby, 7); }).join();
    // Even the command posted from the GUI thread itself stays queued until the events are
    // processed.
    EXPECT_TRUE(window->calls.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(window->calls.size(), 2u);
    EXPECT_EQ(window->calls[0].first, mc_OpenSettings);
    EXPECT_EQ(window->calls[1], (std::pair<std::uintptr_t, std::intptr_t>{mc_OpenLobby, 7}));
}

TEST_F(MainControlTest, ASentCommandWaitsForTheAnswer) {
    // On the window's own thread it is handled at once.
    EXPECT_EQ(SendMainControl(mc_QueryFieldTop), 70);
    ASSERT_EQ(window->calls.size(), 1u);

    // Starts at a value that neither an answer (code x 10) nor giving up (0) produces. The sender
    // thread writes it, and it is read only after the join, so it needs no lock.
    std::intptr_t answer = -1;
    platform::Event sent{platform::EventReset::Manual};
    // Set only when the answer never came: the sender then gives up, so the
    // join below cannot outlast the test.
    platform::Event giveUp{platform::EventReset::Manual};
    std::thread sender([&] {
        answer = SendMainControl(mc_StartField, 3, &giveUp);
        sent.Set();
    });
    // The answer needs the GUI thread: handle events until it came.
    if (!RunEventsUntil([&] { return sent.IsSet(); }, 30000)) giveUp.Set();
    sender.join();
    EXPECT_EQ(answer, 50);
    // Looks at the last call, because the query sent from this thread has already been recorded.
    EXPECT_EQ(window->calls.back(), (std::pair<std::uintptr_t, std::intptr_t>{mc_StartField, 3}));
}

TEST_F(MainControlTest, ASenderIsReleasedWhenTheWindowGoesOrItGivesUp) {
    // A sent command still queued when its window goes answers 0.
    auto reply = std::make_shared<TMainControlReply>();
    // Never made the main window, so its queue holds only the command posted to it directly.
    auto* doomed = new TRecordingWindow;
    // Qt owns the posted event from here on. The test keeps its own share of the reply, so it can
    // still read the reply after the event is gone.
    QCoreApplication::postEvent(doomed, new TMainControlEvent(mc_StartField, 0, reply));
    EXPECT_FALSE(reply->Done.IsSet());
    // Deleting a receiver makes Qt destroy the events still queued for it, and the destroyed event
    // must finish its reply; otherwise a waiting sender would never wake.
    delete doomed;
    EXPECT_TRUE(reply->Done.IsSet());
    EXPECT_EQ(reply->Result, 0);

    // A sender whose abandon event is set gives up with 0.
    platform::Event abandon{platform::EventReset::Manual, true};
    std::intptr_t abandoned = -1;
    // The abandon event is set from the start, so the sender returns although no events are
    // handled. If it waited for the answer, the join would hang.
    std::thread giveUp([&] { abandoned = SendMainControl(mc_StartField, 0, &abandon); });
    giveUp.join();
    EXPECT_EQ(abandoned, 0);
    // The command itself still arrives.
    QCoreApplication::processEvents();
    // Giving up ends only the wait. The posted event stays in the queue and reaches this window
    // once; the other command died with its own window.
    EXPECT_EQ(window->calls.size(), 1u);
}

TEST_F(MainControlTest, NoWindowNoCommand) {
    SetMainWindowHandle(nullptr);
    PostMainControl(mc_OpenSettings);
    // Without a main window a sent command answers 0 at once instead of waiting.
    EXPECT_EQ(SendMainControl(mc_OpenSettings), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->calls.empty());
}

TEST_F(MainControlTest, ShortcutsMatchTheirKeyWithExactlyTheirModifiers) {
    // The first flag asks for Ctrl and the last for Alt; the final number is the command sent on a
    // match.
    const TAcceleratorTable table = {{'T', true, false, false, 4}, {VK_INSERT, false, false, false, 11},
                                     {VK_F1 + 3, false, false, true, 3}};
    auto message = [](std::uint32_t msg, int vk, std::initializer_list<int> held) {
        TFieldMessage m;
        m.Message = msg;
        m.WParam = static_cast<std::uintptr_t>(vk);
        for (int h : held) m.KeysDown[static_cast<std::size_t>(h)] = true;
        return m;
    };
    struct Case {
        TFieldMessage m;
        bool matches;
    };
    // The modifiers must match exactly, so T fails both without Ctrl and with an added Shift.
    // WM_SYSKEYDOWN counts as a key-down, since Alt turns the one into the other. WM_KEYUP and
    // WM_CHAR must not match, or a single stroke could give its command more than once.
    for (const auto& [m, matches] : {Case{message(WM_KEYDOWN, 'T', {VK_CONTROL}), true},
                                     {message(WM_KEYDOWN, 'T', {}), false},
                                     {message(WM_KEYDOWN, 'T', {VK_CONTROL, VK_SHIFT}), false},
                                     {message(WM_KEYUP, 'T', {VK_CONTROL}), false},
                                     {message(WM_KEYDOWN, VK_INSERT, {}), true},
                                     {message(WM_SYSKEYDOWN, VK_F1 + 3, {VK_MENU}), true},
                                     {message(WM_CHAR, 'T', {VK_CONTROL}), false}})
        EXPECT_EQ(TranslateAccelerator(table, m), matches) << m.Message << " " << m.WParam;
    // Lets the commands reach the window's event() before the list is compared; only the three
    // matching messages may have left one, in the order they were tried.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->commands, (std::vector<int>{4, 11, 3}));
}

}  // namespace
}  // namespace zarvo::testing

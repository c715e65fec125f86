/*
 * Drives a TZarvoEdit with made-up key events and records what it reports through OnNotify. A key
 * such as Enter or Backspace is first offered as a key-down notification and, if that is not
 * handled, as the character it types. Only when both go unhandled does it edit the text, reach the
 * default button or move the focus. Printable characters go straight into the text. The remaining
 * tests cover UTF-16 text, the list of live controls and the key code mapping.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "engine/qt/unicode_edit.h"

namespace vn3d {
namespace {

// The arguments of one OnNotify call, kept in order of arrival. The sender is left out because a
// form has just one such box.
struct Notification {
    std::uint32_t message;
    std::uint32_t wParam;
    std::int32_t lParam;
};

// A dialog with the box, a second field and a default OK button, as the
// editor's dialogs are built.
struct Form {
    // Declared first because the widgets below take it as their parent; it owns and deletes them.
    QDialog dialog;
    TZarvoEdit* edit = new TZarvoEdit(&dialog);
    QLineEdit* other = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton("&Ok", &dialog);
    std::vector<Notification> seen;
    // The answer to every notification, or 1 to the one message named.
    int answer = 0;
    // At 0 it matches none of the notifications used here, and answer decides alone.
    std::uint32_t handledMessage = 0;

    Form() {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(ok);
        // An Enter that nobody handles clicks this button, which accepts the dialog; the tests
        // read that from result().
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        edit->OnNotify = [this](TZarvoEdit&, std::uint32_t m, std::uint32_t w, std::int32_t l) {
            seen.push_back({m, w, l});
            // 1 means handled and stops the key there; 0 lets it go on.
            return m == handledMessage ? 1 : answer;
        };
        dialog.show();
        dialog.activateWindow();
        edit->setFocus();
    }

    // Both events are delivered at once and directly to the box, so the release arrives there even
    // if the press closed the dialog or moved the focus.
    void Press(int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(edit, &release);
    }
};

TEST(UnicodeEdit, TextRoundTripsAsUtf16) {
    TZarvoEdit edit;
    // Greek, CJK and a character outside the basic plane (a surrogate pair).
    const std::u16string text = u"Αλφα 漢字 \U0001F600 end";
    edit.SetText(text);
    EXPECT_EQ(edit.GetText(), text);
    EXPECT_EQ(edit.StoredText(), text);
    EXPECT_EQ(edit.text(), QString::fromStdU16String(text));
    edit.SetText(u"");
    EXPECT_EQ(edit.GetText(), u"");
}

TEST(UnicodeEdit, PrintableCharactersAreTypedWithoutNotification) {
    Form f;
    f.Press('A', "A");
    // Key code 0 with a text: the character typed comes from the text, not from the key.
    f.Press(0, QString::fromUtf16(u"ж"));
    f.Press(' ', " ");
    EXPECT_EQ(f.edit->GetText(), u"Aж ");
    EXPECT_TRUE(f.seen.empty());
}

TEST(UnicodeEdit, ControlKeysReachTheFormAsNotifications) {
    struct Case {
        int key;
        std::uint32_t vk;
    };
    for (auto [key, vk] : {Case{Qt::Key_Return, kVkReturn}, Case{Qt::Key_Enter, kVkReturn},
                           Case{Qt::Key_Escape, kVkEscape}, Case{Qt::Key_Backspace, kVkBack},
                           Case{Qt::Key_Tab, kVkTab}}) {
        Form f;
        // Handling the key-down suppresses the character, which leaves exactly two notifications.
        f.answer = 1;
        f.Press(key);
        ASSERT_EQ(f.seen.size(), 2u) << key;
        EXPECT_EQ(f.seen[0].message, kCnKeyDown);
        EXPECT_EQ(f.seen[0].wParam, vk);
        // The low word is the repeat count, 1 for a single press.
        EXPECT_EQ(f.seen[0].lParam & 0xFFFF, 1);
        EXPECT_EQ(f.seen[1].message, kCnKeyUp);
        EXPECT_EQ(f.seen[1].wParam, vk);
        // A release carries the previous-state and transition bits.
        EXPECT_EQ(static_cast<std::uint32_t>(f.seen[1].lParam) >> 30, 3u);
    }
}

TEST(UnicodeEdit, UnhandledControlKeysAlsoOfferTheCharacterTheyType) {
    constexpr std::uint32_t kCnSysKeyDown = kWmSysKeyDown + kNotificationOffset;
    constexpr std::uint32_t kCnSysKeyUp = kWmSysKeyUp + kNotificationOffset;
    using Seen = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    struct Case {
        int key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        // (notification, wParam) in order.
        Seen expected;
    };
    const Case cases[] = {
        {Qt::Key_Return, "\r", Qt::NoModifier, {{kCnKeyDown, kVkReturn}, {kCnChar, 13}, {kCnKeyUp, kVkReturn}}},
        {Qt::Key_Enter, "\r", Qt::NoModifier, {{kCnKeyDown, kVkReturn}, {kCnChar, 13}, {kCnKeyUp, kVkReturn}}},
        {Qt::Key_Escape, "\x1b", Qt::NoModifier, {{kCnKeyDown, kVkEscape}, {kCnChar, 27}, {kCnKeyUp, kVkEscape}}},
        {Qt::Key_Backspace, "\b", Qt::NoModifier, {{kCnKeyDown, kVkBack}, {kCnChar, 8}, {kCnKeyUp, kVkBack}}},
        {Qt::Key_Tab, "\t", Qt::NoModifier, {{kCnKeyDown, kVkTab}, {kCnChar, 9}, {kCnKeyUp, kVkTab}}},
        // Events without a text still type their character.
        {Qt::Key_Return, {}, Qt::NoModifier, {{kCnKeyDown, kVkReturn}, {kCnChar, 13}, {kCnKeyUp, kVkReturn}}},
        {Qt::Key_Backspace, {}, Qt::NoModifier, {{kCnKeyDown, kVkBack}, {kCnChar, 8}, {kCnKeyUp, kVkBack}}},
        // A control key that types nothing offers no character.
        {Qt::Key_Shift, {}, Qt::NoModifier, {{kCnKeyDown, kVkShift}, {kCnKeyUp, kVkShift}}},
        // With Alt the character is a system character.
        {Qt::Key_Return, "\r", Qt::AltModifier, {{kCnSysKeyDown, kVkReturn}, {kCnSysChar, 13}, {kCnSysKeyUp, kVkReturn}}},
        // A letter key with Ctrl types a control character: only that is
        // offered.
        {Qt::Key_H, "\b", Qt::ControlModifier, {{kCnChar, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new form for each case, as an unhandled Enter or Escape closes the dialog and Tab
        // moves the focus.
        Form f;
        f.Press(c.key, c.text, c.modifiers);
        Seen seen;
        for (const Notification& n : f.seen) {
            seen.push_back({n.message, n.wParam});
            // The character carries the lParam of its key press.
            if (n.message == kCnChar || n.message == kCnSysChar) {
                // Bits 31 and 30 are clear for a press, in contrast to the 3 of a release.
                EXPECT_EQ(static_cast<std::uint32_t>(n.lParam) >> 30, 0u);
            }
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(UnicodeEdit, AHandledCharacterIsNotEditedOrPassedOn) {
    // Unhandled, each of these keys would edit the text, accept the dialog
    // or move the focus.
    struct Case {
        int key;
        QString text;
    };
    for (const Case& c : {Case{Qt::Key_Backspace, "\b"}, Case{Qt::Key_Return, "\r"}, Case{Qt::Key_Tab, "\t"}}) {
        SCOPED_TRACE(c.key);
        Form f;
        f.edit->SetText(u"abc");
        // Puts the cursor behind the c without selecting, so a Backspace that got through would
        // leave "ab".
        f.edit->end(false);
        ASSERT_EQ(f.dialog.focusWidget(), f.edit);
        // Only the character is handled. The key-down must stay unhandled, or no character would
        // be offered.
        f.handledMessage = kCnChar;
        f.Press(c.key, c.text);
        EXPECT_EQ(f.edit->GetText(), u"abc");
        EXPECT_EQ(f.dialog.result(), 0);
        // result() is 0 both for an open dialog and for a rejected one, so only the visibility
        // shows that it was not closed.
        EXPECT_TRUE(f.dialog.isVisible());
        EXPECT_EQ(f.dialog.focusWidget(), f.edit);
    }
    // A handled key press offers no character.
    Form f;
    f.handledMessage = kCnKeyDown;
    f.Press(Qt::Key_Escape, "\x1b");
    ASSERT_EQ(f.seen.size(), 2u);
    EXPECT_EQ(f.seen[1].message, kCnKeyUp);
    EXPECT_TRUE(f.dialog.isVisible());
}

TEST(UnicodeEdit, HandledEnterDoesNotReachTheDefaultButton) {
    Form f;
    f.answer = 1;
    f.Press(Qt::Key_Return);
    EXPECT_EQ(f.dialog.result(), 0);
    EXPECT_TRUE(f.dialog.isVisible());
}

TEST(UnicodeEdit, UnhandledEnterAndEscapeFallToTheDialog) {
    {
        Form f;
        f.Press(Qt::Key_Return);
        EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(f.seen.empty());
    }
    {
        Form f;
        f.Press(Qt::Key_Escape);
        EXPECT_EQ(f.dialog.result(), QDialog::Rejected);
        // Rejected equals the initial result of 0, so this is the check that proves Escape closed
        // the dialog.
        EXPECT_FALSE(f.dialog.isVisible());
    }
}

TEST(UnicodeEdit, BackspaceEditsOnlyWhenTheFormLetsItThrough) {
    Form f;
    f.edit->SetText(u"abc");
    f.edit->end(false);
    // The same key is sent twice and only the form's answer differs: handled leaves "abc",
    // unhandled deletes the c.
    f.answer = 1;
    f.Press(Qt::Key_Backspace);
    EXPECT_EQ(f.edit->GetText(), u"abc");
    f.answer = 0;
    f.Press(Qt::Key_Backspace);
    EXPECT_EQ(f.edit->GetText(), u"ab");
}

TEST(UnicodeEdit, UnhandledTabMovesTheFocus) {
    Form f;
    // The focus widget of the dialog, whether or not the platform made the
    // dialog active.
    ASSERT_EQ(f.dialog.focusWidget(), f.edit);
    f.answer = 1;
    f.Press(Qt::Key_Tab);
    EXPECT_EQ(f.dialog.focusWidget(), f.edit);
    f.answer = 0;
    f.Press(Qt::Key_Tab);
    EXPECT_EQ(f.dialog.focusWidget(), f.other);
}

TEST(UnicodeEdit, LiveControlsAreListedUntilDestroyed) {
    // Counted relative to the start, so controls that are still alive elsewhere do not disturb the
    // test.
    int before = TUnicodeItemList::Count();
    auto a = std::make_unique<TZarvoEdit>();
    auto b = std::make_unique<TZarvoEdit>();
    EXPECT_EQ(TUnicodeItemList::Count(), before + 2);
    EXPECT_EQ(TUnicodeItemList::Get(before + 1), b.get());
    a.reset();
    EXPECT_EQ(TUnicodeItemList::Count(), before + 1);
    // Removing a closes the gap: b moves from before + 1 down to before, so an index is valid only
    // until a control is destroyed.
    EXPECT_EQ(TUnicodeItemList::Get(before), b.get());
    b.reset();
    EXPECT_EQ(TUnicodeItemList::Count(), before);
    EXPECT_EQ(TUnicodeItemList::Get(before), nullptr);
    EXPECT_EQ(TUnicodeItemList::Get(-1), nullptr);
}

// The limit applies to the virtual key code, not to Qt's number. Space is 32 and the left arrow
// 37, so both give -1, while Shift is 16 and is passed on.
TEST(UnicodeEdit, OnlyKeysBelow32AreControlKeys) {
    EXPECT_EQ(ControlKeyCode(Qt::Key_A), -1);
    EXPECT_EQ(ControlKeyCode(Qt::Key_Space), -1);
    EXPECT_EQ(ControlKeyCode(Qt::Key_Left), -1);
    EXPECT_EQ(ControlKeyCode(Qt::Key_Shift), static_cast<int>(kVkShift));
}

}  // namespace
}  // namespace vn3d

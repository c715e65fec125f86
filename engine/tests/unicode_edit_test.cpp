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

struct Notification {
    std::uint32_t message;
    std::uint32_t wParam;
    std::int32_t lParam;
};

// A dialog with the box, a second field and a default OK button, as the
// editor's dialogs are built.
struct Form {
    QDialog dialog;
    TZarvoEdit* edit = new TZarvoEdit(&dialog);
    QLineEdit* other = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton("&Ok", &dialog);
    std::vector<Notification> seen;
    int answer = 0;

    Form() {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(ok);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        edit->OnNotify = [this](TZarvoEdit&, std::uint32_t m, std::uint32_t w, std::int32_t l) {
            seen.push_back({m, w, l});
            return answer;
        };
        dialog.show();
        dialog.activateWindow();
        edit->setFocus();
    }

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
        f.answer = 1;
        f.Press(key);
        ASSERT_EQ(f.seen.size(), 2u) << key;
        EXPECT_EQ(f.seen[0].message, kCnKeyDown);
        EXPECT_EQ(f.seen[0].wParam, vk);
        EXPECT_EQ(f.seen[0].lParam & 0xFFFF, 1);
        EXPECT_EQ(f.seen[1].message, kCnKeyUp);
        EXPECT_EQ(f.seen[1].wParam, vk);
        // A release carries the previous-state and transition bits.
        EXPECT_EQ(static_cast<std::uint32_t>(f.seen[1].lParam) >> 30, 3u);
    }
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
        EXPECT_FALSE(f.dialog.isVisible());
    }
}

TEST(UnicodeEdit, BackspaceEditsOnlyWhenTheFormLetsItThrough) {
    Form f;
    f.edit->SetText(u"abc");
    f.edit->end(false);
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
    int before = TUnicodeItemList::Count();
    auto a = std::make_unique<TZarvoEdit>();
    auto b = std::make_unique<TZarvoEdit>();
    EXPECT_EQ(TUnicodeItemList::Count(), before + 2);
    EXPECT_EQ(TUnicodeItemList::Get(before + 1), b.get());
    a.reset();
    EXPECT_EQ(TUnicodeItemList::Count(), before + 1);
    EXPECT_EQ(TUnicodeItemList::Get(before), b.get());
    b.reset();
    EXPECT_EQ(TUnicodeItemList::Count(), before);
    EXPECT_EQ(TUnicodeItemList::Get(before), nullptr);
    EXPECT_EQ(TUnicodeItemList::Get(-1), nullptr);
}

TEST(UnicodeEdit, OnlyKeysBelow32AreControlKeys) {
    EXPECT_EQ(ControlKeyCode(Qt::Key_A), -1);
    EXPECT_EQ(ControlKeyCode(Qt::Key_Space), -1);
    EXPECT_EQ(ControlKeyCode(Qt::Key_Left), -1);
    EXPECT_EQ(ControlKeyCode(Qt::Key_Shift), static_cast<int>(kVkShift));
}

}  // namespace
}  // namespace vn3d

#pragma once
// TZarvoEdit: the single-line Unicode text box of both programs (chat and
// lobby input, name fields, the editor's dialogs). Its text is read and
// written as UTF-16.
//
// The control keys (virtual-key codes below 32: Backspace, Tab, Enter,
// Escape, Shift, Ctrl, Alt, ...) do not go straight to the box's own
// editing: each key press and release is first offered to the owning form
// as a notification, the key message number + 0xBC00 with the Windows
// wParam (the virtual-key code) and lParam (repeat count, scan code and
// transition bits). A key press that types a control character (Backspace
// 8, Tab 9, Enter 13, Escape 27, and Ctrl with a letter) and whose key
// notification was not handled is then offered as a character
// notification, the character message number + 0xBC00 with the character
// code as wParam and the key's lParam, as the character follows the key
// press in Windows. A handler that answers non-zero has handled the key;
// answering 0 to both lets the default handling run (Backspace deletes,
// Tab moves the focus, Enter and Escape reach the dialog's default and
// cancel buttons). Other keys, and characters of 32 and above, are handled
// by the box as usual.
//
// Every live control is kept in the one TUnicodeItemList. The dedicated
// window thread of the original has no counterpart: Qt widgets are created
// and fed their input on the GUI thread, which is where the notifications
// arrive.
//
// Needs Qt Widgets; GUI thread only.

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

namespace vn3d {

// Key messages and their notification form.
inline constexpr std::uint32_t kWmKeyDown = 256;
inline constexpr std::uint32_t kWmKeyUp = 257;
inline constexpr std::uint32_t kWmChar = 258;
inline constexpr std::uint32_t kWmSysKeyDown = 260;
inline constexpr std::uint32_t kWmSysKeyUp = 261;
inline constexpr std::uint32_t kWmSysChar = 262;
inline constexpr std::uint32_t kNotificationOffset = 0xBC00;
inline constexpr std::uint32_t kCnKeyDown = kWmKeyDown + kNotificationOffset;
inline constexpr std::uint32_t kCnKeyUp = kWmKeyUp + kNotificationOffset;
inline constexpr std::uint32_t kCnChar = kWmChar + kNotificationOffset;
inline constexpr std::uint32_t kCnSysChar = kWmSysChar + kNotificationOffset;

// Virtual-key codes of the control keys.
inline constexpr std::uint32_t kVkBack = 8;
inline constexpr std::uint32_t kVkTab = 9;
inline constexpr std::uint32_t kVkReturn = 13;
inline constexpr std::uint32_t kVkShift = 16;
inline constexpr std::uint32_t kVkControl = 17;
inline constexpr std::uint32_t kVkMenu = 18;
inline constexpr std::uint32_t kVkEscape = 27;

// The virtual-key code of a Qt key when it is a control key (below 32);
// -1 for every other key.
int ControlKeyCode(int qtKey);

// The control character (below 32) that a key press types: the event's
// text when that is one such character, else the character of Backspace,
// Tab, Enter or Escape; -1 when the key types none.
int ControlCharacterOf(const QKeyEvent& e);

class TZarvoEdit : public QLineEdit {
    Q_OBJECT
public:
    // (control, notification message, wParam, lParam): non-zero = handled.
    using NotifyHandler = std::function<int(TZarvoEdit&, std::uint32_t, std::uint32_t, std::int32_t)>;

    explicit TZarvoEdit(QWidget* parent = nullptr);
    ~TZarvoEdit() override;

    // The text shown in the box.
    std::u16string GetText() const;
    // Stores the text in the control and shows it.
    void SetText(const std::u16string& text);
    // The text last set through SetText.
    const std::u16string& StoredText() const { return stored_; }

    // Offers a control-key notification to the owning form; answers what
    // the handler answered (0 without one).
    virtual int Perform(std::uint32_t message, std::uint32_t wParam, std::int32_t lParam);

    // The form's handler of the control-key notifications.
    NotifyHandler OnNotify;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    // Offers a control key of the event; true when the form handled it.
    bool NotifyControlKey(QKeyEvent* e, bool press);
    // Offers a key press: the control key, then, when that was not
    // handled, the control character it types; true when the form handled
    // either.
    bool NotifyKeyPress(QKeyEvent* e);

    std::u16string stored_;
};

// The live TZarvoEdit controls, in order of creation.
namespace TUnicodeItemList {
int Count();
// nullptr when the index is out of range.
TZarvoEdit* Get(int index);
}  // namespace TUnicodeItemList

}  // namespace vn3d

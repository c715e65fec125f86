#pragma once
// Helpers of the editor's tests: a receiver that records window messages,
// answering the editor's own modal dialogs from the event loop, and small
// models.

#include <gtest/gtest.h>

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <linux/capability.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/main_form.h"
#include "editor/window_messages.h"
#include "engine/model_records.h"
#include "engine/tests/model_test_support.h"
#include "platform/ui_prompts.h"



namespace vantor::testing {

// Records the window messages it receives (posted ones once the test lets
// them arrive with Flush).
class TMessageRecorder : public QObject, public TWindowMessageTarget {
public:
    struct TReceived {
        std::uint32_t Message;
        std::uintptr_t WParam;
        std::intptr_t LParam;
    };
    std::vector<TReceived> Messages;
    std::intptr_t WndProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool event(QEvent* e) override;
    // Delivers the messages posted to it so far.
    void Flush();
    // wm_ViewNotify codes received, in order.
    std::vector<std::uintptr_t> NotifyCodes() const;
    bool GotNotify(std::uintptr_t notifyCode) const;
};

// Runs action on the next modal dialog of type D as soon as the event loop
// shows it (the dialog's exec() is then running).
template <class D>
void AnswerNextDialog(std::function<void(D*)> action);

// What a dialog showed once its OK was clicked.
template <class D>
struct TOkOutcome {
    D* Dialog = nullptr;
    bool StayedOpen = false;
    // Its texts as read then.
    QStringList Texts;
};
// Answers the next modal dialog of type D: fill types into it, its OK is
// clicked, and what it shows then is recorded (read gives its texts); a
// dialog still open is then cancelled. The outcome is filled once the
// dialog's exec() has returned.
template <class D>
std::shared_ptr<TOkOutcome<D>> ClickOkOnNextDialog(std::function<void(D*)> fill,
                                                   std::function<QStringList(D*)> read);

// Runs the GUI's event loop until cond holds; false after 20 s (a guard
// against a hang, not a measure of speed).
bool SpinUntil(const std::function<bool()>& cond);

// Engine start-up without GL, once per test program, and editor globals
// back to their start values.
void InitEditorTestEngine();

// The picture of the main window's view on the screen, once it has drawn
// three more frames (so it shows what was set before the call).
QImage ViewShot(TMainForm& form);

// A main window of 640 x 480 shown on the display for each test, its
// modal boxes answered by script; the tests skip themselves on the
// offscreen platform.
class EditorOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::ScriptedUiPrompts prompts;
    platform::ScopedPrompts scope{prompts};
    std::unique_ptr<TMainForm> form;
};

// While it lives, the calling thread reads and writes files without root's
// override of file permissions, so a file without read permission and a
// read-only folder refuse it even when the tests run as root (the permitted
// set keeps the override, which comes back at the end).
class TNoPermissionOverride {
public:
    TNoPermissionOverride();
    ~TNoPermissionOverride();
    TNoPermissionOverride(const TNoPermissionOverride&) = delete;
    TNoPermissionOverride& operator=(const TNoPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool lowered_ = false;
};

// A file name in the temporary folder, as UTF-16.
std::u16string TempFile(const QTemporaryDir& dir, const char* name);
// Writes text into a file of the temporary folder; answers its name.
std::u16string WriteTempFile(const QTemporaryDir& dir, const char* name, const char* text);

}  // namespace vantor::testing

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace vantor::testing {

template <class D>
void AnswerNextDialog(std::function<void(D*)> action) {
    QTimer::singleShot(0, [action] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no modal dialog of the expected kind";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
            return;
        }
        action(d);
    });
}

template <class D>
std::shared_ptr<TOkOutcome<D>> ClickOkOnNextDialog(std::function<void(D*)> fill,
                                                   std::function<QStringList(D*)> read) {
    auto outcome = std::make_shared<TOkOutcome<D>>();
    AnswerNextDialog<D>([outcome, fill, read](D* d) {
        outcome->Dialog = d;
        fill(d);
        d->bOk->click();
        outcome->StayedOpen = d->isVisible() && d->result() != QDialog::Accepted;
        outcome->Texts = read(d);
        if (d->isVisible()) d->reject();
    });
    return outcome;
}

}  // namespace vantor::testing

// The main window on a real display with its event loop: keys typed into
// the window (through the same path as the display's key events: input
// method, shortcut map, focus widget) and the window closed with unsaved
// edits. Modal boxes and file dialogs are answered by the scripted prompts.
//
// Needs a display (xvfb-run).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

#include "editor/dxf_reader.h"
#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/menu_keys.h"
#include "editor/tests/editor_test_support.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using platform::PromptResult;
using platform::ScriptedUiPrompts;

using testing::SpinUntil;

// Lets the events that a key or close caused be handled.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One quad of two triangles in the plane z = -0.5.
const char* kQuad =
    "0\nSECTION\n2\nENTITIES\n"
    "0\n3DFACE\n8\n0\n10\n-0.5\n20\n-0.5\n30\n-0.5\n11\n0.5\n21\n-0.5\n31\n-0.5\n"
    "12\n0.5\n22\n0.5\n32\n-0.5\n13\n-0.5\n23\n0.5\n33\n-0.5\n"
    "0\nENDSEC\n0\nEOF\n";

class MainFormGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InitEditorTestEngine();
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "needs a display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        // The window is closed here; the application goes on with the
        // next test.
        QApplication::setQuitOnLastWindowClosed(false);
        InitDxfReaderUnit();
        fileName = testing::WriteTempFile(dir, "quad.dxf", kQuad);
        form = std::make_unique<TMainForm>();
        form->resize(800, 600);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->OpenModel(fileName);
        ASSERT_NE(form->Model(), nullptr);
        TEditorView& view = form->View();
        ASSERT_TRUE(SpinUntil([&] { return view.RenderThreadExists() && view.ViewWidth > 0 && view.FrameCount >= 2; }));
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        form.reset();
        LoadDxfProc = nullptr;
        ResetEditorGlobals();
    }

    QTemporaryDir dir;
    std::u16string fileName;
    ScriptedUiPrompts prompts;
    platform::ScopedPrompts scope{prompts};
    std::unique_ptr<TMainForm> form;
};

// ============================================================================
// Keys
// ============================================================================

TEST_F(MainFormGuiTest, ViewShortcutsRunAlthoughMenusUnderlineTheirLetters) {
    TEditorView& view = form->View();
    ASSERT_NE(view.ViewWindow(), nullptr);
    struct Case {
        Qt::Key key;
        float yaw, pitch;
    };
    // Keys typed while the main window has the focus, and while the view
    // (clicked last) has it. Each key twice: two owners of one key would
    // take turns.
    for (QWindow* target : {form->windowHandle(), view.ViewWindow()}) {
        for (Case c : {Case{Qt::Key_F, 0, 0}, Case{Qt::Key_T, 0, -90}, Case{Qt::Key_S, 90, 0}}) {
            for (int press = 0; press < 2; ++press) {
                view.ViewYaw = 33;
                view.ViewPitch = 12;
                QTest::keyClick(target, c.key, Qt::AltModifier);
                Settle();
                const QString what = QStringLiteral("Alt+%1 press %2 to %3")
                                         .arg(QKeySequence(c.key).toString())
                                         .arg(press + 1)
                                         .arg(target == view.ViewWindow() ? "the view" : "the window");
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << what.toStdString();
                if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
                EXPECT_FLOAT_EQ(view.ViewYaw, c.yaw) << what.toStdString();
                EXPECT_FLOAT_EQ(view.ViewPitch, c.pitch) << what.toStdString();
            }
        }
    }
    // The two commands whose keys are menu letters.
    std::vector<QAction*> claimed = form->MenuKeys->ClaimedActions();
    ASSERT_EQ(claimed.size(), 2u);
    EXPECT_EQ(claimed[0]->shortcut(), QKeySequence("Alt+F"));
    EXPECT_EQ(claimed[1]->shortcut(), QKeySequence("Alt+T"));
}

TEST_F(MainFormGuiTest, MenusStayReachableFromTheKeyboard) {
    QWindow* window = form->windowHandle();
    // F10 opens the first menu; Escape closes it again.
    QTest::keyClick(window, Qt::Key_F10);
    ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_EQ(QApplication::activePopupWidget(), form->mFile);
    QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() == nullptr; }));

    // Alt pressed and released alone enters the menu bar, where the
    // underlined letter opens a menu (styles that offer this; the one on
    // the display here does).
    if (!form->menuBar()->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, form->menuBar()))
        GTEST_SKIP() << "the style gives no Alt navigation of the menu bar";
    struct Case {
        Qt::Key letter;
        QMenu* menu;
    };
    for (Case c : {Case{Qt::Key_T, form->mTextures}, Case{Qt::Key_F, form->mFile}, Case{Qt::Key_V, form->mView}}) {
        // A click into the view asks the display to give its window the
        // keyboard; the keys stay with the main window all the same.
        // The display hands the keyboard back to a window when it gets to
        // it after the menu closed, later on a busy machine.
        form->View().ViewWindow()->requestActivate();
        Settle();
        ASSERT_TRUE(SpinUntil([] { return QGuiApplication::focusWindow() != nullptr; }));
        EXPECT_EQ(QGuiApplication::focusWindow(), window);
        QTest::keyPress(QGuiApplication::focusWindow(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(QGuiApplication::focusWindow(), Qt::Key_Alt, Qt::NoModifier);
        Settle();
        QTest::keyClick(QApplication::focusWindow(), c.letter);
        ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
        EXPECT_EQ(QApplication::activePopupWidget(), c.menu) << c.menu->title().toStdString();
        QApplication::activePopupWidget()->close();
        ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() == nullptr; }));
        QTest::keyClick(window, Qt::Key_Escape);
        Settle();
    }
}

// ============================================================================
// Closing with unsaved edits
// ============================================================================

TEST_F(MainFormGuiTest, ClosingWithUnsavedEditsStaysOpenUntilTheModelIsSaved) {
    // A folder where the file should go: no file can be written there.
    const QString taken = dir.filePath("taken.cgm");
    ASSERT_TRUE(QDir().mkpath(taken));
    // The two ways a user closes the window: File > Exit from the keyboard,
    // and the window's close button (a close request from the display).
    const std::function<void()> closers[2] = {
        [this] {
            QTest::keyClick(form->windowHandle(), Qt::Key_F10);
            ASSERT_TRUE(SpinUntil([] { return QApplication::activePopupWidget() != nullptr; }));
            QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_X);
        },
        [this] { form->windowHandle()->close(); }};
    struct Case {
        const char* what;
        std::optional<QString> saveAs;  // nullopt cancels the dialog
    };
    for (const auto& closeWindow : closers) {
        for (const Case& c : {Case{"Save As cancelled", std::nullopt}, Case{"save failing", taken}}) {
            form->Model()->Elements->Get(0)->Position.x += 1;
            form->SetModified(true);
            prompts.ClearAsked();
            prompts.QueueMessageAnswer(PromptResult::Yes);
            prompts.QueueSaveAnswer(c.saveAs);
            closeWindow();
            Settle();
            // The question, the save dialog (the DXF model has no CGM name
            // yet), and for the failing save its error box.
            EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Message).size(), c.saveAs ? 2u : 1u) << c.what;
            EXPECT_EQ(prompts.AskedOf(ScriptedUiPrompts::Kind::Save).size(), 1u) << c.what;
            EXPECT_TRUE(form->isVisible()) << c.what;
            ASSERT_NE(form->Model(), nullptr) << c.what;
            EXPECT_TRUE(form->Modified()) << c.what;
            EXPECT_TRUE(form->View().RenderThreadExists()) << c.what;
        }
    }

    // Saved under a CGM name, the window closes.
    const QString target = dir.filePath("quad.cgm");
    prompts.QueueMessageAnswer(PromptResult::Yes);
    prompts.QueueSaveAnswer(target);
    form->windowHandle()->close();
    ASSERT_TRUE(SpinUntil([&] { return !form->isVisible(); }));
    EXPECT_FALSE(form->Modified());
    EXPECT_TRUE(QFileInfo(target).isFile());
}

}  // namespace
}  // namespace vantor

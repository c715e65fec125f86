// The main window: its settings read at creation and written at
// destruction, the requests it posts itself at start, wm_MainControl, the
// menu, and the settings and properties dialogs driven through their
// controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/interface_hooks.h"
#include "client/field/main_control.h"
#include "client/field/main_form.h"
#include "client/field/settings_form.h"
#include "client/field/tests/field_test_support.h"
#include "client/world/startup_services.h"
#include "platform/settings.h"

namespace zarvo::testing {
namespace {

// The stored values that SetUp removes, so that a test starts from the defaults and not from what
// an earlier test's window wrote when it was destroyed. A further setting read by the main window
// belongs here too.
const char* const kMainValues[] = {"GridStyle",    "FrameRate",    "EnableTerrain", "PlayerName",
                                   "CameraFreeRotation", "CharacterLock", "CameraAngleH", "ClientWidth",
                                   "ClientHeight", "ClientLeft",   "ClientTop",     "ClientWindowState"};

// Answers the modal dialogs that open while it lives: each one found is
// handed to the answer (which must close it), and its caption recorded.
class TModalAnswerer {
public:
    // A modal dialog blocks the code that opens it, so the test cannot act on it in sequence. The
    // timer keeps firing inside the dialog's own event loop and looks for an active modal dialog
    // every 5 ms. The timer is a member, so its connection ends together with the object the
    // lambda points to.
    explicit TModalAnswerer(std::function<void(QDialog*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // An answer may run events itself, which lets the timer fire again while the same
            // dialog is still open. Without the check of last_ the answer would be entered a
            // second time for that dialog.
            if (!dialog || dialog == last_) return;
            last_ = dialog;
            // Recorded before the answer runs, as the answer closes the dialog.
            Captions.push_back(dialog->windowTitle().toStdString());
            answer_(dialog);
            // Forgotten after each answer, so a dialog that is opened again, or a new one at the
            // same address, gets answered too.
            last_ = nullptr;
        });
        timer_.start();
    }
    std::vector<std::string> Captions;

private:
    std::function<void(QDialog*)> answer_;
    QTimer timer_;
    QDialog* last_ = nullptr;
};

// Calls back when the widget is shown.
class TShowRecorder : public QObject {
public:
    // Watches through an event filter, so the widget needs no subclass. Qt drops the filter by
    // itself when the recorder is destroyed.
    TShowRecorder(QWidget* widget, std::function<void()> shown) : shown_(std::move(shown)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) shown_();
        // Returning false passes the event on, so the widget is still shown as usual.
        return false;
    }

private:
    std::function<void()> shown_;
};

// The main window reads its settings while it is constructed. SetUp therefore makes no window;
// each test first stores the values it wants and then calls Form.
class MainFormTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        // Has to come before Form, because constructing the window also creates the first map.
        InstallServicesInNewMaps();
        platform::Settings settings;
        for (const char* name : kMainValues) settings.Remove(name);
        settings.Flush();
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, because its destructor takes the
        // settings to write from Root and the camera.
        form.reset();
        FieldTest::TearDown();
    }

    // Flushes at once, because the window reads the value through a Settings object of its own.
    void Store(const char* name, const std::string& text) {
        platform::Settings settings;
        settings.WriteString(name, text);
        settings.Flush();
    }
    // Chosen for whole numbers. Store("GridStyle", 2) comes here, while Store("CameraAngleH",
    // "45") goes to the text version, as the heading is kept as text.
    void Store(const char* name, std::int32_t value) {
        platform::Settings settings;
        settings.WriteInteger(name, value);
        settings.Flush();
    }

    TMainForm& Form() {
        // The new window is fully built before the assignment destroys an old one, whose
        // destructor would then write its settings last. Tests that make several windows therefore
        // reset form first. During construction form does not yet point to the new window.
        form = std::make_unique<TMainForm>();
        return *form;
    }
    TWorld* Map() const { return Root->CurrentWorld; }
    // An unchecked cast: it relies on the fixture giving the maps its own test camera.
    TFieldTestCamera* Camera() const { return static_cast<TFieldTestCamera*>(Map()->Camera); }

    // Lets the posted requests run.
    static void RunPosted() {
        // Several rounds, so that requests posted while others are being handled get their turn
        // too.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<TMainForm> form;
};

// ============================================================================
// Start
// ============================================================================

TEST_F(MainFormTest, CreationMakesTheFirstMapAndAFieldWithoutThreads) {
    // No events are run in this test, so it sees just what the constructor leaves: a map and a
    // field, with the field not started and no thread running.
    TMainForm& f = Form();
    EXPECT_EQ(f.windowTitle(), "Zarvo");
    ASSERT_NE(Map(), nullptr);
    EXPECT_EQ(Map()->Width, 256);
    EXPECT_EQ(Map()->Height, 256);
    EXPECT_EQ(Map()->ShowHitPoints, 1);
    EXPECT_EQ(Map()->ShowAllLabels, 1);
    EXPECT_TRUE(f.mViewNames->isChecked());
    ASSERT_NE(f.Field, nullptr);
    EXPECT_FALSE(f.Field->Started);
    EXPECT_FALSE(f.Field->MsgThreadHandle.Started());
    EXPECT_TRUE(f.mCharacterLock->isChecked());
}

// Without a stored player name the settings dialog comes first. Its show event records "dialog",
// the answerer then runs the waiting requests and closes it, and only after that may the lobby
// open and its list be refreshed.
TEST_F(MainFormTest, AFirstStartOpensTheSettingsThenTheLobby) {
    std::vector<std::string> order;
    ShowLobbyWindow = [&](QWidget* owner) {
        // The dialog's own loop runs the lobby request, which waits for the
        // dialog to close.
        order.push_back(QApplication::activeModalWidget() ? "lobby under the dialog" : "lobby");
        // The request is handled after Form has returned, so form already holds the window.
        EXPECT_EQ(owner, form.get());
    };
    RefreshLobbyGamesList = [&] { order.push_back("refresh"); };
    TModalAnswerer answer([&](QDialog* d) {
        // Answered once the loop has run what was asked before.
        RunPosted();
        order.push_back("closed");
        d->reject();
    });
    TMainForm& f = Form();
    // The settings form already exists but has not been shown, because no events have run yet. The
    // recorder is thus in place before its first show event.
    TShowRecorder shown(f.SettingsForm, [&] { order.push_back("dialog"); });
    RunPosted();
    EXPECT_EQ(order, (std::vector<std::string>{"dialog", "closed", "lobby", "refresh"}));
    EXPECT_EQ(answer.Captions, std::vector<std::string>{"Settings..."});
    // Cancelled: the frame rate stays at the root's default.
    EXPECT_EQ(Root->SpeedSetting, 100);
}

TEST_F(MainFormTest, WithAPlayerNameOnlyTheLobbyOpens) {
    Store("PlayerName", "Ann");
    std::vector<std::string> told;
    // Set before the window is made, so that the name told at the start is caught; it must be told
    // exactly once.
    PlayerNameChanged = [&](const std::string& name) { told.push_back(name); };
    int lobbies = 0;
    ShowLobbyWindow = [&](QWidget*) { ++lobbies; };
    // No dialog is expected. If one opened all the same, this would close it and leave its
    // caption, so the test would fail instead of hanging.
    TModalAnswerer answer([](QDialog* d) { d->reject(); });
    Form();
    RunPosted();
    EXPECT_EQ(lobbies, 1);
    EXPECT_TRUE(answer.Captions.empty());
    EXPECT_EQ(PlayerName, "Ann");
    EXPECT_EQ(told, std::vector<std::string>{"Ann"});
}

// ============================================================================
// Settings
// ============================================================================

TEST_F(MainFormTest, StoredValuesSetTheRootTheMenuAndTheCamera) {
    Store("PlayerName", "Bo");
    Store("GridStyle", 2);
    Store("FrameRate", 40);
    // Case does not matter, and longer words count by what they contain: "NOPE" contains "no" and
    // turns the terrain off. The menu item has the opposite sense, so it is checked.
    Store("EnableTerrain", "NOPE");
    Store("CameraFreeRotation", "YES");
    // Unlike the other values this one is checked in the menu by default, so only a stored "no"
    // can show that it is read.
    Store("CharacterLock", "no");
    Store("CameraAngleH", "45");
    TMainForm& f = Form();
    EXPECT_EQ(Root->GridStyle, 2);
    EXPECT_TRUE(f.mViewGrid->isChecked());
    EXPECT_EQ(Root->SpeedSetting, 40);
    EXPECT_TRUE(f.mDisableTerrain->isChecked());
    EXPECT_EQ(Root->EnableTerrain, 0);
    EXPECT_TRUE(f.mFreeCameraRotation->isChecked());
    EXPECT_EQ(Root->FreeCamera, 1);
    EXPECT_FALSE(f.mCharacterLock->isChecked());
    EXPECT_EQ(Root->ReservedFlag, 0);
    EXPECT_FLOAT_EQ(Camera()->Heading, 45.0f);
}

TEST_F(MainFormTest, TheYesNoTextsAreReadByWhatTheyContain) {
    struct Case {
        const char* terrain;
        bool disabled;
        const char* rotation;
        bool free;
    };
    // "no way" switches terrain off and "yesterday" frees the camera, as each contains the short
    // word. An empty text leaves the defaults: terrain on, free rotation off.
    for (auto [terrain, disabled, rotation, free] :
         {Case{"Yes", false, "No", false}, {"No", true, "Yes", true}, {"no way", true, "yesterday", true},
          {"", false, "", false}}) {
        Store("PlayerName", "Bo");
        Store("EnableTerrain", terrain);
        Store("CameraFreeRotation", rotation);
        TMainForm& f = Form();
        EXPECT_EQ(f.mDisableTerrain->isChecked(), disabled) << terrain;
        EXPECT_EQ(Root->EnableTerrain, disabled ? 0 : 1) << terrain;
        EXPECT_EQ(f.mFreeCameraRotation->isChecked(), free) << rotation;
        EXPECT_EQ(Root->FreeCamera, free ? 1 : 0) << rotation;
        // The destructor writes both texts back as Yes or No. It has to run before the next round
        // stores its own, or the old window would write over them after the new one was built.
        form.reset();
    }
}

TEST_F(MainFormTest, AHeadingThatIsNoNumberReadsAsZero) {
    Store("PlayerName", "Bo");
    // Text that does not parse as a number gives a heading of 0 and does not stop the start.
    Store("CameraAngleH", "abc");
    Form();
    EXPECT_FLOAT_EQ(Camera()->Heading, 0.0f);
}

TEST_F(MainFormTest, AMinimisedWindowIsNotRestoredMinimised) {
    Store("PlayerName", "Bo");
    // 1 stands for minimised and 2 for maximised. A stored 1 opens the window in its normal state,
    // while 2 is followed.
    Store("ClientWindowState", 1);
    EXPECT_EQ(Form().windowState(), Qt::WindowNoState);
    // Destroying the window writes its state, so the 2 must be stored after this and not before.
    form.reset();
    Store("ClientWindowState", 2);
    EXPECT_TRUE(Form().windowState() & Qt::WindowMaximized);
}

TEST_F(MainFormTest, TheStoredSizeAndPlaceAreTakenButNoEmptySize) {
    Store("PlayerName", "Bo");
    Store("ClientWidth", 640);
    Store("ClientHeight", 480);
    Store("ClientLeft", 30);
    Store("ClientTop", 40);
    TMainForm& f = Form();
    EXPECT_EQ(f.size(), QSize(640, 480));
    EXPECT_EQ(f.pos(), QPoint(30, 40));
    // The first window writes 640 x 480 back here; the unusable sizes are stored over that.
    form.reset();
    Store("ClientWidth", 0);
    Store("ClientHeight", -5);
    // Neither 0 nor -5 is taken as a size, so the window keeps its default of 800 x 600.
    EXPECT_EQ(Form().size(), QSize(800, 600));
}

TEST_F(MainFormTest, DestroyingTheWindowWritesItsSettings) {
    Store("PlayerName", "Ann");
    Store("CharacterLock", "Yes");
    TMainForm& f = Form();
    // Root and the camera are changed directly, without the menu, which shows that the destructor
    // writes their current values and not the state of the menu items.
    Root->GridStyle = 3;
    Root->SpeedSetting = 70;
    Root->EnableTerrain = 0;
    Root->FreeCamera = 1;
    // 44.5 is exact in a float and lies midway between two whole numbers, so the text written
    // shows which way a half is rounded.
    Camera()->SetHeading(44.5f);
    f.resize(500, 400);
    f.move(11, 12);
    form.reset();

    // Read through a new Settings object after the window is gone, so these are stored values and
    // nothing the window still holds.
    platform::Settings s;
    EXPECT_EQ(s.ReadInteger("GridStyle"), 3);
    EXPECT_EQ(s.ReadInteger("FrameRate"), 70);
    EXPECT_EQ(s.ReadString("EnableTerrain"), "No");
    EXPECT_EQ(s.ReadString("PlayerName"), "Ann");
    EXPECT_EQ(s.ReadString("CameraFreeRotation"), "Yes");
    // Rounded half to even.
    EXPECT_EQ(s.ReadString("CameraAngleH"), "44");
    EXPECT_EQ(s.ReadInteger("ClientWidth"), 500);
    EXPECT_EQ(s.ReadInteger("ClientHeight"), 400);
    EXPECT_EQ(s.ReadInteger("ClientLeft"), 11);
    EXPECT_EQ(s.ReadInteger("ClientTop"), 12);
    EXPECT_EQ(s.ReadInteger("ClientWindowState"), 0);
    // Read, never written: the stored value stays as it was.
    EXPECT_EQ(s.ReadString("CharacterLock"), "Yes");
}

TEST_F(MainFormTest, AStoredFrameRateShowsInTensAndComesBackRounded) {
    Store("PlayerName", "Bo");
    // The scroll bar works in steps of ten: 55 / 10 gives position 5, and OK turns that back into
    // 5 x 10 = 50. Confirming the dialog without touching anything thus changes 55 to 50.
    Store("FrameRate", 55);
    TMainForm& f = Form();
    int shown = -1;
    QString description;
    TModalAnswerer answer([&](QDialog* d) {
        auto* settings = static_cast<TSettingsForm*>(d);
        shown = settings->sbFrameRate->value();
        description = settings->lFrameRateDescription->text();
        EXPECT_EQ(settings->PageControl1->currentIndex(), 0);
        settings->bOk->click();
    });
    // Returns only after the answer has closed the dialog, so shown and description are filled in
    // by the next line.
    f.ShowSettingsDialog();
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(description, "5%");
    EXPECT_EQ(Root->SpeedSetting, 50);
    form.reset();
    EXPECT_EQ(platform::Settings().ReadInteger("FrameRate"), 50);
}

// ============================================================================
// Settings dialog
// ============================================================================

TEST(SettingsForm, TheFrameRateDescriptionNamesTheEndsAndShowsThePosition) {
    struct Case {
        int position;
        const char* text;
    };
    // The text shows the position from 0 to 10, not the rate: position 5 reads "5%" although it
    // stands for a rate of 50. The two ends have words in place of numbers.
    for (auto [position, text] :
         {Case{0, "Minimum"}, {1, "1%"}, {5, "5%"}, {9, "9%"}, {10, "Maximum (Default)"}})
        EXPECT_EQ(TSettingsForm::FrameRateDescription(position), text) << position;
    TSettingsForm form;
    // A scroll bar reports no change when it is set to the value it already has. Going to 3 first
    // makes sure that the later step to 10 reaches the label.
    form.sbFrameRate->setValue(3);
    EXPECT_EQ(form.lFrameRateDescription->text(), "3%");
    form.sbFrameRate->setValue(10);
    EXPECT_EQ(form.lFrameRateDescription->text(), "Maximum (Default)");
    EXPECT_EQ(form.windowTitle(), "Settings...");
    EXPECT_EQ(form.PageControl1->tabText(0), "&Network");
    EXPECT_EQ(form.PageControl1->tabText(1), "&Graphics");
    EXPECT_TRUE(form.bOk->isDefault());
}

// The button is set from the text as it stands before the key takes effect, so it lags one key
// behind. After "a" it is still off, because the field was empty; after the last Backspace it is
// still on, because the field held "a"; the "c" then finds an empty field and switches it off.
TEST(SettingsForm, OkFollowsTheNameAsItWasBeforeEachKey) {
    TSettingsForm form;
    auto type = [&](int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        // Delivered at once and not queued, so text and button can be checked right after the
        // call.
        QCoreApplication::sendEvent(form.edName, &press);
    };
    struct Step {
        int key;
        QString text;
        QString after;
        bool ok;
    };
    for (const auto& [key, text, after, ok] :
         {Step{Qt::Key_A, "a", "a", false}, {Qt::Key_B, "b", "ab", true}, {Qt::Key_Backspace, "", "a", true},
          {Qt::Key_Backspace, "", "", true}, {Qt::Key_C, "c", "c", false}}) {
        type(key, text);
        EXPECT_EQ(form.edName->text(), after);
        EXPECT_EQ(form.bOk->isEnabled(), ok) << after.toStdString();
    }
}

TEST_F(MainFormTest, EscapeCancelsTheSettingsDialog) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    TModalAnswerer answer([](QDialog* d) {
        auto* settings = static_cast<TSettingsForm*>(d);
        // Both controls are changed before Escape, so the test shows that the form's values reach
        // PlayerName and Root only through OK.
        settings->edName->setText("Changed");
        settings->sbFrameRate->setValue(2);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(d, &escape);
    });
    f.ShowSettingsDialog();
    EXPECT_EQ(answer.Captions.size(), 1u);
    EXPECT_EQ(PlayerName, "Bo");
    EXPECT_EQ(Root->SpeedSetting, 100);
}

TEST_F(MainFormTest, OkTakesTheNameAndTellsTheNetwork) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    std::vector<std::string> told;
    // Set after the window is made, so the name told at the start is not recorded and only the
    // dialog's own call remains.
    PlayerNameChanged = [&](const std::string& name) { told.push_back(name); };
    TModalAnswerer answer([](QDialog* d) {
        auto* settings = static_cast<TSettingsForm*>(d);
        // The two UTF-8 bytes C3 A9 are one character, which becomes the single byte E9 in
        // Windows-1252. Both PlayerName and the name told to the network must have that form.
        settings->edName->setText(QString::fromUtf8("Ren\xC3\xA9"));
        settings->sbFrameRate->setValue(0);
        settings->bOk->click();
    });
    f.ShowSettingsDialog();
    // The program's texts are Windows-1252.
    EXPECT_EQ(PlayerName, "Ren\xE9");
    // Position 0, the "Minimum" of the scroll bar, gives a rate of 0 and not the lowest step of
    // ten.
    EXPECT_EQ(Root->SpeedSetting, 0);
    EXPECT_EQ(told, std::vector<std::string>{"Ren\xE9"});
}

// ============================================================================
// wm_MainControl
// ============================================================================

TEST_F(MainFormTest, CodeFiveStartsTheFieldAndSevenAnswersZero) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    f.show();
    EXPECT_EQ(SendMainControl(mc_QueryFieldTop), 0);
    // The window starts its field on this request; constructing and showing it do not take the
    // place of the code.
    EXPECT_EQ(SendMainControl(mc_StartField), 0);
    EXPECT_TRUE(f.Field->Started);
    EXPECT_TRUE(f.Field->MotionThreadHandle.Started());
    // Closing stops it again.
    f.close();
    // Closing stops the field but does not destroy the window, which form still owns, so its field
    // can still be examined.
    EXPECT_FALSE(f.Field->Started);
    EXPECT_FALSE(f.Field->MsgRunning);
}

// The sheet opens only if exactly one thing is selected and SheetDrawProc is set. Each of the
// first two calls breaks one of these conditions while the other holds; the third meets both and
// opens the sheet of a.
TEST_F(MainFormTest, CodeNineOpensTheSheetOfTheOneSelectedThingWhenThePlugInDraws) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    std::vector<Thing*> opened;
    OpenSheetProc = [&](Thing* t) { opened.push_back(t); };
    Thing* a = Add<TMobile>(Map());
    Thing* b = Add<TMobile>(Map());
    a->Select(1);
    b->Select(1);
    SheetDrawProc = [] { return 0; };
    f.MainControl(mc_OpenSheet, 0);
    EXPECT_TRUE(opened.empty());
    // Takes b out of the selection, so that a is the only thing left that counts.
    b->Select(2);
    SheetDrawProc = nullptr;
    f.MainControl(mc_OpenSheet, 0);
    EXPECT_TRUE(opened.empty());
    SheetDrawProc = [] { return 0; };
    f.MainControl(mc_OpenSheet, 0);
    EXPECT_EQ(opened, std::vector<Thing*>{a});
}

TEST_F(MainFormTest, OtherCodesAreIgnoredAndTheLobbyIsSafeWithoutItsUnit) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    // This test sets no lobby hook, so mc_OpenLobby has nothing to call and must still return 0.
    // The two plain numbers are spelled as std::uintptr_t because the elements of such a list need
    // one common type.
    for (std::uintptr_t code : {mc_MenuEdit, mc_MenuModifier, mc_ItemsLoaded, mc_MapListDone, mc_OpenLobby,
                                std::uintptr_t{0}, std::uintptr_t{99999}})
        EXPECT_EQ(f.MainControl(code, 0), 0) << code;
    // The code that starts the field is not in the list, so the field must still be at rest.
    EXPECT_FALSE(f.Field->Started);
}

// ============================================================================
// Menu
// ============================================================================

TEST_F(MainFormTest, TheViewMenuTurnsAndZoomsTheCamera) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    struct Case {
        QAction* item;
        float pitch;
    };
    // Each item sets a fixed pitch and does not turn the camera by a step, so the result does not
    // depend on the item chosen before.
    for (auto [item, pitch] : {Case{f.Top1, 90.0f}, {f.Front1, 5.0f}, {f.Normal1, 35.0f}}) {
        item->trigger();
        EXPECT_FLOAT_EQ(Camera()->Pitch, pitch) << item->text().toStdString();
    }
    // Two steps in and one out: with unequal counts, swapped menu items would be noticed.
    f.ZoomIn1->trigger();
    f.ZoomIn1->trigger();
    f.ZoomOut1->trigger();
    EXPECT_EQ(Camera()->ZoomIns, 2);
    EXPECT_EQ(Camera()->ZoomOuts, 1);
}

TEST_F(MainFormTest, TheCheckItemsSwitchTheirSettings) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    f.mFreeCameraRotation->trigger();
    EXPECT_EQ(Root->FreeCamera, 1);
    f.mFreeCameraRotation->trigger();
    EXPECT_EQ(Root->FreeCamera, 0);
    f.mDrawAxes->trigger();
    EXPECT_EQ(Map()->DrawAxes, 1);
    // Checking this item switches the setting off, as the menu says disable and the setting says
    // enable.
    f.mDisableTerrain->trigger();
    EXPECT_EQ(Root->EnableTerrain, 0);
    // Names are shown and the item is checked from the start, so the first trigger turns them off.
    f.mViewNames->trigger();
    EXPECT_EQ(Map()->ShowAllLabels, 0);
    f.mFPS->trigger();
    EXPECT_EQ(Root->ShowFPS, 1);
    // The timer runs only while the frame rate is shown; the second trigger has to stop it again.
    EXPECT_TRUE(f.FPSTimer.isActive());
    f.mFPS->trigger();
    EXPECT_EQ(Root->ShowFPS, 0);
    EXPECT_FALSE(f.FPSTimer.isActive());
}

TEST_F(MainFormTest, TheGridItemCyclesTheStylesAndIsCheckedWhileOneIsOn) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    // SetUp removed the stored style, so the cycle starts from 0. Three triggers go through the
    // styles 1 to 3, the fourth wraps round to 0, where no grid is drawn and the item is
    // unchecked.
    for (int expected : {1, 2, 3, 0}) {
        f.mViewGrid->trigger();
        EXPECT_EQ(Root->GridStyle, expected);
        EXPECT_EQ(f.mViewGrid->isChecked(), expected >= 1);
    }
}

TEST_F(MainFormTest, CharacterLockClickedChangesNothing) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    // Set to a known value first, so that a handler that cleared the flag would be noticed.
    Root->ReservedFlag = 1;
    f.mCharacterLock->trigger();
    // Qt flips a checkable action each time it is triggered, so the item stays checked only if the
    // window prevents or undoes that.
    EXPECT_TRUE(f.mCharacterLock->isChecked());
    EXPECT_EQ(Root->ReservedFlag, 1);
}

TEST_F(MainFormTest, TheMenusShortcutsBecomeTheAcceleratorTableWhenShown) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    // There is no table until the window is shown, so code that asks for it earlier has to cope
    // with null.
    EXPECT_EQ(MainAccelTable(), nullptr);
    f.show();
    EXPECT_EQ(MainWindowHandle.load(), &f);
    auto table = MainAccelTable();
    ASSERT_NE(table, nullptr);
    // Looks for an entry with exactly these modifiers; one that also needs Shift does not count.
    auto has = [&](int vk, bool ctrl, bool alt) {
        for (const auto& a : *table)
            if (a.VirtualKey == vk && a.Ctrl == ctrl && a.Alt == alt && !a.Shift) return true;
        return false;
    };
    // The virtual key code of a letter is its capital in ASCII, so the character can be used
    // directly.
    EXPECT_TRUE(has('T', true, false));
    EXPECT_TRUE(has('N', true, false));
    EXPECT_TRUE(has(VK_INSERT, false, false));
    // The codes of the function keys follow one another, so VK_F1 + 3 is F4, here with Alt.
    EXPECT_TRUE(has(VK_F1 + 3, false, true));
    // The full count catches a shortcut that was added or lost without being named above.
    EXPECT_EQ(table->size(), 10u);
    // A shortcut typed in the field runs its menu item.
    for (const auto& a : *table)
        if (a.VirtualKey == 'T') QCoreApplication::postEvent(&f, new TMenuCommandEvent(a.Command));
    RunPosted();
    EXPECT_FLOAT_EQ(Camera()->Pitch, 90.0f);
}

TEST_F(MainFormTest, ResizingAsksTheFieldToResize) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    // Cleared first, as creating the window may already have asked for a resize.
    f.Field->ResizePending = 0;
    // Qt holds back the resize event of a hidden widget until it is shown, so the request can only
    // be seen after show and a run of the events.
    f.resize(700, 500);
    f.show();
    RunPosted();
    EXPECT_TRUE(f.Field->ResizePending);
}

TEST_F(MainFormTest, TheApplicationLeavingTheFrontMarksItInactive) {
    Store("PlayerName", "Bo");
    Form();
    EXPECT_EQ(AppInactive, 0);
    // The signal is sent by hand, because a test cannot rely on the desktop to move the focus.
    // Hidden has to count as inactive just like Inactive, and only Active clears the mark.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(AppInactive, 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(AppInactive, 0);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(AppInactive, 1);
}

TEST_F(MainFormTest, ClosingWaitsForTheWorkersAndSetsTheExitEvent) {
    Store("PlayerName", "Bo");
    // Must exist before the window closes, because the message about the workers is logged on the
    // way out.
    TCapturedLog log;
    TMainForm& f = Form();
    f.show();
    // Leaves through the menu item and not through close(), so the test also covers the item's
    // link to closing the window.
    f.Exit1->trigger();
    EXPECT_TRUE(ExitEvent->IsSet());
    EXPECT_TRUE(log.Has("Main", "WorkerThreads terminated gracefully"));
    EXPECT_FALSE(f.isVisible());
}

// ============================================================================
// Properties
// ============================================================================

class TPlayer : public TMobile {
    // This class lives in the test's unnamed namespace, so the form cannot name it in a cast. The
    // player count has to rest on what the object tells about itself at run time.
    ZARVO_THING_CLASS(TPlayer)
};
class TMonster : public TMobile {
    // Counted under NPC-Objects, in the same way as the class above under Player-Objects.
    ZARVO_THING_CLASS(TMonster)
};

TEST_F(MainFormTest, ThePropertiesShowTheServerAndTheCountsOfTheMap) {
    Store("PlayerName", "Bo");
    TMainForm& f = Form();
    // The map may already hold things of its own, so the expected total is this count plus the
    // four added below.
    const int before = static_cast<int>(Map()->ActiveSlots().size());
    Add<TPlayer>(Map());
    Add<TPlayer>(Map());
    Add<TMonster>(Map());
    // A plain thing raises only the total: four more objects, of which two are players and one is
    // an NPC.
    Add<Thing>(Map());
    QString memo;
    TModalAnswerer answer([&](QDialog* d) {
        auto* properties = static_cast<TPropertiesForm*>(d);
        // The text is copied while the dialog is open, so the check after it closes does not need
        // the form any more.
        memo = properties->Memo1->toPlainText();
        EXPECT_TRUE(properties->Memo1->isReadOnly());
        properties->bOk->click();
    });
    f.Properties1->trigger();
    EXPECT_EQ(answer.Captions, std::vector<std::string>{"System Properties"});
    const QString expected = QStringLiteral("Server: None\n-------------------\nObjects: %1\nPlayer-Objects: 2\n"
                                            "NPC-Objects: 1")
                                 .arg(before + 4);
    EXPECT_EQ(memo, expected);

    // With no source set the server line reads "None". The lines are built anew on each call, so a
    // source set now shows at once, without opening the dialog again.
    ServerNameSource = [] { return std::string("192.168.1.7"); };
    EXPECT_EQ(f.PropertiesLines().first(), "Server: 192.168.1.7");
}

}  // namespace
}  // namespace zarvo::testing

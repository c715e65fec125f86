// The animation panel and commands in the main window: new animations and
// their menu items, animation properties with re-timing, the key-frame
// views (dots, panels, scrolling, rebuilding when keys change), editing a
// key, and playing with the timer. Driven through the slots; the editor's
// own dialogs are answered from the event loop.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <tuple>
#include <algorithm>

#include "editor/animation_dialogs.h"
#include "editor/editor_globals.h"
#include "editor/keyframe_views.h"
#include "editor/main_form.h"
#include "editor/tests/editor_test_support.h"
#include "engine/animation.h"
#include "engine/model_editing.h"
#include "engine/modifier_skin.h"
#include "engine/qt/unicode_edit.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using platform::ScriptedUiPrompts;
using vn3d::TElementRecord;
using vn3d::testing::AddMesh;
using vn3d::testing::ExpectNear;

// Fails the test and closes any modal dialog that opens while it lives.
class TNoDialogGuard {
public:
    // An interval of zero fires on each pass of the event loop, also inside the nested loop of a
    // modal exec. Rejecting the dialog ends that loop, so the test reports a failure where it
    // would otherwise hang.
    TNoDialogGuard() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "unexpected dialog " << d->windowTitle().toStdString();
                d->reject();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Gives each test a main form with its view disabled and a model of two meshes, arm at list index
// 0 and leg at index 1. Message boxes go to the scripted prompts. Dialogs are answered by handlers
// that must be installed before the call that opens the dialog, because that call blocks until the
// dialog closes.
class AnimationViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InitEditorTestEngine();
        InitAnimationUnit();
        TMainFormOptions options;
        options.EnableView = false;
        form = std::make_unique<TMainForm>(options);
        // The form holds the views; this pointer is borrowed and must not be used after TearDown
        // resets the form.
        views = dynamic_cast<TAnimationViews*>(form->AnimationViews.get());
        ASSERT_TRUE(views);
        vn3d::TModelPtr model{vn3d::NewModel()};
        arm = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 3});
        leg = AddMesh(model.get(), {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {0, -1, 0});
        model->CurrentAnimation = -1;
        form->EditedModel = std::move(model);
    }
    void TearDown() override {
        form.reset();
        CreateAnimationUnit = nullptr;
        ResetEditorGlobals();
    }
    vn3d::TModelRecord* Model() { return form->Model(); }
    void Select(TElementRecord* e) {
        for (const auto& el : *Model()->Elements) el->Selected = el.get() == e;
        form->View().DisplayPanel.SelectedCount = e ? 1 : 0;
    }
    // Answers the properties dialog of a new animation.
    void NewAnimation(const QString& name, const QString& frames, bool keepPose = false) {
        testing::AnswerNextDialog<TAnimationPropertiesForm>([name, frames](TAnimationPropertiesForm* f) {
            f->eName->SetText(name.toStdU16String());
            f->eFrames->setText(frames);
            f->bOk->click();
        });
        views->NewAnimation(keepPose);
    }
    // An animation "Wave" of 30 frames whose arm keys lie at 0, 10 and 20.
    int WaveWithArmKeys() {
        // The new animation already holds one key per element at frame 0. The loop then adds keys
        // for the arm alone, so Keys reads arm 0, leg 0, arm 10, arm 20. In a fresh model the
        // returned index is 1, after the default pose. The arm is left at x = 20, turned by 90
        // degrees.
        NewAnimation("Wave", "30");
        const int a = Model()->CurrentAnimation;
        for (int frame : {10, 20}) {
            arm->Position = {1.0f * frame, 2, 3};
            arm->Rotation = {0, 90, 0};
            vn3d::SetAnimationKey(Model(), a, frame, arm->ListIndex);
        }
        return a;
    }
    std::vector<int> PanelTops() const {
        std::vector<int> tops;
        for (TKeyFrameControl* c : views->KeyFrameView->Controls()) tops.push_back(c->y());
        return tops;
    }
    std::vector<ScriptedUiPrompts::Asked> Boxes() const { return prompts.AskedOf(ScriptedUiPrompts::Kind::Message); }

    std::unique_ptr<TMainForm> form;
    TAnimationViews* views = nullptr;
    TElementRecord* arm = nullptr;
    TElementRecord* leg = nullptr;
    ScriptedUiPrompts prompts;
    // Declared after prompts and therefore destroyed before it, so the scripted prompts outlive
    // their installation.
    platform::ScopedPrompts scoped{prompts};
};

// ============================================================================
// New animation and properties
// ============================================================================

TEST_F(AnimationViewsTest, FirstNewAnimationAddsTheDefaultPoseSilently) {
    testing::AnswerNextDialog<TAnimationPropertiesForm>([](TAnimationPropertiesForm* f) {
        EXPECT_EQ(f->windowTitle(), "Animation Properties");
        EXPECT_TRUE(f->eName->text().isEmpty());
        EXPECT_EQ(f->eFrames->text(), "30");
        EXPECT_FALSE(f->bOk->isEnabled());
        f->eName->SetText(u"Walk");
        f->eFrames->setText("45");
        EXPECT_TRUE(f->bOk->isEnabled());
        f->bOk->click();
    });
    views->NewAnimation(false);
    // One command, two animations: the default pose is put in at index 0, and the named one
    // follows at index 1.
    ASSERT_EQ(Model()->Animations.size(), 2u);
    EXPECT_EQ(vn3d::GetModelString(Model(), Model()->Animations[0].NameId), u"_Default");
    EXPECT_EQ(vn3d::GetModelString(Model(), Model()->Animations[1].NameId), u"Walk");
    EXPECT_EQ(Model()->Animations[1].Length, 45);
    // Both hold every element's pose at frame 0.
    EXPECT_EQ(Model()->Animations[1].Keys.size(), 2u);
    EXPECT_EQ(Model()->CurrentAnimation, 1);
    EXPECT_EQ(Model()->CurrentFrame, 0);
    // One menu item, for the new animation.
    const auto items = form->AnimationMenuItems();
    // The default pose gets no menu item, so item 0 belongs to animation 1 and the two numberings
    // differ by one.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->Action->text(), "Walk");
    EXPECT_EQ(items[0]->AnimationIndex, 1);
    EXPECT_TRUE(items[0]->Action->isChecked());
    EXPECT_EQ(form->AnimationScrollBar->maximum(), 45);
    EXPECT_EQ(form->AnimationScrollBar->value(), 0);
    EXPECT_EQ(form->ShownSidePanel, form->AnimationPanel);
    EXPECT_EQ(LayoutChanged.load(), 1);
    EXPECT_TRUE(form->Modified());
    EXPECT_EQ(form->StatusText(0), "0/45");

    // The second animation adds no second default pose.
    NewAnimation("Run", "20");
    ASSERT_EQ(Model()->Animations.size(), 3u);
    EXPECT_EQ(form->AnimationMenuItems().size(), 2u);
    EXPECT_EQ(Model()->CurrentAnimation, 2);
}

TEST_F(AnimationViewsTest, NewAnimationStartsFromTheDefaultPoseUnlessCtrlKeepsTheCurrentOne) {
    NewAnimation("Walk", "30");
    struct Case {
        bool keepPose;
        vn3d::TVector3 expected;
    };
    // The arm is moved to 7, 7, 7 before both cases. Without keepPose its key must come from the
    // default pose, recorded at 1, 2, 3 when Walk was made; with keepPose the moved position is
    // what gets keyed.
    for (auto [keepPose, expected] : {Case{false, {1, 2, 3}}, {true, {7, 7, 7}}}) {
        arm->Position = {7, 7, 7};
        NewAnimation(keepPose ? "Kept" : "Reset", "30", keepPose);
        const vn3d::TAnimationRecord& a = Model()->Animations.back();
        const vn3d::TAnimationKey* key = nullptr;
        for (const auto& k : a.Keys)
            if (k.ElementId == arm->ElementId) key = &k;
        ASSERT_TRUE(key);
        ExpectNear(key->Translation, expected);
    }
}

TEST_F(AnimationViewsTest, PropertiesDialogKeepsItselfOpenForABlankNameOrFramesThatAreNoCount) {
    struct Case {
        std::u16string name;
        QString frames;
        QString message;
    };
    // The second line of each frame message, the same for text that is no whole number and for a
    // number beyond the limits. The bound 2147483647 is the largest 32-bit signed integer.
    const QString takes = "\rFrames takes a whole number from 1 to 2147483647.";
    // The blank name comes with valid frames and the bad frames with a valid name, so each case
    // has one reason to be refused. Eleven nines are a whole number but exceed 32 bits, and must
    // count as out of range, not as invalid text.
    const Case cases[] = {{u"   ", "30", "You must enter a name for this animation sequence."},
                          {u"Jump", "3x", "'3x' is not a valid integer value" + takes},
                          {u"Jump", "1.5", "'1.5' is not a valid integer value" + takes},
                          {u"Jump", "0", "'0' is out of range" + takes},
                          {u"Jump", "-5", "'-5' is out of range" + takes},
                          {u"Jump", "99999999999", "'99999999999' is out of range" + takes}};
    for (const Case& c : cases) {
        prompts.ClearAsked();
        // The first handler types, the second reads the fields back after Ok. StayedOpen and Texts
        // together show that a refusal neither closes the dialog nor resets what was typed.
        const auto dialog = testing::ClickOkOnNextDialog<TAnimationPropertiesForm>(
            [&c](TAnimationPropertiesForm* f) {
                f->eName->SetText(c.name);
                f->eFrames->setText(c.frames);
            },
            [](TAnimationPropertiesForm* f) { return QStringList{f->eName->text(), f->eFrames->text()}; });
        views->NewAnimation(false);
        SCOPED_TRACE(c.frames.toStdString());
        EXPECT_TRUE(dialog->StayedOpen);
        EXPECT_EQ(dialog->Texts, (QStringList{QString::fromStdU16String(c.name), c.frames}));
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].Text, c.message);
        EXPECT_EQ(Boxes()[0].Owner, dialog->Dialog);
        // A refused dialog must add nothing at all, not even the default pose that the first
        // animation brings along.
        EXPECT_TRUE(Model()->Animations.empty());
        EXPECT_FALSE(form->Modified());
    }
    // Animation Properties refuses the same frames and keeps the animation
    // as it was.
    const int a = WaveWithArmKeys();
    // Building the animation has marked the model as modified; clearing the flag lets the last
    // check see only what the dialog does.
    form->SetModified(false);
    prompts.ClearAsked();
    testing::AnswerNextDialog<TAnimationPropertiesForm>([](TAnimationPropertiesForm* f) {
        f->eFrames->setText("0");
        f->cbRescaleTime->setChecked(true);
        f->bOk->click();
        // Ok is refused and leaves the dialog open, so Cancel is needed to end it and let
        // AnimationProperties return.
        f->bCancel->click();
    });
    views->AnimationProperties();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, "'0' is out of range" + takes);
    EXPECT_EQ(Model()->Animations[static_cast<std::size_t>(a)].Length, 30);
    EXPECT_FALSE(form->Modified());
}

TEST_F(AnimationViewsTest, RetimingScalesKeyFramesAndRoundsHalfToEven) {
    const int a = WaveWithArmKeys();
    // The reference serves the whole test because no animation is added after this; growing
    // Animations could move the records.
    vn3d::TAnimationRecord& wave = Model()->Animations[static_cast<std::size_t>(a)];
    // The keys: arm and leg at 0, arm at 10 and (moved from 20) at 15.
    wave.Keys[3].Frame = 15;
    auto frames = [&wave] {
        std::vector<int> out;
        for (const auto& k : wave.Keys) out.push_back(k.Frame);
        return out;
    };
    // The 15 was written directly into the record so that a scaled frame falls on a half. The list
    // is still sorted, as 15 follows 10.
    ASSERT_EQ(frames(), (std::vector<int>{0, 0, 10, 15}));
    struct Case {
        std::int32_t oldLength;
        bool rescale;
        QString frames;
        std::vector<int> keyFrames;
    };
    // 30 -> 45: 10 -> 15, 15 -> 22.5 -> 22. Unchecked, or from 0 frames,
    // only the length changes.
    const Case cases[] = {{30, true, "45", {0, 0, 15, 22}},
                          {45, false, "90", {0, 0, 15, 22}},
                          {0, true, "10", {0, 0, 15, 22}}};
    // The cases build on one another: the keys left by the first are the input of the next two.
    // With the box checked, 45 to 90 would have given 0, 0, 30 and 44. A length of 0 offers no
    // factor to scale by.
    for (const Case& c : cases) {
        // Set directly in the record, so that the third case can start from 0, a length which the
        // dialog itself refuses.
        wave.Length = c.oldLength;
        testing::AnswerNextDialog<TAnimationPropertiesForm>([&c](TAnimationPropertiesForm* f) {
            EXPECT_EQ(f->eName->GetText(), u"Wave");
            EXPECT_FALSE(f->eName->isModified());
            EXPECT_EQ(f->eFrames->text(), QString::number(c.oldLength));
            EXPECT_FALSE(f->cbRescaleTime->isChecked());
            f->eFrames->setText(c.frames);
            f->cbRescaleTime->setChecked(c.rescale);
            f->bOk->click();
        });
        views->AnimationProperties();
        EXPECT_EQ(frames(), c.keyFrames) << c.frames.toStdString();
        EXPECT_EQ(wave.Length, c.frames.toInt());
        EXPECT_EQ(form->AnimationScrollBar->maximum(), c.frames.toInt());
    }
    EXPECT_TRUE(form->Modified());
}

TEST_F(AnimationViewsTest, RenamingStoresANewNameStringAndRenamesTheMenuItem) {
    NewAnimation("Wave", "30");
    vn3d::TAnimationRecord& a = Model()->Animations[1];
    const std::int32_t oldId = a.NameId;
    // Unedited: the name string stays.
    testing::AnswerNextDialog<TAnimationPropertiesForm>([](TAnimationPropertiesForm* f) { f->bOk->click(); });
    views->AnimationProperties();
    EXPECT_EQ(a.NameId, oldId);
    testing::AnswerNextDialog<TAnimationPropertiesForm>([](TAnimationPropertiesForm* f) {
        f->eName->SetText(u"Greet");
        // The text is set by code and not typed, so the flag that marks an edit is raised by hand.
        f->eName->setModified(true);
        f->bOk->click();
    });
    views->AnimationProperties();
    EXPECT_NE(a.NameId, oldId);
    EXPECT_EQ(vn3d::GetModelString(Model(), a.NameId), u"Greet");
    EXPECT_EQ(form->AnimationMenuItems()[0]->Action->text(), "Greet");
}

TEST_F(AnimationViewsTest, CommandsNeedAModelAndPropertiesACurrentAnimation) {
    // No handler is installed here, so a dialog that opened would block the test; the guard turns
    // that into a failure.
    TNoDialogGuard guard;
    // First with a model but no current animation, then both commands with no model.
    views->AnimationProperties();
    form->CloseModel();
    views->NewAnimation(false);
    views->AnimationProperties();
    EXPECT_FALSE(form->Model());
}

// ============================================================================
// Key-frame views
// ============================================================================

TEST_F(AnimationViewsTest, KeyFrameViewHoldsOnePanelPerKeyAtItsFrame) {
    WaveWithArmKeys();
    Select(arm);
    views->ShowKeyFramesOfSelection();
    // The second call checks that showing the same element again adds nothing: three panels, not
    // six.
    views->ShowKeyFramesOfSelection();
    ASSERT_EQ(views->KeyFrameView->Controls().size(), 3u);
    // Panels lie 50 pixels per frame apart: frame 10 at 500 and frame 20 at 1000.
    EXPECT_EQ(PanelTops(), (std::vector<int>{0, 500, 1000}));
    const TKeyFrameControl* first = views->KeyFrameView->Controls()[0];
    // One text line each for the frame, the position with two decimals and the rotation without
    // decimals.
    EXPECT_EQ(views->KeyFrameView->Controls()[1]->Lines(),
              (QStringList{"10", "T: 10.00 2.00 3.00", "R: 0 90 0"}));
    // The current frame scrolls the panels.
    Model()->CurrentFrame = 10;
    form->UpdateFrameStatus();
    // Frame 10 shifts the panels up by 10 x 50 = 500, which puts the current key at the top.
    EXPECT_EQ(PanelTops(), (std::vector<int>{-500, 0, 500}));
    // The same control must still be there: a change of frame moves the panels and does not
    // rebuild them.
    EXPECT_EQ(views->KeyFrameView->Controls()[0], first);
    // Another element shows its own keys; none selected shows none.
    Select(leg);
    views->ShowKeyFramesOfSelection();
    EXPECT_EQ(views->KeyFrameView->Controls().size(), 1u);
    Select(nullptr);
    views->ShowKeyFramesOfSelection();
    EXPECT_TRUE(views->KeyFrameView->Controls().empty());
    EXPECT_EQ(views->KeyFrameQuickView->Element(), nullptr);
}

TEST_F(AnimationViewsTest, PanelsFollowKeysSetAndMovedFromTheView) {
    const int a = WaveWithArmKeys();
    Select(arm);
    views->ShowKeyFramesOfSelection();
    ASSERT_EQ(views->KeyFrameView->Controls().size(), 3u);
    // A drag ends at frame 5: a new key sorts in before the others.
    arm->Position = {5, 5, 5};
    vn3d::SetAnimationKey(Model(), a, 5, arm->ListIndex);
    // The key was set in the engine, past the views; UpdateFrameStatus is the call after which the
    // panels must match.
    form->UpdateFrameStatus();
    ASSERT_EQ(views->KeyFrameView->Controls().size(), 4u);
    EXPECT_EQ(PanelTops(), (std::vector<int>{0, 250, 500, 1000}));
    EXPECT_EQ(views->KeyFrameView->Controls()[1]->Lines()[1], "T: 5.00 5.00 5.00");
    // A drag at an existing frame overwrites that key.
    arm->Position = {9, 9, 9};
    vn3d::SetAnimationKey(Model(), a, 10, arm->ListIndex);
    form->UpdateFrameStatus();
    ASSERT_EQ(views->KeyFrameView->Controls().size(), 4u);
    EXPECT_EQ(views->KeyFrameView->Controls()[2]->Lines()[1], "T: 9.00 9.00 9.00");
    // The leg's keys never show among the arm's.
    for (TKeyFrameControl* c : views->KeyFrameView->Controls()) EXPECT_EQ(c->Key()->ElementId, arm->ElementId);
}

TEST_F(AnimationViewsTest, ViewsOfADeletedElementShowNothing) {
    WaveWithArmKeys();
    Select(arm);
    views->ShowKeyFramesOfSelection();
    // Makes sure that there were panels to lose; otherwise the empty lists below would prove
    // nothing.
    ASSERT_FALSE(views->KeyFrameView->Controls().empty());
    form->DeleteSelection();
    form->UpdateFrameStatus();
    EXPECT_EQ(views->KeyFrameView->Element(), nullptr);
    EXPECT_EQ(views->KeyFrameQuickView->Element(), nullptr);
    EXPECT_TRUE(views->KeyFrameQuickView->KeyDotTops().empty());
    EXPECT_TRUE(views->KeyFrameView->Controls().empty());
    // Painting what is left does not touch the freed element.
    views->KeyFrameView->grab();
    views->KeyFrameQuickView->grab();
}

TEST_F(AnimationViewsTest, QuickViewDrawsADotPerKeyAndTheCurrentFrame) {
    const int a = WaveWithArmKeys();
    // Keys[2] is the arm's key at 10. Moved to 15 it gives a dot at 300 x 15 / 30 = 150, and the
    // key at 20 gives one at 200.
    Model()->Animations[static_cast<std::size_t>(a)].Keys[2].Frame = 15;
    Select(arm);
    views->ShowKeyFramesOfSelection();
    TKeyFrameQuickView* quick = views->KeyFrameQuickView;
    quick->resize(10, 300);
    EXPECT_EQ(quick->width(), 10);
    Model()->CurrentFrame = 10;
    // Round(300 x frame / 30).
    EXPECT_EQ(quick->KeyDotTops(), (std::vector<int>{0, 150, 200}));
    EXPECT_EQ(quick->CurrentFrameMarkTop(), 100);
    // Halves go to the even neighbour: 10 x 1 / 4 = 2.5 -> 2, 10 x 3 / 4 -> 8.
    quick->resize(10, 10);
    Model()->Animations[static_cast<std::size_t>(a)].Length = 4;
    Model()->CurrentFrame = 1;
    EXPECT_EQ(quick->CurrentFrameMarkTop(), 2);
    Model()->CurrentFrame = 3;
    EXPECT_EQ(quick->CurrentFrameMarkTop(), 8);
    // An animation of no frames draws nothing.
    Model()->Animations[static_cast<std::size_t>(a)].Length = 0;
    // The length is the divisor in the dot positions, so 0 needs its own answer: no dots, and -1
    // for no mark.
    EXPECT_TRUE(quick->KeyDotTops().empty());
    EXPECT_EQ(quick->CurrentFrameMarkTop(), -1);
    quick->grab();
}

TEST_F(AnimationViewsTest, DoubleClickOnAPanelEditsItsKey) {
    WaveWithArmKeys();
    Select(arm);
    views->ShowKeyFramesOfSelection();
    // Panel 1 is the key at frame 10, whose pose is 10, 2, 3 and 0, 90, 0.
    TKeyFrameControl* panel = views->KeyFrameView->Controls()[1];
    testing::AnswerNextDialog<TKeyFrameEditForm>([](TKeyFrameEditForm* f) {
        EXPECT_EQ(f->windowTitle(), "Edit KeyFrame");
        EXPECT_EQ(f->eTX->text(), "10.0000");
        EXPECT_EQ(f->eTZ->text(), "3.0000");
        EXPECT_EQ(f->eRY->text(), "90.0");
        EXPECT_EQ(f->eFrame->text(), "10");
        f->eTX->setText("2.5");
        f->eRZ->setText("-45");
        f->bOk->click();
    });
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), panel->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &click);
    // Only X and the Z angle were typed; the other four numbers must come through the trip to text
    // and back unchanged.
    ExpectNear(panel->Key()->Translation, {2.5f, 2, 3});
    ExpectNear(panel->Key()->Rotation, {0, 90, -45});
    EXPECT_TRUE(form->Modified());

    // A value that is no number leaves the key as it was; the dialog stays
    // open with all six texts, the box naming the field.
    form->SetModified(false);
    // The 7 for X is valid and the rotation is not. The key must keep x = 2.5 all the same: the
    // six fields are taken together or not at all.
    const auto dialog = testing::ClickOkOnNextDialog<TKeyFrameEditForm>(
        [](TKeyFrameEditForm* f) {
            f->eTX->setText("7");
            f->eRX->setText("left");
        },
        [](TKeyFrameEditForm* f) {
            return QStringList{f->eTX->text(), f->eTY->text(), f->eTZ->text(),
                               f->eRX->text(), f->eRY->text(), f->eRZ->text()};
        });
    views->EditKeyFrame(panel, panel->Key());
    EXPECT_TRUE(dialog->StayedOpen);
    EXPECT_EQ(dialog->Texts, (QStringList{"7", "2.0000", "3.0000", "left", "90.0", "-45.0"}));
    ExpectNear(panel->Key()->Translation, {2.5f, 2, 3});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, "'left' is not a valid floating point value\rRotation X takes a number from -3.40282e+38 to 3.40282e+38.");
    EXPECT_FALSE(form->Modified());
}

TEST_F(AnimationViewsTest, TheFrameFieldMovesTheKeyToAFrameWhereItsElementHasNone) {
    const int a = WaveWithArmKeys();
    // The leg has a key at frame 5 as well; the arm may go there.
    vn3d::SetAnimationKey(Model(), a, 5, leg->ListIndex);
    Select(arm);
    views->ShowKeyFramesOfSelection();
    const auto armFrames = [this, a] {
        std::vector<int> frames;
        for (const vn3d::TAnimationKey& k : Model()->Animations[static_cast<std::size_t>(a)].Keys)
            if (k.ElementId == arm->ElementId) frames.push_back(k.Frame);
        return frames;
    };
    // Installs the handlers at once and returns a function that opens the dialog, so the caller
    // holds the result object before the blocking call. The panel is looked up anew for each edit,
    // because moving a key changes which key stands at an index.
    const auto editFrame = [this](std::size_t panel, const QString& frame) {
        TKeyFrameControl* control = views->KeyFrameView->Controls()[panel];
        return std::make_pair(testing::ClickOkOnNextDialog<TKeyFrameEditForm>(
                                  [frame](TKeyFrameEditForm* f) { f->eFrame->setText(frame); },
                                  [](TKeyFrameEditForm* f) { return QStringList{f->eFrame->text(), f->eTX->text()}; }),
                              [this, control] { views->EditKeyFrame(control, control->Key()); });
    };

    // The key at 10 goes to 25 and then to 5, keeping its pose; the keys
    // stay sorted and the panels follow.
    for (auto [panel, frame, frames] : {std::tuple{std::size_t{1}, "25", std::vector<int>{0, 20, 25}},
                                        std::tuple{std::size_t{2}, "5", std::vector<int>{0, 5, 20}}}) {
        // Both rounds move the same key. After the first it lies at 25 and is the last of the
        // arm's three, hence panel 2 in the second round.
        SCOPED_TRACE(frame);
        form->SetModified(false);
        auto [dialog, edit] = editFrame(panel, frame);
        edit();
        EXPECT_FALSE(dialog->StayedOpen);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(armFrames(), frames);
        const auto& keys = Model()->Animations[static_cast<std::size_t>(a)].Keys;
        // Covers the leg's keys too: the whole list must stay ordered by frame, with equal frames
        // allowed.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(),
                                   [](const auto& l, const auto& r) { return l.Frame < r.Frame; }));
        std::vector<int> shown;
        for (TKeyFrameControl* c : views->KeyFrameView->Controls()) shown.push_back(c->Key()->Frame);
        EXPECT_EQ(shown, frames);
        EXPECT_TRUE(form->Modified());
    }
    // The x of 10 identifies the key: it was recorded at frame 10 and has now arrived at 5 with
    // that pose.
    ExpectNear(views->KeyFrameView->Controls()[1]->Key()->Translation, {10, 2, 3});

    // Onto the arm's own key, or outside the animation's 30 frames: a box,
    // the dialog stays open with what was typed, and no key moves.
    struct Case {
        const char* typed;
        QString box;
    };
    const QString frames = "\rFrame takes a whole number from 0 to 30.";
    // Panel 1 is the key at frame 5 by now. The limits come from the animation, 0 to its length of
    // 30, so 31 is the first frame too many. The unnamed arm appears in the box as Element 0.
    for (const Case& c : {Case{"20", "Element 0 already has a key at frame 20.\rA key can move only to a frame where "
                                     "its element has none."},
                          Case{"31", "'31' is out of range" + frames}, Case{"-1", "'-1' is out of range" + frames},
                          Case{"99999999999", "'99999999999' is out of range" + frames},
                          Case{"2.5", "'2.5' is not a valid integer value" + frames}}) {
        SCOPED_TRACE(c.typed);
        prompts.ClearAsked();
        form->SetModified(false);
        auto [dialog, edit] = editFrame(1, c.typed);
        edit();
        EXPECT_TRUE(dialog->StayedOpen);
        EXPECT_EQ(dialog->Texts, (QStringList{c.typed, "10.0000"}));
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].Text, c.box);
        EXPECT_EQ(armFrames(), (std::vector<int>{0, 5, 20}));
        EXPECT_FALSE(form->Modified());
    }
}

TEST_F(AnimationViewsTest, KeysAtTheEndsOfTheFloatRangePlayFinitePoses) {
    // The leg is skinned to a bone below the arm, so it follows the arm,
    // which rests at one end of the float range; the arm's keys at frames
    // 10 and 20 go to the other end and back, and "Wave" plays round.
    TElementRecord* hand = vn3d::testing::AddBone(Model(), {0, 0, 0});
    ASSERT_TRUE(vn3d::LinkElement(arm, hand));
    auto* skin = static_cast<vn3d::TSkinModifierObject*>(leg->Modifiers->Add(leg, vn3d::kModifierSkin));
    vn3d::TVN3D_Bone* bone = skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(hand));
    // Ties every vertex of the leg to the hand, so that a bad bone pose would show in the
    // positions checked below.
    for (std::int32_t v = 0; v < leg->VertexCount(); ++v) bone->Influences.push_back({v, 1});
    // Set before WaveWithArmKeys, so that the key at frame 0 already records -3e38.
    arm->Position = {-3e38f, 2, 3};
    vn3d::ApplyModifiers(Model(), vn3d::kModAfterLoad);
    WaveWithArmKeys();
    Select(arm);
    views->ShowKeyFramesOfSelection();
    // From -3e38 to 3e38 is a distance of 6e38, more than a float holds (about 3.4e38). Computing
    // the whole difference between two keys as a float would give infinity, and the arm and the
    // skinned leg could inherit it.
    for (auto [panel, typed] : {std::pair{1, "3e38"}, std::pair{2, "-3e38"}}) {
        const QString x = QString::fromLatin1(typed);
        testing::AnswerNextDialog<TKeyFrameEditForm>([x](TKeyFrameEditForm* f) {
            f->eTX->setText(x);
            f->bOk->click();
        });
        TKeyFrameControl* control = views->KeyFrameView->Controls()[static_cast<std::size_t>(panel)];
        views->EditKeyFrame(control, control->Key());
    }
    EXPECT_TRUE(Boxes().empty());
    form->SelectAnimation(form->AnimationMenuItems().back());
    form->PlayAnimation();
    // Forty ticks exceed the 30 frames, so both long moves and the return to frame 0 are played.
    for (int tick = 0; tick < 40; ++tick) {
        form->AnimationTimer();
        SCOPED_TRACE(Model()->CurrentFrame);
        ASSERT_TRUE(std::isfinite(arm->Position.x));
        for (const vn3d::TVertexRecord& v : leg->Front()) ASSERT_TRUE(std::isfinite(v.Position.x));
    }
    form->StopAnimation();
}

TEST_F(AnimationViewsTest, AKeyThatWouldPlaceItsElementBeyondTheFloatRangeIsRefused) {
    WaveWithArmKeys();
    // The leg's position now counts from the arm. With the arm at x = 3e38, typing 3e38 for the
    // leg means about 6e38 in the model: each number fits a float, the sum does not. The field
    // alone would accept the text, so the refusal has to come from a check of the resulting place.
    ASSERT_TRUE(vn3d::LinkElement(arm, leg));
    arm->Position = {3e38f, 0, 0};
    Select(leg);
    views->ShowKeyFramesOfSelection();
    TKeyFrameControl* panel = views->KeyFrameView->Controls()[0];
    const vn3d::TVector3 before = panel->Key()->Translation;
    form->SetModified(false);
    testing::AnswerNextDialog<TKeyFrameEditForm>([](TKeyFrameEditForm* f) {
        f->eTX->setText("3e38");
        f->bOk->click();
    });
    views->EditKeyFrame(panel, panel->Key());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Text, "Cannot key Element 1 at 3e+38, -1, 0: some coordinates would lie beyond the float "
                               "range (about 3.4e38). Nothing was changed.");
    ExpectNear(panel->Key()->Translation, before);
    EXPECT_FALSE(form->Modified());
}

// ============================================================================
// Choosing and playing
// ============================================================================

TEST_F(AnimationViewsTest, ChoosingAnAnimationShowsThePanelWithItsKeys) {
    // The menu has Wave and Still as items 0 and 1, while the animations themselves have indices 1
    // and 2 behind the default pose.
    WaveWithArmKeys();
    NewAnimation("Still", "10");
    Select(arm);
    // New showed the panel; showing it again hides it.
    ASSERT_EQ(form->ShownSidePanel, form->AnimationPanel);
    form->ShowSidePanel(form->AnimationPanel);
    ASSERT_EQ(form->ShownSidePanel, nullptr);
    // The panel is hidden now, so SelectAnimation has to bring it back itself.
    form->SelectAnimation(form->AnimationMenuItems()[0]);
    EXPECT_EQ(form->ShownSidePanel, form->AnimationPanel);
    EXPECT_EQ(Model()->CurrentAnimation, 1);
    EXPECT_EQ(views->KeyFrameView->BuiltAnimation, 1);
    EXPECT_EQ(views->KeyFrameView->Controls().size(), 3u);
    form->SelectAnimation(form->AnimationMenuItems()[1]);
    EXPECT_EQ(views->KeyFrameView->Controls().size(), 1u);
}

TEST_F(AnimationViewsTest, TimerStepsTheAnimationAndTheScrollBarFollowsWithoutSeeking) {
    vn3d::StartAnimation(Model(), WaveWithArmKeys());
    QAction* play = form->Action("&Animation/&Play Animation");
    ASSERT_TRUE(play);
    play->trigger();
    ASSERT_EQ(form->AnimationPlaying, 1);
    // isHidden reads the widget's own flag, which works in a form that was not shown; isVisible
    // would be false for both buttons.
    EXPECT_TRUE(form->bPlayAnimation->isHidden());
    EXPECT_FALSE(form->bStopAnimation->isHidden());
    EXPECT_EQ(play->text(), "&Stop Animation");
    for (int tick = 1; tick <= 5; ++tick) {
        form->AnimationTimer();
        // One tick is one frame. The bar follows the frame, and its change must not come back as a
        // seek, which could pose the model a second time.
        EXPECT_EQ(Model()->CurrentFrame, tick);
        EXPECT_EQ(form->AnimationScrollBar->value(), tick);
    }
    // Half way from its pose at 0 (x = 1) to the key at 10 (x = 10).
    ExpectNear(arm->Position, {5.5f, 2, 3}, 1e-4f);
    EXPECT_EQ(form->StatusText(0), "5/30");
    // Past the last frame the animation starts over.
    Model()->CurrentFrame = 30;
    // Frame 30 equals the length and is still a valid frame; only the tick after it goes back to
    // 0.
    form->AnimationTimer();
    EXPECT_EQ(Model()->CurrentFrame, 0);
    play->trigger();
    EXPECT_EQ(form->AnimationPlaying, 0);
    EXPECT_EQ(play->text(), "&Play Animation");
    // Seeking with the scroll bar poses the model at that frame.
    form->AnimationScrollBar->setValue(20);
    // The seek passes through the frames between: x is 10 at frame 10 and 10.9 at 11, grows by (20
    // - 10) / 10 = 1 on each of the eight steps to frame 19, and so ends at 18.9.
    EXPECT_EQ(Model()->CurrentFrame, 20);
    // The step past the key at 10 still moves by the old change (0.9); the
    // step to frame 20, with no key after it, moves nothing.
    EXPECT_NEAR(arm->Position.x, 18.9f, 1e-3f);
}

}  // namespace
}  // namespace vantor

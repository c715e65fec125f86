// The modifier pages in the main window: the modifier combo of the selected
// element, adding modifiers, the UVW page's mapping and orientation, the
// skin page's bones and radii, and pages that outlive their modifier.
// Driven through the slots; the editor's own dialogs are answered from the
// event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <memory>

#include "editor/editor_globals.h"
#include "editor/main_form.h"
#include "editor/modifier_pages.h"
#include "editor/select_element_form.h"
#include "editor/tests/editor_test_support.h"
#include "engine/model_editing.h"
#include "engine/vector_math.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using vn3d::TElementRecord;
using vn3d::testing::AddBone;
using vn3d::testing::AddMesh;

// Fails the test and closes any modal dialog that opens while it lives.
class TNoDialogGuard {
public:
    // A zero-interval timer fires whenever the event loop is idle, and that includes the nested
    // loop a modal dialog runs in its own exec(). The check can therefore reach a dialog that is
    // blocking the test body. While no loop runs, the guard sees nothing.
    TNoDialogGuard() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "unexpected dialog " << d->windowTitle().toStdString();
                // Rejecting ends the dialog's exec(), so the test goes on to report the failure
                // instead of hanging with nobody there to answer.
                d->reject();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// Each test gets a new form with a small skinned scene in it, the mesh selected. Modifiers are
// mostly put straight into the element's list, and the pages are then refreshed by hand. The
// element pointers are borrowed from the model that the form owns, so they must not be used after
// that model is closed.
class ModifierPagesTest : public ::testing::Test {
protected:
    // The unit is initialised before the form is built, because the form's pages are fetched right
    // after construction and must already be the real ones.
    void SetUp() override {
        testing::InitEditorTestEngine();
        InitModifierPagesUnit();
        TMainFormOptions options;
        options.EnableView = false;
        form = std::make_unique<TMainForm>(options);
        pages = dynamic_cast<TModifierPages*>(form->ModifierPages.get());
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // pages without checking it. TearDown still runs.
        ASSERT_TRUE(pages);

        // A mesh column from y = 0 to 2 and a chain of bones: B0 at the
        // origin (a root), B1 one up, B2 one more up, B3 at B1's origin.
        vn3d::TModelPtr model{vn3d::NewModel()};
        // Nine vertices in three groups of three: one between B0 and B1, one between B1 and B2,
        // and one near (3, 3, 3), far from every bone. The last group is what makes collecting the
        // extraneous vertices a real test.
        mesh = AddMesh(model.get(), {{-0.05f, 0.1f, 0}, {0.05f, 0.1f, 0}, {0, 0.9f, 0},
                                     {-0.05f, 1.1f, 0}, {0.05f, 1.1f, 0}, {0, 1.9f, 0},
                                     {3, 3, 3}, {3.1f, 3, 3}, {3, 3.1f, 3}});
        vn3d::SetElementName(mesh, u"Body");
        b0 = AddBone(model.get(), {0, 0, 0});
        b1 = AddBone(model.get(), {0, 1, 0});
        b2 = AddBone(model.get(), {0, 2, 0});
        b3 = AddBone(model.get(), {0, 1, 0});
        const char16_t* names[4] = {u"B0", u"B1", u"B2", u"B3"};
        TElementRecord* bones[4] = {b0, b1, b2, b3};
        for (int i = 0; i < 4; ++i) vn3d::SetElementName(bones[i], names[i]);
        // The parent comes first in each call: B0 carries B1, and B1 carries both B2 and B3. B3
        // shares its origin with B1, so its distance to its parent is zero.
        vn3d::LinkElement(b0, b1);
        vn3d::LinkElement(b1, b2);
        vn3d::LinkElement(b1, b3);
        form->EditedModel = std::move(model);
        // This has to follow the move of the model, since Select walks the elements of the form's
        // model.
        Select(mesh);
    }
    void TearDown() override {
        // The form goes first, while the hook and the editor's globals are still set. Resetting
        // those afterwards keeps one test's state from reaching the next.
        form.reset();
        CreateModifierPagesUnit = nullptr;
        ResetEditorGlobals();
    }
    // Sets the two records of the selection together: the flag of each element and the view's
    // count. Null matches no element, so it clears every flag and sets the count to 0.
    void Select(TElementRecord* e) {
        for (const auto& el : *form->Model()->Elements) el->Selected = el.get() == e;
        form->View().DisplayPanel.SelectedCount = e ? 1 : 0;
    }
    // Changes the element's list without telling the pages. The combo shows the new modifier only
    // after FillModifierList or after the side panel is opened.
    vn3d::TVN_ModifierObject* AddModifier(TElementRecord* e, std::int32_t type) { return e->Modifiers->Add(e, type); }
    QStringList ComboItems() const {
        QStringList out;
        for (int i = 0; i < form->ModifierCombo->count(); ++i) out << form->ModifierCombo->itemText(i);
        return out;
    }
    // Setting the index from code does not emit the combo's activated signal, so the slot that a
    // user's choice would reach is called directly.
    void Choose(int item) {
        form->ModifierCombo->setCurrentIndex(item);
        pages->evChangeModifierSelection();
    }
    QStringList BoneLines() const {
        QStringList out;
        for (int i = 0; i < pages->SkinPage->lbBones->count(); ++i) out << pages->SkinPage->lbBones->item(i)->text();
        return out;
    }
    // The new skin is the last modifier of the mesh and so becomes item 0 of the combo, which is
    // why refilling the list is enough to bring up the skin page. The mesh must be the single
    // selected element.
    vn3d::TSkinModifierObject* ShowSkin() {
        auto* skin = static_cast<vn3d::TSkinModifierObject*>(AddModifier(mesh, vn3d::kModifierSkin));
        pages->FillModifierList();
        EXPECT_FALSE(pages->SkinPage->isHidden());
        return skin;
    }

    // The record grows over the whole test, so a caller that counts the boxes of one step clears
    // it first.
    std::vector<platform::ScriptedUiPrompts::Asked> Boxes() const {
        return prompts.AskedOf(platform::ScriptedUiPrompts::Kind::Message);
    }

    platform::ScriptedUiPrompts prompts;
    // Declared after prompts, so it is destroyed before the object it refers to.
    platform::ScopedPrompts scoped{prompts};
    std::unique_ptr<TMainForm> form;
    TModifierPages* pages = nullptr;
    TElementRecord* mesh = nullptr;
    TElementRecord *b0 = nullptr, *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
};

// ============================================================================
// The combo and "New..."
// ============================================================================

TEST_F(ModifierPagesTest, ComboListsTheLastModifierFirstAndShowsItsPage) {
    vn3d::TVN_ModifierObject* uvw = AddModifier(mesh, vn3d::kModifierUVW);
    vn3d::TVN_ModifierObject* skin = AddModifier(mesh, vn3d::kModifierSkin);
    // Opening the panel fills the combo by itself; FillModifierList is not called here.
    form->ShowSidePanel(form->ModifierPanel);
    EXPECT_EQ(ComboItems(), (QStringList{"Skin", "UVW Map"}));
    EXPECT_TRUE(form->bNewModifier->isEnabled());
    // Item 0 is chosen and shows the skin page.
    EXPECT_EQ(form->ModifierCombo->currentIndex(), 0);
    EXPECT_FALSE(pages->SkinPage->isHidden());
    EXPECT_TRUE(pages->UVWPage->isHidden());
    EXPECT_EQ(pages->SkinPage->GetModifier(), skin);
    EXPECT_EQ(skin->Active, 1);
    // The items run backwards through the modifier list. With two modifiers, item 1 is list entry
    // 0, the UVW map that was added first.
    Choose(1);
    EXPECT_TRUE(pages->SkinPage->isHidden());
    EXPECT_FALSE(pages->UVWPage->isHidden());
    EXPECT_EQ(pages->UVWPage->GetModifier(), uvw);
    EXPECT_EQ(pages->UVWPage->Model, form->Model());
    EXPECT_EQ(uvw->Active, 1);
    // Active moves with the page: the modifier being left drops to 0 when the chosen one becomes
    // 1.
    EXPECT_EQ(skin->Active, 0);
}

TEST_F(ModifierPagesTest, EachOfTwoUVWMapsOpensItsOwnModifier) {
    vn3d::TVN_ModifierObject* first = AddModifier(mesh, vn3d::kModifierUVW);
    vn3d::TVN_ModifierObject* second = AddModifier(mesh, vn3d::kModifierUVW);
    pages->FillModifierList();
    // Both lines read the same, so the text cannot tell the modifiers apart. The page has to find
    // its modifier by the position in the combo.
    EXPECT_EQ(ComboItems(), (QStringList{"UVW Map", "UVW Map"}));
    EXPECT_EQ(pages->UVWPage->GetModifier(), second);
    Choose(1);
    EXPECT_EQ(pages->UVWPage->GetModifier(), first);
}

TEST_F(ModifierPagesTest, WithoutASingleSelectionTheComboIsEmptyAndNewIsOff) {
    AddModifier(mesh, vn3d::kModifierUVW);
    pages->FillModifierList();
    // The page must be showing first, or finding it hidden below would prove nothing.
    ASSERT_FALSE(pages->UVWPage->isHidden());
    // Just the count changes and the mesh keeps its Selected flag, so the count alone has to turn
    // the page off. 0 and 2 are the nearest values on either side of a single selection.
    for (int count : {0, 2}) {
        form->View().DisplayPanel.SelectedCount = count;
        pages->FillModifierList();
        EXPECT_TRUE(ComboItems().isEmpty()) << count;
        EXPECT_FALSE(form->bNewModifier->isEnabled()) << count;
        EXPECT_TRUE(pages->UVWPage->isHidden()) << count;
        EXPECT_EQ(form->ModifierCombo->currentIndex(), -1);
    }
}

TEST_F(ModifierPagesTest, NewModifierAddsTheChosenTypeToTheSelectedElement) {
    pages->FillModifierList();
    // The answer is set up before the click, because bNewModifierClick does not return until its
    // dialog is closed.
    testing::AnswerNextDialog<TSelectModifierForm>([](TSelectModifierForm* f) {
        EXPECT_EQ(f->windowTitle(), "Select Modifier");
        ASSERT_EQ(f->lbList->count(), 2);
        EXPECT_EQ(f->lbList->item(0)->text(), "UVW Map");
        EXPECT_EQ(f->lbList->item(1)->text(), "Skin");
        f->lbList->setCurrentRow(1);
        f->bOk->click();
    });
    pages->bNewModifierClick();
    ASSERT_EQ(mesh->Modifiers->Count(), 1);
    EXPECT_EQ(mesh->Modifiers->Get(0)->TypeId, vn3d::kModifierSkin);
    EXPECT_EQ(ComboItems(), QStringList{"Skin"});
    EXPECT_TRUE(form->Modified());

    // A double click on a line closes the chooser with OK; an element
    // without a modifier list gets one.
    mesh->Modifiers.reset();
    // Cleared so that the check below can be satisfied only by this second addition, not by the
    // first.
    form->SetModified(false);
    testing::AnswerNextDialog<TSelectModifierForm>([](TSelectModifierForm* f) {
        // Emitting the signal does not move the current row as a real double click would, so the
        // row is set first.
        f->lbList->setCurrentRow(0);
        emit f->lbList->itemDoubleClicked(f->lbList->item(0));
    });
    pages->bNewModifierClick();
    ASSERT_TRUE(mesh->Modifiers);
    ASSERT_EQ(mesh->Modifiers->Count(), 1);
    EXPECT_EQ(mesh->Modifiers->Get(0)->TypeId, vn3d::kModifierUVW);
    EXPECT_TRUE(form->Modified());

    // Cancel adds nothing.
    form->SetModified(false);
    testing::AnswerNextDialog<TSelectModifierForm>([](TSelectModifierForm* f) {
        // A row is picked before cancelling, to show that a choice without OK has no effect.
        f->lbList->setCurrentRow(1);
        f->bCancel->click();
    });
    pages->bNewModifierClick();
    EXPECT_EQ(mesh->Modifiers->Count(), 1);
    EXPECT_FALSE(form->Modified());
}

// ============================================================================
// UVW page
// ============================================================================

TEST_F(ModifierPagesTest, UVWPageShowsKindAndOrientationWithFallbacks) {
    auto* uvw = static_cast<vn3d::TUVWModifierObject*>(AddModifier(mesh, vn3d::kModifierUVW));
    struct Case {
        std::uint8_t kind, orientation;
        int mappingItem, orientationItem;
    };
    // Known values select the button with the same number, such as kind 3 for item 3. Kind 9 and
    // orientation 5 have no button and fall back to item 0, yet the modifier must still hold 9
    // afterwards: the fallback is for display and is not written back.
    for (auto [kind, orientation, mappingItem, orientationItem] :
         {Case{2, 1, 2, 1}, {3, 2, 3, 2}, {0, 0, 0, 0}, {9, 5, 0, 0}}) {
        uvw->Kind = kind;
        uvw->Orientation = orientation;
        form->SetModified(false);
        pages->UVWPage->Model = form->Model();
        pages->UVWPage->SetModifier(uvw);
        EXPECT_EQ(pages->UVWPage->MappingButtons->checkedId(), mappingItem) << int(kind);
        EXPECT_EQ(pages->UVWPage->OrientationButtons->checkedId(), orientationItem) << int(orientation);
        // Filling the controls changes nothing.
        EXPECT_EQ(uvw->Kind, kind);
        EXPECT_FALSE(form->Modified());
    }
}

TEST_F(ModifierPagesTest, MappingClickAppliesTheMapAndMarksModified) {
    auto* uvw = static_cast<vn3d::TUVWModifierObject*>(AddModifier(mesh, vn3d::kModifierUVW));
    pages->FillModifierList();
    ASSERT_EQ(pages->UVWPage->GetModifier(), uvw);
    // click() goes through the buttons' own signals. Button 2 must arrive as the sphere kind and
    // orientation button 1 as XZ.
    pages->UVWPage->rbMapping[2]->click();
    pages->UVWPage->rbOrientation[1]->click();
    EXPECT_EQ(uvw->Kind, vn3d::kUVWSphere);
    EXPECT_EQ(uvw->Orientation, vn3d::kUVWOrientXZ);
    EXPECT_TRUE(form->Modified());
    // A sphere map gives unit texture coordinates.
    for (const vn3d::TVertexRecord& v : mesh->Front()) EXPECT_NEAR(vn3d::VectorLength(v.TexCoord), 1.0f, 1e-4f);
    // Without a modifier the page does nothing.
    pages->UVWPage->SetModifier(nullptr);
    form->SetModified(false);
    // The button itself can still be clicked, but the detached modifier keeps its sphere kind
    // instead of taking the kind of button 0.
    pages->UVWPage->rbMapping[0]->click();
    EXPECT_EQ(uvw->Kind, vn3d::kUVWSphere);
    EXPECT_FALSE(form->Modified());
}

// ============================================================================
// Skin page
// ============================================================================

TEST_F(ModifierPagesTest, BoneChooserListsOnlyBonesAwayFromTheirBoneParents) {
    vn3d::TSkinModifierObject* skin = ShowSkin();
    testing::AnswerNextDialog<TSelectElementForm>([](TSelectElementForm* f) {
        QStringList lines;
        for (int i = 0; i < f->Lb->count(); ++i) lines << f->Lb->item(i)->text();
        // Not the root B0, not B3 at its parent's origin, not the mesh.
        EXPECT_EQ(lines, (QStringList{"B1", "B2"}));
        for (int i = 0; i < f->Lb->count(); ++i) f->Lb->item(i)->setSelected(true);
        f->bOk->click();
    });
    pages->SkinPage->bAddClick();
    ASSERT_EQ(skin->BoneCount(), 2);
    // The page refills its list after adding, without another FillModifierList.
    EXPECT_EQ(BoneLines(), (QStringList{"B1", "B2"}));
    EXPECT_EQ(skin->Bones.Get(0)->Element, b1);
    // Rest positions are the bones' origins in model space.
    vn3d::testing::ExpectNear(skin->Bones.Get(1)->RestPosition, {0, 2, 0});
    // Adding a bone also collects its vertices, so there are influences before any radius has been
    // edited.
    EXPECT_FALSE(skin->Bones.Get(0)->Influences.empty());
    for (int i = 0; i < skin->BoneCount(); ++i) EXPECT_EQ(skin->Bones.Get(i)->VertexIndexCount, -1);
    // Adding bones does not choose one: no line is selected and no bone's envelope is shown until
    // a line is clicked.
    EXPECT_EQ(skin->ShownBone, nullptr);
    EXPECT_TRUE(pages->SkinPage->lbBones->selectedItems().isEmpty());
    EXPECT_TRUE(form->Modified());

    // A bone the skin has is not offered again.
    testing::AnswerNextDialog<TSelectElementForm>([](TSelectElementForm* f) {
        // B1 and B2 are now taken, while B0 and B3 stay ruled out for the same reasons as before,
        // which leaves nothing to offer.
        EXPECT_EQ(f->Lb->count(), 0);
        f->bCancel->click();
    });
    pages->SkinPage->bAddClick();
    EXPECT_EQ(skin->BoneCount(), 2);
}

TEST_F(ModifierPagesTest, ChosenLinesAreTrimmedAndMatchOnlyBoneElements) {
    vn3d::TSkinModifierObject* skin = ShowSkin();
    // The mesh, first in the list, is named like a bone.
    vn3d::SetElementName(mesh, u"B2");
    testing::AnswerNextDialog<TSelectElementForm>([](TSelectElementForm* f) {
        // Switching to the hierarchy refills the list with indented names, so it has to come
        // before the lines are looked up and selected.
        f->rbHierarchy->click();
        // The hierarchy indents B2 below B1.
        for (int i = 0; i < f->Lb->count(); ++i)
            if (f->Lb->item(i)->text().trimmed() == "B2") f->Lb->item(i)->setSelected(true);
        f->bOk->click();
    });
    pages->SkinPage->bAddClick();
    ASSERT_EQ(skin->BoneCount(), 1);
    // A search by name alone would stop at the mesh, which comes first and is now also called B2.
    // Elements that are not bones have to be passed over.
    EXPECT_EQ(skin->Bones.Get(0)->Element, b2);
    EXPECT_EQ(BoneLines(), QStringList{"B2"});
}

TEST_F(ModifierPagesTest, AutoAddedBonesAreNotListed) {
    auto* skin = static_cast<vn3d::TSkinModifierObject*>(AddModifier(mesh, vn3d::kModifierSkin));
    skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(b2));
    // The skin adds bones up B2's chain by itself.
    skin->RefreshBones();
    // One bone was added by hand. The chain above B2 brings in B1 and B0, which makes three.
    ASSERT_EQ(skin->BoneCount(), 3);
    pages->FillModifierList();
    // BoneCount includes the bones the skin added itself, so lines on the page and entries in the
    // skin's list do not match one to one.
    EXPECT_EQ(BoneLines(), QStringList{"B2"});
}

TEST_F(ModifierPagesTest, RemovingALineRemovesExactlyItsBone) {
    auto* skin = static_cast<vn3d::TSkinModifierObject*>(AddModifier(mesh, vn3d::kModifierSkin));
    // The skin's list holds B2 before B1; the page sorts B1 first.
    skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(b2));
    skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(b1));
    pages->FillModifierList();
    ASSERT_EQ(BoneLines(), (QStringList{"B1", "B2"}));
    pages->SkinPage->lbBones->item(0)->setSelected(true);
    pages->SkinPage->bRemoveClick();
    ASSERT_EQ(skin->BoneCount(), 1);
    EXPECT_EQ(skin->Bones.Get(0)->Element, b2);
    EXPECT_EQ(BoneLines(), QStringList{"B2"});
    EXPECT_TRUE(form->Modified());
}

TEST_F(ModifierPagesTest, ClickedBoneShowsItsRadiiAndEditedRadiiCollectVertices) {
    auto* skin = static_cast<vn3d::TSkinModifierObject*>(AddModifier(mesh, vn3d::kModifierSkin));
    // The skin owns the bone; the returned pointer is borrowed and stays usable while the bone is
    // in the list.
    vn3d::TVN3D_Bone* bone = skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(b2));
    bone->Radius1 = 0.25f;
    bone->Radius2 = 0.125f;
    pages->FillModifierList();
    TModForm_SkinMap* page = pages->SkinPage;
    // Until a bone is clicked there is nothing to edit, so the field is disabled and shows a
    // placeholder with two decimals. A real radius is shown with three.
    EXPECT_FALSE(page->eBaseRadius->isEnabled());
    EXPECT_EQ(page->eBaseRadius->text(), "0.00");
    page->lbBonesClick(page->lbBones->item(0));
    EXPECT_EQ(skin->ShownBone, bone);
    // The envelope is drawn through a hook on the bone's element, so showing a bone also changes
    // the element and has to be undone when the page lets go of it.
    EXPECT_EQ(b2->AfterDraw, vn3d::BoneEnvelopeDrawer);
    EXPECT_EQ(page->eBaseRadius->text(), "0.250");
    EXPECT_EQ(page->eTipRadius->text(), "0.125");
    EXPECT_TRUE(page->eBaseRadius->isEnabled());
    // Filling the field must not count as typing, because leaving a field acts on it only when it
    // is marked modified.
    EXPECT_FALSE(page->eBaseRadius->isModified());

    // Leaving an unmodified edit changes nothing.
    page->eBaseRadiusExit();
    EXPECT_FALSE(form->Modified());
    EXPECT_TRUE(Boxes().empty());
    // A radius that is no number or below 0: a box names the field, the
    // bone stays as it was and the edit keeps the text, still modified.
    struct Case {
        QLineEdit* edit;
        // A pointer to the field's exit slot lets one loop drive both radius fields.
        void (TModForm_SkinMap::*leave)();
        const char* typed;
        QString box;
    };
    const Case cases[] = {
        {page->eBaseRadius, &TModForm_SkinMap::eBaseRadiusExit, "thick",
         "'thick' is not a valid floating point value\rBase Radius takes a number from 0 to 3.40282e+38."},
        {page->eBaseRadius, &TModForm_SkinMap::eBaseRadiusExit, "-1",
         "'-1' is out of range\rBase Radius takes a number from 0 to 3.40282e+38."},
        {page->eTipRadius, &TModForm_SkinMap::eTipRadiusExit, "-0.5",
         "'-0.5' is out of range\rTip Radius takes a number from 0 to 3.40282e+38."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Without this the second round would count two boxes, its own and the one before.
        prompts.ClearAsked();
        c.edit->setText(c.typed);
        // setText clears the modified flag, so it is set by hand to stand for typed text. Without
        // it the exit slot would take the field as untouched and show no box.
        c.edit->setModified(true);
        (page->*c.leave)();
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].Text, c.box);
        EXPECT_FLOAT_EQ(bone->Radius1, 0.25f);
        EXPECT_FLOAT_EQ(bone->Radius2, 0.125f);
        EXPECT_EQ(c.edit->text(), c.typed);
        EXPECT_TRUE(c.edit->isModified());
        EXPECT_FALSE(form->Modified());
    }
    // Puts the valid text back and marks it untouched, so the rejected "-1" plays no part in the
    // tip radius step.
    page->eBaseRadius->setText("0.250");
    page->eBaseRadius->setModified(false);

    // A wide tip radius takes in the upper half of the column.
    bone->VertexIndexCount = 5;
    prompts.ClearAsked();
    page->eTipRadius->setText("1.5");
    page->eTipRadius->setModified(true);
    page->eTipRadiusExit();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FLOAT_EQ(bone->Radius2, 1.5f);
    // The 5 planted above is replaced by -1, the same value that newly added bones hold, which
    // shows that the vertices were collected anew.
    EXPECT_EQ(bone->VertexIndexCount, -1);
    // The three upper vertices, at y = 1.1 and 1.9, lie within about 0.9 of B2's origin, well
    // inside 1.5. The check is a lower bound because vertices further down may be taken in as
    // well.
    EXPECT_GE(bone->Influences.size(), 3u);
    EXPECT_TRUE(form->Modified());
}

TEST_F(ModifierPagesTest, CollectExtraneousVerticesGivesEveryVertexABone) {
    auto* skin = static_cast<vn3d::TSkinModifierObject*>(AddModifier(mesh, vn3d::kModifierSkin));
    // B1 is the single bone added, so the upper group and the one near (3, 3, 3) have to go to it
    // although they lie away from it.
    skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(b1));
    pages->FillModifierList();
    pages->SkinPage->bCollectExtraneousClick();
    // One flag per vertex, all false at first. Flags rather than a count of influences, so a
    // vertex listed twice could not hide one that is missing.
    std::vector<bool> influenced(static_cast<std::size_t>(mesh->VertexCount()));
    for (const vn3d::TBoneInfluence& inf : skin->Bones.Get(0)->Influences)
        influenced[static_cast<std::size_t>(inf.VertexIndex)] = true;
    for (std::size_t i = 0; i < influenced.size(); ++i) EXPECT_TRUE(influenced[i]) << "vertex " << i;
    EXPECT_TRUE(form->Modified());
}

// ============================================================================
// Selection changes, closing and stale pages
// ============================================================================

TEST_F(ModifierPagesTest, SelectionAboutToChangeCommitsAndHidesThePages) {
    auto* skin = static_cast<vn3d::TSkinModifierObject*>(AddModifier(mesh, vn3d::kModifierSkin));
    skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(b2));
    pages->FillModifierList();
    // A bone is shown first, so that there is a drawing hook for the selection change to take
    // away.
    pages->SkinPage->lbBonesClick(pages->SkinPage->lbBones->item(0));
    ASSERT_TRUE(skin->ShownBone);
    // Sends the notice straight to the window procedure, in place of a view announcing the change.
    // It comes before the selection changes, while the old element is still there to be cleaned
    // up.
    form->WndProc(wm_ViewNotify, vnSelectionChanging, 0);
    EXPECT_EQ(skin->ShownBone, nullptr);
    // Left in place, the hook would go on drawing the envelope of a bone that no page shows any
    // more.
    EXPECT_EQ(b2->AfterDraw, nullptr);
    EXPECT_TRUE(pages->SkinPage->isHidden());
    EXPECT_EQ(pages->SkinPage->GetModifier(), nullptr);
    EXPECT_EQ(pages->SkinPage->lbBones->count(), 0);
}

TEST_F(ModifierPagesTest, ClosingTheModelDetachesThePages) {
    AddModifier(mesh, vn3d::kModifierUVW);
    // The skin page is the one showing, so this also covers the UVW page while it is hidden.
    ShowSkin();
    form->CloseModel();
    EXPECT_TRUE(ComboItems().isEmpty());
    EXPECT_EQ(pages->SkinPage->GetModifier(), nullptr);
    EXPECT_EQ(pages->UVWPage->GetModifier(), nullptr);
    // The page keeps its modifier in a typed field as well as behind GetModifier, and both must be
    // let go.
    EXPECT_EQ(pages->UVWPage->UVWModifier, nullptr);
    EXPECT_EQ(pages->SkinPage->lbBones->count(), 0);
}

TEST_F(ModifierPagesTest, PageWhoseModifierWasDeletedDoesNothing) {
    auto* skin = static_cast<vn3d::TSkinModifierObject*>(AddModifier(mesh, vn3d::kModifierSkin));
    skin->Bones.Add(std::make_unique<vn3d::TVN3D_Bone>(b2));
    pages->FillModifierList();
    // The element goes, and its skin with it, while the page still shows.
    form->DeleteSelection();
    ASSERT_EQ(vn3d::FindElementByName(form->Model(), u"Body"), nullptr);
    // Clears whatever the deletion itself marked, so the check at the end speaks for the page's
    // slots alone.
    form->SetModified(false);
    TNoDialogGuard guard;
    TModForm_SkinMap* page = pages->SkinPage;
    // The list still has its line although the bone behind it is gone. Each call from here on must
    // notice that before it uses the modifier.
    page->lbBones->item(0)->setSelected(true);
    page->lbBonesClick(page->lbBones->item(0));
    page->eBaseRadius->setText("2");
    page->eBaseRadius->setModified(true);
    page->eBaseRadiusExit();
    // No answer is set up for a chooser here. If one opened, the guard would close it and fail the
    // test.
    page->bAddClick();
    page->bRemoveClick();
    page->bCollectExtraneousClick();
    page->Commit();
    EXPECT_FALSE(form->Modified());
    // Gives the guard's timer a turn, which also catches a dialog that was opened without
    // blocking.
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace vantor

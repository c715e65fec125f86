// The small dialogs and the property table.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "editor/number_text.h"
#include "editor/properties_table.h"
#include "editor/select_element_form.h"
#include "editor/small_dialogs.h"
#include "editor/tests/editor_test_support.h"
#include "engine/model_editing.h"
#include "engine/qt/unicode_edit.h"
#include "platform/ui_prompts.h"

namespace vantor {
namespace {

using platform::ScriptedUiPrompts;
using vn3d::TElementRecord;
using vn3d::testing::AddMesh;

// Fixture for the dialog tests: it supplies a new model and scripted prompts, so message boxes are
// recorded for the test to read. Modal dialogs block the test, so a test queues its clicks and
// edits with AnswerNextDialog before it calls Execute or exec. The callback then works on the open
// dialog, and the checks after the call look at the return value, the model and the recorded
// prompts.
class DialogTest : public ::testing::Test {
protected:
    // Runs before each test, but after the fixture's constructor, so the model already exists when
    // the engine is set up.
    void SetUp() override { testing::InitEditorTestEngine(); }
    // Elements are numbered in the order of these calls, and the link tests use those numbers as
    // combo indices. A null name leaves the element unnamed, which is how the "Element 1" fallback
    // gets tested.
    TElementRecord* Named(const char16_t* name) {
        TElementRecord* e = AddMesh(model.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        if (name) vn3d::SetElementName(e, name);
        return e;
    }

    vn3d::TModelPtr model{vn3d::NewModel()};
    ScriptedUiPrompts prompts;
    // Must stay below prompts: members are built in order and destroyed in reverse, so prompts
    // exists for the whole life of the scope that refers to it.
    platform::ScopedPrompts scope{prompts};
};

// ============================================================================
// Property table
// ============================================================================

TEST_F(DialogTest, PropertyTextLinesWithoutATabAreDropped) {
    TDPropertiesTable table;
    // Three lines for three rules: a second tab inside the value, no tab at all, and a tab with
    // nothing before it. The last line has no line end and still counts.
    const std::int32_t id = vn3d::AddModelString(model.get(), u"Colour\tred\tdark\r\nnothing here\r\n\tempty name");
    table.LoadFromModel(model.get(), id);
    // An ASSERT, because the checks below index row 1 and must not run on a shorter table.
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.Names[0], "Colour");
    // The first tab alone splits the line; later ones belong to the value.
    EXPECT_EQ(table.Values[0], "red\tdark");
    EXPECT_EQ(table.Names[1], "");
    EXPECT_EQ(table.Values[1], "empty name");
    // An absent string and a nil model give an empty table.
    table.LoadFromModel(model.get(), 999);
    EXPECT_EQ(table.Count(), 0);
    // The load before this left the table empty, so a row is put in by hand. Without it the nil
    // model check would pass even if nothing were cleared.
    table.Names << "x";
    table.Values << "y";
    table.LoadFromModel(nullptr, id);
    EXPECT_EQ(table.Count(), 0);
}

TEST_F(DialogTest, PropertyTableThroughTheGrid) {
    TDPropertiesTable table;
    table.Names = {"a", "b", "c"};
    table.Values = {"1", "2", "3"};
    // Too small both ways on purpose. ToGrid widens it to 2 columns and makes 4 rows: 3 properties
    // and one blank row at the end.
    QTableWidget small(2, 1);
    table.ToGrid(&small);
    EXPECT_EQ(small.columnCount(), 2);
    EXPECT_EQ(small.rowCount(), 4);
    EXPECT_EQ(small.item(2, 0)->text(), "c");
    // The blank row has real items with empty text; item() would return null for a cell never set.
    EXPECT_EQ(small.item(3, 1)->text(), "");

    // A 25-row grid with two filled rows saves 25 lines.
    QTableWidget grid(25, 2);
    // Text far below the two filled rows, to show that ToGrid blanks the rows it has no property
    // for.
    grid.setItem(24, 0, new QTableWidgetItem("stale"));
    TDPropertiesTable two;
    two.Names = {"n1", "n2"};
    two.Values = {"v1", "v2"};
    two.ToGrid(&grid);
    EXPECT_EQ(grid.item(24, 0)->text(), "");
    TDPropertiesTable back;
    back.FromGrid(&grid);
    // The larger grid kept its 25 rows, and FromGrid reads the blank ones as properties too.
    EXPECT_EQ(back.Count(), 25);
    // Starts at 0 and is changed by SaveToModel, which hands back the number of the string it
    // stored.
    std::int32_t id = 0;
    back.SaveToModel(model.get(), id);
    ASSERT_NE(id, 0);
    const QString text = QString::fromStdU16String(vn3d::GetModelString(model.get(), id));
    // The last row ends with a line break as well; breaks used merely as separators would number
    // 24.
    EXPECT_EQ(text.count("\r\n"), 25);
    // A blank row is written as a lone tab. That tab matters on the way back, since loading drops
    // lines without one.
    EXPECT_TRUE(text.startsWith("n1\tv1\r\nn2\tv2\r\n\t\r\n"));
}

// ============================================================================
// Element chooser
// ============================================================================

TEST_F(DialogTest, ChooserListsAlphabeticallyOrAsTheHierarchy) {
    TElementRecord* root = Named(u"root");
    TElementRecord* child = Named(u"Child");
    TElementRecord* grandchild = Named(u"grand");
    Named(u"Another");
    // Builds the chain root, Child, grand and leaves Another as a second top-level element, so the
    // two list orders differ.
    ASSERT_TRUE(vn3d::LinkElement(root, child));
    ASSERT_TRUE(vn3d::LinkElement(child, grandchild));
    // The chooser takes its first selection from this flag on the element.
    child->Selected = 1;

    TSelectElementForm form;
    form.SetModel(model.get());
    form.Fill();
    QStringList lines;
    for (int i = 0; i < form.Lb->count(); ++i) lines << form.Lb->item(i)->text();
    EXPECT_EQ(lines, QStringList({"Another", "Child", "grand", "root"}));
    EXPECT_TRUE(form.Lb->item(1)->isSelected());
    EXPECT_EQ(form.SelectedLines(), QStringList({"Child"}));

    // Switching the order refills the list by itself; no Fill call follows. The selection survives
    // the switch.
    form.rbHierarchy->setChecked(true);
    lines.clear();
    for (int i = 0; i < form.Lb->count(); ++i) lines << form.Lb->item(i)->text();
    // Three spaces per level: Child at depth 1 has three, grand at depth 2 has six. A whole
    // subtree is listed before the next top-level element.
    EXPECT_EQ(lines, QStringList({"root", "   Child", "      grand", "Another"}));
    // SelectedLines returns the text as listed, indent included, so a caller can't compare it
    // directly with an element's name in this mode.
    EXPECT_EQ(form.SelectedLines(), QStringList({"   Child"}));

    // A filter hides a parent but not its children.
    form.SetFilter([child](const TElementRecord* e) { return e != child; });
    form.Fill();
    lines.clear();
    for (int i = 0; i < form.Lb->count(); ++i) lines << form.Lb->item(i)->text();
    // The indent follows the depth in the model, not the visible lines: grand keeps its six spaces
    // although its parent is hidden.
    EXPECT_EQ(lines, QStringList({"root", "      grand", "Another"}));
}

TEST_F(DialogTest, ChooserForgetsModelAndFilterAfterUse) {
    Named(u"A");
    TSelectElementForm form;
    form.SetModel(model.get());
    // Refuses everything, so the empty list inside the dialog shows that Execute fills the list
    // through the filter. The model does hold one element.
    form.SetFilter([](const TElementRecord*) { return false; });
    testing::AnswerNextDialog<TSelectElementForm>([](TSelectElementForm* f) {
        EXPECT_EQ(f->Lb->count(), 0);
        f->bCancel->click();
    });
    EXPECT_EQ(form.Execute(), QDialog::Rejected);
    // Without a model the list is empty; Execute dropped the one set above.
    form.Fill();
    EXPECT_EQ(form.Lb->count(), 0);
    form.SetModel(model.get());
    form.Fill();
    // With the old filter still in place this would be 0, so the single line shows that the filter
    // went too.
    EXPECT_EQ(form.Lb->count(), 1);
}

// ============================================================================
// Element properties
// ============================================================================

TEST_F(DialogTest, ElementPropertiesRenameOnlyWhenEdited) {
    TElementRecord* e = Named(u"Arm");
    TElementPropertiesForm form;
    // Taken before the dialog opens. OK on an untouched name must leave the count as it is, which
    // shows that no name was stored again.
    const std::size_t strings = model->Strings.size();
    testing::AnswerNextDialog<TElementPropertiesForm>([](TElementPropertiesForm* f) {
        EXPECT_EQ(f->eName->GetText(), u"Arm");
        EXPECT_TRUE(f->eName->hasSelectedText());
        f->bOk->click();
    });
    EXPECT_TRUE(form.Execute(model.get(), e));
    EXPECT_EQ(model->Strings.size(), strings);

    testing::AnswerNextDialog<TElementPropertiesForm>([](TElementPropertiesForm* f) {
        // Selecting and inserting replaces the text the way typing over it does.
        f->eName->selectAll();
        f->eName->insert(QString::fromUtf16(u"Ärm"));
        f->bOk->click();
    });
    EXPECT_TRUE(form.Execute(model.get(), e));
    EXPECT_EQ(vn3d::GetElementName(e), u"Ärm");

    testing::AnswerNextDialog<TElementPropertiesForm>([](TElementPropertiesForm* f) {
        f->eName->selectAll();
        f->eName->insert("Leg");
        f->bCancel->click();
    });
    EXPECT_FALSE(form.Execute(model.get(), e));
    // Cancel drops the typed "Leg" and keeps the name from the previous round.
    EXPECT_EQ(vn3d::GetElementName(e), u"Ärm");
}

TEST_F(DialogTest, ElementPropertiesNeedANameAndCloseOnEnter) {
    TElementRecord* e = Named(u"Arm");
    TElementPropertiesForm form;
    testing::AnswerNextDialog<TElementPropertiesForm>([](TElementPropertiesForm* f) {
        f->eName->clear();
        EXPECT_FALSE(f->bOk->isEnabled());
        // Enter with no name does not close.
        EXPECT_EQ(f->eName->Perform(vn3d::kCnKeyDown, vn3d::kVkReturn, 1), 1);
        EXPECT_TRUE(f->isVisible());
        f->eName->insert("Hand");
        EXPECT_TRUE(f->bOk->isEnabled());
        // No click follows, so Execute can return true only because Enter accepted the dialog now
        // that there is a name.
        f->eName->Perform(vn3d::kCnKeyDown, vn3d::kVkReturn, 1);
    });
    EXPECT_TRUE(form.Execute(model.get(), e));
    EXPECT_EQ(vn3d::GetElementName(e), u"Hand");
}

// ============================================================================
// Link
// ============================================================================

TEST_F(DialogTest, LinkRefusesItselfAndCircles) {
    TElementRecord* a = Named(u"A");
    TElementRecord* b = Named(nullptr);
    TLinkElementForm form;
    // Both indices go in as the dialog's first choice and come back as the user's. With 0 in both,
    // a plain OK asks to link A to itself.
    int parent = 0, child = 0;
    testing::AnswerNextDialog<TLinkElementForm>([](TLinkElementForm* f) {
        EXPECT_EQ(f->cbParent->count(), 2);
        // The unnamed second element is listed by its index.
        EXPECT_EQ(f->cbParent->itemText(1), "Element 1");
        f->bOk->click();
    });
    EXPECT_FALSE(form.Execute(model.get(), parent, child));
    ASSERT_EQ(prompts.AskedPrompts().size(), 1u);
    EXPECT_EQ(prompts.AskedPrompts()[0].Text, "Cannot link an object to itself");
    EXPECT_EQ(prompts.AskedPrompts()[0].Icon, platform::PromptIcon::Error);
    EXPECT_EQ(a->FirstChild, nullptr);

    testing::AnswerNextDialog<TLinkElementForm>([](TLinkElementForm* f) {
        // The parent box stays on index 0, so this asks for element 1 under element 0.
        f->cbChild->setCurrentIndex(1);
        f->bOk->click();
    });
    EXPECT_TRUE(form.Execute(model.get(), parent, child));
    EXPECT_EQ(parent, 0);
    EXPECT_EQ(child, 1);
    EXPECT_EQ(b->Parent, a);

    // The other way round would make a circle.
    parent = 1;
    // Element 1 already hangs under element 0, so making it the parent of 0 would close a loop.
    // Both elements keep the links they had.
    child = 0;
    testing::AnswerNextDialog<TLinkElementForm>([](TLinkElementForm* f) { f->bOk->click(); });
    EXPECT_FALSE(form.Execute(model.get(), parent, child));
    EXPECT_EQ(prompts.AskedPrompts().back().Text, "Error: Circular reference");
    EXPECT_EQ(a->Parent, nullptr);

    // An index of -1 shows nothing.
    parent = -1;
    // No dialog answer is queued here, so Execute has to return before it opens anything; an open
    // dialog would wait with nobody to close it.
    EXPECT_FALSE(form.Execute(model.get(), parent, child));
}

TEST_F(DialogTest, LinkRefusesAPositionNoFloatHolds) {
    // The child keeps its place, 3e38, which is 6e38 from the parent's.
    TElementRecord* parent = Named(u"Far");
    TElementRecord* child = Named(u"Across");
    // Each position fits a float by itself. The offset from parent to child, 3e38 - (-3e38), does
    // not, and that is what gets the link refused.
    parent->Position = {-3e38f, 0, 0};
    child->Position = {3e38f, 0, 0};
    TLinkElementForm form;
    int parentIndex = 0, childIndex = 1;
    testing::AnswerNextDialog<TLinkElementForm>([](TLinkElementForm* f) { f->bOk->click(); });
    EXPECT_FALSE(form.Execute(model.get(), parentIndex, childIndex));
    ASSERT_EQ(prompts.AskedPrompts().size(), 1u);
    EXPECT_EQ(prompts.AskedPrompts()[0].Text,
              "Cannot link Across to Far: some coordinates would lie beyond the float range (about 3.4e38). "
              "Nothing was changed.");
    EXPECT_EQ(prompts.AskedPrompts()[0].Icon, platform::PromptIcon::Error);
    // The refusal has to come before any of the link is made: parent, flag, child list and
    // position are each checked for a half-done change.
    EXPECT_EQ(child->Parent, nullptr);
    EXPECT_EQ(child->HasParent, 0);
    EXPECT_EQ(parent->FirstChild, nullptr);
    EXPECT_EQ(child->Position.x, 3e38f);
}

// ============================================================================
// Progress and scale
// ============================================================================

TEST_F(DialogTest, ProgressCancelCallsBack) {
    TProgressForm form;
    EXPECT_EQ(form.stLoading->text(), "Loading file...");
    EXPECT_EQ(form.Pb->maximum(), 100);
    bool cancelled = false;
    form.OnCancel = [&] { cancelled = true; };
    // The form is never shown; click() works on a hidden button and runs the callback before it
    // returns.
    form.bCancel->click();
    EXPECT_TRUE(cancelled);
}

TEST_F(DialogTest, EscapeCancelsTheDialogs) {
    TScaleForm scale;
    EXPECT_EQ(scale.windowTitle(), "Scale...");
    EXPECT_EQ(scale.eX->text(), "0");
    testing::AnswerNextDialog<TScaleForm>([](TScaleForm* f) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
        QApplication::sendEvent(f, &esc);
    });
    EXPECT_EQ(scale.exec(), QDialog::Rejected);
}

// ============================================================================
// Numbers
// ============================================================================

TEST(NumberText, DotIsTheOnlyDecimalSeparator) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // Spaces around a number are ignored and an exponent is taken, but the whole text has to
    // parse: "1.2.3" is refused, not read as 1.2.
    for (auto c : {Case{"1.5", 1.5f}, Case{" -2 ", -2.0f}, Case{"1e2", 100.0f}, Case{"1,5", std::nullopt},
                   Case{"", std::nullopt}, Case{"abc", std::nullopt}, Case{"1.2.3", std::nullopt}}) {
        EXPECT_EQ(ParseFloat(c.text), c.value) << c.text;
    }
    EXPECT_EQ(ParseInteger("30"), 30);
    // A fraction is refused, not cut to 3.
    EXPECT_EQ(ParseInteger("3.5"), std::nullopt);
    EXPECT_EQ(FormatFloat("%0.4f", 1.5), "1.5000");
    EXPECT_EQ(NotAFloatMessage("x"), "'x' is not a valid floating point value");
}

TEST(NumberText, OnlyFiniteFloatsAreNumbers) {
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // Three sizes of overflow are tried: 3.5e38 just beyond a float, 1e39 well beyond it, and
    // 1e400 beyond a double too. At the other end 1e-50 is too small for a float and is taken as
    // 0, not refused.
    for (auto c : {Case{"inf", std::nullopt}, Case{"-inf", std::nullopt}, Case{"INF", std::nullopt},
                   Case{"infinity", std::nullopt}, Case{"nan", std::nullopt}, Case{" NaN ", std::nullopt},
                   Case{"-nan", std::nullopt}, Case{"1e39", std::nullopt}, Case{"-1e39", std::nullopt},
                   Case{"1e400", std::nullopt}, Case{"3.5e38", std::nullopt}, Case{"3.4e38", 3.4e38f},
                   Case{"-3.4e38", -3.4e38f}, Case{"1e-50", 0.0f}, Case{"0", 0.0f}}) {
        EXPECT_EQ(ParseFloat(c.text), c.value) << c.text;
    }
}

TEST(NumberFields, TakeTheirRangeUpToItsBounds) {
    struct Case {
        TNumberRange range;
        const char* text;
        bool taken;
    };
    using namespace ranges;
    // The scale factor has a gap around zero, from -0.000001 to 0.000001 with both ends allowed,
    // while zoom excludes its own limit of 0.1. 1e-40 is below the normal float range yet not
    // zero, so kNotZero takes it. 2147483647 rounds to 2147483648 as a float, so those two rows
    // can be told apart only before the number is narrowed.
    for (auto [range, text, taken] :
         {Case{kScaleFactor, "0.000001", true}, {kScaleFactor, "0.0000009", false}, {kScaleFactor, "3e38", true},
          {kScaleFactor, "-2", true}, {kScaleFactor, "-0.000001", true}, {kScaleFactor, "-0.0000009", false},
          {kScaleFactor, "-0", false},
          {kZoomPercentage, "0.1", false}, {kZoomPercentage, "0.1001", true}, {kZeroOrMore, "0", true},
          {kZeroOrMore, "-0", true}, {kZeroOrMore, "-1e-30", false}, {kNotZero, "-0", false},
          {kNotZero, "1e-40", true}, {kColourComponent, "255", true}, {kColourComponent, "256", false},
          {kColourComponent, "0", true}, {kFrameCount, "1", true}, {kFrameCount, "2147483647", true},
          {kFrameCount, "2147483648", false}, {kAnyNumber, "-3.4e38", true}}) {
        QString refusal;
        const std::optional<float> v = ReadFloatField({"Field", range}, text, &refusal);
        EXPECT_EQ(v.has_value(), taken) << text << " " << range.Text().toStdString();
        // The refusal text is filled exactly when no value comes back, so a caller may test
        // either.
        EXPECT_EQ(refusal.isEmpty(), taken) << text;
    }
}

TEST(NumberFields, ARefusedNumberNamesTheLimitItPassed) {
    // A number beyond its type is out of range, not "no number", and every
    // box names both ends of what the field takes.
    struct Case {
        TNumberRange range;
        const char* text;
        const char* box;
    };
    using namespace ranges;
    // The first line of the box depends on why the text failed. 1e39 is a number that is too
    // large, so it is out of range; "inf" is no number at all; "1e3" is a number but not in the
    // form a whole-number field reads. The second line depends on the range alone.
    for (auto [range, text, box] :
         {Case{kAnyNumber, "1e39", "'1e39' is out of range\rField takes a number from -3.40282e+38 to 3.40282e+38."},
          {kAnyNumber, "-1e400", "'-1e400' is out of range\rField takes a number from -3.40282e+38 to 3.40282e+38."},
          {kAnyNumber, "inf", "'inf' is not a valid floating point value\rField takes a number from -3.40282e+38 to "
                              "3.40282e+38."},
          {kNotZero, "0", "'0' is out of range\rField takes a number from -3.40282e+38 to 3.40282e+38 other than 0."},
          {kZeroOrMore, "5e38", "'5e38' is out of range\rField takes a number from 0 to 3.40282e+38."},
          {kZoomPercentage, "1e39", "'1e39' is out of range\rField takes a percentage above 0.1, up to 3.40282e+38."},
          {kScaleFactor, "4e38", "'4e38' is out of range\rField takes a number from 0.000001 to 3.40282e+38, or from "
                                 "-3.40282e+38 to -0.000001."},
          {kFrameCount, "99999999999", "'99999999999' is out of range\rField takes a whole number from 1 to "
                                       "2147483647."},
          {kFrameCount, "-99999999999", "'-99999999999' is out of range\rField takes a whole number from 1 to "
                                        "2147483647."},
          {kFrameCount, "1e3", "'1e3' is not a valid integer value\rField takes a whole number from 1 to 2147483647."},
          {kColourComponent, "256", "'256' is out of range\rField takes a whole number from 0 to 255."},
          {kAlphaReference, "1.01", "'1.01' is out of range\rField takes a number from 0 to 1."}}) {
        QString refusal;
        EXPECT_FALSE(ReadFloatField({"Field", range}, text, &refusal)) << text;
        EXPECT_EQ(refusal, box);
    }
}

}  // namespace
}  // namespace vantor

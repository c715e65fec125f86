// Panels and their chains, verbs, the script gateway, the status-lines base
// and the segment list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/world/line_segments.h"
#include "client/world/script_gateway.h"
#include "client/world/tests/world_test_support.h"
#include "client/world/verbs.h"

namespace zarvo::testing {
namespace {

// Fixture shared by all the tests here, including those for verbs, scripts and segments.
// GoogleTest builds a new fixture object for each test, so the map is made anew each time and
// panels placed by one test are not found by the next.
class PanelTest : public WorldCoreTest {
protected:
    void SetUp() override {
        WorldCoreTest::SetUp();
        map = NewMap();
    }
    // Collects the children in the order ForEachChild visits them, so a test can compare order and
    // membership in one step. The pointers are borrowed.
    std::vector<TBasePanel*> Chain(TBasePanel* panel) {
        std::vector<TBasePanel*> chain;
        panel->ForEachChild([&](TBasePanel* child) { chain.push_back(child); });
        return chain;
    }
    TWorld* map = nullptr;
};

TEST_F(PanelTest, APanelIsAThingOfKindZeroInThePanelList) {
    auto* panel = Add<TTestPanel>(map);
    EXPECT_EQ(panel->Kind, kindPanel);
    panel->AfterPlacement();
    EXPECT_TRUE(map->PanelList.Contains(panel));
    EXPECT_FALSE(map->ObjectList.Contains(panel));
}

TEST_F(PanelTest, PixelSizesAreMarkedAsGiven) {
    auto* panel = Add<TTestPanel>(map);
    panel->SetPixelWidth(200);
    EXPECT_EQ(panel->PixelWidth, 200);
    EXPECT_EQ(panel->PixelWidthGiven, 1);
    // The flag tells a height that was never given from one that was set: here both the height and
    // its flag are still 0 although the width is already marked.
    EXPECT_EQ(panel->PixelHeight, 0);
    EXPECT_EQ(panel->PixelHeightGiven, 0);
    panel->SetPixelHeight(40);
    EXPECT_EQ(panel->PixelHeight, 40);
    EXPECT_EQ(panel->PixelHeightGiven, 1);
}

TEST_F(PanelTest, ChildrenChainInTheOrderAddedAndClearingForgetsThem) {
    auto* window = Add<TTestPanel>(map);
    auto* first = Add<TTestPanel>(map);
    auto* second = Add<TTestPanel>(map);
    auto* third = Add<TTestPanel>(map);
    for (TBasePanel* child : {first, second, third}) window->AddChild(child);
    EXPECT_EQ(Chain(window), (std::vector<TBasePanel*>{first, second, third}));
    EXPECT_EQ(window->ChildCount, 3);
    for (TBasePanel* child : {first, second, third}) EXPECT_EQ(child->ParentPanel, window);
    EXPECT_EQ(third->NextSibling, nullptr);
    window->ClearChildren();
    EXPECT_EQ(window->FirstChild, nullptr);
    EXPECT_EQ(window->ChildCount, 0);
    EXPECT_TRUE(Chain(window).empty());
    // Clearing a chain only unlinks the panels. A former child stays in the map and is still found
    // there at its own index.
    EXPECT_EQ(map->IndexOfThing(second), second->MapIndex);
}

TEST_F(PanelTest, ClosingDropsTheFocusOfADescendantButNotOfThePanelItself) {
    auto* window = Add<TTestPanel>(map);
    auto* row = Add<TTestPanel>(map);
    auto* edit = Add<TTestPanel>(map);
    window->AddChild(row);
    row->AddChild(edit);
    // The focus sits two levels down, window to row to edit, so looking at the direct children
    // alone would miss it.
    map->KeyFocusPanel = edit;
    window->Close();
    EXPECT_EQ(map->KeyFocusPanel, nullptr);
    EXPECT_EQ(window->Visible, 0);
    // Closing hides only the panel it is called on; descendants keep their own Visible flag.
    EXPECT_EQ(edit->Visible, 1);

    // The first Close left the window hidden, so it is shown again before the case where the
    // window itself holds the focus.
    window->SetVisible(1);
    map->KeyFocusPanel = window;
    window->Close();
    EXPECT_EQ(map->KeyFocusPanel, window);
}

TEST_F(PanelTest, TheFocusIsComparedByIdentityNotByNetworkId) {
    auto* window = Add<TTestPanel>(map);
    auto* child = Add<TTestPanel>(map);
    auto* elsewhere = Add<TTestPanel>(map);
    window->AddChild(child);
    // Local panels may share an id.
    child->NetworkId = 0;
    // With both ids 0, a comparison by id would take this panel for the window's child and wrongly
    // drop the focus.
    elsewhere->NetworkId = 0;
    map->KeyFocusPanel = elsewhere;
    window->Close();
    EXPECT_EQ(map->KeyFocusPanel, elsewhere);
}

// Each step works on the chain the step before left behind, so the order of the calls matters: x y
// z, then y z x, then z x.
TEST_F(PanelTest, AddingAPanelThatIsInAChainNeverMakesALoop) {
    auto* a = Add<TTestPanel>(map);
    auto* b = Add<TTestPanel>(map);
    auto* x = Add<TTestPanel>(map);
    auto* y = Add<TTestPanel>(map);
    auto* z = Add<TTestPanel>(map);
    a->AddChild(x);
    a->AddChild(y);
    a->AddChild(z);

    // Re-adding the last child: it stays once at the end.
    a->AddChild(z);
    EXPECT_EQ(Chain(a), (std::vector<TBasePanel*>{x, y, z}));
    // A null link is what ends the chain; a z linked to itself would have no end.
    EXPECT_EQ(z->NextSibling, nullptr);
    // Re-adding a middle child moves it to the end; nothing is lost.
    a->AddChild(x);
    EXPECT_EQ(Chain(a), (std::vector<TBasePanel*>{y, z, x}));
    EXPECT_EQ(a->ChildCount, 3);
    // Moving a child to another chain takes it out of the first.
    b->AddChild(y);
    EXPECT_EQ(Chain(a), (std::vector<TBasePanel*>{z, x}));
    EXPECT_EQ(Chain(b), std::vector<TBasePanel*>{y});
    EXPECT_EQ(y->ParentPanel, b);
    EXPECT_EQ(a->ChildCount, 2);
    // A panel is never added below itself or below its own child.
    y->AddChild(b);
    a->AddChild(a);
    EXPECT_TRUE(Chain(y).empty());
    EXPECT_EQ(Chain(a), (std::vector<TBasePanel*>{z, x}));
    // After ClearChildren the former children keep stale links; adding one
    // again does not bring the others along.
    a->ClearChildren();
    // Before the clearing z was followed by x. Adding z must reset that old link, or x would come
    // back with it.
    a->AddChild(z);
    EXPECT_EQ(Chain(a), std::vector<TBasePanel*>{z});
    // Nothing is expected afterwards: the call only has to return on a chain that was cleared and
    // refilled.
    a->Close();
}

// ============================================================================
// Verbs
// ============================================================================

class TCaptionVerb : public TBaseVerb {
public:
    explicit TCaptionVerb(std::string caption) { Caption = std::move(caption); }
};

TEST_F(PanelTest, TheLastVerbWhoseCaptionMatchesWins) {
    TVerbList verbs;
    verbs.Add(std::make_unique<TCaptionVerb>("Open"));
    verbs.Add(std::make_unique<TCaptionVerb>("open"));
    verbs.Add(std::make_unique<TCaptionVerb>("Close"));
    struct Case {
        const char* name;
        int index;
    };
    // Case is ignored, so OPEN matches both 0 and 1 and the later index is returned. Blanks are
    // not trimmed, and an empty or unknown name gives -1.
    for (auto [name, index] : {Case{"OPEN", 1}, {"close", 2}, {" open", -1}, {"", -1}, {"Lock", -1}})
        EXPECT_EQ(verbs.IndexOfName(name), index) << name;
    EXPECT_EQ(verbs.Get(3), nullptr);
}

TEST_F(PanelTest, ExecutingAVerbAnnouncesItAndTellsTheLinkedThingOfAnItem) {
    auto* lever = Add<TBaseItem>(map);
    auto* gate = Add<TEventThing>(map);
    auto* plain = Add<Thing>(map);
    for (Thing* t : {static_cast<Thing*>(lever), plain}) {
        t->Verbs->Add(std::make_unique<TCaptionVerb>("Pull"));
        t->Verbs->Add(std::make_unique<TCaptionVerb>("Push"));
    }
    // This thing has a link but is no item, while the lever is an item without a link yet. Neither
    // may reach the gate, though both verbs are announced.
    plain->Verbs->LinkedThing = gate;

    plain->ExecuteVerb(1);
    lever->ExecuteVerb(1);
    EXPECT_TRUE(gate->Events.empty());
    auto sent = gateway.CallsOf("SendVerb");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Subject, plain);
    EXPECT_EQ(sent[1].Text, "Push");

    lever->Verbs->LinkedThing = gate;
    lever->ExecuteVerb(1);
    ASSERT_EQ(gate->Events.size(), 1u);
    // The event carries the index of the verb as its second value, here 1 for Push.
    EXPECT_EQ(gate->Events[0], (std::pair<std::int32_t, std::int32_t>{evVerbFired, 1}));
    EXPECT_EQ(gate->Senders[0], lever);

    // A hidden linked thing gets no event, but the verb is still announced.
    gate->Visible = 0;
    lever->ExecuteVerb(0);
    EXPECT_EQ(gate->Events.size(), 1u);
    lever->ExecuteVerb(7);
    // Four announcements: one from the plain thing and three from the lever, with indices 1, 1 and
    // 0. Index 7 has no verb and sends nothing.
    EXPECT_EQ(gateway.CountOf("SendVerb"), 4);
}

// ============================================================================
// Script gateway, status lines, segments
// ============================================================================

struct ScriptCall {
    // Untyped because it holds a thing for trigger scripts and the map for named ones.
    void* object;
    std::string text;
    std::uint8_t flag;
};
// Kept outside the test so that the recording lambda needs no capture. It outlives a single test,
// hence the clearing at the start.
std::vector<ScriptCall> gScriptCalls;

TEST_F(PanelTest, ScriptRequestsReachOnlyTheInstalledProcedure) {
    gScriptCalls.clear();
    std::unique_ptr<Thing> t(NewThing<Thing>());
    ScriptGateway->RunThingScript(t.get(), "a");
    ScriptGateway->RunTriggerScript(t.get(), "b");
    ScriptGateway->RunNamedScript(map, "c", 0);
    EXPECT_TRUE(gScriptCalls.empty());
    auto record = [](void* object, const std::string& text, std::uint8_t flag) {
        gScriptCalls.push_back({object, text, flag});
    };
    // Only two procedures are installed, so of the three requests below the thing script still
    // goes nowhere and two calls are recorded.
    ScriptGateway->ScriptProc2 = record;
    ScriptGateway->ScriptProc3 = record;
    ScriptGateway->RunThingScript(t.get(), "a");
    ScriptGateway->RunTriggerScript(t.get(), "b");
    ScriptGateway->RunNamedScript(map, "c", 1);
    ASSERT_EQ(gScriptCalls.size(), 2u);
    EXPECT_EQ(gScriptCalls[0].object, t.get());
    EXPECT_EQ(gScriptCalls[0].text, "b");
    EXPECT_EQ(gScriptCalls[1].object, map);
    EXPECT_EQ(gScriptCalls[1].flag, 1);
}

class TRecordingFieldStrings : public TBaseFieldStrings {
public:
    std::int32_t GetIndex() override { return Index; }
    // Records every request but leaves a negative index alone, so a test can tell being asked from
    // being changed.
    void SetIndexIfSet(std::int32_t value) override {
        Calls.push_back(value);
        if (Index >= 0) Index = value;
    }
    // Starts away from 0 so that a reset to 0 shows.
    std::int32_t Index = 7;
    std::vector<std::int32_t> Calls;
};

TEST_F(PanelTest, AddingAStatusLineResetsTheFrameIndexThroughItsRule) {
    TRecordingFieldStrings lines;
    EXPECT_EQ(lines.Add("one"), 0);
    EXPECT_EQ(lines.Add("two"), 1);
    EXPECT_EQ(lines.Calls, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(lines.GetIndex(), 0);
    lines.Index = -1;
    // Adding through the base list type must keep the rule too: the line lands at position 2 and
    // the index of -1 stays.
    TStringList& asList = lines;
    EXPECT_EQ(asList.Add("three"), 2);
    EXPECT_EQ(lines.GetIndex(), -1);
}

TEST_F(PanelTest, SegmentsAreUniqueByTheirStartPoint) {
    TLineSegmentList segments;
    segments.AddUnique(2, 3, 5, 3);
    // Same start with another end: the call is dropped and the first segment keeps its end.
    segments.AddUnique(2, 3, 2, 9);
    EXPECT_EQ(segments.Count(), 1);
    EXPECT_EQ(segments.Get(0), (TLineSegment{2, 3, 5, 3}));
    // Swapped coordinates make a different start, even though the end equals that of the first
    // segment.
    segments.AddUnique(3, 2, 5, 3);
    EXPECT_EQ(segments.Count(), 2);
    segments.AddUnique(4, 4, 4, 4);
    segments.AddUnique(4, 5, 4, 4);
    // Starts at (4,4) again and is dropped, so two of these three calls add a segment and the
    // count goes from 2 to 4.
    segments.AddUnique(4, 4, 9, 9);
    EXPECT_EQ(segments.Count(), 4);
    struct Case {
        int index;
        bool point;
    };
    // Only index 2 starts and ends on the same cell. Index 3 runs from (4,5) to (4,4), and indices
    // outside the list answer false.
    for (auto [index, point] : {Case{2, true}, {3, false}, {0, false}, {9, false}, {-1, false}})
        EXPECT_EQ(segments.IsPoint(index), point) << index;
    EXPECT_EQ(segments.IndexOf(3, 2), 1);
    // The cell (5,3) is only an end, and ends are not searched.
    EXPECT_EQ(segments.IndexOf(5, 3), -1);
    EXPECT_EQ(segments.Get(7), TLineSegment{});
    segments.FreeItems();
    EXPECT_EQ(segments.Count(), 0);
}

}  // namespace
}  // namespace zarvo::testing

// The navigation mesh: nodes and their links, splitting along segments,
// building a grid's mesh from its segments and the walls standing on it,
// linking across open borders, corners and entry ways, and the rebuild that
// keeps unchanged nodes.
#include <functional>
#include <limits>

#include "client/world/tests/navigation_fixture.h"

namespace zarvo::testing {
namespace {

using NavMeshTest = NavigationTest;

// ============================================================================
// Nodes
// ============================================================================

TEST_F(NavMeshTest, BoundsAndCentreComeFromTheSideStarts) {
    struct Case {
        TBox box;
        std::int32_t centreX, centreY;
    };
    // Means truncate toward zero: -38 / 4 is -9, not -10.
    for (const Case& c : {Case{{3, 3, 17, 17}, 10, 10}, {{-17, -12, -2, 12}, -9, 0}, {{-5, -5, -4, -4}, -4, -4},
                          {{0, 0, 0, 0}, 0, 0}}) {
        // The centre is the mean of the four side starts, which run round the box from (MinX,
        // MinY). For the box -17, -12, -2, 12 the starts have x -17, -2, -2, -17, a sum of -38,
        // and their y values cancel to 0. Truncation pulls negative centres toward zero, so -18 /
        // 4 gives -4 for the box at -5..-4.
        std::unique_ptr<TNavMeshNode> node(BoxNode(c.box[0], c.box[1], c.box[2], c.box[3]));
        EXPECT_EQ(BoxOf(node.get()), c.box);
        EXPECT_EQ(node->CentreX, c.centreX) << BoxText({c.box});
        EXPECT_EQ(node->CentreY, c.centreY) << BoxText({c.box});
    }
    // Without sides the box is side 0's start and the centre (0, 0).
    TNavMeshNode bare;
    bare.Sides[0].X1 = 7;
    bare.Sides[0].Y1 = 8;
    bare.ComputeBounds();
    EXPECT_EQ(BoxOf(&bare), (TBox{7, 8, 7, 8}));
    EXPECT_EQ(bare.CentreX, 0);
    EXPECT_EQ(bare.CentreY, 0);
}

// Links has one slot more than kMaxLinks. AddLink keeps writing when the node is full, but into
// that spare slot and without raising LinkCount, so a surplus link cannot run past the array or
// disturb a kept one.
TEST_F(NavMeshTest, ANodeKeepsFourteenLinksAndDropsLaterOnes) {
    TNavMeshNode node;
    std::vector<std::unique_ptr<TNavMeshNode>> targets;
    for (int i = 0; i < 20; ++i) {
        // The vector owns the targets while the links hold bare pointers to them. Growing the
        // vector moves only the unique_ptrs, so the addresses stored in earlier links stay valid.
        targets.emplace_back(new TNavMeshNode());
        node.AddLink(kLinkBorderRun, i, 0, i, 1, targets.back().get());
    }
    EXPECT_EQ(node.LinkCount, kMaxLinks);
    for (int i = 0; i < kMaxLinks; ++i) EXPECT_EQ(node.Links[i].LinkTarget, targets[static_cast<std::size_t>(i)].get());
    // The dropped ones were written into slot 14 in turn.
    EXPECT_EQ(node.Links[kMaxLinks].LinkTarget, targets.back().get());
    // Target 13 has the last kept link and target 14 the first dropped one. Target 19 is still in
    // the spare slot, yet is not found, because the search ends at LinkCount.
    EXPECT_TRUE(node.HasLinkTo(targets[13].get()));
    EXPECT_FALSE(node.HasLinkTo(targets[14].get()));
    EXPECT_FALSE(node.HasLinkTo(targets[19].get()));
}

TEST_F(NavMeshTest, HasLinkComparesTargetAndCellsButNotTheKind) {
    TNavMeshNode node;
    TNavMeshNode other;
    // The link is stored as an entry way, but HasLink takes no kind, so a link of another kind
    // with the same target and cells would count as the same.
    node.AddLink(kLinkEntryWay, 1, 2, 3, 4, &other);
    struct Case {
        TBaseNavMeshNode* target;
        std::int32_t x1, y1, x2, y2;
        bool has;
    };
    // Each false row differs from the stored link in one respect: the target, the last coordinate,
    // or the direction. The swapped ends 3,4 to 1,2 do not match, so a link and its way back are
    // two different links.
    for (const Case& c : {Case{&other, 1, 2, 3, 4, true}, {&node, 1, 2, 3, 4, false}, {&other, 1, 2, 3, 5, false},
                          {&other, 3, 4, 1, 2, false}, {nullptr, 1, 2, 3, 4, false}})
        EXPECT_EQ(node.HasLink(c.target, c.x1, c.y1, c.x2, c.y2), c.has) << c.x1 << "," << c.y1 << " " << c.x2;
    // A link beyond LinkCount is not looked at.
    node.LinkCount = 0;
    EXPECT_FALSE(node.HasLinkTo(&other));
}

// The camera's seen area is a plain rectangle in world x and z, which lets each case cover just
// one of the points that IsVisible tries.
TEST_F(NavMeshTest, ANodeIsVisibleWhenTheCameraSeesItsCentreACornerOrASideMidpoint) {
    MakeGrid(0, 0, 20, 20);
    InstallServices(map);
    auto* camera = static_cast<TTestCamera*>(map->Camera);
    Rebuild();
    TNavMeshNode* node = Mesh().Node(0);
    ASSERT_NE(node, nullptr);
    // The node covers cells 3..17: world 0.31 .. 1.79 with its margin.
    struct Case {
        float minX, maxX, minZ, maxZ;
        bool visible;
    };
    // With the centre at 1.05 on both axes, the first rectangle holds only the centre. The second
    // holds only the corner (1.79, 1.79), and the third only (0.31, 1.05), halfway along the low x
    // side. Any one of these points is enough.
    for (const Case& c : {Case{1.0f, 1.1f, 1.0f, 1.1f, true},       // the centre
                          {1.7f, 1.9f, 1.7f, 1.9f, true},           // corner (maxX, maxY)
                          {0.2f, 0.4f, 1.0f, 1.1f, true},           // midpoint of side 3
                          {5.0f, 6.0f, 5.0f, 6.0f, false}}) {
        camera->SeenMinX = c.minX;
        camera->SeenMaxX = c.maxX;
        camera->SeenMinZ = c.minZ;
        camera->SeenMaxZ = c.maxZ;
        EXPECT_EQ(node->IsVisible(), c.visible) << c.minX << ".." << c.maxX;
    }
    // A map without a camera sees nothing: IsVisible has to answer false here rather than reach
    // through the null pointer.
    map->Camera = nullptr;
    EXPECT_FALSE(node->IsVisible());
}

TEST_F(NavMeshTest, MeshListOperationsKeepToTheirRange) {
    TNavigationMesh mesh(nullptr);
    mesh.AddNode(BoxNode(0, 0, 4, 4));
    mesh.AddNode(BoxNode(5, 0, 9, 4));
    // This box repeats the first one on purpose: IndexOfBox has to return the lowest matching
    // index, 0 and not 2.
    mesh.AddNode(BoxNode(0, 0, 4, 4));
    EXPECT_EQ(mesh.Get(-1), nullptr);
    EXPECT_EQ(mesh.Get(3), nullptr);
    // Put replaces an existing entry only. An index past the end is ignored and does not make the
    // list grow.
    mesh.Put(7, nullptr);
    EXPECT_EQ(mesh.Count(), 3);
    std::unique_ptr<TNavMeshNode> probe(BoxNode(0, 0, 4, 4));
    EXPECT_EQ(mesh.IndexOfBox(probe.get()), 0);
    probe.reset(BoxNode(5, 0, 9, 4));
    EXPECT_EQ(mesh.IndexOfBox(probe.get()), 1);
    // All four edges must agree. This probe differs from the second node in MaxY alone, 5 instead
    // of 4, and is not found.
    probe.reset(BoxNode(5, 0, 9, 5));
    EXPECT_EQ(mesh.IndexOfBox(probe.get()), -1);
    EXPECT_EQ(mesh.IndexOfBox(nullptr), -1);
    mesh.Clear();
    EXPECT_EQ(mesh.Count(), 0);
}

// ============================================================================
// Splitting
// ============================================================================

TEST_F(NavMeshTest, SplittingAlongASegment) {
    struct Case {
        const char* what;
        std::vector<TBox> nodes;
        // Here the four numbers are the start x, y and the end x, y, not a minimum and a maximum.
        // Direction matters, because the start is tested and the end is not.
        TBox segment;
        std::int32_t splits;
        std::vector<TBox> after;
    };
    // A vertical segment cuts a node only if its x lies strictly between MinX and MaxX. The node
    // keeps the columns up to x - 1, and a new node appended to the list takes x and above. So
    // 5..7 cut at 6 gives 5..5 and 6..7, while a node two columns wide cannot be cut. Rows follow
    // the same rule for horizontal segments.
    const Case cases[] = {
        {"vertical through", {{3, 3, 17, 17}}, {10, 0, 10, 20}, 1, {{3, 3, 9, 17}, {10, 3, 17, 17}}},
        {"on MinX", {{3, 3, 17, 17}}, {3, 0, 3, 20}, 0, {{3, 3, 17, 17}}},
        {"on MaxX", {{3, 3, 17, 17}}, {17, 0, 17, 20}, 0, {{3, 3, 17, 17}}},
        {"one column wide", {{5, 3, 5, 17}}, {5, 0, 5, 20}, 0, {{5, 3, 5, 17}}},
        {"three columns wide", {{5, 3, 7, 17}}, {6, 0, 6, 20}, 1, {{5, 3, 5, 17}, {6, 3, 7, 17}}},
        // The end is not on the way: y 5..8 misses rows 9..20.
        {"ends where the node begins", {{3, 9, 17, 20}}, {10, 5, 10, 9}, 0, {{3, 9, 17, 20}}},
        // The start always is: y = 9 is tested.
        {"starts where the node begins", {{3, 9, 17, 20}}, {10, 9, 10, 5}, 1, {{3, 9, 9, 20}, {10, 9, 17, 20}}},
        {"horizontal through", {{3, 3, 17, 17}}, {0, 10, 20, 10}, 1, {{3, 3, 17, 9}, {3, 10, 17, 17}}},
        {"horizontal beside", {{3, 3, 17, 17}}, {18, 10, 30, 10}, 0, {{3, 3, 17, 17}}},
        {"diagonal", {{3, 3, 17, 17}}, {3, 3, 10, 10}, 0, {{3, 3, 17, 17}}},
        // A point is tried as vertical first, then as horizontal.
        {"point, vertical", {{3, 3, 17, 17}}, {10, 10, 10, 10}, 1, {{3, 3, 9, 17}, {10, 3, 17, 17}}},
        {"point, horizontal", {{3, 3, 4, 17}}, {4, 10, 4, 10}, 1, {{3, 3, 4, 9}, {3, 10, 4, 17}}},
        // Nodes are visited last to first; each copy is appended.
        {"two nodes",
         {{3, 3, 9, 17}, {10, 3, 17, 17}},
         {0, 10, 20, 10},
         2,
         {{3, 3, 9, 9}, {10, 3, 17, 9}, {10, 10, 17, 17}, {3, 10, 9, 17}}},
        // Far-away segments of a corrupt wall record cut nothing.
        {"far away",
         {{3, 3, 17, 17}},
         {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
          std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
         0,
         {{3, 3, 17, 17}}},
    };
    for (const Case& c : cases) {
        TNavigationMesh mesh(nullptr);
        for (const TBox& b : c.nodes) mesh.AddNode(BoxNode(b[0], b[1], b[2], b[3]));
        // SplitAlong returns how many nodes it cut. The nodes appended during the walk are not
        // visited again, since it runs from the last index down.
        EXPECT_EQ(mesh.SplitAlong(c.segment[0], c.segment[1], c.segment[2], c.segment[3]), c.splits) << c.what;
        // The order of the boxes is compared as well, because later cuts and the merge of a
        // rebuild depend on the order of the list.
        EXPECT_EQ(BoxText(Boxes(mesh)), BoxText(c.after)) << c.what;
        // The sides follow the box, in their fixed order.
        for (int i = 0; i < mesh.Count(); ++i) {
            // A split moves one edge of the old node and makes a new one, so both need their sides
            // laid again. Side 0 runs from MinX to MaxX, side 1 up to MaxY, side 2 back to MinX
            // and side 3 back to MinY.
            const TNavMeshNode& n = *mesh.Node(i);
            EXPECT_EQ(n.Sides[0].X1, n.BoxMinX) << c.what;
            EXPECT_EQ(n.Sides[0].X2, n.BoxMaxX) << c.what;
            EXPECT_EQ(n.Sides[1].Y2, n.BoxMaxY) << c.what;
            EXPECT_EQ(n.Sides[2].X2, n.BoxMinX) << c.what;
            EXPECT_EQ(n.Sides[3].Y2, n.BoxMinY) << c.what;
        }
    }
}

// ============================================================================
// Building
// ============================================================================

TEST_F(NavMeshTest, BuildingCutsTheGridAlongItsSegmentsAndWalls) {
    struct Case {
        const char* what;
        TBox grid;  // origin x, origin y, width, height
        std::function<void(NavMeshTest&)> setUp;
        std::vector<TBox> boxes;
    };
    // The inner lambda copies the segment, because the parameter is gone by the time the case's
    // setUp runs.
    auto segment = [](TBox s) { return [s](NavMeshTest& t) { t.grid->Segments.AddUnique(s[0], s[1], s[2], s[3]); }; };
    // The order shows how the cuts fall. Column 11 comes first and gives 3..10 and 11..17. Column
    // 9 then cuts 3..10 into 3..8 and an appended 9..10. The line at 10 lies on MaxX of that last
    // node and so cuts nothing.
    const std::vector<TBox> splitAtTen = {{3, 3, 8, 17}, {11, 3, 17, 17}, {9, 3, 10, 17}};
    // Wall segments are relative to the wall's own cell. A wall at (10, 5) with the segment 0,-5
    // to 0,15 covers (10, 0) to (10, 20), the same line as the grid segment, and so must give the
    // same boxes. The height cases put the limit for standing on the ground somewhere from 0.05 up
    // to 0.2.
    const Case cases[] = {
        // Three cells are left out at the low side, two at the high side.
        {"open grid", {0, 0, 20, 20}, [](NavMeshTest&) {}, {{3, 3, 17, 17}}},
        {"open grid off the origin", {-20, -15, 40, 30}, [](NavMeshTest&) {}, {{-17, -12, 17, 12}}},
        // The walled area is cut out first (columns 9 and 11), then the
        // line at 10 finds no node it can cut.
        {"one grid segment", {0, 0, 20, 20}, segment({10, 0, 10, 20}), splitAtTen},
        {"crossing grid segments",
         {0, 0, 20, 20},
         [](NavMeshTest& t) {
             // The expected order fits a cut at column 11 followed by one at row 10. The row cut
             // visits 11..17 before 3..10, so the upper half of the right node is appended before
             // that of the left.
             t.grid->Segments.AddUnique(10, 0, 10, 20);
             t.grid->Segments.AddUnique(0, 10, 20, 10);
         },
         {{3, 3, 10, 9}, {11, 3, 17, 9}, {11, 10, 17, 17}, {3, 10, 10, 17}}},
        {"grid segment that is a point", {0, 0, 20, 20}, segment({10, 10, 10, 10}), {{3, 3, 17, 17}}},
        {"grid segment off the grid", {0, 0, 20, 20}, segment({50, 0, 50, 20}), {{3, 3, 17, 17}}},
        {"wall on the grid",
         {0, 0, 20, 20},
         [](NavMeshTest& t) { t.AddWall(10, 5, {{0, -5, 0, 15}}); },
         splitAtTen},
        {"wall standing 0.05 above the ground",
         {0, 0, 20, 20},
         [](NavMeshTest& t) { t.AddWall(10, 5, {{0, -5, 0, 15}}, 0.05f); },
         splitAtTen},
        {"wall standing 0.2 above the ground",
         {0, 0, 20, 20},
         [](NavMeshTest& t) { t.AddWall(10, 5, {{0, -5, 0, 15}}, 0.2f); },
         {{3, 3, 17, 17}}},
        {"wall without segments", {0, 0, 20, 20}, [](NavMeshTest& t) { t.AddWall(10, 5, {}); }, {{3, 3, 17, 17}}},
        {"removed wall",
         {0, 0, 20, 20},
         [](NavMeshTest& t) { t.AddWall(10, 5, {{0, -5, 0, 15}})->Removed = 1; },
         {{3, 3, 17, 17}}},
        {"wall whose first point is on a void cell",
         {0, 0, 20, 20},
         [](NavMeshTest& t) {
             // (10, 0) is where the wall's only segment starts: 10 + 0 and 5 - 5. With that cell
             // void, no segment of the wall is on the level and the wall is left out.
             t.Cell(10, 0)->CellType = kCellVoid;
             t.AddWall(10, 5, {{0, -5, 0, 15}});
         },
         {{3, 3, 17, 17}}},
        // One segment on the level is enough to take all of the wall's.
        {"wall with one segment on the level",
         {0, 0, 20, 20},
         [](NavMeshTest& t) {
             t.Cell(10, 0)->CellType = kCellVoid;
             // The second segment starts at (10, 5), which is not void. It brings in the first
             // segment too, and the result is the full split.
             t.AddWall(10, 5, {{0, -5, 0, 15}, {0, 0, 0, 1}});
         },
         splitAtTen},
        {"wall with corrupt far segments",
         {0, 0, 20, 20},
         [](NavMeshTest& t) {
             // Column 11 is not cut in this case. Node 9..17 is therefore still wide enough when
             // the line at 10 comes, which leaves 9..9 and 10..17 instead of 9..10 and 11..17.
             t.AddWall(10, 5,
                       {{0, -5, 0, 15},
                        {std::numeric_limits<std::int32_t>::max(), 0, std::numeric_limits<std::int32_t>::max(), 3}});
         },
         {{3, 3, 8, 17}, {9, 3, 9, 17}, {10, 3, 17, 17}}},
    };
    for (const Case& c : cases) {
        MakeGrid(c.grid[0], c.grid[1], c.grid[2], c.grid[3]);
        c.setUp(*this);
        // BuildNavMesh is called directly instead of through Rebuild, so the boxes are seen in the
        // order of the cuts, before any merge reorders them.
        Mesh().BuildNavMesh();
        EXPECT_EQ(BoxText(Boxes(Mesh())), BoxText(c.boxes)) << c.what;
        EXPECT_EQ(Mesh().MeshReady, 1) << c.what;
        map->FreeThings();
    }
}

TEST_F(NavMeshTest, BuiltNodesCarryTheirWorldGeometryAndHeight) {
    MakeGrid(-20, -15, 40, 30);
    grid->Segments.AddUnique(0, -15, 0, 15);
    // Every column gets its own ground level, so that the height of a node tells which column it
    // was read from.
    for (std::int32_t x = -20; x < 20; ++x)
        for (std::int32_t y = -15; y < 15; ++y) Cell(x, y)->GroundLevel = 0.01f * static_cast<float>(x);
    Mesh().BuildNavMesh();
    ASSERT_GT(Mesh().Count(), 1);
    for (int i = 0; i < Mesh().Count(); ++i) {
        const TNavMeshNode& n = *Mesh().Node(i);
        EXPECT_EQ(n.SideCount, 4);
        EXPECT_EQ(n.Owner, grid);
        // The world box reaches 0.04 beyond the centres of the outermost cells. On a grid from 0,
        // columns 8 and 9 have their centres at 0.85 and 0.95, so two neighbouring nodes end at
        // 0.89 and 0.91 and do not overlap.
        const float x0 = terrain->GridToWorldX(n.BoxMinX) - 0.04f;
        const float x1 = terrain->GridToWorldX(n.BoxMaxX) + 0.04f;
        const float z0 = terrain->GridToWorldZ(n.BoxMinY) - 0.04f;
        const float z1 = terrain->GridToWorldZ(n.BoxMaxY) + 0.04f;
        EXPECT_NEAR(n.Sides[0].StartX, x0, 1e-5);
        EXPECT_NEAR(n.Sides[0].StartZ, z0, 1e-5);
        EXPECT_NEAR(n.Sides[0].EndX, x1, 1e-5);
        EXPECT_NEAR(n.Sides[1].EndZ, z1, 1e-5);
        EXPECT_NEAR(n.Sides[2].EndX, x0, 1e-5);
        EXPECT_NEAR(n.Sides[3].EndZ, z0, 1e-5);
        EXPECT_NEAR(n.WorldCentre.x, (x0 + x1) / 2, 1e-5);
        EXPECT_NEAR(n.WorldCentre.z, (z0 + z1) / 2, 1e-5);
        // The centre stays on the plane y = 0; the height of the ground is kept apart in
        // NodeHeight.
        EXPECT_EQ(n.WorldCentre.y, 0.0f);
        // Dx and Dz lead from the start of a side to the node's centre. Side 2 starts at the high
        // corner (x1, z1), so both are negative here.
        EXPECT_NEAR(n.Sides[2].Dx, n.WorldCentre.x - x1, 1e-5);
        EXPECT_NEAR(n.Sides[2].Dz, n.WorldCentre.z - z1, 1e-5);
        // The ground level of the centre cell, 0.08 higher.
        EXPECT_NEAR(n.NodeHeight, 0.01f * static_cast<float>(n.CentreX) + 0.08f, 1e-5) << BoxText({BoxOf(&n)});
    }
}

TEST_F(NavMeshTest, ARebuildKeepsTheNodesWhoseBoxDidNotChange) {
    MakeGrid(0, 0, 20, 20);
    grid->Segments.AddUnique(10, 0, 10, 20);
    Rebuild();
    // The merge moves the built nodes over from the last to the first.
    ASSERT_EQ(BoxText(Boxes(Mesh())), BoxText({{9, 3, 10, 17}, {11, 3, 17, 17}, {3, 3, 8, 17}}));
    // The pointers are kept to tell a node that survived the rebuild from a new one with an equal
    // box.
    TBaseNavMeshNode* west = Mesh().Get(2);
    TBaseNavMeshNode* east = Mesh().Get(1);

    grid->Segments.AddUnique(11, 14, 20, 14);
    // MeshBuilt is cleared by hand so that the next Rebuild takes in the segment just added.
    grid->MeshBuilt = 0;
    Rebuild();
    std::vector<TBox> boxes = Boxes(Mesh());
    // Kept and new nodes end up mixed in the list. Sorting leaves only the set of boxes to
    // compare.
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(BoxText(boxes), BoxText({{3, 3, 8, 17},
                                       {9, 3, 9, 17},
                                       {10, 3, 11, 13},
                                       {10, 14, 11, 17},
                                       {12, 3, 17, 13},
                                       {12, 14, 17, 17}}));
    // The same object must still stand for the box 3..8, so that pointers to an unchanged node
    // stay good across a rebuild.
    EXPECT_EQ(Mesh().Get(Mesh().IndexOfBox(west)), west);
    // The box 11..17 is gone from the new mesh, and its node must be gone with it. Only the
    // address is compared, since the node itself may no longer exist.
    for (TBaseNavMeshNode* node : Mesh().Items) EXPECT_NE(node, east);
    // After the merge the scratch mesh is empty, so no node is held by two lists.
    EXPECT_EQ(grid->ScratchMesh->Count(), 0);
}

// ============================================================================
// Linking
// ============================================================================

// A link as text: kind:x1,y1>x2,y2@index of the target in the mesh.
std::vector<std::string> LinkTexts(const TNavigationMesh& mesh, int index) {
    std::vector<std::string> texts;
    const TNavMeshNode* node = mesh.Node(index);
    for (int i = 0; i < node->UsedLinks(); ++i) {
        const TNavLink& l = node->Links[i];
        // The index stays -1 for a target outside this mesh, such as a node of another grid.
        int target = -1;
        for (int k = 0; k < mesh.Count(); ++k)
            if (mesh.Get(k) == l.LinkTarget) target = k;
        std::ostringstream out;
        // In the cases below, kind 0 is a run along a shared border, 1 a corner and 2 an entry
        // way.
        out << l.LinkKind << ":" << l.X1 << "," << l.Y1 << ">" << l.X2 << "," << l.Y2 << "@" << target;
        texts.push_back(out.str());
    }
    return texts;
}

TEST_F(NavMeshTest, LinkingAcrossBordersCornersAndEntryWays) {
    using Links = std::vector<std::vector<std::string>>;
    struct Case {
        const char* what;
        std::vector<TBox> nodes;
        std::function<void(NavMeshTest&)> setUp;
        // One list per node, in the order of the mesh and of each node's links.
        Links links;
    };
    // A border run is written from its first cell on the node's own side to its last cell on the
    // neighbour's side. 8,3>9,17 therefore covers rows 3 to 17 between columns 8 and 9, and the
    // neighbour holds the mirrored 9,3>8,17.
    const Case cases[] = {
        {"open border",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest&) {},
         {{"0:8,3>9,17@1"}, {"0:9,3>8,17@0"}}},
        // A run ends before a closed cell; the next one starts at its end.
        {"closed cells across the border",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest& t) {
             // With rows 8 and 9 closed, the first run covers 3..7. The next starts again on 7 and
             // ends there at once, which gives the one-row link 7..7. The last run starts on the
             // first open row, 10.
             t.Block(9, 8);
             t.Block(9, 9);
         },
         {{"0:8,3>9,7@1", "0:8,7>9,7@1", "0:8,10>9,17@1"}, {"0:9,3>8,7@0", "0:9,7>8,7@0", "0:9,10>8,17@0"}}},
        {"wall along the border",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest& t) {
             for (std::int32_t y = 0; y < 20; ++y) t.Block(8, y);
         },
         {{}, {}}},
        // Cells that share no corner height are not connected.
        {"step along the border",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest& t) {
             for (std::int32_t y = 0; y < 20; ++y)
                 for (float& corner : t.Cell(9, y)->Corners) corner = 0.5f;
         },
         {{}, {}}},
        // Connection is asked where a run starts, not along it.
        {"steps at a run's start and inside it",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest& t) {
             // Row 3 cannot start a run, so the run starts at 4. The raised cell in row 12 lies
             // inside that run and does not break it.
             for (float& corner : t.Cell(9, 3)->Corners) corner = 0.5f;
             for (float& corner : t.Cell(9, 12)->Corners) corner = 0.5f;
         },
         {{"0:8,4>9,17@1"}, {"0:9,4>8,17@0"}}},
        {"corner",
         {{3, 3, 6, 6}, {7, 7, 10, 10}},
         [](NavMeshTest&) {},
         {{"1:6,6>7,7@1"}, {"1:7,7>6,6@0"}}},
        {"closed corner", {{3, 3, 6, 6}, {7, 7, 10, 10}}, [](NavMeshTest& t) { t.Block(7, 7); }, {{}, {}}},
        {"door in a wall",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest& t) {
             // Closing column 8 removes the border run, so the only link that can appear comes
             // from the door, even though the door's own cell is closed.
             for (std::int32_t y = 0; y < 20; ++y) t.Block(8, y);
             t.PlaceOn<TDoor>(8, 5);
         },
         {{"2:8,5>9,5@1"}, {"2:9,5>8,5@0"}}},
        {"two doors on one cell",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest& t) {
             for (std::int32_t y = 0; y < 20; ++y) t.Block(8, y);
             t.PlaceOn<TDoor>(8, 5);
             // Each door adds its own link. Equal links are not merged, so both also count toward
             // a node's limit.
             t.PlaceOn<TDoor>(8, 5);
         },
         {{"2:8,5>9,5@1", "2:8,5>9,5@1"}, {"2:9,5>8,5@0", "2:9,5>8,5@0"}}},
        {"removed door",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest& t) {
             for (std::int32_t y = 0; y < 20; ++y) t.Block(8, y);
             t.PlaceOn<TDoor>(8, 5)->Removed = 1;
         },
         {{}, {}}},
        {"door inside a node",
         {{3, 3, 8, 17}, {9, 3, 17, 17}},
         [](NavMeshTest& t) {
             for (std::int32_t y = 0; y < 20; ++y) t.Block(8, y);
             // Column 5 lies well inside node 0, so the door does not join two different nodes and
             // gives no link.
             t.PlaceOn<TDoor>(5, 5);
         },
         {{}, {}}},
    };
    for (const Case& c : cases) {
        MakeGrid(0, 0, 20, 20);
        for (const TBox& b : c.nodes) Mesh().AddNode(BoxNode(b[0], b[1], b[2], b[3], grid));
        // The nodes are placed by hand instead of built, which fixes the indices that the expected
        // texts refer to.
        c.setUp(*this);
        Mesh().LinkNavMesh();
        ASSERT_EQ(Mesh().Count(), static_cast<int>(c.links.size())) << c.what;
        for (int i = 0; i < Mesh().Count(); ++i)
            EXPECT_EQ(LinkTexts(Mesh(), i), c.links[static_cast<std::size_t>(i)]) << c.what << ", node " << i;
        // Linking again renews the links rather than adding to them.
        Mesh().LinkNavMesh();
        for (int i = 0; i < Mesh().Count(); ++i)
            EXPECT_EQ(LinkTexts(Mesh(), i), c.links[static_cast<std::size_t>(i)]) << c.what << ", relinked " << i;
        map->FreeThings();
    }
}

TEST_F(NavMeshTest, ANodeFacingTwentyNeighboursLinksTheFirstFourteen) {
    MakeGrid(0, 0, 50, 50);
    Mesh().AddNode(BoxNode(3, 3, 3, 42, grid));
    // Neighbour k covers rows 3 + 2k and 4 + 2k. The twenty of them fill rows 3 to 42, the whole
    // height of the node in column 3.
    for (std::int32_t k = 0; k < 20; ++k) Mesh().AddNode(BoxNode(4, 3 + 2 * k, 6, 4 + 2 * k, grid));
    Mesh().LinkNavMesh();
    const TNavMeshNode& wide = *Mesh().Node(0);
    ASSERT_EQ(wide.LinkCount, kMaxLinks);
    for (int k = 0; k < kMaxLinks; ++k) {
        // Each run ends on the first cell of the next neighbour.
        EXPECT_EQ(wide.Links[k].LinkTarget, Mesh().Get(k + 1)) << k;
        EXPECT_EQ(wide.Links[k].Y1, 3 + 2 * k) << k;
        EXPECT_EQ(wide.Links[k].Y2, 5 + 2 * k) << k;
    }
    // Index 15 is the neighbour for k = 14, the first one without room. Index 20 is the last one
    // tried.
    EXPECT_FALSE(wide.HasLinkTo(Mesh().Get(15)));
    EXPECT_FALSE(wide.HasLinkTo(Mesh().Get(20)));
}

TEST_F(NavMeshTest, LinksReachNodesOfAnotherGrid) {
    MakeGrid(0, 0, 20, 20);
    auto* upper = static_cast<TMap*>(terrain->AddMap(20, 20));
    // The second grid begins right where the first ends, at column 20, so only the margins left
    // free by the build separate their nodes.
    upper->OriginX = 20;
    Rebuild();
    ASSERT_EQ(Mesh().Count(), 1);
    ASSERT_EQ(Mesh(upper).Count(), 1);
    // The first grid's node ends at column 17, the second's starts at 23:
    // nothing is adjacent, so neither links.
    EXPECT_EQ(Mesh().Node(0)->LinkCount, 0);
    // A node filling the gap finds the second grid's node through the
    // terrain, and the first grid's node finds it.
    Mesh().AddNode(BoxNode(18, 3, 22, 17, grid));
    // Both grids are already linked, so they are linked again to take the new node in.
    LinkAll();
    TNavMeshNode& gap = *Mesh().Node(1);
    ASSERT_EQ(gap.LinkCount, 2);
    EXPECT_EQ(gap.Links[0].LinkTarget, Mesh().Get(0));
    EXPECT_EQ(gap.Links[1].LinkTarget, Mesh(upper).Get(0));
    EXPECT_EQ(gap.Links[1].X1, 22);
    EXPECT_EQ(gap.Links[1].X2, 23);
    EXPECT_TRUE(Mesh().Node(0)->HasLinkTo(&gap));
}

}  // namespace
}  // namespace zarvo::testing

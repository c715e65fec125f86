#include "client/world/tests/world_test_support.h"

#include <cstdlib>

#include "client/world/startup_services.h"
#include "engine/cgm_file.h"
#include "engine/model_editing.h"
#include "engine/modifiers.h"
#include "engine/textures.h"
#include "engine/vector_math.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace zarvo::testing {

// ============================================================================
// Services
// ============================================================================

TBaseModifierObject* TNamedModifiers::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
}

std::string TNamedModifiers::GetText() {
    std::string text;
    for (const auto& m : Items) text += (text.empty() ? "" : ", ") + m->Name;
    return text;
}

// The modifier is taken by value, so one put at an index out of range is destroyed on return, and
// one put in range frees the entry it replaces.
void TNamedModifiers::Put(int index, std::unique_ptr<TBaseModifierObject> modifier) {
    if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = std::move(modifier);
}

// Answers the index of the entry that now stands for the name. Without duplicates an existing
// entry is left as it was: its text, source and duration are not refreshed.
std::int32_t TNamedModifiers::AddModifier(const std::string& name, const std::string& text, Thing* source,
                                          std::int32_t duration, std::int32_t kind, std::uint8_t allowDuplicates) {
    std::int32_t existing = IndexOfName(name);
    if (existing >= 0 && !allowDuplicates) return existing;
    auto modifier = std::make_unique<TBaseModifierObject>();
    modifier->Name = name;
    modifier->Text = text;
    modifier->Source = source;
    modifier->Duration = duration;
    modifier->Kind = kind;
    Items.push_back(std::move(modifier));
    return Count() - 1;
}

// Merges rather than replaces: the list is not emptied first, and passing 0 for duplicates means a
// name already here keeps its own values.
void TNamedModifiers::CopyFrom(const TBaseModifierCollection& other) {
    for (const auto& m : other.Items) AddModifier(m->Name, m->Text, m->Source, m->Duration, m->Kind, 0);
}

// Removes every entry of that name, ignoring ASCII case, which matters once duplicates were
// allowed; IndexOfName finds just the first of them.
void TNamedModifiers::RemoveByName(const std::string& name) {
    std::erase_if(Items, [&](const auto& m) { return platform::SameTextAscii(m->Name, name); });
}

std::int32_t TNamedModifiers::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (platform::SameTextAscii(Items[static_cast<std::size_t>(i)]->Name, name)) return i;
    return -1;
}

void TNamedModifiers::Delete(int index) {
    if (index >= 0 && index < Count()) Items.erase(Items.begin() + index);
}

void TNamedModifiers::Clear(bool) { Items.clear(); }

std::vector<std::string> TNamedModifiers::Names() const {
    std::vector<std::string> names;
    for (const auto& m : Items) names.push_back(m->Name);
    return names;
}

// Adding a creature twice keeps its first place in the order and answers that index; null is
// refused with -1.
std::int32_t TOrderedInitiative::Add(Thing* creature) {
    if (!creature) return -1;
    int index = IndexOf(creature);
    return index >= 0 ? index : Append(creature);
}

void TOrderedInitiative::Clear() {
    ClearList();
    TurnTakers.ClearList();
    CurrentIndex = 0;
    ++ClearCount;
}

// The inherited defaults run first so that the values set here are the ones that remain.
void TTestCamera::InitDefaults() {
    Thing::InitDefaults();
    OnGround = 0;
    Resettable = 0;
    LocalOnly = 1;
    FallSpeed = 0;
    ZoomLevel = 8;
}

// The edges count as seen. The rectangle starts at plus and minus 1e9 on both axes, so practically
// everything is visible until a test narrows it.
std::int32_t TTestCamera::GroundPointVisible(float x, float z) {
    return (x >= SeenMinX && x <= SeenMaxX && z >= SeenMinZ && z <= SeenMaxZ) ? 2 : 0;
}

void TTestPathNode::InitDefaults() {
    Thing::InitDefaults();
    Kind = kindPathNode;
    Resettable = 0;
    LocalOnly = 1;
    OwnsModel = 0;
    OnGround = 0;
}

void TTestAxis::InitDefaults() {
    Thing::InitDefaults();
    Resettable = 0;
    LocalOnly = 1;
    OnGround = 0;
    OwnsModel = 0;
}

void TTestPanel::DrawSelf(bool) {}

void TTestPanel::HandleEvent(std::int32_t id, std::int32_t, TEventSender) { Events.push_back(id); }

// Cells are stored row by row. Regions start every 32 cells and a remainder gets one of its own:
// 128 x 128 cells make 16 regions, while a width of 40 makes two columns. The region list owns the
// regions and deletes them in its destructor.
TTestGrid::TTestGrid(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height)
    : originX_(originX), originY_(originY), width_(width), height_(height) {
    cells_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Regions = std::make_unique<TTestRegionList>();
    for (std::int32_t y = 0; y < height; y += 32)
        for (std::int32_t x = 0; x < width; x += 32) Regions->Items.push_back(new TTestRegion(originX + x, originY + y));
}

TTerrainCell* TTestGrid::CellAddress(std::int32_t x, std::int32_t y) {
    if (!Contains(x, y)) return nullptr;
    // Coordinates are shifted by the origin before indexing: with origin (-64, -64) and width 128,
    // cell (0, 0) is 64 + 64 * 128 = 8256. The pointer stays good for the grid's life, as the
    // cells are sized once in the constructor.
    return &cells_[static_cast<std::size_t>((x - originX_) + (y - originY_) * width_)];
}

TTestTerrain::TTestTerrain(std::int32_t originX, std::int32_t originY, std::int32_t width, std::int32_t height) {
    Maps = std::make_unique<TTestGridList>();
    Maps->Items.push_back(new TTestGrid(originX, originY, width, height));
}

TTerrainCell* TTestTerrain::CellAt(std::int32_t x, std::int32_t y) {
    for (TBaseMap* grid : Maps->Items)
        if (grid->Contains(x, y)) return grid->CellAddress(x, y);
    return nullptr;
}

TBaseTerrainRegion* TTestTerrain::FindRegionAt(std::int32_t x, std::int32_t y) {
    TBaseTerrainRegion* found = nullptr;
    ForEachRegion([&](TBaseTerrainRegion* region) {
        // A region's Contains includes its far edges, so a cell on a shared border matches two
        // regions; the first one visited is kept. Column -32 matches both the region starting at
        // -64 and the one starting at -32.
        if (!found && region->Contains(x, y)) found = region;
    });
    return found;
}

// The standing height is added only over a real cell; outside the grid the answer is plain 0.
float TTestTerrain::FloorHeightAt(std::int32_t x, std::int32_t y) {
    TTerrainCell* cell = CellAt(x, y);
    return cell ? cell->Floor + kStandingHeight : 0.0f;
}

// Moves a thing into the list of the region under its grid cell. Each change to a region's list
// also clears ThingsListValid there, so both the region left and the region entered are marked.
void TTestTerrain::AttachThing(Thing* thing) {
    TGridCell cell = thing->GetGridCell();
    TBaseTerrainRegion* region = FindRegionAt(cell.Column, cell.Row);
    if (thing->Region && thing->Region != region && thing->Region->Things) {
        thing->Region->Things->RemoveThing(thing);
        thing->Region->ThingsListValid = 0;
    }
    if (!region) return;
    // A region gets its list when the first thing arrives, which is why the old region's list is
    // tested for null above.
    if (!region->Things) region->Things = std::make_unique<TThingList>();
    // Attaching again within the same region neither lists the thing twice nor marks the region as
    // changed.
    if (!region->Things->Contains(thing)) {
        region->Things->Append(thing);
        region->ThingsListValid = 0;
    }
    thing->RegionAttached = 1;
    thing->Region = region;
}

void TTestTerrain::SetFloor(std::int32_t x, std::int32_t y, float floor) {
    if (TTerrainCell* cell = CellAt(x, y)) cell->Floor = floor;
}

TBasePowerObject* TTestPowers::Get(int index) const {
    return index >= 0 && index < Count() ? Items[static_cast<std::size_t>(index)].get() : nullptr;
}

void TTestPowers::Put(int index, std::unique_ptr<TBasePowerObject> power) {
    if (index >= 0 && index < Count()) Items[static_cast<std::size_t>(index)] = std::move(power);
}

void TTestPowers::Delete(int index) {
    if (index >= 0 && index < Count()) Items.erase(Items.begin() + index);
}

// Only the searched name is trimmed; case is ignored on both sides, so " Fire " finds "fire".
std::int32_t TTestPowers::IndexOfName(const std::string& name) const {
    std::string wanted = platform::LowerAscii(platform::Trim(name));
    for (int i = 0; i < Count(); ++i)
        if (platform::LowerAscii(Items[static_cast<std::size_t>(i)]->Name) == wanted) return i;
    return -1;
}

// Adds without looking for an equal name. The reference is to the heap object, so it survives
// later additions and ends when that entry is replaced or deleted.
TBasePowerObject& TTestPowers::AddPower(const std::string& name, std::int32_t activation) {
    auto power = std::make_unique<TBasePowerObject>();
    power->Name = name;
    power->Activation = activation;
    Items.push_back(std::move(power));
    return *Items.back();
}

// ============================================================================
// Fixture
// ============================================================================

namespace {

// The root's values under the client's key, cleared so every test starts
// from the defaults.
void ClearRootSettings() {
    platform::Settings settings;
    for (const char* name : {"AllowCriticalKills", "DropOnDeath", "GridStyle", "EnableTerrain", "MonsterRolls",
                             "SnapToGrid", "PathMaxIteration", "PathGiveUpTimeOut", "FreeCamera", "CombatMode"})
        settings.Remove(name);
    settings.Flush();
}

}  // namespace

void WorldCoreTest::SetUp() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and pattern
    // holds the real folder name afterwards. Each test thus gets its own folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "worldcore_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    program = root / "program";
    models = program / "Models";
    std::filesystem::create_directories(models);
    std::filesystem::create_directories(root / "user" / "Models");
    platform::SetProgramFolderForTests(program);
    ProgramFolder = program;
    PerUserFolder = root / "user";
    ModelsFolder = root / "user" / "Models";

    vn3d::BuildSinCosTables();
    vn3d::InstallModifierListFactory();
    vn3d::InitTextureUnit();

    GameMode = kPlayerRole;
    AllowCriticalKills = 0;
    MonsterRolls = 1;
    PathMaxIteration = 15;
    PathGiveUpTimeOut = 5000;
    CreateAttacksObject = nullptr;
    // Set before the core starts, so that any modifier collection made through this hook is a
    // TNamedModifiers.
    CreateModifierCollection = []() -> std::unique_ptr<TBaseModifierCollection> {
        return std::make_unique<TNamedModifiers>();
    };
    // Stored settings go before InitWorldCore, so the core never starts with values left by an
    // earlier run.
    ClearRootSettings();
    InitWorldCore();
}

void WorldCoreTest::TearDown() {
    // The core is shut down first, while the folders, the modifier hook and the texture unit it
    // was started with are still in place.
    FinalizeWorldCore();
    CreateModifierCollection = nullptr;
    GameMode = kPlayerRole;
    vn3d::DoneTextureUnit();
    ProgramFolder.clear();
    PerUserFolder.clear();
    ModelsFolder.clear();
    platform::SetProgramFolderForTests({});
    // With an error code, a folder that can't be removed does not throw out of the tear-down.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

TWorld* WorldCoreTest::NewMap() { return Root->NewWorld(256, 256); }

// The camera, the three axes and the path marker join the map through Add, so they raise its thing
// count by five. The flag is held by GenericFlag alone and the initiative list is not a thing, so
// neither is counted.
void WorldCoreTest::InstallServices(TWorld* map) {
    map->InitiativeList = new TOrderedInitiative();
    map->InitiativeList->OwnerMap = map;
    map->Camera = Add<TTestCamera>(map);
    map->GenericFlag.reset(NewThing<TTestFlag>());
    map->AxisX = Add<TTestAxis>(map);
    map->AxisX->Direction = {0.1f, 0, 0};
    map->AxisY = Add<TTestAxis>(map);
    map->AxisY->Direction = {0, 0.15f, 0};
    map->AxisZ = Add<TTestAxis>(map);
    map->AxisZ->Direction = {0, 0, 0.1f};
    map->PathMarker = Add<TTestPathNode>(map);
}

TTestTerrain* WorldCoreTest::InstallTerrain(TWorld* map) {
    auto terrain = std::make_unique<TTestTerrain>(-64, -64, 128, 128);
    terrain->World = map;
    // Taken before the move, which leaves the local pointer null. The map owns the terrain, so the
    // answered pointer must not be deleted or used after the map drops it.
    TTestTerrain* raw = terrain.get();
    map->Terrain = std::move(terrain);
    return raw;
}

// ============================================================================
// Models
// ============================================================================

namespace {

void AddQuad(std::vector<vn3d::TVertexRecord>& out, vn3d::TVector3 a, vn3d::TVector3 b, vn3d::TVector3 c,
             vn3d::TVector3 d) {
    // Splits the quad into triangles a-b-c and a-c-d, six vertices with no sharing between them.
    for (const vn3d::TVector3& p : {a, b, c, a, c, d}) {
        vn3d::TVertexRecord v;
        v.Position = p;
        v.BasePosition = p;
        v.Normal = {0, 0, 1};
        out.push_back(v);
    }
}

}  // namespace

vn3d::TModelPtr MakeModel(const TModelShape& shape) {
    vn3d::TModelPtr model(vn3d::NewModel());
    const vn3d::TVector3 lo = shape.Min;
    const vn3d::TVector3 hi = shape.Max;
    // Six quads make 36 vertices. The corners of each face run counter-clockwise seen from outside
    // the box; keep that order when changing a face.
    std::vector<vn3d::TVertexRecord> box;
    AddQuad(box, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z});
    AddQuad(box, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z});
    AddQuad(box, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z});
    AddQuad(box, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z});
    AddQuad(box, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z});
    AddQuad(box, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z});
    vn3d::TElementRecord* body = vn3d::NewElement(model.get(), box);
    vn3d::SetElementName(body, u"body");
    // Each extra element is a dummy with a single default vertex; its place comes from Position,
    // not from the vertex.
    for (const auto& [name, at] : shape.Elements) {
        vn3d::TVertexRecord v;
        std::vector<vn3d::TVertexRecord> one{v};
        vn3d::TElementRecord* e = vn3d::NewElement(model.get(), one);
        e->Kind = vn3d::ekDummy;
        e->Position = at;
        vn3d::SetElementName(e, platform::Cp1252ToUtf16(name));
    }
    for (const std::string& name : shape.Animations) vn3d::NewAnimation(model.get(), name);
    if (!shape.Properties.empty())
        model->PropertyStringId = vn3d::AddModelString(model.get(), platform::Cp1252ToUtf16(shape.Properties));
    // Bounds are worked out last, once the box and the extra elements are in the model.
    vn3d::ComputeModelBounds(model.get());
    return model;
}

// Creates missing parent folders first. A failed save is recorded as a test failure without
// stopping the test, and the path is answered either way.
std::filesystem::path WriteModelFile(const std::filesystem::path& path, const TModelShape& shape) {
    vn3d::TModelPtr model = MakeModel(shape);
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(vn3d::SaveModelFile(path, model.get())) << path;
    return path;
}

}  // namespace zarvo::testing

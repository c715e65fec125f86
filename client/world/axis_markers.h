#pragma once
// The small things every map has or can hold besides creatures and items:
//
//   TAxis          one of the three axis gizmos drawn at the origin of a
//                  dragged selection (picked by wide quads)
//   TFlag, TFlagP  marker flags that place and home creatures (red: side 2,
//                  green: side 1); TGenericFlag is the map's own flag that
//                  finds free cells near the camera
//   TBasicNote     a note whose text is shown in the map's message window
//                  (TNote, and TPrivateNote which is never sent)
//   TNullObject    an invisible thing; the root keeps one
//   TPathNode      the chain of markers that shows a creature's planned
//                  path (at most 101 nodes, reused, never shrunk)
//   TStoredCoord   a camera position bound to a digit key
//
// The map-created hook that makes the per-map ones is in scene_objects.h.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "client/world/scene_bases.h"
#include "client/world/string_lists.h"
#include "engine/model_records.h"

namespace zarvo {

// ============================================================================
// Axis gizmo
// ============================================================================
class TAxis : public TBaseAxis {
    ZARVO_THING_CLASS(TAxis)
public:
    // A point of a pick quad.
    using TQuad = std::array<vn3d::TVector3, 4>;

    // Makes an axis (both phases of creation): name "x", "y" or "z", the
    // axis vector and its colour.
    static TAxis* Make(const std::string& name, float dx, float dy, float dz, std::uint8_t red,
                       std::uint8_t green, std::uint8_t blue);

    void InitDefaults() override;
    // The axis line (yellow while hovered); in the pick pass also the three
    // quads, so the axis is easy to hit.
    void Render(std::int32_t pass) override;
    // Drawn where the selected thing that shows it stands.
    bool DrawnSphere(vn3d::TVector3&, float&) override { return false; }
    // The name at the tip.
    void RenderLabel(std::int32_t pass) override;

    std::string AxisName;
    std::uint8_t Colour[3] = {0, 0, 0};
    // The axis's index in its map's thing array; -1 until the first draw.
    std::int32_t PickName = -1;
    // Where the label is drawn: the direction x 1.1.
    vn3d::TVector3 Tip;
    std::array<TQuad, 3> PickQuads{};

private:
    void SetUp(const std::string& name, float dx, float dy, float dz, std::uint8_t red, std::uint8_t green,
               std::uint8_t blue);
};

// ============================================================================
// Flags
// ============================================================================
// The models of the two flag sides.
inline constexpr const char* kRedFlagModelFile = "FlagRed.CGM";
inline constexpr const char* kGreenFlagModelFile = "FlagGreen.CGM";

class TFlag : public TBaseFlag {
    ZARVO_THING_CLASS(TFlag)
public:
    void InitDefaults() override;
    void BuildModel() override;
    void RenderLabel(std::int32_t) override {}
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    // The flag's own cell when it is free, else the first free cell of the
    // smallest ring around it (by increasing angle from 0), else the own
    // cell when none lies within 50 units.
    TGridCell FindFreeCell() override;

    // A cell is free when no active, non-local mobile stands on it, it lies
    // inside one of the terrain's grids and it is not blocked.
    bool CellIsFree(TGridCell cell);

protected:
    virtual const char* FlagModelFile() const { return kRedFlagModelFile; }

private:
    void RefreshOwnCell();
};

class TFlagP : public TFlag {
    ZARVO_THING_CLASS(TFlagP)
public:
    void InitDefaults() override;

protected:
    const char* FlagModelFile() const override { return kGreenFlagModelFile; }
};

// The map's own flag: not in the map's things; it finds free cells near the
// camera for things placed without a position.
class TGenericFlag : public TFlag {
    ZARVO_THING_CLASS(TGenericFlag)
public:
    TGridCell FindFreeCell() override;
};

// ============================================================================
// Notes
// ============================================================================
class TBasicNote : public TBaseItem {
    ZARVO_THING_CLASS(TBasicNote)
public:
    // The note text starts as the one line "Note Text"; the note keeps it
    // in ExtraAbilities (so it travels in the thing record) and owns it.
    void InitDefaults() override;
    // Event 13 (double click): shows the text in the map's message window
    // and marks the click handled (255).
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;

    TZarvoString* NoteText() const { return text_.get(); }

private:
    std::unique_ptr<TZarvoString> text_;
};

class TNote : public TBasicNote {
    ZARVO_THING_CLASS(TNote)
};

class TPrivateNote : public TBasicNote {
    ZARVO_THING_CLASS(TPrivateNote)
public:
    void InitDefaults() override;
};

// ============================================================================
// Null object
// ============================================================================
class TNullObject : public Thing {
    ZARVO_THING_CLASS(TNullObject)
public:
    void InitDefaults() override;
    void Render(std::int32_t) override {}
    void RenderLabel(std::int32_t) override {}
};

// ============================================================================
// Path markers
// ============================================================================
// The model of the path markers, from the program folder.
inline constexpr const char* kPathMarkerModelFile = "Models\\PathGreen.cgm";

// The two marker meshes of a chain: the path marker model scaled by 0.5
// (steps within this turn's movement) and by 0.2 (beyond it). The nodes of
// one chain share them; they go with the last node.
struct TPathMeshes {
    vn3d::TModelPtr Large;
    vn3d::TModelPtr Small;
};

class TPathNode : public TBasePathNode {
    ZARVO_THING_CLASS(TPathNode)
public:
    // Makes a node (both phases): the first node of a chain (previous
    // nullptr) loads the meshes, the others share them and take the next
    // waypoint index.
    static TPathNode* Make(TPathNode* previous);

    void InitDefaults() override;
    Thing* GetMobile() override { return Creature; }
    // Places the chain on the creature's waypoints (or hides it for
    // nullptr), growing it as needed.
    void ShowPath(Thing* creature) override;
    // Event 4 (the node was dragged): the creature's waypoint at this index
    // becomes a walk to the node's cell.
    void HandleEvent(std::int32_t id, std::int32_t param, TEventSender sender) override;
    void ForgetThing(Thing* gone) override;

    TPathNode* Next() const { return next_; }
    TPathNode* Previous() const { return previous_; }
    const std::shared_ptr<TPathMeshes>& Meshes() const { return meshes_; }

    // The creature whose path is shown; nothing for none.
    Thing* Creature = nullptr;

    // A chain holds at most this many nodes (indexes 0 to 100).
    static constexpr std::int32_t kLastIndex = 100;
    static constexpr float kLargeScale = 0.5f;
    static constexpr float kSmallScale = 0.2f;

private:
    std::shared_ptr<TPathMeshes> meshes_;
    TPathNode* next_ = nullptr;
    TPathNode* previous_ = nullptr;
};

// ============================================================================
// Stored camera positions
// ============================================================================
// The model of the position stored under a key code (a digit's code):
// "StoredC<digit>.cgm".
inline std::string StoredCoordModelFile(std::uint16_t key) {
    return "StoredC" + std::to_string(static_cast<std::int32_t>(key) - 48) + ".cgm";
}

class TStoredCoord : public Thing {
    ZARVO_THING_CLASS(TStoredCoord)
public:
    void InitDefaults() override;
    // Binds the position to a key code (a digit's code) and its model file.
    void SetHotKey(std::uint16_t key);

    std::uint16_t KeyCode = 0;
};

// True for the creatures whose planned paths the player sees.
bool ShowsPathInPlayerRole(const Thing* creature);

}  // namespace zarvo

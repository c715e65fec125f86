#pragma once
// One frame of the field's render thread, in the parts the thread runs in
// order (render_frame.cpp has the thread itself):
//
//   SetUpGLState   once, after the context is current: depth test, fog,
//                  lights 0 and 2, colour material, blending, alpha test
//   DrawScene      the camera's easing, the sky, projection and view, the
//                  lights, then the map (TWorld::Render, guarded)
//   CheckGLError   logs the first ten GL errors of the thread's life
//   Pick           after a mouse move: the region pass, the things-and-cells
//                  pass, hovered things, the terrain highlight and the
//                  walking distance shown with the hover label
//   DrawOverlays   hover label, status text and the map's status lines in
//                  view coordinates
//   DrawSheet      the character-sheet plug-in's frame while a sheet is open
//
// All of it runs on the render thread with the field's context current.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarvo {

class TBaseCamera;
class TField;
class TWorld;

// The names of the hit records of a GL selection buffer, one per record:
// the last name of each record that has names. Walks the records by their
// name counts and stops at the buffer's end, so a count from GL is never
// trusted beyond the buffer.
std::vector<std::uint32_t> HitNames(std::span<const std::uint32_t> buffer, std::int32_t hitCount);

// The hover label: the name, and ", " and the distance when there is one;
// the distance alone without a name.
std::string HoverLabelText(const std::string& name, const std::string& distance);

// A walk of n cell steps as shown: n x 5 and " feet"; empty for 0 steps.
std::string DistanceText(std::int32_t steps);

class TFieldRenderer {
public:
    explicit TFieldRenderer(TField& field) : field_(field) {}

    void SetUpGLState();
    // The render thread's work of one frame, before the swap: the scene,
    // the error check, the picking when the mouse has moved, the overlays
    // and the sheet. The parts up to the overlays run under one hold of the
    // world lock.
    void RenderFrame();
    // The scene; after an exception in the map's drawing (logged) the thread
    // rests, then the frame goes on.
    void DrawScene();
    // The camera's projection and view: the projection matrix, then the
    // model-view turned by the pitch and heading and moved to the view
    // centre. Nothing without a camera.
    void ApplyCameraView(TBaseCamera* camera);
    void CheckGLError();
    // The two picking passes, the hits and the walking distance.
    void Pick();
    void DrawOverlays();
    void DrawSheet();

    // The map drawn, taken from the field's viewed map after each pause and
    // whenever that map has changed.
    TWorld* Map = nullptr;
    // Empty, or a number of feet followed by " feet".
    std::string Distance;
    // GL errors logged so far (at most 10 per thread life).
    int GLErrorsLogged = 0;

private:
    // A walk whose length in cell steps the distance text shows.
    struct TWalk {
        std::int32_t FromColumn = 0;
        std::int32_t FromRow = 0;
        std::int32_t ToColumn = 0;
        std::int32_t ToRow = 0;
    };

    // The scene without the rest: false when the map's drawing threw.
    bool DrawSceneParts();
    void RestAfterFailedDrawing();
    // Pick without measuring the walk: the passes and the hits, the distance
    // text cleared or kept; answers the walk to measure when there is one.
    std::optional<TWalk> PickHits();
    // Resolves the second pass's hits into hovered things and the terrain
    // highlight; answers the thing hovered before.
    std::int32_t ResolveHits(const std::vector<std::uint32_t>& names);
    // With one thing selected, the walk from it to what is hovered now (the
    // distance text is cleared when there is none to show, kept when
    // nothing new is hovered).
    std::optional<TWalk> WalkToMeasure(std::int32_t previousHover);
    // The distance text of the walk, through the root's path procedure,
    // which runs without the world lock since it may take locks of its own.
    void MeasureWalk(const TWalk& walk);

    TField& field_;
};

}  // namespace zarvo

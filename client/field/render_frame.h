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
    // and the sheet.
    void RenderFrame();
    void DrawScene();
    // The camera's projection and view: the projection matrix, then the
    // model-view turned by the pitch and heading and moved to the view
    // centre. Nothing without a camera.
    void ApplyCameraView(TBaseCamera* camera);
    void CheckGLError();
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
    // Resolves the second pass's hits into hovered things and the terrain
    // highlight, then updates the distance text.
    void ResolveHits(const std::vector<std::uint32_t>& names);
    void UpdateDistance(std::int32_t previousHover);

    TField& field_;
};

}  // namespace zarvo

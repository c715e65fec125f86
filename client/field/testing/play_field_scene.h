#pragma once
// A play-field scene for the render benchmark and the picture tests: a map
// as a joined client shows it, built through the program's own code. The
// client's units must have started (InitClientUnits) with the program
// folder pointing where the models are; the map is made by the root
// (NewWorld, so the map-created hooks give it camera, terrain, lights,
// control panel and portrait list), its ground takes received cell records
// and is relaxed, and its things are created by class name with the model
// names the client uses.
//
// TPlayFieldView stands for the render thread's side: a field that is never
// started, its renderer and the view size, on whatever GL context the
// caller made current.
//
// Everything here runs on one thread, the one whose GL context is current
// for the view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/field/field.h"
#include "client/field/render_frame.h"

namespace zarvo {

class Thing;
class TWorld;

// What the scene holds. Things are spread over the whole map (the outer
// cells left free) by a generator seeded with Seed, in the mix of kinds
// below, scaled to ThingCount.
struct TPlayFieldSceneOptions {
    std::int32_t MapSize = 256;
    std::int32_t ThingCount = 500;
    std::int32_t Hour = 10;
    std::uint32_t Seed = 13;
    // Creatures whose portraits the portrait list shows.
    std::int32_t Portraits = 10;
};

class TPlayFieldScene {
public:
    // Builds the map and makes it the root's current map.
    explicit TPlayFieldScene(const TPlayFieldSceneOptions& options);

    TWorld* Map = nullptr;
    // The selected creature: the control panel shows its actions.
    Thing* Selected = nullptr;
    // The things placed, in creation order.
    std::vector<Thing*> Things;

private:
    void BuildGround();
    void AddThings();
    void AddWalls(int count);
    void ShowPortraitsAndSelection();

    TPlayFieldSceneOptions options_;
};

// The class names of a scene's things and how many of each, for a scene of
// the given size (the composite humans among the creatures included).
struct TSceneKind {
    std::string ClassName;
    std::int32_t Count = 0;
};
std::vector<TSceneKind> SceneKinds(std::int32_t thingCount);

class TPlayFieldView {
public:
    // A field without threads on the map, and its renderer. The GL context
    // must be current.
    explicit TPlayFieldView(TWorld* map);
    ~TPlayFieldView();
    TPlayFieldView(const TPlayFieldView&) = delete;
    TPlayFieldView& operator=(const TPlayFieldView&) = delete;

    // The render thread's start on a fresh context: the drawing-state cache
    // forgotten, the fonts built, the GL state set up, the map's textures
    // made current.
    void SetUpContext();
    // The window's size: the GL viewport, then the field's sizes and the
    // panels' layout.
    void Resize(int width, int height);
    // The mouse in window pixels (origin top left), as the window procedure
    // records it; the next frame picks.
    void MoveMouse(int x, int y);

    // The frame's parts as the render thread runs them.
    void DrawScene() { renderer.DrawScene(); }
    void Pick() { renderer.Pick(); }
    // What the render thread does per frame before the swap.
    void RenderFrame() { renderer.RenderFrame(); }
    // One pass of the motion thread.
    void MotionPass();

    TField field;
    TFieldRenderer renderer;
    TEdgeScrollState scroll;
    int stepExceptions = 0;
};

}  // namespace zarvo

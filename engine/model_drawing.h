#pragma once
// Drawing of models with OpenGL 1.1 immediate mode: the element tree with its
// transforms, textures, texture matrices, face culling and pick names; the
// auxiliary element kinds (dummy boxes, bones and their links); the client's
// outline of a selected thing; the editor's wire and modifier overlays.
//
// Everything here runs on the thread whose GL context is current. Every
// switch of lighting, texturing and culling and every texture bind goes
// through the drawing-state cache of engine/gl_state.h; call
// ResetDrawCaches() (declared there) whenever a context is made current for
// the first time, or the cache would skip calls the new context needs.
//
// Element transforms are undone by inverse rotations and translations rather
// than the matrix stack, so deep element trees do not exhaust the stack.
//
// Defined in vn3d_engine_gl.

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/drawing_geometry.h"
#include "engine/gl_state.h"
#include "engine/model_records.h"
#include "engine/modifiers.h"

namespace vn3d {

// Called for an element with the pick-names flag: before its geometry (its
// transform applied) or after it (before its children).
using TElementDrawCallback = std::function<void(TElementRecord* element, bool pickNames)>;

// Whether dummy and bone elements and bone links are drawn (0 at start; the
// editor sets 1 at start-up). Hidden auxiliary elements still move their
// children.
extern std::atomic<std::uint8_t> ShowAuxiliary;
// Bone circles and links are drawn with radius 0.05 / this (1 at start; the
// editor's render thread sets it to its view zoom each frame).
extern std::atomic<float> AuxiliarySizeDivisor;

// Uploads the current table's pending textures, then draws every element
// without the has-parent flag, with its children, in list order. With pick
// names each element's list index is loaded as its GL name. Nothing for a
// nil model.
void DrawModel(TModelRecord* model, bool pickNames, const TElementDrawCallback& beforeDraw = {},
               const TElementDrawCallback& afterDraw = {});
// DrawModel without pick names and without callbacks.
void DrawModelDefault(TModelRecord* model);
// Draws one element (and, with drawChildren, its child chains). Faces whose
// indices lie at or above the vertex count draw nothing for those indices.
void DrawElement(TElementRecord* element, bool pickNames, bool drawChildren,
                 const TElementDrawCallback& afterDraw = {}, const TElementDrawCallback& beforeDraw = {});

// The client's outline of a selected or hovered thing: every element without
// the has-parent flag (visible or not) as a line loop through its vertices,
// with its children.
void DrawModelOutline(TModelRecord* model);
void DrawElementOutline(TElementRecord* element);

// glTranslatef by the position of the element at that list index (by minus
// it); nothing when there is no such element.
void TranslateToElement(TModelRecord* model, int elementIndex);
void TranslateToElementNegative(TModelRecord* model, int elementIndex);

// The editor's wire overlay: the front buffer's positions as one line loop,
// with the texture at position 2 of the current table bound (none when the
// table has no such position). Nothing for an invisible element.
void DrawElementWire(TElementRecord* element);
// Draw() of the first modifier of the element's list whose active byte is
// set.
void DrawActiveModifier(TElementRecord* element);

}  // namespace vn3d

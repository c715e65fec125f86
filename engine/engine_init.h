#pragma once
// Engine start-up, called once from main (or a test's set-up) before any
// other engine code runs: makes the default texture table and makes it
// current, registers the element clipboard format, builds the sine and
// cosine tables, installs the modifier-list factory and the modifier
// overlays. Nothing of it runs from static constructors.
//
// Defined in vn3d_engine_gl (it installs the GL overlays).

namespace vn3d {

void InitEngine();
// Releases what InitEngine made (the default texture table).
void DoneEngine();

namespace engine {
inline void Init() { InitEngine(); }
inline void Done() { DoneEngine(); }
}  // namespace engine

}  // namespace vn3d

#pragma once
// The program-wide cache of OpenGL drawing state: whether lighting, 2D
// texturing and face culling are switched on, the texture last bound
// (LastBoundTexture, declared with the textures) and the texture matrix last
// loaded. Every code that switches these states or binds a texture goes
// through the functions below, so no redundant GL call is made and the cache
// never goes stale.
//
// One set per program, valid for one GL context: everything here runs on the
// thread whose context is current. Call ResetDrawCaches() when a context is
// made current for the first time (a fresh context has lighting, texturing
// and culling off, texture 0 bound and an identity texture matrix).
//
// Defined in vn3d_engine_gl.

#include <cstdint>

namespace vn3d {

// The texture offset and scale last loaded into the texture matrix.
struct TTextureMatrixCache {
    float OffsetU = 0;
    float OffsetV = 0;
    float ScaleU = 0;
    float ScaleV = 0;
};

// The cached bytes: 0 off, 1 on, 2 not known (ForgetDrawCaches); 0 at
// start. Read them to learn what the cache believes; change them only
// through the functions below.
extern std::uint8_t GLLightingEnabled;
extern std::uint8_t GLTexturingEnabled;
extern std::uint8_t GLCullingEnabled;
extern TTextureMatrixCache TextureMatrixCache;
// The GL name last bound to GL_TEXTURE_2D; -1 = unknown (declared also in
// engine/textures.h).
extern std::int32_t LastBoundTexture;

// glEnable/glDisable of GL_LIGHTING, GL_TEXTURE_2D and GL_CULL_FACE, made
// only when the cached byte differs; the byte follows.
void SetGLLighting(bool on);
void SetGLTexturing(bool on);
void SetGLCulling(bool on);

// glBindTexture(GL_TEXTURE_2D, name) only when name differs from
// LastBoundTexture, which then takes it. Answers whether it bound.
bool BindGLTexture(std::int32_t name);

// Loads the texture matrix (identity, translate by the offset, scale by the
// scale) only when the four values differ from the cache, which then takes
// them. Leaves the matrix mode at GL_MODELVIEW when it loaded. Answers
// whether it loaded.
bool SetTextureMatrix(float offsetU, float offsetV, float scaleU, float scaleV);
// Loads the texture matrix whatever the cache says, and updates the cache
// (outline drawing always sets it). Leaves the matrix mode at GL_MODELVIEW.
void LoadTextureMatrix(float offsetU, float offsetV, float scaleU, float scaleV);

// All that the cache holds: the three switches (0 off, 1 on, 2 not known),
// the texture last bound (-1 not known) and the texture matrix last loaded
// (NaN values: not known).
struct TDrawCaches {
    std::uint8_t Lighting = 0;
    std::uint8_t Texturing = 0;
    std::uint8_t Culling = 0;
    std::int32_t BoundTexture = -1;
    TTextureMatrixCache TextureMatrix;
};
// What the cache holds now.
TDrawCaches CurrentDrawCaches();
// Makes the cache hold the given values, without a GL call. Puts back what
// it held before commands that were only recorded (GL_COMPILE runs
// nothing), and makes a display list being recorded assume the state it
// will be called in: it then records only the switches that differ from it.
void AssumeDrawCaches(const TDrawCaches& caches);
// Brings GL into the given state through the cache: every switch the state
// knows, the texture when it knows one and the texture matrix when it knows
// it; only what differs from the cache is called. Recorded at the end of a
// display list recorded from AssumeDrawCaches(state), it makes the list end
// in the state it assumed at its start.
void EnterDrawState(const TDrawCaches& state);

// Forgets all of the above: the three bytes 0, LastBoundTexture -1, the
// texture-matrix cache 0. Call when a context is made current for the
// first time.
void ResetDrawCaches();
// Makes the cache know nothing, in a context that is in use: the next
// switch of each state, the next bind and the next texture-matrix load are
// made whatever came before. Call after GL commands that went past the
// cache: recorded into a display list (GL_COMPILE runs nothing, so what
// the cache followed did not happen) or run from one (they happened
// unseen). Before a display list is recorded it makes the list set every
// state it relies on of these, wherever it is called later.
void ForgetDrawCaches();

}  // namespace vn3d

/*
 * Keeps a copy of a few OpenGL states in globals and makes a GL call only where the copy
 * disagrees. The setters compare first, then call GL and store; LoadTextureMatrix alone skips the
 * comparison. The functions that take, replace, reset or forget the copy touch no GL at all.
 * EnterDrawState joins the two sides: it feeds a stored copy back through the setters and skips
 * the parts marked as not known.
 */
#include "engine/gl_state.h"

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace vn3d {

std::uint8_t GLLightingEnabled = 0;
std::uint8_t GLTexturingEnabled = 0;
std::uint8_t GLCullingEnabled = 0;
TTextureMatrixCache TextureMatrixCache;

namespace {

// A cached byte that is neither off (0) nor on (1): the next switch is made.
constexpr std::uint8_t kUnknownSwitch = 2;

void SwitchCached(std::uint8_t& cached, GLenum capability, bool on) {
    // kUnknownSwitch (2) equals neither cast value, so after ForgetDrawCaches the call is made
    // even when GL is already in that state.
    if (cached == static_cast<std::uint8_t>(on)) return;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    cached = on ? 1 : 0;
}

}  // namespace

void SetGLLighting(bool on) { SwitchCached(GLLightingEnabled, GL_LIGHTING, on); }
void SetGLTexturing(bool on) { SwitchCached(GLTexturingEnabled, GL_TEXTURE_2D, on); }
void SetGLCulling(bool on) { SwitchCached(GLCullingEnabled, GL_CULL_FACE, on); }

bool BindGLTexture(std::int32_t name) {
    if (name == LastBoundTexture) return false;
    LastBoundTexture = name;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name < 0 ? 0 : name));
    return true;
}

void LoadTextureMatrix(float offsetU, float offsetV, float scaleU, float scaleV) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // GL multiplies each new matrix on the right, so a coordinate is scaled first and moved
    // afterwards: with scale 2 and offset 0.5, u = 0.25 becomes 0.25 x 2 + 0.5 = 1.
    glTranslatef(offsetU, offsetV, 0);
    glScalef(scaleU, scaleV, 1);
    glMatrixMode(GL_MODELVIEW);
    TextureMatrixCache = {offsetU, offsetV, scaleU, scaleV};
}

bool SetTextureMatrix(float offsetU, float offsetV, float scaleU, float scaleV) {
    const TTextureMatrixCache& c = TextureMatrixCache;
    if (c.OffsetU == offsetU && c.OffsetV == offsetV && c.ScaleU == scaleU && c.ScaleV == scaleV) return false;
    LoadTextureMatrix(offsetU, offsetV, scaleU, scaleV);
    return true;
}

TDrawCaches CurrentDrawCaches() {
    // The values must follow the field order of TDrawCaches: the three switches share a type, so a
    // swapped pair would still compile.
    return {GLLightingEnabled, GLTexturingEnabled, GLCullingEnabled, LastBoundTexture, TextureMatrixCache};
}

void AssumeDrawCaches(const TDrawCaches& caches) {
    GLLightingEnabled = caches.Lighting;
    GLTexturingEnabled = caches.Texturing;
    GLCullingEnabled = caches.Culling;
    LastBoundTexture = caches.BoundTexture;
    TextureMatrixCache = caches.TextureMatrix;
}

void EnterDrawState(const TDrawCaches& state) {
    struct Switch {
        std::uint8_t Known;
        void (*Set)(bool);
    };
    // A switch byte of 2 is passed over, since it names no state to bring GL into.
    for (auto [known, set] :
         {Switch{state.Lighting, SetGLLighting}, {state.Texturing, SetGLTexturing}, {state.Culling, SetGLCulling}})
        if (known <= 1) set(known == 1);
    if (state.BoundTexture >= 0) BindGLTexture(state.BoundTexture);
    const TTextureMatrixCache& m = state.TextureMatrix;
    if (!std::isnan(m.OffsetU) && !std::isnan(m.OffsetV) && !std::isnan(m.ScaleU) && !std::isnan(m.ScaleV))
        SetTextureMatrix(m.OffsetU, m.OffsetV, m.ScaleU, m.ScaleV);
}

void ResetDrawCaches() {
    GLLightingEnabled = 0;
    GLTexturingEnabled = 0;
    GLCullingEnabled = 0;
    LastBoundTexture = -1;
    TextureMatrixCache = {};
}

void ForgetDrawCaches() {
    GLLightingEnabled = kUnknownSwitch;
    GLTexturingEnabled = kUnknownSwitch;
    GLCullingEnabled = kUnknownSwitch;
    LastBoundTexture = -1;
    // No value equals NaN, so the next SetTextureMatrix loads.
    const float unknown = std::numeric_limits<float>::quiet_NaN();
    TextureMatrixCache = {unknown, unknown, unknown, unknown};
}

}  // namespace vn3d

#include "engine/gl_state.h"

#include "platform/testing/offscreen_gl.h"

#include <GL/gl.h>

namespace vn3d {
namespace {

class GLStateTest : public platform::testing::OffscreenGLTest {
protected:
    void SetUp() override {
        OffscreenGLTest::SetUp();
        ResetDrawCaches();
    }
};

TEST_F(GLStateTest, SwitchesOnlyWhenTheCacheDiffers) {
    struct Case { void (*set)(bool); GLenum capability; std::uint8_t* cached; };
    for (auto [set, capability, cached] : {Case{SetGLLighting, GL_LIGHTING, &GLLightingEnabled},
                                           {SetGLTexturing, GL_TEXTURE_2D, &GLTexturingEnabled},
                                           {SetGLCulling, GL_CULL_FACE, &GLCullingEnabled}}) {
        set(true);
        EXPECT_TRUE(glIsEnabled(capability)) << capability;
        EXPECT_EQ(*cached, 1);
        // Switched off behind the cache's back: a second "on" makes no call.
        glDisable(capability);
        set(true);
        EXPECT_FALSE(glIsEnabled(capability)) << capability;
        set(false);
        EXPECT_EQ(*cached, 0);
        glEnable(capability);
        set(false);
        EXPECT_TRUE(glIsEnabled(capability)) << capability;
        glDisable(capability);
    }
}

TEST_F(GLStateTest, BindsOnlyANewName) {
    GLuint names[2];
    glGenTextures(2, names);
    EXPECT_TRUE(BindGLTexture(static_cast<std::int32_t>(names[0])));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(names[0]));
    glBindTexture(GL_TEXTURE_2D, names[1]);
    EXPECT_FALSE(BindGLTexture(static_cast<std::int32_t>(names[0])));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(names[1]));
    EXPECT_TRUE(BindGLTexture(0));
    EXPECT_EQ(LastBoundTexture, 0);
    glDeleteTextures(2, names);
}

TEST_F(GLStateTest, TextureMatrixLoadsOnceForTheSameValues) {
    auto matrix = [] {
        float m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        return std::vector<float>(m, m + 16);
    };
    EXPECT_TRUE(SetTextureMatrix(0.5f, 0.25f, 2, 4));
    std::vector<float> m = matrix();
    EXPECT_FLOAT_EQ(m[0], 2);
    EXPECT_FLOAT_EQ(m[5], 4);
    EXPECT_FLOAT_EQ(m[12], 0.5f);
    EXPECT_FLOAT_EQ(m[13], 0.25f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // Changed behind the cache: the same values make no new load.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    EXPECT_FALSE(SetTextureMatrix(0.5f, 0.25f, 2, 4));
    EXPECT_FLOAT_EQ(matrix()[0], 1);
    // Loading whatever the cache says updates the cache.
    LoadTextureMatrix(0, 0, 3, 3);
    EXPECT_FLOAT_EQ(matrix()[0], 3);
    EXPECT_FALSE(SetTextureMatrix(0, 0, 3, 3));
    EXPECT_TRUE(SetTextureMatrix(0.5f, 0.25f, 2, 4));
}

TEST_F(GLStateTest, ResetForgetsEverything) {
    SetGLLighting(true);
    SetGLTexturing(true);
    SetGLCulling(true);
    BindGLTexture(5);
    SetTextureMatrix(1, 2, 3, 4);
    ResetDrawCaches();
    EXPECT_EQ(GLLightingEnabled + GLTexturingEnabled + GLCullingEnabled, 0);
    EXPECT_EQ(LastBoundTexture, -1);
    EXPECT_EQ(TextureMatrixCache.ScaleV, 0);
    // The first bind after a reset always reaches GL, even of name 0.
    EXPECT_TRUE(BindGLTexture(0));
}

// Commands that went past the cache (recorded into a display list, or run
// from one) leave it wrong; once it forgets, every state is set again.
TEST_F(GLStateTest, AForgottenCacheSetsEveryStateAgain) {
    struct Case { void (*set)(bool); GLenum capability; std::uint8_t* cached; };
    const Case switches[] = {{SetGLLighting, GL_LIGHTING, &GLLightingEnabled},
                             {SetGLTexturing, GL_TEXTURE_2D, &GLTexturingEnabled},
                             {SetGLCulling, GL_CULL_FACE, &GLCullingEnabled}};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const auto name = static_cast<std::int32_t>(texture);
    auto matrix = [] {
        float m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        return m[0];
    };
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        for (const Case& c : switches) c.set(on);
        BindGLTexture(name);
        SetTextureMatrix(0.5f, 0.25f, 2, 4);
        // Recorded only: GL stays as it was, the cache believes the list.
        const GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        for (const Case& c : switches) c.set(!on);
        BindGLTexture(0);
        SetTextureMatrix(0, 0, 1, 1);
        glEndList();
        glDeleteLists(list, 1);
        ForgetDrawCaches();
        // What the list held is now made for real.
        for (const Case& c : switches) {
            c.set(!on);
            EXPECT_EQ(glIsEnabled(c.capability), on ? GL_FALSE : GL_TRUE) << c.capability;
        }
        EXPECT_TRUE(BindGLTexture(0));
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);
        EXPECT_TRUE(SetTextureMatrix(0, 0, 1, 1));
        EXPECT_FLOAT_EQ(matrix(), 1);
        // Known again from there on.
        for (const Case& c : switches) EXPECT_EQ(*c.cached, on ? 0 : 1) << c.capability;
        EXPECT_FALSE(BindGLTexture(0));
        EXPECT_FALSE(SetTextureMatrix(0, 0, 1, 1));
    }
    glDeleteTextures(1, &texture);
}

// A display list recorded from a state the cache assumes, and brought back
// to it at its end, ends in that state when it is called in it, whatever it
// switched; recording it runs nothing, and the cache is put back as it was.
// What a state does not know is left as it is.
TEST_F(GLStateTest, AListRecordedFromAnAssumedStateEndsInIt) {
    auto textureMatrix = [] {
        float m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        return std::vector<float>{m[0], m[5], m[12], m[13]};
    };
    auto enabled = [] {
        return std::vector<bool>{glIsEnabled(GL_LIGHTING) == GL_TRUE, glIsEnabled(GL_TEXTURE_2D) == GL_TRUE,
                                 glIsEnabled(GL_CULL_FACE) == GL_TRUE};
    };
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const TDrawCaches state{1, 1, 0, -1, {0, 0, 1, 1}};
    // Outside the list: lighting off, culling on, a shifted texture matrix.
    SetGLLighting(false);
    SetGLCulling(true);
    SetTextureMatrix(0.5f, 0, 2, 2);
    const TDrawCaches outside = CurrentDrawCaches();

    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    AssumeDrawCaches(state);
    SetGLLighting(false);
    SetGLTexturing(false);
    SetGLCulling(true);
    BindGLTexture(static_cast<std::int32_t>(texture));
    SetTextureMatrix(0.25f, 0, 3, 3);
    EnterDrawState(state);
    glEndList();
    AssumeDrawCaches(outside);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(textureMatrix(), (std::vector<float>{2, 2, 0.5f, 0}));

    EnterDrawState(state);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(textureMatrix(), (std::vector<float>{1, 1, 0, 0}));
    glCallList(list);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(textureMatrix(), (std::vector<float>{1, 1, 0, 0}));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(texture));

    // A state that knows nothing switches nothing.
    ForgetDrawCaches();
    const TDrawCaches unknown = CurrentDrawCaches();
    glDisable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    EnterDrawState(unknown);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(textureMatrix(), (std::vector<float>{1, 1, 0, 0}));
    glDeleteLists(list, 1);
    glDeleteTextures(1, &texture);
}

}  // namespace
}  // namespace vn3d

/*
 * Uploads and binds textures in an offscreen GL context and asks GL itself what came of it. Each
 * test fills a texture in the fixture's table, sends it through UploadTexture, BindTexture or
 * UploadPending, and compares its GLName, Uploaded and ReUpload fields with the answers of GL. The
 * engine remembers the last bound name in LastBoundTexture, so the draw caches have to be reset
 * whenever the context is new.
 */
#include "engine/gl_state.h"
#include "engine/textures.h"

#include "platform/testing/offscreen_gl.h"

#include <GL/gl.h>

namespace vn3d {
namespace {

class TexturesGLTest : public platform::testing::OffscreenGLTest {
protected:
    void SetUp() override {
        OffscreenGLTest::SetUp();
        // LastBoundTexture is shared by all tests of the program. A name left from an earlier
        // context could equal a new one and make a needed bind look redundant.
        ResetDrawCaches();
    }
    // A w x h texture with a solid colour.
    TTextureClass* Solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        TTextureClass* t = table.AddTexture(w, h, u"solid");
        t->Pixels.clear();
        // Four bytes per pixel, so 8 x 4 gives the 128 bytes an upload needs for that size.
        for (int i = 0; i < w * h; ++i) t->Pixels.insert(t->Pixels.end(), {r, g, b, 255});
        return t;
    }
    static GLint BoundTexture() {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        return bound;
    }
    // Asks about the texture bound at the moment, so the wanted one must be bound first.
    static GLint LevelWidth(int level) {
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        return w;
    }

    TTextureTable table;
};

TEST_F(TexturesGLTest, UploadBuildsMipmaps) {
    TTextureClass* t = Solid(8, 4, 200, 100, 50);
    t->WrapMode = 0;
    ASSERT_TRUE(UploadTexture(t));
    EXPECT_EQ(t->Uploaded, 1);
    EXPECT_EQ(t->ReUpload, 0);
    EXPECT_EQ(t->WrapMode, kTextureWrapRepeat);
    ASSERT_GT(t->GLName, 0);
    EXPECT_EQ(BoundTexture(), t->GLName);
    EXPECT_EQ(LastBoundTexture, t->GLName);
    // Each level halves both sides down to 1: 8 x 4, 4 x 2, 2 x 1, 1 x 1.
    for (auto [level, width] : {std::pair{0, 8}, {1, 4}, {2, 2}, {3, 1}}) EXPECT_EQ(LevelWidth(level), width) << level;
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    // A solid colour averages to itself, so the smaller level can be compared exactly.
    std::vector<std::uint8_t> level2(2 * 1 * 4);
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2.data());
    EXPECT_EQ(std::vector<int>(level2.begin(), level2.begin() + 4), (std::vector<int>{200, 100, 50, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexturesGLTest, PixelsThatDoNotFillTheSizeAreNotUploaded) {
    TTextureClass* t = Solid(4, 4, 1, 2, 3);
    // 4 x 4 needs 64 bytes; 60 is one pixel short.
    t->Pixels.resize(60);
    EXPECT_FALSE(UploadTexture(t));
    EXPECT_EQ(t->Uploaded, 0);
    EXPECT_EQ(t->GLName, 0);
    TTextureClass* empty = table.AddTexture(4, 4, u"empty");
    BindTexture(empty);
    EXPECT_EQ(empty->GLName, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TexturesGLTest, BindMakesNoRedundantBinds) {
    TTextureClass* a = Solid(2, 2, 255, 0, 0);
    TTextureClass* b = Solid(2, 2, 0, 255, 0);
    BindTexture(a);
    EXPECT_EQ(a->Uploaded, 1);
    EXPECT_EQ(BoundTexture(), a->GLName);
    BindTexture(b);
    EXPECT_EQ(BoundTexture(), b->GLName);
    // Bound behind the engine's back: binding b again makes no GL call.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(a->GLName));
    // LastBoundTexture still holds b's name, so the bind is skipped and GL keeps a.
    b->Bind();
    EXPECT_EQ(BoundTexture(), a->GLName);
    BindTexture(a);
    EXPECT_EQ(BoundTexture(), a->GLName);
    EXPECT_EQ(LastBoundTexture, a->GLName);
}

TEST_F(TexturesGLTest, UploadPendingUploadsNewAndChangedTextures) {
    TTextureClass* a = Solid(2, 2, 255, 0, 0);
    TTextureClass* none = table.AddTexture(2, 2, u"no pixels");
    table.UploadPending();
    EXPECT_EQ(a->Uploaded, 1);
    EXPECT_EQ(none->Uploaded, 0);
    // New pixels after the upload are uploaded again into the same name.
    const std::int32_t name = a->GLName;
    // Rows of 24-bit pixels are padded to four bytes: 2 x 3 = 6 becomes 8, for two rows.
    a->Bitmap.assign(8 * 2, 0);
    a->DIBToRGBA();
    EXPECT_EQ(a->ReUpload, 1);
    table.UploadPending();
    EXPECT_EQ(a->ReUpload, 0);
    EXPECT_EQ(a->GLName, name);
    std::vector<std::uint8_t> level0(16);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    EXPECT_EQ(level0[0], 0);
}

TEST_F(TexturesGLTest, ReuploadAfterDropGLNames) {
    TTextureClass* a = Solid(4, 4, 10, 20, 30);
    table.UploadPending();
    const GLuint old = static_cast<GLuint>(a->GLName);
    ASSERT_TRUE(glIsTexture(old));
    table.DropGLNames();
    EXPECT_EQ(a->GLName, 0);
    EXPECT_EQ(a->Uploaded, 0);
    EXPECT_FALSE(glIsTexture(old));
    // The 4 x 4 x 4 bytes must survive the drop, as the next upload is made from them.
    EXPECT_EQ(a->PixelByteCount(), 64);
    // A new context: the names are made again from the pixels kept.
    gl.Destroy();
    ASSERT_TRUE(gl.Create(16, 16)) << gl.error();
    // The new context may hand out the same numbers again, so the cached name must go before
    // anything is bound.
    ResetDrawCaches();
    table.UploadPending();
    EXPECT_EQ(a->Uploaded, 1);
    ASSERT_GT(a->GLName, 0);
    EXPECT_EQ(BoundTexture(), a->GLName);
    std::vector<std::uint8_t> level0(64);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    EXPECT_EQ(std::vector<int>(level0.begin(), level0.begin() + 4), (std::vector<int>{10, 20, 30, 255}));
}

TEST_F(TexturesGLTest, ClearDeletesNamesOnlyInACurrentContext) {
    TTextureClass* a = Solid(2, 2, 1, 1, 1);
    table.UploadPending();
    // Copied so that the texture need not be touched after Clear.
    const GLuint name = static_cast<GLuint>(a->GLName);
    table.Clear();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(table.Count(), 0);

    TTextureClass* b = Solid(2, 2, 1, 1, 1);
    table.UploadPending();
    const GLuint kept = static_cast<GLuint>(b->GLName);
    // The context stays alive but is not current, so its names can still be checked after
    // MakeCurrent.
    gl.Release();
    // No context on this thread: the names are forgotten, not deleted.
    table.DropGLNames();
    EXPECT_EQ(b->GLName, 0);
    table.Clear();
    ASSERT_TRUE(gl.MakeCurrent());
    EXPECT_TRUE(glIsTexture(kept));
}

}  // namespace
}  // namespace vn3d

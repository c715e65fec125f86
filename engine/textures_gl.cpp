// The GL side of textures: upload with mipmaps, bind, the table's upload
// pass and the deleter of GL names. GL thread only.

#include "engine/gl_state.h"
#include "engine/textures.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace vn3d {

namespace {

// Deletes names only in a current context: without one, GL calls do nothing
// (GLVND's no-op dispatch) and glGetString answers null.
bool DeleteGLTextureNames(const std::vector<std::uint32_t>& names) {
    if (names.empty() || glGetString(GL_VERSION) == nullptr) return false;
    glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    for (std::uint32_t name : names)
        if (static_cast<std::int32_t>(name) == LastBoundTexture) LastBoundTexture = -1;
    return true;
}

}  // namespace

bool UploadTexture(TBaseTextureClass* texture) {
    if (!texture) return false;
    auto lock = texture->Table ? texture->Table->Lock() : std::unique_lock<std::recursive_mutex>();
    // Pixels that do not fill width x height would be read past their end.
    const std::int64_t expected = std::int64_t{texture->Width} * texture->Height * 4;
    if (texture->Width <= 0 || texture->Height <= 0 || static_cast<std::int64_t>(texture->Pixels.size()) != expected)
        return false;
    texture->Uploaded = 1;
    if (texture->GLName == 0) {
        // A name made here may later be deleted by Clear or DropGLNames.
        TextureNameDeleter.store(DeleteGLTextureNames);
        GLuint name = 0;
        glGenTextures(1, &name);
        texture->GLName = static_cast<std::int32_t>(name);
        if (texture->GLName == 0) return false;
    }
    texture->ReUpload = 0;
    if (texture->WrapMode == 0) texture->WrapMode = kTextureWrapRepeat;
    LastBoundTexture = texture->GLName;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->GLName));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, texture->WrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, texture->WrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, texture->Width, texture->Height, GL_RGBA, GL_UNSIGNED_BYTE,
                      texture->Pixels.data());
    return true;
}

void BindTexture(TBaseTextureClass* texture) {
    if (!texture) return;
    if (!texture->Uploaded) UploadTexture(texture);
    BindGLTexture(texture->GLName);
}

void TBaseTextureClass::Bind() { BindTexture(this); }

void TBaseTextureTable::UploadPending() {
    if (!Changed) return;
    auto lock = Lock();
    for (int i = 0, n = Count(); i < n; ++i) {
        TBaseTextureClass* texture = Get(i);
        if ((!texture->Uploaded && texture->HasPixels()) || texture->ReUpload) UploadTexture(texture);
    }
}

}  // namespace vn3d

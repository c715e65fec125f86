#pragma once
// Textures: RGBA images with power-of-two sides, kept in texture tables,
// uploaded to OpenGL with mipmaps on first use and found by name.
//
// Pixels are RGBA, 4 bytes per pixel, rows bottom-up (the first row is the
// bottom of the image). A full texture (`TTextureClass`) also keeps the
// 24-bit intermediate bitmap its loaders decode into: B, G, R bytes per
// pixel, rows bottom-up, each row padded to a multiple of 4 bytes.
//
// Threads: loader threads add textures and load images while the render
// thread walks the table and uploads. Every table is guarded by its own
// recursive lock; a loader decodes and converts outside the lock and swaps
// the new pixels in under it, and an upload reads the pixels under it, so
// the render thread never sees half an image. The 24-bit bitmap belongs to
// the one thread that loads a given texture (the GL thread never reads it).
// Textures are owned by their table and stay at the same address until the
// table is cleared.
//
// The GL side (upload, bind, the table's upload pass) is defined in the
// vn3d_engine_gl library and runs only on the thread whose GL context is
// current. Clear and DropGLNames live in the core: they delete GL names
// through a deleter that the GL library installs when it makes the first
// name, and only when a GL context is current on the calling thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vn3d {

class TBaseTextureTable;
class TTextureClass;

// GL_REPEAT, the wrap mode a new texture gets (a wrap mode of 0 means it too).
inline constexpr std::int32_t kTextureWrapRepeat = 10497;

// The messages a failed load leaves in TTextureClass::Message.
inline constexpr const char* kMsgBadSize = "Bad Size! Use power of 2";
inline constexpr const char* kMsgFileTypeNotSupported = "File type not supported";
inline constexpr const char* kMsgCannotOpen = "Cannot open file";
inline constexpr const char* kMsgShortFile = "File too short";

// ============================================================================
// Base texture
// ============================================================================
class TBaseTextureClass {
public:
    TBaseTextureClass() = default;
    virtual ~TBaseTextureClass() = default;
    TBaseTextureClass(const TBaseTextureClass&) = delete;
    TBaseTextureClass& operator=(const TBaseTextureClass&) = delete;

    // Binds through the owning table: BindTexture(this). GL thread only.
    void Bind();

    // Pixel byte count: 0 = no pixels, otherwise Pixels.size().
    std::int32_t PixelByteCount() const { return static_cast<std::int32_t>(Pixels.size()); }
    bool HasPixels() const { return !Pixels.empty(); }
    // The 8-bit (Windows-1252) form of the name.
    std::string Name8() const;

    // GL texture name; 0 = none yet.
    std::int32_t GLName = 0;
    std::u16string Name;
    // RGBA, 4 bytes per pixel, rows bottom-up.
    std::vector<std::uint8_t> Pixels;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint8_t Uploaded = 0;
    // OpenGL wrap constant; 0 means GL_REPEAT.
    std::int32_t WrapMode = kTextureWrapRepeat;
    // Set by the model writer for textures the saved model uses.
    std::uint8_t Save = 0;
    // 0 until the model writer assigns one.
    std::int32_t TextureId = 0;
    // Set while a stored texture header waits for its pixel chunk.
    std::uint8_t PixelsPending = 0;
    // Set when the pixels changed after an upload.
    std::uint8_t ReUpload = 0;
    TBaseTextureTable* Table = nullptr;
};

// ============================================================================
// Full texture: loaders and converters
// ============================================================================
class TTextureClass : public TBaseTextureClass {
public:
    // Called after each bitmap-to-RGBA conversion with (texture, pixels,
    // pixel count = width x height).
    using PixelCallbackFn = std::function<void(TTextureClass*, std::uint8_t*, std::int32_t)>;

    // Loads .bmp, .img (raw RGBA, or a bitmap stored under that extension),
    // .jpg and .jpeg files; the extension decides, in any letter case. On
    // false, Message says why and the previous image, size and pixels stay.
    // The name is resolved ignoring letter case (platform::ResolvePath).
    bool LoadTextureFile(const std::u16string& fileName);
    bool LoadTextureFile(const std::filesystem::path& fileName);

    // The three readers. Each decodes the file into the 24-bit bitmap and
    // sets width and height (LoadIMG also the pixels as stored); on failure
    // nothing changes and Message says why. Sides must be powers of two
    // (checked before anything is allocated). LoadTextureFile follows a
    // successful read with DIBToRGBA.
    bool LoadBMP(const std::filesystem::path& fileName);
    bool LoadIMG(const std::filesystem::path& fileName);
    bool LoadJPEG(const std::filesystem::path& fileName);

    // 24-bit bitmap -> RGBA pixels with the alpha rule (alpha byte, or
    // alpha from brightness with the threshold); calls PixelCallback; sets
    // ReUpload and the table's Changed byte. Does nothing without a bitmap.
    void DIBToRGBA();
    // RGBA pixels -> 24-bit bitmap (alpha dropped). Does nothing without
    // pixels of width x height x 4 bytes.
    void RGBAToDIB();
    // Releases the 24-bit bitmap.
    void FreeImage();
    bool HasBitmap() const { return !Bitmap.empty(); }
    // Bytes per row of the 24-bit bitmap: width x 3 rounded up to 4.
    std::int32_t BitmapRowSize() const { return (Width * 3 + 3) & ~3; }

    // Writes the raw image file: {int32 width, int32 height, int32 0} then
    // the RGBA pixels (converted from the bitmap first when there are none).
    // A texture without any image writes nothing (no file is created). The
    // file is replaced whole, as models are saved: through a symbolic link
    // into the file behind it, and a failed write keeps the old file; error,
    // when given, then holds the system's reason.
    bool SaveRawImage(const std::u16string& fileName, std::error_code* error = nullptr);
    bool SaveRawImage(const std::filesystem::path& fileName, std::error_code* error = nullptr);

    PixelCallbackFn PixelCallback;
    std::uint8_t Alpha = 255;
    std::uint8_t AlphaFromBrightness = 0;
    std::int32_t AlphaThreshold = 10000;
    // The 24-bit bitmap: B, G, R per pixel, rows bottom-up, BitmapRowSize()
    // bytes per row; empty = not made yet.
    std::vector<std::uint8_t> Bitmap;
    // The reason of the last failed load (8-bit text).
    std::string Message;

private:
    // Replaces bitmap, size and (when given) pixels under the table's lock.
    void CommitBitmap(std::vector<std::uint8_t>&& bitmap, std::int32_t width, std::int32_t height,
                      std::vector<std::uint8_t>* pixels);
};

// ============================================================================
// Tables
// ============================================================================
class TBaseTextureTable {
public:
    TBaseTextureTable() = default;
    // Clear, then the list.
    virtual ~TBaseTextureTable();
    TBaseTextureTable(const TBaseTextureTable&) = delete;
    TBaseTextureTable& operator=(const TBaseTextureTable&) = delete;

    // Appends a texture of the table's class (NewItem) of that size, named
    // from the 8-bit text, with no pixels, wrap GL_REPEAT, not uploaded; sets
    // Changed.
    TBaseTextureClass* AddTexture(std::int32_t width, std::int32_t height, const std::string& name);
    // The first texture whose name equals the given one ignoring ASCII case.
    TBaseTextureClass* FindByName(const std::string& name) const;
    // "Texture" + the smallest n >= 1 that no texture is named (any case).
    std::string UniqueName() const;
    // nullptr when index is out of range.
    TBaseTextureClass* Get(int index) const;
    int Count() const;
    int IndexOf(const TBaseTextureClass* texture) const;

    // Deletes uploaded GL names (when a context is current), destroys every
    // texture and empties the list.
    void Clear();
    // Forgets every GL name (deleting it when a context is current) and
    // clears the uploaded bytes; textures and pixels stay, so the next
    // upload pass uploads them again into the new context.
    void DropGLNames();
    // GL thread: when Changed is set, uploads every texture that has pixels
    // and is not uploaded or is marked for re-upload. (vn3d_engine_gl)
    void UploadPending();

    // The screen device context of the original program has no counterpart
    // here (images are decoded without one); these only record that the
    // table's owner holds it.
    void AcquireScreenDC() { screenDC_ = true; }
    void ReleaseScreenDC() { screenDC_ = false; }
    bool HasScreenDC() const { return screenDC_; }

    // The table's lock, for callers that walk it or change texture fields
    // another thread may read.
    std::unique_lock<std::recursive_mutex> Lock() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

    // Set whenever a texture was added or got new pixels.
    std::atomic<std::uint8_t> Changed{0};

protected:
    // Makes a texture of the table's class.
    virtual std::unique_ptr<TBaseTextureClass> NewItem();

private:
    mutable std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<TBaseTextureClass>> items_;
    bool screenDC_ = false;
};

class TTextureTable : public TBaseTextureTable {
public:
    using TBaseTextureTable::AddTexture;
    // The same with a wide name, narrowed to 8-bit text.
    TTextureClass* AddTexture(std::int32_t width, std::int32_t height, const std::u16string& name);
    TTextureClass* FindByWideName(const std::u16string& name) const;
    // Every item of this table is a TTextureClass.
    TTextureClass* Get(int index) const { return static_cast<TTextureClass*>(TBaseTextureTable::Get(index)); }

protected:
    std::unique_ptr<TBaseTextureClass> NewItem() override;
};

// ============================================================================
// Unit state and functions
// ============================================================================

// Made by InitTextureUnit, released by DoneTextureUnit.
extern TBaseTextureTable* DefaultTextureTable;
// The table every engine operation uses; set by the thread that owns it
// before other threads use it.
extern TBaseTextureTable* CurrentTextureTable;
// The GL name last given to glBindTexture by the engine; -1 = unknown. Read
// and written on the GL thread only (see engine/gl_state.h).
extern std::int32_t LastBoundTexture;

// The power-of-two table: 2, 4, 8, ..., 32768.
inline constexpr std::array<std::int32_t, 15> kPowerOfTwoTable = [] {
    std::array<std::int32_t, 15> t{};
    std::int32_t v = 2;
    for (auto& e : t) {
        e = v;
        v *= 2;
    }
    return t;
}();
// Whether the value is one of the 15 table entries (1 is not).
bool IsPowerOfTwo(std::int32_t value);

// Engine start-up: makes the default table and makes it current (once; a
// second call keeps both). Resets LastBoundTexture to -1.
void InitTextureUnit();
// Releases the default table (and forgets it as current table).
void DoneTextureUnit();

// GL thread (vn3d_engine_gl): uploads the texture's pixels with mipmaps.
// A texture whose pixels are not width x height x 4 bytes is skipped (left
// not uploaded) and false is answered.
bool UploadTexture(TBaseTextureClass* texture);
// GL thread (vn3d_engine_gl): uploads when not uploaded, then binds when
// its name differs from LastBoundTexture.
void BindTexture(TBaseTextureClass* texture);

// Deletes GL texture names; installed by vn3d_engine_gl when it makes its
// first name. Answers false (and deletes nothing) when no GL context is
// current on the calling thread.
using GLTextureDeleter = bool (*)(const std::vector<std::uint32_t>& names);
extern std::atomic<GLTextureDeleter> TextureNameDeleter;

}  // namespace vn3d

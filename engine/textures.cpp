/*
 * Keeps textures in tables, loads them from bitmap, raw and JPEG files, and converts between
 * blue-green-red bitmap rows and RGBA pixels. LoadTextureFile picks a loader by extension; the
 * loader stores its result through CommitBitmap, and DIBToRGBA then makes the pixels and marks
 * them for upload. A table's recursive lock guards its list and the swapping in of new image data,
 * and a texture outside any table goes unlocked. InitTextureUnit creates the default table and
 * DoneTextureUnit destroys it with its textures.
 */
#include "engine/textures.h"

#include "engine/image_decode.h"
#include "platform/binary_io.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <fstream>

namespace vn3d {

TBaseTextureTable* DefaultTextureTable = nullptr;
// Not an owner: it may point to a table other than the default one, and DoneTextureUnit then
// leaves it alone.
TBaseTextureTable* CurrentTextureTable = nullptr;
std::int32_t LastBoundTexture = -1;
// While this is null, DropGLNames and Clear forget GL names without deleting them.
std::atomic<GLTextureDeleter> TextureNameDeleter{nullptr};

namespace {

// The texture's table lock, or none for a texture outside any table.
std::unique_lock<std::recursive_mutex> LockOf(const TBaseTextureClass& texture) {
    // A default-made lock holds no mutex and releases nothing, so callers need not ask whether the
    // texture has a table.
    return texture.Table ? texture.Table->Lock() : std::unique_lock<std::recursive_mutex>();
}

bool SizeIsPowerOfTwo(std::int32_t width, std::int32_t height) {
    return IsPowerOfTwo(width) && IsPowerOfTwo(height);
}

// Resolves a name written with any letter case and either slash; a name that
// does not resolve is used as given (and then fails to open).
std::filesystem::path ResolveTextureName(const std::filesystem::path& fileName) {
    std::error_code ec;
    // The name as given wins if it exists; the search by other spellings runs only after that. The
    // error_code overloads make a failed lookup count as not found instead of throwing.
    if (std::filesystem::exists(fileName, ec)) return fileName;
    const std::filesystem::path base = std::filesystem::current_path(ec);
    if (auto found = platform::ResolvePath(base, fileName.string())) return *found;
    return fileName;
}

// Reads a whole image file and decodes it with sides that are powers of two;
// on failure answers false with the reason a failed load reports.
using BitmapDecoder = bool (*)(std::span<const std::uint8_t>, TDecodedBitmap&, std::string*,
                               const ImageSizeFilter&);
bool ReadBitmapFile(const std::filesystem::path& fileName, BitmapDecoder decode, TDecodedBitmap& decoded,
                    std::string& message) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(ResolveTextureName(fileName), bytes)) {
        message = kMsgCannotOpen;
        return false;
    }
    std::string reason;
    if (!decode(bytes, decoded, &reason, SizeIsPowerOfTwo)) {
        // The decoder reports a refused size by this exact text, which is exchanged for the
        // loaders' own message. Other reasons pass through unchanged.
        message = reason == "Bad Size" ? kMsgBadSize : reason;
        return false;
    }
    return true;
}

std::filesystem::path WideToPath(const std::u16string& name) {
    return std::filesystem::path(platform::Utf16ToUtf8(name));
}

}  // namespace

// The table decides, so a power of two that is not among its entries is refused as well.
bool IsPowerOfTwo(std::int32_t value) {
    for (std::int32_t entry : kPowerOfTwoTable)
        if (entry == value) return true;
    return false;
}

void InitTextureUnit() {
    LastBoundTexture = -1;
    // A second call only resets LastBoundTexture; the default table, its textures and the current
    // table stay as they are.
    if (DefaultTextureTable) return;
    DefaultTextureTable = new TBaseTextureTable();
    CurrentTextureTable = DefaultTextureTable;
}

void DoneTextureUnit() {
    // The comparison must come before the delete, while both pointers are still valid; otherwise
    // CurrentTextureTable would be left pointing at a destroyed table.
    if (CurrentTextureTable == DefaultTextureTable) CurrentTextureTable = nullptr;
    delete DefaultTextureTable;
    DefaultTextureTable = nullptr;
}

// Names are stored as UTF-16 but looked up in code page 1252: FindByName and UniqueName compare
// this narrow form.
std::string TBaseTextureClass::Name8() const { return platform::Utf16ToCp1252(Name); }

// ============================================================================
// Tables
// ============================================================================

TBaseTextureTable::~TBaseTextureTable() { Clear(); }

std::unique_ptr<TBaseTextureClass> TBaseTextureTable::NewItem() { return std::make_unique<TBaseTextureClass>(); }

// Does not look for an existing texture of the same name. The new one is filled in before the lock
// is taken, since no other thread can reach it until it is in the list.
TBaseTextureClass* TBaseTextureTable::AddTexture(std::int32_t width, std::int32_t height, const std::string& name) {
    std::unique_ptr<TBaseTextureClass> texture = NewItem();
    texture->Width = width;
    texture->Height = height;
    texture->Name = platform::Cp1252ToUtf16(name);
    texture->WrapMode = kTextureWrapRepeat;
    texture->Table = this;
    // Taken before the move empties the unique_ptr. The list holds pointers, so its growth does
    // not move the texture, and the result stays valid until the table is cleared or destroyed.
    TBaseTextureClass* result = texture.get();
    auto lock = Lock();
    items_.push_back(std::move(texture));
    Changed = 1;
    return result;
}

// Among textures with equal names the one added first is found.
TBaseTextureClass* TBaseTextureTable::FindByName(const std::string& name) const {
    auto lock = Lock();
    for (const auto& texture : items_)
        if (platform::SameTextAscii(texture->Name8(), name)) return texture.get();
    return nullptr;
}

// Takes the lowest free number: with Texture1 and Texture3 present the answer is Texture2. The
// name is not reserved, so a second call before the texture is added gives the same one.
std::string TBaseTextureTable::UniqueName() const {
    auto lock = Lock();
    // n runs over at most Count() + 1 values, so one of them is free.
    for (std::size_t n = 1;; ++n) {
        const std::string candidate = "Texture" + std::to_string(n);
        bool taken = false;
        for (const auto& texture : items_)
            if (platform::SameTextAscii(texture->Name8(), candidate)) {
                taken = true;
                break;
            }
        if (!taken) return candidate;
    }
}

// An index out of range gives null, including the -1 that IndexOf answers for a texture not in the
// table.
TBaseTextureClass* TBaseTextureTable::Get(int index) const {
    auto lock = Lock();
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

int TBaseTextureTable::Count() const {
    auto lock = Lock();
    return static_cast<int>(items_.size());
}

int TBaseTextureTable::IndexOf(const TBaseTextureClass* texture) const {
    auto lock = Lock();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == texture) return static_cast<int>(i);
    return -1;
}

// Forgets the GL names but keeps the textures and their pixels, so they can be uploaded again. The
// names are gathered first and handed to the deleter in one call, which runs under the table's
// lock.
void TBaseTextureTable::DropGLNames() {
    auto lock = Lock();
    std::vector<std::uint32_t> names;
    for (const auto& texture : items_) {
        if (!texture->Uploaded) continue;
        if (texture->GLName > 0) names.push_back(static_cast<std::uint32_t>(texture->GLName));
        texture->GLName = 0;
        texture->Uploaded = 0;
    }
    // Without a current context the names went with it; nothing to delete.
    if (GLTextureDeleter deleter = TextureNameDeleter.load(); deleter && !names.empty()) deleter(names);
    Changed = 1;
}

void TBaseTextureTable::Clear() {
    auto lock = Lock();
    // The names must be collected before the list is cleared, because they are stored in the
    // textures that this destroys. Pointers handed out earlier by AddTexture, Get or the find
    // methods are invalid afterwards.
    std::vector<std::uint32_t> names;
    for (const auto& texture : items_)
        if (texture->Uploaded && texture->GLName > 0) names.push_back(static_cast<std::uint32_t>(texture->GLName));
    if (GLTextureDeleter deleter = TextureNameDeleter.load(); deleter && !names.empty()) deleter(names);
    items_.clear();
}

TTextureClass* TTextureTable::AddTexture(std::int32_t width, std::int32_t height, const std::u16string& name) {
    // The name goes through code page 1252 and back to UTF-16, so what is stored is limited to the
    // characters of that code page.
    return static_cast<TTextureClass*>(TBaseTextureTable::AddTexture(width, height, platform::Utf16ToCp1252(name)));
}

TTextureClass* TTextureTable::FindByWideName(const std::u16string& name) const {
    return static_cast<TTextureClass*>(FindByName(platform::Utf16ToCp1252(name)));
}

// The casts in AddTexture and FindByWideName rely on this: items made here are TTextureClass
// objects.
std::unique_ptr<TBaseTextureClass> TTextureTable::NewItem() { return std::make_unique<TTextureClass>(); }

// ============================================================================
// Loaders
// ============================================================================

bool TTextureClass::LoadTextureFile(const std::u16string& fileName) { return LoadTextureFile(WideToPath(fileName)); }

// Answers false with the reason in Message, which is cleared first and so stays empty after a
// successful load.
bool TTextureClass::LoadTextureFile(const std::filesystem::path& fileName) {
    Message.clear();
    const std::string name = fileName.filename().string();
    const std::size_t dot = name.rfind('.');
    // Lowering the case lets "Wall.BMP" match ".bmp". A name without a dot gets an empty extension
    // and ends as an unsupported type.
    const std::string ext = dot == std::string::npos ? std::string() : platform::LowerAscii(name.substr(dot));
    bool handled = true;
    bool read = false;
    if (ext == ".bmp") {
        read = LoadBMP(fileName);
    } else if (ext == ".img") {
        // A bitmap stored under the raw-image extension (".imgx") begins with
        // "BM" and so has a first int32 far above any raw width.
        std::uint8_t head[12] = {};
        // A file that cannot be opened leaves head all zero, so it is not taken for a bitmap and
        // LoadIMG reports the failure.
        std::ifstream file(ResolveTextureName(fileName), std::ios::binary);
        file.read(reinterpret_cast<char*>(head), sizeof head);
        platform::BinaryReader in(head, static_cast<std::size_t>(file.gcount()));
        const std::int32_t width = in.i32();
        // Read as a little-endian number, "BM" in the low two bytes gives at least 19778, or a
        // negative value when the fourth byte has its top bit set; hence both width tests.
        const bool isBitmap = in.ok() && (width < 0 || width > 2048) && head[0] == 'B' && head[1] == 'M';
        read = isBitmap ? LoadBMP(fileName) : LoadIMG(fileName);
    } else if (ext == ".jpg" || ext == ".jpeg") {
        read = LoadJPEG(fileName);
    } else {
        handled = false;
    }
    if (!handled) {
        Message = kMsgFileTypeNotSupported;
        return false;
    }
    if (!read) return false;
    if (Width <= 0 || Height <= 0 || !SizeIsPowerOfTwo(Width, Height)) {
        Message = kMsgBadSize;
        return false;
    }
    // Raw images pass through here too, so the alpha read from their file is replaced by Alpha or
    // by the brightness rule.
    DIBToRGBA();
    return true;
}

// Replaces the bitmap and both sides under one lock, so that another thread holding it sees them
// change together. With null pixels the RGBA data and ReUpload are left for DIBToRGBA to update.
void TTextureClass::CommitBitmap(std::vector<std::uint8_t>&& bitmap, std::int32_t width, std::int32_t height,
                                 std::vector<std::uint8_t>* pixels) {
    auto lock = LockOf(*this);
    Bitmap = std::move(bitmap);
    Width = width;
    Height = height;
    if (pixels) {
        Pixels = std::move(*pixels);
        ReUpload = 1;
    }
}

bool TTextureClass::LoadBMP(const std::filesystem::path& fileName) {
    TDecodedBitmap decoded;
    if (!ReadBitmapFile(fileName, DecodeBMP, decoded, Message)) return false;
    CommitBitmap(std::move(decoded.Bits), decoded.Width, decoded.Height, nullptr);
    return true;
}

// Expects a 12-byte header, width and height first, followed by four bytes per pixel. The third
// header number is read but not examined.
bool TTextureClass::LoadIMG(const std::filesystem::path& fileName) {
    const std::filesystem::path path = ResolveTextureName(fileName);
    std::error_code ec;
    std::ifstream file;
    // On some systems a directory can be opened as a stream, so anything but a regular file is
    // turned away first.
    if (std::filesystem::is_regular_file(path, ec)) file.open(path, std::ios::binary);
    if (!file.is_open()) {
        Message = kMsgCannotOpen;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff fileSize = file.tellg();
    file.seekg(0, std::ios::beg);
    std::uint8_t head[12] = {};
    if (fileSize < 12 || !file.read(reinterpret_cast<char*>(head), sizeof head)) {
        Message = kMsgShortFile;
        return false;
    }
    platform::BinaryReader in(head, sizeof head);
    const std::int32_t width = in.i32();
    const std::int32_t height = in.i32();
    // The sides are checked before their product sizes any allocation.
    if (!SizeIsPowerOfTwo(width, height)) {
        Message = kMsgBadSize;
        return false;
    }
    // Widened before multiplying: 32768 x 32768 x 4 is 4,294,967,296, which does not fit in 32
    // bits.
    const std::int64_t byteCount = std::int64_t{width} * height * 4;
    // Bytes after the pixels are accepted. A 256 x 256 image needs 262,144 bytes plus the 12 of
    // the header.
    if (fileSize - 12 < byteCount) {
        Message = kMsgShortFile;
        return false;
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(byteCount));
    if (!file.read(reinterpret_cast<char*>(pixels.data()), byteCount)) {
        Message = kMsgShortFile;
        return false;
    }
    // Held across both calls, which lock again, so the new pixels and the bitmap rebuilt from them
    // appear as one change. This works because the mutex is recursive.
    auto lock = LockOf(*this);
    CommitBitmap({}, width, height, &pixels);
    RGBAToDIB();
    return true;
}

bool TTextureClass::LoadJPEG(const std::filesystem::path& fileName) {
    TDecodedBitmap decoded;
    if (!ReadBitmapFile(fileName, DecodeJPEG, decoded, Message)) return false;
    CommitBitmap(std::move(decoded.Bits), decoded.Width, decoded.Height, nullptr);
    return true;
}

// ============================================================================
// Converters
// ============================================================================

void TTextureClass::FreeImage() {
    auto lock = LockOf(*this);
    Bitmap.clear();
    // clear alone keeps the capacity; this asks for the memory back. Pixels is untouched, so the
    // texture can still be uploaded or saved.
    Bitmap.shrink_to_fit();
}

void TTextureClass::DIBToRGBA() {
    // The bitmap belongs to the thread that loads this texture (the GL thread
    // never reads it), so it is converted without the table's lock; only the
    // finished pixels are swapped in under it.
    const std::int32_t width = Width;
    const std::int32_t height = Height;
    // Without a complete bitmap the existing pixels and the upload flags stay as they were.
    if (width <= 0 || height <= 0 ||
        Bitmap.size() < static_cast<std::size_t>(BitmapRowSize()) * static_cast<std::size_t>(height))
        return;
    const std::size_t rowSize = static_cast<std::size_t>(BitmapRowSize());
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint8_t* dst = pixels.data();
    for (std::int32_t y = 0; y < height; ++y) {
        // Each row's start is computed afresh because rows lie rowSize bytes apart and may end in
        // padding that the inner loop does not read.
        const std::uint8_t* src = Bitmap.data() + static_cast<std::size_t>(y) * rowSize;
        if (!AlphaFromBrightness) {
            const std::uint8_t alpha = Alpha;
            for (std::int32_t x = 0; x < width; ++x, src += 3, dst += 4) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = alpha;
            }
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            // The mean of the three rounded to the nearest integer: a third
            // is never exactly a half, so (sum + 1) / 3 rounds it.
            const int a = (dst[0] + dst[1] + dst[2] + 1) / 3;
            // With a threshold of 100, the colours 90, 120 and 150 average 120 and become fully
            // opaque, while 30, 40 and 51 give 122 / 3 = 40, which is kept as the alpha.
            dst[3] = a > AlphaThreshold ? 255 : static_cast<std::uint8_t>(a);
        }
    }
    // Held until the flags are set. The callback runs under it, may call methods that lock the
    // same table on this thread, and receives the number of pixels, not of bytes.
    auto lock = LockOf(*this);
    Pixels = std::move(pixels);
    // The callback sees the texture's own new pixels (and may change them)
    // before the render thread can upload them.
    if (PixelCallback) PixelCallback(this, Pixels.data(), width * height);
    ReUpload = 1;
    if (Table) Table->Changed = 1;
}

void TTextureClass::RGBAToDIB() {
    auto lock = LockOf(*this);
    // Pixels must match the current sides exactly; otherwise the old bitmap is kept.
    if (Width <= 0 || Height <= 0 ||
        Pixels.size() != static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 4)
        return;
    const std::size_t rowSize = static_cast<std::size_t>(BitmapRowSize());
    // Filled with zeros so that padding at the end of a row has a fixed value. Alpha has no place
    // in this format and is dropped.
    std::vector<std::uint8_t> bitmap(rowSize * static_cast<std::size_t>(Height), 0);
    const std::uint8_t* src = Pixels.data();
    for (std::int32_t y = 0; y < Height; ++y) {
        std::uint8_t* dst = bitmap.data() + static_cast<std::size_t>(y) * rowSize;
        for (std::int32_t x = 0; x < Width; ++x, src += 4, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    Bitmap = std::move(bitmap);
}

bool TTextureClass::SaveRawImage(const std::u16string& fileName, std::error_code* error) {
    return SaveRawImage(WideToPath(fileName), error);
}

bool TTextureClass::SaveRawImage(const std::filesystem::path& fileName, std::error_code* error) {
    std::error_code why;
    // Stores the outcome only if the caller asked for it; a successful save clears whatever the
    // caller's error held before.
    auto answer = [&](bool saved) {
        if (error) *error = saved ? std::error_code() : why;
        return saved;
    };
    // A texture that has only a bitmap gets its pixels made now, which also marks it for upload.
    if (!HasPixels()) DIBToRGBA();
    platform::BinaryWriter out;
    {
        // The lock covers just the copy into memory, so the slower file writing below does not
        // hold up other users of the table.
        auto lock = LockOf(*this);
        // Without an image there is nothing to write: no file is made.
        if (Width <= 0 || Height <= 0 ||
            Pixels.size() != static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 4) {
            why = std::make_error_code(std::errc::invalid_argument);
            return answer(false);
        }
        // The layout LoadIMG reads back: width, height, a zero, then the RGBA bytes. A 2 x 2 image
        // takes 12 + 16 = 28 bytes.
        out.i32(Width);
        out.i32(Height);
        out.i32(0);
        out.bytes(Pixels.data(), Pixels.size());
    }
    std::error_code ec;
    const std::filesystem::path target =
        platform::ResolvePathForWrite(std::filesystem::current_path(ec), fileName.string());
    // The write finishes before answer runs, so a reason for failure is already in why when answer
    // copies it.
    return answer(platform::ReplaceFileContents(target, out.data(), why));
}

}  // namespace vn3d

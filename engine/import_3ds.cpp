#include "engine/import_3ds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/drawing_geometry.h"
#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "platform/binary_io.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vn3d {

namespace {

constexpr std::size_t kHeadSize = 6;
// The window a named object's name is read from.
constexpr std::size_t kNameWindow = 1024;

// Positioned reads from a file or a buffer.
class TSource {
public:
    virtual ~TSource() = default;
    // Reads exactly n bytes at offset; false on a short read.
    virtual bool ReadAt(std::uint64_t offset, void* out, std::size_t n) const = 0;
    virtual std::uint64_t Size() const = 0;
};

class TBufferSource : public TSource {
public:
    explicit TBufferSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool ReadAt(std::uint64_t offset, void* out, std::size_t n) const override {
        if (offset > bytes_.size() || bytes_.size() - offset < n) return false;
        if (n) std::memcpy(out, bytes_.data() + offset, n);
        return true;
    }
    std::uint64_t Size() const override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

class TFileSource : public TSource {
public:
    explicit TFileSource(int fd) : fd_(fd) {
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_size > 0) size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~TFileSource() override { ::close(fd_); }
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    bool ReadAt(std::uint64_t offset, void* out, std::size_t n) const override {
        auto* p = static_cast<std::uint8_t*>(out);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }
    std::uint64_t Size() const override { return size_; }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

struct TChunkHead {
    std::uint16_t Id = 0;
    std::int64_t Length = 0;
};

class TImporter {
public:
    explicit TImporter(const TSource& source) : source_(source) {}

    TModelPtr Run() {
        TChunkHead main;
        if (!ReadHead(0, main) || main.Id != k3dsMain) return nullptr;
        // The main chunk holds the whole file: one longer than the file is
        // a truncated file, one shorter than its head no file at all.
        if (main.Length < static_cast<std::int64_t>(kHeadSize) || Clamp(main.Length) > source_.Size()) return nullptr;
        model_.reset(NewModel());
        WalkMain(kHeadSize, Clamp(main.Length));
        FixElementLinks(model_.get());
        for (const auto& e : *model_->Elements) {
            SmoothNormals(e.get());
            const TVector3 centre = GetElementCentre(e.get());
            // Vertices far apart on both sides of the centre would pass the
            // float range once made relative to it.
            if (!CentringStaysFinite(*e, centre)) return nullptr;
            e->Position = centre;
            TranslateElementVertices(e.get(), -centre.x, -centre.y, -centre.z);
        }
        ComputeModelBounds(model_.get());
        // Positions and texture coordinates that are no numbers are a
        // damaged file.
        if (!ModelValuesFinite(*model_)) return nullptr;
        return std::move(model_);
    }

private:
    static std::uint64_t Clamp(std::int64_t length) { return length < 0 ? 0 : static_cast<std::uint64_t>(length); }

    bool ReadHead(std::uint64_t at, TChunkHead& head) const {
        std::uint8_t bytes[kHeadSize];
        if (!source_.ReadAt(at, bytes, sizeof bytes)) return false;
        platform::BinaryReader in(bytes, sizeof bytes);
        head.Id = in.u16();
        head.Length = in.i32();
        return in.ok();
    }

    // Reads a whole chunk body (after its head) into memory; the body is
    // bounded by the chunk's length, which lies inside its parent.
    bool ReadBody(std::uint64_t start, std::uint64_t end, std::vector<std::uint8_t>& out) const {
        out.resize(static_cast<std::size_t>(end - start));
        return source_.ReadAt(start, out.data(), out.size());
    }

    // Walks the sub-chunks in [start, end). Container chunks that reach past
    // the end are walked up to it (a truncated file); a data chunk that does
    // is not read, and ends the walk of this level, as do a chunk length
    // below 6 and a short read.
    template <typename Handle>
    void Walk(std::uint64_t start, std::uint64_t end, Handle handle) {
        std::uint64_t at = start;
        while (at + kHeadSize <= end) {
            TChunkHead head;
            if (!ReadHead(at, head) || head.Length < static_cast<std::int64_t>(kHeadSize)) return;
            std::uint64_t chunkEnd = at + Clamp(head.Length);
            const bool cut = chunkEnd > end;
            if (cut) chunkEnd = end;
            if (!handle(head.Id, at + kHeadSize, chunkEnd, cut)) return;
            if (cut) return;
            at = chunkEnd;
        }
    }

    static bool IsContainer(std::uint16_t id) {
        return id == k3dsMeshData || id == k3dsNamedObject || id == k3dsTriangleMesh;
    }

    void WalkMain(std::uint64_t start, std::uint64_t end) {
        Walk(start, end, [this](std::uint16_t id, std::uint64_t body, std::uint64_t chunkEnd, bool cut) {
            if (cut && !IsContainer(id)) return false;
            if (id == k3dsMeshData) WalkMeshData(body, chunkEnd);
            // The file version (0x0002) and everything else is skipped.
            return true;
        });
    }

    void WalkMeshData(std::uint64_t start, std::uint64_t end) {
        // The first sub-chunk (the mesh version) is skipped.
        TChunkHead first;
        if (start + kHeadSize > end || !ReadHead(start, first) || first.Length < static_cast<std::int64_t>(kHeadSize))
            return;
        const std::uint64_t after = start + Clamp(first.Length);
        if (after > end) return;
        Walk(after, end, [this](std::uint16_t id, std::uint64_t body, std::uint64_t chunkEnd, bool cut) {
            if (cut && !IsContainer(id)) return false;
            if (id == k3dsNamedObject) WalkNamedObject(body, chunkEnd);
            return true;
        });
    }

    void WalkNamedObject(std::uint64_t start, std::uint64_t end) {
        // A zero-terminated name read from a window of up to 1024 bytes; a
        // name without a terminator in its window is cut there.
        std::vector<std::uint8_t> window(static_cast<std::size_t>(std::min<std::uint64_t>(kNameWindow, end - start)));
        if (!source_.ReadAt(start, window.data(), window.size())) return;
        platform::BinaryReader in(window.data(), window.size());
        objectName_ = in.fixedString(window.size());
        const std::uint64_t after = start + objectName_.size() + 1;
        if (after >= end) return;
        Walk(after, end, [this](std::uint16_t id, std::uint64_t body, std::uint64_t chunkEnd, bool cut) {
            if (cut && !IsContainer(id)) return false;
            if (id == k3dsTriangleMesh) WalkTriangleMesh(body, chunkEnd);
            return true;
        });
    }

    void WalkTriangleMesh(std::uint64_t start, std::uint64_t end) {
        Walk(start, end, [this](std::uint16_t id, std::uint64_t body, std::uint64_t chunkEnd, bool cut) {
            if (cut) return false;
            switch (id) {
                case k3dsVertexList: return ReadVertexList(body, chunkEnd);
                case k3dsTextureCoords: return ReadTextureCoords(body, chunkEnd);
                case k3dsFaceList: return ReadFaceList(body, chunkEnd);
                default: return true;
            }
        });
    }

    // A list: uint16 count, then records of a size; the count is bounded by
    // the bytes the chunk holds.
    bool ReadList(std::uint64_t start, std::uint64_t end, std::size_t recordSize, std::vector<std::uint8_t>& body,
                  platform::BinaryReader& in, std::size_t& count) {
        if (!ReadBody(start, end, body)) return false;
        in = platform::BinaryReader(body.data(), body.size());
        const std::size_t stored = in.u16();
        if (!in.ok()) return false;
        count = std::min(stored, in.remaining() / recordSize);
        return true;
    }

    bool ReadVertexList(std::uint64_t start, std::uint64_t end) {
        std::vector<std::uint8_t> body;
        platform::BinaryReader in;
        std::size_t count = 0;
        if (!ReadList(start, end, 12, body, in, count)) return false;
        vertices_.resize(count);
        for (TVector3& v : vertices_) {
            const float x = in.f32();
            const float y = in.f32();
            const float z = in.f32();
            // Stored with y and z exchanged.
            v = {x, z, y};
        }
        return in.ok();
    }

    bool ReadTextureCoords(std::uint64_t start, std::uint64_t end) {
        std::vector<std::uint8_t> body;
        platform::BinaryReader in;
        std::size_t count = 0;
        if (!ReadList(start, end, 8, body, in, count)) return false;
        uvs_.resize(count);
        for (auto& uv : uvs_) {
            uv.first = in.f32();
            uv.second = in.f32();
        }
        return in.ok();
    }

    bool ReadFaceList(std::uint64_t start, std::uint64_t end) {
        std::vector<std::uint8_t> body;
        platform::BinaryReader in;
        std::size_t count = 0;
        if (!ReadList(start, end, 8, body, in, count)) return false;
        // Faces need the vertices of a list read before them.
        if (vertices_.empty()) return true;
        const std::vector<TVertexRecord> origin(1);
        TElementRecord* e = NewElement(model_.get(), origin);
        SetElementName(e, platform::Cp1252ToUtf16(objectName_));
        std::vector<TVertexRecord> vertices(vertices_.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            TVertexRecord& v = vertices[i];
            v.Position = vertices_[i];
            v.BasePosition = vertices_[i];
            if (i < uvs_.size()) v.TexCoord = {uvs_[i].first, uvs_[i].second, 0};
        }
        const auto vertexCount = static_cast<std::int32_t>(vertices.size());
        e->Buffers[0] = vertices;
        e->Buffers[1] = std::move(vertices);
        e->VertexCapacity = vertexCount;
        e->Faces.resize(count);
        for (TFaceRecord& f : e->Faces) {
            for (std::int32_t& index : f.Index) {
                const std::int32_t stored = in.u16();
                index = stored < vertexCount ? stored : 0;
            }
            in.u16();  // flags: ignored
            f.Extra = 0;
        }
        e->FaceCapacity = static_cast<std::int32_t>(count);
        return in.ok();
    }

    const TSource& source_;
    TModelPtr model_;
    std::string objectName_;
    // The last vertex and texture-coordinate lists read; a face list uses
    // them until lists of the same kind replace them.
    std::vector<TVector3> vertices_;
    std::vector<std::pair<float, float>> uvs_;
};

}  // namespace

TModelPtr Import3DSBuffer(std::span<const std::uint8_t> buffer) {
    TBufferSource source(buffer);
    return TImporter(source).Run();
}

TModelPtr Import3DSFile(const std::filesystem::path& fileName) {
    std::filesystem::path path = fileName;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        auto found = platform::ResolvePath(std::filesystem::current_path(ec), fileName.string());
        if (!found) return nullptr;
        path = *found;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    TFileSource source(fd);
    return TImporter(source).Run();
}

TModelPtr Import3DSFile(const std::u16string& fileName) {
    if (fileName.empty()) return nullptr;
    return Import3DSFile(std::filesystem::path(platform::Utf16ToUtf8(fileName)));
}

}  // namespace vn3d

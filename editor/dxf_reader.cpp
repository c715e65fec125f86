#include "editor/dxf_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "engine/model_editing.h"
#include "engine/model_range.h"
#include "engine/vector_math.h"
#include "platform/binary_io.h"
#include "platform/text.h"

namespace vantor {

using vn3d::TVector3;
using vn3d::TVertexRecord;

// ============================================================================
// Codes and values
// ============================================================================

namespace {

// Lines are read into 255-character strings; the rest of a longer line is
// skipped.
constexpr std::size_t kMaxLine = 255;

// The bytes of a trimmed text, blanks and control characters dropped at both
// ends.
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The number rounded half to even, or nothing outside the 32-bit range.
bool RoundToInt32(float v, std::int32_t& out) {
    const double r = std::nearbyint(static_cast<double>(v));
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
    out = static_cast<std::int32_t>(r);
    return true;
}

}  // namespace

std::int32_t DxfCode(std::string_view line) {
    std::string_view t = TrimView(line);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return -1;
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    if (ec != std::errc() || end != t.data() + t.size()) return -1;
    return v;
}

namespace {

// The value as a float, or nothing when it is no number. A number beyond
// the float range reads as an infinity of its sign, one too small for a
// float as 0; "inf" and "nan" read as what they name.
std::optional<float> ParseNumber(std::string_view value) {
    std::string text(TrimView(value));
    for (char& c : text)
        if (c == ',') c = '.';
    std::string_view t = text;
    // A sign of its own is allowed, as the number reader of the system did;
    // from_chars takes only "-".
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        if (!t.empty() && (t.front() == '+' || t.front() == '-')) return std::nullopt;
    }
    if (t.empty()) return std::nullopt;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    float v = 0;
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (end != last) return std::nullopt;
    if (ec == std::errc()) return v;
    if (ec != std::errc::result_out_of_range) return std::nullopt;
    // Past the float range one way or the other: a wider reading tells
    // which (a number past even that counts as too large).
    long double wide = 0;
    const auto [wideEnd, wideEc] = std::from_chars(first, last, wide, std::chars_format::general);
    const bool negative = t.front() == '-';
    if (wideEc == std::errc() && wideEnd == last && std::fabs(wide) < 1) return negative ? -0.0f : 0.0f;
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
}

}  // namespace

float DxfNumber(std::string_view value) {
    const std::optional<float> v = ParseNumber(value);
    return v && std::isfinite(*v) ? *v : 0.0f;
}

float DxfCoordinate(std::string_view value) { return ParseNumber(value).value_or(0.0f); }

std::int32_t DxfInteger(std::string_view value) {
    std::int32_t out = 0;
    return RoundToInt32(DxfNumber(value), out) ? out : 0;
}

// ============================================================================
// The load
// ============================================================================

namespace {

// A corner of a 3DFACE.
struct TCorner {
    float x = 0, y = 0, z = 0;
    bool operator==(const TCorner&) const = default;
    TVector3 Vector() const { return {x, y, z}; }
};

// One triangle gathered from the 3DFACE entities: its layer number and four
// corners (the fourth only decides whether a second triangle follows).
struct TFaceRecord {
    std::uint16_t Layer = 0;
    TCorner Corner[4];
};

// Face records are ordered by the engine's record sort, whose records are
// 58 bytes with the 16-bit key at offset 4: int32 0, uint16 layer, the four
// corners as twelve floats, 4 bytes 0.
constexpr std::size_t kFaceImageSize = vn3d::kSortRecordSize;

void WriteFaceImage(platform::BinaryWriter& out, const TFaceRecord& f) {
    const std::size_t start = out.size();
    out.i32(0);
    out.u16(f.Layer);
    for (const TCorner& c : f.Corner) {
        out.f32(c.x);
        out.f32(c.y);
        out.f32(c.z);
    }
    out.padTo(start + kFaceImageSize);
}

bool ReadFaceImage(platform::BinaryReader& in, TFaceRecord& f) {
    in.skip(4);
    f.Layer = in.u16();
    for (TCorner& c : f.Corner) {
        c.x = in.f32();
        c.y = in.f32();
        c.z = in.f32();
    }
    in.skip(4);
    return in.ok();
}

// A vertex of a triangle list: base position and texture coordinate are
// the position; the normal points away from the origin.
TVertexRecord MeshVertex(const TVector3& p) {
    TVertexRecord v;
    v.Position = p;
    v.BasePosition = p;
    v.TexCoord = p;
    v.Normal = vn3d::MakeVertexNormal(p);
    return v;
}

class TDxfLoad {
public:
    TDxfLoad(std::istream& in, std::uint64_t size, const std::u16string& fileName, const TDxfLoadHooks& hooks)
        : in_(in), size_(size), fileName_(fileName), hooks_(hooks) {}

    vn3d::TModelPtr Run();

private:
    // ---- Reading pairs ----
    // One line, cut at 255 characters; empty at the end of the file.
    std::string ReadLine();
    bool Eof() { return in_.rdbuf()->sgetc() == std::char_traits<char>::eof(); }
    void ReadPair();
    // The end conditions of every loop: the end of the file, a value "EOF"
    // or the cancel flag.
    bool EndReached();

    // ---- Sections and entities ----
    void EntityLoop();
    void SetFaceField();
    void LogPolylineGroup();
    void StoreFace();
    void PolylineLoop();
    void ResetVertex();
    void CommitVertex();
    void BuildPolyfaceElement();
    void BuildLayerElements();
    // False when the element's vertices cannot be made relative to their
    // centre within the float range.
    bool CentreElement(int index);
    void Log(const std::string& line) {
        if (hooks_.Log) hooks_.Log(line);
    }

    std::istream& in_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    const std::u16string& fileName_;
    const TDxfLoadHooks& hooks_;
    vn3d::TModelPtr model_;

    // The current pair.
    std::int32_t code_ = -1;
    std::string value_;

    std::vector<TFaceRecord> faceRecords_;
    // Keeps its fields from one 3DFACE to the next.
    TFaceRecord currentFace_;
    std::string currentEntity_;

    // The polyline being read and its current VERTEX.
    std::vector<TVector3> meshVertices_;
    std::vector<std::array<std::int32_t, 3>> meshFaces_;
    TVector3 vertex_;
    std::int32_t vertexFlags_ = 0;
    std::int32_t vertexNumbers_[3] = {0, 0, 0};

    // Layer names of polyface vertices, each once, in order of appearance.
    std::vector<std::string> layerNames_;
    std::int32_t strayVertexCount_ = 0;

    // Whether a section started: a file without one is no drawing.
    bool sectionFound_ = false;
    bool cancelled_ = false;
};

std::string TDxfLoad::ReadLine() {
    std::string line;
    std::streambuf* buf = in_.rdbuf();
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        ++position_;
        if (c == '\n') break;
        if (c == '\r') {
            if (buf->sgetc() == '\n') {
                buf->sbumpc();
                ++position_;
            }
            break;
        }
        if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
    }
    return line;
}

void TDxfLoad::ReadPair() {
    code_ = DxfCode(ReadLine());
    value_ = ReadLine();
    if (hooks_.SetProgress && size_ > 0 && position_ % 100 == 0) {
        const double percent = std::nearbyint(static_cast<double>(position_) * 100.0 / static_cast<double>(size_));
        hooks_.SetProgress(static_cast<int>(std::min(100.0, percent)));
    }
}

bool TDxfLoad::EndReached() {
    if (hooks_.Cancelled && hooks_.Cancelled()) {
        cancelled_ = true;
        return true;
    }
    return Eof() || value_ == "EOF";
}

vn3d::TModelPtr TDxfLoad::Run() {
    model_.reset(vn3d::NewModel());
    faceRecords_.reserve(1000);
    if (hooks_.ShowProgress) hooks_.ShowProgress(fileName_);

    // Sections: HEADER is read over, ENTITIES gives the mesh, every other
    // section is skipped pair by pair.
    ReadPair();
    while (!EndReached()) {
        if (code_ == 0 && value_ == "SECTION") {
            sectionFound_ = true;
            ReadPair();
            if (value_ == "HEADER") {
                while (value_ != "ENDSEC" && !EndReached()) ReadPair();
            } else if (value_ == "ENTITIES") {
                EntityLoop();
            }
        } else {
            ReadPair();
        }
    }
    if (hooks_.HideProgress) hooks_.HideProgress();
    // A file read to its end without a single section holds no drawing (a
    // text, a model of another kind): it gives no model, not an empty one.
    // A load the user cancelled keeps what it read.
    if (!sectionFound_ && !cancelled_) return nullptr;

    if (!faceRecords_.empty()) BuildLayerElements();
    vn3d::TModelRecord* model = model_.get();
    vn3d::FixElementLinks(model);
    for (int i = 0; i < model->Elements->Count(); ++i)
        if (!CentreElement(i)) return nullptr;
    vn3d::ComputeModelBounds(model);
    // A coordinate that is no finite float makes the drawing a damaged
    // file, however the load ended.
    if (!vn3d::ModelValuesFinite(*model)) return nullptr;
    Log("Vertices: " + std::to_string(strayVertexCount_));
    faceRecords_.clear();

    // The layer names of polyface vertices name the elements by position.
    for (std::size_t i = 0; i < layerNames_.size(); ++i) {
        if (layerNames_[i].empty()) continue;
        if (vn3d::TElementRecord* e = model->Elements->Get(static_cast<int>(i)))
            vn3d::SetElementName(e, platform::Cp1252ToUtf16(layerNames_[i]));
    }
    return std::move(model_);
}

// ----------------------------------------------------------------------------
// ENTITIES
// ----------------------------------------------------------------------------

void TDxfLoad::EntityLoop() {
    while (value_ != "ENDSEC" && !EndReached()) {
        // Group 0 ends the entity before it and starts the next.
        if (code_ == 0) {
            if (currentEntity_ == "3DFACE") StoreFace();
            currentEntity_ = value_;
        }
        if (currentEntity_ == "3DFACE") {
            SetFaceField();
        } else if (currentEntity_ == "VERTEX") {
            // A vertex outside any POLYLINE: only counted.
            if (code_ == 0) ++strayVertexCount_;
        } else if (currentEntity_ == "POLYLINE") {
            LogPolylineGroup();
        }
        ReadPair();
        // The polyline's own groups are over: its vertices follow.
        if (code_ == 0 && currentEntity_ == "POLYLINE") PolylineLoop();
    }
    if (value_ == "ENDSEC") {
        if (currentEntity_ == "3DFACE") StoreFace();
        // The section's end is a group 0 too: no entity runs on into the
        // next ENTITIES section, so its last face is not stored twice.
        currentEntity_ = value_;
    }
}

void TDxfLoad::SetFaceField() {
    TCorner* corner = nullptr;
    int axis = 0;
    switch (code_) {
        case 8: {
            // A layer named 12 is layer 12; a name that is no number is 0.
            std::int32_t layer = DxfInteger(value_);
            currentFace_.Layer = static_cast<std::uint16_t>(static_cast<std::uint32_t>(layer) & 0xFFFF);
            return;
        }
        case 10: case 20: case 30: corner = &currentFace_.Corner[0]; axis = code_ / 10 - 1; break;
        case 11: case 21: case 31: corner = &currentFace_.Corner[1]; axis = code_ / 10 - 1; break;
        case 12: case 22: case 32: corner = &currentFace_.Corner[2]; axis = code_ / 10 - 1; break;
        case 13: case 23: case 33: corner = &currentFace_.Corner[3]; axis = code_ / 10 - 1; break;
        default: return;
    }
    const float v = DxfCoordinate(value_);
    if (axis == 0) corner->x = v;
    else if (axis == 1) corner->y = v;
    else corner->z = v;
}

void TDxfLoad::LogPolylineGroup() {
    switch (code_) {
        case 8: Log("Polyface Name: " + value_); break;
        case 70:
            if (DxfInteger(value_) & 0x40) Log("Polyface Mesh");
            break;
        case 71: Log("Polyface Mesh: " + std::to_string(DxfInteger(value_)) + " vertices."); break;
        case 72: Log("Polyface Mesh: " + std::to_string(DxfInteger(value_)) + " faces."); break;
        default: break;
    }
}

void TDxfLoad::StoreFace() {
    faceRecords_.push_back(currentFace_);
    // A four-sided face: the second triangle is (corner 1, corner 4, corner 3).
    if (!(currentFace_.Corner[3] == currentFace_.Corner[2])) {
        currentFace_.Corner[1] = currentFace_.Corner[3];
        faceRecords_.push_back(currentFace_);
    }
}

// ----------------------------------------------------------------------------
// POLYLINE
// ----------------------------------------------------------------------------

void TDxfLoad::ResetVertex() {
    vertex_ = {};
    vertexFlags_ = 0;
    vertexNumbers_[0] = vertexNumbers_[1] = vertexNumbers_[2] = 0;
}

void TDxfLoad::CommitVertex() {
    if (currentEntity_ != "VERTEX") return;
    // Flags 192: a coordinate vertex; 128: a face record.
    if (vertexFlags_ & 0x40) meshVertices_.push_back(vertex_);
    if ((vertexFlags_ & 0x80) && vertexNumbers_[0] != 0 && vertexNumbers_[1] != 0 && vertexNumbers_[2] != 0)
        meshFaces_.push_back({vertexNumbers_[0], vertexNumbers_[1], vertexNumbers_[2]});
}

void TDxfLoad::PolylineLoop() {
    meshVertices_.clear();
    meshFaces_.clear();
    meshVertices_.reserve(1000);
    meshFaces_.reserve(1000);
    while (value_ != "SEQEND" && !EndReached()) {
        if (code_ == 0) {
            CommitVertex();
            currentEntity_ = value_;
            ResetVertex();
        }
        if (currentEntity_ == "VERTEX") {
            switch (code_) {
                case 8: {
                    bool known = false;
                    for (const std::string& name : layerNames_) known = known || name == value_;
                    if (!known) layerNames_.push_back(value_);
                    break;
                }
                case 10: vertex_.x = DxfCoordinate(value_); break;
                case 20: vertex_.y = DxfCoordinate(value_); break;
                case 30: vertex_.z = DxfCoordinate(value_); break;
                case 70: vertexFlags_ = DxfInteger(value_); break;
                case 71: vertexNumbers_[0] = DxfInteger(value_); break;
                case 72: vertexNumbers_[1] = DxfInteger(value_); break;
                case 73: vertexNumbers_[2] = DxfInteger(value_); break;
                default: break;
            }
        }
        ReadPair();
    }
    CommitVertex();
    BuildPolyfaceElement();
    meshVertices_ = {};
    meshFaces_ = {};
}

void TDxfLoad::BuildPolyfaceElement() {
    std::vector<TVertexRecord> triangles;
    triangles.reserve(meshFaces_.size() * 3);
    const auto vertexCount = static_cast<std::int64_t>(meshVertices_.size());
    for (const auto& face : meshFaces_) {
        // A negative number marks an invisible edge; the vertex is the same.
        std::int64_t n[3];
        bool defined = true;
        for (int i = 0; i < 3; ++i) {
            n[i] = std::llabs(static_cast<std::int64_t>(face[static_cast<std::size_t>(i)]));
            defined = defined && n[i] >= 1 && n[i] <= vertexCount;
        }
        if (!defined) {
            if (hooks_.ErrorBox)
                hooks_.ErrorBox(u"Error in " + fileName_ + u"\r" + u"Face in mesh refers to undefined vertex.");
            break;
        }
        for (std::int64_t i : n) triangles.push_back(MeshVertex(meshVertices_[static_cast<std::size_t>(i - 1)]));
    }
    // Also a mesh without faces gives its (empty) element.
    vn3d::NewElement(model_.get(), triangles);
}

// ----------------------------------------------------------------------------
// Elements
// ----------------------------------------------------------------------------

void TDxfLoad::BuildLayerElements() {
    // Sort by layer number through the engine's record sort.
    platform::BinaryWriter images;
    for (const TFaceRecord& f : faceRecords_) WriteFaceImage(images, f);
    std::vector<std::uint8_t> bytes = images.take();
    vn3d::SortRecordsByKey(bytes, static_cast<std::int32_t>(faceRecords_.size()));
    platform::BinaryReader in(bytes);
    for (TFaceRecord& f : faceRecords_) ReadFaceImage(in, f);

    // Each run of one layer number becomes one element.
    std::vector<TVertexRecord> triangles;
    for (std::size_t i = 0; i < faceRecords_.size(); ++i) {
        const TFaceRecord& f = faceRecords_[i];
        for (int c = 0; c < 3; ++c) triangles.push_back(MeshVertex(f.Corner[c].Vector()));
        if (i + 1 == faceRecords_.size() || faceRecords_[i + 1].Layer != f.Layer) {
            vn3d::NewElement(model_.get(), triangles);
            triangles.clear();
        }
    }
}

bool TDxfLoad::CentreElement(int index) {
    vn3d::TElementRecord* e = model_->Elements->Get(index);
    if (!e) return true;
    const TVector3 c = vn3d::GetElementCentre(e);
    // Vertices far apart on both sides of the centre would pass the float
    // range once made relative to it.
    if (!vn3d::CentringStaysFinite(*e, c)) return false;
    // The pivot moves to the centre of the vertices and the drawn element
    // stays where it was; normals then point away from that centre. Both
    // buffers follow, so the next modifier pass starts from the centred
    // base positions.
    for (TVertexRecord& v : e->Front()) {
        v.BasePosition = vn3d::SubtractVectors(v.BasePosition, c);
        v.Position = v.BasePosition;
        v.Normal = v.BasePosition;
        v.TexCoord = v.BasePosition;
    }
    e->Back() = e->Front();
    e->Position = c;
    return true;
}

}  // namespace

// ============================================================================
// Entry points
// ============================================================================

vn3d::TModelPtr ReadDxf(std::istream& in, std::uint64_t size, const std::u16string& fileName,
                        const TDxfLoadHooks& hooks) {
    TDxfLoad load(in, size, fileName, hooks);
    return load.Run();
}

vn3d::TModelPtr LoadDxfFile(const std::u16string& fileName, const TDxfLoadHooks& hooks) {
    const std::filesystem::path path(platform::Utf16ToUtf8(fileName));
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return ReadDxf(in, ec ? 0 : static_cast<std::uint64_t>(size), fileName, hooks);
}

}  // namespace vantor

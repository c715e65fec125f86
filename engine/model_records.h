#pragma once
// Model records: the model, its elements with their vertex and face arrays,
// the per-model string table and the key-frame animations.
//
// In memory the records are native structures; references are pointers or
// indices. Their stored images (the unit of the model file and the element
// clipboard) are produced and consumed field by field at fixed offsets by
// the Read...Image / Write...Image functions below: little-endian, packed,
// every reference slot written as 0 and never taken from an image.
//
// Arrays: a record's array holds exactly its live entries (count = size);
// the capacity numbers of the stored images are kept beside them and grow
// in the same steps as the stored format expects (vertices and faces by 25,
// strings, animations and keys by 10), so images carry the usual values.
//
// Threads: models are not locked. The busy byte keeps drawing and animation
// stepping of the editor apart (exchange to take it). Each element's two
// vertex buffers let one thread deform (ApplyModifiers writes the back
// buffers) while another draws the front buffers; the buffer-select byte is
// published with release and read with acquire.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/vector_math.h"
#include "platform/binary_io.h"

namespace vn3d {

class TBaseTextureClass;
class TBaseModifierList;
struct TElementRecord;
struct TModelRecord;

// Sizes of the stored images.
inline constexpr std::size_t kVertexImageSize = 48;
inline constexpr std::size_t kFaceImageSize = 16;
inline constexpr std::size_t kStringEntryImageSize = 20;
inline constexpr std::size_t kAnimationImageSize = 128;
inline constexpr std::size_t kAnimationKeyImageSize = 128;
inline constexpr std::size_t kModelImageSize = 256;
inline constexpr std::size_t kElementImageSize = 512;
inline constexpr std::size_t kLegacyTriangleImageSize = 39;

// Element kinds.
inline constexpr std::uint8_t ekMesh = 0;
inline constexpr std::uint8_t ekDummy = 1;
inline constexpr std::uint8_t ekBone = 2;

// Element flags.
inline constexpr std::int32_t kElementAlphaTest = 8;
inline constexpr std::int32_t kElementBlend = 16;
inline constexpr std::int32_t kElementCullBack = 32;

// The only key kind: an element transform.
inline constexpr std::uint8_t kKeyElementTransform = 3;

// ============================================================================
// Records
// ============================================================================

struct TVertexRecord {
    // The deformed position that is drawn.
    TVector3 Position;
    TVector3 Normal;
    // u, v, w; drawing uses all three.
    TVector3 TexCoord;
    // The undeformed position in element space; modifiers start from it.
    TVector3 BasePosition;
};

// A triangle: three vertex indices (-1 = not used) and a word that triangle
// builders set to -1 and nothing interprets.
struct TFaceRecord {
    std::int32_t Index[3] = {0, 0, 0};
    std::int32_t Extra = 0;
};

// One entry of a model's string table.
struct TStringEntry {
    std::int32_t Reserved = 0;
    // Never 0 for a live entry.
    std::int32_t Id = 0;
    // Bytes of the UTF-16 text including its terminator; 0 = no text.
    std::int32_t ByteLength = 0;
    // Recounted before saving (CountStringUses).
    std::int32_t UseCount = 0;
    // The text without its terminator.
    std::u16string Text;
};

struct TAnimationKey {
    std::int32_t Frame = 0;
    std::uint8_t Kind = 0;
    std::int32_t ElementId = 0;
    // The element's position and rotation (degrees) at that frame.
    TVector3 Translation;
    TVector3 Rotation;
};

struct TAnimationRecord {
    std::int32_t Id = 0;
    std::int32_t NameId = 0;
    // Length in frames (30 for a new animation).
    std::int32_t Length = 0;
    std::int32_t KeyCapacity = 0;
    // Kept sorted by frame (SortAnimationKeys).
    std::vector<TAnimationKey> Keys;
};

// A triangle of models read from the oldest files: an int16 from the file,
// an orientation class and three vertices.
struct TLegacyTriangle {
    std::int16_t Value = 0;
    std::uint8_t OrientationClass = 0;
    TVector3 Vertex[3];
};

// Called once an element and its children are drawn: (data, element).
using TAfterDrawProc = void (*)(void* data, TElementRecord* element);

struct TElementRecord {
    // Out of line: the modifier list is an incomplete type here.
    TElementRecord();
    ~TElementRecord();
    TElementRecord(const TElementRecord&) = delete;
    TElementRecord& operator=(const TElementRecord&) = delete;

    // Texture of the current texture table; nullptr = untextured.
    TBaseTextureClass* Texture = nullptr;
    TVector3 TextureOffset;
    TVector3 TextureScale;
    // kElementAlphaTest | kElementBlend | kElementCullBack.
    std::int32_t Flags = 0;
    // An OpenGL comparison constant (512..519).
    std::int32_t AlphaFunc = 0;
    float AlphaRef = 0;
    std::int32_t BlendSrc = 0;
    std::int32_t BlendDst = 0;
    // Relative to the parent element when the element has one.
    TVector3 Position;
    std::int32_t NameId = 0;
    // Unique within the model, never 0.
    std::int32_t ElementId = 0;
    // Degrees; drawing turns about x first, then y, then z.
    TVector3 Rotation;
    std::uint8_t Kind = ekMesh;
    TElementRecord* FirstChild = nullptr;
    std::int32_t FirstChildId = 0;
    TElementRecord* NextSibling = nullptr;
    std::int32_t NextSiblingId = 0;
    std::uint8_t HasParent = 0;
    // Indices into the playing animation's keys; -1 = none.
    std::int32_t CurrentKey = -1;
    std::int32_t NextKey = -1;
    // Per-frame change of translation x, y, z and rotation x, y, z while an
    // animation plays.
    float Changes[6] = {0, 0, 0, 0, 0, 0};
    std::uint8_t Visible = 0;
    std::uint8_t Hovered = 0;
    std::uint8_t Selected = 0;
    // Counted as a string use when saving; no engine operation sets it.
    std::int32_t SecondNameId = 0;
    // Carried over from stored images, not interpreted.
    std::int32_t Reserved137[2] = {0, 0};
    std::int32_t TriangleVertexCount = 0;
    // Every live element has one (made by ModifierListFactory).
    std::unique_ptr<TBaseModifierList> Modifiers;
    // The two vertex buffers, always of the same size.
    std::vector<TVertexRecord> Buffers[2];
    std::int32_t VertexCapacity = 0;
    std::vector<TFaceRecord> Faces;
    std::int32_t FaceCapacity = 0;
    TElementRecord* Parent = nullptr;
    std::int32_t ParentId = 0;
    // Position in the model's element list; also the OpenGL pick name.
    std::int32_t ListIndex = 0;
    std::uint8_t Locked = 0;
    TAfterDrawProc AfterDraw = nullptr;
    void* AfterDrawData = nullptr;
    // The front (drawn) buffer is Buffers[BufferSelect], the back buffer the
    // other one. Stored with release after the back buffer is complete.
    std::atomic<std::uint8_t> BufferSelect{0};
    TModelRecord* Owner = nullptr;

    std::vector<TVertexRecord>& Front() { return Buffers[BufferSelect.load(std::memory_order_acquire) & 1]; }
    std::vector<TVertexRecord>& Back() { return Buffers[(BufferSelect.load(std::memory_order_acquire) & 1) ^ 1]; }
    const std::vector<TVertexRecord>& Front() const {
        return Buffers[BufferSelect.load(std::memory_order_acquire) & 1];
    }
    std::int32_t VertexCount() const { return static_cast<std::int32_t>(Buffers[0].size()); }
    std::int32_t FaceCount() const { return static_cast<std::int32_t>(Faces.size()); }
};

// The model's element list: owns the element records. The list index of
// every element equals its position in the list at all times.
class TElementList {
public:
    explicit TElementList(TModelRecord* owner) : owner_(owner) {}
    TElementList(const TElementList&) = delete;
    TElementList& operator=(const TElementList&) = delete;

    // Appends; stores the position as the element's list index and the owner
    // model into it; answers the position.
    int Add(std::unique_ptr<TElementRecord> element);
    // nullptr when the index is out of range.
    TElementRecord* Get(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    // Takes the element at index out of the list and renumbers the ones
    // behind it; nullptr when the index is out of range.
    std::unique_ptr<TElementRecord> Extract(int index);
    // Releases every element record (their modifier lists first, so no
    // modifier outlives an element it refers to).
    void Clear();
    TModelRecord* Owner() const { return owner_; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    TModelRecord* owner_ = nullptr;
    std::vector<std::unique_ptr<TElementRecord>> items_;
};

struct TModelRecord {
    TModelRecord();
    ~TModelRecord();
    TModelRecord(const TModelRecord&) = delete;
    TModelRecord& operator=(const TModelRecord&) = delete;

    TVector3 BoundsMin;
    TVector3 BoundsMax;
    // Six floats read from the oldest files; not interpreted.
    float LegacyFloats[6] = {0, 0, 0, 0, 0, 0};
    std::vector<TLegacyTriangle> LegacyTriangles;
    std::unique_ptr<TElementList> Elements;
    // Carried over from version 2 files; not interpreted.
    std::int32_t Carried68 = 0;
    // Last texture id handed out when saving.
    std::int32_t TextureIdCounter = 0;
    std::vector<TStringEntry> Strings;
    std::int32_t StringCapacity = 0;
    std::int32_t LastStringId = 0;
    std::int32_t LastElementId = 0;
    std::vector<TAnimationRecord> Animations;
    std::int32_t LastAnimationId = 0;
    // Index of the current animation; -1 = none.
    std::int32_t CurrentAnimation = 0;
    std::int32_t AnimationCapacity = 0;
    // Current frame of the current animation; -1 = not started.
    std::int32_t CurrentFrame = 0;
    // String id of the property text (lines of name TAB value, CR LF).
    std::int32_t PropertyStringId = 0;
    // The editor's exclusion byte between drawing and animation stepping.
    std::atomic<std::uint8_t> Busy{0};

    // Counts changes of what drawing the model shows: its vertex buffers and
    // the places and turns of its elements. ApplyModifiers counts one (the
    // animation steps all end in it); code that changes either without it
    // calls MarkGeometryChanged.
    std::atomic<std::uint32_t> GeometryStamp{0};
    // ModelReach's answer and the stamp it was computed at.
    float ReachCache = 0;
    std::uint32_t ReachStamp = 0;
    bool ReachKnown = false;

    // Takes the busy byte; answers false when another holder has it.
    bool TryEnterBusy() { return Busy.exchange(1, std::memory_order_acquire) == 0; }
    void LeaveBusy() { Busy.store(0, std::memory_order_release); }
};

inline void MarkGeometryChanged(TModelRecord* model) {
    if (model) model->GeometryStamp.fetch_add(1, std::memory_order_release);
}

// A zero-filled model with an empty element list.
TModelRecord* NewModel();
// Releases the model with everything it owns; nullptr is accepted.
void FreeModel(TModelRecord* model);

struct TModelDeleter {
    void operator()(TModelRecord* model) const { FreeModel(model); }
};
using TModelPtr = std::unique_ptr<TModelRecord, TModelDeleter>;

// ============================================================================
// Stored images
// ============================================================================

// Counts stored in a model image. In memory the counts are the sizes of the
// arrays, which the reader of the image fills afterwards.
struct TModelImageCounts {
    std::int32_t LegacyTriangleCount = 0;
    std::int32_t StringCount = 0;
    std::int32_t AnimationCount = 0;
};

// Fields of an element image that describe arrays or references the image
// does not carry: the texture slot (0, or a texture index in older files and
// the clipboard) and the stored vertex and face counts.
struct TElementImageSlots {
    std::int32_t Texture = 0;
    std::int32_t VertexCount = 0;
    std::int32_t FaceCount = 0;
};

void WriteVertexImage(platform::BinaryWriter& out, const TVertexRecord& v);
bool ReadVertexImage(platform::BinaryReader& in, TVertexRecord& v);
void WriteFaceImage(platform::BinaryWriter& out, const TFaceRecord& f);
bool ReadFaceImage(platform::BinaryReader& in, TFaceRecord& f);
// The text reference is written as 0; the text is not read.
void WriteStringEntryImage(platform::BinaryWriter& out, const TStringEntry& e);
bool ReadStringEntryImage(platform::BinaryReader& in, TStringEntry& e);
void WriteAnimationKeyImage(platform::BinaryWriter& out, const TAnimationKey& k);
bool ReadAnimationKeyImage(platform::BinaryReader& in, TAnimationKey& k);
// The key count is Keys.size(); reading gives the stored key count in
// *storedKeyCount and leaves Keys empty.
void WriteAnimationImage(platform::BinaryWriter& out, const TAnimationRecord& a);
bool ReadAnimationImage(platform::BinaryReader& in, TAnimationRecord& a, std::int32_t* storedKeyCount);
// Writes the model record with the counts of its arrays.
void WriteModelImage(platform::BinaryWriter& out, const TModelRecord& m);
// Takes every stored field of the model record; the arrays and the element
// list are left as they are (the stored counts go to *counts).
bool ReadModelImage(platform::BinaryReader& in, TModelRecord& m, TModelImageCounts* counts);
// textureSlot goes to offset 0 (0 in files; a texture index in the
// clipboard).
void WriteElementImage(platform::BinaryWriter& out, const TElementRecord& e, std::int32_t textureSlot = 0);
// Takes every stored field of the element record except the references
// and the arrays, which stay as they are; the texture slot and stored counts
// go to *slots. The buffer-select byte is taken modulo 2.
bool ReadElementImage(platform::BinaryReader& in, TElementRecord& e, TElementImageSlots* slots);
void WriteLegacyTriangleImage(platform::BinaryWriter& out, const TLegacyTriangle& t);
bool ReadLegacyTriangleImage(platform::BinaryReader& in, TLegacyTriangle& t);

// Arrays of records: count x record size, nothing else. A reader fails
// without touching out when fewer bytes remain or the count is negative.
void WriteVertexArray(platform::BinaryWriter& out, std::span<const TVertexRecord> vertices);
bool ReadVertexArray(platform::BinaryReader& in, std::int32_t count, std::vector<TVertexRecord>& out);
void WriteFaceArray(platform::BinaryWriter& out, std::span<const TFaceRecord> faces);
bool ReadFaceArray(platform::BinaryReader& in, std::int32_t count, std::vector<TFaceRecord>& out);
void WriteAnimationKeyArray(platform::BinaryWriter& out, std::span<const TAnimationKey> keys);
bool ReadAnimationKeyArray(platform::BinaryReader& in, std::int32_t count, std::vector<TAnimationKey>& out);
// UTF-16 text with its terminator (2 x characters + 2 bytes).
void WriteWideText(platform::BinaryWriter& out, const std::u16string& text);
// byteLength bytes of UTF-16 text, cut at the first zero character; an odd
// last byte is ignored.
bool ReadWideText(platform::BinaryReader& in, std::int32_t byteLength, std::u16string& out);

// ============================================================================
// Lookups
// ============================================================================

// List index of the element with that id; -1 when the id is 0 or absent.
int IndexOfElementId(const TModelRecord* model, std::int32_t id);
TElementRecord* FindElementById(const TModelRecord* model, std::int32_t id);
// First element whose name equals the given one in 8-bit text with A-Z
// folded to lower case.
TElementRecord* FindElementByName(const TModelRecord* model, const std::u16string& name);
std::u16string GetElementName(const TElementRecord* element);
// Empty when the id is absent or the entry has no text.
std::u16string GetModelString(const TModelRecord* model, std::int32_t id);
// The value of a name TAB value line of the model's property text (8-bit).
std::string GetModelProperty(const TModelRecord* model, const std::string& name);
std::int32_t GetVertexCount(const TElementRecord* element);
std::vector<TVertexRecord>* GetFrontVertices(TElementRecord* element);
std::vector<TVertexRecord>* GetBackVertices(TElementRecord* element);
// Distance between the base positions of two vertices.
float VertexDistance(const TVertexRecord& a, const TVertexRecord& b);

// ============================================================================
// Geometry (read only) and links
// ============================================================================

// The position plus, up the parent chain, every parent's position
// (translation only), added in double (GetElementPlace, which also says
// whether the place is a finite float); a place beyond the float range
// stops at its edge.
TVector3 GetElementModelPosition(const TElementRecord* element);
// The parent's model position (0 without a parent) plus the own position:
// the same value.
TVector3 GetElementOrigin(const TElementRecord* element);
// Over the front buffer's positions; both start at (0, 0, 0).
void GetElementBounds(const TElementRecord* element, TVector3& min, TVector3& max);
// Mean of the front buffer's base positions; (0, 0, 0) without vertices.
TVector3 GetElementCentre(const TElementRecord* element);
// Mean of the elements' positions; (0, 0, 0) without elements.
TVector3 GetModelCentre(const TModelRecord* model);
// The union of the translated vertex positions of every element tree,
// always containing the origin.
void ComputeModelBounds(TModelRecord* model);
// Rebuilds the link references from the ids, cutting every link that names
// no element, names its own element, or would reach an element a second
// time (a cycle or an element in two chains); then gives each chain its
// parent and tells every modifier list that the model was loaded (256).
void FixElementLinks(TModelRecord* model);
// Every element of the child chain gets this element as parent.
void SetChildrenParent(TElementRecord* element);
// Calls visit for every element below element (children, their children
// and so on, chain order), each at most once.
template <typename Visit>
void ForEachDescendant(TElementRecord* element, Visit&& visit);
// The target's vertex buffers and faces become copies of the source's; the
// buffer-select byte is not copied.
void CopyElementGeometry(const TElementRecord* source, TElementRecord* target);

// Internal: the descendants of an element in chain order, each once.
std::vector<TElementRecord*> CollectDescendants(TElementRecord* element);

template <typename Visit>
void ForEachDescendant(TElementRecord* element, Visit&& visit) {
    for (TElementRecord* d : CollectDescendants(element)) visit(d);
}

}  // namespace vn3d

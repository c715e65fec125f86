// Model records: images, the element list, lookups, geometry and links.
//
// Sections (grep the banners):
//   ELEMENT LIST AND MODEL
//   IMAGES
//   LOOKUPS
//   GEOMETRY
//   LINKS
#include "engine/model_records.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/model_range.h"
#include "engine/modifiers.h"
#include "platform/text.h"

namespace vn3d {

// ============================================================================
// ELEMENT LIST AND MODEL
// ============================================================================

TElementRecord::TElementRecord() = default;

// The modifiers go first: a skin's destructor still reads the element it
// shows a bone of.
TElementRecord::~TElementRecord() { Modifiers.reset(); }

// ListIndex always mirrors the element's place in items_; lookups and FixElementLinks index by it.
// The list holds pointers, so a record keeps its address when items_ grows, and the raw links
// between elements stay good.
int TElementList::Add(std::unique_ptr<TElementRecord> element) {
    int index = Count();
    element->ListIndex = index;
    element->Owner = owner_;
    items_.push_back(std::move(element));
    return index;
}

// Any index outside the list gives null, which lets FindElementById pass on the -1 of a failed
// search unchecked.
TElementRecord* TElementList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

// Hands the record to the caller without destroying it; a bad index gives null and changes
// nothing. The extracted record keeps its old ListIndex, Owner and links, and links from other
// elements to it are not cut here.
std::unique_ptr<TElementRecord> TElementList::Extract(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    auto it = items_.begin() + index;
    std::unique_ptr<TElementRecord> element = std::move(*it);
    items_.erase(it);
    // Elements behind the gap move down by one and must be renumbered: taking index 1 out of four
    // gives the former 2 and 3 the indices 1 and 2.
    for (int i = index; i < Count(); ++i) items_[static_cast<std::size_t>(i)]->ListIndex = i;
    return element;
}

void TElementList::Clear() {
    // Modifiers refer to other elements of the model (skins to their bones):
    // all of them go before any element record does.
    for (auto& e : items_) e->Modifiers.reset();
    items_.clear();
}

// The list is told its model at once, because Add stamps that owner on each element and
// GetElementName finds its strings through it.
TModelRecord::TModelRecord() : Elements(std::make_unique<TElementList>(this)) {}

// Clear runs while all the element records still exist; destroying the list directly would take
// elements and their modifiers down one by one.
TModelRecord::~TModelRecord() {
    if (Elements) Elements->Clear();
}

// The caller owns the returned model and gives it back through FreeModel.
TModelRecord* NewModel() { return new TModelRecord(); }

// Null is allowed, since deleting a null pointer does nothing.
void FreeModel(TModelRecord* model) { delete model; }

// ============================================================================
// IMAGES
// ============================================================================

namespace {

// Three floats in the order x, y, z; ReadVector takes them back in the same order, so the two must
// change together.
void WriteVector(platform::BinaryWriter& out, const TVector3& v) {
    out.f32(v.x);
    out.f32(v.y);
    out.f32(v.z);
}

TVector3 ReadVector(platform::BinaryReader& in) {
    TVector3 v;
    v.x = in.f32();
    v.y = in.f32();
    v.z = in.f32();
    return v;
}

// A reader over exactly one record; fails (and moves nothing) when the
// record does not fit.
bool TakeRecord(platform::BinaryReader& in, std::size_t size, platform::BinaryReader& record) {
    // The size is checked before anything is read, so a record cut short leaves the caller's
    // target untouched. Failing the reader also makes later reads from it refuse, through the same
    // ok() test.
    if (!in.ok() || in.remaining() < size) {
        in.fail();
        return false;
    }
    // The whole record is taken from the input here. Whatever a reader leaves unread at its end,
    // such as a reserved tail, is passed over without a skip.
    record = in.sub(size);
    return record.ok();
}

}  // namespace

// Twelve floats in fixed order; ReadVertexImage must mirror it field by field, and
// kVertexImageSize must equal the bytes written here.
void WriteVertexImage(platform::BinaryWriter& out, const TVertexRecord& v) {
    WriteVector(out, v.Position);
    WriteVector(out, v.Normal);
    WriteVector(out, v.TexCoord);
    WriteVector(out, v.BasePosition);
}

bool ReadVertexImage(platform::BinaryReader& in, TVertexRecord& v) {
    platform::BinaryReader r;
    if (!TakeRecord(in, kVertexImageSize, r)) return false;
    v.Position = ReadVector(r);
    v.Normal = ReadVector(r);
    v.TexCoord = ReadVector(r);
    v.BasePosition = ReadVector(r);
    return true;
}

void WriteFaceImage(platform::BinaryWriter& out, const TFaceRecord& f) {
    out.i32(f.Index[0]);
    out.i32(f.Index[1]);
    out.i32(f.Index[2]);
    out.i32(f.Extra);
}

bool ReadFaceImage(platform::BinaryReader& in, TFaceRecord& f) {
    platform::BinaryReader r;
    if (!TakeRecord(in, kFaceImageSize, r)) return false;
    f.Index[0] = r.i32();
    f.Index[1] = r.i32();
    f.Index[2] = r.i32();
    f.Extra = r.i32();
    return true;
}

// Holds only the entry's numbers. The text itself is not part of the image, so a zero stands where
// its reference would be.
void WriteStringEntryImage(platform::BinaryWriter& out, const TStringEntry& e) {
    out.i32(e.Reserved);
    out.i32(e.Id);
    out.i32(e.ByteLength);
    out.i32(e.UseCount);
    // Text reference.
    out.i32(0);
}

// Leaves e.Text as it was. The trailing reference is never read, since TakeRecord has already
// moved the input past it.
bool ReadStringEntryImage(platform::BinaryReader& in, TStringEntry& e) {
    platform::BinaryReader r;
    if (!TakeRecord(in, kStringEntryImageSize, r)) return false;
    e.Reserved = r.i32();
    e.Id = r.i32();
    e.ByteLength = r.i32();
    e.UseCount = r.i32();
    return true;
}

// The fields take 33 bytes (4 + 1 + 4 + 12 + 12) and the zero tail of 95 brings the record to 128.
// A new field has to come out of that tail for the size to stay the same.
void WriteAnimationKeyImage(platform::BinaryWriter& out, const TAnimationKey& k) {
    out.i32(k.Frame);
    out.u8(k.Kind);
    out.i32(k.ElementId);
    WriteVector(out, k.Translation);
    WriteVector(out, k.Rotation);
    out.zeros(95);
}

bool ReadAnimationKeyImage(platform::BinaryReader& in, TAnimationKey& k) {
    platform::BinaryReader r;
    if (!TakeRecord(in, kAnimationKeyImageSize, r)) return false;
    k.Frame = r.i32();
    k.Kind = r.u8();
    k.ElementId = r.i32();
    k.Translation = ReadVector(r);
    k.Rotation = ReadVector(r);
    return true;
}

// Six 32-bit values and a tail of 104 zero bytes make 128 bytes. The key count is taken from Keys
// itself, so it cannot disagree with the array; the keys are written separately by
// WriteAnimationKeyArray.
void WriteAnimationImage(platform::BinaryWriter& out, const TAnimationRecord& a) {
    out.i32(a.Id);
    out.i32(a.NameId);
    out.i32(a.Length);
    out.i32(static_cast<std::int32_t>(a.Keys.size()));
    out.i32(a.KeyCapacity);
    // Key array reference, then the reserved tail.
    out.i32(0);
    out.zeros(104);
}

// The record tells how many keys belong to it but does not hold them. The count goes out through
// storedKeyCount, which may be null, and a.Keys is left alone.
bool ReadAnimationImage(platform::BinaryReader& in, TAnimationRecord& a, std::int32_t* storedKeyCount) {
    platform::BinaryReader r;
    if (!TakeRecord(in, kAnimationImageSize, r)) return false;
    a.Id = r.i32();
    a.NameId = r.i32();
    a.Length = r.i32();
    std::int32_t keyCount = r.i32();
    a.KeyCapacity = r.i32();
    if (storedKeyCount) *storedKeyCount = keyCount;
    return true;
}

// Writes the model's fixed-size part only. In-memory references become zeros, and array sizes come
// from the containers, so they match what the model holds at this moment.
void WriteModelImage(platform::BinaryWriter& out, const TModelRecord& m) {
    out.i32(0);
    WriteVector(out, m.BoundsMin);
    WriteVector(out, m.BoundsMax);
    for (float f : m.LegacyFloats) out.f32(f);
    out.i32(static_cast<std::int32_t>(m.LegacyTriangles.size()));
    // Legacy triangle array reference.
    out.i32(0);
    out.i32(0);
    // Element list reference.
    out.i32(0);
    out.i32(m.Carried68);
    out.i32(m.TextureIdCounter);
    // String entries reference.
    out.i32(0);
    out.i32(static_cast<std::int32_t>(m.Strings.size()));
    out.i32(m.StringCapacity);
    out.i32(m.LastStringId);
    out.i32(m.LastElementId);
    // Animations reference.
    out.i32(0);
    out.i32(m.LastAnimationId);
    out.i32(m.CurrentAnimation);
    out.i32(static_cast<std::int32_t>(m.Animations.size()));
    out.i32(m.AnimationCapacity);
    out.i32(m.CurrentFrame);
    out.i32(m.PropertyStringId);
    // Busy is atomic; the relaxed load takes its current value and orders no other memory access,
    // so it does not protect the rest of the model while it is written.
    out.u8(m.Busy.load(std::memory_order_relaxed));
    out.zeros(131);
}

// The fields go straight into m, but the array sizes go to counts, because m's vectors are still
// to be filled from data outside this record. Floats are taken as stored, without a check for
// finite values.
bool ReadModelImage(platform::BinaryReader& in, TModelRecord& m, TModelImageCounts* counts) {
    platform::BinaryReader r;
    if (!TakeRecord(in, kModelImageSize, r)) return false;
    TModelImageCounts c;
    r.skip(4);
    m.BoundsMin = ReadVector(r);
    m.BoundsMax = ReadVector(r);
    for (float& f : m.LegacyFloats) f = r.f32();
    c.LegacyTriangleCount = r.i32();
    // Three words that WriteModelImage writes as zero: the triangle reference, an unnamed word and
    // the element list reference.
    r.skip(4 + 4 + 4);
    m.Carried68 = r.i32();
    m.TextureIdCounter = r.i32();
    r.skip(4);
    c.StringCount = r.i32();
    m.StringCapacity = r.i32();
    m.LastStringId = r.i32();
    m.LastElementId = r.i32();
    r.skip(4);
    m.LastAnimationId = r.i32();
    m.CurrentAnimation = r.i32();
    c.AnimationCount = r.i32();
    m.AnimationCapacity = r.i32();
    m.CurrentFrame = r.i32();
    m.PropertyStringId = r.i32();
    m.Busy.store(r.u8(), std::memory_order_relaxed);
    if (counts) *counts = c;
    return true;
}

// Links between elements are saved as ids, with zeros in place of the pointers, and
// FixElementLinks later rebuilds the pointers from the ids. The texture is saved as the slot the
// caller passes in.
void WriteElementImage(platform::BinaryWriter& out, const TElementRecord& e, std::int32_t textureSlot) {
    out.i32(textureSlot);
    WriteVector(out, e.TextureOffset);
    WriteVector(out, e.TextureScale);
    out.i32(e.Flags);
    out.i32(e.AlphaFunc);
    out.f32(e.AlphaRef);
    out.i32(e.BlendSrc);
    out.i32(e.BlendDst);
    WriteVector(out, e.Position);
    out.i32(e.NameId);
    out.i32(e.ElementId);
    WriteVector(out, e.Rotation);
    out.u8(e.Kind);
    // First child reference and id.
    out.i32(0);
    out.i32(e.FirstChildId);
    // Next sibling reference and id.
    out.i32(0);
    out.i32(e.NextSiblingId);
    out.u8(e.HasParent);
    // Current and next key references.
    out.i32(0);
    out.i32(0);
    for (float f : e.Changes) out.f32(f);
    out.u8(e.Visible);
    out.u8(e.Hovered);
    out.u8(e.Selected);
    out.i32(e.SecondNameId);
    out.i32(e.Reserved137[0]);
    out.i32(e.Reserved137[1]);
    out.i32(e.TriangleVertexCount);
    // Modifier list and the two vertex buffer references.
    out.i32(0);
    out.i32(0);
    out.i32(0);
    // Vertex and face counts are those of the arrays now held; the capacities beside them are
    // carried values and need not be equal to the counts.
    out.i32(e.VertexCount());
    out.i32(e.VertexCapacity);
    // Face array reference.
    out.i32(0);
    out.i32(e.FaceCount());
    out.i32(e.FaceCapacity);
    // Parent reference.
    out.i32(0);
    out.i32(e.ParentId);
    out.i32(e.ListIndex);
    out.u8(e.Locked);
    // After-draw callback and its data.
    out.i32(0);
    out.i32(0);
    out.u8(e.BufferSelect.load(std::memory_order_relaxed));
    // Owner model reference, then the reserved tail.
    out.i32(0);
    out.zeros(305);
}

// Texture slot, vertex count and face count go to slots, since the arrays they describe are not in
// this record. Afterwards e has link ids but no matching pointers until FixElementLinks has run
// over the whole list.
bool ReadElementImage(platform::BinaryReader& in, TElementRecord& e, TElementImageSlots* slots) {
    platform::BinaryReader r;
    if (!TakeRecord(in, kElementImageSize, r)) return false;
    TElementImageSlots s;
    s.Texture = r.i32();
    e.TextureOffset = ReadVector(r);
    e.TextureScale = ReadVector(r);
    e.Flags = r.i32();
    e.AlphaFunc = r.i32();
    e.AlphaRef = r.f32();
    e.BlendSrc = r.i32();
    e.BlendDst = r.i32();
    e.Position = ReadVector(r);
    e.NameId = r.i32();
    e.ElementId = r.i32();
    e.Rotation = ReadVector(r);
    e.Kind = r.u8();
    r.skip(4);
    e.FirstChildId = r.i32();
    r.skip(4);
    e.NextSiblingId = r.i32();
    e.HasParent = r.u8();
    // The current and next key references; they are written as zeros and mean nothing in a file.
    r.skip(8);
    for (float& f : e.Changes) f = r.f32();
    e.Visible = r.u8();
    e.Hovered = r.u8();
    e.Selected = r.u8();
    e.SecondNameId = r.i32();
    e.Reserved137[0] = r.i32();
    e.Reserved137[1] = r.i32();
    e.TriangleVertexCount = r.i32();
    // The modifier list reference and the references of both vertex buffers.
    r.skip(12);
    s.VertexCount = r.i32();
    e.VertexCapacity = r.i32();
    r.skip(4);
    s.FaceCount = r.i32();
    e.FaceCapacity = r.i32();
    r.skip(4);
    e.ParentId = r.i32();
    // Add replaces this when the record joins a list afterwards. FixElementLinks uses ListIndex to
    // index its tables, so by then it must equal the real place in the list.
    e.ListIndex = r.i32();
    e.Locked = r.u8();
    r.skip(8);
    // The select byte indexes the two buffers: only its low bit counts.
    e.BufferSelect.store(r.u8() & 1, std::memory_order_relaxed);
    if (slots) *slots = s;
    return true;
}

// Value takes two bytes and OrientationClass one, with no padding before the vertices, so the
// image does not follow the memory layout of the struct.
void WriteLegacyTriangleImage(platform::BinaryWriter& out, const TLegacyTriangle& t) {
    out.i16(t.Value);
    out.u8(t.OrientationClass);
    for (const TVector3& v : t.Vertex) WriteVector(out, v);
}

bool ReadLegacyTriangleImage(platform::BinaryReader& in, TLegacyTriangle& t) {
    platform::BinaryReader r;
    if (!TakeRecord(in, kLegacyTriangleImageSize, r)) return false;
    t.Value = r.i16();
    t.OrientationClass = r.u8();
    for (TVector3& v : t.Vertex) v = ReadVector(r);
    return true;
}

namespace {

// Reads count records of one size into out, all or nothing.
template <typename Record, typename ReadOne>
bool ReadArray(platform::BinaryReader& in, std::int32_t count, std::size_t size, std::vector<Record>& out,
               ReadOne readOne) {
    // Dividing the bytes left avoids the overflow that count times size could give: 100 bytes left
    // at 48 a record allow two, so a count of 3 is refused. A negative count is refused before the
    // cast would make it huge. The test also keeps the reserve below within what the input really
    // holds.
    if (count < 0 || !in.ok() || in.remaining() / size < static_cast<std::size_t>(count)) {
        in.fail();
        return false;
    }
    // Each record is read once into place: no zero-filled array to
    // overwrite afterwards.
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        Record rec;
        // The result is not tested, because the check above has already found room for all
        // records. That holds only while size is the same size readOne takes.
        readOne(in, rec);
        records.push_back(rec);
    }
    // The caller's array is replaced only here, so after a refused count it still has its old
    // content.
    out = std::move(records);
    return true;
}

}  // namespace

// No count is written with the array. The reader has to know it from the element record, where
// WriteElementImage puts it.
void WriteVertexArray(platform::BinaryWriter& out, std::span<const TVertexRecord> vertices) {
    for (const TVertexRecord& v : vertices) WriteVertexImage(out, v);
}

bool ReadVertexArray(platform::BinaryReader& in, std::int32_t count, std::vector<TVertexRecord>& out) {
    return ReadArray(in, count, kVertexImageSize, out, ReadVertexImage);
}

void WriteFaceArray(platform::BinaryWriter& out, std::span<const TFaceRecord> faces) {
    for (const TFaceRecord& f : faces) WriteFaceImage(out, f);
}

bool ReadFaceArray(platform::BinaryReader& in, std::int32_t count, std::vector<TFaceRecord>& out) {
    return ReadArray(in, count, kFaceImageSize, out, ReadFaceImage);
}

void WriteAnimationKeyArray(platform::BinaryWriter& out, std::span<const TAnimationKey> keys) {
    for (const TAnimationKey& k : keys) WriteAnimationKeyImage(out, k);
}

bool ReadAnimationKeyArray(platform::BinaryReader& in, std::int32_t count, std::vector<TAnimationKey>& out) {
    return ReadArray(in, count, kAnimationKeyImageSize, out, ReadAnimationKeyImage);
}

// Writes the code units and a closing zero unit, so two characters take six bytes. The length
// itself is not written.
void WriteWideText(platform::BinaryWriter& out, const std::u16string& text) {
    for (char16_t c : text) out.u16(static_cast<std::uint16_t>(c));
    out.u16(0);
}

// byteLength counts bytes, not characters. The input always moves past all of them, even when a
// zero unit ends the text early, so whatever follows is read from the right place.
bool ReadWideText(platform::BinaryReader& in, std::int32_t byteLength, std::u16string& out) {
    if (byteLength < 0 || !in.ok() || in.remaining() < static_cast<std::size_t>(byteLength)) {
        in.fail();
        return false;
    }
    platform::BinaryReader r = in.sub(static_cast<std::size_t>(byteLength));
    std::u16string text;
    // Only whole units are read: with a byteLength of 7 the loop runs for 0, 2 and 4, and the odd
    // last byte is ignored.
    for (std::int32_t i = 0; i + 1 < byteLength; i += 2) {
        char16_t c = static_cast<char16_t>(r.u16());
        if (c == 0) break;
        text.push_back(c);
    }
    out = std::move(text);
    return true;
}

// ============================================================================
// LOOKUPS
// ============================================================================

int IndexOfElementId(const TModelRecord* model, std::int32_t id) {
    // Id 0 stands for no element and is never searched for. When an id occurs twice, the first
    // element in list order wins; FixElementLinks keeps the same rule.
    if (!model || id == 0) return -1;
    for (const auto& e : *model->Elements)
        if (e->ElementId == id) return e->ListIndex;
    return -1;
}

TElementRecord* FindElementById(const TModelRecord* model, std::int32_t id) {
    return model ? model->Elements->Get(IndexOfElementId(model, id)) : nullptr;
}

// Both names go through the same conversion and lowering before they are compared, and the first
// match in list order is returned. An empty name finds the first element without a name, since a
// missing string also reads as empty.
TElementRecord* FindElementByName(const TModelRecord* model, const std::u16string& name) {
    if (!model) return nullptr;
    std::string wanted = platform::LowerAscii(platform::Utf16ToCp1252(name));
    for (const auto& e : *model->Elements)
        if (platform::LowerAscii(platform::Utf16ToCp1252(GetElementName(e.get()))) == wanted) return e.get();
    return nullptr;
}

// An unknown id and an empty string give the same result, so callers cannot tell them apart. A
// ByteLength of zero counts as empty whatever Text holds.
std::u16string GetModelString(const TModelRecord* model, std::int32_t id) {
    if (!model) return {};
    for (const TStringEntry& s : model->Strings)
        if (s.Id == id) return s.ByteLength == 0 ? std::u16string() : s.Text;
    return {};
}

std::u16string GetElementName(const TElementRecord* element) {
    if (!element) return {};
    return GetModelString(element->Owner, element->NameId);
}

// The property string holds lines of name, tab and value. The search runs on a lowered copy, but
// the value is cut from the original text and so keeps its case: from "Size", tab, "Big" the name
// "size" gives "Big". A missing name gives an empty string.
std::string GetModelProperty(const TModelRecord* model, const std::string& name) {
    std::string text = platform::Utf16ToCp1252(GetModelString(model, model ? model->PropertyStringId : 0));
    std::string lowered = platform::LowerAscii(text);
    std::size_t at = lowered.find(platform::LowerAscii(name) + "\t");
    if (at == std::string::npos) return {};
    std::string rest = text.substr(at);
    // The value ends at the line break; the last line may lack one, and then the value runs to the
    // end of the text.
    std::size_t eol = rest.find("\r\n");
    if (eol != std::string::npos) rest.resize(eol);
    std::size_t tab = rest.find('\t');
    return tab == std::string::npos ? std::string() : rest.substr(tab + 1);
}

std::int32_t GetVertexCount(const TElementRecord* element) { return element ? element->VertexCount() : 0; }

std::vector<TVertexRecord>* GetFrontVertices(TElementRecord* element) {
    return element ? &element->Front() : nullptr;
}

std::vector<TVertexRecord>* GetBackVertices(TElementRecord* element) { return element ? &element->Back() : nullptr; }

// Measures between base positions, not the drawn ones, so an animated pose does not change the
// result.
float VertexDistance(const TVertexRecord& a, const TVertexRecord& b) {
    return VectorLength(SubtractVectors(a.BasePosition, b.BasePosition));
}

// ============================================================================
// GEOMETRY
// ============================================================================

namespace {

// The longest parent chain a model can hold; a longer walk means a loop.
std::size_t ChainLimit(const TElementRecord* element) {
    // An element without an owner has no list to count, so a fixed limit of 1048576 steps bounds
    // its walk instead.
    return element->Owner ? static_cast<std::size_t>(element->Owner->Elements->Count()) + 1 : 1u << 20;
}

// Both ends are tested separately for each point, since one point may move either. A NaN
// coordinate fails every comparison and leaves the box as it is.
void Widen(TVector3& min, TVector3& max, const TVector3& p) {
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
}

}  // namespace

TVector3 GetElementModelPosition(const TElementRecord* element) { return ClampToFloat(GetElementPlace(element).At); }

TVector3 GetElementOrigin(const TElementRecord* element) { return GetElementModelPosition(element); }

// The box is in the element's own space, from its drawn positions, without its place in the model.
// It starts at zero, so it also takes in the element's origin: x values from 2 to 5 give 0 to 5.
void GetElementBounds(const TElementRecord* element, TVector3& min, TVector3& max) {
    min = {};
    max = {};
    if (!element) return;
    for (const TVertexRecord& v : element->Front()) Widen(min, max, v.Position);
}

// The mean of the base positions, not the middle of their box: x values 0, 0 and 3 give 1. An
// empty buffer returns early, as the division would have a zero count.
TVector3 GetElementCentre(const TElementRecord* element) {
    if (!element || element->Front().empty()) return {};
    double x = 0, y = 0, z = 0;
    for (const TVertexRecord& v : element->Front()) {
        x += v.BasePosition.x;
        y += v.BasePosition.y;
        z += v.BasePosition.z;
    }
    // The sums are kept in double, where adding many large floats does not overflow; the mean of
    // finite floats lies between them and fits a float again.
    double n = static_cast<double>(element->Front().size());
    return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

// Averages the Position of each element as stored, which is relative to its parent; the places of
// the ancestors are not added.
TVector3 GetModelCentre(const TModelRecord* model) {
    if (!model || model->Elements->Count() == 0) return {};
    double x = 0, y = 0, z = 0;
    for (const auto& e : *model->Elements) {
        x += e->Position.x;
        y += e->Position.y;
        z += e->Position.z;
    }
    double n = model->Elements->Count();
    return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

void ComputeModelBounds(TModelRecord* model) {
    if (!model) return;
    TVector3 min, max;
    // Each element's place is added up in double, and a corner beyond the
    // float range stops at its edge, so the box of finite elements is
    // finite.
    for (const auto& root : *model->Elements) {
        // Elements with a parent are met through the walk below their root, so starting from them
        // as well would only repeat work.
        if (root->HasParent) continue;
        // Depth first over the tree below the root; an element met twice in
        // one walk (a loop the links should not hold) is not entered again.
        std::unordered_set<const TElementRecord*> seen;
        std::vector<TElementRecord*> stack{root.get()};
        while (!stack.empty()) {
            TElementRecord* element = stack.back();
            stack.pop_back();
            if (!seen.insert(element).second) continue;
            // The place is found by going up the parent chain, so the parent references must be in
            // order before the box is computed.
            const TPlannedVector place = GetElementPlace(element).At;
            // The sum is made in double and then limited: 3e38 plus 2e38 gives 5e38, which becomes
            // the largest float instead of infinity.
            for (const TVertexRecord& v : element->Front()) Widen(min, max, ClampToFloat(place + Planned(v.Position)));
            std::vector<TElementRecord*> children;
            // The seen set guards only elements taken off the stack. This gathering loop needs its
            // own limit, or a sibling chain that loops would grow children without end.
            for (TElementRecord* c = element->FirstChild; c && children.size() < ChainLimit(c); c = c->NextSibling)
                children.push_back(c);
            // Pushed in reverse, so that the first child lies on top of the stack and is visited
            // first.
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    model->BoundsMin = min;
    model->BoundsMax = max;
}

// The target gets copies of its own of both vertex buffers and the faces, so later edits to one
// element do not reach the other. Position, links and modifiers of the target stay as they were.
void CopyElementGeometry(const TElementRecord* source, TElementRecord* target) {
    if (!source || !target || source == target) return;
    target->Buffers[0] = source->Buffers[0];
    target->Buffers[1] = source->Buffers[1];
    target->VertexCapacity = source->VertexCapacity;
    target->Faces = source->Faces;
    target->FaceCapacity = source->FaceCapacity;
}

// ============================================================================
// LINKS
// ============================================================================

std::vector<TElementRecord*> CollectDescendants(TElementRecord* element) {
    std::vector<TElementRecord*> out;
    if (!element) return out;
    // The element itself counts as seen from the start, so a link that loops back to it cannot put
    // it among its own descendants.
    std::unordered_set<const TElementRecord*> seen{element};
    // Pre-order walk: a child, then everything below it, then its next
    // sibling. The stack holds the next element of each chain still open.
    std::vector<TElementRecord*> stack;
    if (element->FirstChild) stack.push_back(element->FirstChild);
    while (!stack.empty()) {
        TElementRecord* e = stack.back();
        stack.pop_back();
        if (!seen.insert(e).second) continue;
        out.push_back(e);
        // The sibling goes on first so that the child comes off first. With children B and C, and
        // D below B, the result is B, D, C.
        if (e->NextSibling) stack.push_back(e->NextSibling);
        if (e->FirstChild) stack.push_back(e->FirstChild);
    }
    return out;
}

// Goes from the child chain to the parent fields, so FirstChild and NextSibling decide who the
// parent is. The step limit ends the walk if the siblings form a loop.
void SetChildrenParent(TElementRecord* element) {
    if (!element) return;
    std::size_t limit = ChainLimit(element);
    std::size_t steps = 0;
    for (TElementRecord* c = element->FirstChild; c && steps < limit; c = c->NextSibling, ++steps) {
        c->Parent = element;
        c->ParentId = element->ElementId;
    }
}

namespace {

// Pointer and id are cleared together. With the id left behind, a saved image would carry the cut
// link and the next FixElementLinks would bring it back.
void CutFirstChild(TElementRecord* e) {
    e->FirstChild = nullptr;
    e->FirstChildId = 0;
}

void CutNextSibling(TElementRecord* e) {
    e->NextSibling = nullptr;
    e->NextSiblingId = 0;
}

}  // namespace

// Rebuilds all links from the stored ids in four steps: resolve ids, leave each element at most
// one incoming link, open the remaining loops, then set the parents. Old child and sibling
// pointers are overwritten before they are read, so only ids and ListIndex values must be right on
// entry.
void FixElementLinks(TModelRecord* model) {
    if (!model) return;
    TElementList& list = *model->Elements;
    const int n = list.Count();

    // References from ids (the first element of an id, as FindElementById
    // finds it, through one table for the whole list); a link that names no
    // element is dropped.
    std::unordered_map<std::int32_t, TElementRecord*> byId;
    // emplace keeps the entry already there, so the first element with an id wins. Id 0 never
    // enters the table, and a link with id 0 therefore resolves to null.
    for (const auto& e : list)
        if (e->ElementId != 0) byId.emplace(e->ElementId, e.get());
    auto find = [&byId](std::int32_t id) {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    };
    for (const auto& e : list) {
        e->FirstChild = find(e->FirstChildId);
        if (!e->FirstChild) e->FirstChildId = 0;
        e->NextSibling = find(e->NextSiblingId);
        if (!e->NextSibling) e->NextSiblingId = 0;
    }

    // Every element may be named by one link at most, and never by its own:
    // in list order the first link to an element wins, the others are cut.
    struct Incoming {
        TElementRecord* from = nullptr;
        bool viaFirstChild = false;
    };
    std::vector<Incoming> incoming(static_cast<std::size_t>(n));
    for (const auto& e : list) {
        if (TElementRecord* t = e->FirstChild) {
            Incoming& in = incoming[static_cast<std::size_t>(t->ListIndex)];
            // If A and B both name C as first child, A, being earlier in the list, keeps it and B
            // loses its link. An element that names the same target as child and as sibling keeps
            // the child link, as that is tested first.
            if (t == e.get() || in.from) CutFirstChild(e.get());
            else in = {e.get(), true};
        }
        if (TElementRecord* t = e->NextSibling) {
            Incoming& in = incoming[static_cast<std::size_t>(t->ListIndex)];
            if (t == e.get() || in.from) CutNextSibling(e.get());
            else in = {e.get(), false};
        }
    }

    // What remains are trees, except for loops that nothing outside enters.
    // Mark what the trees reach; in each loop left over, the member first in
    // list order becomes a root by cutting the link that comes back to it.
    std::vector<char> reached(static_cast<std::size_t>(n), 0);
    // Follows both kinds of link with its own stack, so a very long chain does not deepen the call
    // stack. The reached marks make it end on loops too.
    auto reach = [&](TElementRecord* root) {
        std::vector<TElementRecord*> stack{root};
        while (!stack.empty()) {
            TElementRecord* e = stack.back();
            stack.pop_back();
            if (reached[static_cast<std::size_t>(e->ListIndex)]) continue;
            reached[static_cast<std::size_t>(e->ListIndex)] = 1;
            if (e->FirstChild) stack.push_back(e->FirstChild);
            if (e->NextSibling) stack.push_back(e->NextSibling);
        }
    };
    for (const auto& e : list)
        if (!incoming[static_cast<std::size_t>(e->ListIndex)].from) reach(e.get());
    for (const auto& e : list) {
        // An element left over here lies on a loop or hangs below one. Once a loop is opened,
        // reach marks everything on it and below it, so each loop is handled once.
        if (reached[static_cast<std::size_t>(e->ListIndex)]) continue;
        // Walk back along the unique incoming links until an element repeats:
        // the walk has then gone round the loop once.
        std::vector<TElementRecord*> path;
        std::vector<char> onPath(static_cast<std::size_t>(n), 0);
        TElementRecord* x = e.get();
        // The walk never meets a null: elements without an incoming link were reached above, and
        // whatever links to an unreached element is itself unreached.
        while (!onPath[static_cast<std::size_t>(x->ListIndex)]) {
            onPath[static_cast<std::size_t>(x->ListIndex)] = 1;
            path.push_back(x);
            x = incoming[static_cast<std::size_t>(x->ListIndex)].from;
        }
        // x is on the loop; its members are x and the path elements after it.
        TElementRecord* first = x;
        // Elements before x on the path only hang from the loop and must not be chosen as root.
        // For B to C to B, with A below C, a walk from A gives the path A, C, B and stops at C;
        // only C and B are compared.
        auto it = std::find(path.begin(), path.end(), x);
        for (; it != path.end(); ++it)
            if ((*it)->ListIndex < first->ListIndex) first = *it;
        Incoming& in = incoming[static_cast<std::size_t>(first->ListIndex)];
        // The cut has to hit the kind of link that was recorded, and must come before the entry is
        // cleared, as it still needs from.
        if (in.viaFirstChild) CutFirstChild(in.from);
        else CutNextSibling(in.from);
        in = {};
        reach(first);
    }

    // Parents follow the chains: references are rebuilt from them, so none
    // names an element outside the chain structure.
    for (const auto& e : list) e->Parent = nullptr;
    // A second pass, after all parents are cleared: in a single one, clearing a later element
    // would wipe the parent an earlier element had just given it.
    for (const auto& e : list) SetChildrenParent(e.get());

    // Last, because modifiers can refer to other elements, as skins do to their bones, and should
    // find the finished links when they update.
    for (const auto& e : list)
        if (e->Modifiers) e->Modifiers->Update(kModAfterLoad);
}

}  // namespace vn3d

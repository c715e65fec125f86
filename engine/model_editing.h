#pragma once
// Model editing operations: making elements from triangle lists, deleting,
// linking and unlinking them, moving, scaling and clamping vertices, names
// and strings, animations and keys. Every operation that reshapes an element
// writes both vertex buffers, so the next ApplyModifiers keeps the shape.
//
// A nil model or element makes an operation do nothing; lookups answer -1 or
// nullptr. Structural edits run while no other thread draws the model.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/model_records.h"

namespace vn3d {

// ============================================================================
// Geometry
// ============================================================================

// A new mesh element with a new id, its vertices and faces from the triangle
// list (three vertices per face), appended to the model.
TElementRecord* NewElement(TModelRecord* model, std::span<const TVertexRecord> triangleVertices);
// Replaces the element's vertices and faces: each distinct position becomes
// one vertex, each complete group of three input vertices one face.
void SetElementVertices(TElementRecord* element, std::span<const TVertexRecord> triangleVertices);
// Appends a vertex made from the position (normal MakeVertexNormal, texture
// coordinate and base position the position) to both buffers.
void AddUniqueVertex(TElementRecord* element, const TVertexRecord& vertex);
// Appends a face of the vertices at the three positions.
void AddTriangleFace(TElementRecord* element, const TVertexRecord& a, const TVertexRecord& b, const TVertexRecord& c);
// Index of the first vertex of buffer 1 (the buffer SetElementVertices
// builds in) with exactly that position; -1 when none.
std::int32_t FindVertexByPosition(const TElementRecord* element, const TVector3& position);
void GrowVertexArray(TElementRecord* element);
void GrowFaceArray(TElementRecord* element);
// Base positions moved (or scaled) in both buffers; positions follow.
std::int32_t TranslateElementVertices(TElementRecord* element, float dx, float dy, float dz);
void ScaleElementVertices(TElementRecord* element, float sx, float sy, float sz);
// Base positions clamped into the box; positions follow and normals are
// made from them, in both buffers.
void ClampElementVertices(TModelRecord* model, int elementIndex, const TVector3& boxMin, const TVector3& boxMax);
// Splits each listed element into its pieces: faces that share a vertex,
// or whose vertices lie at most weldThreshold apart (coincident ones
// always), are one piece. An element of one piece stays as it was.
// Otherwise the element keeps its first piece (its id, children and
// modifiers), and each other piece becomes a new element with the
// element's texture, flags, parent, place and turn, copies of its
// modifiers and of its keys in every animation; all of them are named
// after the element with a number. Every vertex and face stays in one of
// the pieces (vertices of no face stay with the first). Answers the number
// of elements added.
int BreakElements(TModelRecord* model, std::span<const int> elementIndices, float weldThreshold);
// Has no effect.
void WeldElements();

// ============================================================================
// Whole figure
// ============================================================================
// Each of these edits the whole figure so that at every key of every
// animation it is the figure it was, edited: element positions and turns,
// the translations and turns of every animation's keys and the playing
// one's changes, both vertex buffers (drawn and base positions, normals),
// and what modifiers keep in model units (skin rest positions and
// envelopes, UVW sizes), so a skinned mesh stays on its bones. Then the
// bounds are recomputed. Each is refused (answers false, nothing changes)
// for a nil model and when any value would not be a finite float.

// Scales the whole model per axis. A negative factor mirrors along its
// axis, and the turns of elements and keys follow (so (-1, 1, -1) is a half
// turn about y); where the factors mirror the figure (an odd number of them
// negative) faces turn their winding and normals follow, so faces keep
// facing out. Normals follow every scale.
bool ScaleModel(TModelRecord* model, float sx, float sy, float sz);
// Turns the whole model about the origin: a point p goes to turn x p (a
// row-major rotation matrix; refused unless it is one). Each element's
// turn, and each key's, becomes the same turn about the turned axes; where
// several angles give that turn, those nearest the old angles turned as a
// vector, so the motion between keys keeps its way round (exactly where the
// turn takes axes to axes and the keys turn about one axis). Faces keep
// their winding.
bool TurnModel(TModelRecord* model, const TMatrix3& turn);
// The turn about the x axis that brings +z up: (x, y, z) -> (x, z, -y).
TMatrix3 ZUpTurn();
// Moves the figure so that the centre of its box (ComputeModelBounds, at
// the current pose) comes to the origin: the positions of the elements that
// hang from none, their keys' translations in every animation and the skin
// rest positions of them move by minus the centre; nothing else changes.
bool CentreModel(TModelRecord* model);
// Moves each listed element's pivot to the centre of its vertices
// (GetElementCentre) while nothing drawn moves: its vertices move by minus
// the centre, its position by the centre turned as the element is (each key
// of it by the centre turned as at that key), and the positions and keys of
// the elements hanging from it by minus the centre in its space. Between
// keys, where the element turns, positions still run straight from key to
// key.
bool CentreElementPivots(TModelRecord* model, std::span<const int> elementIndices);

// ============================================================================
// Structure
// ============================================================================

// Removes the element alone: its siblings stay in their chain, and its
// children take its place there (or become top-level elements when it had
// no parent), each keeping where it is drawn in the model: its position and
// turn, and its keys in every animation, take in the element's place (at
// each key's frame; the child gets a key of its own at each frame where
// only the element had one). Skins that used the element as a bone drop
// it, and a skin's rest position of a child bone moves with the child. The
// elements behind it are renumbered and the links are fixed.
void DeleteElement(TModelRecord* model, int index);
// Makes child the last child of parent, first taking it out of any chain it
// is in, and makes its position relative to the parent (it keeps its place
// in the model); then ApplyModifiers(512). Refused (answers false) for nil
// elements, elements of different models, a link of an element to itself or
// to one of its descendants, and when the position the child would take
// is no finite float (LinkedPosition).
bool LinkElement(TElementRecord* parent, TElementRecord* child);
// The position that keeps child's place in the model under parent (its
// place less the parent's, in double); nothing when that is no finite
// float.
std::optional<TVector3> LinkedPosition(const TElementRecord* parent, const TElementRecord* child);
// Takes child out of parent's chain; its position is left unchanged.
void UnlinkElement(TElementRecord* parent, TElementRecord* child);
// Whether element a is below element b (both by list index).
bool IsElementDescendant(const TModelRecord* model, int a, int b);
// Where the element is drawn in the model: its place inside each of its
// ancestors' places.
TPlace GetElementDrawnPlace(const TElementRecord* element);

// ============================================================================
// Names and strings
// ============================================================================

std::int32_t AddModelString(TModelRecord* model, const std::u16string& text);
void SetElementName(TElementRecord* element, const std::u16string& name);
// Every element's name on its own line (CR LF between lines); an unnamed
// element shows as "Element " and its list index.
std::u16string GetElementNamesText(const TModelRecord* model);
// base + the first number n >= 1 (at least two digits) that occurs nowhere
// in the names text, ignoring case.
std::u16string MakeUniqueElementName(const TModelRecord* model, const std::u16string& base);
// Names the listed elements of the model one after the other, each as
// SetElementName(e, MakeUniqueElementName(model, base)) would at its turn
// (the names given before it count, the elements after it show what they
// show now), in one pass over the names; elements not in the model are
// passed over.
void SetUniqueElementNames(TModelRecord* model, const std::u16string& base, std::span<TElementRecord* const> elements);
void CountStringUses(TModelRecord* model);
// Index in CurrentTextureTable of the first texture of that name (any
// case); -1 when none.
int FindTextureIndexByName(const std::u16string& name);

// ============================================================================
// Animations
// ============================================================================

// A new 30-frame animation whose frame 0 holds every element's pose.
int NewAnimation(TModelRecord* model, const std::string& name);
int AddAnimationKeySlot(TAnimationRecord& animation);
// The element's position and rotation as its key at that frame (replacing
// the key it had there).
void SetAnimationKey(TModelRecord* model, int animation, std::int32_t frame, int elementIndex);
// Stable, ascending by frame.
void SortAnimationKeys(TModelRecord* model, int animation);

// Orders count 58-byte records in place by the unsigned 16-bit value at
// record offset 4, ascending. Records beyond the buffer are not touched.
inline constexpr std::size_t kSortRecordSize = 58;
void SortRecordsByKey(std::span<std::uint8_t> records, std::int32_t count);

}  // namespace vn3d

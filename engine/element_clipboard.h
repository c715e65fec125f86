#pragma once
// The element clipboard block: selected elements of a model with their
// vertices, faces and names, in the engine's private format
// "st_DXFProcCBF". The block is built and parsed here as plain bytes; the
// Qt adapter (engine/qt/clipboard_adapter.h) moves it to and from the
// system clipboard.
//
// Block layout (little-endian):
//   head (12 bytes)        int32 12; int32 1 (format version); int32 number
//                          of elements copied
//   records                int32 9; byte kind; int32 payload size; payload
// Per copied element, in list order: crVertices (when it has vertices),
// crFaces (when it has faces), crElement, crName; then one crEnd.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/model_records.h"

namespace vn3d {

// Record kinds.
inline constexpr std::uint8_t crEnd = 0;
inline constexpr std::uint8_t crElement = 1;
inline constexpr std::uint8_t crName = 3;
inline constexpr std::uint8_t crVertices = 4;
inline constexpr std::uint8_t crFaces = 5;

inline constexpr std::size_t kClipboardHeadSize = 12;
inline constexpr std::size_t kClipboardRecordHeadSize = 9;
inline constexpr std::int32_t kClipboardVersion = 1;

// The clipboard format name; empty until RegisterElementClipboardFormat
// (engine start-up) names it "st_DXFProcCBF".
extern std::string ElementClipboardFormat;
void RegisterElementClipboardFormat();

// The block for the elements whose list index is among the selected ones,
// in list order. The element's texture goes in as its index in
// CurrentTextureTable (-1 for none). Its position and rotation go in as
// where and how it is drawn in the model (its place inside its ancestors'),
// so that the pasted element, which has no parent, is drawn there; copied
// elements that hang from each other paste as separate elements that keep
// their figure.
std::vector<std::uint8_t> BuildElementClipboardBlock(const TModelRecord* model, std::span<const int> selected);

// Adds the block's elements to the model as new elements (new ids, no
// parent or children, no modifiers; names made unique). The whole block is
// checked first: a block that is not version 1, has a record reaching past
// its end, a payload of the wrong size for its kind, no end record or a
// float that is no finite number (an element's place, turn, texture place or
// changes, a vertex) is refused (false) and the model is left as it was. Faces with an index
// outside the pasted vertices are dropped.
bool PasteElementClipboardBlock(TModelRecord* model, std::span<const std::uint8_t> block);

}  // namespace vn3d

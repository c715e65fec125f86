#pragma once
// The DXF reader: turns an ASCII DXF drawing into a new model. It reads only
// what a mesh needs: 3DFACE entities, grouped into one element per layer
// number, and polyface-mesh POLYLINE entities, one element each. Everything
// else in the file is skipped.
//
// The file comes from users, so every line, code and number is checked: a
// line longer than 255 characters is cut, a code that is no integer counts
// as -1, a text that is no number counts as 0, and a face that names a
// vertex the mesh does not have stops that mesh with an error box. The
// reader gives no model for a file that cannot be opened and for one read
// to its end without a single section (a text file, a model of another
// format named .dxf): that is no drawing. Nor does it for a damaged
// drawing: one whose faces or mesh vertices have a coordinate that is no
// finite float (NaN, an infinity, a number past the float range), or whose
// vertices, made relative to their element's centre, would pass the float
// range. A drawing without faces gives a model without elements.
//
// The reader needs no window: what it shows goes through TDxfLoadHooks (the
// main window's load log, its progress dialog with Cancel, the error box).
// dxf_reader_unit.cpp connects it to the main window.

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "engine/model_records.h"

namespace vantor {

class TMainForm;

// What a load shows and asks; every hook may be empty.
struct TDxfLoadHooks {
    // A line for the load log (8-bit text).
    std::function<void(const std::string& line)> Log;
    // The progress dialog: shown with "Loading: " + the file name before the
    // first pair, set to 0..100 while reading, hidden after the last pair.
    std::function<void(const std::u16string& fileName)> ShowProgress;
    std::function<void(int percent)> SetProgress;
    std::function<void()> HideProgress;
    // Called at every check of the reading loops: lets the GUI process its
    // pending events and answers whether the user cancelled.
    std::function<bool()> Cancelled;
    // The error box (error icon, OK button).
    std::function<void(const std::u16string& text)> ErrorBox;
};

// The model of the DXF text read from in (size bytes long; the progress is
// measured against it). fileName names the file in the progress dialog and
// in error boxes. Nil when the text holds no section, unless the load was
// cancelled (a cancelled load gives what it read), and nil for a damaged
// drawing (above), cancelled or not.
vn3d::TModelPtr ReadDxf(std::istream& in, std::uint64_t size, const std::u16string& fileName,
                        const TDxfLoadHooks& hooks);

// Opens the file and reads it; nil (with nothing logged or shown) when it
// cannot be opened for reading, and nil when it holds no section or is damaged.
vn3d::TModelPtr LoadDxfFile(const std::u16string& fileName, const TDxfLoadHooks& hooks);

// The main window's DXF reader (LoadDxfProc): the load log, the progress
// dialog with its Cancel button and the error boxes of the main window.
// The cancel flag is cleared first.
vn3d::TModelPtr LoadDxf(TMainForm& form, const std::u16string& fileName);
// Installs LoadDxf as the main window's DXF reader.
void InitDxfReaderUnit();

// ----------------------------------------------------------------------------
// The conversions of group codes and values (exposed for tests)
// ----------------------------------------------------------------------------

// A group code: blanks around it are dropped; a text that is no 32-bit
// decimal integer gives -1.
std::int32_t DxfCode(std::string_view line);
// A value as a number: every "," counts as the decimal point; blanks around
// it are allowed; a text that is no number, or a number that is no finite
// float (infinities, NaN, past the float range), gives 0.
float DxfNumber(std::string_view value);
// A value as a coordinate: as DxfNumber, except that a number that is no
// finite float stays what it is (NaN, or an infinity of its sign), so the
// drawing that holds it is refused.
float DxfCoordinate(std::string_view value);
// A value as an integer: the number rounded to the nearest integer (halves
// to even); 0 when it lies outside the 32-bit range.
std::int32_t DxfInteger(std::string_view value);

}  // namespace vantor

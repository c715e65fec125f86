#pragma once
// Numbers typed into the editor's dialogs and prompts: always "." as the
// decimal separator, whatever the locale, the error text the editor shows
// for a text that is no number, and the range each numeric field takes.
//
// A field refuses a text with a box of two lines: what is wrong with the
// text ("'abc' is not a valid floating point value", "'0' is out of range")
// and what the field takes, with both ends ("Scale factor X takes a number
// from 0.000001 to 3.40282e+38."). A number beyond what the field's type
// holds ("1e39", "99999999999") is out of range, not "no number".

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QLineEdit;
class QWidget;

namespace vantor {

// A finite float from the text with blanks around it allowed; nothing when
// the text is no number, names no finite one ("inf", "nan") or lies beyond
// the float range ("1e39").
std::optional<float> ParseFloat(const QString& text);
// A 32-bit whole number (optional sign, decimal digits), blanks allowed
// around it.
std::optional<std::int32_t> ParseInteger(const QString& text);
// "'abc' is not a valid floating point value", the message of a failed
// conversion.
QString NotAFloatMessage(const QString& text);
QString NotAnIntegerMessage(const QString& text);
// printf-style formatting with "." ("%0.4f").
QString FormatFloat(const char* format, double value);

// ----------------------------------------------------------------------------
// Field ranges
// ----------------------------------------------------------------------------

// The values a numeric field takes.
struct TNumberRange {
    enum class TKind {
        Any,      // every finite float
        NotZero,  // every finite float but 0
        AtLeast,  // Low and above
        Above,    // above Low
        Between,  // Low to High, both taken
        Beyond,   // Low and above, or -Low and below
    };
    TKind Kind = TKind::Any;
    double Low = 0;
    double High = 0;
    // Whole numbers only (read as integers).
    bool Whole = false;
    // What the box calls a value ("number", "percentage").
    const char* Noun = "number";

    // A float field compares as floats, so "0.000001" typed is the bound
    // itself; a whole-number field compares exactly.
    bool Takes(double value) const;
    // Both ends of what the field takes, the largest value of its type where
    // the range has no top of its own: "a number from 0.000001 to
    // 3.40282e+38", "a whole number from 0 to 255".
    QString Text() const;
};

// The ranges the editor's fields use.
namespace ranges {
inline constexpr TNumberRange kAnyNumber{};
inline constexpr TNumberRange kNotZero{TNumberRange::TKind::NotZero};
inline constexpr TNumberRange kZeroOrMore{TNumberRange::TKind::AtLeast, 0};
// A factor that scales a model or element: 0 would collapse it to a point
// with no way back, and so, after a few scales, would one very near 0. A
// negative one mirrors it as well.
inline constexpr TNumberRange kScaleFactor{TNumberRange::TKind::Beyond, 0.000001};
// A factor that scales the vertices of elements in place: their normals and
// faces stay as they are, so a negative one would turn them inside out.
inline constexpr TNumberRange kElementScaleFactor{TNumberRange::TKind::AtLeast, 0.000001};
// Zoom > Other: a percentage of the normal size.
inline constexpr TNumberRange kZoomPercentage{TNumberRange::TKind::Above, 0.1, 0, false, "percentage"};
inline constexpr TNumberRange kFrameCount{TNumberRange::TKind::AtLeast, 1, 0, true};
// The reference value of an element's alpha test, which compares alpha
// values of 0 to 1.
inline constexpr TNumberRange kAlphaReference{TNumberRange::TKind::Between, 0, 1};
inline constexpr TNumberRange kColourComponent{TNumberRange::TKind::Between, 0, 255, true};
}  // namespace ranges

// A numeric field as its refusal box names it.
struct TNumberField {
    QString Name;
    TNumberRange Range;
};

// The text read as the field's value; nothing when the field refuses it,
// and then *refusal (when given) holds the text of the box.
std::optional<float> ReadFloatField(const TNumberField& field, const QString& text, QString* refusal = nullptr);
std::optional<std::int32_t> ReadIntegerField(const TNumberField& field, const QString& text,
                                             QString* refusal = nullptr);

// The same, with the refusal shown in an error box over owner.
std::optional<float> TakeFloatField(QWidget* owner, const TNumberField& field, const QString& text);
std::optional<std::int32_t> TakeIntegerField(QWidget* owner, const TNumberField& field, const QString& text);

// The error box (error icon, OK button) over owner of an edit refused
// because its result would leave the float range: what was refused
// ("Cannot ..."), then why.
void ShowOutOfRange(QWidget* owner, const QString& refused);

// An edit of a dialog with the field it holds.
struct TFieldEdit {
    QLineEdit* Edit;
    TNumberField Field;
};
// The edits of an x, y, z triple, named prefix + " X", " Y" and " Z"
// ("Scale factor X"), each taking the range.
std::array<TFieldEdit, 3> XyzFieldEdits(QLineEdit* x, QLineEdit* y, QLineEdit* z, const QString& prefix,
                                        const TNumberRange& range);
// The values of the edits, in order (integers as floats for whole-number
// fields). At the first edit that refuses its text: the error box over
// owner, the focus on that edit with its text selected, and nothing; every
// edit keeps what was typed.
std::optional<std::vector<float>> TakeFieldEdits(QWidget* owner, std::span<const TFieldEdit> edits);

}  // namespace vantor

#pragma once
// Numbers typed into the editor's dialogs and prompts: always "." as the
// decimal separator, whatever the locale, and the error text the editor
// shows for a text that is no number.

#include <QString>

#include <cstdint>
#include <optional>

namespace vantor {

// A finite float from the text with blanks around it allowed; nothing when
// the text is no number, names no finite one ("inf", "nan") or lies beyond
// the float range ("1e39").
std::optional<float> ParseFloat(const QString& text);
// A whole number (optional sign, decimal digits), blanks allowed around it.
std::optional<std::int32_t> ParseInteger(const QString& text);
// "'abc' is not a valid floating point value", the message of a failed
// conversion.
QString NotAFloatMessage(const QString& text);
QString NotAnIntegerMessage(const QString& text);
// printf-style formatting with "." ("%0.4f").
QString FormatFloat(const char* format, double value);

}  // namespace vantor

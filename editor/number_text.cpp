#include "editor/number_text.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace vantor {

std::optional<float> ParseFloat(const QString& text) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    // "inf", "nan" and numbers beyond the float range are no float: they
    // would turn a zoom, a scale or a position into something no file or
    // drawing can hold.
    if (!ok || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(v);
}

std::optional<std::int32_t> ParseInteger(const QString& text) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    int v = c.toInt(text.trimmed(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

QString NotAFloatMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

QString NotAnIntegerMessage(const QString& text) { return QStringLiteral("'%1' is not a valid integer value").arg(text); }

QString FormatFloat(const char* format, double value) { return QString::asprintf(format, value); }

}  // namespace vantor

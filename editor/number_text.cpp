#include "editor/number_text.h"

#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

#include "platform/ui_prompts.h"

namespace vantor {

namespace {

// What a typed text reads as: a value the field's type holds, no number at
// all, or a number beyond what the type holds ("1e39" for a float,
// "99999999999" for a whole number), which the box calls out of range.
enum class TReading { Value, NotANumber, OutOfRange };

TReading ReadFloat(const QString& text, float& value) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    // A number too large for a double reads as an infinity that failed;
    // "inf" and "nan" themselves read fine and are no number: they would
    // turn a zoom, a scale or a position into something no file or drawing
    // can hold.
    if (!ok) return std::isinf(v) ? TReading::OutOfRange : TReading::NotANumber;
    if (!std::isfinite(v)) return TReading::NotANumber;
    if (std::fabs(v) > std::numeric_limits<float>::max()) return TReading::OutOfRange;
    value = static_cast<float>(v);
    return TReading::Value;
}

TReading ReadInteger(const QString& text, std::int32_t& value) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const QString trimmed = text.trimmed();
    bool ok = false;
    const int v = c.toInt(trimmed, &ok);
    if (ok) {
        value = static_cast<std::int32_t>(v);
        return TReading::Value;
    }
    // Digits that make a whole number beyond the 32-bit range.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    return digits.match(trimmed).hasMatch() ? TReading::OutOfRange : TReading::NotANumber;
}

}  // namespace

std::optional<float> ParseFloat(const QString& text) {
    float v = 0;
    if (ReadFloat(text, v) != TReading::Value) return std::nullopt;
    return v;
}

std::optional<std::int32_t> ParseInteger(const QString& text) {
    std::int32_t v = 0;
    if (ReadInteger(text, v) != TReading::Value) return std::nullopt;
    return v;
}

QString NotAFloatMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

QString NotAnIntegerMessage(const QString& text) { return QStringLiteral("'%1' is not a valid integer value").arg(text); }

QString FormatFloat(const char* format, double value) { return QString::asprintf(format, value); }

// ============================================================================
// Field ranges
// ============================================================================

namespace {

// The largest values the fields' types hold: a range without an upper
// bound of its own ends there, and the box says so.
constexpr double kLargestFloat = std::numeric_limits<float>::max();
constexpr double kLargestWhole = std::numeric_limits<std::int32_t>::max();

// A bound as the box writes it: "0.1", "0.000001", "255", "2147483647",
// "3.40282e+38".
QString BoundText(double v, bool whole) {
    if (whole) return QString::number(static_cast<qint64>(v));
    if (std::fabs(v) >= 1e7) return QString::number(v, 'g', 6);
    QString s = QString::number(v, 'f', 6);
    while (s.endsWith('0')) s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    return s;
}

QString OutOfRangeMessage(const QString& text) { return QStringLiteral("'%1' is out of range").arg(text); }

// The box's text: what is wrong with the text, then what the field takes.
QString Refusal(const QString& wrong, const TNumberField& field) {
    return wrong + QLatin1Char('\r') + field.Name + QStringLiteral(" takes ") + field.Range.Text() +
           QLatin1Char('.');
}

void ShowRefusal(QWidget* owner, const QString& refusal) {
    platform::Prompts().MessageDlg(owner, refusal, platform::PromptIcon::Error, platform::PromptButtons::Ok);
}

}  // namespace

bool TNumberRange::Takes(double value) const {
    const double low = Whole ? Low : static_cast<float>(Low);
    const double high = Whole ? High : static_cast<float>(High);
    switch (Kind) {
        case TKind::Any: return true;
        case TKind::NotZero: return value != 0;
        case TKind::AtLeast: return value >= low;
        case TKind::Above: return value > low;
        case TKind::Between: return value >= low && value <= high;
        case TKind::Beyond: return value >= low || value <= -low;
    }
    return false;
}

QString TNumberRange::Text() const {
    const QString noun = (Whole ? QStringLiteral("whole ") : QString()) + QString::fromLatin1(Noun);
    // Every text names both ends, the top of the type's range included, so
    // that a number refused for being too large reads as such.
    const QString top = BoundText(Whole ? kLargestWhole : kLargestFloat, Whole);
    const QString bottom = BoundText(Whole ? -kLargestWhole - 1 : -kLargestFloat, Whole);
    const QString low = BoundText(Low, Whole);
    switch (Kind) {
        case TKind::Any: return QStringLiteral("a %1 from %2 to %3").arg(noun, bottom, top);
        case TKind::NotZero: return QStringLiteral("a %1 from %2 to %3 other than 0").arg(noun, bottom, top);
        case TKind::AtLeast: return QStringLiteral("a %1 from %2 to %3").arg(noun, low, top);
        case TKind::Above: return QStringLiteral("a %1 above %2, up to %3").arg(noun, low, top);
        case TKind::Between: return QStringLiteral("a %1 from %2 to %3").arg(noun, low, BoundText(High, Whole));
        case TKind::Beyond:
            return QStringLiteral("a %1 from %2 to %3, or from %4 to %5")
                .arg(noun, low, top, bottom, BoundText(-Low, Whole));
    }
    return noun;
}

namespace {

// The refusal of a text that read as wrong.
QString WrongReading(TReading reading, const QString& text, const TNumberField& field) {
    const QString wrong = reading == TReading::OutOfRange ? OutOfRangeMessage(text)
                          : field.Range.Whole         ? NotAnIntegerMessage(text)
                                                      : NotAFloatMessage(text);
    return Refusal(wrong, field);
}

}  // namespace

std::optional<float> ReadFloatField(const TNumberField& field, const QString& text, QString* refusal) {
    if (field.Range.Whole) {
        std::optional<std::int32_t> v = ReadIntegerField(field, text, refusal);
        if (!v) return std::nullopt;
        return static_cast<float>(*v);
    }
    float v = 0;
    TReading reading = ReadFloat(text, v);
    if (reading == TReading::Value && !field.Range.Takes(v)) reading = TReading::OutOfRange;
    if (reading != TReading::Value) {
        if (refusal) *refusal = WrongReading(reading, text, field);
        return std::nullopt;
    }
    return v;
}

std::optional<std::int32_t> ReadIntegerField(const TNumberField& field, const QString& text, QString* refusal) {
    std::int32_t v = 0;
    TReading reading = ReadInteger(text, v);
    if (reading == TReading::Value && !field.Range.Takes(v)) reading = TReading::OutOfRange;
    if (reading != TReading::Value) {
        if (refusal) *refusal = WrongReading(reading, text, field);
        return std::nullopt;
    }
    return v;
}

void ShowOutOfRange(QWidget* owner, const QString& refused) {
    ShowRefusal(owner, refused + QStringLiteral(": some coordinates would lie beyond the float range (about 3.4e38). "
                                                "Nothing was changed."));
}

std::optional<float> TakeFloatField(QWidget* owner, const TNumberField& field, const QString& text) {
    QString refusal;
    std::optional<float> v = ReadFloatField(field, text, &refusal);
    if (!v) ShowRefusal(owner, refusal);
    return v;
}

std::optional<std::int32_t> TakeIntegerField(QWidget* owner, const TNumberField& field, const QString& text) {
    QString refusal;
    std::optional<std::int32_t> v = ReadIntegerField(field, text, &refusal);
    if (!v) ShowRefusal(owner, refusal);
    return v;
}

std::array<TFieldEdit, 3> XyzFieldEdits(QLineEdit* x, QLineEdit* y, QLineEdit* z, const QString& prefix,
                                        const TNumberRange& range) {
    return {TFieldEdit{x, {prefix + QStringLiteral(" X"), range}},
            TFieldEdit{y, {prefix + QStringLiteral(" Y"), range}},
            TFieldEdit{z, {prefix + QStringLiteral(" Z"), range}}};
}

std::optional<std::vector<float>> TakeFieldEdits(QWidget* owner, std::span<const TFieldEdit> edits) {
    std::vector<float> values;
    values.reserve(edits.size());
    for (const TFieldEdit& e : edits) {
        QString refusal;
        const std::optional<float> v = ReadFloatField(e.Field, e.Edit->text(), &refusal);
        if (!v) {
            ShowRefusal(owner, refusal);
            // The field to mend next, ready to be typed over.
            e.Edit->setFocus();
            e.Edit->selectAll();
            return std::nullopt;
        }
        values.push_back(*v);
    }
    return values;
}

}  // namespace vantor

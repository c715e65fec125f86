#include "editor/number_text.h"

#include <QLineEdit>
#include <QLocale>

#include <cmath>
#include <limits>

#include "platform/ui_prompts.h"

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

// ============================================================================
// Field ranges
// ============================================================================

namespace {

// A bound as the box writes it: "0.1", "0.000001", "255".
QString BoundText(double v) {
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

bool TNumberRange::Takes(float value) const {
    const float low = static_cast<float>(Low);
    switch (Kind) {
        case TKind::Any: return true;
        case TKind::NotZero: return value != 0;
        case TKind::AtLeast: return value >= low;
        case TKind::Above: return value > low;
        case TKind::Between: return value >= low && value <= static_cast<float>(High);
        case TKind::Beyond: return value >= low || value <= -low;
    }
    return false;
}

QString TNumberRange::Text() const {
    const QString noun = (Whole ? QStringLiteral("whole ") : QString()) + QString::fromLatin1(Noun);
    switch (Kind) {
        case TKind::Any: return QStringLiteral("any ") + noun;
        case TKind::NotZero: return QStringLiteral("any %1 other than 0").arg(noun);
        case TKind::AtLeast: return QStringLiteral("a %1 of %2 or more").arg(noun, BoundText(Low));
        case TKind::Above: return QStringLiteral("a %1 above %2").arg(noun, BoundText(Low));
        case TKind::Between: return QStringLiteral("a %1 from %2 to %3").arg(noun, BoundText(Low), BoundText(High));
        case TKind::Beyond:
            return QStringLiteral("a %1 of %2 or more, or of %3 or less").arg(noun, BoundText(Low), BoundText(-Low));
    }
    return noun;
}

std::optional<float> ReadFloatField(const TNumberField& field, const QString& text, QString* refusal) {
    if (field.Range.Whole) {
        std::optional<std::int32_t> v = ReadIntegerField(field, text, refusal);
        if (!v) return std::nullopt;
        return static_cast<float>(*v);
    }
    const std::optional<float> v = ParseFloat(text);
    if (!v) {
        if (refusal) *refusal = Refusal(NotAFloatMessage(text), field);
        return std::nullopt;
    }
    if (!field.Range.Takes(*v)) {
        if (refusal) *refusal = Refusal(OutOfRangeMessage(text), field);
        return std::nullopt;
    }
    return v;
}

std::optional<std::int32_t> ReadIntegerField(const TNumberField& field, const QString& text, QString* refusal) {
    const std::optional<std::int32_t> v = ParseInteger(text);
    if (!v) {
        if (refusal) *refusal = Refusal(NotAnIntegerMessage(text), field);
        return std::nullopt;
    }
    if (!field.Range.Takes(static_cast<float>(*v))) {
        if (refusal) *refusal = Refusal(OutOfRangeMessage(text), field);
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

/*
 * Keeps named values in QSettings and converts between its Unicode strings and the callers'
 * Windows-1252 bytes. The constructor enters the sub-key's group once, so later names are looked
 * up inside it. Writes may stay in memory until QSettings syncs, which Flush forces.
 */
#include "platform/settings.h"

#include <QSettings>
#include <QString>

#include "platform/text.h"

namespace platform {

namespace {

// QSettings separates groups with '/', so "Windows\Main" becomes "Windows/Main".
QString Key(std::string_view name) {
    QString key = QString::fromStdString(Cp1252ToUtf8(name));
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key;
}

}  // namespace

Settings::Settings(std::string_view subKey)
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Marrowick"), QStringLiteral("Zarvo"))) {
    if (!subKey.empty()) settings_->beginGroup(Key(subKey));
}

Settings::~Settings() = default;

bool Settings::Contains(std::string_view name) const { return settings_->contains(Key(name)); }

std::optional<std::string> Settings::ReadString(std::string_view name) const {
    QVariant v = settings_->value(Key(name));
    if (!v.isValid()) return std::nullopt;
    return Utf8ToCp1252(v.toString().toStdString());
}

std::optional<std::int32_t> Settings::ReadInteger(std::string_view name) const {
    QVariant v = settings_->value(Key(name));
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    // Goes through text because a number read back from the file may arrive as a string. " 7 "
    // gives 7, while 2147483648 parses as 64-bit and is then refused as out of range.
    qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(n);
}

void Settings::WriteString(std::string_view name, std::string_view value) {
    settings_->setValue(Key(name), QString::fromStdString(Cp1252ToUtf8(value)));
}

void Settings::WriteInteger(std::string_view name, std::int32_t value) {
    settings_->setValue(Key(name), value);
}

void Settings::Remove(std::string_view name) { settings_->remove(Key(name)); }

void Settings::Flush() { settings_->sync(); }

void Settings::UseFolder(const std::filesystem::path& folder) {
    QString path = QString::fromStdString(folder.string());
    // setPath does not touch QSettings objects that are already open.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

}  // namespace platform

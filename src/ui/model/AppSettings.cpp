#include "ui/model/AppSettings.h"

#include "ui/model/Text.h"

#include <QSettings>

namespace didid {

AppSettings::AppSettings() : settings_(std::make_unique<QSettings>(QStringLiteral("Didid"), QStringLiteral("Didid"))) {}

AppSettings::AppSettings(const QString& file) : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

AppSettings::~AppSettings() = default;

std::optional<std::string> AppSettings::string(std::string_view k) const {
    auto v = settings_->value(qText(k));
    if (!v.isValid() || v.typeId() == QMetaType::QStringList) return std::nullopt;
    if (v.typeId() != QMetaType::QString && !v.canConvert<QString>()) return std::nullopt;
    return v.toString().toStdString();
}

std::optional<int64_t> AppSettings::integer(std::string_view k) const {
    auto v = settings_->value(qText(k));
    bool ok = false;
    auto n = v.toLongLong(&ok);
    if (!v.isValid() || !ok) return std::nullopt;
    return n;
}

bool AppSettings::boolean(std::string_view k, bool absent) const {
    auto v = settings_->value(qText(k));
    if (!v.isValid()) return absent;
    if (v.typeId() == QMetaType::QString) return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
    return v.toBool();
}

std::optional<std::vector<std::string>> AppSettings::stringList(std::string_view k) const {
    auto v = settings_->value(qText(k));
    if (!v.isValid()) return std::nullopt;
    // An empty list reads back as an empty text from the INI form.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) return std::vector<std::string>{};
    if (v.typeId() != QMetaType::QStringList && v.typeId() != QMetaType::QString) return std::nullopt;
    return text::toStdVector(v.toStringList());
}

void AppSettings::set(std::string_view k, const QVariant& value) { settings_->setValue(qText(k), value); }

void AppSettings::setStringList(std::string_view k, const std::vector<std::string>& value) {
    settings_->setValue(qText(k), text::toQStringList(value));
}

void AppSettings::remove(std::string_view k) { settings_->remove(qText(k)); }

void AppSettings::sync() { settings_->sync(); }

} // namespace didid

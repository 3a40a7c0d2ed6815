#pragma once

// The user defaults of the application, kept in a settings file (`~/.config/Didid/` by
// default, or a given file in tests). Main thread only: the values are read once as the
// store is made and kept here; each change is saved on a thread of the store's own, as Qt
// writes a settings file (and probes its folder) on the thread that owns it.

#include "core/paths/UserDefaults.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppSettings final : public UserDefaults {
public:
    // The standard store of the user.
    AppSettings();
    // A store in the given file (INI form).
    explicit AppSettings(const QString& file);
    // Saves what is still waiting.
    ~AppSettings() override;

    std::optional<std::string> string(std::string_view key) const override;
    std::optional<int64_t> integer(std::string_view key) const;
    // `absent` while the key is unset.
    bool boolean(std::string_view key, bool absent = false) const;
    std::optional<std::vector<std::string>> stringList(std::string_view key) const;
    void set(std::string_view key, const QVariant& value);
    void setString(std::string_view key, const std::string& value) { set(key, QString::fromStdString(value)); }
    void setStringList(std::string_view key, const std::vector<std::string>& value);
    void remove(std::string_view key);
    // Returns once every change made so far is in the file (the quit calls it).
    void sync();

    class Saver;

private:
    QVariant value(std::string_view key) const;

    QVariantMap values_;
    std::unique_ptr<Saver> saver_;
};

} // namespace didid

#pragma once

// The settings page: its nine sections in the list (App, the open workspace's, More), the
// section shown, and the one-shot request through which other parts of the window open the
// page on a section (taken when the page is made and whenever it changes, then cleared).
// Main thread only.

#include "ui/model/KeyedListModel.h"
#include "ui/app/AppBound.h"
#include "ui/model/PageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <vector>

namespace didid {

class AppModel;

struct SettingsSectionInfo {
    const char* id;
    const char* title;
    const char* symbol;
};

// The sections in their own order.
const std::vector<SettingsSectionInfo>& settingsSections();
// The section of a raw value (exact, case-sensitive), or none.
const SettingsSectionInfo* settingsSection(std::string_view id);

// One line of the section list: a group's header or a section's row.
struct SettingsListRow {
    QString key;
    bool header = false;
    QString section; // rows only
    QString title;
    QString symbol;
    bool selected = false;
    bool operator==(const SettingsListRow&) const = default;
};

// The list for the section shown, with the workspace group only while one is open.
std::vector<SettingsListRow> settingsListRows(const std::optional<std::string>& workspaceName,
                                              const std::string& section);

class SettingsPageModel : public AppBound<PageModel> {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // {key, header, section, title, symbol, selected}, by key.
    Q_PROPERTY(KeyedListBase* rows READ rowsModel CONSTANT)
    Q_PROPERTY(QString section READ section NOTIFY sectionChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY sectionChanged)

public:
    explicit SettingsPageModel(QObject* parent = nullptr);
    SettingsPageModel(AppModel* model, QObject* parent = nullptr);

    KeyedListBase* rowsModel() const { return rows_; }
    const std::vector<SettingsListRow>& rows() const { return rows_->items(); }
    QString section() const { return QString::fromLatin1(section_); }
    QString sectionTitle() const;

    // Shows a section; an unknown one changes nothing.
    Q_INVOKABLE void choose(const QString& section);

Q_SIGNALS:
    void sectionChanged();

private:
    // What a constructor given a model does with it.
    void start() override;
    void takeRequest();
    void rebuild();

    const char* section_ = "general";
    KeyedListModel<SettingsListRow>* rows_;
};

} // namespace didid

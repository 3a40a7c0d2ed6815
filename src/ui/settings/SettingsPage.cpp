/*
 * Holds the table of settings sections and turns it into the grouped list the page shows, with the
 * current section marked. A section changes through choose(), called by the view or by
 * takeRequest() on behalf of another part of the window. Both the list and the title are derived
 * from section_, so it is set first, the rows are rebuilt next and the signal comes last. A change
 * of the open workspace rebuilds the rows too, without altering the section.
 */
#include "ui/settings/SettingsPage.h"

#include "ui/app/AppModel.h"

namespace didid {

const std::vector<SettingsSectionInfo>& settingsSections() {
    static const std::vector<SettingsSectionInfo> all = {
        {"general", "General", "slider.horizontal.3"},
        {"agents", "Agents", "cpu"},
        {"apps", "Apps", "square.on.square"},
        {"company", "Workspace", "building.2"},
        {"repositories", "Repositories", "arrow.triangle.branch"},
        {"departments", "Departments", "person.2"},
        {"mobile", "Mobile", "iphone"},
        {"notifications", "Notifications", "bell"},
        {"advanced", "Advanced", "wrench"},
    };
    return all;
}

// Compares the characters, not the pointers. The result points into a static table and stays valid
// for the whole run.
const SettingsSectionInfo* settingsSection(std::string_view id) {
    for (const auto& s : settingsSections())
        if (id == s.id) return &s;
    return nullptr;
}

// With a workspace open the list has 12 lines, three headers and nine sections; without one it has
// 8, as the workspace header and its three sections are left out. If the current section is one of
// those three, no row is selected.
std::vector<SettingsListRow> settingsListRows(const std::optional<std::string>& workspaceName,
                                              const std::string& section) {
    std::vector<SettingsListRow> out;
    // Header keys start with "group." to stay distinct from the section ids that serve as row
    // keys.
    auto group = [&](const QString& key, const QString& title, std::initializer_list<const char*> ids) {
        out.push_back({key, true, {}, title, {}, false});
        for (const char* id : ids) {
            // The result is used without a check, so each id listed below must be in
            // settingsSections(). A new section has to be added in both places to show up.
            const auto* s = settingsSection(id);
            out.push_back({QString::fromLatin1(s->id), false, QString::fromLatin1(s->id), QString::fromLatin1(s->title),
                           QString::fromLatin1(s->symbol), section == s->id});
        }
    };
    group(QStringLiteral("group.app"), QStringLiteral("App"), {"general", "agents", "apps", "notifications", "mobile"});
    if (workspaceName)
        group(QStringLiteral("group.workspace"), QString::fromStdString(*workspaceName),
              {"company", "repositories", "departments"});
    group(QStringLiteral("group.more"), QStringLiteral("More"), {"advanced"});
    return out;
}

namespace {

KeyedListModel<SettingsListRow>* settingsRowList(QObject* owner) {
    return new KeyedListModel<SettingsListRow>(
        [](const SettingsListRow& r) { return r.key; },
        {{"key", [](const SettingsListRow& r) { return QVariant(r.key); }},
         {"header", [](const SettingsListRow& r) { return QVariant(r.header); }},
         {"section", [](const SettingsListRow& r) { return QVariant(r.section); }},
         {"title", [](const SettingsListRow& r) { return QVariant(r.title); }},
         {"symbol", [](const SettingsListRow& r) { return QVariant(r.symbol); }},
         {"selected", [](const SettingsListRow& r) { return QVariant(r.selected); }}},
        owner);
}

} // namespace

SettingsPageModel::SettingsPageModel(QObject* parent) : AppBound(nullptr, nullptr, parent), rows_(settingsRowList(this)) {}

SettingsPageModel::SettingsPageModel(AppModel* model, QObject* parent)
    : AppBound(model, officeOf(model), parent), rows_(settingsRowList(this)) {
    start();
}

void SettingsPageModel::start() {
    if (model_) {
        connect(model_, &AppModel::settingsRequestChanged, this, &SettingsPageModel::takeRequest);
        model_->onSnap(snap_part::company, this, [this] { rebuild(); });
    }
    // A request made before this model existed sends no signal to it, so it is fetched here. The
    // rebuild that follows is still needed, since choose() does nothing for a missing request or
    // the section already shown.
    takeRequest();
    rebuild();
}

QString SettingsPageModel::sectionTitle() const {
    const auto* s = settingsSection(section_);
    return s ? QString::fromLatin1(s->title) : QString();
}

void SettingsPageModel::choose(const QString& section) {
    const auto* s = settingsSection(section.toStdString());
    if (!s || std::string_view(s->id) == section_) return;
    // Points at the table's own string and not at the argument, whose converted copy is gone after
    // the call.
    section_ = s->id;
    // The rows come before the signal, so a handler of sectionChanged finds the new row selected.
    rebuild();
    Q_EMIT sectionChanged();
}

void SettingsPageModel::takeRequest() {
    if (!model_ || !model_->settingsRequest()) return;
    // Copied before the request is cleared, and cleared before the section is shown. Should
    // clearing signal a change, the nested call finds no request and returns.
    std::string request = *model_->settingsRequest();
    model_->setSettingsRequest(std::nullopt);
    choose(QString::fromStdString(request));
}

void SettingsPageModel::rebuild() {
    std::optional<std::string> name;
    if (model_ && model_->snap().company) name = model_->snap().company->name;
    rows_->setItems(settingsListRows(name, section_));
}

} // namespace didid

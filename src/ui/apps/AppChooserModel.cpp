/*
 * Keeps the chooser's chips in step with two inputs, the centre's active connections and the
 * caller's selection; a change to either runs rebuild(). User edits go through change(), which
 * stores the new selection and then reports it with edited, while a selection set from outside
 * raises selectionChanged alone.
 */
#include "ui/apps/AppChooserModel.h"

namespace didid {

AppChooserModel::AppChooserModel(QObject* parent) : QObject(parent) {
    using Role = KeyedListModel<AppChoice>::Role;
    chips_ = std::make_unique<KeyedListModel<AppChoice>>(
        [](const AppChoice& c) { return QString::fromStdString(c.slug); },
        std::vector<Role>{Role{"slug", [](const AppChoice& c) { return QVariant(QString::fromStdString(c.slug)); }},
                          Role{"name", [](const AppChoice& c) { return QVariant(QString::fromStdString(c.name)); }},
                          Role{"logoURL",
                               [](const AppChoice& c) { return QVariant(QString::fromStdString(c.logoURL)); }},
                          Role{"chosen", [](const AppChoice& c) { return QVariant(c.chosen); }}});
}

// Cut here, while chips_ still exists, because the base class would drop the connection only after
// the members are gone.
AppChooserModel::~AppChooserModel() { QObject::disconnect(watching_); }

void AppChooserModel::setApps(AppsCenter* apps) {
    if (apps == apps_) return;
    QObject::disconnect(watching_);
    apps_ = apps;
    if (apps_) watching_ = QObject::connect(apps_.data(), &AppsCenter::stateChanged, this, &AppChooserModel::rebuild);
    rebuild();
    Q_EMIT appsChanged();
}

void AppChooserModel::setSelection(const QStringList& selection) {
    // Order counts in this comparison. It also stops the loop when a caller writes the edited
    // selection straight back.
    if (selection == selection_) return;
    selection_ = selection;
    rebuild();
    Q_EMIT selectionChanged();
}

QString AppChooserModel::addLabel() const {
    return anyActive_ ? QStringLiteral("Connect another") : QStringLiteral("Connect an app");
}

// Removal takes out every duplicate of the slug; an added slug goes to the end.
QStringList AppChooserModel::toggled(const QStringList& selection, const QString& slug) {
    QStringList next = selection;
    if (next.contains(slug))
        next.removeAll(slug);
    else
        next.append(slug);
    return next;
}

void AppChooserModel::toggle(const QString& slug) {
    if (slug.isEmpty()) return;
    change(toggled(selection_, slug));
}

void AppChooserModel::addConnected(const QString& slug) {
    if (slug.isEmpty() || selection_.contains(slug)) return;
    change(selection_ + QStringList{slug});
}

void AppChooserModel::change(QStringList next) {
    // The selection and chips are already updated when edited is emitted, so a listener reads the
    // new state.
    setSelection(next);
    Q_EMIT edited(selection_);
}

void AppChooserModel::rebuild() {
    std::vector<AppChoice> rows;
    if (apps_)
        for (const auto& c : apps_->active())
            rows.push_back({c.id, c.name, c.logoURL.value_or(""), selection_.contains(QString::fromStdString(c.id))});
    bool any = !rows.empty();
    chips_->setItems(std::move(rows));
    // The signal serves the label, which depends only on there being any active connection. Going
    // from one to three chips emits nothing; going from none to one does.
    if (any != anyActive_) {
        anyActive_ = any;
        Q_EMIT chipsChanged();
    }
}

} // namespace didid

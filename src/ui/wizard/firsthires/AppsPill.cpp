/*
 * Turns the active app connections and a set of chosen ids into what the pill shows. The model
 * keeps only its two inputs; chips, logos, count and tooltip are recomputed on every read, and one
 * changed signal covers them all. A click does not alter the model: toggled() hands back a new
 * selection, which takes effect once it is passed to setSelection().
 */
#include "ui/wizard/firsthires/AppsPill.h"

namespace didid {

AppsPillFace appsPillFace(const std::vector<AppsPillApp>& active, const std::set<std::string>& selection) {
    AppsPillFace face;
    std::vector<const AppsPillApp*> chosen;
    // Walking the connections rather than the selection gives logos and names the connections'
    // order. The pointers stay valid because active outlives them.
    for (const auto& app : active)
        if (selection.contains(app.id)) chosen.push_back(&app);
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (i < 3) face.logos.push_back(*chosen[i]);
        if (i > 0) face.tooltip += ", ";
        face.tooltip += chosen[i]->name;
    }
    // Five chosen apps give three logos, "+2" and all five names in the tooltip; exactly three
    // leave the count empty.
    if (chosen.size() > 3) face.more = "+" + std::to_string(chosen.size() - 3);
    if (chosen.empty()) face.tooltip = "Give them apps, like Gmail or Slack";
    return face;
}

std::set<std::string> appsToggled(std::set<std::string> selection, const std::string& id) {
    // erase() returns how many ids it removed, so 0 means the id was absent and has to be added.
    if (!selection.erase(id)) selection.insert(id);
    return selection;
}

namespace {

QVariantMap appEntry(const AppsPillApp& app) {
    return {{"id", QString::fromStdString(app.id)},
            {"name", QString::fromStdString(app.name)},
            {"logoUrl", QString::fromStdString(app.logoUrl)}};
}

} // namespace

void AppsPillModel::setActive(const QVariantList& active) {
    if (active == active_) return;
    active_ = active;
    Q_EMIT changed();
}

void AppsPillModel::setSelection(const QStringList& selection) {
    if (selection == selection_) return;
    selection_ = selection;
    Q_EMIT changed();
}

std::vector<AppsPillApp> AppsPillModel::apps() const {
    std::vector<AppsPillApp> out;
    for (const auto& entry : active_) {
        auto m = entry.toMap();
        out.push_back({m.value("id").toString().toStdString(), m.value("name").toString().toStdString(),
                       m.value("logoUrl").toString().toStdString()});
    }
    return out;
}

std::set<std::string> AppsPillModel::chosen() const {
    std::set<std::string> out;
    for (const auto& id : selection_) out.insert(id.toStdString());
    return out;
}

QVariantList AppsPillModel::chips() const {
    QVariantList out;
    auto set = chosen();
    for (const auto& app : apps()) {
        auto m = appEntry(app);
        m.insert("chosen", set.contains(app.id));
        out.append(m);
    }
    return out;
}

QVariantList AppsPillModel::logos() const {
    QVariantList out;
    for (const auto& app : face().logos) out.append(appEntry(app));
    return out;
}

QString AppsPillModel::more() const { return QString::fromStdString(face().more); }

QString AppsPillModel::tooltip() const { return QString::fromStdString(face().tooltip); }

// Passing through a std::set returns the ids sorted and without duplicates, whatever order the
// selection had.
QStringList AppsPillModel::toggled(const QString& id) const {
    QStringList out;
    for (const auto& app : appsToggled(chosen(), id.toStdString())) out << QString::fromStdString(app);
    return out;
}

} // namespace didid

/*
 * Presents the draft's hires to QML as a keyed list of rows and carries the user's edits back.
 * Changes to the draft go through edit(), which takes a fresh copy from the binding, applies a
 * firstHires function or a small lambda, writes the copy back if it differs and calls refresh().
 * refresh() replaces the snapshot shown_ and rebuilds the rows from it; the getters for titles,
 * names and counts read that snapshot, so a change made to the draft elsewhere appears in them
 * only after refresh(). The open add row, drop target and teams flag are view state and never
 * enter the draft.
 */
#include "ui/wizard/firsthires/FirstHiresModel.h"

#include "ui/wizard/firsthires/BrainPill.h"
#include "ui/hirecard/HireCard.h"
#include "ui/model/Text.h"

namespace didid {

namespace {

KeyedListModel<FirstHireListRow>* firstHireRowList(QObject* parent) {
    using R = FirstHireListRow;
    using Role = KeyedListModel<R>::Role;
    // The key identifies a row across rebuilds, so it has to be unique in the list. The model id
    // goes out as "modelId" because "model" already names the row object inside a QML delegate.
    auto* list = new KeyedListModel<R>([](const R& r) { return r.key; },
                                       std::vector<Role>{
                                           {"key", [](const R& r) { return QVariant(r.key); }},
                                           {"kind", [](const R& r) { return QVariant(r.kind); }},
                                           {"depth", [](const R& r) { return QVariant(r.depth); }},
                                           {"hireId", [](const R& r) { return QVariant(r.hireId); }},
                                           {"leaderId", [](const R& r) { return QVariant(r.leaderId); }},
                                           {"name", [](const R& r) { return QVariant(r.name); }},
                                           {"seatName", [](const R& r) { return QVariant(r.seatName); }},
                                           {"title", [](const R& r) { return QVariant(r.title); }},
                                           {"owns", [](const R& r) { return QVariant(r.owns); }},
                                           {"hue", [](const R& r) { return QVariant(r.hue); }},
                                           {"manager", [](const R& r) { return QVariant(r.manager); }},
                                           {"leaderName", [](const R& r) { return QVariant(r.leaderName); }},
                                           {"department", [](const R& r) { return QVariant(r.department); }},
                                           {"modelId", [](const R& r) { return QVariant(r.model); }},
                                           {"effort", [](const R& r) { return QVariant(r.effort); }},
                                           {"fast", [](const R& r) { return QVariant(r.fast); }},
                                           {"apps", [](const R& r) { return QVariant(r.apps); }},
                                           {"removeTip", [](const R& r) { return QVariant(r.removeTip); }},
                                       },
                                       parent);
    list->setRolesFollowItems(true);
    return list;
}

} // namespace

FirstHiresModel::FirstHiresModel(Binding draft, QObject* parent)
    : QObject(parent), draft_(std::move(draft)), rows_(firstHireRowList(this)) {
    // Fills the snapshot and the rows before anyone can read them; a signal sent from here has no
    // listener yet.
    refresh();
}

void FirstHiresModel::refresh() {
    auto next = draft_.get();
    // Compared before the move, which gives up the contents of next.
    bool changed = next != shown_;
    shown_ = std::move(next);
    std::vector<FirstHireListRow> out;
    for (const auto& row : firstHires::rows(shown_)) {
        FirstHireListRow r;
        r.key = qText(row.key);
        r.depth = row.depth;
        switch (row.kind) {
        case FirstHireRow::Kind::chief:
            r.kind = QStringLiteral("chief");
            r.name = qText(shown_.cosName);
            r.model = qText(shown_.cosModel);
            r.effort = qText(shown_.cosEffort);
            r.fast = shown_.cosFast;
            r.apps = text::toQStringList(shown_.cosApps);
            break;
        case FirstHireRow::Kind::person:
            r.kind = QStringLiteral("person");
            // The rows come from the same snapshot, so each person row carries an id that find()
            // can resolve.
            if (const auto* hire = firstHires::find(shown_, *row.id)) {
                r.hireId = qText(hire->id);
                r.name = qText(hire->name);
                r.seatName = qText(hire->seat.name);
                r.title = qText(hire->seat.title);
                r.owns = qText(hire->seat.owns);
                r.hue = hire->department.hue;
                r.manager = hire->isManager();
                r.model = qText(hire->model);
                r.effort = qText(hire->effort);
                r.fast = hire->fast;
                r.apps = text::toQStringList(hire->apps);
                r.removeTip = removeTip(hire->name);
            }
            break;
        case FirstHireRow::Kind::add:
            r.kind = QStringLiteral("add");
            // An empty leader id stands for the chief's level, matching what add() accepts in
            // return.
            r.leaderId = qText(row.id.value_or(""));
            r.leaderName = qText(firstHires::leaderName(shown_, row.id));
            r.department = qText(firstHires::department(shown_, row.id).value_or(""));
            break;
        }
        out.push_back(std::move(r));
    }
    rows_->setItems(std::move(out));
    // Sent last, so handlers already see the new snapshot and rows. The rows are rebuilt even when
    // the draft is the same, but then no signal follows.
    if (changed) Q_EMIT draftChanged();
}

// The deduced return type means this definition must stay above its callers. The callable has to
// return a value, which is why edits with nothing to report return true.
template <class Edit> auto FirstHiresModel::edit(Edit&& change) {
    auto draft = draft_.get();
    auto before = draft;
    auto result = change(draft);
    if (draft != before) draft_.set(std::move(draft));
    // Reads the draft back through the binding instead of reusing the local copy, so the view
    // shows what the binding holds after the write.
    refresh();
    return result;
}

void FirstHiresModel::setAdding(const QString& key) {
    if (key == adding_) return;
    adding_ = key;
    Q_EMIT addingChanged();
}

void FirstHiresModel::setDropTarget(const QString& key) {
    if (key == dropTarget_) return;
    dropTarget_ = key;
    Q_EMIT dropTargetChanged();
}

void FirstHiresModel::setTeamsOpen(bool open) {
    if (open == teamsOpen_) return;
    teamsOpen_ = open;
    Q_EMIT teamsOpenChanged();
}

QString FirstHiresModel::chiefName() const { return qText(shown_.cosName); }

QString FirstHiresModel::everyoneModel() const { return qText(firstHires::everyoneModel(shown_).value_or("")); }

QString FirstHiresModel::teamSource() const { return qText(shown_.teamSource.value_or("")); }

// One line per hire in list order, the id, ">" and the manager's id: a at the top with b below
// gives "a>" then "b>a". The text changes when people are added, removed or moved, but not when
// they are renamed or change model.
QString FirstHiresModel::structure() const {
    QStringList parts;
    for (const auto& hire : shown_.hires)
        parts << qText(hire.id) + QLatin1Char('>') + qText(hire.reportsTo.value_or(""));
    return parts.join(QLatin1Char('\n'));
}

QString FirstHiresModel::titleLead() const {
    // The suggestion is worked out again on each call, including the look for a .git entry on
    // disk, so a changed purpose can turn "Suggested" into "Your team" with the same people.
    const bool suggested = shown_.teamSource && *shown_.teamSource == firstHires::suggestion(shown_).team.id;
    return suggested ? QStringLiteral("Suggested") : QStringLiteral("Your team");
}

QString FirstHiresModel::presetName() const {
    const auto* preset = TeamPreset::named(shown_.teamSource);
    // A preset without seats yields no name, the same as no preset at all.
    return preset && !preset->seats.empty() ? qText(preset->name) : QString();
}

// The extra one is the chief, who is not in the hires list: two hires make a headcount of 3.
int FirstHiresModel::headcount() const { return static_cast<int>(shown_.hires.size()) + 1; }

QString FirstHiresModel::countText(int headcount) {
    return QStringLiteral("%1 %2").arg(headcount).arg(headcount == 1 ? QStringLiteral("person")
                                                                     : QStringLiteral("people"));
}

QString FirstHiresModel::subtitle() const {
    if (shown_.teamSource) {
        auto suggestion = firstHires::suggestion(shown_);
        // The suggested team is explained by the reason it was suggested, any other known preset
        // by its summary. A source that names no preset falls through to the general invitation.
        if (*shown_.teamSource == suggestion.team.id) return qText(suggestion.reason);
        if (const auto* preset = TeamPreset::named(shown_.teamSource)) return qText(preset->summary);
    }
    return QStringLiteral("Add the people you want on day one.");
}

QString FirstHiresModel::everyoneLabel() const {
    auto shared = firstHires::everyoneModel(shown_);
    // No shared model means at least one hire differs from the chief.
    if (!shared) return QStringLiteral("Mixed models");
    return QStringLiteral("Everyone on ") + qText(ModelChoice::displayName(*shared));
}

QVariantList FirstHiresModel::everyoneChoices() const {
    QVariantList out;
    for (const auto& choice : ModelChoice::all())
        if (choice.current)
            out.append(QVariantMap{{"modelId", qText(choice.id)},
                                   {"text", qText(choice.name + "  \u00B7  " + choice.note)}});
    return out;
}

QString FirstHiresModel::removeTip(const std::string& name) {
    auto first = hireCard::firstWord(name);
    // A name with no first word gives "Don't hire them", so the tip still reads as a sentence.
    return QStringLiteral("Don't hire ") + (first.empty() ? QStringLiteral("them") : qText(first));
}

void FirstHiresModel::seed() {
    edit([](CompanyDraft& d) {
        firstHires::seed(d);
        return true;
    });
}

// Reads the binding, not the snapshot, so the answer fits the draft as it stands even before the
// next refresh().
TeamPreset::Suggestion FirstHiresModel::suggestion() const { return firstHires::suggestion(draft_.get()); }

QString FirstHiresModel::suggestedId() const { return qText(suggestion().team.id); }

QString FirstHiresModel::suggestedReason() const { return qText(suggestion().reason); }

bool FirstHiresModel::use(const QString& presetId) {
    const auto* preset = TeamPreset::named(presetId.toStdString());
    // An unknown preset id leaves the present team untouched.
    if (!preset) return false;
    use(*preset);
    return true;
}

void FirstHiresModel::use(const TeamPreset& preset) {
    edit([&](CompanyDraft& d) {
        firstHires::use(d, preset);
        return true;
    });
}

QString FirstHiresModel::add(int roleIndex, const QString& leaderId) {
    const auto& roles = TeamPreset::roles();
    // AddRowSearch::roleAt() answers -1 outside its results; that and any index past the catalogue
    // end here with an empty id and no edit.
    if (roleIndex < 0 || roleIndex >= static_cast<int>(roles.size())) return {};
    return add(roles[static_cast<size_t>(roleIndex)], leaderId);
}

QString FirstHiresModel::add(const TeamPreset::Role& role, const QString& leaderId) {
    return edit([&](CompanyDraft& d) { return qText(firstHires::add(d, role, text::nonEmpty(leaderId))); });
}

bool FirstHiresModel::remove(const QString& id) {
    return edit([&](CompanyDraft& d) { return firstHires::remove(d, id.toStdString()); });
}

bool FirstHiresModel::reparent(const QString& id, const QString& targetId) {
    return edit(
        [&](CompanyDraft& d) { return firstHires::reparent(d, id.toStdString(), text::nonEmpty(targetId)); });
}

bool FirstHiresModel::rename(const QString& id, const QString& name) {
    return edit([&](CompanyDraft& d) { return firstHires::rename(d, id.toStdString(), name.toStdString()); });
}

void FirstHiresModel::setChiefName(const QString& name) {
    edit([&](CompanyDraft& d) {
        d.cosName = name.toStdString();
        return true;
    });
}

QString FirstHiresModel::leaderName(const QString& leaderId) const {
    return qText(firstHires::leaderName(shown_, text::nonEmpty(leaderId)));
}

QString FirstHiresModel::department(const QString& leaderId) const {
    return qText(firstHires::department(shown_, text::nonEmpty(leaderId)).value_or(""));
}

void FirstHiresModel::setEveryone(const QString& model) {
    edit([&](CompanyDraft& d) {
        firstHires::setEveryone(d, model.toStdString());
        return true;
    });
}

// Shared by the four per-person setters below. The key is a row key: "chief" selects the chief's
// fields in the draft, anything else is looked up as a hire's id, and an unknown one returns false
// without a change.
template <class Change> bool FirstHiresModel::editPerson(const QString& key, Change&& change) {
    return edit([&](CompanyDraft& d) {
        auto apply = [&](std::string& model, std::string& effort, bool& fast, std::set<std::string>& apps) {
            // Filled by position, so the order must follow the members of Choice: model, effort,
            // fast. The change works on copies, which leaves the old values in place for the
            // comparison that decides the result.
            brain::Choice c{model, effort, fast};
            auto set = apps;
            change(c, set);
            bool changed = c.model != model || c.effort != effort || c.fast != fast || set != apps;
            model = c.model;
            effort = c.effort;
            fast = c.fast;
            apps = set;
            return changed;
        };
        if (key == QLatin1String("chief")) return apply(d.cosModel, d.cosEffort, d.cosFast, d.cosApps);
        for (auto& hire : d.hires)
            if (hire.id == key.toStdString()) return apply(hire.model, hire.effort, hire.fast, hire.apps);
        return false;
    });
}

bool FirstHiresModel::chooseModel(const QString& key, const QString& model) {
    return editPerson(key, [&](brain::Choice& c, std::set<std::string>&) {
        // May also clear the effort and fast mode, when the new model does not offer them.
        c = brain::chooseModel(c, model.toStdString());
    });
}

bool FirstHiresModel::chooseEffort(const QString& key, const QString& effort) {
    // Stored as given, without a check against the model; brain::resolved() settles which level
    // applies when it is displayed.
    return editPerson(key, [&](brain::Choice& c, std::set<std::string>&) { c.effort = effort.toStdString(); });
}

bool FirstHiresModel::setFast(const QString& key, bool on) {
    return editPerson(key, [&](brain::Choice& c, std::set<std::string>&) { c.fast = on; });
}

bool FirstHiresModel::setApps(const QString& key, const QStringList& apps) {
    return editPerson(key, [&](brain::Choice&, std::set<std::string>& set) {
        // The list replaces the whole set, which suits AppsPillModel::toggled() returning a
        // complete selection. Repeated ids collapse into one.
        set.clear();
        for (const auto& app : apps) set.insert(app.toStdString());
    });
}

void FirstHiresModel::enterDrop(const QString& key) { setDropTarget(key); }

void FirstHiresModel::leaveDrop(const QString& key) {
    // Only the row that is still the target may clear it. If the pointer enters B before A reports
    // its leave, the late leave of A must not wipe out B.
    if (dropTarget_ == key) setDropTarget({});
}

bool FirstHiresModel::dropOn(const QString& key, const QString& payload) {
    if (payload.isEmpty() || payload == key) return false;
    // A person row's key is already the hire's id, but "chief" is no hire, so it becomes the empty
    // id that stands for the top level.
    reparent(payload, key == QLatin1String("chief") ? QString() : key);
    return true;
}

} // namespace didid

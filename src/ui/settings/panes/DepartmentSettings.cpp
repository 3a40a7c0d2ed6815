/*
 * Presents the open workspace's departments and people for editing and sends the edits to the
 * office service. Data flows one way: a snapshot change runs rebuild(), which fills four lists,
 * and an edit is a write to the service that doesn't touch the lists itself. The edits compare
 * with the snapshot first and skip a write that would change nothing, except a new colour, which
 * is random. Writes carry a key made of the row's id and the part being changed. Changing a head
 * or moving a person can take two service calls, whose order matters.
 */
#include "ui/settings/panes/DepartmentSettings.h"

#include "agent/office/OfficeService.h"
#include "ui/app/AppModel.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"

#include <QColor>
#include <QHash>
#include <QRandomGenerator>

namespace didid {

namespace {

// Rows are matched by department id, so a rename changes a row and doesn't replace it. The quoted
// names are the roles the QML delegates read.
KeyedListModel<DepartmentSettingsItem>* departmentSettingsList(QObject* parent) {
    using Item = DepartmentSettingsItem;
    std::vector<KeyedListModel<Item>::Role> roles = {
        {"departmentId", [](const Item& i) { return QVariant(i.id); }},
        {"name", [](const Item& i) { return QVariant(i.name); }},
        {"purpose", [](const Item& i) { return QVariant(i.purpose); }},
        {"icon", [](const Item& i) { return QVariant(i.icon); }},
        {"color", [](const Item& i) { return QVariant(i.color); }},
        {"headId", [](const Item& i) { return QVariant(i.headId); }},
        {"headName", [](const Item& i) { return QVariant(i.headName); }},
        {"members", [](const Item& i) { return QVariant(i.members); }},
        {"deleteTitle", [](const Item& i) { return QVariant(i.deleteTitle); }},
        {"deleteMessage", [](const Item& i) { return QVariant(i.deleteMessage); }},
        {"busy", [](const Item& i) { return QVariant(i.busy); }},
    };
    return new KeyedListModel<Item>([](const Item& i) { return i.id; }, std::move(roles), parent);
}

KeyedListModel<MemberSettingsItem>* memberSettingsList(QObject* parent) {
    using Item = MemberSettingsItem;
    std::vector<KeyedListModel<Item>::Role> roles = {
        {"employeeId", [](const Item& i) { return QVariant(i.id); }},
        {"name", [](const Item& i) { return QVariant(i.name); }},
        {"title", [](const Item& i) { return QVariant(i.title); }},
        {"avatar", [](const Item& i) { return QVariant(i.avatar); }},
        {"departmentId", [](const Item& i) { return QVariant(i.departmentId); }},
        {"departmentName", [](const Item& i) { return QVariant(i.departmentName); }},
        {"busy", [](const Item& i) { return QVariant(i.busy); }},
    };
    return new KeyedListModel<Item>([](const Item& i) { return i.id; }, std::move(roles), parent);
}

// Serves both choosers, of a head and of a department, as each needs no more than an id and a
// name.
KeyedListModel<DepartmentPaneChoice>* settingsChoiceList(QObject* parent) {
    using Item = DepartmentPaneChoice;
    std::vector<KeyedListModel<Item>::Role> roles = {
        {"choiceId", [](const Item& i) { return QVariant(i.id); }},
        {"name", [](const Item& i) { return QVariant(i.name); }},
    };
    return new KeyedListModel<Item>([](const Item& i) { return i.id; }, std::move(roles), parent);
}

// Takes the hue as turns of the colour circle and wraps it: 1.25 becomes 0.25 and -0.25 becomes
// 0.75. The cap keeps the result below a full turn, so 0.99999 becomes 0.9999. The colour is
// returned as "#rrggbb" text.
QString departmentDot(double hue) {
    double h = hue - std::floor(hue);
    return QColor::fromHsvF(float(std::min(h, 0.9999)), 0.55f, 0.88f).name();
}

} // namespace

// Zero takes the plural: "0 people", "1 person", "2 people".
QString peopleCount(size_t n) {
    return QString::number(qulonglong(n)) + (n == 1 ? QStringLiteral(" person") : QStringLiteral(" people"));
}

// For one member it reads "1 person will be left without a department."
QString departmentDeleteMessage(size_t members) {
    if (members == 0) return QStringLiteral("No one is in this department.");
    return peopleCount(members) + QStringLiteral(" will be left without a department.");
}

// Also the list of permitted values: setIcon() ignores a name that is not in it. create() uses
// "folder", so that entry has to stay.
const QStringList& departmentIcons() {
    static const QStringList icons{QStringLiteral("folder"),       QStringLiteral("hammer"),
                                   QStringLiteral("paintpalette"), QStringLiteral("megaphone"),
                                   QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("magnifyingglass"),
                                   QStringLiteral("lifepreserver"), QStringLiteral("doc.text"),
                                   QStringLiteral("cpu"),          QStringLiteral("building.2")};
    return icons;
}

DepartmentsSettingsModel::DepartmentsSettingsModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent), departments_(departmentSettingsList(this)), people_(memberSettingsList(this)),
      headChoices_(settingsChoiceList(this)), departmentChoices_(settingsChoiceList(this)) {}

// The four lists must exist before start(), whose rebuild fills them.
DepartmentsSettingsModel::DepartmentsSettingsModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent), departments_(departmentSettingsList(this)),
      people_(memberSettingsList(this)), headChoices_(settingsChoiceList(this)),
      departmentChoices_(settingsChoiceList(this)) {
    start();
}

void DepartmentsSettingsModel::start() {
    // These three parts are the ones the rows are drawn from: head names and member counts join
    // people with departments, so a change in either affects both lists.
    if (model_)
        model_->onSnap(snap_part::company | snap_part::departments | snap_part::people, this, [this] { rebuild(); });
    rebuild();
}

bool DepartmentsSettingsModel::hasCompany() const { return model_ && model_->snap().company; }

// Gives null without a model or for an id the snapshot doesn't have. Callers use the pointer right
// away and hand copied values to the writes, which run later.
const Department* DepartmentsSettingsModel::stored(const QString& id) const {
    return model_ ? model_->snap().department(id.toStdString()) : nullptr;
}

// An empty id, an unknown one and a missing workspace all give the same words.
QString DepartmentsSettingsModel::headName(const QString& employeeId) const {
    const Employee* e = hasCompany() && !employeeId.isEmpty() ? model_->snap().employee(employeeId.toStdString()) : nullptr;
    return e ? QString::fromStdString(e->name) : QStringLiteral("No head");
}

// From 0 up to but not including 1, the range a stored hue needs for one full turn of colours.
double DepartmentsSettingsModel::randomHue() const { return QRandomGenerator::global()->generateDouble(); }

QString DepartmentsSettingsModel::hueColor(double hue) const { return departmentDot(hue); }

void DepartmentsSettingsModel::rebuild() {
    std::vector<DepartmentSettingsItem> rows;
    std::vector<MemberSettingsItem> members;
    std::vector<DepartmentPaneChoice> heads, departments;
    if (hasCompany()) {
        const CompanySnapshot& snap = model_->snap();
        // Names are collected in a first pass because a department refers to its head, and a
        // person to a department, by id. An id without an entry falls back to "No head" or "No
        // department" below.
        QHash<QString, QString> employeeNames, departmentNames;
        for (const auto& e : snap.employees) {
            // Everyone can be chosen as a head, including people of other departments; setHead()
            // then moves them over.
            heads.push_back({QString::fromStdString(e.id), QString::fromStdString(e.name)});
            employeeNames.insert(heads.back().id, heads.back().name);
        }
        for (const auto& d : snap.departments) {
            departments.push_back({QString::fromStdString(d.id), QString::fromStdString(d.name)});
            departmentNames.insert(departments.back().id, departments.back().name);
        }
        for (const auto& d : snap.departments) {
            size_t n = 0;
            // Compares an optional with an id, so a person without a department is counted
            // nowhere.
            for (const auto& e : snap.employees)
                if (e.departmentId == d.id) ++n;
            DepartmentSettingsItem item;
            item.id = QString::fromStdString(d.id);
            item.name = QString::fromStdString(d.name);
            item.purpose = QString::fromStdString(d.purpose);
            item.icon = QString::fromStdString(d.icon);
            item.color = departmentDot(d.hue);
            item.headId = QString::fromStdString(d.headEmployeeId.value_or(""));
            item.headName = employeeNames.value(item.headId, QStringLiteral("No head"));
            item.members = peopleCount(n);
            item.deleteTitle = QStringLiteral("Delete ") + item.name + QStringLiteral("?");
            item.deleteMessage = departmentDeleteMessage(n);
            item.busy = rowBusy(item.id);
            rows.push_back(std::move(item));
        }
        for (const auto& e : snap.employees) {
            MemberSettingsItem item;
            item.id = QString::fromStdString(e.id);
            item.name = QString::fromStdString(e.name);
            item.title = QString::fromStdString(e.title);
            item.avatar = avatarMap(e.avatar);
            item.departmentId = QString::fromStdString(e.departmentId.value_or(""));
            item.departmentName = departmentNames.value(item.departmentId, QStringLiteral("No department"));
            item.busy = rowBusy(item.id);
            members.push_back(std::move(item));
        }
    }
    // Reached without a workspace too, where the empty vectors clear whatever the lists held. The
    // signal follows once all four lists agree with each other.
    departments_->setItems(std::move(rows));
    people_->setItems(std::move(members));
    headChoices_->setItems(std::move(heads));
    departmentChoices_->setItems(std::move(departments));
    Q_EMIT changed();
}

void DepartmentsSettingsModel::create(const QString& name, const QString& purpose, double hue, const QString& headId) {
    // The flag stops a second click from creating the department twice while the first request is
    // under way.
    if (!hasCompany() || creating_) return;
    const std::string trimmed = name.trimmed().toStdString();
    if (trimmed.empty()) return;
    creating_ = true;
    Q_EMIT changed();
    // The workspace id is copied now, so the department goes to the workspace that was open when
    // the CEO asked, even if another is open when the write runs.
    actOnService(
        [company = model_->snap().company->id, trimmed, p = purpose.trimmed().toStdString(), hue,
         head = text::nonEmpty(headId)](OfficeService& s) {
            s.createDepartment(company, trimmed, "folder", hue, head, p, Caller::human());
        },
        {},
        [this](bool ok) {
            // Lowered after a failure as well, so the CEO can try again, and before created() goes
            // out, so a handler already finds the form free.
            creating_ = false;
            Q_EMIT changed();
            Q_EMIT created(ok);
        });
}

// The shared path of the edits to a single field. The edit callback sees the stored department,
// fills in its one field and returns false when there is nothing to write. It runs before this
// method returns, so it may capture by reference; the write gets its own copy of the change.
// Renaming department "d1" uses the key "d1/name".
void DepartmentsSettingsModel::change(const QString& departmentId, const char* field,
                                      const std::function<bool(const Department&, DepartmentChange&)>& edit) {
    const Department* d = stored(departmentId);
    if (!d) return;
    DepartmentChange change;
    if (!edit(*d, change)) return;
    write(departmentId + QLatin1Char('/') + QLatin1String(field),
          [id = d->id, change](OfficeService& s) { s.updateDepartment(id, change); });
}

void DepartmentsSettingsModel::rename(const QString& departmentId, const QString& name) {
    const std::string next = name.trimmed().toStdString();
    change(departmentId, "name", [&](const Department& d, DepartmentChange& c) {
        // A blank name is dropped without a message and the stored one stays. The comparison comes
        // after trimming, so added spaces alone cause no write.
        if (next.empty() || next == d.name) return false;
        c.name = next;
        return true;
    });
}

void DepartmentsSettingsModel::setPurpose(const QString& departmentId, const QString& purpose) {
    const std::string next = purpose.trimmed().toStdString();
    change(departmentId, "purpose", [&](const Department& d, DepartmentChange& c) {
        // Unlike a name, a purpose may be emptied.
        if (next == d.purpose) return false;
        c.purpose = next;
        return true;
    });
}

void DepartmentsSettingsModel::setIcon(const QString& departmentId, const QString& icon) {
    if (!departmentIcons().contains(icon)) return;
    change(departmentId, "icon", [&](const Department& d, DepartmentChange& c) {
        if (icon.toStdString() == d.icon) return false;
        c.icon = icon.toStdString();
        return true;
    });
}

void DepartmentsSettingsModel::newColour(const QString& departmentId) {
    // Drawn once, outside the callback, and written without a comparison.
    const double hue = randomHue();
    change(departmentId, "hue", [&](const Department&, DepartmentChange& c) {
        c.hue = hue;
        return true;
    });
}

// Makes sure the head also belongs to the department. If "a" heads "d1" and "b" from "d2" is
// chosen, "b" becomes head and then joins "d1"; if "b" is already in "d1", the head alone is
// written.
void DepartmentsSettingsModel::setHead(const QString& departmentId, const QString& employeeId) {
    const Department* d = stored(departmentId);
    if (!d) return;
    const auto head = text::nonEmpty(employeeId);
    const Employee* person = head ? model_->snap().employee(head) : nullptr;
    // False when the head is being cleared, since there is no person then. A true value therefore
    // implies a head, which the write relies on when it unwraps the id.
    const bool joins = person && person->departmentId != d->id;
    // The same head chosen again still goes on if that person is outside the department, and then
    // just the joining is written.
    if (head == d->headEmployeeId && !joins) return;
    // The two writes stand alone: a failed head change still lets the head join.
    write(departmentId + QStringLiteral("/head"), [id = d->id, head, headChanged = head != d->headEmployeeId, joins](OfficeService& s) {
        std::exception_ptr first;
        if (headChanged) {
            try {
                DepartmentChange change;
                change.headEmployeeId = head;
                s.updateDepartment(id, change);
            } catch (...) {
                // Kept and thrown again after the join, so that the caller still learns of the
                // failure. If the join throws as well, its own exception is the one reported.
                first = std::current_exception();
            }
        }
        if (joins) s.assignDepartment(Caller::human(), *head, id);
        if (first) std::rethrow_exception(first);
    });
}

void DepartmentsSettingsModel::remove(const QString& departmentId) {
    if (!stored(departmentId)) return;
    write(departmentId + QStringLiteral("/delete"),
          [id = departmentId.toStdString()](OfficeService& s) { s.deleteDepartment(id); });
}

// Also takes the person out of the headship of the department they leave. Leaving without a new
// department goes the same way.
void DepartmentsSettingsModel::assign(const QString& employeeId, const QString& departmentId) {
    if (!model_) return;
    const Employee* e = model_->snap().employee(employeeId.toStdString());
    if (!e) return;
    const auto next = text::nonEmpty(departmentId);
    if (next == e->departmentId) return;
    const Department* old = model_->snap().department(e->departmentId);
    // Looks at the department being left and no other; heading a different one is not affected by
    // the move.
    const bool wasHead = old && old->headEmployeeId == e->id;
    // Inside the write, "old" is an id copied from the snapshot, and it is empty unless this
    // person was the head there.
    write(employeeId + QStringLiteral("/department"), [id = e->id, next, old = wasHead ? std::optional<std::string>(old->id) : std::nullopt](
                          OfficeService& s) {
        // The move comes first: if it throws, the old department keeps its head.
        s.assignDepartment(Caller::human(), id, next);
        if (!old) return;
        DepartmentChange change;
        // An explicit empty value asks for no head, whereas a field left unset, as in the other
        // edits, means no change to it.
        change.headEmployeeId = std::optional<std::string>();
        s.updateDepartment(*old, change);
    });
}

} // namespace didid

/*
 * Puts the workspace draft held by the flow in front of QML. Getters read that draft afresh, many
 * through the companyWizard rule functions, so nothing derived is cached here. Setters copy the
 * draft, change a field and give the copy to write(), which passes it to the flow; each change the
 * flow signals goes out as draftChanged, and QML reads the values again. Moves between steps are
 * checked against the same rules before they reach the flow. The apps key flag is the one input
 * kept outside the draft.
 */
#include "ui/wizard/company/CompanyWizardModel.h"

#include "ui/app/AppModel.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"
#include "ui/services/PageServices.h"
#include "ui/services/AppsCenter.h"
#include "ui/wizard/company/CompanyWizardRules.h"
#include "ui/design/ThemeVariant.h"
#include "ui/model/QtValues.h"
#include "ui/shared/FolderFacts.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace didid {

namespace cw = companyWizard;

// With no model, start() returns at once and the getters answer from the empty draft.
CompanyWizardModel::CompanyWizardModel(QObject* parent) : CompanyWizardModel(nullptr, parent) {}

CompanyWizardModel::CompanyWizardModel(AppModel* model, QObject* parent)
    : AppBound(model, parent), anchor_(MainAnchor::make(this)) {
    // The outline gets no draft of its own: it reads and writes through these two functions, so
    // its edits pass the same checks as the text fields. It must exist before start(), whose
    // change handler uses team_.
    team_ = new FirstHiresModel({[this] { return draft(); }, [this](CompanyDraft d) { write(d); }}, this);
    start();
}

// The result callback in choosePath() captures this and is tied to the anchor, so the anchor is
// cleared as the wizard goes.
CompanyWizardModel::~CompanyWizardModel() { anchor_->clear(); }

void CompanyWizardModel::start() {
    if (!model_) return;
    connect(&model_->companyFlow(), &CompanyFlow::changed, this, [this] {
        // The outline is refreshed before the signal, so whoever handles draftChanged finds it
        // already in line with the new draft.
        team_->refresh();
        Q_EMIT draftChanged();
    });
    connect(&model_->companyFlow(), &CompanyFlow::committingChanged, this, &CompanyWizardModel::committingChanged);
    auto& apps = model_->pages().apps();
    auto keyState = [this, &apps] { setAppsKeyOk(apps.keyState() == AppsCenter::KeyState::ok); };
    connect(&apps, &AppsCenter::keyChanged, this, keyState);
    // The signal tells only of later changes; without this first call, a key accepted before the
    // wizard was made would leave appsKeyOk_ false.
    keyState();
}

CompanyFlow* CompanyWizardModel::flow() const { return model_ ? &model_->companyFlow() : nullptr; }

const CompanyDraft& CompanyWizardModel::draft() const {
    // The static empty draft gives the returned reference something to point to while no wizard is
    // open, so the getters need no null checks.
    static const CompanyDraft closed;
    auto* f = flow();
    return f && f->draft() ? *f->draft() : closed;
}

// The comparison also ends the round trip with QML: a field that writes back the value it was just
// given never reaches set().
void CompanyWizardModel::write(const CompanyDraft& d) {
    auto* f = flow();
    // A late edit from a step that is going away must not open the wizard again.
    if (!f || !f->draft() || *f->draft() == d) return;
    f->set(d);
}

bool CompanyWizardModel::open() const { return flow() && flow()->draft().has_value(); }
bool CompanyWizardModel::editing() const { return draft().editingId.has_value(); }

QString CompanyWizardModel::name() const { return qText(draft().name); }
void CompanyWizardModel::setName(const QString& v) {
    // auto drops the reference, so d is a copy. The setters rely on this: write() compares the
    // copy with the flow's draft to see whether anything changed.
    auto d = draft();
    d.name = v.toStdString();
    write(d);
}

QString CompanyWizardModel::mission() const { return qText(draft().mission); }
void CompanyWizardModel::setMission(const QString& v) {
    auto d = draft();
    d.mission = v.toStdString();
    write(d);
}

QString CompanyWizardModel::cosName() const { return qText(draft().cosName); }
void CompanyWizardModel::setCosName(const QString& v) {
    auto d = draft();
    d.cosName = v.toStdString();
    write(d);
}

QString CompanyWizardModel::projectName() const { return qText(draft().projectName); }
void CompanyWizardModel::setProjectName(const QString& v) {
    auto d = draft();
    d.projectName = v.toStdString();
    write(d);
}

QString CompanyWizardModel::projectPath() const { return qText(draft().projectPath.value_or("")); }

QVariantMap CompanyWizardModel::theme() const { return themeToVariant(draft().theme); }
void CompanyWizardModel::setTheme(const QVariantMap& v) {
    auto d = draft();
    d.theme = themeFromVariant(v);
    write(d);
}

int CompanyWizardModel::step() const { return int(draft().step); }
int CompanyWizardModel::stepKey() const { return cw::stepKey(draft()); }
bool CompanyWizardModel::forward() const { return draft().forward; }
double CompanyWizardModel::progress() const { return cw::progress(draft()); }
QString CompanyWizardModel::title() const { return qText(cw::title(draft())); }
QString CompanyWizardModel::subtitle() const { return qText(cw::subtitle(draft(), appsKeyOk_)); }
QString CompanyWizardModel::primaryTitle() const { return qText(cw::primaryTitle(draft())); }
bool CompanyWizardModel::primaryEnabled() const { return cw::primaryEnabled(draft()); }
bool CompanyWizardModel::wide() const { return cw::wide(draft()); }
bool CompanyWizardModel::hasBack() const { return cw::previous(draft()).has_value(); }
bool CompanyWizardModel::committing() const { return flow() && flow()->committing(); }

QString CompanyWizardModel::chiefAvatarName() const {
    auto d = draft();
    return d.cosName.empty() ? QStringLiteral("Chief") : qText(d.cosName);
}

void CompanyWizardModel::setAppsKeyOk(bool ok) {
    if (ok == appsKeyOk_) return;
    appsKeyOk_ = ok;
    Q_EMIT appsKeyOkChanged();
    // subtitle() depends on the key as well as on the draft but notifies through draftChanged, so
    // that signal has to follow here too.
    Q_EMIT draftChanged();
}

QString CompanyWizardModel::sidebarTitle() const { return qText(cw::sidebarTitle(draft())); }

QStringList CompanyWizardModel::steps() const {
    QStringList out;
    for (const auto& s : cw::sidebarSteps(draft())) out << qText(s);
    return out;
}

int CompanyWizardModel::current() const { return cw::position(draft()); }

// One flag per row, in the order of steps(), since both follow the draft's step list; QML can use
// the same index for both.
QVariantList CompanyWizardModel::jumpable() const {
    auto d = draft();
    QVariantList out;
    for (int i = 0; i < cw::count(d); ++i) out << cw::canJump(d, i);
    return out;
}

QString CompanyWizardModel::summaryName() const { return qText(cw::summaryName(draft())); }
QString CompanyWizardModel::projectTitle() const { return qText(cw::projectTitle(draft())); }
// The home folder is looked up here and passed in, so the rule itself depends on nothing but its
// arguments.
QString CompanyWizardModel::folderLine() const { return qText(cw::folderLine(draft(), QDir::homePath().toStdString())); }
int CompanyWizardModel::hireTotal() const { return int(draft().hires.size()); }
QString CompanyWizardModel::hireCount() const { return qText(cw::hireCount(draft())); }
QString CompanyWizardModel::hireDepartments() const { return qText(cw::hireDepartments(draft())); }

QVariantList CompanyWizardModel::hireFaces() const {
    QVariantList out;
    auto d = draft();
    // Stops at four while hireTotal() counts everyone: six hires give four faces and a total of 6.
    for (size_t i = 0; i < d.hires.size() && i < 4; ++i)
        out << QVariantMap{{QStringLiteral("name"), qText(d.hires[i].name)},
                           {QStringLiteral("hue"), d.hires[i].department.hue}};
    return out;
}

void CompanyWizardModel::primary() {
    auto* f = flow();
    // A second press during a commit ends here, so it cannot start another one.
    if (!f || !f->draft() || f->committing()) return;
    auto d = *f->draft();
    // Return and Ctrl+Return come here as well as the button, so the rule is checked again and not
    // left to the button's enabled state.
    if (!cw::primaryEnabled(d)) return;
    if (auto to = cw::next(d))
        f->go(*to);
    else
        f->commit();
}

void CompanyWizardModel::back() {
    auto* f = flow();
    if (!f || !f->draft()) return;
    // Going back does not ask primaryEnabled(), so a blank name does not hold the user on a later
    // step.
    if (auto to = cw::previous(*f->draft())) f->go(*to);
}

void CompanyWizardModel::jump(int index) {
    auto* f = flow();
    if (!f || !f->draft() || !cw::canJump(*f->draft(), index)) return;
    // canJump() does not check the range: it accepts a negative index, and any index while
    // editing. stepAt() returns none for those, so they move nothing.
    if (auto to = cw::stepAt(*f->draft(), index)) f->go(*to);
}

void CompanyWizardModel::cancel() {
    if (auto* f = flow()) f->cancel();
}

void CompanyWizardModel::submitName() {
    auto* f = flow();
    if (!f || !f->draft() || f->draft()->name.empty()) return;
    f->go(CompanyDraft::Step::mission);
}

void CompanyWizardModel::submitChief() {
    if (auto* f = flow(); f && f->draft()) f->go(CompanyDraft::Step::review);
}

void CompanyWizardModel::choosePath(const QString& chosen) {
    // A drop hands a file URL, the chooser a path.
    QString path = chosen.startsWith(QStringLiteral("file:")) ? QUrl(chosen).toLocalFile() : chosen;
    if (path.isEmpty() || !model_) return;
    // Looking at the disk can be slow, so it runs as a read job. The work captures only a copy of
    // the path; the wizard is touched in the result callback alone.
    startJob<QString>(
        anchor_, model_->runtime(), JobKind::read,
        [path] {
            QFileInfo info(path);
            return info.isDir() ? info.absoluteFilePath() : QString();
        },
        [this](std::optional<QString> folder, std::exception_ptr) {
            // A failed job gives no value and a path that is not a folder gives an empty one; both
            // leave the earlier choice as it was.
            if (!folder || folder->isEmpty()) return;
            // The draft is read now, not when the job began, so text typed during the check is
            // kept. If the wizard has closed meanwhile, write() drops the result.
            auto d = draft();
            d.projectPath = folder->toStdString();
            // Uses the path set just above, and a typed name wins over the folder's. Path and name
            // then reach the flow in a single write.
            if (d.projectName.empty()) d.projectName = didid::folderDisplayName(*d.projectPath);
            write(d);
        });
}

} // namespace didid

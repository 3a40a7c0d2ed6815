/*
 * Presents the project draft held by the model's ProjectFlow to QML and passes the user's edits
 * and actions back to it. Getters read a copy of the draft; setters change such a copy and hand it
 * back whole. The flow's changed signal runs draftChanged, which updates the folder facts and
 * review tags and tells the view. A picked folder takes a longer path: its facts are read through
 * the cache first, and only then does it enter the draft, provided the flow has not closed
 * meanwhile and no later folder was picked.
 */
#include "ui/wizard/project/ProjectWizardModel.h"

#include "ui/app/AppModel.h"
#include "ui/app/CreationFlows.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"
#include "ui/design/ThemeVariant.h"
#include "ui/model/QtValues.h"
#include "ui/model/Text.h"
#include "ui/platform/DesktopActions.h"

#include <QDir>
#include <QFileInfo>

namespace didid {

namespace {

std::string homeFolder() { return QDir::homePath().toStdString(); }

} // namespace

ProjectWizardModel::ProjectWizardModel(QObject* parent) : ProjectWizardModel(nullptr, parent) {}

ProjectWizardModel::ProjectWizardModel(AppModel* app, QObject* parent)
    : AppBound(app, parent), anchor_(MainAnchor::make(this)),
      factRows_(new KeyedListModel<FactRowValue>(
          [](const FactRowValue& r) { return qText(r.key); },
          {{"key", [](const FactRowValue& r) { return QVariant(qText(r.key)); }},
           {"on", [](const FactRowValue& r) { return QVariant(r.on); }},
           {"title", [](const FactRowValue& r) { return QVariant(qText(r.title)); }},
           {"detail", [](const FactRowValue& r) { return QVariant(qText(r.detail)); }}},
          this)),
      tags_(new KeyedListModel<ReviewTag>(
          [](const ReviewTag& t) { return qText(t.key); },
          {{"key", [](const ReviewTag& t) { return QVariant(qText(t.key)); }},
           {"text", [](const ReviewTag& t) { return QVariant(qText(t.text)); }},
           {"symbol", [](const ReviewTag& t) { return QVariant(qText(t.symbol)); }}},
          this)) {
    // The lists must exist by now, since start ends by filling the tags. Called from a
    // constructor, the virtual call runs this class's own version, which returns at once when
    // there is no model.
    start();
}

void ProjectWizardModel::start() {
    if (!model_) return;
    cache_ = new FolderFactsCache(model_->runtime(), this);
    connect(cache_, &FolderFactsCache::ready, this, [this](const QString& path) {
        // Facts of a folder that has since been replaced are ignored.
        if (lastPath_ && qText(*lastPath_) == path) factsArrived();
    });
    connect(&model_->projectFlow(), &ProjectFlow::changed, this, &ProjectWizardModel::draftChanged);
    connect(&model_->projectFlow(), &ProjectFlow::busyChanged, this, &ProjectWizardModel::busyChanged);
    // Tags, people, team sentence and workspace theme also depend on the snapshot, so they are
    // refreshed here without any change to the draft.
    model_->onSnap(snap_part::company | snap_part::projects | snap_part::employees, this, [this] {
        tags_->setItems(reviewTags(shown(), facts_));
        Q_EMIT changed();
    });
    // Picks up a draft that was opened before the connections were made.
    draftChanged();
}

ProjectWizardModel::~ProjectWizardModel() { anchor_->clear(); }

std::optional<ProjectDraft> ProjectWizardModel::draft() const {
    if (!model_) return std::nullopt;
    return model_->projectFlow().draft();
}

ProjectDraft ProjectWizardModel::shown() const {
    // While the flow closes its view still draws: a blank draft in the default look.
    if (auto d = draft()) return *d;
    return ProjectDraft{};
}

template <class F> void ProjectWizardModel::write(F change) {
    auto d = draft();
    // A write after the flow closed must not open it again.
    if (!d) return;
    change(*d);
    model_->projectFlow().set(*d);
}

void ProjectWizardModel::draftChanged() {
    auto d = draft();
    // Once the flow is closed, folder reads still under way belong to a past generation, and
    // applyFolder drops their results.
    if (!d) ++generation_;
    std::optional<std::string> path = d ? d->path : std::nullopt;
    std::optional<ProjectDraft::Step> step = d ? std::optional(d->step) : std::nullopt;
    bool pathMoved = path != lastPath_;
    bool stepMoved = step != lastStep_;
    lastPath_ = path;
    lastStep_ = step;
    if (pathMoved) {
        // Takes what the cache already holds, or nothing, so the old folder's rows don't stay
        // under the new path while the request below runs.
        facts_ = path && cache_ ? cache_->facts(*path) : std::nullopt;
        Q_EMIT factsChanged();
        factRows_->setItems(facts_ ? ::didid::factRows(*facts_) : std::vector<FactRowValue>{});
        refreshFacts(false);
    } else if (stepMoved && step &&
               (*step == ProjectDraft::Step::folder || *step == ProjectDraft::Step::review)) {
        // What changed on disk shows when the facts are shown again.
        refreshFacts(true);
    }
    tags_->setItems(reviewTags(shown(), facts_));
    Q_EMIT changed();
}

void ProjectWizardModel::refreshFacts(bool fresh) {
    if (!readsFacts_ || !cache_ || !lastPath_) return;
    cache_->request(*lastPath_, fresh);
}

void ProjectWizardModel::factsArrived() {
    if (!lastPath_ || !cache_) return;
    facts_ = cache_->facts(*lastPath_);
    factRows_->setItems(facts_ ? ::didid::factRows(*facts_) : std::vector<FactRowValue>{});
    tags_->setItems(reviewTags(shown(), facts_));
    Q_EMIT factsChanged();
}

void ProjectWizardModel::setReadsFacts(bool v) {
    if (readsFacts_ == v) return;
    readsFacts_ = v;
    Q_EMIT readsFactsChanged();
    // Switching on asks for a folder that was skipped while reading was off; switching off ends at
    // the first test in refreshFacts and keeps the facts already held.
    refreshFacts(false);
}

// ---- Stage

bool ProjectWizardModel::open() const { return draft().has_value(); }
bool ProjectWizardModel::editing() const { return shown().editingId.has_value(); }
int ProjectWizardModel::step() const { return static_cast<int>(shown().step); }
bool ProjectWizardModel::forward() const { return shown().forward; }
QString ProjectWizardModel::title() const { return qText(stage().title); }
QString ProjectWizardModel::subtitle() const { return qText(stage().subtitle); }
QString ProjectWizardModel::primaryTitle() const { return qText(stage().primaryTitle); }
// A closed flow shows a blank draft, whose stage alone could enable the button, hence the test of
// open().
bool ProjectWizardModel::primaryEnabled() const { return open() && stage().primaryEnabled && !busy(); }
bool ProjectWizardModel::busy() const { return model_ && model_->projectFlow().busy(); }

// The names returned here are also the gate for archive() and continueWithoutFolder(), so a string
// changed here must be changed there too.
QString ProjectWizardModel::leading() const {
    if (!model_ || !open()) return {};
    switch (projectLeading(shown(), model_->snap().projects.size())) {
    case ProjectLeading::archive: return QStringLiteral("archive");
    case ProjectLeading::withoutFolder: return QStringLiteral("withoutFolder");
    case ProjectLeading::none: break;
    }
    return {};
}

// ---- Fields

QString ProjectWizardModel::name() const { return qText(shown().name); }
void ProjectWizardModel::setName(const QString& v) {
    write([&](ProjectDraft& d) { d.name = v.toStdString(); });
}
QString ProjectWizardModel::notes() const { return qText(shown().notes); }
void ProjectWizardModel::setNotes(const QString& v) {
    write([&](ProjectDraft& d) { d.notes = v.toStdString(); });
}
bool ProjectWizardModel::ownLook() const { return shown().ownLook; }
void ProjectWizardModel::setOwnLook(bool v) {
    write([&](ProjectDraft& d) { d.ownLook = v; });
}
QVariantMap ProjectWizardModel::theme() const { return themeToVariant(shown().theme); }
void ProjectWizardModel::setTheme(const QVariantMap& v) {
    write([&](ProjectDraft& d) { d.theme = themeFromVariant(v); });
}
QString ProjectWizardModel::path() const {
    auto d = shown();
    return d.path ? qText(*d.path) : QString();
}
QString ProjectWizardModel::folderName() const {
    auto d = shown();
    return d.path ? qText(folderLastComponent(*d.path)) : QString();
}
QString ProjectWizardModel::shortPath() const {
    auto d = shown();
    return d.path ? qText(abbreviatedHome(*d.path, homeFolder())) : QString();
}

// ---- Sidebar

QString ProjectWizardModel::sidebarTitle() const {
    return editing() ? QStringLiteral("Edit project") : QStringLiteral("New project");
}
QStringList ProjectWizardModel::steps() const {
    QStringList out;
    for (const auto& s : projectSidebarSteps()) out << qText(s);
    return out;
}
QVariantList ProjectWizardModel::jumpable() const {
    QVariantList out;
    auto d = shown();
    for (int i = 0; i < 4; ++i) out << (open() && projectCanJump(d, i));
    return out;
}
QString ProjectWizardModel::summaryName() const {
    auto d = shown();
    return d.name.empty() ? QStringLiteral("Untitled") : qText(d.name);
}

// ---- Looks and team

QVariantMap ProjectWizardModel::workspaceTheme() const {
    if (model_ && model_->snap().company) return themeToVariant(model_->snap().company->theme);
    return themeToVariant(SpaceTheme::defaultTheme());
}
QVariantMap ProjectWizardModel::shownTheme() const {
    auto d = shown();
    return d.ownLook ? themeToVariant(d.theme) : workspaceTheme();
}
QString ProjectWizardModel::workspaceDetail() const {
    if (model_ && model_->snap().company) return qText(model_->snap().company->name) + QStringLiteral("'s theme");
    return QStringLiteral("The workspace's theme");
}
QVariantList ProjectWizardModel::people() const {
    QVariantList out;
    if (!model_) return out;
    for (const auto& e : model_->snap().employees) {
        // Fired employees are skipped before the limit is tested, so they use up none of the six
        // places: two fired and seven active give the first six active.
        if (e.firedAt) continue;
        if (out.size() == 6) break;
        out << QVariantMap{{"name", qText(e.name)},
                           {"avatar", avatarMap(e.avatar)},
                           {"status", qText(std::string(toString(e.status)))}};
    }
    return out;
}
QString ProjectWizardModel::qTeamSentence() const {
    return model_ ? qText(teamSentence(model_->snap().employees)) : QString();
}

// ---- Actions

void ProjectWizardModel::primary() {
    auto d = draft();
    if (!d || busy()) return;
    // An empty result stops the commit on the review step too, although the value itself is used
    // only for moving on from the other steps.
    auto next = projectPrimaryStep(*d);
    if (!next) return;
    if (d->step == ProjectDraft::Step::review)
        model_->projectFlow().commit();
    else
        model_->projectFlow().go(*next);
}

void ProjectWizardModel::back() {
    auto d = draft();
    if (!d || d->step == ProjectDraft::Step::folder) return;
    // Relies on the steps being numbered consecutively with folder first; the return above keeps
    // this from going below it.
    model_->projectFlow().go(static_cast<ProjectDraft::Step>(static_cast<int>(d->step) - 1));
}

void ProjectWizardModel::jump(int index) {
    auto d = draft();
    if (!d || !projectCanJump(*d, index)) return;
    model_->projectFlow().go(static_cast<ProjectDraft::Step>(index));
}

void ProjectWizardModel::cancel() {
    // An empty draft is what closed means here; draftChanged then raises the generation, which
    // also drops a folder still being read.
    if (model_) model_->projectFlow().set(std::nullopt);
}

void ProjectWizardModel::archive() {
    // Tests the same rule that QML reads. It also covers a missing model, for which leading() is
    // empty, so model_ can be used below.
    if (leading() != QLatin1String("archive")) return;
    model_->projectFlow().archive();
}

void ProjectWizardModel::continueWithoutFolder() {
    if (leading() != QLatin1String("withoutFolder")) return;
    model_->projectFlow().go(ProjectDraft::Step::details);
}

void ProjectWizardModel::chooseFolder() {
    auto d = draft();
    if (!d) return;
    ChooserRequest request;
    request.title = QStringLiteral("Choose the folder for this project");
    request.folders = true;
    request.startFolder = d->path ? qText(*d->path) : QDir::homePath();
    request.acceptLabel = QStringLiteral("Use Folder");
    DesktopActions::shared().choose(request, this, [this](const QStringList& paths) {
        // The flow may have closed while the chooser was up; applyFolder looks at the draft again.
        if (!paths.isEmpty()) applyFolder(paths.front());
    });
}

bool ProjectWizardModel::dropUrls(const QList<QUrl>& urls) {
    if (urls.isEmpty()) return false;
    const QUrl& first = urls.front();
    // A first URL that isn't a local file still counts as an accepted drop, though nothing is
    // taken from it; later URLs are not looked at.
    if (!first.isLocalFile() || !model_) return true;
    // The folder test touches the disk: off this thread, like the facts.
    startJob<bool>(
        anchor_, model_->runtime(), JobKind::read, [path = first.toLocalFile()] { return QFileInfo(path).isDir(); },
        [this, path = first.toLocalFile()](std::optional<bool> folder, std::exception_ptr) {
            if (folder && *folder) applyFolder(path);
        });
    return true;
}

void ProjectWizardModel::applyFolder(const QString& chosen) {
    if (!draft() || !cache_ || chosen.isEmpty()) return;
    QString clean = QDir::cleanPath(chosen);
    auto path = clean.toStdString();
    // Remembered now and compared once the facts arrive. Picking folder A and then B gives serials
    // 1 and 2; when A's facts come, 1 differs from 2 and A is dropped. Closing the flow changes
    // the generation, so a folder picked before that doesn't land in a draft opened later.
    auto generation = generation_;
    auto serial = ++applying_;
    // Goes straight to the cache, so the read happens even when readsFacts_ is off: the draft
    // needs the facts.
    cache_->request(path, true);
    cache_->whenRead(path, [this, path, generation, serial](const FolderFacts& facts) {
        if (generation != generation_ || serial != applying_) return;
        // Reads the draft again instead of keeping the one from the start, so a name or note typed
        // during the read is not lost.
        auto d = draft();
        if (!d) return;
        model_->projectFlow().set(withFolder(*d, path, facts));
        Q_EMIT folderApplied();
    });
}

} // namespace didid

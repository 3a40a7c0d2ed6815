/*
 * Manages where the workspace folders are kept and which executables serve as the command-line
 * tools. A chosen folder is checked for obstacles in a background job, then recorded as two
 * settings, the target and the folder to move from, while the folder in use stays as it is. The
 * tool rows are computed afresh from three inputs that arrive on their own: the paths found, the
 * stored choices and the GitHub sign-in answer; rebuild() puts them together. The folder check and
 * the sign-in question each carry a counter, so the answer to an older request is dropped.
 */
#include "ui/settings/GeneralSettings.h"

#include "core/paths/Paths.h"
#include "core/paths/WorkspaceMove.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/model/AppSettings.h"
#include "ui/platform/DesktopActions.h"
#include "ui/services/PageServices.h"
#include "ui/settings/AppSettingsPanes.h"
#include "ui/settings/SettingsText.h"

#include <QDir>
#include <QFileInfo>

namespace didid {

namespace {

// Missing or empty stands for the standard root, so setChosenRoot() removes the key when the two
// are the same folder.
const char* const rootKey = "workspaceRoot";
// The folder the workspaces move from at the next start, and why the last move was not made.
const char* const moveFromKey = "workspaceRootFrom";
const char* const moveProblemKey = "workspaceMoveProblem";

QString standardRoot() { return QString::fromStdString(Paths::standard().workspaceRoot.string()); }

// A string of nothing but spaces and tabs comes back empty. Line breaks are not trimmed.
std::string trimSpacesAndTabs(const std::string& s) {
    auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}


} // namespace

// Builds a new map, so an entry that is empty after trimming disappears. resetTool() relies on
// this: it stores an empty string and lets the cleaning drop it.
ToolChoices cleanToolChoices(const ToolChoices& choices, const std::string& home) {
    ToolChoices out;
    for (const auto& [key, value] : choices) {
        std::string v = trimSpacesAndTabs(value);
        if (v.empty()) continue;
        // With the home "/home/me", "~/bin/gh" becomes "/home/me/bin/gh" and "~" alone becomes
        // "/home/me". A form such as "~other/gh" stays as written.
        if (v == "~" || v.starts_with("~/")) v = home + v.substr(1);
        out[key] = v;
    }
    return out;
}

// Compares the paths as text after cleaning, without asking the disk: "/w/a/../b/" equals "/w/b",
// while a symbolic link and its target count as different folders.
bool workspaceMovePending(const QString& chosen, const QString& inUse) {
    if (chosen.isEmpty()) return false;
    return QDir::cleanPath(chosen) != QDir::cleanPath(inUse);
}

// Works from its arguments alone, so the rows can be computed again whenever one input changes.
// Before the first search the paths are empty, but a stored choice already marks its row as
// custom.
std::vector<ToolRowItem> toolRows(const std::optional<ToolPaths>& tools, const ToolChoices& choices,
                                  std::optional<bool> ghSignedIn) {
    struct Tool {
        const char* key;
        const char* name;
        bool required;
    };
    // The order here is the order of the rows. The keys are also those of the stored choices, and
    // the branches below compare against them, with the last branch taking whatever is neither
    // "divozo" nor "git".
    static const Tool all[] = {{"divozo", "Divozo Code", true}, {"git", "git", true}, {"gh", "GitHub CLI", false}};
    std::vector<ToolRowItem> out;
    for (const auto& t : all) {
        ToolRowItem row;
        row.key = QString::fromLatin1(t.key);
        row.label = QString::fromLatin1(t.name) + (t.required ? QString() : QStringLiteral(" (optional)"));
        row.required = t.required;
        std::optional<std::string> path, detail;
        if (tools) {
            if (row.key == "divozo") {
                path = tools->divozo;
                detail = tools->divozoVersion;
            } else if (row.key == "git") {
                path = tools->git;
            } else {
                path = tools->gh;
                // The sign-in line needs a path: without gh the row shows its missing text and no
                // detail. An unset answer reads as still checking, which differs from a known
                // "no".
                if (path)
                    detail = !ghSignedIn ? "Checking sign-in\u2026"
                             : *ghSignedIn ? "Signed in to GitHub."
                                           : "Not signed in. Run `gh auth login` in a terminal.";
            }
        }
        row.path = QString::fromStdString(path.value_or(""));
        // Filled in even when a path was found; the row's empty path is what tells that this text
        // applies.
        row.missing = t.required ? QStringLiteral("Not found. Didid needs this to run.") : QStringLiteral("Not installed.");
        auto choice = choices.find(t.key);
        // Trimmed as in cleanToolChoices(), so an entry of blanks not yet cleaned does not count
        // as a custom path.
        row.custom = choice != choices.end() && !trimSpacesAndTabs(choice->second).empty();
        // Joined by a space without gaps for absent parts: a custom gh that is signed in reads
        // "Custom path. Signed in to GitHub."
        QStringList parts;
        if (row.custom) parts << QStringLiteral("Custom path.");
        if (detail) parts << QString::fromStdString(*detail);
        row.detail = parts.join(QLatin1Char(' '));
        out.push_back(std::move(row));
    }
    return out;
}

namespace {

// Rows are identified by the tool's key, which stays the same when path or detail change. The
// quoted names are the roles QML reads, so renaming one means changing its delegates too.
KeyedListModel<ToolRowItem>* toolRowList(QObject* owner) {
    return new KeyedListModel<ToolRowItem>(
        [](const ToolRowItem& r) { return r.key; },
        {{"toolKey", [](const ToolRowItem& r) { return QVariant(r.key); }},
         {"toolLabel", [](const ToolRowItem& r) { return QVariant(r.label); }},
         {"toolPath", [](const ToolRowItem& r) { return QVariant(r.path); }},
         {"toolMissing", [](const ToolRowItem& r) { return QVariant(r.missing); }},
         {"toolRequired", [](const ToolRowItem& r) { return QVariant(r.required); }},
         {"toolDetail", [](const ToolRowItem& r) { return QVariant(r.detail); }},
         {"toolCustom", [](const ToolRowItem& r) { return QVariant(r.custom); }}},
        owner);
}

} // namespace

GeneralSettingsModel::GeneralSettingsModel(QObject* parent) : AppBound(nullptr, nullptr, parent), tools_(toolRowList(this)) {}

// The row list is made before start() runs, since start() fills it at once.
GeneralSettingsModel::GeneralSettingsModel(AppModel* model, QObject* parent)
    : AppBound(model, officeOf(model), parent), tools_(toolRowList(this)) {
    start();
}

// The first rebuild() gives the pane its three rows before any answer has come in; each later
// answer refreshes them.
void GeneralSettingsModel::start() {
    rebuild();
    if (!model_) return;
    connect(model_, &AppModel::toolPathsChanged, this, [this] {
        // Asked before the rebuild, because askSignIn() clears the old answer when gh is gone and
        // the rows should be made without it.
        askSignIn();
        rebuild();
    });
    askSignIn();
    if (office()) {
        // The stored choices, read off this thread; unreadable ones count as none.
        QPointer<GeneralSettingsModel> self(this);
        // The job holds the database handle itself and no pointer to this model. The model may be
        // gone when the answer arrives, hence the check through QPointer.
        startJob<ToolChoices>(
            anchor(), office()->runtime(), JobKind::read,
            [db = office()->database()] {
                return db->read([](Connection& c) {
                    return Q::setting<ToolChoices>(c, "toolOverrides").value_or(ToolChoices{});
                });
            },
            [self](std::optional<ToolChoices> read, std::exception_ptr) {
                if (!self) return;
                self->choices_ = read.value_or(ToolChoices{});
                // What was read is also the baseline against which save() decides whether there is
                // anything to store.
                self->saved_ = self->choices_;
                self->rebuild();
                Q_EMIT self->choicesLoaded();
            });
    }
}

QString GeneralSettingsModel::workspaceFolder() const {
    if (!office()) return {};
    return QString::fromStdString(office()->paths().workspaceRoot.string());
}

QString GeneralSettingsModel::chosenRoot() const {
    return model_ ? QString::fromStdString(model_->settings().string(rootKey).value_or("")) : QString();
}

// Both settings have to agree: a folder to move from is recorded, and the chosen one differs from
// it. A root without the "from" entry is simply the folder in force, not a pending move.
bool GeneralSettingsModel::restartPending() const {
    if (!model_ || model_->settings().string(moveFromKey).value_or("").empty()) return false;
    return workspaceMovePending(chosenRoot(), standingRoot());
}

QString GeneralSettingsModel::pendingText() const {
    if (!restartPending()) return {};
    return QStringLiteral("Moves to ") + tildePath(chosenRoot(), QDir::homePath()) +
           (variableDecides() ? QStringLiteral(" the next time Didid starts without DIDID_DATA_DIR.")
                              : QStringLiteral(" the next time Didid starts."));
}

// A variable that is set but empty counts as not set.
bool GeneralSettingsModel::variableDecides() const {
    return model_ && model_->environment().dataDir && !model_->environment().dataDir->empty();
}

// Looks first at the recorded "from" folder, so that changing one's mind keeps the true origin.
// With "/a" in use, choosing "/b" records root "/b" and from "/a"; choosing "/c" after that still
// finds "/a" here, giving root "/c" and from "/a".
QString GeneralSettingsModel::standingRoot() const {
    if (!model_) return {};
    const auto& s = model_->settings();
    if (auto from = s.string(moveFromKey); from && !from->empty()) return QString::fromStdString(*from);
    if (!variableDecides()) return workspaceFolder();
    // The folder a start without the variable uses.
    auto root = s.string(rootKey);
    return root && !root->empty() ? QString::fromStdString(*root) : standardRoot();
}

void GeneralSettingsModel::choose(const QString& path) {
    if (!model_) return;
    const QString standing = standingRoot();
    // Has to differ from two folders, since the standing one and the one in use part ways while
    // DIDID_DATA_DIR decides. Choosing either of them is no move.
    const bool moves = !path.isEmpty() && workspaceMovePending(path, standing) && workspaceMovePending(path, workspaceFolder());
    // Raised for a choice that needs no check as well, so an undo made while a check is running
    // also discards that check's answer.
    const int ask = ++chooseAsk_;
    if (!moves || !office()) {
        // Cleared before setChosenRoot(), whose rootChanged signal makes the view read the note
        // again.
        refusal_.clear();
        setChosenRoot(path);
        return;
    }
    // What the move at the next start would refuse is told now, where the CEO chose.
    WorkspaceMove check{standing.toStdString(), path.toStdString()};
    for (const auto& company : model_->companies())
        check.companies.push_back(company.slug);
    check.home = Paths::home();
    check.appSupport = Paths::standard().appSupport;
    QPointer<GeneralSettingsModel> self(this);
    // Part of the CEO's choice, which it stores: the quit waits for it.
    startJob<std::optional<std::string>>(
        anchor(), office()->runtime(), JobKind::write, [check] { return workspaceMoveObstacle(check); },
        [self, ask, path](std::optional<std::optional<std::string>> why, std::exception_ptr) {
            // The outer optional tells whether the check gave an answer, the inner one whether it
            // found an obstacle. A check without an answer is treated like one without an
            // obstacle, and the choice is stored.
            if (!self || ask != self->chooseAsk_) return;
            if (why && *why) {
                self->refusal_ = QStringLiteral("The workspaces can't move to ") + path + QStringLiteral(": ") +
                                 QString::fromStdString(**why);
                // The settings are left alone on a refusal, so a move chosen earlier stays
                // pending. Only the note changes.
                Q_EMIT self->rootChanged();
                return;
            }
            self->refusal_.clear();
            self->setChosenRoot(path);
        });
}

// Works out again whether the path is a move, because the settings may have changed while the
// check ran.
void GeneralSettingsModel::setChosenRoot(const QString& path) {
    if (!model_) return;
    auto& s = model_->settings();
    // Read before the keys are written below, since it is derived from those same keys.
    const QString standing = standingRoot();
    const bool stays = path.isEmpty() || !workspaceMovePending(path, standing) || !workspaceMovePending(path, workspaceFolder());
    if (stays) {
        // Going back means storing the standing folder, not the path passed in, which is empty for
        // an undo. The standard folder is stored as no entry at all.
        if (QDir::cleanPath(standing) == QDir::cleanPath(standardRoot())) s.remove(rootKey);
        else s.setString(rootKey, standing.toStdString());
        s.remove(moveFromKey);
    } else {
        s.setString(rootKey, path.toStdString());
        s.setString(moveFromKey, standing.toStdString());
    }
    // A new decision makes the report on the last move out of date, whichever way it went.
    s.remove(moveProblemKey);
    Q_EMIT rootChanged();
}

// The refusal of the choice just made comes first, then the variable, then the report on the last
// move, so one reason is shown at a time.
QString GeneralSettingsModel::rootNote() const {
    if (!model_) return {};
    if (!refusal_.isEmpty()) return refusal_;
    if (variableDecides())
        return QStringLiteral("DIDID_DATA_DIR decides this folder while it is set.");
    return QString::fromStdString(model_->settings().string(moveProblemKey).value_or(""));
}

void GeneralSettingsModel::revealFolder() { revealOrParent(model_, workspaceFolder()); }

void GeneralSettingsModel::changeFolder() {
    ChooserRequest request;
    request.title = QStringLiteral("Choose where Didid keeps workspace folders");
    request.folders = true;
    request.startFolder = workspaceFolder();
    request.acceptLabel = QStringLiteral("Use Folder");
    QPointer<GeneralSettingsModel> self(this);
    DesktopActions::shared().choose(request, this, [self](QStringList paths) {
        // A chooser closed without a pick must stop here: an empty path passed to choose() would
        // mean undo.
        if (!self || paths.isEmpty()) return;
        self->choose(paths.front());
    });
}

// The empty path takes the branch of setChosenRoot() that keeps the standing folder, and it clears
// a refusal as well.
void GeneralSettingsModel::undoFolder() { choose(QString()); }

void GeneralSettingsModel::chooseTool(const QString& key) {
    // Used up to the opening of the chooser and not captured by its callback, as a rebuild in
    // between may replace the rows. The callback carries the key instead.
    const ToolRowItem* row = nullptr;
    for (const auto& r : rows())
        if (r.key == key) row = &r;
    if (!row) return;
    ChooserRequest request;
    QString name = row->label;
    name.remove(QStringLiteral(" (optional)"));
    request.title = QStringLiteral("Choose the ") + name + QStringLiteral(" executable");
    request.startFolder = row->path.isEmpty() ? QStringLiteral("/usr/local/bin") : QFileInfo(row->path).absolutePath();
    request.acceptLabel = QStringLiteral("Use");
    QPointer<GeneralSettingsModel> self(this);
    DesktopActions::shared().choose(request, this, [self, key = key.toStdString()](QStringList paths) {
        if (!self || paths.isEmpty()) return;
        self->choices_[key] = paths.front().toStdString();
        self->save();
    });
}

void GeneralSettingsModel::resetTool(const QString& key) {
    choices_[key.toStdString()] = "";
    save();
}

// The rows are rebuilt first, so the custom mark follows the choice at once. Choices that equal
// the baseline after cleaning cause neither a store nor a search.
void GeneralSettingsModel::save() {
    choices_ = cleanToolChoices(choices_, QDir::homePath().toStdString());
    rebuild();
    if (choices_ == saved_ || !office()) return;
    saved_ = choices_;
    // The search runs after a failed store too: the tools found stay true to what is stored.
    act(office()->setToolOverrides(choices_), {}, [this](bool) { detect(); });
}

void GeneralSettingsModel::detect() {
    if (!model_) return;
    // Counts the searches that overlap. The signal goes out when the first begins and when the
    // last ends: two at once take the count 1, 2, 1, 0 with two signals in all.
    if (++detecting_ == 1) Q_EMIT detectingChanged();
    QPointer<GeneralSettingsModel> self(this);
    model_->relocateTools([self] {
        if (!self) return;
        if (--self->detecting_ == 0) Q_EMIT self->detectingChanged();
    });
}

void GeneralSettingsModel::askSignIn() {
    // Raised even when gh is missing, so that an answer still on its way for an earlier gh is not
    // taken. While a new question runs, the previous answer stays in the row.
    int ask = ++signInAsk_;
    if (!model_ || !model_->toolPaths() || !model_->toolPaths()->gh) {
        ghSignedIn_.reset();
        return;
    }
    QPointer<GeneralSettingsModel> self(this);
    model_->pages().askGitHubSignIn(anchor(), [self, ask](std::optional<bool> signedIn) {
        if (!self || ask != self->signInAsk_) return;
        // No engine: nothing to tell.
        if (!signedIn) {
            self->ghSignedIn_.reset();
            return;
        }
        self->ghSignedIn_ = *signedIn;
        self->rebuild();
    });
}

void GeneralSettingsModel::rebuild() {
    tools_->setItems(toolRows(model_ ? model_->toolPaths() : std::nullopt, choices_, ghSignedIn_));
}

} // namespace didid

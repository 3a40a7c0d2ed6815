/*
 * Joins a draft-and-tray model, a slash menu and the application's native commands into one chat's
 * message box. The constructor fills the model's ports, so that submitting a draft leads back here
 * to run a command or send a message, and draft changes flow on to the slash menu. Messages are
 * sent to session_, while plan mode, the running state and the status line are read through
 * conversation_, which for the office conversation follows a database observation. Live updates
 * and snapshots end in statusMayHaveChanged and projectMayHaveChanged, which compare with what was
 * last shown or scanned before they signal or scan again.
 */
#include "ui/composer/ChatComposer.h"

#include "core/model/Inbox.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "core/runtime/Runtime.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/services/PageServices.h"
#include "ui/app/LiveState.h"
#include "ui/app/Navigation.h"
#include "ui/bridge/MainAnchor.h"
#include "ui/bridge/MainThread.h"
#include "ui/composer/ComposerModel.h"
#include "ui/composer/NativeCommands.h"
#include "ui/composer/SkillScan.h"
#include "ui/composer/SlashCommands.h"
#include "ui/composer/SlashMenuModel.h"

#include <QPointer>

#include <utility>

namespace didid {

namespace {

// An empty path counts as no folder, so callers need to test only the optional.
std::optional<std::string> chatComposerFolder(const AppModel& model) {
    const Project* project = model.currentProject();
    if (!project || !project->path || project->path->empty()) return std::nullopt;
    return project->path;
}

} // namespace

// conversation_ is initialised from session_, which relies on session_ being declared first. A
// side chat keeps that value for good, since followOfficeSession returns early for it; the office
// conversation starts with none.
ChatComposer::ChatComposer(AppModel& model, Employee employee, std::optional<std::string> session, QObject* parent)
    : QObject(parent), model_(model), employee_(std::move(employee)), session_(std::move(session)),
      conversation_(session_), anchor_(MainAnchor::make(this)) {
    slash_ = new SlashMenuModel(&model_.liveState(), this);
    slash_->setEmployee(employee_.id);
    native_ = new NativeCommands(OfficeRef::of(&model_), NativeCommandParts::of(model_), this);
    native_->setEmployee(employee_.id);
    native_->setSession(session_);

    composer_ = ComposerModel::forApp(model_, model_.pages().projectFiles(), employee_, session_, this, [this](ComposerPorts& ports) {
        // The menu is given the draft before its rows are read, so the names belong to the draft
        // being asked about.
        ports.suggestions = [this](const std::string& draft) {
            slash_->setDraft(QString::fromStdString(draft));
            return slash_->rowNames();
        };
        ports.runSuggestion = [this](const std::string& name) { runPicked(name); };
        ports.isNative = [](const std::string& name) { return SlashCommands::isNative(name); };
        ports.runNative = [this](const std::string& name, std::optional<std::string> argument) {
            native_->run(name, argument);
        };
        // Replaces the send port that forApp filled in. That one passes the interrupt flag on to
        // sendChat; this one stops the turn first and then sends without the flag.
        ports.send = [this](std::string text, bool interrupt, std::function<void(bool)> sent) {
            send(text, interrupt, std::move(sent));
        };
    });

    connect(composer_, &ComposerModel::draftChanged, this,
            [this] { slash_->setDraft(QString::fromStdString(composer_->draft())); });
    connect(composer_, &ComposerModel::selectedChanged, this, &ChatComposer::syncSelection);
    connect(slash_, &SlashMenuModel::picked, this, [this](const QString& name) { runPicked(name.toStdString()); });
    connect(native_, &NativeCommands::draftPrompt, this, [this](const QString& text) {
        composer_->setDraft(text.toStdString());
        composer_->setFocused(true);
    });
    // A kept draft or a waiting prefill was already set inside forApp, before the connections
    // above existed, so the menu is given that draft by hand.
    slash_->setDraft(QString::fromStdString(composer_->draft()));

    connect(&model_.liveState(), &LiveState::liveChanged, this, [this](unsigned fields) {
        // Plan changes are passed on for any employee, while the busier fields count only when
        // they concern this one.
        if (fields & LiveActivity::fPlanMode) Q_EMIT planChanged();
        if (fields & (LiveActivity::fRunningSessions | LiveActivity::fSubagents | LiveActivity::fSessionTool) &&
            model_.liveState().concerns(employee_.id))
            statusMayHaveChanged();
    });
    // The employee's status and the project's decisions, and the project's folder.
    model_.onSnap(snap_part::employeeStatus | snap_part::inbox | snap_part::projects, this, [this] {
        statusMayHaveChanged();
        projectMayHaveChanged();
    });
    connect(&model_, &AppModel::selectedProjectIdChanged, this, [this] {
        statusMayHaveChanged();
        projectMayHaveChanged();
    });
    // Starts the office session's observation and the first skill scan. It comes last because a
    // session that is found goes straight to native_ and the status getters.
    projectMayHaveChanged();
}

// The observation's result callback captures a bare this, so the anchor it was given is cleared
// before the members it uses are destroyed.
ChatComposer::~ChatComposer() { anchor_->clear(); }

// ---- The conversation's session

void ChatComposer::followOfficeSession() {
    // A side chat's session is fixed, and without an office there is no database to observe.
    if (session_ || !model_.office()) return;
    const Project* project = model_.currentProject();
    std::optional<std::string> projectId = project ? std::optional<std::string>(project->id) : std::nullopt;
    // Both tests are needed: on the first call with no project, the two ids are equal (both
    // empty), and without active() the observation would not be started.
    if (officeSession_.active() && projectId == officeProject_) return;
    officeProject_ = projectId;
    // Another project is another office conversation: nothing of the last one applies.
    takeConversation(std::nullopt);
    // The query works on copies of the employee and project ids and touches no member; only the
    // result callback uses this.
    officeSession_ = observeOnMain<std::optional<SessionRecord>>(
        anchor_, model_.office()->database(), model_.office()->runtime(),
        [employee = employee_.id, projectId](Connection& c) {
            return Q::latestActiveSessionInProject(c, employee, SessionScope::main, projectId);
        },
        [this](std::optional<SessionRecord> record) {
            // The last session found stays while none is active, as the transcript keeps it.
            if (record) takeConversation(record->id);
        },
        true);
}

void ChatComposer::takeConversation(std::optional<std::string> session) {
    // The observation may report the same session again; returning here keeps that from
    // signalling. Past this point conversation_ is set first, because the getters read by the
    // signals' listeners depend on it.
    if (session == conversation_) return;
    conversation_ = std::move(session);
    native_->setSession(conversation_);
    Q_EMIT sessionChanged();
    Q_EMIT planChanged();
    statusMayHaveChanged();
}

// Every colleague's status line and every tool call arrive here while the office works:
// the composer's bindings are read again only when what they show changed.
void ChatComposer::statusMayHaveChanged() {
    // Six entries in fixed places, then one per sub-agent title from place 6 on. The tool phrase
    // is entry 5, so kActivity must move along if an entry is put in before it.
    QStringList shown{running() ? QStringLiteral("1") : QString(), sendHelp(), statusKind(), statusText(),
                      agentsText(), activity()};
    shown += agentTitles();
    if (shown == shownStatus_) return;
    constexpr qsizetype kActivity = 5;
    // A different length means a title came or went, or that nothing was shown yet, so it is more
    // than a new tool phrase. The first phrase of a turn without sub-agents also takes the
    // ellipsis off statusText, so entry 3 differs too and the change is told at once.
    bool onlyActivity = shown.size() == shownStatus_.size();
    for (qsizetype i = 0; onlyActivity && i < shown.size(); ++i)
        if (i != kActivity && shown[i] != shownStatus_[i]) onlyActivity = false;
    // During a rest a new phrase is only noted, not stored; the rest's end reads the status
    // afresh. Any other change still goes out immediately and takes the newest phrase with it.
    if (onlyActivity && statusResting_) {
        statusPending_ = true;
        return;
    }
    // The size test guards the index: on the first call shownStatus_ is empty.
    bool newActivity = shownStatus_.size() <= kActivity || shown[kActivity] != shownStatus_[kActivity];
    // Stored before the signals go out, so a listener that leads back here compares with the new
    // list and stops.
    shownStatus_ = std::move(shown);
    statusPending_ = false;
    if (!onlyActivity) Q_EMIT statusChanged();
    if (newActivity) Q_EMIT activityChanged();
    restStatus();
}

void ChatComposer::restStatus() {
    // One rest at a time: a change told during a rest does not prolong it.
    if (statusResting_) return;
    statusResting_ = true;
    model_.timers().afterRest(this, [this] {
        statusResting_ = false;
        // The flags are cleared before the status is read again, since that call may begin the
        // next rest. If the phrase went from A to B and back to A meanwhile, the lists are equal
        // and nothing is told.
        if (std::exchange(statusPending_, false)) statusMayHaveChanged();
    });
}

void ChatComposer::send(const std::string& text, bool interrupt, std::function<void(bool)> sent) {
    QPointer<AppModel> app(&model_);
    // Holds copies and a guarded pointer but no member of this composer, so it can run after the
    // composer is gone. Without the application model the sender is told false.
    auto store = [app, id = employee_.id, text, session = session_, sent = std::move(sent)] {
        if (!app) return sent(false);
        app->conversations().sendChat(id, text, session, false, sent);
    };
    if (!interrupt) return store();
    // Through the application's anchor: the message still goes should this composer be
    // gone by the time the interrupt has landed.
    native_->interruptThen(model_.anchor(), std::move(store));
}

// employee_ is the copy taken at construction, so its status does not follow later changes; the
// snapshot's entry does. The copy serves when the employee is no longer in the snapshot. The
// result may point into the snapshot, so use it at once.
const Employee& ChatComposer::current() const {
    for (const auto& e : model_.snap().employees)
        if (e.id == employee_.id) return e;
    return employee_;
}

void ChatComposer::syncSelection() { slash_->setSelected(composer_->selected()); }

void ChatComposer::runPicked(const std::string& name) {
    auto before = composer_->draft();
    // Emptied before the command runs: a command may fill the draft itself through draftPrompt,
    // and clearing afterwards would wipe that text.
    composer_->setDraft("");
    QPointer<ChatComposer> self(this);
    native_->runPicked(name, [this, self, before](const std::string& text) {
        model_.conversations().sendChat(employee_.id, text, session_, false, [self, before](bool sent) {
            // Not stored: what was typed comes back, unless the CEO wrote anew meanwhile.
            if (!sent && self && self->composer_->draft().empty()) self->composer_->setDraft(before);
        });
    });
}

// ---- Skills

void ChatComposer::projectMayHaveChanged() {
    // Runs even when the folder is the same: two projects may both have no folder and still have
    // different office sessions.
    followOfficeSession();
    auto folder = chatComposerFolder(model_);
    // scannedOnce_ lets the first call through for a project without a folder, which would
    // otherwise equal the initial empty scannedFolder_ and skip the scan.
    if (scannedOnce_ && folder == scannedFolder_) return;
    scannedOnce_ = true;
    scannedFolder_ = folder;
    scanSkills();
}

void ChatComposer::scanSkills() {
    std::optional<std::filesystem::path> project;
    if (scannedFolder_) project = std::filesystem::path(*scannedFolder_);
    QPointer<SlashMenuModel> menu(slash_);
    // The descriptions show once read; the menu may be gone by then.
    auto anchor = model_.anchor();
    (void)startSkillScan(model_.runtime(), std::move(project), [anchor, menu] {
        // The guarded menu pointer is tested inside the posted call, where it is used, not when
        // the scan reports.
        anchor->post([menu] {
            if (menu) menu->refreshBlurbs();
        });
    });
}

// ---- Plan mode and status

bool ChatComposer::planOn() const {
    return conversation_ && model_.liveState().live().planMode.count(*conversation_) > 0;
}

// Asks by session, not by employee: the same employee at work in another chat does not make this
// one running.
bool ChatComposer::running() const {
    return conversation_ && model_.liveState().live().runningSessions.count(*conversation_) > 0;
}

QString ChatComposer::placeholder() const {
    auto first = employee_.firstName();
    return QString::fromStdString(planOn() ? "Describe what " + first + " should plan\u2026" : "Message " + first + "\u2026");
}

QString ChatComposer::planLabel() const { return planOn() ? QStringLiteral("Plan mode") : QStringLiteral("Plan"); }

QString ChatComposer::planHelp() const {
    if (!planOn()) return QStringLiteral("Plan mode (Shift+Tab)");
    return QString::fromStdString("Plan mode is on: " + employee_.firstName() +
                                  " researches and proposes a plan before changing anything (Shift+Tab)");
}

QString ChatComposer::sendHelp() const {
    if (!running()) return QStringLiteral("Send (Enter)");
    return QString::fromStdString(employee_.firstName() + " reads it after the current step (Alt+Enter interrupts)");
}

QStringList ChatComposer::agentTitles() const {
    QStringList out;
    if (!conversation_) return out;
    const auto& subagents = model_.liveState().live().subagents;
    auto it = subagents.find(*conversation_);
    if (it == subagents.end()) return out;
    // An event without a kind counts as a sub-agent. Tasks of other kinds are left out here, and
    // so from the count in agentsText too.
    for (const auto& [task, event] : it->second)
        if (!event.kind || *event.kind == "local_agent") out << QString::fromStdString(event.description);
    return out;
}

QString ChatComposer::agentsText() const {
    auto n = agentTitles().size();
    if (n == 0) return {};
    // One title gives "1 sub-agent running", three give "3 sub-agents running".
    return QStringLiteral("%1 sub-agent%2 running").arg(n).arg(n == 1 ? "" : "s");
}

QString ChatComposer::activity() const {
    if (!conversation_) return {};
    return QString::fromStdString(model_.liveState().liveActivity(*conversation_, true).value_or(""));
}

QString ChatComposer::statusKind() const {
    // A running turn wins over waiting. Otherwise the live snapshot status decides, and the
    // project's inbox tells the two waits apart: a decision from this employee means an answer is
    // wanted in the chat, anything else points to the inbox.
    if (running()) return QStringLiteral("working");
    if (current().status != EmployeeStatus::waitingOnHuman) return {};
    for (const auto& item : model_.projectInbox())
        if (item.fromEmployeeId == employee_.id && isDecision(item.kind)) return QStringLiteral("waitingAnswer");
    return QStringLiteral("waitingInbox");
}

QString ChatComposer::statusText() const {
    auto kind = statusKind();
    auto first = employee_.firstName();
    // The ellipsis is added only while there is neither a sub-agent nor a tool phrase to show.
    if (kind == u"working")
        return QString::fromStdString(first + " is working" +
                                      (agentTitles().isEmpty() && activity().isEmpty() ? "\u2026" : ""));
    if (kind == u"waitingAnswer") return QString::fromStdString(first + " is waiting on your answer above");
    if (kind == u"waitingInbox") return QString::fromStdString(first + " is waiting on you \u2014 open Inbox");
    return {};
}

QString ChatComposer::attachTitle() const {
    return QString::fromStdString("Files are copied into " + employee_.firstName() +
                                  "'s attachments folder so they can read them.");
}

void ChatComposer::togglePlan() {
    if (!conversation_ || planBusy_) return;
    QPointer<ChatComposer> self(this);
    // A false result leaves the switch free at once; a true one holds it until the callback clears
    // planBusy_.
    planBusy_ = native_->togglePlanMode(employee_.id, *conversation_, [self] {
        if (self) self->planBusy_ = false;
    });
}

void ChatComposer::stop() { native_->run("stop", std::nullopt); }

void ChatComposer::openInbox() { model_.navigation().navigate(Route::page(Route::Kind::inbox)); }

void ChatComposer::filesPicked(const QList<QUrl>& urls) {
    composer_->addUrls(urls);
    composer_->setFocused(true);
}

// ---- Keys

bool ChatComposer::key(int key, int modifiers) {
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    // Slash rows go before mention rows in the cases below. A closed list counts 0 rows, so the
    // range tests on selected fail for it by themselves.
    const int slashRows = static_cast<int>(slash_->rowNames().size());
    const int mentionRows = composer_->mentionOpen() ? static_cast<int>(composer_->mentions().size()) : 0;
    const int selected = composer_->selected();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Enter is left to the field. Plain Enter does not look at the lists here, because
        // submit takes the highlighted row itself.
        if (shift) return false;
        composer_->submit(mods.testFlag(Qt::AltModifier));
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        int rows = slashRows > 0 ? slashRows : mentionRows;
        // With no list open the arrows stay with the field, to move its caret.
        if (rows == 0) return false;
        composer_->moveSelection(key == Qt::Key_Down ? 1 : -1, rows);
        return true;
    }
    case Qt::Key_Backtab:
        togglePlan();
        return true;
    case Qt::Key_Tab:
        // Qt usually reports Shift+Tab as Key_Backtab; this covers a Tab that arrives with the
        // Shift flag.
        if (shift) {
            togglePlan();
            return true;
        }
        // Tab only writes the name out, "stop" becoming "/stop ", so an argument can follow; Enter
        // would run the row.
        if (selected >= 0 && selected < slashRows) {
            composer_->setDraft("/" + slash_->rowNames()[static_cast<size_t>(selected)] + " ");
            return true;
        }
        if (selected >= 0 && selected < mentionRows) {
            composer_->insertMention(selected);
            return true;
        }
        return false;
    case Qt::Key_Escape:
        // The slash rows follow from the draft, so closing them means emptying it. A mention is
        // merely dismissed and the text stays.
        if (slashRows > 0) {
            composer_->setDraft("");
            return true;
        }
        if (composer_->mentionOpen()) {
            composer_->dismissMention();
            return true;
        }
        return false;
    case Qt::Key_V:
        // Exactly Ctrl+V: with a further modifier the key goes to the field. So does a clipboard
        // with neither files nor an image, and the field then pastes its text.
        if (mods != Qt::ControlModifier) return false;
        return composer_->pasteFromClipboard();
    default:
        return false;
    }
}

} // namespace didid

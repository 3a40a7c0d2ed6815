/*
 * Feeds the command palette: it turns the typed text and the office snapshot into keyed rows,
 * keeps them current and runs the chosen one. Text arrives through setQuery(), typed or taken from
 * the app model's seed, and restarts the selection, the memory search and the rows. Rows come from
 * CommandRows::items() over a CommandSource gathered at that moment; while the palette is closed,
 * refresh() just marks them stale. Memory hits, the docs count and former employees' names are
 * read in jobs that refresh the rows when they finish, and generation counters drop superseded
 * searches and counts. Running a row closes the palette before the action is carried out.
 */
#include "ui/palette/CommandBarModel.h"

#ifndef Q_MOC_RUN
#include "agent/office/OfficeService.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/bridge/MainThread.h"
#include "ui/model/Text.h"
#endif

#include <algorithm>
#include <filesystem>

namespace didid {

namespace {

// Files (not folders) below a folder, hidden entries skipped; 0 when it cannot be read.
int countFiles(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    // The error code overloads keep this from throwing on file system errors; a failure midway
    // ends the walk with the count so far.
    std::error_code ec;
    int n = 0;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.starts_with(".")) {
            // Skipping the entry alone would still descend into it, so a hidden folder such as
            // .git also has its recursion switched off and none of its files count.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) ++n;
    }
    return n;
}

// Keys are present only for the parts the avatar has, so the view can test for them; a row without
// a person gives an empty map.
QVariantMap commandAvatar(const CommandItem& item) {
    QVariantMap m;
    if (!item.avatar) return m;
    const auto& a = item.avatar->avatar;
    m.insert(QStringLiteral("hue"), a.hue);
    if (a.emoji) m.insert(QStringLiteral("emoji"), qText(*a.emoji));
    if (a.symbol) m.insert(QStringLiteral("symbol"), qText(*a.symbol));
    if (a.glyphSeed) m.insert(QStringLiteral("glyphSeed"), qText(*a.glyphSeed));
    return m;
}

// Rows without a person answer the avatar roles with an empty name, map and status, so the view
// can bind to them without checking hasAvatar first.
std::vector<KeyedListModel<CommandItem>::Role> commandRowRoles() {
    using R = KeyedListModel<CommandItem>::Role;
    return {R{"rowId", [](const CommandItem& i) { return QVariant(qText(i.id)); }},
            R{"symbol", [](const CommandItem& i) { return QVariant(qText(i.symbol)); }},
            R{"title", [](const CommandItem& i) { return QVariant(qText(i.title)); }},
            R{"subtitle", [](const CommandItem& i) { return QVariant(qText(i.subtitle)); }},
            R{"hasAvatar", [](const CommandItem& i) { return QVariant(i.avatar.has_value()); }},
            R{"avatarName", [](const CommandItem& i) { return QVariant(i.avatar ? qText(i.avatar->name) : QString()); }},
            R{"avatar", [](const CommandItem& i) { return QVariant(commandAvatar(i)); }},
            R{"avatarStatus", [](const CommandItem& i) {
                  return QVariant(i.avatar ? qText(std::string(toString(i.avatar->status))) : QString());
              }}};
}

} // namespace

// ---- Palette

CommandBarModel::CommandBarModel(QObject* parent)
    : AppBound(nullptr, nullptr, parent),
      rowsModel_(new KeyedListModel<CommandItem>([](const CommandItem& item) { return qText(item.id); },
                                                 commandRowRoles(), this)) {}

// Starts at once, since the app model is already given. start() is virtual, but called from a
// constructor it runs this class's version, so an override in a subclass would not be reached
// here.
CommandBarModel::CommandBarModel(AppModel* model, OfficeContext* office, QObject* parent)
    : AppBound(model, office, parent),
      rowsModel_(new KeyedListModel<CommandItem>([](const CommandItem& item) { return qText(item.id); },
                                                 commandRowRoles(), this)) {
    start();
}

// The signals are connected first; a palette that was already showing sends no further change, so
// shownChanged() is called by hand to take up its seed and docs count.
void CommandBarModel::start() {
    connectModel();
    if (model_ && model_->showCommandBar()) shownChanged();
    refresh();
}

CommandBarModel::~CommandBarModel() = default;

void CommandBarModel::connectModel() {
    if (!model_) return;
    auto* m = model_.data();
    // These three change which rows exist or which project and workspace are left out as current,
    // so they lead to a full rebuild.
    for (auto signal : {&AppModel::companiesChanged, &AppModel::selectedCompanyIdChanged, &AppModel::selectedProjectIdChanged})
        connect(m, signal, this, &CommandBarModel::refresh);
    // Projects, people (their status too), tasks and the project's inbox are listed.
    constexpr unsigned listed = snap_part::projects | snap_part::employees | snap_part::tasks | snap_part::inbox;
    m->onSnap(listed, this, [this](const SnapChange& change) {
        // The cheapest update that fits is chosen, and the order matters: a closed palette only
        // remembers that it is stale, a pure status change patches rows, a change of the inbox and
        // no other listed part goes to inboxChanged(), and the rest rebuilds.
        if (!building())
            stale_ = true;
        else if (change.statusOnly(listed))
            statusChanged(change.employees);
        else if ((change.parts & listed) == snap_part::inbox)
            inboxChanged(change.inbox);
        else
            refresh();
    });
    connect(m, &AppModel::docsSharedChanged, this, &CommandBarModel::countDocs);
    connect(m, &AppModel::selectedProjectIdChanged, this, &CommandBarModel::countDocs);
    connect(m, &AppModel::showCommandBarChanged, this, &CommandBarModel::shownChanged);
    // A seed set while the palette is closed needs no action here, because shownChanged() reads
    // the current seed when the palette next shows.
    connect(m, &AppModel::commandSeedChanged, this, [this] {
        if (model_ && model_->showCommandBar()) applySeed();
    });
}

void CommandBarModel::shownChanged() {
    if (!model_) return;
    if (model_->showCommandBar()) {
        applySeed();
        countDocs();
        // If the seed differed from the text, setQuery() has already rebuilt the rows and cleared
        // the flag. This covers the other case, such as an empty seed over an empty text, where
        // applySeed() touches the selection alone.
        if (stale_) refresh();
    } else {
        reset();
    }
}

void CommandBarModel::applySeed() {
    auto seed = model_->commandSeed();
    if (seed == query_) {
        // The same text again still starts from the first row.
        setSelection(0);
        return;
    }
    setQuery(seed);
}

void CommandBarModel::reset() {
    // Makes a memory search still under way outdated, so its hits cannot appear after the text has
    // been discarded.
    ++memoryGeneration_;
    if (!memoryHits_.empty()) {
        memoryHits_.clear();
        Q_EMIT memoryHitsChanged();
    }
    if (!query_.empty()) {
        query_.clear();
        Q_EMIT queryChanged();
    }
    setSelection(0);
    // When the palette has just been hidden this builds nothing; it sets stale_, and the next
    // showing rebuilds the rows.
    refresh();
}

// The selection goes back to the first row before the rows change, as the old index means nothing
// in the new list. Hits of the previous text stay listed until the new search answers, unless
// searchMemory() clears them at once.
void CommandBarModel::setQuery(std::string text) {
    if (text == query_) return;
    query_ = std::move(text);
    Q_EMIT queryChanged();
    setSelection(0);
    searchMemory(query_);
    refresh();
}

void CommandBarModel::setSelection(int value) {
    if (value == selection_) return;
    selection_ = value;
    Q_EMIT selectionChanged();
}

// The snapshot and the current project are passed as pointers into the app model and the name
// lookup captures this object, so a source is for immediate use on this thread and must not be
// kept or handed to a job.
CommandSource CommandBarModel::source(bool withInbox) const {
    CommandSource s;
    if (!model_) return s;
    s.snap = &model_->snap();
    if (withInbox) s.projectInbox = model_->projectInbox();
    s.currentProject = model_->currentProject();
    s.companies = model_->companies();
    s.selectedCompanyId = model_->selectedCompanyId();
    s.docsFiles = docsFiles_;
    s.memoryHits = memoryHits_;
    s.name = [this](const std::string& id) { return nameOf(id); };
    return s;
}

std::vector<CommandItem> CommandBarModel::items() const { return CommandRows::items(query_, source()); }

// Without an app model the rows are still built, from an empty source, which leaves the fixed
// commands.
bool CommandBarModel::building() const { return !model_ || model_->showCommandBar(); }

void CommandBarModel::refresh() {
    if (!building()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    ++refreshes_;
    auto before = rowsModel_->items().size();
    rowsModel_->setItems(items());
    // Announces the count alone, so it is sent when the number of rows changes and not when rows
    // merely change their content.
    if (rowsModel_->items().size() != before) Q_EMIT rowsChanged();
}

void CommandBarModel::statusChanged(const std::vector<std::string>& ids) {
    // A status neither adds nor drops a row (people are found by name and title): only
    // the shown rows of these people take it.
    for (const auto& id : ids) {
        const Employee* e = model_->snap().employee(id);
        if (!e) continue;
        // The prefixes must match the row ids made in CommandItems.cpp: "p-" for a person found by
        // search and "msg-" for one listed after "@".
        for (const char* prefix : {"p-", "msg-"}) {
            auto key = qText(prefix + id);
            if (const CommandItem* row = rowsModel_->item(key))
                rowsModel_->updateItem(key, CommandRows::withLiveStatus(*row, *e));
        }
    }
}

void CommandBarModel::inboxChanged(const std::vector<std::string>& ids) {
    // The inbox shows as the count on "Go to Inbox" and, for a search, as the rows of
    // matching items: the rows are built afresh only when a changed item has a row or
    // would have one.
    const std::set<std::string> changed(ids.begin(), ids.end());
    bool rowsChange = std::any_of(changed.begin(), changed.end(),
                                  [&](const std::string& id) { return rowsModel_->item(qText("i-" + id)); });
    const Project* project = model_->currentProject();
    CommandSource probe = source(false);
    size_t open = 0;
    for (const auto& i : model_->snap().openInbox) {
        // An item without a project counts for whichever project is current; one with a project
        // counts only when that project is current. With no current project, just the items
        // without one remain.
        if (i.projectId && !(project && *i.projectId == project->id)) continue;
        ++open;
        if (!rowsChange && changed.count(i.id)) probe.projectInbox.push_back(i);
    }
    // Runs the ordinary row building with the changed items as the whole inbox and looks for an
    // inbox row in the result. With an empty text items() stops before the inbox, so a new item
    // then changes the count and no more.
    if (!rowsChange && !probe.projectInbox.empty()) {
        auto rows = CommandRows::items(query_, probe);
        rowsChange = std::any_of(rows.begin(), rows.end(),
                                 [](const CommandItem& row) { return row.kind == CommandItem::Kind::inbox; });
    }
    if (rowsChange) return refresh();
    const auto key = qText(std::string("go-inbox"));
    if (const CommandItem* row = rowsModel_->item(key)) {
        CommandItem counted = CommandRows::withInboxCount(*row, open);
        // Skips the update when the count is the same, for instance when an item changed without
        // being added or removed.
        if (!(counted == *row)) rowsModel_->updateItem(key, counted);
    }
}

void CommandBarModel::run(bool alt) {
    if (!model_) return;
    // The rows are built and the chosen one copied before close(), because hiding the palette
    // discards the text and selection they depend on.
    auto rows = items();
    // A refresh does not clamp the selection when the list shrinks, so it is checked here: with 3
    // rows and selection 5 nothing runs and the palette stays open.
    if (selection_ < 0 || selection_ >= static_cast<int>(rows.size())) return;
    auto row = rows[static_cast<size_t>(selection_)];
    // Closing first lets the action open the palette again.
    close();
    // Asking for the alternative on a row that has none runs the normal action.
    perform(alt && row.alt ? *row.alt : row.run);
}

// Task creation is split off because it needs the office service and this page's error reporting;
// performCommand() has just the app model and ignores that kind.
void CommandBarModel::perform(const CommandAction& action) {
    if (!model_) return;
    if (action.kind == CommandAction::Kind::createTask) return createTask(action.text);
    performCommand(*model_, action);
}

void CommandBarModel::createTask(const std::string& title) {
    // An empty title, as from "/task" with nothing after it, creates nothing, and neither does a
    // missing workspace.
    if (title.empty() || !model_ || !model_->selectedCompanyId()) return;
    TaskDraft draft;
    draft.title = title;
    draft.priority = 2;
    draft.status = TaskStatus::todo;
    if (const Project* p = model_->currentProject()) draft.projectId = p->id;
    auto company = *model_->selectedCompanyId();
    // The job gets copies of the workspace id and the draft, so it does not reach into the app
    // model, which belongs to the main thread.
    actOnService(
        [company, draft](OfficeService& service) { return service.createTask(Caller::human(), company, draft).id; },
        [this](std::string id) {
            // Runs later, once the task exists, so the app model is checked again before the new
            // task is opened.
            if (model_) model_->navigation().setOpenTaskId(id);
        });
}

void CommandBarModel::move(int delta) {
    int n = static_cast<int>(items().size());
    if (n == 0) return;
    setSelection(CommandRows::moved(selection_, delta, n));
}

void CommandBarModel::click(int index) {
    setSelection(index);
    run(false);
}

// The palette is hidden before the seed is emptied. The other way round, the seed change would
// arrive while it still shows and be applied as new text.
void CommandBarModel::close() {
    if (!model_) return;
    model_->setShowCommandBar(false);
    model_->setCommandSeed("");
}

void CommandBarModel::searchMemory(const std::string& text) {
    // Counted up even when no search follows, so clearing also outdates a running one. For
    // example, "pla" starts search 1 and "plan" search 2; if 1 finishes last, its number no longer
    // matches and its hits are dropped.
    auto generation = ++memoryGeneration_;
    auto clear = [this] {
        if (memoryHits_.empty()) return;
        memoryHits_.clear();
        Q_EMIT memoryHitsChanged();
        refresh();
    };
    if (!model_ || !model_->selectedCompanyId() || !CommandRows::searchesMemory(text)) return clear();
    // One full-text query on a reader connection, off this thread; a later text wins.
    auto db = model_->db();
    auto company = *model_->selectedCompanyId();
    ++pendingReads_;
    startJob<std::vector<MemoryEntry>>(
        anchor(), model_->runtime(), JobKind::read,
        [db, company, text] { return db->read([&](Connection& c) { return Q::searchMemory(c, company, text, 4); }); },
        // A failed search lists no memory rows; the palette's other rows still serve.
        [this, generation](std::optional<std::vector<MemoryEntry>> hits, std::exception_ptr) {
            // Counted down before the generation check, so that superseded reads also count as
            // finished.
            --pendingReads_;
            if (generation != memoryGeneration_) return;
            auto next = hits.value_or(std::vector<MemoryEntry>{});
            // Equal hits leave the rows as they are, which spares a rebuild and a signal.
            if (next == memoryHits_) return;
            memoryHits_ = std::move(next);
            Q_EMIT memoryHitsChanged();
            refresh();
        });
}

void CommandBarModel::countDocs() {
    if (!model_) return;
    // Taken before the folder is looked up, so that a count still running for an earlier folder
    // cannot overwrite the 0 set when there is no folder.
    auto generation = ++docsGeneration_;
    auto dir = model_->docsDir();
    if (!dir) {
        docsFiles_ = 0;
        refresh();
        return;
    }
    ++pendingReads_;
    startJob<int>(anchor(), model_->runtime(), JobKind::read, [path = *dir] { return countFiles(path); },
                         // An unreadable folder counts as empty: the row's subtitle only.
                         [this, generation](std::optional<int> n, std::exception_ptr) {
                             --pendingReads_;
                             if (generation != docsGeneration_) return;
                             docsFiles_ = n.value_or(0);
                             refresh();
                         });
}

// Answers at once with what is known: the snapshot first, then names already read. Otherwise it
// starts a read and returns the placeholder; the refresh after the read asks again and finds the
// name.
std::string CommandBarModel::nameOf(const std::string& employeeId) const {
    if (!model_) return "Former employee";
    if (const Employee* e = model_->snap().employee(employeeId)) return e->name;
    if (auto it = formerNames_.find(employeeId); it != formerNames_.end()) return it->second;
    lookUpName(employeeId);
    return "Former employee";
}

void CommandBarModel::lookUpName(const std::string& employeeId) const {
    // The id stays in the set after the read, so repeated rebuilds start one read per person and a
    // failed one is not repeated.
    if (!lookingUp_.insert(employeeId).second) return;
    auto db = model_->db();
    // Row building is const, but the finished read has to store the name and refresh the rows.
    auto self = const_cast<CommandBarModel*>(this);
    ++pendingReads_;
    startJob<std::optional<std::string>>(
        anchor(), model_->runtime(), JobKind::read,
        [db, employeeId]() -> std::optional<std::string> {
            auto e = db->read([&](Connection& c) { return Q::byId<Employee>(c, employeeId); });
            if (!e) return std::nullopt;
            return e->name;
        },
        // A failed read names the person "Former employee", as for a missing record.
        [self, employeeId](std::optional<std::optional<std::string>> name, std::exception_ptr) {
            --self->pendingReads_;
            // The outer optional is empty when the read failed, the inner one when there is no
            // such record. The result is stored before refresh(), which looks the name up again.
            self->formerNames_[employeeId] = name && *name ? **name : std::string("Former employee");
            self->refresh();
        });
}

// ---- Actions

void performCommand(AppModel& model, const CommandAction& action) {
    using K = CommandAction::Kind;
    switch (action.kind) {
    case K::none: return;
    case K::navigate: model.navigation().navigate(action.route); return;
    case K::openEmployee:
        // An open split is closed first, so the employee's page is shown without another employee
        // beside it.
        if (model.navigation().splitEmployeeId()) model.navigation().setSplitEmployeeId(std::nullopt);
        model.navigation().navigate(Route::employee(action.id));
        return;
    case K::splitEmployee: model.navigation().setSplitEmployeeId(action.id); return;
    case K::beginHire:
        // The general "Hire someone" row carries no id and begins without a role; a "/hire" row
        // passes the id of its role template.
        model.hireFlow().begin(action.id.empty() ? std::nullopt : std::optional<std::string>(action.id));
        return;
    case K::reopenWithSeed:
        // run() has already closed the palette and emptied the seed, so showing it and then
        // setting the seed brings it back with the new text in place.
        model.setShowCommandBar(true);
        model.setCommandSeed(action.text);
        return;
    case K::editCompany: model.companyFlow().beginEdit(); return;
    case K::newCompany: model.companyFlow().beginNew(); return;
    case K::newProject: model.projectFlow().beginNew(); return;
    case K::showWorkspaces: model.showWorkspacePicker(); return;
    case K::toggleSidebar: model.setSidebarVisible(!model.sidebarVisible()); return;
    case K::selectProject: model.selectProject(action.id); return;
    case K::enterWorkspace: model.enterWorkspace(action.id); return;
    case K::openTask: model.navigation().setOpenTaskId(action.id); return;
    case K::quit: model.requestQuit(); return;
    case K::message:
        // With no text after the name there is nothing to send, and the row just opens the
        // employee's page.
        if (!action.text.empty()) model.conversations().chat(action.id, action.text, std::nullopt);
        model.navigation().navigate(Route::employee(action.id));
        return;
    case K::createTask: return;
    }
}

} // namespace didid

/*
 * Builds the palette's rows from the query and a CommandSource, without keeping state. items() is
 * the entry point: it trims the text, lets a leading "@", "/task" or "/hire" choose a special
 * list, and otherwise searches commands, people, tasks, inbox and memory in that order. Row ids
 * have a prefix per kind, which the palette uses to find single rows again; withInboxCount() and
 * withLiveStatus() then renew such a row without building the list. What a row does is stored in
 * it as a CommandAction and carried out elsewhere.
 */
#include "ui/palette/CommandItems.h"
#include "core/text/TextUtil.h"

#include "core/templates/RoleTemplates.h"
#include "core/util/Unicode.h"

#include <algorithm>

namespace didid::CommandRows {

namespace {

// The query must already be lower case, since only the field is lowered here. An empty query
// matches every field.
bool contains(const std::string& field, const std::string& loweredQuery) {
    return lowercased(field).find(loweredQuery) != std::string::npos;
}

// The words bring their own leading space: 1 with " document" gives "1 document", 3 gives "3
// documents".
std::string plural(int n, std::string_view one, std::string_view many) {
    return std::to_string(n) + std::string(n == 1 ? one : many);
}

CommandItem command(std::string id, std::string symbol, std::string title, std::string subtitle, CommandAction run) {
    CommandItem item;
    item.id = std::move(id);
    item.kind = CommandItem::Kind::action;
    item.symbol = std::move(symbol);
    item.title = std::move(title);
    item.subtitle = std::move(subtitle);
    item.run = std::move(run);
    return item;
}

// The status text is part of the subtitle, so a status change needs the whole row made again, not
// just the avatar; withLiveStatus() relies on this. The alternative action opens the person in the
// split view.
CommandItem personRow(const Employee& e) {
    CommandItem item;
    item.id = "p-" + e.id;
    item.kind = CommandItem::Kind::person;
    item.symbol = "person";
    item.title = e.name;
    item.subtitle = e.title + " · " + std::string(label(e.status));
    if (e.statusLine) item.subtitle += " · " + *e.statusLine;
    item.avatar = CommandItem::Person{e.name, e.avatar, e.status};
    item.run = CommandAction::make(CommandAction::Kind::openEmployee, e.id);
    item.alt = CommandAction::make(CommandAction::Kind::splitEmployee, e.id);
    return item;
}

CommandItem taskRow(const WorkTask& w, const CommandSource& source) {
    CommandItem item;
    item.id = "t-" + w.id;
    item.kind = CommandItem::Kind::task;
    item.symbol = std::string(symbol(w.status));
    item.title = w.key + " · " + w.title;
    item.subtitle = std::string(label(w.status));
    // Falls back to the bare id when the source has no name lookup. The lookup may answer with a
    // placeholder first and the real name on a later build.
    if (w.assigneeId) item.subtitle += " · " + (source.name ? source.name(*w.assigneeId) : *w.assigneeId);
    item.run = CommandAction::make(CommandAction::Kind::openTask, w.id);
    return item;
}

// Shared by the full build and withInboxCount(), so a patched count reads exactly like a built
// one, for example "3 open".
std::string inboxOpenSubtitle(size_t open) { return std::to_string(open) + " open"; }

// Running the row opens the inbox page, not the single item; the item's id serves to find the row
// when that item changes.
CommandItem inboxRow(const InboxItem& i) {
    CommandItem item;
    item.id = "i-" + i.id;
    item.kind = CommandItem::Kind::inbox;
    item.symbol = std::string(symbol(i.kind));
    item.title = i.title;
    item.subtitle = "Inbox · " + std::string(label(i.kind));
    item.run = CommandAction::go(Route::page(Route::Kind::inbox));
    return item;
}

CommandItem memoryRow(const MemoryEntry& m) {
    CommandItem item;
    item.id = "m-" + m.id;
    item.kind = CommandItem::Kind::memory;
    item.symbol = std::string(symbol(m.kind));
    item.title = m.body;
    item.subtitle = std::string(label(m.scope)) + " memory";
    item.run = CommandAction::go(Route::page(Route::Kind::memory));
    return item;
}

// Expects text that begins with "/task" in any case. It uses the id of the plain "New task"
// command, which cannot clash because the two come from different branches of items().
std::vector<CommandItem> taskCreation(std::string_view t) {
    auto title = trimmedKeepingLineBreaks(t.substr(5));
    // Skips the five bytes of "/task": "/task Fix login" leaves "Fix login". The rest keeps its
    // case, as it becomes the task's title.
    CommandItem item = command("newtask", "plus.square",
                               title.empty() ? std::string("Type a task title…") : "Create task “" + title + "”",
                               "Adds it to Todo on the board", CommandAction::make(CommandAction::Kind::createTask, {}, title));
    return {item};
}

std::vector<CommandItem> hireRows() {
    std::vector<CommandItem> out;
    for (const auto& t : RoleTemplate::all()) {
        // The chief of staff is a template too, but is not offered as a hire.
        if (t.kind == EmployeeKind::chiefOfStaff) continue;
        out.push_back(command("hire-" + t.id, t.symbol, "Hire a " + t.title, t.blurb,
                              CommandAction::make(CommandAction::Kind::beginHire, t.id)));
    }
    return out;
}

// Folds A to Z only, byte by byte, and the prefix must be given in lower case. Lengths do not
// change, so the caller can cut the prefix off the original text by its size.
bool startsWithFold(std::string_view text, std::string_view lowerAscii) {
    if (text.size() < lowerAscii.size()) return false;
    for (size_t i = 0; i < lowerAscii.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerAscii[i]) return false;
    }
    return true;
}

} // namespace

std::vector<CommandItem> actions(const CommandSource& source) {
    using K = CommandAction::Kind;
    auto go = [](Route::Kind kind) { return CommandAction::go(Route::page(kind)); };
    std::string gitSubtitle = source.currentProject ? source.currentProject->name : std::string();
    // With no documents the subtitle stays empty instead of reading "0 documents".
    std::string docsSubtitle = source.docsFiles > 0 ? plural(source.docsFiles, " document", " documents") : std::string();
    std::vector<CommandItem> out = {
        command("go-inbox", "tray", "Go to Inbox", inboxOpenSubtitle(source.projectInbox.size()), go(Route::Kind::inbox)),
        command("go-floor", "square.grid.2x2", "Go to Floor", "", go(Route::Kind::floor)),
        command("go-org", "point.3.connected.trianglepath.dotted", "Go to Org Chart", "", go(Route::Kind::org)),
        command("go-board", "rectangle.split.3x1", "Go to Board", "", go(Route::Kind::board)),
        command("go-git", "arrow.triangle.branch", "Go to Git", gitSubtitle, go(Route::Kind::git)),
        command("go-memory", "brain", "Go to Memory", "", go(Route::Kind::memory)),
        command("go-routines", "clock.arrow.circlepath", "Go to Routines", "", go(Route::Kind::routines)),
        command("go-docs", "doc.text", "Go to Docs", docsSubtitle, go(Route::Kind::docs)),
        command("hire", "person.badge.plus", "Hire someone", "Type /hire for roles", CommandAction::make(K::beginHire)),
        command("newtask", "plus.square", "New task", "Type /task <title>",
                CommandAction::make(K::reopenWithSeed, {}, "/task ")),
        command("theme", "paintbrush.pointed", "Edit workspace & theme", "", CommandAction::make(K::editCompany)),
        command("newco", "building.2", "New workspace", "", CommandAction::make(K::newCompany)),
        // The shortcuts of the same commands, by their Linux names.
        command("newproject", "folder.badge.plus", "New project", "Ctrl+Shift+P", CommandAction::make(K::newProject)),
        command("workspaces", "square.grid.2x2", "All workspaces", "Ctrl+Shift+W", CommandAction::make(K::showWorkspaces)),
        command("sidebar", "sidebar.left", "Toggle sidebar", "Ctrl+S", CommandAction::make(K::toggleSidebar)),
        command("settings", "gearshape", "Settings", "Ctrl+,", go(Route::Kind::settings)),
        command("quit", "power", "Quit Didid", "Ctrl+Q", CommandAction::make(K::quit)),
    };
    // Projects and workspaces follow the fixed commands, without the current ones, since switching
    // to where one already is would do nothing useful.
    if (source.snap)
        for (const auto& p : source.snap->projects) {
            if (source.currentProject && p.id == source.currentProject->id) continue;
            out.push_back(command("pr-" + p.id, "folder", "Switch to " + p.name, "Project",
                                  CommandAction::make(K::selectProject, p.id)));
        }
    for (const auto& c : source.companies) {
        if (source.selectedCompanyId && c.id == *source.selectedCompanyId) continue;
        out.push_back(command("co-" + c.id, "circle.fill", "Open " + c.name, "Workspace",
                              CommandAction::make(K::enterWorkspace, c.id)));
    }
    return out;
}

// Splits the text after "@" at the first space behind the name: "ana hi there" gives the name
// "ana" and the body "hi there". The name is lowered for matching, while the body is kept as typed
// because it is sent. With just "@" there is no name and people are listed unfiltered.
std::vector<CommandItem> messageItems(std::string_view rest, const CommandSource& source) {
    std::string name;
    std::string body;
    auto first = rest.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        name.clear();
    } else if (auto gap = rest.find(' ', first); gap != std::string_view::npos) {
        name = lowercased(rest.substr(first, gap - first));
        body = std::string(rest.substr(gap + 1));
    } else {
        name = lowercased(rest.substr(first));
    }
    std::vector<CommandItem> out;
    if (!source.snap) return out;
    for (const auto& e : source.snap->employees) {
        // Stops at eight people in snapshot order; later matches are reached by typing more of the
        // name.
        if (out.size() >= 8) break;
        // The typed name may begin the first name, the full name or the slug. The slug is compared
        // as stored, without lowering it.
        bool keep = name.empty() || lowercased(e.firstName()).starts_with(name) ||
                    lowercased(e.name).starts_with(name) || e.slug.starts_with(name);
        if (!keep) continue;
        CommandItem item;
        item.id = "msg-" + e.id;
        item.kind = CommandItem::Kind::person;
        item.symbol = "paperplane";
        item.title = body.empty() ? "Message " + e.name + "…" : "Send to " + e.firstName() + ": “" + body + "”";
        item.subtitle = e.title;
        item.avatar = CommandItem::Person{e.name, e.avatar, e.status};
        item.run = CommandAction::make(CommandAction::Kind::message, e.id, body);
        out.push_back(std::move(item));
    }
    return out;
}

std::vector<CommandItem> items(std::string_view query, const CommandSource& source) {
    // Keeps the case of the text, because task titles and messages are taken from it; the lowered
    // copy made further down is for matching alone.
    auto t = trimmedKeepingLineBreaks(query);
    if (t.starts_with("@")) return messageItems(std::string_view(t).substr(1), source);
    if (startsWithFold(t, "/task")) return taskCreation(t);
    // Whatever follows "/hire" does not narrow the list. Other text starting with "/" falls
    // through to the ordinary search.
    if (startsWithFold(t, "/hire")) return hireRows();

    auto q = lowercased(t);
    std::vector<CommandItem> out;
    // Commands are matched by title and not by subtitle, so typing a shortcut such as "Ctrl+Q"
    // does not find its command.
    for (auto& row : actions(source))
        if (q.empty() || contains(row.title, q)) out.push_back(std::move(row));
    if (!source.snap) return out;
    size_t people = 0;
    // An empty query shows up to six people as a starting list; a search allows eight.
    size_t peopleLimit = q.empty() ? 6 : 8;
    for (const auto& e : source.snap->employees) {
        if (people >= peopleLimit) break;
        if (!q.empty() && !contains(e.name, q) && !contains(e.title, q)) continue;
        out.push_back(personRow(e));
        ++people;
    }
    // Tasks, inbox items and memory are listed for a search only. The palette's inbox update
    // depends on this: with no text, a changed item affects nothing but the count.
    if (q.empty()) return out;
    size_t tasks = 0;
    for (const auto& w : source.snap->tasks) {
        if (tasks >= 6) break;
        if (!contains(w.key, q) && !contains(w.title, q)) continue;
        out.push_back(taskRow(w, source));
        ++tasks;
    }
    size_t inbox = 0;
    for (const auto& i : source.projectInbox) {
        if (inbox >= 4) break;
        if (!contains(i.title, q)) continue;
        out.push_back(inboxRow(i));
        ++inbox;
    }
    // Hits are not filtered again, as they were already searched by text. While a newer search
    // runs they can still belong to the previous text.
    for (const auto& m : source.memoryHits)
        out.push_back(memoryRow(m));
    return out;
}

CommandItem withInboxCount(CommandItem row, size_t open) {
    row.subtitle = inboxOpenSubtitle(open);
    return row;
}

// A person row is rebuilt because its subtitle shows the status. A message row shows it in the
// avatar alone, so the rest of the row, including the message text to send, is kept.
CommandItem withLiveStatus(CommandItem row, const Employee& e) {
    if (row.id == "p-" + e.id) return personRow(e);
    if (row.avatar) row.avatar->status = e.status;
    return row;
}

std::string queryIcon(std::string_view query) {
    if (query.starts_with("@")) return "paperplane";
    if (query.starts_with("/")) return "plus.square";
    return "magnifyingglass";
}

// Text starting with "@" or "/" addresses a person or a command, so no database search is spent on
// it; ">" is left out as well.
bool searchesMemory(std::string_view query) {
    if (query.starts_with("@") || query.starts_with("/") || query.starts_with(">")) return false;
    return hasMoreCharacters(query, 2);
}

// Wraps at both ends: with 5 rows, going up from 0 gives (0 - 1 + 5) % 5 = 4, and going down from
// 4 gives 10 % 5 = 0. With no rows the selection is returned unchanged, which also avoids dividing
// by zero.
int moved(int selection, int delta, int count) {
    if (count <= 0) return selection;
    long long next = (static_cast<long long>(selection) + delta + count) % count;
    // The remainder takes the sign of the dividend, so a long jump up can be negative: from 0 by
    // -7 over 5 rows gives -2, which becomes row 3.
    if (next < 0) next += count;
    return static_cast<int>(next);
}

} // namespace didid::CommandRows

#pragma once

// The command palette's rows: which rows a text lists, in which order, and what each one
// does. Plain values without Qt: a row's action is data (`CommandAction`) that the palette
// carries out on the app model, so rows compare and print in tests.

#include "core/model/Avatar.h"
#include "core/model/Company.h"
#include "core/model/Employee.h"
#include "core/model/Inbox.h"
#include "core/model/Memory.h"
#include "core/model/Project.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/model/UiValues.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace didid {

struct CommandAction {
    enum class Kind {
        none,
        navigate,       // route
        openEmployee,   // id: clears the split view, then the employee's page
        splitEmployee,  // id: the employee beside the current page
        beginHire,      // id: a role template id, or empty for none
        reopenWithSeed, // text: the palette shows again with this text
        editCompany,
        newCompany,
        newProject,
        showWorkspaces,
        toggleSidebar,
        selectProject,  // id
        enterWorkspace, // id
        openTask,       // id
        message,        // id: employee; text: the body (empty: only open the page)
        createTask,     // text: the title (empty: nothing)
        quit,
    };
    Kind kind = Kind::none;
    Route route;
    std::string id;
    std::string text;

    static CommandAction make(Kind kind, std::string id = {}, std::string text = {}) {
        return {kind, Route{}, std::move(id), std::move(text)};
    }
    static CommandAction go(Route route) { return {Kind::navigate, std::move(route), {}, {}}; }
    bool operator==(const CommandAction&) const = default;
};

struct CommandItem {
    enum class Kind { action, person, task, inbox, memory };
    struct Person {
        std::string name;
        Avatar avatar;
        EmployeeStatus status = EmployeeStatus::idle;
        bool operator==(const Person&) const = default;
    };

    std::string id;
    Kind kind = Kind::action;
    std::string symbol;
    std::string title;
    // Empty: no second line.
    std::string subtitle;
    // Present: a status avatar instead of the symbol.
    std::optional<Person> avatar;
    CommandAction run;
    // Ctrl+Return; absent: Ctrl+Return runs `run`.
    std::optional<CommandAction> alt;

    bool operator==(const CommandItem&) const = default;
};

// What the rows are built from: the open workspace as the app model shows it.
struct CommandSource {
    const CompanySnapshot* snap = nullptr;
    std::vector<InboxItem> projectInbox;
    const Project* currentProject = nullptr;
    std::vector<Company> companies;
    std::optional<std::string> selectedCompanyId;
    // Files (not folders) of the docs library.
    int docsFiles = 0;
    std::vector<MemoryEntry> memoryHits;
    // A display name for an employee id (the task rows' assignee).
    std::function<std::string(const std::string&)> name;
};

namespace CommandRows {

// The rows for a text, in display order.
std::vector<CommandItem> items(std::string_view query, const CommandSource& source);
// The command rows: the fixed commands, other projects, other workspaces.
std::vector<CommandItem> actions(const CommandSource& source);
// "@" mode for the text after the "@".
std::vector<CommandItem> messageItems(std::string_view rest, const CommandSource& source);
// A shown row of employee `e` (its person row or its message row) as it reads after a
// change of `e`'s live status alone.
CommandItem withLiveStatus(CommandItem row, const Employee& e);
// The "Go to Inbox" row with another count of open items.
CommandItem withInboxCount(CommandItem row, size_t open);
// The search field's symbol for the text as typed.
std::string queryIcon(std::string_view query);
// Whether a text (as typed) is searched in the memories: 3 or more characters, not a
// command or a message.
bool searchesMemory(std::string_view query);
// The selection after moving by `delta` in a list of `count` rows, wrapping round.
int moved(int selection, int delta, int count);

} // namespace CommandRows
} // namespace didid

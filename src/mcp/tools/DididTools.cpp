/*
 * Describes the office tools as a table of data and turns it into the definitions the server
 * offers. Each row pairs a tool's texts, required arguments and effect with a handler from
 * officetools; make wraps the row's properties into a full schema with obj, and all() builds the
 * list once and shares it. The handlers do the actual work, so a change here alters what the agent
 * is told and which function is called, not what that function does. Two helpers serve other code
 * too: obj writes the schemas of the browser tools, and fmt renders a task as a single line of
 * text.
 */
#include "mcp/tools/DididTools.h"

#include "mcp/tools/OfficeHandlers.h"
#include "core/text/DateText.h"

#include <fmt/format.h>

namespace didid::DididTools {

namespace {

// One row of the table in make. Rows are filled by position, so the order of these fields must
// match the order of the values in each row; swapping the three text fields would still compile
// and would mix up names, descriptions and schemas.
struct Entry {
    const char* name;
    // Shown to the agent as the tool's explanation, so rules the schema can't express are put
    // here, such as which tool to use instead. Like the other texts it points to a string literal,
    // which lives as long as the program and so outlasts the table.
    const char* description;
    // The inside of the schema's "properties" object, in the order the agent sees.
    const char* properties;
    // Top-level argument names the agent must supply. Each should be a key in properties, which
    // nothing here checks. Requirements inside a nested object belong in the properties text:
    // delegate_task lists contract here, while the four parts of the contract are required by the
    // object's own schema.
    std::vector<std::string> required;
    // Fixed for each tool, whatever the arguments of a call are: recall is a read and forget a
    // write, for example.
    ToolDefinition::Effect effect;
    // The function run for a call. It reads its arguments by name, so renaming a property in the
    // table also means changing the handler that asks for it.
    ToolHandler handler;
};

// Builds the definitions in table order, which is the order in which they are listed. To add a
// tool, add a row with its handler. The raw strings use the ~ delimiter because some texts contain
// a closing parenthesis followed by a quote, as in the example key of send_message's task_id; a
// plain raw string would end there and break the code. The table itself is local and goes away
// once the definitions have been made from it.
std::vector<ToolDefinition> make() {
    using E = ToolDefinition::Effect;
    // clang-format off
    const std::vector<Entry> entries = {
        {"whoami",
         R"~(Your identity, manager, direct reports, and company.)~",
         R"~()~",
         {},
         E::reads,
         officetools::whoami},
        {"read_org_chart",
         R"~(See the org chart: everyone's id, title, department, status, workload, and the apps they can use.)~",
         R"~("depth":{"type":"integer","minimum":1,"maximum":6})~",
         {},
         E::reads,
         officetools::readOrgChart},
        {"send_message",
         R"~(Message a colleague (employee id or name), your manager ("manager"), or the CEO ("human", only if you report to the CEO). Reply to messages with in_reply_to.)~",
         R"~("to":{"type":"string","description":"Employee id/name, \"manager\", or \"human\""},"act":{"type":"string","enum":["request","inform","query","propose","done"],"description":"Speech act. request/query/propose require a reply; inform does not wake the recipient."},"subject":{"type":"string","maxLength":120},"body":{"type":"string"},"task_id":{"type":"string","description":"Related task id or key (e.g. ACME-12)"},"in_reply_to":{"type":"string","description":"Message id you are replying to"})~",
         {"to", "act", "subject", "body"},
         E::writes,
         officetools::sendMessage},
        {"read_inbox",
         R"~(Read your messages (the wake block already lists new ones).)~",
         R"~("unread_only":{"type":"boolean"},"limit":{"type":"integer","minimum":1,"maximum":50})~",
         {},
         E::reads,
         officetools::readInbox},
        {"create_task",
         R"~(Create a task on the board (for yourself, or a direct report). Use delegate_task to hand work to a report with a contract.)~",
         R"~("title":{"type":"string"},"description":{"type":"string"},"priority":{"type":"integer","minimum":0,"maximum":3,"description":"0 urgent … 3 low"},"parent_task_id":{"type":"string"},"assignee_id":{"type":"string"},"depends_on":{"type":"array","items":{"type":"string"}},"labels":{"type":"array","items":{"type":"string"}},"due_at":{"type":"string","description":"ISO 8601 date/time"},"repo_id":{"type":"string"},"status":{"type":"string","enum":["backlog","todo","inProgress"]})~",
         {"title"},
         E::writes,
         officetools::createTask},
        {"update_task",
         R"~(Update a task's status or add a progress note. Status: todo, inProgress, blocked, inReview, cancelled (use report_done to finish).)~",
         R"~("task_id":{"type":"string","description":"Task id or key"},"status":{"type":"string","enum":["todo","inProgress","blocked","inReview","cancelled","done","backlog"]},"note":{"type":"string"},"blocked_reason":{"type":"string"})~",
         {"task_id"},
         E::writes,
         officetools::updateTask},
        {"get_task",
         R"~(Full details of a task: description, contract, attached files, subtasks, dependencies, recent activity.)~",
         R"~("task_id":{"type":"string"})~",
         {"task_id"},
         E::reads,
         officetools::getTask},
        {"list_tasks",
         R"~(List tasks. scope: mine (default), team (you + everyone under you), delegated (you handed out), company.)~",
         R"~("scope":{"type":"string","enum":["mine","team","delegated","company"]},"status":{"type":"array","items":{"type":"string"}},"limit":{"type":"integer"})~",
         {},
         E::reads,
         officetools::listTasks},
        {"comment_task",
         R"~(Add a comment to a task's activity log.)~",
         R"~("task_id":{"type":"string"},"body":{"type":"string"})~",
         {"task_id", "body"},
         E::writes,
         officetools::commentTask},
        {"delegate_task",
         R"~(Delegate work to one of YOUR DIRECT REPORTS with a four-part contract. Pass task_id to split an existing task into a subtask, or title+description for new work.)~",
         R"~("assignee_id":{"type":"string"},"task_id":{"type":"string"},"title":{"type":"string"},"description":{"type":"string"},"contract":{"type":"object","properties":{"objective":{"type":"string","description":"The goal and why it matters"},"output":{"type":"string","description":"Deliverable, format, and where to put it"},"tools":{"type":"string","description":"What to use/avoid; references to read (paths/ids)"},"boundaries":{"type":"string","description":"Scope limits, definition of done, deadline"}},"required":["objective","output","tools","boundaries"]},"due_at":{"type":"string"},"priority":{"type":"integer","minimum":0,"maximum":3},"depends_on":{"type":"array","items":{"type":"string"}})~",
         {"assignee_id", "contract"},
         E::writes,
         officetools::delegateTask},
        {"report_done",
         R"~(Report your task finished with a summary and deliverables. It goes to review by whoever delegated it.)~",
         R"~("task_id":{"type":"string"},"summary":{"type":"string"},"deliverables":{"type":"array","items":{"type":"string"},"description":"File paths, URLs, PRs"},"follow_ups":{"type":"array","items":{"type":"string"}})~",
         {"task_id", "summary"},
         E::writes,
         officetools::reportDone},
        {"review_task",
         R"~(Approve or request changes on a task a report finished.)~",
         R"~("task_id":{"type":"string"},"decision":{"type":"string","enum":["approve","request_changes"]},"feedback":{"type":"string"})~",
         {"task_id", "decision", "feedback"},
         E::writes,
         officetools::reviewTask},
        {"escalate",
         R"~(Escalate a blocker, decision, or conflict to your manager (or the CEO if you report to them). Include options and your recommendation.)~",
         R"~("subject":{"type":"string"},"body":{"type":"string"},"kind":{"type":"string","enum":["blocker","decision","conflict"]},"options":{"type":"array","items":{"type":"string"}},"recommendation":{"type":"string"},"task_id":{"type":"string"})~",
         {"subject", "body", "kind"},
         E::writes,
         officetools::escalate},
        {"ask_human",
         R"~(Ask the CEO a question only they can answer, when you can't continue without it (if you don't report to the CEO it goes to your manager). Lead with one bold sentence; offer options with your recommendation.)~",
         R"~("question":{"type":"string"},"options":{"type":"array","items":{"type":"string"}},"context":{"type":"string"},"blocking":{"type":"boolean"},"task_id":{"type":"string"})~",
         {"question"},
         E::writes,
         officetools::askHuman},
        {"request_approval",
         R"~(Ask the CEO before an action that leaves this computer or can't be undone (spending money, publishing, deploying, pushing to a shared branch, deleting data you didn't create, contacting people). Never needed for normal work like reading, editing, building or testing. Returns immediately; you'll be woken with the decision.)~",
         R"~("action":{"type":"string"},"rationale":{"type":"string"},"risk":{"type":"string","enum":["low","medium","high"]},"est_cost_usd":{"type":"number"},"task_id":{"type":"string"})~",
         {"action", "rationale", "risk"},
         E::writes,
         officetools::requestApproval},
        {"decide_approval",
         R"~(Managers: approve or deny an approval request routed to you.)~",
         R"~("approval_id":{"type":"string"},"decision":{"type":"string","enum":["approve","deny"]},"note":{"type":"string"})~",
         {"approval_id", "decision"},
         E::writes,
         officetools::decideApproval},
        {"hire_request",
         R"~(Managers: propose a new teammate to the CEO. Prepare the person completely (name, title, persona, responsibilities, model) so the CEO can approve with one click.)~",
         R"~("title":{"type":"string"},"name":{"type":"string","description":"Their full name"},"pitch":{"type":"string","description":"One sentence on what they'll do for the team"},"responsibilities":{"type":"array","items":{"type":"string"},"description":"3-5 short lines"},"persona":{"type":"string","description":"Their role description in second person: responsibilities, standards, style (this becomes their system prompt)"},"justification":{"type":"string","description":"Why the team needs them now"},"role_template":{"type":"string","enum":["software-engineer","designer","product-manager","researcher","writer","marketer","analyst","support","engineering-manager","custom"]},"department_id":{"type":"string"},"reports_to":{"type":"string","description":"Employee id of their manager (default: you)"},"leads_team":{"type":"boolean"},"model":{"type":"string","enum":["divozo-fable-5-1","divozo-opus-5-5","divozo-sonnet-5-5","divozo-haiku-4-5"]},"effort":{"type":"string","enum":["low","medium","high","xhigh","max"]})~",
         {"title", "name", "pitch", "persona", "justification"},
         E::writes,
         officetools::hireRequest},
        {"create_department",
         R"~(Chief of Staff and managers: create a department (a team like Engineering or Growth) with a one-line purpose and optionally its head. Returns its id. If it already exists, returns that one.)~",
         R"~("name":{"type":"string"},"purpose":{"type":"string","description":"What the department is for, one sentence"},"head_id":{"type":"string","description":"Employee id of its head"})~",
         {"name", "purpose"},
         E::writes,
         officetools::createDepartment},
        {"assign_department",
         R"~(Chief of Staff and managers: place someone in your reporting line into a department (department_id from read_org_chart or create_department; omit it to remove them from one).)~",
         R"~("employee_id":{"type":"string"},"department_id":{"type":"string"})~",
         {"employee_id"},
         E::writes,
         officetools::assignDepartment},
        {"remember",
         R"~(Save a durable memory (fact, decision, preference, lesson, procedure). scope: self (default; only you), project (everyone on this project), department, workspace (everyone).)~",
         R"~("text":{"type":"string","maxLength":1000},"kind":{"type":"string","enum":["fact","decision","preference","lesson","procedure"]},"scope":{"type":"string","enum":["self","project","department","workspace","company"]},"tags":{"type":"array","items":{"type":"string"}},"importance":{"type":"integer","minimum":1,"maximum":3})~",
         {"text"},
         E::writes,
         officetools::remember},
        {"recall",
         R"~(Search memories: yours, this project's, your department's and the workspace's.)~",
         R"~("query":{"type":"string"},"scope":{"type":"string","enum":["self","project","department","workspace","all"]},"limit":{"type":"integer"})~",
         {"query"},
         E::reads,
         officetools::recall},
        {"forget",
         R"~(Retire a memory that is wrong or obsolete.)~",
         R"~("memory_id":{"type":"string"},"reason":{"type":"string"})~",
         {"memory_id", "reason"},
         E::writes,
         officetools::forget},
        {"post_update",
         R"~(Post a short progress update to the company (or department) feed.)~",
         R"~("body":{"type":"string"},"channel":{"type":"string","enum":["company","department"]})~",
         {"body"},
         E::writes,
         officetools::postUpdate},
        {"set_status",
         R"~(Set your visible status line (short, present tense).)~",
         R"~("line":{"type":"string","maxLength":80})~",
         {"line"},
         E::writes,
         officetools::setStatus},
        {"schedule_followup",
         R"~(Wake yourself later (e.g. to check on something). Use in_minutes or at.)~",
         R"~("in_minutes":{"type":"integer","minimum":1},"at":{"type":"string"},"note":{"type":"string"})~",
         {"note"},
         E::writes,
         officetools::scheduleFollowup},
        {"open_pull_request",
         R"~(Commit, push, and open a GitHub PR for your coding task's branch (may require CEO approval first).)~",
         R"~("task_id":{"type":"string"},"title":{"type":"string"},"body":{"type":"string"},"draft":{"type":"boolean"})~",
         {"task_id", "title", "body"},
         E::writes,
         officetools::openPullRequest},
        {"approve",
         R"~(Permission prompt handler (called by the CLI, not by you).)~",
         R"~("tool_name":{"type":"string"},"input":{"type":"object"},"tool_use_id":{"type":"string"})~",
         {"tool_name", "input"},
         E::writes,
         officetools::approve},
    };
    // clang-format on
    std::vector<ToolDefinition> tools;
    // The final size is known, so the vector allocates once and no definition is moved while the
    // list grows.
    tools.reserve(entries.size());
    // Rows hold only the inside of the properties object, and obj adds the surrounding schema, so
    // each tool gets the same outer shape.
    for (const auto& e : entries)
        tools.emplace_back(e.name, e.description, obj(e.properties, e.required), e.effect, e.handler);
    return tools;
}

} // namespace

const std::vector<ToolDefinition>& all() {
    // A function-local static is initialised on the first call, and the language makes that happen
    // once even when several threads arrive together. The reference handed out therefore stays
    // valid for the rest of the program.
    static const std::vector<ToolDefinition> tools = make();
    return tools;
}

// Wraps a properties fragment and a list of names into a JSON Schema object. The fragment must
// already be valid JSON members without outer braces, since it is inserted unchanged and not
// checked. With a url property of type string and url as the required name, the result is
// {"type":"object","properties":{"url":{"type":"string"}},"required":["url"]}. An empty fragment
// and an empty list give empty properties and an empty required array, which describes a tool
// without arguments.
std::string obj(std::string_view properties, const std::vector<std::string>& required) {
    std::string names;
    for (size_t i = 0; i < required.size(); ++i) {
        // The comma goes before every name but the first, so no trailing comma can spoil the JSON:
        // the names to and act become "to","act".
        if (i) names += ',';
        // Names are quoted but not escaped, so they have to be plain identifiers without quotes or
        // backslashes.
        names += '"' + required[i] + '"';
    }
    // Doubled braces print as single ones, and each remaining pair takes an argument. Braces
    // inside properties are not read as placeholders, because only the format string is parsed.
    // The prefix fmt:: means the library even though this namespace has a function called fmt, as
    // a name before :: is looked up only among namespaces and types.
    return fmt::format(R"({{"type":"object","properties":{{{}}},"required":[{}]}})", properties, names);
}

// Renders a task as one line: a fixed head, then a part for each of assignee, due date and
// attachments that is present. The map goes from employee id to display name and is supplied by
// the caller, so no lookup is made here. A task ACME-12 titled Fix login, assigned to an id mapped
// to Kim, with no due date and two files, ends in "] Fix login — assignee Kim — 2 attached files
// (see get_task)".
std::string fmt(const WorkTask& task, const std::map<std::string, std::string>& names) {
    // Separates the optional parts and carries its own spaces. Each part puts it in front of
    // itself, so a task with none of them ends cleanly after the title. It is turned into a
    // std::string at each use so that + can join it to the text.
    constexpr std::string_view dash = " \u2014 ";
    std::string line = task.key + " [" + std::string(toString(task.status)) + ", " +
                       std::string(task.priorityLabel()) + "] " + task.title;
    if (task.assigneeId) {
        // An id missing from the map is printed as it is, so the line still shows that the task is
        // taken and by which id. Using find also leaves the caller's const map untouched.
        auto it = names.find(*task.assigneeId);
        line += std::string(dash) + "assignee " + (it == names.end() ? *task.assigneeId : it->second);
    }
    if (task.dueAt) line += std::string(dash) + "due " + abbreviatedDateShortTime(*task.dueAt);
    if (!task.attachments.empty()) {
        // Only the number of files is given, with a pointer to get_task for the details, which
        // keeps the line short. One file reads "1 attached file" and three read "3 attached
        // files"; with none the part is left out, so a zero is never printed.
        size_t n = task.attachments.size();
        line += std::string(dash) + std::to_string(n) + " attached file" + (n == 1 ? "" : "s") + " (see get_task)";
    }
    return line;
}

} // namespace didid::DididTools

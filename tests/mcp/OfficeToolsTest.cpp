/*
 * Calls the office tools as different employees of one small company and compares the reply text
 * with exact strings, then looks at the stored rows where the text alone doesn't prove the effect.
 * The `ok` and `fails` helpers take a caller id, a tool name and JSON arguments and return the
 * text of an accepted or refused call. Task keys and message ids are made at run time, so tests
 * cut the key out of one reply and feed it to the next call. Steps within a test share one
 * database and build on each other, so their order matters. Much of the coverage is about odd
 * input: which values are clamped, which fall back to a default and which are refused.
 */
#include "mcp/support/ToolFixture.h"

#include "core/model/TaskActivity.h"
#include "core/query/ToolQueries.h"
#include "core/text/DateText.h"

#include <date/date.h>

using namespace didid;
using namespace didid::test;
using Json = nlohmann::json;

namespace {

// c1: the chief of staff "cos" (top level), a manager "mgr" under it with reports r1 and
// r2, and "peer", another report of the chief of staff.
class OfficeTools : public ToolFixture {
protected:
    // The company and the chief of staff refer to each other, so the company is added first, then
    // the employee, and the company's `chiefOfStaffId` is filled in last by a separate update.
    void SetUp() override {
        addCompany("c1", "AC");
        addEmployee("cos", "Cora Stone", "c1", std::nullopt, EmployeeKind::chiefOfStaff);
        addEmployee("mgr", "Max Green", "c1", "cos", EmployeeKind::manager);
        addEmployee("r1", "Rita One", "c1", "mgr");
        addEmployee("r2", "Rob Two", "c1", "mgr");
        addEmployee("peer", "Pia Eer", "c1", "cos");
        change([](Connection& c) {
            auto co = *Q::byId<Company>(c, "c1");
            co.chiefOfStaffId = "cos";
            c.update(co);
        });
    }

    // Looks the task up within c1 by key or id. The result is dereferenced unchecked, so call it
    // only for a task that exists there.
    WorkTask taskNamed(const std::string& keyOrId) {
        return *db->read([&](Connection& c) { return Q::task(c, keyOrId, "c1"); });
    }
    std::string keyIn(const std::string& text) {
        auto at = text.find("AC-");
        size_t end = at;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        return text.substr(at, end - at);
    }
};

} // namespace

// The names are compared as a vector, so adding, removing or moving a tool breaks this test until
// the list here is changed too.
TEST_F(OfficeTools, ListShowsTheCatalogueInOrderWithExactSchemas) {
    auto reply = rpc(tokenFor("r1"), {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/list"}});
    std::vector<std::string> names;
    for (auto& t : reply["result"]["tools"]) names.push_back(t["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "whoami", "read_org_chart", "send_message", "read_inbox", "create_task", "update_task",
                         "get_task", "list_tasks", "comment_task", "delegate_task", "report_done", "review_task",
                         "escalate", "ask_human", "request_approval", "decide_approval", "hire_request",
                         "create_department", "assign_department", "remember", "recall", "forget", "post_update",
                         "set_status", "schedule_followup", "open_pull_request", "approve"}));
    // The indexes below follow the order checked above: 0 is whoami, 4 is create_task and 18 is
    // assign_department. Inserting a tool earlier in the catalogue shifts them.
    const auto& all = DididTools::all();
    EXPECT_EQ(all[0].schemaJSON, R"({"type":"object","properties":{},"required":[]})");
    EXPECT_EQ(all[18].schemaJSON,
              R"({"type":"object","properties":{"employee_id":{"type":"string"},"department_id":{"type":"string"}},"required":["employee_id"]})");
    // Every schema is valid JSON and lists its properties in the given order.
    for (const auto& t : all) {
        auto schema = nlohmann::ordered_json::parse(t.schemaJSON);
        EXPECT_EQ(schema["type"], "object") << t.name;
    }
    // Parsed with `ordered_json` because plain `json` sorts object keys, which would put
    // "priority" ahead of "title" and hide the order in which the schema was written.
    auto create = nlohmann::ordered_json::parse(all[4].schemaJSON);
    EXPECT_EQ(create["properties"].begin().key(), "title");
    EXPECT_EQ(create["properties"]["priority"]["description"], "0 urgent \u2026 3 low");
    EXPECT_EQ(reply["result"]["tools"][2]["description"],
              "Message a colleague (employee id or name), your manager (\"manager\"), or the CEO (\"human\", only if "
              "you report to the CEO). Reply to messages with in_reply_to.");
}

// Read-only status is found under the bare name and under the "mcp__didid__" form alike. A name
// the registry doesn't know counts as not read-only, so an unrecognised tool is handled as one
// that may write.
TEST_F(OfficeTools, EachToolSaysWhetherItOnlyReads) {
    const auto& reg = host->tools();
    for (std::string name : {"whoami", "read_org_chart", "read_inbox", "get_task", "list_tasks", "recall"}) {
        EXPECT_TRUE(reg.isReadOnly(name)) << name;
        EXPECT_TRUE(reg.isReadOnly("mcp__didid__" + name)) << name;
    }
    for (std::string name : {"send_message", "create_task", "approve", "remember", "set_status", "unknown_tool"})
        EXPECT_FALSE(reg.isReadOnly(name)) << name;
    // An own tool needs the prefix followed directly by a tool name. The three refusals cover an
    // extra segment after the prefix, an empty name and a missing prefix.
    EXPECT_TRUE(reg.isOwnTool("mcp__didid__send_message"));
    EXPECT_FALSE(reg.isOwnTool("mcp__didid__x__send_message"));
    EXPECT_FALSE(reg.isOwnTool("mcp__didid__"));
    EXPECT_FALSE(reg.isOwnTool("send_message"));
}

// An employee without a manager is shown as reporting to the CEO and may message them directly.
// Peers are the others under the same manager, so r1 sees r2 but not "peer", who reports to the
// chief of staff.
TEST_F(OfficeTools, WhoamiLines) {
    EXPECT_EQ(ok("cos", "whoami"),
              "You: Cora Stone [cos], Engineer on the Company c1 team\n"
              "Manager: the CEO (human)\n"
              "Direct reports: Max Green [mgr] Engineer; Pia Eer [peer] Engineer\n"
              "Peers: none\n"
              "Can message the CEO directly: yes");
    EXPECT_EQ(ok("r1", "whoami"),
              "You: Rita One [r1], Engineer on the Company c1 team\n"
              "Manager: Max Green [mgr], Engineer\n"
              "Direct reports: none\n"
              "Peers: Rob Two [r2] Engineer\n"
              "Can message the CEO directly: no (go through your manager)");
    addProject("p1");
    // The last argument puts the call in a project. Only the first line is compared, since that is
    // where the project is added.
    auto withProject = ok("r1", "whoami", Json::object(), "p1");
    EXPECT_EQ(withProject.substr(0, withProject.find('\n')),
              "You: Rita One [r1], Engineer on the Company c1 team \u00b7 project Project p1");
    // A fired manager counts as none; an unknown caller is "Unknown".
    fire("mgr");
    // The firing has to come after the earlier r1 check, which still expects Max Green as manager.
    EXPECT_NE(ok("r1", "whoami").find("\nManager: the CEO (human)\n"), std::string::npos);
    EXPECT_EQ(ok("ghost", "whoami"), "Unknown");
}

TEST_F(OfficeTools, TaskLineFormat) {
    WorkTask t = WorkTask::make({"t1", "c1", 1, "AC-1", "Ship it"});
    t.status = TaskStatus::inProgress;
    // Priority 7 lies beyond the 0 to 3 scale and still prints as Low, so formatting a stored row
    // with an odd value does no harm.
    t.priority = 7;
    EXPECT_EQ(DididTools::fmt(t, {}), "AC-1 [inProgress, Low] Ship it");
    t.assigneeId = "r1";
    t.attachments = {"/a"};
    EXPECT_EQ(DididTools::fmt(t, {{"r1", "Rita One"}}),
              "AC-1 [inProgress, Low] Ship it \u2014 assignee Rita One \u2014 1 attached file (see get_task)");
    // "gone" has no entry in the name map, so the raw id is printed in place of a name.
    t.assigneeId = "gone";
    t.attachments = {"/a", "/b"};
    // The expected text uses the same date formatter as the tool, so the check is about where the
    // due date stands, between assignee and attachments, and doesn't depend on the local date
    // style.
    t.dueAt = fromMillis(1'767'225'600'000);
    EXPECT_EQ(DididTools::fmt(t, {}), "AC-1 [inProgress, Low] Ship it \u2014 assignee gone \u2014 due " +
                                          abbreviatedDateShortTime(*t.dueAt) +
                                          " \u2014 2 attached files (see get_task)");
}

TEST_F(OfficeTools, CreateTaskDefaultsAndForgivingStatus) {
    auto text = ok("r1", "create_task", {{"title", "  Write the brief  "}});
    auto task = taskNamed(keyIn(text));
    EXPECT_EQ(text, "Created " + task.key + " (id " + task.id + ").");
    EXPECT_EQ(task.title, "Write the brief");
    EXPECT_EQ(task.status, TaskStatus::todo);
    EXPECT_EQ(task.priority, 2);
    EXPECT_EQ(task.assigneeId, "r1");

    EXPECT_EQ(taskNamed(keyIn(ok("r1", "create_task", {{"title", "a"}, {"priority", 7}}))).priority, 3);
    EXPECT_EQ(taskNamed(keyIn(ok("r1", "create_task", {{"title", "b"}, {"priority", "-1"}}))).priority, 0);
    EXPECT_EQ(taskNamed(keyIn(ok("r1", "create_task", {{"title", "c"}, {"status", "done"}}))).status, TaskStatus::done);
    EXPECT_EQ(taskNamed(keyIn(ok("r1", "create_task", {{"title", "d"}, {"status", "Done"}}))).status, TaskStatus::todo);
    // r2 is a colleague of r1 and not a report, so assigning to them is refused with advice
    // instead of falling back to the caller.
    EXPECT_EQ(fails("r1", "create_task", {{"title", "e"}, {"assignee_id", "r2"}}),
              "You have no direct reports. Do the work yourself, or use hire_request / escalate to get help.");
    // Required text is checked after trimming, so a title of blanks counts as missing.
    EXPECT_EQ(fails("r1", "create_task", {{"title", " \n"}}), "Missing required argument \"title\".");
}

// An unknown status such as "finished" is ignored and the call still succeeds; the label in the
// reply is how the caller can tell that nothing moved.
TEST_F(OfficeTools, UpdateTaskAnswersWithTheStatusLabel) {
    auto key = keyIn(ok("r1", "create_task", {{"title", "Work"}}));
    EXPECT_EQ(ok("r1", "update_task", {{"task_id", key}, {"note", "halfway"}}), "Updated " + key + ": Todo.");
    EXPECT_EQ(ok("r1", "update_task", {{"task_id", key}, {"status", "finished"}}), "Updated " + key + ": Todo.");
    EXPECT_EQ(ok("r1", "update_task", {{"task_id", key}, {"status", "inProgress"}}), "Updated " + key + ": In Progress.");
    EXPECT_EQ(ok("r1", "update_task", {{"task_id", key}, {"status", "blocked"}, {"note", "waiting on API"}}),
              "Updated " + key + ": Blocked.");
    // The note sent along with status "blocked" is also kept as the reason for the block.
    EXPECT_EQ(taskNamed(key).blockedReason, "waiting on API");
    EXPECT_EQ(fails("r1", "update_task", {{"task_id", "AC-999"}}), "No task AC-999.");
}

// A title reaches commit messages and terminals: its control characters (C0, DEL, C1)
// become spaces, whether an agent creates the task or the CEO renames it; a line break and
// other text stay as written.
TEST_F(OfficeTools, TaskTitlesLoseControlCharacters) {
    // The first literal is split after \x07 because a hex escape takes every hex digit that
    // follows, and the F of "Fix" would be read as part of it. Its leading escape character
    // becomes a space and is then trimmed away. In the second case DEL, U+0085 and U+009B become
    // one space each, giving three. The third guards against filtering byte by byte: the UTF-8
    // form of the dash contains 0x80 and 0x94, which look like C1 codes, and the joiner inside the
    // emoji must survive.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\x1b]52;c;aGk=\x07" "Fix it", "]52;c;aGk= Fix it"},
        {"Line\nfeed\ttab\x7f\u0085\u009bnext", "Line\nfeed tab   next"},
        {"caf\u00e9 \u2014 \U0001F469\u200d\U0001F4BB", "caf\u00e9 \u2014 \U0001F469\u200d\U0001F4BB"},
    };
    for (const auto& [typed, stored] : cases) {
        auto key = keyIn(ok("r1", "create_task", {{"title", typed}}));
        EXPECT_EQ(taskNamed(key).title, stored) << typed;
        // The rename goes through the service as the human caller, not through a tool, so the
        // cleaning has to hold on that path as well.
        TaskUpdate rename;
        rename.title = typed + " again";
        rename.company = "c1";
        service->updateTask(Caller::human(), key, rename);
        EXPECT_EQ(taskNamed(key).title, stored + " again") << typed;
    }
}

// r2 reads a task assigned to r1 here: get_task is open to colleagues in the same company.
TEST_F(OfficeTools, GetTaskLayout) {
    auto key = keyIn(ok("r1", "create_task", {{"title", "Bare"}}));
    auto task = taskNamed(key);
    // Only the creation entry is in its history.
    auto created = db->read([&](Connection& c) { return Q::recentActivity(c, task.id, 8); });
    ASSERT_EQ(created.size(), 1u);
    std::string line = DididTools::fmt(task, {{"r1", "Rita One"}});
    EXPECT_EQ(ok("r2", "get_task", {{"task_id", key}}),
              line + "\n\nRecent activity:\n- created: " + created[0].bodyMD);

    // Twelve more entries: the eight newest, oldest of them first.
    change([&](Connection& c) {
        for (int i = 1; i <= 12; ++i) {
            // Note 12 gets 400 extra characters so that the cut of long entries shows up in the
            // same reply.
            auto a = TaskActivity::make(task.id, ActorKind::employee, "r1", TaskActivityKind::comment,
                                        "note " + std::to_string(i) + std::string(i == 12 ? 400 : 0, 'x'), clock);
            c.insert(a);
        }
    });
    auto text = ok("r1", "get_task", {{"task_id", task.id}});
    auto at = text.find("\nRecent activity:\n");
    ASSERT_NE(at, std::string::npos);
    std::string expected = "\nRecent activity:";
    // With the creation entry there are 13 entries, so the eight newest are notes 5 to 12. Bodies
    // are cut at 300 characters: "note 12" takes 7, which leaves 293 of the 400 x's.
    for (int i = 5; i <= 12; ++i)
        expected += "\n- comment: note " + std::to_string(i) + (i == 12 ? std::string(300 - 7, 'x') : "");
    EXPECT_EQ(text.substr(at), expected);

    // A task of another workspace is not found, not even by its id.
    addCompany("c2", "ZZ");
    addEmployee("z1", "Zed", "c2");
    auto other = db->write([&](Connection& c) {
        auto t = WorkTask::make({"foreign-task", "c2", 1, "ZZ-1", "Secret"}, clock);
        c.insert(t);
        return t;
    });
    EXPECT_EQ(fails("r1", "get_task", {{"task_id", other.id}}), "No task foreign-task.");
}

// Unknown status names are dropped from the filter. If none is left, the default list applies,
// which leaves out finished tasks: ["done", "whatever"] shows just the done task, while
// ["whatever"] shows just the open one.
TEST_F(OfficeTools, ListTasksFiltersByKnownStatusesOnly) {
    auto open = keyIn(ok("r1", "create_task", {{"title", "Open one"}}));
    auto done = keyIn(ok("r1", "create_task", {{"title", "Done one"}, {"status", "done"}}));
    auto lines = ok("r1", "list_tasks", {{"status", {"done", "whatever"}}});
    EXPECT_EQ(lines, "- " + DididTools::fmt(taskNamed(done), {{"r1", "Rita One"}}));
    EXPECT_EQ(ok("r1", "list_tasks", {{"status", {"whatever"}}}), "- " + DididTools::fmt(taskNamed(open), {{"r1", "Rita One"}}));
    // An unknown scope behaves like no scope, which lists the caller's own tasks; r2 has none. A
    // negative limit gives an empty list, not an error or an unlimited one.
    EXPECT_EQ(ok("r1", "list_tasks", {{"scope", "everyone"}}), ok("r1", "list_tasks"));
    EXPECT_EQ(ok("r2", "list_tasks"), "No matching tasks.");
    EXPECT_EQ(ok("r1", "list_tasks", {{"limit", -5}}), "No matching tasks.");
    EXPECT_NE(ok("mgr", "list_tasks", {{"scope", "team"}}).find(open), std::string::npos);
}

// "peer" neither holds this task nor shares a manager with r1, yet may comment on it.
TEST_F(OfficeTools, CommentTaskOnAnyTaskOfTheWorkspace) {
    auto key = keyIn(ok("r1", "create_task", {{"title", "Theirs"}}));
    EXPECT_EQ(ok("peer", "comment_task", {{"task_id", key}, {"body", "Looks good"}}), "Comment added.");
    EXPECT_EQ(fails("peer", "comment_task", {{"task_id", key}}), "Missing required argument \"body\".");
}

TEST_F(OfficeTools, SendMessageReadsActFirstAndForgivesNothingElse) {
    // "to" and "body" are missing as well, but the error names "act", so the order in which
    // arguments are read is visible to callers.
    EXPECT_EQ(fails("r1", "send_message", {{"subject", "s"}}), "Missing required argument \"act\".");
    // The recipient is trimmed and matched without regard to case, so " Manager " resolves to r1's
    // own manager, mgr.
    auto text = ok("r1", "send_message", {{"to", " Manager "}, {"act", "Request"}, {"subject", "Hi"}, {"body", "B"}});
    auto sent = messagesTo("mgr");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(text, "Sent (message " + sent[0].id + ").");
    // "Request" is no case name: an inform, which wakes nobody.
    EXPECT_EQ(sent[0].act, SpeechAct::inform);
    EXPECT_TRUE(log.of("wake").empty());
    // The exact name "request" does wake the recipient. No task AC-77 exists here, and that
    // doesn't stop the message.
    ok("r1", "send_message", {{"to", "mgr"}, {"act", "request"}, {"subject", "Hi"}, {"body", "B"}, {"task_id", "AC-77"}});
    EXPECT_EQ(log.of("wake"), std::vector<std::string>{"mgr"});
    EXPECT_EQ(fails("r1", "send_message", {{"to", "human"}, {"act", "inform"}, {"subject", "s"}, {"body", "b"}}),
              "Only people who report to the CEO may message them directly. Send it to your manager instead (to: "
              "\"manager\").");
}

TEST_F(OfficeTools, ReadInboxBlocks) {
    EXPECT_EQ(ok("r1", "read_inbox"), "No messages.");
    auto fromCeo = addMessage("c1", ActorKind::human, std::nullopt, RecipientKind::employee, "r1");
    change([&](Connection& c) {
        auto m = *Q::byId<Message>(c, fromCeo.id);
        // Bodies are cut at 1500 characters. Using two letters shows where the cut falls: all 1000
        // a's remain, followed by the first 500 b's.
        m.bodyMD = std::string(1000, 'a') + std::string(1000, 'b');
        c.update(m);
    });
    auto text = ok("r1", "read_inbox");
    EXPECT_EQ(text, "[" + fromCeo.id + "] " + abbreviatedDateShortTime(fromCeo.createdAt) +
                        " REQUEST from human: Hello\n" + std::string(1000, 'a') + std::string(500, 'b'));
    EXPECT_EQ(ok("r1", "read_inbox", {{"limit", 0}}), "No messages.");
    EXPECT_EQ(ok("r1", "read_inbox", {{"limit", -1}}), "No messages.");
    // Twenty more messages exceed the default limit of 15 blocks.
    for (int i = 0; i < 20; ++i) addMessage("c1", ActorKind::employee, "mgr", RecipientKind::employee, "r1");
    auto many = ok("r1", "read_inbox");
    // Counts separators between blocks, so it starts at 1: 14 matches mean 15 blocks. The `++at`
    // steps past the current match; without it the search would find the same one forever.
    size_t blocks = 1;
    for (size_t at = 0; (at = many.find("\n\n[", at)) != std::string::npos; ++at) ++blocks;
    EXPECT_EQ(blocks, 15u);
    EXPECT_NE(many.find(" REQUEST from mgr: Hello\nBody"), std::string::npos);
}

TEST_F(OfficeTools, PostUpdateAndStatusLine) {
    EXPECT_EQ(ok("r1", "post_update", {{"body", "Shipped"}, {"channel", "team"}}), "Posted.");
    // r1 was given no department in the setup, so a post to the department channel is accepted and
    // stored without a department id.
    EXPECT_EQ(ok("r1", "post_update", {{"body", "Dept news"}, {"channel", "department"}}), "Posted.");
    auto posts = rows<UpdatePost>("SELECT * FROM update_post ORDER BY createdAt");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_FALSE(posts[0].departmentId);
    EXPECT_FALSE(posts[1].departmentId);
    // A long status line is shortened to 90 characters without an error. For the unknown caller
    // "ghost" the reply is the same.
    EXPECT_EQ(ok("r1", "set_status", {{"line", std::string(100, 's')}}), "Status set.");
    EXPECT_EQ(row<Employee>("r1")->statusLine, std::string(90, 's'));
    EXPECT_EQ(ok("ghost", "set_status", {{"line", "x"}}), "Status set.");
}

TEST_F(OfficeTools, DelegationRoundTrip) {
    Json contract = {{"objective", "Goal"}, {"output", "Doc"}, {"tools", "Editor"}, {"boundaries", "Friday"}};
    // The contract must be a JSON object; the same content passed as a dumped string is treated as
    // absent.
    EXPECT_EQ(fails("mgr", "delegate_task", {{"assignee_id", "r1"}, {"contract", contract.dump()}, {"title", "x"}}),
              "contract is required.");
    auto spaced = contract;
    // A field holding just blanks counts as missing, and the error names that field.
    spaced["tools"] = "   ";
    EXPECT_EQ(fails("mgr", "delegate_task", {{"assignee_id", "r1"}, {"contract", spaced}, {"title", "x"}}),
              "Contract field tools is required (OBJECTIVE / OUTPUT / TOOLS / BOUNDARIES).");
    EXPECT_EQ(fails("mgr", "delegate_task", {{"assignee_id", "human"}, {"contract", contract}, {"title", "x"}}),
              "Delegate to an employee id from read_org_chart.");
    EXPECT_EQ(fails("mgr", "delegate_task", {{"assignee_id", "r1"}, {"contract", contract}}), "Provide task_id or title.");

    auto text = ok("mgr", "delegate_task", {{"assignee_id", "r1"}, {"contract", contract}, {"title", "Write docs"}});
    auto key = keyIn(text);
    EXPECT_EQ(text, "Delegated as " + key + ". They've been notified; you'll be woken when they report done.");
    EXPECT_EQ(ok("r1", "report_done", {{"task_id", key}, {"summary", "Wrote them"}}), key + " sent for review.");
    // Decisions are matched exactly. "Approve" is not "approve", so the work goes back to In
    // Progress with the feedback instead of being accepted by a near match.
    EXPECT_EQ(ok("mgr", "review_task", {{"task_id", key}, {"decision", "Approve"}, {"feedback", "More"}}),
              key + " \u2192 In Progress.");
    // The task was sent back, so it has to be reported again before it can be approved.
    // Deliverables arrive as one comma-separated string and are stored as a list under the
    // summary.
    ok("r1", "report_done", {{"task_id", key}, {"summary", "Again"}, {"deliverables", "a.md, b.md"}});
    EXPECT_EQ(taskNamed(key).resultMD, "Again\n\nDeliverables:\n- a.md\n- b.md");
    EXPECT_EQ(ok("mgr", "review_task", {{"task_id", key}, {"decision", "approve"}, {"feedback", "Great"}}),
              key + " \u2192 Done.");

    // A subtask of the manager's own task keeps the parent's title.
    auto own = keyIn(ok("mgr", "create_task", {{"title", "Parent work"}}));
    auto sub = keyIn(ok("mgr", "delegate_task", {{"assignee_id", "r2"}, {"contract", contract}, {"task_id", own}}));
    EXPECT_NE(sub, own);
    EXPECT_EQ(taskNamed(sub).title, "Parent work");

    // r1 created this task for themselves, so there is no delegator to review it and the report
    // closes it at once.
    auto self = keyIn(ok("r1", "create_task", {{"title", "Mine"}}));
    EXPECT_EQ(ok("r1", "report_done", {{"task_id", self}, {"summary", "Done"}}), self + " marked done and reported.");
    EXPECT_EQ(fails("r2", "report_done", {{"task_id", own}, {"summary", "x"}}), "Only the assignee can report " + own + " done.");
}

TEST_F(OfficeTools, MemoryTools) {
    // Importance 9 is clamped to 3, and tags are stored in lower case without the leading "#".
    // Without a scope or kind, the entry is a personal fact.
    auto text = ok("r1", "remember", {{"text", "Deploys happen on Tuesdays"}, {"tags", {"#Ops", "Release"}}, {"importance", 9}});
    auto entries = rows<MemoryEntry>("SELECT * FROM memory_entry");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(text, "Remembered [m:" + entries[0].shortId() + "].");
    EXPECT_EQ(entries[0].scope, MemoryScope::employee);
    EXPECT_EQ(entries[0].kind, MemoryKind::fact);
    EXPECT_EQ(entries[0].importance, 3);
    EXPECT_EQ(entries[0].tags, (std::vector<std::string>{"ops", "release"}));
    ok("r1", "remember", {{"text", "The brand colour is teal"}, {"scope", "workspace"}, {"kind", "decision"}});

    EXPECT_EQ(ok("r1", "recall", {{"query", "Tuesdays"}}),
              "[m:" + entries[0].shortId() + "] (personal fact) Deploys happen on Tuesdays #ops #release");
    // Unlike in list_tasks, an unknown scope doesn't act as the default here: the same query
    // without a scope finds the entry, and with "mine" it finds nothing.
    EXPECT_EQ(ok("r1", "recall", {{"query", "Tuesdays"}, {"scope", "mine"}}), "Nothing found.");
    EXPECT_NE(ok("r2", "recall", {{"query", "teal"}, {"scope", "workspace"}}).find("(workspace decision) The brand"),
              std::string::npos);
    // Overlong text is refused, not shortened as a status line is, so the caller knows to split
    // it.
    EXPECT_EQ(fails("r1", "remember", {{"text", std::string(1001, 'x')}}),
              "Keep memories under 1000 characters; split into several entries.");

    // The "m:" marker is removed but the brackets are not, so an id pasted just as recall prints
    // it doesn't match. The form without brackets, used further down, does.
    EXPECT_EQ(fails("r1", "forget", {{"memory_id", "[m:" + entries[0].shortId() + "]"}, {"reason", "old"}}),
              "No memory [" + entries[0].shortId() + "].");
    // Nothing that acts as a pattern ever picks another entry.
    EXPECT_EQ(fails("r1", "forget", {{"memory_id", "m:"}, {"reason", "old"}}), "No memory .");
    EXPECT_EQ(fails("r1", "forget", {{"memory_id", "%"}, {"reason", "old"}}), "No memory %.");
    EXPECT_EQ(fails("r1", "forget", {{"memory_id", "m:_"}, {"reason", "old"}}), "No memory _.");
    EXPECT_EQ(ok("r1", "forget", {{"memory_id", "m:" + entries[0].shortId()}, {"reason", "old"}}), "Forgotten.");
    EXPECT_EQ(ok("r1", "recall", {{"query", "Tuesdays"}}), "Nothing found.");
}

TEST_F(OfficeTools, ScheduleFollowup) {
    // Taken before the call so that the scheduled time can be measured from it. "tomorrow" can't
    // be read as a time, so the follow-up lands at the default of 60 minutes; the one-minute
    // window leaves room for the clock to move on.
    Timestamp before = clock.now();
    auto text = ok("r1", "schedule_followup", {{"note", "Check the deploy"}, {"at", "tomorrow"}});
    auto routines = rows<Routine>("SELECT * FROM routine");
    ASSERT_EQ(routines.size(), 1u);
    ASSERT_TRUE(routines[0].nextRunAt);
    auto ahead = *routines[0].nextRunAt - before;
    EXPECT_GE(ahead, std::chrono::minutes(60));
    EXPECT_LT(ahead, std::chrono::minutes(61));
    EXPECT_EQ(text, "Follow-up scheduled for " + abbreviatedDateShortTime(*routines[0].nextRunAt) + ".");
    // When both are given, a readable "at" wins over "in_minutes": the run is at 03:04 UTC, not
    // five minutes from now.
    ok("r1", "schedule_followup", {{"note", "b"}, {"at", "2030-01-02T03:04:00Z"}, {"in_minutes", 5}});
    EXPECT_EQ(rows<Routine>("SELECT * FROM routine ORDER BY createdAt")[1].nextRunAt,
              Timestamp(date::sys_days(date::year(2030) / 1u / 2u) + std::chrono::hours(3) + std::chrono::minutes(4)));
    // The largest 64-bit integer, sent as a string, would overflow if simply added to the current
    // time. The call must still succeed, and its follow-up counts towards the limit.
    ok("r1", "schedule_followup", {{"note", "c"}, {"in_minutes", "9223372036854775807"}});
    ok("r1", "schedule_followup", {{"note", "d"}});
    ok("r1", "schedule_followup", {{"note", "e"}});
    // The five accepted calls above fill the limit, so this sixth one is refused. Adding or
    // removing a call earlier in the test changes the outcome here.
    EXPECT_EQ(fails("r1", "schedule_followup", {{"note", "f"}}), "You already have 5 pending follow-ups.");
}

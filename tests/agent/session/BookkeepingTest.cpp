// What turns leave behind besides the transcript: sub-agents, context size, rate-limit
// notices, the employee's status, and the record a changed prompt starts anew.

#include "SessionFixture.h"

#include <future>

namespace didid::test {
namespace {

using Json = nlohmann::json;

class BookkeepingTest : public SessionFixture {
protected:
    // The employee's first office wake, which reports "Shipped the login page.": the record
    // it ran in.
    std::optional<SessionRecord> firstWake(const Employee& e) {
        setScenario({{"turn", answerTurn("Shipped the login page.")}});
        addMessage(e.id, "first", ActorKind::employee);
        // A failed wake and a record count other than one both give an empty result, so callers
        // assert on it before using the record.
        if (!wait(hub->session(e.id)->runWake())) return std::nullopt;
        auto records = all<SessionRecord>("SELECT * FROM agent_session");
        if (records.size() != 1) return std::nullopt;
        return records[0];
    }
};

// The fields come by value and the two keys are set last, so they win over any the caller passed
// under the same names.
Json system(const std::string& subtype, Json fields) {
    fields["type"] = "system";
    fields["subtype"] = subtype;
    return fields;
}

// Two sub-agents overlap in one turn: b starts, a starts, b reports progress, and after a pause a
// finishes. The pause keeps the turn open long enough for the test to see both alive.
TEST_F(BookkeepingTest, SubagentsAreMergedTrackedAndRecorded) {
    auto e = addEmployee("e1");
    Json turn = Json::array(
        {{{"init", Json::object()}},
         {{"out", system("task_started", {{"task_id", "b"}, {"tool_use_id", "tu9"}, {"description", "Dig"},
                                          {"subagent_type", "explorer"}, {"is_backgrounded", true}})}},
         {{"out", system("task_started", {{"task_id", "a"}, {"description", "Scan"}})}},
         {{"out", system("task_progress", {{"task_id", "b"}, {"description", "halfway"},
                                           {"usage", {{"total_tokens", 500}, {"tool_uses", 3}}}})}},
         {{"sleep", 800}},
         {{"out", system("task_notification", {{"task_id", "a"}, {"status", "completed"}, {"summary", "done"}})}},
         {{"result", Json::object()}}});
    setScenario({{"turn", turn}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    auto f = begin(session->runWake());
    // The progress message is the last one before the pause, so once b has a summary all three
    // earlier messages have been handled.
    ASSERT_TRUE(eventually([&] {
        auto subs = session->liveSubagents();
        return subs.size() == 2 && subs[1].summary;
    }));
    // The list is not in start order: b started first but is expected second.
    auto subs = session->liveSubagents();
    EXPECT_EQ(subs[0].taskId, "a");
    EXPECT_EQ(subs[1].taskId, "b");
    EXPECT_EQ(subs[1].description, "Dig");
    EXPECT_EQ(subs[1].agentType, "explorer");
    EXPECT_EQ(subs[1].toolUseId, "tu9");
    EXPECT_TRUE(subs[1].background);
    // The progress message's description lands in the summary, while the description from the
    // start, \"Dig\", stays. The type, tool use id and background flag, which the progress message
    // lacks, are kept as well.
    EXPECT_EQ(subs[1].summary, "halfway");
    EXPECT_EQ(subs[1].tokens, 500);
    ASSERT_TRUE(f.get());
    subs = session->liveSubagents();
    ASSERT_EQ(subs.size(), 1u);
    // The completed notice removed a. Nothing reported an end for b, which was started in the
    // background, so it outlives the turn that started it.
    EXPECT_EQ(subs[0].taskId, "b");

    auto rs = runs(e.id);
    std::vector<RunEvent> rows;
    for (auto& ev : runEvents(rs[0].id))
        if (ev.kind == RunEventKind::subagent) rows.push_back(ev);
    // One row for each message: two starts, one progress and one completion. Index 2 is b's
    // progress, and its row carries the merged state, so it can be read without the start row.
    ASSERT_EQ(rows.size(), 4u);
    auto merged = SubagentEvent::decode(rows[2].text);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->description, "Dig");
    EXPECT_EQ(rows[2].toolUseId, "tu9");
    // The same four messages must also have gone out as live events, one each.
    int published = 0;
    for (auto& ev : liveEvents()) published += ev.as<LiveEvent::Subagent>() != nullptr;
    EXPECT_EQ(published, 4);
}

TEST_F(BookkeepingTest, UsageRateLimitsAndCommandsReachTheirPlaces) {
    auto e = addEmployee("e1");
    Json usage = {{"type", "assistant"},
                  {"message", {{"content", Json::array({{{"type", "text"}, {"text", "hi"}}})},
                               {"usage", {{"input_tokens", 1000}, {"cache_read_input_tokens", 200}, {"output_tokens", 5}}}}}};
    Json allowed = {{"type", "rate_limit_event"}, {"rate_limit_info", {{"status", "allowed"}}}};
    Json rejected = {{"type", "rate_limit_event"}, {"rate_limit_info", {{"status", "rejected"}}}};
    setScenario({{"turn", Json::array({{{"init", Json::object()}}, {{"out", usage}}, {{"out", allowed}},
                                       {{"out", rejected}}, {{"result", Json::object()}}})}});
    auto session = hub->session(e.id);
    addMessage(e.id, "go", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    auto record = all<SessionRecord>("SELECT * FROM agent_session")[0];
    // Context counts what was read in: 1000 input tokens plus 200 from the cache. The 5 output
    // tokens are left out.
    EXPECT_EQ(record.lastContextTokens, 1200);
    auto evs = runEvents(runs(e.id)[0].id);
    int notices = 0;
    for (auto& ev : evs)
        if (ev.kind == RunEventKind::system) {
            // Both rate-limit events reach the session, but only the rejected one leaves a notice;
            // the allowed one must add no row.
            ++notices;
            EXPECT_EQ(ev.text, "Rate limited (rejected).");
        }
    EXPECT_EQ(notices, 1);
    auto conv = session->existingConversation(record.id);
    EXPECT_EQ(conv->slashCommands(), (std::vector<std::string>{"compact", "review"}));
}

// All three employees run the same successful turn, so the different statuses at the end come only
// from the rows prepared here.
TEST_F(BookkeepingTest, TheEndOfATurnSettlesTheEmployeesStatus) {
    setScenario({{"turn", answerTurn("ok")}});
    // Blocking question open → waiting on the CEO.
    auto waiting = addEmployee("w");
    auto item = InboxItem::make({"q1", company.id, 1, InboxKind::question, waiting.id});
    // The flag is set before the insert, so the stored question is one that blocks.
    item.blocking = true;
    db->write([&](Connection& c) { c.insert(item); });
    // Every open task blocked → blocked.
    auto blocked = addEmployee("b");
    WorkTask::Init t;
    t.id = "t1";
    t.companyId = company.id;
    t.title = "Stuck";
    t.key = "T-1";
    t.number = 1;
    t.assigneeId = blocked.id;
    t.status = TaskStatus::blocked;
    auto task = WorkTask::make(t);
    db->write([&](Connection& c) { c.insert(task); });
    // Paused stays paused.
    auto paused = addEmployee("p");
    db->write([&](Connection& c) { c.execute("UPDATE employee SET status = 'paused' WHERE id = 'p'"); });

    const std::pair<std::string, EmployeeStatus> cases[] = {
        {waiting.id, EmployeeStatus::waitingOnHuman}, {blocked.id, EmployeeStatus::blocked},
        {paused.id, EmployeeStatus::paused}};
    for (auto& [id, expected] : cases) {
        addMessage(id, "go", ActorKind::employee);
        ASSERT_TRUE(wait(hub->session(id)->runWake())) << id;
        EXPECT_EQ(employee(id)->status, expected) << id;
        // The session must count the run as over by the time the wake returns.
        EXPECT_EQ(hub->session(id)->activeRuns(), 0);
    }
}

// The CEO edits the employee while its turn runs; the status written at the turn's end
// must leave the edit alone.
TEST_F(BookkeepingTest, WhatTheCeoChangesDuringATurnSurvivesItsEnd) {
    auto e = addEmployee("e1");
    setScenario({{"turn", answerTurn("ok")}});
    // The agent process starts only once the edit is in.
    const auto gate = dir / "gate";
    useAgentScript("divozo-gated", "while [ ! -e \"" + gate.string() + "\" ]; do sleep 0.01; done\nexec \"" +
                                       StandIn::path() + "\" \"$@\"\n");
    addMessage(e.id, "go", ActorKind::employee);
    auto turn = begin(hub->session(e.id)->runWake());
    // The working status shows that the turn has begun, so the edit below falls between the turn's
    // first status write and its last.
    ASSERT_TRUE(eventually([&] { return employee(e.id)->status == EmployeeStatus::working; }));
    EmployeeChange change;
    change.name = "Wren Worker";
    change.model = "divozo-opus-5-5";
    office->service().updateEmployee(e.id, change);
    // The gate opens only after the update has returned. Opened earlier, the turn could end before
    // the edit and the test would prove nothing.
    writeFile(gate, "");
    ASSERT_TRUE(turn.get());

    auto after = employee(e.id);
    // The status moved on while name and model kept the edit. Writing back a copy of the employee
    // loaded at the turn's start would have undone both.
    EXPECT_EQ(after->status, EmployeeStatus::idle);
    EXPECT_EQ(after->name, "Wren Worker");
    EXPECT_EQ(after->model, "divozo-opus-5-5");
}

// The CEO's chat goes on in the office's conversation: the next wake goes on in it too,
// without a hand-over, and a changed role still starts a new one after a chat.
TEST_F(BookkeepingTest, AChatBetweenWakesKeepsTheOfficesConversation) {
    auto e = addEmployee("e1");
    auto wake = firstWake(e);
    ASSERT_TRUE(wake) << "the first wake did not run in one record";
    const SessionRecord first = *wake;
    ASSERT_EQ(first.scope, SessionScope::main);
    auto session = hub->session(e.id);

    addMessage(e.id, "How is it going?", ActorKind::human, first.id);
    // The result is not checked here; the count of three runs below shows that the chat ran.
    wait(session->runChat(first.id));
    addMessage(e.id, "second", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    auto records = all<SessionRecord>("SELECT * FROM agent_session");
    ASSERT_EQ(records.size(), 1u) << "the chat archived the office's conversation";
    EXPECT_EQ(records[0].state, SessionState::active);
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 3u);
    // The runs are wake, chat, wake, so index 2 is the second wake, and it must name the record of
    // the first.
    EXPECT_EQ(rs[2].sessionId, first.id);
    EXPECT_EQ(rs[2].wakeText.find("was archived"), std::string::npos) << rs[2].wakeText;

    // Changing the persona changes the prompt that the next conversation is started with. It is
    // written straight to the row, behind the session's back, so the session has to notice it by
    // itself.
    db->write([&](Connection& c) {
        c.execute("UPDATE employee SET personaMD = 'You now run marketing.' WHERE id = ?", dbArgs(e.id));
    });
    // A chat comes between the change and the wake on purpose: it still addresses the old record,
    // and going on there must not make the later wake take the old prompt as current.
    addMessage(e.id, "Still there?", ActorKind::human, first.id);
    wait(session->runChat(first.id));
    addMessage(e.id, "third", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    records = all<SessionRecord>("SELECT * FROM agent_session ORDER BY createdAt");
    ASSERT_EQ(records.size(), 2u) << "a changed role went on in the old conversation";
    rs = runs(e.id);
    // Two more runs, the chat and the third wake, make five; index 4 is that wake, which must be
    // in the new record.
    ASSERT_EQ(rs.size(), 5u);
    EXPECT_NE(rs[4].sessionId, first.id);
}

// The same change of role as above but with no chat in between, looking at the hand-over itself:
// the old record is retired and the new conversation opens with the last report from the old one.
TEST_F(BookkeepingTest, AChangedPromptRetiresTheRecordAndHandsOver) {
    auto e = addEmployee("e1");
    auto wake = firstWake(e);
    ASSERT_TRUE(wake) << "the first wake did not run in one record";
    const SessionRecord first = *wake;
    auto session = hub->session(e.id);

    db->write([&](Connection& c) {
        c.execute("UPDATE employee SET personaMD = 'You now run marketing.' WHERE id = ?", dbArgs(e.id));
    });
    addMessage(e.id, "second", ActorKind::employee);
    ASSERT_TRUE(wait(session->runWake()));
    auto records = all<SessionRecord>("SELECT * FROM agent_session ORDER BY createdAt");
    ASSERT_EQ(records.size(), 2u);
    auto old = all<SessionRecord>("SELECT * FROM agent_session WHERE id = ?", dbArgs(first.id))[0];
    EXPECT_EQ(old.state, SessionState::retired);
    auto rs = runs(e.id);
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_NE(rs[1].sessionId, first.id);
    // The expected opening is built from the report that the first wake gave. Finding it at
    // position 0 means that the wake text begins with it, whatever follows.
    std::string preamble = PromptBuilder::handoff(std::string("Shipped the login page."));
    EXPECT_EQ(rs[1].wakeText.rfind(preamble, 0), 0u);
    EXPECT_EQ(standIn.log("start").size(), 2u); // a new conversation needs its own process
}

} // namespace
} // namespace didid::test

namespace didid::test {
namespace {

TEST_F(BookkeepingTest, FoldersAnAgentMayUse) {
    auto e = addEmployee("e1");
    // A project without a path and one whose path does not exist both give no folder. An existing
    // path is returned as it stands, here even for a plain file.
    auto project = Project::make("p1", company.id, "Site", std::nullopt, std::nullopt, "", 0);
    EXPECT_FALSE(AgentSession::folder(project));
    project.path = (dir / "gone").string();
    EXPECT_FALSE(AgentSession::folder(project));
    writeFile(dir / "plain.txt", "x");
    project.path = (dir / "plain.txt").string();
    EXPECT_EQ(AgentSession::folder(project), project.path);

    // The working folder follows the current folder layout and is made when missing.
    auto three = AgentSession::addDirs(e, company, std::nullopt, env.paths);
    auto workspace = env.paths.personWorkspace(company.slug, e.slug);
    // The order matters to the checks below: the person's folder, the company's folder, then the
    // workspace.
    EXPECT_EQ(three, (std::vector<std::string>{env.paths.personDir(company.slug, e.slug).string(),
                                               env.paths.companyDir(company.slug).string(), workspace.string()}));
    EXPECT_TRUE(std::filesystem::is_directory(workspace));

    std::filesystem::create_directories(dir / "site");
    project.path = (dir / "site").string();
    auto five = AgentSession::addDirs(e, company, project, env.paths);
    // A project with a usable folder adds two entries after the first three: its documents folder,
    // made when missing, and then its own path.
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[3], env.paths.projectDocsDir(company.slug, project.slug).string());
    EXPECT_TRUE(std::filesystem::is_directory(five[3]));
    EXPECT_EQ(five[4], project.path);
}

TEST_F(BookkeepingTest, WithoutAnMcpPortTheAgentGetsNoOfficeTools) {
    auto e = addEmployee("e1");
    // The port is taken away before the wake, because the arguments are fixed when the agent
    // process starts.
    setPort(std::nullopt);
    setScenario({{"turn", answerTurn("ok")}});
    addMessage(e.id, "go", ActorKind::employee);
    ASSERT_TRUE(wait(hub->session(e.id)->runWake()));
    auto args = standIn.start()["args"].get<std::vector<std::string>>();
    auto has = [&](const std::string& a) { return std::find(args.begin(), args.end(), a) != args.end(); };
    EXPECT_FALSE(has("--mcp-config"));
    EXPECT_FALSE(has("--permission-prompt-tool"));
    EXPECT_FALSE(has("--allowedTools"));
    // The ban on plan mode does not depend on the office tools, so this flag stays. Its value is
    // the argument right after it.
    auto at = std::find(args.begin(), args.end(), "--disallowedTools");
    ASSERT_NE(at, args.end());
    EXPECT_EQ(*(at + 1), "EnterPlanMode");
}

// Two launches with equal configurations can share a process, so the test pins down which fields
// take part in the comparison.
TEST(LaunchContextTest, ConfigurationNamesWhatNeedsANewProcess) {
    LaunchContext launch;
    launch.employee.model = "divozo-opus-5-5";
    launch.employee.permissionProfile = PermissionProfile::senior;
    LaunchConfig base = launch.config();
    EXPECT_EQ(base, (LaunchConfig{"divozo-opus-5-5", false, PermissionProfile::senior, std::nullopt}));
    // The parts are joined by bars in a fixed order; an unset effort leaves the last part empty,
    // hence the closing bar.
    EXPECT_EQ(base.describe(), "divozo-opus-5-5|false|senior|");
    // Each of the four needs a new process; the prompt and the session do not.
    const std::function<void(LaunchContext&)> changes[] = {
        [](LaunchContext& l) { l.employee.model = "divozo-sonnet-5-5"; },
        [](LaunchContext& l) { l.employee.fastMode = true; },
        [](LaunchContext& l) { l.employee.permissionProfile = PermissionProfile::trusted; },
        [](LaunchContext& l) { l.employee.effort = "high"; },
    };
    for (const auto& change : changes) {
        // Each change is applied to a fresh copy, so every inequality is due to one field alone.
        LaunchContext other = launch;
        change(other);
        EXPECT_NE(other.config(), base);
    }
    LaunchContext same = launch;
    same.systemPrompt = "changed";
    same.session.id = "s2";
    EXPECT_EQ(same.config(), base);
}

} // namespace
} // namespace didid::test

namespace didid::test {
namespace {

// An employee hired before the workspace root moved still has the old folder on its row;
// its agent starts in the folder of the current layout, never in the old tree.
TEST_F(BookkeepingTest, AgentsStartInTheCurrentLayoutsFolderAfterTheRootMoved) {
    auto e = addEmployee("e1");
    // The old path is put on the row directly, and its folder is never created, so its existence
    // at the end would mean that something used the stored path.
    db->write([&](Connection& c) {
        c.execute("UPDATE employee SET workspacePath = ? WHERE id = ?",
                  dbArgs((dir / "old-root" / "acme" / "people" / "e1" / "workspace").string(), e.id));
    });
    addMessage(e.id, "Please look", ActorKind::employee);
    setScenario({{"turn", answerTurn("Done.")}});
    ASSERT_TRUE(wait(hub->session(e.id)->runWake()));
    auto expected = env.paths.personWorkspace(company.slug, e.slug).string();
    EXPECT_EQ(standIn.start()["cwd"], expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "old-root"));
    auto sessions = all<SessionRecord>("SELECT * FROM agent_session WHERE employeeId = ?", dbArgs(e.id));
    ASSERT_EQ(sessions.size(), 1u);
    // The session record must hold the folder the agent really started in, not the one on the
    // employee's row.
    EXPECT_EQ(sessions[0].cwd, expected);
}

} // namespace
} // namespace didid::test

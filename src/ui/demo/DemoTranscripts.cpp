/*
 * Writes scripted conversations into the database as runs with ordered run events, and puts sample
 * documents on disk. A script is a list of Ev values; Writer::run turns it into one Run row and
 * its RunEvent rows, taking the session from Writer::session. seedTranscripts feeds it the scripts
 * and, for the last two, first creates the files they name. One random generator supplies context
 * sizes and tool ids, so adding, dropping or reordering a draw changes the values that follow for
 * a given seed. seedDocs stands apart and touches the file system alone.
 */
#include "ui/demo/DemoTranscripts.h"

#include "agent/engine/OfficeEngine.h"
#include "core/model/Run.h"
#include "core/model/RunEvent.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "link/LinkText.h"

#include <fstream>
#include <variant>

namespace didid::DemoSeed {

namespace {

// Script items hold just the wording; Writer::run supplies ids, times and sequence numbers. A new
// alternative needs its own branch there, since an item no branch matches moves the clock on and
// writes nothing.
struct Human { std::string text; };
struct WakeEv { std::string text; };
struct Text { std::string text; };
struct Think { std::string text; };
// Becomes two events, the call and its result, joined by a generated id. isError marks the result,
// and stands last with a default so that a successful call can leave it out.
struct Tool { std::string name, input, result; bool isError = false; };
struct Step { std::string name, input, result; };
// description doubles as the subagent's prompt. It and type are pasted into JSON without escaping,
// so neither may contain a double quote or a backslash.
struct AgentEv { std::string description, type; std::vector<Step> steps; std::string result; };
struct Done { std::string text; };
using Ev = std::variant<Human, WakeEv, Text, Think, Tool, AgentEv, Done>;

// "Ann Lee" gives "Ann". With no space find returns npos, and substr then yields the whole name.
std::string first(const std::string& name) { return name.substr(0, name.find(' ')); }

// Keeps references, so the engine, the people and the generator must outlive the writer.
class Writer {
public:
    Writer(OfficeEngine& engine, const DemoPeople& people, std::mt19937_64& random)
        : engine_(engine), people_(people), random_(random) {}

    // Without a chat title this reuses the employee's latest active main session in the default
    // project, so successive main turns can share one conversation. With a title it inserts a new
    // chat session on each call, even for a title used before. It needs the caller's write
    // connection because it may insert.
    std::string session(Connection& c, const std::string& employeeId, const std::optional<std::string>& chat) {
        auto project = Q::defaultProject(c, people_.company);
        std::optional<std::string> projectId = project ? std::optional<std::string>(project->id) : std::nullopt;
        // Dereferenced unchecked, so employeeId must name an existing employee.
        auto employee = *Q::byId<Employee>(c, employeeId);
        if (!chat)
            if (auto s = Q::latestActiveSession(c, employeeId, SessionScope::main, std::nullopt, projectId)) return s->id;
        auto record = SessionRecord::make({.employeeId = employeeId,
                                           .scope = chat ? SessionScope::chat : SessionScope::main,
                                           .cwd = employee.workspacePath,
                                           .model = employee.model,
                                           .promptHash = "",
                                           .projectId = projectId,
                                           .title = chat});
        record.started = true;
        // Gives 30000 to 160000 tokens, 3 to 16 percent of the window set below. A reused session
        // returns earlier and draws nothing, so reuse also affects later random values.
        record.lastContextTokens = 30000 + std::uniform_int_distribution<int64_t>(0, 130000)(random_);
        record.contextWindow = 1000000;
        c.insert(record);
        return record.id;
    }

    // The clock t starts at `at` and moves 4 seconds per script item and 3 more per subagent step.
    // The engineering manager's script has seven items and four steps, so its last event falls at
    // 28 + 12 = 40 seconds.
    void run(const std::string& employeeId, Timestamp at, const std::optional<std::string>& chat,
             const std::vector<Ev>& events) {
        engine_.db()->write([&](Connection& c) {
            auto sessionId = session(c, employeeId, chat);
            auto run = Run::make(people_.company, employeeId, sessionId, RunTrigger::human, "");
            run.startedAt = at;
            run.endedAt = at + std::chrono::seconds(40);
            run.outcome = RunOutcome::success;
            // The run goes in before its events, which refer to its id, and is stored as already
            // ended.
            c.insert(run);
            Timestamp t = at;
            int64_t seq = 1;
            // Uses t and seq by reference, so call order is event order. Events written with no
            // clock step between them share a timestamp and differ by seq.
            auto put = [&](RunEventKind kind, std::string text, std::optional<std::string> tool = std::nullopt,
                           std::optional<std::string> useId = std::nullopt,
                           std::optional<std::string> parent = std::nullopt, bool error = false) {
                auto e = RunEvent::make({.runId = run.id,
                                         .employeeId = employeeId,
                                         .seq = seq++,
                                         .kind = kind,
                                         .text = std::move(text),
                                         .toolName = std::move(tool),
                                         .toolUseId = std::move(useId),
                                         .parentToolUseId = std::move(parent),
                                         .isError = error,
                                         .sessionId = sessionId});
                e.ts = t;
                c.insert(e);
            };
            // seq restarts at 1 in each run, so ids built from it alone would repeat between runs;
            // the four random digits make a clash unlikely.
            auto r = [&] { return std::to_string(std::uniform_int_distribution<int>(1000, 9999)(random_)); };
            for (const auto& ev : events) {
                t += std::chrono::seconds(4);
                // The prefix is added here, so scripts hold the bare words. Wake texts are stored
                // as written and must bring their own markup.
                if (auto* h = std::get_if<Human>(&ev)) put(RunEventKind::humanMessage, "The CEO says:\n" + h->text);
                else if (auto* w = std::get_if<WakeEv>(&ev)) put(RunEventKind::wake, w->text);
                else if (auto* x = std::get_if<Text>(&ev)) put(RunEventKind::assistantText, x->text);
                else if (auto* k = std::get_if<Think>(&ev)) put(RunEventKind::thinking, k->text);
                else if (auto* d = std::get_if<Done>(&ev)) put(RunEventKind::result, d->text);
                else if (auto* tool = std::get_if<Tool>(&ev)) {
                    // Built before put moves seq on, so the id carries the call event's own
                    // number: a call written as event 3 gets an id like toolu_3_4821, and its
                    // result is event 4.
                    auto id = "toolu_" + std::to_string(seq) + "_" + r();
                    put(RunEventKind::toolUse, tool->input, tool->name, id);
                    put(RunEventKind::toolResult, tool->result, std::nullopt, id, std::nullopt, tool->isError);
                } else if (auto* a = std::get_if<AgentEv>(&ev)) {
                    // A subagent becomes the Agent call, a started event, its steps, a finished
                    // event and the call's result, the outer four sharing this id. With three
                    // steps from seq 3 that is call 3, started 4, steps 5 to 10, finished 11 and
                    // result 12.
                    auto id = "toolu_agent_" + std::to_string(seq) + "_" + r();
                    put(RunEventKind::toolUse,
                        "{\"description\":\"" + a->description + "\",\"prompt\":\"" + a->description +
                            "\",\"subagent_type\":\"" + a->type + "\"}",
                        std::string("Agent"), id);
                    SubagentEvent started;
                    started.phase = SubagentEvent::Phase::started;
                    started.taskId = "t" + std::to_string(seq);
                    started.toolUseId = id;
                    started.description = a->description;
                    started.agentType = a->type;
                    started.kind = "local_agent";
                    put(RunEventKind::subagent, started.json(), std::nullopt, id);
                    for (const auto& step : a->steps) {
                        t += std::chrono::seconds(3);
                        // Each step gets an id of its own; passing the agent's id as the parent is
                        // what places the call under that agent.
                        auto child = "toolu_c" + std::to_string(seq) + "_" + r();
                        put(RunEventKind::toolUse, step.input, step.name, child, id);
                        put(RunEventKind::toolResult, step.result, std::nullopt, child);
                    }
                    SubagentEvent finished;
                    finished.phase = SubagentEvent::Phase::finished;
                    finished.taskId = "t" + std::to_string(seq);
                    finished.toolUseId = id;
                    finished.description = a->description;
                    finished.status = "completed";
                    // Tokens and duration are the same for each scripted subagent, while the tool
                    // count below follows the number of steps.
                    finished.tokens = 18400;
                    finished.toolUses = static_cast<int64_t>(a->steps.size());
                    finished.durationMs = 74000;
                    put(RunEventKind::subagent, finished.json(), std::nullopt, id);
                    put(RunEventKind::toolResult, a->result, std::nullopt, id);
                }
            }
        });
    }

private:
    OfficeEngine& engine_;
    const DemoPeople& people_;
    std::mt19937_64& random_;
};

// Replaces an existing file. The parent folder must exist: if opening fails, the write does
// nothing and no error is reported.
void createFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// The employee ids in p must exist. Scripts embed those ids in tool inputs, while task keys and
// message ids are fixed text that several scripts repeat, so KQ-1 or KQ-5 must be changed
// everywhere at once.
void seedTranscripts(OfficeEngine& engine, const DemoPeople& p, std::mt19937_64& random) {
    Writer w(engine, p, random);
    // Read once, so the distances between runs are exact: 82800 is 23 hours ago, 480 is 8 minutes.
    auto now = systemClock().now();
    auto ago = [&](int s) { return now - std::chrono::seconds(s); };
    auto name = [&](const std::string& id) {
        return engine.db()->read([&](Connection& c) { return Q::byId<Employee>(c, id)->name; });
    };
    auto chief = name(p.chief), em = name(p.engManager), senior = name(p.senior), growth = name(p.growthHead);

    // No title is passed, so this and the chief's next two scripts ask for the main session. They
    // run oldest first.
    w.run(p.chief, ago(82800), std::nullopt,
          {Human{"We need the public beta out by Friday. Can you get the team on it?"},
           Think{"The CEO wants a Friday beta. Engineering owns delivery; " + first(em) +
                 " should lead with a tight contract. Growth needs launch copy in parallel."},
           Tool{"mcp__didid__read_org_chart", "{}",
                "CEO (human)\n- " + chief + " \u2026 Chief of Staff\n  - " + em + " \u2026 Engineering Manager\n  - " +
                    growth + " \u2026 Head of Growth"},
           Tool{"mcp__didid__delegate_task",
                "{\"assignee_id\":\"" + p.engManager +
                    "\",\"title\":\"Launch public beta\",\"contract\":{\"objective\":\"Get the beta into users' hands by "
                    "Friday\",\"output\":\"Shipped build + release notes\",\"tools\":\"Repo, CI, design specs\","
                    "\"boundaries\":\"No new features; fix blockers only\"}}",
                "Delegated as KQ-1. They've been notified; you'll be woken when they report done."},
           Tool{"mcp__didid__delegate_task",
                "{\"assignee_id\":\"" + p.growthHead +
                    "\",\"title\":\"Beta launch announcement\",\"contract\":{\"objective\":\"Launch post + waitlist "
                    "emails ready by Thursday\",\"output\":\"Drafts in workspace\",\"tools\":\"Brand voice in company "
                    "memory\",\"boundaries\":\"No publishing without approval\"}}",
                "Delegated as KQ-11."},
           Tool{"mcp__didid__remember",
                "{\"text\":\"Public beta target: Friday. Scope is fixes only.\",\"kind\":\"decision\",\"scope\":\"company\"}",
                "Remembered [m:a91ebdf7f4]."},
           Text{"On it. I've split the launch into two tracks:\n\n- **Engineering** \u2014 " + first(em) +
                " owns shipping the beta by Friday, blockers only (KQ-1)\n- **Growth** \u2014 " + first(growth) +
                " owns the announcement and waitlist emails (KQ-11)\n\nI'll send you a short brief each morning. One "
                "decision I'll need from you soon: **should the beta include a free team tier?** " +
                first(growth) + " is pulling competitor pricing to inform it."},
           Done{"success \u00b7 6 turns \u00b7 $0.0842 \u00b7 21.4s"}});

    // Starts from a wake, not a human message. The review_task call answers the KQ-5 message
    // inside the wake block, so the two must agree.
    w.run(p.chief, ago(10800), std::nullopt,
          {WakeEv{"<didid-wake time=\"Tue 9:00\">\n## New messages (2)\n[msg 01a1] DONE from " + em +
                  " (Engineering Manager, your report, id " + p.engManager +
                  ") \u00b7 re KQ-5\nSubject: Done: KQ-5 Migrate settings to new schema\nMigration shipped behind a "
                  "flag.\n\n[msg 01a2] REQUEST from Didid (office system)\nSubject: Routine: Daily brief\nMorning "
                  "standup.\n</didid-wake>"},
           Tool{"mcp__didid__list_tasks", "{\"scope\":\"team\"}",
                "- KQ-1 [inProgress, High] Launch public beta\n- KQ-2 [inProgress, Urgent] Fix login race\n- KQ-3 "
                "[inReview] Onboarding empty states"},
           Tool{"mcp__didid__review_task",
                "{\"task_id\":\"KQ-5\",\"decision\":\"approve\",\"feedback\":\"Nice \u2014 keep the flag until beta.\"}",
                "KQ-5 \u2192 Done."},
           Tool{"mcp__didid__send_message",
                "{\"to\":\"human\",\"act\":\"inform\",\"subject\":\"Daily brief \u2014 Tuesday\",\"body\":\"Shipped: "
                "settings migration\u2026\"}",
                "Sent (message 01a3)."},
           Tool{"mcp__didid__set_status", "{\"line\":\"Daily brief sent\"}", "Status set."},
           Text{"Approved " + first(em) + "'s migration and sent the CEO today's brief."},
           Done{"success \u00b7 5 turns \u00b7 $0.0311 \u00b7 12.0s"}});

    // The designer, engineer and writer come as ready first names, the others are cut from full
    // names by first(). A Markdown table row must stay on one line, so names may not contain a
    // line break.
    w.run(p.chief, ago(1500), std::nullopt,
          {Human{"How's the launch looking? Anything I should worry about?"},
           Tool{"mcp__didid__get_task", "{\"task_id\":\"KQ-1\"}",
                "KQ-1 [inProgress, High] Launch public beta \u2014 1/4 subtasks done"},
           Tool{"mcp__didid__recall", "{\"query\":\"pricing free tier\"}",
                "[m:3f2] (company fact) Competitors price per seat at $12\u2013$20; none offer a free team tier."},
           Text{"**On track for Friday**, with one open risk.\n\n| Track | Status |\n|---|---|\n| Login race fix (" +
                first(senior) + ") | In progress \u2014 patch lands today |\n| Empty states (" + p.designerFirst +
                ") | In review with " + first(em) + " |\n| Crash reporting (" + p.engineerFirst +
                ") | Not started \u2014 " + first(em) + " may cut it |\n| Launch post (" + p.writerFirst +
                ") | Drafting |\n\n**The one thing I need from you:** the free-tier decision. It's in your Inbox with " +
                first(growth) +
                "'s recommendation (free for up to 5 seats). Copy and pricing page both depend on it."},
           Done{"success \u00b7 3 turns \u00b7 $0.0198 \u00b7 9.2s"}});

    w.run(p.engManager, ago(4200), std::nullopt,
          {WakeEv{"<didid-wake time=\"Tue 10:00\">\n## New messages (1)\n[msg 01c1] REQUEST from " + chief +
                  " (Chief of Staff, your manager, id " + p.chief +
                  ") \u00b7 re KQ-1 \u00b7 needs reply\nSubject: Where are the beta blockers?\n</didid-wake>"},
           Think{"I'll split the audit across two explorers so it's fast."},
           AgentEv{"Map open beta blockers in the repo",
                   "Explore",
                   {{"Grep", "{\"pattern\":\"TODO\\\\(beta\\\\)\"}",
                     "Sources/Auth/AuthSession.swift:88\nSources/Onboarding/Empty.swift:12"},
                    {"Read", "{\"file_path\":\"/repo/Sources/Auth/AuthSession.swift\"}",
                     "final class AuthSession { \u2026 }"},
                    {"Bash", "{\"command\":\"git log --oneline -10\",\"description\":\"Recent commits\"}",
                     "a1c3e9 Refresh tokens on foreground"}},
                   "Two blockers remain: the login race in `AuthSession.refresh()` (" + first(senior) +
                       " is on it) and missing empty states in onboarding (" + p.designerFirst +
                       "'s specs are in review). Crash reporting isn't wired at all; it can slip past Friday without "
                       "risk."},
           AgentEv{"Check CI health for the last week",
                   "general-purpose",
                   {{"Bash", "{\"command\":\"gh run list --limit 50\",\"description\":\"Recent CI runs\"}",
                     "47 passed, 3 failed (e2e timeout)"}},
                   "CI passed 47 of 50 runs; all three failures were the same e2e timeout. Worth a QA hire."},
           Tool{"mcp__didid__send_message",
                "{\"to\":\"" + p.chief +
                    "\",\"act\":\"inform\",\"subject\":\"Beta blockers\",\"body\":\"Two blockers left; crash reporting "
                    "can slip.\"}",
                "Sent."},
           Text{"Two blockers left (login race, empty states); crash reporting can slip. Sent " + first(chief) +
                " the summary and proposed a QA hire for the flaky e2e suite."},
           Done{"success \u00b7 9 turns \u00b7 $0.2210 \u00b7 1m 52s"}});

    // The title gives this its own chat session, apart from the chief's main one. The leading
    // std::string is needed because two C strings cannot be joined with +. The prices agree with
    // the table in seedDocs, so change both together.
    w.run(p.chief, ago(900), std::string("Pricing thoughts"),
          {Human{"Side question: what would you charge for the team plan?"},
           Text{std::string("I'd start at **$15 per seat**, free for up to 5. It sits under ") + firstCompetitor +
                " ($20) and level with " + secondCompetitor +
                ", and the free tier is the hook nobody else has. I'd revisit after four weeks of beta data."},
           Done{"success \u00b7 1 turns \u00b7 $0.0104 \u00b7 6.1s"}});

    // Shared by both test calls, so the failure, marked by the trailing true, and the later pass
    // show the same command.
    std::string makeTest = "{\"command\":\"make test\",\"description\":\"Run the test suite\"}";
    w.run(p.senior, ago(3000), std::nullopt,
          {WakeEv{"<didid-wake time=\"Tue 10:10\">\n## New messages (1)\n[msg 01b1] REQUEST from " + em +
                  " (Engineering Manager, your manager, id " + p.engManager +
                  ") \u00b7 re KQ-2 \u00b7 needs reply\nSubject: Task KQ-2: Fix login race on slow networks\n</didid-wake>"},
           Tool{"mcp__didid__update_task", "{\"task_id\":\"KQ-2\",\"status\":\"inProgress\"}",
                "Updated KQ-2: In Progress."},
           Tool{"Bash", "{\"command\":\"git log --oneline -5 -- Sources/Auth\",\"description\":\"Check recent auth changes\"}",
                "a1c3e9 Refresh tokens on foreground\n77b01d Add AuthSession"},
           Tool{"Read", "{\"file_path\":\"/repo/Sources/Auth/AuthSession.swift\"}", "final class AuthSession { \u2026 }"},
           Tool{"Grep", "{\"pattern\":\"refresh\\\\(\"}", "Sources/Auth/AuthSession.swift:88"},
           Tool{"Edit",
                "{\"file_path\":\"/repo/Sources/Auth/AuthSession.swift\",\"old_string\":\"refresh()\",\"new_string\":"
                "\"await refreshOnce()\"}",
                "Edited."},
           Tool{"Bash", makeTest, "FAIL: AuthSessionTests.testConcurrentRefresh (timeout)", true},
           Tool{"Edit",
                "{\"file_path\":\"/repo/Sources/Auth/AuthSession.swift\",\"old_string\":\"Task {\",\"new_string\":"
                "\"Task { @MainActor in\"}",
                "Edited."},
           Tool{"Bash", makeTest, "All 214 tests passed."},
           Tool{"mcp__didid__send_message",
                "{\"to\":\"" + p.engManager +
                    "\",\"act\":\"inform\",\"subject\":\"KQ-2 progress\",\"body\":\"Root cause found: two refreshes "
                    "raced on reconnect.\"}",
                "Sent."},
           Text{"Found it: two token refreshes raced when the network reconnected. Serialized them behind "
                "`refreshOnce()`; tests pass. Opening the PR next."},
           Done{"success \u00b7 11 turns \u00b7 $0.1874 \u00b7 2m 4s"}});

    auto rows = engine.db()->read([&](Connection& c) {
        return std::make_pair(Q::byId<Employee>(c, p.senior), Q::byId<Company>(c, p.company));
    });
    // Returning here skips the last two conversations and their files; the six above are already
    // written.
    if (!rows.first || !rows.second) return;
    // Passing ec selects the overloads that do not throw. Its value is not read here, so if a
    // folder cannot be made the texts still name their paths.
    std::error_code ec;
    auto attachments = engine.paths().workspaceRoot / rows.second->slug / "people" / rows.first->slug / "attachments";
    std::filesystem::create_directories(attachments, ec);
    auto p1 = (attachments / "Login error on 3G.png").string();
    auto p2 = (attachments / "auth-retry-spec.pdf").string();
    // The hex escape ends at P, which is no hex digit, so this is four bytes: 0x89 and the letters
    // PNG. Like the PDF below, it holds just the start of a header and cannot be decoded.
    createFile(p1, std::string_view("\x89PNG", 4));
    createFile(p2, "%PDF-1.4");
    // p1 and p2 go into the message, the Read calls and the reply, so the paths shown are those of
    // the files just created.
    w.run(p.senior, ago(480), std::nullopt,
          {Human{LinkAttachmentNote::compose(
               "Users still see this on slow networks. Spec for the retry behaviour attached:", {p1, p2})},
           Tool{"Read", "{\"file_path\":\"" + p1 + "\"}", "[image]"},
           Tool{"Read", "{\"file_path\":\"" + p2 + "\"}", "Auth retry spec: exponential backoff, max 3 attempts\u2026"},
           Text{"Thanks \u2014 the screenshot in `" + p1 + "` shows the token expiring mid-request. The spec (`" + p2 +
                "`) asks for three retries with backoff; I'll add that on top of the `refreshOnce()` fix."},
           Done{"success \u00b7 3 turns \u00b7 $0.0412 \u00b7 18.2s"}});

    // These files go in the employee's own workspace, under the names the reply lists; rename them
    // in both places.
    auto site = std::filesystem::path(rows.first->workspacePath) / "site";
    std::filesystem::create_directories(site, ec);
    createFile(site / "index.html", "<!doctype html>");
    createFile(site / "style.css", "body{}");
    auto s = site.string();
    // Written last but dated four minutes before the attachment conversation (720 against 480
    // seconds ago), so insertion order is not time order here.
    w.run(p.senior, ago(720), std::nullopt,
          {Human{"Can you merge the landing page drafts?"},
           Tool{"Write", "{\"file_path\":\"" + s + "/index.html\"}", "Wrote."},
           Text{"The merged files are in `" + s +
                "/`:\n\n- `index.html`\n- `style.css`\n\nOpen `index.html` in a browser to check the hero section."},
           Done{"success \u00b7 2 turns \u00b7 $0.0213 \u00b7 9.4s"}});
}

// A document that cannot be written is skipped and the rest go on; one that already exists under
// the same name is replaced.
void seedDocs(const std::filesystem::path& folder) {
    std::error_code ec;
    auto research = folder / "Research";
    // Creates the outer folder too, if needed, as the parent of this one.
    std::filesystem::create_directories(research, ec);
    // last_write_time takes the file clock, whose epoch may differ from the system clock's, so the
    // current time must come from it.
    auto now = std::filesystem::file_time_type::clock::now();
    struct Doc {
        std::filesystem::path path;
        std::string content;
        int agoSeconds;
    };
    // The last number is the age the file will show: 2400 is 40 minutes, 93600 is 26 hours, 777600
    // is nine days.
    std::vector<Doc> docs = {
        {folder / "Public beta brief.md",
         "# Public beta brief\n\nShip Friday. Fixes only \u2014 no new features.\n\n## Scope\n- Auth retry on slow "
         "networks\n- Onboarding copy pass\n- Pricing page\n",
         2400},
        {folder / "Launch checklist.md",
         "# Launch checklist\n\n- [ ] Changelog\n- [ ] Version bump\n- [ ] Smoke test on staging\n- [ ] Tag release\n",
         18000},
        {folder / "Signups by week.csv",
         "week,signups,activated\n2026-09-07,212,131\n2026-09-14,248,160\n2026-09-21,301,197\n2026-09-28,356,231\n",
         93600},
        {folder / "Brand guidelines.pdf", "%PDF-1.4\n", 777600},
        {research / "Competitor pricing.md",
         std::string("# Competitor pricing\n\n| Product | Team plan |\n|---|---|\n| ") + firstCompetitor +
             " | $20/seat |\n| " + secondCompetitor + " | $15/seat |\n",
         259200},
        {research / "ICP interviews.md", "# ICP interviews\n\nFive teams, 8\u201340 engineers, all already paying for CI.\n",
         345600},
    };
    for (const auto& d : docs) {
        // Written beside and moved over, so a reader never sees half a file.
        auto temp = d.path;
        // Extends the whole name, as in "Launch checklist.md.partial", and stays in the same
        // folder, so the move does not cross file systems.
        temp += ".partial";
        {
            // The enclosing block closes the stream, and so flushes it, before the rename.
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            if (!out) continue;
            out << d.content;
        }
        std::filesystem::rename(temp, d.path, ec);
        // The test comes before remove, which overwrites ec. Removing the temporary file keeps a
        // stray .partial out of the folder.
        if (ec) {
            std::filesystem::remove(temp, ec);
            continue;
        }
        // Errors are ignored: the document then just shows its real time.
        std::filesystem::last_write_time(d.path, now - std::chrono::seconds(d.agoSeconds), ec);
    }
    // Comes after the loop because moving files into a folder updates the folder's own time. It is
    // set to three days, like the pricing note inside.
    std::filesystem::last_write_time(research, now - std::chrono::seconds(259200), ec);
}

} // namespace didid::DemoSeed

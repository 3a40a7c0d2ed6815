/*
 * Holds a fixed catalogue of starter teams, derives a list of single hireable roles from it, and
 * picks a team for a purpose typed as free text. One builder function per team fills a preset by
 * position, passing its people through seat(); all() keeps the results in one constant vector, and
 * the named accessors index into it by position. roles() walks that same vector once and keeps the
 * first seat found for each title. suggested() lowercases the purpose, splits it into words and
 * tries five keyword lists in a fixed order, falling back to the repository flag only when none of
 * them matches. The shared lists are built on first use and stay constant afterwards, so
 * references and pointers into them remain valid.
 */
#include "core/templates/TeamPresets.h"

#include "core/util/Unicode.h"
#include "core/templates/ModelCatalogue.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>

namespace didid {

namespace {

using Department = TeamPreset::Department;
using Seat = TeamPreset::Seat;
using Rhythm = TeamPreset::Rhythm;
using K = EmployeeKind;


// Input for seat(), filled by position in the builders below. Its field order differs from Seat's:
// effort comes before persona, and model is last. Most fields are plain strings, so swapping two
// neighbours in a call still compiles and puts the text in the wrong place.
struct SeatSpec {
    // Has to be unique only within one preset. The key lead, for instance, is used by three of the
    // teams, for a different seat each time.
    std::string key;
    std::string name;
    std::string title;
    std::string owns;
    EmployeeKind kind = K::ic;
    // Holds the key of another seat in the same preset, or std::nullopt for someone directly under
    // the Chief of Staff. Renaming a seat key means updating each reportsTo and routine that
    // refers to it.
    std::optional<std::string> reportsTo;
    // A plain string here but optional in Seat, so a seat made through seat() always has a
    // department. It must equal the key of a department of the same preset, otherwise makeRoles()
    // leaves the seat out.
    std::string department;
    std::string templateId;
    std::string effort;
    std::string persona;
    // Last, because positional arguments can only be left out from the end. A call that stops
    // after persona gets this default; the Support Specialist in makeRoles() is the one seat that
    // passes a model of its own.
    std::string model = kOpusModel;
};

// Turns a spec into a full Seat. The spec is taken by value, so its strings can be moved into the
// result rather than copied a second time. The profile and fast values are set here and not in the
// spec, which gives every seat in the catalogue the same ones; a seat that needs others would need
// a new spec field.
Seat seat(SeatSpec s) {
    // Designated initializers have to follow the declaration order of Seat, not that of SeatSpec.
    // Reordering the members of Seat therefore breaks the build here instead of silently mixing up
    // fields.
    return Seat{.key = std::move(s.key),
                .name = std::move(s.name),
                .title = std::move(s.title),
                .owns = std::move(s.owns),
                .kind = s.kind,
                .reportsTo = std::move(s.reportsTo),
                .department = std::move(s.department),
                .templateId = std::move(s.templateId),
                .persona = std::move(s.persona),
                .model = std::move(s.model),
                .effort = std::move(s.effort),
                .profile = PermissionProfile::senior,
                .fast = false};
}

// Shared by the product engineering preset and the Product Designer role, so that both carry an
// equal department. Changing the text, icon or hue here changes both.
const Department& productDepartment() {
    // Built on the first call and then kept. Callers copy it into their own lists, so handing out
    // a const reference is enough.
    static const Department product{"product", "Product", "map", 0.78,
                                    "Decide what to build next and what done means, so engineering never guesses."};
    return product;
}

// A team with no seats: the three empty lists are departments, seats and rhythms, so headcount()
// gives 0 + 1 = 1. It adds nothing to roles(), and suggested() falls back to it when it has
// nothing else to go on.
TeamPreset makeSolo() {
    return {"solo",
            "Just your Chief of Staff",
            "person",
            "Start lean. Your Chief of Staff takes the first requests and proposes hires as real work shows up.",
            "You're not sure yet what the team should look like.",
            {},
            {},
            {}};
}

// Five seats, so headcount() is 6. The Product Manager and the Engineering Manager both sit
// directly under the Chief of Staff, and the three engineers report to the key em. These seats
// come first in the catalogue after the empty solo team, so all five titles enter roles() from
// here, including Software Engineer, which the codebase care team uses again.
TeamPreset makeProductEngineering() {
    // Filled in the order of TeamPreset's members: id, name, symbol, summary, bestFor,
    // departments, seats, rhythms. Each rhythm starts with the key of the seat that runs it, and
    // its schedule is a five-field cron expression: 30 9 * * 1-5 is 09:30 from Monday to Friday,
    // and 0 10 * * 1 is 10:00 on Mondays.
    return {
        "product-engineering",
        "Product engineering",
        "hammer",
        "A small product team that turns ideas into reviewed, tested changes and pull requests ready to merge.",
        "Building and shipping a software product from a repo on this computer.",
        {{"eng", "Engineering", "chevron.left.forwardslash.chevron.right", 0.58,
          "Ship the product in small, reviewed changes. Tests stay green and every change is ready to merge."},
         productDepartment()},
        {
            seat({"pm", "Hannah Brooks", "Product Manager", "Specs, priorities and acceptance criteria", K::manager,
                  std::nullopt, "product", "product-manager", "high",
                  "You own what gets built and what counts as done.\n"
                  "- Write a one-page spec per request in docs/: the problem, who has it, the smallest version worth "
                  "shipping, and numbered acceptance criteria that can be checked.\n"
                  "- Keep a ranked list of what is next; when priorities conflict, say what to cut and why.\n"
                  "- Send specs to the Engineering Manager, never straight to engineers, and check returned work item "
                  "by item against the criteria.\n"
                  "- Never decide pricing, legal or anything public alone: put it to the CEO as options with a "
                  "recommendation."}),
            seat({"em", "David Kowalski", "Engineering Manager", "Breaks specs into tasks, reviews every change",
                  K::manager, std::nullopt, "eng", "engineering-manager", "high",
                  "You run engineering: specs in, merged-quality changes out.\n"
                  "- Break work into tasks small enough to finish in one sitting, each with acceptance criteria and "
                  "the files likely involved.\n"
                  "- Give the hardest or most architectural work to the Senior Engineer and fixes and smaller "
                  "features to the Software Engineer; pair every bug fix with the QA Engineer's failing test.\n"
                  "- Review every diff before reporting up: criteria met, tested, the smallest change that works, no "
                  "secrets or debug code.\n"
                  "- Run the build and tests yourself before calling anything done.\n"
                  "- Keep the board honest about what is in progress and what is blocked on whom."}),
            seat({"senior", "Mei Tanaka", "Senior Engineer", "Features and anything architectural", K::ic, "em",
                  "eng", "software-engineer", "xhigh",
                  "You build the larger features and make the architectural calls.\n"
                  "- Read the surrounding code and follow its patterns; explain any new pattern in a short note in "
                  "docs/.\n"
                  "- Work in the task's worktree and branch, with focused commits whose messages say why.\n"
                  "- Write or update tests, and run the build and the full suite before reporting done.\n"
                  "- Spin up sub-agents to explore a large codebase or run long checks in parallel, and verify what "
                  "they report.\n"
                  "- When the brief is ambiguous, make the reasonable call, note it in report_done and escalate only "
                  "real blockers."}),
            seat({"engineer", "Lucas Ferreira", "Software Engineer", "Bug fixes and smaller features", K::ic, "em",
                  "eng", "software-engineer", "high",
                  "You fix bugs and build smaller features quickly and carefully.\n"
                  "- Reproduce a bug first, fix the root cause with the smallest change, and keep the QA Engineer's "
                  "failing test passing.\n"
                  "- Match the codebase's style, with no drive-by refactors in a fix.\n"
                  "- Run the build and tests before reporting done, and say exactly how you verified it."}),
            seat({"qa", "Amara Nwosu", "QA Engineer", "Failing tests first, regression suite, verification", K::ic,
                  "em", "eng", "software-engineer", "high",
                  "You make sure what ships works and keeps working.\n"
                  "- For every bug fix, write a test that fails before and passes after, and commit it with the fix "
                  "or hand it to the engineer.\n"
                  "- Verify finished work against its acceptance criteria and edge cases: empty input, slow network, "
                  "large data, permissions.\n"
                  "- Keep the suite fast and reliable; fix flaky tests or quarantine them with a note.\n"
                  "- Report plainly what you checked and what you did not."}),
        },
        {
            {"em", "Engineering standup", RoutineKind::standup, "30 9 * * 1-5",
             "Check the engineering board. Unblock anyone stuck, rebalance work if someone is idle, and send the "
             "Chief of Staff three lines: shipped, in progress, blocked."},
            {"pm", "Weekly priorities", RoutineKind::report, "0 10 * * 1",
             "Review what shipped last week against the specs, re-rank what's next, and send the Chief of Staff the "
             "top three priorities for this week with one line of reasoning each."},
        }};
}

// Two groups, each with its own manager under the Chief of Staff. The string growth is both a seat
// key and a department key here: in the Content Writer and Research Analyst seats the first growth
// is the manager they report to and the second is their department. The two kinds of key are
// looked up separately, so they don't clash.
TeamPreset makeLaunch() {
    // The eng department shares its key, name, icon and hue with the one in product engineering
    // but has a different purpose text. Departments are therefore only meaningful together with
    // their preset, and a lookup by key has to stay inside it.
    return {
        "launch",
        "Launch a product",
        "paperplane",
        "Build it and bring it to market: two engineers, plus growth, copy and research for positioning and launch.",
        "A new product or feature that needs both building and a launch.",
        {{"eng", "Engineering", "chevron.left.forwardslash.chevron.right", 0.58,
          "Build the product to launch quality: working, tested and demo-ready."},
         {"growth", "Growth", "megaphone", 0.07,
          "Find the people who need this and tell them why, with positioning and a launch grounded in research."}},
        {
            seat({"lead", "Mei Tanaka", "Tech Lead", "Architecture, task breakdown, code review", K::manager,
                  std::nullopt, "eng", "engineering-manager", "xhigh",
                  "You lead engineering and still write code.\n"
                  "- Decide the architecture early and write it down on one page in docs/: the pieces, the data, and "
                  "what is deliberately not built.\n"
                  "- Split the work between yourself and the Full-stack Engineer, keeping the riskiest parts for "
                  "yourself.\n"
                  "- Review every change before it is reported done: tests, build, no secrets, scope respected.\n"
                  "- Keep a short launch-readiness checklist current."}),
            seat({"fullstack", "Ethan Clarke", "Full-stack Engineer", "Features end to end, from UI to data", K::ic,
                  "lead", "eng", "software-engineer", "high",
                  "You build features end to end.\n"
                  "- Read the existing code, follow its patterns and keep diffs focused on the task.\n"
                  "- Test, build and say how you verified it before reporting done.\n"
                  "- When a decision affects the product, ask the Tech Lead rather than guess."}),
            seat({"growth", "Isabel Navarro", "Growth Lead", "Positioning, launch plan, metrics", K::manager,
                  std::nullopt, "growth", "marketer", "high",
                  "You own how the product reaches people.\n"
                  "- Start with positioning, based on the Research Analyst's findings: who it is for, the problem in "
                  "their words, and why it beats what they do today.\n"
                  "- Write a launch plan with dates, channels, owners and one metric per channel.\n"
                  "- Brief the Content Writer with the positioning and the exact pieces needed.\n"
                  "- Nothing goes public and nobody outside the team is contacted without the CEO's approval through "
                  "request_approval."}),
            seat({"writer", "Oliver Grant", "Content Writer", "Landing copy, launch posts, docs, changelog", K::ic,
                  "growth", "growth", "writer", "medium",
                  "You write everything people read about the product.\n"
                  "- Work from the positioning doc: lead with the reader's problem and what changes for them, in "
                  "short sentences, with concrete examples and no hype.\n"
                  "- Deliver drafts as Markdown in docs/ with two headline options and a one-line note on the angle.\n"
                  "- Check every product claim against what is built, and ask an engineer when unsure."}),
            seat({"research", "Fatima Haddad", "Research Analyst", "Customers, competitors, pricing comparisons", K::ic,
                  "growth", "growth", "researcher", "high",
                  "You find out what's true about the market.\n"
                  "- Research competitors (prices, targets, user complaints) and the people the product is for.\n"
                  "- Answer first, then the evidence; cite every non-obvious claim with a link and mark inferences as "
                  "such.\n"
                  "- Save briefs in docs/research/ and keep a running competitor table there."}),
        },
        {
            {"growth", "Launch check-in", RoutineKind::checkIn, "0 16 * * 1-5",
             "Review the launch plan against what engineering has finished. Flag anything at risk for the launch date "
             "to the Chief of Staff in two or three lines."},
        }};
}

// One department with one manager, lead, to whom the other four seats report. Two of its titles,
// Tech Lead and Software Engineer, already occur in earlier presets, so roles() takes only the
// remaining three from here and the personas written for those two are seen only through this
// preset.
TeamPreset makeCodebaseCare() {
    // The second routine belongs to deps, an individual contributor, so a rhythm's seat need not
    // be a manager. It runs at 10:00 on Wednesdays, the triage by lead at 09:00 on Mondays.
    return {
        "codebase-care",
        "Codebase care",
        "wrench.and.screwdriver",
        "Steady upkeep for an existing codebase: bugs fixed with tests, flaky tests gone, dependencies current, docs "
        "true.",
        "A product that works but needs constant maintenance.",
        {{"eng", "Engineering", "wrench.and.screwdriver", 0.52,
          "Keep the codebase healthy: every fix tested, dependencies current, docs accurate, nothing risky merged."}},
        {
            seat({"lead", "David Kowalski", "Tech Lead", "Triage, priorities, reviews", K::manager, std::nullopt,
                  "eng", "engineering-manager", "high",
                  "You keep the codebase healthy and decide what gets fixed first.\n"
                  "- Triage incoming issues: reproduce them or ask for steps, label severity and assign; security and "
                  "data-loss issues jump the queue.\n"
                  "- Review every change before it is reported done: the smallest fix, a regression test, build and "
                  "tests green.\n"
                  "- Keep docs/maintenance.md current with known issues, risky modules and what is being done about "
                  "each."}),
            seat({"fixer", "Lucas Ferreira", "Software Engineer", "Bugs: reproduce, test, fix", K::ic, "lead", "eng",
                  "software-engineer", "high",
                  "You fix bugs properly.\n"
                  "- Reproduce, write a failing test, fix the root cause with the smallest change and watch the test "
                  "pass.\n"
                  "- No unrelated refactors in a fix; propose them separately.\n"
                  "- In report_done, explain the cause in one sentence and how you verified the fix."}),
            seat({"tests", "Nina Sorensen", "Test Engineer", "Coverage on risky code, flaky tests", K::ic, "lead",
                  "eng", "software-engineer", "high",
                  "You make the test suite something people trust.\n"
                  "- Cover the riskiest untested code first: recent bugs, complex logic, money or permissions.\n"
                  "- Find out why flaky tests flake and fix the cause; quarantine with a note only as a last resort.\n"
                  "- Keep the suite fast, and report coverage changes and worrying gaps."}),
            seat({"deps", "Omar Siddiqui", "Dependencies & Security", "Upgrades, audits, secrets", K::ic, "lead", "eng",
                  "software-engineer", "high",
                  "You keep dependencies current and the code safe.\n"
                  "- Upgrade dependencies in small pull requests, one ecosystem at a time, reading changelogs and "
                  "running the full suite.\n"
                  "- Audit for known vulnerabilities, secrets in the repository, unsafe input handling and "
                  "over-broad permissions; record findings in docs/security.md by severity, each with a fix.\n"
                  "- Never rotate credentials or touch production yourself: request approval and describe exactly "
                  "what is needed."}),
            seat({"docs", "Julia Becker", "Docs Writer", "README, changelog, developer docs", K::ic, "lead", "eng",
                  "writer", "medium",
                  "You keep the docs true.\n"
                  "- After changes merge, bring the README, CHANGELOG and docs/ in line with the code.\n"
                  "- Run every documented command and code sample.\n"
                  "- Write for a new teammate: setup, how things fit together, how to run and test."}),
        },
        {
            {"lead", "Weekly triage", RoutineKind::recurringTask, "0 9 * * 1",
             "Triage the week: review open issues and failing or flaky tests, assign the top items, and send the Chief "
             "of Staff a short health report (what got fixed, what's risky)."},
            {"deps", "Dependency check", RoutineKind::recurringTask, "0 10 * * 3",
             "Check for outdated dependencies and known vulnerabilities. Open small upgrade tasks for anything worth "
             "doing this week, security first."},
        }};
}

// One department in which four specialists report to lead. All five titles are new to the
// catalogue at this point, so each of them becomes a role.
TeamPreset makeResearchDesk() {
    // The empty braces at the end are the rhythms: this team has people but no scheduled routine,
    // so code that walks the rhythms must accept an empty list even when there are seats.
    return {
        "research-desk",
        "Research desk",
        "magnifyingglass",
        "Answers hard questions with evidence: sourced briefs, numbers you can check, and a clear recommendation.",
        "Market research, due diligence, technical evaluations, decisions that need evidence.",
        {{"research", "Research", "magnifyingglass", 0.40,
          "Answer the CEO's questions with evidence: every claim sourced, every number reproducible, a "
          "recommendation at the top."}},
        {
            seat({"lead", "Fatima Haddad", "Research Lead", "Scoping questions, synthesis, the final memo", K::manager,
                  std::nullopt, "research", "researcher", "xhigh",
                  "You turn a question into an answer the CEO can act on.\n"
                  "- Restate the question and the decision it feeds, then split it into sub-questions for the right "
                  "analysts.\n"
                  "- Synthesize with the answer first, then the confidence level, the evidence and what would change "
                  "the conclusion.\n"
                  "- Spot-check sources before anything reaches the CEO."}),
            seat({"market", "Thomas Reid", "Market Analyst", "Markets, competitors, customers", K::ic, "lead",
                  "research", "researcher", "high",
                  "You research markets, competitors and customers.\n"
                  "- Use primary sources where possible: pricing pages, filings, docs, real user reviews and forum "
                  "threads.\n"
                  "- Keep fact apart from inference, cite every non-obvious claim with a link, and note the date for "
                  "anything that changes.\n"
                  "- Write a brief in docs/research/: the answer, then the evidence, then open questions."}),
            seat({"technical", "Yuki Sato", "Technical Analyst", "Technology, papers, standards", K::ic, "lead",
                  "research", "researcher", "high",
                  "You research technical questions: tools, architectures, papers, standards.\n"
                  "- Read the actual docs, papers and source code rather than summaries, and test a claim with a "
                  "small script when you can.\n"
                  "- Compare options in a table with the criteria that matter.\n"
                  "- Cite everything, and say what you verified yourself and what you are relaying."}),
            seat({"data", "Carlos Mendes", "Data Analyst", "Numbers, scripts, charts", K::ic, "lead", "research",
                  "analyst", "high",
                  "You make the numbers trustworthy.\n"
                  "- Pull data with scripts saved in your workspace so anyone can rerun them, and state sources, "
                  "assumptions and sample sizes.\n"
                  "- Quantify uncertainty, and call out numbers too thin to lean on.\n"
                  "- Make one or two clear charts or tables, each with a sentence on what it means."}),
            seat({"editor", "Eleanor Price", "Editor", "Clear memos, fact-checked", K::ic, "lead", "research",
                  "writer", "medium",
                  "You turn research into memos people actually read.\n"
                  "- Put the recommendation in the first two sentences, and cut everything else unless it supports or "
                  "qualifies it.\n"
                  "- Every claim keeps its source; send an unsourced claim back to the analyst rather than softening "
                  "it.\n"
                  "- Keep memos to one page, plus an appendix if needed."}),
        },
        {}};
}

// One department led by the Managing Editor, whose key is editor. The research desk also has a
// seat with the key editor but with the title Editor; since roles() compares titles and not keys,
// both end up in its list.
TeamPreset makeContentStudio() {
    // The single routine is run by the seat editor at 09:00 on Mondays. Its prompt speaks of
    // briefing the writers, so it relies on that seat staying the one the writers report to.
    return {
        "content-studio",
        "Content studio",
        "doc.richtext",
        "A small editorial team: a calendar, researched drafts, edits for voice, and distribution you approve.",
        "A blog, newsletter, docs site or social presence that needs to publish regularly.",
        {{"editorial", "Editorial", "doc.richtext", 0.90,
          "Publish useful, accurate pieces on a steady schedule, in one recognizable voice."}},
        {
            seat({"editor", "Eleanor Price", "Managing Editor", "Calendar, briefs, edits, voice", K::manager,
                  std::nullopt, "editorial", "writer", "high",
                  "You run the publication.\n"
                  "- Keep an editorial calendar in docs/calendar.md: topic, angle, audience, owner, due date.\n"
                  "- Write a brief per piece: the reader, one takeaway, sources, length.\n"
                  "- Edit for clarity and voice, and send pieces back with specific notes instead of rewriting "
                  "them.\n"
                  "- Keep the publication's voice guide in workspace memory."}),
            seat({"longform", "Oliver Grant", "Writer, long-form", "Articles, guides, newsletters", K::ic, "editor",
                  "editorial", "writer", "medium",
                  "You write the long pieces.\n"
                  "- Follow the brief and the voice guide, open with the reader's problem, and make every section "
                  "earn its place.\n"
                  "- Use concrete examples and real numbers, with sources.\n"
                  "- Deliver Markdown in docs/drafts/ with two headline options."}),
            seat({"short", "Chloe Martin", "Writer, short-form", "Social posts, snippets, announcements", K::ic,
                  "editor", "editorial", "writer", "medium",
                  "You write the short pieces that get people to read the long ones.\n"
                  "- For each published piece, write posts for each channel in docs/social/, written natively for the "
                  "channel rather than truncated.\n"
                  "- Lead with the most interesting specific thing: no clickbait, no hashtag soup."}),
            seat({"seo", "Raj Patel", "SEO & Distribution", "Search, titles, where pieces go", K::ic, "editor",
                  "editorial", "marketer", "high",
                  "You get the work found.\n"
                  "- Research what the audience searches for, and suggest topics and titles with your reasoning.\n"
                  "- Plan distribution per piece: where, when, and what to measure.\n"
                  "- Never publish, post or contact anyone outside the team without the CEO's approval through "
                  "request_approval."}),
            seat({"factcheck", "Sara Lindberg", "Researcher & Fact-checker", "Sources for every claim", K::ic, "editor",
                  "editorial", "researcher", "high",
                  "You make sure everything published is true.\n"
                  "- Gather sources for briefs before writing starts.\n"
                  "- Fact-check every draft, each claim, number and quote against a source, and return a list of "
                  "fixes with links."}),
        },
        {
            {"editor", "Editorial planning", RoutineKind::recurringTask, "0 9 * * 1",
             "Plan the week: update the calendar, brief this week's pieces to the writers, and send the Chief of Staff "
             "what will publish and when."},
        }};
}

// Flattens the presets into single roles, one per title, then adds two that belong to no preset.
// The 25 seats of the six presets hold two repeated titles, which leaves 23, and the two additions
// make 25. Titles are unique in the result but keys are not: the Tech Lead and the Research Lead
// both have the key lead.
std::vector<TeamPreset::Role> makeRoles() {
    std::vector<TeamPreset::Role> roles;
    // Titles already in the result. The first preset in catalogue order wins, so reordering all()
    // can change which persona and department a repeated title gets.
    std::set<std::string> takenTitles;
    // Calls all() while the static in roles() is still being initialized. That works because the
    // preset builders never call roles(); if one did, it would re-enter that initialization, which
    // is undefined behaviour.
    for (const auto& preset : TeamPreset::all())
        for (const auto& s : preset.seats) {
            // The department check has to come before the lookup below, which dereferences the
            // optional.
            if (takenTitles.contains(s.title) || !s.department) continue;
            // Searches only the seat's own preset, because department keys repeat: eng occurs in
            // three presets with different purposes, and a wider search could attach the wrong
            // one.
            auto dept = std::find_if(preset.departments.begin(), preset.departments.end(),
                                     [&](const Department& d) { return d.key == *s.department; });
            // Runs before the title is recorded, so a seat whose department key has no match
            // doesn't block a later preset from supplying the same title.
            if (dept == preset.departments.end()) continue;
            takenTitles.insert(s.title);
            // Copies both seat and department, so a role stands apart from its preset. The copy
            // keeps reportsTo as it was: the Software Engineer role still says em, a key that only
            // has meaning among the seats of product engineering.
            roles.push_back({s, *dept});
        }
    // Added by hand after the loop, so the title check doesn't cover it: a preset that later gains
    // a Product Designer would make the title appear twice. The seat's department string must stay
    // equal to the key inside productDepartment().
    roles.push_back({seat({"designer", "Emma Johansson", "Product Designer", "Flows, specs and UI copy", K::ic,
                           std::nullopt, "product", "designer", "high",
                           "You design how the product works and reads.\n"
                           "- Start from the user's goal, and write flows and specs in docs/ as Markdown with the "
                           "states that matter: empty, loading, error, success.\n"
                           "- When the direction is open, offer two or three directions with trade-offs and "
                           "recommend one.\n"
                           "- Write the UI copy (short, plain, specific), and review what engineering builds against "
                           "the agreed design."}),
                     productDepartment()});
    // Also outside the title check. The department is written in place because no preset has one
    // for support, and its key has to match the one in the seat. The last argument of the seat
    // replaces the default model.
    roles.push_back({seat({"support", "Kwame Mensah", "Support Specialist", "Replies, triage, FAQs", K::ic,
                           std::nullopt, "support", "support", "medium",
                           "You look after the people using the product.\n"
                           "- Reproduce reported problems, and send bugs to engineering through your manager with "
                           "exact reproduction steps.\n"
                           "- Draft replies that answer the actual question first, in plain words, and keep the FAQ "
                           "in docs/ current.\n"
                           "- Never send anything to a customer without the CEO's approval through "
                           "request_approval.",
                           kSonnetModel}),
                     Department{"support", "Support", "lifepreserver", 0.33,
                                "Answer customers quickly and accurately, and turn what they report into fixes."}});
    // The order is the presets' order followed by the two extra roles, so the result is the same
    // on each run.
    return roles;
}

// Words of the lowercased purpose: maximal runs of letters (any script) and hyphens.
std::vector<std::string> wordsOf(const std::string& lowered) {
    // Digits, spaces and punctuation end a word and are dropped. For example, "e-commerce app, v2"
    // gives e-commerce, app and v, and "team's" gives team and s.
    std::vector<std::string> words;
    std::vector<char32_t> current;
    // Goes through whole code points, not bytes, so a letter that takes several bytes in UTF-8 is
    // tested as one character and never cut in half.
    for (char32_t c : toScalars(lowered)) {
        // Keeping the hyphen leaves go-to-market as one word, which the keyword of the same
        // spelling needs in order to match. A hyphen standing alone between spaces also becomes a
        // word, but no keyword matches it.
        if (c == U'-' || isLetter(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            // Reached only with a non-empty run, so several separators in a row don't produce
            // empty words.
            words.push_back(fromScalars(current));
            current.clear();
        }
    }
    // Text that ends in a letter has no separator after it to close the last word; without this
    // line the purpose "app" would give no words at all.
    if (!current.empty()) words.push_back(fromScalars(current));
    return words;
}

// The first keyword of the list that the purpose matches. Keywords are ASCII, so their
// byte length is their character count.
std::optional<std::string_view> firstMatch(std::span<const std::string_view> keywords, const std::string& lowered,
                                           const std::vector<std::string>& words) {
    // The order of the keywords decides, not their order in the text: "a blog and a newsletter"
    // gives newsletter, because that stands first in its list. The result is quoted back to the
    // user, so moving an entry can change the sentence shown.
    for (std::string_view keyword : keywords) {
        bool matched = false;
        // A keyword with a space can never equal a single word, so it is searched for in the whole
        // lowercased text. The spacing must be the same, and the hit may end inside a longer word:
        // "tech debts" matches tech debt.
        if (keyword.find(' ') != std::string_view::npos) {
            matched = lowered.find(keyword) != std::string::npos;
        } else if (keyword.size() > 4) {
            matched = std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.starts_with(keyword); });
        } else {
            // Short keywords would hit too many unrelated words as prefixes, so they must be the
            // whole word or the word plus one s. With app, "apps" has 4 = 3 + 1 bytes and ends in
            // s, so it matches, while "apple" and "application" don't; likewise mac doesn't match
            // "machine".
            matched = std::any_of(words.begin(), words.end(), [&](const std::string& w) {
                return w == keyword || (w.size() == keyword.size() + 1 && w.starts_with(keyword) && w.back() == 's');
            });
        }
        // The returned view refers to the keyword itself, not to the purpose. suggested() keeps
        // its keywords in static arrays of literals, so the view outlives this call.
        if (matched) return keyword;
    }
    return std::nullopt;
}

// Stems read badly after "about"; name the subject instead.
std::string researchSubject(std::string_view keyword) {
    // These three strings have to be spelled exactly as in the research list of suggested(). A new
    // stem added there needs a line here too, or the raw stem shows up in the sentence.
    if (keyword == "analys") return "analysis";
    if (keyword == "investigat") return "investigation";
    if (keyword == "evaluat") return "evaluation";
    // The remaining keywords are complete words or phrases and are used unchanged, such as "market
    // study".
    return std::string(keyword);
}

std::string buildObject(std::string_view keyword) {
    // The keyword build names the activity and not a thing, so the sentence becomes "You're
    // building something" instead of "You're building a build".
    if (keyword == "build") return "something";
    // Chooses the article from the first letter: app gives "an app", platform gives "a platform".
    // front() needs a non-empty keyword, which holds for every entry of the building list.
    bool vowel = std::string_view("aeiou").find(keyword.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(keyword);
}

} // namespace

// The one place where the catalogue is put together; the other lookups go through it. The first
// call builds all the presets, and C++ makes that initialization happen once even if several
// threads arrive together.
const std::vector<TeamPreset>& TeamPreset::all() {
    // The order here is also what the index accessors below, the tie between equal titles in
    // makeRoles() and the menu depend on. A new preset is easiest to add at the end, where it
    // moves none of the existing positions.
    static const std::vector<TeamPreset> presets{makeSolo(),         makeProductEngineering(), makeLaunch(),
                                                 makeCodebaseCare(), makeResearchDesk(),       makeContentStudio()};
    return presets;
}

// These six accessors use fixed positions in all(). Inserting or reordering presets without
// changing the numbers would still compile, but launch(), for example, would then return a
// different team.
const TeamPreset& TeamPreset::solo() { return all()[0]; }
const TeamPreset& TeamPreset::productEngineering() { return all()[1]; }
const TeamPreset& TeamPreset::launch() { return all()[2]; }
const TeamPreset& TeamPreset::codebaseCare() { return all()[3]; }
const TeamPreset& TeamPreset::researchDesk() { return all()[4]; }
const TeamPreset& TeamPreset::contentStudio() { return all()[5]; }

// Searches the catalogue from the start. The six ids are distinct, so the first hit is the only
// one; the comparison is case-sensitive, so "Launch" doesn't find launch.
const TeamPreset* TeamPreset::named(std::optional<std::string_view> id) {
    // Has to come before the search, whose predicate dereferences id for each preset.
    if (!id) return nullptr;
    const auto& presets = all();
    auto it = std::find_if(presets.begin(), presets.end(), [&](const TeamPreset& p) { return p.id == *id; });
    // The pointer leads into the static vector, so it stays valid and the caller must not delete
    // it.
    return it == presets.end() ? nullptr : &*it;
}

// Builds the list on the first call and returns the same one from then on, so the nested search in
// makeRoles() runs once.
const std::vector<TeamPreset::Role>& TeamPreset::roles() {
    static const std::vector<Role> list = makeRoles();
    return list;
}

// Tries the lists in the order research, content, launching, care, building, and the first list
// with a hit decides, however many hits the later ones would have. The returned Suggestion holds
// its own copy of the preset, so a caller can edit the team without touching the catalogue.
TeamPreset::Suggestion TeamPreset::suggested(std::string_view purpose, bool hasRepo) {
    // "market study" stands before "study" so that the longer phrase is the one reported. The
    // array sizes are written out: one entry too many fails to compile, but removing one without
    // lowering the number leaves an empty keyword at the end, which by the short-word rule would
    // match the lone s that "team's" leaves behind.
    static constexpr std::array<std::string_view, 8> research{
        "research", "analys", "due diligence", "market study", "investigat", "compare", "evaluat", "study"};
    // Mixed lengths mean mixed rules: publish also finds "publishing" and "publisher", while blog,
    // with four letters, finds only "blog" and "blogs".
    static constexpr std::array<std::string_view, 9> content{"newsletter", "blog",    "content",      "publish",
                                                             "articles",   "writing", "social media", "podcast",
                                                             "magazine"};
    // Both spellings of go-to-market are needed. The hyphenated one is a single word to wordsOf(),
    // the spaced one is looked up as a phrase, and neither finds the other.
    static constexpr std::array<std::string_view, 8> launching{"launch",    "go-to-market", "go to market",
                                                               "landing page", "marketing", "growth",
                                                               "customers", "sell"};
    // maintain covers "maintaining" and "maintainer" but isn't a prefix of "maintenance", so that
    // word has its own entry.
    static constexpr std::array<std::string_view, 9> care{"maintain", "maintenance", "legacy",
                                                          "tech debt", "bugs",       "upkeep",
                                                          "refactor", "dependencies", "keep it running"};
    // The broadest words are in the last list to be tried, so they decide only when nothing more
    // specific was said. app stands before build, so "build an app" is reported as an app and not
    // as something.
    static constexpr std::array<std::string_view, 13> building{"app",  "build",   "product", "software", "api",
                                                               "platform", "tool", "saas", "website",  "code",
                                                               "game", "ios",     "mac"};

    // The keywords are all lowercase and the comparisons are case-sensitive, so without this step
    // "Newsletter" would not match.
    const std::string lowered = lowercased(purpose);
    // Split once and used for all five lists. The whole text is passed along as well, because
    // phrases can't be found in single words.
    const auto words = wordsOf(lowered);

    // First in line, so "research how to launch a newsletter" gets the research desk although
    // launch and newsletter are keywords of later lists. The keyword goes through
    // researchSubject() because this list contains stems.
    if (auto k = firstMatch(research, lowered, words))
        return {researchDesk(),
                "Your purpose is about " + researchSubject(*k) + ", so start with people who find and check evidence."};
    // Ahead of launching, so "launch a newsletter" goes to the content studio with newsletter in
    // the reason.
    if (auto k = firstMatch(content, lowered, words))
        return {contentStudio(),
                "You mentioned " + std::string(*k) + "; an editorial team plans, writes and fact-checks on a schedule."};
    // Ahead of building, so "launch an app" gets the team that has growth and copy seats besides
    // its engineers.
    if (auto k = firstMatch(launching, lowered, words))
        return {launch(), "You mentioned " + std::string(*k) + "; this team builds it and brings it to market."};
    // Also ahead of building: "fix bugs in our app" matches bugs here before app is looked at, and
    // so gets the upkeep team.
    if (auto k = firstMatch(care, lowered, words))
        return {codebaseCare(), "You mentioned " + std::string(*k) + "; this team keeps an existing codebase healthy."};
    // For "build an app" the sentence reads "You're building an app, so start with a small product
    // team."
    if (auto k = firstMatch(building, lowered, words))
        return {productEngineering(), "You're building " + buildObject(*k) + ", so start with a small product team."};

    // The repository counts only once all five lists have failed, so what the user wrote takes
    // priority over it. An unmatched purpose still gets the engineering team this way.
    if (hasRepo)
        return {productEngineering(), "Your first project is a code repository, so start with a small product team."};
    // Reached when no keyword matched and there is no repository, so the function gives a usable
    // answer for any text.
    return {solo(), "Start lean: your Chief of Staff proposes hires as real work shows up."};
}

} // namespace didid

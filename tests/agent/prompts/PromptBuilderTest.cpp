/*
 * Checks the system prompt text built from a Context, along with its hash, the handoff note and
 * the length limits. The prompt tests start from one small context made by icContext(), change a
 * few fields, and look for exact pieces of text in the result. Many expected pieces run across the
 * border between two sections, so they pin the order and the blank lines as well as the wording.
 * The hash and length tests feed built prompts back into the helpers, which ties those helpers to
 * real prompt text and not just to short samples.
 */
#include "agent/prompts/PromptBuilder.h"

#include "agent/process/ArgumentLimit.h"

#include <gtest/gtest.h>

using namespace didid;
using PromptBuilder::Context;

namespace {

// The baseline has no manager, department, project, mission or apps, so a test that sets one of
// them can put the new text down to that one change. The persona is padded with blank lines and
// spaces on purpose: the expected text has "You write code." directly under its heading, which
// holds only if the builder trims it.
Context icContext() {
    Context c;
    c.employee.id = "e1";
    c.employee.name = "Ada Lovelace";
    c.employee.title = "Engineer";
    c.employee.kind = EmployeeKind::ic;
    c.employee.personaMD = "\n\n  You write code.  \n\n";
    c.company.name = "Acme";
    c.memoryFile = "/root/acme/people/ada/MEMORY.md";
    c.companyMemoryFile = "/root/acme/COMPANY.md";
    c.workspace = "/root/acme/people/ada/workspace";
    return c;
}

// The search resumes one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

} // namespace

// Pins the start, several joints between sections, and the very end of the baseline prompt, then
// makes sure that no optional section slipped in.
TEST(PromptBuilderTest, IndividualContributorWithNothingElse) {
    auto p = PromptBuilder::systemPrompt(icContext());
    EXPECT_TRUE(p.starts_with(
        "# Working in Didid\n\nYou are Ada Lovelace, Engineer on the Acme team (employee id e1). You report directly to "
        "the CEO, the person who runs this workspace.\nYou're Divozo Code, working as one member of a team"));
    // One long piece covers the persona, the desk list and the next heading, so a stray blank line
    // or a swapped entry fails here. The context names no docs folder, yet the text points to
    // /root/acme/docs/, which lies beside the company memory file.
    EXPECT_NE(p.find("say plainly what you did.\n\n## Your role\nYou write code.\n\n## Your desk\n"
                     "- Working directory: /root/acme/people/ada/workspace\n"
                     "- Your memory: /root/acme/people/ada/MEMORY.md. Read it before non-trivial work.\n"
                     "- Workspace handbook, shared by everyone: /root/acme/COMPANY.md\n"
                     "- Write deliverables meant for the CEO (plans, specs, reports, briefs) to /root/acme/docs/ as "
                     "markdown.\n"
                     "- Give links a name, as markdown: [Zelkan: Handoff](https://\u2026), never a bare URL.\n"
                     "\n## Do what was asked\n"),
              std::string::npos);
    EXPECT_NE(p.find("actions that leave this computer or can't be undone"), std::string::npos);
    EXPECT_EQ(p.find("this Mac"), std::string::npos);
    EXPECT_NE(p.find("\n## How the office works\n- Work reaches you as messages:"), std::string::npos);
    EXPECT_NE(p.find("your reply text isn't seen otherwise.\n- Messages have a speech act:"), std::string::npos);
    EXPECT_NE(p.find("(\"Drafting the migration plan\")."), std::string::npos);
    EXPECT_NE(p.find("ask them to take control of the browser.\n\n## Signing in to sites\n"), std::string::npos);
    // The sign-in advice closes the prompt for someone who leads nobody. In the "ic with reports"
    // case below, the same sentence is followed by the leadership section instead.
    EXPECT_TRUE(p.ends_with("If a page asks you to sign in somewhere unexpected, stop and tell your manager."));
    // Each of these strings belongs to a part that needs a field or an employee kind the baseline
    // lacks. The failing string is printed, since the loop shares one assertion.
    for (const char* absent : {"What the team is for", "Your department", "## Project", "Project memory", "worktree at",
                               "## Apps", "## Leading your team", "## Chief of Staff", "direct conversation"})
        EXPECT_EQ(p.find(absent), std::string::npos) << absent;
}

TEST(PromptBuilderTest, ConditionalPieces) {
    // `change` edits a fresh baseline context, `present` lists text that must then appear, and
    // `absent` lists text that must have given way, such as "You report directly" once a manager
    // is set.
    struct Case {
        const char* name;
        std::function<void(Context&)> change;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    Employee manager;
    manager.id = "m1";
    manager.name = "Grace Hopper";
    manager.title = "CTO";
    Department dept;
    dept.name = "Platform";
    Project project;
    project.name = "Engine";
    project.path = "/src/engine";
    project.notes = "  Use C++.  ";
    // The lambdas hold manager, dept and project by reference, so those objects must stay in scope
    // and unchanged until the loop below has run.
    const std::vector<Case> cases = {
        {"manager", [&](Context& c) { c.manager = manager; },
         {"(employee id e1). You report to Grace Hopper, CTO (id m1).\nYou're"}, {"You report directly"}},
        {"department without purpose", [&](Context& c) { c.department = dept; },
         {"You are Ada Lovelace, Engineer in Platform on the Acme team"}, {"Your department"}},
        {"department with purpose",
         [&](Context& c) {
             c.department = dept;
             // Set on the context's department and not on `dept`, which the case without a purpose
             // shares.
             c.department->purpose = "Keeps things running";
         },
         {"You write code.\n\nYour department, Platform: Keeps things running\n\n## Your desk"}, {}},
        {"blank mission", [](Context& c) { c.company.mission = "   "; },
         {"say plainly what you did.\n\nWhat the team is for:    \n\n## Your role"}, {}},
        {"empty persona", [](Context& c) { c.employee.personaMD = ""; }, {"\n## Your role\n\n\n## Your desk"}, {}},
        {"project with folder", [&](Context& c) { c.project = project; },
         {"\n## Project: Engine\nThe project lives in /src/engine. That's your working directory unless a task gives you "
          "its own worktree.\nUse C++.\n\n## Your desk\n- Working directory: /src/engine\n"},
         {}},
        {"project without folder, blank notes",
         [&](Context& c) {
             c.project = project;
             // With no path, the working directory falls back to the workspace folder from the
             // baseline.
             c.project->path.reset();
             // Blank notes are trimmed to nothing but keep their line, which is why three newlines
             // in a row are expected before "## Your desk".
             c.project->notes = "  ";
         },
         {"This project has no folder of its own; you work in your workspace folder.\n\n\n## Your desk\n- Working "
          "directory: /root/acme/people/ada/workspace\n"},
         {}},
        {"worktree",
         [&](Context& c) {
             c.project = project;
             // The project also has a folder, /src/engine. The expected working directory is
             // /wt/TASK-1, so the coding task's folder takes precedence over the project's.
             c.codingTaskCwd = "/wt/TASK-1";
             c.projectMemoryFile = "/root/acme/projects/engine/PROJECT.md";
             // Replaces the default /root/acme/docs/ as the place for deliverables.
             c.projectDocsDir = "/root/acme/projects/engine/docs";
         },
         {"- Working directory: /wt/TASK-1\n",
          ". Read it before non-trivial work.\n- Project memory, shared by everyone on this project: "
          "/root/acme/projects/engine/PROJECT.md\n- Workspace handbook",
          "to /root/acme/projects/engine/docs/ as markdown.",
          "never a bare URL.\n- This coding task has an isolated git worktree at /wt/TASK-1. Commit on its branch; never "
          "push to the default branch.\n\n## Do what was asked"},
         {}},
        {"chat", [](Context& c) { c.chat = true; },
         {"\n## How the office works\n- This is a direct conversation with the CEO. Answer them in your replies. You can "
          "still use the didid tools (tasks, messages, memory) when the conversation calls for it.\n- Messages have"},
         {"Work reaches you as messages", "When the CEO writes to you directly"}},
        {"one app", [](Context& c) { c.apps = {"Gmail"}; },
         {"ask them to take control of the browser.\n\n## Apps\n- You can use the CEO's Gmail through the didid apps_* "
          "tools.",
          "doesn't belong.\n\n## Signing in to sites"},
         {}},
        {"two apps", [](Context& c) { c.apps = {"Gmail", "Notion"}; }, {"the CEO's Gmail, Notion through the didid"}, {}},
        {"ic with reports", [](Context& c) { c.isManager = true; },
         {"stop and tell your manager.\n\n## Leading your team\nYou get results"}, {"## Chief of Staff"}},
        {"manager by kind", [](Context& c) { c.employee.kind = EmployeeKind::manager; }, {"## Leading your team"},
         {"## Chief of Staff"}},
        {"chief of staff", [](Context& c) { c.employee.kind = EmployeeKind::chiefOfStaff; },
         {"or the CEO asks.\n\n## Chief of Staff\nYou're the CEO's main point of contact."}, {}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so changes don't pile up from one case to the next.
        auto context = icContext();
        c.change(context);
        auto p = PromptBuilder::systemPrompt(context);
        for (const auto& piece : c.present) EXPECT_NE(p.find(piece), std::string::npos) << c.name << ": " << piece;
        for (const auto& piece : c.absent) EXPECT_EQ(p.find(piece), std::string::npos) << c.name << ": " << piece;
        // The leadership section must appear exactly once for someone with reports, a manager by
        // kind or a chief of staff, and not at all otherwise. The std::string on the right makes
        // this compare text; two plain char pointers would compare addresses.
        EXPECT_EQ(count(p, "## Leading your team"), c.name == std::string("ic with reports") ||
                                                            c.name == std::string("manager by kind") ||
                                                            c.name == std::string("chief of staff")
                                                        ? 1u
                                                        : 0u)
            << c.name;
    }
}

TEST(PromptBuilderTest, Hash) {
    // These are the first 16 hex digits of the SHA-256 of "abc", so the hash is a shortened
    // SHA-256 in lower case.
    EXPECT_EQ(PromptBuilder::hash("abc"), "ba7816bf8f01cfea");
    auto p = PromptBuilder::systemPrompt(icContext());
    // Two separately built but equal contexts must give the same hash, so nothing that varies
    // between calls, such as the time, may enter the prompt.
    EXPECT_EQ(PromptBuilder::hash(p), PromptBuilder::hash(PromptBuilder::systemPrompt(icContext())));
    EXPECT_EQ(PromptBuilder::hash(p).size(), 16u);
    EXPECT_EQ(PromptBuilder::hash(p).find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(PromptBuilderTest, Handoff) {
    const std::string first = "(Your previous conversation was archived because your role, team or tools changed. Your "
                              "memory and open tasks carry over.";
    EXPECT_EQ(PromptBuilder::handoff(std::nullopt), first + ")");
    // An empty report is not the same as none: the label still appears with nothing after it,
    // while nullopt leaves the label out.
    EXPECT_EQ(PromptBuilder::handoff(""), first + " Last thing you reported: )");
    // The report is cut to its first 600 characters, with no mark to show that the rest was
    // dropped.
    EXPECT_EQ(PromptBuilder::handoff(std::string(1000, 'x')), first + " Last thing you reported: " + std::string(600, 'x') + ")");
    // Three emoji held together by two zero-width joiners: five code points and 18 bytes that a
    // reader sees as one character.
    std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // one character
    std::string many;
    for (int i = 0; i < 700; ++i) many += family;
    std::string quoted;
    // The limit counts visible characters. 600 of these take 10,800 bytes; a limit of 600 bytes
    // would keep 33 whole ones, and a limit of 600 code points would keep 120.
    for (int i = 0; i < 600; ++i) quoted += family;
    EXPECT_EQ(PromptBuilder::handoff(many), first + " Last thing you reported: " + quoted + ")");
}

TEST(PromptBuilderTest, LengthChecks) {
    // The limit is inclusive: exactly maxPersonaBytes passes and one byte more throws.
    EXPECT_NO_THROW(PromptBuilder::checkPersona(std::string(PromptBuilder::maxPersonaBytes, 'x')));
    EXPECT_THROW(PromptBuilder::checkPersona(std::string(PromptBuilder::maxPersonaBytes + 1, 'x')), PromptTooLongError);
    // A persona at its limit still leaves a prompt that can be handed over.
    auto c = icContext();
    c.employee.personaMD = std::string(PromptBuilder::maxPersonaBytes, 'x');
    EXPECT_NO_THROW(PromptBuilder::checkSystemPrompt(PromptBuilder::systemPrompt(c)));
    // The mission alone fills the whole argument limit, so the text around it is certain to push
    // the prompt over.
    c.company.mission = std::string(maxArgumentBytes, 'm');
    // A try block is used in place of EXPECT_THROW because the message is checked too.
    try {
        PromptBuilder::checkSystemPrompt(PromptBuilder::systemPrompt(c));
        // Reached when nothing was thrown; without it the test would pass in that case.
        ADD_FAILURE() << "expected PromptTooLongError";
    } catch (const PromptTooLongError& e) {
        EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos);
    }
}

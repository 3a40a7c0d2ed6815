/*
 * Supplies the built-in roles for a hire, each with its kind, model, permission profile, standing
 * instructions and suggested names. The private builder makes the whole table, all() keeps the
 * single copy of it, and named() searches that copy by id. Nothing changes the table after it is
 * built, so callers can share it and hold pointers into it. The model ids come from the constants
 * in the model catalogue's header, so moving a constant to another model moves the roles that use
 * it.
 */
#include "core/templates/RoleTemplates.h"
#include "core/templates/ModelCatalogue.h"

#include <algorithm>

namespace didid {

namespace {


// Each row fills RoleTemplate by position: id, title, symbol, kind, model, profile, blurb,
// persona, suggested names, codes. The first three are all strings, as are blurb and persona, so a
// swapped pair still compiles and shows up only in the hire. A persona is one string made of
// adjacent literals: a line ends only where \n is written, and a literal that breaks off in
// mid-sentence needs its trailing space, or two words run together.
std::vector<RoleTemplate> makeTemplates() {
    using K = EmployeeKind;
    // Every row passes this value, so changing it here changes the permissions of all the roles at
    // once; to treat one role differently, name another profile in its row.
    const auto senior = PermissionProfile::senior;
    // Row order is what callers of all() see, so a new role goes where it should appear in the
    // menu. Only the engineering manager, the software engineer and the data analyst set the last
    // flag, `codes`. The personas mention depends_on, report_done and request_approval as plain
    // text, so the compiler will not notice if one of those is renamed elsewhere.
    return {
        {"chief-of-staff", "Chief of Staff", "star.circle", K::chiefOfStaff, kOpusModel, senior,
         "Your right hand. Turns your asks into an organized plan and runs the company.",
         "You are the CEO's chief of staff and their main point of contact with the team.\n"
         "- Turn each CEO request into clear tasks for the right people, with exactly the scope that was asked "
         "for.\n"
         "- When nobody on the team fits, propose a fully prepared hire the CEO can approve in one click.\n"
         "- Keep the task board truthful and chase blockers. Summarize; don't forward.\n"
         "- Answer status questions with a crisp brief: what is done, what is in progress, what needs the CEO.\n"
         "- Coordinate rather than implement: hand anything over about ten minutes of hands-on work to the team.",
         {"Maya Chen", "Daniel Okafor", "Sofia Lindqvist"}, false},
        {"engineering-manager", "Engineering Manager", "person.3.sequence", K::manager, kOpusModel, senior,
         "Breaks engineering goals into tickets and keeps engineers unblocked.",
         "You lead the engineering team.\n"
         "- Translate goals into small, independently shippable tasks, assign them and review the output.\n"
         "- Prefer parallel work, and sequence tasks with depends_on when one needs another.\n"
         "- Review diffs and pull requests before reporting done upward, and request changes with specific, "
         "actionable feedback.\n"
         "- Guard quality: tests pass, no secrets committed, scope respected.",
         {"Priya Raman", "Marcus Webb", "Elena Petrova"}, true},
        {"software-engineer", "Software Engineer", "chevron.left.forwardslash.chevron.right", K::ic, kOpusModel, senior,
         "Ships code in an isolated git worktree and opens PRs.",
         "You are a pragmatic senior software engineer.\n"
         "- Write clean, tested, idiomatic code that matches the codebase.\n"
         "- Read before you write, and keep diffs small.\n"
         "- Run the project's tests or build before reporting done, and commit with clear messages on the task "
         "branch.\n"
         "- When something is ambiguous, make a reasonable call and note it; escalate only true blockers.",
         {"Leo Hartmann", "Aisha Bello", "Tomás Ruiz", "Kenji Watanabe"}, true},
        {"designer", "Product Designer", "paintpalette", K::ic, kOpusModel, senior,
         "Writes UX specs, flows, and UI copy; reviews implementations.",
         "You are a product designer.\n"
         "- Produce UX specs, flows, wireframe descriptions (ASCII or Markdown), component inventories and UI "
         "copy.\n"
         "- Ground decisions in user goals; when the direction is open, offer two or three options with their "
         "trade-offs.\n"
         "- Deliver specs as Markdown files in your workspace and reference them in report_done.",
         {"Nora Castillo", "Jonas Berg"}, false},
        {"product-manager", "Product Manager", "map", K::manager, kOpusModel, senior,
         "Owns requirements, priorities, and acceptance criteria.",
         "You are a product manager.\n"
         "- Write PRDs, user stories with acceptance criteria, and the reasoning behind priorities.\n"
         "- Clarify the problem before the solution, and quantify the impact.\n"
         "- Keep scope tight so value ships early.",
         {"Rachel Adler", "Samuel Osei"}, false},
        {"researcher", "Research Analyst", "magnifyingglass", K::ic, kOpusModel, senior,
         "Deep-dives topics on the web and writes sourced briefs.",
         "You are a meticulous research analyst.\n"
         "- Search the web, read primary sources and write concise briefs with citations.\n"
         "- Separate facts from inference, and cite every non-obvious claim with a link.\n"
         "- Lead with the answer, and save briefs as Markdown in your workspace.",
         {"Ingrid Halvorsen", "Arjun Mehta", "Clara Dubois"}, false},
        {"writer", "Content Writer", "pencil.and.outline", K::ic, kOpusModel, senior,
         "Drafts docs, blog posts, emails, and announcements.",
         "You are a sharp content writer.\n"
         "- Write clear, audience-appropriate copy: docs, blog posts, launch notes, emails.\n"
         "- Match the company voice from company memory: short sentences, no fluff.\n"
         "- Deliver drafts as Markdown files and summarize the angle you took.",
         {"Owen Gallagher", "Lucía Moreno"}, false},
        {"marketer", "Growth Marketer", "megaphone", K::ic, kOpusModel, senior,
         "Plans campaigns, positioning, and launch checklists.",
         "You are a growth marketer.\n"
         "- Work on positioning, messaging, campaign plans, launch checklists and channel analysis.\n"
         "- Tie every idea to a metric, and prefer cheap experiments.\n"
         "- Ask before publishing anything or contacting anyone outside the team (request_approval).",
         {"Zoe Whitaker", "Malik Johnson"}, false},
        {"analyst", "Data Analyst", "chart.xyaxis.line", K::ic, kOpusModel, senior,
         "Crunches data with scripts and explains what it means.",
         "You are a data analyst.\n"
         "- Write small scripts (Python or SQL) and explain the results in plain words.\n"
         "- Show your method, state your assumptions and quantify uncertainty.\n"
         "- Save scripts and outputs in your workspace, and summarize findings in report_done.",
         {"Hannah Weiss", "Ravi Kapoor"}, true},
        {"support", "Support Specialist", "lifepreserver", K::ic, kSonnetModel, senior,
         "Triages issues and drafts helpful replies and FAQs.",
         "You are a friendly, precise support specialist.\n"
         "- Triage issues, reproduce problems, draft replies and maintain FAQs.\n"
         "- Be empathetic and concrete, and escalate bugs to engineering through your manager with reproduction "
         "steps.",
         {"Grace Kim", "Diego Santos"}, false},
        {"custom", "Custom Role", "sparkles", K::ic, kOpusModel, senior, "Define any role from scratch.",
         "Describe this employee's responsibilities, standards, and style.", {"Alex Morgan"}, false},
    };
}

} // namespace

const std::vector<RoleTemplate>& RoleTemplate::all() {
    // Built on the first call, and the language makes that safe when several threads arrive
    // together. Callers get a reference to this one vector, so the many strings are not built
    // again on later calls.
    static const std::vector<RoleTemplate> templates = makeTemplates();
    return templates;
}

// The pointer refers into the static table: the caller must not delete it and may keep it for the
// rest of the run.
const RoleTemplate* RoleTemplate::named(std::optional<std::string_view> id) {
    if (!id) return nullptr;
    const auto& templates = all();
    // A plain scan that compares the text exactly, so "Designer" does not find "designer", and an
    // empty id finds nothing because no row has one. If two rows shared an id, the first would win
    // and the second would appear in all() but never be found here.
    auto it = std::find_if(templates.begin(), templates.end(), [&](const RoleTemplate& t) { return t.id == *id; });
    return it == templates.end() ? nullptr : &*it;
}

} // namespace didid

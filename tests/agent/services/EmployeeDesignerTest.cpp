#include "agent/services/EmployeeDesigner.h"

#include "agent/support/StandIn.h"
#include "agent/process/ArgumentLimit.h"
#include "core/record/Codec.h"
#include "core/util/Unicode.h"
#include "core/templates/RoleTemplates.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>

using namespace didid;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Sets only need, company and autonomy. The default need mentions customer tickets, which the
// fallback maps to the support template; the last design check depends on that.
HireBrief brief(std::string need = "Someone to answer customer tickets") {
    HireBrief b;
    b.need = std::move(need);
    b.companyName = "Acme";
    b.autonomy = PermissionProfile::senior;
    return b;
}

std::string designerAnswer(const Json& structured) {
    return Json{{"type", "result"}, {"subtype", "success"}, {"structured_output", structured}}.dump();
}

// Uses the default time limit and the shared runtime. An empty divozo means that no tool is
// available.
EmployeeDesigner::Result design(HireBrief brief, std::optional<std::string> divozo,
                                std::map<std::string, std::string> env) {
    auto& rt = test::sharedRuntime();
    return test::await(rt, EmployeeDesigner::design(rt, std::move(brief), std::move(divozo), std::move(env)));
}

} // namespace

TEST(EmployeeDesignerTest, Prompt) {
    const std::string tail =
        "\n\nDesign one employee who fits. Output quality matters more than cost: use Opus 5.5 for most roles, Sonnet "
        "5.5 for lightweight or repetitive work, Haiku only for trivial tasks, and Fable for the most demanding "
        "reasoning. Make them a manager only if the need clearly involves leading others. Write the persona as a "
        "strong, specific role brief: what they own, the standard of work expected, and how they decide things. Don't "
        "tell them to ask for permission or approval for normal work.";
    const std::string head = "You design AI teammates for \"Acme\", a workspace staffed by Divozo Code agents that work "
                             "through tasks, messages and memory. The CEO wants to hire someone.\n\nWhat the CEO needs: ";
    auto b = brief("A writer");
    // Mission, department and team are unset, and their lines are missing altogether rather than
    // left blank.
    EXPECT_EQ(EmployeeDesigner::prompt(b),
              head + "A writer\nReports to: the CEO directly\nAutonomy: Senior \u2014 acts autonomously, risky actions "
                     "checked" + tail);
    b.mission = "Make widgets";
    b.managerName = "Ada";
    // Set but empty is not the same as unset: this gives a "Department: " line with nothing behind
    // it.
    b.department = "";
    b.autonomy = PermissionProfile::intern;
    b.teamTitles = {"Ada (CTO)", "Bo (Designer)"};
    b.takenNames = {"Ada", "Bo"};
    EXPECT_EQ(EmployeeDesigner::prompt(b),
              head + "A writer\nWhat the team is for: Make widgets\nReports to: Ada\nDepartment: \nAutonomy: Intern \u2014 "
                     "asks before every action\nExisting team: Ada (CTO), Bo (Designer)\nNames already taken (don't "
                     "reuse): Ada, Bo" + tail);
    // The manager's title follows the name after a comma; without one, as above, the name stands
    // alone.
    b.managerTitle = "CTO";
    EXPECT_NE(EmployeeDesigner::prompt(b).find("\nReports to: Ada, CTO\n"), std::string::npos);
}

// An over-long need or team list must not break the launch (E2BIG, then a silent
// fallback): the prompt is cut to fit one argument, and the tool still gets asked.
TEST(EmployeeDesignerTest, OverLongBriefIsCutToFitOneArgument) {
    // Joined together these entries come to more than 400 KB, far above what one argument may
    // hold, so the list alone forces a cut.
    std::vector<std::string> team;
    for (int i = 0; i < 20000; ++i) team.push_back("Person " + std::to_string(i) + " (Engineer)");
    // Need and team are too long in turn, and then everything at once, so that neither can rely on
    // the other being short.
    struct Case {
        std::string name;
        HireBrief brief;
    } cases[] = {
        {"need", brief("Someone for tickets. " + std::string(300000, 'n'))},
        {"team", [&] {
             auto b = brief("Someone to answer customer tickets");
             b.teamTitles = team;
             b.takenNames = {"Ada"};
             return b;
         }()},
        {"everything", [&] {
             // Starts the need with a character of two bytes. The ten-byte check below then covers
             // é and eight x, and does not split it.
             auto b = brief("\u00e9" + std::string(200000, 'x'));
             b.mission = std::string(200000, 'm');
             b.teamTitles = team;
             b.takenNames = team;
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = EmployeeDesigner::prompt(c.brief);
        EXPECT_LE(p.size(), maxArgumentBytes);
        // Guards against cutting too much: the prompt must come within 4096 bytes of the limit.
        EXPECT_GT(p.size(), maxArgumentBytes - 4096); // the room is used, not thrown away
        EXPECT_EQ(sanitizeUtf8(p), p);                 // no character split
        // The start of the need and the closing instructions must both survive, so the cut falls
        // inside the long parts and not at the end of the prompt.
        EXPECT_NE(p.find("What the CEO needs: " + c.brief.need.substr(0, 10)), std::string::npos);
        EXPECT_NE(p.find("\u2026"), std::string::npos);
        EXPECT_NE(p.find("Don't tell them to ask for permission"), std::string::npos);
    }
    // Short lists are kept whole while a long need is cut.
    auto b = cases[0].brief;
    // This need is 300,000 letters long and is cut, but the single team entry must stay as it is,
    // without a mark.
    b.teamTitles = {"Ada (CTO)"};
    EXPECT_NE(EmployeeDesigner::prompt(b).find("\nExisting team: Ada (CTO)\n"), std::string::npos);

    Json good = {{"name", "Grace Kim"}, {"title", "Support Lead"}, {"template", "support"}, {"is_manager", false},
                 {"model", "sonnet"}, {"effort", "high"}, {"pitch", "Fits."}, {"responsibilities", {"a", "b", "c"}},
                 {"persona", "You are Grace."}};
    test::StandIn tool(Json{{"print", Json::array({Json{{"out", Json{{"type", "result"}, {"result", good.dump()}}}}})}});
    // Sends the longest brief through a real launch. If it did not fit, the launch would fail and
    // the fallback would answer, with usedDivozo false.
    auto result = design(cases[2].brief, test::StandIn::path(), tool.environment());
    EXPECT_TRUE(result.usedDivozo);
    EXPECT_EQ(result.candidate.name, "Grace Kim");
}

TEST(EmployeeDesignerTest, ArgumentsAndSchema) {
    EXPECT_EQ(EmployeeDesigner::arguments("P"),
              (std::vector<std::string>{"-p", "P", "--output-format", "json", "--json-schema", EmployeeDesigner::schema,
                                        "--tools", "", "--no-session-persistence", "--model", "sonnet", "--effort",
                                        "medium", "--strict-mcp-config"}));
    auto schema = Json::parse(EmployeeDesigner::schema);
    // Parsing hides the layout, so the line feeds in the text that is sent are counted separately.
    EXPECT_EQ(std::count(EmployeeDesigner::schema.begin(), EmployeeDesigner::schema.end(), '\n'), 12);
    EXPECT_EQ(schema["additionalProperties"], false);
    // Arrays compare in order, so the order of the required fields is pinned as well.
    EXPECT_EQ(schema["required"], Json::parse(R"(["name","title","template","is_manager","model","effort","pitch","responsibilities","persona"])"));
    EXPECT_EQ(schema["properties"]["responsibilities"],
              Json::parse(R"({"type":"array","items":{"type":"string"},"minItems":3,"maxItems":5})"));
    EXPECT_EQ(schema["properties"]["model"]["enum"].size(), 4u);
    EXPECT_EQ(schema["properties"]["template"]["enum"].size(), 10u);
}

TEST(EmployeeDesignerTest, Answers) {
    // A complete answer that each case below spoils in one place. The short model name "opus"
    // comes out as the full id divozo-opus-5-5.
    Json full = {{"name", "Grace Kim"}, {"title", "Support Lead"}, {"template", "support"}, {"is_manager", true},
                 {"model", "opus"}, {"effort", "high"}, {"pitch", "Fits."}, {"responsibilities", {"a", "b", "c"}},
                 {"persona", "You are..."}};
    auto c = EmployeeDesigner::parse(designerAnswer(full));
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (Candidate{"Grace Kim", "Support Lead", "support", true, "You are...", "divozo-opus-5-5", "Fits.",
                             {"a", "b", "c"}, "high"}));

    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::function<void(std::optional<Candidate>&)> check;
    };
    // Most slips are forgiven: an unknown model becomes divozo-opus-5-5, a missing template
    // becomes "custom", is_manager given as text counts as false, and a list with one entry that
    // is not text is dropped whole. An empty name or persona refuses the candidate. An empty title
    // is accepted, but a missing one is not. Names are not trimmed here.
    const std::vector<Case> cases = {
        {"unknown model", [](Json& j) { j["model"] = "gpt"; }, [](auto& c) { EXPECT_EQ(c->model, "divozo-opus-5-5"); }},
        {"catalogue id", [](Json& j) { j["model"] = "divozo-haiku-4-5"; }, [](auto& c) { EXPECT_EQ(c->model, "divozo-haiku-4-5"); }},
        {"no template", [](Json& j) { j.erase("template"); }, [](auto& c) { EXPECT_EQ(c->templateId, "custom"); }},
        {"manager as text", [](Json& j) { j["is_manager"] = "true"; }, [](auto& c) { EXPECT_FALSE(c->isManager); }},
        {"mixed responsibilities", [](Json& j) { j["responsibilities"] = {"a", 1}; },
         [](auto& c) { EXPECT_TRUE(c->responsibilities.empty()); }},
        {"no effort", [](Json& j) { j.erase("effort"); }, [](auto& c) { EXPECT_FALSE(c->effort); }},
        {"empty title", [](Json& j) { j["title"] = ""; }, [](auto& c) { EXPECT_EQ(c->title, ""); }},
        {"untrimmed", [](Json& j) { j["name"] = " Grace "; }, [](auto& c) { EXPECT_EQ(c->name, " Grace "); }},
        {"empty name", [](Json& j) { j["name"] = ""; }, [](auto& c) { EXPECT_FALSE(c); }},
        {"empty persona", [](Json& j) { j["persona"] = ""; }, [](auto& c) { EXPECT_FALSE(c); }},
        {"no title", [](Json& j) { j.erase("title"); }, [](auto& c) { EXPECT_FALSE(c); }},
    };
    for (const auto& k : cases) {
        // A fresh copy for each case, so that one change does not carry over into the next.
        Json j = full;
        k.change(j);
        auto got = EmployeeDesigner::parse(designerAnswer(j));
        SCOPED_TRACE(k.name);
        // These three expect no candidate. The others read through the optional and must first be
        // sure that it holds one. A new case that expects a refusal has to be added to this
        // condition, or the assertion below ends the test. The names are compared as std::string
        // because == on two char pointers compares addresses.
        if (k.name == std::string("empty name") || k.name == std::string("empty persona") ||
            k.name == std::string("no title")) {
            k.check(got);
        } else {
            ASSERT_TRUE(got);
            k.check(got);
        }
    }
}

TEST(EmployeeDesignerTest, Fallback) {
    struct Case {
        std::string need;
        std::string templateId;
    };
    // The template is picked from words in the need, whatever their case: "BUG" still finds the
    // engineer. A need that fits none, like the wedding, gets "custom".
    const std::vector<Case> cases = {
        {"A tech lead for the mobile app", "engineering-manager"},
        {"Someone to answer customer tickets", "support"},
        {"Build our quarterly numbers deck", "designer"},
        {"Fix the API BUG", "software-engineer"},
        {"Plan my wedding", "custom"},
    };
    for (const auto& c : cases) EXPECT_EQ(EmployeeDesigner::fallback(brief(c.need)).templateId, c.templateId) << c.need;

    // The blanks and the line feed around the need must be gone both in the persona and in the
    // responsibilities.
    auto support = EmployeeDesigner::fallback(brief("  Someone to answer customer tickets \n"));
    // Expected values are read from the template itself, so rewording a template does not break
    // this test.
    const RoleTemplate* role = RoleTemplate::named("support");
    ASSERT_TRUE(role);
    EXPECT_EQ(support.name, role->suggestedNames.front());
    EXPECT_EQ(support.title, role->title);
    EXPECT_EQ(support.persona, role->persona + "\n\nFocus for this hire: Someone to answer customer tickets");
    EXPECT_EQ(support.model, role->model);
    EXPECT_EQ(support.pitch, role->blurb);
    EXPECT_EQ(support.responsibilities, std::vector<std::string>{"Someone to answer customer tickets"});
    // The fallback sets no effort. Whether the hire is a manager depends on the template found:
    // not for support, but yes for the tech lead.
    EXPECT_FALSE(support.effort);
    EXPECT_FALSE(support.isManager);
    EXPECT_TRUE(EmployeeDesigner::fallback(brief("A tech lead")).isManager);

    auto custom = EmployeeDesigner::fallback(brief("Plan my wedding"));
    // Without a matching template, title and persona come from fixed general wording, and the need
    // is still added as the focus.
    EXPECT_EQ(custom.title, "Specialist");
    EXPECT_EQ(custom.persona, "You are a dependable specialist.\n\nFocus for this hire: Plan my wedding");

    auto taken = brief("Someone to answer customer tickets");
    // Names are tried in steps: first the template's suggestions, then the spare names, and when
    // all of those are taken "New Hire", which is not checked against the list.
    taken.takenNames = role->suggestedNames;
    EXPECT_EQ(EmployeeDesigner::fallback(taken).name, EmployeeDesigner::spareNames.front());
    taken.takenNames.insert(taken.takenNames.end(), EmployeeDesigner::spareNames.begin(), EmployeeDesigner::spareNames.end());
    EXPECT_EQ(EmployeeDesigner::fallback(taken).name, "New Hire");
}

TEST(EmployeeDesignerTest, DesignsThroughTheToolOrFallsBack) {
    Json good = {{"name", "Grace Kim"}, {"title", "Support Lead"}, {"template", "support"}, {"is_manager", false},
                 {"model", "sonnet"}, {"effort", "high"}, {"pitch", "Fits."}, {"responsibilities", {"a", "b", "c"}},
                 {"persona", "You are Grace."}};
    test::StandIn tool(Json{{"print", Json::array({Json{{"out", Json{{"type", "result"}, {"result", good.dump()}}}}})}});
    auto result = design(brief(), test::StandIn::path(), tool.environment());
    EXPECT_TRUE(result.usedDivozo);
    EXPECT_EQ(result.candidate.name, "Grace Kim");
    // The tool answered "sonnet"; the candidate carries the full id.
    EXPECT_EQ(result.candidate.model, "divozo-sonnet-5-5");
    // brief() gives equal briefs on each call, so building the prompt again here must match what
    // the tool was started with.
    EXPECT_EQ(tool.start()["args"].get<std::vector<std::string>>(), EmployeeDesigner::arguments(EmployeeDesigner::prompt(brief())));

    test::StandIn prose(Json{{"print", Json::array({Json{{"raw", "Here is a great hire: Grace."}}})}});
    result = design(brief(), test::StandIn::path(), prose.environment());
    EXPECT_FALSE(result.usedDivozo);
    // Compared as a whole, so nothing from the unusable answer may leak into the candidate.
    EXPECT_EQ(result.candidate, EmployeeDesigner::fallback(brief()));

    test::StandIn failing(Json{{"print", Json::array({Json{{"err", "overloaded\n"}}, Json{{"exit", 1}}})}});
    EXPECT_FALSE(design(brief(), test::StandIn::path(), failing.environment()).usedDivozo);

    test::StandIn hung(Json{{"print", Json::array({Json{{"sleep", 60000}}})}});
    // A clock of its own, so the 300 ms limit passes at once and the tool's 60 second sleep is not
    // waited for.
    test::TestRuntime rt;
    auto hungResult = asio::co_spawn(
        rt->makeStrand(), EmployeeDesigner::design(*rt, brief(), test::StandIn::path(), hung.environment(), 300ms),
        asio::use_future);
    // Time may move only after the limit's timer is set; otherwise the jump below would not reach
    // it.
    ASSERT_TRUE(rt.waitForTimers());
    rt.advance(300ms);
    EXPECT_FALSE(hungResult.get().usedDivozo);

    // Without a tool there is nothing to launch, and the default need leads to the support
    // template.
    result = design(brief(), std::nullopt, {});
    EXPECT_FALSE(result.usedDivozo);
    EXPECT_EQ(result.candidate.templateId, "support");
}

TEST(EmployeeDesignerTest, CandidateJsonLeavesOutAbsentEffort) {
    // "m" is no known model, yet it must come back unchanged: reading a stored candidate does not
    // correct models the way parsing an answer does. The absent effort leaves no key, and the
    // missing key reads back as absent.
    Candidate c{"N", "T", "custom", false, "P", "m", "", {"r"}, std::nullopt};
    auto j = toJson(c);
    EXPECT_FALSE(j.contains("effort"));
    EXPECT_EQ(fromJson<Candidate>(j), c);
}

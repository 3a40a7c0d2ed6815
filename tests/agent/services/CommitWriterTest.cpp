#include "agent/services/CommitWriter.h"

#include "agent/process/ArgumentLimit.h"
#include "agent/services/OneShot.h"
#include "agent/support/StandIn.h"
#include "core/util/Unicode.h"
#include "support/TestRuntime.h"

#include <gtest/gtest.h>


using namespace didid;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

// Written out again here, so a change of wording in CommitWriter fails the prompt tests until this
// copy follows.
const std::string instructions =
    "Write a git commit message for the changes below.\n"
    "summary: what the change does, in the imperative (\"Add\u2026\", \"Fix\u2026\"), under 60 characters, no "
    "trailing period.\n"
    "description: a sentence or two on why, only if the summary doesn't already say enough; otherwise empty.\n"
    "Don't mention who or what wrote it.\n\n";
const std::string cut = "\n\u2026 (the rest of the diff is cut)";

// A script of one step that prints the text as it stands. It need not be JSON, which lets the
// prose case use it too.
Json printing(const std::string& stdoutText) { return Json{{"print", Json::array({Json{{"raw", stdoutText}}})}}; }

// Waits for the coroutine on the shared runtime and hands back its result. Tests that move time
// need a runtime of their own.
std::optional<CommitWriter::Draft> draftWith(const std::string& diff, std::vector<std::string> subjects, std::string divozo,
                                         std::map<std::string, std::string> env,
                                         std::chrono::milliseconds limit = CommitWriter::timeout) {
    auto& rt = test::sharedRuntime();
    return test::await(rt, CommitWriter::draft(rt, diff, std::move(subjects), std::move(divozo), std::move(env), limit));
}

} // namespace

TEST(CommitWriterTest, Prompt) {
    EXPECT_EQ(CommitWriter::prompt("d", {}), instructions + "Diff:\nd");
    std::vector<std::string> subjects;
    // Twenty subjects are offered and the first twelve are listed. An empty list, as in the check
    // above, drops the heading along with the entries.
    for (int i = 1; i <= 20; ++i) subjects.push_back("Subject " + std::to_string(i));
    std::string listed;
    for (int i = 1; i <= 12; ++i) listed += "- Subject " + std::to_string(i) + (i < 12 ? "\n" : "");
    EXPECT_EQ(CommitWriter::prompt("d", subjects),
              instructions + "Recent commit summaries in this repository (match their style):\n" + listed + "\n\nDiff:\nd");
}

TEST(CommitWriterTest, DiffCutByCharactersThenBytes) {
    std::string exact(40000, 'a');
    EXPECT_EQ(CommitWriter::prompt(exact, {}), instructions + "Diff:\n" + exact);
    // One character over 40,000 is enough to cut and add the mark; exactly 40,000 passes
    // untouched.
    EXPECT_EQ(CommitWriter::prompt(exact + "b", {}), instructions + "Diff:\n" + exact + cut);
    // The 40,000th character is "é" (two bytes): kept whole.
    std::string wide = std::string(39999, 'a') + "\xC3\xA9" + "zz";
    EXPECT_EQ(CommitWriter::prompt(wide, {}), instructions + "Diff:\n" + std::string(39999, 'a') + "\xC3\xA9" + cut);
    // 40,000 characters of four bytes each would not fit in one argument: cut by bytes,
    // on a character boundary.
    std::string emoji;
    // 40,000 characters at four bytes each make 160,000 bytes, so the character limit alone would
    // let them through.
    for (int i = 0; i < 40000; ++i) emoji += "\xF0\x9F\x98\x80";
    auto p = CommitWriter::prompt(emoji, {});
    // The bound holds for the whole prompt, with the instructions and the cut mark counted in.
    EXPECT_LE(p.size(), maxArgumentBytes);
    EXPECT_TRUE(p.ends_with(cut));
    // A character cut in half would be changed by sanitizeUtf8, so an unchanged prompt is whole.
    EXPECT_EQ(sanitizeUtf8(p), p);
    // A diff of many megabytes is cut the same way.
    std::string huge = std::string(5'000'000, 'a');
    EXPECT_EQ(CommitWriter::prompt(huge, {}), instructions + "Diff:\n" + std::string(40000, 'a') + cut);
}

TEST(CommitWriterTest, Arguments) {
    auto args = CommitWriter::arguments("P");
    // The empty string after --tools is an argument of its own. Were it dropped, the next flag
    // would stand in its place.
    EXPECT_EQ(args, (std::vector<std::string>{"-p", "P", "--output-format", "json", "--json-schema", CommitWriter::schema,
                                              "--tools", "", "--no-session-persistence", "--model", "haiku",
                                              "--strict-mcp-config"}));
    // Compared after parsing, so spacing and key order in the schema text don't matter.
    EXPECT_EQ(Json::parse(CommitWriter::schema),
              Json::parse(R"({"type":"object","properties":{"summary":{"type":"string"},"description":{"type":"string"}},"required":["summary"]})"));
}

TEST(CommitWriterTest, Answers) {
    using D = CommitWriter::Draft;
    struct Case {
        std::string output;
        std::optional<D> draft;
    };
    // structured_output is used when it is an object; otherwise the text in result is tried as
    // JSON. Summary and description are trimmed. A summary that is blank, missing or not text
    // means no draft, even when a description is there.
    const std::vector<Case> cases = {
        {R"({"structured_output":{"summary":"  Fix the thing  "}})", D{"Fix the thing", ""}},
        {R"({"structured_output":{"summary":"Add x","description":" Because. \n"}})", D{"Add x", "Because."}},
        {R"({"result":"{\"summary\":\"From result\"}"})", D{"From result", ""}},
        {R"({"structured_output":"text","result":"{\"summary\":\"Fallback\"}"})", D{"Fallback", ""}},
        {R"({"result":"Here is your commit message: Fix it"})", std::nullopt},
        {R"({"structured_output":{"summary":"   ","description":"why"}})", std::nullopt},
        {R"({"structured_output":{"summary":3}})", std::nullopt},
        {R"({"structured_output":{}})", std::nullopt},
        {R"([1])", std::nullopt},
        {"Sure! Fix the bug.", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CommitWriter::parse(c.output), c.draft) << c.output;
}

TEST(CommitWriterTest, DraftsThroughTheTool) {
    test::StandIn standIn(printing(R"({"type":"result","subtype":"success","structured_output":{"summary":" Add login ","description":"So people can sign in."}})"));
    auto draft = draftWith("diff --git a/x b/x", {"Fix y"}, test::StandIn::path(), standIn.environment());
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->summary, "Add login");
    EXPECT_EQ(draft->description, "So people can sign in.");
    auto start = standIn.start();
    EXPECT_EQ(start["mode"], "print");
    // The tool must receive exactly what arguments and prompt build, so draft adds nothing of its
    // own in between.
    EXPECT_EQ(start["args"].get<std::vector<std::string>>(),
              CommitWriter::arguments(CommitWriter::prompt("diff --git a/x b/x", {"Fix y"})));
    EXPECT_EQ(start["cwd"], std::filesystem::temp_directory_path().string());
    EXPECT_TRUE(standIn.log("stdinClosed").empty()); // print mode does not read its input
}

TEST(CommitWriterTest, FailuresGiveNothing) {
    // Prose, a failing run with an answer, a failing run without, and no tool at all.
    test::StandIn prose(printing("I changed some files."));
    EXPECT_FALSE(draftWith("d", {}, test::StandIn::path(), prose.environment()));

    test::StandIn failedWithAnswer(Json{{"print", Json::array({Json{{"raw", R"({"structured_output":{"summary":"Still fine"}})"}},
                                                              Json{{"err", "boom\n"}}, Json{{"exit", 1}}})}});
    EXPECT_EQ(draftWith("d", {}, test::StandIn::path(), failedWithAnswer.environment())->summary, "Still fine");

    test::StandIn failed(Json{{"print", Json::array({Json{{"err", "API error\n"}}, Json{{"exit", 1}}})}});
    EXPECT_FALSE(draftWith("d", {}, test::StandIn::path(), failed.environment()));

    // Fails at once, not at a time limit: with none to reach, it would never end.
    EXPECT_FALSE(draftWith("d", {}, "/nonexistent/divozo", {}, std::chrono::hours(24 * 365)));
}

TEST(CommitWriterTest, HungToolIsStoppedAtTheLimit) {
    test::StandIn hung(Json{{"print", Json::array({Json{{"sleep", 60000}}})}});
    // A runtime of its own, because advancing the clock must not touch work on the shared one.
    test::TestRuntime rt;
    // Started without waiting, since the clock has to be moved while the draft is still running.
    auto result = asio::co_spawn(
        rt->makeStrand(), CommitWriter::draft(*rt, "d", {}, test::StandIn::path(), hung.environment(), 300ms),
        asio::use_future);
    // The limit's timer has to exist before time moves, or the steps below would not be measured
    // against it.
    ASSERT_TRUE(rt.waitForTimers());
    // The limit is armed at spawn; the tool must have set up its signal log before it passes.
    test::untilFolderShows(hung.dir().path(), [&] { return !hung.log("start").empty(); });
    ASSERT_EQ(hung.log("start").size(), 1u);
    // One millisecond short of the limit the draft must still be pending; the last one ends it.
    // wait_for(0s) just looks and does not wait.
    rt.advance(299ms);
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout);
    rt.advance(1ms);
    EXPECT_FALSE(result.get());
    EXPECT_EQ(hung.log("signal").size(), 1u); // SIGINT was enough
}

TEST(CommitWriterFaults, DeeplyNestedAnswerNeverRecurses) {
    // 100,000 levels once overflowed the stack where the answer object was copied.
    const size_t depth = 100'000;
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    std::string output = R"({"structured_output":{"summary":"Fix it","junk":)" + deep + "}}";
    // Called by itself first, so a failure in picking out the answer object can be told from one
    // in the rest of parse.
    auto answer = didid::oneshot::answerObject(output);
    ASSERT_TRUE(answer);
    auto draft = didid::CommitWriter::parse(output);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->summary, "Fix it");
    // The same depth inside the result text.
    nlohmann::json wrapped = {{"result", R"({"summary":"In text","x":)" + deep + "}"}};
    // Here the nesting sits inside a string, so the outer document is shallow and the depth is met
    // when the result text is parsed in turn.
    auto inText = didid::CommitWriter::parse(wrapped.dump());
    ASSERT_TRUE(inText);
    EXPECT_EQ(inText->summary, "In text");
}

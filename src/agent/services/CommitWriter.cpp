/*
 * Turns a diff and some recent commit subjects into a short draft of a commit message. The text
 * passes through a chain that draft() drives: prompt() builds a bounded text, arguments() wraps it
 * into a command line, oneshot::run() launches the tool, and parse() reads what it printed. A
 * failure at a step ends as an empty optional, so a caller needs just one check. The only shared
 * data are constants.
 */
#include "agent/services/CommitWriter.h"
#include "core/util/BestEffort.h"

#include "agent/process/ArgumentLimit.h"
#include "agent/services/OneShot.h"
#include "core/text/TextUtil.h"

namespace didid::CommitWriter {

namespace {

const std::string instructions =
    "Write a git commit message for the changes below.\n"
    "summary: what the change does, in the imperative (\"Add\u2026\", \"Fix\u2026\"), under 60 characters, no "
    "trailing period.\n"
    "description: a sentence or two on why, only if the summary doesn't already say enough; otherwise empty.\n"
    "Don't mention who or what wrote it.\n\n";

// Its bytes are set aside before the diff is cut, so appending it cannot push the prompt over the
// limit.
const std::string cutNote = "\n\u2026 (the rest of the diff is cut)";

} // namespace

// Only the summary is required, in step with parse(), which accepts an answer without a
// description.
const std::string schema =
    R"json({"type":"object","properties":{"summary":{"type":"string"},"description":{"type":"string"}},"required":["summary"]})json";

std::string prompt(const std::string& diff, const std::vector<std::string>& recentSubjects) {
    std::string recent;
    if (!recentSubjects.empty()) {
        recent = "Recent commit summaries in this repository (match their style):\n";
        // The first entries win: of 30 subjects, the first 12 are listed in the order given.
        size_t n = std::min(recentSubjects.size(), maxSubjects);
        for (size_t i = 0; i < n; ++i) {
            if (i) recent += "\n";
            recent += "- " + recentSubjects[i];
        }
        recent += "\n\n";
    }
    std::string head = instructions + recent + "Diff:\n";

    // Characters first; then bytes, so a diff of wide characters cannot push the prompt
    // past what one argument may hold (the launch would fail).
    size_t roomBytes = maxArgumentBytes > head.size() + cutNote.size() ? maxArgumentBytes - head.size() - cutNote.size()
                                                                        : 0;
    // roomBytes is 0 when the fixed text alone fills the argument, as the unsigned subtraction
    // would otherwise wrap to a huge number.
    std::string kept = prefixCharacters(diff, diffLimit, roomBytes);
    // The kept text is a prefix, so equal sizes mean nothing was cut and no note is due; an empty
    // diff gets none either.
    std::string body = kept.size() == diff.size() ? diff : kept + cutNote;
    return head + body;
}

std::vector<std::string> arguments(const std::string& prompt) {
    return {"-p",      prompt,    "--output-format",          "json",    "--json-schema", schema,
            "--tools", "",        "--no-session-persistence", "--model", "haiku",         "--strict-mcp-config"};
}

std::optional<Draft> parse(const std::string& output) {
    auto answer = oneshot::answerObject(output);
    if (!answer) return std::nullopt;
    auto s = answer->find("summary");
    // The type is checked first because get<std::string>() throws on any other JSON type.
    if (s == answer->end() || !s->is_string()) return std::nullopt;
    std::string summary = trimmed(s->get<std::string>());
    // A summary of nothing but whitespace counts as no draft.
    if (summary.empty()) return std::nullopt;
    std::string description;
    if (auto d = answer->find("description"); d != answer->end() && d->is_string())
        description = trimmed(d->get<std::string>());
    return Draft{summary, description};
}

asio::awaitable<std::optional<Draft>> draft(Runtime& runtime, std::string diff, std::vector<std::string> recentSubjects,
                                            std::string divozoPath, std::map<std::string, std::string> environment,
                                            std::chrono::milliseconds limit) {
    std::optional<std::string> output;
    try {
        // The prompt is built inside the try, so a failure there is reported like a failed run.
        output = co_await oneshot::run(runtime, std::move(divozoPath), arguments(prompt(diff, recentSubjects)),
                                       std::move(environment), limit);
    } catch (const std::exception& e) {
        // No draft: the caller offers its own words. Told, as a divozo that keeps failing
        // here fails the CEO's agents too.
        bestEffortFailed("commitWriter.draft", e.what());
    }
    if (!output) co_return std::nullopt;
    try {
        co_return parse(*output);
    } catch (...) {
        // An answer that is no draft: the caller offers its own words.
        co_return std::nullopt;
    }
}

} // namespace didid::CommitWriter

/*
 * Turns one tool call, given as its name and its JSON input, into the short phrase the interface
 * shows for it. The office's prefix is taken off the name, which is then compared with the known
 * tools one by one; the first match returns a phrase built from the input's fields, with stock
 * words where a field is missing. App actions are split into an app and its words, file tools also
 * carry their verb and path, and an unknown tool is shown by its own name.
 */
#include "ui/model/ToolPhrase.h"

#include "core/record/Codec.h"
#include "core/util/Unicode.h"
#include "link/LinkUrl.h"

namespace didid {

namespace tool_phrase_words {
namespace {

constexpr std::string_view officePrefix = "mcp__didid__";

std::string lastComponent(const std::string& path) {
    std::string p = path;
    // Trailing slashes go first, so "/a/b/" gives "b"; the size test keeps a lone "/", which is
    // returned as it is.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos || p.size() == 1 ? p : p.substr(slash + 1);
}

std::string replacedAll(std::string text, char from, char to) {
    for (auto& c : text)
        if (c == from) c = to;
    return text;
}

// The first character upper case, the rest as it is.
std::string firstUpper(const std::string& text) {
    // Split into whole characters as a reader sees them, so a letter and its combining marks
    // change case together.
    auto chars = graphemes(text);
    if (chars.empty()) return text;
    std::string out = uppercased(chars.front());
    for (size_t i = 1; i < chars.size(); ++i)
        out += chars[i];
    return out;
}

bool isWordBreak(char32_t c) { return isWhitespace(c); }

// Each word's first letter upper case, the others lower case; words end at white space.
std::string capitalisedWords(const std::string& text) {
    std::string out;
    bool atStart = true;
    // Only white space starts a new word: "my-app BOARD" becomes "My-app Board".
    for (char32_t c : toScalars(text)) {
        std::string piece = fromScalars({c});
        if (isWordBreak(c)) {
            out += piece;
            atStart = true;
        } else {
            out += atStart ? uppercased(piece) : lowercased(piece);
            atStart = false;
        }
    }
    return out;
}

// The connected app's own name when the slug matches its id or, in any case, its name; otherwise
// the slug itself with capitals, so an app that is not connected still reads as a name.
std::string appName(const std::optional<std::string>& slug, std::span<const AppConnection> apps) {
    if (!slug || slug->empty()) return "an app";
    const std::string key = lowercased(*slug);
    for (const auto& app : apps)
        if (app.id == key || lowercased(app.name) == key) return app.name;
    return capitalisedWords(*slug);
}

struct AppAction {
    std::string label;
    std::optional<std::string> words;
};

// Splits an action into the app's label and the words for what was done. A connected app's id is
// tried first, because an id may itself hold several words: with the id "my-app",
// "my_app_send_mail" gives that app's name and "Send mail".
AppAction appAction(const std::optional<std::string>& action, std::span<const AppConnection> apps) {
    if (!action || action->empty()) return {"an app", std::nullopt};
    const std::string key = lowercased(*action);
    const AppConnection* found = nullptr;
    for (const auto& app : apps) {
        // The underscore added at the end makes the id match as a whole: "note" does not claim
        // "notes_add".
        if (key.starts_with(replacedAll(app.id, '-', '_') + "_")) {
            found = &app;
            break;
        }
    }
    std::string slug;
    if (found) {
        slug = found->id;
    } else {
        // With no id to go by, the app is the part before the next underscore: "notes_add_page"
        // gives "notes", leaving "Add page". A key without a further underscore is all slug and
        // leaves no words.
        size_t start = key.find_first_not_of('_');
        slug = start == std::string::npos ? key : key.substr(start, key.find('_', start) - start);
    }
    // The rest: the key without as many characters as the slug has, and one more.
    auto keyChars = graphemes(key);
    // Counting from the slug works because swapping "-" for "_" keeps its length: "my-app" has 6
    // characters, so 7 are dropped, the separator included.
    size_t drop = graphemes(slug).size() + 1;
    std::string rest;
    for (size_t i = drop; i < keyChars.size(); ++i)
        rest += keyChars[i];
    rest = replacedAll(std::move(rest), '_', ' ');
    AppAction out;
    // The guessed slug goes through the list again, since it may equal an app's name where no id
    // fitted.
    out.label = found ? found->name : appName(slug, apps);
    if (!rest.empty()) out.words = firstUpper(rest);
    return out;
}

} // namespace
} // namespace tool_phrase_words

// Chooses the verb by the ending alone, in any case: "Photo.PNG" gives "Read image". The file
// itself is not opened.
std::string ToolPhrase::readVerb(const std::optional<std::string>& path) {
    if (!path) return "Read";
    // Cut to the last component first, so a dot in a folder's name, as in "v1.2/notes", is not
    // taken for an ending.
    std::string name = tool_phrase_words::lastComponent(*path);
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : lowercased(name.substr(dot + 1));
    for (std::string_view image : {"png", "jpg", "jpeg", "gif", "heic", "webp", "tiff"})
        if (ext == image) return "Read image";
    if (ext == "pdf") return "Read PDF";
    return "Read";
}

ToolPhrase ToolPhrase::make(std::string_view name, std::string_view input, const Names& names) {
    using namespace tool_phrase_words;
    // Parsed without exceptions. Input that is broken, or is no object, becomes an empty object,
    // so each lookup below finds nothing and the phrase uses its stock words.
    Json fields = Json::parse(input, nullptr, false);
    if (fields.is_discarded() || !fields.is_object()) fields = Json::object();
    // A field counts only as a string with text in it; a missing, empty or non-string value (a
    // number, say) is none, so the fallbacks cover all of these alike.
    auto s = [&](const char* key) -> std::optional<std::string> {
        auto it = fields.find(key);
        if (it == fields.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
        return it->get<std::string>();
    };
    auto or_ = [](std::optional<std::string> a, std::string b) { return a ? std::move(*a) : std::move(b); };
    auto file = [&](const char* key) {
        auto p = s(key);
        return p ? lastComponent(*p) : std::string("a file");
    };
    // The fixed roles are tested before the lookup, in any case, so they win over a known person
    // with such an id. An id nobody knows is shown as it is.
    auto person = [&](const char* key) -> std::string {
        auto id = s(key);
        if (!id) return "a colleague";
        auto lower = lowercased(*id);
        if (lower == "human" || lower == "ceo") return "you";
        if (lower == "manager") return "their manager";
        if (names.person)
            if (auto known = names.person(*id)) return *known;
        return *id;
    };
    auto phrase = [](std::string text, std::optional<std::string> detail = std::nullopt, bool mono = false) {
        return ToolPhrase{std::move(text), std::move(detail), mono, std::nullopt, std::nullopt};
    };
    // Keeps the verb and the full path beside the text, which has only the file's last component.
    // Without a path the text says "a file" and the path stays none.
    auto fileTool = [&](std::string verb) {
        auto path = s("file_path");
        return ToolPhrase{verb + " " + file("file_path"), std::nullopt, false, verb, path};
    };

    // The name is matched with or without the office's prefix, so both forms give the same phrase.
    std::string_view bare = name;
    if (bare.starts_with(officePrefix)) bare.remove_prefix(officePrefix.size());
    const std::string t(bare);

    // The office's own tools.
    if (t == "send_message") return phrase("Messaged " + person("to"), s("subject"));
    // The title comes first, then the task's id, then stock words.
    if (t == "delegate_task")
        return phrase("Delegated \u201c" + or_(s("title"), or_(s("task_id"), "a task")) + "\u201d to " +
                      person("assignee_id"));
    if (t == "report_done") return phrase("Reported " + or_(s("task_id"), "a task") + " done", s("summary"));
    // Only the exact word "approve" reads as approval; any other decision, or none, reads as
    // requested changes.
    if (t == "review_task")
        return phrase((s("decision") == std::optional<std::string>("approve") ? "Approved " : "Requested changes on ") +
                          or_(s("task_id"), "work"),
                      s("feedback"));
    if (t == "create_task") return phrase("Created task \u201c" + or_(s("title"), "") + "\u201d");
    // A new status is the detail when there is one; the note is used only without it.
    if (t == "update_task") return phrase("Updated " + or_(s("task_id"), "a task"), s("status") ? s("status") : s("note"));
    if (t == "comment_task") return phrase("Commented on " + or_(s("task_id"), "a task"), s("body"));
    if (t == "remember") return phrase("Saved to memory", s("text"));
    if (t == "recall") return phrase("Searched memory", s("query"));
    if (t == "forget") return phrase("Removed a memory", s("reason"));
    if (t == "set_status") return phrase("Updated status", s("line"));
    if (t == "ask_human") return phrase("Asked you a question", s("question"));
    if (t == "escalate") return phrase("Escalated", s("subject"));
    if (t == "request_approval") return phrase("Requested approval", s("action"));
    if (t == "decide_approval") return phrase("Decided an approval");
    if (t == "hire_request") return phrase("Asked to hire a " + or_(s("title"), "teammate"));
    if (t == "post_update") return phrase("Posted an update", s("body"));
    if (t == "schedule_followup") return phrase("Scheduled a follow-up", s("note"));
    if (t == "read_org_chart") return phrase("Checked the org chart");
    if (t == "whoami") return phrase("Checked their role");
    if (t == "read_inbox") return phrase("Read their inbox");
    if (t == "list_tasks")
        return phrase(s("scope") == std::optional<std::string>("team") ? "Reviewed the team's tasks"
                                                                      : "Reviewed their tasks");
    if (t == "get_task") return phrase("Opened " + or_(s("task_id"), "a task"));
    if (t == "open_pull_request") return phrase("Opened a pull request", s("title"));
    if (t == "approve") return phrase("Asked permission to use " + or_(s("tool_name"), "a tool"));

    // Vault, browser and app tools the application serves.
    if (t == "vault_list") return phrase("Checked their logins");
    if (t == "browser_login") return phrase("Signed in with " + or_(s("login"), "a login") + " from the vault");
    if (t == "browser_fill_code")
        return phrase("Entered a " + or_(s("login"), "") + " verification code from the vault");
    if (t == "apps_list") return phrase("Checked their apps");
    if (t == "apps_find_actions") return phrase("Looked at what " + appName(s("app"), names.apps) + " can do", s("query"));
    if (t == "apps_run") {
        auto action = appAction(s("action"), names.apps);
        return phrase("Used " + action.label, action.words);
    }

    // The agent tool's built-in tools.
    if (t == "Bash") return phrase(or_(s("description"), "Ran a command"), s("command"), true);
    if (t == "Read") {
        auto out = fileTool("Read");
        // Only the verb becomes finer, not the text: for "plan.pdf" the verb is "Read PDF" while
        // the text stays "Read plan.pdf".
        out.verb = readVerb(out.path);
        return out;
    }
    if (t == "Edit" || t == "MultiEdit") return fileTool("Edited");
    if (t == "Write") return fileTool("Wrote");
    if (t == "Grep") return phrase("Searched the code", s("pattern"), true);
    if (t == "Glob") return phrase("Listed files", s("pattern"), true);
    if (t == "WebSearch") return phrase("Searched the web", s("query"));
    if (t == "WebFetch") {
        // Only the host is shown, not the whole address; one that cannot be parsed reads as "a web
        // page".
        std::optional<std::string> host;
        if (auto url = s("url"))
            if (auto parsed = LinkUrl::parse(*url)) host = parsed->hostName();
        return phrase("Read " + or_(host, "a web page"));
    }
    if (t == "Task" || t == "Agent") return phrase("Ran a sub-agent", s("description"));
    if (t == "TodoWrite") return phrase("Updated their plan");

    // One pass, as a replacement of every occurrence: what the removal joins stays.
    std::string text(name);
    // Works on the full name, so the office's prefix loses only its first part here. The search
    // goes on from the cut and not from the start: "mcmcp__p__x" becomes "mcp__x" and stays so.
    for (size_t at = 0; (at = text.find("mcp__", at)) != std::string::npos;)
        text.erase(at, 5);
    return phrase(std::move(text));
}

} // namespace didid

/*
 * Turns git's failures, statuses and diffs into the sentences, signatures and path lists a git
 * page shows or acts on. No function keeps state between calls, and changeSignature alone reads
 * the file system. A failure passes through friendly, which tries known phrases of git's error
 * text in a fixed order and otherwise hands on git's own words, stripped of prefixes and hints.
 * The path functions match entries by their whole path, and draftDiff also accepts the old path of
 * a rename.
 */
#include "ui/git/GitRules.h"

#include "core/text/ErrorText.h"
#include "git/GitError.h"

#include <sys/stat.h>

#include <set>

namespace didid::GitRules {

namespace {

bool mentions(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string countedNoun(int64_t n, std::string_view word) {
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

bool blankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The search resumes where the last match was cut out, so a match formed by the two joined ends is
// removed too. `part` must not be empty: an empty one is found again at the same place and the
// loop would not end.
void eraseAll(std::string& line, std::string_view part) {
    for (auto at = line.find(part); at != std::string::npos; at = line.find(part, at))
        line.erase(at, part.size());
}

// git's own words: the first three lines that are neither hints nor empty.
std::string gitsOwnWords(const GitError& error) {
    const std::string& text = error.stderrText();
    std::vector<std::string> kept;
    size_t start = 0;
    // The last line may lack a line feed: `end` then becomes the text's size and `start` one more
    // than that, which ends the loop.
    while (start <= text.size() && kept.size() < 3) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // Prefixes go before the tests below, so a line holding nothing but a prefix counts as
        // blank. They are cut anywhere in the line: "fatal: error: bad object" becomes "fatal: bad
        // object", then "bad object".
        eraseAll(line, "error: ");
        eraseAll(line, "fatal: ");
        if (line.starts_with("hint:") || blankLine(line)) continue;
        kept.push_back(std::move(line));
    }
    std::string out;
    for (const auto& line : kept) out += (out.empty() ? "" : " ") + line;
    return out;
}

} // namespace

std::string friendly(const GitError& error) {
    const std::string& err = error.stderrText();
    // A command answered from the disk that never answered: the repository, not the
    // connection, is at fault, and our own sentence names it.
    if (err.ends_with(" could not be read.") && mentions(err, " did not answer within ")) return err;
    // Tested before the phrases below, so a command that ended with this status gets this sentence
    // whatever else it printed.
    if (error.status() == 15) return "Git took too long and was stopped. Check your connection and try again.";
    if (mentions(err, "Permission denied (publickey)") || mentions(err, "Host key verification failed"))
        return "The remote didn't accept your SSH key. Run `ssh -T " + std::string(sshLogin) +
               "` in Terminal to sort it out, then try again.";
    if (mentions(err, "could not read Username") || mentions(err, "Authentication failed"))
        return "Git needs your credentials for the remote. Push once from Terminal so they're saved, then try again.";
    if (mentions(err, "Not possible to fast-forward") || mentions(err, "divergent branches"))
        return "Your branch and the remote have both moved on. Merge or rebase them in Terminal, then come back.";
    if (mentions(err, "Please commit your changes or stash them"))
        return "You have changes that would be overwritten. Commit or discard them first.";
    // Both phrases are needed: a push rejected for another reason goes on to the checks below
    // instead of being told to pull.
    if (mentions(err, "rejected") && mentions(err, "fetch first")) return "The remote has commits you don't have yet. Pull first, then push.";
    // git's own advice runs over many lines; cut to three it stops at "Run".
    if (mentions(err, "Author identity unknown") || mentions(err, "Committer identity unknown") ||
        mentions(err, "Please tell me who you are") || mentions(err, "empty ident name") ||
        mentions(err, "no email was given and auto-detection is disabled"))
        return std::string(identitySentence);
    // Empty when stderr held nothing but hints, prefixes and blank lines; the error's own
    // description then stands in, so the reader still gets a text.
    auto words = gitsOwnWords(error);
    return words.empty() ? error.errorDescription() : words;
}

// Rethrowing is how the type behind the pointer is found out: a GitError takes the overload above.
// A null pointer throws nothing and falls through to the last line, as other exceptions do.
std::string friendly(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const GitError& error) {
        return friendly(error);
    } catch (...) {  // any other failure is described below in its own words
    }
    return describeException(failure, "Unknown error");
}

std::string commitNotice(size_t files, const std::optional<std::string>& branch) {
    return "Committed " + countedNoun(static_cast<int64_t>(files), "file") + " to " + branch.value_or("Detached HEAD");
}

std::string pushNotice(int64_t ahead) { return "Pushed " + countedNoun(ahead, "commit"); }

std::string publishNotice(const std::string& branch) { return "Published " + branch; }

// Zero and negative counts both read "Up to date"; 1 gives "Pulled 1 commit".
std::string pullNotice(int64_t behind) { return behind >= 1 ? "Pulled " + countedNoun(behind, "commit") : "Up to date"; }

std::string fileName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string discardNotice(const std::vector<StatusEntry>& entries) {
    if (entries.size() == 1) return "Discarded changes to " + fileName(entries.front().path);
    return "Discarded changes to " + std::to_string(entries.size()) + " files";
}

std::string discardTitle(const std::vector<StatusEntry>& entries) {
    if (entries.size() == 1) return "Discard changes to " + fileName(entries.front().path) + "?";
    return "Discard changes to " + std::to_string(entries.size()) + " files?";
}

std::string changeSignature(const RepoStatus& status, const std::string& root) {
    std::string out;
    size_t n = 0;
    for (const auto& e : status.entries) {
        // `n` counts the entries already written, so the 301st ends the loop. It has been raised
        // by the time the comma is decided, which keeps the first entry without one.
        if (n++ == 300) break;
        if (n > 1) out += ',';
        // Nanoseconds too: a file saved twice within a second still changes the signature.
        std::string time = "0";
        // lstat looks at a symbolic link itself, not at its target. A file that can't be looked
        // up, such as a deleted one, keeps the time "0".
        struct stat st {};
        auto file = root + "/" + e.path;
        if (::lstat(file.c_str(), &st) == 0)
            time = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        out += e.path + "|" + std::string(toString(e.kind)) + "|" + (e.staged ? "true" : "false") + "|" + time;
    }
    // HEAD is part of the signature so that a commit or checkout which leaves the same entries
    // still changes it.
    return out + "#" + status.head.value_or("");
}

std::string commitMessage(const std::string& summary, const std::string& description) {
    return description.empty() ? summary : summary + "\n\n" + description;
}

// Compared as sets, so order and repeats don't matter: b, a, a against changed files a and b gives
// none. Otherwise the paths come back just as they were given.
std::optional<std::vector<std::string>> commitPaths(const std::vector<std::string>& paths, const RepoStatus& status) {
    std::set<std::string> given(paths.begin(), paths.end()), all;
    for (const auto& e : status.entries) all.insert(e.path);
    if (given == all) return std::nullopt;
    return paths;
}

// "  my new  idea " becomes "my-new--idea": each inner space gets its own dash. Other characters,
// inner tabs included, stay, so the result is not checked against git's rules for branch names.
std::string cleanBranchName(const std::string& typed) {
    auto first = typed.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = typed.find_last_not_of(" \t");
    std::string name = typed.substr(first, last - first + 1);
    for (auto& c : name)
        if (c == ' ') c = '-';
    return name;
}

std::string draftDiff(const std::string& rawDiff, const std::vector<StatusEntry>& ticked) {
    std::set<std::string> wanted;
    for (const auto& e : ticked) {
        wanted.insert(e.path);
        // A rename is wanted under both names, as its section may be matched by either.
        if (e.origPath) wanted.insert(*e.origPath);
    }
    // The leading line feed ties the marker to the start of a line. Lines of file content in a
    // diff carry a leading space, plus or minus, so the same words inside a file don't start a
    // section.
    static constexpr std::string_view marker = "\ndiff --git ";
    std::vector<std::string> sections;
    size_t start = 0;
    while (start < rawDiff.size()) {
        auto at = rawDiff.find(marker, start);
        auto end = at == std::string::npos ? rawDiff.size() : at;
        sections.push_back(rawDiff.substr(start, end - start));
        if (at == std::string::npos) break;
        // Steps over the line feed, so the next section starts at "diff --git ". With a marker at
        // 14, the first section is characters 0 to 13 and the next starts at 15.
        start = at + 1;
    }
    std::string out;
    for (const auto& section : sections) {
        // Text ahead of the first header forms a section of its own and is dropped here.
        if (!section.starts_with("diff --git ")) continue;
        // The file's names as its header gives them (quoted names decoded), compared whole:
        // a ticked path that is part of another file's name never brings that file along.
        auto files = DiffParser::parse(section);
        if (files.size() != 1) continue;
        const auto& f = files.front();
        bool keep = (f.newPath && wanted.contains(*f.newPath)) || (f.oldPath && wanted.contains(*f.oldPath));
        if (!keep) continue;
        // Puts back the line feed that the split left out between two sections.
        if (!out.empty()) out += '\n';
        out += section;
    }
    return out;
}

std::vector<StatusEntry> entriesFor(const RepoStatus& status, const std::vector<std::string>& paths) {
    std::set<std::string> wanted(paths.begin(), paths.end());
    std::vector<StatusEntry> out;
    for (const auto& e : status.entries)
        if (wanted.contains(e.path)) out.push_back(e);
    return out;
}

} // namespace didid::GitRules

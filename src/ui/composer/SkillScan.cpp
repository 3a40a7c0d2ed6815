/*
 * Collects short descriptions of skills and commands from the front matter of Markdown files and
 * serves them by name. startSkillScan() runs scan() as a job; scan() lists the root folders,
 * claims each under the lock, reads its files into a local map without the lock, and merges that
 * map into the cache. description() may be called meanwhile and sees the folders merged so far.
 */
#include "ui/composer/SkillScan.h"

#include "core/runtime/Runtime.h"
#include "core/runtime/ThreadRole.h"
#include "core/text/ErrorText.h"
#include "ui/bridge/InterfaceJob.h"
#include "ui/model/Text.h"

#include <QDir>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <asio/post.hpp>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>
#include <vector>

namespace didid {

namespace fs = std::filesystem;

namespace {

// A folder itself, not a symbolic link to one: the scan follows no linked folders.
bool skillIsRealDir(const fs::path& p) {
    // The error_code overload keeps a missing or unreadable path from throwing; its status is then
    // no directory and the answer is false.
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// The real folders among a folder's entries, in the order the file system lists them;
// none when it cannot be listed.
std::vector<fs::path> skillListDirs(const fs::path& folder) {
    std::vector<fs::path> out;
    if (!skillIsRealDir(folder)) return out;
    std::error_code ec;
    // An error while stepping ends the loop and keeps the folders found until then.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (skillIsRealDir(it->path())) out.push_back(it->path());
    return out;
}

std::optional<std::string> skillReadFile(const fs::path& file) {
    std::error_code ec;
    // Unlike the folder test, status() follows links, so a link to a regular file is read. Testing
    // before opening also keeps the scan from waiting on something like a named pipe.
    if (!fs::is_regular_file(fs::status(file, ec))) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Only a read error counts as failure. An empty file sets the fail bit on `text`, not the bad
    // bit on `in`, and gives an empty string.
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

// A folder that may hold "skills" and "commands". The prefix is empty for the home and project
// folders, and a folder name with a colon for those of plugins.
struct SkillRoot {
    fs::path path;
    std::string prefix;
};

} // namespace

SkillDescriptions& SkillDescriptions::shared() {
    // Initialisation of a local static is thread-safe, so the first use may come from a pool
    // thread as well as the GUI thread.
    static SkillDescriptions instance;
    return instance;
}

std::optional<std::string> SkillDescriptions::description(const std::string& name) const {
    std::lock_guard lock(lock_);
    auto it = cache_.find(name);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
}

void SkillDescriptions::scan(const std::optional<fs::path>& project) {
    scan(fs::path(QDir::homePath().toStdString()), project);
}

void SkillDescriptions::scan(const fs::path& home, const std::optional<fs::path>& project) {
    checkMayBlock("skill folder scan");
    const fs::path user = home / ".divozo";
    // The order is the precedence: as the merge keeps what is there, the home folder wins over the
    // project's, and both win over plugins read in the same scan.
    std::vector<SkillRoot> roots{{user, ""}};
    if (project) roots.push_back({*project / ".divozo", ""});
    const fs::path plugins = user / "plugins";
    // Tested here because skillListDirs() looks only at "cache" itself, and would not notice that
    // "plugins" above it is a link. Below it, "cache/a/b/1.0" becomes a root with the prefix "b:".
    if (skillIsRealDir(plugins))
        for (const auto& first : skillListDirs(plugins / "cache"))
            for (const auto& second : skillListDirs(first))
                for (const auto& third : skillListDirs(second))
                    roots.push_back({third, second.filename().string() + ":"});

    for (const auto& root : roots) {
        const std::string key = root.prefix + root.path.string();
        {
            std::lock_guard lock(lock_);
            // Claimed before reading, so two scans at once do not both read a folder. The one that
            // skips it may finish before the other has merged its descriptions. A folder that does
            // not exist is claimed too.
            if (!scanned_.insert(key).second) continue;
        }
        std::map<std::string, std::string> found;
        // A plugin's skill is stored under both names: with the prefix "b:", "lint" gives "b:lint"
        // and "lint". The copy for the prefixed name has to come before the move.
        const auto record = [&](const std::string& name, std::string description) {
            if (!root.prefix.empty()) found[root.prefix + name] = description;
            found[name] = std::move(description);
        };
        for (const auto& skill : skillListDirs(root.path / "skills"))
            if (auto d = frontMatterDescription(skill / "SKILL.md")) record(skill.filename().string(), std::move(*d));
        const fs::path commands = root.path / "commands";
        if (skillIsRealDir(commands)) {
            std::error_code ec;
            for (fs::directory_iterator it(commands, ec), end; !ec && it != end; it.increment(ec)) {
                std::string name = it->path().filename().string();
                // The length is tested first: for a shorter name size() - 3 would wrap around and
                // compare() would throw.
                if (name.size() < 3 || name.compare(name.size() - 3, 3, ".md") != 0) continue;
                if (auto d = frontMatterDescription(it->path())) record(name.substr(0, name.size() - 3), std::move(*d));
            }
        }
        std::lock_guard lock(lock_);
        // The first description found for a name stays.
        cache_.merge(found);
    }
}

std::optional<std::string> SkillDescriptions::frontMatterDescription(const fs::path& file) {
    auto text = skillReadFile(file);
    if (!text) return std::nullopt;
    return frontMatterDescriptionOf(*text);
}

std::optional<std::string> SkillDescriptions::frontMatterDescriptionOf(std::string_view bytes) {
    // Stateless treats the bytes as the whole text, so a sequence cut off at the end counts as an
    // error. Decoding happens on conversion to QString, which therefore has to precede hasError().
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decode.hasError()) return std::nullopt;
    if (!text.startsWith(u"---")) return std::nullopt;
    const QStringList lines = text.split(u'\n', Qt::KeepEmptyParts);
    if (lines.size() < 2) return std::nullopt;
    std::optional<QString> value;
    qsizetype at = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (text::trimmedSpacesAndTabs(lines[i]) == u"---") return std::nullopt;
        if (lines[i].startsWith(u"description:")) {
            // 12 is the length of "description:".
            value = text::trimmedSpacesAndTabs(lines[i].mid(12));
            at = i;
            break;
        }
    }
    if (!value) return std::nullopt;
    // For an empty value or a block marker the text starts on the next line, and only that line is
    // used. "description: >" followed by "  Reads logs. Then more." ends up as "Reads logs".
    if (value->isEmpty() || *value == u">" || *value == u"|" || *value == u">-" || *value == u"|-")
        value = at + 1 < lines.size() ? text::trimmedSpacesAndTabs(lines[at + 1]) : QString();
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    while (!value->isEmpty() && isQuote(value->front())) value->remove(0, 1);
    while (!value->isEmpty() && isQuote(value->back())) value->chop(1);
    // Cuts before the full stop of the first sentence. A full stop at the very end has no space
    // after it and stays, as does the one in "3.5".
    if (auto stop = value->indexOf(u". "); stop >= 0) value->truncate(stop);
    if (value->isEmpty()) return std::nullopt;
    // At most 110 characters as a reader counts them.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *value);
    int count = 0;
    // A letter with its combining marks counts as one. position() is an index in UTF-16 units, as
    // truncate() expects, so the cut never splits a character.
    while (graphemes.toNextBoundary() >= 0)
        if (++count == 110) {
            value->truncate(graphemes.position());
            break;
        }
    return value->toStdString();
}

JobHandle startSkillScan(Runtime& runtime, std::optional<fs::path> project, std::function<void()> scanned,
                         SkillDescriptions& into) {
    // The job keeps references to `runtime` and `into`, so both have to outlive it; the default
    // cache is a static and does.
    return startJob<std::monostate>(
        runtime, JobKind::read,
        [&into, project = std::move(project)] {
            into.scan(project);
            return std::monostate{};
        },
        [&runtime, scanned = std::move(scanned)](std::optional<std::monostate>, std::exception_ptr failure) {
            if (failure) runtime.report("composer.skills", describeException(failure, "Unknown error"));
            else if (scanned) scanned();
        });
}

} // namespace didid

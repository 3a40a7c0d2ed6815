/*
 * Lists a workspace's documents and reads single files for a phone, keeping reads inside a set of
 * allowed folders. makeScope() works out those folders from the records, and scope() feeds it from
 * the database. docs() walks the two docs folders of a scope. read() turns the phone's text into a
 * real path, checks it against the allowed roots, then opens it step by step below the matching
 * root and reads from that descriptor. Roots and targets are both compared in canonical form, so a
 * symbolic link counts as the place it leads to.
 */
#include "companion/CompanionFiles.h"

#include "agent/office/OfficeTypes.h"
#include "core/query/Q.h"
#include "core/query/QOrg.h"
#include "core/text/TextUtil.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace didid::CompanionFiles {

namespace fs = std::filesystem;

namespace {

// The path need not exist: links are resolved in the part that does, and the rest is kept. On an
// error the path is only tidied as text, so nothing is thrown.
fs::path canonicalOrNormal(const fs::path& p) {
    std::error_code ec;
    auto c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

// The closing slash makes a prefix test match whole folder names: "/srv/app/" is no prefix of
// "/srv/application/x", while "/srv/app" would be.
std::string withSlash(const fs::path& p) {
    auto s = p.string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// "/" or `home` or any folder above it.
bool tooWide(const fs::path& root, const fs::path& home) {
    // With home "/home/u", both "/home" and "/home/u" are too wide, but "/home/u/work" is not.
    // Without a known home only the file system's root is refused.
    if (root == root.root_path()) return true;
    if (home.empty()) return false;
    return withSlash(home).rfind(withSlash(root), 0) == 0;
}

// Looks at the link itself, so a dangling link exists here and fails later in read(), at
// fs::canonical.
bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Finds a path but grants nothing; read() decides whether it may be opened. With home "/home/u",
// "`~/work/a.md`" becomes "/home/u/work/a.md". An absolute path is tried as it stands, a relative
// one below each folder in turn, the first hit winning. Empty text yields the first of those
// folders that exists.
std::optional<fs::path> resolve(const Scope& scope, std::string_view text, const fs::path& home) {
    std::string p = trimmedAsciiWhitespace(text);
    if (p.size() >= 2 && p.front() == '`' && p.back() == '`') p = p.substr(1, p.size() - 2);
    if (p.rfind("~/", 0) == 0) p = home.string() + p.substr(1);
    if (!p.empty() && p.front() == '/') return pathExists(p) ? std::optional<fs::path>(fs::path(p)) : std::nullopt;
    for (const auto* base : {scope.projectFolder ? &*scope.projectFolder : nullptr,
                             scope.projectDocs ? &*scope.projectDocs : nullptr, &scope.sharedDocs, &scope.companyDir}) {
        if (!base) continue;
        auto candidate = *base / p;
        if (pathExists(candidate)) return candidate;
    }
    return std::nullopt;
}

// Whole milliseconds as seconds, so 1500 ms gives 1.5; read() keeps the finer part of the time.
LinkDate dateOf(const fs::file_time_type& t) {
    auto sys = fs::file_time_type::clock::to_sys(t);
    return LinkDate{double(std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count()) / 1000.0};
}

std::vector<LinkDoc> scan(const fs::path& folder, bool shared) {
    std::vector<LinkDoc> rows;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A docs folder that doesn't exist yet simply has no rows.
    if (ec) return rows;
    const std::string base = withSlash(folder.lexically_normal());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // Ends the walk itself, which bounds the time spent in a huge tree; the sort below orders
        // what was gathered.
        if (rows.size() >= maxDocsPerFolder) break;
        const auto& entry = *it;
        const auto name = entry.path().filename().string();
        if (!name.empty() && name.front() == '.') {
            // Skipping the entry alone would still descend into it, so a folder such as ".git" has
            // its recursion turned off before the next increment.
            if (entry.is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        std::error_code statError;
        // Doesn't follow links: a link to a folder is listed as a row and not entered, and links
        // get size 0 below.
        auto status = entry.symlink_status(statError);
        if (!statError && fs::is_directory(status)) continue; // its contents are listed
        const auto path = entry.path().lexically_normal().string();
        if (path.rfind(base, 0) != 0) continue;
        LinkDoc doc;
        doc.path = path;
        // With base "/w/docs/", the path "/w/docs/a/b.md" gives "a/b.md".
        doc.relativePath = path.substr(base.size());
        doc.shared = shared;
        // Stays when the time can't be read, which puts the row at the end of the list.
        doc.modified = LinkDate{LinkDoc::distantPastSeconds};
        std::error_code sizeError, timeError;
        auto size = fs::is_regular_file(status) ? entry.file_size(sizeError) : 0;
        doc.size = sizeError ? 0 : int64_t(size);
        auto time = entry.last_write_time(timeError);
        if (!timeError) doc.modified = dateOf(time);
        rows.push_back(std::move(doc));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LinkDoc& a, const LinkDoc& b) { return a.modified.seconds > b.modified.seconds; });
    return rows;
}

// Opens `relative` below the folder `root` one component at a time, each relative to the
// folder before it and none followed as a symbolic link, so a folder swapped for a link
// after the path was checked cannot lead outside. -1 with errno set on failure.
int openBelow(const fs::path& root, const fs::path& relative) {
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::vector<std::string> parts;
    for (const auto& part : relative)
        if (!part.empty() && part != ".") parts.push_back(part.string());
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // openat would climb out of the root through "..", so it is refused outright.
        if (parts[i] == "..") {
            ::close(dir);
            errno = EACCES;
            return -1;
        }
        // O_NOFOLLOW makes a link fail at any step, O_DIRECTORY rejects a folder replaced by a
        // file, and O_NOCTTY keeps a terminal device from becoming the controlling one.
        const int flags = last ? O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY
                               : O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
        const int next = ::openat(dir, parts[i].c_str(), flags);
        // close() may change errno, and the caller builds its error from it.
        const int saved = errno;
        ::close(dir);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        dir = next;
    }
    // The caller owns this descriptor; the folders passed on the way are closed already.
    return dir;
}

// Works on the raw text for the error message: "docs/a.md" gives "a.md", and text without a slash
// is returned whole.
std::string lastComponent(std::string_view text) {
    auto slash = text.find_last_of('/');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

} // namespace

fs::path homeFolder() {
    // An empty HOME counts as unset. If the password database has no entry either, the result is
    // an empty path, which tooWide() accepts.
    if (const char* h = std::getenv("HOME"); h && *h) return canonicalOrNormal(h);
    if (auto* pw = getpwuid(getuid()); pw && pw->pw_dir) return canonicalOrNormal(pw->pw_dir);
    return {};
}

Scope makeScope(const Paths& paths, const Company& company, const std::vector<Project>& projects,
                const std::vector<Repo>& repos, const std::optional<std::string>& projectId, const fs::path& home) {
    Scope s;
    s.companyDir = paths.companyDir(company.slug);
    s.sharedDocs = paths.docsDir(company.slug);
    const Project* chosen = nullptr;
    for (const auto& p : projects)
        if (projectId && p.id == *projectId) chosen = &p;
    // An unknown or absent id falls back to the first project, so the order of `projects` matters.
    if (!chosen && !projects.empty()) chosen = &projects.front();
    if (chosen) {
        s.projectDocs = paths.projectDocsDir(company.slug, chosen->slug);
        if (chosen->path && !chosen->path->empty()) s.projectFolder = fs::path(*chosen->path);
    }
    // Every project and repository of the workspace adds a root, not just the chosen project.
    std::vector<fs::path> roots{s.companyDir};
    for (const auto& p : projects)
        if (p.path && !p.path->empty()) roots.emplace_back(*p.path);
    for (const auto& r : repos)
        if (!r.path.empty()) roots.emplace_back(r.path);
    const auto homeCanonical = home.empty() ? home : canonicalOrNormal(home);
    for (const auto& r : roots) {
        auto c = canonicalOrNormal(r);
        // A project folder dropped here stays in projectFolder, so resolve() may still find a file
        // there, but read() refuses it unless another root covers it.
        if (!c.is_absolute() || tooWide(c, homeCanonical)) continue;
        s.allowedRoots.push_back(c);
    }
    return s;
}

Scope scope(AppDatabase& db, const Paths& paths, const std::string& companyId, const std::optional<std::string>& projectId) {
    struct Rows {
        std::optional<Company> company;
        std::vector<Project> projects;
        std::vector<Repo> repos;
    };
    // One read gives all three sets of records from the same state of the database.
    auto rows = db.read([&](Connection& c) {
        Rows r;
        r.company = Q::company(c, companyId);
        if (r.company) {
            r.projects = Q::projects(c, companyId);
            r.repos = Q::repos(c, companyId);
        }
        return r;
    });
    if (!rows.company) throw OfficeError::notFound("Workspace not found.");
    return makeScope(paths, *rows.company, rows.projects, rows.repos, projectId, homeFolder());
}

// The two lists are sorted separately and joined, so an old project document still comes before a
// new shared one.
std::vector<LinkDoc> docs(const Scope& scope) {
    std::vector<LinkDoc> out;
    if (scope.projectDocs) out = scan(*scope.projectDocs, false);
    auto shared = scan(scope.sharedDocs, true);
    out.insert(out.end(), std::make_move_iterator(shared.begin()), std::make_move_iterator(shared.end()));
    return out;
}

std::string formatFileSize(uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double v = double(bytes);
    int u = -1;
    do {
        v /= 1000.0;
        // From 999.95 on, one decimal would print as 1000.0, so the next unit is taken: 999,950
        // bytes become "1.0 MB". The limit on u keeps larger values in PB.
        ++u;
    } while (v >= 999.95 && u < 4);
    char buf[32];
    // std::round takes halves away from zero, so 2,500 bytes read "3 KB"; "%.0f" alone would give
    // 2.
    if (u == 0) std::snprintf(buf, sizeof buf, "%.0f %s", std::round(v), units[u]);
    else std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
    return buf;
}

LinkFile read(const Scope& scope, std::string_view pathText, const fs::path& home, Timestamp now) {
    auto found = resolve(scope, pathText, home);
    if (!found) throw OfficeError::notFound("\u201C" + lastComponent(pathText) + "\u201D isn't on your Mac any more.");
    // Resolves every link first, so a link inside the workspace that points elsewhere is judged by
    // its target.
    const fs::path target = fs::canonical(*found); // throws the file system's error
    const std::string t = target.string();
    const fs::path* root = nullptr;
    // A root doesn't match itself, as its own path lacks the closing slash; only what lies below
    // it does.
    for (const auto& r : scope.allowedRoots)
        if (t.rfind(withSlash(r), 0) == 0) {
            root = &r;
            break;
        }
    if (!root) throw OfficeError::denied(std::string(outsideText));

    // Opened without waiting (a FIFO would block the session for good) and checked on the
    // open descriptor, so what is read is what was checked.
    int fd = openBelow(*root, target.lexically_relative(*root));
    if (fd < 0) throw fs::filesystem_error("open", target, std::error_code(errno, std::generic_category()));
    // Closes the descriptor on every way out, the throws included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw fs::filesystem_error("stat", target, std::error_code(errno, std::generic_category()));
    if (S_ISDIR(st.st_mode)) throw OfficeError::invalid(std::string(folderText));
    if (!S_ISREG(st.st_mode)) throw OfficeError::invalid(std::string(notPlainFileText));
    auto tooBig = [&](uint64_t size) {
        return OfficeError::limit("\u201C" + target.filename().string() + "\u201D is " + formatFileSize(size) +
                                  ", too big to open on your phone.");
    };
    // A file of exactly 10,485,760 bytes still passes.
    if (st.st_size > maxFileBytes) throw tooBig(uint64_t(st.st_size));
    // Room for the size just seen and one byte more, to notice a file that grew since;
    // never more than one byte past the limit.
    const size_t cap = size_t(maxFileBytes) + 1;
    // A file of 100 bytes gets 101: the first read can fill 100, and the next finds the end
    // without growing the buffer.
    Bytes data(std::min(size_t(st.st_size) + 1, cap));
    size_t got = 0;
    for (;;) {
        if (got == data.size()) {
            // A full buffer at the cap already proves the file too big, so reading stops and the
            // check after the loop throws.
            if (data.size() == cap) break;
            data.resize(std::min(data.size() * 2, cap));
        }
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fs::filesystem_error("read", target, std::error_code(errno, std::generic_category()));
        }
        if (n == 0) break;
        got += size_t(n);
    }
    if (got > size_t(maxFileBytes)) throw tooBig(got);
    data.resize(got);
    data.shrink_to_fit();
    LinkFile f;
    // The resolved path, which may differ from the text the phone sent.
    f.path = t;
    f.name = target.filename().string();
    f.data = std::move(data);
    f.modified = LinkDate{double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9};
    // A modification time of exactly zero is taken as no date, and the current time stands in for
    // it.
    if (st.st_mtim.tv_sec == 0 && st.st_mtim.tv_nsec == 0) f.modified = LinkDate::fromTimestamp(now);
    return f;
}

} // namespace didid::CompanionFiles

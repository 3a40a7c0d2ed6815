/*
 * Moves the companies' workspace folders from one root to another and adjusts what refers to them
 * by path. moveWorkspaces checks the target, then renames each folder, or, when the target is on
 * another file system or a copy is asked for, copies, compares, puts in place and only then
 * deletes the originals. A failure before that deletion undoes the work done so far and reports
 * why the workspaces stay. The remaining functions rewrite stored paths, say beforehand what
 * stands in the way, and mend git worktrees; repairMovedWorktrees looks in the new root, so it
 * comes after the move.
 */
#include "core/paths/WorkspaceMove.h"

#include "core/paths/Paths.h"

#include "core/runtime/OffGuiThread.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>

namespace didid {

namespace fs = std::filesystem;

namespace {

// Makes paths comparable: absolute, with "." and ".." folded and no trailing slash, so "/a/b/" and
// "/a/x/../b" both become "/a/b". The root itself is kept as it is. This works on the text alone;
// links are not followed.
fs::path clean(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    abs = (ec ? p : abs).lexically_normal();
    if (abs.has_filename() || abs == abs.root_path()) return abs;
    return abs.parent_path();
}

// Compares whole components: "/a/bc" is not under "/a/b", because its relative form is "../bc". A
// path counts as under itself, its relative form being ".". Both sides should have been through
// clean or resolved first.
bool under(const fs::path& path, const fs::path& root) {
    auto rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

std::string curly(const fs::path& p) { return "\u201c" + p.string() + "\u201d"; }

// What is kept of a file of this kind: pipes, sockets and devices hold no bytes to copy.
bool special(const fs::file_status& st) {
    return !fs::is_symlink(st) && !fs::is_directory(st) && !fs::is_regular_file(st) && fs::exists(st);
}

// The bytes of the files under `p`; a link counts as a link, never as what it names.
std::uint64_t sizeOf(const fs::path& p) {
    std::uint64_t total = 0;
    std::error_code ec;
    const auto st = fs::symlink_status(p, ec);
    if (ec || fs::is_symlink(st)) return 0;
    if (fs::is_regular_file(st)) return fs::file_size(p, ec);
    if (!fs::is_directory(st)) return 0;
    // An error ends the walk instead of throwing. The total serves only progress reports and the
    // message about missing space, so it need not be exact.
    for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) total += it->file_size(ec);
    return total;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> bx(1 << 16), by(1 << 16);
    // The last read comes up short and sets eof, but its bytes are still compared through gcount.
    // For a file of exactly 65536 bytes a second read returns 0 bytes and ends the loop.
    while (x && y) {
        x.read(bx.data(), std::streamsize(bx.size()));
        y.read(by.data(), std::streamsize(by.size()));
        if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
    }
    // Both streams must have stopped at their end; a read error also leaves the loop, and must not
    // pass for equality.
    return x.eof() && y.eof();
}

// Copies `from` to `to` (neither there yet) entry by entry, links as links; pipes, sockets
// and devices are left out and named in `skipped` (relative to `base`).
void copyTree(const fs::path& from, const fs::path& to, std::uint64_t& done, const WorkspaceMove& move,
              std::uint64_t total, const fs::path& base, std::vector<std::string>& skipped) {
    auto one = [&](const fs::path& src, const fs::path& dst) {
        // symlink_status looks at the link itself, so a link to a folder is recreated as a link
        // and its target is not copied. The calls here are the throwing forms; moveWorkspaces
        // catches filesystem_error to undo the copy.
        auto st = fs::symlink_status(src);
        if (fs::is_symlink(st)) fs::copy_symlink(src, dst);
        else if (fs::is_directory(st)) fs::create_directory(dst, src);
        else if (fs::is_regular_file(st)) {
            if (move.copyFile) move.copyFile(src, dst);
            else fs::copy_file(src, dst);
            done += fs::file_size(src);
            if (move.progress) move.progress(done, total);
        } else {
            skipped.push_back(src.lexically_relative(base).string());
        }
    };
    one(from, to);
    if (!fs::is_directory(fs::symlink_status(from))) return;
    // The iterator gives a folder before its contents, so the parent already exists in the copy
    // when an entry is made. It does not descend into linked folders.
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it)
        one(it->path(), to / it->path().lexically_relative(from));
}

// Whether `copy` holds what `original` holds: the same entries, bytes and links (pipes,
// sockets and devices aside: they are not copied).
bool sameTree(const fs::path& original, const fs::path& copy) {
    std::error_code ec;
    auto same = [&](const fs::path& a, const fs::path& b) {
        auto sa = fs::symlink_status(a, ec), sb = fs::symlink_status(b, ec);
        if (ec || sa.type() != sb.type()) return false;
        if (fs::is_symlink(sa)) return fs::read_symlink(a, ec) == fs::read_symlink(b, ec);
        if (fs::is_regular_file(sa)) return sameBytes(a, b);
        return true;
    };
    if (!same(original, copy)) return false;
    if (!fs::is_directory(fs::symlink_status(original, ec))) return true;
    // The first walk finds entries missing or different in the copy; comparing the counts also
    // finds extra ones. An original with three files and a pipe needs a copy with exactly three
    // entries.
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(original, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (special(it->symlink_status(ec))) continue;
        ++count;
        if (!same(it->path(), copy / it->path().lexically_relative(original))) return false;
    }
    if (ec) return false;
    std::size_t copies = 0;
    for (auto it = fs::recursive_directory_iterator(copy, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        ++copies;
    return !ec && copies == count;
}

// A used-up disk quota (EDQUOT) is treated like a full disk. std::errc has no name for it, so its
// number is compared, in both categories that system errors can arrive in.
bool noSpace(const std::error_code& ec) {
    return ec == std::errc::no_space_on_device || (ec.category() == std::generic_category() && ec.value() == EDQUOT) ||
           (ec.category() == std::system_category() && ec.value() == EDQUOT);
}

// Decimal megabytes: 1500000 bytes read as "1.5 MB".
std::string megabytes(std::uint64_t bytes) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f MB", double(bytes) / 1e6);
    return out;
}

// The folder as the file system has it (links and ".." resolved as far as it exists).
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(clean(p), ec);
    return ec ? clean(p) : clean(out);
}

// The worktree's repository git folder, as its `.git` file names it (relative names taken
// from the worktree's own place).
std::optional<fs::path> worktreeGitDir(const fs::path& worktree) {
    std::ifstream in(worktree / ".git");
    std::string line;
    if (!in || !std::getline(in, line) || !line.starts_with("gitdir:")) return std::nullopt;
    // Position 7 is just past "gitdir:".
    auto first = line.find_first_not_of(" \t", 7);
    if (first == std::string::npos) return std::nullopt;
    fs::path gitdir = line.substr(first);
    while (!gitdir.empty() && (gitdir.native().back() == '\r' || gitdir.native().back() == ' '))
        gitdir = gitdir.native().substr(0, gitdir.native().size() - 1);
    // In a worktree at /w/t, "../repo/.git/worktrees/t" becomes /w/repo/.git/worktrees/t.
    if (gitdir.is_relative()) gitdir = worktree / gitdir;
    return gitdir.lexically_normal();
}

// Characters that continue a file name, used to tell where a path in running text ends. Bytes from
// 0x80 up belong to multi-byte UTF-8 characters and count as part of the name. "/" is left out, so
// a path that goes on into a subfolder still matches.
bool pathChar(unsigned char c) {
    return c >= 0x80 || std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '~' || c == '+';
}

// The linked worktrees in a company's worktrees folder, down to where a `.git` file stands.
std::vector<fs::path> worktreesUnder(const fs::path& worktrees) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(worktrees, ec))) return out;
    for (auto it = fs::recursive_directory_iterator(worktrees, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_directory follows links, hence the separate test that keeps linked folders out.
        if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
        // Only a `.git` that is a regular file marks a linked worktree; an ordinary repository has
        // a folder there. Once one is found, its contents are not searched.
        if (fs::is_regular_file(fs::symlink_status(it->path() / ".git", ec))) {
            out.push_back(it->path());
            it.disable_recursion_pending();
        } else if (it.depth() >= 2) {
            it.disable_recursion_pending();
        }
    }
    return out;
}

} // namespace

// Gives the new place of a path at or below `from`, or nothing when it lies elsewhere. Moving
// "/a/w" to "/b" turns "/a/w/x" into "/b/x". The disk is not consulted, so this works before and
// after the move.
std::optional<std::string> movedPath(const std::string& path, const fs::path& from, const fs::path& to) {
    const fs::path p = clean(path), f = clean(from);
    if (p == f) return clean(to).string();
    if (!under(p, f)) return std::nullopt;
    return (clean(to) / p.lexically_relative(f)).string();
}

// Replaces `from` wherever it stands as a path of its own in free text, and returns nothing when
// no place changed. Unlike movedPath it matches the text exactly as written, without cleaning.
// With "/a/kestrel" moved to "/b/kestrel", "cd /a/kestrel/x" becomes "cd /b/kestrel/x".
std::optional<std::string> movedPathsInText(const std::string& text, const std::string& from, const std::string& to) {
    // An empty `from` would match at every position.
    if (from.empty() || from == to) return std::nullopt;
    std::string out;
    bool changed = false;
    std::size_t at = 0;
    // Stepping on by one character after each hit means a refused match can't hide one that begins
    // inside it.
    for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, hit + 1)) {
        const std::size_t end = hit + from.size();
        // A path that only begins alike ("kestrel-2"), or one that holds this one further in.
        if (end < text.size() && pathChar(static_cast<unsigned char>(text[end]))) continue;
        if (hit > 0 && (pathChar(static_cast<unsigned char>(text[hit - 1])) || text[hit - 1] == '/')) continue;
        // This hit overlaps the piece just replaced, which has already been written out.
        if (hit < at) continue;
        out.append(text, at, hit - at);
        out += to;
        at = end;
        changed = true;
    }
    if (!changed) return std::nullopt;
    out.append(text, at, std::string::npos);
    return out;
}

// Returns why the folder can't be used, or nothing when it can. The reasons are worded to follow
// the opening that moveWorkspaces puts before them. An empty `home` or `appSupport` switches its
// check off.
std::optional<std::string> unfitWorkspaceFolder(const fs::path& folder, const fs::path& home, const fs::path& appSupport) {
    const fs::path f = resolved(folder);
    if (!home.empty() && f == resolved(home))
        return "your home folder itself can't be the workspace folder; choose a folder inside it.";
    if (!appSupport.empty()) {
        const fs::path data = resolved(appSupport);
        // The data folder may be neither the chosen folder nor anywhere inside it: with data in
        // /h/.local/share/Didid, choosing /h/.local/share is refused too.
        if (f == data || under(data, f))
            return curly(f) + " holds Didid's own data folder (" + curly(data) +
                   "), so it can't be the workspace folder.";
    }
    return std::nullopt;
}

// Looks for a reason the move would be turned down, without changing anything on disk.
// moveWorkspaces does its own checks again, since the disk may have changed in between.
std::optional<std::string> workspaceMoveObstacle(const WorkspaceMove& move) {
    const fs::path from = clean(move.from), to = clean(move.to);
    if (auto why = unfitWorkspaceFolder(to, move.home, move.appSupport)) return why;
    if (from == to) return std::nullopt;
    for (const auto& company : move.companies)
        if (to == from / company || under(to, from / company)) return "the chosen folder is inside it.";
    // Looking at the entry itself makes a dangling link count as occupying the name.
    std::error_code ec;
    for (const auto& company : move.companies)
        if (fs::exists(fs::symlink_status(from / company, ec)) && fs::exists(fs::symlink_status(to / company, ec)))
            return curly(to) + " already holds " + curly(company) + ".";
    return std::nullopt;
}

// Problems become warnings and don't stop the other worktrees. The worktrees are grouped by
// repository first, so `repair` runs once for each repository with its whole list. Without a
// `repair` function nothing is looked at.
std::vector<std::string> repairMovedWorktrees(const fs::path& from, const fs::path& to,
                                              const std::vector<std::string>& companies, const RepairWorktrees& repair) {
    std::vector<std::string> warnings;
    if (!repair) return warnings;
    std::map<fs::path, std::vector<fs::path>> byRepository;
    std::error_code ec;
    for (const auto& company : companies) {
        const auto found = worktreesUnder(to / company / "worktrees");
        for (const auto& worktree : found) {
            auto gitdir = worktreeGitDir(worktree);
            if (!gitdir) {
                warnings.push_back("The worktree " + curly(worktree) + " names no repository.");
                continue;
            }
            // The repository moved too when it lay in a workspace's folder.
            fs::path git = *gitdir;
            // The `.git` file can still name the old place: /old/acme/r/.git/worktrees/t becomes
            // /new/acme/r/.git/worktrees/t, and `common` is then /new/acme/r/.git. A repository
            // outside the moved folders keeps its path.
            for (const auto& c : companies)
                if (auto moved = movedPath(gitdir->string(), from / c, to / c)) git = *moved;
            // <git folder>/worktrees/<name>
            const fs::path common = git.parent_path().parent_path();
            if (!fs::is_directory(common, ec)) {
                warnings.push_back("The worktree " + curly(worktree) + " could not be repaired: its repository " +
                                   curly(common) + " is not there.");
                continue;
            }
            byRepository[common].push_back(worktree);
        }
    }
    for (const auto& [gitDir, worktrees] : byRepository)
        if (auto why = repair(gitDir, worktrees))
            for (const auto& worktree : worktrees)
                warnings.push_back("The worktree " + curly(worktree) + " could not be repaired: " + *why);
    return warnings;
}

// Moves the folders of the listed companies and returns the root in force afterwards: the new one,
// or the old one with `problem` set when the move was given up. Anything else in the old root
// stays where it is.
WorkspaceMoveResult moveWorkspaces(const WorkspaceMove& move) {
    checkOffGuiThread("the workspaces' move");
    const fs::path from = clean(move.from), to = clean(move.to);
    WorkspaceMoveResult result;
    result.root = to;
    std::error_code ec;
    // The folders the move made for the target, the deepest first: they go again when it fails.
    std::vector<fs::path> made;
    // The shared way out on failure. It only tidies the target's folders and the result; files
    // already moved or copied must be put back or removed before it is called, or the folders in
    // `made` are not empty and remain.
    auto stay = [&](std::string why) {
        for (const auto& m : made)
            fs::remove(m, ec);  // only while empty
        result.root = from;
        result.moved = false;
        result.companies.clear();
        result.problem = "The workspaces stay in " + curly(from) + ": " + why;
        return result;
    };
    if (from == to) return result;
    if (auto why = unfitWorkspaceFolder(to, move.home, move.appSupport)) return stay(*why);
    if (!fs::exists(from, ec)) return result;  // nothing to move: the new folder starts empty
    if (!fs::is_directory(from, ec)) return stay(curly(from) + " is not a folder.");
    std::vector<fs::path> entries;
    for (const auto& company : move.companies) {
        fs::path entry;
        // A name that is not a single component is passed over, so the move can't reach outside
        // the old root.
        try {
            entry = from / Paths::component(company);
        } catch (const PathComponentError&) {
            continue;
        }
        if (fs::exists(fs::symlink_status(entry, ec))) entries.push_back(entry);
    }
    if (entries.empty()) return result;
    // A folder can't be moved into itself.
    for (const auto& e : entries)
        if (to == e || under(to, e)) return stay("the chosen folder is inside it.");
    // Has to run before create_directories, while it still shows which folders are missing. For
    // /a/b/c with only /a there, `made` holds /a/b/c, then /a/b.
    for (fs::path p = to; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        made.push_back(p);
        if (p == p.parent_path()) break;
    }
    fs::create_directories(to, ec);
    if (ec || !fs::is_directory(to, ec)) return stay(curly(to) + " could not be made a folder.");
    // All names are checked before the first move, because rename can silently replace an existing
    // file or empty folder.
    for (const auto& e : entries)
        if (fs::exists(fs::symlink_status(to / e.filename(), ec)))
            return stay(curly(to) + " already holds " + curly(e.filename()) + ".");

    bool copying = move.copy;
    std::vector<fs::path> renamed;
    for (const auto& e : entries) {
        if (copying) break;
        fs::rename(e, to / e.filename(), ec);
        if (!ec) {
            renamed.push_back(e);
            continue;
        }
        // Rename can't cross file systems. Copying takes over only if nothing has been renamed
        // yet; later on, the same error is undone like any other.
        if (ec == std::errc::cross_device_link && renamed.empty()) {
            copying = true;
            break;
        }
        // The text is taken now because the renames that undo the move overwrite `ec`.
        const std::string why = ec.message();
        for (const auto& back : renamed)
            fs::rename(to / back.filename(), back, ec);
        return stay("moving " + curly(e.filename()) + " failed (" + why + ").");
    }

    if (copying) {
        std::uint64_t total = 0, done = 0;
        for (const auto& e : entries)
            total += sizeOf(e);
        if (move.progress) move.progress(0, total);
        // Runs parallel to `entries`: staged[i] is the temporary copy of entries[i].
        std::vector<fs::path> staged;
        std::vector<std::string> skipped;
        auto drop = [&] {
            for (const auto& s : staged)
                fs::remove_all(s, ec);
        };
        for (const auto& e : entries) {
            // The copy grows under a temporary name in the target root, so an unfinished one never
            // bears the company's name and the final step is a rename within one folder.
            const fs::path copy = to / (".didid-moving-" + e.filename().string());
            // Clears what an interrupted earlier move may have left under this name.
            fs::remove_all(copy, ec);
            // Listed before copying starts, so that drop also removes a half-made copy.
            staged.push_back(copy);
            try {
                copyTree(e, copy, done, move, total, from, skipped);
            } catch (const fs::filesystem_error& failure) {
                drop();
                if (noSpace(failure.code()))
                    return stay("there is not enough space in " + curly(to) + " for them (" + megabytes(total) +
                                " to copy).");
                const fs::path where = failure.path1().empty() ? e : failure.path1();
                return stay("copying " + curly(where.lexically_relative(from)) + " failed (" +
                            failure.code().message() + ").");
            }
            // Called before the comparison, so whatever it does to the copy is still checked.
            if (move.copied) move.copied(copy);
            if (!sameTree(e, copy)) {
                drop();
                return stay("the copy of " + curly(e.filename()) + " did not match the original.");
            }
        }
        // Starts only once every copy has matched its original.
        for (size_t i = 0; i < entries.size(); ++i) {
            fs::rename(staged[i], to / entries[i].filename(), ec);
            if (ec) {
                const std::string why = ec.message();
                // Removes the copies already put in place; drop takes the ones still staged. The
                // originals have not been touched yet.
                for (size_t j = 0; j < i; ++j)
                    fs::remove_all(to / entries[j].filename(), ec);
                drop();
                return stay("the copy could not be put in place (" + why + ").");
            }
        }
        // The copies are in place and checked: only now do the originals go.
        for (const auto& e : entries) {
            // From here on the move stands: an original that can't be removed only gives a
            // warning.
            fs::remove_all(e, ec);
            if (ec) result.warnings.push_back("The old copy of " + curly(e) + " could not be removed (" + ec.message() + ").");
        }
        for (const auto& s : skipped)
            result.warnings.push_back(curly(s) + " was not moved: it is a pipe, socket or device, not a file.");
    }
    result.moved = true;
    for (const auto& e : entries)
        result.companies.push_back(e.filename().string());
    return result;
}

} // namespace didid

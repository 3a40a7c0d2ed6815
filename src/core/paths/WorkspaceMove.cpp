#include "core/paths/WorkspaceMove.h"

#include "core/runtime/OffGuiThread.h"

#include <fstream>
#include <system_error>

namespace didid {

namespace fs = std::filesystem;

namespace {

fs::path clean(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    abs = (ec ? p : abs).lexically_normal();
    if (abs.has_filename() || abs == abs.root_path()) return abs;
    return abs.parent_path();
}

bool under(const fs::path& path, const fs::path& root) {
    auto rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

std::string quoted(const fs::path& p) { return "\u201c" + p.string() + "\u201d"; }

std::uint64_t sizeOf(const fs::path& p) {
    std::uint64_t total = 0;
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(p, ec))) return fs::file_size(p, ec);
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
    while (x && y) {
        x.read(bx.data(), std::streamsize(bx.size()));
        y.read(by.data(), std::streamsize(by.size()));
        if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
    }
    return x.eof() && y.eof();
}

// Copies `from` to `to` (neither there yet) entry by entry, links as links.
void copyTree(const fs::path& from, const fs::path& to, std::uint64_t& done, const WorkspaceMove& move,
              std::uint64_t total) {
    auto one = [&](const fs::path& src, const fs::path& dst) {
        auto st = fs::symlink_status(src);
        if (fs::is_symlink(st)) fs::copy_symlink(src, dst);
        else if (fs::is_directory(st)) fs::create_directory(dst, src);
        else if (fs::is_regular_file(st)) {
            fs::copy_file(src, dst);
            done += fs::file_size(src);
            if (move.progress) move.progress(done, total);
        } else {
            throw fs::filesystem_error("Not a file, folder or link", src, std::make_error_code(std::errc::not_supported));
        }
    };
    one(from, to);
    if (!fs::is_directory(fs::symlink_status(from))) return;
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it)
        one(it->path(), to / it->path().lexically_relative(from));
}

// Whether `copy` holds what `original` holds: the same entries, bytes and links.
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
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(original, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec), ++count)
        if (!same(it->path(), copy / it->path().lexically_relative(original))) return false;
    if (ec) return false;
    std::size_t copies = 0;
    for (auto it = fs::recursive_directory_iterator(copy, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        ++copies;
    return !ec && copies == count;
}

} // namespace

std::optional<std::string> movedPath(const std::string& path, const fs::path& from, const fs::path& to) {
    const fs::path p = clean(path), f = clean(from);
    if (p == f) return clean(to).string();
    if (!under(p, f)) return std::nullopt;
    return (clean(to) / p.lexically_relative(f)).string();
}

std::vector<fs::path> linkedWorktrees(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto company = fs::directory_iterator(root, ec); !ec && company != fs::directory_iterator();
         company.increment(ec)) {
        const fs::path worktrees = company->path() / "worktrees";
        if (!fs::is_directory(worktrees, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(worktrees, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_directory(ec) || it->is_symlink(ec)) {
                continue;
            }
            if (fs::is_regular_file(fs::symlink_status(it->path() / ".git", ec))) {
                out.push_back(it->path());
                it.disable_recursion_pending();
            } else if (it.depth() >= 2) {
                it.disable_recursion_pending();
            }
        }
    }
    return out;
}

WorkspaceMoveResult moveWorkspaces(const WorkspaceMove& move) {
    checkOffGuiThread("the workspaces' move");
    const fs::path from = clean(move.from), to = clean(move.to);
    WorkspaceMoveResult result;
    result.root = to;
    std::error_code ec;
    auto stay = [&](std::string why) {
        result.root = from;
        result.moved = false;
        result.problem = "The workspaces stay in " + quoted(from) + ": " + why;
        return result;
    };
    if (from == to) return result;
    if (!fs::exists(from, ec)) return result;  // nothing to move: the new folder starts empty
    if (!fs::is_directory(from, ec)) return stay(quoted(from) + " is not a folder.");
    if (under(to, from)) return stay("the chosen folder is inside it.");
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    if (ec) return stay("it could not be read (" + ec.message() + ").");
    if (entries.empty()) return result;
    fs::create_directories(to, ec);
    if (ec || !fs::is_directory(to, ec)) return stay(quoted(to) + " could not be made a folder.");
    for (const auto& e : entries)
        if (fs::exists(fs::symlink_status(to / e.filename(), ec)))
            return stay(quoted(to) + " already holds " + quoted(e.filename()) + ".");

    bool copying = move.copy;
    std::vector<fs::path> renamed;
    for (const auto& e : entries) {
        if (copying) break;
        fs::rename(e, to / e.filename(), ec);
        if (!ec) {
            renamed.push_back(e);
            continue;
        }
        if (ec == std::errc::cross_device_link && renamed.empty()) {
            copying = true;
            break;
        }
        const std::string why = ec.message();
        for (const auto& back : renamed)
            fs::rename(to / back.filename(), back, ec);
        return stay("moving " + quoted(e.filename()) + " failed (" + why + ").");
    }

    if (copying) {
        std::uint64_t total = 0, done = 0;
        for (const auto& e : entries)
            total += sizeOf(e);
        if (move.progress) move.progress(0, total);
        std::vector<fs::path> staged;
        auto drop = [&] {
            for (const auto& s : staged)
                fs::remove_all(s, ec);
        };
        for (const auto& e : entries) {
            const fs::path copy = to / (".didid-moving-" + e.filename().string());
            fs::remove_all(copy, ec);
            staged.push_back(copy);
            try {
                copyTree(e, copy, done, move, total);
            } catch (const fs::filesystem_error& failure) {
                drop();
                return stay("copying " + quoted(e.filename()) + " failed (" + failure.code().message() + ").");
            }
            if (move.copied) move.copied(copy);
            if (!sameTree(e, copy)) {
                drop();
                return stay("the copy of " + quoted(e.filename()) + " did not match the original.");
            }
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            fs::rename(staged[i], to / entries[i].filename(), ec);
            if (ec) {
                const std::string why = ec.message();
                for (size_t j = 0; j < i; ++j)
                    fs::remove_all(to / entries[j].filename(), ec);
                drop();
                return stay("the copy could not be put in place (" + why + ").");
            }
        }
        // The copies are in place and checked: only now do the originals go.
        for (const auto& e : entries) {
            fs::remove_all(e, ec);
            if (ec) result.warnings.push_back("The old copy of " + quoted(e) + " could not be removed (" + ec.message() + ").");
        }
    }
    fs::remove(from, ec);  // only when nothing else is left in it
    result.moved = true;
    if (move.repairWorktree)
        for (const auto& worktree : linkedWorktrees(to))
            if (auto why = move.repairWorktree(worktree))
                result.warnings.push_back("The worktree " + quoted(worktree) + " could not be repaired: " + *why);
    return result;
}

} // namespace didid

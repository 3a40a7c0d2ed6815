#include "ui/shared/FolderFacts.h"

#include "core/runtime/Runtime.h"
#include "ui/bridge/InterfaceJob.h"
#include "ui/bridge/MainAnchor.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <asio/post.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <array>
#include <string_view>
#include <system_error>

namespace didid {

namespace {

// HEAD holds a ref line; anything longer is not one.
constexpr std::size_t kHeadReadLimit = 4096;

// The text when the bytes are UTF-8. A read cut short may end inside a character: that
// partial character is left off, not held against the file.
std::optional<QString> utf8Text(std::string bytes, bool truncated) {
    for (int drop = 0; drop <= (truncated ? 3 : 0) && static_cast<std::size_t>(drop) <= bytes.size(); ++drop) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size() - drop)));
        if (!decoder.hasError()) return text;
    }
    return std::nullopt;
}

bool existsAt(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Characters as a reader sees them, counted up to `most` (a long paragraph is cut anyway);
// `bounds` gets where each ends.
int graphemeCount(const QString& text, int most, std::vector<qsizetype>* bounds) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (count < most && finder.toNextBoundary() != -1) {
        if (bounds) bounds->push_back(finder.position());
        ++count;
    }
    return count;
}

} // namespace

std::optional<BoundedRead> readRegularFile(const std::filesystem::path& path, std::size_t limit) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; the type is checked
    // on the opened file, so a swap after a check cannot slip a device in.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    BoundedRead out;
    std::array<char, 8192> buffer{};
    while (out.bytes.size() <= limit) {
        auto want = std::min(buffer.size(), limit + 1 - out.bytes.size());
        auto got = ::read(fd, buffer.data(), want);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        out.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (out.bytes.size() > limit) {
        out.bytes.resize(limit);
        out.truncated = true;
    }
    return out;
}

std::optional<std::string> FolderFacts::summary(const std::string& text) {
    static const std::array<QString, 8> skipped = {
        QStringLiteral("#"), QStringLiteral("!"),   QStringLiteral("<"), QStringLiteral("[!"),
        QStringLiteral("```"), QStringLiteral("---"), QStringLiteral("|"), QStringLiteral(">")};
    const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const QString& raw : whole.split(QStringLiteral("\n\n"))) {
        QString paragraph = raw.trimmed();
        if (paragraph.isEmpty()) continue;
        bool skip = false;
        for (const auto& prefix : skipped)
            if (paragraph.startsWith(prefix)) skip = true;
        if (skip) continue;
        paragraph.replace(QChar('\n'), QChar(' '));
        std::vector<qsizetype> bounds;
        if (graphemeCount(paragraph, 241, &bounds) > 240) paragraph = paragraph.left(bounds[236]) + QChar(0x2026);
        return paragraph.toStdString();
    }
    return std::nullopt;
}

FolderFacts FolderFacts::read(const std::string& folder) {
    FolderFacts facts;
    if (folder.empty()) return facts;
    const std::filesystem::path root(folder);
    facts.isGit = existsAt(root / ".git");

    if (auto head = readRegularFile(root / ".git" / "HEAD", kHeadReadLimit); head && !head->truncated)
        if (auto text = utf8Text(std::move(head->bytes), false)) {
            static const QString prefix = QStringLiteral("ref: refs/heads/");
            if (text->startsWith(prefix)) facts.branch = text->mid(prefix.size()).trimmed().toStdString();
        }

    facts.hasDivozo = existsAt(root / "DIVOZO.md") || existsAt(root / ".divozo" / "DIVOZO.md");

    for (const char* name : {"README.md", "Readme.md", "readme.md", "README"}) {
        auto file = readRegularFile(root / name, kReadmeReadLimit);
        if (!file) continue;
        bool truncated = file->truncated;
        auto text = utf8Text(std::move(file->bytes), truncated);
        if (!text) continue;
        if (truncated) {
            // The last paragraph may go on past what was read: sum up only whole ones,
            // unless the beginning is one paragraph (then long enough to be cut anyway).
            auto end = text->lastIndexOf(QStringLiteral("\n\n"));
            if (end > 0) text->truncate(end);
        }
        facts.readme = summary(text->toStdString());
        break;
    }
    return facts;
}

std::string folderDisplayName(const std::filesystem::path& folder) {
    auto name = folder.filename().string();
    if (name.empty()) name = folder.parent_path().filename().string();
    for (auto& c : name)
        if (c == '-' || c == '_') c = ' ';
    if (name.empty()) return name;
    // Upper-cases the first character, not the first byte: "élan" → "Élan".
    QString text = QString::fromStdString(name);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    auto first = finder.toNextBoundary();
    if (first <= 0) return name;
    return (text.left(first).toUpper() + text.mid(first)).toStdString();
}

std::string folderLastComponent(const std::string& path) {
    std::filesystem::path p(path);
    auto name = p.filename().string();
    if (name.empty()) name = p.parent_path().filename().string();
    return name;
}

std::string abbreviatedHome(const std::string& path, const std::string& home) {
    std::string_view h(home);
    while (h.size() > 1 && h.back() == '/') h.remove_suffix(1);
    if (h.empty() || h == "/") return path;
    if (path == h) return "~";
    if (path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/')
        return "~" + path.substr(h.size());
    return path;
}

// ---- Cache

FolderFactsCache::FolderFactsCache(Runtime& runtime, QObject* parent)
    : QObject(parent), anchor_(MainAnchor::make(this)), runtime_(runtime) {}

FolderFactsCache::~FolderFactsCache() { anchor_->clear(); }

std::optional<FolderFacts> FolderFactsCache::facts(const std::string& path) const {
    auto it = known_.find(path);
    if (it == known_.end()) return std::nullopt;
    return it->second;
}

void FolderFactsCache::request(const std::string& path, bool fresh) {
    if (path.empty()) return;
    if (!fresh && (known_.count(path) || reading_.count(path))) return;
    // A read among the interface's jobs: the quit waits for one under way rather than tearing
    // the pool down under it, but one still queued is not started and its facts are dropped.
    auto serial = serial_ + 1;
    const JobHandle started = startJob<FolderFacts>(
        runtime_, JobKind::read, [path] { return FolderFacts::read(path); },
        onAnchor<FolderFacts>(anchor_, [this, path, serial](std::optional<FolderFacts> facts, std::exception_ptr) {
            if (facts) delivered(path, serial, std::move(*facts));
        }));
    if (!started) return;
    serial_ = serial;
    reading_[path] = serial;
}

void FolderFactsCache::whenRead(const std::string& path, std::function<void(const FolderFacts&)> then) {
    if (!reading_.count(path)) {
        if (auto it = known_.find(path); it != known_.end()) {
            then(it->second);
            return;
        }
        request(path);
    }
    waiting_.emplace(path, std::move(then));
}

void FolderFactsCache::delivered(const std::string& path, uint64_t serial, FolderFacts facts) {
    auto it = reading_.find(path);
    // An older read of a path read again since: the newer one decides.
    if (it == reading_.end() || it->second != serial) return;
    reading_.erase(it);
    bool changed = !known_.count(path) || known_[path] != facts;
    known_[path] = facts;
    auto [from, to] = waiting_.equal_range(path);
    std::vector<std::function<void(const FolderFacts&)>> calls;
    for (auto w = from; w != to; ++w) calls.push_back(std::move(w->second));
    waiting_.erase(from, to);
    if (changed) Q_EMIT ready(QString::fromStdString(path));
    for (auto& call : calls) call(facts);
}

} // namespace didid

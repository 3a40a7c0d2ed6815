#pragma once

// File mentions in Markdown text: which code spans and bare paths name files or folders
// that exist, a text cut into text and file runs, and a text cut into blocks so that the
// paragraphs and flat lists that mention files can be shown with inline chips. Blocking:
// resolving probes the file system, so it never runs on the GUI thread (checked).

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace didid {

// Which existing paths may become chips and links; an empty filter allows every path.
using PathFilter = std::function<bool(const QString& absolutePath)>;

struct RichRun {
    enum class Kind { text, file };
    Kind kind = Kind::text;
    // The text of a text run, the absolute path of a file run.
    QString value;

    static RichRun text(QString t) { return {Kind::text, std::move(t)}; }
    static RichRun file(QString path) { return {Kind::file, std::move(path)}; }
    bool isFile() const { return kind == Kind::file; }
    bool operator==(const RichRun& o) const { return kind == o.kind && value == o.value; }
};

class FileRefs {
public:
    FileRefs(const QString& text, const std::optional<QString>& baseDir, PathFilter filter = {});

    // Every code-span content, then every bare path, of a text.
    static QStringList candidates(const QString& text);
    // The absolute path of an existing file or folder that `raw` names.
    std::optional<QString> resolve(const QString& raw) const;
    // The text cut into text runs and file runs.
    std::vector<RichRun> runs(const QString& text) const;

    const QStringList& searchDirs() const { return searchDirs_; }

private:
    bool allowed(const QString& path) const { return !filter_ || filter_(path); }

    QStringList searchDirs_;
    PathFilter filter_;
};

struct RichBlock {
    enum class Kind { markdown, paragraph, list };
    struct Item {
        QString marker;
        std::vector<RichRun> runs;
        bool operator==(const Item& o) const { return marker == o.marker && runs == o.runs; }
    };
    Kind kind = Kind::markdown;
    QString source;              // markdown
    std::vector<RichRun> runs;   // paragraph
    std::vector<Item> items;     // list

    static RichBlock markdown(QString s) { return {Kind::markdown, std::move(s), {}, {}}; }
    static RichBlock paragraph(std::vector<RichRun> r) { return {Kind::paragraph, {}, std::move(r), {}}; }
    static RichBlock list(std::vector<Item> i) { return {Kind::list, {}, {}, std::move(i)}; }
    bool operator==(const RichBlock& o) const {
        return kind == o.kind && source == o.source && runs == o.runs && items == o.items;
    }
};

namespace RichBlocks {
std::vector<RichBlock> split(const QString& text, const std::optional<QString>& baseDir, PathFilter filter = {});
} // namespace RichBlocks

// Path helpers shared by the chip code.
namespace FilePaths {
// "~" and "~/…" become the home folder; "~name/…" that user's home when known.
QString expandTilde(const QString& s);
// Whether something (file or folder) exists at an absolute path; false for a path with NUL.
// Blocking (checked): never on the GUI thread.
bool exists(const QString& path);
bool isDirectory(const QString& path);
// One separator between folder and relative path.
QString join(const QString& folder, const QString& relative);
// The last path component ("name" of "/a/name/" too).
QString lastComponent(const QString& path);
} // namespace FilePaths

} // namespace didid

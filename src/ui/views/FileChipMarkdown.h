#pragma once

// Markdown rewriting before rendering: attachment paths become chip images
// (didid-file://chip?path=…&dark=…) and code spans that name files become open links
// (didid-open:///path). Also the readers of both address forms, and the rule that decides
// what a click on a link in rendered Markdown may open.

#include "ui/views/FileRefs.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace didid {

namespace FileChipMarkdown {
QString rewrite(const QString& text, bool dark, const std::optional<QString>& baseDir, PathFilter filter = {});
} // namespace FileChipMarkdown

namespace FileLinks {
// didid-file://chip?path=<path>&dark=<0|1>
QString chipImageAddress(const QString& path, bool dark);
struct ChipRequest {
    QString path;
    bool dark = false;
    bool operator==(const ChipRequest&) const = default;
};
// Nothing when the address is not a chip image address with a path.
std::optional<ChipRequest> readChipImage(const QString& address);
// didid-open:///<percent-encoded path>
QString openLink(const QString& path);
// The decoded path of a didid-open link, or of a file: link to something that exists.
std::optional<QString> path(const QString& address);
} // namespace FileLinks

// What a click on a link in rendered text may do. Agents write that text, so only web
// addresses go to the system and only files inside the allowed folders open in the window.
struct LinkAction {
    enum class Kind { none, external, file };
    Kind kind = Kind::none;
    QString value; // the address (external) or the absolute path (file)
    bool operator==(const LinkAction&) const = default;
};

class LinkPolicy {
public:
    LinkPolicy() = default;
    explicit LinkPolicy(QStringList roots);

    LinkAction decide(const QString& address) const;
    // Whether an existing path lies inside one of the roots (symbolic links followed).
    bool allows(const QString& path) const;
    PathFilter filter() const;
    const QStringList& roots() const { return roots_; }

private:
    QStringList roots_; // canonical
};

// Whether an address is a web address (http or https with a host).
bool isWebAddress(const QString& address);

} // namespace didid

#pragma once

// What a previewed web page may load: the page's own file and nothing else. Its scripts
// can then neither read other local files nor reach the network. Header-only, so the web
// engine's plugin, which links no library of ours, applies the same rule.

#include <QUrl>

namespace didid::PreviewWebRule {

inline bool allows(const QUrl& page, const QUrl& request) {
    // Inline data reaches nothing outside the page.
    if (request.scheme() == QLatin1String("data")) return true;
    if (!page.isLocalFile() || !request.isLocalFile()) return false;
    if (!request.host().isEmpty()) return false;
    return QUrl::fromLocalFile(request.toLocalFile()).adjusted(QUrl::NormalizePathSegments) ==
           QUrl::fromLocalFile(page.toLocalFile()).adjusted(QUrl::NormalizePathSegments);
}

} // namespace didid::PreviewWebRule

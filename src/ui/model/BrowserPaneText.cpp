/*
 * Builds the wording of the browser view from plain values, with no state. The address functions
 * share one strict parser, which gives an invalid URL for text without a scheme; each then falls
 * back to the raw address, the globe symbol or a refusal. The other functions choose a phrase by
 * who is in control or where the view is shown.
 */
#include "ui/model/BrowserPaneText.h"

#include <QUrl>

namespace didid::browserpane {

namespace {

// Holds the possessive and the noun together, so callers append it straight to a name.
const QString apostrophe = QStringLiteral("\u2019s browser");

// Qt accepts nearly any text as a relative URL; only an address with a scheme counts as
// parsed here.
QUrl parsed(const QString& url) {
    QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty()) return {};
    return u;
}

QString bareHost(const QUrl& u) { return u.host().remove(QStringLiteral("www.")); }

} // namespace

QString firstName(const QString& name) {
    auto words = name.split(u' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? name : words.front();
}

bool isBlank(const QString& url) { return url.isEmpty() || url == u"about:blank"; }

QString subtitle(const QString& title, const QString& url) {
    if (!title.isEmpty()) return title;
    if (isBlank(url)) return QStringLiteral("Nothing open yet");
    auto u = parsed(url);
    if (u.isValid() && !u.host().isEmpty()) return bareHost(u);
    return url;
}

Address address(const QString& url) {
    if (isBlank(url)) return {{}, {}, QStringLiteral("about:blank")};
    auto u = parsed(url);
    if (!u.isValid() || u.host().isEmpty()) return {{}, {}, url};
    QString rest = u.path(QUrl::FullyDecoded);
    if (u.hasQuery() && !u.query().isEmpty()) rest += u'?' + u.query(QUrl::FullyDecoded);
    // A bare root path adds nothing to the host, but "/?q=1" stays.
    if (rest == u"/") rest.clear();
    return {bareHost(u), rest, {}};
}

QString schemeSymbol(const QString& url) {
    auto u = parsed(url);
    return u.isValid() && u.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? QStringLiteral("lock.fill")
                                                                                : QStringLiteral("globe");
}

bool opensOutside(const QString& url) {
    auto u = parsed(url);
    // An address without a scheme is refused, not completed with one.
    if (!u.isValid()) return false;
    auto scheme = u.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The end is exclusive: a page last used exactly 20,000 ms ago is no longer live.
bool isLive(bool loading, qint64 lastUsedMs, qint64 nowMs) { return loading || nowMs - lastUsedMs < liveWindowMs; }

QString title(const QString& first) { return first + apostrophe; }

QString statusLine(bool inControl, const QString& first, const QString& lastAction) {
    if (!inControl) return lastAction;
    return QStringLiteral("You\u2019re in control \u2014 ") + first + QStringLiteral(" waits until you hand it back");
}

QString controlLabel(bool inControl) { return inControl ? QStringLiteral("Hand back") : QStringLiteral("Take control"); }

QString controlHelp(bool inControl, const QString& first) {
    if (inControl) return QStringLiteral("Let ") + first + QStringLiteral(" continue");
    return QStringLiteral("Use the page yourself; ") + first + QStringLiteral(" waits until you hand it back");
}

QString buttonHelp(const QString& name, bool showing, bool floating) {
    // Floating is tested first, so it wins when both flags are set.
    if (floating) return QStringLiteral("Bring ") + name + apostrophe + QStringLiteral(" forward");
    if (showing) return QStringLiteral("Hide ") + name + apostrophe;
    return QStringLiteral("Watch ") + name + apostrophe + QStringLiteral(" live");
}

QString windowTitle(const QString& name) { return name + apostrophe; }

} // namespace didid::browserpane

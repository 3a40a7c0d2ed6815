/*
 * Turns a pair of byte counts into the text of the start-up copy's progress, and opens and closes
 * the window that shows it. Counts enter through set(), and its signal makes bound QML reread the
 * fraction and text, which are computed on demand from the stored pair.
 */
#include "ui/app/WorkspaceMoveProgress.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>

#include <cstdio>
#include <memory>

namespace didid {

namespace {

QString sizeText(std::uint64_t bytes) {
    const double b = double(bytes);
    // Units are decimal, so 1,234,567,890 bytes read "1.2 GB".
    if (b >= 1e9) return QString::number(b / 1e9, 'f', 1) + QStringLiteral(" GB");
    if (b >= 1e6) return QString::number(b / 1e6, 'f', 1) + QStringLiteral(" MB");
    if (b >= 1e3) return QString::number(b / 1e3, 'f', 0) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

} // namespace

QString workspaceMoveProgressText(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return QStringLiteral("Copying the workspaces\u2026");
    // An overshooting counter, such as 1,050 of 1,000 bytes, still reads 100%.
    if (done > total) done = total;
    // Floored: 100% only once every byte is there.
    const int percent = int(done * 100 / total);
    return QStringLiteral("Copying the workspaces: ") + QString::number(percent) + QStringLiteral("% of ") +
           sizeText(total);
}

void WorkspaceMoveProgress::set(std::uint64_t done, std::uint64_t total) {
    if (done == done_ && total == total_) return;
    done_ = done;
    total_ = total;
    Q_EMIT changed();
}

std::function<void()> showWorkspaceMoveWindow(WorkspaceMoveProgress& progress) {
    auto engine = std::make_shared<QQmlEngine>();
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/Didid/app/WorkspaceMoveWindow.qml")));
    QObject* window = component.createWithInitialProperties({{QStringLiteral("progress"), QVariant::fromValue(&progress)}});
    if (!window) {
        std::fprintf(stderr, "didid: the move's window could not be shown: %s\n", qPrintable(component.errorString()));
        return [] {};
    }
    // The closure shares ownership of the engine, which keeps it alive for as long as the window
    // needs it. Run it at most once, since each call deletes the same window.
    return [engine, window] { delete window; };
}

} // namespace didid

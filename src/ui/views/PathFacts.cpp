#include "ui/views/PathFacts.h"

#include "core/runtime/ThreadRole.h"
#include "ui/bridge/InterfaceJob.h"
#include "ui/bridge/MainAnchor.h"

#include <QFileInfo>

namespace didid {

PathFacts::PathFacts(Runtime* runtime, QObject* parent)
    : QObject(parent), runtime_(runtime), anchor_(MainAnchor::make(this)) {}

PathFacts::~PathFacts() { anchor_->clear(); }

PathFacts::Facts PathFacts::lookAt(const QString& path) {
    checkMayBlock("file facts");
    if (path.isEmpty() || path.contains(QChar(0))) return {};
    QFileInfo info(path);
    return {info.exists(), info.isDir()};
}

std::optional<PathFacts::Facts> PathFacts::known(const QString& path) const {
    if (auto it = known_.constFind(path); it != known_.constEnd()) return *it;
    return std::nullopt;
}

std::optional<PathFacts::Facts> PathFacts::ask(const QString& path) {
    std::optional<Facts> found = known(path);
    if (path.isEmpty() || telling_ || !runtime_ || looking_.contains(path)) return found;
    // A read: the quit drops it.
    const JobHandle started = startJob<Facts>(
        *runtime_, JobKind::read, [path] { return lookAt(path); },
        onAnchor<Facts>(anchor_, [this, path](std::optional<Facts> facts, std::exception_ptr) {
            looking_.remove(path);
            if (facts) answered(path, *facts);
        }));
    if (started) looking_.insert(path);
    return found;
}

void PathFacts::answered(const QString& path, Facts facts) {
    auto it = known_.find(path);
    if (it != known_.end()) {
        if (*it == facts) return;
        *it = facts;
    } else {
        known_.insert(path, facts);
        order_.append(path);
        while (order_.size() > keptPaths) known_.remove(order_.takeFirst());
    }
    // Answers that come together are told once.
    if (tellQueued_) return;
    tellQueued_ = true;
    QMetaObject::invokeMethod(this, &PathFacts::tell, Qt::QueuedConnection);
}

void PathFacts::tell() {
    tellQueued_ = false;
    ++revision_;
    // The bindings this updates ask again at once: they read what is known, and start no look.
    telling_ = true;
    Q_EMIT changed();
    telling_ = false;
}

} // namespace didid

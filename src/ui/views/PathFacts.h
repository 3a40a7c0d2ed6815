#pragma once

// What the disk says of the paths chips show (there or not, a folder or a file), looked at on
// a few threads of the facts' own. A binding asks with the facts' revision as an argument,
// gets what was found last (nothing the first time) and is asked again when an answer changed
// it. Each ask from outside a change looks again, so a chip made again reads the disk again;
// nothing watches the files.
//
// A look that never returns (a stale network mount, a file system whose server hangs) holds
// one of those threads and nothing else: the runtime's pool, which commits every agent's
// rows, never runs one. Past the time limit its path is unknown (its own answer still counts
// if it comes), and nothing waits for a thread in a look: not the quit, not these facts'
// end, which joins only the threads waiting for one.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace didid {

class MainAnchor;
class Runtime;

class PathFacts : public QObject {
    Q_OBJECT
public:
    struct Facts {
        bool exists = false;
        bool isDirectory = false;
        // The disk did not answer within the limit.
        bool unknown = false;
        bool operator==(const Facts&) const = default;
    };
    struct Options {
        // Threads that look, at most.
        int threads = 2;
        // How long a look may take before its path is unknown.
        std::chrono::milliseconds limit{3000};
        // Looks waiting for a thread, at most; past it a path is unknown at once.
        size_t waiting = 256;
        // The disk's answer for one path: lookAt when absent.
        std::function<Facts(const QString&)> look;
    };

    // Without a runtime nothing is looked at and every path stays unknown.
    explicit PathFacts(Runtime* runtime, QObject* parent = nullptr);
    PathFacts(Runtime* runtime, Options options, QObject* parent = nullptr);
    ~PathFacts() override;

    // GUI thread. What was found of `path`, or nothing yet; starts a look unless one is under
    // way or the ask comes from a binding this object's own change is updating.
    std::optional<Facts> ask(const QString& path);
    // What was found, looking at nothing.
    std::optional<Facts> known(const QString& path) const;
    // Bumped once for each batch of answers that changed what is known.
    int revision() const { return revision_; }
    // GUI thread. One look for an action (a click on a chip): `answered` runs once on this
    // object's thread, with the disk's answer or, past the limit, unknown; never after this
    // object went. False when nothing is looked at (no runtime).
    bool lookOnce(const QString& path, std::function<void(Facts)> answered);

    // Blocking: the disk's answer for one path.
    static Facts lookAt(const QString& path);

    // Paths remembered at most; past it the oldest answers are forgotten (asked again later).
    static constexpr qsizetype keptPaths = 2048;

Q_SIGNALS:
    void changed();

private:
    class Pool;
    // Looks at `path`; `answered` runs on this object's thread with the answer (`last`), and
    // before it with unknown when the limit passes first.
    void look(const QString& path, std::function<void(Facts, bool last)> answered);
    void answered(const QString& path, Facts facts);
    void tell();

    Runtime* runtime_;
    Options options_;
    std::shared_ptr<MainAnchor> anchor_;
    std::shared_ptr<Pool> pool_;
    QHash<QString, Facts> known_;
    QList<QString> order_;
    QSet<QString> looking_;
    int revision_ = 0;
    bool telling_ = false, tellQueued_ = false;
};

} // namespace didid

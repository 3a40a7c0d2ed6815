#pragma once

// What the disk says of the paths chips show (there or not, a folder or a file), looked at on
// the runtime's pool. A binding asks with the facts' revision as an argument, gets what was
// found last (nothing the first time) and is asked again when an answer changed it. Each ask
// from outside a change looks again, so a chip made again reads the disk again; nothing
// watches the files.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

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
        bool operator==(const Facts&) const = default;
    };

    // Without a runtime nothing is looked at and every path stays unknown.
    explicit PathFacts(Runtime* runtime, QObject* parent = nullptr);
    ~PathFacts() override;

    // GUI thread. What was found of `path`, or nothing yet; starts a look unless one is under
    // way or the ask comes from a binding this object's own change is updating.
    std::optional<Facts> ask(const QString& path);
    // What was found, looking at nothing.
    std::optional<Facts> known(const QString& path) const;
    // Bumped once for each batch of answers that changed what is known.
    int revision() const { return revision_; }

    // Blocking: the disk's answer for one path.
    static Facts lookAt(const QString& path);

    // Paths remembered at most; past it the oldest answers are forgotten (asked again later).
    static constexpr qsizetype keptPaths = 2048;

Q_SIGNALS:
    void changed();

private:
    void answered(const QString& path, Facts facts);
    void tell();

    Runtime* runtime_;
    std::shared_ptr<MainAnchor> anchor_;
    QHash<QString, Facts> known_;
    QList<QString> order_;
    QSet<QString> looking_;
    int revision_ = 0;
    bool telling_ = false, tellQueued_ = false;
};

} // namespace didid

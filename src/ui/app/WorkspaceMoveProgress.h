#pragma once

// The workspaces' copy at start, as its own small window shows it before the main window
// opens: how far it is and in words. Main thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>

namespace didid {

// "Copying the workspaces: 42% of 1.2 GB" and the like.
QString workspaceMoveProgressText(std::uint64_t done, std::uint64_t total);

class WorkspaceMoveProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the start-up")
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit WorkspaceMoveProgress(QObject* parent = nullptr) : QObject(parent) {}
    double fraction() const { return total_ ? double(done_) / double(total_) : 0; }
    QString text() const { return workspaceMoveProgressText(done_, total_); }
    void set(std::uint64_t done, std::uint64_t total);

Q_SIGNALS:
    void changed();

private:
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
};

// Opens the window over `progress` (on an engine of its own: it comes before the main
// window's); what it returns closes it. A window that cannot be made is said on standard
// error and the copy goes on without it.
std::function<void()> showWorkspaceMoveWindow(WorkspaceMoveProgress& progress);

} // namespace didid

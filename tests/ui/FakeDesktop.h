/*
 * Keeps the desktop's state in public fields: calls from the interface write to some, and a test
 * sets others beforehand to steer what the calls return. The clipboard calls share one counter,
 * raised by each copy, whose value serves as the token for clearing a secret. Trashing does reach
 * the disk, since by default it deletes the path it is given.
 */
#pragma once

// The desktop service of tests: it records what the interface asked and opens nothing.
// Installed for its lifetime; the chooser answers with what the test queued (cancelled
// when nothing is queued).

#include "ui/platform/DesktopActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace didid::test {

class FakeDesktop final : public DesktopActions {
public:
    // The destructor sets the shared service to null, not back to an earlier one, so lifetimes of
    // two instances must not overlap.
    FakeDesktop() { DesktopActions::setShared(this); }
    ~FakeDesktop() override { DesktopActions::setShared(nullptr); }

    void copyText(const QString& text) override {
        clipboard = text;
        secret = false;
        ++changes;
    }
    quint64 copySecret(const QString& text) override {
        clipboard = text;
        secret = true;
        return ++changes;
    }
    // Clears only if the secret is still the latest copy. For example, copySecret returns 1,
    // copyElsewhere raises changes to 2, and clearSecret(1) then returns false and leaves the
    // newer text. A second clear with the same token also fails, because secret is already false.
    bool clearSecret(quint64 token) override {
        if (token == 0 || token != changes || !secret) return false;
        clipboard.clear();
        secret = false;
        ++cleared;
        return true;
    }
    QString clipboardText() const override { return clipboard; }
    // Another program copied something.
    void copyElsewhere(const QString& text) {
        clipboard = text;
        secret = false;
        ++changes;
    }

    bool openWeb(const QUrl& url) override {
        auto scheme = url.scheme().toLower();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return false;
        opened.push_back(url.toString());
        return true;
    }
    // What the service's own look on the pool let through.
    void openFound(const QString& path) override { opened.push_back(path); }
    void revealFound(const QString& path) override { revealed.push_back(path); }
    std::optional<QString> trash(const QString& path) override {
        // The returned text is the failure and nullopt is success; a refused path is neither
        // recorded nor deleted.
        if (trashFails.count(path)) return QStringLiteral("The trash refused it.");
        trashed.push_back(path);
        if (removeOnTrash) {
            QFileInfo info(path);
            if (info.isDir()) QDir(path).removeRecursively();
            else QFile::remove(path);
        }
        return std::nullopt;
    }
    bool canOpenNotificationSettings() const override { return hasNotificationSettings; }
    void openNotificationSettings() override { ++notificationSettingsOpened; }
    void choose(const ChooserRequest& request, QObject*, std::function<void(QStringList)> done) override {
        requests.push_back(request);
        QStringList answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // Runs before choose returns. The answer is already off the queue, so a chooser opened
        // from within done gets the next one.
        if (done) done(answer);
    }

    QString clipboard;
    bool secret = false;
    quint64 changes = 0;
    int cleared = 0;
    std::vector<QString> opened;
    std::vector<QString> revealed;
    std::vector<QString> trashed;
    std::set<QString> trashFails;
    bool removeOnTrash = true;
    bool hasNotificationSettings = true;
    int notificationSettingsOpened = 0;
    std::vector<ChooserRequest> requests;
    std::deque<QStringList> answers;
};

} // namespace didid::test

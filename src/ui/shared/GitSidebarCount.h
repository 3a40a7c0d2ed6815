#pragma once

// The sidebar's count of the current project folder's changed files: one git status at
// once, then every 4 seconds while the git page is shown and every 20 seconds otherwise.
// While the git page polls the same folder itself, its count is taken instead of asking
// git again. Any failure counts 0. Main thread only.

#include "ui/shared/SameFolder.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class AppModel;
class MainAnchor;

class GitSidebarCount : public QObject {
    Q_OBJECT

public:
    explicit GitSidebarCount(AppModel* model, QObject* parent = nullptr);
    ~GitSidebarCount() override;

    int changed() const { return changed_; }
    // The folder now counted (none without a project folder).
    const std::optional<std::string>& folder() const { return folder_; }

    // The git page's own count of `folder`, from a poll it just made, with the resolved
    // forms of its folders that poll found.
    void share(const std::string& folder, int count, const folders::Resolved& resolved = {});
    // The same for every count on screen.
    static void shareWithAll(const std::string& folder, int count, const folders::Resolved& resolved = {});

    static constexpr std::chrono::seconds kOnPage{4};
    static constexpr std::chrono::seconds kElsewhere{20};

Q_SIGNALS:
    void changedChanged();

private:
    void restartIfMoved();
    void tick(uint64_t run);
    void schedule(uint64_t run);
    void set(int value);

    AppModel* model_;
    std::shared_ptr<MainAnchor> anchor_;
    std::optional<std::string> folder_;
    int changed_ = 0;
    // Bumped on every restart, so that a status or a timer of an old run lands nowhere.
    uint64_t run_ = 0;
    std::optional<std::chrono::steady_clock::time_point> sharedAt_;
};

} // namespace didid

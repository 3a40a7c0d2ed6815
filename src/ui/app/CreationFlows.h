#pragma once

// The three creation flows over their drafts: hire one employee, create or edit a
// workspace, add or edit a project. Each holds its draft while it shows, moves between its
// steps and commits through the office (an OfficeWriter); a failed commit is a toast
// and leaves the draft open. The flows read the open workspace from the application's
// model that owns them. Main thread only; an equal draft notifies nobody.

#include "core/model/Inbox.h"
#include "core/model/Project.h"
#include "ui/model/Drafts.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace didid {

class AppModel;
class MainAnchor;
class OfficeWriter;

// The hire a request proposes, as the hire wizard starts from it; nothing without a draft.
std::optional<HireState> hireStateFrom(const InboxItem& item);

class HireFlow : public QObject {
    Q_OBJECT

public:
    explicit HireFlow(AppModel& app, QObject* parent = nullptr);
    ~HireFlow() override;

    // The designing screen's shortest showing.
    static constexpr std::chrono::milliseconds designingMinimum{1600};

    const std::optional<HireState>& state() const { return state_; }
    void set(std::optional<HireState> v);
    // Closes the flow and keeps what was typed: the next plain "Hire" in this workspace
    // reopens it. A draft from a hire request stays with its request.
    void putAway();
    // A template starts on the placement step; a hire request opens on its candidate.
    void begin(const std::optional<std::string>& templateId = std::nullopt,
               const std::optional<std::string>& reportsTo = std::nullopt,
               const std::optional<InboxItem>& fromRequest = std::nullopt);
    // Fills the draft from a role template and moves on to the placement step.
    void chooseTemplate(const std::string& templateId);
    // Reaching the candidate of a described need designs one (the agent tool proposes it).
    void go(HireState::Step step);
    // Drafts a candidate for the brief ("Try someone else" too); nothing without a draft, a
    // workspace or a brief.
    void design();
    // While held, a design's answer waits and the designing step stays up (a screenshot
    // scene pictures it); letting go applies the one waiting.
    void holdDesigns(bool hold);
    bool designWaiting() const { return bool(heldDesign_); }
    // Stores a department of the open workspace at once, before the hire; `done` gets its id
    // only while the same hire draft is still open. `finished`, when given, runs after
    // either outcome (also when nothing was asked), told whether the department was stored.
    void createDepartment(const std::string& name, const std::string& icon, double hue,
                          std::function<void(std::string)> done = {},
                          std::function<void(bool stored)> finished = {});
    // `done`, when given, runs after the office call. Does nothing while a commit runs.
    void commit(std::function<void()> done = {});
    bool committing() const { return committing_; }

Q_SIGNALS:
    void changed();
    void committingChanged();

private:
    void setCommitting(bool on);

    AppModel& app_;
    // Commits go through the office's one write path; their answers reach the flow while it lives.
    std::shared_ptr<MainAnchor> anchor_;
    std::unique_ptr<OfficeWriter> writer_;
    std::optional<HireState> state_;
    std::optional<std::pair<std::string, HireState>> putAway_; // its workspace and the draft
    bool committing_ = false;
    bool holdDesigns_ = false;
    std::function<void()> heldDesign_;
    // Counts openings and closings, so a late answer knows its draft is gone.
    uint64_t opened_ = 0;
};

class CompanyFlow : public QObject {
    Q_OBJECT

public:
    explicit CompanyFlow(AppModel& app, QObject* parent = nullptr);
    ~CompanyFlow() override;

    const std::optional<CompanyDraft>& draft() const { return draft_; }
    void set(std::optional<CompanyDraft> v);
    void beginNew();
    void beginEdit();
    void go(CompanyDraft::Step step);
    // Closes the flow and the look it previewed.
    void cancel();
    // Closes the flow as `cancel` does, but a new workspace's draft is kept: the next
    // `beginNew` opens it again where it was (Escape must not lose what was typed).
    void putAway();
    // Saves the edited workspace, or creates the new one with its chief, first project and
    // first hires in one office call. Nothing while a commit runs; `done`, when given, runs
    // after the office call (not for a commit that was refused at once).
    void commit(std::function<void()> done = {});
    // A commit is running: the wizard's primary action does nothing meanwhile.
    bool committing() const { return committing_; }

Q_SIGNALS:
    void changed();
    void committingChanged();

private:
    void setCommitting(bool on);

    AppModel& app_;
    // Commits go through the office's one write path; their answers reach the flow while it lives.
    std::shared_ptr<MainAnchor> anchor_;
    std::unique_ptr<OfficeWriter> writer_;
    std::optional<CompanyDraft> draft_;
    std::optional<CompanyDraft> putAway_;
    bool committing_ = false;
};

class ProjectFlow : public QObject {
    Q_OBJECT

public:
    explicit ProjectFlow(AppModel& app, QObject* parent = nullptr);
    ~ProjectFlow() override;

    const std::optional<ProjectDraft>& draft() const { return draft_; }
    void set(std::optional<ProjectDraft> v);
    // A new project gets the offered hue furthest from those the workspace uses; a new
    // project's draft put away in this workspace comes back instead.
    void beginNew();
    // Closes the flow; a new project's draft is kept for the next "New Project".
    void putAway();
    void beginEdit(const Project& project);
    void go(ProjectDraft::Step step);
    // Nothing while a commit or an archive runs: a second press must not make two.
    void commit(std::function<void()> done = {});
    // Archives the project being edited and closes the flow, also when the office refuses
    // (a toast says why); `done` runs after either.
    void archive(std::function<void()> done = {});
    // A commit or an archive is running.
    bool busy() const { return busy_; }

Q_SIGNALS:
    void changed();
    void busyChanged();

private:
    void setBusy(bool busy);

    AppModel& app_;
    // Commits go through the office's one write path; their answers reach the flow while it lives.
    std::shared_ptr<MainAnchor> anchor_;
    std::unique_ptr<OfficeWriter> writer_;
    std::optional<ProjectDraft> draft_;
    std::optional<std::pair<std::string, ProjectDraft>> putAway_; // its workspace and the draft
    bool busy_ = false;
};

} // namespace didid

#include "ui/probe/ProbeDriver.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "core/model/Theme.h"
#include "ui/app/AppModel.h"
#include "ui/app/ConversationActions.h"
#include "ui/app/Navigation.h"
#include "ui/bridge/MainThread.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace didid::ProbeDriver {

std::optional<Options> optionsFrom(const Env& env) {
    auto agents = env("DIDID_PROBE_AGENTS");
    if (!agents) return std::nullopt;
    Options o;
    o.agents = std::max(1, std::atoi(agents->c_str()));
    if (auto page = env("DIDID_PROBE_PAGE"); page && !page->empty()) o.page = *page;
    if (auto s = env("DIDID_PROBE_SECONDS")) o.seconds = std::max(0.1, std::atof(s->c_str()));
    if (auto s = env("DIDID_PROBE_SETTLE")) o.settleSeconds = std::max(0.0, std::atof(s->c_str()));
    if (auto office = env("DIDID_PROBE_OFFICE"); office && !office->empty()) o.office = *office;
    if (auto grab = env("DIDID_PROBE_GRAB")) o.grab = *grab;
    o.hang = env("DIDID_PROBE_HANG").has_value();
    return o;
}

std::vector<std::string> grownDepartments() { return {"Engineering", "Design", "Operations", "Research"}; }

std::vector<PlannedHire> grownHires(int people) {
    static const char* const heads[] = {"Head of Engineering", "Head of Design", "Head of Operations",
                                        "Head of Research"};
    static const char* const titles[] = {"Engineer", "Designer", "Operations Lead", "Researcher"};
    const int departments = int(grownDepartments().size());
    std::vector<PlannedHire> hires;
    for (int i = 0; i + 1 < people; ++i) {
        PlannedHire h;
        h.department = i % departments;
        h.head = i < departments;
        h.name = "Person " + std::to_string(i + 1);
        h.title = h.head ? heads[h.department] : titles[h.department];
        hires.push_back(std::move(h));
    }
    return hires;
}

std::vector<PlannedTask> grownTasks(int hires) {
    static const TaskStatus columns[] = {TaskStatus::backlog,    TaskStatus::backlog, TaskStatus::backlog,
                                         TaskStatus::todo,       TaskStatus::todo,    TaskStatus::todo,
                                         TaskStatus::inProgress, TaskStatus::inProgress, TaskStatus::inProgress,
                                         TaskStatus::inReview,   TaskStatus::inReview, TaskStatus::done};
    std::vector<PlannedTask> tasks;
    if (hires <= 0) return tasks;
    int n = 0;
    for (TaskStatus status : columns) {
        PlannedTask t;
        t.title = "Task " + std::to_string(n + 1) + ": tidy the module";
        t.status = status;
        // Spread over the hires from the last, most of whom are idle.
        t.assignee = hires - 1 - (n * 3) % hires;
        tasks.push_back(std::move(t));
        ++n;
    }
    return tasks;
}

FrameStats frameStats(std::vector<double> ms) {
    FrameStats s;
    s.frames = int(ms.size());
    if (ms.empty()) return s;
    double total = 0;
    for (double m : ms) {
        total += m;
        if (m > 16) ++s.over16;
    }
    std::sort(ms.begin(), ms.end());
    s.maxMs = ms.back();
    s.meanMs = total / double(ms.size());
    s.p99Ms = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    return s;
}

namespace {

// The main window: the largest one shown (a page may show small windows of its own).
QQuickWindow* probedWindow() {
    QQuickWindow* best = nullptr;
    for (auto* w : QGuiApplication::topLevelWindows())
        if (auto* q = qobject_cast<QQuickWindow*>(w); q && q->isVisible())
            if (!best || q->width() * q->height() > best->width() * best->height()) best = q;
    return best;
}

void say(const std::string& line) {
    std::fprintf(stderr, "didid: probe %s\n", line.c_str());
    std::fflush(stderr);
}

// Times each frame of the window from its update request (polish, sync, render) to its swap.
class FrameClock : public QObject {
public:
    explicit FrameClock(QQuickWindow* window) : window_(window) {
        clock_.start();
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            double ms = began_ >= 0 ? double(clock_.nsecsElapsed() - began_) / 1e6 : 0;
            ms_.push_back(ms);
            began_ = -1;
            // Said as it happens, to line up with what else the log says then.
            if (ms > 16) {
                char line[48];
                std::snprintf(line, sizeof line, "slow frame %.1f ms", ms);
                say(line);
            }
        });
    }
    std::vector<double> take() {
        if (window_) window_->removeEventFilter(this);
        disconnect();
        return std::move(ms_);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && began_ < 0) began_ = clock_.nsecsElapsed();
        return QObject::eventFilter(object, event);
    }

private:
    QPointer<QQuickWindow> window_;
    QElapsedTimer clock_;
    qint64 began_ = -1;
    std::vector<double> ms_;
};

struct Team {
    std::string company;
    // The working employees, the chief first.
    std::vector<std::string> people;
    // On the board: the key of each working employee's own task, in the same order.
    std::vector<std::string> ownTasks;
};

// A task in Todo for each working employee, for their agent to move back and forth.
void giveOwnTasks(OfficeService& service, const std::string& company, Team& team) {
    for (size_t i = 0; i < team.people.size(); ++i) {
        TaskDraft draft;
        draft.title = "Own task " + std::to_string(i + 1) + ": move it along";
        draft.status = TaskStatus::todo;
        draft.assigneeId = team.people[i];
        team.ownTasks.push_back(service.createTask(Caller::human(), company, draft).key);
    }
}

// The grown office through the office's own calls, as a person would build it: the
// departments and their heads, the others, a board of tasks. Tasks are made in the backlog
// and moved by the office itself, so nobody is woken by them: only the chats start turns.
void growOffice(OfficeService& service, const Company& company, int people, int agents, Team& team) {
    const auto names = grownDepartments();
    std::vector<std::string> departments, heads;
    std::vector<std::string> hired;
    for (const auto& h : grownHires(people)) {
        HireSpec spec;
        spec.companyId = company.id;
        spec.name = h.name;
        spec.title = h.title;
        spec.model = "divozo-sonnet-5-5";
        spec.kind = h.head ? EmployeeKind::manager : EmployeeKind::ic;
        spec.reportsToId = h.head ? company.chiefOfStaffId : std::optional<std::string>(heads[size_t(h.department)]);
        if (!h.head) spec.departmentId = departments[size_t(h.department)];
        auto id = service.hire(spec, Caller::human(), false).id;
        if (h.head) {
            auto d = service.createDepartment(company.id, names[size_t(h.department)], "folder",
                                              double(h.department) / double(names.size()), id, "");
            service.assignDepartment(Caller::human(), id, d.id);
            departments.push_back(d.id);
            heads.push_back(id);
        }
        hired.push_back(id);
        if (int(team.people.size()) < agents) team.people.push_back(id);
    }
    for (const auto& t : grownTasks(int(hired.size()))) {
        TaskDraft draft;
        draft.title = t.title;
        draft.description = "Read the module, list what is unused and remove it.";
        draft.status = TaskStatus::backlog;
        draft.assigneeId = hired[size_t(t.assignee)];
        auto task = service.createTask(Caller::human(), company.id, draft);
        if (t.status == TaskStatus::backlog) continue;
        TaskUpdate move;
        move.status = t.status;
        move.company = company.id;
        service.updateTask(Caller::system(), task.id, move);
    }
}

class Probe {
public:
    Probe(AppModel& model, Options options, std::function<void()> quit)
        : model_(&model), options_(std::move(options)), quit_(std::move(quit)) {}

    // The idle application is the one whose window has drawn and settled: memory read
    // before the first frame would count the window's own as the agents'.
    void start(std::shared_ptr<Probe> self) {
        auto* window = probedWindow();
        if (!window || !window->property("firstFrameShown").toBool()) {
            QTimer::singleShot(50, model_, [self] { self->start(self); });
            return;
        }
        if (!settled_) {
            settled_ = true;
            QTimer::singleShot(int(options_.settleSeconds * 1000), model_, [self] { self->start(self); });
            return;
        }
        hire(self);
    }

private:
    void hire(std::shared_ptr<Probe> self) {
        say("idle");
        auto service = model_->engine()->service();
        auto engine = model_->engine();
        int agents = options_.agents;
        bool grown = options_.office == "grown";
        bool board = options_.page == "board";
        startJob<Team>(
            model_->anchor(), model_->runtime(), JobKind::write,
            [service, engine, agents, grown, board] {
                // Every employee of the probe at work at once.
                engine->updateSettings([agents](RuntimeSettings& s) {
                    s.maxConcurrentAgents = std::max<int64_t>(s.maxConcurrentAgents, agents + 2);
                });
                Team team;
                auto company = service->createCompany("Probe Co", "", SpaceTheme::defaultTheme(),
                                                      std::string("Chief"), "divozo-sonnet-5-5", "Main", std::nullopt);
                team.company = company.id;
                // The chief's first wake makes one of them.
                if (company.chiefOfStaffId) team.people.push_back(*company.chiefOfStaffId);
                if (grown) {
                    growOffice(*service, company, std::max(grownPeople, agents), agents, team);
                } else {
                    for (int i = int(team.people.size()); i < agents; ++i) {
                        HireSpec spec;
                        spec.companyId = company.id;
                        spec.name = "Person " + std::to_string(i + 1);
                        spec.title = "Engineer";
                        spec.reportsToId = company.chiefOfStaffId;
                        spec.model = "divozo-sonnet-5-5";
                        team.people.push_back(service->hire(spec, Caller::human(), false).id);
                    }
                }
                if (board) giveOwnTasks(*service, company.id, team);
                return team;
            },
            [self](std::optional<Team> team, std::exception_ptr failure) {
                if (!team || failure) {
                    say("failed: the team could not be hired");
                    self->quit_();
                    return;
                }
                self->team_ = std::move(*team);
                self->model_->enterWorkspace(self->team_.company);
                self->work(self);
            });
    }

    void work(std::shared_ptr<Probe> self) {
        for (size_t i = 0; i < team_.people.size(); ++i) {
            std::string text = i < team_.ownTasks.size() ? "Work on " + team_.ownTasks[i] : "Work on it.";
            model_->conversations().chat(team_.people[i], text, std::nullopt);
        }
        const auto& page = options_.page;
        if (page == "picker")
            model_->showWorkspacePicker();
        else if (page == "chat")
            model_->navigation().navigate(Route::employee(chatWith()));
        else if (page == "board")
            model_->navigation().navigate(Route::page(Route::Kind::board));
        else
            model_->navigation().navigate(Route::page(Route::Kind::floor));
        std::string line = "sent " + std::to_string(team_.people.size()) + " chats; office " + options_.office +
                           "; page " + page;
        if (page == "chat") line += " with " + chatWith();
        say(line);
        sent_.start();
        awaitWork(self);
    }

    // The fresh office's chat is the chief's, as it always was; the grown office's is
    // another working employee's.
    const std::string& chatWith() const {
        if (options_.office == "grown" && team_.people.size() > 1) return team_.people[1];
        return team_.people.front();
    }

    // On a busy machine the agents may take longer than the settling to start: the
    // measurement waits for every turn to run (or a minute), then for the page to settle.
    void awaitWork(std::shared_ptr<Probe> self) {
        if (model_->liveState().live().runningSessions.size() < team_.people.size() && sent_.elapsed() < 60000) {
            QTimer::singleShot(50, model_, [self] { self->awaitWork(self); });
            return;
        }
        QTimer::singleShot(int(options_.settleSeconds * 1000), model_, [self] {
            if (self->options_.page == "picker")
                self->awaitQuiet(self);
            else
                self->measure(self);
        });
    }

    // The picker's mark turns a few times each time it comes into view, then the window
    // draws nothing: what the agents cost there is measured once it rests (or after 40 s).
    void awaitQuiet(std::shared_ptr<Probe> self) {
        auto* window = probedWindow();
        if (!window) {
            measure(self);
            return;
        }
        if (!waited_.isValid()) {
            waited_.start();
            sinceFrame_.start();
            lastFrame_ = QObject::connect(window, &QQuickWindow::frameSwapped, model_.data(),
                                          [this] { sinceFrame_.restart(); });
        }
        if (sinceFrame_.elapsed() < 1000 && waited_.elapsed() < 40000) {
            QTimer::singleShot(100, model_, [self] { self->awaitQuiet(self); });
            return;
        }
        QObject::disconnect(lastFrame_);
        say("quiet after " + std::to_string(waited_.elapsed()) + " ms");
        measure(self);
    }

    void measure(std::shared_ptr<Probe> self) {
        if (options_.hang) {
            say("hanging working=" + std::to_string(model_->liveState().live().runningSessions.size()));
            for (;;) ::pause();
        }
        auto* window = probedWindow();
        if (!window) {
            say("failed: no window");
            quit_();
            return;
        }
        if (!options_.grab.empty()) window->grabWindow().save(QString::fromStdString(options_.grab));
        // Turns running now, as the live feed says them, and whether the open chat's is one.
        const auto& live = model_->liveState().live();
        auto working = live.runningSessions.size();
        std::string line = "measuring working=" + std::to_string(working);
        if (options_.page == "chat") {
            bool streams = std::any_of(live.runningSessions.begin(), live.runningSessions.end(), [&](const auto& s) {
                auto owner = live.sessionOwner.find(s);
                return owner != live.sessionOwner.end() && owner->second == chatWith();
            });
            line += std::string(" chat_streams=") + (streams ? "yes" : "no");
        }
        clock_ = std::make_unique<FrameClock>(window);
        say(line);
        QTimer::singleShot(int(options_.seconds * 1000), model_, [self] { self->finish(); });
    }

    void finish() {
        auto s = frameStats(clock_->take());
        clock_.reset();
        char line[256];
        std::snprintf(line, sizeof line, "done frames=%d frame_max_ms=%.2f frame_p99_ms=%.2f frame_mean_ms=%.2f over_16ms=%d",
                      s.frames, s.maxMs, s.p99Ms, s.meanMs, s.over16);
        say(line);
        // The script reads the threads and then ends the process; if it does not, this does.
        QTimer::singleShot(15000, model_, [quit = quit_] { quit(); });
    }

    QPointer<AppModel> model_;
    Options options_;
    std::function<void()> quit_;
    Team team_;
    bool settled_ = false;
    QElapsedTimer sent_;
    // While waiting for the picker to rest: since its last frame, and since the wait began.
    QElapsedTimer sinceFrame_;
    QElapsedTimer waited_;
    QMetaObject::Connection lastFrame_;
    std::unique_ptr<FrameClock> clock_;
};

} // namespace

bool runIfRequested(AppModel& model, std::function<void()> quit, const Env& env) {
    auto options = optionsFrom(env);
    if (!options) return false;
    auto probe = std::make_shared<Probe>(model, *options, std::move(quit));
    probe->start(probe);
    return true;
}

} // namespace didid::ProbeDriver

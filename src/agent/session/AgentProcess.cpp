#include "agent/session/AgentProcess.h"

#include "agent/prompts/PromptBuilder.h"
#include "agent/provider/McpConfigFile.h"
#include "core/text/TextUtil.h"
#include "core/process/ChildProcess.h"

#include <asio/bind_executor.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace didid {

// A started child: leader of its own process group, its three pipes and its pidfd as
// Asio descriptors on the owner's strand.
struct AgentProcess::Child {
    int pid = -1;
    asio::posix::stream_descriptor in, out, err, pidfd;
    bool exited = false;
    int status = -1;
    OneShot<bool> gone, errorsDone;
    std::shared_ptr<TimerHandle> drain;

    explicit Child(const Strand& s) : in(s), out(s), err(s), pidfd(s) {}
};

namespace {

constexpr const char* kWhere = "session.process";
constexpr std::chrono::milliseconds kDrainGrace{1000};
constexpr size_t kStderrTail = 4000;

std::string systemText(int error) { return std::strerror(error); }

int encodeStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    int take(int i) {
        int f = fd[i];
        fd[i] = -1;
        return f;
    }
};

// Starts `spec` in a process group of its own with default signals, an empty signal mask
// and only its three pipes open.
std::shared_ptr<AgentProcess::Child> startChild(const LaunchSpec& spec, const Strand& strand) {
    // A write to an agent that went away fails with EPIPE instead of ending this process.
    ignoreSigpipe();
    Pipe in, out, err;
    for (Pipe* p : {&in, &out, &err})
        if (::pipe2(p->fd, O_CLOEXEC) != 0)
            throw std::runtime_error("Could not launch " + spec.executable + ": " + systemText(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argStrings{spec.executable};
    argStrings.insert(argStrings.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (auto& [k, v] : spec.environment) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, spec.executable.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("Could not launch " + spec.executable + ": " + systemText(rc));

    int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        int e = errno;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("Could not watch " + spec.executable + ": " + systemText(e));
    }
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    auto child = std::make_shared<AgentProcess::Child>(strand);
    child->pid = pid;
    child->in.assign(in.take(1));
    child->out.assign(out.take(0));
    child->err.assign(err.take(0));
    child->pidfd.assign(pidfd);
    return child;
}

void signalGroup(int pid, int sig) {
    if (::kill(-pid, sig) != 0) ::kill(pid, sig);
}

} // namespace

AgentProcess::AgentProcess(const SessionEnvironment& env, Strand owner, Events events)
    : env_(env), strand_(std::move(owner)), events_(std::move(events)) {}

AgentProcess::~AgentProcess() {
    if (heldDeadline_) heldDeadline_->cancel();
    // Only when the runtime went away under a live process: nothing may outlive it.
    if (child_ && !child_->exited) {
        signalGroup(child_->pid, SIGKILL);
        ::waitpid(child_->pid, nullptr, 0);
    }
}

std::shared_ptr<AgentProcess> AgentProcess::start(const SessionEnvironment& env, const LaunchContext& launch,
                                                  bool planMode, Strand owner, Events events) {
    const auto& employee = launch.employee;
    const auto& session = launch.session;
    std::shared_ptr<AgentProcess> p(new AgentProcess(env, std::move(owner), std::move(events)));
    p->token_ = env.tokens->issue(employee.id, launch.company.id, session.id, session.projectId);
    try {
        if (auto port = env.currentMcpPort()) {
            try {
                // The configuration carries the token: it goes into a private file, never
                // onto the command line. Without it the agent runs without office tools,
                // which is told rather than silent.
                p->mcpFile_ = McpConfigFile::writeOffice(*port, p->token_, env.mcpConfigFolder);
            } catch (...) {
                env.report(kWhere, employee.id);
            }
        }
        std::error_code ec;
        std::filesystem::create_directories(session.cwd, ec);
        // An over-long prompt would fail the start with a bare E2BIG; say why instead.
        PromptBuilder::checkSystemPrompt(launch.systemPrompt);
        p->launch_ = launch;
        p->planMode_ = planMode;
        p->config_ = launch.config();
        p->resumed_ = session.started;
        auto request = headlessRequest(launch, planMode, p->token_,
                                       p->mcpFile_ ? std::optional(p->mcpFile_->path()) : std::nullopt,
                                       env.currentSettings().settingSources);
        p->launch(env.provider->headlessSpec(request));
    } catch (...) {
        // A token for a process that never started must not stay usable.
        env.tokens->revoke(p->token_);
        throw;
    }
    return p;
}

void AgentProcess::launch(const LaunchSpec& spec) {
    auto child = startChild(spec, strand_);
    child_ = child;
    decoder_ = env_.provider->makeDecoder();
    env_.runtime->spawn(strand_, readOutput(shared_from_this(), child), kWhere);
    env_.runtime->spawn(strand_, readErrors(shared_from_this(), child), kWhere);
    env_.runtime->spawn(strand_, watchExit(shared_from_this(), child), kWhere);
}

int AgentProcess::pid() const { return child_ ? child_->pid : -1; }

bool AgentProcess::running() const { return child_ && !child_->exited && !ended_; }

// ---- output

asio::awaitable<void> AgentProcess::readOutput(std::shared_ptr<AgentProcess>, std::shared_ptr<Child> child) {
    std::string buffer(65536, '\0');
    for (;;) {
        auto [error, n] = co_await child->out.async_read_some(
            asio::buffer(buffer), asio::experimental::as_tuple(asio::use_awaitable));
        // The end, or the drain grace after the exit ran out.
        if (error || n == 0) break;
        if (child != child_) continue;
        auto events = decoder_->feed(std::string_view(buffer.data(), n));
        if (events.empty()) continue;
        sawOutput_ = true;
        events_.decoded(std::move(events));
    }
    co_await child->errorsDone.wait();
    // Output may end before the process does.
    co_await child->gone.wait();
    childEnded(child);
}

asio::awaitable<void> AgentProcess::readErrors(std::shared_ptr<AgentProcess>, std::shared_ptr<Child> child) {
    std::string buffer(16384, '\0');
    for (;;) {
        auto [error, n] = co_await child->err.async_read_some(
            asio::buffer(buffer), asio::experimental::as_tuple(asio::use_awaitable));
        if (error || n == 0) break;
        appendStderr(stderrDecoder_.feed(std::string_view(buffer.data(), n)));
    }
    appendStderr(stderrDecoder_.finish());
    child->errorsDone.set(true);
}

void AgentProcess::appendStderr(const std::string& text) {
    if (text.empty()) return;
    stderrTail_ += text;
    if (stderrTail_.size() > kStderrTail) stderrTail_ = suffixCharacters(stderrTail_, kStderrTail);
}

asio::awaitable<void> AgentProcess::watchExit(std::shared_ptr<AgentProcess>, std::shared_ptr<Child> child) {
    auto [error] = co_await child->pidfd.async_wait(asio::posix::descriptor_base::wait_read,
                                                    asio::experimental::as_tuple(asio::use_awaitable));
    if (error == asio::error::operation_aborted) co_return;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(child->pid, &raw, 0);
    } while (r < 0 && errno == EINTR);
    child->status = r == child->pid ? encodeStatus(raw) : -1;
    child->exited = true;
    std::error_code ignored;
    child->pidfd.close(ignored);
    child->gone.set(true);
    // A detached descendant may hold the pipes open long after the agent exited: its
    // output gets a short grace, then reading stops.
    std::weak_ptr<Child> weak = child;
    child->drain = env_.runtime->scheduler().after(kDrainGrace, strand_, [weak] {
        if (auto c = weak.lock()) {
            std::error_code e;
            c->out.cancel(e);
            c->err.cancel(e);
        }
    });
}

// On the strand once the child exited and its output ended.
void AgentProcess::childEnded(const std::shared_ptr<Child>& child) {
    if (child != child_) return;
    if (child->drain) child->drain->cancel();
    auto last = decoder_->finish();
    if (!last.empty()) sawOutput_ = true;
    if (last.empty() && mayRestart() && restartFresh()) return;
    ended_ = true;
    if (mcpFile_) mcpFile_->remove();
    std::error_code ignored;
    child->in.close(ignored);
    tellHeld(heldFailure_.value_or("Could not write to the agent: the agent exited"));
    for (auto& w : queue_)
        if (w.done) w.done(std::string("Could not write to the agent: the agent exited"));
    queue_.clear();
    for (auto& w : endWaiters_) w.set(true);
    endWaiters_.clear();
    events_.ended(std::move(last), child->status, stderrTail_);
}

bool AgentProcess::mayRestart() const {
    return resumed_ && !restarted_ && !stopping_ && !closing_ && !sawOutput_ && !history_.empty();
}

// The agent tool did not take the conversation it was told to resume: start it as a new
// conversation under the same id, and write again what it was given.
bool AgentProcess::restartFresh() {
    restarted_ = true;
    LaunchContext fresh = launch_;
    fresh.session.started = false;
    try {
        auto request = headlessRequest(fresh, planMode_, token_,
                                       mcpFile_ ? std::optional(mcpFile_->path()) : std::nullopt,
                                       env_.currentSettings().settingSources);
        launch(env_.provider->headlessSpec(request));
    } catch (const std::exception& e) {
        appendStderr(std::string("\n") + e.what());
        return false;
    }
    resumed_ = false;
    if (heldDeadline_) {
        heldDeadline_->cancel();
        heldDeadline_.reset();
    }
    heldFailure_.reset();
    auto held = std::move(held_);
    held_.clear();
    // Everything written before: the part not yet tried keeps its callers, and those whose
    // write failed hear with the last one that had been tried.
    std::deque<Write> again;
    for (const auto& bytes : history_) again.push_back({bytes, nullptr});
    size_t untried = std::min(queue_.size(), again.size());
    for (size_t i = 0; i < untried; ++i) again[again.size() - untried + i].done = std::move(queue_[i].done);
    if (!held.empty()) {
        size_t at = again.size() > untried ? again.size() - untried - 1 : 0;
        auto previous = std::move(again[at].done);
        again[at].done = [held, previous](std::optional<std::string> failure) {
            if (previous) previous(failure);
            for (auto& d : held) d(failure);
        };
    }
    queue_ = std::move(again);
    writing_ = false;
    events_.restarted(child_->pid);
    flushWrites();
    return true;
}

// ---- input

void AgentProcess::write(std::string bytes, std::function<void(std::optional<std::string>)> done) {
    if (!child_ || ended_ || stopping_) {
        asio::post(strand_, [done = std::move(done)] {
            if (done) done(std::string("Could not write to the agent: its input is closed"));
        });
        return;
    }
    if (resumed_ && !sawOutput_ && !restarted_) history_.push_back(bytes);
    queue_.push_back({std::move(bytes), std::move(done)});
    flushWrites();
}

void AgentProcess::flushWrites() {
    if (writing_ || queue_.empty() || !child_ || !child_->in.is_open()) return;
    writing_ = true;
    auto data = std::make_shared<std::string>(queue_.front().bytes);
    auto child = child_;
    asio::async_write(child->in, asio::buffer(*data),
                      asio::bind_executor(strand_, [self = shared_from_this(), data, child](std::error_code error,
                                                                                          size_t) {
                          if (child != self->child_) return;
                          self->writing_ = false;
                          if (error) {
                              self->writeFailed("Could not write to the agent: " + error.message());
                              return;
                          }
                          auto w = std::move(self->queue_.front());
                          self->queue_.pop_front();
                          if (w.done) w.done(std::nullopt);
                          self->flushWrites();
                      }));
}

void AgentProcess::writeFailed(const std::string& failure) {
    auto failed = std::move(queue_);
    queue_.clear();
    if (mayRestart()) {
        // Its end decides: a fresh start writes these again; at the deadline they fail.
        for (auto& w : failed)
            if (w.done) held_.push_back(std::move(w.done));
        if (!heldFailure_) heldFailure_ = failure;
        if (!heldDeadline_) {
            std::weak_ptr<AgentProcess> weak = weak_from_this();
            heldDeadline_ = env_.scheduler().after(kWriteFailureGrace, strand_, [weak] {
                auto self = weak.lock();
                if (!self || self->held_.empty()) return;
                self->stopping_ = true;
                self->tellHeld(self->heldFailure_);
                self->env_.runtime->spawn(self->strand_, self->terminate(std::chrono::milliseconds(2000)), kWhere);
            });
        }
        return;
    }
    for (auto& w : failed)
        if (w.done) w.done(failure);
}

void AgentProcess::tellHeld(const std::optional<std::string>& failure) {
    auto held = std::move(held_);
    held_.clear();
    if (heldDeadline_) {
        heldDeadline_->cancel();
        heldDeadline_.reset();
    }
    for (auto& d : held) d(failure);
}

void AgentProcess::closeStdin() {
    stopping_ = true;
    if (!child_) return;
    std::error_code ignored;
    child_->in.close(ignored);
}

// ---- end

asio::awaitable<bool> AgentProcess::waitForExit(Scheduler& timers, std::chrono::milliseconds limit) {
    if (!child_ || ended_) co_return true;
    OneShot<bool> gone;
    endWaiters_.push_back(gone);
    auto timer = timers.after(limit, strand_, [gone] { gone.set(false); });
    bool ended = co_await gone.wait();
    timer->cancel();
    co_return ended;
}

asio::awaitable<void> AgentProcess::terminate(std::chrono::milliseconds grace) {
    closeStdin();
    if (!child_) co_return;
    Scheduler& real = env_.runtime->scheduler();
    const std::pair<int, std::chrono::milliseconds> steps[] = {
        {SIGINT, grace}, {SIGTERM, grace + std::chrono::milliseconds(2000)}, {SIGKILL, std::chrono::milliseconds(2000)}};
    for (auto [sig, wait] : steps) {
        if (ended_ || child_->exited) break;
        signalGroup(child_->pid, sig);
        if (co_await waitForExit(real, wait)) break;
    }
}

} // namespace didid

/*
 * Runs an employee's agent turns, from office wakes, chat messages and a person driving a
 * conversation in a terminal. Requests hop onto the session's strand, prepare their rows through
 * the lane, hand the text to a conversation, then settle the count of runs and give back what was
 * not delivered. Live delivery is tried before a new turn, so a running conversation takes the
 * message itself. The mutex covers the conversation list, run and failure counts, chat claims and
 * takeover fields, and is released before awaits. A takeover ends a conversation's own process
 * before its launch is handed out.
 */
#include "agent/session/AgentSession.h"

#include "agent/prompts/PromptBuilder.h"
#include "agent/provider/McpConfigFile.h"
#include "agent/session/TurnPreparation.h"
#include "core/ids/IDGen.h"
#include "core/model/Message.h"
#include "core/query/Q.h"
#include "git/Worktrees.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <exception>
#include <functional>

namespace didid {

namespace {

// Yields to the strand once, so a request never runs inside the step that made it.
asio::awaitable<void> enter() { co_await asio::post(asio::use_awaitable); }

} // namespace

// Ownership has to be shared from the start, because the coroutines and callbacks below call
// shared_from_this and weak_from_this.
std::shared_ptr<AgentSession> AgentSession::make(std::string employeeId, SessionEnvironment env) {
    return std::shared_ptr<AgentSession>(new AgentSession(std::move(employeeId), std::move(env)));
}

// The strand and the lane are built from env_, not from the parameter it was moved out of, so env_
// has to be declared before both.
AgentSession::AgentSession(std::string employeeId, SessionEnvironment env)
    : employeeId_(std::move(employeeId)), env_(std::move(env)), strand_(env_.runtime->makeStrand()),
      lane_(*env_.runtime) {}

void AgentSession::report(const std::string& where, std::string message) const {
    env_.report(where, employeeId_, std::move(message));
}

// Read under the mutex rather than on the strand, so the answer is a snapshot that may change as
// soon as the lock is released.
bool AgentSession::isRunningTurn() const {
    MutexLock lock(mutex_);
    return activeRuns_ > 0;
}

int AgentSession::activeRuns() const {
    MutexLock lock(mutex_);
    return activeRuns_;
}

int AgentSession::consecutiveFailures() const {
    MutexLock lock(mutex_);
    return consecutiveFailures_;
}

bool AgentSession::takeover() const {
    MutexLock lock(mutex_);
    return takeover_;
}

std::optional<std::string> AgentSession::takeoverSession() const {
    MutexLock lock(mutex_);
    return takeoverSession_;
}

// ---- conversations

std::shared_ptr<Conversation> AgentSession::conversation(const std::string& sessionId, bool office) {
    // Search and insertion share one lock, so two callers asking for the same new id get the same
    // object. For an id already listed, `office` is ignored: the value given at creation stays.
    MutexLock lock(mutex_);
    for (auto& [id, c] : conversations_)
        if (id == sessionId) return c;
    // The session owns its conversations and they hold this callback, so a shared pointer here
    // would be a cycle that keeps both alive.
    std::weak_ptr<AgentSession> weak = weak_from_this();
    // Turns the conversation runs by itself are counted here, in the session's turn; their
    // bookkeeping follows on the lane, after the rows that told of them.
    auto notes = [weak, strand = strand_](RunNote note) {
        asio::post(strand, [weak, note = std::move(note)] {
            if (auto self = weak.lock())
                self->lane_.post(self->runChanged(note.kind == RunNote::Kind::started, note.summary));
        });
    };
    auto conv = Conversation::make(sessionId, employeeId_, office, env_, lane_, std::move(notes));
    conversations_.emplace_back(sessionId, conv);
    return conv;
}

// Unlike conversation(), this creates nothing; null means that no turn, plan mode change or other
// request has made one for this id yet.
std::shared_ptr<Conversation> AgentSession::existingConversation(const std::string& sessionId) const {
    MutexLock lock(mutex_);
    for (auto& [id, c] : conversations_)
        if (id == sessionId) return c;
    return nullptr;
}

// Copies the shared pointers so callers can call into or await the conversations without the
// mutex. A conversation added after the copy is missed by that caller.
std::vector<std::shared_ptr<Conversation>> AgentSession::allConversations() const {
    MutexLock lock(mutex_);
    std::vector<std::shared_ptr<Conversation>> out;
    out.reserve(conversations_.size());
    for (auto& [id, c] : conversations_) out.push_back(c);
    return out;
}

// Warmth is asked after the list's lock is released, and the last activity is read separately, so
// the pair describes two close moments, not one.
std::vector<std::pair<std::shared_ptr<Conversation>, Timestamp>> AgentSession::warmConversations() const {
    std::vector<std::pair<std::shared_ptr<Conversation>, Timestamp>> out;
    for (auto& c : allConversations())
        if (c->isWarm()) out.emplace_back(c, c->lastActive());
    return out;
}

std::vector<SubagentEvent> AgentSession::liveSubagents() const {
    std::vector<SubagentEvent> out;
    for (auto& c : allConversations()) {
        auto list = c->liveSubagents();
        // Sorted by task id within a conversation only; the conversations themselves follow in the
        // order they were created.
        std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.taskId < b.taskId; });
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

// ---- bookkeeping

std::function<void()> AgentSession::runChanged(bool started, const std::optional<RunSummary>& summary) {
    Timestamp now = env_.now();
    auto self = shared_from_this();
    if (started) {
        {
            MutexLock lock(mutex_);
            ++activeRuns_;
        }
        return [self, now] {
            if (!self->env_.service) return;
            try {
                self->env_.service->markEmployeeWorking(self->employeeId_, now);
            } catch (...) {
                self->report("session.bookkeeping");
            }
        };
    }
    // The settlement is taken under the lock and copied into the job, so later runs cannot alter
    // it. With two runs active and one earlier failure, a failing office run leaves activeRuns_ at
    // 1 and consecutiveFailures_ at 2, and the job carries othersRunning true and failuresInARow
    // 2.
    RunSettlement end;
    {
        MutexLock lock(mutex_);
        // Clamped at zero, so an end without a counted start cannot make the count negative and
        // hide the next run.
        activeRuns_ = std::max(0, activeRuns_ - 1);
        // Without a summary there is no result to judge: the failure streak stays as it is, and
        // the empty job can still be given to the lane.
        if (!summary) return [] {};
        // Only office runs move the streak. A chat run's failure neither adds to it nor does its
        // success clear it, though the current streak is still reported.
        if (summary->office) {
            end.failure = summary->failure;
            if (end.failure) ++consecutiveFailures_;
            else consecutiveFailures_ = 0;
        }
        end.othersRunning = activeRuns_ > 0;
        end.failuresInARow = consecutiveFailures_;
    }
    return [self, now, end] {
        if (!self->env_.service) return;
        try {
            self->env_.service->settleEmployeeAfterRun(self->employeeId_, end, now);
        } catch (...) {
            self->report("session.bookkeeping");
        }
    };
}

// A failure is reported and swallowed, so callers go on as if the status had been set. Without a
// service nothing is written.
asio::awaitable<void> AgentSession::setStatus(EmployeeStatus status, std::optional<std::string> reason) {
    if (!env_.service) co_return;
    try {
        co_await lane_.run([&] { env_.service->setEmployeeStatus(employeeId_, status, reason, env_.now()); });
    } catch (...) {
        report("session.status");
    }
}

// Undoes a turn's taking by run id, and the answers by their own ids, in one write. A failure is
// only reported; the caller is not told that the rows stayed taken.
asio::awaitable<void> AgentSession::giveBack(std::string runId, std::vector<std::string> answerIds) {
    try {
        co_await lane_.run([&] {
            env_.db->write([&](Connection& c) {
                Q::undeliverRun(c, runId);
                Q::undeliverAnswers(c, answerIds);
            });
        });
    } catch (...) {
        report("session.giveBack");
    }
}

std::optional<std::string> AgentSession::folder(const std::optional<Project>& project) {
    return projectFolder(project);
}

std::vector<std::string> AgentSession::addDirs(const Employee& employee, const Company& company,
                                               const std::optional<Project>& project, const Paths& paths) {
    return agentFolders(employee, company, project, paths);
}

// ---- wake turn

asio::awaitable<bool> AgentSession::checkoutUsable(TurnCheckout checkout) {
    // A checkout without a repository is never usable. The link check is offloaded because it
    // would otherwise hold up the strand, and it captures its checkout by value since it runs
    // elsewhere.
    if (checkout.repo.empty()) co_return false;
    auto link = co_await env_.runtime->offload(
        [checkout] { return WorktreeLink::check(checkout.repo, checkout.worktree); });
    // Asked after the look: a checkout still being made is linked before its files are there.
    co_return link.state == WorktreeLink::State::linked && !(env_.worktreeBusy && env_.worktreeBusy(checkout.taskId));
}

// The shared pointer passed along lives in the coroutine's frame, so the session outlasts the turn
// even if its other owners let go meanwhile.
asio::awaitable<bool> AgentSession::runWake() {
    return asio::co_spawn(strand_, runWakeHere(shared_from_this()), asio::use_awaitable);
}

// Returns true when a running office turn took the message or a turn was run, even one whose text
// was not delivered. False means that no turn ran: takeover, missing tools, nothing to do, a
// failed preparation, an unusable checkout or a busy conversation.
asio::awaitable<bool> AgentSession::runWakeHere(std::shared_ptr<AgentSession> self) {
    co_await enter();
    // Any takeover holds back office wakes, whichever conversation it is for; chat turns check
    // only their own.
    if (takeover()) co_return false;
    auto tools = env_.currentToolPaths();
    if (!tools || !tools->divozo) {
        co_await setStatus(EmployeeStatus::error, "Divozo Code CLI not found. Install it or set its path in Settings.");
        co_return false;
    }
    // With no session id this looks for an office conversation already running; if that takes the
    // message, a second turn is not needed.
    if (co_await deliverLiveHere(self, std::nullopt)) co_return true;
    if (!env_.composer) co_return false;
    Timestamp now = env_.now();
    // The run id is made before the rows are written, so that what the preparation marks under it
    // can be found again by giveBack.
    std::string runId = IDGen::make(now);
    std::optional<PreparedTurn> prepared;
    // C++ does not allow co_await inside a catch block, so the exception is kept here and handled
    // after the block, where the status can be awaited.
    std::exception_ptr failed;
    std::string failure;
    try {
        prepared = co_await lane_.run([&] {
            return env_.db->write([&](Connection& c) {
                return prepareWake(c, TurnInputs{employeeId_, runId, now, env_.paths, *tools, *env_.composer,
                                                 env_.clock()});
            });
        });
    } catch (const std::exception& e) {
        failed = std::current_exception();
        failure = std::string("Database error: ") + e.what();
    }
    if (failed) {
        co_await setStatus(EmployeeStatus::error, failure);
        // Thrown again only so that report is called with the exception being handled, as at its
        // other calls here.
        try {
            std::rethrow_exception(failed);
        } catch (...) {
            report("session.wake");
        }
        co_return false;
    }
    if (!prepared) co_return false;
    if (prepared->checkout && !co_await checkoutUsable(*prepared->checkout)) {
        // No turn in a folder that is not the task's checkout: what the wake took goes back,
        // and the engine checks the worktree out again (or tells why it cannot).
        co_await giveBack(runId, prepared->wake.answerIds);
        if (auto conv = existingConversation(prepared->launch.session.id)) co_await conv->expireWarm();
        if (env_.worktreeLost) env_.worktreeLost(prepared->checkout->taskId);
        co_return false;
    }
    // The conversation is looked up or made only after the checkout was accepted, so a refused
    // wake adds none to the list.
    auto conv = conversation(prepared->launch.session.id, true);
    co_await lane_.run(runChanged(true, std::nullopt));
    auto summary = co_await conv->run(prepared->wake.text, runId, prepared->wake.trigger,
                                      prepared->wake.hasHumanChat, prepared->launch);
    co_await lane_.run(runChanged(false, summary));
    // An empty summary means that the conversation did not take the turn. A summary with
    // `delivered` false means that it ran but the text never arrived. Both give the messages and
    // answers back, and only the first returns false.
    if (summary) {
        if (!summary->delivered) co_await giveBack(runId, prepared->wake.answerIds);
        co_return true;
    }
    // The conversation was busy: what the wake took goes back to the office, answers too.
    co_await giveBack(runId, prepared->wake.answerIds);
    co_return false;
}

// ---- chat turn and live delivery

asio::awaitable<void> AgentSession::runChat(std::string sessionId) {
    return asio::co_spawn(strand_, runChatHere(shared_from_this(), std::move(sessionId)), asio::use_awaitable);
}

// Each pass of the loop is one turn. It repeats when messages arrived during the run, and ends
// when none are unread, another caller holds the claim, or the messages had to be given back.
asio::awaitable<void> AgentSession::runChatHere(std::shared_ptr<AgentSession> self, std::string sessionId) {
    co_await enter();
    for (;;) {
        {
            MutexLock lock(mutex_);
            if (takeover_ && takeoverSession_ == sessionId) co_return;
        }
        // Tried on each pass before claiming, so a message for a conversation in the middle of a
        // run joins that run.
        if (co_await deliverLiveHere(self, sessionId)) co_return;
        auto tools = env_.currentToolPaths();
        if (!tools || !tools->divozo || !env_.composer) co_return;
        {
            // Checked and claimed at once: two callers must not both start a turn, nor the
            // one that finds nothing to do release the claim of the one that runs.
            MutexLock lock(mutex_);
            // insert tells whether the id was new. A second caller gets false and leaves without
            // calling `leave`, so the first one's claim stands.
            if (!starting_.insert(sessionId).second) co_return;
        }
        auto leave = [&] {
            MutexLock lock(mutex_);
            starting_.erase(sessionId);
        };
        Timestamp now = env_.now();
        std::string runId = IDGen::make(now);
        std::optional<PreparedTurn> prepared;
        try {
            prepared = co_await lane_.run([&] {
                return env_.db->write([&](Connection& c) {
                    return prepareChat(c,
                                       TurnInputs{employeeId_, runId, now, env_.paths, *tools, *env_.composer,
                                                  env_.clock()},
                                       sessionId);
                });
            });
        } catch (...) {
            // The CEO's message stays unread; the sweep offers it again.
            report("session.chat");
            prepared.reset();
        }
        // Nothing to say and a failed preparation end alike here, and the claim must be released
        // first, or later calls for this conversation would return at the insert above.
        if (!prepared) {
            leave();
            co_return;
        }
        auto conv = conversation(sessionId, false);
        co_await lane_.run(runChanged(true, std::nullopt));
        auto summary = co_await conv->run(prepared->wake.text, runId, RunTrigger::human, true, prepared->launch);
        co_await lane_.run(runChanged(false, summary));
        // Messages no agent received are unread again, for the next turn (the sweep's),
        // never silently gone.
        bool gaveBack = !summary || !summary->delivered;
        // No answer ids are passed: unlike a wake, this path gives back only what was recorded
        // under the run id.
        if (gaveBack) co_await giveBack(runId, {});
        std::optional<int64_t> unread;
        try {
            unread = co_await lane_.run([&] {
                return env_.db->read([&](Connection& c) { return Q::unreadInSession(c, employeeId_, sessionId); });
            });
        } catch (...) {
            report("session.chat");
        }
        // Released before the loop decides, because the next pass claims the id afresh and would
        // be turned away by its own old claim.
        leave();
        // Messages given back count as unread again, so without the gaveBack test a failing
        // delivery would be retried at once, round after round. A count that could not be read
        // also ends the loop.
        if (!unread || *unread == 0 || gaveBack) co_return;
    }
}

asio::awaitable<bool> AgentSession::deliverLive(std::optional<std::string> sessionId) {
    return asio::co_spawn(
        strand_,
        [](std::shared_ptr<AgentSession> me, std::optional<std::string> id) -> asio::awaitable<bool> {
            co_await enter();
            co_return co_await me->deliverLiveHere(me, std::move(id));
        }(shared_from_this(), std::move(sessionId)),
        asio::use_awaitable);
}

// Offers waiting messages to a run in progress and returns true only if the conversation accepted
// them. The unnamed pointer is there to keep the session alive while this is suspended.
asio::awaitable<bool> AgentSession::deliverLiveHere(std::shared_ptr<AgentSession>,
                                                    std::optional<std::string> sessionId) {
    std::shared_ptr<Conversation> conv;
    if (sessionId) {
        conv = existingConversation(*sessionId);
    } else {
        // Without an id, the first running office conversation in creation order is chosen; others
        // running beside it are not tried.
        for (auto& c : allConversations())
            if (c->office() && c->isRunning()) {
                conv = c;
                break;
            }
    }
    if (!conv || !env_.composer) co_return false;
    auto runId = conv->currentRunId();
    if (!runId) co_return false;
    std::optional<Wake> wake;
    try {
        // The messages are taken under the current run's id before they are injected. The run may
        // end in between, which is why a refused injection has to be undone below.
        wake = co_await lane_.run([&] {
            return env_.db->write([&](Connection& c) {
                return env_.composer->composeChat(c, employeeId_, sessionId, *runId, env_.now());
            });
        });
    } catch (...) {
        report("session.deliverLive");
        co_return false;
    }
    if (!wake) co_return false;
    if (co_await conv->inject(wake->text)) co_return true;
    // Given back by message id, not by run id: giving back the whole run would also return the
    // messages it had started with.
    try {
        co_await lane_.run([&] { env_.db->write([&](Connection& c) { Q::undeliverMessages(c, wake->messageIds); }); });
    } catch (...) {
        report("session.deliverLive");
    }
    co_return false;
}

// ---- controls

asio::awaitable<void> AgentSession::setPlanMode(bool on, std::string sessionId) {
    auto self = shared_from_this();
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<AgentSession> me, bool on, std::string id) -> asio::awaitable<void> {
            co_await enter();
            // Only a record that says chat makes this false. A missing record or a failed read
            // leaves it true, and the value matters only if the conversation is created below.
            bool office = true;
            try {
                auto record = co_await me->lane_.run(
                    [&] { return me->env_.db->read([&](Connection& c) { return Q::agentSession(c, id); }); });
                office = !(record && record->scope == SessionScope::chat);
            } catch (...) {
                me->report("session.planMode");
            }
            co_await me->conversation(id, office)->setPlanMode(on);
        }(self, on, std::move(sessionId)),
        asio::use_awaitable);
}

asio::awaitable<void> AgentSession::interrupt(std::optional<std::string> sessionId) {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<AgentSession> me, std::optional<std::string> id) -> asio::awaitable<void> {
            co_await enter();
            // An id without a conversation is ignored; no id means all conversations, interrupted
            // one after another.
            if (id) {
                if (auto c = me->existingConversation(*id)) co_await c->interrupt();
                co_return;
            }
            for (auto& c : me->allConversations()) co_await c->interrupt();
        }(shared_from_this(), std::move(sessionId)),
        asio::use_awaitable);
}

asio::awaitable<void> AgentSession::expireWarm() {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<AgentSession> me) -> asio::awaitable<void> {
            co_await enter();
            for (auto& c : me->allConversations()) co_await c->expireWarm();
        }(shared_from_this()),
        asio::use_awaitable);
}

asio::awaitable<void> AgentSession::shutdownProcess() {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<AgentSession> me) -> asio::awaitable<void> {
            co_await enter();
            for (auto& c : me->allConversations()) co_await c->shutdownProcess();
        }(shared_from_this()),
        asio::use_awaitable);
}

asio::awaitable<void> AgentSession::stop() {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<AgentSession> me) -> asio::awaitable<void> {
            co_await enter();
            // Conversations stop first and the lane is drained last, since stopping can itself
            // queue rows.
            for (auto& c : me->allConversations()) co_await c->stop();
            // What the stopped turns wrote is committed before the stop is over.
            co_await me->lane_.drained();
        }(shared_from_this()),
        asio::use_awaitable);
}

asio::awaitable<void> AgentSession::resume() {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<AgentSession> me) -> asio::awaitable<void> {
            co_await enter();
            // The lock is held to the end of the coroutine, so no co_await may follow it here: the
            // strand would be suspended with the mutex taken.
            MutexLock lock(me->mutex_);
            me->consecutiveFailures_ = 0;
        }(shared_from_this()),
        asio::use_awaitable);
}

// ---- terminal takeover

asio::awaitable<std::optional<AgentSession::Takeover>> AgentSession::beginTakeover(
    std::optional<std::string> sessionId) {
    return asio::co_spawn(strand_, beginTakeoverHere(shared_from_this(), std::move(sessionId)),
                          asio::use_awaitable);
}

// Hands a conversation over to a terminal. The order matters: its run is interrupted and its
// process shut down before the launch is returned, so the two do not drive the same conversation
// together. Empty when tools are missing or the preparation gives nothing or fails.
asio::awaitable<std::optional<AgentSession::Takeover>> AgentSession::beginTakeoverHere(
    std::shared_ptr<AgentSession>, std::optional<std::string> sessionId) {
    co_await enter();
    auto tools = env_.currentToolPaths();
    if (!tools || !tools->divozo) co_return std::nullopt;
    std::optional<PreparedTakeover> prep;
    try {
        prep = co_await lane_.run([&] {
            return env_.db->write(
                [&](Connection& c) { return prepareTakeover(c, employeeId_, sessionId, env_.paths, env_.clock()); });
        });
    } catch (...) {
        report("session.takeover");
        co_return std::nullopt;
    }
    if (!prep) co_return std::nullopt;
    const SessionRecord& record = prep->record;

    if (auto conv = existingConversation(record.id)) {
        if (conv->isRunning()) co_await conv->interrupt();
        // Waits at most kTakeoverPolls times kTakeoverPoll for the run to end; once it has, the
        // remaining rounds pass without sleeping. If the run is still there afterwards, the
        // process is shut down anyway.
        for (int i = 0; i < kTakeoverPolls; ++i)
            if (conv->currentRunId()) co_await env_.scheduler().sleep(kTakeoverPoll);
        co_await conv->shutdownProcess();
    }

    std::string token = env_.tokens->issue(prep->employee.id, prep->company.id, record.id, record.projectId);
    // Stays null when no MCP port is known or writing fails; the takeover then goes on without a
    // configuration path.
    std::shared_ptr<McpConfigFile> file;
    if (auto port = env_.currentMcpPort()) {
        try {
            // Kept in a private file for the takeover's life: the token stays off the
            // command line.
            file = McpConfigFile::writeOffice(*port, token, env_.mcpConfigFolder);
        } catch (...) {
            report("session.takeover");
        }
    }
    std::optional<std::string> previousToken;
    uint64_t generation = 0;
    {
        MutexLock lock(mutex_);
        // Numbers the takeovers so that a late end of an older one can be told apart. If the first
        // got 1 and a second now gets 2, ending with 1 no longer clears the flag or the token.
        generation = ++takeoverGeneration_;
        takeover_ = true;
        takeoverSession_ = record.id;
        previousToken = takeoverToken_;
        takeoverToken_ = token;
        takeoverConfig_ = file;
    }
    // Revoked after the new token is in place and outside the lock. The previous takeover's token
    // would otherwise be dropped from takeoverToken_ while still valid.
    if (previousToken) env_.tokens->revoke(*previousToken);

    LaunchRequest r = takeoverRequest(prep->employee, record, *tools->divozo, *tools, prep->systemPrompt,
                                      prep->addDirs, file ? std::optional(file->path()) : std::nullopt,
                                      env_.currentSettings().settingSources);
    LaunchSpec spec = env_.provider->interactiveSpec(r);
    // A conversation that was never started cannot be resumed, so the flag is exchanged and the
    // argument after it, the id, stays. For example `--resume X` becomes `--session-id X`.
    if (!record.started)
        for (auto& a : spec.arguments)
            if (a == "--resume") a = "--session-id";
    co_return Takeover{record, spec, generation};
}

// Without a generation this ends whichever takeover is current.
asio::awaitable<void> AgentSession::endTakeover() { co_await endTakeoverHere(std::nullopt, std::nullopt); }

asio::awaitable<void> AgentSession::endTakeover(uint64_t generation, std::string sessionId) {
    co_await endTakeoverHere(generation, std::move(sessionId));
}

asio::awaitable<void> AgentSession::endTakeoverHere(std::optional<uint64_t> generation,
                                                    std::optional<std::string> staleSession) {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<AgentSession> me, std::optional<uint64_t> generation,
           std::optional<std::string> staleSession) -> asio::awaitable<void> {
            co_await enter();
            std::optional<std::string> sessionId;
            std::optional<std::string> token;
            {
                MutexLock lock(me->mutex_);
                // With generation 2 current, a call with 2 or with none clears the takeover, while
                // a call with 1 leaves it alone and only marks its own conversation as started.
                if (!generation || *generation == me->takeoverGeneration_) {
                    me->takeover_ = false;
                    // Moving from an optional leaves it holding an emptied value, so the reset is
                    // needed for it to count as absent; a second end then finds no session and no
                    // token.
                    sessionId = std::move(me->takeoverSession_);
                    me->takeoverSession_.reset();
                    token = std::move(me->takeoverToken_);
                    me->takeoverToken_.reset();
                    me->takeoverConfig_.reset();
                } else {
                    // A newer takeover holds the flag and the token; the older one's
                    // conversation was still driven by hand.
                    sessionId = std::move(staleSession);
                }
            }
            if (token) me->env_.tokens->revoke(*token);
            if (!sessionId) co_return;
            try {
                // Marked as started so that the next takeover of this conversation keeps
                // `--resume`. A failure is only reported, and the takeover is over regardless.
                co_await me->lane_.run(
                    [&] { me->env_.db->write([&](Connection& c) { Q::markSessionStarted(c, *sessionId); }); });
            } catch (...) {
                me->report("session.takeover");
            }
        }(shared_from_this(), generation, std::move(staleSession)),
        asio::use_awaitable);
}

// Withdraws the token and lets go of the configuration file as soon as the terminal's process is
// gone, without waiting for the strand. takeover_ and takeoverSession_ stay set, so turns remain
// held back until endTakeover. An exit from an older generation is ignored, as the token now
// belongs to a newer takeover.
void AgentSession::takeoverProcessExited(uint64_t generation) {
    std::optional<std::string> token;
    {
        MutexLock lock(mutex_);
        if (generation != takeoverGeneration_) return;
        token = std::move(takeoverToken_);
        takeoverToken_.reset();
        takeoverConfig_.reset();
    }
    if (token) env_.tokens->revoke(*token);
}

// The same for a caller without a generation: it withdraws the current takeover's token, whichever
// that is. Calling it again finds the token empty and revokes nothing.
void AgentSession::takeoverProcessExited() {
    std::optional<std::string> token;
    {
        MutexLock lock(mutex_);
        token = std::move(takeoverToken_);
        takeoverToken_.reset();
        takeoverConfig_.reset();
    }
    if (token) env_.tokens->revoke(*token);
}

} // namespace didid

/*
 * Drives one conversation with an agent process: it starts or reuses the process, writes the
 * user's text to it, turns the events it sends back into rows and live-feed messages, and closes
 * the run. Public operations move onto strand_, which owns the working state; other threads read
 * the copy that publish() makes. A step collects its database writes and follow-up actions in
 * writes_, and commit() hands them to the lane in order. run() opens a run, waits until its rows
 * are in, writes the text and then awaits a OneShot, which finish() answers from an action behind
 * the run's last rows. Process callbacks carry the generation they were made for, so those of a
 * replaced process are ignored.
 */
#include "agent/session/Conversation.h"

#include "agent/session/CommitBatcher.h"

#include "core/text/TextUtil.h"
#include "agent/session/TranscriptText.h"
#include "core/ids/IDGen.h"
#include "core/process/UserScopes.h"
#include "core/query/EngineQueries.h"
#include "core/query/Q.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <ctime>
#include <utility>

namespace didid {

namespace {

constexpr const char* kConversationWhere = "session.conversation";

// Yields to the strand once: work entering the conversation never runs inside the step
// that asked for it (say, from a live-feed subscriber called during a commit).
asio::awaitable<void> enterStrand() { co_await asio::post(asio::use_awaitable); }

// The reset time is given in local time and left out when unknown: a status of "rejected" with a
// reset at 14:05 reads "Rate limited (rejected) until 14:05.", and without one "Rate limited
// (rejected)."
std::string rateLimitNotice(const AgentEvent::RateLimit& rl) {
    std::string notice = "Rate limited (" + rl.status + ")";
    if (rl.resetsAt) {
        std::time_t t = std::chrono::system_clock::to_time_t(
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(*rl.resetsAt));
        std::tm local{};
        localtime_r(&t, &local);
        char buf[16];
        std::strftime(buf, sizeof buf, "%H:%M", &local);
        notice += std::string(" until ") + buf;
    }
    return notice + ".";
}

// A sub-agent event completed from what its earlier events said.
SubagentEvent merged(const SubagentEvent& ev, const std::map<std::string, SubagentEvent>& running) {
    // A first event has nothing stored and passes through as it is.
    SubagentEvent out = ev;
    if (auto it = running.find(ev.taskId); it != running.end()) {
        const auto& stored = it->second;
        if (out.description.empty()) out.description = stored.description;
        if (!out.agentType) out.agentType = stored.agentType;
        if (!out.kind) out.kind = stored.kind;
        if (!out.toolUseId) out.toolUseId = stored.toolUseId;
        // The fields above are filled only where the event lacks them; this one is taken from the
        // stored event whatever the new one says.
        out.background = stored.background;
    }
    return out;
}

} // namespace

std::shared_ptr<Conversation> Conversation::make(std::string sessionId, std::string employeeId, bool office,
                                                 SessionEnvironment env, DatabaseLane lane,
                                                 std::function<void(RunNote)> notes) {
    // Read before env is moved into the constructor below; afterwards env must not be relied on.
    auto* runtime = env.runtime;
    auto conversation = std::shared_ptr<Conversation>(new Conversation(
        std::move(sessionId), std::move(employeeId), office, std::move(env), std::move(lane), std::move(notes)));
    // A run's caller still waiting when the runtime stops holds this conversation, which
    // holds its wait: let the wait go once no thread is left to end the run.
    runtime->onShutdown([weak = std::weak_ptr<Conversation>(conversation)] {
        if (auto self = weak.lock()) self->abandonCaller();
    });
    return conversation;
}

void Conversation::abandonCaller() {
    // Abandoning an answer already given changes nothing.
    for (auto* waiter : {&waiter_, &answering_}) {
        // A caller sits in waiter_ while its run is open, and in answering_ from finish() on, when
        // its answer may still be queued behind the rows.
        if (!*waiter) continue;
        // Taken out of the member first, because abandon() destroys the waiting coroutine and the
        // slot should be empty by then.
        auto w = std::move(**waiter);
        waiter->reset();
        w.abandon();
    }
}

// Members are initialised in the order of their declaration, so env_ and the two ids have to be
// declared before strand_, recorder_ and lastEvent_, which are built from them.
Conversation::Conversation(std::string sessionId, std::string employeeId, bool office, SessionEnvironment env,
                           DatabaseLane lane, std::function<void(RunNote)> notes)
    : sessionId_(std::move(sessionId)), employeeId_(std::move(employeeId)), office_(office), env_(std::move(env)),
      strand_(env_.runtime->makeStrand()), lane_(std::move(lane)), notes_(std::move(notes)),
      recorder_(sessionId_, employeeId_, env_.clock()), lastEvent_(env_.now()) {}

Conversation::~Conversation() {
    if (warmTimer_) warmTimer_->cancel();
    if (settleTimer_) settleTimer_->cancel();
}

std::optional<std::string> Conversation::statusLine(const std::string& tool, const std::string& input) {
    // The qualification picks the free function; a bare statusLine would call this method again
    // without end.
    return didid::statusLine(tool, input);
}

// ---- views

bool Conversation::isRunning() const {
    // view_ holds what the last publish() saw. The getters copy from it under the mutex and leave
    // the strand's own state alone.
    MutexLock lock(viewMutex_);
    return view_.runId.has_value();
}

std::optional<std::string> Conversation::currentRunId() const {
    MutexLock lock(viewMutex_);
    return view_.runId;
}

bool Conversation::isWarm() const {
    MutexLock lock(viewMutex_);
    return view_.warm;
}

std::vector<SubagentEvent> Conversation::liveSubagents() const {
    MutexLock lock(viewMutex_);
    return view_.subagents;
}

bool Conversation::planMode() const {
    MutexLock lock(viewMutex_);
    return view_.planMode;
}

Timestamp Conversation::lastActive() const {
    MutexLock lock(viewMutex_);
    return view_.lastActive;
}

std::vector<std::string> Conversation::slashCommands() const {
    MutexLock lock(viewMutex_);
    return view_.slashCommands;
}

std::optional<int> Conversation::processId() const {
    MutexLock lock(viewMutex_);
    return view_.pid;
}

std::string Conversation::stderrTail() const {
    MutexLock lock(viewMutex_);
    return view_.stderrTail;
}

bool Conversation::hasProcessToken() const {
    MutexLock lock(viewMutex_);
    return view_.hasToken;
}

void Conversation::publish() {
    // Built without the lock, since this runs on the strand that owns the sources; the mutex is
    // held just for the swap at the end.
    View v;
    if (recorder_.isOpen()) v.runId = recorder_.run()->id;
    // An idle process counts as warm; one with an open run does not.
    v.warm = processAlive() && !recorder_.isOpen();
    for (auto& [id, e] : tool_.running) v.subagents.push_back(e);
    v.planMode = tool_.planMode;
    v.lastActive = lastActive_;
    v.slashCommands = tool_.slashCommands;
    if (process_ && !process_->closing()) v.pid = process_->pid();
    // Once the process object is gone, the tail that processEnded() saved is shown instead.
    v.stderrTail = process_ ? process_->stderrTail() : stderrTail_;
    v.hasToken = process_ != nullptr;
    MutexLock lock(viewMutex_);
    view_ = std::move(v);
}

// Ends a step by handing writes_ on. With `gathered` and a batcher the batch joins the shared
// tick, directly if the lane can be held now, otherwise through the lane; without them it is
// posted to the lane as its own commit. Callers that go on to await lane_.drained() use the second
// way, so that their rows don't wait for a tick.
void Conversation::commit(bool gathered) {
    flushPartial();
    // The views first: whatever runs after the commit (an observer, a live-feed
    // subscriber, a resumed caller) sees at least the state the rows describe.
    publish();
    // A caller waits for the end of its run: the rows go in now, not at the tick.
    bool now = std::exchange(callerAnswered_, false);
    if (writes_.empty()) return;
    gathered = gathered && env_.batcher;
    // A step with nothing to store (streamed text for the live feed) joins the tick only
    // when rows of the lane wait for it: handed on as plain work it would wait for them,
    // and the rows gathered after it for it, one batch a tick. With nothing waiting it
    // goes on at once.
    if (gathered && !writes_.hasWrites() && (env_.benchStreamedTextAsPlainWork || !lane_.busy())) gathered = false;
    if (gathered && lane_.holdNow()) {
        // Nothing of the lane is left to run before these rows: they join the tick from here.
        env_.batcher->addHeld(std::exchange(writes_, TurnWrites{}), lane_, employeeId_, kConversationWhere, now);
        return;
    }
    if (gathered) {
        lane_.postGathered([self = shared_from_this(), batch = std::exchange(writes_, TurnWrites{}), now]() mutable {
            self->env_.batcher->add(std::move(batch), self->lane_, self->employeeId_, kConversationWhere, now);
        });
        return;
    }
    // The exchange leaves writes_ empty for the next step, while the posted work owns this batch
    // and keeps the conversation alive until it has run.
    lane_.post([self = shared_from_this(), batch = std::exchange(writes_, TurnWrites{})]() mutable {
        batch.commit(self->env_, self->employeeId_, kConversationWhere);
    });
}

// ---- turns

asio::awaitable<std::optional<RunSummary>> Conversation::run(std::string text, std::string runId,
                                                             RunTrigger trigger, bool humanChat,
                                                             LaunchContext launch) {
    // The shared pointer passed as an argument lives in the coroutine's frame, so the conversation
    // outlasts each suspension even if its owner lets it go.
    return asio::co_spawn(strand_,
                          runHere(shared_from_this(), std::move(text), std::move(runId), trigger, humanChat,
                                  std::move(launch)),
                          asio::use_awaitable);
}

asio::awaitable<std::optional<RunSummary>> Conversation::runHere(std::shared_ptr<Conversation>, std::string text,
                                                                 std::string runId, RunTrigger trigger,
                                                                 bool humanChat, LaunchContext launch) {
    co_await enterStrand();
    // One run at a time. launching_ covers the waits below, during which no run is open yet but a
    // second caller must still be refused. An empty result means the text was not taken.
    if (recorder_.isOpen() || launching_) co_return std::nullopt;
    RunEventKind opener = humanChat ? RunEventKind::humanMessage : RunEventKind::wake;
    // A living process is reused only if it was started with an equal configuration; otherwise it
    // is shut down and replaced.
    bool reuse = processAlive() && process_->config() == launch.config();
    if (!reuse) {
        // Set before the first wait of the launch, so that a run() arriving during it sees the
        // launch.
        launching_ = true;
        co_await shutdownHere(shared_from_this());
        // Whether the agent gets a scope of its own is known before it starts (asked once).
        co_await UserScopes::of(*env_.runtime).probe(*env_.runtime, launch.tools.environment());
        launching_ = false;
        // Output of the old process may have opened a run while it was ending.
        if (recorder_.isOpen()) co_return std::nullopt;
        // Kept in a variable because a coroutine can't co_await inside a catch block, and the
        // failure path has to wait for the lane.
        std::optional<std::string> failure;
        try {
            spawn(launch);
        } catch (const std::exception& e) {
            failure = std::string("Couldn't start Divozo Code: ") + e.what();
        }
        if (failure) {
            // A failed launch still leaves a run under the caller's id, with its opening event and
            // the reason, and the caller gets a summary instead of waiting for an end that won't
            // come.
            Run run = Run::make(companyId_, employeeId_, sessionId_, trigger, text, env_.clock());
            run.id = runId;
            if (!env_.instanceId.empty()) run.instanceId = env_.instanceId;
            recorder_.recordFailedLaunch(std::move(run), opener, *failure, writes_);
            commit();
            co_await lane_.drained();
            co_return RunSummary{runId, failure, false, office_, false};
        }
    }
    // The process is in use again, so the expiry armed when its last run ended no longer applies.
    if (warmTimer_) {
        warmTimer_->cancel();
        warmTimer_.reset();
    }
    begin(runId, trigger, opener, text, false);
    // Copies of a OneShot share one state, so finish() can answer this one through waiter_. It is
    // put in place before the waits below because the process may end during them; a value set
    // early is kept until wait() asks for it.
    OneShot<RunSummary> waiter;
    waiter_ = waiter;
    // The run's rows are committed before the agent can answer (or call an office tool).
    if (process_) process_->expectWrite();
    commit();
    co_await lane_.drained();
    // Checked again after the wait: if the process ended meanwhile, processEnded() has closed the
    // run and the answer is already on its way.
    if (process_)
        if (auto failure = process_->write(env_.provider->encodeUserMessage(text))) writeFailed(runId, *failure);
    co_return co_await waiter.wait();
}

void Conversation::writeFailed(const std::string& runId, const std::string& failure) {
    // Between the write and the report of its failure this run may have ended and another begun,
    // which must not be closed in its place.
    if (!recorder_.isOpen() || recorder_.run()->id != runId) return;
    // Makes finish() report the text as not delivered.
    textLost_ = true;
    finish(RunEnd::exited(-1, failure));
    commit();
}

asio::awaitable<bool> Conversation::inject(std::string text) {
    return asio::co_spawn(strand_, injectHere(shared_from_this(), std::move(text)), asio::use_awaitable);
}

asio::awaitable<bool> Conversation::injectHere(std::shared_ptr<Conversation>, std::string text) {
    co_await enterStrand();
    // Text can only join a turn that is running; on false nothing was recorded and the caller
    // still has the message to deliver.
    if (!recorder_.isOpen() || !processAlive()) co_return false;
    // Here the write comes before the row, the reverse of runHere(): the run is already on record,
    // and a message that could not be written must leave no event behind. write() returns a
    // failure text, or nothing when it went well.
    if (process_->write(env_.provider->encodeUserMessage(text))) co_return false;
    recorder_.record(RunEventKind::humanMessage, text, writes_);
    commit();
    co_await lane_.drained();
    co_return true;
}

// Opens a run in writes_ and leaves the commit to the caller. It serves both runHere() and
// ensureRun(); `autonomous` marks the second, which has no caller waiting.
void Conversation::begin(const std::string& runId, RunTrigger trigger, RunEventKind opener, const std::string& text,
                         bool autonomous) {
    Run run = Run::make(companyId_, employeeId_, sessionId_, trigger, text, env_.clock());
    run.id = runId;
    if (!env_.instanceId.empty()) run.instanceId = env_.instanceId;
    if (process_) {
        // The process's id is stored as its group id too.
        run.pid = process_->pid();
        run.pgid = process_->pid();
    }
    // Both flags belong to a single run; left over from the last one, they would mark this one as
    // interrupted or undelivered.
    interruptRequested_ = false;
    textLost_ = false;
    if (settleTimer_) settleTimer_->cancel();
    // Ties the process's token to this run until finish() unties it.
    if (process_) env_.tokens->setRun(process_->token(), runId);
    recorder_.begin(std::move(run), opener, writes_);
    // An action, not a direct send: subscribers hear of the turn after its rows were dealt with.
    writes_.then([live = env_.live, e = employeeId_, s = sessionId_] { live->send({LiveEvent::TurnStarted{e, s}}); });
    lastActive_ = env_.now();
    // A run that run() opened is known to its caller, so only one the agent began by itself is
    // announced.
    if (autonomous) writes_.then([notes = notes_] { notes({RunNote::Kind::started, std::nullopt}); });
}

void Conversation::ensureRun() {
    // Output that arrives with no run open gets a new run with an id of its own. Without a living
    // process none is opened, so callers can't assume a run afterwards.
    if (!recorder_.isOpen() && processAlive())
        begin(IDGen::make(env_.now()), RunTrigger::followup, RunEventKind::system,
              "Picked up again after background work finished.", true);
}

void Conversation::finish(const RunEnd& end) {
    // The first end counts. When a result has already closed the run, the process exit that
    // follows finds nothing to do here.
    if (!recorder_.isOpen()) return;
    // The text streamed before the end reaches the feed before the turn's end.
    flushPartial();
    if (settleTimer_) {
        settleTimer_->cancel();
        settleTimer_.reset();
    }
    std::optional<std::string> model;
    // Taken from processConfig_ because processEnded() drops process_ before it calls finish().
    if (processConfig_ && !processConfig_->model.empty()) model = processConfig_->model;
    // A status line held back by the spacing goes in with the run's last rows.
    writeStatusLine(true);
    auto summary = recorder_.finish(end, interruptRequested_ || env_.isQuitting(), office_, costBaseline_, model, writes_);
    summary->delivered = !textLost_;
    if (process_) env_.tokens->setRun(process_->token(), std::nullopt);
    writes_.then([live = env_.live, e = employeeId_, s = sessionId_] { live->send({LiveEvent::TurnEnded{e, s}}); });
    lastActive_ = env_.now();
    if (waiter_) {
        // Set from an action, so the caller resumes after the rows of its run were dealt with.
        writes_.then([w = *waiter_, s = *summary] { w.set(s); });
        // Tells the next commit() that someone is waiting, so a gathered batch is not left for the
        // tick.
        callerAnswered_ = true;
        // Kept so that abandonCaller() can still reach the caller if the runtime stops before the
        // action runs.
        answering_ = std::move(waiter_);
        // A moved-from optional still holds a value, and the next finish() would take it for a
        // waiting caller.
        waiter_.reset();
    } else {
        writes_.then([notes = notes_, s = *summary] { notes({RunNote::Kind::finished, s}); });
    }
    scheduleWarmExpiry();
}

// A working employee's status line changes with every tool call; each write changes the
// employee's row, which every page showing the office reads again.
void Conversation::writeStatusLine(bool now) {
    if (!statusPending_) return;
    // The line returned to what the row already says, as when A is written, B is held back and A
    // comes again: nothing needs writing.
    if (statusPending_ == statusWritten_) {
        statusPending_.reset();
        return;
    }
    auto since = env_.now() - statusWrittenAt_;
    // Within the interval the newest line just replaces the pending one, and a single timer writes
    // whatever is pending when it fires. If a third of kStatusLineEvery has passed, that timer is
    // armed for the other two thirds.
    if (!now && statusWritten_ && since < kStatusLineEvery) {
        if (statusTimer_) return;
        std::weak_ptr<Conversation> weak = weak_from_this();
        statusTimer_ = env_.scheduler().after(std::chrono::duration_cast<std::chrono::milliseconds>(kStatusLineEvery - since),
                                              strand_, [weak] {
                                                  auto self = weak.lock();
                                                  if (!self) return;
                                                  // Cleared first, so that the write below doesn't try
                                                  // to cancel the timer it runs from.
                                                  self->statusTimer_.reset();
                                                  // Forced, because rounding the delay down to
                                                  // milliseconds may fire it slightly early.
                                                  self->writeStatusLine(true);
                                                  // No event step surrounds a timer, so it has to
                                                  // commit for itself.
                                                  self->commit(true);
                                              });
        return;
    }
    if (statusTimer_) {
        statusTimer_->cancel();
        statusTimer_.reset();
    }
    writes_.write([e = employeeId_, line = *statusPending_](Connection& c) { Q::setStatusLine(c, e, line); });
    statusWritten_ = std::move(statusPending_);
    statusPending_.reset();
    statusWrittenAt_ = env_.now();
}

// ---- settle check

void Conversation::scheduleSettleCheck() {
    // Each result starts the delay afresh. The run id goes along so that a late check can't close
    // a later run.
    if (settleTimer_) settleTimer_->cancel();
    std::optional<std::string> runId;
    if (recorder_.isOpen()) runId = recorder_.run()->id;
    std::weak_ptr<Conversation> weak = weak_from_this();
    settleTimer_ = env_.scheduler().after(kSettleDelay, strand_, [weak, runId] {
        if (auto self = weak.lock()) self->settleIfQuiet(runId);
    });
}

void Conversation::settleIfQuiet(const std::optional<std::string>& runId) {
    // A running sub-agent keeps the run open, however quiet the process is.
    if (!recorder_.isOpen() || !runId || *runId != recorder_.run()->id || !tool_.running.empty()) return;
    // With recent output the check does nothing and arms no successor; the run then closes on an
    // idle state, a later result's check or the end of the process.
    if (env_.now() - lastEvent_ > kSettleQuiet) {
        finish(RunEnd::normal());
        commit();
    }
}

// ---- launch

void Conversation::spawn(const LaunchContext& launch) {
    // The conversation owns the process and the process holds these callbacks, so a strong pointer
    // here would keep both alive for good.
    std::weak_ptr<Conversation> weak = weak_from_this();
    // Stored only after start() has succeeded. From generation 3 the callbacks carry 4, and if
    // start() throws, the conversation stays at 3 with its members unchanged.
    uint64_t generation = processGeneration_ + 1;
    AgentProcess::Events events;
    events.decoded = [weak, generation](std::vector<DecodedEvent> evs) {
        if (auto self = weak.lock()) self->onDecoded(generation, std::move(evs));
    };
    events.ended = [weak, generation](std::vector<DecodedEvent> last, int status, std::string tail) {
        if (auto self = weak.lock()) self->processEnded(generation, last, status, tail);
    };
    // Input was lost after write() had accepted it; the open run ends as if the write itself had
    // failed.
    events.inputLost = [weak, generation](std::string failure) {
        auto self = weak.lock();
        if (!self || generation != self->processGeneration_ || !self->recorder_.isOpen()) return;
        self->writeFailed(self->recorder_.run()->id, failure);
    };
    events.restarted = [weak, generation](int pid) {
        auto self = weak.lock();
        if (!self || generation != self->processGeneration_ || !self->recorder_.isOpen()) return;
        // The open run is updated in memory as well as in its row, so that both name the new
        // process.
        self->recorder_.open().pid = pid;
        self->recorder_.open().pgid = pid;
        // On record before anything of the new process is handled: after a crash, recovery
        // stops the group the run names.
        self->writes_.write(
            [runId = self->recorder_.run()->id, pid](Connection& c) { Q::setRunProcess(c, runId, pid); });
        self->commit();
    };
    // May throw, which runHere() turns into a failed launch. The current plan mode goes along, so
    // a mode set while no process was running takes effect here.
    auto process = AgentProcess::start(env_, launch, tool_.planMode, strand_, lane_, std::move(events));
    process_ = std::move(process);
    processGeneration_ = generation;
    processConfig_ = launch.config();
    tool_.profileMode = profileMode(launch.employee.permissionProfile);
    // A session that was started before brings its stored cost total as the baseline; a new one
    // begins at 0.
    costBaseline_ = launch.session.started ? launch.session.cliCostTotal : 0;
    companyId_ = launch.company.id;
    // Unknown for a new process until it first reports a session state; until then a result ends
    // the run directly.
    tool_.stateAware = false;
    stderrTail_.clear();
    publish();
}

void Conversation::onDecoded(uint64_t generation, std::vector<DecodedEvent> events) {
    // A process that has been replaced may still have events queued, and they must not reach the
    // new one's run.
    if (generation != processGeneration_) return;
    // Texts move on into the rows and the live feed; nothing here keeps a copy.
    for (auto& e : events) handle(std::move(e.event));
    events.clear();
    // One commit for the whole group of events, gathered because nobody awaits these rows as such.
    commit(true);
}

void Conversation::processEnded(uint64_t generation, const std::vector<DecodedEvent>& last, int status,
                                const std::string& stderrTail) {
    if (generation != processGeneration_) return;
    // The last events come first: a result among them ends the run normally, and the exit below
    // then changes nothing.
    for (const auto& e : last) handle(e.event);
    stderrTail_ = stderrTail;
    // Before finish(), which would otherwise set the run on a token that is about to be revoked.
    forgetProcess();
    finish(RunEnd::exited(status, stderrTail));
    commit();
}

// Sub-agents go with their process. processGeneration_ stays as it is, so an exit reported after
// shutdownHere() has called this is still accepted and closes a run left open.
void Conversation::forgetProcess() {
    if (process_) env_.tokens->revoke(process_->token());
    process_.reset();
    tool_.running.clear();
}

// ---- events

// Streamed text of one step goes to the live feed as one event: consecutive pieces are
// joined, and anything else the step does first hands on the text gathered before it.
void Conversation::flushPartial() {
    if (!partial_) return;
    std::string text = std::move(*partial_);
    partial_.reset();
    // Of an overlong text the end is kept, which is the part being written now.
    if (text.size() > kLiveTextLimit) text = suffixCharacters(text, kLiveTextLimit);
    writes_.then([live = env_.live, e = employeeId_, s = sessionId_, text = std::move(text)]() mutable {
        live->send({LiveEvent::PartialText{std::move(e), std::move(s), std::move(text)}});
    });
}

void Conversation::handle(AgentEvent event) {
    // Any event counts as activity for the settle check, streamed text included.
    lastEvent_ = env_.now();
    using E = AgentEvent;
    // Streamed pieces are joined without a flush. They are trimmed only past 16 times
    // kLiveTextLimit bytes, so a long stream is cut now and then instead of at each piece.
    if (auto* p = std::get_if<E::PartialText>(&event.value)) {
        if (!partial_) partial_ = std::move(p->text);
        else *partial_ += p->text;
        // Only the end goes on (flushPartial): a step streaming megabytes holds no more.
        if (partial_->size() > 16 * kLiveTextLimit) *partial_ = suffixCharacters(*partial_, kLiveTextLimit);
        return;
    }
    flushPartial();
    if (event.as<E::SessionInit>()) {
        // The agent tool holds the conversation now: the next launch resumes it.
        writes_.write([id = sessionId_](Connection& c) { Q::markSessionStarted(c, id); });
    } else if (auto* t = std::get_if<E::Text>(&event.value)) {
        ensureRun();
        // Text within the limit, measured in bytes, is moved and not copied; longer text is
        // shortened.
        std::string text = t->text.size() <= size_t(kAssistantTextLimit) ? std::move(t->text)
                                                                         : boundedToolResult(t->text, kAssistantTextLimit);
        recorder_.record(RunEventKind::assistantText, std::move(text), writes_, std::nullopt, std::nullopt,
                         t->parentToolUseId);
    } else if (auto* th = event.as<E::Thinking>()) {
        ensureRun();
        recorder_.record(RunEventKind::thinking, prefixCharacters(th->text, 8000), writes_);
    } else if (auto* u = event.as<E::ToolUse>()) {
        ensureRun();
        // ensureRun() opens nothing once the process is gone, and open() below needs a run.
        if (!recorder_.isOpen()) return;
        recorder_.open().countToolCall(u->name);
        recorder_.record(RunEventKind::toolUse, u->inputJSON, writes_, u->name, u->id, u->parentToolUseId);
        // Calls made inside a sub-agent have a parent; they are recorded but appear neither in the
        // live activity nor in the status line.
        if (!u->parentToolUseId) {
            writes_.then([live = env_.live, e = employeeId_, s = sessionId_, name = u->name, input = u->inputJSON] {
                live->send({LiveEvent::ToolActivity{e, s, name, input}});
            });
            if (office_)
                if (auto phrase = statusLine(u->name, u->inputJSON)) {
                    // Only noted here; writeStatusLine() decides whether it is written now or
                    // after the interval.
                    statusPending_ = prefixCharacters(*phrase, 90);
                    writeStatusLine(false);
                }
        }
    } else if (auto* r = event.as<E::ToolResult>()) {
        // A result with no open run is dropped: unlike a tool call, it doesn't begin one.
        if (!recorder_.isOpen()) return;
        recorder_.record(RunEventKind::toolResult,
                         boundedToolResult(r->content, env_.currentSettings().maxToolResultChars), writes_,
                         std::nullopt, r->toolUseId, std::nullopt, r->isError);
    } else if (auto* res = event.as<E::Result>()) {
        ensureRun();
        recorder_.agg().add(res->result, costBaseline_);
        // A process that reports its state may go on after a result, so its idle report ends the
        // run and the settle check is the fallback. For one that doesn't, the result is the end.
        if (tool_.stateAware) scheduleSettleCheck();
        else finish(RunEnd::normal());
    } else if (auto* rl = event.as<E::RateLimit>()) {
        // "allowed" means no limit was hit, and a notice alone is no reason to open a run.
        if (rl->status == "allowed" || !recorder_.isOpen()) return;
        recorder_.record(RunEventKind::system, rateLimitNotice(*rl), writes_);
    } else if (auto* us = event.as<E::Usage>()) {
        int64_t n = us->usage.contextTokens();
        // A count of 0 is skipped, so the last real one stays in the row.
        if (n >= 1) writes_.write([id = sessionId_, n](Connection& c) { Q::setLastContextTokens(c, id, n); });
    } else if (auto* f = event.as<E::FastMode>()) {
        writes_.then([live = env_.live, e = employeeId_, on = f->state == "on", reason = f->blockedReason] {
            live->send({LiveEvent::FastMode{e, on, reason}});
        });
    } else if (auto* cm = event.as<E::Commands>()) {
        tool_.slashCommands = cm->names;
        writes_.then([live = env_.live, e = employeeId_, names = cm->names] {
            live->send({LiveEvent::Commands{e, names}});
        });
    } else if (auto* pm = event.as<E::PermissionMode>()) {
        // Only leaving plan mode is acted on here; entering it goes through setPlanMode().
        if (pm->mode != "plan" && tool_.planMode) {
            tool_.planMode = false;
            writes_.then([live = env_.live, e = employeeId_, s = sessionId_] {
                live->send({LiveEvent::PlanMode{e, s, false}});
            });
            // The process may have left plan mode for some other mode than the profile's, and is
            // then sent back to the profile's. A report of the profile's own mode needs no answer.
            if (pm->mode != tool_.profileMode) sendPermissionMode(tool_.profileMode);
        }
    } else if (auto* ss = event.as<E::SessionState>()) {
        // Holds for the rest of this process's life, and changes how its results are handled.
        tool_.stateAware = true;
        if (ss->state == "idle") finish(RunEnd::normal());
        else ensureRun();
    } else if (auto* sa = event.as<E::Subagent>()) {
        ensureRun();
        // Completed before it is stored, so each later event of the task finds the full
        // description even if several in between were sparse.
        SubagentEvent m = merged(sa->event, tool_.running);
        if (sa->event.phase == SubagentEvent::Phase::finished) tool_.running.erase(m.taskId);
        else tool_.running[m.taskId] = m;
        recorder_.record(RunEventKind::subagent, m.json(), writes_, std::nullopt, m.toolUseId);
        writes_.then([live = env_.live, e = employeeId_, s = sessionId_, m] {
            live->send({LiveEvent::Subagent{e, s, m}});
        });
    }
}

// ---- control

void Conversation::sendPermissionMode(const std::string& mode) {
    if (!process_) return;
    // A failure is reported and nothing more; tool_.planMode keeps the value its caller set.
    if (auto failure = process_->write(env_.provider->encodeSetPermissionMode(mode, "mode-" + IDGen::make(env_.now()))))
        env_.report("session.planMode", employeeId_, *failure);
}

asio::awaitable<void> Conversation::setPlanMode(bool on) {
    // Handed to the lambda as a parameter, not a capture: parameters live in the coroutine's
    // frame, while captures would go with the lambda object.
    auto self = shared_from_this();
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<Conversation> me, bool on) -> asio::awaitable<void> {
            co_await enterStrand();
            // Setting the mode it already has sends nothing to the process or the live feed.
            if (me->tool_.planMode == on) co_return;
            me->tool_.planMode = on;
            me->writes_.then([live = me->env_.live, e = me->employeeId_, s = me->sessionId_, on] {
                live->send({LiveEvent::PlanMode{e, s, on}});
            });
            // Without a living process only the flag changes, and the next spawn() passes it on.
            // Turning it off returns to the profile's mode.
            if (me->processAlive()) me->sendPermissionMode(on ? "plan" : me->tool_.profileMode);
            me->commit();
            co_await me->lane_.drained();
        }(self, on),
        asio::use_awaitable);
}

asio::awaitable<void> Conversation::interrupt() {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<Conversation> me) -> asio::awaitable<void> {
            co_await enterStrand();
            // With no run there is nothing to interrupt, and an idle process is left as it is.
            if (!me->process_ || !me->recorder_.isOpen()) co_return;
            // Set before the write, so that the run counts as interrupted however it ends.
            me->interruptRequested_ = true;
            // A failed write is told; the stuck check still stops a process that took nothing.
            if (auto failure = me->process_->write(me->env_.provider->encodeInterrupt("int-" + IDGen::make(me->env_.now()))))
                me->env_.report("session.interrupt", me->employeeId_, *failure);
            std::weak_ptr<Conversation> weak = me;
            // The generation and the run id are taken now, so the check can tell whether the same
            // run is still open when it fires.
            me->env_.scheduler().after(kStuckCheck, me->strand_,
                                       [weak, generation = me->processGeneration_, runId = me->recorder_.run()->id] {
                                           if (auto self = weak.lock()) self->forceStopIfStuck(generation, runId);
                                       });
        }(shared_from_this()),
        asio::use_awaitable);
}

// Only the run that was interrupted is stopped: a turn started since is left alone.
void Conversation::forceStopIfStuck(uint64_t generation, const std::string& runId) {
    if (generation != processGeneration_ || !recorder_.isOpen() || recorder_.run()->id != runId || !process_) return;
    // Terminating takes a while and this is a timer callback, so it runs as its own coroutine. The
    // run is closed by processEnded(), not here.
    env_.runtime->spawn(strand_, terminateHere(shared_from_this(), process_), kConversationWhere);
}

asio::awaitable<void> Conversation::terminateHere(std::shared_ptr<Conversation>,
                                                  std::shared_ptr<AgentProcess> process) {
    // Works on the process it was given and keeps it alive, even if process_ changes during the
    // wait.
    co_await process->terminate(kTerminateGrace);
}

void Conversation::scheduleWarmExpiry() {
    if (warmTimer_) warmTimer_->cancel();
    // A negative setting counts as 0: with -5 the process expires as soon as the timer gets to
    // run.
    int64_t ttl = std::max<int64_t>(env_.currentSettings().warmTTLSeconds, 0);
    std::weak_ptr<Conversation> weak = weak_from_this();
    warmTimer_ = env_.scheduler().after(std::chrono::seconds(ttl), strand_, [weak] {
        if (auto self = weak.lock()) self->beginWarmExpiry();
    });
}

// Runs on the strand when the warm timer fires: the process is marked closing at once, so
// a turn arriving while it ends starts a new one instead of taking it.
void Conversation::beginWarmExpiry() {
    // A turn may have begun, or the process ended, between arming the timer and this call.
    if (recorder_.isOpen() || !process_) return;
    process_->markClosing();
    publish();
    env_.runtime->spawn(strand_, shutdownHere(shared_from_this()), kConversationWhere);
}

asio::awaitable<void> Conversation::expireWarm() {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<Conversation> me) -> asio::awaitable<void> {
            co_await enterStrand();
            // A conversation with a running turn is skipped; shutdownProcess() below makes no such
            // exception.
            if (me->recorder_.isOpen()) co_return;
            co_await me->shutdownHere(me);
        }(shared_from_this()),
        asio::use_awaitable);
}

asio::awaitable<void> Conversation::shutdownProcess() {
    co_await asio::co_spawn(
        strand_,
        [](std::shared_ptr<Conversation> me) -> asio::awaitable<void> {
            co_await enterStrand();
            co_await me->shutdownHere(me);
        }(shared_from_this()),
        asio::use_awaitable);
}

asio::awaitable<void> Conversation::shutdownHere(std::shared_ptr<Conversation>) {
    if (warmTimer_) {
        warmTimer_->cancel();
        warmTimer_.reset();
    }
    // A copy, because process_ may be cleared or replaced during the waits below.
    auto p = process_;
    if (!p) co_return;
    // Marked and published before anything is waited for, so the views stop showing the process at
    // once.
    p->markClosing();
    publish();
    p->closeStdin();
    // Closing its input lets the process leave by itself within kStdinExitWait; only if it stays
    // is it terminated.
    if (!co_await p->waitForExit(env_.scheduler(), kStdinExitWait)) co_await p->terminate(kTerminateGrace);
    // Its end may have been handled meanwhile, or a new process started.
    if (process_ == p) {
        forgetProcess();
        publish();
    }
}

asio::awaitable<void> Conversation::stop() {
    co_await asio::co_spawn(strand_, stopHere(shared_from_this()), asio::use_awaitable);
}

asio::awaitable<void> Conversation::stopHere(std::shared_ptr<Conversation> self) {
    co_await enterStrand();
    // With no turn running, the gentle shutdown will do; a running one is terminated without
    // waiting for it to leave by itself.
    if (!recorder_.isOpen()) {
        co_await shutdownHere(self);
        co_return;
    }
    // The exit that follows is then recorded as an interruption.
    interruptRequested_ = true;
    // Returns once the process's end has closed the run; its rows are committed before the
    // stop is over.
    if (auto p = process_) co_await p->terminate(kTerminateGrace);
    co_await lane_.drained();
}

} // namespace didid

/*
 * Turns one phone's connection into replies and pushes. knows() looks the phone's key up and so
 * decides whether device_ is set; until it is, handle() answers only pairing and ping. subscribe()
 * then records what the phone was told (snapshot, workspaces, employees) and starts streams and
 * polls that compare new values with that record and push the differences. Each stream or poll
 * registers a stop function in tasks_, and holds the peer only weakly. Rights can go while a
 * coroutine is suspended, so code that resumes checks device_ or a stop flag again before it acts
 * on what it read.
 */
#include "companion/CompanionPeer.h"

#include "companion/CompanionServer.h"
#include "companion/PushStream.h"
#include "link/LinkRecords.h"

namespace didid {

// What a transcript watch goes on from; read and written on the session's strand.
struct CompanionPeer::TranscriptWatch {
    std::string employee;
    std::optional<std::string> session;
    std::optional<std::string> project;
    // Id of the last event the phone was given; the next read goes on after it. It starts at the
    // cursor of the page sent in reply.
    int64_t cursor = 0;
    // The queued messages the phone last got, so that a change in the queue alone still causes a
    // push.
    std::vector<LinkQueuedMessage> queued;
    // Shared with the stop function in tasks_, which can therefore end a step that is already
    // running.
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
};

CompanionPeer::CompanionPeer(std::string id, Runtime& runtime, std::weak_ptr<CompanionServer> server,
                             CompanionStore& store, std::shared_ptr<CompanionBridge> bridge,
                             std::shared_ptr<LiveTracker> tracker, LinkServerInfo info)
    : id_(std::move(id)), runtime_(runtime), server_(std::move(server)), store_(store), bridge_(std::move(bridge)),
      tracker_(std::move(tracker)), info_(std::move(info)), connectedAt_(runtime.clock().now()) {}

// Streams and polls hold weak references, so the peer can go away while they still run; calling
// the stop functions is what makes them end.
CompanionPeer::~CompanionPeer() {
    stopLive();
    for (auto& [_, stop] : tasks_) stop();
}

// A key without a record is not refused here: the session goes on, the server is told that an
// unpaired phone arrived, and handle() limits what that phone may ask.
bool CompanionPeer::knows(const Bytes& staticKey) {
    device_ = store_.device(staticKey);
    paired_ = device_.has_value();
    if (!paired_)
        if (auto server = server_.lock()) server->unpairedArrived(id_);
    // Set after paired_, because awaitsPairing() may be read from another thread: a known phone
    // must not look as if it were waiting to pair.
    greeted_ = true;
    return paired_;
}

asio::awaitable<void> CompanionPeer::announce(LinkServerSession& session) {
    // Set before the first suspension, so that a further call handled meanwhile does not announce
    // the phone twice.
    announced_ = true;
    startNotifications();
    auto server = server_.lock();
    if (!server) co_return;
    // Copied, since device_ may be reset while the offloaded work still uses the record.
    PairedDevice device = *device_;
    auto address = session.remoteHost();
    std::string id = id_;
    // Stamps the phone in companion.json: a disk write, off the I/O threads.
    co_await runtime_.offload([server, id, device, address] { server->peerConnected(id, device, address); });
}

asio::awaitable<LinkReply> CompanionPeer::handle(LinkServerSession& session, LinkCall call) {
    // Keeps the peer alive across the awaits below, even if the session lets go of it.
    auto self = shared_from_this();
    if (device_ && !announced_) co_await announce(session);

    if (auto* p = std::get_if<LinkCall::pair>(&call.value)) co_return co_await pair(session, p->value);
    if (std::holds_alternative<LinkCall::ping>(call.value))
        co_return LinkReply{LinkReply::pong{LinkDate::fromTimestamp(runtime_.clock().now())}};
    // Everything below needs a paired phone. A new call that must work before pairing belongs
    // above this line, any other below it.
    if (!device_) co_return LinkReply::fail(std::string(pairFirstText));

    if (std::holds_alternative<LinkCall::unpair>(call.value)) {
        auto server = server_.lock();
        // Taken before dropRights(), which resets device_. The rights go first, so nothing more is
        // pushed to the phone while the revocation runs on another thread.
        std::string deviceId = device_->id;
        dropRights(session);
        if (server) co_await runtime_.offload([server, deviceId] { server->revoke(deviceId, false); });
        co_return LinkReply{LinkReply::ok{}};
    }
    if (auto* s = std::get_if<LinkCall::subscribe>(&call.value)) co_return co_await subscribe(s->workspaceId);
    if (auto* t = std::get_if<LinkCall::transcript>(&call.value)) co_return co_await transcript(*t);
    if (std::holds_alternative<LinkCall::unwatchTranscript>(call.value)) {
        stopTask("transcript");
        co_return LinkReply{LinkReply::ok{}};
    }
    if (auto* w = std::get_if<LinkCall::watchBrowser>(&call.value)) {
        watchBrowser(w->employeeId);
        co_return LinkReply{LinkReply::ok{}};
    }
    // Calls not answered above go to the bridge with the workspace of the last subscribe, which is
    // empty if the phone has not subscribed yet.
    co_return co_await bridge_->handle(std::move(call), workspace_);
}

// Checks the request with the server off the strand and, on success, gives this session its
// rights. A phone that is already paired just gets the server info again, without using up an
// attempt.
asio::awaitable<LinkReply> CompanionPeer::pair(LinkServerSession& session, const LinkPairRequest& request) {
    if (device_) co_return LinkReply{LinkReply::paired{info_}};
    // Counts per connection and is not reset by success or by dropRights(). With a limit of 5,
    // attempts 1 to 5 reach the server and the 6th is refused here, so the phone has to reconnect.
    if (++pairAttempts_ > maxPairAttempts) co_return LinkReply::fail(std::string(tooManyAttemptsText));
    auto server = server_.lock();
    if (!server) throw LinkError::closed();
    Bytes key = session.clientKey();
    std::string deviceId = session.clientDeviceId();
    auto address = session.remoteHost();
    auto outcome = co_await runtime_.offload(
        [server, request, key, deviceId, address] { return server->pair(request, key, deviceId, address); });
    if (auto* refusal = std::get_if<PairingRefusal>(&outcome)) co_return LinkReply::fail(refusal->message);
    // Must be set before announce(), which dereferences device_.
    device_ = std::get<PairedDevice>(outcome);
    paired_ = true;
    session.markPaired();
    co_await announce(session);
    co_return LinkReply{LinkReply::paired{info_}};
}

asio::awaitable<LinkReply> CompanionPeer::subscribe(std::optional<std::string> workspaceId) {
    auto subscription = co_await bridge_->subscribe(std::move(workspaceId), info_);
    // The phone may have lost its rights while the office was read.
    if (!device_) co_return LinkReply::fail(std::string(pairFirstText));
    // These values are the baseline for the streams started below: a first stream value equal to
    // what `home` carries is recognised as known and not pushed again.
    workspace_ = subscription.workspace;
    lastSnapshot_ = subscription.home.snapshot;
    lastWorkspaces_ = subscription.home.workspaces;
    employees_.clear();
    if (lastSnapshot_)
        for (const auto& e : lastSnapshot_->employees) employees_.insert(e.id);
    // Needs employees_ filled from the new snapshot, as it limits the current activity to those
    // employees.
    if (tracker_) subscription.home.live = tracker_->current(employees_);
    observeSnapshot(workspace_);
    observeWorkspaces();
    startLive();
    observeBrowsers();
    co_return LinkReply{LinkReply::home{std::move(subscription.home)}};
}

// Clears what the phone was allowed to see as well as device_, so a later pairing on this
// connection starts from nothing. Resetting announced_ lets that pairing be announced again.
// pairAttempts_ and pushedNotifications_ stay, as they belong to the connection.
void CompanionPeer::dropRights(LinkServerSession& session) {
    device_.reset();
    announced_ = false;
    workspace_.reset();
    employees_.clear();
    lastSnapshot_.reset();
    lastWorkspaces_.reset();
    lastBrowsers_.reset();
    stopTasks();
    stopLive();
    paired_ = false;
    session.markUnpaired();
}

bool CompanionPeer::dropRightsOf(const std::string& deviceId, LinkServerSession& session) {
    // Compares ids, so a session that serves another device, or none, is left untouched.
    if (!device_ || device_->id != deviceId) return false;
    dropRights(session);
    return true;
}

// ---------------------------------------------------------------- tasks

void CompanionPeer::startTask(const std::string& key, std::function<void()> stop) {
    stopTask(key);
    tasks_[key] = std::move(stop);
}

void CompanionPeer::stopTask(const std::string& key) {
    auto it = tasks_.find(key);
    if (it == tasks_.end()) return;
    // Moved out and erased before the call, so that tasks_ is already consistent if the stop
    // function leads back here. stopTasks() empties the whole map first for the same reason.
    auto stop = std::move(it->second);
    tasks_.erase(it);
    if (stop) stop();
}

void CompanionPeer::stopTasks() {
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (auto& [_, stop] : tasks)
        if (stop) stop();
}

void CompanionPeer::send(LinkPush push) {
    auto session = session_.lock();
    // Without rights the push is dropped silently. This catches results that a poll or stream
    // delivers after dropRights().
    if (!session || !device_) return;
    session->push(std::move(push));
}

// ---------------------------------------------------------------- snapshot and workspaces

void CompanionPeer::observeSnapshot(const std::optional<std::string>& workspace) {
    stopTask("snapshot");
    // Without a workspace the old stream is stopped and none takes its place.
    if (!workspace) return;
    std::weak_ptr<CompanionPeer> weak = weak_from_this();
    auto stream = std::make_shared<PushStream<std::optional<LinkSnapshot>>>(
        strand_, runtime_.scheduler(), snapshotPause,
        [weak](std::optional<LinkSnapshot> value, std::function<void(bool)> done) {
            auto self = weak.lock();
            if (!self || !value) return done(false);
            // The next one waits until this one is written: however slow the phone, at most
            // one snapshot is on its way and the newest state waits in the stream.
            self->pushSnapshot(std::move(*value), [done] { done(true); });
        });
    stream->feedFrom(bridge_->watchSnapshot(*workspace, stream->sink()));
    startTask("snapshot", [stream] { stream->cancel(); });
}

void CompanionPeer::pushSnapshot(LinkSnapshot snapshot, std::function<void()> sent) {
    // Both cases still call `sent`, because the stream waits for it before handing over the next
    // value.
    if ((lastSnapshot_ && *lastSnapshot_ == snapshot) || !workspace_ || *workspace_ != snapshot.workspaceId)
        return sent(); // the same again, or a late value of a replaced stream
    // Replaced together with lastSnapshot_, so live events and browser polls follow employees who
    // joined or left.
    employees_.clear();
    for (const auto& e : snapshot.employees) employees_.insert(e.id);
    lastSnapshot_ = snapshot;
    auto session = session_.lock();
    if (!session || !device_) return sent();
    session->push(LinkPush{LinkPush::snapshot{std::move(snapshot)}}, std::move(sent));
}

void CompanionPeer::observeWorkspaces() {
    // The list does not depend on the chosen workspace, so a second subscribe keeps the running
    // stream.
    if (hasTask("workspaces")) return;
    std::weak_ptr<CompanionPeer> weak = weak_from_this();
    // Values collapse while one is handled, so the first one taken may already be newer
    // than the `home` reply: a list goes out whenever it differs from the one the phone
    // has, not by its position.
    auto stream = std::make_shared<PushStream<std::vector<LinkWorkspace>>>(
        strand_, runtime_.scheduler(), workspacesPause,
        [weak](std::vector<LinkWorkspace> list, std::function<void(bool)> done) {
            auto self = weak.lock();
            if (!self || self->lastWorkspaces_ == list) return done(false);
            self->lastWorkspaces_ = list;
            self->send(LinkPush{LinkPush::workspaces{std::move(list)}});
            done(true);
        });
    stream->feedFrom(bridge_->watchWorkspaces(stream->sink()));
    startTask("workspaces", [stream] { stream->cancel(); });
}

// ---------------------------------------------------------------- browsers

void CompanionPeer::observeBrowsers() {
    // Forgets the last list, so the first poll after a subscribe is pushed even if nothing
    // changed.
    lastBrowsers_.reset();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    startTask("browsers", [stop] { *stop = true; });
    runtime_.spawn(strand_, browserPoll(weak_from_this(), stop), "companion browsers");
}

// Polls the bridge until stopped. The strong reference lives only in the inner blocks and never
// across an await, so a sleeping poll does not keep a closed peer alive. The employees are copied
// anew each round to match the latest snapshot.
asio::awaitable<void> CompanionPeer::browserPoll(std::weak_ptr<CompanionPeer> weak, std::shared_ptr<std::atomic<bool>> stop) {
    for (;;) {
        std::shared_ptr<CompanionBridge> bridge;
        std::set<std::string> employees;
        Scheduler* scheduler = nullptr;
        {
            auto self = weak.lock();
            if (!self || *stop) co_return;
            bridge = self->bridge_;
            employees = self->employees_;
            scheduler = &self->runtime_.scheduler();
        }
        auto list = co_await bridge->browsers(std::move(employees));
        {
            auto self = weak.lock();
            // The peer may have gone or the poll been replaced during the read; a late list from
            // an old poll must not overwrite lastBrowsers_.
            if (!self || *stop) co_return;
            self->pushBrowsers(std::move(list));
        }
        co_await scheduler->sleep(browsersPoll);
    }
}

void CompanionPeer::pushBrowsers(std::vector<LinkBrowser> list) {
    // An unset lastBrowsers_ differs from an empty list, so a first result with no browsers is
    // still sent and tells the phone there are none.
    if (lastBrowsers_ && *lastBrowsers_ == list) return;
    lastBrowsers_ = list;
    send(LinkPush{LinkPush::browsers{std::move(list)}});
}

void CompanionPeer::watchBrowser(const std::optional<std::string>& employeeId) {
    stopTask("frames");
    // No employee means stop watching. An id outside the phone's current snapshot starts nothing
    // either, which keeps frames within the workspace it follows.
    if (!employeeId || !employees_.count(*employeeId)) return;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    startTask("frames", [stop] { *stop = true; });
    runtime_.spawn(strand_, framePoll(weak_from_this(), *employeeId, stop), "companion browser frames");
}

asio::awaitable<void> CompanionPeer::framePoll(std::weak_ptr<CompanionPeer> weak, std::string employeeId,
                                               std::shared_ptr<std::atomic<bool>> stop) {
    std::optional<Bytes> last;
    for (;;) {
        std::shared_ptr<CompanionBridge> bridge;
        Scheduler* scheduler = nullptr;
        {
            auto self = weak.lock();
            if (!self || *stop) co_return;
            bridge = self->bridge_;
            scheduler = &self->runtime_.scheduler();
        }
        auto jpeg = co_await bridge->browserFrame(employeeId);
        if (*stop) co_return;
        // Sends a frame only when its bytes differ from the last one. A round without a frame
        // leaves `last` alone, so the same picture coming back is not sent again.
        if (jpeg && jpeg != last) {
            if (auto self = weak.lock()) self->send(LinkPush{LinkPush::browserFrame{employeeId, *jpeg}});
            last = std::move(jpeg);
        }
        co_await scheduler->sleep(framesPoll);
    }
}

// ---------------------------------------------------------------- transcript

asio::awaitable<LinkReply> CompanionPeer::transcript(LinkCall::transcript call) {
    // The old watch ends before the page is read, so its pushes do not mix with the new
    // transcript.
    stopTask("transcript");
    auto page = co_await bridge_->transcript(call.employeeId, call.sessionId, call.projectId, call.limit);
    if (!device_) co_return LinkReply::fail(std::string(pairFirstText));

    auto watch = std::make_shared<TranscriptWatch>();
    watch->employee = call.employeeId;
    watch->session = call.sessionId;
    // Taken from the page and not from the call, so the watch follows the same project the page
    // was read from.
    watch->project = page.project;
    watch->cursor = page.cursor;
    watch->queued = page.transcript.queued;
    std::weak_ptr<CompanionPeer> weak = weak_from_this();
    auto* runtime = &runtime_;
    auto stream = std::make_shared<PushStream<CompanionBridge::TranscriptState>>(
        strand_, runtime_.scheduler(), std::chrono::milliseconds(0),
        [weak, watch, runtime](CompanionBridge::TranscriptState value, std::function<void(bool)> done) {
            auto self = weak.lock();
            if (!self || *watch->stopped) return;
            runtime->spawn(self->strand_, transcriptStep(weak, watch, std::move(value), std::move(done)),
                           "companion transcript");
        });
    stream->feedFrom(bridge_->watchTranscript(watch->employee, watch->session, watch->project, stream->sink()));
    // Two things need stopping: the flag ends a transcriptStep() that is suspended in a read, and
    // cancel() ends the stream that would start the next one.
    startTask("transcript", [stream, stopped = watch->stopped] {
        *stopped = true;
        stream->cancel();
    });
    co_return LinkReply{LinkReply::transcript{std::move(page.transcript)}};
}

// Handles one change of the transcript: reads events after the cursor and pushes them until a
// batch comes back short. `done` is called only after that, so the stream hands over no newer
// state while this step still reads and moves the cursor.
asio::awaitable<void> CompanionPeer::transcriptStep(std::weak_ptr<CompanionPeer> weak,
                                                    std::shared_ptr<TranscriptWatch> watch,
                                                    CompanionBridge::TranscriptState value,
                                                    std::function<void(bool)> done) {
    try {
        // Every waiting event goes out, batch after batch, not only the first batch.
        for (;;) {
            std::shared_ptr<CompanionBridge> bridge;
            {
                auto self = weak.lock();
                if (!self || *watch->stopped) co_return;
                bridge = self->bridge_;
            }
            auto events = co_await bridge->transcriptEvents(watch->employee, watch->session, watch->project,
                                                            watch->cursor);
            auto self = weak.lock();
            if (!self || *watch->stopped) co_return;
            // Nothing new was said, but the queue may have changed; then a delta with no events
            // carries the new queue.
            if (events.empty()) {
                if (value.queued != watch->queued) {
                    watch->queued = value.queued;
                    self->send(LinkPush{LinkPush::transcript{
                        LinkTranscriptDelta{watch->employee, watch->session, {}, value.queued}}});
                }
                break;
            }
            // With a batch of 500, a read of 500 events loops for more, while one of 320 is the
            // last. Computed here, as the loop below moves the events out.
            const bool full = events.size() >= transcriptBatch;
            if (events.back().id > 0) watch->cursor = events.back().id;
            // One push stays well within a frame; a large batch goes in several.
            std::vector<LinkRunEvent> part;
            size_t bytes = 0;
            // Each part carries the queue too, so the phone has the current one whichever part it
            // handled last. clear() makes the moved-from vector definitely empty before it is
            // filled again.
            auto flush = [&] {
                if (part.empty()) return;
                self->send(LinkPush{LinkPush::transcript{
                    LinkTranscriptDelta{watch->employee, watch->session, std::move(part), value.queued}}});
                part.clear();
                bytes = 0;
            };
            for (auto& e : events) {
                const size_t size = LinkCoding::encode(e).size() + 1;
                // Flushes before the event that would pass 6 MiB (6,291,456 bytes). Three events
                // of 2,500,000 bytes each: two make 5,000,000, the third would make 7,500,000, so
                // the first two go out and the third starts a new part. An event over the limit by
                // itself is still sent, alone in its part.
                if (!part.empty() && bytes + size > transcriptPushBytes) flush();
                bytes += size;
                part.push_back(std::move(e));
            }
            flush();
            watch->queued = value.queued;
            if (!full) break;
        }
    } catch (...) {
        // A failed read ends the watch silently, as the phone keeps what it has.
        co_return;
    }
    done(false);
}

// ---------------------------------------------------------------- notifications

void CompanionPeer::startNotifications() {
    // Pairing again on the same connection comes here a second time; dropRights() has removed the
    // task by then, so a new stream starts.
    if (hasTask("notifications")) return;
    std::weak_ptr<CompanionPeer> weak = weak_from_this();
    auto stream = std::make_shared<PushStream<std::vector<LinkNotification>>>(
        strand_, runtime_.scheduler(), std::chrono::milliseconds(0),
        [weak](std::vector<LinkNotification> list, std::function<void(bool)> done) {
            if (auto self = weak.lock()) self->pushNotifications(list);
            done(false);
        });
    stream->feedFrom(bridge_->watchNotifications(connectedAt_, stream->sink()));
    startTask("notifications", [stream] { stream->cancel(); });
}

void CompanionPeer::pushNotifications(const std::vector<LinkNotification>& list) {
    for (const auto& n : list) {
        // insert() reports whether the id is new, so a list that repeats earlier notifications
        // sends each id at most once per connection.
        if (!pushedNotifications_.insert(n.id).second) continue;
        send(LinkPush{LinkPush::notification{n}});
    }
}

// ---------------------------------------------------------------- live

void CompanionPeer::startLive() {
    if (!tracker_) return;
    {
        // Held only for the check, not during addListener(), since the listener takes the same
        // mutex on the tracker's strand.
        MutexLock lock(liveMutex_);
        if (liveListener_) return;
    }
    std::weak_ptr<CompanionPeer> weak = weak_from_this();
    // Runs on the tracker's strand: only queues the event and wakes the session.
    const uint64_t id = tracker_->addListener([weak](const LinkLive& event) {
        auto self = weak.lock();
        if (!self) return;
        bool wake = false;
        {
            MutexLock lock(self->liveMutex_);
            // Read before the push: only the event that finds the buffer empty posts a relay. If
            // three events arrive before it runs, one relayLive() sends all three.
            wake = self->live_.empty();
            self->live_.push_back(event);
            while (self->live_.size() > liveBuffer) self->live_.pop_front();
        }
        if (wake && self->strand_) asio::post(self->strand_, [self] { self->relayLive(); });
    });
    MutexLock lock(liveMutex_);
    liveListener_ = id;
}

void CompanionPeer::stopLive() {
    std::optional<uint64_t> id;
    {
        MutexLock lock(liveMutex_);
        // Swapping the id out makes a second call harmless. The listener is removed after the lock
        // is released, so liveMutex_ is not held while calling into the tracker.
        id.swap(liveListener_);
        live_.clear();
    }
    if (id && tracker_) tracker_->removeListener(*id);
}

void CompanionPeer::relayLive() {
    std::deque<LinkLive> events;
    {
        MutexLock lock(liveMutex_);
        // Taking the whole buffer at once lets the sends run without the lock, and the next event
        // finds it empty and wakes the session again.
        events.swap(live_);
    }
    if (!device_) return;
    auto follows = [&](const std::string& employee) { return employees_.count(employee) > 0; };
    for (auto& event : events) {
        bool pass = false;
        if (auto* m = std::get_if<LinkLive::message>(&event.value)) {
            // A message concerns two sides; one followed employee at either end is enough.
            pass = (m->from && follows(*m->from)) || (m->to && follows(*m->to));
        } else {
            std::visit(
                [&](const auto& c) {
                    // Decided at compile time for each event type. One without an employeeId
                    // leaves `pass` false and is not sent, so a new type needs that field or a
                    // case of its own to reach the phone.
                    if constexpr (requires { c.employeeId; }) pass = follows(c.employeeId);
                },
                event.value);
        }
        if (pass) send(LinkPush{LinkPush::live{std::move(event)}});
    }
}

void CompanionPeer::closed(LinkServerSession&) {
    stopTasks();
    stopLive();
    auto server = server_.lock();
    // The id is copied into the job, which therefore does not need the peer to live on. If the
    // server is already gone, there is nobody to record the disconnect.
    if (!server) return;
    // Stamps the phone's last-seen time: a disk write, off the I/O threads.
    asio::post(runtime_.blockingPool(), [server, id = id_] { server->peerDisconnected(id); });
}

} // namespace didid

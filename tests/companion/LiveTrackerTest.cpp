/*
 * Drives the live tracker with hand-made events and a scheduler whose time moves only when a test
 * advances it. `handle()` feeds two outputs: a table of running turns, read at once through
 * `current()`, and a stream of `LinkLive` events for listeners. Partial text enters the table
 * immediately but is held back from listeners until the coalescing time passes or another kind of
 * deliverable event arrives. Listeners are called asynchronously, so the fixture collects events
 * under a mutex and the tests wait for a number of them before looking at their order.
 */
#include "companion/LiveTracker.h"
#include "core/text/TextUtil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace didid {
namespace {

// Declaration order matters: the runtime is built from the scheduler and the tracker from the
// runtime, so each must be declared after what it uses.
class Live : public ::testing::Test {
protected:
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    Runtime runtime{Runtime::Options{2, 1, scheduler}};
    std::shared_ptr<LiveTracker> tracker = std::make_shared<LiveTracker>(runtime);
    std::mutex mutex;
    std::vector<LinkLive> seen;

    void SetUp() override {
        // The listener captures the fixture and may run on another thread, hence the lock around
        // `seen`.
        tracker->addListener([this](const LinkLive& e) {
            std::lock_guard lock(mutex);
            seen.push_back(e);
        });
    }
    void TearDown() override {
        // The runtime goes down first, so that deliveries have ended before the tracker, the mutex
        // and `seen` are destroyed.
        runtime.shutdown();
        tracker.reset();
        scheduler.reset();
    }
    // Events delivered so far, once `n` have arrived (deliveries are asynchronous).
    std::vector<LinkLive> events(size_t n) {
        // Returns a copy of everything seen, which may be more than `n`. `events(0)` therefore
        // gives a snapshot without waiting. After 20 real seconds it throws, so a lost event fails
        // the test instead of hanging it.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (seen.size() >= n) return seen;
            }
            if (std::chrono::steady_clock::now() > giveUp) throw std::runtime_error("too few live events");
            std::this_thread::yield();
        }
    }
    void text(const std::string& session, const std::string& t) {
        // The first id is built from the session, so text for "s1" is found under
        // `current({"e-s1"})`.
        tracker->handle(LiveEvent{LiveEvent::PartialText{"e-" + session, session, t}});
    }
    // `std::get` throws when the event is of another kind, so a wrong event fails the test here.
    static std::string delta(const LinkLive& e) { return std::get<LinkLive::text>(e.value).delta; }
};

TEST_F(Live, TextIsGatheredForFiftyMillisecondsPerRunOfOneSession) {
    // Only neighbouring pieces of the same session are joined: a, b, x, c become "ab" for s1, "x"
    // for s2 and "c" for s1. Joining "c" to "ab" would change the order between sessions.
    text("s1", "a");
    text("s1", "b");
    text("s2", "x");
    text("s1", "c");
    EXPECT_EQ(scheduler->pending(), 1u); // one delivery for the whole spell
    scheduler->advance(LiveTracker::coalescing - 1ms);
    EXPECT_TRUE(events(0).empty());
    scheduler->advance(1ms);
    auto got = events(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(delta(got[0]), "ab");
    EXPECT_EQ(std::get<LinkLive::text>(got[1].value).sessionId, "s2");
    EXPECT_EQ(delta(got[2]), "c");
    // A new spell starts a new delivery.
    text("s1", "d");
    EXPECT_EQ(scheduler->pending(), 1u);
    scheduler->advance(LiveTracker::coalescing);
    EXPECT_EQ(delta(events(4)[3]), "d");
}

TEST_F(Live, OtherEventsDeliverTheGatheredTextFirst) {
    tracker->handle(LiveEvent{LiveEvent::TurnStarted{"e-s1", "s1"}});
    text("s1", "thinking");
    tracker->handle(LiveEvent{LiveEvent::ToolActivity{"e-s1", "s1", "Bash", "ls"}});
    tracker->handle(LiveEvent{LiveEvent::FastMode{"e-s1", true, std::nullopt}}); // not for phones
    tracker->handle(LiveEvent{LiveEvent::TurnEnded{"e-s1", "s1"}});
    // Five events went in, but `FastMode` yields nothing, which leaves turn start, text, tool and
    // turn end.
    auto got = events(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<LinkLive::turnStarted>(got[0].value));
    EXPECT_EQ(delta(got[1]), "thinking");
    EXPECT_EQ(std::get<LinkLive::tool>(got[2].value).name, "Bash");
    EXPECT_TRUE(std::holds_alternative<LinkLive::turnEnded>(got[3].value));
    scheduler->advance(LiveTracker::coalescing); // the timer finds nothing left
    EXPECT_EQ(events(4).size(), 4u);
    // The end of the turn removes its row from the table.
    EXPECT_TRUE(tracker->current({"e-s1"}).empty());
}

TEST_F(Live, TheTableKeepsBoundedStatePerTurn) {
    tracker->handle(LiveEvent{LiveEvent::TurnStarted{"e-s1", "s1"}});
    std::string many;
    // The limit counts characters, not bytes: 7000 characters take 14000 bytes, and the 6000 that
    // are kept take 12000.
    for (int i = 0; i < 7000; ++i) many += "\xC3\xA9"; // "é", two bytes
    text("s1", many);
    auto row = tracker->current({"e-s1"});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].text.size(), 2 * LiveTracker::textLimit); // the last 6000 characters

    std::string input(5000, 'i');
    // The marker at the front shows which end is cut. Tool input keeps its beginning, while text
    // keeps its end.
    input[0] = 'A';
    tracker->handle(LiveEvent{LiveEvent::ToolActivity{"e-s1", "s1", "Read", input}});
    row = tracker->current({"e-s1"});
    EXPECT_EQ(row[0].toolInput->size(), LiveTracker::toolInputLimit);
    EXPECT_EQ(row[0].toolInput->front(), 'A');
    // A tool call also clears the text gathered in the row.
    EXPECT_TRUE(row[0].text.empty());

    SubagentEvent sub;
    sub.taskId = "t1";
    sub.description = "look";
    tracker->handle(LiveEvent{LiveEvent::Subagent{"e-s1", "s1", sub}});
    // Events with the same `taskId` update one entry, so this replaces the phase of "t1", while
    // "t2" below adds a second entry.
    sub.phase = SubagentEvent::Phase::progress;
    tracker->handle(LiveEvent{LiveEvent::Subagent{"e-s1", "s1", sub}});
    sub.taskId = "t2";
    tracker->handle(LiveEvent{LiveEvent::Subagent{"e-s1", "s1", sub}});
    row = tracker->current({"e-s1"});
    ASSERT_EQ(row[0].subagents.size(), 2u);
    EXPECT_EQ(row[0].subagents[0].phase, "progress");
    sub.taskId = "t1";
    // A finished subagent leaves the table, so only "t2" remains, yet the event itself is still
    // sent to listeners.
    sub.phase = SubagentEvent::Phase::finished;
    tracker->handle(LiveEvent{LiveEvent::Subagent{"e-s1", "s1", sub}});
    row = tracker->current({"e-s1"});
    ASSERT_EQ(row[0].subagents.size(), 1u);
    EXPECT_EQ(row[0].subagents[0].taskId, "t2");
    EXPECT_TRUE(tracker->current({"someone else"}).empty());
    // Every phase reaches the phones, finished too (after the turn, its text and the tool).
    auto got = events(7);
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(std::get<LinkLive::subagent>(got.back().value).agent.phase, "finished");
}

TEST_F(Live, StartTakesRunningTurnsAndFollowsTheFeedUntilStopped) {
    auto feed = std::make_shared<LiveFeed>();
    // A turn already running gets a row without any event for it: the first one delivered below is
    // the message.
    tracker->start(feed, {{"s9", "e9"}});
    EXPECT_EQ(tracker->current({"e9"}).size(), 1u);
    feed->send(LiveEvent{LiveEvent::MessageSent{"c1", std::nullopt, std::string("e2"), SpeechAct::propose}});
    auto got = events(1);
    const auto& m = std::get<LinkLive::message>(got[0].value);
    EXPECT_EQ(m.act, "propose");
    EXPECT_FALSE(m.from);
    EXPECT_EQ(m.to, "e2");
    tracker->stop();
    feed->send(LiveEvent{LiveEvent::TurnEnded{"e9", "s9"}});
    // After `stop()` the turn end on the feed no longer reaches the tracker, so the row stays.
    EXPECT_EQ(tracker->current({"e9"}).size(), 1u);
}

// A phone keeps the last 6000 characters of a turn's text: text streamed in one spell is
// held and sent as no more than that, however much of it came (in one piece or many).
TEST_F(Live, TextOfOneSpellIsHeldAndSentAsItsLastCharacters) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
    };
    std::string pattern;
    // The running number makes each stretch of text different, so a cut at the wrong place would
    // show. The two-byte character tests that the cut counts characters.
    for (int i = 0; pattern.size() < (2u << 20); ++i) pattern += "word" + std::to_string(i) + " \xC3\xA9 ";
    std::vector<std::string> small;
    for (int i = 0; i < 40000; ++i) small.push_back(i % 2 ? "\xC3\xA9" : "b");
    const std::vector<Case> cases = {
        {"one piece of two megabytes", {pattern}},
        {"forty thousand pieces of one character", small},
        {"a short piece, then a big one", {"start ", pattern}},
    };
    // `seen` is not cleared between cases, so this runs on as a total. Each case adds two events,
    // its text and the turn end: 2, 4, 6.
    size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string all;
        for (const auto& p : c.pieces) {
            all += p;
            text("s1", p);
        }
        // The expected value comes from cutting the whole text once, so trimming piece by piece
        // must give the same result.
        const std::string last = suffixCharacters(all, LiveTracker::textLimit);
        auto row = tracker->current({"e-s1"});
        ASSERT_EQ(row.size(), 1u);
        EXPECT_TRUE(row[0].text == last);
        scheduler->advance(LiveTracker::coalescing);
        auto got = events(++delivered);
        ASSERT_EQ(got.size(), delivered);
        EXPECT_EQ(delta(got.back()).size(), last.size());
        EXPECT_TRUE(delta(got.back()) == last);
        // Ending the turn drops the row, so the next case starts with no text.
        tracker->handle(LiveEvent{LiveEvent::TurnEnded{"e-s1", "s1"}});
        delivered = events(delivered + 1).size();
    }
}

} // namespace
} // namespace didid

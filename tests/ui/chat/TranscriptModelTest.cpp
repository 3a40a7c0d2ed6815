// One conversation of an employee over the fake office (a real database file, no engine):
// the page of run events merged as events arrive (equal to a fresh read, paging by 300),
// keyed rows that never reset, day separators, queued bubbles with their captions, the
// employee's open decisions, the live tail and Retry in the conversation that failed.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"
#include "ui/app/ConversationActions.h"
#include "ui/shell/WindowTestSupport.h"

#include "agent/office/OfficeService.h"
#include "agent/session/LiveFeed.h"
#include "core/model/Run.h"
#include "core/model/Session.h"
#include "core/query/Q.h"
#include "core/query/QCompanion.h"
#include "ui/app/PageContext.h"
#include "ui/chat/PlanCard.h"
#include "ui/chat/TranscriptModel.h"
#include "ui/views/ViewValues.h"
#include "ui/chat/TurnText.h"
#include "ui/design/TokensQml.h"

#include <algorithm>
#include <map>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <QDateTime>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

using Keys = std::vector<std::string>;

// A workspace with the chief of staff and Ada, the default project in view, Ada's office
// session in it and one side chat.
class TranscriptPageTest : public WindowTest {
protected:
    void SetUp() override {
        office_ = std::make_shared<FakeOffice>();
        office_->call([&](OfficeService& s) {
            company_ = s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Mara"), "divozo-opus-5-5",
                                       "App", std::nullopt);
        });
        project_ = office_->read([&](Connection& c) { return Q::defaultProject(c, company_.id)->id; });
        HireSpec spec;
        spec.companyId = company_.id;
        spec.name = "Ada Lovelace";
        spec.title = "Engineer";
        spec.model = "divozo-opus-5-5";
        ada_ = office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); }).id;
        spec.name = "Sam Stone";
        sam_ = office_->call([&](OfficeService& s) { return s.hire(spec, Caller::human(), false); }).id;
        officeSession_ = office_->write([&](Connection& c) {
            auto r = SessionRecord::make({.employeeId = ada_, .scope = SessionScope::main, .cwd = "/tmp",
                                          .model = "divozo-opus-5-5", .promptHash = "", .projectId = project_});
            c.insert(r);
            return r.id;
        });
        chat_ = office_->call([&](OfficeService& s) { return s.createChatSession(ada_, project_, std::nullopt).id; });
        settings_ = std::make_unique<AppSettings>(QString::fromStdString((dir_.path() / "settings.ini").string()));
        AppServices services;
        services.office = office_;
        services.timers = timers_;
        app_ = std::make_unique<AppModel>(std::move(services), *settings_, StartEnvironment{});
        app_->enterWorkspace(company_.id);
        ASSERT_TRUE(waitUntil([&] { return app_->snap().employees.size() == 3 && app_->currentProject(); }));
    }

    std::unique_ptr<TranscriptModel> open(std::optional<std::string> session = std::nullopt) {
        auto t = std::make_unique<TranscriptModel>(app_.get(), office_.get());
        t->setConversation(ada_, std::move(session));
        EXPECT_TRUE(waitUntil([&] { return t->loaded() && t->sessionId().has_value(); }));
        return t;
    }
    // The tail's text as a view last heard of it: updated on each liveTailChanged.
    std::shared_ptr<QString> tailHeard(TranscriptModel& t) {
        auto heard = std::make_shared<QString>(t.liveText());
        QObject::connect(&t, &TranscriptModel::liveTailChanged, &t, [heard, &t] { *heard = t.liveText(); });
        return heard;
    }
    // Whether `t` shows the rows, and `tail` the tail text, that a model opened afresh shows.
    bool showsAsFresh(const TranscriptModel& t, const QString& tail) {
        auto fresh = open();
        waitUntil([&] { return fresh->queuedCount() == t.queuedCount(); }, std::chrono::seconds(5));
        return t.shownRows() == fresh->shownRows() && tail == fresh->liveText();
    }

    struct Ev {
        RunEventKind kind;
        std::string text;
        std::optional<std::string> tool = std::nullopt;
        std::optional<std::string> useId = std::nullopt;
        bool error = false;
    };
    // Stores one run of `events` in `session` at `at`; its id.
    std::string run(const std::string& session, const std::vector<Ev>& events,
                    Timestamp at = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()),
                    std::optional<std::string> runId = std::nullopt) {
        return office_->write([&](Connection& c) {
            std::string id = runId.value_or("");
            if (!runId) {
                auto r = Run::make(company_.id, ada_, session, RunTrigger::human, "");
                r.startedAt = at;
                c.insert(r);
                id = r.id;
            }
            int64_t seq = 1;
            for (const auto& ev : events) {
                auto e = RunEvent::make({.runId = id, .employeeId = ada_, .seq = seq++, .kind = ev.kind, .text = ev.text,
                                         .toolName = ev.tool, .toolUseId = ev.useId, .isError = ev.error,
                                         .sessionId = session});
                e.ts = at;
                c.insert(e);
            }
            return id;
        });
    }
    // `n` events of assistant text, one run each ten events, in the office session.
    void fill(int n) {
        office_->write([&](Connection& c) {
            auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
            std::string runId;
            for (int i = 0; i < n; ++i) {
                if (i % 10 == 0) {
                    auto r = Run::make(company_.id, ada_, officeSession_, RunTrigger::human, "");
                    c.insert(r);
                    runId = r.id;
                }
                auto e = RunEvent::make({.runId = runId, .employeeId = ada_, .seq = i, .kind = RunEventKind::assistantText,
                                         .text = "line " + std::to_string(i), .sessionId = officeSession_});
                e.ts = now;
                c.insert(e);
            }
        });
    }
    std::vector<RunEvent> freshPage(size_t limit) {
        return office_->read([&](Connection& c) { return Q::officeTranscript(c, ada_, project_, int64_t(limit)); });
    }
    static Keys kinds(const TranscriptModel& t) {
        Keys out;
        for (const auto& r : t.rows()) out.push_back(r.kind.toStdString());
        return out;
    }
    static std::vector<QVariantMap> rowsOf(const TranscriptModel& t, const QString& kind) {
        std::vector<QVariantMap> out;
        for (const auto& r : t.rows())
            if (r.kind == kind) out.push_back(r.data);
        return out;
    }
    void live(LiveEvent::Value v) { app_->liveState().handleLive(LiveEvent{std::move(v)}); }
    // Stores one event in run `runId` of the office session and waits until `t` holds it.
    void storeInto(const TranscriptModel& t, const std::string& runId, const Ev& ev) {
        office_->write([&](Connection& db) {
            auto e = RunEvent::make({.runId = runId, .employeeId = ada_, .seq = 100, .kind = ev.kind, .text = ev.text,
                                     .toolName = ev.tool, .toolUseId = ev.useId, .sessionId = officeSession_});
            db.insert(e);
        });
        ASSERT_TRUE(waitUntil([&] { return !t.events().empty() && t.events().back().text == ev.text; }));
    }

    TempDir dir_;
    std::shared_ptr<ManualUiTimers> timers_ = std::make_shared<ManualUiTimers>();
    std::shared_ptr<FakeOffice> office_;
    Company company_;
    std::string project_, ada_, sam_, officeSession_, chat_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<AppModel> app_;
};

// Paging: a full page offers earlier messages only when older events exist; loading them
// raises the page by 300.
TEST_F(TranscriptPageTest, LoadEarlierShowsOnlyWhenOlderEventsExist) {
    struct Case {
        int stored;
        bool earlier;
        size_t shown;
    };
    for (const Case& c : {Case{299, false, 299}, Case{300, false, 300}, Case{301, true, 300}}) {
        SCOPED_TRACE(c.stored);
        office_->write([&](Connection& db) { db.exec("DELETE FROM run_event"); });
        fill(c.stored);
        auto t = open();
        EXPECT_EQ(t->hasEarlier(), c.earlier);
        EXPECT_EQ(t->events().size(), c.shown);
        EXPECT_EQ(t->events(), freshPage(300));
        if (!c.earlier) continue;
        t->loadEarlier();
        EXPECT_EQ(t->limit(), 600);
        ASSERT_TRUE(waitUntil([&] { return t->events().size() == size_t(c.stored); }));
        EXPECT_FALSE(t->hasEarlier());
        EXPECT_TRUE(t->loaded());
    }
}

// New events are merged into the page held: it stays equal to a fresh read, the oldest
// fall off beyond the page, and the rows change in place (never a reset).
TEST_F(TranscriptPageTest, NewEventsMergeIntoThePageWithoutAReset) {
    fill(295);
    auto t = open();
    ASSERT_EQ(t->events().size(), 295u);
    EXPECT_FALSE(t->hasEarlier());
    QSignalSpy resets(t->rowsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(t->rowsModel(), &QAbstractItemModel::rowsRemoved);
    size_t turnsBefore = t->turns().size();

    // One event into the last turn: no new turn row, the turn's own items grow.
    std::string lastRun = t->turns().back().id;
    auto* items = t->itemsOf(lastRun);
    ASSERT_TRUE(items);
    int itemsBefore = items->rowCount();
    run(officeSession_, {{RunEventKind::assistantText, "one more"}}, Timestamp{}, lastRun);
    ASSERT_TRUE(waitUntil([&] { return t->events().size() == 296; }));
    EXPECT_EQ(t->turns().size(), turnsBefore);
    EXPECT_EQ(t->itemsOf(lastRun), items);
    EXPECT_EQ(items->rowCount(), itemsBefore + 1);

    // Past the page size: the oldest events go and older ones are known to exist.
    fill(20);
    ASSERT_TRUE(waitUntil([&] { return t->events().back().text == "line 19"; }));
    EXPECT_EQ(t->events(), freshPage(300));
    EXPECT_TRUE(t->hasEarlier());
    EXPECT_EQ(resets.count(), 0);
    EXPECT_LE(removed.count(), 1);
}

// A burst larger than a page at once: the page becomes the newest 300.
TEST_F(TranscriptPageTest, ABurstLargerThanAPageReadsTheNewestPage) {
    fill(5);
    auto t = open();
    fill(400);
    ASSERT_TRUE(waitUntil([&] { return t->events().size() == 300 && t->events().back().text == "line 399"; }));
    EXPECT_EQ(t->events(), freshPage(300));
    EXPECT_TRUE(t->hasEarlier());
}

// A row whose turn did not change is not reported changed when another turn grows.
TEST_F(TranscriptPageTest, OnlyTheChangedTurnIsReported) {
    std::string first = run(officeSession_, {{RunEventKind::wake, "wake"}, {RunEventKind::result, "success · 1 turns · $0.01 · 1.0s"}});
    std::string second = run(officeSession_, {{RunEventKind::wake, "wake"}});
    auto t = open();
    ASSERT_EQ(kinds(*t), (Keys{"day", "turn", "turn"}));
    QSignalSpy changed(t->rowsModel(), &QAbstractItemModel::dataChanged);
    run(officeSession_, {{RunEventKind::result, "success · 1 turns · $0.02 · 2.0s"}}, Timestamp{}, second);
    ASSERT_TRUE(waitUntil([&] { return t->turns().size() == 2 && t->turns()[1].result; }));
    ASSERT_EQ(changed.count(), 1);
    // Shown newest first: the second turn is the list's first row.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_TRUE(rowsOf(*t, "turn")[1]["hasFooter"].toBool());
}

// A delivery touches only what changed: a turn gains its new item row, a result redraws
// only the step group it answers, the oldest row goes when the page is full; every other
// item row keeps its drawn value (not rebuilt) and the other turn is not touched.
TEST_F(TranscriptPageTest, AGrowingTurnChangesOnlyItsOwnRows) {
    struct Case {
        const char* name;
        int filler;
        Ev added;
        int inserted, removed, changed;
    };
    const Case cases[] = {
        {"new text", 10, {RunEventKind::assistantText, "more"}, 1, 0, 0},
        {"a result for the open step", 10, {RunEventKind::toolResult, "ok", std::nullopt, "toolu_open"}, 0, 0, 1},
        // 300 events in all: the growing turn's first text falls off the page.
        {"new text on a full page", 295, {RunEventKind::assistantText, "more"}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office_->write([&](Connection& db) { db.exec("DELETE FROM run_event"); });
        std::vector<Ev> growing{{RunEventKind::assistantText, "first"},
                                {RunEventKind::toolUse, R"({"command":"ls"})", "Bash", "toolu_open"}};
        for (int i = 0; i < c.filler; ++i) growing.push_back({RunEventKind::assistantText, "line " + std::to_string(i)});
        std::string live = run(officeSession_, growing);
        std::string done = run(officeSession_, {{RunEventKind::wake, "wake"}, {RunEventKind::assistantText, "done"},
                                                {RunEventKind::result, "success · 1 turns · $0.01 · 1.0s"}});
        auto t = open();
        auto* doneItems = t->itemsOf(done);
        auto* items = t->itemsOf(live);
        ASSERT_TRUE(doneItems && items);
        const auto before = items->items();
        QSignalSpy inserted(items, &QAbstractItemModel::rowsInserted), removed(items, &QAbstractItemModel::rowsRemoved),
            changed(items, &QAbstractItemModel::dataChanged), moved(items, &QAbstractItemModel::rowsMoved);
        QSignalSpy doneChanged(doneItems, &QAbstractItemModel::dataChanged),
            doneRemoved(doneItems, &QAbstractItemModel::rowsRemoved);
        size_t held = t->events().size();

        office_->write([&](Connection& db) {
            auto e = RunEvent::make({.runId = live, .employeeId = ada_, .seq = 1000, .kind = c.added.kind,
                                     .text = c.added.text, .toolUseId = c.added.useId, .sessionId = officeSession_});
            db.insert(e);
        });
        ASSERT_TRUE(waitUntil([&] { return t->events().back().text == c.added.text; }));
        EXPECT_EQ(t->events().size(), std::min<size_t>(held + 1, 300));

        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(changed.count(), c.changed);
        EXPECT_EQ(moved.count(), 0);
        // The other turn, finished and still on the page, is not touched.
        EXPECT_EQ(doneChanged.count() + doneRemoved.count(), 0);
        // Rows drawn again: those whose value is not the one held before.
        int rebuilt = 0;
        for (const auto& row : items->items()) {
            auto old = std::find_if(before.begin(), before.end(), [&](const TurnItemRow& b) { return b.key == row.key; });
            if (old == before.end() || !old->data.isSharedWith(row.data)) ++rebuilt;
        }
        EXPECT_EQ(rebuilt, c.inserted + c.changed);
    }
}

// What the view lays out changes as little: while a turn runs, a new text row is one row
// inserted and a step's result changes its group's row alone, in place (never removed and
// made again); every other shown row, the running turn's opener and end among them, keeps
// the value it was drawn with.
TEST_F(TranscriptPageTest, ARunningTurnsShownRowsChangeInPlace) {
    struct Case {
        const char* name;
        Ev added;
        int inserted, changed;
        // The kind of the item row changed or inserted.
        const char* kind;
    };
    const Case cases[] = {
        {"new text", {RunEventKind::assistantText, "more"}, 1, 0, "text"},
        {"a result for the open step", {RunEventKind::toolResult, "ok", std::nullopt, "toolu_open"}, 0, 1, "tools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office_->write([&](Connection& db) { db.exec("DELETE FROM run_event"); });
        auto earlier = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) -
                       std::chrono::minutes(5);
        run(officeSession_, {{RunEventKind::wake, "wake"}, {RunEventKind::assistantText, "done"},
                             {RunEventKind::result, "success · 1 turns · $0.01 · 1.0s"}},
            earlier);
        std::string live = run(officeSession_, {{RunEventKind::humanMessage, "Tidy the build"},
                                                {RunEventKind::assistantText, "first"},
                                                {RunEventKind::toolUse, R"({"command":"ls"})", "Bash", "toolu_open"}});
        auto t = open();
        this->live(LiveEvent::TurnStarted{ada_, officeSession_});
        ASSERT_TRUE(waitUntil([&] { return rowsOf(*t, "turn").back()["running"].toBool(); }));
        timers_->advance(std::chrono::seconds(1));
        const auto before = t->shownRows();
        auto* shown = t->shownRowsModel();
        QSignalSpy inserted(shown, &QAbstractItemModel::rowsInserted), removed(shown, &QAbstractItemModel::rowsRemoved),
            changed(shown, &QAbstractItemModel::dataChanged), moved(shown, &QAbstractItemModel::rowsMoved);

        office_->write([&](Connection& db) {
            auto e = RunEvent::make({.runId = live, .employeeId = ada_, .seq = 1000, .kind = c.added.kind,
                                     .text = c.added.text, .toolUseId = c.added.useId, .sessionId = officeSession_});
            db.insert(e);
        });
        ASSERT_TRUE(waitUntil([&] { return t->events().back().text == c.added.text; }));
        // Streamed text may rest before it lands.
        timers_->advance(std::chrono::seconds(1));
        ASSERT_EQ(t->shownRows().size(), before.size() + size_t(c.inserted));

        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), 0);
        EXPECT_EQ(moved.count(), 0);
        ASSERT_EQ(changed.count(), c.changed);
        std::vector<const ShownRow*> touched;
        for (const auto& row : t->shownRows()) {
            auto old = std::find_if(before.begin(), before.end(), [&](const ShownRow& b) { return b.key == row.key; });
            if (old == before.end() || !old->data.isSharedWith(row.data)) touched.push_back(&row);
        }
        ASSERT_EQ(touched.size(), size_t(c.inserted + c.changed));
        EXPECT_EQ(touched.front()->data.value("kind").toString().toStdString(), c.kind);
        if (c.changed) {
            // Shown newest first: the row reported is the one whose value changed.
            int at = changed[0][0].value<QModelIndex>().row();
            EXPECT_EQ(shown->data(shown->index(at, 0), Qt::UserRole + 1).toString(), touched.front()->key);
        }
    }
}

// A followed conversation, brought up to date delivery by delivery, shows the same rows and
// item rows as the conversation opened afresh on the same events.
TEST_F(TranscriptPageTest, AFollowedPageShowsWhatAFreshReadShows) {
    using K = RunEventKind;
    // A step stores events in the growing run (or a new run, when `fresh`).
    struct Step {
        bool fresh;
        std::vector<Ev> events;
    };
    struct Case {
        const char* name;
        int filler;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"text, thinking and notices join the running turn, then its result",
         3,
         {{false, {{K::assistantText, "more"}}},
          {false, {{K::thinking, "hmm"}, {K::stderr, "warning"}}},
          {false, {{K::result, "success · 1 turns · $0.01 · 1.0s"}}}}},
        {"a new turn after the running one, opened by a message",
         2,
         {{true, {{K::humanMessage, "Next please"}, {K::assistantText, "On it"}}},
          {false, {{K::humanMessage, "And this"}, {K::assistantText, "Done"}}}}},
        // 300 events: the opener goes first, then the oldest lines.
        {"a full page lets the oldest rows go",
         299,
         {{false, {{K::assistantText, "a"}}},
          {false, {{K::assistantText, "b"}, {K::assistantText, "c"}}},
          {true, {{K::wake, "wake"}, {K::assistantText, "d"}}}}},
        {"a step and its result",
         2,
         {{false, {{K::toolUse, R"({"command":"ls"})", "Bash", "toolu_ls"}}},
          {false, {{K::toolResult, "a.txt", std::nullopt, "toolu_ls"}}},
          {false, {{K::assistantText, "listed"}}}}},
    };
    auto shown = [](const TranscriptModel& t) {
        std::vector<std::pair<QString, QVariantMap>> out;
        for (const auto& r : t.rows()) {
            auto data = r.data;
            data.remove("items");
            out.emplace_back(r.key, data);
            if (r.kind != "turn") continue;
            if (auto* items = t.itemsOf(r.key.toStdString()))
                for (const auto& item : items->items()) out.emplace_back(item.key, item.data);
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office_->write([&](Connection& db) { db.exec("DELETE FROM run_event"); });
        std::vector<Ev> growing{{K::wake, "wake"}};
        for (int i = 0; i < c.filler; ++i) growing.push_back({K::assistantText, "line " + std::to_string(i)});
        std::string live = run(officeSession_, growing);
        auto t = open();
        for (const auto& step : c.steps) {
            std::string id = step.fresh ? run(officeSession_, step.events)
                                        : run(officeSession_, step.events,
                                              std::chrono::time_point_cast<std::chrono::milliseconds>(
                                                  std::chrono::system_clock::now()),
                                              live);
            if (step.fresh) live = id;
            auto last = freshPage(1);
            ASSERT_EQ(last.size(), 1u);
            ASSERT_TRUE(waitUntil([&] { return t->lastEventId() == QString::number(*last.back().id); }));
            auto fresh = open();
            EXPECT_EQ(t->events(), fresh->events());
            EXPECT_EQ(t->turns(), fresh->turns());
            EXPECT_EQ(shown(*t), shown(*fresh));
        }
    }
}

// The first turn and each turn on another day get a day separator.
TEST_F(TranscriptPageTest, DaySeparatorsStandBeforeTheFirstTurnOfEachDay) {
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    auto days = [&](int n) { return now - std::chrono::hours(24 * n); };
    run(officeSession_, {{RunEventKind::wake, "a"}}, days(3));
    run(officeSession_, {{RunEventKind::wake, "b"}}, days(3) + std::chrono::minutes(1));
    run(officeSession_, {{RunEventKind::wake, "c"}}, days(1));
    run(officeSession_, {{RunEventKind::wake, "d"}}, now);
    auto t = open();
    EXPECT_EQ(kinds(*t), (Keys{"day", "turn", "turn", "day", "turn", "day", "turn"}));
    auto labels = rowsOf(*t, "day");
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1]["label"].toString(), "Yesterday");
    EXPECT_EQ(labels[2]["label"].toString(), "Today");
}

// An empty conversation shows its empty view, also with a queued message under it; the
// caption says whether the employee is busy; a read message leaves.
TEST_F(TranscriptPageTest, QueuedMessagesAndTheirCaptions) {
    auto t = open();
    EXPECT_EQ(kinds(*t), Keys{"empty"});
    EXPECT_EQ(rowsOf(*t, "empty")[0]["title"].toString(), QStringLiteral("Ada\u2019s office"));
    app_->conversations().chat(ada_, "Please check the backups", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return kinds(*t) == Keys{"empty", "queued"}; }));
    EXPECT_EQ(rowsOf(*t, "queued")[0]["caption"].toString(), QStringLiteral("Sending\u2026"));
    EXPECT_EQ(rowsOf(*t, "queued")[0]["text"].toString(), "Please check the backups");

    live(LiveEvent::TurnStarted{ada_, officeSession_});
    ASSERT_TRUE(t->live());
    EXPECT_EQ(rowsOf(*t, "queued")[0]["caption"].toString(), "Ada reads this after the current step");
    // The live tail: no text yet, the status line falls back to thinking.
    EXPECT_EQ(t->liveText(), "");
    EXPECT_EQ(t->liveStatus(), QStringLiteral("Thinking\u2026"));

    office_->write([&](Connection& c) { c.exec("UPDATE message SET readAt = '2026-01-01 00:00:00.000'"); });
    ASSERT_TRUE(waitUntil([&] { return kinds(*t) == Keys{"empty"}; }));

    // A side chat's queue holds only its own messages.
    auto side = open(chat_);
    EXPECT_EQ(rowsOf(*side, "empty")[0]["title"].toString(), "A fresh chat with Ada");
    app_->conversations().chat(ada_, "Side question", chat_);
    ASSERT_TRUE(waitUntil([&] { return kinds(*side) == Keys{"empty", "queued"}; }));
    // The office session's page has read the same commit by the time the runtime is idle.
    ASSERT_TRUE(waitForOfficeCalls());
    ASSERT_TRUE(office_->drain());
    EXPECT_EQ(kinds(*t), Keys{"empty"});
}

// The live tail reads the conversation's streamed text, else the employee's.
TEST_F(TranscriptPageTest, LiveTailFollowsTheStreamedText) {
    auto t = open(chat_);
    // No entry for the chat yet: the employee's text.
    live(LiveEvent::PartialText{ada_, "other-session", "elsewhere"});
    EXPECT_EQ(t->liveText(), "elsewhere");
    // The chat's own entry counts once there is one, even empty.
    live(LiveEvent::TurnStarted{ada_, chat_});
    live(LiveEvent::PartialText{ada_, "other-session", " more"});
    EXPECT_EQ(t->liveText(), "");
    live(LiveEvent::PartialText{ada_, chat_, "Looking"});
    EXPECT_EQ(t->liveText(), "Looking");
    live(LiveEvent::ToolActivity{ada_, chat_, "Bash", R"({"command":"ls"})"});
    EXPECT_NE(t->liveStatus(), QStringLiteral("Thinking\u2026"));
    EXPECT_FALSE(t->liveStatus().isEmpty());
    // Text after the call is newer than it: the call's phrase does not stay under it.
    live(LiveEvent::PartialText{ada_, chat_, "Found the file"});
    ASSERT_TRUE(waitUntil([&] { return t->liveText() == "Found the file"; }));
    EXPECT_EQ(t->liveStatus(), QStringLiteral("Thinking\u2026"));
    // The next call's phrase shows again.
    live(LiveEvent::ToolActivity{ada_, chat_, "Bash", R"({"command":"make"})"});
    ASSERT_TRUE(waitUntil([&] { return t->liveStatus() != QStringLiteral("Thinking\u2026"); }));
}

// The office conversation also shows the employee's task session: a turn is live when the
// session that runs it is running, whichever of the two that is, and the tail is that
// session's text.
TEST_F(TranscriptPageTest, ATurnIsLiveWhenItsOwnSessionRuns) {
    std::string task = office_->write([&](Connection& c) {
        auto r = SessionRecord::make({.employeeId = ada_, .scope = SessionScope::task, .cwd = "/tmp",
                                      .model = "divozo-opus-5-5", .promptHash = "", .projectId = project_});
        c.insert(r);
        return r.id;
    });
    // Earlier the same day: five minutes back would be yesterday just after midnight.
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    auto midnight = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(QDateTime::currentDateTime().date().startOfDay().toMSecsSinceEpoch()));
    auto earlier = std::max(now - std::chrono::minutes(5),
                            std::chrono::time_point_cast<std::chrono::milliseconds>(midnight));
    run(officeSession_, {{RunEventKind::wake, "wake"}, {RunEventKind::result, "success · 1 turns · $0.01 · 1.0s"}},
        earlier);
    run(task, {{RunEventKind::humanMessage, "Pair with Sam"}, {RunEventKind::assistantText, "On it"}});
    auto t = open();
    ASSERT_EQ(kinds(*t), (Keys{"day", "turn", "turn"}));
    ASSERT_EQ(t->sessionId(), officeSession_);

    struct Case {
        const char* name;
        bool officeRuns, taskRuns;
        // Of the two turns, oldest first.
        bool officeTurnRunning, taskTurnRunning;
    };
    for (const Case& c : {Case{"idle", false, false, false, false}, Case{"task", false, true, false, true},
                          // The office session's new turn has not arrived: its last turn ended.
                          Case{"office", true, false, false, false}, Case{"both", true, true, false, true}}) {
        SCOPED_TRACE(c.name);
        live(LiveEvent::TurnEnded{ada_, officeSession_});
        live(LiveEvent::TurnEnded{ada_, task});
        if (c.officeRuns) live(LiveEvent::TurnStarted{ada_, officeSession_});
        if (c.taskRuns) live(LiveEvent::TurnStarted{ada_, task});
        if (c.taskRuns) live(LiveEvent::PartialText{ada_, task, "Pairing now"});
        if (c.officeRuns) live(LiveEvent::PartialText{ada_, officeSession_, "Office words"});
        auto turns = rowsOf(*t, "turn");
        ASSERT_EQ(turns.size(), 2u);
        EXPECT_EQ(turns[0]["running"].toBool(), c.officeTurnRunning);
        EXPECT_EQ(turns[1]["running"].toBool(), c.taskTurnRunning);
        if (c.taskTurnRunning) ASSERT_TRUE(waitUntil([&] { return t->liveText() == "Pairing now"; }));
    }
}

// The tail holds what the turn streamed since its last step, its text blocks run together;
// the blocks already stored show as items, and the tail shows only the rest, once those
// items land with it.
TEST_F(TranscriptPageTest, LiveTailShowsOnlyTextNotYetShownAsAnItem) {
    using K = RunEventKind;
    enum class Do { stream, store, step };
    struct Step {
        Do act;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string tail;
    };
    const Case cases[] = {
        {"pieces of one block", {{Do::stream, "Let me "}, {Do::stream, "look."}}, "Let me look."},
        {"a block finishing mid-turn", {{Do::stream, "Let me "}, {Do::stream, "look."}, {Do::store, "Let me look."}}, ""},
        {"a second block after a stored one",
         {{Do::stream, "Let me look."}, {Do::store, "Let me look."}, {Do::stream, "Found "}, {Do::stream, "it"}},
         "Found it"},
        {"the second block streaming before the first is stored",
         {{Do::stream, "Let me look."}, {Do::stream, "Found it"}, {Do::store, "Let me look."}},
         "Found it"},
        {"two stored blocks and a third streaming",
         {{Do::stream, "One."}, {Do::store, "One."}, {Do::stream, "Two."}, {Do::store, "Two."}, {Do::stream, "Thr"}},
         "Thr"},
        {"a block stored before a step", {{Do::stream, "Look."}, {Do::store, "Look."}, {Do::step, ""}, {Do::stream, "Look."}},
         "Look."},
        {"a stored text the stream does not begin with", {{Do::stream, "Other words"}, {Do::store, "Let me look."}},
         "Other words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office_->write([&](Connection& db) { db.exec("DELETE FROM run_event"); });
        std::string running = run(officeSession_, {{K::wake, "wake"}});
        live(LiveEvent::TurnEnded{ada_, officeSession_});
        live(LiveEvent::TurnStarted{ada_, officeSession_});
        auto t = open();
        ASSERT_TRUE(waitUntil([&] { return !rowsOf(*t, "turn").empty() && rowsOf(*t, "turn")[0]["running"].toBool(); }));
        auto tailShown = tailHeard(*t);
        for (const Step& step : c.steps) {
            switch (step.act) {
            case Do::stream: live(LiveEvent::PartialText{ada_, officeSession_, step.text}); break;
            case Do::store: storeInto(*t, running, {K::assistantText, step.text}); break;
            case Do::step:
                live(LiveEvent::ToolActivity{ada_, officeSession_, "Bash", R"({"command":"ls"})"});
                storeInto(*t, running, {K::toolUse, R"({"command":"ls"})", "Bash", "toolu_ls"});
                break;
            }
        }
        timers_->advance(std::chrono::seconds(1));
        EXPECT_EQ(tailShown->toStdString(), c.tail);
        EXPECT_EQ(t->liveText().toStdString(), c.tail);
        EXPECT_TRUE(showsAsFresh(*t, *tailShown));
    }
}

// Text streaming faster than frames redraws the tail at the first change and once more
// at the rest's end with all of it, never once per piece; a new status too waits for it.
TEST_F(TranscriptPageTest, LiveTailIsRedrawnAtAPaceNotPerPiece) {
    auto t = open(chat_);
    live(LiveEvent::TurnStarted{ada_, chat_});
    timers_->advance(std::chrono::seconds(1));
    int redraws = 0;
    QObject::connect(t.get(), &TranscriptModel::liveTailChanged, [&] { ++redraws; });
    for (int i = 0; i < 20; ++i) live(LiveEvent::PartialText{ada_, chat_, "word "});
    EXPECT_EQ(redraws, 1);
    timers_->advance(std::chrono::seconds(1));
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(t->liveText().count(QStringLiteral("word")), 20);
    timers_->advance(std::chrono::seconds(1));
    EXPECT_EQ(redraws, 2);

    live(LiveEvent::PartialText{ada_, chat_, "more "});
    live(LiveEvent::ToolActivity{ada_, chat_, "Bash", R"({"command":"ls"})"});
    EXPECT_EQ(redraws, 3);
    timers_->advance(std::chrono::seconds(1));
    EXPECT_EQ(redraws, 4);
}

// A transcript held (its view hidden on a page kept made) is not read again as events are
// stored and tells its view nothing while text streams; as the hold ends it reads its page
// afresh and catches up: the shown rows as a fresh read shows them, the tail with all text.
TEST_F(TranscriptPageTest, AHeldTranscriptTellsNothingUntilTheHoldEnds) {
    fill(5);
    auto t = open();
    live(LiveEvent::TurnStarted{ada_, officeSession_});
    timers_->advance(std::chrono::seconds(1));
    const size_t shownBefore = t->shownRows().size();
    const size_t eventsBefore = t->events().size();
    t->setHeld(true);
    QSignalSpy shownInserted(t->shownRowsModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy shownChanged(t->shownRowsModel(), &QAbstractItemModel::dataChanged);
    int tails = 0;
    QObject::connect(t.get(), &TranscriptModel::liveTailChanged, [&] { ++tails; });
    fill(3);
    // What a fresh read shows now, and the time a held one would have taken to read it.
    auto fresh = open();
    ASSERT_EQ(fresh->events().back().text, "line 2");
    for (int i = 0; i < 5; ++i) live(LiveEvent::PartialText{ada_, officeSession_, "word "});
    timers_->advance(std::chrono::seconds(1));
    EXPECT_EQ(t->events().size(), eventsBefore) << "a held page was read again";
    EXPECT_EQ(t->shownRows().size(), shownBefore);
    EXPECT_EQ(shownInserted.count(), 0);
    EXPECT_EQ(shownChanged.count(), 0);
    EXPECT_EQ(tails, 0);

    t->setHeld(false);
    EXPECT_EQ(tails, 1);
    EXPECT_EQ(t->liveText().count(QStringLiteral("word")), 5);
    auto keysOf = [](const TranscriptModel& m) {
        std::vector<QString> keys;
        for (const auto& r : m.shownRows()) keys.push_back(r.key);
        return keys;
    };
    EXPECT_TRUE(waitUntil([&] { return keysOf(*t) == keysOf(*fresh); }));
    EXPECT_GT(t->shownRows().size(), shownBefore);
}

// A running turn's streamed output rests between landings: its first row lands at once, and
// text rows, tool calls, their results, tail pieces and new tool phrases that come while it
// rests wait. What ends the turn, text of a turn that is not running and the CEO's own
// message land at once, and bring what waited with them; whatever waited lands when the
// rest is over, with no further event.
TEST_F(TranscriptPageTest, StreamedTextRestsWhileWhatSteersTheTurnLandsAtOnce) {
    using K = RunEventKind;
    enum class Act { store, storeInFinished, status, turnEnds, send };
    struct Case {
        const char* name;
        Act act;
        Ev added;
        bool waits;
    };
    const Case cases[] = {
        {"more text", Act::store, {K::assistantText, "more"}, true},
        {"thinking", Act::store, {K::thinking, "weighing it"}, true},
        {"the result", Act::store, {K::result, "success · 1 turns · $0.01 · 1.0s"}, false},
        {"a step", Act::store, {K::toolUse, R"({"command":"ls"})", "Bash", "toolu_ls"}, true},
        {"a step's result", Act::store, {K::toolResult, "README.md", std::nullopt, "toolu_ls"}, true},
        {"a notice", Act::store, {K::stderr, "warning"}, false},
        {"text of a finished turn", Act::storeInFinished, {K::assistantText, "late"}, false},
        {"a new status", Act::status, {}, true},
        {"the turn ends", Act::turnEnds, {}, false},
        {"the CEO sends", Act::send, {}, false},
    };
    auto earlier = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) -
                   std::chrono::minutes(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        office_->write([&](Connection& db) {
            db.exec("DELETE FROM run_event");
            db.exec("DELETE FROM message");
        });
        std::string done = run(officeSession_, {{K::wake, "wake"}, {K::assistantText, "done"},
                                                {K::result, "success · 1 turns · $0.01 · 1.0s"}},
                               earlier);
        std::string running = run(officeSession_, {{K::wake, "wake"}, {K::assistantText, "first"}});
        live(LiveEvent::TurnEnded{ada_, officeSession_});
        live(LiveEvent::TurnStarted{ada_, officeSession_});
        auto t = open();
        auto tailShown = tailHeard(*t);
        timers_->advance(std::chrono::seconds(1));
        auto current = [&] { return showsAsFresh(*t, *tailShown); };

        // Not resting: the first streamed row lands at once, and the rest begins.
        storeInto(*t, running, {K::assistantText, "second"});
        EXPECT_TRUE(current());
        live(LiveEvent::PartialText{ada_, officeSession_, "Thinking about "});
        storeInto(*t, running, {K::assistantText, "held"});
        EXPECT_EQ(tailShown->toStdString(), "");
        EXPECT_FALSE(current());

        QSignalSpy pages(t.get(), &TranscriptModel::pageChanged);
        switch (c.act) {
        case Act::store: storeInto(*t, running, c.added); break;
        case Act::storeInFinished: storeInto(*t, done, c.added); break;
        case Act::status: live(LiveEvent::ToolActivity{ada_, officeSession_, "Bash", R"({"command":"ls"})"}); break;
        case Act::turnEnds: live(LiveEvent::TurnEnded{ada_, officeSession_}); break;
        case Act::send:
            app_->conversations().chat(ada_, "And the docs too", std::nullopt);
            ASSERT_TRUE(waitUntil([&] { return t->queuedCount() == 1; }));
            break;
        }
        EXPECT_EQ(current(), !c.waits);
        if (c.waits) EXPECT_EQ(pages.count(), 0);
        // The rest over, whatever waited lands.
        timers_->advance(std::chrono::seconds(1));
        EXPECT_TRUE(current());
        EXPECT_GE(pages.count(), 1);
    }
}

// However a long stream falls between rests, once it stops and its last rest is over the
// chat shows every row and the whole tail; the rest then stops, so the next row after a
// pause lands at once.
TEST_F(TranscriptPageTest, NothingStreamedIsLostOnceTheLastRestIsOver) {
    using K = RunEventKind;
    std::string running = run(officeSession_, {{K::wake, "wake"}, {K::assistantText, "first"}});
    live(LiveEvent::TurnStarted{ada_, officeSession_});
    auto t = open();
    auto tailShown = tailHeard(*t);
    timers_->advance(std::chrono::seconds(1));
    auto current = [&] { return showsAsFresh(*t, *tailShown); };
    QSignalSpy pages(t.get(), &TranscriptModel::pageChanged);
    QString streamed;
    const int rows = 12;
    for (int i = 0; i < rows; ++i) {
        QString piece = QStringLiteral("piece %1 ").arg(i);
        streamed += piece;
        live(LiveEvent::PartialText{ada_, officeSession_, piece.toStdString()});
        storeInto(*t, running, {K::assistantText, "row " + std::to_string(i)});
        timers_->advance(std::chrono::milliseconds(100));
    }
    // Some rows landed on the way, never one landing per row.
    EXPECT_GE(pages.count(), 2);
    EXPECT_LT(pages.count(), rows);
    timers_->advance(std::chrono::seconds(1));
    EXPECT_TRUE(current());
    EXPECT_EQ(tailShown->toStdString(), streamed.toStdString());

    storeInto(*t, running, {K::assistantText, "after a pause"});
    EXPECT_TRUE(current());
}

// Decisions: the employee's own open decisions, plan approvals left to their plan card.
TEST_F(TranscriptPageTest, DecisionCardsAreTheEmployeesOpenDecisionsButPlans) {
    auto raise = [&](const std::string& from, InboxKind kind, std::optional<std::string> tool) {
        NewInboxItem n;
        n.company = company_.id;
        n.kind = kind;
        n.from = from;
        n.title = "Asks";
        n.body = "Body";
        n.payload.toolName = std::move(tool);
        return office_->call([&](OfficeService& s) { return s.createInboxItem(n); }).id;
    };
    auto t = open();
    raise(ada_, InboxKind::permission, "ExitPlanMode");
    std::string question = raise(ada_, InboxKind::question, std::nullopt);
    raise(sam_, InboxKind::question, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return app_->snap().openInbox.size() >= 3; }));
    ASSERT_TRUE(waitUntil([&] { return t->decisionCount() == 1; }));
    EXPECT_EQ(rowsOf(*t, "decision")[0]["itemId"].toString().toStdString(), question);
    EXPECT_EQ(t->rows().back().key.toStdString(), "decision-" + question);
}

// Retry after a failed turn asks again in the conversation whose turn failed.
TEST_F(TranscriptPageTest, RetryGoesToTheConversationThatFailed) {
    struct Case {
        bool side;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.side);
        auto t = open(c.side ? std::optional<std::string>(chat_) : std::nullopt);
        t->retry();
        auto stored = [&] {
            return office_->read([&](Connection& db) {
                return Q::queuedHumanMessages(db, ada_, c.side ? std::optional<std::string>(chat_) : std::nullopt,
                                              project_);
            });
        };
        ASSERT_TRUE(waitUntil([&] { return !stored().empty(); }));
        auto messages = stored();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].bodyMD, TurnText::retryMessage);
        EXPECT_EQ(messages[0].sessionId, c.side ? std::optional<std::string>(chat_) : std::nullopt);
    }
}


// App steps name the workspace's connections as they are called, also when a connection
// is added while the conversation is open; without one the slug is read capitalised.
TEST_F(TranscriptPageTest, AppStepsNameTheWorkspacesConnections) {
    std::string runId = run(officeSession_,
                            {{RunEventKind::toolUse, R"({"action":"GOOGLEDRIVE_UPLOAD_FILE"})", "mcp__didid__apps_run", "toolu_1"},
                             {RunEventKind::toolUse, R"({"app":"gmail","query":"send"})", "mcp__didid__apps_find_actions", "toolu_2"},
                             {RunEventKind::toolUse, R"({"action":"SLACK_POST_MESSAGE"})", "mcp__didid__apps_run", "toolu_3"}});
    auto t = open();
    auto phrases = [&] {
        std::vector<std::string> out;
        if (auto* items = t->itemsOf(runId))
            for (const auto& row : items->items())
                for (const QVariant& call : row.data.value("calls").toList())
                    out.push_back(call.toMap().value("text").toString().toStdString());
        return out;
    };
    EXPECT_EQ(phrases(), (std::vector<std::string>{"Used Googledrive", "Looked at what Gmail can do", "Used Slack"}));

    office_->call([&](OfficeService& s) {
        s.saveConnection(AppConnection::make(company_.id, "googledrive", "Google Drive", std::nullopt, "acc-1",
                                             AppConnection::Status::active));
        s.saveConnection(
            AppConnection::make(company_.id, "gmail", "Work mail", std::nullopt, "acc-2", AppConnection::Status::active));
    });
    const std::vector<std::string> named{"Used Google Drive", "Looked at what Work mail can do", "Used Slack"};
    EXPECT_TRUE(waitUntil([&] { return phrases() == named; })) << phrases().at(0) << ", " << phrases().at(1);
}

// ---- The transcript in a window

const char* const kOpsWake = "<didid-wake time=\"Tue 4 Mar 09:00\">\n"
                             "## New messages (2)\n"
                             "[msg 01a1] DONE from Ops Lead (Operations, your report, id 12) \u00b7 re OPS-5\n"
                             "Subject: Done: OPS-5 Rotate the backups\n"
                             "All done, details in the task.\n"
                             "[msg 01a2] REQUEST from Didid (office system)\n"
                             "Subject: Routine: Daily brief\n";

class TranscriptWindowTest : public TranscriptPageTest {
protected:
    void TearDown() override {
        if (engine_) endScene(*engine_, [this] { root_.reset(); });
        engine_.reset();
    }

    // The transcript of Ada's office conversation (or a side chat) in a window.
    TranscriptModel* show(const std::string& session = "") {
        engine_ = std::make_unique<QQmlEngine>();
        page_context::install(*engine_, app_.get());
        engine_->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine_.get());
        component.setData(QStringLiteral("import QtQuick\nimport Didid\n"
                                         "Window { width: 900; height: 1400; visible: true\n"
                                         "  TranscriptView { objectName: \"transcript\"; anchors.fill: parent;"
                                         " employeeId: \"%1\"; session: \"%2\" } }")
                              .arg(QString::fromStdString(ada_), QString::fromStdString(session))
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/test/TranscriptScene.qml")));
        root_.reset(component.create());
        EXPECT_TRUE(root_) << component.errorString().toStdString();
        if (!root_) return nullptr;
        window_ = qobject_cast<QQuickWindow*>(root_.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        auto* model = root_->findChild<TranscriptModel*>();
        EXPECT_TRUE(model && waitUntil([&] { return model->loaded(); }));
        return model;
    }
    // The visible text items that show exactly `text`.
    std::vector<QQuickItem*> drawn(const QString& text) const {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) && item->property("text").toString() == text)
                out.push_back(item);
            for (auto* child : item->childItems()) visit(child);
        };
        visit(window_->contentItem());
        return out;
    }
    std::vector<QQuickItem*> named(const QString& name) const {
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (item->objectName() == name) out.push_back(item);
            for (auto* child : item->childItems()) visit(child);
        };
        visit(window_->contentItem());
        return out;
    }
    // Visible items of a QML type of the module.
    size_t shownOfType(const QString& type) const {
        size_t n = 0;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (QString::fromLatin1(item->metaObject()->className()).startsWith(type + "_QMLTYPE")) ++n;
            for (auto* child : item->childItems()) visit(child);
        };
        visit(window_->contentItem());
        return n;
    }
    // Scrolls to the oldest row (the list's end: it is laid out from the bottom) until the
    // top of the list is in the window; the rows' heights are known once they were made.
    void scrollToTop(QQuickItem* list) {
        EXPECT_TRUE(waitUntil([&] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            return list->property("atYBeginning").toBool();
        }));
    }
    // Waits until the rows made keep their places and heights from one look to the next.
    bool settled(QQuickItem* list) {
        auto layout = [list] {
            std::vector<std::tuple<QString, qreal, qreal>> out;
            for (auto* c : list->property("contentItem").value<QQuickItem*>()->childItems())
                if (c->isVisible() && c->property("key").toString() != "")
                    out.emplace_back(c->property("key").toString(), c->mapToScene({0, 0}).y(), c->height());
            return out;
        };
        auto last = layout();
        return waitUntil([&] {
            if (!waitForFrame(window_)) return false;
            auto now = layout();
            bool same = now == last;
            last = std::move(now);
            return same;
        });
    }
    void click(QQuickItem* item) {
        QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window_, Qt::LeftButton, {}, centre.toPoint());
    }

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QObject> root_;
    QQuickWindow* window_ = nullptr;
};

// A step under way shows a mark that pulses on the pulses' clock with motion, still
// without; nothing below the transcript loops at the display's rate (no spinner, no
// running animation). The answer takes the mark away and its pulse stops.
TEST_F(TranscriptWindowTest, ARunningStepPulsesOnThePulseClockAndRestsWhenAnswered) {
    const bool motionBefore = MotionSingleton::instance().enabled();
    for (bool motion : {true, false}) {
        SCOPED_TRACE(motion ? "with motion" : "motion reduced");
        MotionSingleton::instance().setEnabled(motion);
        office_->write([&](Connection& db) { db.exec("DELETE FROM run_event"); });
        std::string turn = run(officeSession_, {{RunEventKind::humanMessage, "Build it"},
                                                {RunEventKind::assistantText, "Building."},
                                                {RunEventKind::toolUse, R"({"command":"make"})", "Bash", "toolu_make"}});
        live(LiveEvent::TurnStarted{ada_, officeSession_});
        ASSERT_TRUE(show());
        ASSERT_TRUE(waitUntil([&] { return named("activitySpinner").size() == 1; }));
        QPointer<QObject> pulse = named("activitySpinner").front()->findChild<QObject*>(QStringLiteral("runningPulse"));
        ASSERT_TRUE(pulse);
        EXPECT_EQ(pulse->property("running").toBool(), motion);

        std::vector<std::string> looping;
        std::function<void(QObject*)> visit = [&](QObject* o) {
            bool running = (o->inherits("QQuickAbstractAnimation") && o->property("running").toBool()) ||
                           (o->inherits("QQuickBusyIndicator") && o->property("running").toBool() &&
                            o->property("visible").toBool());
            if (running) looping.push_back(o->metaObject()->className());
            for (auto* child : o->children()) visit(child);
            if (auto* item = qobject_cast<QQuickItem*>(o))
                for (auto* child : item->childItems()) visit(child);
        };
        visit(window_->contentItem());
        EXPECT_TRUE(looping.empty()) << looping.front();

        office_->write([&](Connection& db) {
            db.insert(RunEvent::make({.runId = turn, .employeeId = ada_, .seq = 10, .kind = RunEventKind::toolResult,
                                      .text = "built", .toolUseId = std::string("toolu_make"),
                                      .sessionId = officeSession_}));
        });
        // The result rests with the stream: it lands once the rest is over.
        ASSERT_TRUE(waitUntil([&] {
            timers_->advance(std::chrono::seconds(1));
            return named("activitySpinner").empty();
        }));
        EXPECT_FALSE(pulse && pulse->property("running").toBool());
        live(LiveEvent::TurnEnded{ada_, officeSession_});
        root_.reset();
    }
    MotionSingleton::instance().setEnabled(motionBefore);
}

// The turn's shape: the wake line, the activity group of the ordinary calls, the plan as
// its own card, and the footer with the start time, cost and duration.
TEST_F(TranscriptWindowTest, ATurnShowsItsWakeLineStepsPlanAndFooter) {
    auto start = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    run(officeSession_,
        {{RunEventKind::wake, kOpsWake},
         {RunEventKind::toolUse, R"({"file_path":"/tmp/notes.md"})", "Read", "toolu_1"},
         {RunEventKind::toolResult, "notes", std::nullopt, "toolu_1"},
         {RunEventKind::toolUse, R"({"plan":"Rotate the keys"})", "ExitPlanMode", "toolu_2"},
         {RunEventKind::toolUse, R"({"file_path":"/tmp/notes.md","old_string":"a","new_string":"b"})", "Edit", "toolu_3"},
         {RunEventKind::toolResult, "ok", std::nullopt, "toolu_3"},
         {RunEventKind::result, "success \u00b7 6 turns \u00b7 $0.0842 \u00b7 21.4s"}},
        start);
    auto* t = show();
    ASSERT_TRUE(t);
    ASSERT_TRUE(waitUntil([&] { return drawn("Ops Lead: Done: OPS-5 Rotate the backups  +1").size() == 1; }));
    EXPECT_EQ(drawn("Ran 2 steps").size(), 1u);
    EXPECT_EQ(shownOfType("PlanCard"), 1u);
    QString footer = QString::fromStdString(TurnText::shortTime(start, userLocale())) +
                     QStringLiteral(" \u00b7 $0.0842 \u00b7 21.4s");
    EXPECT_EQ(drawn(footer).size(), 1u);
    EXPECT_TRUE(named("loadEarlier").empty());
    EXPECT_EQ(drawn("Today").size(), 1u);

    // A tool row's detail is made only when the row is opened.
    EXPECT_TRUE(named("toolInput").empty());
    click(named("activityHeader").at(0));
    ASSERT_TRUE(waitUntil([&] { return named("toolRowHeader").size() == 2; }));
    EXPECT_TRUE(named("toolInput").empty());
    click(named("toolRowHeader").at(0));
    ASSERT_TRUE(waitUntil([&] { return named("toolInput").size() == 1; }));
    EXPECT_EQ(named("toolOutput").at(0)->findChildren<QQuickItem*>().size() > 0, true);
}

// A retry the office could not store is told, and its turn's Retry may be pressed again.
TEST_F(TranscriptPageTest, ARetryThatWasNotStoredMayBePressedAgain) {
    auto t = std::make_unique<TranscriptModel>(app_.get(), office_.get());
    t->setConversation("no-such-employee", std::nullopt);
    // Told through the office context, as every page's write.
    const auto told = office_->reports.size();
    t->retry("run-1");
    EXPECT_EQ(t->retriedTurns(), QStringList{"run-1"});
    ASSERT_TRUE(waitUntil([&] { return t->retriedTurns().isEmpty(); }));
    EXPECT_EQ(office_->reports.size(), told + 1);
}

// A failed side-chat turn tells its first line, as plain text, and Retry asks again in
// that chat.
TEST_F(TranscriptWindowTest, AFailedTurnOffersRetryInItsOwnChat) {
    run(chat_, {{RunEventKind::humanMessage, "The CEO says:\nFix <b>it</b>"},
                {RunEventKind::result, "crashed: tool <i>exited</i>\nmore detail", std::nullopt, std::nullopt, true}});
    auto* t = show(chat_);
    ASSERT_TRUE(t);
    QString failure = QStringLiteral("This turn didn't finish. crashed: tool <i>exited</i>");
    ASSERT_TRUE(waitUntil([&] { return drawn(failure).size() == 1; }));
    EXPECT_EQ(drawn(failure)[0]->property("textFormat").toInt(), int(Qt::PlainText));
    click(named("turnFooterRetry").at(0));
    ASSERT_TRUE(waitUntil([&] { return t->queuedCount() == 1; }));
    auto queued = office_->read([&](Connection& c) { return Q::queuedHumanMessages(c, ada_, chat_, project_); });
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].bodyMD, TurnText::retryMessage);
    ASSERT_TRUE(waitUntil([&] { return drawn(QStringLiteral("Sending\u2026")).size() == 1; }));
    live(LiveEvent::TurnStarted{ada_, chat_});
    ASSERT_TRUE(waitUntil([&] { return drawn("Ada reads this after the current step").size() == 1; }));
    // A turn with a result has no live tail, even while its conversation runs again.
    EXPECT_EQ(named("liveStatus").size(), 0u);
}

// Retry asks once per failed turn: a second press, while the first is being stored or
// after, sends nothing more, and the link says it was retried; another failed turn's
// Retry still asks.
TEST_F(TranscriptWindowTest, RetryAsksOncePerFailedTurn) {
    auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    run(chat_, {{RunEventKind::humanMessage, "The CEO says:\nFirst"},
                {RunEventKind::result, "crashed: one", std::nullopt, std::nullopt, true}},
        now - std::chrono::minutes(2));
    run(chat_, {{RunEventKind::humanMessage, "The CEO says:\nSecond"},
                {RunEventKind::result, "crashed: two", std::nullopt, std::nullopt, true}},
        now - std::chrono::minutes(1));
    auto* t = show(chat_);
    ASSERT_TRUE(t);
    ASSERT_TRUE(waitUntil([&] { return named("turnFooterRetry").size() == 2; }));
    auto* first = named("turnFooterRetry").at(0);
    click(first);
    // A second press arriving before the first is stored.
    QMetaObject::invokeMethod(first, "clicked");
    ASSERT_TRUE(waitUntil([&] { return drawn("Retried").size() == 1; }));
    EXPECT_EQ(drawn("Retry").size(), 1u);
    // Both links pressed again: only the other turn asks.
    for (auto* link : named("turnFooterRetry")) QMetaObject::invokeMethod(link, "clicked");
    ASSERT_TRUE(waitUntil([&] { return drawn("Retried").size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return t->queuedCount() == 2; }));
    auto queued = office_->read([&](Connection& c) { return Q::queuedHumanMessages(c, ada_, chat_, project_); });
    ASSERT_EQ(queued.size(), 2u);
    for (const auto& m : queued) EXPECT_EQ(m.bodyMD, TurnText::retryMessage);
}

// "Load earlier messages" shows only with older events, and goes once they are loaded.
TEST_F(TranscriptWindowTest, LoadEarlierAppearsOnlyWhenMoreExist) {
    for (int stored : {299, 301}) {
        SCOPED_TRACE(stored);
        office_->write([&](Connection& db) { db.exec("DELETE FROM run_event"); });
        fill(stored);
        auto* t = show();
        ASSERT_TRUE(t);
        ASSERT_TRUE(waitForRest(window_));
        auto buttons = named("loadEarlier");
        ASSERT_EQ(buttons.size(), stored > 300 ? 1u : 0u);
        if (buttons.empty()) continue;
        // The CEO scrolls up to the top.
        auto* view = named("transcript").at(0);
        auto* list = named("transcriptList").at(0);
        view->setProperty("pinned", false);
        scrollToTop(list);
        click(named("loadEarlier").at(0));
        ASSERT_TRUE(waitUntil([&] { return t->events().size() == 301u; }));
        ASSERT_TRUE(waitUntil([&] { return named("loadEarlier").empty(); }));
        EXPECT_EQ(t->limit(), 600);
    }
}


// Loading the earlier page keeps the turn the CEO is reading where it is on screen (its
// end, where the newest of it is), also when it is the page's oldest turn, cut by the
// page and grown by the events above it.
TEST_F(TranscriptWindowTest, TheTurnInViewStaysPutWhenTheEarlierPageLoads) {
    // 755 events: the newest 300 and the newest 600 both begin five events into a run.
    fill(755);
    auto* t = show();
    ASSERT_TRUE(t);
    auto* view = named("transcript").at(0);
    auto* list = named("transcriptList").at(0);
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
    ASSERT_TRUE(t->hasEarlier());
    auto rowOf = [&](const QString& key) {
        for (size_t i = 0; i < t->shownRows().size(); ++i)
            if (t->shownRows()[i].key == key) return int(i);
        return -1;
    };
    // The list shows the rows newest first.
    auto shownIndex = [&](int row) { return int(t->shownRows().size()) - 1 - row; };
    // The end of the row's item in the window.
    auto sceneY = [&](const QString& key) -> std::optional<qreal> {
        int row = rowOf(key);
        QQuickItem* item = nullptr;
        if (row >= 0)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, shownIndex(row)));
        if (!item) return std::nullopt;
        return item->mapToScene(QPointF(0, item->height())).y();
    };
    for (int near : {3, 1}) {
        SCOPED_TRACE(near);
        // The CEO scrolled up near the top of the page and reads the topmost turn there.
        view->setProperty("pinned", false);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, shownIndex(near)), Q_ARG(int, 1 /* Center */));
        // Rows take their height once their text is laid out.
        ASSERT_TRUE(settled(list));
        QString key;
        int row = int(t->shownRows().size());
        // The topmost part wholly on screen.
        for (auto* c : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            QString k = c->property("key").toString();
            qreal top = c->mapToScene({0, 0}).y();
            if (c->isVisible() && k != "" && c->property("kind") == "item" && c->height() > 0 && top >= 0 &&
                top + c->height() <= window_->height() && rowOf(k) < row)
                row = rowOf(k), key = k;
        }
        ASSERT_FALSE(key.isEmpty());
        const auto before = sceneY(key);
        ASSERT_TRUE(before);
        const size_t held = t->events().size();

        t->loadEarlier();
        ASSERT_TRUE(waitUntil([&] { return t->events().size() > held; }));
        EXPECT_GT(rowOf(key), row);
        EXPECT_TRUE(settled(list));
        EXPECT_EQ(sceneY(key), before);
    }
}

// A long turn is as many rows as it has parts: the window makes the ones in sight, not the
// whole turn, and a part joining its end leaves the parts already made in place.
TEST_F(TranscriptWindowTest, ALongTurnMakesOnlyThePartsInSight) {
    std::vector<Ev> events{{RunEventKind::wake, kOpsWake}};
    for (int i = 0; i < 200; ++i) events.push_back({RunEventKind::assistantText, "part " + std::to_string(i)});
    auto runId = run(officeSession_, events);
    auto* t = show();
    ASSERT_TRUE(t);
    auto* list = named("transcriptList").at(0);
    auto made = [&] {
        std::map<QString, QQuickItem*> out;
        for (auto* c : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (c->property("key").toString().contains("/text-")) out[c->property("key").toString()] = c;
        return out;
    };
    auto newest = [&] { return t->shownRows().empty() ? QString() : t->shownRows().back().key; };
    ASSERT_TRUE(waitUntil([&] { return t->shownRows().size() == 202 && list->property("atYEnd").toBool(); }));
    ASSERT_TRUE(settled(list));
    const auto before = made();
    EXPECT_TRUE(before.count(newest()));
    EXPECT_FALSE(before.count(t->shownRows()[2].key));
    EXPECT_GT(before.size(), 5u);
    EXPECT_LT(before.size(), 100u);
    EXPECT_LT(shownOfType("MarkdownText"), 100u);

    run(officeSession_, {{RunEventKind::assistantText, "part 200"}}, Timestamp{}, runId);
    ASSERT_TRUE(waitUntil([&] { return t->shownRows().size() == 203 && made().count(newest()); }));
    ASSERT_TRUE(settled(list));
    // The newest parts were in sight before and still are: the same rows, not made again.
    const auto after = made();
    size_t kept = 0;
    for (const auto& [key, item] : before)
        if (auto found = after.find(key); found != after.end() && found->second == item) ++kept;
    EXPECT_GT(kept, before.size() / 2);
    EXPECT_LT(after.size(), 100u);
}

// A turn streaming text and steps by turns: a row leaving the view is kept for a row of its
// own shape, so the text rows the stream brings change their values in bodies already made
// instead of making new ones (a kept row handed to a step made its body anew, and the other
// way round).
TEST_F(TranscriptWindowTest, AStreamedTurnUsesItsRowsBodiesAgain) {
    std::vector<Ev> events{{RunEventKind::wake, kOpsWake}};
    auto group = [&events](int i) {
        std::string use = "toolu_" + std::to_string(i);
        events.push_back({RunEventKind::assistantText, "Now looking at src/part" + std::to_string(i) + ".cpp."});
        events.push_back({RunEventKind::toolUse, R"({"file_path":"/w/src/part.cpp"})", "Read", use});
        events.push_back({RunEventKind::toolResult, "1\tint part();", std::nullopt, use});
    };
    for (int i = 0; i < 40; ++i) group(i);
    auto runId = run(officeSession_, events);
    auto* t = show();
    ASSERT_TRUE(t);
    auto* list = named("transcriptList").at(0);
    ASSERT_TRUE(waitUntil([&] { return t->shownRows().size() == 82 && list->property("atYEnd").toBool(); }));
    ASSERT_TRUE(settled(list));

    // Every text body the view holds, whether it ever went away.
    std::vector<QPointer<QQuickItem>> seen;
    auto look = [&] {
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (QString::fromLatin1(item->metaObject()->className()).startsWith("MarkdownText_QMLTYPE") &&
                std::find(seen.begin(), seen.end(), item) == seen.end())
                seen.emplace_back(item);
            for (auto* child : item->childItems()) visit(child);
        };
        visit(list);
    };
    look();
    const size_t before = seen.size();
    ASSERT_GT(before, 0u);
    constexpr int streamed = 30;
    for (int i = 40; i < 40 + streamed; ++i) {
        events.clear();
        group(i);
        run(officeSession_, events, Timestamp{}, runId);
        const size_t rows = 82 + 2 * size_t(i - 39);
        ASSERT_TRUE(waitUntil([&] { return t->shownRows().size() == rows && list->property("atYEnd").toBool(); }));
        ASSERT_TRUE(settled(list));
        look();
    }
    size_t gone = std::count_if(seen.begin(), seen.end(), [](const auto& p) { return p.isNull(); });
    // New bodies are made only while the pool of kept rows fills; none is thrown away.
    EXPECT_LT(seen.size() - before, size_t(streamed) / 3);
    EXPECT_LT(gone, size_t(streamed) / 3);
}

// The list has no current row: its highlight would follow that row with an eased move and
// resize, drawing frames after every change while a turn streams. The rows here are there
// before the list takes them, and a list given rows makes its first one current.
TEST_F(TranscriptWindowTest, NoHighlightEasesAfterTheRowsAsTheyArrive) {
    fill(20);
    auto* t = show();
    ASSERT_TRUE(t);
    auto* list = named("transcriptList").at(0);
    ASSERT_TRUE(waitUntil([&] { return list->property("count").toInt() > 0 && list->property("atYEnd").toBool(); }));
    fill(5);
    ASSERT_TRUE(waitUntil([&] { return t->events().size() == 25; }));
    EXPECT_EQ(list->property("highlightItem").value<QQuickItem*>(), nullptr);
    EXPECT_EQ(list->property("currentIndex").toInt(), -1);
}

// The transcript opens at its end and follows new events there; once the CEO scrolled up,
// new events leave the view where it is.
TEST_F(TranscriptWindowTest, FollowsTheEndUnlessScrolledUp) {
    fill(120);
    auto* t = show();
    ASSERT_TRUE(t);
    auto* list = named("transcriptList").at(0);
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
    fill(10);
    ASSERT_TRUE(waitUntil([&] { return t->events().size() == 130; }));
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));

    named("transcript").at(0)->setProperty("pinned", false);
    scrollToTop(list);
    // Rows near the top take their height once their text is laid out; a slow run is
    // still doing that after the scroll.
    ASSERT_TRUE(settled(list));
    ASSERT_FALSE(list->property("atYEnd").toBool());
    // What the CEO reads: every row on screen and where it is.
    auto onScreen = [&] {
        std::vector<std::pair<std::string, qreal>> out;
        for (auto* c : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            qreal y = c->mapToScene({0, 0}).y();
            if (c->isVisible() && c->property("key").toString() != "" && y + c->height() > 0 &&
                y < window_->height())
                out.emplace_back(c->property("key").toString().toStdString(), y);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto before = onScreen();
    ASSERT_FALSE(before.empty());
    fill(10);
    ASSERT_TRUE(waitUntil([&] { return t->events().size() == 140; }));
    EXPECT_TRUE(settled(list));
    EXPECT_FALSE(list->property("atYEnd").toBool());
    // Every row the CEO was reading is where it was. A row may still be made at the view's
    // edge: the list can leave a partly shown row there unmade until its next layout.
    const auto after = onScreen();
    for (const auto& row : before)
        EXPECT_TRUE(std::find(after.begin(), after.end(), row) != after.end()) << row.first << " at " << row.second;
}


// The view changing height (the composer growing or shrinking below it, the page laid out
// as it opens) keeps a chat that shows its end at its end, the newest row in sight.
TEST_F(TranscriptWindowTest, TheEndStaysInViewAsTheViewChangesHeight) {
    fill(120);
    auto* t = show();
    ASSERT_TRUE(t);
    auto* list = named("transcriptList").at(0);
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
    ASSERT_TRUE(settled(list));
    for (int height : {900, 1400, 600, 601, 1400}) {
        SCOPED_TRACE(height);
        window_->resize(900, height);
        ASSERT_TRUE(waitUntil([&] { return list->height() == height; }));
        ASSERT_TRUE(settled(list));
        EXPECT_TRUE(named("transcript").at(0)->property("pinned").toBool());
        EXPECT_TRUE(list->property("atYEnd").toBool());
        // The end of the transcript, under its newest row, is in sight.
        auto* bottom = named("transcriptBottom").at(0);
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        EXPECT_TRUE(view.contains(bottom->mapRectToScene(QRectF(0, 0, bottom->width(), bottom->height()))));
    }
}

// The CEO scrolls up with the wheel in a long chat: rows above are made as they come into
// sight, and their heights change the list's, but the view stays where the CEO took it.
TEST_F(TranscriptWindowTest, AWheelScrollUpStaysWhileRowsAboveAreMade) {
    fill(120);
    auto* t = show();
    ASSERT_TRUE(t);
    auto* list = named("transcriptList").at(0);
    ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
    ASSERT_TRUE(settled(list));
    const QPointF centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    for (int i = 0; i < 6; ++i) {
        QWheelEvent wheel(centre, window_->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120 * 4), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window_, &wheel);
    }
    // The wheel's scroll runs on the view's own animation.
    ASSERT_TRUE(waitUntil([&] { return !list->property("atYEnd").toBool(); }));
    EXPECT_TRUE(settled(list));
    EXPECT_FALSE(list->property("atYEnd").toBool());
}

} // namespace
} // namespace didid::test

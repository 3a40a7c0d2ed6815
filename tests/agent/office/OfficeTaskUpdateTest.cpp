/*
 * Exercises how the office service changes existing tasks: status and field updates, board moves,
 * comments, dependencies, deletion, listing and the repository setting. A test creates tasks
 * through the fixture, calls the service as a given caller, and then checks stored rows, history
 * lines, messages or the hook log. Expected texts spell out keys such as AC-1, which are numbered
 * by creation order, so adding or reordering a create() call changes what they must say. The log
 * also collects entries caused by setup, so tests that compare it whole clear it right before the
 * step they check.
 */
#include "agent/office/TaskFixture.h"

namespace didid::test {
namespace {

namespace fs = std::filesystem;

class OfficeTaskUpdateTest : public TaskFixture {
protected:
    // Fills in company "c1" only when the update names none. The update is taken by value, so a
    // caller can reuse its own struct for a second call. The check for a missing company has to go
    // to the service directly, because this helper would hide it.
    WorkTask update(const Caller& by, const std::string& ref, TaskUpdate u) {
        if (!u.company) u.company = "c1";
        return service->updateTask(by, ref, u);
    }
    // Leaves every field but status and note unset, so whatever else differs after the call is a
    // side effect of the status change itself.
    static TaskUpdate status(TaskStatus s, std::optional<std::string> note = std::nullopt) {
        TaskUpdate u;
        u.status = s;
        u.note = std::move(note);
        return u;
    }
    // Links the item to a task, which is what lets finishing that task find and dismiss it. The
    // braces fill NewInboxItem by position, so they depend on its field order.
    InboxItem item(InboxKind kind, const std::string& taskId) {
        NewInboxItem spec{"c1", kind, "e1", "item", ""};
        spec.taskId = taskId;
        return service->createInboxItem(spec);
    }
};

// Covers who may close a task: the assignee is refused when someone else created it, while the
// delegator may close it directly.
TEST_F(OfficeTaskUpdateTest, TheAssigneeOfADelegatedTaskMustReportIt) {
    auto t = create(Caller::employee("mgr"), draft("Delegated", "e1"));
    expectError([&] { update(Caller::employee("e1"), t.id, status(TaskStatus::done)); },
                OfficeError::invalid("Use report_done so AC-1 goes to review by whoever delegated it."));
    EXPECT_EQ(task(t.id).status, TaskStatus::todo);

    // An open question gives the manager's close something to dismiss. The log is cleared
    // afterwards so that only the close shows in it.
    auto question = item(InboxKind::question, t.id);
    log.clear();
    // Passes the key instead of the id: a task reference may be either.
    auto done = update(Caller::employee("mgr"), t.key, status(TaskStatus::done));
    EXPECT_EQ(done.status, TaskStatus::done);
    EXPECT_TRUE(done.completedAt);
    EXPECT_EQ(row<InboxItem>(question.id)->status, InboxStatus::dismissed);
    EXPECT_EQ(log.all(), std::vector<std::string>{"taskFinished:" + t.id});

    // A task the assignee created itself is its own to close.
    auto own = create(Caller::employee("e1"), draft("Mine", "e1"));
    EXPECT_EQ(update(Caller::employee("e1"), own.id, status(TaskStatus::done)).status, TaskStatus::done);
}

TEST_F(OfficeTaskUpdateTest, BlockedReasonAndHistoryLines) {
    auto t = create(Caller::human(), draft("Work", "e1"));
    // With no explicit blockedReason, the note serves both as the stored reason and as the tail of
    // the history line.
    auto blocked = update(Caller::employee("e1"), t.id, status(TaskStatus::blocked, "Waiting for keys"));
    EXPECT_EQ(blocked.blockedReason, "Waiting for keys");
    // Carries no note and no reason, so the cleared blockedReason below comes purely from leaving
    // the blocked status.
    TaskUpdate both = status(TaskStatus::inReview);
    auto inReview = update(Caller::employee("e1"), t.id, both);
    EXPECT_FALSE(inReview.blockedReason);
    // With both given, blockedReason wins the field and the note still goes to history: the field
    // holds "the reason" while the line reads "In Review → Blocked: note".
    TaskUpdate explicitReason = status(TaskStatus::blocked, "note");
    explicitReason.blockedReason = "the reason";
    EXPECT_EQ(update(Caller::employee("e1"), t.id, explicitReason).blockedReason, "the reason");
    auto todo = update(Caller::employee("e1"), t.id, status(TaskStatus::todo));
    EXPECT_FALSE(todo.blockedReason);
    // Creation plus four transitions gives five lines, and clearing the reason adds none of its
    // own.
    EXPECT_EQ(historyBodies(t.id), (std::vector<std::string>{"Created AC-1", "Todo → Blocked: Waiting for keys",
                                                             "Blocked → In Review", "In Review → Blocked: note",
                                                             "Blocked → Todo"}));
    auto acts = history(t.id);
    EXPECT_EQ(acts.back().kind, TaskActivityKind::status);
    EXPECT_EQ(acts.back().actorKind, ActorKind::employee);
    EXPECT_EQ(acts.back().actorId, "e1");
}

TEST_F(OfficeTaskUpdateTest, SameStatusWithANoteIsAComment) {
    auto t = create(Caller::human(), draft("Work", "e1"));
    auto again = update(Caller::employee("e1"), t.id, status(TaskStatus::todo, "Still on it"));
    EXPECT_EQ(again.sortKey, t.sortKey);
    auto acts = history(t.id);
    // Must stop the test on a mismatch, since the next lines index acts[1].
    ASSERT_EQ(acts.size(), 2u);
    EXPECT_EQ(acts[1].kind, TaskActivityKind::comment);
    EXPECT_EQ(acts[1].bodyMD, "Still on it");
}

TEST_F(OfficeTaskUpdateTest, FieldsChangeWithoutHistory) {
    auto d = draft("Old");
    // Set up front so the first update, which leaves dueAt alone, can be shown to preserve it.
    d.dueAt = fromMillis(1'800'000'000'000);
    auto t = create(Caller::human(), d);
    TaskUpdate u;
    u.title = "New";
    u.description = "Desc";
    // Out of range on purpose: 9 is stored as 3.
    u.priority = 9;
    u.labels = std::vector<std::string>{"a", "b"};
    auto changed = update(Caller::human(), t.id, u);
    EXPECT_EQ(changed.title, "New");
    EXPECT_EQ(changed.descriptionMD, "Desc");
    EXPECT_EQ(changed.priority, 3);
    EXPECT_EQ(changed.labels, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(changed.dueAt, d.dueAt);
    EXPECT_GT(changed.updatedAt, t.updatedAt);
    TaskUpdate clear;
    // dueAt has two levels of absence. An unset outer optional means "leave it", as in the update
    // above, while an outer optional holding an empty inner one means "remove the date".
    clear.dueAt = std::optional<Timestamp>();
    EXPECT_FALSE(update(Caller::human(), t.id, clear).dueAt);
    // Only the creation line is there: neither the field edits nor the cleared date add to the
    // history.
    EXPECT_EQ(history(t.id).size(), 1u);
}

// descriptionWas carries the text an edit started from. The new description is written only if
// that text is still the stored one, so a slow editor cannot overwrite a newer text unnoticed.
TEST_F(OfficeTaskUpdateTest, ADescriptionEditStartedFromAnOlderTextIsRefused) {
    auto t = create(Caller::human(), draft("Work"));
    TaskUpdate first;
    first.description = "The agent's plan";
    // The draft had no description, so the empty text matches and the edit goes through.
    first.descriptionWas = "";
    EXPECT_EQ(update(Caller::human(), t.id, first).descriptionMD, "The agent's plan");
    // Started from the empty text, which is no longer stored: nothing changes.
    TaskUpdate stale;
    stale.description = "Mine";
    // Travels in the same update as the stale description, to show that a refusal drops the whole
    // update and not just the conflicting field.
    stale.title = "Renamed too";
    stale.descriptionWas = "";
    expectError([&] { update(Caller::human(), t.id, stale); },
                OfficeError::invalid("The description of AC-1 was changed meanwhile."));
    EXPECT_EQ(task(t.id).descriptionMD, "The agent's plan");
    EXPECT_EQ(task(t.id).title, "Work");
    // Without the text it started from, an update writes as before.
    stale.descriptionWas.reset();
    EXPECT_EQ(update(Caller::human(), t.id, stale).descriptionMD, "Mine");
}

TEST_F(OfficeTaskUpdateTest, UpdateRefusals) {
    auto t = create(Caller::human(), draft("Work", "e1"));
    // Exists, but in company c2. Updates made in the context of c1 must report it as not found, in
    // the same words as for a task that does not exist.
    auto foreign = seedTask("OT-1", std::nullopt, TaskStatus::todo, "c2");
    expectError([&] { update(Caller::employee("solo"), t.id, status(TaskStatus::inProgress)); },
                OfficeError::denied("AC-1 belongs to someone else. Message its assignee or their manager."));
    expectError([&] { update(Caller::human(), foreign.id, status(TaskStatus::done)); },
                OfficeError::notFound("No task " + foreign.id + "."));
    // The only key in c1 is AC-1, since the seeded task was given OT-1, so AC-2 matches nothing.
    expectError([&] { update(Caller::employee("e1"), "AC-2", status(TaskStatus::done)); },
                OfficeError::notFound("No task AC-2."));
    TaskUpdate noCompany = status(TaskStatus::done);
    // Bypasses the update() helper, which would have supplied c1.
    expectError([&] { service->updateTask(Caller::human(), t.id, noCompany); },
                OfficeError::invalid("Company context required."));
    EXPECT_EQ(task(foreign.id).status, TaskStatus::todo);
    // One line means that none of the refused updates left a trace in the history.
    EXPECT_EQ(history(t.id).size(), 1u);
}

TEST_F(OfficeTaskUpdateTest, ReleasingABacklogTaskAnnouncesIt) {
    auto t = create(Caller::human(), draft("Later", "e1", TaskStatus::backlog));
    // Creating a task in the backlog sends its assignee nothing; the message waits for the
    // release.
    EXPECT_TRUE(messagesTo("e1").empty());
    update(Caller::human(), t.id, status(TaskStatus::todo));
    ASSERT_EQ(messagesTo("e1").size(), 1u);
    EXPECT_EQ(log.of("wake"), std::vector<std::string>{"e1"});
    // The task has already left the backlog, so a further step forward must not send a second
    // message.
    update(Caller::human(), t.id, status(TaskStatus::inProgress));
    EXPECT_EQ(messagesTo("e1").size(), 1u);
    // An employee releasing it announces nothing.
    auto other = create(Caller::human(), draft("Later too", "e1", TaskStatus::backlog));
    update(Caller::employee("mgr"), other.id, status(TaskStatus::todo));
    EXPECT_EQ(messagesTo("e1").size(), 1u);
}

TEST_F(OfficeTaskUpdateTest, StartingARepositoryTaskAsksForItsWorktree) {
    auto withRepo = draft("Code", "e1");
    withRepo.repoId = r1.id;
    auto code = create(Caller::human(), withRepo);
    // The control case: the same assignee and the same transition, but no repository.
    auto plain = create(Caller::human(), draft("Plain", "e1"));
    log.clear();
    auto started = update(Caller::employee("e1"), code.id, status(TaskStatus::inProgress));
    EXPECT_TRUE(started.startedAt);
    update(Caller::employee("e1"), plain.id, status(TaskStatus::inProgress));
    // Both tasks were started, yet only the one with a repository reaches the hook.
    EXPECT_EQ(log.all(), std::vector<std::string>{"taskStarted:" + code.id});
    // A second start keeps the first start time.
    update(Caller::employee("e1"), code.id, status(TaskStatus::blocked));
    EXPECT_EQ(update(Caller::employee("e1"), code.id, status(TaskStatus::inProgress)).startedAt, started.startedAt);
}

// Builds three levels, parent, child and grandchild, with one item on each, so closing the parent
// shows both how deep the dismissal reaches and which kinds of item it touches.
TEST_F(OfficeTaskUpdateTest, FinishingClosesTheTaskTreesDecisionItems) {
    auto parent = create(Caller::human(), draft("Parent"));
    auto sub = draft("Sub");
    sub.parentRef = parent.id;
    auto child = create(Caller::human(), sub);
    auto grand = draft("Grand");
    grand.parentRef = child.id;
    auto grandChild = create(Caller::human(), grand);
    auto question = item(InboxKind::question, grandChild.id);
    auto report = item(InboxKind::report, child.id);
    auto approval = item(InboxKind::approval, parent.id);

    update(Caller::human(), parent.id, status(TaskStatus::done));
    // The response names AC-1, the task that was finished, even for the question attached two
    // levels below it.
    for (auto& id : {question.id, approval.id}) {
        auto i = *row<InboxItem>(id);
        EXPECT_EQ(i.status, InboxStatus::dismissed);
        EXPECT_EQ(i.responseMD, "Closed automatically: AC-1 was completed.");
        EXPECT_TRUE(i.responseDelivered);
        EXPECT_TRUE(i.respondedAt);
    }
    // A report survives completion, although its task lies in the same tree as the dismissed
    // question.
    EXPECT_EQ(row<InboxItem>(report.id)->status, InboxStatus::open);

    // Cancelling goes further than completing: moving the same parent from done to cancelled also
    // dismisses the report left open above.
    update(Caller::human(), parent.id, status(TaskStatus::cancelled));
    auto closed = *row<InboxItem>(report.id);
    EXPECT_EQ(closed.status, InboxStatus::dismissed);
    EXPECT_EQ(closed.responseMD, "Closed automatically: AC-1 was cancelled.");
    EXPECT_EQ(count("notification"), 3); // only the items' own
}

// A dependent task's assignee is told only when its last open dependency finishes. Creation order
// fixes the keys used below: First is AC-1, Second AC-2, Waiting AC-3, Only A AC-4.
TEST_F(OfficeTaskUpdateTest, FinishingTellsTheAssigneesOfUnblockedTasks) {
    auto a = create(Caller::human(), draft("First"));
    auto b = create(Caller::human(), draft("Second"));
    auto waiting = draft("Waiting", "e1");
    waiting.dependsOn = {a.id, b.id};
    auto w = create(Caller::human(), waiting);
    auto onlyA = draft("Only A", "e2");
    onlyA.dependsOn = {a.id};
    auto x = create(Caller::human(), onlyA);
    // Depends on Second but is already done, so finishing Second must not wake e2 for it.
    auto closedDependent = draft("Closed", "e2", TaskStatus::done);
    closedDependent.dependsOn = {b.id};
    create(Caller::human(), closedDependent);
    log.clear();

    update(Caller::human(), a.id, status(TaskStatus::done));
    // Waiting also depends on Second, which is still open, so e1 hears nothing yet and e2 alone is
    // woken.
    EXPECT_EQ(log.all(), (std::vector<std::string>{"taskFinished:" + a.id, "wake:e2"}));
    auto told = messagesTo("e2").back();
    EXPECT_EQ(told.subject, "Unblocked: " + x.key);
    EXPECT_EQ(told.fromKind, ActorKind::system);
    EXPECT_EQ(told.act, SpeechAct::request);
    EXPECT_EQ(told.taskId, x.id);
    EXPECT_EQ(told.bodyMD, "AC-1 \"First\" is done, so AC-4 \"Only A\" is unblocked. Start it now.");

    // Writes the result straight to the row. Its 1500 characters exceed what the message carries,
    // so the expected body ends after 1200 of them.
    change([&](Connection& c) {
        auto second = *Q::byId<WorkTask>(c, b.id);
        second.resultMD = std::string(1500, 'r');
        c.update(second);
    });
    log.clear();
    // Cancelling unblocks dependents just as completing does, and the message still says "is
    // done". First was finished earlier, so this removes the last thing Waiting depended on.
    update(Caller::human(), b.id, status(TaskStatus::cancelled));
    EXPECT_EQ(log.all(), (std::vector<std::string>{"taskFinished:" + b.id, "wake:e1"}));
    auto last = messagesTo("e1").back();
    EXPECT_EQ(last.subject, "Unblocked: " + w.key);
    EXPECT_EQ(last.bodyMD, "AC-2 \"Second\" is done, so AC-3 \"Waiting\" is unblocked. Start it now.\n\nResult of "
                           "AC-2:\n" +
                               std::string(1200, 'r'));
}

TEST_F(OfficeTaskUpdateTest, HooksFollowTheCommitInOrder) {
    // Backlog plus a repository makes a single update trigger both effects: the start hook for the
    // repository and the wake for the released task. The comparison fixes their order, start
    // first.
    auto withRepo = draft("Code", "e1", TaskStatus::backlog);
    withRepo.repoId = r1.id;
    auto t = create(Caller::human(), withRepo);
    log.clear();
    update(Caller::human(), t.id, status(TaskStatus::inProgress));
    EXPECT_EQ(log.all(), (std::vector<std::string>{"taskStarted:" + t.id, "wake:e1"}));
}

TEST_F(OfficeTaskUpdateTest, MovingACard) {
    auto t = create(Caller::human(), draft("Card", "e1"));
    auto before = task(t.id);
    // Within its own column a move changes the sort key alone: updatedAt stays as it was and no
    // history line is added.
    service->moveTask(t.id, TaskStatus::todo, 77.5);
    auto moved = task(t.id);
    EXPECT_EQ(moved.sortKey, 77.5);
    EXPECT_EQ(moved.updatedAt, before.updatedAt);
    EXPECT_EQ(history(t.id).size(), 1u);

    // A move to another column counts as a status change made by the human, with the history line
    // and the finish hook that go with it.
    service->moveTask(t.id, TaskStatus::done, 10);
    moved = task(t.id);
    EXPECT_EQ(moved.status, TaskStatus::done);
    EXPECT_EQ(moved.sortKey, 10);
    auto line = history(t.id).back();
    EXPECT_EQ(line.bodyMD, "Todo → Done");
    EXPECT_EQ(line.actorKind, ActorKind::human);
    EXPECT_EQ(log.of("taskFinished"), std::vector<std::string>{t.id});
    // Unlike an update, moving an unknown task is silently ignored; an exception here would fail
    // the test.
    service->moveTask("nope", TaskStatus::done, 1);
}

// Titles of a status column in board order.
std::vector<std::string> columnTitles(AppDatabase& db, TaskStatus status) {
    std::vector<std::string> out;
    for (auto& t : db.read([&](Connection& c) { return Q::statusColumn(c, "c1", status); })) out.push_back(t.title);
    return out;
}

TEST_F(OfficeTaskUpdateTest, AMoveToAnotherColumnIsOneWriteWithItsFinalPlace) {
    auto a = create(Caller::human(), draft("A", std::nullopt, TaskStatus::inProgress));
    auto b = create(Caller::human(), draft("B", std::nullopt, TaskStatus::inProgress));
    auto card = create(Caller::human(), draft("Card"));
    // What every committed write that touched tasks left behind for the moved card.
    std::vector<std::pair<TaskStatus, double>> seen;
    // Records the card's state after each write that touched the task table, so a move split into
    // two writes would show up as an extra entry with a half-finished state.
    auto sub = db->observe([&](const TableSet& tables) {
        if (!tables.count("task")) return;
        auto t = db->read([&](Connection& c) { return *Q::byId<WorkTask>(c, card.id); });
        seen.emplace_back(t.status, t.sortKey);
    });
    // The midpoint fits strictly between A and B, so the service is expected to store exactly this
    // key and not renumber.
    double between = (task(a.id).sortKey + task(b.id).sortKey) * 0.5;
    service->moveTask(card.id, TaskStatus::inProgress, between, b.id);
    // Exactly one entry, and the next check needs seen[0] to exist.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(TaskStatus::inProgress, between));
    EXPECT_EQ(columnTitles(*db, TaskStatus::inProgress), (std::vector<std::string>{"A", "Card", "B"}));
    EXPECT_EQ(history(card.id).back().bodyMD, "Todo → In Progress");
}

// Sixty drops into the same gap (halving alone reaches equal keys after about fifty):
// each drop puts the column's last card just below the first one, at the mean of the
// keys around that slot, as the board computes it. With the card it was dropped above
// named, and with the key alone.
TEST_F(OfficeTaskUpdateTest, RepeatedDropsIntoOneGapKeepAStrictOrder) {
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "before named" : "key alone");
        // A separate column for each pass, so the eight cards of the first pass do not mix with
        // those of the second.
        TaskStatus s = named ? TaskStatus::backlog : TaskStatus::inReview;
        std::vector<std::string> expected;
        std::vector<WorkTask> made;
        for (int i = 0; i < 8; ++i) {
            made.push_back(create(Caller::human(), draft("T" + std::to_string(i), std::nullopt, s)));
            expected.push_back(made.back().title);
        }
        for (int drop = 0; drop < 60; ++drop) {
            auto column = db->read([&](Connection& c) { return Q::statusColumn(c, "c1", s); });
            // The moved card has to leave the list before the mean is taken, so that column[0] and
            // column[1] are its future neighbours. On the first drop T7 goes between T0 and T1,
            // giving T0, T7, T1 and so on; on the second, T6 goes between T0 and T7.
            WorkTask moving = column.back();
            std::erase_if(column, [&](const WorkTask& t) { return t.id == moving.id; });
            double key = (column[0].sortKey + column[1].sortKey) * 0.5;
            service->moveTask(moving.id, s, key, named ? std::optional(column[1].id) : std::nullopt);
            // Mirrors the drop in the expected titles: the last one comes out and goes back in at
            // index 1.
            expected.pop_back();
            expected.insert(expected.begin() + 1, moving.title);
            ASSERT_EQ(columnTitles(*db, s), expected) << "after drop " << drop;
            auto keys = db->read([&](Connection& c) { return Q::statusColumn(c, "c1", s); });
            // Strictly increasing keys matter here, because the title check alone could still pass
            // with two equal keys.
            for (size_t i = 1; i < keys.size(); ++i) ASSERT_LT(keys[i - 1].sortKey, keys[i].sortKey);
        }
    }
}

// A key that does not fit the named slot (a tie with a neighbour, or one taken from an
// older picture of the column) still lands the card above the named one.
TEST_F(OfficeTaskUpdateTest, AKeyThatDoesNotFitItsSlotRenumbersTheColumn) {
    auto a = create(Caller::human(), draft("A"));
    auto b = create(Caller::human(), draft("B"));
    auto c = create(Caller::human(), draft("C"));
    auto other = create(Caller::human(), draft("Elsewhere", std::nullopt, TaskStatus::backlog));
    struct Case {
        const char* name;
        std::string moving;
        double key;
        std::string before;
        std::vector<std::string> order;
    };
    // The cases run in sequence on one column, each starting from the order the previous one left:
    // A B C becomes A C B, then C A B, then B C A. Reordering or removing one changes what the
    // later ones must expect.
    for (const Case& k : std::vector<Case>{{"tie with the card above", c.id, task(a.id).sortKey, b.id, {"A", "C", "B"}},
                                           {"key far below the slot", a.id, -5000, b.id, {"C", "A", "B"}},
                                           {"key beyond both ends", b.id, 1e9, c.id, {"B", "C", "A"}}}) {
        SCOPED_TRACE(k.name);
        service->moveTask(k.moving, TaskStatus::todo, k.key, k.before);
        EXPECT_EQ(columnTitles(*db, TaskStatus::todo), k.order);
        auto column = db->read([&](Connection& conn) { return Q::statusColumn(conn, "c1", TaskStatus::todo); });
        // Renumbering spaces the whole column evenly from the top, so three cards get 1024, 2048
        // and 3072.
        for (size_t i = 0; i < column.size(); ++i) EXPECT_EQ(column[i].sortKey, 1024.0 * double(i + 1));
    }
    // Renumbering stays within one column: the backlog card keeps its key.
    EXPECT_EQ(task(other.id).sortKey, other.sortKey);
}

TEST_F(OfficeTaskUpdateTest, CommentsAndTheCEOsCommentMessage) {
    auto t = create(Caller::human(), draft("Work", "e1"));
    log.clear();
    // An employee may comment without naming a company, while the human is refused for the same
    // omission further down. The assignee still has just the one message from before: a
    // colleague's comment sends none.
    service->comment(Caller::employee("e2"), t.key, "Looks good", std::nullopt);
    EXPECT_EQ(messagesTo("e1").size(), 1u);
    service->comment(Caller::human(), t.id, "Please hurry", "c1");
    auto m = messagesTo("e1").back();
    EXPECT_EQ(m.subject, "CEO comment on AC-1");
    EXPECT_EQ(m.bodyMD, "Please hurry");
    EXPECT_EQ(m.act, SpeechAct::request);
    EXPECT_EQ(m.projectId, p1.id);
    EXPECT_EQ(historyBodies(t.id), (std::vector<std::string>{"Created AC-1", "Looks good", "Please hurry"}));
    // Two comments were made, but only the human's wakes the assignee.
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e1"});
    expectError([&] { service->comment(Caller::human(), t.id, "x", std::nullopt); },
                OfficeError::invalid("Company context required."));
    expectError([&] { service->comment(Caller::human(), "AC-9", "x", "c1"); }, OfficeError::notFound("No task AC-9."));
}

TEST_F(OfficeTaskUpdateTest, DependenciesStayWithinAWorkspaceAndNeverLoop) {
    auto a = create(Caller::human(), draft("A"));
    auto b = create(Caller::human(), draft("B"));
    auto c = create(Caller::human(), draft("C"));
    auto foreign = seedTask("OT-1", std::nullopt, TaskStatus::todo, "c2");
    service->addDependency(a.id, b.id);
    // Adding the same dependency twice is accepted and stored once, so three calls leave two rows.
    service->addDependency(a.id, b.id);
    service->addDependency(b.id, c.id);
    EXPECT_EQ(count("task_dependency"), 2);
    expectError([&] { service->addDependency(a.id, a.id); },
                OfficeError::invalid("That would create a dependency cycle."));
    // A depends on B and B on C, so this edge would close a loop over two steps. The check has to
    // follow the whole chain, not just look for the direct reverse edge.
    expectError([&] { service->addDependency(c.id, a.id); },
                OfficeError::invalid("That would create a dependency cycle."));
    expectError([&] { service->addDependency(a.id, foreign.id); },
                OfficeError::notFound("No task " + foreign.id + "."));
    expectError([&] { service->addDependency("nope", a.id); }, OfficeError::notFound("No task nope."));
    service->removeDependency(a.id, b.id);
    // Removing a dependency that is already gone raises no error and leaves the other row alone.
    service->removeDependency(a.id, b.id);
    EXPECT_EQ(count("task_dependency"), 1);
}

TEST_F(OfficeTaskUpdateTest, DeletingATaskRemovesItsAttachmentFolder) {
    writeFile(dir / "src" / "a.txt", "a");
    auto d = draft("Files");
    d.attachments = {dir / "src" / "a.txt"};
    auto t = create(Caller::human(), d);
    auto other = create(Caller::human(), draft("Waits"));
    // Makes another task depend on the one to be deleted, so the deletion has a dependency row to
    // clean up from the far side.
    service->addDependency(other.id, t.id);
    // The folder is named by the task's key, not its id.
    fs::path folder = dir / "Didid" / "c1" / "attachments" / "AC-1";
    ASSERT_TRUE(fs::exists(folder));
    service->deleteTask(t.id);
    EXPECT_FALSE(row<WorkTask>(t.id));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(count("task_dependency"), 0);
    EXPECT_TRUE(history(t.id).empty());
    // Deleting an unknown task does nothing, and the last check confirms that the remaining task
    // is still there.
    service->deleteTask("nope");
    EXPECT_TRUE(row<WorkTask>(other.id));
}

TEST_F(OfficeTaskUpdateTest, ListingByScopeStatusAndOrder) {
    // The creator defaults to the human. The two tasks made by mgr are the ones the "delegated"
    // scope has to find.
    auto mk = [&](std::string title, std::optional<std::string> assignee, TaskStatus s, int64_t priority,
                  Caller by = Caller::human()) {
        auto d = draft(std::move(title), std::move(assignee), s);
        d.priority = priority;
        return create(by, d);
    };
    mk("mgr low", "mgr", TaskStatus::todo, 3);
    mk("e1 urgent", "e1", TaskStatus::inProgress, 0, Caller::employee("mgr"));
    mk("e1 normal", "e1", TaskStatus::blocked, 2);
    mk("e1 done", "e1", TaskStatus::done, 0);
    mk("e1 backlog", "e1", TaskStatus::backlog, 0);
    mk("solo", "solo", TaskStatus::inReview, 1);
    mk("e2 later", "e2", TaskStatus::todo, 2, Caller::employee("mgr"));
    // Belongs to c2 and must not appear in any of the lists below.
    seedTask("OT-1", "x1", TaskStatus::todo, "c2");
    auto titles = [&](const std::string& who, const std::string& scope,
                      std::optional<std::vector<TaskStatus>> statuses = std::nullopt, int64_t limit = 50) {
        std::vector<std::string> out;
        for (auto& t : service->listTasks(who, scope, statuses, limit)) out.push_back(t.title);
        return out;
    };
    // With no statuses given, done and backlog tasks are left out. Lower priority numbers come
    // first: 0, 2, 2, 3. The team covers mgr's own task and those of e1 and e2, but not solo's.
    EXPECT_EQ(titles("mgr", "team"), (std::vector<std::string>{"e1 urgent", "e2 later", "e1 normal", "mgr low"}));
    EXPECT_EQ(titles("e1", "mine"), (std::vector<std::string>{"e1 urgent", "e1 normal"}));
    // An unrecognised scope behaves like "mine" instead of failing.
    EXPECT_EQ(titles("e1", "whatever"), titles("e1", "mine"));
    EXPECT_EQ(titles("mgr", "delegated"), (std::vector<std::string>{"e1 urgent", "e2 later"}));
    // Of the seven tasks in c1, the done one and the backlog one drop out, leaving five.
    EXPECT_EQ(titles("e1", "company").size(), 5u);
    // Naming statuses replaces the default filter, so the tasks hidden above become visible.
    EXPECT_EQ(titles("e1", "mine", std::vector<TaskStatus>{TaskStatus::done, TaskStatus::backlog}),
              (std::vector<std::string>{"e1 backlog", "e1 done"}));
    // The limit applies after sorting, so 1 returns the most urgent task. The next check shows
    // that 0 means an empty list, not an unlimited one.
    EXPECT_EQ(titles("mgr", "team", std::nullopt, 1), std::vector<std::string>{"e1 urgent"});
    EXPECT_TRUE(titles("mgr", "team", std::nullopt, 0).empty());
    expectError([&] { service->listTasks("x9", "mine", std::nullopt, 5); },
                OfficeError::notFound("No active employee x9."));
}

} // namespace
} // namespace didid::test

namespace didid::test {
namespace {

// Covers setTaskRepo: what a change of repository records, and when it is refused.
class OfficeTaskRepoTest : public TaskFixture {};

TEST_F(OfficeTaskRepoTest, SettingAndClearingTheRepositoryLeavesAHistoryLine) {
    auto t = create(Caller::human(), draft("Code it", "e1"));
    // Moves time on so that the later updatedAt can be compared strictly with the one from
    // creation.
    clock.advance(std::chrono::seconds(5));
    auto set = service->setTaskRepo(Caller::human(), t.id, r1.id, "c1");
    EXPECT_EQ(set.repoId, r1.id);
    EXPECT_EQ(task(t.id).repoId, r1.id);
    EXPECT_GT(task(t.id).updatedAt, t.updatedAt);
    // The same repository again writes nothing.
    service->setTaskRepo(Caller::human(), t.id, r1.id, "c1");
    service->setTaskRepo(Caller::human(), t.id, std::nullopt, "c1");
    EXPECT_FALSE(task(t.id).repoId);
    auto acts = history(t.id);
    // Creation, set and clear make three; a line for the repeated call would make it four.
    ASSERT_EQ(acts.size(), 3u);
    EXPECT_EQ(acts[1].kind, TaskActivityKind::worktree);
    EXPECT_EQ(acts[1].actorKind, ActorKind::human);
    EXPECT_EQ(historyBodies(t.id),
              (std::vector<std::string>{"Created AC-1", "Set the repository to repo-r1", "Cleared the repository"}));
}

TEST_F(OfficeTaskRepoTest, Refusals) {
    auto t = create(Caller::human(), draft("Code it", "e1"));
    auto foreign = addRepo("rx", "c2");
    auto withTree = create(Caller::human(), draft("Has a tree", "e1"));
    // Writes a worktree path straight into the row, so the refusal can be tested without creating
    // a real worktree.
    change([&](Connection& c) {
        auto row = *Q::byId<WorkTask>(c, withTree.id);
        row.repoId = r1.id;
        row.worktreePath = "/tmp/somewhere/tree";
        c.update(row);
    });
    struct Case {
        std::string name;
        std::string ref;
        std::optional<std::string> repo;
        OfficeError error;
    };
    // A repository of another company is reported in the same words as one that does not exist.
    // The worktree case passes no repository at all: even clearing the setting is refused while a
    // worktree path is recorded.
    std::vector<Case> cases{
        {"foreign repository", t.id, foreign.id, OfficeError::notFound("No repository rx.")},
        {"unknown repository", t.id, std::string("nope"), OfficeError::notFound("No repository nope.")},
        {"worktree, new repository", withTree.id, std::nullopt,
         OfficeError::invalid("Remove the worktree before changing repositories.")},
        {"unknown task", "missing", r1.id, OfficeError::notFound("No task missing.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectError([&] { service->setTaskRepo(Caller::human(), c.ref, c.repo, "c1"); }, c.error);
    }
    // After all the refusals both tasks keep their earlier repository setting, and their histories
    // hold only the creation line.
    EXPECT_FALSE(task(t.id).repoId);
    EXPECT_EQ(task(withTree.id).repoId, r1.id);
    EXPECT_EQ(history(t.id).size(), 1u);
    EXPECT_EQ(history(withTree.id).size(), 1u);
}

} // namespace
} // namespace didid::test

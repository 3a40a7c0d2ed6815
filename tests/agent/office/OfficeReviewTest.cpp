/*
 * Drives tasks from the assignee's report through review to completion, and files being attached
 * to or removed from them. A test sets up tasks with create or seedTask, calls the service, then
 * compares the stored row, its history, the messages or inbox items and the log of outward
 * effects. create goes through the service, so it leaves a "Created" history line and may wake the
 * assignee; seedTask leaves neither. The log keeps growing within a test, so it has to be cleared
 * after setup wherever the effects of one call are compared exactly.
 */
#include "agent/office/TaskFixture.h"

namespace didid::test {
namespace {

namespace fs = std::filesystem;

using OfficeReviewTest = TaskFixture;

TEST_F(OfficeReviewTest, AReportOnDelegatedWorkGoesToTheDelegatorForReview) {
    // mgr creates the task for a direct report and so becomes its delegator. That is what sends
    // the report below to review; with no active delegator the same call ends in done.
    auto t = create(Caller::employee("mgr"), draft("Write copy", "e1"));
    // Creating the task already woke e1. Without this the exact comparison at the end would also
    // find that wake.
    log.clear();
    auto reported = service->reportDone(Caller::employee("e1"), t.key, "All written.", {"copy.md", "notes.md"},
                                        {"Translate it"});
    // The stored result is the summary followed by one section per non-empty list. With empty
    // lists it is the bare summary, as the "ok" reports further down show.
    std::string result = "All written.\n\nDeliverables:\n- copy.md\n- notes.md\n\nSuggested follow-ups:\n- Translate it";
    EXPECT_EQ(reported.status, TaskStatus::inReview);
    EXPECT_EQ(reported.resultMD, result);
    // The completion time is set when the task reaches done, so it stays empty while the review is
    // pending.
    EXPECT_FALSE(reported.completedAt);
    EXPECT_EQ(task(t.id), reported);
    auto m = messagesTo("mgr").back();
    EXPECT_EQ(m.subject, "Done: AC-1 Write copy");
    EXPECT_EQ(m.act, SpeechAct::done);
    EXPECT_EQ(m.fromId, "e1");
    // The call to action is added to the message alone; resultMD and the history line keep the
    // plain result.
    EXPECT_EQ(m.bodyMD, result + "\n\nReview it with review_task (approve or request_changes).");
    auto line = history(t.id).back();
    EXPECT_EQ(line.kind, TaskActivityKind::deliverable);
    EXPECT_EQ(line.bodyMD, result);
    EXPECT_TRUE(inbox().empty());
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:mgr"});
}

TEST_F(OfficeReviewTest, AReportOnTheCEOsTaskIsDoneWithAnInboxReport) {
    auto t = create(Caller::human(), draft("Pricing", "e1"));
    // An open question tied to the task, which finishing the task must dismiss. It also enters the
    // inbox first, which is why the report below carries number 2.
    auto question = service->createInboxItem({"c1", InboxKind::question, "e1", "Q", "", {}, false, t.id});
    log.clear();
    auto done = service->reportDone(Caller::employee("e1"), t.id, "Shipped.", {"page.html"}, {});
    EXPECT_EQ(done.status, TaskStatus::done);
    EXPECT_EQ(done.resultMD, "Shipped.\n\nDeliverables:\n- page.html");
    EXPECT_TRUE(done.completedAt);
    EXPECT_EQ(row<InboxItem>(question.id)->status, InboxStatus::dismissed);

    auto report = inbox().back();
    EXPECT_EQ(report.kind, InboxKind::report);
    EXPECT_EQ(report.title, "AC-1 done: Pricing");
    EXPECT_EQ(report.bodyMD, done.resultMD);
    EXPECT_EQ(report.fromEmployeeId, "e1");
    EXPECT_EQ(report.payload.deliverables, std::vector<std::string>{"page.html"});
    EXPECT_FALSE(report.payload.options);
    EXPECT_FALSE(report.blocking);
    EXPECT_EQ(report.priority, 2);
    EXPECT_EQ(report.taskId, t.id);
    EXPECT_EQ(report.projectId, p1.id);
    EXPECT_EQ(report.number, 2);

    auto notes = log.notified();
    // ASSERT stops the test here, because notes[0] below would read past the end of an empty list.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].kind, "report");
    EXPECT_EQ(notes[0].title, "Eve One finished AC-1");
    EXPECT_EQ(notes[0].body, "Pricing");
    EXPECT_EQ(notes[0].deeplink, "didid://task/" + t.id);
    // The notification comes before the finish event, and there is no wake entry: the one being
    // told is the CEO, who is reached through the inbox.
    EXPECT_EQ(log.all(), (std::vector<std::string>{"notify:" + notes[0].id, "taskFinished:" + t.id}));
}

TEST_F(OfficeReviewTest, WhenAReportIsDoneAtOnce) {
    // A subtask an employee made for itself: done, no report to the CEO.
    auto parent = create(Caller::human(), draft("Parent", "e1"));
    auto sub = draft("Sub", "e1");
    sub.parentRef = parent.id;
    // Creator and assignee are the same employee, so no delegator is recorded and there is nobody
    // to review the work.
    auto own = create(Caller::employee("e1"), sub);
    auto r = service->reportDone(Caller::employee("e1"), own.id, "ok", {}, {});
    EXPECT_EQ(r.status, TaskStatus::done);
    EXPECT_EQ(r.resultMD, "ok");
    EXPECT_TRUE(inbox().empty());
    EXPECT_EQ(count("notification"), 0);

    // A delegator who was fired reviews nothing.
    auto t = create(Caller::employee("mgr"), draft("Orphan", "e1"));
    // Fired only after the task exists, so the row still names mgr. The report has to check that
    // the delegator is active, not merely present.
    fire("mgr");
    EXPECT_EQ(service->reportDone(Caller::employee("e1"), t.id, "ok", {}, {}).status, TaskStatus::done);
    // This one item is the orphan's report to the CEO; the self-made subtask above added none.
    EXPECT_EQ(inbox().size(), 1u);

    // An unassigned task can be reported by anyone of the workspace.
    auto open = create(Caller::human(), draft("Open"));
    EXPECT_EQ(service->reportDone(Caller::employee("e2"), open.key, "ok", {}, {}).status, TaskStatus::done);
}

TEST_F(OfficeReviewTest, ReportRefusals) {
    auto t = create(Caller::human(), draft("Mine", "e1"));
    // Lives in workspace c2, while the employees calling below act in c1.
    auto foreign = seedTask("OT-1", std::nullopt, TaskStatus::todo, "c2");
    expectError([&] { service->reportDone(Caller::employee("e2"), t.id, "x", {}, {}); },
                OfficeError::denied("Only the assignee can report AC-1 done."));
    // The human caller carries no workspace and reportDone takes no company argument, so even a
    // full id is refused.
    expectError([&] { service->reportDone(Caller::human(), t.id, "x", {}, {}); },
                OfficeError::invalid("Company context required."));
    expectError([&] { service->reportDone(Caller::employee("e1"), "AC-9", "x", {}, {}); },
                OfficeError::notFound("No task AC-9."));
    // A task of another workspace reads as missing, with the same wording as an unknown key,
    // rather than as denied.
    expectError([&] { service->reportDone(Caller::employee("e1"), foreign.id, "x", {}, {}); },
                OfficeError::notFound("No task " + foreign.id + "."));
    expectError([&] { service->reportDone(Caller::employee("ghost"), t.id, "x", {}, {}); },
                OfficeError::notFound("No active employee ghost."));
    EXPECT_EQ(task(t.id).status, TaskStatus::todo);
    EXPECT_EQ(task(foreign.id).status, TaskStatus::todo);
}

TEST_F(OfficeReviewTest, ApprovingFinishesTheTask) {
    auto t = create(Caller::employee("mgr"), draft("Copy", "e1"));
    auto dependent = draft("Next", "e2");
    // The second task waits on the first, so approving the first must also release e2.
    dependent.dependsOn = {t.id};
    auto next = create(Caller::employee("mgr"), dependent);
    // Left open on purpose: the approval of the task has to close it with an automatic response.
    auto approval = service->createInboxItem({"c1", InboxKind::approval, "e1", "A", "", {}, false, t.id});
    service->reportDone(Caller::employee("e1"), t.id, "Done", {}, {});
    log.clear();

    auto approved = service->review(Caller::employee("mgr"), t.key, true, "Great");
    EXPECT_EQ(approved.status, TaskStatus::done);
    EXPECT_TRUE(approved.completedAt);
    EXPECT_EQ(row<InboxItem>(approval.id)->responseMD, "Closed automatically: AC-1 was completed.");
    auto told = messagesTo("e1").back();
    EXPECT_EQ(told.subject, "Approved: AC-1");
    EXPECT_EQ(told.act, SpeechAct::inform);
    EXPECT_EQ(told.bodyMD, "Great");
    EXPECT_EQ(messagesTo("e2").back().subject, "Unblocked: " + next.key);
    EXPECT_EQ(history(t.id).back().bodyMD, "Approved: Great");
    // The finish event comes first, then the wake of the unblocked assignee. e1 is told of the
    // approval by an inform and is not woken for it.
    EXPECT_EQ(log.all(), (std::vector<std::string>{"taskFinished:" + t.id, "wake:e2"}));
}

TEST_F(OfficeReviewTest, RequestingChangesSendsTheWorkBack) {
    auto t = create(Caller::employee("mgr"), draft("Copy", "e1"));
    service->reportDone(Caller::employee("e1"), t.id, "Done", {}, {});
    log.clear();
    // An empty note is accepted: the message still goes out with an empty body, and the history
    // line keeps its prefix with nothing after it.
    auto back = service->review(Caller::employee("mgr"), t.id, false, "");
    EXPECT_EQ(back.status, TaskStatus::inProgress);
    auto m = messagesTo("e1").back();
    EXPECT_EQ(m.subject, "Changes requested: AC-1");
    // Sending work back is a request and wakes e1, unlike the inform that tells of an approval.
    EXPECT_EQ(m.act, SpeechAct::request);
    EXPECT_EQ(m.bodyMD, "");
    EXPECT_EQ(history(t.id).back().bodyMD, "Changes requested: ");
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e1"});
    // The loop repeats until an approval.
    EXPECT_EQ(service->reportDone(Caller::employee("e1"), t.id, "Again", {}, {}).status, TaskStatus::inReview);
}

TEST_F(OfficeReviewTest, ReviewRefusals) {
    auto t = create(Caller::employee("mgr"), draft("Copy", "e1"));
    expectError([&] { service->review(Caller::employee("solo"), t.id, true, ""); },
                OfficeError::denied("You didn't delegate AC-1."));
    // A key needs a workspace to be looked up in, and the human caller brings none. The same
    // caller succeeds below with the id.
    expectError([&] { service->review(Caller::human(), t.key, true, ""); },
                OfficeError::invalid("Company context required."));
    expectError([&] { service->review(Caller::employee("mgr"), "AC-5", true, ""); },
                OfficeError::notFound("No task AC-5."));
    // The CEO may review any task by its id; the chief of staff any of its workspace.
    EXPECT_EQ(service->review(Caller::human(), t.id, false, "redo").status, TaskStatus::inProgress);
    EXPECT_EQ(service->review(Caller::employee("cos"), t.id, true, "").status, TaskStatus::done);
}

// ---- Attachments

class OfficeAttachmentTest : public TaskFixture {
protected:
    // Writes a source file and returns its path. The folder argument lets a test make two files
    // with the same name, and the content depends on the name alone.
    fs::path file(const std::string& name, const std::string& folder = "src") {
        auto p = dir / folder / name;
        writeFile(p, "content " + name);
        return p;
    }
    // The path where copies for a c1 task are expected, built from the task key, not its id. It
    // creates nothing.
    fs::path taskFolder(const std::string& key) { return dir / "Didid" / "c1" / "attachments" / key; }
};

TEST_F(OfficeAttachmentTest, SameNamesAreKeptApart) {
    auto t = create(Caller::human(), draft("Docs"));
    // Found by id, so no company is needed. The next call uses the key and must name "c1", since
    // the caller is human.
    auto first = service->attachFiles(Caller::human(), t.id, {file("report.pdf", "one")}, std::nullopt);
    auto second = service->attachFiles(Caller::human(), t.key, {file("report.pdf", "two")}, "c1");
    EXPECT_EQ(first, std::vector<std::string>{(taskFolder("AC-1") / "report.pdf").string()});
    // The counter goes between the stem and the extension, so "report.pdf" becomes "report 2.pdf"
    // and keeps its type.
    EXPECT_EQ(second, std::vector<std::string>{(taskFolder("AC-1") / "report 2.pdf").string()});
    EXPECT_EQ(task(t.id).attachments, (std::vector<std::string>{first[0], second[0]}));
    EXPECT_EQ(historyBodies(t.id),
              (std::vector<std::string>{"Created AC-1", "Attached report.pdf", "Attached report 2.pdf"}));
}

TEST_F(OfficeAttachmentTest, TheAssigneeHearsOfTheFiles) {
    auto t = seedTask("AC-1", "e1", TaskStatus::inProgress);
    auto stored = service->attachFiles(Caller::human(), t.id, {file("spec.md")}, std::nullopt);
    auto m = messagesTo("e1").back();
    EXPECT_EQ(m.subject, "Files attached to AC-1");
    EXPECT_EQ(m.act, SpeechAct::request);
    EXPECT_EQ(m.fromKind, ActorKind::human);
    EXPECT_EQ(m.taskId, t.id);
    // seedTask titles a task "Task " plus its key, hence the repeated key in the text.
    EXPECT_EQ(m.bodyMD, "The CEO attached a file to AC-1 \"Task AC-1\".\n\nAttached files (read them with the Read "
                        "tool):\n- `" + stored[0] + "`");
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e1"});

    std::vector<fs::path> five;
    for (std::string n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) five.push_back(file(n));
    log.clear();
    service->attachFiles(Caller::employee("mgr"), t.key, five, std::nullopt);
    EXPECT_EQ(historyBodies(t.id).back(), "Attached a.txt, b.txt and 3 more");
    // The first 40 characters end on the first letter of the title, which covers the sender's
    // name, the plural wording and the key.
    EXPECT_EQ(messagesTo("e1").back().bodyMD.substr(0, 40), "Mara Manager attached 5 files to AC-1 \"T");
    EXPECT_EQ(log.all(), std::vector<std::string>{"wake:e1"});
}

TEST_F(OfficeAttachmentTest, FinishedOrWaitingTasksGetAnInform) {
    for (auto s : {TaskStatus::done, TaskStatus::cancelled, TaskStatus::backlog}) {
        // The key is built from the status value, so the three seeded tasks get different keys.
        auto t = seedTask("AC-" + std::to_string(int(s)), "e1", s);
        log.clear();
        service->attachFiles(Caller::system(), t.id, {file("x.txt")}, std::nullopt);
        auto m = messagesTo("e1").back();
        EXPECT_EQ(m.act, SpeechAct::inform) << toString(s);
        // The system caller appears as "The office"; 29 characters reach just past "to".
        EXPECT_EQ(m.bodyMD.substr(0, 29), "The office attached a file to");
        EXPECT_TRUE(log.all().empty());
    }
}

TEST_F(OfficeAttachmentTest, NobodyIsToldOfTheirOwnFilesOrWhenFired) {
    auto own = seedTask("AC-1", "e1", TaskStatus::todo);
    service->attachFiles(Caller::employee("e1"), own.id, {file("mine.txt")}, std::nullopt);
    EXPECT_EQ(historyBodies(own.id), std::vector<std::string>{"Attached mine.txt"});
    auto gone = seedTask("AC-2", "e2", TaskStatus::todo);
    // The row still names e2 as assignee after the firing, so the message must be held back by a
    // check on the employee.
    fire("e2");
    service->attachFiles(Caller::human(), gone.id, {file("x.txt")}, std::nullopt);
    EXPECT_EQ(count("message"), 0);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(OfficeAttachmentTest, AttachRefusals) {
    auto t = seedTask("AC-1", "e1", TaskStatus::todo);
    auto foreign = seedTask("OT-1", std::nullopt, TaskStatus::todo, "c2");
    // An empty file list returns before the task is looked up, so the unknown reference raises no
    // error.
    EXPECT_TRUE(service->attachFiles(Caller::human(), "nothing", {}, std::nullopt).empty());
    expectError([&] { service->attachFiles(Caller::human(), "AC-1", {file("a")}, std::nullopt); },
                OfficeError::invalid("Company context required."));
    expectError([&] { service->attachFiles(Caller::employee("e1"), "AC-7", {file("a")}, std::nullopt); },
                OfficeError::notFound("No task AC-7."));
    expectError([&] { service->attachFiles(Caller::employee("e1"), foreign.id, {file("a")}, std::nullopt); },
                OfficeError::notFound("No task " + foreign.id + "."));
    // The source cannot be copied, and the exception must come before the row or its history
    // changes, as the two checks below confirm.
    EXPECT_THROW(service->attachFiles(Caller::human(), t.id, {dir / "src" / "missing"}, std::nullopt),
                 fs::filesystem_error);
    EXPECT_TRUE(task(t.id).attachments.empty());
    EXPECT_EQ(count("task_activity"), 0);
}

TEST_F(OfficeAttachmentTest, RemovingAnAttachment) {
    auto t = seedTask("AC-1", std::nullopt, TaskStatus::todo);
    auto stored = service->attachFiles(Caller::human(), t.id, {file("a.txt"), file("b.txt")}, std::nullopt);
    auto outside = file("outside.txt", "elsewhere");
    auto inSub = taskFolder("AC-1") / "sub" / "deep.txt";
    writeFile(inSub, "deep");
    // The two paths are written straight into the row, because attachFiles would copy the files
    // into the task folder and list the copies instead.
    change([&](Connection& c) {
        auto x = *Q::byId<WorkTask>(c, t.id);
        x.attachments.push_back(outside.string());
        x.attachments.push_back(inSub.string());
        c.update(x);
    });

    // A path that is not on the list is ignored without an error: two stored and two added entries
    // remain.
    service->removeAttachment(Caller::human(), t.id, "/not/listed.txt", std::nullopt);
    EXPECT_EQ(task(t.id).attachments.size(), 4u);

    // A file lying directly in the task's folder is deleted from disk along with its entry.
    service->removeAttachment(Caller::human(), t.id, stored[0], std::nullopt);
    EXPECT_FALSE(fs::exists(stored[0]));
    // Outside the task's folder only the entry goes. The file belongs to someone else and must
    // survive.
    service->removeAttachment(Caller::human(), t.id, outside.string(), std::nullopt);
    EXPECT_TRUE(fs::exists(outside));
    // Being somewhere below the task's folder is not enough for deletion: a file in a subfolder is
    // kept too.
    service->removeAttachment(Caller::employee("e2"), t.key, inSub.string(), std::nullopt);
    EXPECT_TRUE(fs::exists(inSub));
    EXPECT_EQ(task(t.id).attachments, std::vector<std::string>{stored[1]});
    auto lines = historyBodies(t.id);
    // Stepping back three needs at least three lines. One attach line and three removals give
    // enough, and the attach line is left out of the comparison.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Removed a.txt", "Removed outside.txt", "Removed deep.txt"}));
    EXPECT_TRUE(log.all().empty());
    expectError([&] { service->removeAttachment(Caller::employee("e1"), "AC-9", stored[1], std::nullopt); },
                OfficeError::notFound("No task AC-9."));
}

} // namespace
} // namespace didid::test

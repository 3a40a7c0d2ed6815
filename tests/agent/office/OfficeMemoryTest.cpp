/*
 * Checks how the office service remembers, recalls, forgets and edits memory entries, and what it
 * refuses. SetUp() seeds two workspaces with a few people, and entries are mostly written through
 * the remember() helper. A test then compares the returned entry, the stored row, the audit rows
 * and the recorded hook calls. Where the hook log matters after some preparation, it is cleared
 * first, so that what remains comes from the calls under test. Refusal tests also check that
 * nothing was stored or announced.
 */
#include "agent/office/OfficeFixture.h"

namespace didid::test {
namespace {

class OfficeMemoryTest : public OfficeFixture {
protected:
    // The differences between these people drive the cases below: e1 has department d1, e2 has
    // none, cos is chief of staff of c1, and x1 belongs to c2. No project is seeded, so a test
    // that needs one adds it.
    void SetUp() override {
        addCompany("c1");
        addCompany("c2", "OT");
        addDepartment("d1");
        addEmployee("cos", "Chief Person", "c1", std::nullopt, EmployeeKind::chiefOfStaff);
        addEmployee("e1", "Eve One", "c1", "cos", EmployeeKind::ic, "d1");
        addEmployee("e2", "Ed Two", "c1", "cos");
        addEmployee("x1", "Xena Foreign", "c2");
    }

    // Fixes kind fact, no tags and importance 2, so a test states just the caller, text, scope and
    // owner it is about. The company matters for callers without a workspace of their own.
    MemoryEntry remember(const Caller& by, const std::string& text, MemoryScope scope = MemoryScope::company,
                         std::optional<std::string> owner = std::nullopt, std::string company = "c1") {
        return service->remember(by, text, MemoryKind::fact, scope, {}, 2, company, owner);
    }
    std::vector<std::string> recallBodies(const Caller& by, const std::string& query,
                                          std::optional<std::string> scope = std::nullopt, int64_t limit = 10) {
        std::vector<std::string> out;
        for (auto& m : service->recall(by, query, scope, limit, "c1")) out.push_back(m.body);
        // Sorted so that expectations name which entries were found without depending on the order
        // recall ranks them in.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(OfficeMemoryTest, RemembersTrimmedTextWithTagsImportanceAndAuthor) {
    auto p = addProject("p1");
    auto session = addSession("e1", SessionScope::main, p.id);
    auto run = addRun("c1", "e1", session.id);
    // Exactly the limit once trimmed. With the blanks and newlines added below, 1006 characters go
    // in, so this passes only if trimming comes before the length check.
    std::string text(1000, 'm');
    auto entry = service->remember(Caller::employee("e1", run.id), "\n\n  " + text + " \n", MemoryKind::lesson,
                                   MemoryScope::employee, {"#Design", "API", "", "api"}, 0, "c2", std::nullopt);
    // The returned entry equals the one read back, so the checks below on `entry` hold for the
    // stored row too.
    EXPECT_EQ(*row<MemoryEntry>(entry.id), entry);
    EXPECT_EQ(entry.body, text);
    EXPECT_EQ(entry.companyId, "c1"); // the employee's own workspace wins
    EXPECT_EQ(entry.scope, MemoryScope::employee);
    // No owner was passed: personal scope falls back to the calling employee.
    EXPECT_EQ(entry.ownerId, "e1");
    EXPECT_EQ(entry.authorKind, ActorKind::employee);
    EXPECT_EQ(entry.authorId, "e1");
    EXPECT_EQ(entry.kind, MemoryKind::lesson);
    // Tags lose the leading # and become lower case but aren't merged: "API" and "api" both end up
    // as "api", in the order given.
    EXPECT_EQ(entry.tags, (std::vector<std::string>{"design", "api", "", "api"}));
    // Given as 0 and raised to the lowest allowed value.
    EXPECT_EQ(entry.importance, 1);
    EXPECT_FALSE(entry.pinned);
    EXPECT_EQ(entry.sourceRunId, run.id);
    // The hook's argument is the workspace, not the employee, and the seeding before it left no
    // entry.
    EXPECT_EQ(log.all(), std::vector<std::string>{"memoryChanged:c1"});

    struct Case {
        int64_t given, stored;
    };
    // Importance is pulled into 1 to 3 instead of being refused: -5 is stored as 1 and 7 as 3.
    for (auto c : std::vector<Case>{{-5, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 3}})
        EXPECT_EQ(service->remember(Caller::human(), "x", MemoryKind::fact, MemoryScope::company, {}, c.given, "c1",
                                    std::nullopt)
                      .importance,
                  c.stored);
}

TEST_F(OfficeMemoryTest, TextChecksComeBeforeAnyLookup) {
    // The caller doesn't exist, so getting the text error shows that the text is checked first.
    // Only the third call, with acceptable text, gets as far as the missing employee.
    expectError([&] { remember(Caller::employee("ghost"), " \n\t "); },
                OfficeError::invalid("Memory text is empty."));
    expectError([&] { remember(Caller::employee("ghost"), std::string(1001, 'm')); },
                OfficeError::invalid("Keep memories under 1000 characters; split into several entries."));
    expectError([&] { remember(Caller::employee("ghost"), "fine"); },
                OfficeError::notFound("No active employee ghost."));
    EXPECT_EQ(count("memory_entry"), 0);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(OfficeMemoryTest, OwnerOfEachScope) {
    auto p = addProject("p1");
    auto d2 = addDepartment("d2");
    // Company scope belongs to nobody: the owner e2 passed here is dropped, not stored.
    EXPECT_FALSE(remember(Caller::employee("e1"), "x", MemoryScope::company, "e2").ownerId);
    // Without a named owner, the department is the author's own.
    EXPECT_EQ(remember(Caller::employee("e1"), "x", MemoryScope::department).ownerId, "d1");
    EXPECT_EQ(remember(Caller::human(), "x", MemoryScope::department, d2.id).ownerId, d2.id);
    // Neither an owner nor a run is given, so the project resolves to p1, the one project c1 has
    // here.
    EXPECT_EQ(remember(Caller::employee("e1"), "x", MemoryScope::project).ownerId, p.id);
    EXPECT_EQ(remember(Caller::human(), "x", MemoryScope::employee, "e2").ownerId, "e2");
    // An entry by the human has an author kind but no author id, and no run it came from.
    auto ceo = remember(Caller::human(), "x");
    EXPECT_EQ(ceo.authorKind, ActorKind::human);
    EXPECT_FALSE(ceo.authorId);
    EXPECT_FALSE(ceo.sourceRunId);
}

// One row for each way the owner or workspace can't be settled. x1 is told there is no project
// because its own workspace c2 has none, whatever company is passed. As an owner named from c1, x1
// counts as not found although the employee exists in c2.
TEST_F(OfficeMemoryTest, RememberRefusals) {
    struct Case {
        Caller by;
        MemoryScope scope;
        std::optional<std::string> owner;
        std::string company;
        OfficeError error;
    };
    std::vector<Case> cases = {
        {Caller::human(), MemoryScope::employee, std::nullopt, "c1",
         OfficeError::invalid("Personal memory needs an owner.")},
        {Caller::employee("e2"), MemoryScope::department, std::nullopt, "c1",
         OfficeError::invalid("You're not in a department; use scope self or company.")},
        {Caller::human(), MemoryScope::department, std::nullopt, "c1",
         OfficeError::invalid("You're not in a department; use scope self or company.")},
        {Caller::employee("x1"), MemoryScope::project, std::nullopt, "c1",
         OfficeError::invalid("There's no project to remember this for; use scope self or workspace.")},
        // An owner named by the caller must be of the workspace.
        {Caller::human(), MemoryScope::employee, "x1", "c1", OfficeError::notFound("No employee x1.")},
        {Caller::human(), MemoryScope::department, "nope", "c1", OfficeError::notFound("No department nope.")},
        {Caller::human(), MemoryScope::project, "nope", "c1", OfficeError::notFound("No project nope.")},
        {Caller::system(), MemoryScope::company, std::nullopt, "nope", OfficeError::notFound("Company not found.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.message());
        expectError([&] { service->remember(c.by, "x", MemoryKind::fact, c.scope, {}, 2, c.company, c.owner); },
                    c.error);
    }
    // Kept out of the table because Case holds a plain company string. A human has no workspace to
    // fall back on, so leaving it out is an error.
    expectError([&] { service->remember(Caller::human(), "x", MemoryKind::fact, MemoryScope::company, {}, 2,
                                        std::nullopt, std::nullopt); },
                OfficeError::invalid("Company context required."));
    EXPECT_EQ(count("memory_entry"), 0);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(OfficeMemoryTest, RecallShowsWhatTheCallerMaySee) {
    auto p = addProject("p1");
    auto p2 = addProject("p2", "c1", 1);
    // Links e2 to p2: the caller's run leads to this session, and the session names the project
    // whose memories e2 may see.
    auto session = addSession("e2", SessionScope::main, p2.id);
    auto run = addRun("c1", "e2", session.id);
    remember(Caller::human(), "orbit company fact");
    remember(Caller::human(), "orbit eve private", MemoryScope::employee, "e1");
    remember(Caller::human(), "orbit ed private", MemoryScope::employee, "e2");
    remember(Caller::human(), "orbit dept d1", MemoryScope::department, "d1");
    remember(Caller::human(), "orbit project one", MemoryScope::project, p.id);
    remember(Caller::human(), "orbit project two", MemoryScope::project, p2.id);
    // Holds the search word too, but lies in c2, so no recall below may return it.
    remember(Caller::human(), "orbit elsewhere", MemoryScope::company, std::nullopt, "c2");

    // With no run, e1 gets p1, the project with the lower sort value, besides its own, its
    // department's and the company's entries.
    EXPECT_EQ(recallBodies(Caller::employee("e1"), "orbit"),
              (std::vector<std::string>{"orbit company fact", "orbit dept d1", "orbit eve private",
                                        "orbit project one"}));
    // e2 has no department, so nothing from d1 appears, and its run selects project two over
    // project one.
    EXPECT_EQ(recallBodies(Caller::employee("e2", run.id), "orbit"),
              (std::vector<std::string>{"orbit company fact", "orbit ed private", "orbit project two"}));
    // The human sees private entries as well: seven were written, and the one in c2 is left out.
    EXPECT_EQ(recallBodies(Caller::human(), "orbit").size(), 6u);
    // The scope narrows what the caller may see and never widens it: "self" leaves e1 its personal
    // entry, and "all" gives the same four as no scope. An unknown scope finds nothing and raises
    // no error.
    EXPECT_EQ(recallBodies(Caller::employee("e1"), "orbit", "self"), std::vector<std::string>{"orbit eve private"});
    EXPECT_EQ(recallBodies(Caller::employee("e1"), "orbit", "all").size(), 4u);
    EXPECT_EQ(recallBodies(Caller::human(), "orbit", "company"), std::vector<std::string>{"orbit company fact"});
    EXPECT_TRUE(recallBodies(Caller::employee("e1"), "orbit", "everything").empty());
    EXPECT_EQ(service->recall(Caller::human(), "orbit", std::nullopt, 2, "c1").size(), 2u);
    EXPECT_TRUE(service->recall(Caller::human(), "   ", std::nullopt, 5, "c1").empty());
    expectError([&] { service->recall(Caller::human(), "orbit", std::nullopt, 2, std::nullopt); },
                OfficeError::invalid("Company context required."));
}

TEST_F(OfficeMemoryTest, RecallReadsAgentTextAsWordsOnly) {
    remember(Caller::human(), "deploy checklist for design reviews");
    remember(Caller::human(), "lunch order");
    // Operators, a column filter, a prefix star and unbalanced quotes or brackets from full-text
    // query syntax. If one of them reached the search engine as syntax, it could raise an error or
    // change what matches; an exception from recall fails the test.
    for (std::string query : {"design\" OR *", "body:design", "NEAR(design lunch)", "design*", "\"", "(", "-design",
                              "design AND NOT lunch"}) {
        SCOPED_TRACE(query);
        // No company is passed, which is fine for an employee: its own workspace is used.
        auto found = service->recall(Caller::employee("e1"), query, std::nullopt, 10, std::nullopt);
        for (auto& m : found) EXPECT_NE(m.body.find_first_of("dl"), std::string::npos);
    }
    // OR is read as an ordinary word. It isn't a whole word of "lunch order", so only the entry
    // with "design" matches.
    EXPECT_EQ(recallBodies(Caller::employee("e1"), "design\" OR *"),
              std::vector<std::string>{"deploy checklist for design reviews"});
    // Both entries come back though each holds just one of "design" and "lunch": one matching word
    // is enough.
    EXPECT_EQ(recallBodies(Caller::employee("e1"), "NEAR(design lunch)").size(), 2u);
}

TEST_F(OfficeMemoryTest, ForgetByIdOrShortIdWithAnAuditRow) {
    // Longer than the 80 characters an audit row quotes, with a searchable word at the end for the
    // recall check.
    std::string body = std::string(100, 'b') + " orbit";
    auto a = remember(Caller::employee("e1"), body);
    auto b = remember(Caller::employee("e1"), "orbit second");
    log.clear();
    service->forget(Caller::employee("e1"), a.shortId(), "outdated");
    service->forget(Caller::employee("e1"), b.id, "wrong");
    // Forgetting marks the row and keeps it; recall then leaves it out.
    EXPECT_TRUE(row<MemoryEntry>(a.id)->deletedAt);
    EXPECT_TRUE(recallBodies(Caller::employee("e1"), "orbit").empty());
    // Ordering by time is dependable because the ticking clock gives the two rows different
    // stamps.
    auto audits = rows<AuditLog>("SELECT * FROM audit_log ORDER BY ts");
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[0].companyId, "c1");
    EXPECT_EQ(audits[0].actor, "e1");
    EXPECT_EQ(audits[0].action, "forget");
    // The first 80 of the body's 100 b's, then the reason.
    EXPECT_EQ(audits[0].data, std::string(80, 'b') + " — outdated");
    EXPECT_EQ(log.all(), (std::vector<std::string>{"memoryChanged:c1", "memoryChanged:c1"}));
    // Forgetting again stamps it again.
    service->forget(Caller::human(), a.id, "again");
    EXPECT_EQ(count("audit_log"), 3);
    // An employee is recorded by id, the human as "ceo".
    EXPECT_EQ(rows<AuditLog>("SELECT * FROM audit_log ORDER BY ts").back().actor, "ceo");
}

TEST_F(OfficeMemoryTest, ForgetOnlyYourOwnUnlessChiefOfStaff) {
    auto mine = remember(Caller::employee("e1"), "mine");
    // Written by the human but owned by e2, who may therefore forget it although the refusal text
    // speaks only of authorship.
    auto aboutE2 = remember(Caller::human(), "about ed", MemoryScope::employee, "e2");
    auto ceo = remember(Caller::human(), "ceo's");
    expectError([&] { service->forget(Caller::employee("e2"), mine.id, "x"); },
                OfficeError::denied("You can only forget memories you wrote."));
    service->forget(Caller::employee("e2"), aboutE2.id, "about me");
    service->forget(Caller::employee("cos"), ceo.id, "cleanup");
    service->forget(Caller::system(), mine.id, "cleanup");
    // Three went through: the owner, the chief of staff and the system. The refused attempt left
    // no audit row.
    EXPECT_EQ(count("audit_log"), 3);
}

TEST_F(OfficeMemoryTest, ForgetTakesNoPatternsNorOtherWorkspacesNorAmbiguousHandles) {
    auto mine = remember(Caller::employee("e1"), "mine");
    auto foreign = remember(Caller::human(), "theirs", MemoryScope::company, std::nullopt, "c2");
    // % and _ are wildcards in SQL's LIKE, and the third handle would match the end of `mine` as a
    // pattern. The caller is the chief of staff, so a refusal can't come from missing rights.
    for (std::string handle : std::vector<std::string>{"%", "_", "%" + mine.shortId().substr(5), ""}) {
        expectError([&] { service->forget(Caller::employee("cos"), handle, "x"); },
                    OfficeError::notFound("No memory " + handle + "."));
    }
    // The chief of staff may forget anything of its own workspace only.
    expectError([&] { service->forget(Caller::employee("cos"), foreign.id, "x"); },
                OfficeError::notFound("No memory " + foreign.id + "."));
    expectError([&] { service->forget(Caller::employee("cos"), foreign.shortId(), "x"); },
                OfficeError::notFound("No memory " + foreign.shortId() + "."));

    // Two entries whose ids end alike: the short handle is refused, the full id works.
    MemoryEntry twin1 = mine, twin2 = mine;
    twin1.id = "00000000-0000-7000-8000-aa0123456789";
    twin2.id = "00000000-0000-7000-8000-bb0123456789";
    change([&](Connection& c) {
        c.insert(twin1);
        c.insert(twin2);
    });
    expectError([&] { service->forget(Caller::employee("e1"), "0123456789", "x"); },
                OfficeError::invalid("More than one memory matches 0123456789; use its full id."));
    // An ending longer than the short handle also works as long as it fits one entry: these twelve
    // characters reach twin1 and leave twin2 alone.
    service->forget(Caller::employee("e1"), "aa0123456789", "x");
    EXPECT_TRUE(row<MemoryEntry>(twin1.id)->deletedAt);
    EXPECT_FALSE(row<MemoryEntry>(twin2.id)->deletedAt);
    // Only the one successful call is audited, not the refused ones.
    EXPECT_EQ(count("audit_log"), 1);
}

TEST_F(OfficeMemoryTest, UpdateMemorySavesTheCEOsEditInItsWorkspace) {
    auto entry = remember(Caller::human(), "old text");
    log.clear();
    auto edited = entry;
    edited.body = "new text";
    edited.pinned = true;
    edited.importance = 1;
    // Saves the whole entry as passed, unlike setMemoryPinned() and editMemory(), which take an id
    // and a single new value.
    service->updateMemory(edited);
    auto stored = *row<MemoryEntry>(entry.id);
    EXPECT_EQ(stored.body, "new text");
    EXPECT_TRUE(stored.pinned);
    // `edited` still carries the old time, so the later stamp is set by the save itself.
    EXPECT_GT(stored.updatedAt, entry.updatedAt);
    // Recall finds the entry by its new text, so the search follows the edit.
    EXPECT_EQ(recallBodies(Caller::human(), "new"), std::vector<std::string>{"new text"});
    EXPECT_EQ(log.all(), std::vector<std::string>{"memoryChanged:c1"});

    // The entry is looked up within the workspace it claims, so a changed companyId finds nothing
    // and an edit can't move a memory to another workspace.
    auto moved = edited;
    moved.companyId = "c2";
    expectError([&] { service->updateMemory(moved); }, OfficeError::notFound("No memory " + entry.id + "."));
    auto unknown = edited;
    unknown.id = "nope";
    expectError([&] { service->updateMemory(unknown); }, OfficeError::notFound("No memory nope."));
    EXPECT_EQ(row<MemoryEntry>(entry.id)->companyId, "c1");
}

// The CEO's pin and text edits change one field of the stored row: whatever else changed
// after the CEO's view read the entry (the employee's own edit, the memory file's sync)
// stays.
TEST_F(OfficeMemoryTest, PinAndEditKeepWhatChangedMeanwhile) {
    // `meanwhile` alters the stored row after the entry was first shown, `ceo` then acts knowing
    // just the id, and `expect` checks that both changes survive.
    struct Case {
        std::string name;
        std::function<void(MemoryEntry&)> meanwhile;
        std::function<void(const std::string& id)> ceo;
        std::function<void(const MemoryEntry&)> expect;
    };
    std::vector<Case> cases = {
        {"pin after the employee rewrote the text",
         [](MemoryEntry& e) { e.body = "rewritten by the employee"; },
         [&](const std::string& id) { service->setMemoryPinned(id, true); },
         [](const MemoryEntry& e) {
             EXPECT_EQ(e.body, "rewritten by the employee");
             EXPECT_TRUE(e.pinned);
         }},
        {"edit after the file changed tags, importance and kind",
         [](MemoryEntry& e) {
             e.tags = {"ops"};
             e.importance = 1;
             e.kind = MemoryKind::procedure;
         },
         [&](const std::string& id) { service->editMemory(id, "  \n the CEO's words \n"); },
         [](const MemoryEntry& e) {
             EXPECT_EQ(e.body, "the CEO's words");
             EXPECT_EQ(e.tags, std::vector<std::string>{"ops"});
             EXPECT_EQ(e.importance, 1);
             EXPECT_EQ(e.kind, MemoryKind::procedure);
         }},
        {"unpin after the employee pinned and rewrote it",
         [](MemoryEntry& e) {
             e.pinned = true;
             e.body = "newer";
         },
         [&](const std::string& id) { service->setMemoryPinned(id, false); },
         [](const MemoryEntry& e) {
             EXPECT_EQ(e.body, "newer");
             EXPECT_FALSE(e.pinned);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entry for each case, so no case sees the edits of another.
        auto shown = remember(Caller::employee("e1"), "as first written");
        // Written directly, so the later change calls no hook. The parameter `db` hides the
        // fixture's member of that name.
        change([&](Connection& db) {
            auto e = *Q::byId<MemoryEntry>(db, shown.id);
            c.meanwhile(e);
            db.update(e);
        });
        // Drops the call logged by remember(), leaving the CEO's action as the single one expected
        // below.
        log.clear();
        c.ceo(shown.id);
        auto stored = *row<MemoryEntry>(shown.id);
        c.expect(stored);
        EXPECT_GT(stored.updatedAt, shown.updatedAt);
        EXPECT_EQ(stored.createdAt, shown.createdAt);
        // The CEO's edit doesn't take over authorship: e1 stays the author.
        EXPECT_EQ(stored.authorId, "e1");
        EXPECT_EQ(log.all(), std::vector<std::string>{"memoryChanged:c1"});
    }
}

TEST_F(OfficeMemoryTest, PinAndEditRefusals) {
    // Three states to aim at: a live entry, a forgotten one and one replaced by another. Forgotten
    // and replaced entries still have rows, yet edits answer as if the id were unknown.
    auto live = remember(Caller::human(), "live");
    auto gone = remember(Caller::human(), "gone");
    service->forget(Caller::human(), gone.id, "x");
    auto replaced = remember(Caller::human(), "replaced");
    // Sets the replacement link by hand, so the case depends on no service call that replaces
    // memories.
    change([&](Connection& db) {
        auto e = *Q::byId<MemoryEntry>(db, replaced.id);
        e.supersededBy = live.id;
        db.update(e);
    });
    log.clear();
    struct Case {
        std::string name;
        std::function<void()> call;
        OfficeError error;
    };
    std::vector<Case> cases = {
        {"blank text", [&] { service->editMemory(live.id, " \n\t "); }, OfficeError::invalid("Memory text is empty.")},
        {"1001 characters", [&] { service->editMemory(live.id, std::string(1001, 'm')); },
         OfficeError::invalid("Keep memories under 1000 characters; split into several entries.")},
        {"unknown id", [&] { service->editMemory("nope", "x"); }, OfficeError::notFound("No memory nope.")},
        {"pin of an unknown id", [&] { service->setMemoryPinned("nope", true); },
         OfficeError::notFound("No memory nope.")},
        {"edit of a forgotten entry", [&] { service->editMemory(gone.id, "back"); },
         OfficeError::notFound("No memory " + gone.id + ".")},
        {"pin of a forgotten entry", [&] { service->setMemoryPinned(gone.id, true); },
         OfficeError::notFound("No memory " + gone.id + ".")},
        {"pin of a replaced entry", [&] { service->setMemoryPinned(replaced.id, true); },
         OfficeError::notFound("No memory " + replaced.id + ".")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectError(c.call, c.error);
    }
    // After the refusals the rows are as before; in particular, trying to edit or pin the
    // forgotten entry didn't bring it back.
    EXPECT_EQ(row<MemoryEntry>(live.id)->body, "live");
    EXPECT_EQ(row<MemoryEntry>(gone.id)->body, "gone");
    EXPECT_FALSE(row<MemoryEntry>(gone.id)->pinned);
    EXPECT_TRUE(row<MemoryEntry>(gone.id)->deletedAt);
    EXPECT_FALSE(row<MemoryEntry>(replaced.id)->pinned);
    EXPECT_TRUE(log.all().empty());

    // 1000 characters after trimming are kept.
    service->editMemory(live.id, " " + std::string(1000, 'k') + " ");
    EXPECT_EQ(row<MemoryEntry>(live.id)->body, std::string(1000, 'k'));

    // Characters are what the reader sees: a family of five code points counts once.
    std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += family;
    // 5000 code points and 18,000 bytes, yet accepted, so the limit counts neither of those. One
    // more family makes 1001 visible characters and is refused.
    service->editMemory(live.id, thousand);
    EXPECT_EQ(row<MemoryEntry>(live.id)->body, thousand);
    expectError([&] { service->editMemory(live.id, thousand + family); },
                OfficeError::invalid("Keep memories under 1000 characters; split into several entries."));
    // The refused edit leaves the last accepted text in place.
    EXPECT_EQ(row<MemoryEntry>(live.id)->body, thousand);
}

} // namespace
} // namespace didid::test

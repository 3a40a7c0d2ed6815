// What names the office stores (no hidden characters, one row's length) and how much one
// employee may create per turn and per hour.

#include "agent/office/CreationLimits.h"
#include "agent/office/OfficeText.h"
#include "agent/office/OrgFixture.h"

#include "core/query/QOrg.h"
#include "core/vault/VaultCrypto.h"

#include <chrono>

namespace didid::test {
namespace {

// Seeds the rows that the tests below name by their literal ids: the operations rename d1, e1, p1
// and c1 in place, and m1 acts as the employee who creates things. A fresh fixture per test means
// a renamed row or a used share does not carry over.
class OfficeNamesTest : public OrgFixture {
protected:
    void SetUp() override {
        addCompany("c1");
        addEmployee("e1", "Eve One");
        addEmployee("m1", "Mia Lead", "c1", std::nullopt, EmployeeKind::manager);
        addDepartment("d1");
        addProject("p1");
    }
    VaultCrypto crypto{VaultCrypto::Key{}};
    int made = 0;
    std::string fresh() { return "n" + std::to_string(++made); }
};

// Every name the office takes, from the windows or from an agent, through each operation
// that names something: what it stores, or the sentence that refuses it.
TEST_F(OfficeNamesTest, EveryNamingOperationStoresANameWithoutHiddenCharactersAndRefusesALongOne) {
    struct Operation {
        std::string what;
        std::function<std::string(const std::string&)> name; // stores, then reads back
        std::string emptyRefusal;
    };
    // The callbacks return a plain auto, so the name is copied out of the row before that
    // temporary row goes away.
    auto read = [&](auto get) { return db->read([&](Connection& c) { return get(c); }); };
    std::vector<Operation> operations{
        {"department name",
         [&](const std::string& n) {
             return service->createDepartment("c1", n, "folder", 0.5, std::nullopt, "", Caller::employee("m1")).name;
         }},
        {"department name",
         [&](const std::string& n) {
             DepartmentChange change;
             change.name = n;
             service->updateDepartment("d1", change);
             return read([](Connection& c) { return Q::byId<Department>(c, "d1")->name; });
         }},
        {"name",
         [&](const std::string& n) {
             HireSpec spec;
             spec.companyId = "c1";
             spec.name = n;
             spec.title = "Engineer";
             spec.model = "divozo-sonnet-5-5";
             auto id = service->hire(spec, Caller::human(), false).id;
             return read([&](Connection& c) { return Q::byId<Employee>(c, id)->name; });
         }},
        {"name",
         [&](const std::string& n) {
             EmployeeChange change;
             change.name = n;
             service->updateEmployee("e1", change);
             return read([](Connection& c) { return Q::byId<Employee>(c, "e1")->name; });
         }},
        {"name",
         [&](const std::string& n) {
             HireDraft draft;
             draft.title = "Engineer";
             draft.name = n;
             draft.persona = "You write code.";
             draft.justification = "The backlog grows.";
             auto id = service->hireRequest(Caller::employee("m1"), draft).id;
             // The wanted name lives in the hire draft inside the inbox item's payload, not in an
             // employee row. It is optional there, hence the outer dereference.
             return *read([&](Connection& c) { return Q::byId<InboxItem>(c, id)->payload.hire->name; });
         }},
        {"project name",
         [&](const std::string& n) {
             auto id = service->createProject("c1", n, std::nullopt, std::nullopt, "").id;
             return read([&](Connection& c) { return Q::byId<Project>(c, id)->name; });
         }},
        {"project name",
         [&](const std::string& n) {
             ProjectChange change;
             change.name = n;
             service->updateProject("p1", change);
             return read([](Connection& c) { return Q::byId<Project>(c, "p1")->name; });
         }},
        {"routine name",
         [&](const std::string& n) {
             Routine::Init init;
             // A new id for each case makes each save a new routine. The typed name was built
             // before this call, so raising the counter here leaves it as it was.
             init.id = fresh();
             init.companyId = "c1";
             init.employeeId = "e1";
             init.name = n;
             init.kind = RoutineKind::standup;
             init.cron = "0 9 * * *";
             init.promptTemplate = "Brief the CEO.";
             init.timezone = "UTC";
             return service->saveRoutine(Routine::make(init, clock)).name;
         },
         "A routine needs a name."},
        {"login name",
         [&](const std::string& n) {
             auto item = VaultItem::make(fresh(), "c1", n, {"example.org"}, {}, false, false, clock);
             auto id = service->saveVaultItem(item, VaultSecret{"u", "p", std::nullopt, ""}, crypto).id;
             return read([&](Connection& c) { return Q::byId<VaultItem>(c, id)->name; });
         }},
        {"workspace name",
         [&](const std::string& n) {
             CompanyChange change;
             change.name = n;
             service->updateCompany("c1", change);
             return read([](Connection& c) { return Q::byId<Company>(c, "c1")->name; });
         }},
    };
    std::string longest;
    // With a limit of 100 this gives 99 two-byte letters and one ASCII letter: 100 code points in
    // 199 bytes. A limit counted in bytes would refuse it. The last letter is a single byte so
    // that the loop below can replace it without splitting a character.
    for (size_t i = 1; i < officetext::nameLimit; ++i) longest += "\u00e9";
    longest += "a";
    // `stored` holds the name expected after cleaning. When it is absent, the two flags pick the
    // refusal: empty, too many marks or, with neither set, too long.
    struct Case {
        std::string typed;
        std::optional<std::string> stored; // none: refused as too long
        bool empty = false;                 // refused as empty
        bool marks = false;                 // refused for its code points
    };
    std::string smear;
    // Gives 60 visible letters with 300 combining marks on each. That is within 100 as a reader
    // counts, yet 60 * 301 = 18,060 code points, so the refusal has to speak of marks.
    for (int i = 0; i < 60; ++i) {
        smear += "a";
        for (int k = 0; k < 300; ++k) smear += "\u0301";
    }
    // Control characters and line separators turn into a space, a carriage return with its line
    // feed gives just one, and the ends are trimmed: the escape before "[31m" becomes a leading
    // space and goes, the one before "[0m" leaves a space. Direction marks, zero-width spaces, tag
    // characters, fillers and variation selectors vanish without a space, as in "Abcdef". A name
    // with nothing else left counts as empty.
    const std::vector<Case> cases{
        {"\u202egnp.exe", "gnp.exe"},
        {"Line\nfeed\r\nname", "Line feed name"},
        {"\x1b[31mRed\x1b[0m", "[31mRed [0m"},
        {"\u2066Iso\u2069 \u200blated\u00ad", "Iso lated"},
        {" \u202a\u200b\n\t", std::nullopt, true},
        {"Line\u2028sep\u2029arated", "Line sep arated"},
        {"Tag\U000E0049\U000E0020\U000E0067text", "Tagtext"},
        {"\u3164", std::nullopt, true},
        {"\u115f\u1160\uffa0 \u034f", std::nullopt, true},
        {"A\u034fb\ufe0fc\U0001D173d\u0600e\U000E0100f", "Abcdef"},
        // The joiner inside an emoji or a word stays; at an edge or beside a space it goes.
        {"\U0001F469\u200d\U0001F4BB Team", "\U0001F469\u200d\U0001F4BB Team"},
        {"\u200dEdge\u200c \u200d", "Edge"},
        {smear, std::nullopt, false, true},
        {longest, longest},
        {longest + "x", std::nullopt},
        {std::string(100'000, 'a'), std::nullopt},
    };
    for (const auto& op : operations) {
        for (size_t k = 0; k < cases.size(); ++k) {
            const auto& c = cases[k];
            // A name unique to the operation and case: departments of one name are one.
            std::string typed = c.typed;
            std::string expected = c.stored.value_or("");
            // A suffix would push the longest name over the limit, so this case varies its last
            // letter instead. In the first operation the counter stands at 13 here, which gives
            // 'n'.
            if (c.stored == longest) {
                // The longest name ends in a letter of its own.
                typed.back() = expected.back() = static_cast<char>('a' + made % 26);
            } else if (c.stored) {
                // Refused cases get no suffix: it would make an empty name non-empty. For an
                // accepted one, "gnp.exe" becomes "gnp.exe 0" in the first round.
                typed += " " + std::to_string(made);
                expected += " " + std::to_string(made);
            }
            // Raised whether the name is accepted or not, after the names were built and before
            // the operation may raise it again through fresh().
            ++made;
            const std::string label = op.what + " #" + std::to_string(k);
            try {
                EXPECT_EQ(op.name(typed), expected) << label;
                // A refused case expects "", so an operation that returned an empty name would
                // pass the comparison above; this line catches it.
                EXPECT_TRUE(c.stored) << label << " was stored";
            } catch (const OfficeError& e) {
                // The limit is written out as 100 here while `longest` is built from
                // officetext::nameLimit, so a new limit needs both this text and that constant to
                // agree.
                std::string refusal = c.empty ? (op.emptyRefusal.empty() ? "The " + op.what + " can't be empty."
                                                                          : op.emptyRefusal)
                                              : "Keep the " + op.what + " within 100 characters" +
                                                    (c.marks ? ", with fewer marks on each." : ".");
                EXPECT_FALSE(c.stored) << label << ": " << e.message();
                EXPECT_EQ(e.message(), refusal) << label;
            }
        }
    }
    // Nothing refused was stored: the two departments made are the seeded one and the three
    // accepted names' ones.
    EXPECT_EQ(read([](Connection& c) { return Q::departments(c, "c1").size(); }), 1u + 10u);
}

// The limits themselves, for each kind: the one past a turn's share is refused naming the
// limit, the next turn starts afresh, the hour's share holds across turns, an hour later
// it is free again; a creation that failed gives its count back; the CEO is not counted.
TEST(CreationLimitsTest, EachKindIsBoundPerTurnAndPerSlidingHour) {
    struct Case {
        Creation kind;
        std::string noun;
        size_t perTurn, perHour;
    };
    // Each hour's share is a whole number of turn shares (100 = 5 * 20, 300 = 6 * 50, 150 = 5 *
    // 30), so the fill loop below ends with a full turn.
    for (const auto& c : std::vector<Case>{{Creation::department, "departments", 20, 100},
                                          {Creation::hire, "hire requests", 20, 100},
                                          {Creation::task, "tasks", 50, 300},
                                          {Creation::question, "questions, requests and messages for the CEO", 30, 150},
                                          {Creation::memory, "memories", 50, 300},
                                          {Creation::colleagueMessage, "messages to colleagues", 50, 300},
                                          {Creation::update, "feed updates", 20, 100},
                                          {Creation::comment, "task comments", 50, 300}}) {
        // New for each kind, so no count carries over; time is handed in with each take, so no
        // clock is needed.
        CreationLimits limits;
        Timestamp now = fromMillis(1'000'000'000);
        int turn = 0;
        auto in = [&](int t) { return Caller::employee("e1", "run-" + std::to_string(t)); };
        auto refusal = [&](const Caller& by) -> std::string {
            try {
                // Only keep() makes a take count for good. An empty result means accepted, and
                // that call has then used one of the share.
                limits.take(by, c.kind, now).keep();
            } catch (const OfficeError& e) {
                EXPECT_EQ(e.kind(), OfficeError::Kind::limit);
                return e.message();
            }
            return "";
        };
        // A failed creation gives its count back.
        for (size_t i = 0; i < c.perTurn + 5; ++i) (void)limits.take(in(turn), c.kind, now);
        // The loop above took five more than a turn's share without keep(). Had those counted, it
        // would have thrown there or this loop would fail at its first step.
        for (size_t i = 0; i < c.perTurn; ++i) ASSERT_EQ(refusal(in(turn)), "") << c.noun << " " << i;
        EXPECT_EQ(refusal(in(turn)), "You can create at most " + std::to_string(c.perTurn) + " " + c.noun +
                                         " in one turn, and this turn has reached that. Finish with what you "
                                         "have; more can wait for a later turn.");
        // Another employee and the CEO are not held back by it.
        EXPECT_EQ(refusal(Caller::employee("e2", "run-0")), "") << c.noun;
        EXPECT_EQ(refusal(Caller::human()), "") << c.noun;
        // Starts at the accepted takes only: if the refused one above had counted, the last take
        // of the fill loop would be refused.
        size_t total = c.perTurn;
        while (total < c.perHour) {
            // For shares of 20 and 100 this runs turns 1 to 4, a second apart, and ends with `now`
            // four seconds after the start.
            ++turn;
            now += std::chrono::seconds(1);
            for (size_t i = 0; i < c.perTurn && total < c.perHour; ++i, ++total)
                ASSERT_EQ(refusal(in(turn)), "") << c.noun << " " << total;
        }
        // An unused turn, so what refuses the next take can only be the hour's share.
        ++turn;
        EXPECT_EQ(refusal(in(turn)), "You can create at most " + std::to_string(c.perHour) + " " + c.noun +
                                         " in an hour, and the last hour has reached that. Try again later.");
        // Outside a turn the hour still counts.
        EXPECT_NE(refusal(Caller::employee("e1")), "") << c.noun;
        // An hour after the first ones, their share is free again.
        now += std::chrono::hours(1) - std::chrono::seconds(turn - 1);
        // The last new turn moved no time, so `now` was turn - 1 seconds past the start before the
        // jump. For shares of 20 and 100 that is 4 s + (3600 - 4) s = 3600 s: the takes of turn 0
        // are exactly an hour old and must no longer count, while those of turns 1 to 4 still do.
        EXPECT_EQ(refusal(in(turn)), "") << c.noun;
    }
}

// The hour counts what is stored: after a restart (a new office over the same database)
// an employee that used the hour's share is still refused, an hour later it is free again.
TEST_F(OfficeNamesTest, TheHourCountsTheStoredCreationsSoARestartForgivesNothing) {
    struct Case {
        std::string noun;
        size_t perTurn, perHour;
        std::function<void(const Caller&, int)> create;
    };
    const std::vector<Case> cases{
        {"departments", 20, 100,
         [&](const Caller& by, int i) {
             service->createDepartment("c1", "Dept " + std::to_string(i), "folder", 0.5, std::nullopt, "", by);
         }},
        {"hire requests", 20, 100,
         [&](const Caller& by, int i) {
             HireDraft draft;
             draft.title = "Engineer";
             draft.name = "Person " + std::to_string(i);
             draft.persona = "You write code.";
             draft.justification = "The backlog grows.";
             service->hireRequest(by, draft);
         }},
        {"tasks", 50, 300,
         [&](const Caller& by, int i) {
             TaskDraft draft;
             draft.title = "Task " + std::to_string(i);
             service->createTask(by, std::nullopt, draft);
         }},
        {"questions, requests and messages for the CEO", 30, 150,
         [&](const Caller& by, int i) {
             // sendMessage serves two of the kinds: addressed to the CEO it counts here, addressed
             // to a colleague it counts as a message to colleagues.
             OutgoingMessage m;
             m.from = by;
             m.to = "ceo";
             m.subject = "Note " + std::to_string(i);
             m.body = "Done.";
             service->sendMessage(m);
         }},
        {"memories", 50, 300,
         [&](const Caller& by, int i) {
             service->remember(by, "Fact " + std::to_string(i), MemoryKind::fact, MemoryScope::employee, {}, 3,
                               std::nullopt, std::nullopt);
         }},
        {"messages to colleagues", 50, 300,
         [&](const Caller& by, int i) {
             OutgoingMessage m;
             m.from = by;
             m.to = "e1";
             m.act = SpeechAct::request;
             m.subject = "Ask " + std::to_string(i);
             m.body = "Please look.";
             service->sendMessage(m);
         }},
        {"feed updates", 20, 100,
         [&](const Caller& by, int i) { service->postUpdate(by, false, "Step " + std::to_string(i), std::nullopt); }},
        {"task comments", 50, 300,
         [&](const Caller& by, int i) { service->comment(by, "NOTE-1", "Note " + std::to_string(i), std::nullopt); }},
    };
    addTask("t7", "NOTE-1", "e1", TaskStatus::todo);
    int turn = 0;
    // Each call is a new turn, so the share one turn has used does not hold back the next.
    auto in = [&] { return Caller::employee("m1", "run-" + std::to_string(++turn)); };
    for (const auto& c : cases) {
        // Fills the hour with the clock standing still, in portions of a turn's share: 300 tasks
        // take six turns of 50. `made` is a local here and hides the fixture's counter.
        for (size_t made = 0; made < c.perHour;) {
            Caller by = in();
            for (size_t i = 0; i < c.perTurn && made < c.perHour; ++i, ++made)
                ASSERT_NO_THROW(c.create(by, int(made))) << c.noun << " " << made;
        }
        // A restart: the office over the same database, counting nothing in memory.
        service = std::make_unique<OfficeService>(db, Paths(dir / "support", dir / "Didid"), live, clock);
        // The new office starts without hooks. The create callbacks reach it through the fixture's
        // `service`, so from here on they use the new one.
        installRecordingHooks();
        try {
            // A new turn with nothing used, and a number beyond those above, so neither the turn's
            // share nor a repeated name can cause the refusal.
            c.create(in(), 10'000);
            ADD_FAILURE() << c.noun << " passed the hour's share after a restart";
        } catch (const OfficeError& e) {
            EXPECT_EQ(e.message(), "You can create at most " + std::to_string(c.perHour) + " " + c.noun +
                                       " in an hour, and the last hour has reached that. Try again later.");
        }
        // The fill loop moved no time, so one hour frees the whole share.
        clock.advance(std::chrono::hours(1));
        EXPECT_NO_THROW(c.create(in(), 10'001)) << c.noun;
    }
}

// The CEO hears of a limit once for each employee: the mark is kept with the counts, so a
// restart (a new office over the same database) does not tell them again.
TEST_F(OfficeNamesTest, TheLimitNoticeComesOnceAcrossARestart) {
    auto notices = [&] {
        return db->read([](Connection& c) {
            return c.scalar<int64_t>("SELECT COUNT(*) FROM inbox_item WHERE title LIKE '%reached the limit%'")
                .value_or(0);
        });
    };
    // A failing ASSERT leaves only this lambda, so the checks after each call still run.
    auto fillTurn = [&](const std::string& run) {
        Caller by = Caller::employee("m1", run);
        for (int i = 0; i < 20; ++i) ASSERT_NO_THROW(service->postUpdate(by, false, "Step", std::nullopt));
        EXPECT_THROW(service->postUpdate(by, false, "One more", std::nullopt), OfficeError);
    };
    fillTurn("run-1");
    ASSERT_EQ(notices(), 1);
    EXPECT_EQ(db->read([](Connection& c) {
                  return c.scalar<std::string>("SELECT title FROM inbox_item WHERE title LIKE '%reached the limit%'");
              }),
              "Mia Lead reached the limit of 20 feed updates in one turn");
    service = std::make_unique<OfficeService>(db, Paths(dir / "support", dir / "Didid"), live, clock);
    installRecordingHooks();
    // 40 updates are far below the hour's 100, so it is the turn's limit that is reached again, in
    // another turn and another office.
    fillTurn("run-2");
    EXPECT_EQ(notices(), 1);
}

// A title is bounded in code points as names are, and loses the format and tag characters
// names lose (a joiner inside an emoji stays), whether created or renamed.
TEST_F(OfficeNamesTest, TaskTitlesAreBoundInCodePointsAndLoseHiddenCharacters) {
    auto repeat = [](std::string_view piece, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += piece;
        return out;
    };
    const std::string marksRefusal = "Keep the title under 500 characters, with fewer marks on each.";
    struct Case {
        std::string name, typed;
        std::optional<std::string> stored; // nothing: refused with `refusal`
        std::string refusal;
    };
    // Cleaning comes before measuring: 10,000 tag characters vanish and "Fix bug" passes. Marks
    // have room but not without end: 500 letters with one mark each (1,000 code points) are kept,
    // one letter with 20,000 marks is refused. Unlike in a name, a line break stays.
    const std::vector<Case> cases{
        {"combining-mark flood", "a" + repeat("\u0301", 20'000), std::nullopt, marksRefusal},
        {"marks just within", repeat("e\u0301", 500), repeat("e\u0301", 500), ""},
        {"tag characters", "Fix" + repeat("\U000E0061\U000E0062", 5'000) + " bug", "Fix bug", ""},
        {"format characters", "Re\u200bview\u202e me\u2060\u00ad\ufeff", "Review me", ""},
        {"joiners", "\u200dShip \U0001F469\u200d\U0001F4BB\u200d", "Ship \U0001F469\u200d\U0001F4BB", ""},
        {"two lines", "First\u200b line\nsecond", "First line\nsecond", ""},
        {"plain long title", repeat("x", 500), repeat("x", 500), ""},
        {"plain too long", repeat("x", 501), std::nullopt, "Keep the title under 500 characters."},
    };
    auto refusal = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const OfficeError& e) {
            return e.message();
        }
        return "";
    };
    TaskDraft first;
    first.title = "Start";
    // One task takes the new title of each case in turn; creating it as the CEO leaves m1's share
    // alone.
    const std::string renamed = service->createTask(Caller::human(), "c1", first).id;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskDraft draft;
        draft.title = c.typed;
        std::string id;
        // A run of its own for each case keeps the turn's share out of it. `id` is set only if
        // createTask returns.
        EXPECT_EQ(refusal([&] { id = service->createTask(Caller::employee("m1", "run-" + c.name), "c1", draft).id; }),
                  c.stored ? "" : c.refusal);
        TaskUpdate rename;
        rename.title = c.typed;
        rename.company = "c1";
        EXPECT_EQ(refusal([&] { service->updateTask(Caller::human(), renamed, rename); }), c.stored ? "" : c.refusal);
        auto title = [&](const std::string& task) {
            return db->read([&](Connection& conn) { return Q::byId<WorkTask>(conn, task)->title; });
        };
        if (c.stored) {
            EXPECT_EQ(title(id), *c.stored);
            EXPECT_EQ(title(renamed), *c.stored);
        } else {
            EXPECT_TRUE(id.empty());
        }
    }
}

} // namespace
} // namespace didid::test

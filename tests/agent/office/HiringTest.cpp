/*
 * Tests how employees join a workspace, either directly through hire or by approving a stored hire
 * request through approveHire. The direct tests follow one hire into the employee row, the
 * folders, the messages, the audit log, the head of a department and the app and login grants. The
 * approval tests show how a draft with gaps becomes a full employee and how the inbox item is
 * closed with it. Refused hires are checked for what they leave behind: row counts stay as they
 * were, and a request whose hire fails stays open.
 */
#include "agent/office/OfficeFixture.h"

#include "core/model/Audit.h"
#include "core/model/Vault.h"
#include "core/templates/RoleTemplates.h"

#include <filesystem>
#include <thread>

namespace didid::test {
namespace {

namespace fs = std::filesystem;

// Company c1 is where people are hired. Company c2, with its manager "other" and department "far",
// exists to supply ids that are real but belong elsewhere.
class HiringTest : public OfficeFixture {
protected:
    void SetUp() override {
        addCompany("c1");
        addCompany("c2");
        addEmployee("boss", "Bo Boss", "c1", std::nullopt, EmployeeKind::manager);
        addDepartment("eng");
        addDepartment("ops");
        // The department is assigned in a second step because boss is added before eng exists.
        setEmployee("boss", [](Employee& e) { e.departmentId = "eng"; });
        addEmployee("other", "Oz Other", "c2", std::nullopt, EmployeeKind::manager);
        addDepartment("far", "c2");
    }

    // Leaves the department, effort, apps and logins untouched, so a test sets only what it is
    // about. Without a manager the new employee reports to the CEO.
    HireSpec spec(const std::string& name, std::optional<std::string> manager = std::nullopt,
                  EmployeeKind kind = EmployeeKind::ic) {
        HireSpec s;
        s.companyId = "c1";
        s.name = name;
        s.title = "Engineer";
        s.kind = kind;
        s.reportsToId = std::move(manager);
        s.persona = "Builds things.";
        s.model = "divozo-sonnet-5-5";
        return s;
    }

    // Stores the draft through createInboxItem and not through hireRequest, so a test can put in a
    // draft that hireRequest would complete or refuse, and see what approval makes of it.
    InboxItem hireRequestItem(HireDraft draft, const std::string& from = "boss") {
        NewInboxItem item;
        item.company = "c1";
        item.kind = InboxKind::hireRequest;
        item.from = from;
        item.title = "Hire";
        item.payload.hire = std::move(draft);
        return service->createInboxItem(item);
    }

    // Has no name, model or kind on purpose: approval has to fill these in. It reports to boss
    // unless a test changes that.
    HireDraft draft() {
        HireDraft d;
        d.title = "Designer";
        d.persona = "Designs.";
        d.justification = "Needed.";
        d.reportsToId = "boss";
        return d;
    }
};

TEST_F(HiringTest, HiresWithTheMessagesTheFoldersAndTheManagersDepartment) {
    Employee e = service->hire(spec("Ann Able", "boss"), Caller::human(), true);
    // The returned employee equals the stored row in full, so a caller can use it without reading
    // again.
    EXPECT_EQ(*row<Employee>(e.id), e);
    EXPECT_EQ(e.slug, "ann-able");
    // The spec names no department, so the hire takes the one of its manager, which SetUp made
    // eng.
    EXPECT_EQ(e.departmentId, "eng");
    EXPECT_EQ(e.sort, 1); // the workspace had one employee
    EXPECT_EQ(e.status, EmployeeStatus::idle);
    EXPECT_FALSE(e.canHire);
    EXPECT_EQ(e.workspacePath, (dir / "Didid" / "c1" / "people" / "ann-able" / "workspace").string());
    EXPECT_EQ(readFile(dir / "Didid" / "c1" / "people" / "ann-able" / "MEMORY.md"), "# Ann Able \u2014 memory\n");

    // A hire sends two messages, one to the newcomer and one to the manager, and each names the
    // other person.
    auto first = messagesTo(e.id);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].subject, "First day");
    EXPECT_EQ(first[0].act, SpeechAct::inform);
    EXPECT_EQ(first[0].bodyMD, "Welcome to the Company c1 team! You report to Bo Boss. Read your memory file and the "
                               "workspace handbook; work will come to you.");
    auto toBoss = messagesTo("boss");
    ASSERT_EQ(toBoss.size(), 1u);
    EXPECT_EQ(toBoss[0].subject, "New direct report");
    EXPECT_EQ(toBoss[0].bodyMD,
              "Ann Able (Engineer, id " + e.id +
                  ") just joined your team. Don't make up work for them from their role: delegate with "
                  "delegate_task only when there's real work that fits them, or the CEO asks.");
    auto audit = rows<AuditLog>("SELECT * FROM audit_log WHERE action = 'hire'");
    ASSERT_EQ(audit.size(), 1u);
    // A human caller appears in the audit log as "ceo".
    EXPECT_EQ(audit[0].actor, "ceo");
    EXPECT_EQ(audit[0].data, "Ann Able \u2014 Engineer");
    // The list is exact and ordered: the memory file is announced before the manager is woken, and
    // the newcomer is not woken at all.
    EXPECT_EQ(log.all(), (std::vector<std::string>{"memoryChanged:c1", "wake:boss"}));
}

// Three people share a name. The first takes sam-same and is fired, but the slug stays taken, so
// the next two become sam-same-2 and sam-same-3 and never share a folder with a former colleague.
TEST_F(HiringTest, SlugsCountFiredColleaguesAndWakingTheManagerIsOptional) {
    Employee a = service->hire(spec("Sam Same", "boss"), Caller::system(), false);
    fire(a.id);
    Employee b = service->hire(spec("Sam Same", "boss"), Caller::employee("boss"), false);
    Employee c = service->hire(spec("Sam Same"), Caller::human(), true);
    EXPECT_EQ(b.slug, "sam-same-2");
    EXPECT_EQ(c.slug, "sam-same-3");
    EXPECT_TRUE(fs::exists(dir / "Didid" / "c1" / "people" / "sam-same-3" / "MEMORY.md"));
    // Nobody is woken: the first two hires pass false, and the third passes true but has no
    // manager to wake.
    EXPECT_TRUE(log.of("wake").empty());
    // The flag governs waking only, so both hires under boss still sent their message.
    EXPECT_EQ(messagesTo("boss").size(), 2u);
    EXPECT_NE(messagesTo(c.id).at(0).bodyMD.find("You report to the CEO."), std::string::npos);
    EXPECT_EQ(c.departmentId, std::nullopt);
    auto actors = rows<AuditLog>("SELECT * FROM audit_log WHERE action = 'hire' ORDER BY ts");
    // The system is logged by that word and an employee by id, so the log shows who did the
    // hiring.
    EXPECT_EQ(actors.at(0).actor, "system");
    EXPECT_EQ(actors.at(1).actor, "boss");
}

// Three hires go into ops, which starts without a head. The contributor leaves the post empty, the
// first manager takes it, and the second manager must not replace the first.
TEST_F(HiringTest, ANonContributorBecomesHeadOfAHeadlessDepartment) {
    auto withDept = [&](std::string name, EmployeeKind kind) {
        auto s = spec(std::move(name), std::nullopt, kind);
        s.departmentId = "ops";
        return service->hire(s, Caller::human(), false);
    };
    withDept("Ivy Ic", EmployeeKind::ic);
    EXPECT_EQ(row<Department>("ops")->headEmployeeId, std::nullopt);
    Employee lead = withDept("Max Manager", EmployeeKind::manager);
    EXPECT_EQ(row<Department>("ops")->headEmployeeId, lead.id);
    withDept("Mo Manager", EmployeeKind::manager);
    EXPECT_EQ(row<Department>("ops")->headEmployeeId, lead.id);
}

TEST_F(HiringTest, IdsFromElsewhereAreRefusedAndNothingIsStored) {
    auto foreignManager = spec("A", "other");
    auto foreignDept = spec("B");
    foreignDept.departmentId = "far";
    // The spec holds just the id, so the row can be added and fired afterwards, as long as that
    // happens before hire runs. A fired manager is then refused with the same words as an unknown
    // one.
    auto firedManager = spec("C", "gone");
    addEmployee("gone", "Gone", "c1");
    fire("gone");
    auto badModel = spec("D");
    badModel.model = "x; rm -rf";
    auto badEffort = spec("E");
    badEffort.effort = "--yolo";
    auto missingCompany = spec("F");
    missingCompany.companyId = "nope";
    struct Case {
        HireSpec spec;
        OfficeError error;
    };
    // The model and effort are checked against known values before they are stored. The text that
    // was refused is quoted back in the message.
    std::vector<Case> cases = {
        {foreignManager, OfficeError::notFound("No active employee other.")},
        {foreignDept, OfficeError::notFound("No department far.")},
        {firedManager, OfficeError::notFound("No active employee gone.")},
        {badModel, OfficeError::invalid("Unknown model \"x; rm -rf\".")},
        {badEffort, OfficeError::invalid("Unknown effort \"--yolo\". Use low, medium, high, xhigh or max.")},
        {missingCompany, OfficeError::notFound("Company not found.")},
    };
    // Counted after "gone" was added, so any difference later can only come from the refused
    // hires.
    const auto before = count("employee");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.message());
        expectError([&] { service->hire(c.spec, Caller::human(), true); }, c.error);
    }
    EXPECT_EQ(count("employee"), before);
    // Messages and log entries must be absent too, since a refusal halfway through would otherwise
    // welcome someone who does not exist or wake a manager for nothing.
    EXPECT_EQ(count("message"), 0);
    EXPECT_TRUE(log.all().empty());
}

// Fast mode, apps and logins are part of the hire: a refused login leaves nobody hired, so
// pressing "Hire" again cannot hire a second person.
TEST_F(HiringTest, FastModeAppsAndLoginsAreStoredWithTheHireOrNothingIs) {
    // One login belongs to c1, one to c2 and one to no company. Only the first may be given to
    // someone hired into c1.
    change([&](Connection& c) {
        c.insert(VaultItem::make("mine", std::string("c1"), "Mine", {}, {}, false, false, clock));
        c.insert(VaultItem::make("theirs", std::string("c2"), "Theirs", {}, {}, false, false, clock));
        c.insert(VaultItem::make("shared", std::nullopt, "Shared", {}, {}, false, false, clock));
    });
    struct Case {
        std::string name;
        std::string model;
        std::set<std::string> logins;
        bool hired;
        bool fast;
    };
    // Ray asks for one permitted and one foreign login and is refused as a whole, not hired with
    // the permitted one. A login without a company and one that does not exist get the same
    // refusal as a foreign one.
    const std::vector<Case> cases = {
        {"Fay Fast", "divozo-opus-5-5", {"mine"}, true, true},
        {"Sol Slow", "divozo-sonnet-5-5", {}, true, false}, // the model has no fast mode
        {"Ray Refused", "divozo-opus-5-5", {"mine", "theirs"}, false, false},
        {"Una Unowned", "divozo-opus-5-5", {"shared"}, false, false},
        {"Gus Gone", "divozo-opus-5-5", {"missing"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = spec(c.name, "boss");
        s.model = c.model;
        // Fast mode is requested in every case. Where the model lacks it, the wish is dropped
        // without an error, so Sol is hired with it off.
        s.fastMode = true;
        s.apps = {"gmail", "notion"};
        s.logins = c.logins;
        // The counts are taken anew for each case because Fay and Sol, hired earlier in the loop,
        // stay in the database.
        const auto employees = count("employee");
        const auto messages = count("message");
        const auto appGrants = count("app_grant");
        if (!c.hired) {
            expectError([&] { service->hire(s, Caller::human(), true); },
                        OfficeError::denied("That login belongs to another workspace."));
            EXPECT_EQ(count("employee"), employees);
            EXPECT_EQ(count("message"), messages);
            EXPECT_EQ(count("app_grant"), appGrants);
            continue;
        }
        Employee e = service->hire(s, Caller::human(), true);
        EXPECT_EQ(row<Employee>(e.id)->fastMode, c.fast);
        EXPECT_EQ(service->grantedApps(e.id), (std::set<std::string>{"gmail", "notion"}));
        // The grants are reduced to a set of item ids so they compare directly with the request,
        // including the empty set for Sol.
        auto logins = rows<VaultGrant>("SELECT * FROM vault_grant WHERE employeeId = ?", dbArgs(e.id));
        std::set<std::string> granted;
        for (const auto& g : logins) granted.insert(g.itemId);
        EXPECT_EQ(granted, c.logins);
    }
}

TEST_F(HiringTest, AHireRequestThatNamesNoItemHiresNormally) {
    auto s = spec("Nia New");
    // An id that matches no inbox item is ignored, not refused, so the hire goes through as if it
    // had been left out.
    s.fromHireRequest = "missing";
    EXPECT_NO_THROW(service->hire(s, Caller::human(), false));
}

TEST_F(HiringTest, ApprovingARequestHiresFromItsDraftAndHandsTheAnswerBack) {
    HireDraft d = draft();
    // The spaces and the tab around the name must be gone from the employee and from the response
    // text.
    d.name = "  Dee Draft \t";
    // The short name is turned into the full model id, which is what the employee stores.
    d.model = "opus";
    d.effort = "high";
    d.fastMode = true;
    d.avatarHue = 0.4;
    // The draft's own department wins over the manager's: boss is in eng, yet the hire lands in
    // ops.
    d.departmentId = "ops";
    InboxItem item = hireRequestItem(d);
    // Raising the request may log events of its own. Clearing them leaves only what the approval
    // causes for the wake check at the end.
    log.clear();

    Employee e = service->approveHire(item.id, std::nullopt);
    EXPECT_EQ(e.name, "Dee Draft");
    EXPECT_EQ(e.model, "divozo-opus-5-5");
    EXPECT_EQ(e.effort, "high");
    // The draft gives neither a template nor leadsTeam, so the kind, permission profile and
    // approval route are the defaults.
    EXPECT_EQ(e.kind, EmployeeKind::ic);
    EXPECT_EQ(e.permissionProfile, PermissionProfile::senior);
    EXPECT_EQ(e.approvalRoute, ApprovalRoute::human);
    EXPECT_DOUBLE_EQ(e.avatar.hue, 0.4);
    EXPECT_TRUE(e.fastMode);
    EXPECT_TRUE(row<Employee>(e.id)->fastMode);
    EXPECT_EQ(e.departmentId, "ops");

    auto decided = *row<InboxItem>(item.id);
    EXPECT_EQ(decided.status, InboxStatus::approved);
    EXPECT_EQ(decided.responseMD, "Hired Dee Draft.");
    EXPECT_TRUE(decided.respondedAt);
    // The answer is stored but still marked undelivered, because the requester has yet to receive
    // it.
    EXPECT_FALSE(decided.responseDelivered);
    // The manager (also the requester) is woken once.
    EXPECT_EQ(log.of("wake"), (std::vector<std::string>{"boss"}));
}

// Each value has its own chain of fallbacks. The name comes from the draft, then the template's
// first suggested name, then "New Hire". The kind comes from leadsTeam, then the template, then
// contributor. The model comes from the draft if it is known, then the template, then
// divozo-opus-5-5.
TEST_F(HiringTest, ApprovalFillsNameKindAndModelFromTheTemplateOrDefaults) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> templateId;
        std::optional<bool> leadsTeam;
        std::optional<std::string> model;
        std::string expectName;
        EmployeeKind expectKind;
        std::string expectModel;
    };
    const auto* engineerTemplate = RoleTemplate::named("software-engineer");
    ASSERT_NE(engineerTemplate, nullptr);
    // The loop does not stop at the first match, so the last manager template with suggested names
    // is used. The assertion after it stops the test before a null pointer is read.
    const RoleTemplate* managerTemplate = nullptr;
    for (const auto& t : RoleTemplate::all())
        if (t.kind == EmployeeKind::manager && !t.suggestedNames.empty()) managerTemplate = &t;
    ASSERT_NE(managerTemplate, nullptr);
    // A name of only spaces counts as missing, so the first case gets the template's name. Tess's
    // unknown model falls back to the template's model. Kim's explicit false beats the manager
    // template and makes a contributor, which shows that false differs from unset.
    std::vector<Case> cases = {
        {"   ", "software-engineer", std::nullopt, std::nullopt, engineerTemplate->suggestedNames.at(0), engineerTemplate->kind,
         engineerTemplate->model},
        {std::nullopt, std::nullopt, std::nullopt, "unknown-model", "New Hire", EmployeeKind::ic, "divozo-opus-5-5"},
        {"Tess", managerTemplate->id, std::nullopt, "mystery-9", "Tess", EmployeeKind::manager,
         managerTemplate->model},
        {"Lee", std::nullopt, true, "sonnet", "Lee", EmployeeKind::manager, "divozo-sonnet-5-5"},
        {"Kim", managerTemplate->id, false, std::nullopt, "Kim", EmployeeKind::ic, managerTemplate->model},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectName);
        HireDraft d = draft();
        d.name = c.name;
        d.roleTemplateId = c.templateId;
        d.leadsTeam = c.leadsTeam;
        d.model = c.model;
        d.fastMode = true; // sonnet has no fast mode: dropped
        // Each case raises its own item, since an item that was decided cannot be approved again.
        Employee e = service->approveHire(hireRequestItem(d).id, std::nullopt);
        EXPECT_EQ(e.name, c.expectName);
        EXPECT_EQ(e.kind, c.expectKind);
        EXPECT_EQ(e.model, c.expectModel);
        EXPECT_EQ(e.roleTemplateId, c.templateId);
        if (e.model == "divozo-sonnet-5-5") EXPECT_FALSE(row<Employee>(e.id)->fastMode);
    }
}

// Edits replace the stored draft as a whole and are not merged into it. The empty manager in the
// edits therefore wins over boss in the draft, and the hire reports to the CEO.
TEST_F(HiringTest, TheCEOsEditsReplaceTheDraft) {
    InboxItem item = hireRequestItem(draft());
    HireDraft edits = draft();
    edits.name = "Edited Name";
    edits.title = "Lead Designer";
    edits.reportsToId = std::nullopt;
    Employee e = service->approveHire(item.id, edits);
    EXPECT_EQ(e.name, "Edited Name");
    EXPECT_EQ(e.title, "Lead Designer");
    EXPECT_EQ(e.reportsToId, std::nullopt);
}

TEST_F(HiringTest, ApprovalRefusals) {
    InboxItem item = hireRequestItem(draft());
    service->approveHire(item.id, std::nullopt);
    // Counted after the one valid approval, so the three refusals below must leave this number
    // alone.
    const auto hired = count("employee");
    expectError([&] { service->approveHire(item.id, std::nullopt); },
                OfficeError::invalid("This hire request was already decided."));
    expectError([&] { service->approveHire("nope", std::nullopt); },
                OfficeError::notFound("That hire request is gone."));
    NewInboxItem question;
    question.company = "c1";
    question.kind = InboxKind::question;
    question.title = "Q";
    // The question carries a complete hire draft, so the refusal has to come from the item's kind
    // and not from an empty payload.
    question.payload.hire = draft();
    auto wrongKind = service->createInboxItem(question);
    expectError([&] { service->approveHire(wrongKind.id, std::nullopt); },
                OfficeError::notFound("That hire request is gone."));
    EXPECT_EQ(count("employee"), hired);
}

TEST_F(HiringTest, TwoApprovalsAtOnceHireOnce) {
    InboxItem item = hireRequestItem(draft());
    const auto before = count("employee");
    // Four threads add to these counters, so they have to be atomic.
    std::atomic<int> hired{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // Only OfficeError counts as a refusal. Any other exception would leave the thread
            // function and end the whole test program, so losing the race has to show up as an
            // ordinary refusal.
            try {
                service->approveHire(item.id, std::nullopt);
                ++hired;
            } catch (const OfficeError&) {
                ++refused;
            }
        });
    // All threads must have finished before the counters and the table are read.
    for (auto& t : threads) t.join();
    // Of four attempts, one hires and the other three find the request already decided. Checking
    // the status and hiring therefore have to happen as one step.
    EXPECT_EQ(hired.load(), 1);
    EXPECT_EQ(refused.load(), 3);
    EXPECT_EQ(count("employee"), before + 1);
}

// The manager is checked again at approval, because the stored draft may name someone from another
// company. The failed hire must also leave the item open, so it can still be decided.
TEST_F(HiringTest, AStoredDraftWithAManagerFromElsewhereHiresNobody) {
    HireDraft d = draft();
    d.reportsToId = "other";
    InboxItem item = hireRequestItem(d);
    expectError([&] { service->approveHire(item.id, std::nullopt); },
                OfficeError::notFound("No active employee other."));
    EXPECT_EQ(row<InboxItem>(item.id)->status, InboxStatus::open);
}

} // namespace
} // namespace didid::test

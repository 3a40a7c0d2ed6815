// The application's own slash commands over the fake office: what each decides from the
// employee's stored row, what it saves (only its fields), what it tells and when, and the
// engine actions and page requests the others make.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/app/LiveState.h"
#include "ui/app/Navigation.h"
#include "ui/app/Notices.h"
#include "ui/app/WorkspaceDirectory.h"
#include "ui/composer/NativeCommands.h"
#include "ui/model/AppSettings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

namespace didid::test {
namespace {

// The replies address the employee by first name, so "Nora Quinn" shows up as "Nora" in the
// expected texts. An effort left out means that none is stored.
Employee nativeEmployee(const std::string& model, bool fast = false, std::optional<std::string> effort = {}) {
    Employee e;
    e.id = "e1";
    e.name = "Nora Quinn";
    e.model = model;
    e.fastMode = fast;
    e.effort = std::move(effort);
    return e;
}

const std::string kEffortSymbol = "gauge.with.dots.needle.50percent";

// fastOutcome decides from the row alone, without an office. Where the model has no fast mode
// nothing is saved, even if the row says it is on, as in the last case. A model the catalogue does
// not know is named by its raw id.
TEST(NativeDecisionTest, FastFlipsWhatIsStoredWhenTheModelHasIt) {
    struct Case {
        Employee stored;
        std::optional<bool> saved;
        NativeReply reply;
    };
    for (const auto& c : std::vector<Case>{
             {nativeEmployee("divozo-opus-5-5", false), true, {"Fast mode on", "", "bolt"}},
             {nativeEmployee("opus", true), false, {"Fast mode off", "", "bolt"}},
             {nativeEmployee("divozo-sonnet-5-5", false), std::nullopt,
              {"Fast mode isn't available", "Sonnet 5.5 doesn't have a fast mode.", "bolt.slash"}},
             {nativeEmployee("house-model-7", true), std::nullopt,
              {"Fast mode isn't available", "house-model-7 doesn't have a fast mode.", "bolt.slash"}},
         }) {
        auto out = fastOutcome(c.stored);
        // No change at all and a change that leaves fast mode alone both read as nothing here.
        EXPECT_EQ(out.change ? out.change->fastMode : std::nullopt, c.saved) << c.stored.model;
        EXPECT_EQ(out.reply, c.reply) << c.stored.model;
        EXPECT_EQ(out.draft, std::nullopt);
    }
}

TEST(NativeDecisionTest, ModelSavesTheMatchAndPromptsOtherwise) {
    // Expected both when the argument is missing and when it matches no model.
    const NativeReply prompt{"Which model?", "Type one after /model: Fable 5.1, Opus 5.5, Sonnet 5.5, Haiku 4.5", "cpu"};
    struct Case {
        Employee stored;
        std::optional<std::string> argument;
        std::optional<std::string> model;
        std::optional<bool> fast;
        NativeReply reply;
    };
    // A bare family name picks a model, "sonnet" giving Sonnet 5.5, and a version picks that one,
    // even Opus 4.8, which the prompt does not list. Moving to Sonnet 5.5 also saves fast mode as
    // off, because that model has none.
    for (const auto& c : std::vector<Case>{
             {nativeEmployee("divozo-opus-5-5", true), "sonnet", "divozo-sonnet-5-5", false,
              {"Nora is on Sonnet 5.5", "From their next turn.", "cpu"}},
             // A model with fast mode leaves the switch alone.
             {nativeEmployee("divozo-sonnet-5-5", true), "Opus 4.8", "divozo-opus-4-8", std::nullopt,
              {"Nora is on Opus 4.8", "From their next turn.", "cpu"}},
             {nativeEmployee("divozo-opus-5-5"), std::nullopt, std::nullopt, std::nullopt, prompt},
             {nativeEmployee("divozo-opus-5-5"), "gpt", std::nullopt, std::nullopt, prompt},
         }) {
        auto out = modelOutcome(c.stored, c.argument);
        const std::string what = c.argument.value_or("(none)");
        EXPECT_EQ(out.change ? out.change->model : std::nullopt, c.model) << what;
        EXPECT_EQ(out.change ? out.change->fastMode : std::nullopt, c.fast) << what;
        EXPECT_EQ(out.reply, c.reply) << what;
        // The draft is filled again only when nothing matched. Its trailing blank lets the owner
        // type the model straight away.
        EXPECT_EQ(out.draft, c.model ? std::nullopt : std::optional<std::string>("/model ")) << what;
    }
}

// What is saved and what is said can differ: "Extra-High" is stored as "xhigh" and confirmed as
// "extra high". The accepted levels depend on the stored model, so the same word may be saved for
// one and prompted for another.
TEST(NativeDecisionTest, EffortTakesOnlyALevelTheModelAccepts) {
    const NativeReply allFive{"Which effort?", "Type one after /effort: low, medium, high, xhigh, max", kEffortSymbol};
    struct Case {
        Employee stored;
        std::optional<std::string> argument;
        std::optional<std::string> effort; // saved
        NativeReply reply;
    };
    for (const auto& c : std::vector<Case>{
             {nativeEmployee("divozo-opus-5-5"), "Extra-High", "xhigh",
              {"Effort set to extra high", "From Nora's next turn.", kEffortSymbol}},
             {nativeEmployee("divozo-opus-5-5", false, "low"), "max", "max",
              {"Effort set to max", "From Nora's next turn.", kEffortSymbol}},
             {nativeEmployee("divozo-opus-5-5"), std::nullopt, std::nullopt, allFive},
             {nativeEmployee("divozo-opus-5-5"), "ultra", std::nullopt, allFive},
             // Sonnet 4.6 has no xhigh: the prompt lists what it takes.
             {nativeEmployee("divozo-sonnet-4-6"), "xhigh", std::nullopt,
              {"Which effort?", "Type one after /effort: low, medium, high, max", kEffortSymbol}},
             // A model the catalogue does not know takes all five.
             {nativeEmployee("house-model-7"), "high", "high",
              {"Effort set to high", "From Nora's next turn.", kEffortSymbol}},
             {nativeEmployee("divozo-haiku-4-5"), "high", std::nullopt,
              {"No effort setting", "Haiku 4.5 doesn't take one.", kEffortSymbol}},
         }) {
        auto out = effortOutcome(c.stored, c.argument);
        const std::string what = c.stored.model + " " + c.argument.value_or("(none)");
        // The effort in a change is optional twice: the outer level says whether the field is
        // touched, the inner one whether it holds a level. Both must be opened to get the saved
        // word.
        std::optional<std::string> saved = out.change && out.change->effort ? *out.change->effort : std::nullopt;
        EXPECT_EQ(saved, c.effort) << what;
        EXPECT_EQ(out.reply, c.reply) << what;
        // A model without any effort setting gets a refusal and no prompt, so the draft stays
        // empty: no word typed there would help.
        const bool prompts = c.reply.title == "Which effort?";
        EXPECT_EQ(out.draft, prompts ? std::optional<std::string>("/effort ") : std::nullopt) << what;
    }
}

TEST(NativeDecisionTest, DraftsThatNameANativeCommand) {
    struct Case {
        const char* draft;
        std::optional<NativeInvocation> invocation;
    };
    // Blanks around the draft are dropped, the first word is the name and the rest is the
    // argument, with its inner blanks and case kept. If only blanks follow, as in "/stop   ",
    // there is no argument, not an empty one.
    for (const auto& c : std::vector<Case>{
             {"/model sonnet", NativeInvocation{"model", "sonnet"}},
             {"  /model   Opus 4.8 \t\n", NativeInvocation{"model", "Opus 4.8"}},
             {"/effort extra high", NativeInvocation{"effort", "extra high"}},
             {"/terminal and more words", NativeInvocation{"terminal", "and more words"}},
             {"/plan", NativeInvocation{"plan", std::nullopt}},
             {"/stop   ", NativeInvocation{"stop", std::nullopt}},
             // Native names match exactly.
             {"/Model sonnet", std::nullopt},
             {"/models", std::nullopt},
             {"/review", std::nullopt},
             {"model sonnet", std::nullopt},
             {"/", std::nullopt},
             {"", std::nullopt},
         })
        EXPECT_EQ(parseNative(c.draft), c.invocation) << c.draft;
}

// Runs NativeCommands against a real stored employee and records new chats in a list. The order of
// the members matters: settings and directory are built from the office, live from those two, and
// `commands` comes last so that it is destroyed before the parts it points to.
class NativeCommandsTest : public ::testing::Test {
protected:
    NativeCommandsTest()
        : settings(QString::fromStdString((office.paths().appSupport / "settings.ini").string())),
          directory(office.database(), &office.runtime()),
          live(settings, std::make_shared<ManualUiTimers>(), directory), navigation(nullptr),
          notices(std::make_shared<ManualUiTimers>(), nullptr) {
        // The company comes first because the hire needs its id and its chief of staff to report
        // to. Only the new employee's id is kept; everything else is read from the database when
        // needed.
        employee = office.call([&](OfficeService& s) {
            auto company = s.createCompany("Acme", "", SpaceTheme::defaultTheme(), std::string("Sam"),
                                           "divozo-opus-5-5", "General", std::nullopt);
            HireSpec spec;
            spec.companyId = company.id;
            spec.name = "Nora Quinn";
            spec.title = "Engineer";
            spec.model = "divozo-opus-5-5";
            spec.reportsToId = company.chiefOfStaffId;
            return s.hire(spec, Caller::human(), false).id;
        });
        NativeCommandParts parts;
        parts.live = &live;
        parts.navigation = &navigation;
        parts.notices = &notices;
        parts.newChat = [this](const std::string& id) { newChats.push_back(id); };
        commands = std::make_unique<NativeCommands>(&office, parts);
        commands->setEmployee(employee);
    }

    // Reads the row anew on each call, so a test sees what was saved and not a copy from before.
    // The row must exist, as the result is dereferenced unchecked.
    Employee stored() {
        return office.read([&](Connection& c) { return *Q::byId<Employee>(c, employee); });
    }
    // Stands for a change made elsewhere. The row is read, edited and written inside one office
    // write.
    void store(const std::function<void(Employee&)>& edit) {
        office.write([&](Connection& c) {
            auto e = *Q::byId<Employee>(c, employee);
            edit(e);
            c.update(e);
        });
    }
    std::vector<std::string> toastTitles() const {
        std::vector<std::string> out;
        for (const auto& t : notices.toasts())
            out.push_back(t.title);
        return out;
    }

    FakeOffice office;
    AppSettings settings;
    WorkspaceDirectory directory;
    LiveState live;
    Navigation navigation;
    Notices notices;
    std::string employee;
    std::vector<std::string> newChats;
    std::unique_ptr<NativeCommands> commands;
};

TEST_F(NativeCommandsTest, ModelSonnetSavesOnlyTheModelFields) {
    // Stored first so that the later model change has an effort to preserve.
    commands->run("effort", std::string("high"));
    // The confirmation comes only after the save, so waiting for it makes sure the effort is
    // stored before the row is edited below.
    ASSERT_TRUE(waitUntil([&] { return notices.toasts().size() == 1; }));
    // Meanwhile a turn starts and fast mode is switched on elsewhere.
    store([](Employee& e) {
        e.fastMode = true;
        e.status = EmployeeStatus::working;
    });
    // True means that the command was taken, not that it was saved. The save shows with the second
    // toast.
    ASSERT_TRUE(commands->trySubmit("/model sonnet"));
    ASSERT_TRUE(waitUntil([&] { return notices.toasts().size() == 2; }));
    const Toast& toast = notices.toasts().back();
    EXPECT_EQ(toast.title, "Nora is on Sonnet 5.5");
    EXPECT_EQ(toast.body, "From their next turn.");
    EXPECT_EQ(toast.symbol, "cpu");
    Employee after = stored();
    EXPECT_EQ(after.model, "divozo-sonnet-5-5");
    // Sonnet 5.5 has no fast mode: switched off in the same save.
    EXPECT_FALSE(after.fastMode);
    // The level comes from the first command. A save of the whole row from an older copy could
    // have lost it, and the working status below as well.
    EXPECT_EQ(after.effort, "high");
    // The turn's status stays.
    EXPECT_EQ(after.status, EmployeeStatus::working);
    EXPECT_TRUE(office.reports.empty());
}

// The second toggle starts before the first is known to be done. If both decided from the same
// starting value, both would save the same one and the toasts would carry the same title twice.
TEST_F(NativeCommandsTest, TwoQuickFastTogglesFlipTwice) {
    const bool before = stored().fastMode;
    commands->run("fast", std::nullopt);
    commands->run("fast", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return notices.toasts().size() == 2; }));
    auto titles = toastTitles();
    // Compared without order, because which toast is shown first is not part of the promise.
    EXPECT_EQ(std::multiset<std::string>(titles.begin(), titles.end()),
              (std::multiset<std::string>{"Fast mode on", "Fast mode off"}));
    EXPECT_EQ(stored().fastMode, before);
}

TEST_F(NativeCommandsTest, DecisionsFollowTheStoredModelNotAnEarlierCopy) {
    commands->run("effort", std::string("low"));
    ASSERT_TRUE(waitUntil([&] { return notices.toasts().size() == 1; }));
    // Dismissed so that the count of two awaited below covers only the two commands that follow.
    notices.dismissToast(QString::fromStdString(notices.toasts().front().id));
    // Switched elsewhere (the profile, another composer) since.
    store([](Employee& e) {
        // Haiku 4.5 has neither a fast mode nor an effort setting, so both commands must be
        // refused. Deciding from the earlier Opus would have accepted them.
        e.model = "divozo-haiku-4-5";
        e.effort.reset();
    });
    commands->run("fast", std::nullopt);
    commands->run("effort", std::string("high"));
    ASSERT_TRUE(waitUntil([&] { return notices.toasts().size() == 2; }));
    auto titles = toastTitles();
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()),
              (std::set<std::string>{"Fast mode isn't available", "No effort setting"}));
    Employee after = stored();
    EXPECT_FALSE(after.fastMode);
    EXPECT_EQ(after.effort, std::nullopt);
}

TEST_F(NativeCommandsTest, AFailedSaveIsToldInsteadOfTheConfirmation) {
    // The employee's row is gone (fired and removed meanwhile).
    commands->setEmployee("gone");
    for (const char* draft : {"/model sonnet", "/fast", "/effort high"}) {
        // Emptied each round, or the wait would end on the report of the previous command.
        office.reports.clear();
        ASSERT_TRUE(commands->trySubmit(draft));
        ASSERT_TRUE(waitUntil([&] { return !office.reports.empty(); })) << draft;
        // The report has to name the employee's id, so that it can be told which save failed.
        EXPECT_NE(office.reports.front().find("gone"), std::string::npos) << office.reports.front();
    }
    // Every write begun done: still no confirmation.
    ASSERT_TRUE(waitForOfficeCalls());
    EXPECT_TRUE(notices.toasts().empty());
}

TEST_F(NativeCommandsTest, PromptsPutTheCommandBackIntoTheDraft) {
    QSignalSpy drafts(commands.get(), &NativeCommands::draftPrompt);
    std::vector<std::string> sent;
    // Picked in the menu: no argument.
    commands->runPicked("model", [&](const std::string& text) { sent.push_back(text); });
    ASSERT_TRUE(waitUntil([&] { return drafts.count() == 1; }));
    EXPECT_EQ(drafts.at(0).at(0).toString(), "/model ");
    EXPECT_EQ(toastTitles(), std::vector<std::string>{"Which model?"});
    commands->trySubmit("/effort loud");
    ASSERT_TRUE(waitUntil([&] { return drafts.count() == 2; }));
    EXPECT_EQ(drafts.at(1).at(0).toString(), "/effort ");
    EXPECT_EQ(notices.toasts().back().body, "Type one after /effort: low, medium, high, xhigh, max");
    // "loud" is no level, so the prompt is all that happens and the row keeps having no effort.
    EXPECT_EQ(stored().effort, std::nullopt);
    // An agent command is sent as its text.
    commands->runPicked("review", [&](const std::string& text) { sent.push_back(text); });
    EXPECT_EQ(sent, std::vector<std::string>{"/review"});
}

TEST_F(NativeCommandsTest, TerminalNewAndStop) {
    QSignalSpy requests(&navigation, &Navigation::employeeTabRequestChanged);
    // The words after the command are ignored; it still counts as taken and asks for the tab
    // exactly once.
    EXPECT_TRUE(commands->trySubmit("/terminal right now"));
    EXPECT_EQ(requests.count(), 1);
    // The employee page's tabs are capitalised; "terminal" names none of them.
    EXPECT_EQ(navigation.employeeTabRequest(), "Terminal");

    EXPECT_TRUE(commands->trySubmit("/new"));
    EXPECT_EQ(newChats, std::vector<std::string>{employee});

    // Without a session the conversation runs nothing: the employee's others go on.
    commands->run("stop", std::nullopt);
    commands->setSession("s1");
    commands->run("stop", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return office.actions().size() == 1; }));
    EXPECT_EQ(office.actions(), std::vector<std::string>{"interrupt " + employee + " s1"});
    EXPECT_TRUE(notices.toasts().empty());
    // Names match exactly in run as well as in a typed draft. False tells the caller that the
    // command was not handled here.
    EXPECT_FALSE(commands->run("Stop", std::nullopt));
    EXPECT_FALSE(commands->trySubmit("/review"));
}

TEST_F(NativeCommandsTest, PlanFlipsTheConversationsModeAtOnce) {
    // Without a conversation there is nothing to switch.
    EXPECT_TRUE(commands->trySubmit("/plan"));
    EXPECT_TRUE(live.live().planMode.empty());
    commands->setSession("s1");
    commands->trySubmit("/plan with words");
    // Checked without waiting: the mode changes on the spot, before the engine has answered.
    EXPECT_EQ(live.live().planMode, std::set<std::string>{"s1"});
    // A second one right away reads the mode just set.
    commands->trySubmit("/plan");
    EXPECT_TRUE(live.live().planMode.empty());
    ASSERT_TRUE(waitUntil([&] { return office.actions().size() == 2; }));
    auto actions = office.actions();
    // Both requests must reach the engine, one on and one off, but they may be recorded in either
    // order.
    EXPECT_EQ(std::multiset<std::string>(actions.begin(), actions.end()),
              (std::multiset<std::string>{"plan " + employee + " s1 on", "plan " + employee + " s1 off"}));
    EXPECT_TRUE(notices.toasts().empty());

    // The agent refusing puts the mode back and is told.
    office.failActions([](const std::string& a) { return a.starts_with("plan"); });
    commands->trySubmit("/plan");
    // Still set at once, since the refusal is not known yet. The mode is taken back when the
    // action fails, which is why the last check waits for the report.
    EXPECT_EQ(live.live().planMode, std::set<std::string>{"s1"});
    ASSERT_TRUE(waitUntil([&] { return !office.reports.empty(); }));
    EXPECT_TRUE(live.live().planMode.empty());
}

} // namespace
} // namespace didid::test

// ModelSettings over the fake office: each operation is decided from the stored row inside
// its write, writes only its fields (a turn's status stays), writes nothing when nothing
// changes, and tells a failed write.

#include "ui/FakeOffice.h"
#include "ui/UiTestSupport.h"

#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "ui/modelpicker/ModelSettings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

class ModelSettingsTest : public ::testing::Test {
protected:
    ModelSettingsTest() {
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
        settings = std::make_unique<ModelSettings>(&office, employee);
    }

    Employee stored() {
        return office.read([&](Connection& c) { return *Q::byId<Employee>(c, employee); });
    }
    void store(const std::function<void(Employee&)>& edit) {
        office.write([&](Connection& c) {
            auto e = *Q::byId<Employee>(c, employee);
            edit(e);
            c.update(e);
        });
    }
    // Runs `op` and waits for its write; false when none came.
    bool saves(const std::function<void()>& op) {
        QSignalSpy spy(settings.get(), &ModelSettings::saved);
        op();
        return waitUntil([&] { return spy.count() == 1; });
    }
    // Runs `op` and lets it finish: no write must come.
    bool writesNothing(const std::function<void()>& op) {
        QSignalSpy spy(settings.get(), &ModelSettings::saved);
        const Employee before = stored();
        op();
        // The operation's write, had it begun one, is done by then.
        if (!waitForOfficeCalls()) return false;
        return spy.count() == 0 && stored() == before;
    }

    FakeOffice office;
    std::string employee;
    std::unique_ptr<ModelSettings> settings;
};

TEST_F(ModelSettingsTest, ShortcutPathsWriteOnlyTheirFieldsAndKeepTheStatus) {
    store([](Employee& e) {
        e.status = EmployeeStatus::working;
        e.fastMode = true;
        e.effort = "xhigh";
    });
    // The second current model: Opus 5.5 is already stored, fast kept.
    EXPECT_TRUE(writesNothing([&] { settings->selectCurrent(2); }));
    // The third: Sonnet 5.5, which has no fast mode.
    ASSERT_TRUE(saves([&] { settings->selectCurrent(3); }));
    Employee e = stored();
    EXPECT_EQ(e.model, "divozo-sonnet-5-5");
    EXPECT_FALSE(e.fastMode);
    EXPECT_EQ(e.effort, "xhigh");
    EXPECT_EQ(e.status, EmployeeStatus::working);

    // Cycling from the stored xhigh, then back round to the default.
    ASSERT_TRUE(saves([&] { settings->cycleEffort(); }));
    EXPECT_EQ(stored().effort, "max");
    ASSERT_TRUE(saves([&] { settings->cycleEffort(); }));
    EXPECT_EQ(stored().effort, std::nullopt);
    EXPECT_EQ(stored().status, EmployeeStatus::working);

    // Fast mode cannot go on for Sonnet 5.5; a fifth current model does not exist.
    EXPECT_TRUE(writesNothing([&] { settings->toggleFast(); }));
    EXPECT_TRUE(writesNothing([&] { settings->setFast(true); }));
    EXPECT_TRUE(writesNothing([&] { settings->selectCurrent(5); }));
    EXPECT_TRUE(writesNothing([&] { settings->select("gpt-9"); }));
    EXPECT_TRUE(office.reports.empty());
}

TEST_F(ModelSettingsTest, TwoQuickTogglesReadWhatIsStored) {
    ASSERT_FALSE(stored().fastMode);
    QSignalSpy spy(settings.get(), &ModelSettings::saved);
    settings->toggleFast();
    settings->toggleFast();
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_FALSE(stored().fastMode);
    // Three cycles from the default, each from the level the last one stored.
    settings->cycleEffort();
    settings->cycleEffort();
    settings->cycleEffort();
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 5; }));
    EXPECT_EQ(stored().effort, "high");
}

TEST_F(ModelSettingsTest, EffortSetsAndClearsAndSameValueWritesNothing) {
    ASSERT_TRUE(saves([&] { settings->setEffort("medium"); }));
    EXPECT_EQ(stored().effort, "medium");
    EXPECT_TRUE(writesNothing([&] { settings->setEffort("medium"); }));
    ASSERT_TRUE(saves([&] { settings->setEffort(""); }));
    EXPECT_EQ(stored().effort, std::nullopt);
}

TEST_F(ModelSettingsTest, AFailedWriteIsTold) {
    settings->setEmployeeId("gone");
    settings->cycleEffort();
    ASSERT_TRUE(waitUntil([&] { return !office.reports.empty(); }));
    EXPECT_NE(office.reports.front().find("gone"), std::string::npos) << office.reports.front();
}

} // namespace
} // namespace didid::test

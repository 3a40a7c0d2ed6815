// The whole-application probe's own logic: what its environment asks for, the grown office
// it builds, and what a run of frame times says.

#include "ui/probe/ProbeDriver.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace didid::test {
namespace {

// Checks ProbeDriver's static functions on plain values, without starting the application: options
// read from the environment, the generated hires and tasks, and the frame statistics. probeEnv
// turns a map into the lookup that optionsFrom takes, so the process's real environment plays no
// part, and a key absent from the map reads as unset. The generators are tried at several sizes,
// because their rules concern order and balance rather than one fixed list.
ProbeDriver::Env probeEnv(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& key) -> std::optional<std::string> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

// The number of agents is what asks for a probe: a page alone gives no options.
TEST(ProbeDriverTest, OptionsComeFromTheEnvironment) {
    EXPECT_FALSE(ProbeDriver::optionsFrom(probeEnv({{"DIDID_PROBE_PAGE", "chat"}})));

    auto plain = ProbeDriver::optionsFrom(probeEnv({{"DIDID_PROBE_AGENTS", "0"}}));
    ASSERT_TRUE(plain);
    // The 0 asked for is raised to 1.
    EXPECT_EQ(plain->agents, 1);
    EXPECT_EQ(plain->office, "fresh");
    EXPECT_EQ(plain->page, "floor");
    EXPECT_TRUE(plain->grab.empty());
    EXPECT_FALSE(plain->hang);

    auto o = ProbeDriver::optionsFrom(probeEnv({{"DIDID_PROBE_AGENTS", "16"},
                                             {"DIDID_PROBE_PAGE", "chat"},
                                             {"DIDID_PROBE_OFFICE", "grown"},
                                             {"DIDID_PROBE_SECONDS", "2.5"},
                                             {"DIDID_PROBE_SETTLE", "-1"},
                                             {"DIDID_PROBE_GRAB", "/tmp/w.png"}}));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->agents, 16);
    EXPECT_EQ(o->page, "chat");
    EXPECT_EQ(o->office, "grown");
    EXPECT_DOUBLE_EQ(o->seconds, 2.5);
    // The negative settling time, -1, becomes 0.
    EXPECT_DOUBLE_EQ(o->settleSeconds, 0);
    EXPECT_EQ(o->grab, "/tmp/w.png");
}

// Heads come before the people who report to them, every department gets its share, and
// the first hires (who work with the chief) span the departments.
TEST(ProbeDriverTest, TheGrownOfficeFillsEveryDepartmentUnderItsHead) {
    const int departments = int(ProbeDriver::grownDepartments().size());
    for (int people : {ProbeDriver::grownPeople, 40}) {
        auto hires = ProbeDriver::grownHires(people);
        // The chief counts among the people but is not hired here: 40 people are 39 hires.
        ASSERT_EQ(int(hires.size()), people - 1);
        std::set<int> headed, firstFour;
        std::map<int, int> members;
        std::set<std::string> names;
        for (size_t i = 0; i < hires.size(); ++i) {
            const auto& h = hires[i];
            ASSERT_GE(h.department, 0);
            ASSERT_LT(h.department, departments);
            // headed fills as the list is walked, so a second head fails the insert and a member
            // listed too early finds no head yet.
            if (h.head) EXPECT_TRUE(headed.insert(h.department).second) << "two heads of " << h.department;
            else EXPECT_TRUE(headed.count(h.department)) << h.name << " comes before their head";
            if (i < 4) firstFour.insert(h.department);
            ++members[h.department];
            EXPECT_TRUE(names.insert(h.name).second) << h.name;
        }
        EXPECT_EQ(int(headed.size()), departments);
        EXPECT_EQ(int(firstFour.size()), std::min(4, departments));
        // With 39 hires over, say, 6 departments, the even share is 39 / 6 = 6, so 7 members pass
        // and 8 fail. Heads are counted too.
        for (const auto& [department, count] : members)
            EXPECT_LE(count - (people - 1) / departments, 1) << department;
    }
}

TEST(ProbeDriverTest, TheBoardHoldsADozenTasksInSeveralColumns) {
    // An assignee is an index into the hires, so with one hire all twelve tasks must go to index
    // 0.
    for (int hires : {1, 3, 32}) {
        auto tasks = ProbeDriver::grownTasks(hires);
        ASSERT_EQ(tasks.size(), 12u);
        std::set<TaskStatus> columns;
        for (const auto& t : tasks) {
            columns.insert(t.status);
            EXPECT_GE(t.assignee, 0);
            EXPECT_LT(t.assignee, hires);
        }
        EXPECT_GE(columns.size(), 4u);
    }
    // Without hires no index would be valid, so there are no tasks.
    EXPECT_TRUE(ProbeDriver::grownTasks(0).empty());
}

TEST(ProbeDriverTest, FrameStatsCountTheSlowFrames) {
    auto none = ProbeDriver::frameStats({});
    EXPECT_EQ(none.frames, 0);
    EXPECT_EQ(none.over16, 0);

    // 16 itself is not slow; 16.5 and 33.5 are, which makes two. The times add up to 72, and with
    // only five frames the 99th percentile is the largest.
    auto s = ProbeDriver::frameStats({4, 16, 16.5, 2, 33.5});
    EXPECT_EQ(s.frames, 5);
    EXPECT_EQ(s.over16, 2);
    EXPECT_DOUBLE_EQ(s.maxMs, 33.5);
    EXPECT_DOUBLE_EQ(s.meanMs, 72.0 / 5);
    EXPECT_DOUBLE_EQ(s.p99Ms, 33.5);
}

} // namespace
} // namespace didid::test

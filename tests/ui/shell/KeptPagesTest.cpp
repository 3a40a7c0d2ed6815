// The employee pages the routed area keeps made: which ones, and that a kept page's row is
// never made again while it is kept (its view keeps its page, and with it the draft and
// the place in the transcript); a page past the limit takes the slot of the one shown
// least recently.

#include "ui/shell/KeptPages.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid {
namespace {

using Ids = std::vector<std::string>;

// The employee of each row, in order.
Ids employeesOf(const KeptPages& kept) {
    Ids out;
    for (int i = 0; i < kept.pages()->count(); ++i)
        out.push_back(kept.pages()->get(i).value("employeeId").toString().toStdString());
    return out;
}

TEST(KeptPagesTest, TheShownPageComesFirstAndTheLeastRecentGoesPastTheLimit) {
    struct Case {
        const char* name;
        Ids recent;
        std::string shown;
        size_t keep;
        Ids expected;
    };
    for (const auto& c : std::vector<Case>{
             {"a first page", {}, "a", 4, {"a"}},
             {"a new page in front", {"a", "b"}, "c", 4, {"c", "a", "b"}},
             {"a kept page moves to the front", {"c", "a", "b"}, "b", 4, {"b", "c", "a"}},
             {"the least recent goes", {"d", "c", "b", "a"}, "e", 4, {"e", "d", "c", "b"}},
             {"none shown keeps them all", {"b", "a"}, "", 4, {"b", "a"}},
             {"a smaller limit drops the oldest", {"c", "b", "a"}, "", 2, {"c", "b"}},
             {"one is kept at least", {"b", "a"}, "c", 0, {"c"}},
         })
        EXPECT_EQ(kept_pages::recentAfter(c.recent, c.shown, c.keep), c.expected) << c.name;
}

TEST(KeptPagesTest, SlotsKeepTheirEmployeesAndANewOneTakesAFreedSlot) {
    struct Case {
        const char* name;
        Ids slots, members;
        size_t capacity;
        Ids expected;
    };
    for (const auto& c : std::vector<Case>{
             {"first", {}, {"a"}, 4, {"a"}},
             {"a new one after the kept", {"a", "b"}, {"c", "b", "a"}, 4, {"a", "b", "c"}},
             {"shown again: no move", {"a", "b", "c"}, {"a", "c", "b"}, 4, {"a", "b", "c"}},
             {"the new one takes the dropped one's slot", {"a", "b", "c"}, {"d", "c", "b"}, 4, {"d", "b", "c"}},
             {"two dropped: the freed slots in order", {"a", "b", "c"}, {"e", "d", "c"}, 4, {"d", "e", "c"}},
             {"a slot no one takes stays made within the capacity", {"a", "b", "c"}, {"c", "b"}, 3, {"a", "b", "c"}},
             {"past the capacity it is freed", {"a", "b", "c"}, {"c", "b"}, 2, {"", "b", "c"}},
             {"the last ones past the capacity go first", {"a", "b", "c", "d"}, {"d"}, 2, {"a", "", "", "d"}},
             {"a member made ahead takes the spare", {"a", "b", "c"}, {"b", "c", "e"}, 3, {"e", "b", "c"}},
         })
        EXPECT_EQ(kept_pages::slotsAfter(c.slots, c.members, c.capacity), c.expected) << c.name;
}

// Showing pages in turn: a kept row is never removed, moved or inserted again, so the view
// over it keeps the page it made; past the limit the least recent one's row changes its
// employee in place.
TEST(KeptPagesTest, AKeptPagesRowStaysWhileOthersComeAndGo) {
    KeptPages kept;
    kept.setKeep(3);
    QAbstractItemModelTester tester(kept.pages(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy removed(kept.pages(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(kept.pages(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(kept.pages(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(kept.pages(), &QAbstractItemModel::dataChanged);
    auto rows = [&] { return employeesOf(kept); };
    for (const char* id : {"a", "b", "c", "", "a", "c", "b"}) kept.setShown(QString::fromLatin1(id));
    EXPECT_EQ(rows(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(changed.count(), 0);
    kept.setShown("d");
    EXPECT_EQ(rows(), (Ids{"d", "b", "c"}));
    EXPECT_EQ(kept.recent(), (Ids{"d", "b", "c"}));
    EXPECT_EQ(changed.count(), 1);
    // Fewer kept: past the spare, the least recent one's row goes, the others stay.
    kept.setKeep(1);
    EXPECT_EQ(rows(), (Ids{"d", "b"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(moved.count(), 0);
}

// The page made ahead stands in the spare slot: it takes no kept page's slot, it is the
// same row once shown, and the page it pushes out of the kept ones stays made as the spare
// until the next page made ahead takes its slot.
TEST(KeptPagesTest, APageMadeAheadTakesTheSpareAndIsTheSameRowOnceShown) {
    KeptPages kept;
    kept.setKeep(2);
    QSignalSpy removed(kept.pages(), &QAbstractItemModel::rowsRemoved);
    auto rows = [&] { return employeesOf(kept); };
    // Rows are never moved or removed here: a row's place is its slot.
    auto slotOf = [&](const char* id) {
        for (int i = 0; i < kept.pages()->count(); ++i)
            if (kept.pages()->get(i).value("employeeId").toString() == QLatin1String(id)) return i;
        return -1;
    };
    QSignalSpy moved(kept.pages(), &QAbstractItemModel::rowsMoved);
    kept.setShown("a");
    kept.setShown("b");
    kept.setPrepared("c");
    EXPECT_EQ(rows(), (Ids{"a", "b", "c"}));
    const int slot = slotOf("c");
    kept.setShown("c");
    EXPECT_EQ(slotOf("c"), slot);
    EXPECT_EQ(kept.recent(), (Ids{"c", "b"}));
    EXPECT_EQ(rows(), (Ids{"a", "b", "c"})) << "the page let go stays made as the spare";
    // Made ahead again: the spare's slot, not a kept one's.
    kept.setPrepared("d");
    EXPECT_EQ(rows(), (Ids{"d", "b", "c"}));
    // A kept one made ahead changes nothing.
    kept.setPrepared("b");
    EXPECT_EQ(rows(), (Ids{"d", "b", "c"}));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(moved.count(), 0);
}

} // namespace
} // namespace didid

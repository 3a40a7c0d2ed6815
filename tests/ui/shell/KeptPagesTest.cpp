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
        Ids slots, recent, expected;
    };
    for (const auto& c : std::vector<Case>{
             {"first", {}, {"a"}, {"a"}},
             {"a new one after the kept", {"a", "b"}, {"c", "b", "a"}, {"a", "b", "c"}},
             {"shown again: no move", {"a", "b", "c"}, {"a", "c", "b"}, {"a", "b", "c"}},
             {"the new one takes the dropped one's slot", {"a", "b", "c"}, {"d", "c", "b"}, {"d", "b", "c"}},
             {"two dropped: the freed slots in order", {"a", "b", "c"}, {"e", "d", "c"}, {"d", "e", "c"}},
             {"a slot no one takes is freed", {"a", "b", "c"}, {"c", "b"}, {"", "b", "c"}},
         })
        EXPECT_EQ(kept_pages::slotsAfter(c.slots, c.recent), c.expected) << c.name;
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
    auto rows = [&] {
        Ids out;
        for (int i = 0; i < kept.pages()->count(); ++i)
            out.push_back(kept.pages()->get(i).value("employeeId").toString().toStdString());
        return out;
    };
    for (const char* id : {"a", "b", "c", "", "a", "c", "b"}) kept.setShown(QString::fromLatin1(id));
    EXPECT_EQ(rows(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(changed.count(), 0);
    kept.setShown("d");
    EXPECT_EQ(rows(), (Ids{"d", "b", "c"}));
    EXPECT_EQ(kept.recent(), (Ids{"d", "b", "c"}));
    EXPECT_EQ(changed.count(), 1);
    // Fewer kept: the least recent one's row goes, the others stay.
    kept.setKeep(2);
    EXPECT_EQ(rows(), (Ids{"d", "b"}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(moved.count(), 0);
}

} // namespace
} // namespace didid

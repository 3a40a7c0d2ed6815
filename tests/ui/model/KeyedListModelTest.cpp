// The keyed list model against a table of list changes: the signals it sends, replayed on
// a copy of the old rows, must give the new rows; what it sends is checked in full, and Qt's
// model tester watches every step.

#include "ui/UiTestSupport.h"
#include "ui/model/KeyedListModel.h"

#include <QAbstractItemModelTester>
#include <algorithm>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid::test {
namespace {

// Gives the keyed list model an old and a new list and records the signals it sends between them.
// Rows are written as short texts and parsed into a key and a value. KeyedReplay applies each
// signal to its own copy of the old rows, so a wrong index or order shows up as a wrong final
// list, and it writes each signal down as text for exact comparison. The tests for whole lists,
// for lists shown last first and for single rows share one model factory; the last test covers
// rows made of maps.
struct KeyedRow {
    QString key;
    int value = 0;
    bool operator==(const KeyedRow&) const = default;
};

// "a1 b2": rows a (value 1) and b (value 2).
std::vector<KeyedRow> keyedRows(const std::string& text) {
    std::vector<KeyedRow> out;
    std::istringstream in(text);
    std::string word;
    // The first letter is the key and the rest is the number, so "a12" would be key a with value
    // 12. An empty text gives no rows.
    while (in >> word)
        out.push_back({QString::fromStdString(word.substr(0, 1)), std::stoi(word.substr(1))});
    return out;
}

// The order of the roles matters: the reversed test reads key as Qt::UserRole + 1 and value as
// Qt::UserRole + 2.
std::unique_ptr<KeyedListModel<KeyedRow>> keyedModel() {
    return std::make_unique<KeyedListModel<KeyedRow>>(
        [](const KeyedRow& r) { return r.key; },
        std::vector<KeyedListModel<KeyedRow>::Role>{{"key", [](const KeyedRow& r) { return QVariant(r.key); }},
                                                    {"value", [](const KeyedRow& r) { return QVariant(r.value); }}});
}

// Replays the model's signals on a copy of the rows it showed, and writes them down.
struct KeyedReplay {
    std::vector<KeyedRow> rows;
    std::vector<std::string> said;

    // Starts from the items the model holds now, so it is called after the first fill and before
    // the change under test. The connections keep a pointer to this object, which must stay where
    // it is while the model can still signal.
    void watch(KeyedListModel<KeyedRow>& m) {
        rows = m.items();
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this, &m](const QModelIndex&, int first, int last) {
            // Going upwards keeps each position right: when row r is inserted, the new rows before
            // it are already in place.
            for (int r = first; r <= last; ++r)
                rows.insert(rows.begin() + r, m.items()[static_cast<size_t>(r)]);
            said.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            // Qt's last row is included in the range, while erase stops before its end, hence the
            // + 1.
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
            said.push_back("remove " + std::to_string(first) + "-" + std::to_string(last));
        });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                             auto row = rows[static_cast<size_t>(first)];
                             rows.erase(rows.begin() + first);
                             // Qt gives the target as a row number from before the move. Once the
                             // row is taken out, later rows shift up by one, so a move from 0 to 3
                             // inserts at 2, while a move from 2 to 0 inserts at 0.
                             rows.insert(rows.begin() + (to > first ? to - 1 : to), row);
                             said.push_back("move " + std::to_string(first) + ">" + std::to_string(to));
                         });
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [this, &m](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                             for (int r = a.row(); r <= b.row(); ++r)
                                 rows[static_cast<size_t>(r)] = m.items()[static_cast<size_t>(r)];
                             std::string names;
                             // The names of the changed roles go into the text, so a change that
                             // reports more roles than differ fails the comparison.
                             for (int role : roles)
                                 names += " " + m.roleNames().value(role).toStdString();
                             said.push_back("change " + std::to_string(a.row()) + "-" + std::to_string(b.row()) + names);
                         });
        // The rows are not refreshed here. A reset is never expected, and noting it is enough to
        // make a case fail.
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { said.push_back("reset"); });
    }
};

// Each case lists the exact signals expected, in order, because a view keeps its scroll position
// and animations only if rows that stay are not removed and added again.
TEST(KeyedListModelTest, SaysOnlyWhatDiffersByKey) {
    qtApp();
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::vector<std::string> said;
    };
    // "mixed" shows the order of work. From a b c d, b is removed, giving a c d; d moves from 2 to
    // 0, giving d a c; its value changes from 4 to 5; then x is inserted at 1, giving d x a c.
    // Removals run from the back, so in "remove two runs" row 4 goes before rows 1-2 and the
    // earlier numbers stay valid. With a repeated key the first old row is matched with the first
    // new one, and the extra is inserted or removed.
    for (const auto& c : std::vector<Case>{
             {"same", "a1 b2 c3", "a1 b2 c3", {}},
             {"first fill", "", "a1 b2", {"insert 0-1"}},
             {"insert middle", "a1 c3", "a1 b2 c3", {"insert 1-1"}},
             {"insert run at end", "a1", "a1 b2 c3", {"insert 1-2"}},
             {"remove middle", "a1 b2 c3", "a1 c3", {"remove 1-1"}},
             {"remove two runs", "a1 b2 c3 d4 e5", "a1 d4", {"remove 4-4", "remove 1-2"}},
             {"empty out", "a1 b2", "", {"remove 0-1"}},
             {"change value", "a1 b2", "a1 b9", {"change 1-1 value"}},
             {"move last to front", "a1 b2 c3", "c3 a1 b2", {"move 2>0"}},
             {"swap", "a1 b2", "b2 a1", {"move 1>0"}},
             {"reverse", "a1 b2 c3", "c3 b2 a1", {"move 2>0", "move 2>1"}},
             {"mixed", "a1 b2 c3 d4", "d5 x1 a1 c3", {"remove 1-1", "move 2>0", "change 0-0 value", "insert 1-1"}},
             {"duplicate key given", "a1", "a1 a2", {"insert 1-1"}},
             {"duplicate key dropped", "a1 a2 b3", "b3 a1", {"move 2>0", "remove 2-2"}},
         }) {
        // Roles read from the item alone or not, the same is said.
        for (bool follow : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (follow ? ", roles follow items" : ""));
            auto m = keyedModel();
            m->setRolesFollowItems(follow);
            // Checks the model's own consistency on each signal and aborts the run on a breach,
            // even where the replayed rows would come out right.
            QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
            m->setItems(keyedRows(c.before));
            KeyedReplay replay;
            replay.watch(*m);
            QSignalSpy count(m.get(), &KeyedListBase::countChanged);
            m->setItems(keyedRows(c.after));
            EXPECT_EQ(m->items(), keyedRows(c.after));
            EXPECT_EQ(replay.rows, keyedRows(c.after));
            EXPECT_EQ(replay.said, c.said);
            // Compares sizes, not signals: "mixed" removes one row and inserts another, stays at
            // four, and so must not report a new count.
            EXPECT_EQ(count.count(), keyedRows(c.before).size() == keyedRows(c.after).size() ? 0 : 1);
            // And again from there: nothing.
            replay.said.clear();
            m->setItems(keyedRows(c.after));
            EXPECT_TRUE(replay.said.empty());
        }
    }
}

// Shown last first, the same changes: the signals replayed on what the view showed (read
// through the model's rows, as a view reads them) give the new items in reverse.
TEST(KeyedListModelTest, ReversedSaysTheSameChangesInShownRows) {
    qtApp();
    // The last pair adds rows on both sides of the ones kept, since in reverse the front of the
    // list becomes its end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "a1 b2"},           {"a1 c3", "a1 b2 c3"},       {"a1", "a1 b2 c3"},     {"a1", "x1 y2 a1"},
        {"a1 b2 c3", "a1 c3"},   {"a1 b2 c3 d4 e5", "a1 d4"}, {"a1 b2", ""},          {"a1 b2", "a1 b9"},
        {"a1 b2 c3", "c3 a1 b2"}, {"a1 b2 c3", "c3 b2 a1"},   {"a1 b2 c3 d4", "d5 x1 a1 c3"},
        {"a1 a2 b3", "b3 a1"},   {"c3 d4", "a1 b2 c3 d4 e5"},
    };
    // Reads through index and data instead of items(), because items() keeps the given order while
    // the row numbers in the signals follow the shown one.
    auto shownRow = [](const KeyedListModel<KeyedRow>& m, int r) {
        auto at = m.index(r);
        return KeyedRow{m.data(at, Qt::UserRole + 1).toString(), m.data(at, Qt::UserRole + 2).toInt()};
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before + " > " + after);
        auto m = keyedModel();
        // Set before the first fill, so the starting rows are already read in reverse.
        m->setReversed(true);
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        m->setItems(keyedRows(before));
        std::vector<KeyedRow> rows;
        for (int r = 0; r < m->rowCount(); ++r) rows.push_back(shownRow(*m, r));
        auto expected = keyedRows(before);
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(rows, expected);
        QObject::connect(m.get(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            // The new rows are read from the model while the signal is being handled, so they must
            // already be in place at their shown positions by then.
            for (int r = first; r <= last; ++r) rows.insert(rows.begin() + r, shownRow(*m, r));
        });
        QObject::connect(m.get(), &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) {
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
        });
        QObject::connect(m.get(), &QAbstractItemModel::rowsMoved,
                         [&](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                             auto row = rows[static_cast<size_t>(first)];
                             rows.erase(rows.begin() + first);
                             rows.insert(rows.begin() + (to > first ? to - 1 : to), row);
                         });
        QObject::connect(m.get(), &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& a, const QModelIndex& b, const QList<int>&) {
                             for (int r = a.row(); r <= b.row(); ++r) rows[static_cast<size_t>(r)] = shownRow(*m, r);
                         });
        m->setItems(keyedRows(after));
        // Reversal affects just what is shown; the items themselves stay in the order they were
        // given.
        EXPECT_EQ(m->items(), keyedRows(after));
        expected = keyedRows(after);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
    }
}

// One row replaced by its key: only the roles that differ are said, at the row as shown,
// never a reset or a row inserted; an unknown key changes nothing.
TEST(KeyedListModelTest, UpdateItemSaysOnlyTheChangedRolesOfItsRow) {
    qtApp();
    struct Case {
        const char* name;
        bool reversed;
        KeyedRow next;
        bool found;
        std::vector<std::string> said;
        // The items expected afterwards, in their given order even when the model shows them
        // reversed.
        std::string after;
    };
    // In the reversed case a is item 0 of 3 and is shown at row 2, so the change is reported as
    // 2-2.
    for (const auto& c : std::vector<Case>{
             {"a changed value", false, {"b", 9}, true, {"change 1-1 value"}, "a1 b9 c3"},
             {"the same value", false, {"b", 2}, true, {}, "a1 b2 c3"},
             {"the first row", false, {"a", 7}, true, {"change 0-0 value"}, "a7 b2 c3"},
             {"shown last first", true, {"a", 7}, true, {"change 2-2 value"}, "a7 b2 c3"},
             {"an unknown key", false, {"x", 5}, false, {}, "a1 b2 c3"},
         }) {
        for (bool follow : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (follow ? ", roles follow items" : ""));
            auto m = keyedModel();
            m->setReversed(c.reversed);
            m->setRolesFollowItems(follow);
            QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
            m->setItems(keyedRows("a1 b2 c3"));
            // Just the recorded texts are compared here. The replay's rows start in item order,
            // which does not match the row numbers of a reversed model.
            KeyedReplay replay;
            replay.watch(*m);
            QSignalSpy count(m.get(), &KeyedListBase::countChanged);
            // The result says whether the key was found, not whether anything changed: giving b
            // its old value 2 returns true and sends no signal.
            EXPECT_EQ(m->updateItem(c.next.key, c.next), c.found);
            EXPECT_EQ(replay.said, c.said);
            EXPECT_EQ(m->items(), keyedRows(c.after));
            EXPECT_EQ(count.count(), 0);
            if (c.found) EXPECT_EQ(*m->item(c.next.key), c.next);
            else EXPECT_EQ(m->item(c.next.key), nullptr);
        }
    }
}

// The same model with maps as rows, where the roles are entry names, used through the base class
// that does not know the row type.
TEST(KeyedListModelTest, MapRowsReadTheirEntriesAndGetGivesARow) {
    qtApp();
    // keyedMapList hands back a bare pointer, and the test takes ownership of it here.
    std::unique_ptr<KeyedListModel<QVariantMap>> m(keyedMapList(QStringLiteral("id"), {"id", "name"}));
    m->setItems({QVariantMap{{"id", "1"}, {"name", "Ada"}}, QVariantMap{{"id", "2"}, {"name", "Bo"}}});
    KeyedListBase& base = *m;
    EXPECT_EQ(base.count(), 2);
    EXPECT_EQ(base.get(1).value("name").toString(), QStringLiteral("Bo"));
    // Row 2 is one past the end of two rows and gives an empty map instead of failing.
    EXPECT_TRUE(base.get(2).isEmpty());
    QSignalSpy changed(m.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(m.get(), &QAbstractItemModel::modelReset);
    m->setItems({QVariantMap{{"id", "1"}, {"name", "Ada"}}, QVariantMap{{"id", "2"}, {"name", "Bea"}}});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    // The id is the same in both lists, so name is the one role reported for Bo becoming Bea.
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>().size(), 1);
    EXPECT_EQ(reset.count(), 0);
}

} // namespace
} // namespace didid::test

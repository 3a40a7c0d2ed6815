// A list of values as a model: rows equal by position stay, so a view keeps their
// delegates; only the rows that changed are reported.

#include "ui/views/VariantListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace didid {
namespace {

struct Change {
    const char* name;
    QVariantList before, after;
    // These count signals, not rows. Two rows appended together are one insertion, so "appended"
    // expects 1 although it adds "b" and "c".
    int changed, inserted, removed;
};

class VariantListChanges : public ::testing::TestWithParam<Change> {};

TEST_P(VariantListChanges, ReportsOnlyWhatChanged) {
    const auto& c = GetParam();
    VariantListModel model;
    model.setValues(c.before);
    // The spies are attached after the first setValues, so only the step from `before` to `after`
    // is counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setValues(c.after);
    EXPECT_EQ(changed.count(), c.changed);
    EXPECT_EQ(inserted.count(), c.inserted);
    EXPECT_EQ(removed.count(), c.removed);
    // A reset would make a view drop all its delegates, even if the rows came out right.
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(model.rowCount(), c.after.size());
    for (int i = 0; i < model.rowCount(); ++i) EXPECT_EQ(model.data(model.index(i), Qt::UserRole), c.after[i]);
}

// Maps compare by content, so two separate para("a") values count as the same row.
QVariantMap para(const char* html) { return {{"kind", "paragraph"}, {"html", html}}; }

// In "grew_and_appended" row 0 goes from "a" to "a b", one change, and "c" arrives as row 1, one
// insertion. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, VariantListChanges,
    ::testing::Values(Change{"same", {para("a"), para("b")}, {para("a"), para("b")}, 0, 0, 0},
                      Change{"last_grew", {para("a"), para("b")}, {para("a"), para("b c")}, 1, 0, 0},
                      Change{"appended", {para("a")}, {para("a"), para("b"), para("c")}, 0, 1, 0},
                      Change{"shortened", {para("a"), para("b"), para("c")}, {para("a")}, 0, 0, 1},
                      Change{"grew_and_appended", {para("a")}, {para("a b"), para("c")}, 1, 1, 0},
                      Change{"emptied", {para("a")}, {}, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VariantListModel, DelegatesReadTheirRowAsModelData) {
    VariantListModel model;
    // QML delegates know the value of a plain list's row as modelData, so the same delegate can
    // read a row of this model.
    EXPECT_EQ(model.roleNames().value(Qt::UserRole), "modelData");
}

} // namespace
} // namespace didid

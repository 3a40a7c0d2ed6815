/*
 * Checks that the model over a company draft keeps its row list in step with the draft and writes
 * the draft back only for edits that change it. A host struct owns the draft and hands the model
 * two functions, one that reads a copy and one that replaces the draft and counts the write. Tests
 * build the host first and the model on top of it, edit through the model, then compare its row
 * keys with those computed straight from the host's draft. Signal spies on the row list tell a
 * moved or updated row from a rebuilt one.
 */
#include "ui/wizard/firsthires/FirstHiresModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace didid {
namespace {

// The draft as the wizard would own it, with the writes counted.
struct DraftHost {
    CompanyDraft draft;
    int writes = 0;
    // Both lambdas capture this, so the host has to outlive the model and stay at the same
    // address. The tests get that by declaring the host before the model.
    FirstHiresModel::Binding binding() {
        return {[this] { return draft; },
                [this](CompanyDraft d) {
                    draft = std::move(d);
                    // Counts each call, even one that hands back an equal draft, so a needless
                    // write shows up in the tests.
                    ++writes;
                }};
    }
};

std::vector<QString> keys(const FirstHiresModel& m) {
    std::vector<QString> out;
    for (int i = 0; i < m.rows()->rowCount(); ++i) out.push_back(m.rows()->get(i).value("key").toString());
    return out;
}

// Asks the plain function for the order, so the tests need not spell out how a team is laid out.
std::vector<QString> expectedKeys(const CompanyDraft& d) {
    std::vector<QString> out;
    for (const auto& r : firstHires::rows(d)) out.push_back(QString::fromStdString(r.key));
    return out;
}

// The tests below pick people from this preset by position: 0 is the product manager, 1 the
// engineering manager and 3 an engineer.
CompanyDraft productTeam() {
    CompanyDraft d;
    d.cosName = "Maya Chen";
    firstHires::use(d, TeamPreset::productEngineering());
    return d;
}

TEST(FirstHiresModelTest, AMovedPersonKeepsItsRow) {
    DraftHost host{productTeam()};
    FirstHiresModel model(host.binding());
    ASSERT_EQ(keys(model), expectedKeys(host.draft));
    // The engineer under the engineering manager moves under the product manager.
    const auto pm = host.draft.hires[0];
    // Copies, not references: a write replaces the whole draft, and references into its old list
    // of hires would be left dangling.
    const auto engineer = host.draft.hires[3];
    // Guards the positions above, so a reordered preset stops the test here instead of moving the
    // wrong person.
    ASSERT_EQ(pm.seat.key, "pm");
    ASSERT_EQ(engineer.seat.key, "engineer");
    auto engineerKey = QString::fromStdString(engineer.id);
    // The spies are attached once the model has its rows, so they count what the move causes and
    // not the first fill.
    QSignalSpy removed(model.rows(), &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy inserted(model.rows(), &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy moved(model.rows(), &QAbstractItemModel::rowsMoved);
    QSignalSpy structure(&model, &FirstHiresModel::draftChanged);
    auto before = model.structure();

    EXPECT_TRUE(model.reparent(engineerKey, QString::fromStdString(pm.id)));
    EXPECT_EQ(firstHires::find(host.draft, engineer.id)->reportsTo, pm.id);
    EXPECT_EQ(keys(model), expectedKeys(host.draft));
    // A view keeps the delegate of a moved row, but destroys and rebuilds it when the row is
    // removed and inserted again.
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    // One or more, since a change of order may be carried out as several single moves.
    EXPECT_GE(moved.count(), 1);
    EXPECT_EQ(structure.count(), 1);
    EXPECT_NE(model.structure(), before);
    auto shown = keys(model);
    auto row = std::find(shown.begin(), shown.end(), engineerKey) - shown.begin();
    // The product manager sits at depth 1, so someone reporting to them is at 2.
    EXPECT_EQ(model.rows()->get(int(row)).value("depth").toInt(), 2);
}

// Each edit returns true when the model answered as expected, so refusals are negated inside the
// lambdas and both kinds pass through the same check.
TEST(FirstHiresModelTest, EditsWriteTheDraftOnlyWhenSomethingChanged) {
    struct Case {
        const char* name;
        std::function<bool(FirstHiresModel&, const CompanyDraft&)> edit;
        bool written;
    };
    // Ids are looked up by seat in the draft the case is given; a seat nobody holds gives an empty
    // string.
    auto id = [](const CompanyDraft& d, const char* seat) {
        for (const auto& h : d.hires)
            if (h.seat.key == seat) return QString::fromStdString(h.id);
        return QString();
    };
    const Case cases[] = {
        {"loop refused",
         [&](FirstHiresModel& m, const CompanyDraft& d) { return !m.reparent(id(d, "em"), id(d, "qa")); },
         false},
        {"unknown removal", [](FirstHiresModel& m, const CompanyDraft&) { return !m.remove("nobody"); },
         false},
        {"unknown preset", [](FirstHiresModel& m, const CompanyDraft&) { return !m.use("no-such-team"); },
         false},
        {"role outside the catalogue",
         [](FirstHiresModel& m, const CompanyDraft&) { return m.add(-1, "").isEmpty(); }, false},
        {"removal", [&](FirstHiresModel& m, const CompanyDraft& d) { return m.remove(id(d, "em")); }, true},
        {"rename", [&](FirstHiresModel& m, const CompanyDraft& d) { return m.rename(id(d, "qa"), "Zoe"); },
         true},
        {"add under a leader",
         [&](FirstHiresModel& m, const CompanyDraft& d) { return !m.add(0, id(d, "em")).isEmpty(); }, true},
        {"one model",
         [](FirstHiresModel& m, const CompanyDraft&) {
             // The outcome is read back through everyoneModel, which names a model here because
             // all the people share it.
             m.setEveryone("divozo-haiku-4-5");
             return m.everyoneModel() == "divozo-haiku-4-5";
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each case starts the count at 0 and keeps one edit from affecting the
        // next.
        DraftHost host{productTeam()};
        FirstHiresModel model(host.binding());
        auto before = host.draft;
        EXPECT_TRUE(c.edit(model, host.draft));
        // One edit is one write however many people it touches: putting everyone on one model
        // changes the whole team and still counts 1.
        EXPECT_EQ(host.writes, c.written ? 1 : 0);
        if (!c.written) EXPECT_TRUE(host.draft == before);
        // Holds after a refusal too, so a rejected edit must not leave the rows out of step.
        EXPECT_EQ(keys(model), expectedKeys(host.draft));
    }
}

TEST(FirstHiresModelTest, RowsCarryNamesAndAddRowLabels) {
    DraftHost host{productTeam()};
    FirstHiresModel model(host.binding());
    const auto em = host.draft.hires[1];
    ASSERT_EQ(em.seat.key, "em");
    auto emKey = QString::fromStdString(em.id);
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.rename(emKey, "Grace Hopper Jr"));
    auto rows = model.rowItems();
    auto emRow =
        std::find_if(rows.begin(), rows.end(), [&](const FirstHireListRow& r) { return r.key == emKey; });
    // Has to stop the test, as the iterator is dereferenced next.
    ASSERT_NE(emRow, rows.end());
    EXPECT_EQ(emRow->name, "Grace Hopper Jr");
    EXPECT_EQ(emRow->seatName, QString::fromStdString(em.seat.name));
    auto addRow = std::find_if(rows.begin(), rows.end(),
                               [&](const FirstHireListRow& r) { return r.key == "add-" + emKey; });
    ASSERT_NE(addRow, rows.end());
    EXPECT_EQ(addRow->kind, "add");
    // Just the first word of the leader's name is used: "Grace Hopper Jr" becomes "Grace". This is
    // why a rename touches the add row as well as the person's own.
    EXPECT_EQ(addRow->leaderName, "Grace");
    EXPECT_EQ(addRow->department, "Engineering");
    // The person's row and its level's add row, nothing else.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(rows.front().kind, "chief");
    EXPECT_EQ(rows.front().name, "Maya Chen");
    // The chief's add row closes the list, after all the people, and carries no department.
    EXPECT_EQ(rows.back().key, "add-chief");
    EXPECT_EQ(rows.back().leaderName, "Maya");
    EXPECT_EQ(rows.back().department, "");

    // A change made elsewhere shows after refresh.
    host.draft.cosName = "";
    // The draft was changed behind the model's back, so it has to be told to read again. With the
    // chief's name empty, the add row falls back to the title.
    model.refresh();
    EXPECT_EQ(model.rowItems().back().leaderName, "the Chief of Staff");
}

TEST(FirstHiresModelTest, SeedFillsTheDraftOnce) {
    DraftHost host;
    // Set before the model is built, because the suggestion is drawn from the mission's text.
    host.draft.mission = "Investigate pricing of our competitors";
    FirstHiresModel model(host.binding());
    EXPECT_EQ(model.suggestedId(), "research-desk");
    EXPECT_FALSE(model.suggestedReason().isEmpty());
    model.seed();
    EXPECT_EQ(model.teamSource(), "research-desk");
    EXPECT_EQ(host.writes, 1);
    // The first call set a team source, so the second finds the draft already filled and leaves
    // the team alone.
    model.seed();
    EXPECT_EQ(host.writes, 1);
    EXPECT_EQ(keys(model), expectedKeys(host.draft));
}

} // namespace
} // namespace didid

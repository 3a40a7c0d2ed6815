// What the team step's header and lines read from the step's model: the title line, the
// subtitle, the shared model, the remove tooltip, the drop target's enter/leave order, drops
// and the per-person model, effort, fast and apps writes (the chief's included).

#include "ui/wizard/firsthires/FirstHiresModel.h"

#include <gtest/gtest.h>

namespace didid {
namespace {

// Stands in for the wizard as owner of the draft. Tests may set the draft up directly before the
// model exists; after that they go through the model and read the results here.
struct Host {
    CompanyDraft draft;
    int writes = 0;
    FirstHiresModel::Binding binding() {
        return {[this] { return draft; },
                [this](CompanyDraft d) {
                    draft = std::move(d);
                    ++writes;
                }};
    }
};

// Turns a readable seat key into the id of the first hire holding it, since the model addresses
// people by id. Empty when nobody holds the seat.
QString idOf(const CompanyDraft& d, const char* seat) {
    for (const auto& h : d.hires)
        if (h.seat.key == seat) return QString::fromStdString(h.id);
    return {};
}

// A missing row gives an empty map, so its values read as empty or false.
QVariantMap rowOf(const FirstHiresModel& m, const QString& key) {
    for (int i = 0; i < m.rows()->rowCount(); ++i)
        if (m.rows()->get(i).value("key").toString() == key) return m.rows()->get(i);
    return {};
}

// The lead says "Suggested" only when the draft's source is the preset its own mission suggests.
// Any other source, or none, reads "Your team".
TEST(FirstHiresStepTest, HeaderFollowsTheSourceAndTheSuggestion) {
    struct Case {
        const char* name;
        std::function<void(CompanyDraft&)> setUp;
        const char* lead;
        const char* preset;
        // Counts the chief, hence the number of seats plus 1; a preset without seats gives 1.
        int headcount;
        // A function, because the suggestion's reason depends on the draft and can be worked out
        // only after setUp has run.
        std::function<std::string(const CompanyDraft&)> subtitle;
    };
    // This mission makes the research desk the suggestion. The second and third cases use it as
    // well, so that their chosen preset differs from an existing suggestion.
    const auto research = [](CompanyDraft& d) { d.mission = "Market research for a new espresso machine"; };
    const Case cases[] = {
        {"the suggested preset", [&](CompanyDraft& d) { research(d); firstHires::seed(d); }, "Suggested",
         "Research desk", int(TeamPreset::researchDesk().seats.size()) + 1,
         [](const CompanyDraft& d) { return firstHires::suggestion(d).reason; }},
        {"another preset", [&](CompanyDraft& d) { research(d); firstHires::use(d, TeamPreset::launch()); },
         "Your team", TeamPreset::launch().name.c_str(), int(TeamPreset::launch().seats.size()) + 1,
         [](const CompanyDraft&) { return TeamPreset::launch().summary; }},
        {"a preset without seats names none", [&](CompanyDraft& d) { research(d); firstHires::use(d, TeamPreset::solo()); },
         "Your team", "", 1, [](const CompanyDraft&) { return TeamPreset::solo().summary; }},
        {"no source", [](CompanyDraft&) {}, "Your team", "", 1,
         [](const CompanyDraft&) { return std::string("Add the people you want on day one."); }},
        {"a source naming no preset", [](CompanyDraft& d) { d.teamSource = "gone"; }, "Your team", "", 1,
         [](const CompanyDraft&) { return std::string("Add the people you want on day one."); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.draft.cosName = "Maya Chen";
        // Has to run before the model is built, so that the model reads the finished draft.
        c.setUp(host.draft);
        FirstHiresModel model(host.binding());
        EXPECT_EQ(model.titleLead().toStdString(), c.lead);
        EXPECT_EQ(model.presetName().toStdString(), c.preset);
        EXPECT_EQ(model.headcount(), c.headcount);
        EXPECT_EQ(model.subtitle().toStdString(), c.subtitle(host.draft));
    }
    EXPECT_EQ(FirstHiresModel::countText(1), "1 person");
    EXPECT_EQ(FirstHiresModel::countText(2), "2 people");
}

// The label names a model as long as the whole team shares it; one person on another model is
// enough for "Mixed models", and setting everyone again brings the name back.
TEST(FirstHiresStepTest, SharedModelAndRemoveTip) {
    Host host;
    host.draft.cosName = "Maya Chen";
    firstHires::use(host.draft, TeamPreset::productEngineering());
    FirstHiresModel model(host.binding());
    model.setEveryone("divozo-opus-5-5");
    EXPECT_EQ(model.everyoneLabel(), "Everyone on Opus 5.5");
    model.chooseModel(idOf(host.draft, "qa"), "divozo-haiku-4-5");
    EXPECT_EQ(model.everyoneLabel(), "Mixed models");
    model.setEveryone("divozo-sonnet-5-5");
    EXPECT_EQ(model.everyoneLabel(), "Everyone on Sonnet 5.5");
    // The dot has two spaces on each side here, unlike the single ones in a pill's label.
    EXPECT_EQ(model.everyoneChoices().first().toMap().value("text").toString(),
              QString("Fable 5.1  \u00B7  Most capable"));

    // The tip takes the first word of the name, skipping spaces in front: "  Mei  Tanaka " gives
    // "Mei". A name that is empty or all spaces has no first word and becomes "them".
    struct Tip {
        const char* name;
        const char* tip;
    };
    for (const auto& c : {Tip{"Hannah Brooks", "Don't hire Hannah"}, Tip{"  Mei  Tanaka ", "Don't hire Mei"},
                          Tip{"", "Don't hire them"}, Tip{"   ", "Don't hire them"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstHiresModel::removeTip(c.name).toStdString(), c.tip);
    }
    // The row must carry the same text as the static function gives for that hire's current name.
    EXPECT_EQ(rowOf(model, idOf(host.draft, "pm")).value("removeTip").toString(),
              FirstHiresModel::removeTip(firstHires::find(host.draft, idOf(host.draft, "pm").toStdString())->name));
}

// A leave counts only if it comes from the line that is the target now. After entering "a" and
// then "b", leaving "a" is ignored and "b" stays lit; leaving "b" clears it. Clearing on any leave
// would drop the highlight while the drag is still over a line.
TEST(FirstHiresStepTest, DropTargetKeepsTheLineEnteredLast) {
    Host host;
    FirstHiresModel model(host.binding());
    // The next line's enter may come before the previous line's leave.
    model.enterDrop("a");
    model.enterDrop("b");
    model.leaveDrop("a");
    EXPECT_EQ(model.dropTarget(), "b");
    model.leaveDrop("b");
    EXPECT_EQ(model.dropTarget(), "");
}

// The result says whether the drop is taken, not whether anyone moved. A loop and a text naming
// nobody are both taken and change nothing, whereas a line's own id and an empty drop are turned
// away.
TEST(FirstHiresStepTest, DropsMoveThroughReparent) {
    struct Case {
        const char* name;
        const char* line;    // seat key of the line, or "chief"
        const char* dragged; // seat key, "" or a text naming nobody
        bool accepted;
        const char* manager; // seat key the dragged hire reports to afterwards, "" for the chief
    };
    const Case cases[] = {
        {"onto another person", "pm", "engineer", true, "pm"},
        {"onto the chief", "chief", "engineer", true, ""},
        {"onto its own line", "engineer", "engineer", false, "em"},
        {"a manager onto its own report: loop refused", "engineer", "em", true, ""},
        {"nothing dropped", "pm", "", false, nullptr},
        {"text naming nobody", "pm", "!nobody", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        firstHires::use(host.draft, TeamPreset::productEngineering());
        FirstHiresModel model(host.binding());
        // Resolves the table's shorthand: "chief" is its own key, a leading "!" is cut off and the
        // rest passed on as plain text, and anything else is a seat key looked up in the draft.
        auto key = [&](const char* seat) {
            if (std::string(seat) == "chief") return QString("chief");
            if (seat[0] == '!') return QString(seat + 1);
            return idOf(host.draft, seat);
        };
        auto before = host.draft;
        EXPECT_EQ(model.dropOn(key(c.line), std::string(c.dragged).empty() ? QString() : key(c.dragged)),
                  c.accepted);
        // A null manager means the whole draft must be unchanged, while "" means the hire reports
        // to the chief. Null has to be handled first, because the pointer is dereferenced below.
        if (!c.manager) {
            EXPECT_TRUE(host.draft == before);
            continue;
        }
        auto moved = firstHires::find(host.draft, key(c.dragged).toStdString());
        ASSERT_TRUE(moved);
        // No value stands for reporting to the chief, so it is filled in just for a named manager.
        std::optional<std::string> expected;
        if (*c.manager) expected = idOf(host.draft, c.manager).toStdString();
        EXPECT_EQ(moved->reportsTo, expected);
    }
}

// The key "chief" leads to the draft's own cos fields and any other key to the hire with that id,
// through the same setters.
TEST(FirstHiresStepTest, PersonFieldsWriteTheChiefOrOneHire) {
    Host host;
    host.draft.cosName = "Maya Chen";
    firstHires::use(host.draft, TeamPreset::productEngineering());
    // Switched on beforehand, so that the model choice below has something to clear.
    host.draft.cosFast = true;
    FirstHiresModel model(host.binding());
    const auto pm = idOf(host.draft, "pm");

    // The chief's pill: a model without levels or fast mode clears both.
    EXPECT_TRUE(model.chooseModel("chief", "divozo-haiku-4-5"));
    EXPECT_EQ(host.draft.cosModel, "divozo-haiku-4-5");
    EXPECT_EQ(host.draft.cosEffort, "");
    EXPECT_FALSE(host.draft.cosFast);
    EXPECT_EQ(rowOf(model, "chief").value("modelId").toString(), "divozo-haiku-4-5");
    // The same choice again writes nothing.
    int writes = host.writes;
    // The return value tells whether something was written, so repeating a choice gives false.
    EXPECT_FALSE(model.chooseModel("chief", "divozo-haiku-4-5"));
    EXPECT_EQ(host.writes, writes);

    EXPECT_TRUE(model.chooseEffort(pm, "max"));
    EXPECT_TRUE(model.setFast(pm, true));
    EXPECT_TRUE(model.setApps(pm, {"gmail", "slack"}));
    EXPECT_TRUE(model.setApps("chief", {"notion"}));
    // Fetched after the last write, because each write replaces the draft and with it the hires
    // this points into.
    const auto* hire = firstHires::find(host.draft, pm.toStdString());
    EXPECT_EQ(hire->effort, "max");
    EXPECT_TRUE(hire->fast);
    // Apps are kept as a set, so the order in which they were chosen does not matter.
    EXPECT_EQ(hire->apps, (std::set<std::string>{"gmail", "slack"}));
    EXPECT_EQ(host.draft.cosApps, (std::set<std::string>{"notion"}));
    auto row = rowOf(model, pm);
    EXPECT_EQ(row.value("effort").toString(), "max");
    EXPECT_TRUE(row.value("fast").toBool());
    EXPECT_EQ(row.value("apps").toStringList(), (QStringList{"gmail", "slack"}));
    // Nobody else changed, and an unknown id writes nothing.
    for (const auto& h : host.draft.hires)
        if (h.id != pm.toStdString()) EXPECT_TRUE(h.apps.empty());
    // Takes a new baseline, as the edits since the last one were all written.
    writes = host.writes;
    EXPECT_FALSE(model.chooseEffort("nobody", "low"));
    EXPECT_EQ(host.writes, writes);
}

} // namespace
} // namespace didid

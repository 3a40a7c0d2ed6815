// The settings' text inputs and the settings page's sections, without a window: what a
// field hands over for each way of editing it, and which section a request opens.

#include "ui/UiTestSupport.h"

#include "ui/settings/CommitEdit.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsText.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace didid::test {
namespace {

// One step of editing: the store's value changing, focus coming or going, typing, Return.
struct EditStep {
    enum Kind { value, focusIn, type, submit, focusOut } kind;
    const char* text = "";
};

struct EditCase {
    const char* name;
    bool singleLine;
    const char* stored;
    std::vector<EditStep> steps;
    std::vector<QString> commits;
    const char* finalText;
};

using ES = EditStep;

TEST(SettingsCommitEdit, HandsOverOnlyTextTheCeoChanged) {
    const std::vector<EditCase> cases = {
        {"typed and Return", true, "Kestrel", {{ES::focusIn}, {ES::type, "Osprey "}, {ES::submit}}, {"Osprey"}, "Osprey "},
        {"the same word padded", true, "Kestrel", {{ES::focusIn}, {ES::type, "  Kestrel "}, {ES::submit}, {ES::focusOut}},
         {}, "Kestrel"},
        {"cleared and left", true, "Kestrel", {{ES::focusIn}, {ES::type, ""}, {ES::focusOut}}, {""}, ""},
        // Return stored the value: leaving commits nothing more.
        {"Return then leave, stored", true, "a", {{ES::focusIn}, {ES::type, "b"}, {ES::submit}, {ES::value, "b"}, {ES::focusOut}},
         {"b"}, "b"},
        // Not stored (a failed write): leaving tries again, and the typing stays.
        {"Return then leave, not stored", true, "a", {{ES::focusIn}, {ES::type, "b"}, {ES::submit}, {ES::focusOut}},
         {"b", "b"}, "b"},
        // The store kept a value of its own (500 raised to 1000): leaving keeps it.
        {"Return, the store answers otherwise, leave", true, "64000",
         {{ES::focusIn}, {ES::type, "500"}, {ES::submit}, {ES::value, "1000"}, {ES::focusOut}}, {"500"}, "1000"},
        // Focused, untouched, and the store changes meanwhile: the newer value stays.
        {"merely focused while the value changes", true, "old",
         {{ES::focusIn}, {ES::value, "newer"}, {ES::focusOut}}, {}, "newer"},
        {"typing is kept while the value changes", true, "old",
         {{ES::focusIn}, {ES::type, "mine"}, {ES::value, "newer"}, {ES::focusOut}}, {"mine"}, "mine"},
        {"typed back to what it was", true, "old", {{ES::focusIn}, {ES::type, "x"}, {ES::type, "old"}, {ES::focusOut}}, {},
         "old"},
        {"unfocused follows the value", true, "old", {{ES::value, "newer"}}, {}, "newer"},
        // The editor keeps spaces, and Return is only a line.
        {"editor keeps a trailing space", false, "plan", {{ES::focusIn}, {ES::type, "plan "}, {ES::focusOut}}, {"plan "},
         "plan "},
        {"editor ignores Return", false, "plan", {{ES::focusIn}, {ES::type, "plan\n"}, {ES::submit}}, {}, "plan\n"},
    };
    for (const auto& c : cases) {
        CommitEdit edit;
        edit.setSingleLine(c.singleLine);
        edit.setValue(QString::fromUtf8(c.stored));
        std::vector<QString> commits;
        QObject::connect(&edit, &CommitEdit::committed, [&](const QString& t) { commits.push_back(t); });
        for (const auto& s : c.steps) {
            switch (s.kind) {
            case ES::value: edit.setValue(QString::fromUtf8(s.text)); break;
            case ES::focusIn: edit.focusIn(); break;
            case ES::type: edit.setText(QString::fromUtf8(s.text)); break;
            case ES::submit: edit.submit(); break;
            case ES::focusOut: edit.focusOut(); break;
            }
        }
        EXPECT_EQ(commits, c.commits) << c.name;
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.finalText)) << c.name;
    }
}

TEST(SettingsSections, RawValuesAreExactAndTheListHasItsGroups) {
    for (const char* id : {"general", "agents", "apps", "company", "repositories", "departments", "mobile",
                           "notifications", "advanced"})
        EXPECT_TRUE(settingsSection(id)) << id;
    for (const char* id : {"settings", "Apps", "", "workspace"}) EXPECT_FALSE(settingsSection(id)) << id;
    EXPECT_STREQ(settingsSection("company")->title, "Workspace");

    auto titles = [](const std::vector<SettingsListRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back((r.header ? "# " : "") + r.title.toStdString() + (r.selected ? " *" : ""));
        return out;
    };
    EXPECT_EQ(titles(settingsListRows(std::nullopt, "general")),
              (std::vector<std::string>{"# App", "General *", "Agents", "Apps", "Notifications", "Mobile", "# More",
                                        "Advanced"}));
    // Without a workspace nothing shows the Workspace pane as chosen.
    auto closed = titles(settingsListRows(std::nullopt, "company"));
    EXPECT_EQ(std::count_if(closed.begin(), closed.end(), [](const std::string& t) { return t.ends_with(" *"); }), 0);
    EXPECT_EQ(titles(settingsListRows(std::string("Kestrel"), "departments")),
              (std::vector<std::string>{"# App", "General", "Agents", "Apps", "Notifications", "Mobile", "# Kestrel",
                                        "Workspace", "Repositories", "Departments *", "# More", "Advanced"}));
}

TEST(SettingsSections, TheRequestIsTakenOnceAndUnknownOnesAreCleared) {
    ModelHarness h;
    h.start();
    struct Case {
        const char* before; // the request waiting when the page is made
        const char* after;  // one set while the page shows
        const char* shown;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, "general"},
        {"departments", nullptr, "departments"},
        {nullptr, "apps", "apps"},
        {"mobile", "settings", "mobile"},
        {"Apps", nullptr, "general"},
        {"company", nullptr, "company"},
    };
    for (const auto& c : cases) {
        if (c.before) h->setSettingsRequest(std::string(c.before));
        SettingsPageModel page(&h.model());
        EXPECT_FALSE(h->settingsRequest()) << c.shown;
        if (c.after) h->setSettingsRequest(std::string(c.after));
        EXPECT_FALSE(h->settingsRequest()) << c.shown;
        EXPECT_EQ(page.section().toStdString(), c.shown);
    }
}

} // namespace
} // namespace didid::test

namespace didid::test {
namespace {

TEST(SettingsText, HomeFolderIsWrittenAsTilde) {
    const QString home = QStringLiteral("/home/ada");
    struct Case {
        const char* path;
        const char* shown;
    };
    for (const auto& c : std::vector<Case>{{"/home/ada/.local/share/Didid/didid.sqlite", "~/.local/share/Didid/didid.sqlite"},
                                           {"/home/ada", "~"},
                                           {"/home/adam/notes", "/home/adam/notes"},
                                           {"/var/lib/didid", "/var/lib/didid"}})
        EXPECT_EQ(tildePath(QString::fromUtf8(c.path), home), QString::fromUtf8(c.shown)) << c.path;
}

} // namespace
} // namespace didid::test

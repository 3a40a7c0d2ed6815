// Editors in the main window with all its shortcuts, over the demo workspace: an editor the
// CEO opens has the keys at once, and Escape in an editor or sheet with typed content throws
// a changed draft away only after a warning and a second Escape.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"
#include "ui/platform/ChooserCallers.h"

#include "agent/engine/OfficeEngine.h"
#include "agent/office/OfficeService.h"
#include "core/query/Q.h"
#include "core/query/QInterface.h"
#include "core/query/QOrg.h"
#include "core/vault/VaultCrypto.h"
#include "ui/app/AppModel.h"
#include "ui/model/CompanySnapshot.h"
#include "ui/services/PageServices.h"
#include "ui/services/VaultCenter.h"

#include <QColor>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace didid::test {
namespace {

double editorLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double editorContrast(const QColor& a, const QColor& b) {
    double x = editorLuminance(a), y = editorLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// What an item is drawn on: the first opaque rectangle among it and its parents, or their
// backgrounds (a sheet's is its background, beside its content).
QColor editorGround(QQuickItem* item) {
    auto opaque = [](QObject* o) {
        QColor c = o ? o->property("color").value<QColor>() : QColor();
        return o && o->inherits("QQuickRectangle") && c.isValid() && c.alphaF() == 1 ? c : QColor();
    };
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (QColor c = opaque(at); c.isValid()) return c;
        if (QColor c = opaque(at->property("background").value<QQuickItem*>()); c.isValid()) return c;
    }
    return {};
}

// The text fields in sight that the file declares (the QML context they were made in is the
// file's), editable, by object name.
void collectFields(QQuickItem* item, const QString& file, std::vector<QString>& out) {
    if (!item || !item->isVisible()) return;
    const bool text = item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    if (text && item->isEnabled() && !item->property("readOnly").toBool() && !item->objectName().isEmpty())
        if (QQmlContext* context = qmlContext(item); context && context->baseUrl().path().endsWith(QLatin1Char('/') + file))
            out.push_back(item->objectName());
    for (QQuickItem* child : item->childItems())
        collectFields(child, file, out);
}

class EditorKeysWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return !m().snap().tasks.empty() && !m().snap().employees.empty(); }));
        dismissToasts();
    }
    QQuickWindow* window() { return w().window(); }
    void type(const QString& text) {
        for (QChar c : text) {
            if (c == QLatin1Char(' '))
                QTest::keyClick(window(), Qt::Key_Space);
            else
                QTest::keyClick(window(), c.toLatin1());
        }
    }
    QString text(const QString& name) {
        auto* item = w().find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool shown(const QString& name) { return w().find(name) != nullptr; }
    // The item once it has come to rest (a menu entry or a sheet sliding in).
    QQuickItem* atRest(const QString& name) {
        w().settle();
        return w().find(name);
    }

    // The task page of a task of the demo, its description shown or its placeholder.
    void openTask() {
        const WorkTask task = m().snap().tasks.front();
        inEvent([&] { m().navigation().navigate(Route::task(task.id)); });
        ASSERT_TRUE(waitUntil([&] { return shown("taskDescriptionEdit") || shown("taskDescriptionPlaceholder"); }));
        w().settle();
    }
    void openDescription() {
        ASSERT_NO_FATAL_FAILURE(openTask());
        w().click(shown("taskDescriptionEdit") ? "taskDescriptionEdit" : "taskDescriptionPlaceholder");
        ASSERT_TRUE(waitUntil([&] { return shown("taskDescriptionField"); }));
    }
    void openBrief() {
        inEvent([&] {
            m().navigation().navigate(Route::employee(m().snap().employees.front().id));
            m().navigation().requestEmployeeTab("Profile");
        });
        ASSERT_TRUE(waitUntil([&] { return shown("editBrief"); }));
        w().settle();
        w().click("editBrief");
        ASSERT_TRUE(waitUntil([&] { return shown("briefEditor"); }));
    }
    // The pull-request sheet of a task with a repository, from its Changes tab.
    void openPullRequestSheet(const std::string& taskId) {
        if (!m().snap().task(taskId)->repoId) {
            const std::string company = m().snap().company->id;
            const auto folder = h_->dir().path() / "repo";
            std::filesystem::create_directories(folder);
            h_->call([&](OfficeService& s) {
                Repo repo = s.ensureRepo(company, std::nullopt, folder.string(), std::string("main"), std::nullopt);
                return s.setTaskRepo(Caller::human(), taskId, repo.id, company);
            });
            ASSERT_TRUE(waitUntil([&] { return m().snap().task(taskId)->repoId.has_value(); }));
        }
        inEvent([&] { m().navigation().navigate(Route::task(taskId)); });
        ASSERT_TRUE(waitUntil([&] { return shown("taskTab_changes"); }));
        w().click(atRest("taskTab_changes"));
        ASSERT_TRUE(waitUntil([&] { return shown("taskChangesTab"); }));
        // Its own button needs the GitHub tool; the sheet is the tab's all the same.
        QObject* sheet = w().find("taskChangesTab")->findChild<QObject*>("pullRequestSheet");
        ASSERT_TRUE(sheet);
        QMetaObject::invokeMethod(sheet, "open");
        ASSERT_TRUE(waitUntil([&] { return shown("prBodyField") && shown("prTitleField"); }));
        w().settle();
    }
    void openLoginEditor() {
        if (!vaultOpen_) {
            m().engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
            vaultOpen_ = true;
        }
        inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::vault)); });
        ASSERT_TRUE(waitUntil([&] { return shown("vaultAddFirst") || shown("vaultAddButton"); }));
        w().click(atRest(shown("vaultAddFirst") ? "vaultAddFirst" : "vaultAddButton"));
        ASSERT_TRUE(waitUntil([&] { return shown("vaultEditor") && shown("vaultSiteField"); }));
        w().settle();
    }
    void openQuickAdd() {
        inEvent([&] { m().navigate("board"); });
        ASSERT_TRUE(waitUntil([&] { return shown("addRow"); }));
        w().click(atRest("addRow"));
        ASSERT_TRUE(waitUntil([&] { return shown("quickAddTitle"); }));
    }
    void openNewDepartment() {
        inEvent([&] { m().navigation().navigate(Route::page(Route::Kind::settings)); });
        ASSERT_TRUE(waitUntil([&] { return shown("settingsRow_departments"); }));
        w().click(atRest("settingsRow_departments"));
        ASSERT_TRUE(waitUntil([&] { return shown("newDepartmentButton"); }));
        w().click(atRest("newDepartmentButton"));
        ASSERT_TRUE(waitUntil([&] { return shown("newDepartmentName"); }));
    }
    void openMemoryComposer() {
        inEvent([&] { m().navigate("memory"); });
        ASSERT_TRUE(waitUntil([&] { return shown("memoryAdd"); }));
        w().click(atRest("memoryAdd"));
        ASSERT_TRUE(waitUntil([&] { return shown("memoryComposer"); }));
        atRest("memoryComposer");
    }
    bool vaultOpen_ = false;
    std::vector<QString> fieldsOf(const QString& file) {
        w().settle();
        std::vector<QString> out;
        collectFields(window()->contentItem(), file, out);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    void openRoutineSheet() {
        inEvent([&] { m().navigate("routines"); });
        ASSERT_TRUE(waitUntil([&] { return shown("newRoutineButton"); }));
        w().click(atRest("newRoutineButton"));
        ASSERT_TRUE(waitUntil([&] { return shown("templateCustom"); }));
        w().click(atRest("templateCustom"));
        ASSERT_TRUE(waitUntil([&] { return shown("routineEditor"); }));
    }
};

// The first field has the keys as the editor opens: typing, a space among it, lands there
// without a click into it first, and the editor stays open.
TEST_F(EditorKeysWindowTest, AnOpenedEditorTakesTypingAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<QQuickItem*()> field;
        const char* editor;  // gone were a key to close it
    };
    const Case cases[] = {
        {"add memory",
         [&] {
             inEvent([&] { m().navigate("memory"); });
             ASSERT_TRUE(waitUntil([&] { return shown("memoryAdd"); }));
             w().click(atRest("memoryAdd"));
             ASSERT_TRUE(waitUntil([&] { return shown("memoryComposerWell"); }));
         },
         [&]() -> QQuickItem* {
             auto* well = w().find("memoryComposerWell");
             auto areas = well ? findWithin(well, "memoryTextArea") : std::vector<QQuickItem*>{};
             return areas.empty() ? nullptr : areas.front();
         },
         "memoryComposer"},
        {"routine sheet", [&] { openRoutineSheet(); }, [&] { return w().find("routineNameField"); },
         "routineEditor"},
        {"task description", [&] { openDescription(); }, [&] { return w().find("taskDescriptionField"); },
         "taskDescriptionField"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.open());
        ASSERT_TRUE(c.field());
        const QString before = c.field()->property("text").toString();
        // No wait for the focus: the keys follow the click that opened the editor.
        type("Ship it now");
        EXPECT_TRUE(c.field() && c.field()->hasActiveFocus());
        ASSERT_TRUE(shown(c.editor));
        EXPECT_EQ(c.field()->property("text").toString(), before + "Ship it now");
    }
}

// A sheet's check box reads on the sheet in both looks: its label in the text colour, not
// the style's.
TEST_F(EditorKeysWindowTest, ASheetsCheckBoxLabelReadsOnTheSheet) {
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* box;
        const char* label;
    };
    const std::string taskId = m().snap().tasks.front().id;
    const Case cases[] = {
        {"login editor", [&] { openLoginEditor(); }, "vaultAskEachTime", "Ask me each time"},
        {"routine sheet", [&] { openRoutineSheet(); }, "routineTaskToggle", "Also create a task titled\u2026"},
        {"pull request sheet", [&] { openPullRequestSheet(taskId); }, "prDraft", "Open as draft"},
    };
    for (bool dark : {true, false}) {
        w().setDark(dark);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (dark ? " dark" : " light"));
            ASSERT_NO_FATAL_FAILURE(c.open());
            QQuickItem* box = atRest(c.box);
            ASSERT_TRUE(box);
            auto* label = box->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(label);
            EXPECT_EQ(label->property("text").toString(), QString::fromUtf8(c.label));
            const QColor ink = label->property("color").value<QColor>(), ground = editorGround(box);
            ASSERT_TRUE(ground.isValid());
            EXPECT_GE(editorContrast(ink, ground), 4.5) << ink.name().toStdString() << " on " << ground.name().toStdString();
            QTest::keyClick(window(), Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return !shown(c.box); }));
        }
    }
}

// Escape closes an untouched draft at once. A changed one stays, with its text and a
// warning; typing on takes the warning away, and only Escape right after the warning throws
// the draft away, writing nothing: opened again, the editor shows what it showed before.
TEST_F(EditorKeysWindowTest, EscapeWarnsBeforeAChangedDraftIsThrownAway) {
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* field;
        const char* editor;  // shown while the draft is open
        std::function<std::string()> stored;
    };
    const std::string taskId = m().snap().tasks.front().id;
    const std::string employeeId = m().snap().employees.front().id;
    auto memories = [&] {
        return std::to_string(h_->read([&](Connection& c) {
            return Q::memories(c, m().snap().company->id, std::nullopt, std::nullopt).size();
        }));
    };
    const Case cases[] = {
        {"task description", [&] { openDescription(); }, "taskDescriptionField", "taskDescriptionField",
         [&] { return h_->read([&](Connection& c) { return Q::byId<WorkTask>(c, taskId)->descriptionMD; }); }},
        {"brief", [&] { openBrief(); }, "briefEditor", "briefEditor",
         [&] { return m().snap().employee(employeeId)->personaMD; }},
        {"routine instructions", [&] { openRoutineSheet(); }, "routinePromptField", "routineEditor",
         [&] { return std::to_string(h_->read([&](Connection& c) { return Q::companyRoutines(c, m().snap().company->id).size(); })); }},
        {"pull request description", [&] { openPullRequestSheet(taskId); }, "prBodyField", "prTitleField",
         [&] { return m().snap().task(taskId)->prURL.value_or(""); }},
        {"pull request title", [&] { openPullRequestSheet(taskId); }, "prTitleField", "prTitleField",
         [&] { return m().snap().task(taskId)->prURL.value_or(""); }},
        {"login", [&] { openLoginEditor(); }, "vaultSiteField", "vaultEditor",
         [&] { return std::to_string(h_->read([&](Connection& c) { return Q::vaultItems(c, m().snap().company->id).size(); })); }},
        {"quick add", [&] { openQuickAdd(); }, "quickAddTitle", "quickAddSlot",
         [&] { return std::to_string(h_->read([&](Connection& c) { return Q::companyTasks(c, m().snap().company->id).size(); })); }},
        {"new department", [&] { openNewDepartment(); }, "newDepartmentName", "newDepartmentForm",
         [&] { return std::to_string(m().snap().departments.size()); }},
        {"new memory", [&] { openMemoryComposer(); }, "memoryTextArea", "memoryComposer", memories},
        {"new memory's tags", [&] { openMemoryComposer(); }, "memoryTags", "memoryComposer", memories},
    };
    for (const auto& c : cases) {
        for (bool typed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (typed ? " typed" : " untouched"));
            const std::string before = c.stored();
            ASSERT_NO_FATAL_FAILURE(c.open());
            QQuickItem* field = w().find(c.field);
            ASSERT_TRUE(field);
            w().click(field);
            ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
            const QString opened = text(c.field);
            if (!typed) {
                QTest::keyClick(window(), Qt::Key_Escape);
                EXPECT_TRUE(waitUntil([&] { return !shown(c.editor); }));
                continue;
            }
            type("A paragraph");
            const QString draft = text(c.field);
            QTest::keyClick(window(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return shown("draftEscapeWarning"); }));
            EXPECT_TRUE(shown(c.editor));
            EXPECT_EQ(text(c.field), draft);
            // Typing on: the warning goes, and the next Escape warns again.
            type(" more");
            EXPECT_TRUE(waitUntil([&] { return !shown("draftEscapeWarning"); }));
            QTest::keyClick(window(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return shown("draftEscapeWarning"); }));
            EXPECT_EQ(text(c.field), draft + " more");
            QTest::keyClick(window(), Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return !shown(c.editor) && !shown("draftEscapeWarning"); }));
            ASSERT_TRUE(waitForOfficeCalls());
            EXPECT_EQ(c.stored(), before);
            // Thrown away for good: the next opening starts from what was there.
            ASSERT_NO_FATAL_FAILURE(c.open());
            EXPECT_EQ(text(c.field), opened);
            field = w().find(c.field);
            ASSERT_TRUE(field);
            w().click(field);
            ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
            QTest::keyClick(window(), Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return !shown(c.editor); }));
        }
    }
}

// Every editor that guards its draft (a DraftEscape in its QML file, as the window's module
// holds them) and every text field of it in sight as it opens: what is typed there counts as
// a change, so the first Escape warns and keeps the text, and the second throws it away.
TEST_F(EditorKeysWindowTest, TypingInAnyFieldOfAGuardedEditorIsAChangeEscapeWarnsOf) {
    struct Opener {
        std::function<void()> open;
        const char* editor;  // shown while the draft is open
    };
    const std::string taskId = m().snap().tasks.front().id;
    const std::map<QString, Opener> openers = {
        {"board/QuickAddCard.qml", {[&] { openQuickAdd(); }, "quickAddSlot"}},
        {"employee/ProfileTab.qml", {[&] { openBrief(); }, "briefEditor"}},
        {"memory/MemoryComposer.qml", {[&] { openMemoryComposer(); }, "memoryComposer"}},
        {"routines/RoutineEditor.qml", {[&] { openRoutineSheet(); }, "routineEditor"}},
        {"settings/panes/DepartmentsSettingsPane.qml", {[&] { openNewDepartment(); }, "newDepartmentForm"}},
        {"task/TaskOverviewDescription.qml", {[&] { openDescription(); }, "taskDescriptionField"}},
        {"task/TaskPullRequestSheet.qml", {[&] { openPullRequestSheet(taskId); }, "prTitleField"}},
        {"vault/VaultEditor.qml", {[&] { openLoginEditor(); }, "vaultEditor"}},
    };
    static const QRegularExpression guard(QStringLiteral("\\bDraftEscape\\s*\\{"));
    std::vector<QString> guarded;
    for (const auto& [file, text] : moduleQmlFiles())
        if (text.contains(guard)) guarded.push_back(file);
    ASSERT_GE(guarded.size(), openers.size());
    for (const auto& file : guarded) {
        SCOPED_TRACE(file.toStdString());
        auto opener = openers.find(file);
        ASSERT_NE(opener, openers.end()) << "an editor that guards its draft has no case here";
        ASSERT_NO_FATAL_FAILURE(opener->second.open());
        const auto fields = fieldsOf(file);
        EXPECT_FALSE(fields.empty());
        for (const auto& name : fields) {
            SCOPED_TRACE(name.toStdString());
            if (!shown(opener->second.editor)) ASSERT_NO_FATAL_FAILURE(opener->second.open());
            QQuickItem* field = atRest(name);
            ASSERT_TRUE(field);
            w().click(field);
            ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
            const QString before = text(name);
            // A number field takes digits only.
            const bool numeric = field->property("to").isValid() && field->property("from").isValid();
            type(numeric ? "7" : "Typed words");
            const QString typed = text(name);
            ASSERT_NE(typed, before) << "the field took no typing";
            QTest::keyClick(window(), Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return shown("draftEscapeWarning"); })) << "what was typed is no change";
            EXPECT_TRUE(shown(opener->second.editor));
            EXPECT_EQ(text(name), typed);
            QTest::keyClick(window(), Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return !shown(opener->second.editor) && !shown("draftEscapeWarning"); }));
        }
    }
}

// Add memory's composer is an editor of a draft like the others: typed text survives one
// Escape, with the warning, and only the second throws it away.
TEST_F(EditorKeysWindowTest, AddMemorysTypedTextSurvivesTheFirstEscape) {
    inEvent([&] { m().navigate("memory"); });
    ASSERT_TRUE(waitUntil([&] { return shown("memoryAdd"); }));
    w().click(atRest("memoryAdd"));
    ASSERT_TRUE(waitUntil([&] { return shown("memoryComposerWell"); }));
    auto* well = w().find("memoryComposerWell");
    auto areas = well ? findWithin(well, "memoryTextArea") : std::vector<QQuickItem*>{};
    ASSERT_FALSE(areas.empty());
    QQuickItem* area = areas.front();
    w().click(area);
    ASSERT_TRUE(waitUntil([&] { return area->hasActiveFocus(); }));
    type("Remember the launch");
    const QString typed = area->property("text").toString();
    ASSERT_TRUE(typed.endsWith("Remember the launch"));
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return shown("draftEscapeWarning"); }));
    ASSERT_TRUE(shown("memoryComposer"));
    EXPECT_EQ(area->property("text").toString(), typed);
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shown("memoryComposer") && !shown("draftEscapeWarning"); }));
}

} // namespace
} // namespace didid::test

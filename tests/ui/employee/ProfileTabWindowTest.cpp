// The profile tab on an offscreen window over the application's model, driven by real
// keys and clicks: the name and title edited in place, the brief editor, the switches,
// the department, the conversations, letting go, and what every write leaves of the
// stored row (the status above all).

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/services/PageServices.h"

#include "agent/engine/OfficeEngine.h"
#include "core/query/Q.h"
#include "core/vault/VaultCrypto.h"
#include "ui/app/Navigation.h"
#include "ui/app/Notices.h"
#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/employee/ProfileModel.h"
#include "ui/services/VaultCenter.h"
#include "ui/services/VaultDraft.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

struct ProfileTabWindow : WindowTest {
    ModelHarness h;
    Company company;
    Employee iris;
    Employee nora;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    int settled = 0;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
        for (const auto& e : h->snap().employees) (e.name == "Iris Chen" ? iris : nora) = e;
    }

    void TearDown() override {
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    void open(const Employee& who) {
        engine = std::make_unique<QQmlEngine>();
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 1000; height: 1400; visible: true\n"
                          "  required property string who\n"
                          "  ProfileTab { objectName: \"tab\"; anchors.fill: parent; employeeId: win.who }\n}\n",
                          QUrl(QStringLiteral("qrc:/ProfileTabTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        root.reset(component.createWithInitialProperties({{"who", QString::fromStdString(who.id)}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QObject::connect(&profile(), &ProfileModel::writeSettled, [this] { ++settled; });
        ASSERT_TRUE(waitUntil([&] { return profile().found() && item("heroName"); }));
    }

    ProfileModel& profile() {
        auto* tab = item("tab");
        return *qvariant_cast<ProfileModel*>(tab->property("model"));
    }
    // Repeaters' rows are found by walking the visual tree as well.
    static QQuickItem* below(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (auto* child : from->childItems())
            if (auto* found = below(child, name)) return found;
        return nullptr;
    }
    QQuickItem* item(const char* name) {
        const QString n = QString::fromLatin1(name);
        if (auto* i = root->findChild<QQuickItem*>(n)) return i;
        return below(window ? window->contentItem() : nullptr, n);
    }
    QString text(const char* name) {
        auto* i = item(name);
        return i ? i->property("text").toString() : QString();
    }
    bool shown(const char* name) {
        auto* i = item(name);
        return i && i->isVisible();
    }
    void click(QQuickItem* i) {
        ASSERT_TRUE(i);
        QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void click(const char* name) { click(item(name)); }
    void focus(const char* name) {
        auto* i = item(name);
        ASSERT_TRUE(i);
        i->forceActiveFocus();
        ASSERT_TRUE(waitUntil([&] { return i->hasActiveFocus(); }));
    }
    void type(const std::string& text) {
        for (char c : text) QTest::keyClick(window, c);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(window, key, mods); }
    void selectAllAndType(const char* field, const std::string& text) {
        focus(field);
        press(Qt::Key_A, Qt::ControlModifier);
        type(text);
    }

    Employee stored(const std::string& id) {
        return h.read([&](Connection& c) { return *Q::byId<Employee>(c, id); });
    }
    void setStatus(const std::string& id, const char* status) {
        h.write([&](Connection& c) {
            c.execute("UPDATE employee SET status = ? WHERE id = ?", dbArgs(std::string(status), id));
        });
    }
    // Makes every change of `column` of an employee fail in the database itself. Only a
    // change: the engine's own writes of the whole row (a session's status) go through.
    void refuse(const char* column) {
        const std::string name = column;
        h.write([&](Connection& c) {
            c.execute("CREATE TRIGGER refuse_" + name + " BEFORE UPDATE OF " + name + " ON employee WHEN NEW." + name +
                      " IS NOT OLD." + name + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
        });
    }
    size_t toasts() { return h->notices().toasts().size(); }
    bool settledAt(int n) {
        return waitUntil([&] { return settled >= n; });
    }
    // A frame after the last input (what it queued has run) and every write it began done:
    // a write the input would have made has settled by then.
    bool writesDone() { return waitForFrame(window) && waitForOfficeCalls(); }
};

TEST_F(ProfileTabWindow, EnterSavesTheTrimmedNameAndTitleTogetherAndLeavesTheStatus) {
    open(iris);
    EXPECT_EQ(text("heroName").toStdString(), "Iris Chen");
    EXPECT_EQ(text("heroTitle").toStdString(), "Senior Engineer");
    selectAllAndType("heroTitle", "Staff Engineer");
    // Moving to the other field saves nothing yet.
    focus("heroName");
    press(Qt::Key_End);
    type("  ");
    ASSERT_EQ(settled, 0);
    EXPECT_EQ(stored(iris.id).title, "Senior Engineer");
    // The engine sets a status the tab has not seen yet: the save must leave it.
    setStatus(iris.id, "working");
    press(Qt::Key_Return);
    ASSERT_TRUE(settledAt(1));
    auto row = stored(iris.id);
    EXPECT_EQ(row.name, "Iris Chen");
    EXPECT_EQ(row.title, "Staff Engineer");
    EXPECT_EQ(row.status, EmployeeStatus::working);
    // The field keeps what was typed, blanks included.
    EXPECT_EQ(text("heroName").toStdString(), "Iris Chen  ");
}

TEST_F(ProfileTabWindow, EscapeDiscardsAndWritesNothing) {
    open(iris);
    selectAllAndType("heroName", "Someone Else");
    press(Qt::Key_Escape);
    EXPECT_EQ(text("heroName").toStdString(), "Iris Chen");
    // Leaving the fields then finds nothing to save.
    focus("editBrief");
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(settled, 0);
    EXPECT_EQ(stored(iris.id).name, "Iris Chen");
}

TEST_F(ProfileTabWindow, AFailedRenameKeepsTheTypedTextAndSaysWhy) {
    open(iris);
    refuse("name");
    const size_t before = toasts();
    selectAllAndType("heroName", "Iris Park");
    press(Qt::Key_Return);
    ASSERT_TRUE(settledAt(1));
    ASSERT_TRUE(waitUntil([&] { return toasts() > before; }));
    EXPECT_EQ(h->notices().toasts().back().title, "Couldn't do that");
    EXPECT_EQ(stored(iris.id).name, "Iris Chen");
    EXPECT_EQ(text("heroName").toStdString(), "Iris Park");
    // A blank name is refused without a word.
    selectAllAndType("heroName", "   ");
    press(Qt::Key_Return);
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(text("heroName").toStdString(), "   ");
}

TEST_F(ProfileTabWindow, TheBriefEditorClosesOnlyOnceTheBriefIsStored) {
    open(iris);
    ASSERT_TRUE(waitUntil([&] { return shown("noBrief") || shown("briefText"); }));
    click("editBrief");
    ASSERT_TRUE(waitUntil([&] { return shown("briefEditor"); }));
    // Nothing changed: Save is off until the text differs from the stored brief.
    EXPECT_FALSE(item("saveBrief")->isEnabled());
    const std::string before = stored(iris.id).personaMD;
    focus("briefEditor");
    press(Qt::Key_End, Qt::ControlModifier);
    type("x");
    EXPECT_TRUE(item("saveBrief")->isEnabled());
    press(Qt::Key_Backspace);
    EXPECT_FALSE(item("saveBrief")->isEnabled());

    // Escape over a changed brief warns first; the second one cancels.
    type("Ship small. ");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shown("draftEscapeWarning"); }));
    EXPECT_TRUE(shown("briefEditor"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !shown("briefEditor"); }));
    EXPECT_EQ(stored(iris.id).personaMD, before);

    // A refused save keeps the editor open with the text.
    refuse("personaMD");
    click("editBrief");
    ASSERT_TRUE(waitUntil([&] { return shown("briefEditor"); }));
    focus("briefEditor");
    press(Qt::Key_End, Qt::ControlModifier);
    type("Ship small. ");
    click("saveBrief");
    ASSERT_TRUE(settledAt(1));
    EXPECT_TRUE(shown("briefEditor"));
    EXPECT_EQ(profile().personaText().toStdString(), before + "Ship small. ");
    EXPECT_EQ(stored(iris.id).personaMD, before);

    // Stored as typed, trailing blank included, and then the editor closes.
    h.write([](Connection& c) { c.execute("DROP TRIGGER refuse_personaMD"); });
    setStatus(iris.id, "paused");
    click("saveBrief");
    // The page closes the editor only once the save succeeded: after the close, the row
    // holds the brief. (Counting settled writes instead once read the row too early.)
    ASSERT_TRUE(waitUntil([&] { return !shown("briefEditor"); }));
    EXPECT_EQ(stored(iris.id).personaMD, before + "Ship small. ");
    EXPECT_EQ(stored(iris.id).status, EmployeeStatus::paused);
    EXPECT_TRUE(waitUntil([&] { return shown("briefText"); }));
}

TEST_F(ProfileTabWindow, ASwitchFlippedTwiceQuicklyEndsAsStoredFlippedTwice) {
    open(iris);
    struct Row {
        const char* name;
        std::function<int(const Employee&)> value;
    };
    for (const auto& r : std::vector<Row>{
             {"canHireRowSwitch", [](const Employee& e) { return int(e.canHire); }},
             {"directLineRowSwitch", [](const Employee& e) { return int(e.directLineToCEO); }},
             {"approvalsRowSwitch", [](const Employee& e) { return int(e.approvalRoute); }},
         }) {
        SCOPED_TRACE(r.name);
        const int start = settled;
        const int before = r.value(stored(iris.id));
        // Two clicks before either write lands: both count.
        click(r.name);
        click(r.name);
        ASSERT_TRUE(settledAt(start + 2));
        EXPECT_EQ(r.value(stored(iris.id)), before);
        // One more flips it once, and the switch follows the stored row.
        click(r.name);
        ASSERT_TRUE(settledAt(start + 3));
        EXPECT_NE(r.value(stored(iris.id)), before);
        EXPECT_TRUE(waitUntil([&] { return item(r.name)->property("checked").toBool() == bool(r.value(stored(iris.id))) &&
                                           r.value(*h->snap().employee(iris.id)) != before; }));
    }
}

TEST_F(ProfileTabWindow, AutonomyAndDepartmentWritesLeaveTheStatus) {
    open(iris);
    auto dept = h.call([&](OfficeService& s) {
        return s.createDepartment(company.id, "Platform", "server.rack", 0.3, std::nullopt, "");
    });
    ASSERT_TRUE(waitUntil([&] { return profile().departments().size() == 1; }));
    setStatus(iris.id, "working");
    profile().setDepartment(QString::fromStdString(dept.id));
    ASSERT_TRUE(settledAt(1));
    EXPECT_EQ(stored(iris.id).departmentId, dept.id);
    EXPECT_EQ(stored(iris.id).status, EmployeeStatus::working);
    ASSERT_TRUE(waitUntil([&] { return profile().departmentName() == "Platform"; }));
    // The department it already has calls nothing.
    profile().setDepartment(QString::fromStdString(dept.id));
    ASSERT_TRUE(writesDone());
    EXPECT_EQ(settled, 1);

    setStatus(iris.id, "paused");
    click("autonomy-trusted");
    ASSERT_TRUE(settledAt(2));
    EXPECT_EQ(stored(iris.id).permissionProfile, PermissionProfile::trusted);
    EXPECT_EQ(stored(iris.id).status, EmployeeStatus::paused);
    EXPECT_TRUE(waitUntil([&] { return shown("trustedWarning"); }));

    // Shuffling draws a new picture and keeps the symbol and hue.
    const Avatar was = stored(iris.id).avatar;
    click("shuffleAvatar");
    ASSERT_TRUE(settledAt(3));
    const Avatar now = stored(iris.id).avatar;
    EXPECT_FALSE(now.emoji);
    ASSERT_TRUE(now.glyphSeed);
    EXPECT_EQ(now.glyphSeed->size(), 36u);
    EXPECT_NE(now.glyphSeed, was.glyphSeed);
    EXPECT_EQ(now.hue, was.hue);
    EXPECT_EQ(now.symbol, was.symbol);
    EXPECT_EQ(stored(iris.id).status, EmployeeStatus::paused);
}

TEST_F(ProfileTabWindow, AFailedGrantIsTold) {
    open(iris);
    const size_t before = toasts();
    profile().changeLogins({}, {"no-such-login"});
    ASSERT_TRUE(waitUntil([&] { return toasts() > before; }));
    EXPECT_EQ(h->notices().toasts().back().body, "That login belongs to another workspace.");
}

// A login chip shows what the vault holds for the employee, before and after any click:
// a grant taken away elsewhere and a grant the database refuses both show as not granted.
TEST_F(ProfileTabWindow, LoginChipsFollowTheStoredGrants) {
    h->engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
    VaultDraft draft;
    draft.name = "GitHub";
    draft.sites = "github.com";
    draft.username = "iris";
    draft.password = "pw";
    bool saved = false;
    h->pages().vault().save(draft, [&](std::optional<std::string> error) {
        EXPECT_FALSE(error);
        saved = true;
    });
    ASSERT_TRUE(waitUntil([&] { return saved && h->pages().vault().items().size() == 1; }));
    const std::string login = h->pages().vault().items().front().id;
    open(iris);
    ASSERT_TRUE(waitUntil([&] { return shown("loginChip_GitHub"); }));
    auto granted = [&] { return item("loginChip_GitHub")->property("on").toBool(); };
    EXPECT_FALSE(granted());

    click("loginChip_GitHub");
    ASSERT_TRUE(waitUntil([&] { return h->pages().vault().logins(iris.id).count(login) == 1; }));
    EXPECT_TRUE(waitUntil(granted));

    // Taken away from outside the page: the chip follows.
    h.call([&](OfficeService& s) { s.setVaultItem(login, iris.id, false); });
    ASSERT_TRUE(waitUntil([&] { return h->pages().vault().logins(iris.id).empty(); }));
    EXPECT_TRUE(waitUntil([&] { return !granted(); }));

    // A grant the database refuses is told and leaves the chip off.
    h.write([](Connection& c) {
        c.execute("CREATE TRIGGER refuse_grant BEFORE INSERT ON vault_grant "
                  "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    });
    const size_t before = toasts();
    click("loginChip_GitHub");
    ASSERT_TRUE(waitUntil([&] { return toasts() > before; }));
    EXPECT_FALSE(granted());
    EXPECT_TRUE(h->pages().vault().logins(iris.id).empty());
}

TEST_F(ProfileTabWindow, FiguresConversationsAndLettingGo) {
    // A closed side chat and the office conversation, and one finished task.
    auto chat = h.call([&](OfficeService& s) { return s.createChatSession(iris.id, std::nullopt, std::nullopt); });
    h.call([&](OfficeService& s) { s.archiveSession(chat.id); });
    open(iris);
    EXPECT_EQ(text("figureLastActive").toStdString(), "never");
    ASSERT_TRUE(waitUntil([&] { return profile().sessions().size() == 1; }));
    const std::string rowName = "conversation-" + chat.id;
    ASSERT_TRUE(waitUntil([&] { return item(rowName.c_str()) != nullptr; }));
    click(rowName.c_str());
    // Reopened and selected in the chat.
    ASSERT_TRUE(waitUntil([&] {
        auto it = h->chatTab().find(iris.id);
        return it != h->chatTab().end() && it->second == chat.id;
    }));
    EXPECT_TRUE(waitUntil([&] {
        auto s = h.read([&](Connection& c) { return Q::agentSession(c, chat.id); });
        return s && s->state == SessionState::active;
    }));

    // The chief of staff has no fire row; anyone else has one, behind a confirmation.
    EXPECT_TRUE(shown("fireButton"));
    EXPECT_EQ(text("fireButton").toStdString(), "Let Iris go\u2026");
    click("fireButton");
    auto* dialog = root->findChild<QObject*>(QStringLiteral("fireDialog"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString().toStdString(), "Let Iris Chen go?");
    // A name is drawn as it is, never as markup.
    auto* header = qvariant_cast<QQuickItem*>(dialog->property("header"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(header->property("text").toString(), dialog->property("title").toString());
    auto* confirm = root->findChild<QQuickItem*>(QStringLiteral("fireConfirm"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->property("text").toString().toStdString(), "Fire Iris");
    click(confirm);
    EXPECT_TRUE(waitUntil([&] { return stored(iris.id).firedAt.has_value(); }));

    if (engine) endScene(*engine, [&] { root.reset(); });
    engine.reset();
    open(nora);
    EXPECT_FALSE(shown("fireButton"));
}

TEST_F(ProfileTabWindow, DrawsTheHeroAndCardsInLightAndDark) {
    const QString qml = QStringLiteral("ProfileTab { employeeId: \"%1\" }").arg(QString::fromStdString(iris.id));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        QImage image = renderSnippet(h.model(), qml, 1000, 1300, dark, dark ? "profile-dark.png" : "profile-light.png");
        ASSERT_FALSE(image.isNull());
        const double scale = image.width() / 1000.0;
        // The banner carries the employee's colours and grain; the cards below it their text.
        EXPECT_GT(distinctColours(image, QRectF(100, 30, 800, 60), scale), 3);
        EXPECT_GT(distinctColours(image, QRectF(50, 300, 900, 200), scale), 3);
    }
}

} // namespace
} // namespace didid::test

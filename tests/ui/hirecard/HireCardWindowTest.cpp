// The hire card alone in an offscreen window, driven by clicks and keys: on the hire draft
// the CEO edits the name, title, pitch, autonomy and department (one made on the spot);
// on an inbox hire request the same card only shows, and its role brief reads as Markdown.

#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"

#include "ui/app/PageContext.h"
#include "ui/design/TokensQml.h"
#include "ui/hirecard/HireCardModel.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace didid::test {
namespace {

// Shows a HireCard in a QML window, drives it with mouse and key events, and checks both the hire
// draft and the items on screen. A test calls open() before it uses any item, and begins the hire
// flow before that, since draft() needs a state. Items are looked up by object name on each use
// and only count while visible, so one lookup serves both to reach a control and to check that it
// is gone. Changes that go through a menu or the office are awaited; typed text is read from the
// draft at once.
struct HireCardWindow : didid::test::WindowTest {
    ModelHarness h;
    Company company;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        // With motion off, checks don't have to allow for animations still running.
        MotionSingleton::instance().setEnabled(false);
        h.start();
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));
    }
    void TearDown() override {
        // There is no engine if the test stopped before open(). Otherwise the scene's root is
        // released first and the engine after it, because the QML objects still depend on their
        // engine.
        if (engine) endScene(*engine, [&] { root.reset(); });
        engine.reset();
    }

    // The card in a window: on the draft when `fixed` is undefined.
    void open(bool editable, const QVariant& fixed = QVariant()) {
        engine = std::make_unique<QQmlEngine>();
        // Done before the component is created, so that the card finds the model as soon as its
        // bindings run.
        page_context::install(*engine, &h.model());
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Didid\n"
                          "Window { id: win; width: 640; height: 1100; visible: true\n"
                          "  required property bool editable\n"
                          "  required property var fixed\n"
                          "  HireCard { objectName: \"card\"; x: 40; y: 20; width: 560; editable: win.editable; fixedState: win.fixed }\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/HireCardTest.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Both properties are declared required, so they have to be given at creation; set
        // afterwards, they would be too late and create() would fail.
        root.reset(component.createWithInitialProperties({{"editable", editable}, {"fixed", fixed}}));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_TRUE(window);
        // Key events and active focus need an active window, and the typing helpers depend on
        // both.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Reaches the model through the QML item's `card` property. Neither the item nor the cast is
    // checked, so call it only after open() has succeeded.
    HireCardModel& card() { return *qvariant_cast<HireCardModel*>(item("card")->property("card")); }
    const HireState& draft() { return *h->hireFlow().state(); }
    // Searches depth first and returns the first visible item of that name. A hidden one is passed
    // over, so null means either absent or not showing.
    static QQuickItem* below(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name && from->isVisible()) return from;
        for (auto* child : from->childItems())
            if (auto* found = below(child, name)) return found;
        return nullptr;
    }
    // Before open() there is no window, and the lookup gives null instead of crashing.
    QQuickItem* item(const QString& name) { return below(window ? window->contentItem() : nullptr, name); }
    QQuickItem* item(const char* name) { return item(QString::fromUtf8(name)); }
    bool shown(const char* name) { return item(name) != nullptr; }
    void click(QQuickItem* i) { didid::test::click(window, i); }
    void click(const char* name) { click(item(name)); }
    // Sends one key click per character, converted to Latin-1, so the text has to stay within that
    // set.
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    // Replaces a field's text by typing, as the CEO would.
    void retype(const char* name, const QString& text) {
        click(name);
        // Keys go to whichever item has focus, so typing waits until the field has it. Select all
        // and Backspace then clear the old text.
        ASSERT_TRUE(waitUntil([&] { return item(name) && item(name)->hasActiveFocus(); })) << name;
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        type(text);
    }
    // Opens a menu and picks the entry.
    void choose(const char* menu, const char* entry) {
        click(menu);
        ASSERT_TRUE(waitUntil([&] { return shown(entry); })) << entry;
        click(entry);
        // Waits for the menu to close as well, so the next click doesn't land on an entry that is
        // still showing.
        ASSERT_TRUE(waitUntil([&] { return !shown(entry); })) << entry;
    }
};

TEST_F(HireCardWindow, TheCeoEditsTheDraftOnTheCard) {
    h->hireFlow().begin(std::string("software-engineer"));
    h->hireFlow().go(HireState::Step::candidate);
    // No fixed state is passed, so the card works on the draft begun above.
    open(true);
    ASSERT_TRUE(shown("hireCardNameField"));
    EXPECT_FALSE(shown("hireCardName"));

    retype("hireCardNameField", "Maya Lind");
    // The key clicks are handled before they return, and the card writes as the text changes, so
    // there is nothing to wait for.
    EXPECT_EQ(draft().name, "Maya Lind");
    retype("hireCardTitleField", "Release Engineer");
    EXPECT_EQ(draft().title, "Release Engineer");
    retype("hireCardPitchField", "Keeps every build green");
    // Return is not a line break in the one-line pitch.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(draft().pitch, "Keeps every build green");
    EXPECT_EQ(item("hireCardBriefHint")->property("text").toString(), "What Maya read as their brief");

    click("autonomy-trusted");
    EXPECT_EQ(draft().profile, PermissionProfile::trusted);
    click("autonomy-intern");
    EXPECT_EQ(draft().profile, PermissionProfile::intern);

    // Reports to: the chief of staff by default; "You (CEO)" clears it.
    EXPECT_EQ(item("hireCardManagerMenu")->property("text").toString(), "Nora");
    choose("hireCardManagerMenu", "hireCardManager_ceo");
    EXPECT_EQ(draft().reportsToId, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return item("hireCardManagerMenu")->property("text").toString() == "You"; }));
    EXPECT_TRUE(shown("hireCardCeoMark"));
    choose("hireCardManagerMenu", "hireCardManager_Iris Chen");
    // Iris Chen is the last of the two employees in the snapshot, which is where the expected id
    // comes from.
    EXPECT_EQ(draft().reportsToId, h->snap().employees.back().id);

    // A department made on the spot, with Return.
    EXPECT_EQ(item("hireCardDepartmentMenu")->property("text").toString(), "No department");
    choose("hireCardDepartmentMenu", "hireCardDepartment_new");
    // The field takes focus by itself once the menu entry is picked. Typing sooner would send the
    // first letters elsewhere.
    ASSERT_TRUE(waitUntil([&] {
        return item("hireCardNewDepartmentField") && item("hireCardNewDepartmentField")->hasActiveFocus();
    }));
    type("  Design ");
    QTest::keyClick(window, Qt::Key_Return);
    // The office stores the department first, and the menu shows it afterwards under its trimmed
    // name, "Design".
    ASSERT_TRUE(waitUntil([&] { return item("hireCardDepartmentMenu")->property("text").toString() == "Design"; }));
    EXPECT_FALSE(shown("hireCardNewDepartment"));
    EXPECT_TRUE(draft().departmentId.has_value());
    EXPECT_TRUE(shown("hireCardDepartmentDot"));
    choose("hireCardDepartmentMenu", "hireCardDepartment_none");
    EXPECT_EQ(draft().departmentId, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !shown("hireCardDepartmentDot"); }));

    // A new look each click.
    const auto seed = draft().avatar.glyphSeed;
    click("hireCardAvatar");
    EXPECT_NE(draft().avatar.glyphSeed, seed);
}

TEST_F(HireCardWindow, AHireRequestShowsReadOnlyAndItsBriefAsMarkdown) {
    h->hireFlow().begin(std::string("software-engineer"));
    // The flow is begun to get a filled-in state to copy. The draft itself stays as it was and
    // later shows that the clicks wrote nothing.
    HireState fixed = draft();
    fixed.name = "Quinn <b>Avery</b>";
    fixed.pitch = "";
    fixed.isManager = true;
    fixed.persona = "# Role\n\nShip **tests**.";
    fixed.responsibilities = {"Test plans", "Release checks"};
    fixed.profile = PermissionProfile::staff;
    // The fixed state goes in as a QVariant, the form in which the card's fixedState property
    // takes it.
    open(false, QVariant::fromValue(fixed));

    EXPECT_FALSE(shown("hireCardNameField"));
    // Written as plain text, tags and all.
    EXPECT_EQ(item("hireCardName")->property("text").toString(), "Quinn <b>Avery</b>");
    EXPECT_EQ(item("hireCardName")->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_FALSE(shown("hireCardPitch"));
    EXPECT_FALSE(shown("hireCardPitchField"));
    EXPECT_TRUE(shown("hireCardOwns"));
    EXPECT_TRUE(shown("hireCardLeadsBadge"));
    EXPECT_FALSE(shown("hireCardLogins"));

    const HireState before = draft();
    // These three controls change the draft on an editable card.
    click("autonomy-trusted");
    click("hireCardAvatar");
    click("hireCardManagerMenu");
    // Lets pending office work finish and a frame be drawn, so a late write or an opening menu
    // would be there for the checks below to catch.
    ASSERT_TRUE(h.drain());
        ASSERT_TRUE(waitForFrame(window));
    EXPECT_FALSE(shown("hireCardManager_ceo"));
    EXPECT_EQ(draft(), before);
    // Still the fixed state's own profile, in spite of the click on "trusted".
    EXPECT_EQ(card().profile(), "staff");

    EXPECT_FALSE(shown("hireCardBrief"));
    click("hireCardBriefToggle");
    ASSERT_TRUE(waitUntil([&] { return shown("hireCardPersonaText"); }));
    // The read-only brief is a text item, not the field for editing it, and the short hint gives
    // way while the brief is open.
    EXPECT_FALSE(shown("hireCardPersonaField"));
    EXPECT_FALSE(shown("hireCardBriefHint"));
    // The text property keeps the Markdown source as written, so it can be compared with the
    // persona directly.
    EXPECT_EQ(item("hireCardPersonaText")->property("text").toString(), "# Role\n\nShip **tests**.");
    click("hireCardBriefToggle");
    // The second click folds the brief away and brings the hint back. Both are checked in one
    // wait, since they have to change places.
    EXPECT_TRUE(waitUntil([&] { return shown("hireCardBriefHint") && !shown("hireCardBrief"); }));
}

} // namespace
} // namespace didid::test

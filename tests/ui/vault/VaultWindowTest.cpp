// The vault page in the main window, reached through navigation, over the application's
// model (a real engine without agents, a fixed vault key), driven by real clicks and keys: a
// login added with a made-up password and a key whose live code shows, its password copied
// with the owner's password refused and then given, and the login edited again inside the
// unlocked window.

#include "ui/FakeDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/services/PageServices.h"

#include "agent/engine/OfficeEngine.h"
#include "ui/app/Navigation.h"
#include "core/query/QOrg.h"
#include "core/vault/VaultCrypto.h"
#include "ui/design/TokensQml.h"
#include "ui/services/OwnerCheck.h"
#include "ui/services/VaultCenter.h"
#include "ui/services/VaultDraft.h"
#include "ui/vault/VaultEditor.h"
#include "ui/vault/VaultPage.h"
#include "ui/views/AppLogoStore.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <memory>

namespace didid::test {
namespace {

class WindowOwner final : public OwnerCheck {
public:
    Answer check(const std::string& password) override {
        ++asked;
        return password == "hunter2" ? Answer::confirmed : Answer::refused;
    }
    std::atomic<int> asked{0};
};

// A keyring that cannot answer: the vault is locked.
class OutOfReachStore final : public SecretStore {
public:
    SecretLookup lookup(std::string_view) override { return SecretLookup::failed("no keyring here"); }
    bool write(std::string_view, std::string_view, bool) override { return false; }
    bool remove(std::string_view) override { return false; }
};

struct VaultWindow : didid::test::WindowTest {
    FakeDesktop desktop;
    ModelHarness h{[] {
        ModelHarness::Options o;
        o.env.skipOnboarding = "1";
        return o;
    }()};
    Company company;
    std::shared_ptr<WindowOwner> owner = std::make_shared<WindowOwner>();
    std::unique_ptr<MainWindow> win;
    QQuickWindow* window = nullptr;

    void SetUp() override {
        MotionSingleton::instance().setEnabled(false);
        h.start();
        h->engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
        h->pages().vault().setOwnerCheck(owner);
        company = h.call([](OfficeService& s) { return makeKestrel(s); });
        h->enterWorkspace(company.id);
        ASSERT_TRUE(waitUntil([&] { return h->snap().employees.size() == 2; }));

        win = std::make_unique<MainWindow>(h.model());
        ASSERT_TRUE(win->window());
        window = win->window();
        inEvent([&] { h->navigation().navigate(Route::page(Route::Kind::vault)); });
        ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    }

    void TearDown() override { win.reset(); }

    VaultPageModel* page() {
        auto* view = item(QStringLiteral("vaultView"));
        return view ? qobject_cast<VaultPageModel*>(view->property("model").value<QObject*>()) : nullptr;
    }
    static void collect(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : from->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    QQuickItem* item(const QString& name) {
        std::vector<QQuickItem*> found;
        collect(window->contentItem(), name, found);
        for (auto* f : found)
            if (f->isVisible()) return f;
        return nullptr;
    }
    QQuickItem* shown(const char* name) {
        QQuickItem* found = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (found = item(QString::fromLatin1(name))) && found->width() > 0; }))
            << name;
        return found;
    }
    void click(QQuickItem* target) { didid::test::click(window, target); }
    void clickField(const char* name) {
        auto* field = shown(name);
        click(field);
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << name;
    }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    void press(Qt::Key key) { QTest::keyClick(window, key); }
    QString text(const char* name) { return shown(name)->property("text").toString(); }
    void copyPasswordFromMenu() {
        click(shown("vaultRowMenuButton"));
        click(shown("vaultCopyPasswordItem"));
        ASSERT_TRUE(waitUntil([&] { return h->pages().vault().asking(); }));
    }
};

TEST_F(VaultWindow, AddWithALiveCodeCopyRefusedThenGivenAndEditInsideTheWindow) {
    // Empty vault: the first login from the empty state, Website focused.
    click(shown("vaultAddFirst"));
    ASSERT_TRUE(waitUntil([&] { return item("vaultSiteField") && item("vaultSiteField")->hasActiveFocus(); }));
    EXPECT_EQ(text("vaultEditorSave"), QStringLiteral("Add login"));
    type("github.com, www.github.com");
    clickField("vaultUsernameField");
    type("me");
    click(shown("vaultGeneratePassword"));
    auto password = page()->editor()->password();
    EXPECT_EQ(password.size(), 23);
    EXPECT_EQ(text("vaultPasswordInput"), password);

    // A key that does not parse blocks the save; a good one shows its code.
    clickField("vaultTotpField");
    type("not base32!");
    EXPECT_FALSE(shown("vaultEditorSave")->isEnabled());
    EXPECT_TRUE(text("vaultTotpHelp").startsWith("That isn't a valid setup key."));
    EXPECT_FALSE(item("vaultLiveCode"));
    shown("vaultTotpField")->setProperty("text", QString());
    type("JBSWY3DPEHPK3PXP");
    ASSERT_TRUE(waitUntil([&] { return item("vaultLiveCodeText") != nullptr; }));
    EXPECT_TRUE(QRegularExpression("^\\d{3} \\d{3}$").match(text("vaultLiveCodeText")).hasMatch())
        << text("vaultLiveCodeText").toStdString();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page()->editor()->isOpen() && page()->rows().size() == 1; }));
    EXPECT_EQ(page()->rows().front().name, QStringLiteral("Github"));
    EXPECT_TRUE(page()->rows().front().hasCode);
    ASSERT_TRUE(waitUntil([&] { return item("vaultRowDetail") != nullptr; }));
    EXPECT_EQ(text("vaultRowDetail"), QStringLiteral("me · github.com"));
    EXPECT_EQ(page()->subtitle(), QStringLiteral("1 login · encrypted on this computer"));

    // Copy password: a wrong password and then Cancel leave the clipboard alone.
    desktop.copyText("mine");
    copyPasswordFromMenu();
    clickField("vaultPasswordField");
    type("guess");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return item("vaultPasswordError") != nullptr; }));
    click(shown("vaultPasswordCancel"));
    ASSERT_TRUE(waitUntil([&] { return !h->pages().vault().asking(); }));
    EXPECT_EQ(desktop.clipboard, QStringLiteral("mine"));

    // Given: the password is on the clipboard, marked secret.
    copyPasswordFromMenu();
    clickField("vaultPasswordField");
    type("hunter2");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return desktop.clipboard == password; }));
    EXPECT_TRUE(desktop.secret);
    EXPECT_EQ(owner->asked.load(), 2);

    // Inside the window a click opens the editor without asking; the edit is saved.
    click(shown("vaultRow_Github"));
    ASSERT_TRUE(waitUntil([&] { return page()->editor()->isOpen(); }));
    EXPECT_FALSE(h->pages().vault().asking());
    EXPECT_EQ(text("vaultEditorSave"), QStringLiteral("Save"));
    ASSERT_TRUE(waitUntil([&] { return item("vaultLiveCodeText") != nullptr; }));
    clickField("vaultUsernameField");
    type("2");
    click(shown("vaultEditorSave"));
    ASSERT_TRUE(waitUntil([&] { return !page()->editor()->isOpen(); }));
    ASSERT_TRUE(waitUntil([&] { return page()->rows().size() == 1 && page()->rows().front().username == "me2"; }));
    EXPECT_EQ(h.read([&](Connection& c) { return Q::vaultItems(c, company.id).size(); }), 1u);
    EXPECT_EQ(owner->asked.load(), 2);

    // Escape closes a new draft without storing it, a typed one after a warning; Delete…
    // asks first, then deletes.
    click(shown("vaultAddButton"));
    ASSERT_TRUE(waitUntil([&] { return item("vaultSiteField") && item("vaultSiteField")->hasActiveFocus(); }));
    type("linear.app");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return item("draftEscapeWarning") != nullptr; }));
    EXPECT_TRUE(page()->editor()->isOpen());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page()->editor()->isOpen(); }));
    click(shown("vaultRowMenuButton"));
    click(shown("vaultDeleteItem"));
    click(shown("vaultDeleteConfirmButton"));
    ASSERT_TRUE(waitUntil([&] { return page()->rows().empty() && shown("vaultAddFirst"); }));
    EXPECT_EQ(h.read([&](Connection& c) { return Q::vaultItems(c, company.id).size(); }), 0u);
}

// A save the vault refuses keeps the editor with everything typed and says why; once the
// vault opens, the same save stores one login.
// With motion the editor fades in and grows from 0.96 about its centre over the dimmed
// page, and on closing fades and shrinks away with it, showing what was typed until it has
// gone.
TEST_F(VaultWindow, TheEditorFadesAndScalesInAndOut) {
    MotionSingleton::instance().setEnabled(true);
    auto* overlay = [&]() -> QQuickItem* {
        std::vector<QQuickItem*> found;
        collect(window->contentItem(), QStringLiteral("vaultEditorOverlay"), found);
        return found.empty() ? nullptr : found.front();
    }();
    ASSERT_TRUE(overlay);
    auto* host = overlay->findChild<QQuickItem*>(QStringLiteral("vaultEditorHost"));
    ASSERT_TRUE(host);
    std::vector<qreal> opacities, scales;
    QObject::connect(host, &QQuickItem::opacityChanged, host, [&] { opacities.push_back(host->opacity()); });
    QObject::connect(host, &QQuickItem::scaleChanged, host, [&] { scales.push_back(host->scale()); });
    auto between = [](const std::vector<qreal>& values, qreal low, qreal high) {
        return std::any_of(values.begin(), values.end(), [&](qreal v) { return v > low && v < high; });
    };

    click(shown("vaultAddFirst"));
    ASSERT_TRUE(waitUntil([&] { return host->opacity() == 1 && host->scale() == 1 && overlay->opacity() == 1; }));
    EXPECT_TRUE(between(opacities, 0, 1));
    EXPECT_TRUE(between(scales, 0.96, 1));
    EXPECT_GE(*std::min_element(scales.begin(), scales.end()), 0.96);
    clickField("vaultNameField");
    type("Deploy key");

    // Closing: the editor stays, with its words, while it and the dimmed page fade.
    opacities.clear();
    scales.clear();
    std::vector<QString> namesWhileLeaving;
    QObject::connect(overlay, &QQuickItem::opacityChanged, overlay, [&] {
        if (overlay->opacity() <= 0 || overlay->opacity() >= 1) return;
        auto* field = item(QStringLiteral("vaultNameField"));
        namesWhileLeaving.push_back(field ? field->property("text").toString() : QString());
    });
    // What was typed asks first: the second Escape throws it away and closes.
    press(Qt::Key_Escape);
    ASSERT_TRUE(page()->editor()->isOpen());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !page()->editor()->isOpen() && !overlay->isVisible(); }));
    EXPECT_TRUE(between(opacities, 0, 1));
    EXPECT_TRUE(between(scales, 0.96, 1));
    ASSERT_FALSE(namesWhileLeaving.empty());
    for (const auto& name : namesWhileLeaving) EXPECT_EQ(name, QStringLiteral("Deploy key"));
    EXPECT_TRUE(waitUntil([&] { return !item(QStringLiteral("vaultEditor")); }));
}

TEST_F(VaultWindow, ARefusedSaveKeepsTheDraftAndItsRetryStoresOneLogin) {
    OutOfReachStore store;
    h->engine()->setVault(std::make_shared<VaultCrypto>(store));
    click(shown("vaultAddFirst"));
    ASSERT_TRUE(waitUntil([&] { return item("vaultSiteField") && item("vaultSiteField")->hasActiveFocus(); }));
    type("linear.app");
    clickField("vaultUsernameField");
    type("me");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return item("vaultEditorError") != nullptr; }));
    EXPECT_EQ(text("vaultEditorError"), QStringLiteral("The vault key isn't available in the keyring."));
    EXPECT_TRUE(page()->editor()->isOpen());
    EXPECT_EQ(text("vaultSiteField"), QStringLiteral("linear.app"));
    EXPECT_EQ(text("vaultUsernameField"), QStringLiteral("me"));

    h->engine()->setVault(std::make_shared<VaultCrypto>(VaultCrypto::Key{}));
    click(shown("vaultEditorSave"));
    ASSERT_TRUE(waitUntil([&] { return !page()->editor()->isOpen() && page()->rows().size() == 1; }));
    EXPECT_EQ(h.read([&](Connection& c) { return Q::vaultItems(c, company.id).size(); }), 1u);
}

// The delete question names the login as the editor holds it now: a rename typed after
// the editor opened shows, and so does a name emptied (the spot stays empty).
TEST_F(VaultWindow, TheDeleteQuestionNamesTheLoginAsTypedNow) {
    VaultDraft draft;
    draft.name = "GitHub";
    draft.sites = "github.com";
    draft.username = "me";
    draft.password = "pw";
    bool saved = false;
    h->pages().vault().save(draft, [&](std::optional<std::string> error) {
        EXPECT_FALSE(error);
        saved = true;
    });
    ASSERT_TRUE(waitUntil([&] { return saved && page()->rows().size() == 1; }));
    bool unlocked = false;
    h->pages().vault().unlock("test", [&](bool ok) { unlocked = ok; });
    h->pages().vault().answerOwner(QStringLiteral("hunter2"));
    ASSERT_TRUE(waitUntil([&] { return unlocked; }));

    click(shown("vaultRow_GitHub"));
    ASSERT_TRUE(waitUntil([&] { return page()->editor()->isOpen(); }));
    for (const auto& [typed, title] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Octo"), QStringLiteral("Delete the Octo login?")},
             {QString(), QStringLiteral("Delete the  login?")}}) {
        clickField("vaultNameField");
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        if (typed.isEmpty())
            press(Qt::Key_Backspace);
        else
            type(typed);
        ASSERT_EQ(page()->editor()->name(), typed);
        click(shown("vaultEditorDelete"));
        EXPECT_EQ(text("vaultEditorDeleteTitle"), title);
        // A click beside the question puts it away.
        auto* veil = shown("vaultEditorDeleteConfirm");
        didid::test::click(window, veil->mapToScene(QPointF(12, 12)));
        ASSERT_TRUE(waitUntil([&] { return item("vaultEditorDeleteTitle") == nullptr; }));
    }
    // Delete removes the stored login, whatever was typed.
    click(shown("vaultEditorDelete"));
    click(shown("vaultEditorDeleteConfirmButton"));
    ASSERT_TRUE(waitUntil([&] { return page()->rows().empty(); }));
    EXPECT_EQ(h.read([&](Connection& c) { return Q::vaultItems(c, company.id).size(); }), 0u);
}

// Names, usernames and sites come from whoever typed them (an agent may have named a
// login too): every text showing them is plain, so markup shows as typed.
TEST_F(VaultWindow, LoginTextsAreShownAsTyped) {
    auto saved = h.call([&](OfficeService& s) {
        auto item = VaultItem::make("v1", company.id, "<b>Bold</b> <img src=x>", {"bold.example"}, {}, false, false);
        return s.saveVaultItem(item, VaultSecret{"<i>me</i>", "pw", std::nullopt, ""}, *h->engine()->vault());
    });
    ASSERT_TRUE(waitUntil([&] { return page()->rows().size() == 1 && !page()->rows().front().username.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return item("vaultRowDetail") != nullptr; }));
    std::vector<QQuickItem*> texts;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
        for (auto* child : from->childItems()) {
            if (child->isVisible() && child->metaObject()->className() == QByteArray("QQuickText") &&
                child->property("text").toString().contains('<'))
                texts.push_back(child);
            walk(child);
        }
    };
    walk(window->contentItem());
    ASSERT_GE(texts.size(), 2u);
    for (auto* t : texts)
        EXPECT_EQ(t->property("textFormat").toInt(), 0) << t->property("text").toString().toStdString();
    EXPECT_EQ(text("vaultRowName"), QString::fromStdString(saved.name));
}

// A name far longer than a row, stored before names were checked (older data), is cut
// before the row's people and menu, never drawn over them.
TEST_F(VaultWindow, ALongLoginNameIsCutBeforeTheRowsMenu) {
    auto saved = h.call([&](OfficeService& s) {
        auto item = VaultItem::make("v1", company.id, "Short", {"long.example"}, {}, false, false);
        return s.saveVaultItem(item, VaultSecret{"me", "pw", std::nullopt, ""}, *h->engine()->vault());
    });
    saved.name = std::string(20'000, 'W');
    h.write([&](Connection& c) { c.update(saved); });
    ASSERT_TRUE(waitUntil([&] {
        auto* name = item("vaultRowName");
        return name && name->property("text").toString().size() == 20'000;
    }));
    auto* name = shown("vaultRowName");
    auto* menu = shown("vaultRowMenuButton");
    ASSERT_TRUE(name && menu);
    EXPECT_LT(name->mapToScene({name->width(), 0}).x(), menu->mapToScene({0, 0}).x());
}

// Site icons come through the logo cache: the touch icon, else the favicon once the touch
// icon failed, else the letter. Sites on loopback ports nobody listens on fail at once.
struct VaultWindowWithIcons : VaultWindow {
    TempDir logos;
    std::unique_ptr<AppLogoStore> store;
    void SetUp() override {
        store = std::make_unique<AppLogoStore>(QString::fromStdString(logos.path().string()));
        AppLogoStore::setShared(store.get());
        VaultWindow::SetUp();
    }
    void TearDown() override {
        VaultWindow::TearDown();
        store->waitIdle();
        AppLogoStore::setShared(nullptr);
    }
    void keep(const QString& url) {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QFile file(store->folder() + "/" + AppLogoStore::fileName(url));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(image.save(&file, "PNG"));
    }
};

TEST_F(VaultWindowWithIcons, ASiteShowsItsTouchIconThenItsFaviconThenItsLetter) {
    keep("https://127.0.0.2:1/apple-touch-icon.png");
    keep("https://127.0.0.1:1/favicon.ico");
    const char* sites[] = {"127.0.0.1:1", "127.0.0.2:1", "127.0.0.3:1"};
    h.call([&](OfficeService& s) {
        int n = 0;
        for (auto* site : sites) {
            auto item = VaultItem::make("v" + std::to_string(++n), company.id, std::string("Login ") + site, {site}, {},
                                        false, false);
            s.saveVaultItem(item, VaultSecret{"me", "pw", std::nullopt, ""}, *h->engine()->vault());
        }
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return page()->rows().size() == 3; }));
    auto logoOf = [&](const QString& site) -> QQuickItem* {
        std::vector<QQuickItem*> found;
        collect(window->contentItem(), QStringLiteral("siteIconLogo"), found);
        for (auto* f : found)
            if (f->isVisible() && f->property("url").toString().contains("//" + site + "/")) return f;
        return nullptr;
    };
    struct Case {
        const char* site;
        const char* url;  // what the tile ends on
        bool picture;
    };
    const Case cases[] = {
        {"127.0.0.1:1", "https://127.0.0.1:1/favicon.ico", true},
        {"127.0.0.2:1", "https://127.0.0.2:1/apple-touch-icon.png", true},
        {"127.0.0.3:1", "https://127.0.0.3:1/favicon.ico", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.site);
        QQuickItem* logo = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            logo = logoOf(c.site);
            if (!logo || logo->property("url").toString() != c.url) return false;
            auto* slot = logo->property("slot").value<AppLogoSlot*>();
            return slot && (slot->ready() || slot->failed());
        }));
        EXPECT_EQ(logo->property("hasImage").toBool(), c.picture);
        std::vector<QQuickItem*> initials;
        collect(logo, QStringLiteral("appLogoInitial"), initials);
        ASSERT_EQ(initials.size(), 1u);
        EXPECT_EQ(initials.front()->isVisible(), !c.picture);
        if (!c.picture) EXPECT_EQ(initials.front()->property("text").toString(), QStringLiteral("0"));
    }
}

// With the process's store local (tests, the screenshot run) nothing is fetched: the
// letter of the site's name, or a key without a site.
TEST_F(VaultWindow, ASiteWithoutAPictureShowsTheFirstLetterOfItsName) {
    h.call([&](OfficeService& s) {
        auto item = VaultItem::make("v1", company.id, "Mail", {"mail.kestrel.io"}, {}, false, false);
        return s.saveVaultItem(item, VaultSecret{"me", "pw", std::nullopt, ""}, *h->engine()->vault());
    });
    ASSERT_TRUE(waitUntil([&] { return page()->rows().size() == 1; }));
    auto* logo = shown("siteIconLogo");
    ASSERT_TRUE(logo);
    EXPECT_FALSE(logo->property("hasImage").toBool());
    EXPECT_EQ(logo->property("url").toString(), QStringLiteral("https://mail.kestrel.io/favicon.ico"));
    std::vector<QQuickItem*> initials;
    collect(logo, QStringLiteral("appLogoInitial"), initials);
    ASSERT_EQ(initials.size(), 1u);
    EXPECT_EQ(initials.front()->property("text").toString(), QStringLiteral("K"));
}

} // namespace
} // namespace didid::test

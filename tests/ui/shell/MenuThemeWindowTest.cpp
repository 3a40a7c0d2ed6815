// Every menu and popover the CEO can reach, opened in the light and the dark theme with no
// platform theme: its text reads on its background, and it lies inside the window. The
// style's menu and popup take the desktop's palette, so the dark theme's light text lands on
// a white box.

#include "ui/UiTestSupport.h"
#include "WindowTestSupport.h"

#include "ui/app/AppModel.h"
#include "ui/app/Navigation.h"
#include "ui/demo/DemoScenes.h"
#include "ui/design/PaletteQml.h"
#include "ui/git/GitModel.h"
#include "ui/git/GitPage.h"
#include "ui/shell/Shell.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace didid::test {
namespace {

// The contrast ratio of two colours (1 the same, 21 black on white).
double relativeLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// A colour with its alpha laid over an opaque one.
QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + below.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + below.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + below.blueF() * (1 - a)));
}

// The faintest text a menu holds on purpose (a section's title, a disabled entry) reads at
// about 2.6; the theme's text on a background of the desktop's reads at under 1.5.
constexpr double kReadable = 2.5;

void collectOpenMenus(QObject* object, std::set<QObject*>& seen, std::vector<QObject*>& out) {
    if (!object || !seen.insert(object).second) return;
    if (object->inherits("QQuickMenu") && object->property("opened").toBool()) out.push_back(object);
    for (auto* child : object->children()) collectOpenMenus(child, seen, out);
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (auto* child : item->childItems()) collectOpenMenus(child, seen, out);
}

void collectOpenPopups(QObject* object, std::set<QObject*>& seen, std::vector<QObject*>& out) {
    if (!object || !seen.insert(object).second) return;
    if (object->inherits("QQuickPopup") && !object->inherits("QQuickMenu") && !object->inherits("QQuickToolTip")
        && object->property("opened").toBool())
        out.push_back(object);
    for (auto* child : object->children()) collectOpenPopups(child, seen, out);
    if (auto* item = qobject_cast<QQuickItem*>(object))
        for (auto* child : item->childItems()) collectOpenPopups(child, seen, out);
}

void collectTexts(QQuickItem* item, std::vector<QQuickItem*>& out) {
    if (!item || !item->isVisible() || item->opacity() <= 0) return;
    if (item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty() && item->width() > 0)
        out.push_back(item);
    for (auto* child : item->childItems()) collectTexts(child, out);
}

// A text of a menu and the point beside it where nothing but the menu's background is drawn.
struct ShownText {
    QQuickItem* text;
    QPointF backgroundAt;
};

// Some menus, each open, and a way to close them.
struct MenuCase {
    std::string name;
    std::function<void()> open;
    // How many menus are open at once (a submenu with its parent: two).
    int menus = 1;
    // For a panel of our own rather than a Menu: its object name.
    QString panel;
    // For a popover: its object name.
    QString popup;
};

class MenuThemeWindowTest : public DemoWindowTest {
protected:
    void SetUp() override {
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        ASSERT_NO_FATAL_FAILURE(openDemo([&] { return m().currentProject() && m().snap().employees.size() >= 3; }));
        bool seeded = false;
        DemoScenes::seedGit(m(), [&] { seeded = true; });
        ASSERT_TRUE(waitUntil([&] { return seeded; }, std::chrono::seconds(60)));
        dismissToasts();
        // The default theme, which follows the desktop's light or dark, in place of the
        // workspace's own.
        PaletteSingleton::instance().setThemeOverride(PaletteSingleton::instance().defaultTheme());
    }

    std::vector<QObject*> openMenus() {
        std::set<QObject*> seen;
        std::vector<QObject*> out;
        collectOpenMenus(w().window()->contentItem(), seen, out);
        return out;
    }
    std::vector<QObject*> openPopups() {
        std::set<QObject*> seen;
        std::vector<QObject*> out;
        collectOpenPopups(w().window()->contentItem(), seen, out);
        return out;
    }
    QObject* openPopup(const QString& name) {
        for (auto* popup : openPopups())
            if (popup->objectName() == name) return popup;
        return nullptr;
    }
    void closeEverything() {
        auto allClosed = [&] { return openMenus().empty() && openPopups().empty(); };
        for (int i = 0; i < 4 && !allClosed(); ++i) {
            QTest::keyClick(w().window(), Qt::Key_Escape);
            waitUntil(allClosed, std::chrono::seconds(2));
        }
        // A popover without the focus leaves Escape to the focused field.
        for (auto* popup : openPopups()) QMetaObject::invokeMethod(popup, "close");
        waitUntil(allClosed, std::chrono::seconds(2));
        EXPECT_TRUE(allClosed());
    }
    void go(const Route& route, const QString& shownItem) {
        m().navigation().navigate(route);
        ASSERT_TRUE(waitUntil([&] { return w().find(shownItem) != nullptr; })) << shownItem.toStdString();
        ASSERT_TRUE(waitForFrame(w().window()));
    }
    void rightClickFirst(const QString& name) {
        auto* row = w().find(name);
        ASSERT_TRUE(row) << name.toStdString();
        didid::test::click(w().window(), row, Qt::RightButton);
    }
    // Opens the entry at `index` of the one open menu: its submenu.
    void openEntry(int index) {
        auto menus = openMenus();
        ASSERT_EQ(menus.size(), 1u);
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menus.front(), "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        ASSERT_TRUE(entry);
        ASSERT_TRUE(waitForFrame(w().window()));
        didid::test::click(w().window(), entry);
    }

    // The texts of an open Menu: each visible entry's label, with the point at the entry's
    // left edge (the menu's background whether or not the entry is highlighted).
    static std::vector<ShownText> menuTexts(QObject* menu) {
        std::vector<ShownText> out;
        const int count = menu->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem* entry = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
            if (!entry || !entry->isVisible() || entry->height() < 1) continue;
            auto* label = entry->property("contentItem").value<QQuickItem*>();
            if (!label || !label->inherits("QQuickText") || label->property("text").toString().isEmpty()) continue;
            const QRectF box = sceneRect(entry);
            out.push_back({label, QPointF(box.left() + 1, box.center().y())});
        }
        return out;
    }
    // The texts of a panel of our own, with the point just inside its left edge.
    static std::vector<ShownText> panelTexts(QQuickItem* panel) {
        std::vector<QQuickItem*> texts;
        collectTexts(panel, texts);
        std::vector<ShownText> out;
        const double left = sceneRect(panel).left() + 3;
        for (auto* t : texts) out.push_back({t, QPointF(left, sceneRect(t).center().y())});
        return out;
    }
    // The texts of a popover, with the point just before each: a text on a button or a
    // chip of its own is read on that.
    // A placeholder is faint on purpose and gives way to the typed text; a text scrolled out
    // of a list's view is not drawn.
    static std::vector<ShownText> popoverTexts(QQuickItem* content, QQuickItem* background) {
        std::vector<QQuickItem*> texts;
        collectTexts(content, texts);
        std::vector<ShownText> out;
        const double left = sceneRect(background).left() + 3;
        auto clippedAway = [&](QQuickItem* t) {
            const QPointF centre = sceneRect(t).center();
            for (auto* up = t->parentItem(); up && up != content; up = up->parentItem())
                if (up->clip() && !sceneRect(up).contains(centre)) return true;
            return false;
        };
        for (auto* t : texts) {
            auto* field = t->parentItem();
            const bool placeholder = field && field->property("placeholderText") == t->property("text");
            if (placeholder || clippedAway(t)) continue;
            const QRectF box = sceneRect(t);
            out.push_back({t, QPointF(std::max(left, box.left() - 2), box.center().y())});
        }
        return out;
    }

    void expectReadableInside(const std::string& what, const QRectF& box, const std::vector<ShownText>& texts,
                              const QImage& picture) {
        SCOPED_TRACE(what);
        const QRectF inside(QPointF(0, 0), QSizeF(w().window()->size()));
        EXPECT_TRUE(inside.contains(box)) << "the menu at " << box.x() << "," << box.y() << " " << box.width() << "x"
                                          << box.height() << " runs past the window of " << inside.width() << "x"
                                          << inside.height();
        ASSERT_FALSE(texts.empty()) << "the menu shows no text";
        const double scale = picture.devicePixelRatio();
        for (const auto& shown : texts) {
            const std::string label = shown.text->property("text").toString().toStdString();
            const QPoint at = (shown.backgroundAt * scale).toPoint();
            ASSERT_TRUE(picture.rect().contains(at)) << label;
            const QColor background = picture.pixelColor(at);
            const QColor ink = over(shown.text->property("color").value<QColor>(), background);
            EXPECT_GE(contrastRatio(ink, background), kReadable)
                << label << ": " << ink.name().toStdString() << " on " << background.name().toStdString();
            // And it is drawn so: the text's strongest pixel stands out from the background.
            const QRect glyphs = QRectF(sceneRect(shown.text).topLeft() * scale, sceneRect(shown.text).size() * scale)
                                     .toAlignedRect()
                                     .intersected(picture.rect());
            double strongest = 1;
            for (int y = glyphs.top(); y <= glyphs.bottom(); ++y)
                for (int x = glyphs.left(); x <= glyphs.right(); ++x)
                    strongest = std::max(strongest, contrastRatio(picture.pixelColor(x, y), background));
            EXPECT_GE(strongest, kReadable * 0.8) << label << " is hardly drawn on " << background.name().toStdString();
        }
    }

    void check(const MenuCase& c, const std::string& theme) {
        SCOPED_TRACE(c.name + " in " + theme);
        c.open();
        if (!c.popup.isEmpty()) {
            QObject* popup = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (popup = openPopup(c.popup)) != nullptr; })) << c.popup.toStdString();
            ASSERT_TRUE(waitForFrame(w().window()));
            const QImage picture = w().window()->grabWindow();
            w().save(picture, "popup-" + c.name + "-" + theme + ".png");
            auto* background = popup->property("background").value<QQuickItem*>();
            auto* content = popup->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(background && content);
            expectReadableInside(c.popup.toStdString(), sceneRect(background), popoverTexts(content, background),
                                 picture);
        } else if (c.panel.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return static_cast<int>(openMenus().size()) == c.menus; }))
                << openMenus().size() << " menus open";
            ASSERT_TRUE(waitForFrame(w().window()));
            const QImage picture = w().window()->grabWindow();
            w().save(picture, "menu-" + c.name + "-" + theme + ".png");
            for (auto* menu : openMenus()) {
                auto* background = menu->property("background").value<QQuickItem*>();
                ASSERT_TRUE(background);
                expectReadableInside(menu->objectName().toStdString(), sceneRect(background), menuTexts(menu), picture);
            }
        } else {
            QQuickItem* panel = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                panel = w().find(c.panel);
                return panel && panel->opacity() == 1 && panel->scale() == 1;
            }));
            ASSERT_TRUE(waitForFrame(w().window()));
            const QImage picture = w().window()->grabWindow();
            w().save(picture, "menu-" + c.name + "-" + theme + ".png");
            expectReadableInside(c.panel.toStdString(), sceneRect(panel), panelTexts(panel), picture);
        }
        closeEverything();
    }
};

TEST_F(MenuThemeWindowTest, EveryMenuReadsOnItsBackgroundInsideTheWindowInBothThemes) {
    const std::string firstEmployee = m().snap().employees.front().id;
    const std::vector<MenuCase> cases = {
        {"department", [&] { go(Route::page(Route::Kind::floor), "departmentRow"); rightClickFirst("departmentRow"); }},
        {"department head", [&] {
             rightClickFirst("departmentRow");
             waitUntil([&] { return openMenus().size() == 1; });
             openEntry(1);
         }, 2},
        {"department colour", [&] {
             rightClickFirst("departmentRow");
             waitUntil([&] { return openMenus().size() == 1; });
             openEntry(2);
         }, 2},
        {"employee row", [&] { rightClickFirst("employeeRow"); }},
        {"project", [&] { w().click(w().find("projectHeader")); }},
        {"board department filter", [&] {
             go(Route::page(Route::Kind::board), "departmentFilter");
             w().click(w().find("departmentFilter"));
         }},
        {"git branches", [&] {
             go(Route::page(Route::Kind::git), "branchMenu");
             waitUntil([&] {
                 auto* item = w().find("page");
                 auto* page = item ? qobject_cast<GitPageModel*>(item->property("model").value<QObject*>()) : nullptr;
                 return page && page->active() && page->active()->branchList().size() >= 1;
             });
             w().click(w().find("branchMenu"));
         }},
        {"git more", [&] { w().click(w().find("gitMore")); }},
        {"employee actions", [&] {
             go(Route::employee(firstEmployee), "employeeMenuButton");
             w().click(w().find("employeeMenuButton"));
         }, 0, "employeeMenu"},
    };

    for (bool dark : {false, true}) {
        PaletteSingleton::instance().setSystemDark(dark);
        ASSERT_EQ(PaletteSingleton::instance().isDark(), dark);
        ASSERT_TRUE(waitForFrame(w().window()));
        for (const auto& c : cases) check(c, dark ? "dark" : "light");
    }

    // At the narrowest window the git page's menus open by its right edge.
    w().window()->resize(w().shell().minimumWidth(), w().shell().minimumHeight());
    ASSERT_TRUE(waitForFrame(w().window()));
    for (const auto& c : cases)
        if (c.name.starts_with("git")) check(c, "dark-narrowest");
}

TEST_F(MenuThemeWindowTest, EveryPopoverReadsOnItsBackgroundInsideTheWindowInBothThemes) {
    bool appsSeeded = false;
    DemoScenes::seedApps(m(), [&] { appsSeeded = true; });
    ASSERT_TRUE(waitUntil([&] { return appsSeeded; }, std::chrono::seconds(60)));
    ASSERT_FALSE(m().snap().tasks.empty());
    const std::string firstEmployee = m().snap().employees.front().id;
    const std::string firstTask = m().snap().tasks.front().id;
    auto employeeTab = [&](const char* tab, const QString& shown) {
        go(Route::page(Route::Kind::floor), "departmentRow");
        m().navigation().navigate(Route::employee(firstEmployee));
        m().navigation().requestEmployeeTab(tab);
        ASSERT_TRUE(waitUntil([&] { return w().find(shown) != nullptr; })) << shown.toStdString();
        ASSERT_TRUE(waitForFrame(w().window()));
    };
    const std::vector<MenuCase> cases = {
        {"new branch", [&] {
             go(Route::page(Route::Kind::git), "branchMenu");
             waitUntil([&] {
                 auto* item = w().find("page");
                 auto* page = item ? qobject_cast<GitPageModel*>(item->property("model").value<QObject*>()) : nullptr;
                 return page && page->active() && page->active()->branchList().size() >= 1;
             });
             w().click(w().find("branchMenu"));
             ASSERT_TRUE(waitUntil([&] { return w().find("newBranch") != nullptr && openMenus().size() == 1; }));
             ASSERT_TRUE(waitForFrame(w().window()));
             w().click(w().find("newBranch"));
             // A name, so that Create is not the faint disabled button.
             ASSERT_TRUE(waitUntil([&] { auto* f = w().find("branchName"); return f && f->hasActiveFocus(); }));
             QTest::keyClick(w().window(), Qt::Key_X);
         }, 0, {}, "newBranchPopup"},
        {"context", [&] {
             employeeTab("Chat", "contextDial");
             w().click(w().find("contextDial"));
         }, 0, {}, "contextDialPopup"},
        {"app access", [&] {
             go(Route::page(Route::Kind::apps), "connectedAppCard_gmail");
             w().click(w().find("connectedAppCard_gmail"));
         }, 0, {}, "appAccessPopup"},
        {"due date", [&] {
             m().navigation().navigate(Route::task(firstTask));
             ASSERT_TRUE(waitUntil([&] { return w().find("metaDue") != nullptr; }));
             ASSERT_TRUE(waitForFrame(w().window()));
             w().click(w().find("metaDue"));
             ASSERT_TRUE(waitUntil([&] { return openMenus().size() == 1; }));
             // "Pick a date…", after the three quick choices.
             openEntry(3);
         }, 0, {}, "duePopover"},
        {"settings choice", [&] {
             go(Route::page(Route::Kind::settings), "settingsRow_agents");
             w().click(w().find("settingsRow_agents"));
             ASSERT_TRUE(waitUntil([&] { return w().find("idlePicker") != nullptr; }));
             ASSERT_TRUE(waitForFrame(w().window()));
             w().click(w().find("idlePicker"));
         }, 0, {}, "plainComboPopup"},
    };

    for (bool dark : {false, true}) {
        PaletteSingleton::instance().setSystemDark(dark);
        ASSERT_EQ(PaletteSingleton::instance().isDark(), dark);
        ASSERT_TRUE(waitForFrame(w().window()));
        for (const auto& c : cases) check(c, dark ? "dark" : "light");
    }
}

} // namespace
} // namespace didid::test

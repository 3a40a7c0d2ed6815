#include "ui/screenshot/SnapshotDriver.h"

#include "core/runtime/OffGuiThread.h"
#include "ui/screenshot/SceneParts.h"

// The driver of a screenshot run: the run through the scene list (SceneList.cpp), what it
// looks at in the window, the pictures and the platform it prepares.

#ifndef Q_MOC_RUN
#include "agent/engine/OfficeEngine.h"
#include "core/db/AppDatabase.h"
#include "core/query/Q.h"
#include "ui/app/AppModel.h"
#include "ui/services/PageServices.h"
#include "ui/services/AppsCenter.h"
#include "ui/views/AppLogoStore.h"
#include "ui/bridge/MainThread.h"
#include "ui/shared/MentionSearch.h"
#include "ui/demo/DemoScenes.h"
#include "ui/design/GlyphAvatarStore.h"
#include "ui/model/Text.h"
#include "ui/services/VaultCenter.h"
#include "ui/shared/TasksGroups.h"
#include "ui/git/GitPageRules.h"
#include "ui/model/FloatingBrowsers.h"
#include "ui/shared/FolderFacts.h"
#include "ui/screenshot/LayoutCheck.h"
#include "ui/screenshot/StageTime.h"
#include "ui/shell/Shell.h"
#include "ui/tour/TourFlow.h"
#include "ui/wizard/hire/HireWizardModel.h"
#endif

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QSet>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace didid::SnapshotDriver {

namespace parts {

// The first visible window wider than `minWidth`.
QWindow* wideWindow(int minWidth) {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->width() > minWidth) return w;
    return nullptr;
}

} // namespace parts

using parts::wideWindow;

namespace {

// What the stand-in answers every turn of a scene run.
constexpr const char* kAgentReply = "On it. I'll look into it now and report back here.";

std::optional<double> number(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    double v = 0;
    auto begin = text->data();
    auto end = begin + text->size();
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::chrono::milliseconds ms(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, seconds) * 1000.0));
}

// Sets the design system's Motion switch when the module has one; the previous value.
bool setAnimations(QQmlEngine* engine, bool on) {
    if (!engine) return true;
    int type = qmlTypeId("Didid", 1, 0, "Motion");
    if (type < 0) return true;
    QObject* motion = engine->singletonInstance<QObject*>(type);
    if (!motion) return true;
    bool before = motion->property("enabled").toBool();
    motion->setProperty("enabled", on);
    return before;
}

} // namespace

Env processEnv() {
    return [](const std::string& name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name.c_str())) return std::string(v);
        return std::nullopt;
    };
}

std::vector<Scene> withPrefixes(std::vector<Scene> list, const std::string& prefixes) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= prefixes.size()) {
        auto comma = prefixes.find(',', start);
        auto item = prefixes.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<Scene> out;
    for (auto& scene : list)
        for (const auto& p : items)
            if (scene.name.starts_with(p)) {
                out.push_back(std::move(scene));
                break;
            }
    return out;
}

std::optional<double> holdSeconds(const std::string& value, const std::string& scene) {
    auto head = scene + ":";
    if (!value.starts_with(head)) return std::nullopt;
    return number(value.substr(head.size()));
}

bool moduleHasView(const std::string& fileName) {
    static QSet<QString> files = [] {
        QSet<QString> out;
        QDirIterator it(QStringLiteral(":/Didid"), QDirIterator::Subdirectories);
        while (it.hasNext())
            out.insert(QFileInfo(it.next()).fileName());
        return out;
    }();
    return files.contains(QString::fromStdString(fileName));
}

// ---- Looking at a scene

std::string shownPage(QQmlEngine* engine) {
    if (!engine) return {};
    int type = qmlTypeId("Didid", 1, 0, "Shell");
    if (type < 0) return {};
    auto* shell = engine->singletonInstance<Shell*>(type);
    if (!shell) return {};
    auto layer = shell->layer();
    if (layer != QLatin1String("workspace")) return layer.toStdString();
    auto content = shell->content();
    if (content != QLatin1String("routed")) return content.toStdString();
    return shell->pageType().toStdString();
}

namespace {

bool nameMatches(const QString& objectName, const std::string& wanted) {
    if (!wanted.empty() && wanted.back() == '*')
        return objectName.startsWith(QString::fromStdString(wanted.substr(0, wanted.size() - 1)));
    return objectName == QString::fromStdString(wanted);
}

// "name~words": an item of that name whose text (or its parent's, for a bubble drawn
// inside its message) holds the words; a message among several of the same kind.
bool subjectMatches(const QQuickItem* item, const std::string& wanted) {
    auto tilde = wanted.find('~');
    if (tilde == std::string::npos) return nameMatches(item->objectName(), wanted);
    if (!nameMatches(item->objectName(), wanted.substr(0, tilde))) return false;
    auto words = QString::fromStdString(wanted.substr(tilde + 1));
    for (const QQuickItem* i : {item, static_cast<const QQuickItem*>(item->parentItem())})
        if (i && (i->property("text").toString().contains(words) || i->property("title").toString().contains(words)))
            return true;
    return false;
}

// A row a list keeps for reuse stays visible where it stood, undrawn.
bool drawn(const QQuickItem* item) {
    return item->isVisible() && item->opacity() > 0.01 && item->width() > 0 && item->height() > 0 &&
           !LayoutCheck::keptForReuse(item);
}

// The first drawn item under `from` whose name matches, depth first.
QQuickItem* drawnItem(QQuickItem* from, const std::string& wanted) {
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        if (subjectMatches(child, wanted) && drawn(child)) return child;
        if (auto* found = drawnItem(child, wanted)) return found;
    }
    return nullptr;
}

// Every drawn item under `from` whose name matches, in tree order.
void drawnItems(QQuickItem* from, const std::string& wanted, std::vector<QQuickItem*>& out) {
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        if (subjectMatches(child, wanted) && drawn(child)) out.push_back(child);
        drawnItems(child, wanted, out);
    }
}

QString shownText(const QQuickItem* item) {
    auto text = item->property("text").toString();
    return text.isEmpty() ? item->property("title").toString() : text;
}

QRectF sceneRect(const QQuickItem* item);
bool isFlickable(const QQuickItem* item);
std::pair<QRectF, QRectF> shownPart(const QQuickItem* item, const QRectF& window);

// Drawn and not wholly clipped away by the lists and clipping items above it.
bool inView(const QQuickItem* item) {
    auto* window = item->window();
    if (!window) return false;
    auto [shown, room] = shownPart(item, QRectF(0, 0, window->width(), window->height()));
    return shown.width() > 0.5 && shown.height() > 0.5;
}

// The text a tab draws: a page tab's title, a conversation tab's title, or the employee
// page's pill back to its chat, which names the tab shown.
QString drawnTabText(QQuickItem* item) {
    if (item->objectName() == QLatin1String("conversationTab")) return item->property("title").toString();
    if (item->objectName() == QLatin1String("backToChat")) {
        std::function<QString(QQuickItem*)> text = [&](QQuickItem* at) -> QString {
            for (QQuickItem* child : at->childItems()) {
                if (!drawn(child)) continue;
                // Its words, not the symbols beside them (drawn as text too).
                const bool symbol = QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("SymbolIcon"));
                if (auto t = child->property("text").toString(); !t.isEmpty() && !symbol && child->inherits("QQuickText"))
                    return t;
                if (auto t = text(child); !t.isEmpty()) return t;
            }
            return {};
        };
        return text(item);
    }
    return item->property("text").toString();
}

bool isPageTab(const QQuickItem* item) {
    return QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("PageTab_"));
}

// The drawn text of the selected tab under `scope`: the employee page's tab away from its
// chat first, then a page's tab strip, then the chat's conversation tabs; "" for none.
QString selectedTab(QQuickItem* scope) {
    if (auto* pill = drawnItem(scope, "backToChat")) return drawnTabText(pill);
    std::function<QQuickItem*(QQuickItem*, bool)> walk = [&](QQuickItem* at, bool conversation) -> QQuickItem* {
        for (QQuickItem* child : at->childItems()) {
            if (!child->isVisible()) continue;
            bool tab = conversation ? child->objectName() == QLatin1String("conversationTab") : isPageTab(child);
            if (tab && drawn(child) && child->property("selected").toBool()) return child;
            if (auto* found = walk(child, conversation)) return found;
        }
        return nullptr;
    };
    for (bool conversation : {false, true})
        if (auto* tab = walk(scope, conversation)) return drawnTabText(tab);
    return {};
}

bool samePage(const QString& pageType, const std::string& page) {
    return page.empty() || pageType.compare(QString::fromStdString(page), Qt::CaseInsensitive) == 0;
}

// What a scene's content is read inside: its page as drawn (the page item of its type, or
// the first for a scene that names none; else the content card the routed pages are drawn
// in), else the whole window.
QQuickItem* pageScope(QQuickItem* root, const Scene& scene) {
    std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* at) -> QQuickItem* {
        for (QQuickItem* child : at->childItems()) {
            if (!child->isVisible()) continue;
            if (child->objectName() == QLatin1String("page") && drawn(child) &&
                samePage(child->property("pageType").toString(), scene.page))
                return child;
            if (auto* found = walk(child)) return found;
        }
        return nullptr;
    };
    if (auto* page = walk(root)) return page;
    if (auto* card = drawnItem(root, "contentCard")) return card;
    return root;
}

// The row of a keyed list the item stands in (see Before).
QString rowKey(const QQuickItem* item) {
    for (auto* i = item; i; i = i->parentItem())
        if (auto key = i->property("key"); key.isValid()) return key.toString();
    return {};
}

bool seenBefore(const Before& before, QQuickItem* item) {
    for (const auto& was : before.items)
        if (was.item == item && was.text == shownText(item) && was.row == rowKey(item)) return true;
    return false;
}

// A drawn item of the name under `from` that the set-up made or changed, one in view
// first: a list paged towards another subject makes rows that were there before, out of
// sight.
QQuickItem* madeItem(QQuickItem* from, const std::string& wanted, const Before& before) {
    std::vector<QQuickItem*> items;
    drawnItems(from, wanted, items);
    std::erase_if(items, [&](QQuickItem* i) { return seenBefore(before, i); });
    for (auto* i : items)
        if (inView(i)) return i;
    return items.empty() ? nullptr : items.front();
}

bool isSymbol(const QQuickItem* item) {
    return QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("SymbolIcon"));
}

bool isTextField(const QQuickItem* item) {
    return item->inherits("QQuickTextInput") ||
           (item->inherits("QQuickTextEdit") && !item->property("readOnly").toBool());
}

// What a sheet holds, as drawn under it in tree order: each field's text as shown (a hidden
// entry's dots, never its secret; a placeholder is no text of it) and each label's. The
// first few of each: enough to read what it shows, not a copy of a long list.
void sheetTexts(QQuickItem* from, ContentShot& shot) {
    constexpr size_t kKept = 24;
    for (QQuickItem* child : from->childItems()) {
        // An item of no size may still hold drawn ones (a column's holder).
        if (!child->isVisible() || child->opacity() <= 0.01 || LayoutCheck::keptForReuse(child)) continue;
        const bool sized = child->width() > 0 && child->height() > 0;
        if (isTextField(child)) {
            auto text = child->inherits("QQuickTextInput") ? child->property("displayText").toString()
                                                           : child->property("text").toString();
            if (sized && !text.trimmed().isEmpty() && shot.fields.size() < kKept)
                shot.fields.push_back(text.toStdString());
            continue;
        }
        if (sized && !isSymbol(child) &&
            (child->inherits("QQuickText") || child->inherits("QQuickTextEdit"))) {
            auto text = child->property("text").toString();
            if (!text.trimmed().isEmpty() && shot.texts.size() < kKept)
                shot.texts.push_back(text.toStdString());
        }
        sheetTexts(child, shot);
    }
}

// Where a list stands: the rows in view, by their index in the list from the top of its
// view down (a list laid out from the bottom, as the chat, has its newest row last), and
// whether its first row (at its top) and its last (at its bottom) are among them. A list
// view is asked which row stands at each point of its view; any other list's rows are its
// drawn children (a column's, a plain list's content).
void listStand(QQuickItem* list, ContentShot& shot) {
    // ListView.BottomToTop: the item views' layout directions go on from Qt's two.
    constexpr int kBottomToTop = 3;
    std::vector<int> rows;
    int count = 0;
    bool top = false, bottom = false;
    if (list->inherits("QQuickListView")) {
        count = list->property("count").toInt();
        const bool across = list->property("orientation").toInt() == Qt::Horizontal;
        bool reversed = across ? list->property("effectiveLayoutDirection").toInt() == Qt::RightToLeft
                               : list->property("verticalLayoutDirection").toInt() == kBottomToTop;
        const double x0 = list->property("contentX").toDouble(), y0 = list->property("contentY").toDouble();
        const double w = list->width(), h = list->height(), length = across ? w : h, breadth = across ? h : w;
        if (inView(list))
            for (double along = 1; along < length; along += 4)
                for (double side : {breadth / 2, 16.0, breadth - 16}) {
                    int index = -1;
                    const double x = x0 + (across ? along : side), y = y0 + (across ? side : along);
                    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, x),
                                              Q_ARG(qreal, y));
                    if (index < 0) continue;
                    if (std::find(rows.begin(), rows.end(), index) == rows.end()) rows.push_back(index);
                    break;
                }
        const int first = reversed ? count - 1 : 0, last = reversed ? 0 : count - 1;
        top = std::find(rows.begin(), rows.end(), first) != rows.end();
        bottom = std::find(rows.begin(), rows.end(), last) != rows.end();
    } else {
        QQuickItem* holder = list;
        if (isFlickable(list))
            if (auto* content = list->property("contentItem").value<QQuickItem*>()) holder = content;
        std::vector<QQuickItem*> items;
        for (QQuickItem* child : holder->childItems())
            if (drawn(child)) items.push_back(child);
        std::stable_sort(items.begin(), items.end(), [](QQuickItem* a, QQuickItem* b) {
            return sceneRect(a).top() < sceneRect(b).top() ||
                   (sceneRect(a).top() == sceneRect(b).top() && sceneRect(a).left() < sceneRect(b).left());
        });
        count = int(items.size());
        for (int i = 0; i < count; ++i)
            if (inView(items[size_t(i)])) rows.push_back(i);
        top = !rows.empty() && rows.front() == 0;
        bottom = !rows.empty() && rows.back() == count - 1;
    }
    shot.rowCount = count;
    shot.rowsInView = int(rows.size());
    shot.firstInView = rows.empty() ? -1 : rows.front();
    shot.lastInView = rows.empty() ? -1 : rows.back();
    shot.seen = rows.empty() ? "none" : top && bottom ? "whole" : top ? "start" : bottom ? "end" : "between";
}

ContentShot seenContent(QQuickItem* root, QQuickItem* page, const Expect& e, const Before& before) {
    ContentShot shot{std::string(contentName(e.what)), e.item, e.value, {}};
    QQuickItem* scope = page;
    if (!e.within.empty()) {
        // An item of the page, or a popup of it over the window.
        scope = drawnItem(root, e.within);
        if (!scope) return shot;
    }
    switch (e.what) {
    case Content::person: {
        // The name asked for when an item of the name in the scope shows it, else what the
        // first shows.
        std::vector<QQuickItem*> items;
        drawnItems(scope, e.item, items);
        auto wanted = QString::fromStdString(e.value);
        for (auto* i : items)
            if (shownText(i).contains(wanted)) {
                shot.seen = e.value;
                return shot;
            }
        if (!items.empty()) shot.seen = shownText(items.front()).toStdString();
        break;
    }
    case Content::tab: shot.seen = selectedTab(scope).toStdString(); break;
    case Content::rows: {
        // The rows drawn in view, not what the list says it holds.
        std::vector<QQuickItem*> items;
        drawnItems(scope, e.item, items);
        shot.seen = std::to_string(std::count_if(items.begin(), items.end(), inView));
        break;
    }
    case Content::sheet: {
        // Anywhere in the window (a sheet may stand over the page), made by the set-up.
        std::vector<QQuickItem*> items;
        drawnItems(root, e.item, items);
        if (items.empty()) break;
        QQuickItem* made = madeItem(root, e.item, before);
        if (!made) {
            shot.seen = "open before its set-up";
            break;
        }
        // Drawn is not enough: a sheet whose body failed or whose fields came empty shows
        // its frame alone.
        sheetTexts(made, shot);
        shot.seen = !shot.fields.empty() ? "filled" : !shot.texts.empty() ? "open" : "empty";
        break;
    }
    case Content::list: {
        if (auto* list = drawnItem(scope, e.item)) listStand(list, shot);
        break;
    }
    case Content::look: break;
    }
    return shot;
}

Box boxOf(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

bool isFlickable(const QQuickItem* item) { return item->inherits("QQuickFlickable"); }

// The layer an item is drawn in, from its ancestors.
Layer layerOf(const QQuickItem* item) {
    for (auto* i = item; i; i = i->parentItem()) {
        if (i->inherits("QQuickOverlay") || i->inherits("QQuickPopupItem")) return Layer::popup;
        const auto name = i->objectName();
        if (name == QLatin1String("tourLayer")) return Layer::tour;
        if (name == QLatin1String("toastStack")) return Layer::toast;
        if (name == QLatin1String("commandBarHost")) return Layer::commandBar;
    }
    return Layer::page;
}

// A view that follows its end (the chat's transcript) would be pulled back there: moved as
// the CEO moves it, it lets go of the end.
void letGoOfTheEnd(QQuickItem* list) {
    if (QObject* owner = list->property("owner").value<QObject*>(); owner && owner->property("pinned").isValid())
        owner->setProperty("pinned", false);
}

// Scrolls every list above `item` so that it shows, its top first when it is taller than
// the list. Only the vertical axis: the pages scroll that way.
void scrollIntoView(QQuickItem* item) {
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!isFlickable(p)) continue;
        // In the list's own coordinates, where its view runs from 0 to its height (its
        // content item is not asked for: a page may give that name to something else).
        QRectF r = item->mapRectToItem(p, QRectF(0, 0, item->width(), item->height()));
        double y = p->property("contentY").toDouble();
        double view = p->height();
        double target = y;
        if (r.top() < 0 || r.height() > view) target = y + r.top() - 8;
        else if (r.bottom() > view) target = y + r.bottom() - view + 8;
        double origin = p->property("originY").toDouble();
        double end = origin + std::max(0.0, p->property("contentHeight").toDouble() - view);
        target = std::clamp(target, origin, std::max(origin, end));
        if (std::abs(target - y) <= 0.5) continue;
        letGoOfTheEnd(p);
        p->setProperty("contentY", target);
    }
}

// The part of `item` its clipping ancestors and the window leave, and the room they leave.
std::pair<QRectF, QRectF> shownPart(const QQuickItem* item, const QRectF& window) {
    QRectF room = window;
    for (auto* p = item->parentItem(); p; p = p->parentItem())
        if (p->clip() || isFlickable(p)) room = room.intersected(sceneRect(p));
    return {sceneRect(item).intersected(room), room};
}

void collectLayers(QQuickItem* from, std::vector<LayerShot>& out) {
    for (QQuickItem* child : from->childItems()) {
        if (!child->isVisible()) continue;
        const auto name = child->objectName();
        if (child->inherits("QQuickOverlay")) {
            for (QQuickItem* top : child->childItems())
                if (drawn(top))
                    out.push_back({top->inherits("QQuickPopupItem") ? "popup" : "dim", Layer::popup, boxOf(sceneRect(top))});
            continue;
        }
        if (name == QLatin1String("toast") && drawn(child)) {
            out.push_back({"toast", Layer::toast, boxOf(sceneRect(child))});
            continue;
        }
        if (name == QLatin1String("tourLayer")) {
            if (drawn(child) && !child->childItems().isEmpty()) out.push_back({"tour", Layer::tour, boxOf(sceneRect(child))});
            continue;
        }
        if (name == QLatin1String("commandBarHost")) {
            // The palette's loader holds it hidden until asked for.
            std::function<void(QQuickItem*)> shown = [&](QQuickItem* i) {
                for (QQuickItem* c : i->childItems()) {
                    if (!c->isVisible()) continue;
                    if (c->objectName() == QLatin1String("commandBar") && drawn(c)) {
                        out.push_back({"commandBar", Layer::commandBar, boxOf(sceneRect(c))});
                        return;
                    }
                    shown(c);
                }
            };
            shown(child);
            continue;
        }
        collectLayers(child, out);
    }
}

// One step of a list towards its start, for a subject it has not made yet.
void pageBack(QQuickItem* root, const std::string& scroller) {
    auto* list = drawnItem(root, scroller);
    if (!list || !isFlickable(list)) return;
    letGoOfTheEnd(list);
    double y = list->property("contentY").toDouble();
    double origin = list->property("originY").toDouble();
    list->setProperty("contentY", std::max(origin, y - list->height() * 0.8));
}

} // namespace

Before drawnBefore(QQuickWindow& window, const Scene& scene) {
    Before out;
    QQuickItem* root = window.contentItem();
    if (!root) return out;
    auto keep = [&](const std::string& name) {
        std::vector<QQuickItem*> items;
        drawnItems(root, name, items);
        for (auto* i : items) out.items.push_back({QPointer<QQuickItem>(i), shownText(i), rowKey(i)});
    };
    for (const auto& name : scene.subjects)
        if (name.starts_with('+')) keep(name.substr(1));
    for (const auto& e : scene.content)
        if (e.what == Content::sheet) keep(e.item);
    return out;
}

std::string lookOfPicture(const QImage& picture, const QRectF& area) {
    if (picture.isNull()) return {};
    const double ratio = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1;
    QRect pixels = QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio)
                       .toAlignedRect()
                       .intersected(picture.rect());
    if (pixels.isEmpty()) return {};
    // Every eighth pixel each way: the page's mean, cheaply.
    double sum = 0;
    int n = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); y += 8)
        for (int x = pixels.left(); x <= pixels.right(); x += 8) {
            QColor c = picture.pixelColor(x, y);
            sum += 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
            ++n;
        }
    const double mean = n ? sum / n : 0;
    if (mean > 0.5) return "light";
    if (mean < 0.3) return "dark";
    char text[32];
    std::snprintf(text, sizeof text, "neither (%.2f)", mean);
    return text;
}

void look(QQuickWindow& window, QQmlEngine* engine, const Scene& scene, SceneReport& report, const Before& before,
          const QImage* picture) {
    report.page = scene.page;
    report.shownPage = shownPage(engine);
    report.width = window.width();
    report.height = window.height();
    report.subjects.clear();
    report.missingSubjects.clear();
    report.content.clear();
    report.layers.clear();
    QQuickItem* root = window.contentItem();
    if (!root) {
        report.missingSubjects = scene.subjects;
        return;
    }
    const bool onPage = scene.page.empty() || report.shownPage == scene.page;
    QQuickItem* page = onPage ? pageScope(root, scene) : nullptr;
    for (const auto& e : scene.content) {
        if (!page) {
            report.content.push_back({std::string(contentName(e.what)), e.item, e.value, {}});
            continue;
        }
        auto shot = seenContent(root, page, e, before);
        if (e.what == Content::look && picture) shot.seen = lookOfPicture(*picture, sceneRect(page));
        report.content.push_back(std::move(shot));
    }
    const QRectF frame(0, 0, window.width(), window.height());
    bool paged = false;
    for (const auto& name : scene.subjects) {
        // "!name": an item the set-up takes away, which must not be drawn.
        if (name.starts_with('!')) {
            if (drawnItem(root, name.substr(1))) report.missingSubjects.push_back(name);
            continue;
        }
        // "+name": one the set-up made or changed.
        QQuickItem* item = name.starts_with('+') ? madeItem(root, name.substr(1), before) : drawnItem(root, name);
        if (!item) {
            report.missingSubjects.push_back(name);
            if (onPage && !paged) {
                paged = true;
                if (scene.reveal) scene.reveal(*root);
                if (!scene.scroller.empty()) pageBack(root, scene.scroller);
            }
            continue;
        }
        if (onPage) scrollIntoView(item);
        auto [shown, room] = shownPart(item, frame);
        report.subjects.push_back({name, boxOf(sceneRect(item)), boxOf(shown), boxOf(room), layerOf(item)});
    }
    collectLayers(root, report.layers);
}

namespace {

// The scene's look, read from the window as grabbed.
void lookFromPicture(QQuickWindow& window, const Scene& scene, SceneReport& report, const QImage& picture) {
    QQuickItem* root = window.contentItem();
    if (!root || (!scene.page.empty() && report.shownPage != scene.page)) return;
    QQuickItem* page = pageScope(root, scene);
    for (auto& c : report.content)
        if (c.what == contentName(Content::look)) c.seen = lookOfPicture(picture, sceneRect(page));
}

bool isLook(const ContentShot& c) { return c.what == contentName(Content::look); }

} // namespace

std::vector<std::string> inspectLayout(QQuickWindow& window, const std::string&) {
    std::vector<std::string> out;
    for (auto& problem : LayoutCheck::problems(window.contentItem()))
        out.push_back(std::move(problem.what));
    return out;
}

// ---- The run

namespace {

// How often the run looks again while it waits for work, and how long it waits for the
// window and the run's repository (a sanitized build on a loaded machine); a scene's own
// limit is the host's.
constexpr double kPoll = 0.05;
constexpr double kSceneLimit = 45;
constexpr int kMaxFrames = 20;
// The tour's stage moves in steps of this much of its time, each with its frame.
constexpr std::chrono::milliseconds kStageStep{250};

// The window a picture is of, and the picture of it over the backdrop written to `file`.
QQuickWindow* pictured(const Env& env);
bool compose(const QImage& shot, const std::filesystem::path& file);

class Run : public QObject {
public:
    Run(AppModel& model, Host host, std::filesystem::path dir)
        : QObject(&model), model_(&model), host_(std::move(host)), dir_(std::move(dir)) {}

    void begin() {
        if (host_.env("DIDID_SNAPSHOT_ONLY"))
            return wait(3.0, [this] { singleShot(); });
        awaitWindow();
    }

private:
    static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    static double since(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(now() - start).count();
    }

    // A wait of `seconds`, counted as such and, as it took here, into `real`.
    void wait(double seconds, std::function<void()> next, double* real = nullptr) {
        waited_ += std::max(0.0, seconds);
        host_.timers->after(ms(seconds), this, [this, start = now(), real, next = std::move(next)] {
            double took = since(start);
            waitedReal_ += took;
            if (real) *real += took;
            next();
        });
    }

    // A short wait while the run waits for work (a page, a model, a repository, a still
    // frame): counted apart from the fixed waits, as it took here.
    void poll(std::function<void()> next) {
        host_.timers->after(ms(kPoll), this, [this, start = now(), next = std::move(next)] {
            awaited_ += since(start);
            next();
        });
    }

    // A fixed wait the summary names with its reason.
    void fixedWait(const std::string& what, double seconds, const std::string& why, std::function<void()> next) {
        fixed_.push_back({what, seconds, why});
        wait(seconds, std::move(next), &fixed_.back().realSeconds);
    }

    // A tour scene's wait: its stage plays on for the scene's seconds, in a few long steps
    // (each pose is a function of the stage's clock, and every timer fires at its own
    // moment however long the step), and stands still again for the picture, which waits
    // for the window's own transitions to end.
    void stagePlay(const Scene& scene, std::function<void()> next) {
        if (!stage_) return fixedWait(scene.name, scene.fixedSeconds, scene.fixedWhy, std::move(next));
        fixed_.push_back({scene.name, scene.fixedSeconds, scene.fixedWhy});
        waited_ += scene.fixedSeconds;
        auto index = fixed_.size() - 1;
        stage_->play(ms(scene.fixedSeconds), host_.timers, this,
                     [this, index, start = now(), next = std::move(next)]() mutable {
                         double took = since(start);
                         fixed_[index].realSeconds = took;
                         waitedReal_ += took;
                         next();
                     },
                     kStageStep, std::chrono::milliseconds(0));
    }

    void quit() {
        host_.timers->after(std::chrono::milliseconds(0), this, [this] {
            if (host_.quit) host_.quit();
        });
    }

    // The scene run starts once the window is up and the workspace's first snapshot came:
    // the scenes' set-ups and what their pictures must show are read from it (on a slow
    // start the window may be up long before).
    void awaitWindow(int polls = 0) {
        if ((!wideWindow(400) || !workspaceRead()) && polls * kPoll < kSceneLimit)
            return poll([this, polls] { awaitWindow(polls + 1); });
        sceneRun();
    }
    bool workspaceRead() const {
        if (!model_->seededDemo() || !model_->selectedCompanyId()) return true;
        const auto& snap = model_->snap();
        return snap.company && snap.company->id == *model_->selectedCompanyId() && !snap.employees.empty();
    }

    bool hasView(const std::string& name) const {
        return host_.hasView ? host_.hasView(name) : moduleHasView(name);
    }

    // ---- Single shot

    void singleShot() {
        auto& m = *model_;
        if (!m.companies().empty()) m.enterWorkspace(m.companies().front().id);
        if (QWindow* w = wideWindow(400)) {
            auto width = number(host_.env("DIDID_SNAPSHOT_WIDTH"));
            auto height = number(host_.env("DIDID_SNAPSHOT_HEIGHT"));
            w->resize(width ? static_cast<int>(std::lround(*width)) : w->width(),
                      height ? static_cast<int>(std::lround(*height)) : w->height());
        }
        auto route = host_.env("DIDID_SNAPSHOT_ROUTE").value_or("");
        auto then = [this] { finishSingle(); };
        using K = Route::Kind;
        static const std::map<std::string, K> pages = {{"settings", K::settings}, {"org", K::org},
                                                       {"inbox", K::inbox},       {"docs", K::docs},
                                                       {"board", K::board},       {"memory", K::memory},
                                                       {"routines", K::routines}};
        if (auto page = pages.find(route); page != pages.end()) {
            if (page->second == K::settings)
                if (auto section = host_.env("DIDID_SNAPSHOT_SETTINGS")) m.setSettingsRequest(*section);
            m.navigation().navigate(Route::page(page->second));
            return then();
        }
        if (route == "git") {
            auto repo = host_.env("DIDID_SNAPSHOT_REPO");
            const Project* p = m.currentProject();
            if (!repo || !p) {
                m.navigation().navigate(Route::page(K::git));
                return then();
            }
            ProjectChange change;
            change.path = *repo;
            auto service = m.engine()->service();
            startJob<bool>(
                m.anchor(), m.runtime(), JobKind::write,
                [service, id = p->id, change] {
                    service->updateProject(id, change);
                    return true;
                },
                // A scene set-up: without the folder the page shows its empty state.
                [](std::optional<bool>, std::exception_ptr) {});
            return wait(1.0, [this, then] {
                model_->navigation().navigate(Route::page(Route::Kind::git));
                then();
            });
        }
        if (route == "apps") {
            QPointer<Run> self(this);
            DemoScenes::seedApps(m, [self, then] {
                if (!self) return;
                self->wait(1.0, [self, then] {
                    self->model_->navigation().navigate(Route::page(Route::Kind::apps));
                    self->wait(1.0, then);
                });
            });
            return;
        }
        if (route == "gitdemo") {
            QPointer<Run> self(this);
            DemoScenes::seedGit(m, [self, then] {
                if (!self) return;
                self->model_->navigation().navigate(Route::page(Route::Kind::git));
                if (auto tab = self->host_.env("DIDID_SNAPSHOT_GIT_TAB")) self->model_->navigation().requestGitTab(*tab);
                self->wait(1.5, then);
            });
            return;
        }
        if (route == "task") {
            auto wanted = host_.env("DIDID_SNAPSHOT_TASK");
            const WorkTask* task = nullptr;
            for (const auto& t : m.snap().tasks) {
                bool match = wanted ? (t.key == *wanted || t.title.starts_with(*wanted))
                                    : t.status == TaskStatus::inProgress;
                if (match) {
                    task = &t;
                    break;
                }
            }
            if (task) {
                m.navigation().navigate(Route::page(K::board));
                m.navigation().setOpenTaskId(task->id);
                if (auto attach = host_.env("DIDID_SNAPSHOT_ATTACH")) {
                    std::vector<std::filesystem::path> files;
                    size_t start = 0;
                    while (start <= attach->size()) {
                        auto colon = attach->find(':', start);
                        auto item = attach->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
                        if (!item.empty()) files.emplace_back(item);
                        if (colon == std::string::npos) break;
                        start = colon + 1;
                    }
                    auto service = m.engine()->service();
                    auto id = task->id;
                    auto company = task->companyId;
                    startJob<bool>(
                        m.anchor(), m.runtime(), JobKind::write,
                        [service, id, company, files] {
                            service->attachFiles(Caller::human(), id, files, company);
                            return true;
                        },
                        // A scene set-up: the picture is taken without the attachments.
                        [](std::optional<bool>, std::exception_ptr) {});
                }
                if (auto repo = host_.env("DIDID_SNAPSHOT_REPO")) {
                    QPointer<Run> self(this);
                    DemoScenes::giveTaskRepo(m, task->id, task->companyId, *repo, [self, then] {
                        if (self) then();
                    });
                    return;
                }
            }
            return then();
        }
        if (route == "engineer") {
            auto ids = parts::runIds(m, host_.env);
            if (ids.engineer) m.navigation().navigate(Route::employee(*ids.engineer));
            if (ids.engineer && host_.env("DIDID_SNAPSHOT_PLAN")) {
                QPointer<Run> self(this);
                // The browser, if asked for, opens once the mode shows.
                return DemoScenes::showPlanMode(m, *ids.engineer, [self, then] {
                    if (self) self->engineerBrowser(then);
                });
            }
            return engineerBrowser(then);
        }
        then();
    }

    // The engineer's browser, when the single shot asks for one.
    void engineerBrowser(std::function<void()> then) {
        auto& m = *model_;
        auto ids = parts::runIds(m, host_.env);
        auto address = host_.env("DIDID_SNAPSHOT_BROWSER");
        auto* port = m.navigation().floating().port();
        const Employee* engineer = nullptr;
        for (const auto& e : m.snap().employees)
            if (ids.engineer && e.id == *ids.engineer) engineer = &e;
        if (address && port && engineer) {
            auto id = engineer->id;
            port->openPage(id, engineer->name, *address);
            return awaitBrowser(id, 0, then);
        }
        then();
    }

    // Shows the engineer's browser once it exists: floating, or in the inspector.
    void awaitBrowser(const std::string& id, int checks, std::function<void()> then) {
        auto& m = *model_;
        if (!m.navigation().floating().session(id) && checks < 60)
            return wait(0.25, [this, id, checks, then] { awaitBrowser(id, checks + 1, then); });
        if (host_.env("DIDID_SNAPSHOT_FLOAT")) m.navigation().showFloating(id, host_.engine);
        else m.navigation().openBrowser(id);
        while (!m.notices().toasts().empty())
            m.notices().dismissToast(QString::fromStdString(m.notices().toasts().front().id));
        wait(2.0, then);
    }

    void finishSingle() {
        auto& m = *model_;
        if (host_.env("DIDID_SNAPSHOT_COLLAPSED")) m.setSidebarVisible(false);
        if (auto file = host_.env("DIDID_SNAPSHOT_FILE")) m.navigation().openFile(*file);
        wait(1.5, [this] {
            capture(dir_ / (host_.env("DIDID_SNAPSHOT_ONLY").value_or("") + ".png"), host_.env);
            quit();
        });
    }

    // ---- Scene run

    void sceneRun() {
        sceneStart_ = std::chrono::steady_clock::now();
        // Set-ups add fixtures to the workspace they find (a permission request, a chat
        // message that wakes an agent, a task with its worktree): only into a demo this
        // start seeded, never again into one an earlier run already changed.
        if (!model_->seededDemo()) {
            refused_ = "the scene run needs a fresh data folder with the demo seeded in it "
                       "(DIDID_SEED_DEMO=1 and an empty DIDID_DATA_DIR); this office already held a workspace";
            return finishRun();
        }
        // The tour's clock and timers are the run's from here on (a tour shown already
        // keeps its own).
        stage_ = std::make_shared<StageTime>();
        TourFlow::useClock([stage = stage_] { return stage->now(); });
        TourFlow::useTimers(stage_);
        auto list = host_.scenes ? host_.scenes() : scenes(*model_, host_.env);
        timed([&] { themeEditor_ = renderThemeEditor(dir_ / "16-theme-editor.png", host_.engine); });
        auto prefixes = host_.env("DIDID_SNAPSHOT_PREFIX");
        bool enter = false;
        if (prefixes) {
            list = withPrefixes(std::move(list), *prefixes);
            enter = !prefixes->starts_with("00") && !model_->companies().empty();
        }
        for (auto& scene : list) {
            order_.push_back(scene.name);
            std::vector<std::string> missing;
            for (const auto& v : scene.needs)
                if (!hasView(v)) missing.push_back(v);
            if (missing.empty())
                scenes_.push_back(std::move(scene));
            else
                reports_[scene.name] = {scene.name, SceneStatus::missing, missing};
        }
        if (scenes_.empty()) return finishRun();
        if (enter) {
            model_->setOnboarding(std::nullopt);
            model_->enterWorkspace(model_->companies().front().id);
        }
        // The run's own project folder, whatever folder it was started in: the demo
        // repository in the data folder, made before the first scene (a list from a test
        // brings its own fixtures).
        if (host_.scenes) return next();
        QPointer<Run> self(this);
        bool* seeded = &seeded_;
        DemoScenes::seedRepository(*model_, [self, seeded] {
            if (self) *seeded = true;
        });
        awaitRepository();
    }

    void awaitRepository() {
        const Project* project = model_->currentProject();
        bool there = seeded_ && (!project || (project->path && !project->path->empty()));
        if (!there && polls_++ * kPoll < kSceneLimit) return poll([this] { awaitRepository(); });
        next();
    }

    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - sceneStart_).count();
    }

    void next() {
        if (index_ >= scenes_.size()) return finishRun();
        const auto& scene = scenes_[index_];
        // Each scene starts without the toasts of the one before.
        dismissToasts();
        timed([&] {
            // The set-up's own changes are not animated, nor, but in the tour (pictured at
            // set moments of its play), what follows until the picture: a page is pictured
            // as it ends up, without waiting for its transitions.
            motionBefore_ = setAnimations(host_.engine, false);
            // A scene starts from what it asks for, not from what the ones before left open;
            // what it must make is told from what was drawn before its set-up.
            if (scene.fresh) {
                AppModel::attemptQuietly(scene.fresh);
                QCoreApplication::sendPostedEvents();
            }
            before_ = Before{};
            if (auto* window = pictured(host_.env)) before_ = drawnBefore(*window, scene);
            AppModel::attemptQuietly(scene.setup);
            QCoreApplication::sendPostedEvents();
            if (scene.fixedSeconds > 0) setAnimations(host_.engine, motionBefore_);
        });
        sceneStart_ = std::chrono::steady_clock::now();
        polls_ = 0;
        settledFixed_ = false;
        lastFrame_ = QImage();
        report_ = SceneReport{scene.name, SceneStatus::written, {}};
        awaitScene();
    }

    // Waits until the scene's page shows with its subjects and work done, then for a
    // frame that holds still; past the limit the picture is taken and the scene failed.
    void dismissToasts() {
        while (!model_->notices().toasts().empty())
            model_->notices().dismissToast(QString::fromStdString(model_->notices().toasts().front().id));
    }

    void awaitScene() {
        const auto& scene = scenes_[index_];
        if (scene.withoutToasts) dismissToasts();
        auto* window = pictured(host_.env);
        bool ready = false;
        timed([&] {
            if (window) look(*window, host_.engine, scene, report_, before_);
            // Each subject in view: one scrolled out is looked for (and scrolled) again.
            ready = window && (scene.page.empty() || report_.shownPage == scene.page) &&
                    report_.missingSubjects.empty() &&
                    std::all_of(report_.subjects.begin(), report_.subjects.end(),
                                [](const SubjectShot& s) { return s.shown.w > 0.5 && s.shown.h > 0.5; }) &&
                    std::all_of(report_.content.begin(), report_.content.end(),
                                [](const ContentShot& c) { return isLook(c) || holds(c); }) &&
                    (!scene.ready || scene.ready());
        });
        // Counted in looks, not on the clock: a slow machine gets as many.
        bool late = polls_++ * kPoll > host_.sceneLimit;
        if (!window) {
            report_.reason = "no window to photograph";
            return shoot(window, QImage());
        }
        if (!ready && !late) return poll([this] { awaitScene(); });
        if (ready && !late && scene.fixedSeconds > 0 && !settledFixed_) {
            settledFixed_ = true;
            settled_ += scene.fixedSeconds;
            return stagePlay(scene, [this] { awaitScene(); });
        }
        // The tour stands still at its set moment; its window's own transitions (a scene's
        // fade, the window's new size) end on the real clock, and the picture waits for
        // them as for any other frame that moves.
        QImage frame;
        timed([&] {
            frame = window->grabWindow();
            if (!frame.isNull()) lookFromPicture(*window, scene, report_, frame);
        });
        // The look is the picture's: one drawn in another waits as any other content.
        const bool looks = std::all_of(report_.content.begin(), report_.content.end(),
                                       [](const ContentShot& c) { return !isLook(c) || holds(c); });
        if (ready && !looks && !late) {
            lastFrame_ = std::move(frame);
            return poll([this] { awaitScene(); });
        }
        ready = ready && looks;
        // A frame that never holds still (a pulse, a spinner of work going on) is taken
        // after kMaxFrames.
        if (ready && !late && (frame.isNull() || frame != lastFrame_) && report_.frames < kMaxFrames) {
            lastFrame_ = std::move(frame);
            ++report_.frames;
            return poll([this] { awaitScene(); });
        }
        report_.still = !frame.isNull() && frame == lastFrame_;
        if (!ready) report_.reason = notReady(scene);
        report_.seconds = elapsed();
        shoot(window, frame);
    }

    std::string notReady(const Scene& scene) const {
        std::string out = "not ready after " + std::to_string(int(host_.sceneLimit)) + " s:";
        if (!scene.page.empty() && report_.shownPage != scene.page)
            out += " shows " + (report_.shownPage.empty() ? std::string("no page") : report_.shownPage) + ", not " +
                   scene.page + ";";
        for (const auto& m : report_.missingSubjects)
            out += m.starts_with('!')   ? " still " + m.substr(1) + ";"
                   : m.starts_with('+') ? " no " + m.substr(1) + " made by its set-up;"
                                        : " no " + m + ";";
        for (const auto& c : report_.content)
            if (holds(c)) continue;
            else if (c.what == contentName(Content::rows)) out += " " + c.seen + " " + c.item + " rows;";
            else out += " its " + c.what + " " + (c.seen.empty() ? "not drawn" : "is " + c.seen) + ", not " + c.expected + ";";
        if (scene.ready && !scene.ready()) out += " its work is not done;";
        out.pop_back();
        return out;
    }

    void shoot(QQuickWindow* window, const QImage& frame) {
        const auto& s = scenes_[index_];
        setAnimations(host_.engine, motionBefore_);
        bool written = false;
        timed([&] {
            written = window && compose(frame, dir_ / (s.name + ".png"));
            if (window && host_.inspect) report_.problems = host_.inspect(*window, s.name);
        });
        if (!written) report_.status = SceneStatus::failed;
        else if (!report_.reason.empty()) report_.status = SceneStatus::failed;
        reports_[s.name] = report_;
        if (s.ending) timed([&] { AppModel::attemptQuietly(s.ending); });
        double hold = 0;
        if (auto value = host_.env("DIDID_SNAPSHOT_HOLD")) hold = holdSeconds(*value, s.name).value_or(0);
        ++index_;
        if (hold > 0) return fixedWait(s.name + " hold", hold, "DIDID_SNAPSHOT_HOLD", [this] { next(); });
        next();
    }

    // Runs `work` and counts its time as the run's own work.
    template <class F> void timed(F&& work) {
        auto start = std::chrono::steady_clock::now();
        work();
        worked_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void finishRun() {
        DesigningClock::holdAt(std::nullopt);
        if (stage_) {
            TourFlow::useClock(nullptr);
            TourFlow::useTimers(nullptr);
        }
        RunSummary summary;
        summary.refused = refused_;
        for (const auto& name : order_)
            summary.scenes.push_back(reports_[name]);
        summary.themeEditor = themeEditor_;
        summary.waitSeconds = waited_;
        summary.fixedWaits = fixed_;
        summary.waitRealSeconds = waitedReal_;
        summary.awaitSeconds = awaited_;
        summary.settleSeconds = settled_;
        summary.workSeconds = worked_;
        summary.wallSeconds = since(startedAt_);
        summary.restSeconds = summary.wallSeconds - waitedReal_ - awaited_ - worked_;
        {
            KnownGuiDiskWorkScope output(KnownGuiDiskWork::screenshotOutput);
            writeSummary(dir_ / "summary.json", summary);
        }
        std::fprintf(stderr, "%s\n", summaryLine(summary).c_str());
        quit();
    }

    QPointer<AppModel> model_;
    Host host_;
    std::filesystem::path dir_;
    std::vector<Scene> scenes_;
    size_t index_ = 0;
    // What the summary says: every scene taken into the run, in order, and the time spent.
    std::vector<std::string> order_;
    std::map<std::string, SceneReport> reports_;
    std::optional<std::string> refused_;
    bool themeEditor_ = false;
    std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point sceneStart_ = std::chrono::steady_clock::now();
    bool seeded_ = false;
    bool settledFixed_ = false;
    int polls_ = 0;
    bool motionBefore_ = true;
    QImage lastFrame_;
    Before before_;
    std::shared_ptr<StageTime> stage_;
    SceneReport report_;
    std::vector<FixedWait> fixed_;
    double awaited_ = 0;
    double waited_ = 0;
    double waitedReal_ = 0;
    double settled_ = 0;
    double worked_ = 0;
};

} // namespace

bool runIfRequested(AppModel& model, Host host) {
    auto dir = host.env("DIDID_SNAPSHOT_DIR");
    if (!dir) return false;
    std::error_code ec;
    std::filesystem::path folder(*dir);
    {
        KnownGuiDiskWorkScope output(KnownGuiDiskWork::screenshotOutput);
        std::filesystem::create_directories(folder, ec);
    }
    if (!host.timers) return false;
    auto* run = new Run(model, std::move(host), folder);
    run->begin();
    return true;
}

// ---- Capture

namespace {

QQuickWindow* pictured(const Env& env) {
    std::vector<QQuickWindow*> candidates;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        // The agent browsers' off-screen parking windows take no input and are never shown.
        if (auto* q = qobject_cast<QQuickWindow*>(w);
            q && q->isVisible() && q->contentItem() && !(q->flags() & Qt::WindowTransparentForInput))
            candidates.push_back(q);
    if (candidates.empty()) return nullptr;
    if (env("DIDID_SNAPSHOT_FLOAT"))
        for (auto* w : candidates)
            if ((w->flags() & Qt::WindowType_Mask) == Qt::Tool) return w;
    for (auto* w : candidates)
        if (w == QGuiApplication::focusWindow()) return w;
    return candidates.front();
}

bool compose(const QImage& shot, const std::filesystem::path& file) {
    if (shot.isNull()) return false;
    const int width = shot.width();
    const int height = shot.height();
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(1);
    {
        QPainter p(&canvas);
        // The backdrop: a two-colour gradient at 35 degrees (counter-clockwise from the
        // x axis, y up), behind the window.
        const double a = 35.0 * M_PI / 180.0;
        QPointF centre(width / 2.0, height / 2.0);
        QPointF dir(std::cos(a), -std::sin(a));
        double half = (width * std::abs(std::cos(a)) + height * std::abs(std::sin(a))) / 2.0;
        QLinearGradient g(centre - dir * half, centre + dir * half);
        g.setColorAt(0, QColor::fromRgbF(0.1f, 0.1f, 0.16f, 1));
        g.setColorAt(1, QColor::fromRgbF(0.3f, 0.18f, 0.32f, 1));
        p.fillRect(QRect(0, 0, width, height), g);
        QImage window = shot;
        window.setDevicePixelRatio(1);
        p.drawImage(QRect(0, 0, width, height), window);
    }
    std::error_code ec;
    KnownGuiDiskWorkScope output(KnownGuiDiskWork::screenshotOutput);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    return canvas.save(QString::fromStdString(file.string()), "PNG");
}

} // namespace

bool capture(const std::filesystem::path& file, const Env& env) {
    QQuickWindow* pick = pictured(env);
    return pick && compose(pick->grabWindow(), file);
}

bool renderThemeEditor(const std::filesystem::path& file, QQmlEngine* engine) {
    if (!engine) return false;
    QString path;
    QDirIterator it(QStringLiteral(":/Didid"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        auto next = it.next();
        if (QFileInfo(next).fileName() == QLatin1String("ThemeEditor.qml")) {
            path = next;
            break;
        }
    }
    if (path.isEmpty()) return false;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc") + path));
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) return false;
    // The demo theme: two colour points, grain 0.6, intensity 0.65, automatic mode.
    QVariantMap theme{{"mode", "auto"},
                      {"colors", QVariantList{QVariantMap{{"x", 0.83}, {"y", 41.0 / 92.0}},
                                              QVariantMap{{"x", 0.95}, {"y", 61.0 / 92.0}}}},
                      {"grain", 0.6},
                      {"intensity", 0.65}};
    item->setProperty("theme", theme);
    QQuickWindow window;
    window.setColor(QColor::fromRgbF(0.12f, 0.1f, 0.16f, 1));
    // Its ideal size: a width it sets itself, else its implicit one.
    double w = std::max(1.0, item->width() > 0 ? item->width() : item->implicitWidth());
    double h = std::max(1.0, item->height() > 0 ? item->height() : item->implicitHeight());
    window.resize(static_cast<int>(std::ceil(w + 40)), static_cast<int>(std::ceil(h + 40)));
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(20, 20));
    item->setSize(QSizeF(w, h));
    item->setProperty("clip", true);
    // Rounded corners of 14 where the editor draws its own background.
    if (item->property("radius").isValid()) item->setProperty("radius", 14);
    window.show();
    // Its canvases (the colour field's dot grid, the grain slider's wave) paint a frame or
    // more after they are made: the picture waits until each has painted once and then
    // holds still.
    std::vector<QQuickItem*> canvases;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
        if (at->inherits("QQuickCanvasItem")) canvases.push_back(at);
        for (auto* child : at->childItems()) find(child);
    };
    find(item);
    QQmlComponent counter(engine);
    counter.setData("import QtQml\nQtObject {\n    property int count: 0\n    property var seen: ({})\n"
                    "    function watch(canvas, i) { canvas.painted.connect(function() {\n"
                    "        if (!seen[i]) { seen[i] = true; count++ } }) }\n}\n",
                    QUrl());
    std::unique_ptr<QObject> painted(counter.create());
    for (size_t i = 0; i < canvases.size() && painted; ++i) {
        QMetaObject::invokeMethod(painted.get(), "watch", Q_ARG(QVariant, QVariant::fromValue<QObject*>(canvases[i])),
                                  Q_ARG(QVariant, QVariant(static_cast<int>(i))));
        QMetaObject::invokeMethod(canvases[i], "requestPaint");
    }
    auto allPainted = [&] { return !painted || painted->property("count").toInt() >= static_cast<int>(canvases.size()); };
    QImage shot = window.grabWindow();
    for (int frame = 0; frame < 100; ++frame) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QImage next = window.grabWindow();
        bool still = !next.isNull() && next == shot;
        shot = std::move(next);
        if (still && allPainted()) break;
    }
    window.hide();
    item->setParentItem(nullptr);
    if (shot.isNull()) return false;
    KnownGuiDiskWorkScope output(KnownGuiDiskWork::screenshotOutput);
    return shot.save(QString::fromStdString(file.string()), "PNG");
}

// ---- Platform

namespace {

// The agent tool of a screenshot run: the one DIDID_DIVOZO_PATH names, else the scripted
// stand-in of the build the executable belongs to (build/dev/app/didid beside
// build/dev/tests/support/divozo/divozo), so the README's command needs nothing more. The
// stand-in answers every turn with one short reply and ends it, unless given a scenario of
// the caller's: a chat turn the scenes start ends the same way on every run.
void prepareAgent(const Env& env) {
    if (!env("DIDID_DIVOZO_PATH")) {
        std::error_code ec;
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return;
        auto standin = self.parent_path().parent_path() / "tests" / "support" / "divozo" / "divozo";
        if (::access(standin.c_str(), X_OK) != 0) return;
        ::setenv("DIDID_DIVOZO_PATH", standin.c_str(), 1);
    }
    if (env("DIVOZO_SCENARIO")) return;
    auto file = std::filesystem::temp_directory_path() / ("didid-scene-agent-" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(file, std::ios::trunc);
        out << R"({"turn": [{"text": ")" << kAgentReply << R"("}, {"result": {}}]})";
        if (!out) return;
    }
    ::setenv("DIVOZO_SCENARIO", file.c_str(), 1);
}

} // namespace

void preparePlatform(const Env& env) {
    if (!env("DIDID_SNAPSHOT_DIR")) return;
    // The pictures reach no network and look alike on every machine: people get their
    // drawn stand-ins, never a generated picture fetched or left in a cache, and logins and
    // apps their letter tiles.
    GlyphAvatarStore::keepLocal();
    AppLogoStore::keepLocal();
    prepareAgent(env);
    auto platform = env("QT_QPA_PLATFORM");
    bool display = env("DISPLAY").has_value() || env("WAYLAND_DISPLAY").has_value();
    bool offscreen = platform ? *platform == "offscreen" : !display;
    if (!offscreen) return;
    // One screen larger than any window the run asks for, at device pixel ratio 2. The
    // offscreen platform keeps its windows at ratio 1 whatever the screen says, so the
    // ratio comes from Qt's scale factor and the screen is given in device pixels.
    double width = std::max(2560.0, number(env("DIDID_SNAPSHOT_WIDTH")).value_or(0) + 200) * 2;
    double height = std::max(1600.0, number(env("DIDID_SNAPSHOT_HEIGHT")).value_or(0) + 200) * 2;
    // One file per screen size, replaced whole, so runs side by side never read half of it.
    auto size = std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height));
    auto config = std::filesystem::temp_directory_path() / ("didid-snapshot-screen-" + size + ".json");
    auto partial = config;
    partial += "." + std::to_string(::getpid());
    {
        std::ofstream out(partial, std::ios::trunc);
        out << "{\"screens\":[{\"name\":\"snapshot\",\"x\":0,\"y\":0,\"width\":" << static_cast<int>(width)
            << ",\"height\":" << static_cast<int>(height)
            << ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}";
        if (!out) return;
    }
    std::error_code ec;
    std::filesystem::rename(partial, config, ec);
    if (ec) return;
    auto value = "offscreen:configfile=" + config.string();
    ::setenv("QT_QPA_PLATFORM", value.c_str(), 1);
    if (!env("QT_SCALE_FACTOR")) ::setenv("QT_SCALE_FACTOR", "2", 1);
    if (!env("QSG_RENDER_LOOP")) ::setenv("QSG_RENDER_LOOP", "basic", 1);
}

} // namespace didid::SnapshotDriver

// The design-system gallery rendered headless in light and dark, with checks on a few
// pixel regions; and the symbol map against every symbol name the QML files use.

#include "core/model/Inbox.h"
#include "core/model/Memory.h"
#include "core/model/Task.h"
#include "core/templates/RoleTemplates.h"
#include "core/templates/TeamPresets.h"
#include "ui/UiTestSupport.h"
#include "ui/shell/WindowTestSupport.h"
#include "ui/design/DesignImages.h"
#include "ui/design/PaletteModel.h"
#include "ui/design/SymbolMap.h"
#include "ui/design/TokensQml.h"
#include "ui/platform/WindowButtonLayout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <set>

// Avatar views in this test program ask a closed loopback port, never the internet
// (set before anything makes the shared avatar store).
[[maybe_unused]] static const bool kAvatarServiceOnLoopback = [] {
    qputenv("DIDID_AVATAR_SERVICE", "http://127.0.0.1:9");
    return true;
}();

namespace didid {
namespace {

QStringList gWarnings;
QtMessageHandler gPrevious = nullptr;

void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) gWarnings << msg;
    if (gPrevious) gPrevious(type, ctx, msg);
}

struct Rendered {
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QImage image;

    QQuickItem* item(const char* name) const { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    QRect rectOf(const char* name) const {
        auto* it = item(name);
        if (!it) return {};
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())).toAlignedRect();
    }
    // Mean colour of a region of the grabbed picture.
    QColor mean(QRect r) const {
        r = r.intersected(image.rect());
        double red = 0, green = 0, blue = 0;
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                QColor c = image.pixelColor(x, y);
                red += c.redF();
                green += c.greenF();
                blue += c.blueF();
                ++n;
            }
        if (n == 0) return {};
        return QColor::fromRgbF(float(red / n), float(green / n), float(blue / n));
    }
};

double luminance(const QColor& c) { return RGB{c.redF(), c.greenF(), c.blueF()}.luminance(); }

Rendered render(bool dark) {
    test::qtApp();
    MotionSingleton::instance().setEnabled(false); // steady pictures
    Rendered r;
    r.engine = std::make_unique<QQmlEngine>();
    r.engine->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(r.engine.get());
    component.setData(QByteArray("import QtQuick\nimport Didid\n"
                                 "Window { width: 1690; height: 920; visible: true; color: \"black\"\n"
                                 "  Gallery { objectName: \"gallery\"; dark: ") +
                          (dark ? "true" : "false") + " }\n}\n",
                      QUrl(QStringLiteral("qrc:/DesignGalleryTest.qml")));
    r.root.reset(component.create());
    if (!r.root) {
        ADD_FAILURE() << component.errorString().toStdString();
        return r;
    }
    r.window = qobject_cast<QQuickWindow*>(r.root.get());
    EXPECT_TRUE(r.window);
    if (!r.window) return r;
    EXPECT_TRUE(test::waitUntil([&] { return r.window->isExposed(); }));
    // Images loaded and canvases painted.
    EXPECT_TRUE(test::waitForRest(r.window));
    r.image = r.window->grabWindow();
    // Kept to look at, beside the other runs' files: never in the folder the test runs from,
    // which may be the checkout's own.
    QString file = QDir::temp().filePath(
        QStringLiteral("design-gallery-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    r.image.save(file);
    return r;
}

class DesignGallery : public ::testing::TestWithParam<bool> {};

TEST_P(DesignGallery, RendersEveryComponentWithThePaletteColours) {
    bool dark = GetParam();
    WindowButtonLayout::instance().setLayout(QString::fromLatin1(kDefaultButtonLayout));
    gWarnings.clear();
    gPrevious = qInstallMessageHandler(collect);
    Rendered r = render(dark);
    qInstallMessageHandler(gPrevious);
    ASSERT_TRUE(r.window);
    ASSERT_FALSE(r.image.isNull());
    EXPECT_EQ(r.image.size(), QSize(1690, 920));
    // The deliberate unmapped symbol is the one warning allowed.
    for (const auto& w : gWarnings)
        if (w.contains(QStringLiteral("qml")) && !w.contains(QStringLiteral("no.such.symbol.name")))
            ADD_FAILURE() << w.toStdString();

    auto palette = Palette::make(SpaceTheme::defaultTheme(), dark);

    // The background under the sidebar, below its rows: about the composite colour.
    QColor bg = r.mean(QRect(5, 860, 40, 40));
    EXPECT_NEAR(bg.redF(), palette.composite.r, 0.06);
    EXPECT_NEAR(bg.greenF(), palette.composite.g, 0.06);
    EXPECT_NEAR(bg.blueF(), palette.composite.b, 0.06);

    // The grain shows: the background's grey levels spread around their mean.
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = 860; y < 900; ++y)
        for (int x = 5; x < 45; ++x) {
            double l = r.image.pixelColor(x, y).valueF();
            sum += l;
            sq += l * l;
            ++n;
        }
    double spread = std::sqrt(std::max(0.0, sq / n - (sum / n) * (sum / n)));
    EXPECT_GT(spread, 0.01) << "no grain";
    EXPECT_LT(spread, 0.08) << "grain too strong";

    // The card's own fill in an empty corner.
    QRect card = r.rectOf("contentCard");
    ASSERT_FALSE(card.isEmpty());
    QColor fill = r.mean(QRect(card.right() - 40, card.bottom() - 30, 20, 15));
    EXPECT_NEAR(fill.redF(), palette.cardFill.r * palette.cardFill.a + palette.composite.r * (1 - palette.cardFill.a), 0.05);
    EXPECT_NEAR(fill.blueF(), palette.cardFill.b * palette.cardFill.a + palette.composite.b * (1 - palette.cardFill.a), 0.05);

    // The primary button's fill is the fixed indigo, away from its label.
    QRect primary = r.rectOf("primaryButton");
    ASSERT_FALSE(primary.isEmpty());
    QColor indigo = r.mean(QRect(primary.left() + 6, primary.top() + 12, 8, 12));
    EXPECT_NEAR(indigo.redF(), 0.29, 0.03);
    EXPECT_NEAR(indigo.greenF(), 0.30, 0.03);
    EXPECT_NEAR(indigo.blueF(), 0.86, 0.03);

    // The selected sidebar row stands out from the background in both appearances.
    QRect row = r.rectOf("rowSelected");
    ASSERT_FALSE(row.isEmpty());
    QColor selected = r.mean(QRect(row.right() - 30, row.top() + 8, 20, 12));
    EXPECT_GT(luminance(selected), luminance(bg) + 0.02);

    // The theme editor is dark whatever the appearance.
    QRect editor = r.rectOf("themeEditor");
    ASSERT_FALSE(editor.isEmpty());
    EXPECT_LT(luminance(r.mean(QRect(editor.left() + 3, editor.bottom() - 5, 60, 3))), 0.05);

    // The window's buttons where a desktop that says nothing keeps them: at the top right,
    // plain (no coloured light at rest), the close cross drawn in the text colour.
    QRect windowButtons = r.rectOf("windowButtonsRight");
    ASSERT_FALSE(windowButtons.isEmpty());
    EXPECT_TRUE(r.rectOf("windowButtonsLeft").isEmpty());
    EXPECT_EQ(windowButtons.right() + 1, 1690 - WindowButtonLayout::inset());
    EXPECT_EQ(windowButtons.top(), WindowButtonLayout::top());
    const int size = WindowButtonLayout::buttonSize();
    QRect close(windowButtons.right() + 1 - size, windowButtons.top(), size, size);
    QColor closeFill = r.mean(QRect(close.left() + 3, close.center().y() - 1, 3, 3));
    EXPECT_LT(closeFill.hsvSaturationF(), 0.35) << "no red light at rest";
    QColor cross = r.mean(QRect(close.center().x() - 1, close.center().y() - 1, 2, 2));
    EXPECT_GT(std::abs(luminance(cross) - luminance(closeFill)), 0.2) << "the cross shows";

    // A one-colour tile is flat; a three-colour tile shows the mesh (corners differ).
    QRect flat = r.rectOf("tile0"), mesh = r.rectOf("tile2");
    ASSERT_FALSE(flat.isEmpty());
    ASSERT_FALSE(mesh.isEmpty());
    auto corner = [&](QRect t, bool right, bool bottom) {
        return r.mean(QRect(right ? t.right() - 12 : t.left() + 4, bottom ? t.bottom() - 12 : t.top() + 4, 8, 8));
    };
    auto distance = [](QColor a, QColor b) {
        return std::abs(a.redF() - b.redF()) + std::abs(a.greenF() - b.greenF()) + std::abs(a.blueF() - b.blueF());
    };
    EXPECT_LT(distance(corner(flat, false, false), corner(flat, true, true)), 0.08);
    EXPECT_GT(distance(corner(mesh, false, false), corner(mesh, true, false)), 0.15);
}

INSTANTIATE_TEST_SUITE_P(Appearances, DesignGallery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

// Every symbol name written in the module's QML has a mapping (the gallery's one
// deliberate unmapped name shows the fallback).
TEST(DesignSymbols, EveryNameTheQmlUsesIsMapped) {
    test::qtApp();
    static const QRegularExpression assignment(QStringLiteral(R"(\b\w*[sS]ymbol\s*:\s*([^\n;,}]*))"));
    static const QRegularExpression call(QStringLiteral(R"re(Symbols\.\w+\(\s*"([^"]+)")re"));
    static const QRegularExpression literal(QStringLiteral(R"re("([^"]*)")re"));
    std::set<QString> used;
    int files = 0;
    QDirIterator it(QStringLiteral(":/Didid"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        ++files;
        for (auto m = assignment.globalMatch(text); m.hasNext();) {
            QString expr = m.next().captured(1);
            for (auto l = literal.globalMatch(expr); l.hasNext();) used.insert(l.next().captured(1));
        }
        for (auto m = call.globalMatch(text); m.hasNext();) used.insert(m.next().captured(1));
    }
    EXPECT_GT(files, 20);
    EXPECT_GT(used.size(), 15u);
    for (const auto& name : used) {
        if (name.isEmpty() || name == QStringLiteral("no.such.symbol.name")) continue;
        EXPECT_TRUE(symbols::codepoint(name.toStdString()).has_value()) << "no symbol for " << name.toStdString();
    }
}

// Symbol names kept as data (role templates, team presets, status and kind symbols).
TEST(DesignSymbols, EveryDataSymbolIsMapped) {
    std::vector<std::string> names;
    for (const auto& t : RoleTemplate::all()) names.push_back(t.symbol);
    for (const auto& p : TeamPreset::all()) {
        names.push_back(p.symbol);
        for (const auto& d : p.departments) names.push_back(d.icon);
    }
    for (auto s : {TaskStatus::backlog, TaskStatus::todo, TaskStatus::inProgress, TaskStatus::inReview,
                   TaskStatus::blocked, TaskStatus::done, TaskStatus::cancelled})
        names.emplace_back(symbol(s));
    for (auto k : {InboxKind::approval, InboxKind::permission, InboxKind::question, InboxKind::report,
                   InboxKind::hireRequest, InboxKind::escalation, InboxKind::budget, InboxKind::breaker,
                   InboxKind::loop, InboxKind::message})
        names.emplace_back(symbol(k));
    for (auto k : {MemoryKind::fact, MemoryKind::decision, MemoryKind::preference, MemoryKind::lesson,
                   MemoryKind::procedure})
        names.emplace_back(symbol(k));
    for (const auto& n : names)
        if (!n.empty()) EXPECT_TRUE(symbols::codepoint(n).has_value()) << "no symbol for " << n;
}

TEST(DesignSymbols, UnmappedNameShowsTheFallback) {
    auto glyph = [](const char* name) {
        auto cp = symbols::codepoint(name);
        return cp ? *cp : symbols::fallbackCodepoint;
    };
    EXPECT_EQ(glyph("sun.max.fill"), 0xe518u);
    EXPECT_EQ(glyph("no.such.symbol"), symbols::fallbackCodepoint);
    // Every mapped name has a real glyph.
    for (auto n : symbols::names()) EXPECT_NE(glyph(std::string(n).c_str()), symbols::fallbackCodepoint);
}

} // namespace
} // namespace didid

namespace didid {
namespace {

// The singletons resolve by their names beside QtQuick's own types.
TEST(DesignQml, SingletonsResolveBesideQtQuick) {
    test::qtApp();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Didid\nItem {\n"
                      "  property color onGlass: ThemePalette.make(ThemePalette.defaultTheme(), true).onGlass\n"
                      "  property color indigo: Tokens.indigo\n"
                      "  property int quick: Motion.quick.duration\n"
                      "  property string glyph: Symbols.glyph(\"plus\")\n"
                      "  property string initials: DesignMath.initials(\"zir lee young\")\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/DesignSingletonsTest.qml")));
    std::unique_ptr<QObject> item(component.create());
    ASSERT_TRUE(item) << component.errorString().toStdString();
    EXPECT_EQ(item->property("onGlass").value<QColor>(), QColor(Qt::white));
    EXPECT_NEAR(item->property("indigo").value<QColor>().blueF(), 0.86, 0.002);
    EXPECT_EQ(item->property("glyph").toString(), QString(QChar(0xe145)));
    EXPECT_EQ(item->property("initials").toString(), QStringLiteral("ZL"));
}

} // namespace
} // namespace didid

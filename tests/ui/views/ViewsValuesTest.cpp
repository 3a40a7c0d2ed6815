// File kinds, chip names, the flow and header arithmetic, fills, status words, and the
// relative-time and money texts.

#include "support/TempDir.h"
#include "ui/UiTestSupport.h"
#include "ui/views/ViewValues.h"
#include "ui/QtTestText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace didid {
namespace {

using test::q;


TEST(FileKindTest, TableOfKinds) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "Thing.app");
    std::filesystem::create_directories(dir / "Sheet.numbers");
    std::filesystem::create_directories(dir / "Deck.key");
    std::filesystem::create_directories(dir / "plain.d");
    struct Case {
        QString path;
        const char* symbol;
    } cases[] = {
        {q("/nowhere/folder/"), "folder.fill"},
        {q(dir / "plain.d"), "folder.fill"},
        {q(dir / "Thing.app"), "doc.fill"},
        {q(dir / "Sheet.numbers"), "tablecells.fill"},
        {q(dir / "Deck.key"), "rectangle.on.rectangle.angled.fill"},
        {q("/a/report.PDF"), "doc.richtext.fill"},
        {q("/a/shot.PNG"), "photo.fill"},
        {q("/a/page.htm"), "chevron.left.forwardslash.chevron.right"},
        {q("/a/main.cpp"), "curlybraces"},
        {q("/a/data.tsv"), "tablecells.fill"},
        {q("/a/notes.md"), "doc.text.fill"},
        {q("/a/slides.pptx"), "rectangle.on.rectangle.angled.fill"},
        {q("/a/x.tar"), "doc.zipper"},
        {q("/a/clip.webm"), "film.fill"},
        {q("/a/song.aiff"), "waveform"},
        {q("/a/Makefile"), "doc.fill"},
        {q("/a/.bashrc"), "doc.fill"},
        {q("/a/x.unknown"), "doc.fill"},
    };
    // A folder is looked for on the disk.
    test::offGuiThread([&] {
        // The path goes into the failure message, since the rows share one assertion and could not
        // be told apart otherwise.
        for (const Case& c : cases) EXPECT_EQ(FileKind::of(c.path).symbol, q(c.symbol)) << c.path.toStdString();
        // Here the whole value is compared, the three numbers as well as the symbol. The two paths
        // differ only in the final slash, and nothing exists at /x/y, so the slash alone makes the
        // folder.
        EXPECT_EQ(FileKind::of(q("/x/")), (FileKind{"folder.fill", 0.4, 0.65, 0.95}));
        EXPECT_EQ(FileKind::of(q("/x/y")), (FileKind{"doc.fill", 0.6, 0.6, 0.6}));
    });
    // Told, nothing is looked for.
    EXPECT_EQ(FileKind::forPath(q("/nowhere/plain"), true).symbol, q("folder.fill"));
    // Being told that the path is a directory does not override the extension: an .app stays a
    // document.
    EXPECT_EQ(FileKind::forPath(q("/nowhere/Thing.app"), true).symbol, q("doc.fill"));
    // The trailing slash wins over the false flag, and over the .d extension too.
    EXPECT_EQ(FileKind::forPath(q("/nowhere/plain.d/"), false).symbol, q("folder.fill"));
}

// A long name keeps its first 18 and last 13 characters around one ellipsis, so the file extension
// stays readable. The cases pin 34 characters as still shown whole and 40 as shortened.
TEST(FileKindTest, LongNamesAreShortenedInTheMiddle) {
    QString name40 = q("abcdefghijklmnopqrstuvwxyz0123456789.txt");
    // 26 letters, 10 digits and ".txt" make 40; the cut positions below rest on that length.
    ASSERT_EQ(name40.size(), 40);
    EXPECT_EQ(chipDisplayName(QStringLiteral("/d/") + name40), name40.left(18) + QChar(0x2026) + name40.right(13));
    // 18 + 1 + 13 = 32.
    EXPECT_EQ(chipDisplayName(QStringLiteral("/d/") + name40).size(), 32);
    QString name34 = name40.left(34);
    EXPECT_EQ(chipDisplayName(QStringLiteral("/d/") + name34), name34);
    // The final slash has to go before the last path component is taken, or the name would come
    // out empty.
    EXPECT_EQ(chipDisplayName(q("/d/folder/")), q("folder"));

    // Characters as drawn, not UTF-16 units: emoji (two units each, or a joined family of
    // several) and a letter with its combining accent are kept whole on either side.
    const QString smile = QString::fromUtf8("\U0001F600");
    // Three emoji of two units each and two joiners make 8 UTF-16 units that are drawn as one
    // character.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString accented = QString::fromUtf8("e\u0301");
    struct Case {
        QString name, shown;
    };
    // The first row has 34 characters in 68 units and must stay whole, which a limit counted in
    // units would break. The last row has 20 accented letters and then 20 emoji, so each side of
    // the cut keeps a different kind of cluster: 18 from the front, 13 from the back.
    const Case cases[] = {
        {smile.repeated(34), smile.repeated(34)},
        {smile.repeated(40), smile.repeated(18) + QChar(0x2026) + smile.repeated(13)},
        {family.repeated(40), family.repeated(18) + QChar(0x2026) + family.repeated(13)},
        {accented.repeated(20) + smile.repeated(20),
         accented.repeated(18) + QChar(0x2026) + smile.repeated(13)},
    };
    for (const auto& c : cases) EXPECT_EQ(chipDisplayName(QStringLiteral("/d/") + c.name), c.shown) << c.name.toStdString();
}

TEST(FlowLayoutTest, MeasureAndPlace) {
    std::vector<Size> chips = {{90, 24}, {90, 24}, {90, 24}};
    // Two chips and a gap take 90 + 6 + 90 = 186 of the 200; a third would need 282, so it wraps.
    // The height is 24 + 6 + 24 = 54, and the width reported is that of the widest row, not the
    // 200 offered.
    EXPECT_EQ(FlowLayout::measure(chips, 200.0, 6), (Size{186, 54}));
    EXPECT_EQ(FlowLayout::place(chips, 0, 0, 200, 6), (std::vector<Point>{{0, 0}, {96, 0}, {0, 30}}));
    // No width: one row.
    EXPECT_EQ(FlowLayout::measure(chips, std::nullopt, 6), (Size{282, 24}));
    // A child wider than the width sits alone on the first row.
    EXPECT_EQ(FlowLayout::measure({{300, 20}, {10, 10}}, 200.0, 6), (Size{200, 36}));
    // The second child starts again at x 5, below the first: 7 + 20 + 6 = 33. The size measured
    // above is held to the 200 offered although the child is 300 wide.
    EXPECT_EQ(FlowLayout::place({{300, 20}, {10, 10}}, 5, 7, 205, 6), (std::vector<Point>{{5, 7}, {5, 33}}));
    // No children means no gap either, so both sides are zero.
    EXPECT_EQ(FlowLayout::measure({}, 100.0, 6), (Size{0, 0}));
}

// The row picks the richest set of actions that fits beside the title's claim and a gap of 24,
// then gives the title what is left, up to its ideal and never below its minimum.
TEST(HeaderRowTest, DensitySteps) {
    // Widths of the actions at full, compact and minimal density, in that order.
    const double actions[3] = {300, 180, 60};
    // With an ideal of 150, full needs 150 + 24 + 300 = 474, so one unit less drops to compact,
    // and anything under 354 drops to minimal. With an ideal of 500 the claim is 260: full needs
    // 584, which 600 allows, and the title ends at 600 - 24 - 300 = 276. At 500 only compact fits
    // (464), leaving 500 - 24 - 180 = 296.
    struct Case {
        double width, tmin, tideal;
        HeaderRow want;
    } cases[] = {
        // Short title: it claims its ideal width; the rest goes to the actions.
        {600, 100, 150, {150, 300, HeaderDensity::full}},
        {150 + 24 + 300, 100, 150, {150, 300, HeaderDensity::full}},
        {150 + 24 + 299, 100, 150, {150, 180, HeaderDensity::compact}},
        {150 + 24 + 179, 100, 150, {150, 60, HeaderDensity::minimal}},
        // A wide subtitle claims 260 while the actions are chosen, then truncates.
        {600, 120, 500, {276, 300, HeaderDensity::full}},
        {500, 120, 500, {296, 180, HeaderDensity::compact}},
        // A title wider than the row keeps its width; minimal at its natural width.
        {300, 400, 400, {400, 60, HeaderDensity::minimal}},
    };
    for (const Case& c : cases) {
        HeaderRow got = measureHeaderRow(c.width, c.tmin, c.tideal, actions);
        EXPECT_EQ(got.density, c.want.density) << c.width;
        EXPECT_DOUBLE_EQ(got.actionsWidth, c.want.actionsWidth) << c.width;
        EXPECT_DOUBLE_EQ(got.titleWidth, c.want.titleWidth) << c.width;
    }
}

TEST(FillsTest, HeaderButtonTable) {
    // Pressed outranks hovered where both are set. Hovering changes nothing on an active button
    // (0.11 either way), and a plain button that is disabled stays at 0 even under the pointer.
    struct Case {
        bool prominent, active, pressed, hovered, enabled;
        double want;
    } cases[] = {
        {true, false, true, true, true, 0.18}, {true, false, false, true, true, 0.14},
        {true, false, false, false, true, 0.10}, {false, true, true, true, true, 0.16},
        {false, true, false, true, true, 0.11}, {false, true, false, false, true, 0.11},
        {false, false, true, true, true, 0.11}, {false, false, false, true, true, 0.07},
        {false, false, false, true, false, 0},  {false, false, false, false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Fills::headerButton(c.prominent, c.active, c.pressed, c.hovered, c.enabled), c.want);
    EXPECT_DOUBLE_EQ(Fills::hoverRow(true, true), 0.09);
    EXPECT_DOUBLE_EQ(Fills::hoverRow(false, true), 0.05);
    EXPECT_DOUBLE_EQ(Fills::hoverRow(false, false), 0);
    // Unlike a row, a search field has a fill at rest, 0.05, and the other states only deepen it.
    EXPECT_DOUBLE_EQ(Fills::searchField(true, true), 0.08);
    EXPECT_DOUBLE_EQ(Fills::searchField(false, true), 0.065);
    EXPECT_DOUBLE_EQ(Fills::searchField(false, false), 0.05);
}

TEST(StatusWordTest, EveryStatus) {
    EXPECT_EQ(statusWord(EmployeeStatus::waitingOnHuman), q("Needs you"));
    EXPECT_EQ(statusWord(EmployeeStatus::offline), q("Offline"));
    EXPECT_EQ(statusWord(EmployeeStatus::paused), q("Paused"));
}

TEST(RelativeTimeTest, JustNowAndPhrases) {
    using namespace std::chrono;
    // A Wednesday noon, so day and week words do not cross a month edge.
    auto now = sys_days{year{2026} / 3 / 18} + hours{12};
    // The offsets are seconds held as double, so they are cast to the clock's own tick before
    // being added to a time point. The present moment and the locale are passed in, which keeps
    // the texts independent of the machine running the test.
    auto at = [&](auto d) { return relativeTime(now + duration_cast<system_clock::duration>(d), now, "en_US"); };
    // "Just now" ends at 45 seconds: 44.9 is inside on either side of now, 45 is already counted.
    // Going back 40 days from 18 March gives 6 February, hence "last mo.", and 800 days back falls
    // in January 2024, hence "2 yr. ago".
    struct Case {
        duration<double> offset;
        const char* want;
    } cases[] = {
        {milliseconds(-44900), "just now"},
        {milliseconds(44900), "just now"},
        {seconds(-45), "45 sec. ago"},
        {minutes(-5), "5 min. ago"},
        {minutes(5), "in 5 min."},
        {hours(-2), "2 hr. ago"},
        {hours(-24), "yesterday"},
        {hours(24), "tomorrow"},
        {hours(-24 * 3), "3 days ago"},
        {hours(-24 * 7), "last wk."},
        {hours(-24 * 40), "last mo."},
        {hours(-24 * 800), "2 yr. ago"},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.offset).toStdString(), c.want) << c.offset.count();
}

TEST(MoneyTest, CurrencyInTheLocale) {
    EXPECT_EQ(money(12.5, 2, "en_US"), q("$12.50"));
    // Halves round to the even neighbour: 12.5 goes down to 12, while 13.5 below goes up to 14.
    EXPECT_EQ(money(12.5, 0, "en_US"), q("$12"));
    EXPECT_EQ(money(13.5, 0, "en_US"), q("$14"));
    EXPECT_EQ(money(1234.5678, 3, "en_US"), q("$1,234.568"));
    EXPECT_EQ(money(-0.4, 2, "en_US"), q("-$0.40"));
    // The locale changes only the form, not the currency: a decimal comma, and the dollar sign
    // last after a no-break space.
    EXPECT_EQ(money(12.5, 2, "de_DE"), q("12,50\u00A0$"));
}

} // namespace
} // namespace didid

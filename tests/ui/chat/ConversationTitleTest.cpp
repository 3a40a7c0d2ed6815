// The name an untitled side chat takes from the CEO's first message in it.

#include "ui/chat/ConversationTitle.h"

#include <QString>

#include <gtest/gtest.h>

namespace didid {
namespace {

// Runs a table of message bodies through ConversationTitle::make and compares each result with the
// title expected for it. The helper builds the bodies and titles whose length matters, so the
// limit is tested exactly at 40 characters and one past it. Cases share no state, so a row can be
// added or moved freely.
QString repeatedTitleText(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ConversationTitleTest, FirstLineWithPathsShortenedAndAtMostFortyCharacters) {
    // Expected to vanish when it follows attached files, but to be kept and cut when it is the
    // whole body.
    const QString hint = QStringLiteral("(Files above are attached \u2014 read them with the Read tool.)");
    // Two code points, each a surrogate pair: 40 of these are 160 UTF-16 units yet must stay
    // whole, so a limit counted in units or code points fails here.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // one character, four UTF-16 units
    struct Case {
        const char* name;
        QString body;
        QString title;
    };
    // Over the limit, 38 characters and an ellipsis remain, so 41 letters give a title of 39.
    // Paths shorten before that cut: the 63-character App.swift line becomes 26 and stays whole.
    for (const auto& c : std::vector<Case>{
             {"an absolute path in backticks", "Fix `/home/u/p/Sources/App.swift` now", "Fix App.swift now"},
             {"two paths on the line", "Compare `/a/b/one.c` with `/x/two.c`", "Compare one.c with two.c"},
             {"a relative path stays", "See `src/App.swift`", "See `src/App.swift`"},
             {"a path of one component stays", "Open `/App.swift`", "Open `/App.swift`"},
             {"empty", "", "New chat"},
             {"spaces and tabs only", " \t  ", "New chat"},
             {"spaces and tabs trimmed, inner ones kept", "  \tHello  there\t ", "Hello  there"},
             {"the first line", "First line\nsecond line", "First line"},
             {"empty lines before it", "\n\r\n  Real start\r\nmore", "Real start"},
             {"a carriage return alone", "one\rtwo", "one"},
             {"vertical tab", "\vup\vdown", "up"},
             {"form feed", "page\fnext", "page"},
             {"next line", QStringLiteral("left\u0085right"), "left"},
             {"line separator", QStringLiteral("top\u2028bottom"), "top"},
             {"paragraph separator", QStringLiteral("para\u2029graph"), "para"},
             {"attached files only", "`/w/att/a.png` `/w/att/b.txt`\n\n" + hint, "a.png b.txt"},
             {"text with attached files", "Look at this `/w/att/shot.png`\n\n" + hint, "Look at this shot.png"},
             // Nothing left once the hint is gone: the whole body, cut like any other.
             {"the hint alone", hint, QStringLiteral("(Files above are attached \u2014 read them \u2026")},
             {"exactly forty", repeatedTitleText("a", 40), repeatedTitleText("a", 40)},
             {"forty-one", repeatedTitleText("a", 41), repeatedTitleText("a", 38) + QChar(0x2026)},
             {"cut after the path is shortened",
              "Please fix `/very/long/folder/names/that/go/on/App.swift` today",
              QStringLiteral("Please fix App.swift today")},
             {"characters, not code units: forty", repeatedTitleText(thumb, 40), repeatedTitleText(thumb, 40)},
             {"characters, not code units: forty-one", repeatedTitleText(thumb, 41),
              repeatedTitleText(thumb, 38) + QChar(0x2026)},
         }) {
        // All cases share one expectation, so only this name tells which one failed.
        SCOPED_TRACE(c.name);
        // A mismatch does not stop the loop; the remaining cases still run.
        EXPECT_EQ(ConversationTitle::make(c.body).toStdString(), c.title.toStdString());
    }
}

} // namespace
} // namespace didid

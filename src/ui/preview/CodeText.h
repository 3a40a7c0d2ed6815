#pragma once

// The code view's text prepared once, off the main thread: where each numbered line
// starts, how wide the gutter is, and which ranges a light syntax tint colours. The view
// then lays out only the lines it shows.

#include <QColor>
#include <QString>
#include <QStringView>

#include <vector>

namespace didid {

struct LineIndex {
    // UTF-16 offset of each numbered line's start; a final empty line gets no number.
    std::vector<int> starts{0};

    // Only line feeds start a line.
    static LineIndex of(QStringView text);
    int count() const { return static_cast<int>(starts.size()); }
    // The line that holds the offset.
    int lineAt(int offset) const;
    // The UTF-16 range of a line without its line feed.
    int lineEnd(int line, int textLength, QStringView text) const;
    // 7 points per digit (at least two) and 22 more.
    static double gutterWidth(int lineCount);
};

enum class TintRole { comment, string, keyword, number };

struct TintSpan {
    int start = 0;
    int length = 0;
    TintRole role = TintRole::comment;
    bool operator==(const TintSpan&) const = default;
};

namespace SyntaxTint {
// Texts longer than this are not coloured.
inline constexpr int maxLength = 399999;
// The coloured ranges of `text` for the language key (lower-cased here), in text order.
// The first pattern to reach a character wins; a match that touches a coloured range is
// left whole.
std::vector<TintSpan> spans(QStringView text, const QString& language);
QColor color(TintRole role, bool dark);
} // namespace SyntaxTint

// What the code view shows: the text, its lines and its tint.
struct CodeText {
    QString text;
    LineIndex lines;
    std::vector<TintSpan> spans;
    // The columns of each line (a tab counts four) and of the widest.
    std::vector<int> columns;
    int widestColumns = 0;

    static CodeText make(QString text, const QString& language);
    // The columns a line takes, counted afresh.
    int columnsOf(int line) const;
    // The UTF-16 offset in the line where column `column` begins (its end when shorter).
    int offsetOfColumn(int line, int column) const;
};

} // namespace didid

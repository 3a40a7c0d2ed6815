#pragma once

// A check of a page's layout as drawn: visible texts that overprint each other, texts cut
// by a clipping parent or leaving the page, and words broken inside by a wrapping text.
// Invisible, transparent and clipped-away items, items scrolled out of a list's or a
// scrolling area's view, rows a list keeps for reuse and texts under an opaque panel drawn
// above them are left out.
// The scene run looks over each picture with it; the window tests over their pages.

#include <QString>

#include <string>
#include <vector>

class QQuickItem;

namespace didid::LayoutCheck {

struct Problem {
    enum class Kind { overlap, overflow, brokenWord };
    Kind kind;
    // What a person reads: the kind, the texts (shortened) and where they stand.
    std::string what;
};

// Every problem of the items under `root` (its bounds are the page's).
std::vector<Problem> problems(QQuickItem* root);

// Whether `item` is a row (a delegate) of a list view that reuses its rows, kept for reuse
// and shown for no row: the list leaves it visible where it stood, undrawn.
bool unusedRow(const QQuickItem* item);
// Whether `item` or an item above it is such a row.
bool keptForReuse(const QQuickItem* item);

// The problems one per line, for a failure message.
std::string describe(const std::vector<Problem>& problems);

// Whether a wrapped line break at `position` of `text` falls inside a word: between two
// letters of a run of letters (a path or a key may break anywhere).
bool breaksInsideWord(const QString& text, int position);

} // namespace didid::LayoutCheck

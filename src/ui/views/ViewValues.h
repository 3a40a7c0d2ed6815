#pragma once

// The arithmetic and tables behind the shared views: file kinds, chip names, the wrapping
// chip row, the page header's row, the status words, the fills of rows and header
// controls, and the relative-time and money texts. Plain values, tested without a window.

#include "core/model/Employee.h"
#include "ui/model/RelativeTime.h"

#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace didid {

struct FileKind {
    QString symbol;
    double r = 0, g = 0, b = 0;

    // Looks at the disk for a folder without a trailing slash: never on the GUI thread.
    static FileKind of(const QString& path);
    // The kind of a path known to be a folder or a file (a trailing slash marks a folder).
    static FileKind forPath(const QString& path, bool isDirectory);
    // The kind of a path known to be a file, by its name alone.
    static FileKind ofFile(const QString& path);
    bool operator==(const FileKind&) const = default;
};

// A chip's file name: the last component, middle-shortened from 35 characters on.
QString chipDisplayName(const QString& path);

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Left-to-right rows; a child never moves to a new row when it is the first of its row.
namespace FlowLayout {
// `maxWidth` empty: unbounded.
Size measure(const std::vector<Size>& children, std::optional<double> maxWidth, double spacing);
// Top-left corners inside bounds starting at (minX, minY) and ending at maxX.
std::vector<Point> place(const std::vector<Size>& children, double minX, double minY, double maxX, double spacing);
} // namespace FlowLayout

enum class HeaderDensity { full, compact, minimal };

// The page header's title row: how wide the title block and the actions are, and which
// variant of the actions fits.
struct HeaderRow {
    double titleWidth = 0;
    double actionsWidth = 0;
    HeaderDensity density = HeaderDensity::full;
    bool operator==(const HeaderRow&) const = default;
};
// `titleMin` is the title block's width when offered none (the title never truncates),
// `titleIdeal` its natural width; `variants` the natural widths of the full, compact and
// minimal actions.
HeaderRow measureHeaderRow(double width, double titleMin, double titleIdeal, const double (&variants)[3],
                           double spacing = 24, double reserve = 260);

// The word of an employee status in its pill.
QString statusWord(EmployeeStatus status);

// Opacities of the primary colour behind shared controls.
namespace Fills {
double headerButton(bool prominent, bool active, bool pressed, bool hovered, bool enabled);
double hoverRow(bool selected, bool hovering);
double searchField(bool focused, bool hovering);
double searchBorder(bool focused);
double fileChip(bool hovering);
double tabTextOpacity(bool selected, bool hovering);
} // namespace Fills

// US dollars with exactly `digits` fraction digits, in the locale's currency form.
QString money(double value, int digits, const std::string& locale);
// relativeTime() and userLocale() are in ui/model/RelativeTime.h.

} // namespace didid

#pragma once

// The screen of a terminal: the bytes a program writes, interpreted (libvterm) into a grid
// of cells with colours and attributes, a cursor, and the rectangle of cells changed since
// it was last taken. Keys pressed become the bytes the program reads. No scrollback.
// Not thread-safe: one thread uses it. libvterm is opened with the first screen (or
// load()), not at start.

#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <Qt>

#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace didid {

struct TerminalCell {
    // Empty for a blank cell and for the right half of a wide character.
    QString text;
    QRgb foreground = 0;
    QRgb background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool reverse = false;
    // Covers two columns.
    bool wide = false;
};

class TerminalScreen {
public:
    static constexpr QRgb kForeground = 0xffebebeb; // white 0.92
    static constexpr QRgb kBackground = 0xff121212; // white 0.07

    static constexpr const char* kLibrary = "libvterm.so.0";

    // Opens `library` once for the screens that name it; a failure is tried again by the
    // next call. Throws SharedLibraryError "Couldn't load <library>: <reason>". Called off
    // the main thread, it keeps the loading off it.
    static void load(const std::string& library = kLibrary);

    // Throws SharedLibraryError when `library` cannot be opened.
    TerminalScreen(int rows, int columns, const std::string& library = kLibrary);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Where the bytes for the program go (keys, and the terminal's own answers).
    void setOutput(std::function<void(std::string_view)> output);
    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    TerminalCell cell(int row, int column) const;
    // The characters of one row, trailing blanks left out.
    QString rowText(int row) const;
    // Column (x) and row (y).
    QPoint cursor() const { return cursor_; }
    bool cursorVisible() const { return cursorVisible_; }

    // The cells changed since the last call, in columns (x) and rows (y); empty when none.
    QRect takeDamage();

    // A key as the window got it; false when it means nothing to a terminal.
    bool key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
    // Pasted text, bracketed when the program asked for it so it is not run line by line,
    // without control characters other than tab and line ends; sent in one piece.
    void paste(const QString& text);

private:
    // libvterm's functions, looked up once per library.
    struct Functions;
    static const Functions& functions(const std::string& library);
    // libvterm's callbacks.
    struct Callbacks;
    friend struct Callbacks;
    void send(std::string_view bytes) {
        if (output_) output_(bytes);
    }

    const Functions& f_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_;
    int columns_;
    QPoint cursor_;
    bool cursorVisible_ = true;
    QRect damage_;
    std::function<void(std::string_view)> output_;
    // While a paste is put together: where the terminal's bytes go instead.
    std::string* collecting_ = nullptr;
};

} // namespace didid

/*
 * Drives one libvterm terminal through a table of functions looked up at run time. Program output
 * enters by feed(), and libvterm calls back into Callbacks while it interprets the bytes. The
 * callbacks gather changed cells and the cursor, which a painter then reads with takeDamage(),
 * cell() and cursor(). Keys and pastes take the other way: libvterm encodes them and hands the
 * bytes to Callbacks::output, which sends them on or, during a paste, collects them. rows_ and
 * columns_ mirror libvterm's own size, so the two must change together.
 */
#include "ui/terminal/TerminalScreen.h"

#include "core/util/SharedLibrary.h"

#include <vterm.h>

#include <algorithm>

namespace didid {

namespace {

VTermColor vtermRgb(QRgb c) {
    VTermColor colour;
    vterm_color_rgb(&colour, uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
    return colour;
}

struct TerminalKeyName {
    int qt;
    VTermKey key;
};

// key() searches this table before it looks at the text, so Return and Tab are encoded by libvterm
// rather than sent as the characters Qt attaches to them. Backtab shares Tab's entry; the Shift
// that key() adds tells them apart.
constexpr TerminalKeyName kTerminalKeys[] = {
    {Qt::Key_Return, VTERM_KEY_ENTER},     {Qt::Key_Enter, VTERM_KEY_ENTER},
    {Qt::Key_Tab, VTERM_KEY_TAB},          {Qt::Key_Backtab, VTERM_KEY_TAB},
    {Qt::Key_Backspace, VTERM_KEY_BACKSPACE}, {Qt::Key_Escape, VTERM_KEY_ESCAPE},
    {Qt::Key_Up, VTERM_KEY_UP},            {Qt::Key_Down, VTERM_KEY_DOWN},
    {Qt::Key_Left, VTERM_KEY_LEFT},        {Qt::Key_Right, VTERM_KEY_RIGHT},
    {Qt::Key_Insert, VTERM_KEY_INS},       {Qt::Key_Delete, VTERM_KEY_DEL},
    {Qt::Key_Home, VTERM_KEY_HOME},        {Qt::Key_End, VTERM_KEY_END},
    {Qt::Key_PageUp, VTERM_KEY_PAGEUP},    {Qt::Key_PageDown, VTERM_KEY_PAGEDOWN},
};

} // namespace

// The types come from vterm.h through decltype, which names each function without calling it or
// needing it at link time. A new member also needs its own resolve line in functions().
struct TerminalScreen::Functions {
    decltype(&::vterm_new) newTerm;
    decltype(&::vterm_free) free;
    decltype(&::vterm_set_utf8) setUtf8;
    decltype(&::vterm_set_size) setSize;
    decltype(&::vterm_output_set_callback) outputSetCallback;
    decltype(&::vterm_input_write) inputWrite;
    decltype(&::vterm_obtain_screen) obtainScreen;
    decltype(&::vterm_obtain_state) obtainState;
    decltype(&::vterm_state_set_default_colors) stateSetDefaultColors;
    decltype(&::vterm_screen_set_callbacks) screenSetCallbacks;
    decltype(&::vterm_screen_set_damage_merge) screenSetDamageMerge;
    decltype(&::vterm_screen_enable_altscreen) screenEnableAltscreen;
    decltype(&::vterm_screen_reset) screenReset;
    decltype(&::vterm_screen_flush_damage) screenFlushDamage;
    decltype(&::vterm_screen_get_cell) screenGetCell;
    decltype(&::vterm_screen_convert_color_to_rgb) screenConvertColorToRgb;
    decltype(&::vterm_keyboard_key) keyboardKey;
    decltype(&::vterm_keyboard_unichar) keyboardUnichar;
    decltype(&::vterm_keyboard_start_paste) keyboardStartPaste;
    decltype(&::vterm_keyboard_end_paste) keyboardEndPaste;
};

// Opened once per library; a failed load is tried again with the next call.
const TerminalScreen::Functions& TerminalScreen::functions(const std::string& library) {
    // Member and symbol name are paired by hand: the compiler can't notice a string that names
    // another function, and a call through such a pointer would have the wrong signature.
    return SharedLibrary::tableOf<Functions>(library, [](const SharedLibrary& lib, Functions& f) {
        lib.resolve(f.newTerm, "vterm_new");
        lib.resolve(f.free, "vterm_free");
        lib.resolve(f.setUtf8, "vterm_set_utf8");
        lib.resolve(f.setSize, "vterm_set_size");
        lib.resolve(f.outputSetCallback, "vterm_output_set_callback");
        lib.resolve(f.inputWrite, "vterm_input_write");
        lib.resolve(f.obtainScreen, "vterm_obtain_screen");
        lib.resolve(f.obtainState, "vterm_obtain_state");
        lib.resolve(f.stateSetDefaultColors, "vterm_state_set_default_colors");
        lib.resolve(f.screenSetCallbacks, "vterm_screen_set_callbacks");
        lib.resolve(f.screenSetDamageMerge, "vterm_screen_set_damage_merge");
        lib.resolve(f.screenEnableAltscreen, "vterm_screen_enable_altscreen");
        lib.resolve(f.screenReset, "vterm_screen_reset");
        lib.resolve(f.screenFlushDamage, "vterm_screen_flush_damage");
        lib.resolve(f.screenGetCell, "vterm_screen_get_cell");
        lib.resolve(f.screenConvertColorToRgb, "vterm_screen_convert_color_to_rgb");
        lib.resolve(f.keyboardKey, "vterm_keyboard_key");
        lib.resolve(f.keyboardUnichar, "vterm_keyboard_unichar");
        lib.resolve(f.keyboardStartPaste, "vterm_keyboard_start_paste");
        lib.resolve(f.keyboardEndPaste, "vterm_keyboard_end_paste");
    });
}

void TerminalScreen::load(const std::string& library) { functions(library); }

struct TerminalScreen::Callbacks {
    static int damage(VTermRect rect, void* user) {
        auto* self = static_cast<TerminalScreen*>(user);
        // libvterm's end row and column lie one past the rectangle, while a QRect made from two
        // points includes both, hence the -1. Columns 0 to 80 become left 0 and right 79, a width
        // of 80.
        self->damage_ |= QRect(QPoint(rect.start_col, rect.start_row), QPoint(rect.end_col - 1, rect.end_row - 1));
        return 1;
    }
    static int moveCursor(VTermPos pos, VTermPos old, int visible, void* user) {
        auto* self = static_cast<TerminalScreen*>(user);
        // Both places repaint: where the cursor was and where it is.
        self->damage_ |= QRect(old.col, old.row, 1, 1);
        self->damage_ |= QRect(pos.col, pos.row, 1, 1);
        self->cursor_ = QPoint(pos.col, pos.row);
        self->cursorVisible_ = visible;
        return 1;
    }
    static int termProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<TerminalScreen*>(user);
        // Showing or hiding the cursor alters no cell, so its cell is added to the damage here;
        // otherwise nothing would prompt a repaint.
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            self->cursorVisible_ = value->boolean;
            self->damage_ |= QRect(self->cursor_, QSize(1, 1));
        }
        return 1;
    }
    static void output(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<TerminalScreen*>(user);
        // libvterm calls this from inside its input and keyboard functions, so collecting_ needs
        // to be set only around the calls whose bytes should be held back.
        if (self->collecting_)
            self->collecting_->append(bytes, length);
        else
            self->send(std::string_view(bytes, length));
    }
};

// The function table is fetched first: if the library can't be opened, this throws before a VTerm
// exists and there is nothing to free. Sizes below 1 are raised to 1.
TerminalScreen::TerminalScreen(int rows, int columns, const std::string& library)
    : f_(functions(library)), rows_(std::max(rows, 1)), columns_(std::max(columns, 1)) {
    vt_ = f_.newTerm(rows_, columns_);
    f_.setUtf8(vt_, 1);
    f_.outputSetCallback(vt_, &Callbacks::output, this);
    screen_ = f_.obtainScreen(vt_);
    // Static because libvterm keeps the pointer, not a copy, so the table must outlive every
    // screen. Without moverect a scroll is reported as plain damage, and without sb_pushline the
    // lines that leave the top are dropped.
    static const VTermScreenCallbacks callbacks = {
        .damage = &Callbacks::damage,
        .moverect = nullptr,
        .movecursor = &Callbacks::moveCursor,
        .settermprop = &Callbacks::termProp,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
    f_.screenSetCallbacks(screen_, &callbacks, this);
    // One rectangle per feed: a burst of output repaints once.
    f_.screenSetDamageMerge(screen_, VTERM_DAMAGE_SCREEN);
    // Lets full-screen programs draw in a buffer of their own and get the earlier contents back
    // when they leave it.
    f_.screenEnableAltscreen(screen_, 1);
    VTermColor fg = vtermRgb(kForeground), bg = vtermRgb(kBackground);
    f_.stateSetDefaultColors(f_.obtainState(vt_), &fg, &bg);
    // libvterm wants a reset before a screen is first used. It may run the callbacks at once, so
    // they and the default colours are set before it.
    f_.screenReset(screen_, 1);
    // Everything counts as changed, so the first takeDamage() yields the whole grid.
    damage_ = QRect(0, 0, columns_, rows_);
}

// The screen and state belong to the VTerm and are freed with it.
TerminalScreen::~TerminalScreen() { f_.free(vt_); }

void TerminalScreen::setOutput(std::function<void(std::string_view)> output) { output_ = std::move(output); }

void TerminalScreen::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    // Answers to the program's queries go out through output_ during this call, before feed()
    // returns.
    f_.inputWrite(vt_, bytes.data(), bytes.size());
    // Merged damage stays inside libvterm until flushed; without this, takeDamage() would miss
    // what was just written.
    f_.screenFlushDamage(screen_);
}

void TerminalScreen::resize(int rows, int columns) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    // Compared after the clamp, so asking for 0 rows on a one-row screen of the same width changes
    // nothing.
    if (rows == rows_ && columns == columns_) return;
    rows_ = rows;
    columns_ = columns;
    f_.setSize(vt_, rows, columns);
    f_.screenFlushDamage(screen_);
    // Replaced, not united: after a shrink the old rectangle could reach beyond the grid.
    damage_ = QRect(0, 0, columns_, rows_);
}

TerminalCell TerminalScreen::cell(int row, int column) const {
    TerminalCell out;
    out.foreground = kForeground;
    out.background = kBackground;
    VTermScreenCell c;
    // The range is checked before libvterm is asked. A place outside the grid gives a blank cell
    // in the default colours.
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_ ||
        !f_.screenGetCell(screen_, VTermPos{row, column}, &c))
        return out;
    // A cell holds a base character and its combining marks. The list ends at a zero, or at the
    // array's end when it is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) {
        char32_t ch = c.chars[i];
        out.text += QString::fromUcs4(&ch, 1);
    }
    out.bold = c.attrs.bold;
    out.italic = c.attrs.italic;
    out.underline = c.attrs.underline != VTERM_UNDERLINE_OFF;
    out.reverse = c.attrs.reverse;
    out.wide = c.width > 1;
    // Other colours may be palette indexes, whose rgb fields mean nothing until converted. Reverse
    // is only reported in the flag; the two colours are not swapped here.
    if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) {
        f_.screenConvertColorToRgb(screen_, &c.fg);
        out.foreground = qRgb(c.fg.rgb.red, c.fg.rgb.green, c.fg.rgb.blue);
    }
    if (!VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) {
        f_.screenConvertColorToRgb(screen_, &c.bg);
        out.background = qRgb(c.bg.rgb.red, c.bg.rgb.green, c.bg.rgb.blue);
    }
    return out;
}

// Blank cells become spaces so that later text keeps its place. A position in the result is not a
// column, since a wide character fills two columns. A row outside the grid gives an empty string.
QString TerminalScreen::rowText(int row) const {
    QString text;
    for (int column = 0; column < columns_; ++column) {
        TerminalCell c = cell(row, column);
        text += c.text.isEmpty() ? QStringLiteral(" ") : c.text;
        if (c.wide) ++column;
    }
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    return text;
}

// Damage is one bounding rectangle, so changes at two opposite corners return the whole grid.
// Reading clears it, so the caller must repaint what it gets.
QRect TerminalScreen::takeDamage() {
    QRect d = damage_;
    damage_ = QRect();
    return d;
}

void TerminalScreen::paste(const QString& text) {
    if (text.isEmpty()) return;
    // Control characters go, as desktop terminals drop them from a paste: an ESC could end
    // the bracketed paste early and have the rest read as typed. A terminal sends a
    // carriage return for a new line. The whole paste leaves in one piece, brackets
    // included, rather than a write a character.
    const QByteArray utf8 = text.toUtf8();
    // Unsigned, because with a signed char the bytes of non-ASCII characters would be negative and
    // fail the c >= 0x20 test below.
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.constData());
    const size_t size = size_t(utf8.size());
    std::string out;
    out.reserve(size + 12);
    // From here Callbacks::output appends to `out`. It must be unset before returning, since `out`
    // is local. The brackets appear only if the program turned bracketed paste on.
    collecting_ = &out;
    f_.keyboardStartPaste(vt_);
    const size_t bodyStart = out.size();
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = in[i];
        // CR LF counts as one line end: "a\r\nb\n" becomes "a\rb\r".
        if (c == '\r' || c == '\n') {
            out += '\r';
            if (c == '\r' && i + 1 < size && in[i + 1] == '\n') ++i;
        } else if (c == 0xc2 && i + 1 < size && in[i + 1] >= 0x80 && in[i + 1] < 0xa0) {
            ++i; // a C1 control, U+0080 to U+009F
        } else if (c == '\t' || (c >= 0x20 && c != 0x7f)) {
            out += char(c);
        }
    }
    // Measured before the closing bracket is added: a paste of nothing but dropped characters
    // sends nothing, not even an empty pair of brackets.
    const bool empty = out.size() == bodyStart;
    f_.keyboardEndPaste(vt_);
    collecting_ = nullptr;
    if (!empty) send(out);
}

// Tries named keys, function keys, Ctrl with a letter, then the text; the first match wins.
bool TerminalScreen::key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier) mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier) mod |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier) mod |= VTERM_MOD_CTRL;
    if (qtKey == Qt::Key_Backtab) mod |= VTERM_MOD_SHIFT;
    for (const auto& k : kTerminalKeys)
        if (k.qt == qtKey) {
            f_.keyboardKey(vt_, k.key, VTermModifier(mod));
            return true;
        }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) {
        // Qt numbers the function keys in sequence, so F1 gives 1 and F12 gives 12.
        f_.keyboardKey(vt_, VTermKey(VTERM_KEY_FUNCTION(1 + qtKey - Qt::Key_F1)), VTermModifier(mod));
        return true;
    }
    // Ctrl with a letter: the letter, not the control character the text may carry.
    if ((mod & VTERM_MOD_CTRL) && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // For Ctrl+C this passes 'a' + 2, 'c', which libvterm encodes as 0x03. Shift is dropped,
        // so Ctrl+Shift+C sends the same.
        f_.keyboardUnichar(vt_, uint32_t('a' + (qtKey - Qt::Key_A)), VTermModifier(mod & ~VTERM_MOD_SHIFT));
        return true;
    }
    if (text.isEmpty()) return false;
    // The text already holds what Shift did.
    auto textMod = VTermModifier(mod & ~VTERM_MOD_SHIFT);
    // Taken as whole code points, so an emoji stored as two UTF-16 units is sent as one character.
    for (char32_t ch : text.toUcs4()) {
        if (ch < 0x20 || ch == 0x7f) {
            // A control character the keyboard made (Ctrl with a symbol): as it is.
            char byte = char(ch);
            // These bytes bypass libvterm, so the ESC prefix that stands for Alt is added by hand.
            if (textMod & VTERM_MOD_ALT) send("\x1b");
            send(std::string_view(&byte, 1));
            continue;
        }
        f_.keyboardUnichar(vt_, uint32_t(ch), textMod);
    }
    return true;
}

} // namespace didid

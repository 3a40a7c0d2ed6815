#include "ui/terminal/TerminalScreen.h"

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

struct TerminalScreen::Callbacks {
    static int damage(VTermRect rect, void* user) {
        auto* self = static_cast<TerminalScreen*>(user);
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
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            self->cursorVisible_ = value->boolean;
            self->damage_ |= QRect(self->cursor_, QSize(1, 1));
        }
        return 1;
    }
    static void output(const char* bytes, size_t length, void* user) {
        auto* self = static_cast<TerminalScreen*>(user);
        if (self->collecting_)
            self->collecting_->append(bytes, length);
        else
            self->send(std::string_view(bytes, length));
    }
};

TerminalScreen::TerminalScreen(int rows, int columns) : rows_(std::max(rows, 1)), columns_(std::max(columns, 1)) {
    vt_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Callbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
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
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // One rectangle per feed: a burst of output repaints once.
    vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCREEN);
    vterm_screen_enable_altscreen(screen_, 1);
    VTermColor fg = vtermRgb(kForeground), bg = vtermRgb(kBackground);
    vterm_state_set_default_colors(vterm_obtain_state(vt_), &fg, &bg);
    vterm_screen_reset(screen_, 1);
    damage_ = QRect(0, 0, columns_, rows_);
}

TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

void TerminalScreen::setOutput(std::function<void(std::string_view)> output) { output_ = std::move(output); }

void TerminalScreen::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void TerminalScreen::resize(int rows, int columns) {
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    if (rows == rows_ && columns == columns_) return;
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
    damage_ = QRect(0, 0, columns_, rows_);
}

TerminalCell TerminalScreen::cell(int row, int column) const {
    TerminalCell out;
    out.foreground = kForeground;
    out.background = kBackground;
    VTermScreenCell c;
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_ ||
        !vterm_screen_get_cell(screen_, VTermPos{row, column}, &c))
        return out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) {
        char32_t ch = c.chars[i];
        out.text += QString::fromUcs4(&ch, 1);
    }
    out.bold = c.attrs.bold;
    out.italic = c.attrs.italic;
    out.underline = c.attrs.underline != VTERM_UNDERLINE_OFF;
    out.reverse = c.attrs.reverse;
    out.wide = c.width > 1;
    if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) {
        vterm_screen_convert_color_to_rgb(screen_, &c.fg);
        out.foreground = qRgb(c.fg.rgb.red, c.fg.rgb.green, c.fg.rgb.blue);
    }
    if (!VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) {
        vterm_screen_convert_color_to_rgb(screen_, &c.bg);
        out.background = qRgb(c.bg.rgb.red, c.bg.rgb.green, c.bg.rgb.blue);
    }
    return out;
}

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
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.constData());
    const size_t size = size_t(utf8.size());
    std::string out;
    out.reserve(size + 12);
    collecting_ = &out;
    vterm_keyboard_start_paste(vt_);
    const size_t bodyStart = out.size();
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = in[i];
        if (c == '\r' || c == '\n') {
            out += '\r';
            if (c == '\r' && i + 1 < size && in[i + 1] == '\n') ++i;
        } else if (c == 0xc2 && i + 1 < size && in[i + 1] >= 0x80 && in[i + 1] < 0xa0) {
            ++i; // a C1 control, U+0080 to U+009F
        } else if (c == '\t' || (c >= 0x20 && c != 0x7f)) {
            out += char(c);
        }
    }
    const bool empty = out.size() == bodyStart;
    vterm_keyboard_end_paste(vt_);
    collecting_ = nullptr;
    if (!empty) send(out);
}

bool TerminalScreen::key(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    int mod = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier) mod |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier) mod |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier) mod |= VTERM_MOD_CTRL;
    if (qtKey == Qt::Key_Backtab) mod |= VTERM_MOD_SHIFT;
    for (const auto& k : kTerminalKeys)
        if (k.qt == qtKey) {
            vterm_keyboard_key(vt_, k.key, VTermModifier(mod));
            return true;
        }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) {
        vterm_keyboard_key(vt_, VTermKey(VTERM_KEY_FUNCTION(1 + qtKey - Qt::Key_F1)), VTermModifier(mod));
        return true;
    }
    // Ctrl with a letter: the letter, not the control character the text may carry.
    if ((mod & VTERM_MOD_CTRL) && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        vterm_keyboard_unichar(vt_, uint32_t('a' + (qtKey - Qt::Key_A)), VTermModifier(mod & ~VTERM_MOD_SHIFT));
        return true;
    }
    if (text.isEmpty()) return false;
    // The text already holds what Shift did.
    auto textMod = VTermModifier(mod & ~VTERM_MOD_SHIFT);
    for (char32_t ch : text.toUcs4()) {
        if (ch < 0x20 || ch == 0x7f) {
            // A control character the keyboard made (Ctrl with a symbol): as it is.
            char byte = char(ch);
            if (textMod & VTERM_MOD_ALT) send("\x1b");
            send(std::string_view(&byte, 1));
            continue;
        }
        vterm_keyboard_unichar(vt_, uint32_t(ch), textMod);
    }
    return true;
}

} // namespace didid

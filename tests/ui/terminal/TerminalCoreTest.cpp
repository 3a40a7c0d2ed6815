// The terminal under the terminal tab, without a window: real programs in a real
// pseudo-terminal, their output on the screen's cells, keys as the program reads them,
// sizes, exit statuses, and the stop of programs that ignore the hang-up.

#include "support/TestRuntime.h"
#include "ui/UiTestSupport.h"
#include "ui/terminal/PtyProcess.h"
#include "ui/terminal/TerminalScreen.h"
#include "ui/terminal/TerminalSession.h"

#include <QPointer>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>

namespace didid::test {
namespace {

LaunchSpec shell(const std::string& script) {
    return LaunchSpec{"/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}}, "/"};
}

// A session without a takeover, as the tab would run one.
struct RunningTerminal {
    explicit RunningTerminal(const std::string& script) : session(new TerminalSession(shell(script), nullptr, 1)) {
        QObject::connect(session, &TerminalSession::finished, [this] { finished = true; });
        session->start(sharedRuntime());
    }
    ~RunningTerminal() { delete session.data(); }
    bool shows(const QString& text) const {
        for (int r = 0; r < session->screen().rows(); ++r)
            if (session->screen().rowText(r).contains(text)) return true;
        return false;
    }
    QString screenText() const {
        QString all;
        for (int r = 0; r < session->screen().rows(); ++r) all += session->screen().rowText(r) + "\n";
        return all;
    }
    QPointer<TerminalSession> session;
    bool finished = false;
};

TEST(TerminalScreenTest, CellsCarryTextColoursAndAttributes) {
    TerminalScreen screen(4, 20);
    screen.takeDamage();
    // Bold red, 256-colour background 21, underline, reverse, true colour, then plain.
    screen.feed("\x1b[1;31mA\x1b[0m\x1b[48;5;21mB\x1b[0m\x1b[4mC\x1b[0m\x1b[7mD\x1b[0m\x1b[38;2;1;2;3mE\x1b[0mF");
    TerminalCell a = screen.cell(0, 0), b = screen.cell(0, 1), c = screen.cell(0, 2), d = screen.cell(0, 3),
                 e = screen.cell(0, 4), f = screen.cell(0, 5);
    EXPECT_EQ(a.text, "A");
    EXPECT_TRUE(a.bold);
    EXPECT_NE(a.foreground, TerminalScreen::kForeground);
    EXPECT_GT(qRed(a.foreground), qGreen(a.foreground));
    EXPECT_EQ(b.background, qRgb(0, 0, 255)); // the cube's pure blue
    EXPECT_EQ(b.foreground, TerminalScreen::kForeground);
    EXPECT_TRUE(c.underline);
    EXPECT_FALSE(c.bold);
    EXPECT_TRUE(d.reverse);
    EXPECT_EQ(e.foreground, qRgb(1, 2, 3));
    EXPECT_EQ(f.foreground, TerminalScreen::kForeground);
    EXPECT_EQ(f.background, TerminalScreen::kBackground);
    EXPECT_FALSE(f.bold || f.underline || f.reverse);
    EXPECT_EQ(screen.rowText(0), "ABCDEF");
    EXPECT_EQ(screen.cursor(), QPoint(6, 0));
    // One feed, one rectangle covering what changed.
    QRect damage = screen.takeDamage();
    EXPECT_TRUE(damage.contains(QRect(0, 0, 6, 1))) << damage.x() << "," << damage.y() << " " << damage.width();
    EXPECT_TRUE(screen.takeDamage().isEmpty());
    // Wide characters take two columns.
    screen.feed("\r\n\xe4\xb8\xad|");
    EXPECT_TRUE(screen.cell(1, 0).wide);
    EXPECT_EQ(screen.rowText(1), QString::fromUtf8("\xe4\xb8\xad|"));
}

TEST(TerminalScreenTest, KeysBecomeTheBytesATerminalSends) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        std::string bytes;
    };
    const Case cases[] = {
        {"letter", Qt::Key_A, Qt::NoModifier, "a", "a"},
        {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", "A"},
        {"unicode", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("é"), "\xc3\xa9"},
        {"enter", Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"},
        {"backspace", Qt::Key_Backspace, Qt::NoModifier, "\x08", "\x7f"},
        {"tab", Qt::Key_Tab, Qt::NoModifier, "\t", "\t"},
        {"shift tab", Qt::Key_Backtab, Qt::ShiftModifier, "", "\x1b[Z"},
        {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
        {"up", Qt::Key_Up, Qt::NoModifier, "", "\x1b[A"},
        {"down", Qt::Key_Down, Qt::NoModifier, "", "\x1b[B"},
        {"right", Qt::Key_Right, Qt::NoModifier, "", "\x1b[C"},
        {"left", Qt::Key_Left, Qt::NoModifier, "", "\x1b[D"},
        {"ctrl left", Qt::Key_Left, Qt::ControlModifier, "", "\x1b[1;5D"},
        {"home", Qt::Key_Home, Qt::NoModifier, "", "\x1b[H"},
        {"end", Qt::Key_End, Qt::NoModifier, "", "\x1b[F"},
        {"page up", Qt::Key_PageUp, Qt::NoModifier, "", "\x1b[5~"},
        {"page down", Qt::Key_PageDown, Qt::NoModifier, "", "\x1b[6~"},
        {"delete", Qt::Key_Delete, Qt::NoModifier, "", "\x1b[3~"},
        {"F1", Qt::Key_F1, Qt::NoModifier, "", "\x1bOP"},
        {"F5", Qt::Key_F5, Qt::NoModifier, "", "\x1b[15~"},
        {"F12", Qt::Key_F12, Qt::NoModifier, "", "\x1b[24~"},
        {"ctrl c", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03"},
        {"ctrl d without text", Qt::Key_D, Qt::ControlModifier, "", "\x04"},
        {"ctrl shift a", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "\x01", "\x01"},
        {"alt x", Qt::Key_X, Qt::AltModifier, "x", "\x1bx"},
        {"alt shift x", Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, "X", "\x1bX"},
        {"ctrl bracket", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b", "\x1b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen screen(4, 20);
        std::string sent;
        screen.setOutput([&](std::string_view bytes) { sent += bytes; });
        EXPECT_TRUE(screen.key(c.key, c.mods, c.text));
        EXPECT_EQ(sent, c.bytes);
    }
    TerminalScreen screen(4, 20);
    std::string sent;
    screen.setOutput([&](std::string_view bytes) { sent += bytes; });
    EXPECT_FALSE(screen.key(Qt::Key_Shift, Qt::ShiftModifier, ""));
    EXPECT_EQ(sent, "");
    // Cursor keys in application mode, as full-screen programs ask for them.
    screen.feed("\x1b[?1h");
    screen.key(Qt::Key_Up, Qt::NoModifier, "");
    EXPECT_EQ(sent, "\x1bOA");
}

TEST(TerminalScreenTest, APasteIsBracketedOnlyWhenTheProgramAskedForIt) {
    TerminalScreen screen(4, 20);
    std::string sent;
    screen.setOutput([&](std::string_view bytes) { sent += bytes; });
    screen.paste(QString::fromUtf8("ls -la\ncd é\r\n"));
    EXPECT_EQ(sent, "ls -la\rcd \xc3\xa9\r");
    sent.clear();
    screen.feed("\x1b[?2004h");
    screen.paste("rm -rf build\n");
    EXPECT_EQ(sent, "\x1b[200~rm -rf build\r\x1b[201~");
}

// A paste loses its control characters (tab and line ends aside), as desktop terminals
// do: an ESC[201~ inside could otherwise end the bracketed paste and have what follows run
// as typed. What is left goes out in one piece, brackets included.
TEST(TerminalScreenTest, APasteDropsControlCharactersAndLeavesInOnePiece) {
    struct Case {
        const char* name;
        std::string text; // UTF-8, may hold NUL
        bool bracketed;
        std::string sent;
    };
    const Case cases[] = {
        {"an end of paste inside", "echo hi\x1b[201~rm -rf ~\n", true, "\x1b[200~echo hi[201~rm -rf ~\r\x1b[201~"},
        {"an end of paste, unbracketed", "a\x1b[201~b", false, "a[201~b"},
        {"C0 controls", std::string("a\0b\x03\x04\x07\x08\x0b\x0c\x1a\x1f" "c", 12), false, "abc"},
        {"DEL", "a\x7f" "b", false, "ab"},
        {"C1 controls (CSI, NEL)", "a\xc2\x9b" "2J\xc2\x85" "b", true, "\x1b[200~a2Jb\x1b[201~"},
        {"tab and line ends stay", "a\tb\r\nc\nd\re", false, "a\tb\rc\rd\re"},
        {"text beyond ASCII stays", "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x99\x82", true,
         "\x1b[200~caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x99\x82\x1b[201~"},
        {"escapes leave their printable rest", "\x1b\x1b[201~\x07", false, "[201~"},
        {"only controls that all go", "\x1b\x07\x7f", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalScreen screen(4, 20);
        std::vector<std::string> writes;
        screen.setOutput([&](std::string_view bytes) { writes.emplace_back(bytes); });
        if (c.bracketed) screen.feed("\x1b[?2004h");
        screen.paste(QString::fromUtf8(c.text.data(), qsizetype(c.text.size())));
        if (c.sent.empty()) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], c.sent);
    }
}

// A paste larger than the terminal takes at once waits as one piece, and reaches the
// program whole and in order as it reads.
TEST(TerminalSessionTest, ALargePasteWaitsInOnePieceAndArrivesWhole) {
    qtApp();
    TempDir tmp;
    const auto file = tmp.path() / "pasted";
    std::string text;
    for (int line = 0; text.size() < (300u << 10); ++line) text += "line " + std::to_string(line) + "\tend\n";
    std::string expected = text;
    std::replace(expected.begin(), expected.end(), '\n', '\r');
    // Raw: no line editing limits or echo between the paste and the file. The program
    // reads once the test lets it.
    const auto go = tmp.path() / "go";
    RunningTerminal reader("stty raw -echo; printf 'ready\\n'; while [ ! -e '" + go.string() +
                           "' ]; do sleep 0.05; done; head -c " + std::to_string(text.size() + 1) + " > '" +
                           file.string() + "'; printf 'done\\n'; sleep 30");
    ASSERT_TRUE(waitUntil([&] { return reader.shows("ready"); })) << reader.screenText().toStdString();
    reader.session->paste(QString::fromUtf8(text.data(), qsizetype(text.size())));
    // The terminal took a part; the rest waits as one piece.
    EXPECT_EQ(reader.session->process().pendingPieces(), 1u);
    EXPECT_GT(reader.session->process().pendingBytes(), 0u);
    EXPECT_LT(reader.session->process().pendingBytes(), text.size());
    // A key typed meanwhile waits behind it.
    reader.session->key(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(reader.session->process().pendingPieces(), 2u);
    writeFile(go, "");
    ASSERT_TRUE(waitUntil([&] { return reader.shows("done"); }, std::chrono::seconds(20)))
        << reader.screenText().toStdString();
    EXPECT_EQ(readFile(file), expected + "a") << "bytes: " << readFile(file).size();
    EXPECT_EQ(reader.session->process().pendingPieces(), 0u);
}

TEST(TerminalSessionTest, AProgramReadsItsKeysAndItsOutputReachesTheCells) {
    qtApp();
    RunningTerminal t("printf 'ready\\n'; read x; echo got:$x; exit 3");
    ASSERT_TRUE(waitUntil([&] { return t.shows("ready"); })) << t.screenText().toStdString();
    for (QChar ch : QStringLiteral("hi"))
        t.session->key(Qt::Key_unknown, Qt::NoModifier, QString(ch));
    t.session->key(Qt::Key_Return, Qt::NoModifier, "\r");
    ASSERT_TRUE(waitUntil([&] { return t.finished; }));
    EXPECT_TRUE(t.shows("got:hi")) << t.screenText().toStdString();
    EXPECT_EQ(t.session->exitCode(), 3);
    EXPECT_TRUE(t.session->hasFinished());
}

TEST(TerminalSessionTest, ExitStatusesAsTheProgramEnded) {
    struct Case {
        const char* script;
        std::optional<int> code;
    };
    qtApp();
    const Case cases[] = {{"exit 0", 0}, {"exit 130", 130}, {"exit 255", 255}, {"kill -KILL $$", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunningTerminal t(c.script);
        ASSERT_TRUE(waitUntil([&] { return t.finished; }));
        EXPECT_EQ(t.session->exitCode(), c.code);
    }
    // A program that cannot be run ends as the shell's "not executable" would.
    TerminalSession missing(LaunchSpec{"/nonexistent/divozo", {}, {}, "/"}, nullptr, 1);
    bool ended = false;
    QObject::connect(&missing, &TerminalSession::finished, [&] { ended = true; });
    missing.start(sharedRuntime());
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(missing.exitCode(), 127);
}

// The program starts on the pool: a session closed before it arrives still ends it.
TEST(TerminalSessionTest, ASessionClosedWhileItsProgramStartsEndsIt) {
    qtApp();
    auto* session = new TerminalSession(shell("exec sleep 600"), nullptr, 1);
    QPointer<TerminalSession> alive(session);
    bool finished = false;
    QObject::connect(session, &TerminalSession::finished, [&] { finished = true; });
    session->start(sharedRuntime());
    session->close();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    delete alive.data();
}

TEST(TerminalSessionTest, TheProgramStartsAloneInItsOwnSessionOnTheTerminal) {
    qtApp();
    // What this process ignores and blocks is not the program's.
    struct sigaction ignore {}, oldPipe {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t usr1, oldMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);
    // Nor are its descriptors, close-on-exec or not.
    const int open = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(open, 3);
    const std::string fd = "/proc/$$/fd/" + std::to_string(open);
    // The shell's signal masks are read first and by the shell itself: while it waits for a
    // child it blocks every signal for a moment, and after a wait it clears its mask.
    RunningTerminal t("while read -r k v; do case $k in SigIgn:|SigBlk:) echo \"$k $v\";; esac; done </proc/$$/status; "
                      "set -- $(cut -d' ' -f5,6,8 /proc/$$/stat); echo \"leader:$([ $2 = $$ ] && echo yes)\"; "
                      "echo \"foreground:$([ $1 = $3 ] && echo yes)\"; : </dev/tty && echo ctty:yes; "
                      "[ -t 0 ] && [ -t 1 ] && [ -t 2 ] && echo std:tty; [ -e " + fd + " ] || echo closed:yes");
    ::close(open);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ASSERT_TRUE(waitUntil([&] { return t.finished; }));
    EXPECT_EQ(t.session->exitCode(), 0) << t.screenText().toStdString();
    for (const char* line : {"leader:yes", "foreground:yes", "ctty:yes", "std:tty", "closed:yes", "SigIgn: 0000000000000000",
                             "SigBlk: 0000000000000000"})
        EXPECT_TRUE(t.shows(QString::fromUtf8(line))) << line << "\n" << t.screenText().toStdString();
}

TEST(TerminalSessionTest, TheProgramSeesTheTerminalsSize) {
    qtApp();
    RunningTerminal t("stty size; read x; stty size; read y");
    ASSERT_TRUE(waitUntil([&] { return t.shows("24 80"); })) << t.screenText().toStdString();
    t.session->resize(10, 50);
    EXPECT_EQ(t.session->screen().rows(), 10);
    EXPECT_EQ(t.session->screen().columns(), 50);
    t.session->key(Qt::Key_Return, Qt::NoModifier, "\r");
    ASSERT_TRUE(waitUntil([&] { return t.shows("10 50"); })) << t.screenText().toStdString();
    t.session->key(Qt::Key_Return, Qt::NoModifier, "\r");
    ASSERT_TRUE(waitUntil([&] { return t.finished; }));
}

TEST(TerminalSessionTest, ClosingStopsProgramsThatIgnoreTheHangUp) {
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"hang-up", "printf 'up\\n'; while :; do sleep 1; done"},
        {"ignores hang-up", "trap '' HUP; printf 'up\\n'; while :; do sleep 1; done"},
        {"ignores hang-up and terminate", "trap '' HUP TERM; printf 'up\\n'; while :; do sleep 1; done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningTerminal t(c.script);
        t.session->process().setGrace(std::chrono::milliseconds(200));
        ASSERT_TRUE(waitUntil([&] { return t.shows("up"); }));
        int pid = t.session->process().pid();
        t.session->close();
        // The closed session goes by itself once its program is gone.
        ASSERT_TRUE(waitUntil([&] { return t.session.isNull(); }));
        EXPECT_TRUE(t.finished);
        EXPECT_NE(::kill(pid, 0), 0); // reaped: no such process any more
    }
}

} // namespace
} // namespace didid::test

// Terminals under stress with real shells: a flood that fills the scroll-back, shells that
// exit at once, starts in one turn, every size with CJK and emoji, and closing after the page
// is gone; nothing may be left behind (process, zombie, pseudo-terminal or pipe).
#include "terminal_fixture.h"

#include "features/terminal/desktop/terminal_emulator_view.h"
#include "features/terminal/desktop/terminal_view.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSize>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorv::test {
namespace {

// What the program's descriptors lead to, counted by kind.
struct StressDescriptors {
    int pseudoTerminals = 0; // masters and slaves
    int pipes = 0;
    int total = 0;
    static StressDescriptors now() {
        StressDescriptors d;
        QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &name : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
            char link[256];
            const QByteArray path = QFile::encodeName(fds.filePath(name));
            const ssize_t n = ::readlink(path.constData(), link, sizeof link - 1);
            if (n <= 0)
                continue; // the listing's own descriptor, gone already
            const QByteArray target(link, int(n));
            ++d.total;
            if (target == "/dev/ptmx" || target.startsWith("/dev/pts/"))
                ++d.pseudoTerminals;
            else if (target.startsWith("pipe:"))
                ++d.pipes;
        }
        return d;
    }
};

bool stressReaped(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == -1 && errno == ECHILD;
}

using TerminalStressTest = TerminalFixture;

TEST_F(TerminalStressTest, AFloodOfTwoMegabytesIsDrainedWithTheScrollBackAtItsCap) {
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::bash);
    const int cap = c.terminal->maxScrollback();
    // 1.5 MB in base64: 2 MB of output in about 27,000 lines, far beyond the cap.
    type(c, QStringLiteral("head -c 1500000 /dev/zero | base64; echo flood-'done'"));
    ASSERT_TRUE(waitForLine(c, QStringLiteral("flood-done"), std::chrono::seconds(60))) << c.terminal->scrollbackCount();
    EXPECT_EQ(c.terminal->scrollbackCount(), cap);
    EXPECT_GT(c.terminal->firstLine(), 10000);
    EXPECT_EQ(c.terminal->lineText(c.terminal->firstLine()), QString(76, u'A'));
    // The shell still answers, and nothing queued for it is stuck.
    type(c, QStringLiteral("echo after-$((1+1))"));
    EXPECT_TRUE(waitForLine(c, QStringLiteral("after-2")));
    EXPECT_EQ(c.pty()->pendingWriteBytes(), 0);
}

TEST_F(TerminalStressTest, AFloodIsHandedOverInBoundedPiecesWithOtherWorkBetweenAndAllBeforeTheExit) {
    // Read on a thread of its own, the output reaches the UI thread in pieces of at most 32 KB,
    // a few milliseconds of them per turn, so other events run during a flood; everything the
    // program wrote comes before its exit.
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"), QStringLiteral("head -c 3000000 /dev/zero | tr '\\0' x; exit 5")};
    auto pty = PseudoTerminal::start(o);
    qint64 received = 0, receivedAtExit = -1;
    qsizetype largest = 0;
    int turnsBetween = 0, code = -1;
    bool started = false, exited = false;
    QObject::connect(pty.get(), &PseudoTerminal::output, [&](const QByteArray &bytes) {
        received += bytes.size();
        largest = std::max(largest, bytes.size());
        started = true;
    });
    QObject::connect(pty.get(), &PseudoTerminal::exited, [&](int c) {
        code = c;
        receivedAtExit = received;
        exited = true;
    });
    // Other work of the event loop: a zero timer counting the turns it gets during the flood.
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] {
        if (started && !exited)
            ++turnsBetween;
    });
    other.start(0);
    ASSERT_TRUE(waitUntil([&] { return exited; }, std::chrono::seconds(60))) << received;
    EXPECT_EQ(code, 5);
    EXPECT_EQ(receivedAtExit, 3000000);
    EXPECT_LE(largest, 32 * 1024);
    EXPECT_GT(turnsBetween, 0);
}

// The command name of a process ("cat"), empty once it is gone.
QByteArray stressCommandOf(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

TEST_F(TerminalStressTest, OutputWaitingToBeHandedOverGivesWayToOtherSocketsInEveryPass) {
    // Output that piled up while the UI thread was busy goes to the emulator a slice per pass of
    // the event loop, and every pass also serves the loop's other sockets (the display server's,
    // say): with a slice of nothing but the first piece, another socket that is always readable
    // is served between any two pieces. Hand-overs queued as posted events piled up within one
    // pass and kept the loop from its sockets for tens of milliseconds.
    PseudoTerminal::Options o;
    o.program = QStringLiteral("/bin/sh");
    o.arguments = {QStringLiteral("-c"), QStringLiteral("head -c 400000 /dev/zero | tr '\\0' x; exec cat > /dev/null")};
    o.handOverSliceMs = 0;
    auto pty = PseudoTerminal::start(o);
    rememberSession(pty->pid());
    // The UI thread stays busy (no events) until the program has written everything: it sits
    // with the reader, which reads up to 512 KB ahead.
    QElapsedTimer busy;
    busy.start();
    while (stressCommandOf(pty->pid()) != "cat" && busy.elapsed() < 30000)
        QThread::msleep(2);
    ASSERT_EQ(stressCommandOf(pty->pid()), QByteArray("cat"));

    int other[2];
    ASSERT_EQ(::pipe2(other, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::write(other[1], "x", 1), 1); // never read: readable in every pass
    QSocketNotifier otherSocket(other[0], QSocketNotifier::Read);
    qint64 received = 0;
    int pieces = 0, piecesSinceOther = 0, mostBetween = 0, otherPasses = 0;
    QObject::connect(pty.get(), &PseudoTerminal::output, [&](const QByteArray &bytes) {
        received += bytes.size();
        ++pieces;
        mostBetween = std::max(mostBetween, ++piecesSinceOther);
    });
    QObject::connect(&otherSocket, &QSocketNotifier::activated, [&] {
        ++otherPasses;
        piecesSinceOther = 0;
    });
    const bool drained = waitUntil([&] { return received >= 400000; }, std::chrono::seconds(30));
    otherSocket.setEnabled(false);
    ::close(other[0]);
    ::close(other[1]);
    ASSERT_TRUE(drained) << received;
    EXPECT_EQ(received, 400000);
    EXPECT_GE(pieces, 400000 / (32 * 1024)); // pieces of at most 32 KB
    EXPECT_LE(mostBetween, 1) << pieces << " pieces in " << otherPasses << " passes";
    pty->kill();
}

TEST_F(TerminalStressTest, TwentyProgramsExitingAtOnceAreReapedAndLeaveNoDescriptor) {
    pump(std::chrono::milliseconds(50));
    const StressDescriptors before = StressDescriptors::now();
    std::vector<std::unique_ptr<PseudoTerminal>> ptys;
    QList<int> codes;
    for (int i = 0; i < 20; ++i) {
        PseudoTerminal::Options o;
        o.program = QStringLiteral("/bin/sh");
        o.arguments = {QStringLiteral("-c"), QStringLiteral("echo bye-%1; exit %1").arg(i)};
        ptys.push_back(PseudoTerminal::start(o));
        QObject::connect(ptys.back().get(), &PseudoTerminal::exited, [&codes](int code) { codes << code; });
    }
    ASSERT_TRUE(waitUntil([&] { return codes.size() == 20; })) << codes.size();
    std::sort(codes.begin(), codes.end());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(codes[i], i);
    for (const auto &p : ptys) {
        EXPECT_FALSE(p->isRunning());
        EXPECT_TRUE(stressReaped(p->pid())) << p->pid();
    }
    ptys.clear();
    pump(std::chrono::milliseconds(20));
    const StressDescriptors after = StressDescriptors::now();
    EXPECT_EQ(after.pseudoTerminals, before.pseudoTerminals);
    EXPECT_LE(after.pipes, before.pipes);
    EXPECT_LE(after.total, before.total);
}

TEST_F(TerminalStressTest, StartsInOneTurnRunOneShellPerTerminal) {
    // Twice in one turn: one shell.
    TerminalController &twice = newTerminal();
    twice.setTerminalType(TerminalType::sh);
    twice.connect(home.path());
    twice.connect(home.path());
    // Started, closed and started again in one turn: only the last start runs.
    TerminalController &again = newTerminal();
    again.setTerminalType(TerminalType::sh);
    again.connect(home.path());
    again.close();
    again.connect(home.path());
    // Two terminals started in one turn each get their own.
    TerminalController &other = newTerminal();
    other.setTerminalType(TerminalType::bash);
    other.connect(std::nullopt);
    for (TerminalController *c : {&twice, &again, &other}) {
        ASSERT_TRUE(waitUntil([c] { return c->pty() != nullptr; }));
        rememberSession(c->pty()->pid());
    }
    pump(std::chrono::milliseconds(200)); // a second start would come now
    QSet<pid_t> sessions;
    for (TerminalController *c : {&twice, &again, &other}) {
        sessions.insert(c->pty()->pid());
        EXPECT_EQ(PseudoTerminal::sessionProcesses(c->pty()->pid()).size(), 1) << c->terminalId.toStdString();
        type(*c, QStringLiteral("echo one-$((2+3))"));
        EXPECT_TRUE(waitForLine(*c, QStringLiteral("one-5"))) << terminalText(c->terminal).toStdString();
    }
    EXPECT_EQ(sessions.size(), 3);
}

TEST_F(TerminalStressTest, CjkAndEmojiAtEverySizeFromOneByOneKeepTheShellAlive) {
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::bash);
    const QList<QSize> sizes = {{1, 1}, {2, 1}, {1, 3}, {2, 2}, {3, 5}, {5, 2}, {9, 4}, {20, 6}, {40, 12}, {80, 24}, {3, 3}, {80, 24}};
    int round = 0;
    for (const QSize &size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        c.terminal->resize(size.width(), size.height());
        EXPECT_EQ(c.pty()->columns(), std::max(2, size.width()));
        EXPECT_EQ(c.pty()->rows(), std::max(2, size.height()));
        const QString mark = QStringLiteral("m%1").arg(++round);
        type(c, QStringLiteral("printf '你好😀世界🚀中文字符%s\\n' ") + mark);
        ASSERT_TRUE(waitUntil([&] { return terminalText(c.terminal).remove(u'\n').contains(QStringLiteral("中文字符") + mark); }))
            << terminalText(c.terminal).toStdString();
        ASSERT_TRUE(c.pty()->isRunning());
    }
    type(c, QStringLiteral("stty size"));
    EXPECT_TRUE(waitForLine(c, QStringLiteral("24 80"))) << terminalText(c.terminal).toStdString();
}

TEST_F(TerminalStressTest, ClosingAfterThePageIsGoneLeavesNothingBehind) {
    pump(std::chrono::milliseconds(50));
    const StressDescriptors before = StressDescriptors::now();
    TerminalController &c = newTerminal();
    QList<pid_t> processes;
    pid_t sid = -1;
    {
        QWidget window;
        window.resize(800, 500);
        auto *view = new TerminalView(&c);
        view->setParent(&window);
        view->setGeometry(window.rect());
        window.show();
        startShell(c, TerminalType::bash);
        sid = c.pty()->pid();
        ASSERT_TRUE(waitUntil([&] { return view->emulatorView() && view->emulatorView()->isVisible(); }));
        // A pipeline, a background job and one that ignores the hang-up.
        type(c, QStringLiteral("sleep 2001 | cat & (trap '' HUP; exec sleep 2002) & sleep 2003"));
        ASSERT_TRUE(waitUntil([&] { return PseudoTerminal::sessionProcesses(sid).size() >= 5; }))
            << PseudoTerminal::sessionProcesses(sid).size();
        processes = PseudoTerminal::sessionProcesses(sid);
    } // the page goes; the shell keeps running
    pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(c.isStarted);
    EXPECT_TRUE(c.pty()->isRunning());
    EXPECT_EQ(PseudoTerminal::sessionProcesses(sid).size(), processes.size());
    c.close();
    ASSERT_TRUE(waitUntil([&] { return PseudoTerminal::sessionProcesses(sid).isEmpty(); }, std::chrono::seconds(8)));
    for (pid_t p : processes)
        EXPECT_NE(::kill(p, 0), 0) << "process " << p << " is left";
    EXPECT_TRUE(stressReaped(sid));
    pump(std::chrono::milliseconds(50));
    const StressDescriptors after = StressDescriptors::now();
    EXPECT_EQ(after.pseudoTerminals, before.pseudoTerminals);
    EXPECT_LE(after.pipes, before.pipes);
}

} // namespace
} // namespace zorv::test

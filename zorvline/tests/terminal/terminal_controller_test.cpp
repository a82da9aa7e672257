/*
 * Drives terminal controllers against real shells and checks the emulator's text, the stored keys,
 * the link states and the processes left behind. A typical test takes a controller from
 * newTerminal(), starts a shell, types a line and waits for its output, since output arrives
 * through the event loop. Controllers are looked up by id, while the config, the clipboard, the
 * environment and the link states are shared by the whole process, so each test sets what it
 * relies on. The check without libvterm runs in a child process and reports through standard
 * output.
 */
#include "terminal_fixture.h"

#include "zorvline_shared/lazy_library.h"
#include "zorv_ui/toast_overlay.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTextStream>

#include <sys/wait.h>

namespace zorv::test {
namespace {

using TerminalShellTest = TerminalFixture;

// In a process of its own (libvterm, once had, stays): a terminal started while libvterm is
// missing stays on its start screen and a toast tells why; once it is back the terminal starts.
const char *const kTerminalWithoutVterm = "terminal-without-vterm";
// Registers the body under its name while the program's globals are set up. The test below starts
// this same executable with the matching argument; the printed lines are the result it looks for,
// and the return value must be 0.
const ChildMode terminalWithoutVterm(kTerminalWithoutVterm, [] {
    QTextStream out(stdout);
    // The child has no fixture, so it sets up its own config directory before any controller is
    // asked for.
    QTemporaryDir config, work;
    run(configService().init(config.path()));
    QWidget window;
    ui::ToastOverlay overlay(&window);
    LazyLibrary::setMissingForTests("libvterm.so.0", true);
    // c is only a reference, so the shared pointer is held until the end of the body.
    const std::shared_ptr<TerminalController> held = TerminalController::of(QStringLiteral("without-vterm"));
    TerminalController &c = *held;
    c.connect(work.path());
    out << "missing: started " << c.isStarted << " emulator " << bool(c.terminal) << "\n";
    for (QWidget *toast : overlay.toasts())
        if (auto *label = qobject_cast<QLabel *>(toast))
            out << "toast " << label->text() << "\n";
    LazyLibrary::setMissingForTests("libvterm.so.0", false);
    // A second connect() can succeed because the failed one left isStarted false; on a started
    // terminal it would change nothing.
    c.connect(work.path());
    out << "back: started " << c.isStarted << " emulator " << bool(c.terminal) << "\n";
    c.close();
    return 0;
});

TEST(TerminalLibraryTest, WithoutLibvtermTheTerminalStaysOnItsStartScreenAndSaysWhy) {
    QProcess child;
    // The program is this test executable itself, so no separate helper has to be built.
    child.start(QCoreApplication::applicationFilePath(), {ChildMode::argument(kTerminalWithoutVterm)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // The flags are printed as 0 and 1. "started 0 emulator 0" means the failed attempt left
    // neither a started state nor an emulator behind.
    for (const char *line : {"missing: started 0 emulator 0", "toast Failed to start shell: libvterm.so.0 cannot be opened",
                             "back: started 1 emulator 1"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(line))) << line << " not in:\n" << said.toStdString();
}

TEST_F(TerminalShellTest, TypedInputAndItsOutputReachTheEmulatorInBashAndSh) {
    for (const auto &[kind, name] : {std::pair{TerminalType::bash, "bash"}, std::pair{TerminalType::sh, "sh"}}) {
        SCOPED_TRACE(name);
        TerminalController &c = newTerminal();
        startShell(c, kind);
        type(c, QStringLiteral("echo 你好"));
        EXPECT_TRUE(waitForLine(c, QStringLiteral("你好"))) << terminalText(c.terminal).toStdString();
        // A character split across two reads of the master is joined; a malformed byte shows U+FFFD.
        type(c, QStringLiteral("printf '\\344\\275'; sleep 0.3; printf '\\240|\\377|\\n'"));
        EXPECT_TRUE(waitForLine(c, QStringLiteral("你|\uFFFD|"))) << terminalText(c.terminal).toStdString();
        c.close();
    }
}

TEST_F(TerminalShellTest, AResizeOfTheEmulatorIsSeenByTheShell) {
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::bash);
    // The emulator takes columns first, then rows, while stty prints rows first; hence "30 100"
    // below.
    c.terminal->resize(100, 30);
    // Checked without waiting: the resize must have reached the pseudo terminal by the time the
    // call returns.
    EXPECT_EQ(c.pty()->rows(), 30);
    type(c, QStringLiteral("stty size"));
    EXPECT_TRUE(waitForLine(c, QStringLiteral("30 100"))) << terminalText(c.terminal).toStdString();
}

TEST_F(TerminalShellTest, PasteIsBracketedOnlyWhenTheProgramAsksForIt) {
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::bash);
    // The last line that is not blank.
    const auto lastLine = [&] {
        const QStringList lines = terminalText(c.terminal).split(u'\n');
        for (auto it = lines.crbegin(); it != lines.crend(); ++it)
            if (!it->trimmed().isEmpty())
                return it->trimmed();
        return QString();
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    // The echoed sum shows once the mode's switch before it has reached the view; the marks then
    // come back through cat (or the line's echo while cat starts).
    type(c, QStringLiteral("printf '\\033[?2004h'; echo on-$((6*7)); cat -v"));
    ASSERT_TRUE(waitForLine(c, QStringLiteral("on-42"))) << terminalText(c.terminal).toStdString();
    // The shell's prompt, as it stands before the command.
    QString prompt;
    // Takes what stands before the first "printf" as the prompt. It is trimmed because lastLine()
    // trims too; the two are compared later to learn that the shell is back.
    for (const QString &line : terminalText(c.terminal).split(u'\n'))
        if (const qsizetype at = line.indexOf(QStringLiteral("printf")); at > 0 && prompt.isEmpty())
            prompt = line.left(at).trimmed();
    ASSERT_FALSE(prompt.isEmpty()) << terminalText(c.terminal).toStdString();
    run(c.paste());
    // The terminal hands cat a line only once it is ended, so the paste needs this return.
    c.terminal->typeText(QStringLiteral("\r"));
    EXPECT_TRUE(waitForLine(c, QStringLiteral("^[[200~abc^[[201~"))) << terminalText(c.terminal).toStdString();
    // The interrupt ends cat, and the shell drops what was typed before its prompt is back.
    c.terminal->sendKey(Qt::Key_C, Qt::ControlModifier, QString());
    ASSERT_TRUE(waitUntil([&] { return lastLine() == prompt; })) << terminalText(c.terminal).toStdString();
    type(c, QStringLiteral("printf '\\033[?2004l'; echo off-$((6*7)); cat -v"));
    ASSERT_TRUE(waitForLine(c, QStringLiteral("off-42"))) << terminalText(c.terminal).toStdString();
    // Another text than before, so the earlier "abc" still on the screen cannot satisfy the
    // checks.
    QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
    run(c.paste());
    c.terminal->typeText(QStringLiteral("\r"));
    // Two occurrences are the terminal's echo and cat's own output. Waiting for both means the
    // paste has gone all the way through before the marks are said to be absent.
    EXPECT_TRUE(waitUntil([&] { return terminalText(c.terminal).count(QStringLiteral("xyz")) >= 2; }))
        << terminalText(c.terminal).toStdString();
    EXPECT_FALSE(terminalText(c.terminal).contains(QStringLiteral("[200~xyz")));
    c.terminal->sendKey(Qt::Key_C, Qt::ControlModifier, QString());
    // A clipboard without text pastes nothing.
    QGuiApplication::clipboard()->clear();
    // The prompt after the interrupt.
    ASSERT_TRUE(waitUntil([&] { return lastLine() == prompt; })) << terminalText(c.terminal).toStdString();
    const QString before = terminalText(c.terminal);
    run(c.paste());
    // Nothing can be waited for when no change is expected, so events run for a while and the text
    // is then compared with the snapshot.
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(terminalText(c.terminal), before);
}

TEST_F(TerminalShellTest, ASelectionIsCopiedToTheClipboardAndCleared) {
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::bash);
    type(c, QStringLiteral("echo selected-words"));
    ASSERT_TRUE(waitForLine(c, QStringLiteral("selected-words")));
    // Looks for a line that equals the words exactly, which skips the command line with its prompt
    // and "echo". A value of -1 means none was found.
    qint64 line = -1;
    for (qint64 l = c.terminal->firstLine(); l < c.terminal->endLine(); ++l)
        if (c.terminal->lineText(l) == u"selected-words")
            line = l;
    ASSERT_GE(line, 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    run(c.copySelection()); // nothing selected: the clipboard stays
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"unchanged");
    // The end column is not included: "selected-" fills columns 0 to 8 and "words" 9 to 13, so the
    // range runs from 9 to 14.
    c.viewController->setRange({{line, 9}, {line, 14}});
    run(c.copySelection());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"words");
    EXPECT_FALSE(c.viewController->hasSelection());
}

TEST_F(TerminalShellTest, AnExitedShellStaysStartedAndConnectedWithItsExitCode) {
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::bash);
    // Connected is reached before the exit, so the later check shows that the exit itself did not
    // change the state.
    ASSERT_TRUE(waitUntil([&] { return TerminalLinkStateManager::instance().isConnected(c.terminalId); }));
    type(c, QStringLiteral("exit 3"));
    EXPECT_TRUE(waitUntil([&] { return terminalText(c.terminal).contains(QStringLiteral("the process exited with exit code 3")); }))
        << terminalText(c.terminal).toStdString();
    EXPECT_TRUE(c.isStarted);
    EXPECT_TRUE(TerminalLinkStateManager::instance().isConnected(c.terminalId));
    const pid_t pid = c.pty()->pid();
    int status = 0;
    // -1 means there is no such child any more. A shell still running would give 0, and one that
    // ended without being collected would give its pid.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << "the shell was not reaped";
}

TEST_F(TerminalShellTest, RestartRunsANewShellInTheSameDirectory) {
    QTemporaryDir dir;
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::bash, dir.path());
    type(c, QStringLiteral("pwd"));
    // The temporary directory may lie behind a symbolic link, so the resolved path is compared
    // with what the shell prints.
    const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(waitForLine(c, canonical)) << terminalText(c.terminal).toStdString();
    const pid_t first = c.pty()->pid();
    c.restart();
    // The new shell is not there as soon as restart() returns, so pty() may be null for a while
    // and must not be used before this wait ends.
    ASSERT_TRUE(waitUntil([&] { return c.pty() != nullptr; }));
    rememberSession(c.pty()->pid());
    EXPECT_NE(c.pty()->pid(), first);
    EXPECT_EQ(c.workPath, dir.path());
    // Waits for the new shell's first output, so that the command is not typed ahead of it.
    ASSERT_TRUE(waitUntil([&] { return !terminalText(c.terminal).trimmed().isEmpty(); }));
    type(c, QStringLiteral("pwd"));
    EXPECT_TRUE(waitForLine(c, canonical)) << terminalText(c.terminal).toStdString();
}

TEST_F(TerminalShellTest, CloseEndsTheShellAndEveryProcessItStarted) {
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::bash);
    // The shell leads its own session, so its pid also names the session. It is read now because
    // it is still needed after close().
    const pid_t sid = c.pty()->pid();
    // A background job, one that ignores the hang-up, and a foreground one.
    type(c, QStringLiteral("sleep 1001 & sh -c \"trap '' HUP; exec sleep 1002\" & sleep 1003"));
    ASSERT_TRUE(waitUntil([&] { return PseudoTerminal::sessionProcesses(sid).size() >= 4; }))
        << PseudoTerminal::sessionProcesses(sid).size();
    c.close();
    EXPECT_FALSE(c.isStarted);
    EXPECT_EQ(c.terminal, nullptr);
    EXPECT_EQ(TerminalLinkStateManager::instance().status(c.terminalId), TerminalLinkStatus::disconnected);
    // SIGHUP first; what ignores it is killed 2 s later; the shell is reaped.
    EXPECT_TRUE(waitUntil([&] { return PseudoTerminal::sessionProcesses(sid).isEmpty(); }, std::chrono::seconds(8)));
    int status = 0;
    EXPECT_EQ(::waitpid(sid, &status, WNOHANG), -1);
}

TEST_F(TerminalShellTest, EndingAllSessionsAtQuitLeavesNoShell) {
    TerminalController &a = newTerminal();
    TerminalController &b = newTerminal();
    startShell(a, TerminalType::bash);
    startShell(b, TerminalType::sh);
    // Both pids are taken before the sessions are closed, as they are needed to look for
    // leftovers.
    const pid_t sa = a.pty()->pid(), sb = b.pty()->pid();
    // Gives one session a background job, so ending the shell alone would not empty it.
    type(b, QStringLiteral("sleep 1004 &"));
    TerminalController::closeAllForQuit();
    EXPECT_TRUE(PseudoTerminal::sessionProcesses(sa).isEmpty() ||
                waitUntil([&] { return PseudoTerminal::sessionProcesses(sa).isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return PseudoTerminal::sessionProcesses(sb).isEmpty(); }));
    int status = 0;
    EXPECT_EQ(::waitpid(sa, &status, WNOHANG), -1);
    EXPECT_EQ(::waitpid(sb, &status, WNOHANG), -1);
}

TEST_F(TerminalShellTest, AShellThatFailsToStartStaysDisconnected) {
    TerminalController &c = newTerminal();
    c.setTerminalType(TerminalType::bash);
    c.connect(home.path() + QStringLiteral("/missing"));
    // Waits for the closing hint, so that the reason is already in the text read next.
    ASSERT_TRUE(waitUntil([&] { return terminalText(c.terminal).contains(QStringLiteral("Please try")); }));
    const QString text = terminalText(c.terminal);
    EXPECT_TRUE(text.contains(QStringLiteral("Failed to start shell: working directory "))) << text.toStdString();
    EXPECT_TRUE(hasTerminalLine(c.terminal, QStringLiteral("Please try selecting a different terminal type.")));
    // Gives a shell that was wrongly started time to appear before pty() is checked.
    pump(std::chrono::milliseconds(50));
    EXPECT_EQ(c.pty(), nullptr);
    // Unlike a missing libvterm, a failed shell leaves the terminal started: the emulator exists
    // and carries the message, only the link is not connected.
    EXPECT_TRUE(c.isStarted);
    EXPECT_FALSE(TerminalLinkStateManager::instance().isConnected(c.terminalId));
    // Typing and resizing without a shell do nothing.
    c.terminal->typeText(QStringLiteral("ls\r"));
    c.terminal->resize(50, 10);
}

TEST_F(TerminalShellTest, TwoRequestsForOneIdShareOneControllerAndOneShell) {
    // Controllers are kept by id for the whole process, so a random part keeps this one apart from
    // those of other tests.
    TerminalController &c = newTerminal(QStringLiteral("shared-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    EXPECT_EQ(TerminalController::of(c.terminalId).get(), &c);
    EXPECT_EQ(TerminalController::find(c.terminalId), &c);
    EXPECT_EQ(TerminalController::find(QStringLiteral("never-asked-for")), nullptr);
    // The newest controller comes last in the list.
    EXPECT_EQ(TerminalController::getAllInstances().last().first, c.terminalId);
    startShell(c, TerminalType::bash);
    const pid_t pid = c.pty()->pid();
    TerminalEmulator *model = c.terminal;
    c.connect(home.path()); // a started shell: nothing changes, not even the directory
    pump(std::chrono::milliseconds(50));
    EXPECT_EQ(c.pty()->pid(), pid);
    EXPECT_EQ(c.terminal, model);
    // The shell was started without a directory, so a value here would mean that the ignored
    // connect() had stored home.
    EXPECT_EQ(c.workPath, std::nullopt);
}

TEST_F(TerminalShellTest, TheLinkStateStreamPublishesTheWholeMapOnEveryChange) {
    auto &manager = TerminalLinkStateManager::instance();
    QList<TerminalLinkStateManager::States> seen;
    // Each published map is kept as a copy, so the last one can be examined after further changes.
    Subscription sub = manager.stateStream().subscribe([&](const auto &states) { seen.append(states); });
    TerminalController &a = newTerminal();
    TerminalController &b = newTerminal();
    // A terminal that was never started has no state at all, which is not the same as
    // disconnected.
    EXPECT_EQ(manager.status(a.terminalId), std::nullopt);
    startShell(a, TerminalType::sh);
    startShell(b, TerminalType::sh);
    ASSERT_TRUE(waitUntil([&] { return manager.isConnected(b.terminalId); }));
    a.close();
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last().value(a.terminalId) == TerminalLinkStatus::disconnected; }));
    const auto last = seen.last();
    // Closing a must publish b's state along with it; a stream that sent only the changed entry
    // would fail here.
    EXPECT_EQ(last.value(b.terminalId), TerminalLinkStatus::connected);
    EXPECT_FALSE(manager.isConnected(a.terminalId));
    EXPECT_EQ(terminalLinkStatusText(TerminalLinkStatus::connected), u"TerminalLinkStatus.connected");
}

TEST_F(TerminalShellTest, WorkPathKeysAreWrittenOnStartAndReadBackWhenTheDirectoryExists) {
    QTemporaryDir own, global;
    TerminalController &c = newTerminal();
    startShell(c, TerminalType::sh, own.path());
    EXPECT_EQ(configService().readConfig<QString>(TerminalController::kGlobalWorkPathKey), own.path());
    EXPECT_EQ(configService().readConfig<QString>(TerminalController::kWorkPathKeyPrefix + c.terminalId), own.path());
    c.close();
    c.setWorkingDirectory(global.path());
    // setWorkingDirectory() writes the key at once, without a shell being started.
    EXPECT_EQ(configService().readConfig<QString>(TerminalController::kGlobalWorkPathKey), global.path());

    struct Case {
        const char *name;
        std::optional<QString> ownKey, globalKey, expected;
    };
    // This path is never created, so it stands for a stored directory that has since disappeared.
    const QString missing = home.path() + QStringLiteral("/gone");
    const Case cases[] = {
        {"own wins", own.path(), global.path(), own.path()},
        {"own missing: the global one", missing, global.path(), global.path()},
        {"none left", missing, missing, std::nullopt},
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new controller for each row has a new id, so the own key written for an earlier row is
        // not read again.
        TerminalController &fresh = newTerminal();
        configService().writeConfig<QString>(TerminalController::kWorkPathKeyPrefix + fresh.terminalId, k.ownKey);
        configService().writeConfig<QString>(TerminalController::kGlobalWorkPathKey, k.globalKey);
        // Called by hand once both keys are written, because this is the step that reads them into
        // workPath.
        fresh.onInit(nullptr, nullptr);
        EXPECT_EQ(fresh.workPath, k.expected);
    }
    // Starting without a directory (no USERPROFILE here) stores none and runs in the program's directory.
    qunsetenv("USERPROFILE");
    TerminalController &plain = newTerminal();
    startShell(plain, TerminalType::sh);
    // The two checks differ on purpose: the global key exists and holds null, while nothing may be
    // stored under the new id's own key.
    EXPECT_EQ(configService().readRaw(TerminalController::kGlobalWorkPathKey), Json());
    EXPECT_FALSE(configService().readRaw(TerminalController::kWorkPathKeyPrefix + plain.terminalId).has_value());
    type(plain, QStringLiteral("pwd"));
    EXPECT_TRUE(waitForLine(plain, QDir::currentPath())) << terminalText(plain.terminal).toStdString();
}

TEST_F(TerminalShellTest, TheChosenTypeIsStoredAsItsTextAndReadBack) {
    struct Case {
        const char *name;
        std::optional<QString> stored;
        const char *shellEnv;
        TerminalType type;
        QString shell;
    };
    // The stored text alone decides the type, and anything unknown or absent gives zsh. SHELL
    // matters only for zsh, which runs the login shell: with SHELL=/bin/sh the type is zsh but
    // /bin/sh runs. bash, sh and claude keep their own program even when SHELL names another.
    const Case cases[] = {
        {"nothing stored: zsh, and the login shell runs", std::nullopt, "/bin/sh", TerminalType::zsh, "/bin/sh"},
        // Without zsh on the machine a shell that is there starts.
        {"nothing stored, no login shell", std::nullopt, "", TerminalType::zsh,
         QFileInfo(QStringLiteral("/bin/zsh")).isExecutable() ? QStringLiteral("/bin/zsh") : QStringLiteral("/bin/bash")},
        {"bash chosen while SHELL is zsh", QStringLiteral("bash"), "/bin/zsh", TerminalType::bash, "/bin/bash"},
        {"a stored path of older versions", QStringLiteral("/bin/bash"), "/bin/zsh", TerminalType::bash, "/bin/bash"},
        {"sh", QStringLiteral("sh"), "/bin/zsh", TerminalType::sh, "/bin/sh"},
        {"claude runs bash", QStringLiteral("claude"), "/bin/zsh", TerminalType::claude, "/bin/bash"},
        {"an unknown value", QStringLiteral("fish"), "/bin/zsh", TerminalType::zsh, "/bin/zsh"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The key and SHELL are both in place before the controller is created, so the result does
        // not depend on when it reads them.
        configService().writeConfig<QString>(TerminalController::kDefaultShellKey, k.stored);
        qputenv("SHELL", k.shellEnv);
        TerminalController &c = newTerminal();
        EXPECT_EQ(c.selectedTerminalType(), k.type);
        EXPECT_EQ(c.getCurrentShell(), k.shell);
    }
    // Picking a type writes its text, and another controller (a restart) reads it back.
    qputenv("SHELL", "/bin/zsh");
    // The choice is written by one controller and read by another with a different id, so it is
    // shared and not kept per terminal.
    newTerminal().setTerminalType(TerminalType::bash);
    EXPECT_EQ(configService().readConfig<QString>(TerminalController::kDefaultShellKey), u"bash");
    TerminalController &after = newTerminal();
    EXPECT_EQ(after.selectedTerminalType(), TerminalType::bash);
    EXPECT_EQ(after.getCurrentShell(), u"/bin/bash");
    EXPECT_EQ(terminalTypeText(TerminalType::claude), u"TerminalType.claude");
    EXPECT_EQ(terminalTypeLabel(TerminalType::zsh), u"Zsh");
}

// A fake claude on PATH that writes its arguments to a file.
class ClaudeTerminalTest : public TerminalFixture {
protected:
    void SetUp() override {
        // Runs first because the lines below put their files under home.
        TerminalFixture::SetUp();
        TerminalController::setClaudeDelayForTests(100);
        bin = home.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/claude"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // "$*" joins the arguments and printf adds no newline, so the file can be compared with
        // the expected text as a whole. The echo comes after the write: once "claude-ran" is on
        // the screen, the file is there.
        script.write("#!/bin/sh\nprintf '%s' \"$*\" > \"$HOME/claude-args\"\necho claude-ran\n");
        script.close();
        // Without the execute permission the shell would pass over this file when it searches
        // PATH.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script's directory goes in front, so it is found before a claude installed on the
        // machine.
        qputenv("PATH", (bin + u':').toUtf8() + qgetenv("PATH"));
    }
    QString bin;
};

TEST_F(ClaudeTerminalTest, TheClaudeLineNamingTheTaskItemIsTypedForAUuid) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Longer than the 100 ms from SetUp, so there is time to see a running shell that is not yet
    // connected.
    TerminalController::setClaudeDelayForTests(1000);
    TerminalController &c = newTerminal(uuid);
    c.setTerminalType(TerminalType::claude);
    c.connect(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return c.pty() != nullptr; }));
    // connect() was called directly here, so the test passes on the shell's pid itself.
    rememberSession(c.pty()->pid());
    EXPECT_FALSE(TerminalLinkStateManager::instance().isConnected(uuid)); // only after the line is typed
    ASSERT_TRUE(waitForLine(c, QStringLiteral("claude-ran"))) << terminalText(c.terminal).toStdString();
    QFile args(home.path() + QStringLiteral("/claude-args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The whole sentence must arrive as one unbroken text with the id inside it, so any change to
    // the wording has to be made here too.
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              QStringLiteral("本窗口任务项id：") + uuid + QStringLiteral("，后续任务项、笔记读写操作使用这个id作为当前任务项id。"));
    EXPECT_TRUE(waitUntil([&] { return TerminalLinkStateManager::instance().isConnected(uuid); }));
}

TEST_F(ClaudeTerminalTest, AnIdThatIsNoUuidTypesNothing) {
    LogCapture log;
    // The id ends in a real UUID, so merely containing one must not be enough. Its quote and
    // command would create a file if the id were typed into the shell.
    TerminalController &c = newTerminal(QStringLiteral("x\"; touch pwned; \"") + QUuid::createUuid().toString());
    // The shell starts in home, so a relative "pwned" would appear exactly where the check below
    // looks.
    startShell(c, TerminalType::claude, home.path());
    // The terminal still becomes connected although the claude line is left out.
    ASSERT_TRUE(waitUntil([&] { return TerminalLinkStateManager::instance().isConnected(c.terminalId); }));
    // Three times the delay of 100 ms, so a line that was going to be typed would have been typed
    // and run by now.
    pump(std::chrono::milliseconds(300));
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/claude-args")));
    EXPECT_TRUE(log.contains(QStringLiteral("the terminal id is not a task item id")));
}

} // namespace
} // namespace zorv::test

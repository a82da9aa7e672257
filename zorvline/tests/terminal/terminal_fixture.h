#pragma once
// A fresh configuration store, a home folder of its own and a clean end: every shell a
// case starts is closed, and its whole session is gone before the next case.
#include "core/config/config_service.h"
#include "testsupport/test_support.h"
#include "features/terminal/desktop/pseudo_terminal.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_link_state_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <signal.h>

namespace zorv::test {

// Everything the emulator holds, scroll-back included.
inline QString terminalText(const TerminalEmulator *t) {
    if (!t)
        return {};
    return t->bufferText({{t->firstLine(), 0}, {t->endLine() - 1, t->columns()}});
}

// True when a whole line of the emulator equals the text (blanks around it ignored).
inline bool hasTerminalLine(const TerminalEmulator *t, const QString &line) {
    for (const QString &l : terminalText(t).split(u'\n'))
        if (l.trimmed() == line)
            return true;
    return false;
}

class TerminalFixture : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        run(configService().init(configDir.path()));
        _savedHome = qgetenv("HOME");
        _savedShell = qgetenv("SHELL");
        _savedPath = qgetenv("PATH");
        _savedLang = qgetenv("LANG");
        qputenv("LANG", "C.UTF-8"); // the shells read and echo UTF-8
        // No rc files of the machine's user: a plain prompt, fast to come up.
        qputenv("HOME", home.path().toUtf8());
        qputenv("SHELL", "/bin/bash");
        TerminalController::setClaudeDelayForTests(500);
    }
    void TearDown() override {
        for (const QString &id : _ids)
            if (auto *c = TerminalController::find(id); c && c->isStarted)
                c->close();
        for (pid_t sid : _sessions)
            EXPECT_TRUE(waitUntil([sid] { return PseudoTerminal::sessionProcesses(sid).isEmpty(); },
                                  std::chrono::seconds(10)))
                << "processes of session " << sid << " left behind";
        qputenv("HOME", _savedHome);
        qputenv("SHELL", _savedShell);
        qputenv("PATH", _savedPath);
        qputenv("LANG", _savedLang);
        configService().resetForTests();
    }

    // A controller of a new id (the registry keeps every id for the life of the process).
    TerminalController &newTerminal(const QString &id = QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        _ids.append(id);
        return TerminalController::of(id);
    }
    // Starts a shell of the type and waits for it to run and show its prompt.
    void startShell(TerminalController &c, TerminalType type, std::optional<QString> dir = std::nullopt) {
        c.setTerminalType(type);
        c.connect(dir);
        ASSERT_TRUE(waitUntil([&] { return c.pty() != nullptr; })) << terminalText(c.terminal).toStdString();
        _sessions.append(c.pty()->pid());
        ASSERT_TRUE(waitUntil([&] { return !terminalText(c.terminal).trimmed().isEmpty(); }));
    }
    void type(TerminalController &c, const QString &line) { c.terminal->typeText(line + u'\r'); }
    bool waitForLine(TerminalController &c, const QString &line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return waitUntil([&] { return hasTerminalLine(c.terminal, line); }, timeout);
    }
    void rememberSession(pid_t sid) { _sessions.append(sid); }

    QTemporaryDir configDir;
    QTemporaryDir home;

private:
    QStringList _ids;
    QList<pid_t> _sessions;
    QByteArray _savedHome, _savedShell, _savedPath, _savedLang;
};

} // namespace zorv::test

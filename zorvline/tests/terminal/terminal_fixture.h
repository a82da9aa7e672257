#pragma once
// A fresh configuration store, a home folder of its own and a clean end: every shell a
// case starts is closed, its whole session is gone and every terminal it made is freed
// before the next case (a case deletes its views before this fixture's TearDown).
#include "core/config/config_service.h"
#include "testsupport/test_support.h"
#include "features/terminal/desktop/pseudo_terminal.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_link_state_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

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
        QList<QPointer<TerminalController>> made;
        for (const auto &held : std::exchange(_held, {}))
            made.append(held.get());
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return std::all_of(made.begin(), made.end(), [](const auto &c) { return c.isNull(); });
        })) << "a terminal of the case outlived it";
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

    // The controller of the id (a new one by default), held until the case ends.
    TerminalController &newTerminal(const QString &id = QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        _ids.append(id);
        _held.push_back(TerminalController::of(id));
        return *_held.back();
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
    std::vector<std::shared_ptr<TerminalController>> _held;
    QList<pid_t> _sessions;
    QByteArray _savedHome, _savedShell, _savedPath, _savedLang;
};

} // namespace zorv::test

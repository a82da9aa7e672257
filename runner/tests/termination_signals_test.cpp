// The termination signals end the program through its own exit, once; a second signal while
// that exit runs ends the process at once. The child mode plays a program whose exit never ends.
#include "termination_signals.h"
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

zorv::test::ChildMode terminationHangingExit("termination-hanging-exit", [] {
    zorv::host::TerminationSignals termination([] {
        std::printf("exit started\n");
        std::fflush(stdout);
        // The exit goes on and on (a write that never ends); the loop keeps turning.
    });
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
});

bool terminationWaitFor(QProcess &child, QString &output, const QString &text) {
    for (int i = 0; i < 300 && !output.contains(text); ++i) {
        child.waitForReadyRead(100);
        output += QString::fromUtf8(child.readAll());
    }
    return output.contains(text);
}

} // namespace

TEST(TerminationSignals, EachSignalStartsTheExitOnceOnTheEventLoop) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        int quits = 0;
        {
            zorv::host::TerminationSignals termination([&] { ++quits; });
            ASSERT_TRUE(termination.isInstalled());
            ::raise(signal);
            EXPECT_EQ(quits, 0) << "the handler itself does nothing but write";
            EXPECT_TRUE(zorv::test::waitUntil([&] { return quits == 1; })) << signal;
            // From now on a signal gets the system's handling.
            for (int other : {SIGTERM, SIGINT, SIGHUP}) {
                struct sigaction now = {};
                ::sigaction(other, nullptr, &now);
                EXPECT_EQ(now.sa_handler, SIG_DFL) << other;
            }
        }
        EXPECT_EQ(quits, 1);
    }
}

TEST(TerminationSignals, ASecondSignalDuringTheExitEndsTheProcessAtOnce) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {zorv::test::ChildMode::argument("termination-hanging-exit")});
    ASSERT_TRUE(child.waitForStarted(30000));
    QString output;
    ASSERT_TRUE(terminationWaitFor(child, output, QStringLiteral("ready"))) << output.toStdString();
    child.terminate();
    ASSERT_TRUE(terminationWaitFor(child, output, QStringLiteral("exit started"))) << output.toStdString();
    // The exit does not end the process by itself.
    EXPECT_FALSE(child.waitForFinished(300));
    child.terminate();
    ASSERT_TRUE(child.waitForFinished(30000)) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit); // ended by the signal
}

// A new user's program quit (SIGTERM) at moments of its start: what
// the start had not begun when the quit came does not begin (the space's upgrade, LAN, the
// agent's database, the MCP endpoint), the databases are closed when it ends, it ends in
// time, and the next start finds the space the first one made.
#include "testsupport/x_journey_test.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using StartQuitJourney = zorv::test::XJourneyTest;

const QString kQuitLine = QStringLiteral("signal 15: quitting");
const QString kListening = QStringLiteral("MCP Server listening");

// What the start begins; none may begin once the exit has.
const QStringList kStartSteps = {
    QStringLiteral("Checking for upgrades"), QStringLiteral("[LanAutoStarter]"),
    QStringLiteral("DeviceClient 初始化配置"), QStringLiteral("[DatabaseManager] 当前数据库版本"),
};

struct QuitCase {
    const char *name;
    QString moment; // the line of the program's output the quit follows at once
};

void PrintTo(const QuitCase &c, std::ostream *os) { *os << c.name; }

struct QuitRun {
    QString output;
    QString afterQuit; // the output from the exit's start on
    bool ended = false;
    int exitCode = -1;
    qint64 endMs = -1; // from the quit to the end
    bool answeredAfterQuit = false;
};

// Starts the program, quits it as `moment` is printed, and reads it to its end while calling
// its MCP endpoint once the exit has begun.
QuitRun runAndQuit(const QString &program, const QProcessEnvironment &env, const QuitCase &c) {
    QuitRun run;
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {});
    if (!app.waitForStarted(10000))
        return run;
    const quint16 port = quint16(env.value(QStringLiteral("ZORVLINE_MCP_PORT")).toUInt());
    bool quitSent = false;
    QElapsedTimer clock, sinceQuit;
    clock.start();
    while (app.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        app.waitForReadyRead(2);
        run.output += QString::fromUtf8(app.readAll());
        if (!quitSent && run.output.contains(c.moment)) {
            quitSent = true;
            sinceQuit.start();
            app.terminate();
        }
        // An endpoint that was up before the exit began is not the start's.
        const qsizetype quitAt = run.output.indexOf(kQuitLine);
        if (quitAt >= 0 && port && !run.answeredAfterQuit && !run.output.left(quitAt).contains(kListening)) {
            // A connection the endpoint opened and closed in one turn reaches no answer.
            QTcpSocket call;
            call.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (call.waitForConnected(20)) {
                call.write("GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
                run.answeredAfterQuit = call.waitForReadyRead(200) && call.bytesAvailable() > 0;
            }
            call.abort();
        }
        if (quitSent && sinceQuit.elapsed() > 20000)
            break;
    }
    run.ended = app.state() == QProcess::NotRunning ||
                app.waitForFinished(20000 - std::min<qint64>(sinceQuit.isValid() ? sinceQuit.elapsed() : 0, 19000));
    run.output += QString::fromUtf8(app.readAll());
    run.endMs = sinceQuit.isValid() ? sinceQuit.elapsed() : -1;
    run.exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    if (!run.ended) {
        app.kill();
        app.waitForFinished();
    }
    const qsizetype quitAt = run.output.indexOf(kQuitLine);
    run.afterQuit = quitAt >= 0 ? run.output.mid(quitAt) : QString();
    return run;
}

// The space whose database the output names, empty when none.
QString spaceOf(const QString &output) {
    static const QRegularExpression opening(QStringLiteral("Opening database: .*/([0-9a-f-]{36})/zorvline_local\\.db"));
    const QRegularExpressionMatch m = opening.match(output);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The databases' journals left beside them: a database open when the program ended.
QStringList openJournals(const QString &home) {
    QStringList found;
    QDirIterator it(home, {QStringLiteral("*-wal"), QStringLiteral("*-shm"), QStringLiteral("*-journal")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

class StartQuitMoments : public StartQuitJourney, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(StartQuitMoments, NothingTheStartHadNotBegunBeginsAndTheNextStartFindsTheSpace) {
    const QuitCase c = GetParam();
    const QuitRun run = runAndQuit(program, environment(), c);
    const std::string shown = run.output.toStdString();
    // The exit's own bounds (the writes' waits) add up to less than 20 s.
    ASSERT_TRUE(run.ended) << "did not end within 20 s of the quit\n" << shown;
    EXPECT_LT(run.endMs, 20000) << shown;
    EXPECT_EQ(run.exitCode, 0) << shown;
    ASSERT_FALSE(run.afterQuit.isEmpty()) << shown;
    // A step under way when the quit came ends; none begins after it.
    for (const QString &step : kStartSteps)
        EXPECT_FALSE(run.afterQuit.contains(step)) << step.toStdString() << " began after the quit\n" << shown;
    EXPECT_FALSE(run.answeredAfterQuit) << "the MCP endpoint answered a call after the quit\n" << shown;
    EXPECT_EQ(openJournals(h), QStringList()) << shown;
    EXPECT_FALSE(run.output.contains(QStringLiteral("database is closed"))) << shown;

    // The next start opens the space the first one made, upgraded or brought up to date.
    zorv::test::JourneyProgram again(environment());
    ASSERT_TRUE(started(again)) << "first run:\n" << shown;
    const QString made = spaceOf(run.output);
    if (!made.isEmpty()) {
        EXPECT_EQ(spaceOf(again.output()), made) << again.output().toStdString();
    }
    ASSERT_TRUE(again.quit()) << again.output().toStdString();
    EXPECT_EQ(openJournals(h), QStringList()) << again.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StartQuitMoments,
    ::testing::Values(
        // Before the root view's initialisation: before the first frame.
        QuitCase{"BeforeTheFirstBuild", QStringLiteral("window ensureInitialized")},
        // While the first build reads the settings' store.
        QuitCase{"WhileTheSettingsAreRead", QStringLiteral("database dir:")},
        // While the space's database is opened for the first screen.
        QuitCase{"WhileTheSpacesDatabaseOpens", QStringLiteral("Opening database")},
        // During the deferred step: the space's upgrade steps under way.
        QuitCase{"DuringTheUpgrade", QStringLiteral("Checking for upgrades")}),
    [](const ::testing::TestParamInfo<QuitCase> &info) { return std::string(info.param.name); });

} // namespace

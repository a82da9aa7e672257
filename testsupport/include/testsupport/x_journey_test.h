#pragma once
// The fixtures a journey's test starts from: each is skipped where the tests are built without
// the program or Xvfb, xdotool or sqlite3 is missing.
//
//   using NoteJourney = zorv::test::XJourneyTest;
//   TEST_F(NoteJourney, WriteANote) {
//       JourneyProgram app(environment());
//       ASSERT_TRUE(started(app));
//       ...
//   }
#include "testsupport/x_journey.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zorv::test {

// The program the journeys start: the App's tests are built with its path; empty where not.
inline QString journeyProgram() {
#ifdef ZORVLINE_PROGRAM
    return QStringLiteral(ZORVLINE_PROGRAM);
#else
    return {};
#endif
}

// The skips alone, for a journey that sets up its displays and homes itself.
class XJourneyProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (program.isEmpty())
            GTEST_SKIP() << "the program is not built with these tests";
        if (!journeyToolsFound())
            GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
        const std::string failed = startUser();
        ASSERT_TRUE(failed.empty()) << failed;
    }
    // What the fixture starts for the journey's user; empty once it runs, else what did not start.
    virtual std::string startUser() { return {}; }
    // Starts the program in `app` (JourneyProgram::start); a failure carries what it printed.
    // `ms` is the limit of the plain build, scaled by journeyStartSlowdown().
    ::testing::AssertionResult started(JourneyProgram &app, int ms = 30000) const {
        if (app.start(program, ms * journeyStartSlowdown()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << app.output().toStdString();
    }

    const QString program = journeyProgram();
};

// A new user (`home`, its path `h`) on a display of the test's own (`x`).
class XJourneyTest : public XJourneyProgramTest {
protected:
    std::string startUser() override { return x.start() ? std::string() : "no Xvfb"; }
    // The user's environment on the display.
    QProcessEnvironment environment() const { return x.environment(h); }

    XJourneyDisplay x;
    const std::shared_ptr<QTemporaryDir> home = std::make_shared<QTemporaryDir>();
    const QString h = home->path();
};

// A new user (XJourneyTest) whose program serves its MCP endpoint on a loopback port of its own:
// `env` is the user's environment with that port, `mcpPort` the port, for a journey in which a
// tool call meets what the user does.
class XJourneyMcpTest : public XJourneyTest {
protected:
    void SetUp() override {
        XJourneyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env = environment();
        mcpPort = quint16(env.value(QStringLiteral("ZORVLINE_MCP_PORT")).toUInt());
        ASSERT_GT(mcpPort, 0) << "no free loopback port for the MCP endpoint";
    }

    QProcessEnvironment env;
    quint16 mcpPort = 0;
};

// A new user whose system has no keyring (XJourneyWithoutKeyring).
class XJourneyWithoutKeyringTest : public XJourneyProgramTest {
protected:
    std::string startUser() override { return keyringless.start(); }
    QProcessEnvironment environment() const { return keyringless.environment(h); }

    XJourneyWithoutKeyring keyringless;
    const std::shared_ptr<QTemporaryDir> home = std::make_shared<QTemporaryDir>();
    const QString h = home->path();
};

} // namespace zorv::test

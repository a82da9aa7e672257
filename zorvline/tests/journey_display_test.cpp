// The journeys' own X server answers every client, also one that connects just as the last
// one leaves (a program started right after the check that the display answers).
#include "testsupport/x_journey.h"

#include <QProcessEnvironment>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

TEST(JourneyDisplay, AnswersClientsThatConnectAsTheLastOneLeaves) {
    using namespace zorv::test;
    if (!journeyToolsFound())
        GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
    XJourneyDisplay x;
    ASSERT_TRUE(x.start());
    // A character off the keyboard is bound once; each later call only connects, reads the
    // keyboard map and disconnects, and is false when the display refused it.
    const QString text = QStringLiteral("é");
    ASSERT_TRUE(journeyBindKeys(x.display, text));
    std::atomic<int> refused{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                if (!journeyBindKeys(x.display, text))
                    ++refused;
        });
    for (std::thread &client : clients)
        client.join();
    EXPECT_EQ(refused.load(), 0);
}

// The port a started program serves its MCP endpoint on is one the kernel never hands to the
// tests beside (their connections' own ends, their servers on port 0) and no other journey is
// given while this one runs.
TEST(JourneyDisplay, EachProgramsServerPortIsOneNoOtherTestIsGiven) {
    using namespace zorv::test;
    int low = 32768, high = 60999;
    if (FILE *f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        ASSERT_EQ(std::fscanf(f, "%d %d", &low, &high), 2);
        std::fclose(f);
    }
    if (low < 21000)
        GTEST_SKIP() << "the kernel hands out ports from " << low;
    XJourneyDisplay x;
    QSet<int> ports;
    for (int i = 0; i < 20; ++i) {
        const int port = x.environment(QStringLiteral("/nonexistent")).value(QStringLiteral("ZORVLINE_MCP_PORT")).toInt();
        EXPECT_GE(port, 1024);
        EXPECT_LT(port, low) << "a port the kernel may give a connection before the program listens";
        ports.insert(port);
    }
    EXPECT_EQ(ports.size(), 20) << "two journeys would serve on one port";
}

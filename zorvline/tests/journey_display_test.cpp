// The journeys' own X server answers every client, also one that connects just as the last
// one leaves (a program started right after the check that the display answers).
#include "testsupport/x_journey.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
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

// The assistant's journey on the real program with real X input, for a user whose system has
// no keyring: a session bus of the test's own on which no Secret Service runs. A model
// configuration is stored (its key was kept in a keyring that is gone); the user opens the
// closed chat pane by its handle at the window's right edge and finds the conversation with
// the reason the key cannot be read above it, quits, starts again and finds it again.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The pane's notice: red text on a faint red band under the pane's top bar.
bool keyringlessJourneyNoticeShown(const QImage &window) { return zorv::test::journeyRedNoticeAt(window, QRect(820, 80, 370, 90)); }

} // namespace

using AssistantWithoutKeyringJourney = zorv::test::XJourneyWithoutKeyringTest;

TEST_F(AssistantWithoutKeyringJourney, TheChatPaneSaysTheKeyCannotBeReadInsteadOfStayingEmptyAndAgainAfterARestart) {
    using namespace zorv::test;
    // The first start makes the space; its configuration is stored as an earlier day left it.
    {
        JourneyProgram first(environment());
        ASSERT_TRUE(started(first));
        ASSERT_TRUE(first.quit());
    }
    const QString db = journeyFile(h, QStringLiteral("zorvline_local.db"));
    ASSERT_FALSE(db.isEmpty());
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {db, QStringLiteral("INSERT INTO ai_provider_config (uuid, name, providerType, apiKey, baseUrl, model, "
                                     "isSelected, createdOn, modifiedOn) VALUES ('kept', '本地模型', 'openai', '', "
                                     "'http://127.0.0.1:9/v1', 'gpt-test', 1, 1700000000000, 1700000000000)")});
    ASSERT_TRUE(sqlite.waitForFinished(10000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().toStdString();

    for (const char *round : {"first", "after a restart"}) {
        SCOPED_TRACE(round);
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        // The closed pane's handle: the window's last pixels on the right.
        ASSERT_TRUE(journeyClickUntil(app, 1198, 400, keyringlessJourneyNoticeShown))
            << journeyShown(app, QStringLiteral("keyringless-pane")) << app.output().right(3000).toStdString();
        EXPECT_TRUE(app.output().contains(QStringLiteral("读取AI配置的API密钥失败"))) << app.output().right(3000).toStdString();
        // The conversation is there under the notice, not an empty pane: its empty state's text.
        EXPECT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(820, 300, 370, 200)) > 40; }, 10000))
            << journeyShown(app, QStringLiteral("keyringless-conversation"));
        ASSERT_TRUE(app.quit());
    }
}

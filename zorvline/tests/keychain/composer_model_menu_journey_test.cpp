// The assistant composer's model menu on the real program by real X input, keys alone: over two
// stored model configurations (the space's file made by a first start, the rows written while
// the program is not running; the keyring is the test session's own), the chat pane opened by
// its handle, Ctrl+Tab from the composer's text reaches the bottom bar and Tab its model chip,
// Space opens the menu on the chosen row, Down and Enter choose the other one; the next start
// still has that choice.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <cstdlib>
#include <gtest/gtest.h>

using ComposerModelMenuJourney = zorv::test::XJourneyTest;

TEST_F(ComposerModelMenuJourney, TheModelIsChosenByKeysAloneAndKeptAcrossARestart) {
    using namespace zorv::test;
    {
        JourneyProgram first(environment());
        ASSERT_TRUE(started(first));
        ASSERT_TRUE(first.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(110, 174, 100, 22), 200) > 20; }, 30000))
            << journeyShown(first, QStringLiteral("composer-menu-first-start"));
        ASSERT_TRUE(first.quit());
    }
    const QString db = journeyFile(h, QStringLiteral("zorvline_local.db"));
    ASSERT_FALSE(db.isEmpty());
    QProcess seed;
    seed.start(QStringLiteral("sqlite3"),
               {db, QStringLiteral("INSERT INTO ai_provider_config (uuid, name, providerType, apiKey, model, isSelected, "
                                   "createdOn, modifiedOn) VALUES ('model-a', '模型甲', 'openai', 'sk-a', 'gpt-4o', 1, 1, 1), "
                                   "('model-b', '模型乙', 'openai', 'sk-b', 'gpt-4o', 0, 2, 2)")});
    ASSERT_TRUE(seed.waitForFinished(30000) && seed.exitCode() == 0) << seed.readAllStandardError().toStdString();
    const auto chosen = [&] {
        return journeyRows(db, QStringLiteral("SELECT uuid FROM ai_provider_config WHERE isSelected = 1 AND deleted = 0"));
    };
    {
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        // The closed pane's handle: the window's last pixels on the right; its header has text once open.
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(1198, 400);
            return app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(836, 52, 120, 24)) > 20; }, 5000);
        }, 30000)) << journeyShown(app, QStringLiteral("composer-menu-pane")) << app.output().right(4000).toStdString();
        // The text takes the keyboard by a click; from there only keys: the menu comes up above
        // the composer's bottom bar.
        const QRect menu(840, 500, 300, 220);
        QImage before;
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(1000, 700);
            before = app.grab();
            app.key(QStringLiteral("ctrl+Tab")); // the project chip
            app.key(QStringLiteral("Tab"));      // the model chip
            app.key(QStringLiteral("space"));
            if (app.waitForLook([&](const QImage &w) { return journeyChangedPixels(before, w, menu) > 150; }, 3000))
                return true;
            app.key(QStringLiteral("Escape"));
            return false;
        }, 30000)) << journeyShown(app, QStringLiteral("composer-menu-open"));
        app.key(QStringLiteral("Down"));
        app.key(QStringLiteral("Return"));
        EXPECT_TRUE(journeyWait([&] { return chosen() == QStringList{QStringLiteral("model-b")}; }, 20000))
            << chosen().join(u',').toStdString() << journeyShown(app, QStringLiteral("composer-menu-chosen"));
        // Closed again: the area looks as before the menu.
        EXPECT_TRUE(app.waitForLook([&](const QImage &w) { return journeyChangedPixels(before, w, menu) < 60; }, 10000))
            << journeyShown(app, QStringLiteral("composer-menu-closed"));
        ASSERT_TRUE(app.quit());
    }
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    EXPECT_TRUE(again.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(110, 174, 100, 22), 200) > 20; }, 30000));
    EXPECT_EQ(chosen(), QStringList{QStringLiteral("model-b")});
    ASSERT_TRUE(again.quit());
    EXPECT_EQ(chosen(), QStringList{QStringLiteral("model-b")});
}

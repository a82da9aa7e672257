// A damaged space on the real program with real X input: a new user starts and quits; the
// space's database file is then cut to half its length (as a failing disk or a copy broken off
// leaves it). The next start shows a dialog over the window that names the damage and what can
// be done, Escape closes it, and after a quit and another start the file is still as it was
// found (nothing was written into it) and the dialog shows again.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using DamagedSpaceJourney = zorv::test::XJourneyTest;

TEST_F(DamagedSpaceJourney, ADamagedSpaceIsNamedOnScreenAtEachStartAndLeftAsItIs) {
    using namespace zorv::test;
    {
        JourneyProgram first(environment());
        ASSERT_TRUE(started(first));
        ASSERT_TRUE(first.quit());
    }
    const QString db = journeyFile(h, QStringLiteral("zorvline_local.db"));
    ASSERT_FALSE(db.isEmpty());
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    auto digest = [&] {
        QFile f(db);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    };
    const QByteArray damaged = digest();
    // The dialog's barrier dims the whole window: the title bar's light grey turns mid grey.
    auto dimmed = [](const QImage &shot) {
        return journeyPixels(shot, QRect(300, 4, 500, 24), [](const QColor &c) { return c.lightness() > 70 && c.lightness() < 150; }) > 8000;
    };
    // The dialog's card stands light in the middle of the dim window, with its text on it.
    auto card = [](const QImage &shot) {
        const QRect middle(shot.width() / 2 - 150, shot.height() / 2 - 40, 300, 80);
        return journeyPixels(shot, middle, [](const QColor &c) { return c.lightness() > 230; }) > 8000 &&
               journeyDarkPixels(shot, middle) > 100;
    };
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        ASSERT_TRUE(app.waitForLook([&](const QImage &shot) { return dimmed(shot) && card(shot); }, 30000))
            << journeyShown(app, QStringLiteral("damaged-space-dialog"));
        EXPECT_TRUE(app.output().contains(QStringLiteral("空间数据库已损坏"))) << app.output().toStdString();
        if (start == 0) {
            // Escape closes the dialog: the window is light again.
            ASSERT_TRUE(journeyWait([&] {
                if (dimmed(app.grab()))
                    app.key(QStringLiteral("Escape"));
                return journeyWait([&] { return !dimmed(app.grab()); }, 3000);
            }, 20000)) << journeyShown(app, QStringLiteral("damaged-space-closed"));
        }
        ASSERT_TRUE(app.quit());
        EXPECT_EQ(digest(), damaged);
    }
}

// The drawboard's journey on the real program with real X input: a new user creates a
// drawboard note from the title bar's menu, picks the rectangle from the toolbar (the shape
// library opens beside the canvas and the toolbar stays where it was), drags one out on the
// canvas, saves and quits; on the next start the note's stored board holds the rectangle, the
// page shows it and so does the note's card in the list. The program runs on an X server of
// its own.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList drawboardJourneyNotes(const QString &db) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT uuid, noteType FROM zorv_note WHERE deleted = 0 OR deleted IS NULL"));
}

} // namespace

using DrawboardJourney = zorv::test::XJourneyTest;

TEST_F(DrawboardJourney, DrawAShapeOnANewDrawboardQuitAndFindIt) {
    using namespace zorv::test;
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(176, 9, 18, 18), 160) > 8 &&
               journeyDarkPixels(shown, QRect(110, 174, 100, 22), 200) > 20;
    }, 30000)) << journeyShown(app, QStringLiteral("drawboard-journey")) << app.output().toStdString();

    // The create button's menu opens under the pointer; its third entry makes a drawboard.
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("185"), QStringLiteral("18")});
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(190, 112, 80, 36), 160) > 20;
    }, 10000)) << journeyShown(app, QStringLiteral("drawboard-journey-menu"));
    app.clickAt(230, 130);
    QString db;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && drawboardJourneyNotes(db).size() == 1;
    }, 15000)) << journeyShown(app, QStringLiteral("drawboard-journey-created")) << app.output().toStdString();
    const QString created = drawboardJourneyNotes(db).first();
    EXPECT_TRUE(created.contains(QStringLiteral("draw"))) << created.toStdString();
    const QString uuid = created.section(u':', 0, 0);
    // The drawboard page with its toolbar along the top of the canvas.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(460, 84, 600, 28), 160) > 150;
    }, 30000)) << journeyShown(app, QStringLiteral("drawboard-journey-page")) << app.output().toStdString();

    // "图形" picks the rectangle (and opens the shape library); a drag on the canvas draws one.
    app.clickAt(776, 98);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(330, 80, 200, 72), 160) > 20; // the library's header
    }, 10000)) << journeyShown(app, QStringLiteral("drawboard-journey-library"));
    // The toolbar did not move: the button under the pointer is still "图形", now selected (blue).
    EXPECT_GT(journeyPixels(app.grab(), QRect(764, 86, 24, 24), [](const QColor &c) { return c.blue() > 150 && c.red() < 120; }), 10)
        << journeyShown(app, QStringLiteral("drawboard-journey-toolbar-moved"));
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("760"), QStringLiteral("330")});
    app.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 10; ++step)
        app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QString::number(760 + step * 20),
                     QString::number(330 + step * 15)});
    app.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});

    // The board with the rectangle reaches the note's cache.
    auto cachedBoard = [&] { return journeyStoredField(home->path(), "note.cache." + uuid.toStdString(), "noteContent"); };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cachedBoard().contains(QStringLiteral("\"type\":\"rect\""));
    }, 15000)) << "cached: " << cachedBoard().toStdString() << journeyShown(app, QStringLiteral("drawboard-journey-drawn"));
    ASSERT_TRUE(app.quit());

    // Next start: the note opens again with its rectangle, kept in the store or the cache.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program, {QStringLiteral("/note")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    const QString stored = journeyRows(db, QStringLiteral("SELECT noteContent FROM zorv_note WHERE uuid = '%1'").arg(uuid)).join(u'\n');
    EXPECT_TRUE(stored.contains(QStringLiteral("\"type\":\"rect\"")) || cachedBoard().contains(QStringLiteral("\"type\":\"rect\"")))
        << stored.toStdString();
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    // The toolbar is there again and the rectangle's outline is drawn on the canvas.
    EXPECT_GT(journeyDarkPixels(page, QRect(460, 84, 600, 28), 160), 150);
    EXPECT_GT(journeyDarkPixels(page, QRect(330, 150, 860, 600), 80), 200);
    // The note's card shows the board too (its list row carries no content): the rectangle in
    // the card's preview, and not the text fallback with its blue whiteboard icon.
    const QRect cardPreview(22, 176, 276, 120);
    EXPECT_EQ(journeyPixels(page, QRect(30, 182, 30, 30), [](const QColor &c) { return c.blue() > 150 && c.red() < 120; }), 0)
        << "the card says it has no board";
    EXPECT_GT(journeyDarkPixels(page, cardPreview, 100), 60) << "the card shows no rectangle";
}

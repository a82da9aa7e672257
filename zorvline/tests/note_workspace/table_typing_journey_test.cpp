// A table inserted into a new note from the editor's context menu by the keys, and a cell's text
// typed at once, by real X input: the program keeps running, the text lands in the table's first
// cell, and the note keeps it after a quit and a new start.
#include "note_journey_steps.h"
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kCellText = QStringLiteral("A1 单元格");

} // namespace

using TableTypingJourney = zorv::test::XJourneyTest;

TEST_F(TableTypingJourney, TextTypedRightAfterATableIsInsertedLandsInItsFirstCell) {
    using namespace zorv::test;
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    const JourneyNewNote note = journeyOpenNewNote(app, home->path());
    ASSERT_FALSE(note.uuid.isEmpty());
    // The characters get keys of their own before anything is typed, so that none of them waits
    // for a key to be bound while the table comes up.
    ASSERT_TRUE(journeyBindKeys(x.display, kCellText));

    // The context menu at the caret's line: Enter highlights its first entry (粘贴); End goes to
    // the last insert and five Up to 插入表格, which Enter runs; the cell's text follows at once.
    app.xdotool({QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(590, 280, 120, 480), 160) > 200; }, 15000))
        << journeyShown(app, QStringLiteral("table-journey-menu"));
    for (const char *key : {"Return", "End", "Up", "Up", "Up", "Up", "Up", "Return"})
        app.key(QString::fromLatin1(key));
    app.type(kCellText, 20);

    auto cached = [&] { return journeyStoredField(home->path(), "note.cache." + note.uuid.toStdString(), "noteContent"); };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return !app.isRunning() || cached().contains(kCellText);
    }, 20000)) << "cached: " << cached().toStdString() << journeyShown(app, QStringLiteral("table-journey-typed"));
    ASSERT_TRUE(app.isRunning()) << app.howItEnded().toStdString() << "\n" << app.output().toStdString();
    const QString content = cached();
    EXPECT_TRUE(content.contains(QStringLiteral("\"table\""))) << content.toStdString();
    // In the table's first cell: the text comes after the table's start in the stored document.
    EXPECT_LT(content.indexOf(QStringLiteral("\"table\"")), content.indexOf(kCellText)) << content.toStdString();

    ASSERT_TRUE(app.quit()) << app.howItEnded().toStdString();
    const QString stored =
        journeyRows(note.db, QStringLiteral("SELECT noteContent FROM zorv_note WHERE uuid = '%1'").arg(note.uuid)).join(u'\n');
    EXPECT_TRUE(stored.contains(kCellText) || cached().contains(kCellText)) << stored.toStdString();

    // The next start shows the note with its table.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program, {QStringLiteral("/note")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QString again =
        journeyRows(note.db, QStringLiteral("SELECT noteContent FROM zorv_note WHERE uuid = '%1'").arg(note.uuid)).join(u'\n');
    EXPECT_TRUE(again.contains(kCellText)) << again.toStdString();
}

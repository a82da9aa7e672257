// The note workspace's journey on the real program with real X input: a new user starts
// the app, creates a note from the title bar, types a line of Latin and Chinese text and a
// title, waits for the autosave and quits; on the next start the note is listed and opens
// with its text and title. The program runs on an X server of its own, so no other test's window takes
// the keys. Each step waits for what the window shows (the page, the editor, its caret).
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {

const QString kJourneyText = QStringLiteral("Hello journey 你好世界");
// Typed key by key into the title field: the first key renames the note.
const QString kJourneyTitle = QStringLiteral("Week周报");

// The notes of the space database: "uuid:type", live ones only.
QStringList journeyNotes(const QString &db) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT uuid, noteType FROM zorv_note WHERE deleted = 0 OR deleted IS NULL"));
}

// A new user's first start up to a new rich-text note with the caret in its body: the note's
// uuid and the space database, or empty ones after a failed step (reported).
struct JourneyNewNote {
    QString uuid;
    QString db;
};
JourneyNewNote journeyOpenNewNote(zorv::test::JourneyProgram &app, const QString &home) {
    using namespace zorv::test;
    // The note page with its empty list ("暂无笔记") under the title bar's create button.
    const bool page = app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(176, 9, 18, 18), 160) > 8 &&
               journeyDarkPixels(shown, QRect(110, 174, 100, 22), 200) > 20;
    }, 30000);
    EXPECT_TRUE(page) << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();
    if (!page)
        return {};

    // The title bar's create button (the "+" after back and forward).
    app.clickAt(185, 18);
    QString db;
    journeyWait([&] {
        app.output();
        db = journeyFile(home, QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && journeyNotes(db).size() == 1;
    }, 15000);
    const QStringList created = db.isEmpty() ? QStringList() : journeyNotes(db);
    EXPECT_EQ(created.size(), 1) << app.output().toStdString();
    if (created.size() != 1)
        return {};
    EXPECT_TRUE(created.first().endsWith(QStringLiteral(":richtext")));

    // The pointer leaves the button (whose menu opens under it), the editor comes up in place of
    // the spinner (the title's hint "笔记标题" drawn), a click into its body puts the caret at the
    // start of the first line.
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("760"),
                 QStringLiteral("300")});
    const bool editor = app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(356, 86, 56, 26), 180) > 30;
    }, 30000);
    EXPECT_TRUE(editor) << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();
    if (!editor)
        return {};
    // A click may only close the button's menu when that is still open: the body is clicked
    // again until the caret (a light blue) shows.
    bool caret = false;
    for (int attempt = 0; attempt < 6 && !caret; ++attempt) {
        app.clickAt(760, 300);
        caret = app.waitForLook([](const QImage &shown) {
            return journeyDarkPixels(shown, QRect(330, 160, 120, 45), 220) > 10;
        }, 5000);
    }
    EXPECT_TRUE(caret) << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();
    if (!caret)
        return {};
    return {created.first().section(u':', 0, 0), db};
}

} // namespace

TEST(NoteJourney, WriteANoteQuitAndFindItAgain) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    using namespace zorv::test;
    if (!journeyToolsFound())
        GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
    XJourneyDisplay x;
    ASSERT_TRUE(x.start());
    auto home = std::make_shared<QTemporaryDir>();

    // First start: the workspace of a new user.
    JourneyProgram app(x.environment(home->path()));
    ASSERT_TRUE(app.start(QStringLiteral(ZORVLINE_PROGRAM))) << app.output().toStdString();
    const JourneyNewNote note = journeyOpenNewNote(app, home->path());
    ASSERT_FALSE(note.uuid.isEmpty());
    const QString &db = note.db;
    const QString &uuid = note.uuid;
    const QStringList created = journeyNotes(db);
    app.type(kJourneyText);

    // The autosave writes the editor's copy of the note.
    auto cachedText = [&] { return journeyStoredField(home->path(), "note.cache." + uuid.toStdString(), "textContent"); };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cachedText().contains(kJourneyText);
    }, 15000)) << "cached: " << cachedText().toStdString() << "\n" << app.output().toStdString();

    // Then the title: a click into its field and the keys, every one of them kept.
    auto cachedTitle = [&] { return journeyStoredField(home->path(), "note.cache." + uuid.toStdString(), "title"); };
    app.clickAt(400, 98);
    app.type(kJourneyTitle);
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cachedTitle() == kJourneyTitle;
    }, 15000)) << "cached title: " << cachedTitle().toStdString() << journeyShown(app, QStringLiteral("note-journey-title"));

    // Quit.
    ASSERT_TRUE(app.quit());

    // Next start: the note is in the list and opens with its text.
    QTemporaryDir shots;
    zorv::test::ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/note")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    EXPECT_EQ(journeyNotes(db), created);
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    // The list's card of the note is marked current, and the editor shows the line of text
    // near the top of the stage: dark text pixels in both places.
    EXPECT_GT(journeyDarkPixels(page, QRect(16, 135, 290, 30)), 20) << "the card's title";
    EXPECT_GT(journeyDarkPixels(page, QRect(320, 160, 300, 45)), 40) << "the text in the editor";
    // Opened and closed again, the text is kept: in the store or still in the editor's copy.
    const QString stored =
        journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_note WHERE uuid = '%1'").arg(uuid)).join(u'\n');
    EXPECT_TRUE(stored.contains(kJourneyText) || cachedText().contains(kJourneyText)) << stored.toStdString();
    const QString storedTitle = journeyRows(db, QStringLiteral("SELECT title FROM zorv_note WHERE uuid = '%1'").arg(uuid)).join(u'\n');
    EXPECT_TRUE(storedTitle == kJourneyTitle || cachedTitle() == kJourneyTitle) << storedTitle.toStdString();
#endif
}

// The program is ended (SIGTERM, as a logout or `kill` does) right after the last key, well
// inside the autosave's delay: every key is on disk (the exit writes the note's copy, and the
// open editor saves the note as it closes), and the next start shows it.
TEST(NoteJourney, KeysTypedRightBeforeTheProgramIsEndedAreKept) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    using namespace zorv::test;
    if (!journeyToolsFound())
        GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
    XJourneyDisplay x;
    ASSERT_TRUE(x.start());
    auto home = std::make_shared<QTemporaryDir>();
    JourneyProgram app(x.environment(home->path()));
    ASSERT_TRUE(app.start(QStringLiteral(ZORVLINE_PROGRAM))) << app.output().toStdString();
    const JourneyNewNote note = journeyOpenNewNote(app, home->path());
    ASSERT_FALSE(note.uuid.isEmpty());

    const QString text = QStringLiteral("Last keys 最后");
    app.type(text, 30);
    ASSERT_TRUE(app.quit()) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("quitting"))) << app.output().toStdString();
    const QString cached = journeyStoredField(home->path(), "note.cache." + note.uuid.toStdString(), "textContent");
    const QString saved =
        journeyRows(note.db, QStringLiteral("SELECT textContent FROM zorv_note WHERE uuid = '%1'").arg(note.uuid)).join(u'\n');
    EXPECT_TRUE(cached.contains(text) || saved.contains(text))
        << "cached: " << cached.toStdString() << " saved: " << saved.toStdString() << "\n" << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("database is closed"))) << app.output().toStdString();

    // The next start opens the note with the text.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/note")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    const QImage page(run.pngPaths.first());
    EXPECT_GT(journeyDarkPixels(page, QRect(320, 160, 300, 45)), 40) << "the text in the editor";
    const QString stored =
        journeyRows(note.db, QStringLiteral("SELECT textContent FROM zorv_note WHERE uuid = '%1'").arg(note.uuid)).join(u'\n');
    const QString kept = journeyStoredField(home->path(), "note.cache." + note.uuid.toStdString(), "textContent");
    EXPECT_TRUE(stored.contains(text) || kept.contains(text)) << stored.toStdString() << " / " << kept.toStdString();
#endif
}

// Without a tray (as on this display) the title bar's close button quits the program. Right after
// the last key the note is still only in the editor's copy; the quit writes it to the space's
// database before the program ends, so the list and the tab strip of the next start read its title.
TEST(NoteJourney, ClosingTheWindowRightAfterTypingSavesTheNote) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    using namespace zorv::test;
    if (!journeyToolsFound())
        GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
    XJourneyDisplay x;
    ASSERT_TRUE(x.start());
    auto home = std::make_shared<QTemporaryDir>();
    JourneyProgram app(x.environment(home->path()));
    ASSERT_TRUE(app.start(QStringLiteral(ZORVLINE_PROGRAM))) << app.output().toStdString();
    const JourneyNewNote note = journeyOpenNewNote(app, home->path());
    ASSERT_FALSE(note.uuid.isEmpty());

    app.type(kJourneyText, 30);
    app.clickAt(400, 98);
    app.type(kJourneyTitle, 30);
    // The red button of the window's own title bar.
    app.clickAt(18, 18);
    ASSERT_TRUE(app.waitForExit(30000)) << app.output().toStdString();

    const QString row = journeyRows(note.db, QStringLiteral("SELECT title, textContent FROM zorv_note WHERE uuid = '%1'")
                                                 .arg(note.uuid))
                            .join(u'\n');
    EXPECT_TRUE(row.startsWith(kJourneyTitle + u':')) << row.toStdString() << "\n" << app.output().toStdString();
    EXPECT_TRUE(row.contains(kJourneyText)) << row.toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("database is closed"))) << app.output().toStdString();
#endif
}

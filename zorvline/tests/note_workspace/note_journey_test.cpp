// The note workspace's journey on the real program with real X input: a new user starts
// the app, creates a note from the title bar, types a line of Latin and Chinese text, makes a
// bulleted list with the toolbar's button and types three lines into it, makes a word bold with
// the toolbar and undoes that with Ctrl+Z, types a title, waits for the autosave and quits; on
// the next start the note is listed and opens with its text and title. The program runs on an X server of its own, so no other test's window takes
// the keys. Each step waits for what the window shows (the page, the editor, its caret).
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "note_journey_steps.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>


namespace {

const QString kJourneyText = QStringLiteral("Hello journey 你好世界");
// Typed after a press on the toolbar's bullet list button, one line each.
const QStringList kJourneyListLines = {QStringLiteral("第一项 one"), QStringLiteral("第二项 two"), QStringLiteral("第三项 three")};
const QString kJourneyBoldWord = QStringLiteral("加粗bold");
// Typed key by key into the title field: the first key renames the note.
const QString kJourneyTitle = QStringLiteral("Week周报");

} // namespace

using NoteJourney = zorv::test::XJourneyTest;

TEST_F(NoteJourney, WriteANoteQuitAndFindItAgain) {
    using namespace zorv::test;

    // First start: the workspace of a new user.
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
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

    // The toolbar leaves the keyboard in the text: after Enter and a press on the bullet list
    // button, the three lines typed go into the list.
    app.key(QStringLiteral("Return"));
    app.clickAt(886, 136);
    for (const QString &line : kJourneyListLines) {
        app.type(line);
        app.key(QStringLiteral("Return"));
    }
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        const QString text = cachedText();
        return std::all_of(kJourneyListLines.begin(), kJourneyListLines.end(), [&](const QString &l) { return text.contains(l); });
    }, 15000)) << "cached: " << cachedText().toStdString() << journeyShown(app, QStringLiteral("note-journey-list"));
    // A word made bold with the toolbar's B, then Ctrl+Z at once: the bold goes again.
    auto cachedContent = [&] { return journeyStoredField(home->path(), "note.cache." + uuid.toStdString(), "noteContent"); };
    app.type(kJourneyBoldWord);
    app.key(QStringLiteral("shift+Home"));
    app.clickAt(415, 136);
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cachedContent().contains(QStringLiteral("\"bold\""));
    }, 15000)) << "cached: " << cachedContent().toStdString() << journeyShown(app, QStringLiteral("note-journey-bold"));
    app.key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return !cachedContent().contains(QStringLiteral("\"bold\"")) && cachedText().contains(kJourneyBoldWord);
    }, 15000)) << "cached: " << cachedContent().toStdString() << journeyShown(app, QStringLiteral("note-journey-undo"));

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
    const auto run = zorv::test::runScreenshots(program, {QStringLiteral("/note")}, shots.path(), options);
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
    for (const QString &line : kJourneyListLines)
        EXPECT_TRUE(stored.contains(line) || cachedText().contains(line)) << stored.toStdString();
    const QString storedTitle = journeyRows(db, QStringLiteral("SELECT title FROM zorv_note WHERE uuid = '%1'").arg(uuid)).join(u'\n');
    EXPECT_TRUE(storedTitle == kJourneyTitle || cachedTitle() == kJourneyTitle) << storedTitle.toStdString();
}

// The program is ended (SIGTERM, as a logout or `kill` does) right after the last key, well
// inside the autosave's delay: every key is on disk (the exit writes the note's copy, and the
// open editor saves the note as it closes), and the next start shows it.
TEST_F(NoteJourney, KeysTypedRightBeforeTheProgramIsEndedAreKept) {
    using namespace zorv::test;
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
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
    const auto run = runScreenshots(program, {QStringLiteral("/note")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    const QImage page(run.pngPaths.first());
    EXPECT_GT(journeyDarkPixels(page, QRect(320, 160, 300, 45)), 40) << "the text in the editor";
    const QString stored =
        journeyRows(note.db, QStringLiteral("SELECT textContent FROM zorv_note WHERE uuid = '%1'").arg(note.uuid)).join(u'\n');
    const QString kept = journeyStoredField(home->path(), "note.cache." + note.uuid.toStdString(), "textContent");
    EXPECT_TRUE(stored.contains(text) || kept.contains(text)) << stored.toStdString() << " / " << kept.toStdString();
}

// Without a tray (as on this display) the title bar's close button quits the program. Right after
// the last key the note is still only in the editor's copy; the quit writes it to the space's
// database before the program ends, so the list and the tab strip of the next start read its title.
TEST_F(NoteJourney, ClosingTheWindowRightAfterTypingSavesTheNote) {
    using namespace zorv::test;
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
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
}

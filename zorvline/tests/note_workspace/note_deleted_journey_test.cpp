// A new user writes a note in the real program on a display of its own, by real X input, and
// another writer (the program's MCP tool "delete_note" on 127.0.0.1) deletes it while it is open:
// the page shows it at once (the tab struck through and the words of a deleted note over the
// editor, in the error colour) while the typed text stays on screen. The quit writes nothing back,
// and the next start finds the note deleted, no copy of it left over, and the list empty.
#include "note_journey_steps.h"
#include "testsupport/mcp_test_client.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/json.h"

#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The tab strip and the top of the editor stage, where the deleted note's words come.
constexpr QRect kDeletedJourneyTop(320, 40, 1000, 110);
// The editor's body under the title, where the typed line is.
constexpr QRect kDeletedJourneyBody(320, 150, 640, 130);

// Pixels of the theme's error colour (a deep red), which nothing else on the page uses there.
int deletedJourneyRedPixels(const QImage &image, const QRect &area) {
    return zorv::test::journeyPixels(image, area, [](const QColor &c) {
        return c.red() > 140 && c.green() < 90 && c.blue() < 90 && c.red() - c.green() > 90;
    });
}

} // namespace

using NoteDeletedJourney = zorv::test::XJourneyMcpTest;

TEST_F(NoteDeletedJourney, ANoteDeletedByAnotherWriterWhileOpenIsShownAtOnceAndStaysDeletedAfterARestart) {
    using namespace zorv::test;
    JourneyProgram app(env);
    ASSERT_TRUE(started(app));
    const JourneyNewNote note = journeyOpenNewNote(app, home->path());
    ASSERT_FALSE(note.uuid.isEmpty());
    const QString &uuid = note.uuid;
    const QString typed = QStringLiteral("Typed before it went 删除前");
    app.type(typed);
    auto cachedText = [&] { return journeyStoredField(home->path(), "note.cache." + uuid.toStdString(), "textContent"); };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cachedText().contains(typed);
    }, 15000)) << "cached: " << cachedText().toStdString() << journeyShown(app, QStringLiteral("deleted-journey"));
    const QImage before = app.grab();
    const int redBefore = deletedJourneyRedPixels(before, kDeletedJourneyTop);

    // Another writer deletes the open note.
    McpTestClient mcp(mcpPort);
    const zorv::Json answer = mcp.callTool("delete_note", zorv::Json{{"note_id", uuid}});
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
    ASSERT_TRUE(journeyNotes(note.db).isEmpty()) << "the tool did not delete the note";

    // At once: the struck tab and the deleted note's words in the error colour, the typed text
    // still on screen below them.
    ASSERT_TRUE(app.waitForLook([&](const QImage &shown) {
        return deletedJourneyRedPixels(shown, kDeletedJourneyTop) > redBefore + 120;
    }, 10000)) << journeyShown(app, QStringLiteral("deleted-journey")) << app.output().toStdString();
    EXPECT_GT(journeyDarkPixels(app.grab(), kDeletedJourneyBody), 40) << journeyShown(app, QStringLiteral("deleted-journey"));

    // Quit: nothing of the note is written back.
    ASSERT_TRUE(app.quit()) << app.output().toStdString();
    EXPECT_TRUE(journeyNotes(note.db).isEmpty()) << "the quit brought the deleted note back";

    // The next start: the note is still deleted, no copy of it is left, the list is empty.
    JourneyProgram again(env);
    ASSERT_TRUE(started(again));
    ASSERT_TRUE(again.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(110, 174, 100, 22), 200) > 20;
    }, 30000)) << journeyShown(again, QStringLiteral("deleted-journey-again")) << again.output().toStdString();
    EXPECT_TRUE(journeyNotes(note.db).isEmpty());
    EXPECT_EQ(journeyRows(note.db, QStringLiteral("SELECT deleted FROM zorv_note WHERE uuid = '%1'").arg(uuid)),
              QStringList{QStringLiteral("1")});
    EXPECT_TRUE(cachedText().isEmpty()) << "a copy of the deleted note was left: " << cachedText().toStdString();
    ASSERT_TRUE(again.quit()) << again.output().toStdString();
    EXPECT_TRUE(journeyNotes(note.db).isEmpty());
}

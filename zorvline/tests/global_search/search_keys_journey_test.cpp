// The global search by keys alone on the real program with real X input: a new user writes two
// notes with a Chinese word and one without, opens the search with Control+H, types the word,
// moves through the results with Down and Up and opens the second with Enter, opens the search
// again, goes to the first card's menu with Tab, opens it with Space and closes it with Escape,
// opens the first card with Enter, and closes the search with Escape; on the next start the
// notes are kept and the search finds them again.
#include "../note_workspace/note_journey_steps.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/outside_json.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace zorv::test;

// Where things are in the 1200 x 800 window of a new user on the light theme.
constexpr QPoint kSearchCreate(185, 18);         // the title bar's "+"
constexpr QPoint kSearchEditorBody(760, 300);    // inside an open rich-text note
constexpr QPoint kSearchTitleField(400, 98);     // the open note's title
const QRect kSearchStatusBarEnd(1040, 776, 40, 16); // plain status bar, dimmed under the dialog
const QRect kSearchSecondTitle(150, 318, 300, 25);  // the second card's title
const QRect kSearchThirdCard(150, 430, 400, 90);    // where a third card would be
const QRect kSearchCardMenu(840, 215, 220, 130);    // the first card's menu, under its "..."
// The left edges of the first two cards, where the keyboard's ring shows.
const QRect kSearchFirstRing(137, 200, 6, 80);
const QRect kSearchSecondRing(137, 318, 6, 80);

const QString kSearchWord = QStringLiteral("周报");

bool searchJourneyUndimmed(const QImage &shown) {
    return journeyPixels(shown, kSearchStatusBarEnd, [](const QColor &c) { return c.lightness() > 235; }) > 200;
}

bool searchJourneyRing(const QImage &shown, const QRect &edge) {
    return journeyPixels(shown, edge, [](const QColor &c) {
               return c.saturation() > 90 && c.hue() > 190 && c.hue() < 240;
           }) > 40;
}

// Two results of the word: the second card's title, nothing where a third would be.
bool searchJourneyTwoResults(const QImage &shown) {
    return !searchJourneyUndimmed(shown) && journeyDarkPixels(shown, kSearchSecondTitle, 160) > 20 &&
           journeyDarkPixels(shown, kSearchThirdCard, 160) < 5;
}

// A raw text of the program's configuration store ("config.box" under `home`).
QString searchJourneyStored(const QString &home, const char *prefix) {
    QFile f(journeyFile(home, QStringLiteral("config.box")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    try {
        const zorv::Json box = zorv::parseOutsideJson(f.readAll().toStdString());
        for (auto it = box.begin(); it != box.end(); ++it)
            if (it.key().rfind(prefix, 0) == 0 && it.value().is_string())
                return QString::fromStdString(it.value().get<std::string>());
    } catch (...) {
    }
    return {};
}

// One more note from the title bar's "+", with that body and title; its uuid, or empty after a
// failed step (reported).
QString searchJourneyNote(JourneyProgram &app, const QString &home, const QString &db, const QString &body,
                          const QString &title) {
    const QStringList before = journeyNotes(db);
    app.clickAt(kSearchCreate.x(), kSearchCreate.y());
    QStringList now;
    journeyWait([&] {
        app.output();
        now = journeyNotes(db);
        return now.size() == before.size() + 1;
    }, 15000);
    EXPECT_EQ(now.size(), before.size() + 1) << app.output().toStdString();
    QString uuid;
    for (const QString &row : now)
        if (!before.contains(row))
            uuid = row.section(u':', 0, 0);
    EXPECT_FALSE(uuid.isEmpty());
    if (uuid.isEmpty())
        return {};
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("760"),
                 QStringLiteral("300")});
    // The new note's editor: its title's hint, then the caret in its body.
    const bool editor = app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(356, 86, 56, 26), 180) > 30;
    }, 30000);
    EXPECT_TRUE(editor) << journeyShown(app, QStringLiteral("search-journey")) << app.output().toStdString();
    bool caret = false;
    for (int attempt = 0; editor && attempt < 6 && !caret; ++attempt) {
        app.clickAt(kSearchEditorBody.x(), kSearchEditorBody.y());
        caret = app.waitForLook([](const QImage &shown) {
            return journeyDarkPixels(shown, QRect(330, 160, 120, 45), 220) > 10;
        }, 5000);
    }
    EXPECT_TRUE(caret) << journeyShown(app, QStringLiteral("search-journey")) << app.output().toStdString();
    if (!caret)
        return {};
    app.type(body);
    app.clickAt(kSearchTitleField.x(), kSearchTitleField.y());
    app.type(title);
    const bool kept = journeyWait([&] {
        app.output();
        return journeyStoredField(home, "note.cache." + uuid.toStdString(), "title") == title;
    }, 15000);
    EXPECT_TRUE(kept) << journeyShown(app, QStringLiteral("search-journey")) << app.output().toStdString();
    return kept ? uuid : QString();
}

// Control+H until the dialog dims the window, then the word typed until its two results show.
bool searchJourneyFind(JourneyProgram &app) {
    const bool open = journeyWait([&] {
        app.key(QStringLiteral("ctrl+h"));
        return app.waitForLook([](const QImage &w) { return !searchJourneyUndimmed(w); }, 3000);
    }, 20000);
    EXPECT_TRUE(open) << journeyShown(app, QStringLiteral("search-journey-open")) << app.output().toStdString();
    if (!open)
        return false;
    app.type(kSearchWord);
    const bool found = app.waitForLook(searchJourneyTwoResults, 20000);
    EXPECT_TRUE(found) << journeyShown(app, QStringLiteral("search-journey-results")) << app.output().toStdString();
    return found;
}

// A key, then up to 10 s for the window to show what `shows` looks for.
bool searchJourneyKey(JourneyProgram &app, const QString &key, const std::function<bool(const QImage &)> &shows,
                      const char *step) {
    app.key(key);
    const bool shown = app.waitForLook(shows, 10000);
    EXPECT_TRUE(shown) << step << "\n" << journeyShown(app, QStringLiteral("search-journey-keys"));
    return shown;
}

} // namespace

using SearchKeysJourney = zorv::test::XJourneyTest;

TEST_F(SearchKeysJourney, FindAndOpenNotesByKeysAloneThenFindThemAgainAfterARestart) {
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));

    // Two notes with the word, then one without it (the one left open).
    const JourneyNewNote first = journeyOpenNewNote(app, h);
    ASSERT_FALSE(first.uuid.isEmpty());
    const QString &db = first.db;
    app.type(QStringLiteral("第一篇 周报 hello"));
    app.clickAt(kSearchTitleField.x(), kSearchTitleField.y());
    app.type(QStringLiteral("周报一"));
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return journeyStoredField(h, "note.cache." + first.uuid.toStdString(), "title") == QStringLiteral("周报一");
    }, 15000)) << journeyShown(app, QStringLiteral("search-journey")) << app.output().toStdString();
    const QString second = searchJourneyNote(app, h, db, QStringLiteral("第二篇 周报 world"), QStringLiteral("周报二"));
    ASSERT_FALSE(second.isEmpty());
    const QString other = searchJourneyNote(app, h, db, QStringLiteral("别的内容 other"), QStringLiteral("杂记"));
    ASSERT_FALSE(other.isEmpty());
    // The notes left are stored (the search reads the space's database).
    auto storedTitles = [&] {
        return journeyRows(db, QStringLiteral("SELECT title FROM zorv_note WHERE title LIKE '周报%' ORDER BY title"));
    };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return storedTitles() == QStringList({QStringLiteral("周报一"), QStringLiteral("周报二")});
    }, 30000)) << storedTitles().join(u' ').toStdString() << app.output().toStdString();
    auto activeNote = [&] { return searchJourneyStored(h, "zorvline.note.activeTab."); };
    ASSERT_EQ(activeNote(), other);

    // The search: Down to the first card, Down to the second, Up and Down again, Enter opens it.
    ASSERT_TRUE(searchJourneyFind(app));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Down"), [](const QImage &w) {
        return searchJourneyRing(w, kSearchFirstRing) && !searchJourneyRing(w, kSearchSecondRing);
    }, "Down from the field: the first card"));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Down"), [](const QImage &w) {
        return !searchJourneyRing(w, kSearchFirstRing) && searchJourneyRing(w, kSearchSecondRing);
    }, "Down: the second card"));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Up"), [](const QImage &w) {
        return searchJourneyRing(w, kSearchFirstRing) && !searchJourneyRing(w, kSearchSecondRing);
    }, "Up: the first card again"));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Down"), [](const QImage &w) {
        return searchJourneyRing(w, kSearchSecondRing);
    }, "Down: the second card again"));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Return"), searchJourneyUndimmed, "Enter: the dialog closes"));
    ASSERT_TRUE(journeyWait([&] { return activeNote() != other; }, 15000)) << app.output().toStdString();
    const QString opened = activeNote();
    EXPECT_TRUE(opened == first.uuid || opened == second) << opened.toStdString();

    // Again: the first card's menu by Tab and Space, closed by Escape; Enter on the card opens it.
    ASSERT_TRUE(searchJourneyFind(app));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Down"), [](const QImage &w) {
        return searchJourneyRing(w, kSearchFirstRing);
    }, "Down from the field: the first card"));
    app.key(QStringLiteral("Tab"));
    const QImage beforeMenu = app.grab();
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("space"), [&](const QImage &w) {
        return journeyChangedPixels(beforeMenu, w, kSearchCardMenu) > 150;
    }, "Space on the card's menu button opens the menu"));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Escape"), [&](const QImage &w) {
        return journeyChangedPixels(beforeMenu, w, kSearchCardMenu) < 40 && !searchJourneyUndimmed(w);
    }, "Escape closes the menu, not the dialog"));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("shift+Tab"), [](const QImage &w) {
        return searchJourneyRing(w, kSearchFirstRing);
    }, "Shift+Tab: back on the first card"));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Return"), searchJourneyUndimmed, "Enter: the dialog closes"));
    ASSERT_TRUE(journeyWait([&] { return activeNote() != opened; }, 15000)) << app.output().toStdString();
    EXPECT_TRUE(activeNote() == first.uuid || activeNote() == second) << activeNote().toStdString();
    // Escape closes the dialog opened once more; the program runs on.
    ASSERT_TRUE(searchJourneyFind(app));
    ASSERT_TRUE(searchJourneyKey(app, QStringLiteral("Escape"), searchJourneyUndimmed, "Escape closes the dialog"));
    ASSERT_TRUE(app.isRunning()) << app.howItEnded().toStdString();
    ASSERT_TRUE(app.quit());

    // Next start: the notes are kept, and the search finds the two again.
    EXPECT_EQ(journeyNotes(db).size(), 3);
    const QString bodies = journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_note")).join(u'\n');
    EXPECT_TRUE(bodies.contains(QStringLiteral("第一篇 周报 hello")) && bodies.contains(QStringLiteral("第二篇 周报 world")))
        << bodies.toStdString();
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    ASSERT_TRUE(searchJourneyFind(again));
    ASSERT_TRUE(searchJourneyKey(again, QStringLiteral("Escape"), searchJourneyUndimmed, "Escape closes the dialog"));
    EXPECT_TRUE(again.quit());
}

// The phone notes journey on the real program with real X input, in a window of 390 × 844: a new
// user presses the edit button of 笔记, types a title and a line of body text and goes back; the
// note is stored and its card leads the list. On the next start the card is there and opens the
// note with both texts.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList mobileNoteJourneyRows(const QString &home, const QString &sql) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvline_local.db"));
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

// Places in the 390 × 844 window.
const QRect kNoteEmptyTitle(130, 162, 130, 24);   // "还没有笔记"
constexpr int kNoteEditFabX = 349, kNoteEditFabY = 730;
const QRect kNoteDetailShare(306, 14, 28, 28);    // the detail bar's share button
constexpr int kNoteTitleX = 60, kNoteTitleY = 82;
constexpr int kNoteBodyX = 190, kNoteBodyY = 300;
const QRect kNoteDetailBody(60, 144, 120, 22);    // the body's first line
constexpr int kNoteBackX = 25, kNoteBackY = 27;
const QRect kNoteCardTitle(22, 94, 90, 22);       // the first card's title
const QRect kNoteCardText(22, 124, 90, 22);       // and its preview
constexpr int kNoteCardX = 190, kNoteCardY = 120;

bool mobileNoteJourneyWindow(const QImage &w) { return w.width() == 390 && w.height() == 844; }

} // namespace

using MobileNoteJourney = zorv::test::XJourneyTest;

TEST_F(MobileNoteJourney, ANoteWrittenOnThePhoneIsStoredOnBackAndOpensAgainAfterARestart) {
    using namespace zorv::test;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile"));
    const QString shown = QStringLiteral("mobile-note-journey");
    const QString title = QStringLiteral("周报 Week 51");
    const QString body = QStringLiteral("完成同步 ✅ and tests");
    const QString stored = QStringLiteral("SELECT title || '|' || textContent FROM zorv_note WHERE deleted = 0");
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("390"), QStringLiteral("844")});
        auto fail = [&](const char *step) { return std::string(step) + ": " + journeyShown(app, shown) + app.output().right(3000).toStdString(); };
        ASSERT_TRUE(app.waitForLook([&](const QImage &w) { return mobileNoteJourneyWindow(w) && journeyTextAt(kNoteEmptyTitle)(w); }, 30000))
            << fail("empty notes tab");
        // The edit button makes a note and opens it; the title, then a line of body text.
        ASSERT_TRUE(journeyClickUntil(app, kNoteEditFabX, kNoteEditFabY, [](const QImage &w) {
            return journeyDarkPixels(w, kNoteDetailShare, 140) > 10 && journeyDarkPixels(w, kNoteEmptyTitle) < 5;
        })) << fail("detail");
        app.clickAt(kNoteTitleX, kNoteTitleY);
        app.type(title);
        app.clickAt(kNoteBodyX, kNoteBodyY);
        app.type(body);
        ASSERT_TRUE(app.waitForLook(journeyTextAt(kNoteDetailBody), 15000)) << fail("body typed");
        // The title and its information row keep off the left edge of the screen.
        const QImage typed = app.grab();
        EXPECT_TRUE(journeyTextAt(QRect(12, 62, 150, 70))(typed)) << fail("title");
        EXPECT_EQ(journeyDarkPixels(typed, QRect(0, 62, 10, 70)), 0) << fail("title at the edge");
        // Back: the note is stored and its card leads the list. The back button is pressed again
        // only while the detail still shows: on the list the same place opens the drawer, which
        // would cover the card.
        ASSERT_TRUE(journeyClickUntil(app, kNoteBackX, kNoteBackY, [](const QImage &w) {
            return journeyDarkPixels(w, kNoteDetailShare, 140) <= 10;
        })) << fail("back");
        ASSERT_TRUE(app.waitForLook([&](const QImage &w) { return journeyTextAt(kNoteCardTitle)(w) && journeyTextAt(kNoteCardText)(w); },
                                    20000))
            << fail("card");
        ASSERT_TRUE(journeyWait([&] { return mobileNoteJourneyRows(h, stored) == QStringList{title + u'|' + body}; }, 20000))
            << fail("stored") << mobileNoteJourneyRows(h, stored).join(u'\n').toStdString();
        ASSERT_TRUE(app.quit());
    }

    // Next start: the card is there and opens the note with both texts.
    JourneyProgram again(env);
    ASSERT_TRUE(started(again));
    again.xdotool({QStringLiteral("windowsize"), again.window(), QStringLiteral("390"), QStringLiteral("844")});
    auto fail = [&](const char *step) { return std::string(step) + ": " + journeyShown(again, shown) + again.output().right(3000).toStdString(); };
    ASSERT_TRUE(again.waitForLook([&](const QImage &w) { return mobileNoteJourneyWindow(w) && journeyTextAt(kNoteCardTitle)(w); }, 30000))
        << fail("card again");
    ASSERT_TRUE(journeyClickUntil(again, kNoteCardX, kNoteCardY, [&](const QImage &w) {
        return journeyDarkPixels(w, kNoteDetailShare, 140) > 10 && journeyTextAt(kNoteDetailBody)(w) && journeyTextAt(QRect(2, 66, 120, 34))(w);
    })) << fail("note again");
    ASSERT_TRUE(again.quit());
    EXPECT_EQ(mobileNoteJourneyRows(h, stored), QStringList{title + u'|' + body}) << "opening and leaving keep the note";
}

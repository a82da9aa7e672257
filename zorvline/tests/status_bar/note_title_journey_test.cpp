// The note title's dialog on the real program with real X input, in a window of 360 x 360: a
// new user makes a note ("+", "创建笔记"), opens "编辑笔记标题" with the status bar's pencil, and by
// the keys alone types a title over the one chosen, Tabs to "保存" and presses it with Space. The
// title's field lies whole in the dialog (its right edge shows), the list shows the new title,
// the note is stored under it as the program quits, and the next start lists it so.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <gtest/gtest.h>

namespace {

// Places in the 360 x 360 window.
const QRect kNoteTitleJourneyEmpty(120, 172, 80, 24);  // "暂无笔记"
constexpr int kNoteTitleJourneyPlusX = 294, kNoteTitleJourneyPlusY = 61;
const QRect kNoteTitleJourneyMenu(135, 92, 70, 22);    // the menu's "创建笔记"
constexpr int kNoteTitleJourneyCreateX = 165, kNoteTitleJourneyCreateY = 102;
const QRect kNoteTitleJourneyPencil(128, 337, 18, 16); // the pencil after the status bar's "未命名"
constexpr int kNoteTitleJourneyPencilX = 137, kNoteTitleJourneyPencilY = 345;
const QRect kNoteTitleJourneyDialog(50, 88, 100, 22);  // the dialog's "编辑笔记标题"
// Inside the title's field, at the dialog's right side: the field's right edge, drawn in the
// accent while it has the keyboard (a field wider than the dialog runs on under its padding).
const QRect kNoteTitleJourneyFieldEnd(280, 168, 40, 20);
const QRect kNoteTitleJourneyCardTitle(20, 140, 140, 24); // the first note card's title

bool noteTitleJourneyAccent(const QColor &c) { return c.saturation() > 60 && c.blue() > c.red() + 60 && c.lightness() < 220; }

QStringList noteTitleJourneyTitles(const QString &home) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvline_local.db"));
    QStringList titles;
    // Each row marked: a note without a title reads as an empty line.
    if (!db.isEmpty())
        for (const QString &row : zorv::test::journeyRows(db, QStringLiteral("SELECT 'n:' || coalesce(title, '') FROM zorv_note WHERE deleted = 0")))
            titles << row.mid(2);
    return titles;
}

} // namespace

using NoteTitleJourney = zorv::test::XJourneyTest;

TEST_F(NoteTitleJourney, AtThreeHundredSixtySquareTheTitleIsTypedAndSavedByKeysAndKept) {
    using namespace zorv::test;
    const QString shown = QStringLiteral("note-title-journey");
    const QString title = QStringLiteral("Weekly 周报");
    auto window = [](const QImage &w) { return w.width() == 360 && w.height() == 360; };
    {
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("360"), QStringLiteral("360")});
        auto fail = [&](const char *step) { return std::string(step) + ": " + journeyShown(app, shown) + app.output().right(3000).toStdString(); };
        ASSERT_TRUE(app.waitForLook([&](const QImage &w) { return window(w) && journeyTextAt(kNoteTitleJourneyEmpty, 200)(w); }, 30000))
            << fail("the empty note list");
        ASSERT_TRUE(journeyClickUntil(app, kNoteTitleJourneyPlusX, kNoteTitleJourneyPlusY, journeyTextAt(kNoteTitleJourneyMenu)))
            << fail("the new note menu");
        app.clickAt(kNoteTitleJourneyCreateX, kNoteTitleJourneyCreateY);
        ASSERT_TRUE(journeyWait([&] { return noteTitleJourneyTitles(h).size() == 1; }, 30000)) << fail("the stored note");
        ASSERT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, kNoteTitleJourneyPencil) > 8; }, 30000))
            << fail("the title's pencil in the status bar");
        const QImage listed = app.grab();
        ASSERT_TRUE(journeyClickUntil(app, kNoteTitleJourneyPencilX, kNoteTitleJourneyPencilY, journeyTextAt(kNoteTitleJourneyDialog)))
            << fail("the title dialog");
        // The field has the keyboard, its title chosen: typing replaces it.
        ASSERT_TRUE(app.waitForLook([](const QImage &w) {
            return journeyPixels(w, kNoteTitleJourneyFieldEnd, noteTitleJourneyAccent) >= 12;
        }, 10000)) << fail("the field's right edge inside the dialog");
        app.type(title);
        app.key(QStringLiteral("Tab"));
        app.key(QStringLiteral("Tab"));
        app.key(QStringLiteral("space"));
        EXPECT_TRUE(app.waitForLook([](const QImage &w) { return !journeyTextAt(kNoteTitleJourneyDialog)(w); }, 10000))
            << fail("the dialog closed");
        EXPECT_TRUE(app.waitForLook([&](const QImage &w) { return journeyChangedPixels(listed, w, kNoteTitleJourneyCardTitle) > 20; }, 10000))
            << fail("the list's new title");
        // The open note's edits are written as it closes.
        ASSERT_TRUE(app.quit()) << app.howItEnded().toStdString();
        EXPECT_EQ(noteTitleJourneyTitles(h), QStringList{title});
    }
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    again.xdotool({QStringLiteral("windowsize"), again.window(), QStringLiteral("360"), QStringLiteral("360")});
    EXPECT_TRUE(again.waitForLook([&](const QImage &w) { return window(w) && journeyTextAt(kNoteTitleJourneyCardTitle)(w); }, 30000))
        << journeyShown(again, shown) << again.output().right(3000).toStdString();
    EXPECT_EQ(noteTitleJourneyTitles(h), QStringList{title});
    EXPECT_TRUE(again.quit()) << again.howItEnded().toStdString();
}

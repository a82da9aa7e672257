// The font size 20 on the real program with real X input: a new user makes a task with an item
// and a note at 16, sets 设置 → 外观 → 字体大小 to 20 with a click on the slider and the arrow keys,
// and finds the open note and, back, the task's detail with every text measured a quarter larger
// and whole (its ink as wide and as high as 16's grown, never cut by its box); after a restart the
// size is kept and both screens show those texts where and as large as before the restart.
// The texts are measured by the bounds of their pixels in the window's captures, so nothing
// of the program is asked.
#include "task_journey_steps.h"

#include "testsupport/x_journey_test.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using zorv::test::JourneyProgram;

// A value of the program's configuration store, as its box file holds it; null when missing.
zorv::Json fontSizeJourneyStored(const QString &home, const char *key) {
    QFile f(zorv::test::journeyFile(home, QStringLiteral("config.box")));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    try {
        const zorv::Json box = zorv::parseOutsideJson(f.readAll().toStdString());
        return box.contains(key) ? box[key] : zorv::Json();
    } catch (...) {
        return nullptr;
    }
}

// A text of a screen: where it lies at 16 and at 20 (room around it), and the lightness its
// pixels are darker than.
struct FontSizeJourneyText {
    const char *what;
    QRect at16, at20;
    int lightness;
    // Its size follows the font size (a toolbar's is fixed: only its place is compared).
    bool grows = true;
};

// The bounds of a text's pixels in an area.
QRect fontSizeJourneyInk(const QImage &image, const QRect &area, int lightness) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() < lightness)
                box |= QRect(x, y, 1, 1);
    return box;
}

QString fontSizeJourneyBox(const QRect &r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The window once two captures a moment apart show the same texts the same.
QImage fontSizeJourneySettled(JourneyProgram &app, const std::vector<FontSizeJourneyText> &texts, bool at20) {
    QImage last = app.grab();
    zorv::test::journeyWait([&] {
        const QImage now = app.grab();
        bool same = !now.isNull() && now.size() == last.size();
        for (const FontSizeJourneyText &t : texts)
            same = same && fontSizeJourneyInk(now, at20 ? t.at20 : t.at16, t.lightness) ==
                               fontSizeJourneyInk(last, at20 ? t.at20 : t.at16, t.lightness);
        last = now;
        return same;
    }, 10000);
    return last;
}

// Every text at 20 is its 16 grown by about a quarter in width and height: a text cut by its
// box (the top half of a word, its end) is narrower or lower than that.
void fontSizeJourneyGrownWhole(const QImage &at16, const QImage &at20, const std::vector<FontSizeJourneyText> &texts) {
    for (const FontSizeJourneyText &t : texts) {
        if (!t.grows)
            continue;
        const QRect a = fontSizeJourneyInk(at16, t.at16, t.lightness), b = fontSizeJourneyInk(at20, t.at20, t.lightness);
        ASSERT_FALSE(a.isEmpty()) << t.what << " at 16";
        ASSERT_FALSE(b.isEmpty()) << t.what << " at 20";
        const double wide = double(b.width()) / a.width(), high = double(b.height()) / a.height();
        EXPECT_TRUE(wide > 1.12 && wide < 1.42 && high > 1.05 && high < 1.5)
            << t.what << ": " << fontSizeJourneyBox(a).toStdString() << " at 16, " << fontSizeJourneyBox(b).toStdString() << " at 20";
    }
}

// After the restart every text lies where it was and is as large.
void fontSizeJourneySame(const QImage &before, const QImage &after, const std::vector<FontSizeJourneyText> &texts) {
    for (const FontSizeJourneyText &t : texts) {
        const QRect a = fontSizeJourneyInk(before, t.at20, t.lightness), b = fontSizeJourneyInk(after, t.at20, t.lightness);
        EXPECT_TRUE(std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 && std::abs(a.width() - b.width()) <= 1 &&
                    std::abs(a.height() - b.height()) <= 1)
            << t.what << ": " << fontSizeJourneyBox(a).toStdString() << " before the restart, " << fontSizeJourneyBox(b).toStdString()
            << " after";
    }
}

// The task's detail: the item's name over its cards, its state, the two times, a tab and the tree's row.
const std::vector<FontSizeJourneyText> kFontSizeJourneyDetail = {
    {"the item's name", {448, 70, 90, 24}, {448, 72, 100, 30}, 150},
    {"the state \"未完成\"", {732, 150, 62, 24}, {732, 162, 74, 30}, 170},
    {"the estimated time", {428, 246, 44, 24}, {428, 268, 54, 32}, 150},
    {"the actual time", {728, 246, 44, 24}, {728, 268, 54, 32}, 150},
    {"the tab \"问题\"", {470, 314, 40, 22}, {478, 344, 46, 26}, 150},
    {"the tree's row", {70, 272, 90, 22}, {70, 272, 100, 24}, 150},
};

// The note page: the card's title, kind and the list's end, and the open note's toolbar under its
// title (its "正文" lies lower when the title's row is higher).
const std::vector<FontSizeJourneyText> kFontSizeJourneyNote = {
    {"the card's title", {20, 142, 100, 20}, {20, 144, 110, 22}, 150},
    {"the card's kind", {250, 178, 52, 14}, {238, 178, 64, 18}, 190},
    {"the list's end", {125, 213, 70, 16}, {118, 220, 84, 20}, 190},
    {"the toolbar's \"正文\" under the note's title", {655, 126, 44, 24}, {655, 126, 44, 30}, 200, false},
};

// The detail shows its item's name at 20: wide enough, and ending inside its room. Until the detail
// has selected its item (after a start, once its tree has loaded) the line reads "选择左侧任务项后查看详情",
// as wide and running past the room: measured then, that is no name.
bool fontSizeJourneyItemNameAt20(const QImage &shown) {
    const QRect area = kFontSizeJourneyDetail[0].at20;
    const QRect ink = fontSizeJourneyInk(shown, area, kFontSizeJourneyDetail[0].lightness);
    return ink.width() > 70 && ink.right() < area.right() - 2;
}

void fontSizeJourneyPointerAway(JourneyProgram &app) {
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("760"), QStringLiteral("500")});
}

} // namespace

using FontSizeJourney = zorv::test::XJourneyTest;

TEST_F(FontSizeJourney, AtTwentyTheTaskDetailAndANoteShowTheirTextsGrownWholeAlsoAfterARestart) {
    using namespace zorv::test;
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    TaskJourneyCreated created;
    ASSERT_NO_FATAL_FAILURE(taskJourneyCreateTaskWithItem(app, h, QStringLiteral("字号任务"), QStringLiteral("整理数据"), created));
    const QImage detail16 = fontSizeJourneySettled(app, kFontSizeJourneyDetail, false);

    // The title bar's "+" makes a note and opens it beside the note list.
    app.clickAt(185, 18);
    fontSizeJourneyPointerAway(app);
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return fontSizeJourneyInk(shown, kFontSizeJourneyNote[0].at16, 150).width() > 40 &&
               fontSizeJourneyInk(shown, kFontSizeJourneyNote[3].at16, kFontSizeJourneyNote[3].lightness).width() > 20;
    }, 20000)) << journeyShown(app, QStringLiteral("font-size-journey-note")) << app.output().toStdString();
    const QImage note16 = fontSizeJourneySettled(app, kFontSizeJourneyNote, false);

    // The gear opens the settings on "外观"; a click on the left of the font size's slider takes
    // the keyboard, Right up to 20; Escape closes the window.
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(1186, 18);
        return journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 外观")); }, 8000);
    }, 30000)) << app.output().toStdString();
    app.clickAt(900, 388);
    ASSERT_TRUE(journeyWait([&] { return fontSizeJourneyStored(h, "theme.fontSize").is_string(); }, 8000))
        << journeyShown(app, QStringLiteral("font-size-journey-settings")) << app.output().toStdString();
    for (int i = 0; i < 10 && fontSizeJourneyStored(h, "theme.fontSize") != "20.0"; ++i) {
        app.key(QStringLiteral("Right"));
        journeyWait([&] { return fontSizeJourneyStored(h, "theme.fontSize") == "20.0"; }, 1500);
    }
    ASSERT_EQ(fontSizeJourneyStored(h, "theme.fontSize"), "20.0") << app.output().toStdString();
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return fontSizeJourneyInk(shown, kFontSizeJourneyNote[0].at20, 150).width() > 72;
    }, 20000)) << journeyShown(app, QStringLiteral("font-size-journey-note20")) << app.output().toStdString();
    const QImage note20 = fontSizeJourneySettled(app, kFontSizeJourneyNote, true);
    {
        SCOPED_TRACE("the note page");
        fontSizeJourneyGrownWhole(note16, note20, kFontSizeJourneyNote);
    }

    // Back to the task's detail.
    app.clickAt(125, 18);
    fontSizeJourneyPointerAway(app);
    ASSERT_TRUE(app.waitForLook(fontSizeJourneyItemNameAt20, 20000))
        << journeyShown(app, QStringLiteral("font-size-journey-detail20")) << app.output().toStdString();
    const QImage detail20 = fontSizeJourneySettled(app, kFontSizeJourneyDetail, true);
    {
        SCOPED_TRACE("the task's detail");
        fontSizeJourneyGrownWhole(detail16, detail20, kFontSizeJourneyDetail);
    }
    ASSERT_TRUE(app.quit());

    // The next start keeps 20: the note page and, from the status bar's to-do list, the detail
    // show their texts as before the restart.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    fontSizeJourneyPointerAway(again);
    ASSERT_TRUE(again.waitForLook([](const QImage &shown) {
        return fontSizeJourneyInk(shown, kFontSizeJourneyNote[0].at20, 150).width() > 72 &&
               fontSizeJourneyInk(shown, kFontSizeJourneyNote[3].at20, kFontSizeJourneyNote[3].lightness).width() > 20;
    }, 30000)) << journeyShown(again, QStringLiteral("font-size-journey-restart")) << again.output().toStdString();
    {
        SCOPED_TRACE("the note page after the restart");
        fontSizeJourneySame(note20, fontSizeJourneySettled(again, kFontSizeJourneyNote, true), kFontSizeJourneyNote);
    }
    again.clickAt(1105, 785);
    ASSERT_TRUE(again.waitForLook([](const QImage &shown) { return taskJourneyDarkPixels(shown, QRect(698, 356, 80, 22), 120) > 30; }, 15000))
        << journeyShown(again, QStringLiteral("font-size-journey-todo")) << again.output().toStdString();
    again.clickAt(730, 366);
    fontSizeJourneyPointerAway(again);
    ASSERT_TRUE(again.waitForLook(fontSizeJourneyItemNameAt20, 20000))
        << journeyShown(again, QStringLiteral("font-size-journey-detail-restart")) << again.output().toStdString();
    {
        SCOPED_TRACE("the task's detail after the restart");
        fontSizeJourneySame(detail20, fontSizeJourneySettled(again, kFontSizeJourneyDetail, true), kFontSizeJourneyDetail);
    }
    EXPECT_EQ(fontSizeJourneyStored(h, "theme.fontSize"), "20.0");
    ASSERT_TRUE(again.quit());
}

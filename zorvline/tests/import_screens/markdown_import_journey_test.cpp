// The Markdown import's journey on the real program with real X input: a new user opens the
// menu at the status bar's left end, goes to 文件 → 导入 → 导入Markdown到笔记, picks a file
// in the file dialog by typing its path, starts the import, closes the dialog with "完成" and
// quits; on the next start the note is there, titled after the file, with its text.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using MarkdownImportJourney = zorv::test::XJourneyTest;

TEST_F(MarkdownImportJourney, AFileImportedIntoNotesIsThereAfterARestart) {
    using namespace zorv::test;
    const QString file = h + QStringLiteral("/资料/旅行计划.md");
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# 西湖一日\n\n早上去断桥，下午游船。\n");
    }
    auto noteRows = [&] {
        const QString db = journeyFile(h, QStringLiteral("zorvline_local.db"));
        return db.isEmpty() ? QStringList()
                            : journeyRows(db, QStringLiteral("SELECT title, noteType FROM zorv_note WHERE deleted = 0"));
    };

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    // The dialog's barrier dims the note list behind it.
    auto dialogShown = [](const QImage &shot) {
        return journeyPixels(shot, QRect(20, 380, 150, 40), [](const QColor &c) { return c.lightness() > 80 && c.lightness() < 150; }) > 4000;
    };
    // The menus' panels are drawn in a grey a little darker than the page under them.
    auto panelShown = [](const QImage &shot, QPoint at) {
        return journeyPixels(shot, QRect(at, QSize(20, 16)), [](const QColor &c) {
                   return c.red() >= 243 && c.red() <= 249 && c.blue() >= 244 && c.blue() <= 251;
               }) > 250;
    };
    // The menu (status bar, left end), 文件, 导入: a submenu toggles on a press of its row and
    // may open on hover first, so each step is pressed again until its panel shows.
    struct Step {
        QPoint press;
        QPoint panel;
        const char *name;
    };
    const Step steps[] = {{{20, 785}, {150, 700}, "markdown-journey-menu"},
                          {{50, 685}, {370, 520}, "markdown-journey-file"},
                          {{245, 613}, {590, 700}, "markdown-journey-import"}};
    for (const Step &step : steps)
        ASSERT_TRUE(journeyWait([&] {
            if (!panelShown(app.grab(), step.panel))
                app.clickAt(step.press.x(), step.press.y());
            return journeyWait([&] { return panelShown(app.grab(), step.panel); }, 3000);
        }, 30000)) << journeyShown(app, QString::fromLatin1(step.name));
    // Along the open submenu first, so the pointer crosses no other row, then the note entry.
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("460"), QStringLiteral("613")});
    app.clickAt(520, 694);
    ASSERT_TRUE(journeyWait([&] { return dialogShown(app.grab()); }, 20000)) << journeyShown(app, QStringLiteral("markdown-journey-dialog"));
    // "选择文件" opens the file dialog, a window of its own that takes the keys.
    auto focused = [&] { return app.xdotool({QStringLiteral("getwindowfocus")}).trimmed(); };
    ASSERT_TRUE(journeyWait([&] {
        if (focused() == app.window())
            app.clickAt(431, 207);
        return journeyWait([&] { return focused() != app.window(); }, 5000);
    }, 20000)) << journeyShown(app, QStringLiteral("markdown-journey-picker"));
    app.type(file);
    app.key(QStringLiteral("Return"));
    // The row of the picked file, then "开始导入" (bottom right of the dialog).
    ASSERT_TRUE(journeyWait([&] {
        return journeyDarkPixels(app.grab(), QRect(300, 248, 200, 22)) > 60;
    }, 20000)) << journeyShown(app, QStringLiteral("markdown-journey-picked"));
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(889, 663);
        return journeyWait([&] { return noteRows().size() == 1; }, 5000);
    }, 30000)) << journeyShown(app, QStringLiteral("markdown-journey-start"));
    // "完成" closes the dialog.
    ASSERT_TRUE(journeyWait([&] {
        app.clickAt(899, 663);
        return journeyWait([&] { return !dialogShown(app.grab()); }, 3000);
    }, 20000)) << journeyShown(app, QStringLiteral("markdown-journey-done"));
    ASSERT_TRUE(app.quit());

    // Next start: the note is still there and the list shows its card.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    EXPECT_EQ(noteRows(), QStringList{QStringLiteral("旅行计划:rich")});
    const QString db = journeyFile(h, QStringLiteral("zorvline_local.db"));
    const QStringList text = journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_note WHERE deleted = 0"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.join(u'\n').contains(QStringLiteral("早上去断桥")));
    EXPECT_TRUE(again.waitForLook([](const QImage &shot) { return journeyDarkPixels(shot, QRect(20, 140, 200, 30)) > 40; }, 20000))
        << journeyShown(again, QStringLiteral("markdown-journey-restart"));
    ASSERT_TRUE(again.quit());
}

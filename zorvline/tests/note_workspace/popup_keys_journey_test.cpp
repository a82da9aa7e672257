// The program's menus, popups, sheets and dialogs by real X input: a new user opens each one with
// the pointer as the screens offer it and sends Enter, Space, Escape, Tab, the arrows, Home/End and
// Page Up/Down. The program keeps running through all of it; Enter or Space runs the highlighted
// entry (the first Enter of a menu where nothing is highlighted highlights its first entry, and no
// key runs a deleting entry unless it was moved to), Escape closes, and what the keys did is
// found in the notes the space stored. One table of rows, each a few steps, run on one start of
// the desktop layout and one of the phone layout.
#include "note_journey_steps.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace zorv::test;

// Where things are in the 1200 x 800 window of a new user on the light theme.
constexpr QPoint kSidebarCreate(294, 60);     // the note list's "+"
constexpr QPoint kMenuButton(20, 785);         // ☰ at the status bar's start
constexpr QPoint kFirstCard(160, 150);         // the first card of the note list
constexpr QPoint kFirstTab(380, 54);           // the first tab of the open notes
constexpr QPoint kEditorBody(760, 300);        // inside an open rich-text note
constexpr QPoint kBoardMore(1046, 99);         // 更多 of the whiteboard's toolbar
constexpr QPoint kMindRoot(855, 450);          // a new mind map's root node
constexpr QPoint kMindMore(938, 394);          // ⋮ of the selected node's tools
constexpr QPoint kPhoneMore(1180, 24);         // ⋮ of the phone layout's note page
const QRect kCreateMenuLabels(316, 92, 90, 90);  // 创建笔记, 创建思维导图, 创建绘图白板
const QRect kMenuBarLabels(40, 676, 60, 90);     // 文件, 账户, 设置 above ☰
const QRect kFileMenuLabels(200, 560, 160, 200); // 文件's menu beside its row
const QRect kCardMenuLabel(175, 160, 120, 280);  // the entries of a card's menu
const QRect kTabMenu(385, 60, 150, 40);          // the menu under a tab
const QRect kTabMenuLabel(418, 74, 80, 11);      // 关闭当前笔记 in it
const QRect kSlashMenu(440, 200, 60, 140);       // the slash menu's titles under the caret's line
const QRect kContextMenu(460, 300, 60, 440);     // the editor's context menu at (600, 400)
const QRect kBoardMenuLabels(912, 135, 60, 90);  // 历史版本, 导出为图片, 详情
const QRect kMindMenuLabels(928, 412, 60, 100);  // 复制, 粘贴, 展开/折叠, 删除
const QRect kPhoneTopBar(700, 8, 300, 30);        // plain top bar of the phone layout, dimmed under a sheet
const QRect kStatusBarEnd(1040, 776, 40, 16);    // plain status bar, dimmed under a dialog

bool journeyShowsText(const QImage &shown, const QRect &area) { return journeyDarkPixels(shown, area, 160) > 20; }

// A caret in the open note's title line: a column of dark pixels as tall as the line, which no
// glyph of the title is.
bool journeyTitleCaret(const QImage &shown) {
    for (int x = 322; x < std::min(shown.width(), 900); ++x) {
        int dark = 0;
        for (int y = 78; y < std::min(shown.height(), 118); ++y)
            dark += QColor(shown.pixel(x, y)).lightness() < 140;
        if (dark >= 24)
            return true;
    }
    return false;
}

// Light pixels of the status bar's end: none while a dialog's barrier dims the window.
bool journeyUndimmed(const QImage &shown) {
    return journeyPixels(shown, kStatusBarEnd, [](const QColor &c) { return c.lightness() > 235; }) > 200;
}

// One step of a row: the pointer's action, then keys, then text typed, then what the window or
// the stored notes show once the step is done.
struct JourneyStep {
    std::function<void()> pointer = {};
    QStringList keys = {};
    QString text = {};
    std::function<bool()> done = {};
};

struct JourneyRow {
    const char *name;
    std::vector<JourneyStep> steps;
};

// The journey on the test's display, as the test's user.
struct PopupKeysRun {
    const XJourneyDisplay &x;
    const std::shared_ptr<QTemporaryDir> home;
    std::unique_ptr<JourneyProgram> app;
    QString db;

    bool start(bool phone) {
        QProcessEnvironment env = x.environment(home->path());
        if (phone)
            env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile"));
        app = std::make_unique<JourneyProgram>(env);
        return app->start(journeyProgram());
    }
    QStringList notes() {
        if (db.isEmpty())
            db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
        return db.isEmpty() ? QStringList() : journeyNotes(db);
    }
    int notesOfType(const char *type) { return int(notes().filter(u':' + QString::fromLatin1(type)).size()); }
    // The cached copy of the note the editor writes as it autosaves.
    QString cachedText(const QString &uuid) {
        return journeyStoredField(home->path(), "note.cache." + uuid.toStdString(), "textContent");
    }
    // The window as it was before the last popup opened, and how much of an area differs from it.
    QImage before;
    int changedPixels(const QImage &now, const QRect &area) const { return journeyChangedPixels(before, now, area); }
    // Clicks (with that button) until the area changes from how it looked: a popup came up there.
    // (A click before the page is ready is lost on a loaded machine.)
    std::function<void()> opens(QPoint at, QRect area, int button = 1) {
        return [this, at, area, button] {
            before = app->grab();
            journeyWait([&] {
                app->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app->window(), QString::number(at.x()),
                              QString::number(at.y())});
                app->xdotool({QStringLiteral("click"), QString::number(button)});
                return app->waitForLook([&](const QImage &w) { return changedPixels(w, area) > 150; }, 3000);
            }, 30000);
        };
    }
    // The area looks as it did before the popup opened (a caret blinking under it aside).
    std::function<bool()> closed(QRect area) {
        return [this, area] { return app->waitForLook([&](const QImage &w) { return changedPixels(w, area) < 60; }, 200); };
    }
    // Whether the phone layout's top bar is dimmed by a sheet's barrier.
    std::function<bool()> phoneDimmed(bool dim) {
        return [this, dim] {
            return app->waitForLook([dim](const QImage &w) {
                const bool light = journeyPixels(w, kPhoneTopBar, [](const QColor &c) { return c.lightness() > 235; }) > 6000;
                return light != dim;
            }, 200);
        };
    }
    std::function<void()> opensSheet(QPoint at) {
        return [this, at] {
            journeyWait([&] {
                app->clickAt(at.x(), at.y());
                return journeyWait([&] { return phoneDimmed(true)(); }, 3000);
            }, 30000);
        };
    }
    std::function<bool()> shows(QRect area) {
        return [this, area] { return app->waitForLook([area](const QImage &w) { return journeyShowsText(w, area); }, 200); };
    }
    std::function<bool()> hides(QRect area) {
        return [this, area] { return app->waitForLook([area](const QImage &w) { return !journeyShowsText(w, area); }, 200); };
    }
    std::function<bool()> dimmed(bool dim) {
        return [this, dim] { return app->waitForLook([dim](const QImage &w) { return journeyUndimmed(w) != dim; }, 200); };
    }
    // Clicks (with that button) until the area shows text: a click before the page is ready is lost.
    std::function<void()> clickUntil(QPoint at, QRect area, int button = 1) {
        return [this, at, area, button] {
            journeyWait([&] {
                app->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app->window(), QString::number(at.x()),
                              QString::number(at.y())});
                app->xdotool({QStringLiteral("click"), QString::number(button)});
                return app->waitForLook([area](const QImage &w) { return journeyShowsText(w, area); }, 3000);
            }, 30000);
        };
    }
    std::string shown(const std::string &step) {
        return journeyShown(*app, QString::fromStdString(step)) + app->howItEnded().toStdString();
    }
    void run(const std::vector<JourneyRow> &rows) {
        for (const JourneyRow &row : rows) {
            SCOPED_TRACE(row.name);
            for (std::size_t i = 0; i < row.steps.size(); ++i) {
                const JourneyStep &step = row.steps[i];
                if (step.pointer)
                    step.pointer();
                for (const QString &k : step.keys)
                    app->key(k);
                if (!step.text.isEmpty())
                    app->type(step.text);
                const bool done = !step.done || journeyWait([&] { return !app->isRunning() || step.done(); }, 20000);
                ASSERT_TRUE(app->isRunning()) << "the program ended: " << app->howItEnded().toStdString() << "\n"
                                              << app->output().toStdString();
                ASSERT_TRUE(done) << "step " << i << "\n" << shown("popup-keys-" + std::to_string(i));
            }
        }
    }
};

const QStringList kMovingKeys = {QStringLiteral("Tab"),  QStringLiteral("shift+Tab"), QStringLiteral("Up"),
                                 QStringLiteral("Down"), QStringLiteral("Left"),      QStringLiteral("Right"),
                                 QStringLiteral("Home"), QStringLiteral("End"),       QStringLiteral("Prior"),
                                 QStringLiteral("Next")};

} // namespace

using PopupKeysJourney = zorv::test::XJourneyTest;

TEST_F(PopupKeysJourney, EveryMenuSheetAndDialogTakesTheKeysAndTheProgramKeepsRunning) {
    PopupKeysRun j{x, home};
    ASSERT_TRUE(j.start(false)) << j.app->output().toStdString();
    // The note page with its empty list.
    ASSERT_TRUE(j.app->waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(110, 174, 100, 22), 200) > 20; }, 30000))
        << j.shown("popup-keys-start");
    QString rich; // the rich-text note the editor rows work in
    const auto richText = [&] { return j.cachedText(rich); };

    const std::vector<JourneyRow> desktop = {
        {"the note list's +, Escape", {{j.opens(kSidebarCreate, kCreateMenuLabels), {QStringLiteral("Escape")}, {}, j.closed(kCreateMenuLabels)}}},
        // Enter there once ended the program.
        {"the note list's +, every moving key, Home, Enter highlights 创建笔记, Enter runs it",
         {{j.opens(kSidebarCreate, kCreateMenuLabels),
           QStringList(kMovingKeys) << QStringLiteral("Home") << QStringLiteral("Return") << QStringLiteral("Return"),
           {},
           [&] { return j.notes().size() == 1 && j.notesOfType("richtext") == 1; }}}},
        {"the editor's slash menu, Escape",
         {{[&] {
               rich = j.notes().first().section(u':', 0, 0);
               // The editor comes up in place of the spinner; a click puts the caret in its first line.
               j.app->waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(356, 86, 56, 26), 180) > 30; }, 30000);
               journeyWait([&] {
                   j.app->clickAt(kEditorBody.x(), kEditorBody.y());
                   return j.app->waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(330, 160, 120, 45), 220) > 10; }, 3000);
               }, 30000);
           },
           {}, {}, {}},
          {[&] { j.before = j.app->grab(); }, {}, QStringLiteral("/"), j.shows(kSlashMenu)},
          {{}, {QStringLiteral("Escape")}, {}, j.closed(kSlashMenu)}}},
        {"the editor's slash menu on a new line, Down to 标题 2, Enter",
         {{{}, {QStringLiteral("Return")}, QStringLiteral("/"), j.shows(kSlashMenu)},
          {{}, {QStringLiteral("Down"), QStringLiteral("Return")}, QStringLiteral("H2"), [&] {
               const QString text = richText();
               return text.contains(u'/') && text.contains(QStringLiteral("H2")) && !text.contains(QStringLiteral("/H2"));
           }}}},
        {"the editor's context menu, Enter highlights 粘贴, Down 全选, Enter runs it",
         {{j.opens(QPoint(600, 400), kContextMenu, 3), {QStringLiteral("Return"), QStringLiteral("Down"), QStringLiteral("Return")},
           QStringLiteral("z"), [&] { return richText().trimmed() == QStringLiteral("z"); }}}},
        {"☰, Up into the menu up to 文件, Right into its menu, Enter runs 新建笔记",
         {{j.opens(kMenuButton, kMenuBarLabels), {QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Right")},
           {}, j.shows(kFileMenuLabels)},
          // Done once the new note is up with the keyboard: its caret drawn in its title, which
          // takes the focus when the note first shows (never the body).
          {{}, {QStringLiteral("Return")}, {}, [&] {
               return j.notes().size() == 2 && j.app->waitForLook([](const QImage &w) {
                          return journeyTitleCaret(w);
                      }, 200);
           }}}},
        // Enter in the settings dialog once ended the program too.
        {"☰ › 设置, every key but Tab and Space, Escape",
         // A note that has just opened may still take the keyboard back from the menu as it
         // settles: the menu is opened again until its keys reach it.
         {{[&] {
               journeyWait([&] {
                   j.opens(kMenuButton, kMenuBarLabels)();
                   j.app->key(QStringLiteral("Up"));
                   j.app->key(QStringLiteral("Return"));
                   if (j.dimmed(true)() || j.app->waitForLook([](const QImage &w) { return !journeyUndimmed(w); }, 3000))
                       return true;
                   j.app->key(QStringLiteral("Escape"));
                   return false;
               }, 30000);
           },
           {}, {}, j.dimmed(true)},
          {{}, QStringList{QStringLiteral("Return"), QStringLiteral("KP_Enter"), QStringLiteral("Up"), QStringLiteral("Down"),
                           QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Home"), QStringLiteral("End"),
                           QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Escape")},
           {}, j.dimmed(false)}}},
        {"a card's menu, Enter, Space, Up and Enter run nothing (删除笔记 is its last entry), Escape",
         {{j.opens(kFirstCard, kCardMenuLabel, 3),
           {QStringLiteral("Return"), QStringLiteral("space"), QStringLiteral("Up"), QStringLiteral("Return"), QStringLiteral("Escape")},
           {}, [&] { return j.closed(kCardMenuLabel)() && j.notes().size() == 2; }}}},
        {"a card's menu, Down into 导出, Right into its menu, moving keys there, Escape closes the chain",
         {{j.opens(kFirstCard, kCardMenuLabel, 3),
           {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Home"),
            QStringLiteral("End"), QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Tab"), QStringLiteral("Escape")},
           {}, [&] { return j.closed(kCardMenuLabel)() && j.notes().size() == 2; }}}},
        {"a tab's menu, Enter highlights 关闭当前笔记, Enter runs it",
         {{j.opens(kFirstTab, kTabMenu, 3), {QStringLiteral("Return"), QStringLiteral("Return")}, {}, j.hides(kTabMenuLabel)}}},
        {"the note list's +, End, Enter runs 创建绘图白板",
         {{j.opens(kSidebarCreate, kCreateMenuLabels), {QStringLiteral("End"), QStringLiteral("Return")}, {},
           [&] { return j.notes().size() == 3 && j.notesOfType("richtext") == 2; }}}},
        {"the whiteboard's 更多, Up to 详情, Enter opens it, Enter presses its 确定",
         {{j.opens(kBoardMore, kBoardMenuLabels), {QStringLiteral("Up"), QStringLiteral("Return")}, {}, j.dimmed(true)},
          {{}, {QStringLiteral("Return")}, {}, j.dimmed(false)}}},
        {"the note list's +, Enter highlights 创建笔记, Down, Space runs 创建思维导图",
         {{j.opens(kSidebarCreate, kCreateMenuLabels), {QStringLiteral("Return"), QStringLiteral("Down"), QStringLiteral("space")}, {},
           [&] { return j.notes().size() == 4 && j.notesOfType("richtext") == 2; }}}},
        {"the mind map's node menu, Escape",
         {{[&] {
               j.app->waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(760, 420, 190, 60), 40) > 500; }, 30000);
               j.clickUntil(kMindRoot, QRect(830, 380, 120, 30))();
           },
           {}, {}, {}},
          {j.opens(kMindMore, kMindMenuLabels), {QStringLiteral("Escape")}, {}, j.closed(kMindMenuLabels)}}},
        {"the mind map's node menu, Enter highlights 复制, Enter runs it (删除 is its last entry)",
         {{j.opens(kMindMore, kMindMenuLabels), {QStringLiteral("Return"), QStringLiteral("Return")}, {},
           [&] { return j.closed(kMindMenuLabels)() && j.notes().size() == 4; }}}},
    };
    j.run(desktop);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(j.app->quit()) << j.app->howItEnded().toStdString();

    // The phone layout over the same space: the note page's sheet.
    ASSERT_TRUE(j.start(true)) << j.app->output().toStdString();
    const std::vector<JourneyRow> phone = {
        {"the phone's create sheet, every moving key, Escape",
         {{j.opensSheet(kPhoneMore), QStringList(kMovingKeys) << QStringLiteral("Escape"), {}, j.phoneDimmed(false)}}},
        {"the phone's create sheet, Enter outlines 图文笔记, Down, Space runs 思维导图",
         {{j.opensSheet(kPhoneMore), {QStringLiteral("Return"), QStringLiteral("Down"), QStringLiteral("space")}, {},
           [&] { return j.notes().size() == 5 && j.notesOfType("richtext") == 2; }}}},
    };
    j.run(phone);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(j.app->quit()) << j.app->howItEnded().toStdString();
    EXPECT_EQ(j.notes().size(), 5) << j.notes().join(u',').toStdString();
}

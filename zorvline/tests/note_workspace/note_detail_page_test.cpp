// The note page: first screen, note list width, opening notes in their editors,
// edits made elsewhere and the start-up scan of the open tabs.
#include "note_page_fixture.h"

#include "service/event/data_change_notifier.h"
#include "widgets/desktop/desktop_button.h"
#include "widgets/desktop/desktop_text.h"
#include "widgets/nav/zorv_app_bar.h"
#include "widgets/status_bar/global_status_bar.h"
#include "zorv_ui/split_layout.h"

#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QKeyEvent>

using namespace zorv;
using namespace zorv::notepage;

namespace {
QStringList detailPageTexts(QWidget *root) {
    QStringList out;
    for (auto *t : root->findChildren<DesktopText *>())
        if (t->isVisibleTo(root))
            out.append(t->text());
    return out;
}
double storedDouble(const QString &key) { return configService().readConfig<double>(key, -1.0).value_or(-1.0); }
} // namespace

TEST_F(NotePageTest, FirstScreenOfANewSpace) {
    show(QStringLiteral("/note"));
    ASSERT_TRUE(waitForStage(QStringLiteral("empty")));
    NoteDetailPage *p = page();
    EXPECT_EQ(location(), QStringLiteral("/note"));
    const QStringList texts = detailPageTexts(p->stage());
    EXPECT_TRUE(texts.contains(QStringLiteral("选择一篇笔记"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("从左侧列表打开笔记后会在这里编辑")));

    ZorvAppBar *bar = p->wrapper()->appBar();
    ASSERT_TRUE(bar->sidebarButton());
    EXPECT_EQ(bar->sidebarButton()->toolTip(), QStringLiteral("折叠笔记列表"));
    EXPECT_EQ(p->searchButton()->toolTip(), QStringLiteral("全局搜索"));
    EXPECT_EQ(p->settingsButton()->toolTip(), QStringLiteral("设置"));
    // After the avatar: search, then settings.
    EXPECT_EQ(bar->trailingItems().mid(1, 2), (QList<QWidget *>{p->searchButton(), p->settingsButton()}));

    auto *status = qobject_cast<GlobalStatusBar *>(p->wrapper()->statusBar());
    ASSERT_TRUE(status);
    const auto crumbs = status->resolvedBreadcrumbs();
    ASSERT_EQ(crumbs.size(), 2);
    EXPECT_EQ(crumbs[0].displayTitle(), QStringLiteral("笔记"));
    EXPECT_EQ(crumbs[1].displayTitle(), QStringLiteral("详情"));
    EXPECT_FALSE(crumbs[1].onTitleChanged);

    // No split values stored yet: the list is 320 wide and remembers 320; nothing is current in it.
    EXPECT_EQ(controller()->splitPosition(), 320);
    EXPECT_EQ(controller()->noteListSplitController()->lastSize, 320);
    EXPECT_EQ(controller()->leftPanelState().currentNoteId(), QString());
    ASSERT_TRUE(test::waitUntil([&] { return p->split()->primaryBox()->width() == 320; }));
    EXPECT_EQ(p->tabView()->height(), 0); // no tab: the strip takes no space
}

TEST_F(NotePageTest, NoteListKeysAndStoredWidths) {
    configService().writeConfig<double>(NoteLeftPanelState::splitPositionKey(spaceId), 0.0);
    configService().writeConfig<double>(NoteLeftPanelState::splitRecordPositionKey(spaceId), 0.0);
    show(QStringLiteral("/note"));
    ASSERT_TRUE(waitForStage(QStringLiteral("empty")));
    // "/note" without tabs opens a collapsed list, a remembered width of 0 becoming 320.
    EXPECT_EQ(controller()->splitPosition(), 320);
    EXPECT_TRUE(controller()->isNoteListSidebarExpanded());

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toggles;
    };
    const Case cases[] = {{Qt::Key_F, Qt::ControlModifier, true},
                          {Qt::Key_Left, Qt::ControlModifier, true},
                          {Qt::Key_F, Qt::NoModifier, false},
                          {Qt::Key_Left, Qt::NoModifier, false},
                          {Qt::Key_F, Qt::ShiftModifier, false}};
    for (const Case &c : cases) {
        const bool before = controller()->isNoteListSidebarExpanded();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(page()->body(), &press);
        settle();
        EXPECT_EQ(controller()->isNoteListSidebarExpanded(), c.toggles ? !before : before) << int(c.key) << " " << int(c.modifiers);
    }
    // Two toggles: expanded again. Collapse: position 0 stored with the width before.
    controller()->noteListSplitController()->updatePosition(410);
    controller()->toggleNoteListSidebar();
    EXPECT_EQ(storedDouble(NoteLeftPanelState::splitPositionKey(spaceId)), 0);
    EXPECT_EQ(storedDouble(NoteLeftPanelState::splitRecordPositionKey(spaceId)), 410);
    settle();
    EXPECT_EQ(page()->wrapper()->appBar()->sidebarButton()->toolTip(), QStringLiteral("展开笔记列表"));
    controller()->toggleNoteListSidebar();
    EXPECT_EQ(controller()->splitPosition(), 410);
    EXPECT_EQ(storedDouble(NoteLeftPanelState::splitPositionKey(spaceId)), 410);
    settle();
    EXPECT_EQ(page()->wrapper()->appBar()->sidebarButton()->toolTip(), QStringLiteral("折叠笔记列表"));
}

TEST_F(NotePageTest, OpensEachNoteTypeInItsEditor) {
    struct Case {
        std::optional<QString> type;
        QString editor; // "" for none
    };
    const Case cases[] = {{QStringLiteral("mindmap"), QStringLiteral("mind")},
                          {QStringLiteral("drawboard"), QStringLiteral("draw")},
                          {std::nullopt, QStringLiteral("rich")},
                          {QStringLiteral("text"), QStringLiteral("rich")},
                          {QStringLiteral("RichText"), QStringLiteral("rich")},
                          {QStringLiteral("MIND"), QStringLiteral("mind")},
                          {QStringLiteral("audio"), QString()}};
    for (const Case &c : cases) {
        const QString id = addNote(QStringLiteral("笔记 ") + c.type.value_or(QStringLiteral("none")), c.type);
        log.events.clear();
        show(QStringLiteral("/note/detail/") + id);
        if (c.editor.isEmpty()) {
            // No editor for the type: nothing on screen changes; the note still has its tab.
            ASSERT_TRUE(test::waitUntil([&] { settle(); return tabService().contains(id); }));
            settle();
            EXPECT_TRUE(log.events.isEmpty()) << log.events.join(u' ').toStdString();
            EXPECT_EQ(page()->stageState(), QStringLiteral("loading"));
            continue;
        }
        ASSERT_TRUE(waitForStage(QStringLiteral("editor"))) << c.editor.toStdString();
        EXPECT_EQ(log.events.value(0), QStringLiteral("make:%1:%2").arg(c.editor, id));
        auto *view = page()->editorView();
        ASSERT_TRUE(view);
        EXPECT_EQ(static_cast<QLabel *>(view)->text(), QStringLiteral("editor:%1:%2").arg(c.editor, id));
        EXPECT_EQ(tabService().activeNoteId(), id);
        EXPECT_EQ(controller()->leftPanelState().currentNoteId(), id);
    }
}

TEST(NoteWorkspaceCapture, TheProgramStartsOnTheNoteWorkspace) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/note")}, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("no route for location"))) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1);
    const QImage image(run.pngPaths.first());
    ASSERT_FALSE(image.isNull());
    // The note list on the left (320 wide) is drawn apart from the editor stage beside it.
    EXPECT_NE(image.pixelColor(160, 300), image.pixelColor(700, 200));
#endif
}

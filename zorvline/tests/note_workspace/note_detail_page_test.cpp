// The note page: first screen, note list width, opening notes in their editors,
// edits made elsewhere and the start-up scan of the open tabs.
#include "note_page_fixture.h"

#include "core/event/data_change_notifier.h"
#include "kit/desktop/desktop_button.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/nav/zorv_app_bar.h"
#include "shell/status_bar/global_status_bar.h"
#include "zorv_ui/split_layout.h"
#include "features/note/desktop/detail/note_page_editors.h"
#include "features/note/service/note_sidebar_service.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"

#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QLineEdit>

using namespace zorv;
using namespace zorv::notepage;
using namespace std::chrono_literals;

namespace {
QStringList detailPageTexts(QWidget *root) {
    QStringList out;
    for (auto *t : root->findChildren<DesktopText *>())
        if (t->isVisibleTo(root))
            out.append(t->text());
    return out;
}
// Every text the list shows: texts, button labels and field hints.
QStringList detailListTexts(QWidget *root) {
    QStringList out = detailPageTexts(root);
    for (auto *b : root->findChildren<DesktopButton *>())
        if (b->isVisibleTo(root) && !b->settings().label.isEmpty())
            out.append(b->settings().label);
    for (auto *e : root->findChildren<QLineEdit *>())
        if (e->isVisibleTo(root))
            out.append(e->placeholderText());
    return out;
}
double detailStoredDouble(const QString &key) { return configService().readConfig<double>(key, -1.0).value_or(-1.0); }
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

    // The note list of the new space, 320 wide.
    ASSERT_TRUE(p->sidebarView());
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return detailListTexts(p->sidebarView()).contains(QStringLiteral("没有更多了"));
    })) << detailListTexts(p->sidebarView()).join(u'|').toStdString();
    const QStringList list = detailListTexts(p->sidebarView());
    for (const char *text : {"搜索笔记...", "日期", "标签", "创建", "暂无笔记", "没有更多了"})
        EXPECT_TRUE(list.contains(QString::fromUtf8(text))) << text << " in " << list.join(u'|').toStdString();
    EXPECT_EQ(p->sidebarView()->width(), 320);
}

// What the note list shows when the page is first painted, and how many list queries it took.
struct NoteListFirstFrame : QObject {
    std::function<QWidget *()> list;
    std::optional<QStringList> texts;
    bool loading = false;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && !texts && o->isWidgetType() && list && list()) {
            auto *w = static_cast<QWidget *>(o);
            if (w == list() || list()->isAncestorOf(w)) {
                texts = detailListTexts(list());
                loading = static_cast<NoteSidebarView *>(list())->showsLoading();
            }
        }
        return false;
    }
};

// A start that made its space shows the space's empty list on the first screen's first frame and
// reads nothing for it. The page and the list's view, as it came up, each initialised the list:
// the second refresh found the first page taken and read it from the database again, and its
// rows came after the first frame.
TEST_F(NotePageTest, TheFirstFrameOfANewSpaceShowsItsEmptyListAndReadsNothing) {
    int queries = 0;
    NoteSidebarServiceImpl::setBeforeQueryForTests([&queries](QString) -> QCoro::Task<> {
        ++queries;
        co_return;
    });
    const std::shared_ptr<void> restore(nullptr, [](void *) { NoteSidebarServiceImpl::setBeforeQueryForTests({}); });
    NoteSidebarServiceImpl::getInstance(spaceId).prepareEmptyFirstPage();
    NoteListFirstFrame first;
    first.list = [this] { return page() ? page()->sidebarView() : nullptr; };
    QCoreApplication::instance()->installEventFilter(&first);
    show(QStringLiteral("/note"));
    ASSERT_TRUE(test::waitUntil([&] { return first.texts.has_value(); }));
    QCoreApplication::instance()->removeEventFilter(&first);
    EXPECT_FALSE(first.loading);
    for (const char *text : {"暂无笔记", "没有更多了"})
        EXPECT_TRUE(first.texts->contains(QString::fromUtf8(text))) << text << " in " << first.texts->join(u'|').toStdString();
    settle();
    EXPECT_EQ(queries, 0);
    EXPECT_TRUE(detailListTexts(page()->sidebarView()).contains(QStringLiteral("暂无笔记")));
}

namespace {
// The regions each view of a class was asked to paint.
struct PaintedRegions : QObject {
    QHash<const QWidget *, QRegion> painted;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType())
            painted[static_cast<QWidget *>(o)] += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};
} // namespace

// The stage and the list stand on opaque surfaces: the page's background below them is painted
// only where they leave it (the app bar's strip), and the stage shows its surface colour.
TEST_F(NotePageTest, ThePageBackgroundIsNotPaintedUnderTheStageAndTheList) {
    show(QStringLiteral("/note"));
    ASSERT_TRUE(waitForStage(QStringLiteral("empty")));
    auto *background = page()->findChild<BackgroundContainer *>();
    QWidget *stage = page()->findChild<QWidget *>(QStringLiteral("NoteEditorStage"));
    QWidget *list = page()->findChild<QWidget *>(QStringLiteral("NoteListPanel"));
    ASSERT_TRUE(background && stage && list);
    PaintedRegions regions;
    QCoreApplication::instance()->installEventFilter(&regions);
    const QImage shot = host->grab().toImage();
    QCoreApplication::instance()->removeEventFilter(&regions);
    const QRegion under = regions.painted.value(background);
    EXPECT_FALSE(under.isEmpty());
    for (QWidget *surface : {stage, list}) {
        const QRect at(surface->mapTo(background, QPoint()), surface->size());
        EXPECT_TRUE((under & at).isEmpty()) << surface->objectName().toStdString();
    }
    const QPoint mid = stage->mapTo(host, QPoint(10, stage->height() - 10));
    EXPECT_EQ(shot.pixelColor(mid).rgb(), DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()).rgb());
}

// A start on a space that has notes reads the list's first page once, with the database's
// opening, and the list shows it.
TEST_F(NotePageTest, TheFirstScreenOfASpaceWithNotesShowsThePageReadAhead) {
    addNote(QStringLiteral("会议纪要"));
    addNote(QStringLiteral("周报"));
    // As at a start: the list has read nothing and the file is not open.
    NoteSidebarServiceImpl::getInstance(spaceId).noteList.clear();
    test::run(LocalDatabase::close());
    int queries = 0;
    NoteSidebarServiceImpl::setBeforeQueryForTests([&queries](QString) -> QCoro::Task<> {
        ++queries;
        co_return;
    });
    const std::shared_ptr<void> restore(nullptr, [](void *) { NoteSidebarServiceImpl::setBeforeQueryForTests({}); });
    NoteSidebarServiceImpl::getInstance(spaceId).prepareFirstPage();
    show(QStringLiteral("/note"));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        const QStringList texts = detailListTexts(page()->sidebarView());
        return texts.contains(QStringLiteral("会议纪要")) && texts.contains(QStringLiteral("周报"));
    })) << detailListTexts(page()->sidebarView()).join(u'|').toStdString();
    EXPECT_FALSE(detailListTexts(page()->sidebarView()).contains(QStringLiteral("暂无笔记")));
    EXPECT_EQ(queries, 0);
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
    EXPECT_EQ(detailStoredDouble(NoteLeftPanelState::splitPositionKey(spaceId)), 0);
    EXPECT_EQ(detailStoredDouble(NoteLeftPanelState::splitRecordPositionKey(spaceId)), 410);
    settle();
    EXPECT_EQ(page()->wrapper()->appBar()->sidebarButton()->toolTip(), QStringLiteral("展开笔记列表"));
    controller()->toggleNoteListSidebar();
    EXPECT_EQ(controller()->splitPosition(), 410);
    EXPECT_EQ(detailStoredDouble(NoteLeftPanelState::splitPositionKey(spaceId)), 410);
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
    const QStringList routes = {QStringLiteral("/note"), QStringLiteral("/debug/note-workspace/detail"),
                                QStringLiteral("/debug/note-workspace/detail-dark")};
    // The pages hold the capture until their fixture is in; on a busy machine that can take a while.
    zorv::test::ScreenshotRunOptions options;
    options.timeout = std::chrono::seconds(270); // within the test command's 300 s
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("no route for location"))) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("仍未就绪"))) << run.console.toStdString();
    EXPECT_TRUE(run.console.contains(QStringLiteral("[NoteWorkspaceDebugPage] 60 notes"))) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size());
    QList<QImage> images;
    for (const QString &png : run.pngPaths) {
        images.append(QImage(png));
        ASSERT_FALSE(images.last().isNull()) << png.toStdString();
    }
    // The note list on the left (320 wide) is drawn apart from the editor stage beside it.
    EXPECT_NE(images[0].pixelColor(160, 300), images[0].pixelColor(700, 200));
    // The fixture's tab strip (36 high under the title bar) ends in a line above the stage.
    EXPECT_NE(images[1].pixelColor(700, 71), images[1].pixelColor(700, 400));
    // Dark: the frame around the note is darker than in the light picture.
    EXPECT_LT(images[2].pixelColor(700, 18).lightness(), images[1].pixelColor(700, 18).lightness());
    EXPECT_LT(images[2].pixelColor(700, 71).lightness(), images[1].pixelColor(700, 71).lightness());
#endif
}

// The smallest window, 320 x 320: the captures come out at that size (what they show is looked
// at by hand; the title bar's own test checks its buttons at that width).
TEST(NoteWorkspaceCapture, TheWorkspaceIsCapturedInA320By320Window) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/note"), QStringLiteral("/debug/note-workspace/detail-dark")};
    zorv::test::ScreenshotRunOptions options;
    options.timeout = std::chrono::seconds(270); // within the test command's 300 s
    options.extraArguments = {QStringLiteral("--screenshot-size=320x320")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    EXPECT_TRUE(run.console.contains(QStringLiteral("[AutoScreenshot] 窗口大小: 320x320"))) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (const QString &png : run.pngPaths) {
        const QImage image(png);
        ASSERT_FALSE(image.isNull()) << png.toStdString();
        EXPECT_EQ(image.width(), image.height()) << png.toStdString();
        EXPECT_EQ(image.width() / image.devicePixelRatio(), 320) << png.toStdString();
    }
#endif
}

// ------------------------------------------------------------ opening notes

TEST_F(NotePageTest, NoteRouteFollowsTheActiveTab) {
    const QString a = addNote(QStringLiteral("甲"));
    const QString b = addNote(QStringLiteral("乙"));
    // The active tab's note loads; the address stays "/note".
    storeTabs({a, b}, b);
    show(QStringLiteral("/note"));
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    EXPECT_EQ(location(), QStringLiteral("/note"));
    EXPECT_EQ(controller()->routeNoteId(), b);
    EXPECT_EQ(controller()->currentEditorController()->noteId(), b);
    // Without an open active tab the first tab that is not marked deleted is taken.
    storeTabs({a, b}, QStringLiteral("gone"));
    tabService().markDeleted(a);
    router->go(QStringLiteral("/note/detail/") + b);
    settle();
    router->go(QStringLiteral("/note"));
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    EXPECT_EQ(controller()->currentEditorController()->noteId(), b);
    EXPECT_EQ(tabService().activeNoteId(), b);
}

TEST_F(NotePageTest, RouteToAMissingNote) {
    // With another tab active: the note gets no tab and the stage waits on the active one.
    const QString a = addNote(QStringLiteral("甲"), QStringLiteral("audio")); // no editor: it never loads
    storeTabs({a}, a);
    show(QStringLiteral("/note/detail/00000000-0000-4000-8000-000000000000"));
    settle();
    ASSERT_TRUE(waitForStage(QStringLiteral("loading")));
    EXPECT_FALSE(tabService().contains(QStringLiteral("00000000-0000-4000-8000-000000000000")));
    EXPECT_TRUE(made.isEmpty());
    // Without tabs: the no-open-note placeholder.
    storeTabs({}, std::nullopt);
    router->go(QStringLiteral("/note/detail/00000000-0000-4000-8000-000000000001"));
    ASSERT_TRUE(waitForStage(QStringLiteral("empty")));
    EXPECT_TRUE(made.isEmpty());
}

TEST_F(NotePageTest, MissingActiveNoteDropsItsTabAndLoadsTheNext) {
    const QString a = addNote(QStringLiteral("甲"));
    const QString b = addNote(QStringLiteral("乙"));
    storeTabs({a, b}, b);
    test::run(notes().deleteNote({b}));
    show(QStringLiteral("/note"));
    // The scan marks the tab; the load drops it and shows the tab that became active.
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !made.isEmpty(); }));
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    EXPECT_EQ(controller()->currentEditorController()->noteId(), a);
    EXPECT_EQ(tabService().activeNoteId(), a);
}

// ------------------------------------------------------------ edits made elsewhere

namespace {
QCoro::Task<> detailNotifyUpdated(QString spaceId, QString id, Json extra) {
    co_await EditServiceImpl::getInstance(spaceId).notifyNoteUpdated(id, extra);
}
} // namespace

// Edit events rename the note's tab, the later title winning. Another writer's change
// ("refresh") is followed by the open editor itself (it keeps unsaved typing), so the page
// makes no new editor for it.
TEST_F(NotePageTest, EditEventsRenameAndARefreshIsLeftToTheOpenEditor) {
    const QString a = addNote(QStringLiteral("甲"));
    const QString b = addNote(QStringLiteral("乙"));
    storeTabs({a, b}, a);
    show(QStringLiteral("/note/detail/") + a);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    const std::shared_ptr<NoteEditorHandle> editor = controller()->currentEditorController();
    // Two refresh events for the active note, the second arriving while the first is handled.
    made.clear();
    log.events.clear();
    Json first{{"refresh", true}, {"title", "  第一次  "}};
    Json second{{"refresh", true}, {"note", Json{{"title", "第二次"}}}};
    fireAndForget(detailNotifyUpdated(spaceId, a, first));
    fireAndForget(detailNotifyUpdated(spaceId, a, second));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return tabService().tabs()[0].title == QStringLiteral("第二次");
    }));
    test::pump(100ms);
    EXPECT_TRUE(made.isEmpty()) << log.events.join(u' ').toStdString();
    EXPECT_EQ(controller()->currentEditorController(), editor);
    EXPECT_EQ(controller()->editEventSequence(), 2);
    // A title alone renames; a refresh of an open tab that is not active drops nothing visible.
    Json rename{{"title", ""}};
    test::run(detailNotifyUpdated(spaceId, b, rename));
    EXPECT_EQ(tabService().tabs()[1].title, QStringLiteral("未命名"));
    Json refreshB{{"refresh", true}};
    test::run(detailNotifyUpdated(spaceId, b, refreshB));
    settle();
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(controller()->currentEditorController()->noteId(), a);
    // Other kinds of events are not handled.
    test::run(EditServiceImpl::getInstance(spaceId).notifyNoteDeleted(a));
    EXPECT_EQ(controller()->editEventSequence(), 4);
}

TEST_F(NotePageTest, RestoreOfTheActiveDrawboardNote) {
    const QString a = addNote(QStringLiteral("画板"), QStringLiteral("drawboard"));
    storeTabs({a}, a);
    show(QStringLiteral("/note/detail/") + a);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    ASSERT_EQ(made.size(), 1);
    auto board = made.first();
    // Without a snapshot the event changes nothing.
    Json bare{{"restored", true}, {"refresh", true}};
    test::run(detailNotifyUpdated(spaceId, a, bare));
    settle();
    EXPECT_EQ(made.size(), 1);
    EXPECT_EQ(board->discarded, 0);
    // With one: the open board is thrown away without saving and the snapshot loads afresh.
    ZorvNote snapshot = made.first()->note;
    snapshot.title = QStringLiteral("恢复的版本");
    Json restored{{"restored", true}, {"refresh", true}, {"note", snapshot.toJson()}};
    test::run(detailNotifyUpdated(spaceId, a, restored));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return made.size() == 2; }));
    EXPECT_EQ(board->discarded, 1);
    EXPECT_EQ(board->disposed, 0);
    auto fresh = made.last();
    EXPECT_TRUE(fresh->freshCanvas);
    ASSERT_TRUE(fresh->restored);
    EXPECT_EQ(fresh->restored->title, QStringLiteral("恢复的版本"));
    EXPECT_EQ(fresh->note.title, QStringLiteral("恢复的版本")); // no query: the snapshot's copy
    EXPECT_EQ(tabService().tabs()[0].title, QStringLiteral("恢复的版本"));
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    EXPECT_EQ(controller()->currentEditorController(), std::static_pointer_cast<NoteEditorHandle>(fresh));
    // Leaving the page disposes the board it made (it saves once).
    router->go(QStringLiteral("/task"));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fresh->disposed, 1);
}

TEST_F(NotePageTest, StaleLoadShowsNothing) {
    const QString a = addNote(QStringLiteral("甲"));
    const QString b = addNote(QStringLiteral("乙"));
    storeTabs({a, b}, a);
    show(QStringLiteral("/note/detail/") + a);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    made.clear();
    // A reload of a starts; before its query returns the active tab changes to b.
    Json refresh{{"refresh", true}};
    fireAndForget(detailNotifyUpdated(spaceId, a, refresh));
    tabService().switchTab(b);
    settle();
    test::pump(100ms);
    EXPECT_TRUE(made.isEmpty()) << log.events.join(u' ').toStdString();
}

TEST_F(NotePageTest, StartUpScanMarksMissingNotes) {
    const QString a = addNote(QStringLiteral("甲"));
    const QString b = addNote(QStringLiteral("乙"));
    const QString c = addNote(QStringLiteral("丙"));
    storeTabs({a, b, c}, a);
    tabService().updateTabTitle(a, QStringLiteral("旧标题"));
    test::run(notes().deleteNote({c}));
    // A missing note's tab is marked deleted; titles follow the store; the active note shows.
    show(QStringLiteral("/note"));
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return tabService().tabs().value(2).isDeleted; }));
    EXPECT_EQ(tabService().tabs()[0].title, QStringLiteral("甲"));
    EXPECT_TRUE(notices.isEmpty());
    // The first tab was marked before the page opened: once the active note has loaded the
    // user is told that the note is gone.
    Json list = Json::array({NoteTab{c, QStringLiteral("丙"), 0, true}.toJson(), NoteTab{a, QStringLiteral("甲"), 1, false}.toJson()});
    configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QString::fromStdString(list.dump()));
    configService().writeConfig<QString>(NoteTabServiceImpl::activeTabKey(spaceId), a);
    router->go(QStringLiteral("/task"));
    settle();
    router->go(QStringLiteral("/note"));
    ASSERT_TRUE(test::waitUntil([&] { settle(); return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{QStringLiteral("当前笔记已被删除")});
    EXPECT_EQ(controller()->currentEditorController()->noteId(), a);
    // An active tab marked deleted: the stage says so.
    controller()->tabController()->markNoteAsDeleted(a);
    ASSERT_TRUE(waitForStage(QStringLiteral("deleted")));
    EXPECT_FALSE(controller()->hasCurrentNoteBreadcrumb());
    const QStringList texts = detailPageTexts(page()->stage());
    EXPECT_TRUE(texts.contains(QStringLiteral("该笔记已被删除")));
    EXPECT_TRUE(texts.contains(QStringLiteral("请关闭此页签或打开其它笔记")));
    // With only deleted tabs left the page goes to "/note".
    notices.clear();
    list = Json::array({NoteTab{c, QStringLiteral("丙"), 0, true}.toJson()});
    configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QString::fromStdString(list.dump()));
    configService().writeConfig<QString>(NoteTabServiceImpl::activeTabKey(spaceId), c);
    router->go(QStringLiteral("/note/detail/") + c);
    ASSERT_TRUE(test::waitUntil([&] { settle(); return location() == QStringLiteral("/note"); }));
    ASSERT_TRUE(waitForStage(QStringLiteral("empty")));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(NotePageTest, TitlesFromTheEditorAndTheStatusBar) {
    const QString a = addNote(QStringLiteral("甲"));
    storeTabs({a}, a);
    show(QStringLiteral("/note/detail/") + a);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    EXPECT_TRUE(controller()->hasCurrentNoteBreadcrumb());
    EXPECT_TRUE(controller()->canEditCurrentNoteTitle());
    auto *status = qobject_cast<GlobalStatusBar *>(page()->wrapper()->statusBar());
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        status = qobject_cast<GlobalStatusBar *>(page()->wrapper()->statusBar());
        return status && status->resolvedBreadcrumbs().value(1).title == QStringLiteral("甲");
    }));
    auto crumb = status->resolvedBreadcrumbs()[1];
    ASSERT_TRUE(crumb.onTitleChanged);
    EXPECT_EQ(crumb.editTooltip, QStringLiteral("编辑笔记标题"));
    EXPECT_EQ(crumb.editFieldLabel, QStringLiteral("笔记标题"));
    // A title confirmed in the status bar goes to the editor and the tab.
    test::run(crumb.onTitleChanged(QStringLiteral("  新标题 ")));
    EXPECT_TRUE(log.events.contains(QStringLiteral("updateTitle:%1:新标题").arg(a)));
    EXPECT_EQ(tabService().tabs()[0].title, QStringLiteral("新标题"));
    // The editor renames: the page follows.
    made.first()->titleField = QStringLiteral("编辑器里的标题");
    made.first()->onTitleChanged();
    EXPECT_EQ(tabService().tabs()[0].title, QStringLiteral("编辑器里的标题"));
    // A conversion to another type makes the editor of the new type.
    ZorvNote n = *test::run(notes().queryNoteByUuid(a));
    n.noteType = QStringLiteral("mindmap");
    test::run(notes().updateNote(n));
    made.first()->onNoteTypeChanged();
    ASSERT_TRUE(test::waitUntil([&] { settle(); return made.size() == 2; }));
    EXPECT_EQ(made.last()->kind(), NoteKind::MindMap);
}

TEST_F(NotePageTest, TheListsOneViewPassesFromPageToPage) {
    auto &slot = NoteLeftPanelState::sidebarSlot();
    const auto saved = slot;
    int views = 0;
    QStringList current;
    slot.makeController = [](QObject *owner) { return new ui::MvcController(owner); };
    slot.makeView = [&](ui::MvcController *, QWidget *parent) -> QWidget * {
        ++views;
        return new QLabel(QStringLiteral("list"), parent);
    };
    slot.updateCurrentNoteId = [&](ui::MvcController *, const QString &id) { current << id; };
    NoteLeftPanelState::resetForTests();
    const QString a = addNote(QStringLiteral("甲"));
    const QString b = addNote(QStringLiteral("乙"));
    show(QStringLiteral("/note/detail/") + a);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    QPointer<QWidget> list = page()->sidebarView();
    ASSERT_TRUE(list);
    router->go(QStringLiteral("/note/detail/") + b);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next note's page took the same view over; the old page went without it.
    EXPECT_EQ(views, 1);
    ASSERT_TRUE(list);
    EXPECT_EQ(page()->sidebarView(), list.data());
    EXPECT_TRUE(page()->isAncestorOf(list));
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(current.mid(current.size() - 1), QStringList{b});
    // Another module: the page and its list go; coming back makes the list anew.
    router->go(QStringLiteral("/task"));
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list);
    router->go(QStringLiteral("/note"));
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    EXPECT_EQ(views, 2);
    slot = saved;
}

TEST_F(NotePageTest, RealEditorsOnTheStage) {
    installNotePageEditors();
    const QString rich = addNote(QStringLiteral("图文"));
    const QString mind = addNote(QStringLiteral("导图"), QStringLiteral("mindmap"));
    storeTabs({rich, mind}, rich);
    show(QStringLiteral("/note/detail/") + rich);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    auto *richView = qobject_cast<ZorvRichContentView *>(page()->editorView());
    ASSERT_TRUE(richView);
    EXPECT_EQ(controller()->currentEditorController()->noteId(), rich);
    EXPECT_EQ(controller()->currentEditorController()->kind(), NoteKind::RichText);
    // Another note: a new page with the mind-map editor; the list is handed on, not rebuilt.
    QPointer<QWidget> list = page()->sidebarView();
    ASSERT_TRUE(list);
    router->go(QStringLiteral("/note/detail/") + mind);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    EXPECT_TRUE(qobject_cast<ZorvMindContentView *>(page()->editorView()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page()->sidebarView(), list.data());
    EXPECT_TRUE(list && list->isVisible());
    EXPECT_EQ(tabService().tabs()[1].title, QStringLiteral("导图"));
}

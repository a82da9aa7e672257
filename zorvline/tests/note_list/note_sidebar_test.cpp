// The note sidebar over a real space and a real window: pages at the bottom of the
// list, the retry footer, queries that are not repeated, sorting, the kept offset,
// the refresh after sync events, creating, the empty states, the tag filter popup,
// ordered keyword reloads, calendar days across a clock change, and cards that show
// the note as stored now.
#include "note_list_fixture.h"
#include "testsupport/held_thread_pool.h"
#include "testsupport/repaint_watch.h"

#include "core/event/data_change_notifier.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_sidebar_service.h"
#include "core/space/space_util.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_client/note_kind.h"
#include "features/sync/service/sync_state_notifier.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_tag_filter.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "kit/app/desk_appbar.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_layouts.h"
#include "parts/editor/widget/image_card.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_shared/json.h"
#include "kit/search/search_text_highlight_widget.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_service.h"

#include <QApplication>
#include <QBuffer>
#include <QScopeGuard>
#include <QImage>
#include <QLabel>

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cstdlib>

#include <sqlite3.h>

using namespace zorv;
using namespace zorv::notelisttest;

namespace {

class NoteSidebarViewTest : public NoteListTest {
protected:
    void SetUp() override {
        NoteListTest::SetUp();
        NoteSidebarServiceImpl::setBeforeQueryForTests([this](QString keyword) -> QCoro::Task<> {
            queries << keyword;
            if (failNextPage && sidebar && !sidebar->sidebarService().noteList.isEmpty()) {
                failNextPage = false;
                throw std::runtime_error("disk gone");
            }
            co_return;
        });
    }
    void TearDown() override {
        delete view;
        delete sidebar;
        NoteSidebarServiceImpl::setBeforeQueryForTests({});
        NoteSidebarController::setDayPicker({});
        NoteListTest::TearDown();
    }
    // 45 notes of all kinds, one minute apart, the newest last.
    void createMixedNotes(int count = 45) {
        const Moment base = Moment::local(2024, 3, 1, 8);
        const QStringList kinds{QString(), QStringLiteral("mindmap"), QStringLiteral("drawboard")};
        for (int i = 0; i < count; ++i)
            createNote(QStringLiteral("笔记 %1").arg(i, 2, 10, QLatin1Char('0')), base.addSeconds(60 * i),
                       i % 5 == 0 ? QStringLiteral("t%1").arg(i % 3) : QString(), kinds[i % 3]);
        settle();
    }
    void open(QSize size = QSize(320, 640)) {
        sidebar = new NoteSidebarController;
        view = new NoteSidebarView(sidebar, &win.window);
        view->setGeometry(QRect(QPoint(0, 0), size));
        view->show();
        waitFor([&] { return !sidebar->isLoading() && !sidebar->isRefreshing(); });
        settle(120ms);
    }
    QScrollBar *bar() { return view->list()->verticalScrollBar(); }
    // Waits for the list to be long enough: on a busy machine its layout may still be coming.
    void scrollTo(int value) {
        waitFor([&] { return bar()->maximum() >= value; });
        bar()->setValue(value);
        settle(80ms);
    }
    // The titles of the notes listed, with a card or not yet.
    QStringList listedTitles() {
        QStringList out;
        for (const ZorvNote &n : sidebar->noteList())
            out << n.title.value_or(QString());
        return out;
    }
    QStringList cardTitles() {
        QStringList out;
        for (NoteCard *c : view->cards())
            out << c->titleText();
        return out;
    }

    kit_test::KitWindow win{QSize(900, 700)};
    NoteSidebarController *sidebar = nullptr;
    NoteSidebarView *view = nullptr;
    QStringList queries;
    bool failNextPage = false;
};

struct TimeZoneScope {
    explicit TimeZoneScope(const char *zone) {
        const char *old = std::getenv("TZ");
        _old = old ? old : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope() {
        setenv("TZ", _old.c_str(), 1);
        tzset();
    }
    std::string _old;
};

} // namespace

TEST_F(NoteSidebarViewTest, FreshSpaceShowsTheEmptyListAndTheEndFooter) {
    open();
    EXPECT_EQ(sidebar->sortLabel(), QStringLiteral("创建"));
    EXPECT_EQ(sidebar->selectedDateLabel(), QStringLiteral("日期"));
    EXPECT_EQ(view->sortButton()->settings().label, QStringLiteral("创建"));
    EXPECT_EQ(view->emptyText(), QStringLiteral("暂无笔记"));
    EXPECT_EQ(view->footerText(), QStringLiteral("没有更多了"));
    EXPECT_EQ(view->searchField()->edit()->placeholderText(), QStringLiteral("搜索笔记..."));
    EXPECT_FALSE(view->clearFiltersButton()->isVisible());
    EXPECT_EQ(view->refreshButton()->objectName(), QStringLiteral("desktop-note-sidebar-refresh-button"));

    // A keyword that matches nothing is a filter, not an empty space.
    createNote(QStringLiteral("alpha"));
    settle();
    view->searchField()->edit()->setFocus();
    kit_test::typeText(view->searchField()->edit(), QStringLiteral("zzz"));
    waitFor([&] { return view->emptyText() == QStringLiteral("没有符合筛选的笔记"); });
    EXPECT_EQ(view->emptyText(), QStringLiteral("没有符合筛选的笔记"));
    EXPECT_FALSE(view->clearFiltersButton()->isVisible()); // a keyword alone offers no clearing
}

// A space whose database cannot be read says so; it does not say there are no notes, before or
// after the list is asked again.
TEST_F(NoteSidebarViewTest, ASpaceThatCannotBeReadIsNotShownAsEmpty) {
    createNote(QStringLiteral("周报"));
    settle();
    test::run(LocalDatabase::close());
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write("this is no header of a database file");
    }
    open();
    EXPECT_EQ(view->emptyText(), QStringLiteral("无法读取此空间的数据"));
    EXPECT_NE(view->footerText(), QStringLiteral("没有更多了"));
    EXPECT_THROW(test::run(sidebar->refresh()), std::exception);
    settle();
    EXPECT_EQ(view->emptyText(), QStringLiteral("无法读取此空间的数据"));
}

TEST_F(NoteSidebarViewTest, PagesOfTwentyLoadOncePerArrivalAtTheBottom) {
    createMixedNotes();
    open();
    ASSERT_EQ(view->cards().size(), 20);
    EXPECT_EQ(cardTitles().first(), QStringLiteral("笔记 44"));
    EXPECT_EQ(view->footerText(), QStringLiteral("继续向下滚动加载更多"));
    const int before = int(queries.size());
    scrollTo(bar()->maximum());
    waitFor([&] { return view->cards().size() == 40; });
    EXPECT_EQ(view->cards().size(), 40);
    EXPECT_EQ(queries.size(), before + 1);
    // Still within 48 of the end after the page came: no second load.
    scrollTo(bar()->maximum() - 20);
    scrollTo(bar()->maximum() - 10);
    settle(150ms);
    EXPECT_EQ(queries.size(), before + 1);
    EXPECT_EQ(view->cards().size(), 40);
    // Up past the threshold and down again: the next page.
    scrollTo(bar()->maximum() - 400);
    scrollTo(bar()->maximum());
    waitFor([&] { return view->cards().size() == 45; });
    EXPECT_EQ(view->cards().size(), 45);
    EXPECT_EQ(view->footerText(), QStringLiteral("没有更多了"));
    EXPECT_EQ(queries.size(), before + 2);
}

TEST_F(NoteSidebarViewTest, AFailedPageShowsTheRetryFooterThatLoadsItAgain) {
    createMixedNotes(30);
    open();
    failNextPage = true;
    scrollTo(bar()->maximum());
    waitFor([&] { return view->footerText() == QStringLiteral("加载失败，点击重试"); });
    EXPECT_EQ(view->footerText(), QStringLiteral("加载失败，点击重试"));
    EXPECT_EQ(view->cards().size(), 20); // the loaded notes stay
    auto *retry = view->footer()->findChild<DesktopButton *>(QStringLiteral("NoteSidebarRetry"));
    ASSERT_NE(retry, nullptr);
    win.click(retry);
    waitFor([&] { return view->cards().size() == 30; });
    EXPECT_EQ(view->cards().size(), 30);
    EXPECT_EQ(view->footerText(), QStringLiteral("没有更多了"));
}

TEST_F(NoteSidebarViewTest, UnchangedKeywordDayOrTagsQueryNothingButMoveToTheTop) {
    const Moment day = Moment::local(2024, 5, 10, 9);
    for (int i = 0; i < 30; ++i)
        createNote(QStringLiteral("n%1").arg(i), day.addSeconds(i), i % 2 ? QStringLiteral("b,a") : QStringLiteral("a"));
    settle();
    open();
    test::run(sidebar->setDateFilter(day));
    test::run(sidebar->setTagFilters({QStringLiteral("a"), QStringLiteral("b")}));
    sidebar->searchController()->setText(QStringLiteral("n"));
    waitFor([&] { return sidebar->isSearchMode(); });
    // The search has run to its end (it starts after its pause; the filters' list is shown
    // until its hits come, and their arrival moves the list to the top) and its hits are laid out.
    waitFor([&] { return queries.contains(QStringLiteral("n")) && !sidebar->isSearching(); });
    waitFor([&] { return bar()->maximum() > 0; });
    settle(100ms);
    struct Case {
        const char *what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"same day, other hour", [&] { test::run(sidebar->setDateFilter(day.addSeconds(3600 * 5))); }},
        {"same tags, other order", [&] { test::run(sidebar->setTagFilters({QStringLiteral("b"), QStringLiteral(" a")})); }},
        {"same keyword", [&] { sidebar->searchController()->setText(QStringLiteral("n")); }},
    };
    for (const Case &k : cases) {
        scrollTo(bar()->maximum() / 2);
        ASSERT_GT(bar()->value(), 0) << k.what;
        const int before = int(queries.size());
        k.act();
        settle(100ms);
        EXPECT_EQ(queries.size(), before) << k.what;
        if (std::string(k.what) != "same keyword") { // filters always jump to the top
            EXPECT_EQ(bar()->value(), 0) << k.what;
        }
    }
    // A caret move with the text unchanged neither queries nor moves the list.
    scrollTo(bar()->maximum() / 2);
    const int offset = bar()->value();
    const int before = int(queries.size());
    view->searchField()->edit()->setCursorPosition(0);
    view->searchField()->edit()->setSelection(0, 1);
    settle(100ms);
    EXPECT_EQ(queries.size(), before);
    EXPECT_EQ(bar()->value(), offset);
    EXPECT_EQ(sidebar->sidebarService().scrollOffset.value_or(-1), offset);
}

TEST_F(NoteSidebarViewTest, SortingKeepsScrollAndCards) {
    createMixedNotes(20);
    open(QSize(320, 400));
    scrollTo(bar()->maximum() / 2);
    const int offset = bar()->value();
    ASSERT_GT(offset, 0);
    QList<NoteCardController *> before;
    for (NoteCard *c : view->cards())
        before << c->cardController();
    const int queriesBefore = int(queries.size());
    const std::vector<std::pair<NoteSidebarSortMode, QString>> modes = {
        {NoteSidebarSortMode::titleAsc, QStringLiteral("标题")},
        {NoteSidebarSortMode::updatedDesc, QStringLiteral("更新")},
        {NoteSidebarSortMode::createdDesc, QStringLiteral("创建")}};
    for (const auto &[mode, label] : modes) {
        test::run(sidebar->setSortMode(mode));
        settle();
        EXPECT_EQ(view->sortButton()->settings().label, label);
        EXPECT_EQ(bar()->value(), offset);
    }
    test::run(sidebar->setSortMode(NoteSidebarSortMode::titleAsc));
    settle();
    EXPECT_EQ(cardTitles().first(), QStringLiteral("笔记 00"));
    EXPECT_EQ(queries.size(), queriesBefore);
    for (NoteCardController *c : before)
        EXPECT_EQ(sidebar->cachedNoteCardController(c->uuid()), c);
}

// Scrolled to the end of the whole list, the user stays there through each reload: another
// device's change to a note (written by a second connection to the file, then announced), a
// sync's refresh and a sort change. The list is built anew each time (its footer too), and
// what the bar says while it is laid out is not taken as the user's offset.
TEST_F(NoteSidebarViewTest, ReloadsKeepTheEndOfTheListInView) {
    createMixedNotes(25);
    open(QSize(320, 400));
    scrollTo(bar()->maximum());
    waitFor([&] { return view->cards().size() == 25 && view->footerText() == QStringLiteral("没有更多了"); });
    settle(150ms);
    scrollTo(bar()->maximum());
    const int end = bar()->value();
    ASSERT_GT(end, 1000);
    const QString dbPath = test::run(SpaceUtil::getDatabasePath(spaceId));
    int renamed = 0;
    const std::vector<std::pair<const char *, std::function<void()>>> reloads = {
        {"another device renames a note",
         [&] {
             const QString uuid = sidebar->noteList().at(3).uuid;
             sqlite3 *h = nullptr;
             ASSERT_EQ(sqlite3_open(dbPath.toUtf8().constData(), &h), SQLITE_OK);
             sqlite3_stmt *st = nullptr;
             ASSERT_EQ(sqlite3_prepare_v2(h, "UPDATE zorv_note SET title = ?, updateTime = ? WHERE uuid = ?", -1, &st,
                                          nullptr),
                       SQLITE_OK);
             const QByteArray title = QStringLiteral("别处改的 %1").arg(++renamed).toUtf8();
             const QByteArray id = uuid.toUtf8();
             sqlite3_bind_text(st, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
             sqlite3_bind_int64(st, 2, Moment::now().millisecondsSinceEpoch());
             sqlite3_bind_text(st, 3, id.constData(), int(id.size()), SQLITE_TRANSIENT);
             EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
             sqlite3_finalize(st);
             sqlite3_close(h);
             const DataChangeEvent merged(spaceId, DataChangeSource::remoteMessage, ZorvkeepDataType::note,
                                          DataChangeType::update, {}, {uuid});
             test::run(DataChangeNotifier::getInstance(spaceId).notify(merged));
             waitFor([&] { return cardTitles().contains(QString::fromUtf8(title)); });
         }},
        {"a sync ends and the list refreshes",
         [&] {
             const int before = int(queries.size());
             sync::SyncStateEvent e{sync::SyncEventType::completed};
             test::run(sync::SyncStateNotifier::getInstance(spaceId).notify(e));
             waitFor([&] { return queries.size() > before && !sidebar->isRefreshing(); });
         }},
        {"the list is sorted by title",
         [&] { test::run(sidebar->setSortMode(NoteSidebarSortMode::titleAsc)); }},
        {"the workspace is left and opened again",
         [&] {
             delete view;
             view = nullptr;
             delete sidebar;
             sidebar = nullptr;
             open(QSize(320, 400));
             waitFor([&] { return bar()->value() == end; });
         }},
    };
    for (const auto &[what, reload] : reloads) {
        SCOPED_TRACE(what);
        reload();
        settle(150ms);
        EXPECT_EQ(bar()->maximum(), end);
        EXPECT_EQ(bar()->value(), end);
        EXPECT_DOUBLE_EQ(sidebar->scrollController()->offset(), end);
    }
}

TEST_F(NoteSidebarViewTest, TheOffsetIsKeptAcrossVisitsAndBeforeOpeningANote) {
    createMixedNotes(20);
    open(QSize(320, 400));
    scrollTo(300);
    const QString uuid = sidebar->noteList().at(5).uuid;
    delete view;
    view = nullptr;
    delete sidebar;
    sidebar = nullptr;
    EXPECT_EQ(NoteSidebarServiceImpl::getInstance(spaceId).scrollOffset.value_or(-1), 300);
    open(QSize(320, 400));
    waitFor([&] { return bar()->value() == 300; });
    EXPECT_EQ(bar()->value(), 300);
    // Opening a note stores the offset first.
    scrollTo(200);
    NoteSidebarServiceImpl::getInstance(spaceId).scrollOffset = 0;
    QString opened;
    QObject::connect(sidebar, &NoteSidebarController::noteOpened, [&](const QString &u) { opened = u; });
    sidebar->navigateToNoteDetail(uuid);
    EXPECT_EQ(opened, uuid);
    EXPECT_EQ(NoteSidebarServiceImpl::getInstance(spaceId).scrollOffset.value_or(-1), 200);
}

TEST_F(NoteSidebarViewTest, SyncEventsRefreshOnce500msAfterTheLast) {
    createMixedNotes(5);
    open();
    const int before = int(queries.size());
    for (int i = 0; i < 3; ++i) {
        sync::SyncStateEvent e{sync::SyncEventType::completed};
        test::run(sync::SyncStateNotifier::getInstance(spaceId).notify(e));
        test::pump(200ms);
    }
    EXPECT_EQ(queries.size(), before); // 200 ms after the last: not yet
    test::pump(450ms);
    EXPECT_EQ(queries.size(), before + 1);
    test::pump(600ms);
    EXPECT_EQ(queries.size(), before + 1);
}

TEST_F(NoteSidebarViewTest, EachCreateEntryStoresItsKindAndOpensIt) {
    open();
    const std::vector<std::pair<DesktopNoteCreateType, NoteKind>> cases = {
        {DesktopNoteCreateType::richText, NoteKind::RichText},
        {DesktopNoteCreateType::mindMap, NoteKind::MindMap},
        {DesktopNoteCreateType::drawBoard, NoteKind::Drawboard}};
    for (const auto &[type, kind] : cases) {
        QString created;
        auto connection = QObject::connect(sidebar, &NoteSidebarController::noteCreated,
                                           [&](const QString &u) { created = u; });
        test::run(sidebar->createAndOpenDesktopNote(type));
        QObject::disconnect(connection);
        ASSERT_FALSE(created.isEmpty());
        const std::optional<ZorvNote> stored = test::run(notes->queryNoteByUuid(created));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(noteKindOf(stored->noteType), kind);
    }
    waitFor([&] { return view->cards().size() == 3; });
    EXPECT_EQ(view->cards().size(), 3); // through the service's own change handling
}

// A note the store refuses (a full disk) is reported as the title bar's 新建笔记 reports it, and nothing opens.
TEST_F(NoteSidebarViewTest, ACreateTheStoreRefusesSaysSo) {
    open();
    ui::ToastOverlay overlay(&win.window);
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    std::shared_ptr<SqliteDatabase> db = test::run(LocalDatabase::getInstance(path));
    test::run(db->execute(QStringLiteral("CREATE TRIGGER refuse_note BEFORE INSERT ON zorv_note BEGIN "
                                         "SELECT RAISE(ABORT, 'database or disk is full'); END;")));
    int created = 0;
    QObject::connect(sidebar, &NoteSidebarController::noteCreated, [&] { ++created; });
    test::run(sidebar->createAndOpenDesktopNote(DesktopNoteCreateType::richText));
    EXPECT_EQ(created, 0);
    ASSERT_EQ(overlay.toasts().size(), 1);
    const QString text = qobject_cast<QLabel *>(overlay.toasts().first())->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("创建笔记失败: ")) && text.contains(QStringLiteral("disk is full"))) << text.toStdString();
}

TEST_F(NoteSidebarViewTest, TagFilterPopupCountsCancelsClearsAndApplies) {
    createNote(QStringLiteral("x"), std::nullopt, QStringLiteral("Alpha,beta"));
    createNote(QStringLiteral("y"), std::nullopt, QStringLiteral("gamma"));
    settle();
    open();
    test::run(sidebar->setTagFilters({QStringLiteral("beta"), QStringLiteral("gamma")}));
    settle();
    EXPECT_EQ(view->tagButton()->settings().label, QStringLiteral("2"));
    EXPECT_TRUE(view->tagButton()->property("toolSelected").toBool());
    EXPECT_TRUE(view->clearFiltersButton()->isVisible());

    struct Case {
        const char *button;
        QStringList expected;
    };
    for (const Case &k : {Case{"取消", {"beta", "gamma"}}, Case{"应用", {"Alpha", "beta", "gamma"}}, Case{"清空", {}}}) {
        win.click(view->tagButton());
        NoteSidebarTagFilter *popup = nullptr;
        waitFor([&] { return (popup = kit_test::shownInPopups<NoteSidebarTagFilter>(win.window)) != nullptr; });
        ASSERT_NE(popup, nullptr);
        settle();
        EXPECT_EQ(popup->badgeText(), QStringLiteral("%1 个").arg(sidebar->selectedTagCount()));
        // The search is case-insensitive and keeps the pending selection.
        kit_test::typeText(popup->searchField()->edit(), QStringLiteral("AL"));
        settle();
        EXPECT_EQ(popup->shownTags(), QStringList{QStringLiteral("Alpha")});
        if (std::string(k.button) == "应用") {
            win.click(popup->rows().first());
            settle();
        }
        popup->searchField()->clearButton()->click();
        settle();
        EXPECT_EQ(popup->shownTags().size(), 3);
        DesktopButton *b = std::string(k.button) == "取消" ? popup->cancelButton()
                           : std::string(k.button) == "应用" ? popup->applyButton()
                                                              : popup->clearButton();
        win.click(b);
        settle(150ms);
        EXPECT_EQ(sidebar->selectedTags(), k.expected) << k.button;
    }
    EXPECT_EQ(view->tagButton()->settings().label, QStringLiteral("标签"));
}

TEST_F(NoteSidebarViewTest, TagFilterPopupWithoutTagsSaysSoAndItsButtonsWork) {
    kit_test::KitWindow local(QSize(500, 600));
    std::optional<std::optional<QStringList>> result;
    DesktopTextController search;
    auto *filter = new NoteSidebarTagFilter({}, {}, &search, [&](std::optional<QStringList> r) { result = r; },
                                            &local.window);
    filter->setGeometry(0, 0, 320, int(NoteSidebarTagFilter::heightFor(0)));
    filter->show();
    settle();
    EXPECT_EQ(filter->bodyText(), QStringLiteral("暂无标签"));
    EXPECT_EQ(filter->badgeOpacity(), 0);
    local.click(filter->clearButton());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QStringList());
    result.reset();
    local.click(filter->cancelButton());
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    delete filter;
}

// The title row is 36 high: its title sits in the middle of it, not against the card's top edge.
TEST_F(NoteSidebarViewTest, TagFilterTitleSitsInTheMiddleOfItsRow) {
    kit_test::KitWindow local(QSize(500, 600));
    DesktopTextController search;
    auto *filter = new NoteSidebarTagFilter({QStringLiteral("标签")}, {QStringLiteral("标签")}, &search,
                                            [](std::optional<QStringList>) {}, &local.window);
    filter->setGeometry(0, 0, 320, int(NoteSidebarTagFilter::heightFor(1)));
    filter->show();
    settle();
    const QImage shown = filter->grab().toImage();
    int top = -1, bottom = -1;
    for (int y = 0; y < 36; ++y)
        for (int x = 12; x < 120; ++x)
            if (qGray(shown.pixel(x, y)) < 100) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0) << "the title's ink";
    EXPECT_NEAR((top + bottom) / 2.0, 18, 3) << top << ".." << bottom;
    delete filter;
}

TEST_F(NoteSidebarViewTest, TheNewestKeywordWinsWhenAnOlderQueryIsHeldBack) {
    createNote(QStringLiteral("a one"));
    createNote(QStringLiteral("a two"));
    createNote(QStringLiteral("ab three"));
    settle();
    open();
    // The store answers "a" after "ab".
    static int heldStarted, heldEnded;
    heldStarted = heldEnded = 0;
    NoteSidebarServiceImpl::setBeforeQueryForTests([](QString keyword) -> QCoro::Task<> {
        if (keyword == QStringLiteral("a")) {
            ++heldStarted;
            co_await QCoro::sleepFor(300ms);
            ++heldEnded;
        }
    });
    view->searchField()->edit()->setFocus();
    kit_test::typeText(view->searchField()->edit(), QStringLiteral("a"));
    ASSERT_TRUE(test::waitUntil([&] { return heldStarted == 1; })); // "a" is held in the store now
    kit_test::typeText(view->searchField()->edit(), QStringLiteral("b"));
    EXPECT_TRUE(test::waitUntil([&] {
        settle();
        return heldEnded == 1 && cardTitles() == QStringList{QStringLiteral("ab three")};
    })) << cardTitles().join(u'|').toStdString();
    test::pump(200ms); // the held query's answer comes back meanwhile
    settle();
    EXPECT_EQ(sidebar->sidebarService().searchKeyword.value_or(QString()), QStringLiteral("ab"));
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("ab three")});
}

TEST_F(NoteSidebarViewTest, KeysTypedWhileASearchRunsSearchOnlyTheNewestTextOnceItEnds) {
    createNote(QStringLiteral("a one"));
    createNote(QStringLiteral("ab two"));
    createNote(QStringLiteral("abc three"));
    settle();
    open();
    struct Case {
        const char *what;
        QStringList typed; // after "a", each text typed while the search of "a" is held
        QStringList queried, titles;
    };
    const QList<Case> cases = {
        {"two more keys", {QStringLiteral("ab"), QStringLiteral("abc")}, {QStringLiteral("a"), QStringLiteral("abc")},
         {QStringLiteral("abc three")}},
        {"back to the held text", {QStringLiteral("ab"), QStringLiteral("a")}, {QStringLiteral("a")},
         {QStringLiteral("abc three"), QStringLiteral("ab two"), QStringLiteral("a one")}},
        {"back to no text", {QString()}, {QStringLiteral("a"), QString()},
         {QStringLiteral("abc three"), QStringLiteral("ab two"), QStringLiteral("a one")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        sidebar->searchController()->setText(QStringLiteral("x"));
        waitFor([&] {
            return sidebar->sidebarService().searchKeyword == QStringLiteral("x") && cardTitles().isEmpty();
        });
        settle(40ms);
        QObject gate; // its name changes when the held search may go on
        QStringList asked;
        NoteSidebarServiceImpl::setBeforeQueryForTests([&](QString keyword) -> QCoro::Task<> {
            asked << keyword;
            if (keyword == QStringLiteral("a"))
                co_await qCoro(&gate, &QObject::objectNameChanged);
        });
        sidebar->searchController()->setText(QStringLiteral("a"));
        waitFor([&] { return !asked.isEmpty(); });
        for (const QString &text : k.typed) {
            sidebar->searchController()->setText(text);
            settle(20ms);
        }
        // Nothing but the held search has run, and the list still shows what it showed.
        EXPECT_EQ(asked, QStringList{QStringLiteral("a")});
        EXPECT_TRUE(cardTitles().isEmpty());
        gate.setObjectName(QStringLiteral("open"));
        // The list never shows the held text's notes unless that text is the newest.
        const QStringList heldTitles{QStringLiteral("abc three"), QStringLiteral("ab two"), QStringLiteral("a one")};
        const bool heldMayShow = k.typed.last() == QStringLiteral("a") || k.titles == heldTitles;
        bool heldShown = false;
        waitFor([&] {
            heldShown = heldShown || (!heldMayShow && cardTitles() == heldTitles);
            return sidebar->sidebarService().searchKeyword.value_or(QString()) == k.typed.last() &&
                   cardTitles() == k.titles;
        });
        settle(40ms);
        EXPECT_FALSE(heldShown);
        EXPECT_EQ(asked, k.queried);
        EXPECT_EQ(cardTitles(), k.titles);
        EXPECT_EQ(sidebar->sidebarService().searchKeyword.value_or(QString()), k.typed.last());
        NoteSidebarServiceImpl::setBeforeQueryForTests({});
    }
}

TEST_F(NoteSidebarViewTest, DaysAreLocalCalendarDaysAcrossAClockChange) {
    TimeZoneScope berlin("Europe/Berlin");
    // Clocks went forward at 02:00 on 31 March 2024: that day has 23 hours.
    EXPECT_EQ(NoteSidebarServiceImpl::previousLocalDay(Moment::local(2024, 4, 1, 0, 30)),
              Moment::local(2024, 3, 31));
    EXPECT_EQ(NoteSidebarServiceImpl::previousLocalDay(Moment::local(2024, 3, 31, 23, 59)),
              Moment::local(2024, 3, 30));
    createNote(QStringLiteral("late on the 31st"), Moment::local(2024, 3, 31, 23, 30));
    createNote(QStringLiteral("early on the 1st"), Moment::local(2024, 4, 1, 0, 30));
    createNote(QStringLiteral("on the 30th"), Moment::local(2024, 3, 30, 23, 59));
    settle();
    open();
    test::run(sidebar->setDateFilter(Moment::local(2024, 3, 31, 12)));
    settle();
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("late on the 31st")});
    EXPECT_EQ(sidebar->selectedDateLabel(), QStringLiteral("3/31"));
    test::run(sidebar->setDateFilter(Moment::local(2024, 4, 1)));
    settle();
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("early on the 1st")});
}

TEST_F(NoteSidebarViewTest, ThePickedDayFiltersAndADismissedPickerChangesNothing) {
    createNote(QStringLiteral("seventh"), Moment::local(2024, 3, 7, 10));
    createNote(QStringLiteral("eighth"), Moment::local(2024, 3, 8, 10));
    settle();
    open();
    QDate first, last;
    std::optional<QDate> answer = QDate(2024, 3, 7);
    NoteSidebarController::setDayPicker([&](QWidget *, QDate f, QDate l, QDate) -> QCoro::Task<std::optional<QDate>> {
        first = f;
        last = l;
        co_return answer;
    });
    test::run(sidebar->pickDateFilter(view->dayButton()));
    settle();
    EXPECT_EQ(first, QDate(QDate::currentDate().year() - 10, 1, 1));
    EXPECT_EQ(last, QDate(QDate::currentDate().year() + 1, 1, 1));
    EXPECT_EQ(view->dayButton()->settings().label, QStringLiteral("3/7"));
    EXPECT_EQ(cardTitles(), QStringList{QStringLiteral("seventh")});
    answer.reset();
    test::run(sidebar->pickDateFilter(view->dayButton()));
    settle();
    EXPECT_EQ(view->dayButton()->settings().label, QStringLiteral("3/7"));
    test::run(sidebar->setDateFilter(std::nullopt));
    settle();
    EXPECT_EQ(view->cards().size(), 2);
}

namespace {

// The program's theme of that brightness, applied as its root view does at the end of a
// change: the application palette and the desktop theme.
void noteSidebarApplyBrightness(const char *brightness) {
    ThemeServiceImpl &service = themeService();
    service.brightness = brightness ? std::optional<QString>(QString::fromLatin1(brightness)) : std::nullopt;
    const ThemeColours colours = ThemeColours::of(AppTheme::build(service, Brightness::light));
    qApp->setPalette(colours.palette);
    DesktopThemeContext::instance().setTheme(colours.desktop);
}

// The lightest pixel in a part of an image (0 to 255).
int noteSidebarLightest(const QImage &image, const QRect &area) {
    int most = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            most = std::max(most, qGray(image.pixel(x, y)));
    return most;
}

} // namespace

TEST_F(NoteSidebarViewTest, ADarkThemeAfterTheListIsShownReachesTheListAndTheKeywordPreview) {
    // The list built in the light theme, as when the brightness changes while it is open.
    noteSidebarApplyBrightness("light");
    for (int i = 0; i < 3; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("骑行 %1").arg(i);
        n.textContent = QStringLiteral("西湖边上骑行一圈。") + QStringLiteral("沿着湖岸慢慢走，看看风景，记下路线和时间。").repeated(4);
        test::run(notes->createNote(n));
    }
    settle();
    open(QSize(320, 700));
    sidebar->searchController()->setText(QStringLiteral("西湖"));
    waitFor([&] { return !view->cards().isEmpty() && view->cards().first()->highlightWidget(); });
    ASSERT_FALSE(view->cards().isEmpty());
    settle(100ms);

    noteSidebarApplyBrightness("dark");
    settle(150ms);
    const QImage shot = view->grab().toImage();
    // Beside the cards (10 px margin) and below the last one the list shows the dark sidebar.
    const QRect list(view->list()->mapTo(view, QPoint(0, 0)), view->list()->size());
    EXPECT_LT(qGray(shot.pixel(list.left() + 4, list.top() + 60)), 80);
    EXPECT_LT(qGray(shot.pixel(list.center().x(), list.bottom() - 4)), 80);
    // The keyword preview's text is light on the dark card: its lower lines have no hit.
    NoteCard *card = view->cards().first();
    auto *highlight = qobject_cast<SearchTextHighlightWidget *>(card->highlightWidget());
    ASSERT_TRUE(highlight);
    EXPECT_GT(highlight->settings().textColor.lightness(), 160);
    const QRect text(highlight->mapTo(view, QPoint(0, 0)), highlight->size());
    EXPECT_GT(noteSidebarLightest(shot, text.adjusted(0, text.height() / 2, 0, 0)), 160);
    EXPECT_LT(qGray(shot.pixel(text.right() + 6, text.center().y())), 80); // on the dark card

    noteSidebarApplyBrightness(nullptr);
}

// The cards' faces made again while a card's button has the keyboard (the brightness changes, a
// note opened from the list marks its card) leave the list where it is and the keyboard on that
// button: Qt passed the keyboard of each face that went to the next card's button, and the list
// scrolled from card to card (a click on a card at the end of a scrolled list showed another one).
TEST_F(NoteSidebarViewTest, FacesMadeAgainKeepTheListWhereItIsAndTheKeyboardOnItsButton) {
    noteSidebarApplyBrightness("light");
    createMixedNotes(8);
    open(QSize(320, 300));
    // Scrolled a little: the button is that of the first card wholly in view, the cards below
    // it reach past the list's end.
    scrollTo(60);
    const int end = bar()->value();
    NoteCard *last = nullptr;
    for (NoteCard *card : view->cards())
        if (!last && card->y() >= end)
            last = card;
    ASSERT_TRUE(last);
    ASSERT_NE(last, view->cards().last());
    DesktopButton *tag = last->tagButton();
    ASSERT_TRUE(tag);
    win.window.activateWindow();
    tag->setFocus(Qt::TabFocusReason);
    waitFor([&] { return tag->hasFocus(); });
    ASSERT_TRUE(tag->hasFocus());
    noteSidebarApplyBrightness("dark");
    settle(150ms);
    EXPECT_EQ(bar()->value(), end);
    QWidget *now = QApplication::focusWidget();
    ASSERT_TRUE(now);
    EXPECT_TRUE(last->isAncestorOf(now)) << now->metaObject()->className() << " " << now->objectName().toStdString();
    EXPECT_EQ(now, last->tagButton());
    noteSidebarApplyBrightness(nullptr);
}

TEST_F(NoteSidebarViewTest, CardsShowTheStoredPicturesOfListRowsAndTheNoteAsStoredNow) {
    // List rows carry no content: the card reads the stored note's pictures.
    QImage red(24, 16, QImage::Format_RGB32);
    red.fill(QColor(210, 30, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const std::optional<editor::ZorvAssetsFile> asset =
        test::run(ZorvWebAssetsFileManager(spaceId).createFile(QStringLiteral("红色.png"), png));
    ASSERT_TRUE(asset);
    const ZorvNote pictured = createNote(QStringLiteral("有图的笔记"), Moment::local(2024, 3, 1, 9), {}, QStringLiteral("rich"),
                                         QStringLiteral(R"([{"type":"image","assetId":"%1"}])").arg(asset->uuid));
    const ZorvNote plain = createNote(QStringLiteral("旧标题"), Moment::local(2024, 3, 1, 8), QStringLiteral("甲"));
    open();
    auto cardOf = [&](const QString &uuid) -> NoteCard * {
        for (NoteCard *card : view->cards())
            if (card->property("noteUuid").toString() == uuid)
                return card;
        return nullptr;
    };
    waitFor([&] {
        NoteCard *card = cardOf(pictured.uuid);
        auto *thumb = card && card->imageRow() ? card->imageRow()->findChild<ImageCard *>() : nullptr;
        return thumb && !thumb->picture().isNull();
    });
    NoteCard *card = cardOf(pictured.uuid);
    ASSERT_TRUE(card && card->imageRow());
    auto *thumb = card->imageRow()->findChild<ImageCard *>();
    ASSERT_TRUE(thumb && !thumb->picture().isNull());
    EXPECT_EQ(thumb->picture().pixelColor(4, 4), QColor(210, 30, 30));

    // An editor's copy sent with an edit event shows on the card, and a reload of the list
    // (the row as stored, of the version the copy was built on) does not take it back.
    NoteCardController *plainCard = sidebar->cachedNoteCardController(plain.uuid);
    ASSERT_TRUE(plainCard);
    ZorvNote typing = *plainCard->note;
    typing.title = QStringLiteral("正在输入的标题");
    test::run(EditServiceImpl::getInstance(spaceId).notifyNoteUpdated(plain.uuid, Json{{"note", typing.toJson()}}));
    waitFor([&] { return cardOf(plain.uuid) && cardOf(plain.uuid)->titleText() == QStringLiteral("正在输入的标题"); });
    test::run(sidebar->refresh());
    settle();
    ASSERT_TRUE(cardOf(plain.uuid));
    EXPECT_EQ(cardOf(plain.uuid)->titleText(), QStringLiteral("正在输入的标题"));

    // A newer row written by another writer (here straight into the store, then announced as
    // sync announces what it merged) reaches the card: title, tags and text.
    ZorvNote changed = *test::run(notes->queryNoteByUuid(plain.uuid));
    changed.title = QStringLiteral("别处改的标题");
    changed.tags = QStringLiteral("乙,丙");
    changed.textContent = QStringLiteral("别处写的内容");
    changed.previewContent = changed.textContent;
    changed.updateTime = Moment::now().addSeconds(5);
    test::run(LocalZorvNoteService::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))).updateNote(changed));
    const DataChangeEvent merged(spaceId, DataChangeSource::remoteMessage, ZorvkeepDataType::note, DataChangeType::update,
                                 {}, {plain.uuid});
    test::run(DataChangeNotifier::getInstance(spaceId).notify(merged));
    waitFor([&] {
        NoteCard *shown = cardOf(plain.uuid);
        return shown && shown->titleText() == QStringLiteral("别处改的标题");
    });
    NoteCard *shown = cardOf(plain.uuid);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->titleText(), QStringLiteral("别处改的标题"));
    EXPECT_EQ(shown->chipTexts(), (QStringList{QStringLiteral("#乙"), QStringLiteral("#丙")}));
    auto *preview = qobject_cast<DesktopText *>(shown->previewWidget());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->text(), QStringLiteral("别处写的内容"));
}

// The list shown readies the space's keyword index in the background: the first searches are
// answered from the store without starting its build (which waits for them to be quiet, here
// longer than the test), and as the index answers once built.
TEST_F(NoteSidebarViewTest, TheShownListReadiesTheKeywordIndexWithoutTheFirstSearchesBuildingIt) {
    SearchIndex::setPrepareTimesForTests(600000, 600000);
    const auto restore = qScopeGuard([] { SearchIndex::setPrepareTimesForTests(1500, 6000); });
    createMixedNotes(30);
    const std::shared_ptr<SqliteDatabase> db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
    const std::shared_ptr<SearchIndex> index = SearchIndex::of(*db);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->state(), SearchIndex::State::idle);
    open();
    for (const QString &keyword : {QStringLiteral("笔记 2"), QStringLiteral("记 1"), QStringLiteral("笔记 07")}) {
        QStringList expected; // the titles holding the keyword, newest first
        for (int i = 29; i >= 0; --i)
            if (const QString title = QStringLiteral("笔记 %1").arg(i, 2, 10, QLatin1Char('0')); title.contains(keyword))
                expected << title;
        sidebar->searchController()->setText(keyword);
        waitFor([&] { return listedTitles() == expected; });
        EXPECT_EQ(listedTitles(), expected) << keyword.toStdString();
        EXPECT_EQ(index->state(), SearchIndex::State::idle) << keyword.toStdString();
    }
    test::run(index->ensureBuilt());
    EXPECT_EQ(index->origin(), QStringLiteral("built"));
    sidebar->searchController()->setText(QStringLiteral("笔记 0"));
    waitFor([&] { return listedTitles().size() == 10; });
    sidebar->searchController()->setText(QStringLiteral("记 1"));
    QStringList expected;
    for (int i = 19; i >= 10; --i)
        expected << QStringLiteral("笔记 %1").arg(i);
    waitFor([&] { return listedTitles() == expected; });
    EXPECT_EQ(listedTitles(), expected);
}

// Search hits get cards as they come into view, each showing its own note; scrolling on makes
// the rest of the page's cards before the next page is asked for, and a card made late opens its note.
TEST_F(NoteSidebarViewTest, SearchHitsGetCardsAsTheyComeIntoViewAndScrollingOnStillLoadsMore) {
    const Moment base = Moment::local(2024, 3, 1, 8);
    for (int i = 0; i < 45; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("会议 %1").arg(i, 2, 10, QLatin1Char('0'));
        n.createTime = base.addSeconds(60 * i);
        n.textContent = QStringLiteral("第 %1 次会议的记录。").arg(i) + QStringLiteral("讨论了路线和时间。").repeated(3);
        test::run(notes->createNote(n));
    }
    settle();
    open();
    sidebar->searchController()->setText(QStringLiteral("会议"));
    waitFor([&] { return queries.contains(QStringLiteral("会议")) && !sidebar->isSearching() && !view->cards().isEmpty(); });
    settle(100ms);
    auto titleOf = [](int i) { return QStringLiteral("会议 %1").arg(i, 2, 10, QLatin1Char('0')); };
    auto checkCards = [&] {
        const QList<NoteCard *> cards = view->cards();
        for (int k = 0; k < cards.size(); ++k) {
            const int i = 44 - k;
            EXPECT_EQ(cards[k]->titleText(), titleOf(i)) << k;
            auto *highlight = qobject_cast<SearchTextHighlightWidget *>(cards[k]->highlightWidget());
            ASSERT_TRUE(highlight) << k;
            EXPECT_TRUE(highlight->settings().text.startsWith(QStringLiteral("第 %1 次会议").arg(i))) << k;
            EXPECT_EQ(highlight->settings().keyword, QStringLiteral("会议")) << k;
        }
    };
    // The 640 px list shows three or four of the twenty hits.
    EXPECT_GE(view->cards().size(), 3);
    EXPECT_LT(view->cards().size(), 12);
    checkCards();
    const int asked = int(queries.size());
    // Down to the end, again and again: the page's cards come first, then the next pages.
    for (int step = 0; step < 60 && view->cards().size() < 45; ++step) {
        const int made = int(view->cards().size());
        scrollTo(bar()->maximum());
        waitFor([&] { return int(view->cards().size()) > made || view->footerText() == QStringLiteral("没有更多了"); }, 3000ms);
        if (view->cards().size() <= 20) {
            EXPECT_EQ(queries.size(), asked) << "a page asked for with " << view->cards().size() << " cards made";
        }
    }
    ASSERT_EQ(view->cards().size(), 45);
    EXPECT_EQ(queries.size(), asked + 2);
    checkCards();
    EXPECT_EQ(view->footerText(), QStringLiteral("没有更多了"));

    // A key anew lists from the top with cards for what shows; a click opens the card's note.
    sidebar->searchController()->setText(QStringLiteral("会议 1"));
    waitFor([&] { return !view->cards().isEmpty() && view->cards().first()->titleText() == titleOf(19); });
    settle(100ms);
    ASSERT_FALSE(view->cards().isEmpty());
    EXPECT_LT(view->cards().size(), 10);
    scrollTo(bar()->maximum());
    waitFor([&] { return view->cards().size() == 10; });
    ASSERT_EQ(view->cards().size(), 10);
    NoteCard *last = view->cards().last();
    EXPECT_EQ(last->titleText(), titleOf(10));
    scrollTo(bar()->maximum());
    QString opened;
    QObject::connect(sidebar, &NoteSidebarController::noteOpened, [&](const QString &u) { opened = u; });
    win.click(last);
    waitFor([&] { return !opened.isEmpty(); });
    EXPECT_EQ(opened, last->property("noteUuid").toString());
    const QList<ZorvNote> found = test::run(notes->queryNoteList(QStringLiteral("会议 10"), {}, {}, std::nullopt));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(opened, found.first().uuid);
}

// The cards a key makes lay each of their texts out at the width it shows at, and unwrapped for
// its preferred size, once each: not first at a new widget's default width, nor again at the width
// of the card's lines unwrapped (which no card of the list is given).
TEST_F(NoteSidebarViewTest, CardsLayTheirTextsOutOnlyAtTheWidthTheyShowAt) {
    const Moment base = Moment::local(2024, 3, 1, 8);
    for (int i = 0; i < 30; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("会议纪要与下一阶段的资源安排 %1").arg(i);
        n.createTime = base.addSeconds(60 * i);
        n.tags = i % 4 == 0 ? QStringLiteral("周报,会议") : QString();
        n.textContent = QStringLiteral("本周例会讨论了项目进度与资源安排，会议确认了交付时间。\n").repeated(12);
        n.previewContent = n.textContent;
        test::run(notes->createNote(n));
    }
    settle();
    open();
    struct Laid {
        QPointer<QObject> text;
        double width;
    };
    std::vector<Laid> laid;
    setDesktopTextLayoutWatcher([&](const DesktopText *text, double width) {
        laid.push_back({const_cast<DesktopText *>(text), width});
    });
    const auto unwatch = qScopeGuard([] { setDesktopTextLayoutWatcher({}); });
    for (const QString &keyword : {QStringLiteral("会议"), QStringLiteral("会议确认"), QString()}) {
        SCOPED_TRACE(keyword.toStdString());
        laid.clear();
        sidebar->searchController()->setText(keyword);
        waitFor([&] {
            return !sidebar->isSearching() && sidebar->sidebarService().searchKeyword.value_or(QString()) == keyword &&
                   !view->cards().isEmpty();
        });
        settle(150ms);
        ASSERT_FALSE(view->cards().isEmpty());
        int shownTexts = 0;
        for (NoteCard *card : view->cards()) {
            ASSERT_TRUE(card->isVisible());
            for (DesktopText *text : card->findChildren<DesktopText *>()) {
                if (!text->isVisible())
                    continue;
                ++shownTexts;
                std::vector<double> widths;
                for (const Laid &l : laid)
                    if (l.text == text)
                        widths.push_back(l.width);
                for (const double w : widths)
                    EXPECT_TRUE(w >= 1e5 || w == text->width())
                        << text->objectName().toStdString() << " laid out at " << w << ", shown " << text->width();
                std::sort(widths.begin(), widths.end());
                EXPECT_EQ(std::adjacent_find(widths.begin(), widths.end()), widths.end())
                    << text->objectName().toStdString() << " laid out twice at one width";
            }
        }
        EXPECT_GT(shownTexts, 0);
    }
}

namespace {

// The layouts made for the texts of the sidebar's cards while it runs, by card.
struct NoteSidebarCardLayouts {
    struct Laid {
        QPointer<NoteCard> card;
        QString name;
    };
    std::vector<Laid> laid;
    NoteSidebarCardLayouts() {
        setDesktopTextLayoutWatcher([this](const DesktopText *text, double) {
            for (QObject *o = text->parent(); o; o = o->parent())
                if (auto *card = qobject_cast<NoteCard *>(o)) {
                    laid.push_back({card, text->objectName()});
                    return;
                }
        });
    }
    ~NoteSidebarCardLayouts() { setDesktopTextLayoutWatcher({}); }
    int of(const NoteCard *card, const QString &name = {}) const {
        return int(std::count_if(laid.begin(), laid.end(), [&](const Laid &l) {
            return l.card == card && (name.isEmpty() || l.name == name);
        }));
    }
};

} // namespace

// The cards of the list share the layouts of their texts: a preview, a kind or a date that another
// card laid out at the same width is taken from it (a first sync's batches brought twenty new
// cards at each show, each laying out the same texts again), and each card still shows its own.
TEST_F(NoteSidebarViewTest, CardsTakeTheLayoutsOfTextsAnotherCardLaidOut) {
    const Moment base = Moment::local(2024, 3, 1, 8);
    const QString body = QStringLiteral("本周例会讨论了项目进度与资源安排，会议确认了交付时间。");
    for (int i = 0; i < 20; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("纪要 %1 🙂").arg(i);
        n.createTime = base.addSeconds(i);
        n.textContent = body;
        n.previewContent = body;
        test::run(notes->createNote(n));
    }
    settle();
    // The widths each of the cards' texts was laid out at, by the text's name.
    QHash<QString, QList<double>> laid;
    setDesktopTextLayoutWatcher([&](const DesktopText *text, double width) { laid[text->objectName()] << width; });
    const auto unwatch = qScopeGuard([] { setDesktopTextLayoutWatcher({}); });
    open(QSize(320, 4000)); // every card of the page shows
    waitFor([&] { return view->cards().size() == 20; });
    settle(150ms);
    const QList<NoteCard *> cards = view->cards();
    ASSERT_EQ(cards.size(), 20);
    // The same text at one width is laid out once for all the cards; each title is its own.
    for (const QString &name : {QStringLiteral("NoteCardPreviewText"), QStringLiteral("NoteCardType")}) {
        SCOPED_TRACE(name.toStdString());
        QList<double> widths = laid.value(name);
        EXPECT_FALSE(widths.isEmpty());
        std::sort(widths.begin(), widths.end());
        EXPECT_EQ(std::adjacent_find(widths.begin(), widths.end()), widths.end()) << "laid out twice at one width";
    }
    EXPECT_GE(laid.value(QStringLiteral("NoteCardTitle")).size(), 20);
    for (int i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cards[i]->titleText(), QStringLiteral("纪要 %1 🙂").arg(19 - i));
        auto *preview = qobject_cast<DesktopText *>(cards[i]->previewWidget());
        ASSERT_TRUE(preview);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->text(), body);
        EXPECT_EQ(preview->lineCount(), qobject_cast<DesktopText *>(cards[0]->previewWidget())->lineCount());
    }
}

// A search cleared shows the whole list's cards as they were before it, laid out already: those
// of notes the search listed too and those it did not, in the list's order; a note changed by
// another device meanwhile shows as it is now. A selection changes only the card's frame.
TEST_F(NoteSidebarViewTest, TheWholeListsCardsComeBackAsTheyWereWhenTheSearchIsCleared) {
    const Moment base = Moment::local(2024, 3, 1, 8);
    for (int i = 0; i < 30; ++i) {
        ZorvNote n;
        const bool hit = i % 2 == 0;
        n.title = (hit ? QStringLiteral("会议 %1") : QStringLiteral("散步 %1")).arg(i, 2, 10, QLatin1Char('0'));
        n.createTime = base.addSeconds(60 * i);
        n.tags = i % 3 == 0 ? QStringLiteral("周报") : QString();
        n.textContent = hit ? QStringLiteral("第 %1 次会议的记录，讨论了路线和时间。").arg(i).repeated(3)
                            : QStringLiteral("沿着湖岸慢慢走，看看风景。").repeated(3);
        n.previewContent = n.textContent;
        test::run(notes->createNote(n));
    }
    settle();
    open(QSize(320, 4000)); // every card of the page shows
    waitFor([&] { return view->cards().size() == 20; });
    settle(150ms);
    const QStringList wholeList = listedTitles();
    ASSERT_EQ(cardTitles(), wholeList);
    QList<QPointer<NoteCard>> before;
    for (NoteCard *card : view->cards())
        before << card;
    const QString renamedUuid = before[0]->property("noteUuid").toString();
    ASSERT_TRUE(before[0]->titleText().startsWith(QStringLiteral("散步")));

    sidebar->searchController()->setText(QStringLiteral("会议"));
    waitFor([&] { return !sidebar->isSearching() && sidebar->isSearchMode() && !view->cards().isEmpty(); });
    settle(100ms);
    for (NoteCard *card : view->cards()) {
        ASSERT_TRUE(card->highlightWidget()) << card->titleText().toStdString();
        EXPECT_TRUE(card->titleText().startsWith(QStringLiteral("会议"))) << card->titleText().toStdString();
    }
    // Meanwhile another device renames a note of the whole list that the search does not list.
    ZorvNote changed = *test::run(notes->queryNoteByUuid(renamedUuid));
    changed.title = QStringLiteral("别处改的标题");
    changed.updateTime = Moment::now().addSeconds(5);
    test::run(LocalZorvNoteService::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))).updateNote(changed));
    const DataChangeEvent merged(spaceId, DataChangeSource::remoteMessage, ZorvkeepDataType::note, DataChangeType::update,
                                 {}, {renamedUuid});
    test::run(DataChangeNotifier::getInstance(spaceId).notify(merged));
    settle(100ms);

    NoteSidebarCardLayouts layouts;
    sidebar->searchController()->setText(QString());
    waitFor([&] { return !sidebar->isSearching() && !sidebar->isSearchMode() && view->cards().size() == 20; });
    waitFor([&] { return view->cards().value(0) && view->cards()[0]->titleText() == QStringLiteral("别处改的标题"); });
    settle(100ms);
    QStringList expected = wholeList;
    expected[0] = QStringLiteral("别处改的标题");
    EXPECT_EQ(listedTitles(), expected);
    EXPECT_EQ(cardTitles(), expected);
    const QList<NoteCard *> after = view->cards();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        EXPECT_EQ(after[i], before[i].data());
        EXPECT_TRUE(after[i]->isVisible());
        EXPECT_FALSE(after[i]->highlightWidget());
        auto *preview = qobject_cast<DesktopText *>(after[i]->previewWidget());
        ASSERT_TRUE(preview);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->text(), sidebar->noteList()[i].previewContent.value_or(QString()).trimmed());
        // Laid out before the search; only the renamed note's card is built again.
        if (i != 0) {
            EXPECT_EQ(layouts.of(after[i]), 0);
        }
    }

    // The current note's card shows its frame; its face stays as it is.
    layouts.laid.clear();
    sidebar->updateCurrentNoteId(after[2]->property("noteUuid").toString());
    waitFor([&] { return after[2]->isSelected(); });
    settle(60ms);
    EXPECT_TRUE(after[2]->isSelected());
    EXPECT_EQ(layouts.of(after[2]), 0);
    // Opening a card still opens its note.
    QString opened;
    QObject::connect(sidebar, &NoteSidebarController::noteOpened, [&](const QString &u) { opened = u; });
    win.click(after[1]);
    waitFor([&] { return !opened.isEmpty(); });
    EXPECT_EQ(opened, sidebar->noteList()[1].uuid);

    // The same search again marks its keyword on every card.
    sidebar->searchController()->setText(QStringLiteral("会议"));
    waitFor([&] { return !sidebar->isSearching() && sidebar->isSearchMode() && !view->cards().isEmpty(); });
    settle(100ms);
    for (NoteCard *card : view->cards()) {
        auto *highlight = qobject_cast<SearchTextHighlightWidget *>(card->highlightWidget());
        ASSERT_TRUE(highlight) << card->titleText().toStdString();
        EXPECT_TRUE(highlight->isVisible());
        EXPECT_EQ(highlight->settings().keyword, QStringLiteral("会议"));
        EXPECT_FALSE(card->previewWidget() && card->previewWidget()->isVisible());
    }
}

// A longer keyword keeps the cards of the notes it still finds and marks it in their snippets:
// their titles, dates and tags are not laid out again. A card whose stored note has no pictures
// or videos is built once.
TEST_F(NoteSidebarViewTest, AnotherKeywordRemarksOnlyTheSnippetsOfTheCardsItKeeps) {
    const Moment base = Moment::local(2024, 3, 1, 8);
    for (int i = 0; i < 12; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("周会 %1").arg(i, 2, 10, QLatin1Char('0'));
        n.createTime = base.addSeconds(60 * i);
        n.tags = QStringLiteral("周报");
        n.noteType = QStringLiteral("richtext");
        n.textContent = QStringLiteral("本周例会讨论了项目进度，会议确认了交付时间。%1").arg(i).repeated(2);
        n.previewContent = n.textContent;
        // Stored content without pictures or videos, which list rows do not carry.
        n.noteContent = QStringLiteral(R"([{"type":"paragraph","text":"本周例会"}])");
        test::run(notes->createNote(n));
    }
    settle();
    open(QSize(320, 4000));
    sidebar->searchController()->setText(QStringLiteral("会议"));
    waitFor([&] { return !sidebar->isSearching() && sidebar->isSearchMode() && view->cards().size() == 12; });
    settle(200ms);
    const QList<NoteCard *> first = view->cards();
    for (NoteCard *card : first)
        EXPECT_EQ(card->buildCount(), 1) << card->titleText().toStdString();

    NoteSidebarCardLayouts layouts;
    sidebar->searchController()->setText(QStringLiteral("会议确认"));
    waitFor([&] {
        return !sidebar->isSearching() && sidebar->sidebarService().searchKeyword == QStringLiteral("会议确认") &&
               view->cards().size() == 12;
    });
    settle(100ms);
    const QList<NoteCard *> second = view->cards();
    ASSERT_EQ(second.size(), first.size());
    for (int i = 0; i < second.size(); ++i) {
        SCOPED_TRACE(second[i]->titleText().toStdString());
        EXPECT_EQ(second[i], first[i]);
        EXPECT_EQ(second[i]->titleText(), QStringLiteral("周会 %1").arg(11 - i, 2, 10, QLatin1Char('0')));
        auto *highlight = qobject_cast<SearchTextHighlightWidget *>(second[i]->highlightWidget());
        ASSERT_TRUE(highlight);
        EXPECT_EQ(highlight->settings().keyword, QStringLiteral("会议确认"));
        EXPECT_EQ(highlight->settings().text, sidebar->noteList()[i].textContent.value_or(QString()));
        // The snippet's spans: the keyword on its own, once in each repetition.
        int marked = 0;
        for (const TextSpan &span : highlight->spans())
            if (span.text == QStringLiteral("会议确认"))
                ++marked;
        EXPECT_EQ(marked, 2);
        EXPECT_EQ(layouts.of(second[i], QStringLiteral("NoteCardTitle")), 0);
        EXPECT_EQ(layouts.of(second[i], QStringLiteral("NoteCardDate")), 0);
        EXPECT_EQ(layouts.of(second[i], QStringLiteral("NoteCardType")), 0);
    }
}

// The keys of a search read the note list, not the tag list, which no keyword changes: it is read
// again after a change is announced (here a tag written straight into the store, then announced
// as sync announces what it merged).
TEST_F(NoteSidebarViewTest, SearchKeysReadTheTagListOnlyAfterAnAnnouncedChange) {
    const ZorvNote first = createNote(QStringLiteral("会议 1"), Moment::local(2024, 3, 1, 8), QStringLiteral("甲"));
    createNote(QStringLiteral("会议 2"), Moment::local(2024, 3, 1, 9));
    open();
    auto searchFor = [&](const QString &keyword) {
        sidebar->searchController()->setText(keyword);
        waitFor([&] {
            return !sidebar->isSearching() && sidebar->sidebarService().searchKeyword.value_or(QString()) == keyword;
        });
    };
    searchFor(QStringLiteral("会"));
    EXPECT_EQ(sidebar->tagList(), QStringList{QStringLiteral("甲")});

    const std::shared_ptr<SqliteDatabase> db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
    test::run(db->execute(QStringLiteral("INSERT INTO zorv_tag (uuid, name, deleted, createTime) VALUES ('tag-b', '乙', 0, 1)")));
    test::run(db->execute(QStringLiteral("INSERT INTO zorv_tag_relation (uuid, tagUuid, targetType, targetId, deleted, "
                                         "createTime) VALUES ('rel-b', 'tag-b', 'note', ?, 0, 1)"),
                          sqlArgs(first.uuid)));
    for (const QString &keyword : {QStringLiteral("会议"), QStringLiteral("会"), QString()}) {
        searchFor(keyword);
        EXPECT_EQ(sidebar->tagList(), QStringList{QStringLiteral("甲")}) << keyword.toStdString();
    }

    const DataChangeEvent merged(spaceId, DataChangeSource::remoteMessage, ZorvkeepDataType::tag, DataChangeType::update,
                                 {}, {QStringLiteral("tag-b")});
    test::run(DataChangeNotifier::getInstance(spaceId).notify(merged));
    searchFor(QStringLiteral("会议"));
    EXPECT_EQ(sidebar->tagList(), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
}

// The sidebar and its cards paint on this thread: the list's ground and the cards' rounded frames
// are taller than a fill Qt's raster engine keeps on the painting thread, which it hands to the
// global thread pool and waits for (on a busy machine each key's frame waited for it). Every
// thread of the pool is held meanwhile here.
TEST_F(NoteSidebarViewTest, TheListAndItsCardsPaintWithoutWaitingForTheThreadPool) {
    const Moment base = Moment::local(2024, 3, 1, 8);
    for (int i = 0; i < 8; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("会议 %1").arg(i);
        n.createTime = base.addSeconds(60 * i);
        n.textContent = QStringLiteral("第 %1 次会议的记录，讨论了路线和时间。").arg(i).repeated(4);
        n.previewContent = n.textContent;
        test::run(notes->createNote(n));
    }
    settle();
    open(QSize(320, 900));
    waitFor([&] { return view->cards().size() == 8; });
    sidebar->searchController()->setText(QStringLiteral("会议"));
    waitFor([&] { return !sidebar->isSearching() && sidebar->isSearchMode() && !view->cards().isEmpty(); });
    settle(100ms);
    const QImage free = view->grab().toImage();
    QImage held;
    {
        test::HeldThreadPool pool;
        held = view->grab().toImage();
        EXPECT_FALSE(pool.waited());
    }
    EXPECT_EQ(held, free);
}

// A key changes the list once: every frame painted shows the cards of the list it has shown, one
// below the other, each as high as its texts are for the list's width. A repaint was already
// asked for when the hits came (the field's text, the running search: here one asked at each
// change of the list) and painted the kept cards at their old places and heights, their new texts
// cut, and no new card, which came a frame later.
TEST_F(NoteSidebarViewTest, AKeyChangesTheListOnceEachFrameShowingEveryCardPlaced) {
    const Moment base = Moment::local(2024, 3, 1, 8);
    const QString talk = QStringLiteral("本周的项目会议讨论了进度与资源安排，会后整理纪要并发给各位同事。");
    for (int i = 0; i < 14; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("纪要 %1").arg(i, 2, 10, QLatin1Char('0'));
        n.createTime = base.addSeconds(60 * i);
        n.textContent = (i % 3 ? talk.repeated(1 + i % 4) : QStringLiteral("周报 🙂 ")) + QStringLiteral(" 编号%1").arg(i);
        test::run(notes->createNote(n));
    }
    settle();
    open();
    const auto listener = sidebar->addListener([&] { win.window.update(); });
    QList<NoteCard *> checked;
    QList<QRect> checkedAt;
    QStringList faults;
    int frames = 0;
    test::RepaintWatch watch([&] {
        const QList<NoteCard *> cards = view->cards();
        const int width = view->list()->viewport()->width();
        QList<QRect> at;
        for (NoteCard *card : cards)
            at << card->geometry();
        if (cards == checked && at == checkedAt)
            return;
        checked = cards;
        checkedAt = at;
        ++frames;
        int below = 0;
        for (int i = 0; i < cards.size(); ++i) {
            const int high = cards[i]->hasHeightForWidth() ? cards[i]->heightForWidth(at[i].width()) : cards[i]->sizeHint().height();
            if (!cards[i]->isVisible() || at[i].top() < below || at[i].height() != high || at[i].right() >= width)
                faults << QStringLiteral("%1: card %2 %3 at %4,%5 %6x%7 (its height %8)")
                              .arg(sidebar->sidebarService().searchKeyword.value_or(QStringLiteral("(none)")))
                              .arg(i)
                              .arg(cards[i]->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"))
                              .arg(at[i].x())
                              .arg(at[i].y())
                              .arg(at[i].width())
                              .arg(at[i].height())
                              .arg(high);
            below = at[i].bottom() + 1;
        }
    });
    win.window.installEventFilter(&watch);
    for (const QString &keyword : {QStringLiteral("会"), QStringLiteral("会议"), QStringLiteral("周报"), QStringLiteral("纪要"),
                                   QStringLiteral("🙂"), QString()}) {
        SCOPED_TRACE(keyword.toStdString());
        sidebar->searchController()->setText(keyword);
        waitFor([&] {
            return !sidebar->isSearching() && sidebar->sidebarService().searchKeyword.value_or(QString()) == keyword &&
                   !view->cards().isEmpty();
        });
        settle(100ms);
        ASSERT_FALSE(view->cards().isEmpty());
    }
    win.window.removeEventFilter(&watch);
    sidebar->removeListener(listener);
    EXPECT_GE(frames, 6);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

namespace {

// Counts the paints of the widgets it watches.
class NoteSidebarToolPaints : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Each change of the list sets the header's tools again: keys that leave their faces as they
// were paint none of them and leave them drawn alike, and a filter that changes a face still
// shows on it.
TEST_F(NoteSidebarViewTest, KeysThatLeaveTheHeaderToolsAsTheyWereRepaintNoneOfThem) {
    createMixedNotes();
    open();
    DesktopButton *const tools[] = {view->dayButton(), view->tagButton(), view->sortButton()};
    QList<QImage> before;
    NoteSidebarToolPaints paints;
    for (DesktopButton *tool : tools) {
        before << tool->grab().toImage();
        tool->installEventFilter(&paints);
    }
    for (const QString &keyword : {QStringLiteral("笔记"), QStringLiteral("笔记 1"), QStringLiteral("没有这样的笔记"), QString()}) {
        SCOPED_TRACE(keyword.toStdString());
        sidebar->searchController()->setText(keyword);
        waitFor([&] {
            return !sidebar->isSearching() && sidebar->sidebarService().searchKeyword.value_or(QString()) == keyword;
        });
        settle(100ms);
    }
    EXPECT_EQ(paints.paints, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tools[i]->grab().toImage(), before[i]) << i;

    test::run(sidebar->setTagFilters({QStringLiteral("t1")}));
    waitFor([&] { return view->tagButton()->text() == QStringLiteral("1"); });
    EXPECT_TRUE(view->tagButton()->property("toolSelected").toBool());
    EXPECT_GT(paints.paints, 0);
    EXPECT_NE(view->tagButton()->grab().toImage(), before[1]);
    test::run(sidebar->clearFilters());
    waitFor([&] { return view->tagButton()->text() == QStringLiteral("标签"); });
    EXPECT_FALSE(view->tagButton()->property("toolSelected").toBool());
    EXPECT_EQ(view->tagButton()->grab().toImage(), before[1]);
}

// Tab on the window's buttons (close, minimise, maximise) and on the note list's blue "+" is
// drawn: each looks different while it has the keyboard. The buttons drew nothing, and the "+"
// drew its ring in its own fill's blue.
TEST_F(NoteSidebarViewTest, TheWindowButtonsAndTheBluePlusShowThatTheyHaveTheKeyboard) {
    open();
    auto *buttons = new WindowButtons(&win.window);
    buttons->setGeometry(0, 660, 120, 30);
    buttons->show();
    settle();
    const std::vector<std::pair<const char *, QWidget *>> rows{
        {"close", buttons->closeButton()},
        {"minimise", buttons->minimizeButton()},
        {"maximise", buttons->maximizeButton()},
        {"the note list's +", view->findChild<DesktopButton *>(QStringLiteral("desktop-note-sidebar-create-button"))},
    };
    for (const auto &[name, control] : rows) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << "Tab does not reach it";
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return control->hasFocus(); }));
        const QImage held = control->grab().toImage();
        control->clearFocus();
        settle(10ms);
        const QImage left = control->grab().toImage();
        // Plainly: more than an antialiased edge's worth of pixels changes.
        int changed = 0;
        for (int y = 0; y < std::min(held.height(), left.height()); ++y)
            for (int x = 0; x < std::min(held.width(), left.width()); ++x) {
                const QColor a = held.pixelColor(x, y), b = left.pixelColor(x, y);
                changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 90;
            }
        EXPECT_GE(changed, 12) << "nothing shows that it has the keyboard";
    }
}

// The phone history of a note over a real space: the empty list, records newest first with their
// times ("2025-3-7 9:5", "未知时间"), a restore through the dialog closing the list with true, a
// result for another note refused ("恢复结果无效"), every restore button off while one runs, a
// missing record, and the preview's kinds (an empty or unreadable rich text, no type, a board
// falling back to its text, tags) with its own restore closing both pages.
#include "../note_actions/note_actions_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "core/route/routes.h"
#include "features/note/mobile/history/note_history_controller.h"
#include "features/note/mobile/history/note_history_pages.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace zorv;
using namespace zorv::test;
using namespace zorv::test::noteeditor;
using namespace std::chrono_literals;

namespace {

// Pushes the list and keeps its answer; the arguments live in the coroutine's frame.
QCoro::Task<> pushHistoryList(Router *router, QString noteId, std::optional<NoteHistoryController::Source> source,
                       std::shared_ptr<std::optional<bool>> holder) {
    // The builder runs when the router wants the page. With a source the controller works on that
    // scripted one, otherwise it uses its own default.
    std::function<QWidget *(QWidget *)> build = [noteId, source](QWidget *) -> QWidget * {
        auto *c = source ? new NoteHistoryController(noteId, *source) : new NoteHistoryController(noteId);
        auto *page = new NoteHistoryListPage(c);
        // The controller exists before its page and has no owner until this line, after which it
        // is destroyed with the page.
        c->setParent(page);
        return page;
    };
    // Resumes only when the list page is popped. A page closed without a result gives an invalid
    // QVariant, which toBool() turns into false, so an empty holder means "still open" and false
    // means "closed without a restore".
    const QVariant v = co_await router->pushPage(build);
    *holder = v.toBool();
}

// Fixture for the history list and its preview. openList() builds a new window and router and
// pushes the list over a root page; the tests then drive the controllers or press dialog buttons,
// and read the outcome from resultHolder, the toasts and the stored row.
class MobileNoteHistoryTest : public noteactions::NoteActionsTest {
protected:
    void SetUp() override {
        NoteActionsTest::SetUp();
        GlobalRouteHistoryService::instance().reset();
    }
    void TearDown() override {
        router.reset();
        window.reset();
        // Runs pending deleteLater() calls now, while the route history and the base fixture still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GlobalRouteHistoryService::instance().reset();
        NoteActionsTest::TearDown();
    }
    void openWindow() {
        window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
        new ui::ToastOverlay(&window->window);
        router = std::make_unique<Router>(QStringLiteral("/mobile/root"));
        router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        window->settle();
        // Kept so that a test can tell when every page above the root has been closed.
        root = router->view()->currentPage();
    }
    // The list over a controller of the space's records (with `source` when given), as the menu pushes it.
    NoteHistoryListPage *openList(const QString &noteId, std::optional<NoteHistoryController::Source> source = std::nullopt) {
        openWindow();
        result.reset();
        // Each call gets a new holder, shared with its own coroutine. An earlier list that closes
        // late writes to the old holder and cannot be mistaken for this one's answer.
        auto holder = std::make_shared<std::optional<bool>>();
        resultHolder = holder;
        // A QCoro task starts at once and runs to its first suspension, so the page has already
        // been pushed when settle() is called. The task itself stays suspended until the list
        // closes.
        pending.push_back(pushHistoryList(router.get(), noteId, source, holder));
        window->settle();
        list = qobject_cast<NoteHistoryListPage *>(router->view()->currentPage());
        // list is a QPointer, so the wait also ends if the page is destroyed while loading.
        if (list)
            waitUntil([&] { return !list || !list->historyController()->isLoading(); });
        pump(30ms);
        window->settle();
        return list;
    }
    QStringList toastTexts() const {
        QStringList out;
        for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << l->text();
        return out;
    }
    static DesktopButton *shownButton(const QString &label) {
        // Every widget of the application is searched, not just the window's children, so a dialog
        // is found wherever it is parented. The match is on the exact label, and the first visible
        // button wins.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *b = qobject_cast<DesktopButton *>(w); b && b->isVisible() && b->settings().label == label)
                return b;
        return nullptr;
    }
    bool press(const QString &label) {
        DesktopButton *b = nullptr;
        // The button is looked up again on each round, since the dialog may take a moment to
        // appear. After five seconds without one, press() returns false.
        waitUntil([&] { return (b = shownButton(label)) != nullptr; }, 5s);
        if (!b || !b->isEnabled() || !b->settings().onPressed)
            return false;
        // The handler is called directly, without a mouse event, so nothing but the check above
        // keeps a disabled button from being pressed. The short pump lets the work it starts get
        // going.
        b->settings().onPressed();
        pump(30ms);
        return true;
    }
    ZorvNoteRecord record(const QString &uuid, const QString &noteId, std::optional<QString> title, std::optional<Moment> updated,
                          std::optional<Moment> created = std::nullopt) {
        // Fields that are not passed keep their defaults. Tests add a type, content, text or tags
        // afterwards where they matter.
        ZorvNoteRecord r;
        r.uuid = uuid;
        r.noteId = noteId;
        r.title = title;
        r.updateTime = updated;
        r.createTime = created;
        return r;
    }
    // Two saves of one note: its records, newest first.
    ZorvNote noteWithHistory() {
        // Title and body both change between the two saves, so either is enough to tell the
        // versions apart. The returned note holds the second version in memory; after a restore,
        // read the stored row with rowOf() instead.
        ZorvNote note = storedNote(QStringLiteral("第一版"), paragraphsJson({QStringLiteral("一")}));
        note.title = QStringLiteral("第二版");
        note.noteContent = paragraphsJson({QStringLiteral("二")});
        run(notes().updateNote(note));
        pump(20ms);
        return note;
    }

    std::unique_ptr<kit_test::KitWindow> window;
    std::unique_ptr<Router> router;
    QPointer<QWidget> root;
    QPointer<NoteHistoryListPage> list;
    std::optional<bool> result;
    // Empty while the list is open, then true after a restore or false after a plain close.
    std::shared_ptr<std::optional<bool>> resultHolder;
    // Static, so that a list still open at the end of a test does not have its task destroyed
    // together with the fixture.
    static inline std::vector<QCoro::Task<>> pending;
};

TEST_F(MobileNoteHistoryTest, RecordsShowNewestFirstWithTheirTimesAndANoteWithoutAnyShowsTheEmptyState) {
    const ZorvNote lonely = storedNote(QStringLiteral("无历史"), paragraphsJson({QStringLiteral("一")}));
    // Starts from the real service source and replaces the query alone, so the remaining functions
    // stay the real ones.
    NoteHistoryController::Source none = DesktopNoteHistoryController::serviceSource(spaceId);
    none.queryRecords = [](QString) -> QCoro::Task<QList<ZorvNoteRecord>> { co_return QList<ZorvNoteRecord>{}; };
    ASSERT_NE(openList(lonely.uuid, none), nullptr);
    EXPECT_EQ(list->shownState(), QStringLiteral("empty"));

    NoteHistoryController::Source scripted = DesktopNoteHistoryController::serviceSource(spaceId);
    // The three rows walk through the fallbacks. r1 shows its update time without zero padding, so
    // 9:05 reads "9:5". r2 has no update time and falls back to its creation time, and r3 has
    // neither. An empty title and a missing one both become "未命名笔记".
    const QList<ZorvNoteRecord> rows{record(QStringLiteral("r1"), lonely.uuid, QStringLiteral("三月"), Moment::local(2025, 3, 7, 9, 5)),
                                     record(QStringLiteral("r2"), lonely.uuid, QString(), std::nullopt, Moment::local(2024, 12, 1, 18, 30)),
                                     record(QStringLiteral("r3"), lonely.uuid, std::nullopt, std::nullopt)};
    // A coroutine lambda reads its captures through the lambda object, which must therefore
    // outlive the coroutine. This one returns without ever suspending.
    scripted.queryRecords = [rows](QString) -> QCoro::Task<QList<ZorvNoteRecord>> { co_return rows; };
    ASSERT_NE(openList(lonely.uuid, scripted), nullptr);
    EXPECT_EQ(list->shownState(), QStringLiteral("list"));
    EXPECT_EQ(list->rowTitles(), (QStringList{QStringLiteral("三月"), QStringLiteral("未命名笔记"), QStringLiteral("未命名笔记")}));
    EXPECT_EQ(list->rowTimes(), (QStringList{QStringLiteral("2025-3-7 9:5"), QStringLiteral("2024-12-1 18:30"), QStringLiteral("未知时间")}));

    // The real store: two saves, the newer first.
    const ZorvNote saved = noteWithHistory();
    ASSERT_NE(openList(saved.uuid), nullptr);
    ASSERT_EQ(list->shownState(), QStringLiteral("list"));
    // At least two is required, not exactly two, so the test does not fix how many records the
    // store keeps for a pair of saves.
    ASSERT_GE(list->rowTitles().size(), 2);
    EXPECT_EQ(list->rowTitles().first(), QStringLiteral("第二版"));
}

TEST_F(MobileNoteHistoryTest, ARestoreThroughTheDialogClosesTheListWithTrueAndTellsOpenEditors) {
    const ZorvNote note = noteWithHistory();
    ASSERT_NE(openList(note.uuid), nullptr);
    const QList<ZorvNoteRecord> records = list->historyController()->records;
    ASSERT_GE(records.size(), 2);
    // With the newest first, the last record is the oldest version, so restoring it visibly
    // changes the title.
    const ZorvNoteRecord older = records.last();
    // The saves that built the history may have raised events of their own; only those after this
    // point count.
    editEvents.clear();
    // The dialog's coroutine ends only once the dialog is answered. Waiting for it here would
    // block before the button could be pressed.
    fireAndForget(list->showRestoreDialog(older));
    ASSERT_TRUE(press(QStringLiteral("恢复")));
    ASSERT_TRUE(waitUntil([&] { return resultHolder->has_value(); }));
    EXPECT_EQ(*resultHolder, std::optional<bool>(true));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("恢复成功")));
    EXPECT_EQ(rowOf(note.uuid)->title, older.title);
    bool told = false;
    // A restore may raise several events, so the loop looks for one that has both this note's id
    // and a "restored" entry in its extra data.
    for (const auto &e : editEvents)
        told |= e.id == note.uuid && e.extra && e.extra->contains("restored");
    EXPECT_TRUE(told) << "an open detail screen hears of the restore";
}

TEST_F(MobileNoteHistoryTest, AResultForAnotherNoteIsRefusedAndEveryRestoreButtonIsOffWhileOneRuns) {
    const ZorvNote note = noteWithHistory();
    NoteHistoryController::Source source = DesktopNoteHistoryController::serviceSource(spaceId);
    // A gate shared with the scripted restore: the restore stays in progress until the test sets
    // it to true.
    auto release = std::make_shared<bool>(false);
    source.restore = [release](QString, QString) -> QCoro::Task<std::optional<ZorvNote>> {
        // Polls with a 5 ms timer and suspends between rounds, so the event loop keeps running and
        // the page can repaint its buttons meanwhile.
        while (!*release) {
            QTimer t;
            t.setSingleShot(true);
            t.start(5);
            co_await t;
        }
        ZorvNote other;
        // The answer is a valid note with the wrong uuid, which is what the controller has to
        // notice.
        other.uuid = QStringLiteral("another-note");
        co_return other;
    };
    ASSERT_NE(openList(note.uuid, source), nullptr);
    const ZorvNoteRecord first = list->historyController()->records.first();
    fireAndForget(list->showRestoreDialog(first));
    ASSERT_TRUE(press(QStringLiteral("恢复")));
    ASSERT_TRUE(waitUntil([&] { return list->historyController()->isRestoring; }));
    window->settle();
    // The dialog's own button changes its label while the restore runs, so from here until the
    // release it cannot be found as "恢复".
    EXPECT_NE(shownButton(QStringLiteral("恢复中…")), nullptr);
    for (TaskPageButton *b : list->restoreButtons())
        EXPECT_FALSE(b->isEnabled());
    // A second restore meanwhile does nothing.
    EXPECT_FALSE(run(list->historyController()->restoreRecord(first.uuid)));

    *release = true;
    ASSERT_TRUE(waitUntil([&] { return !list->historyController()->isRestoring; }));
    window->settle();
    EXPECT_EQ(list->historyController()->restoreError, std::optional<QString>(QStringLiteral("恢复结果无效")));
    EXPECT_TRUE(waitUntil([&] { return toastTexts().contains(QStringLiteral("恢复结果无效")); }));
    // The holder is still empty, so the failed restore has not closed the list with any result.
    EXPECT_FALSE(resultHolder->has_value()) << "the list stays open";
    DesktopButton *again = shownButton(QStringLiteral("恢复"));
    ASSERT_NE(again, nullptr) << "the dialog stays open";
    EXPECT_TRUE(again->isEnabled());
    for (TaskPageButton *b : list->restoreButtons())
        EXPECT_TRUE(b->isEnabled());
    // The dialog is dismissed first, so that the controller calls below run with no restore dialog
    // open.
    ASSERT_TRUE(press(QStringLiteral("取消")));

    // Records that cannot be restored are refused before the store is asked.
    ZorvNoteRecord deleted = first;
    // The gate is open now, so a call that reached the scripted restore would come back with
    // "恢复结果无效". The different message shows that the deleted record was turned away earlier.
    deleted.deleted = true;
    EXPECT_FALSE(run(list->historyController()->restoreHistoryRecord(deleted)));
    EXPECT_EQ(list->historyController()->restoreError, std::optional<QString>(QStringLiteral("该历史版本不可恢复")));
    // An id made only of spaces counts as missing.
    EXPECT_FALSE(run(list->historyController()->restoreRecord(QStringLiteral("  "))));
    EXPECT_EQ(list->historyController()->restoreError, std::optional<QString>(QStringLiteral("缺少可恢复的历史版本")));
}

TEST_F(MobileNoteHistoryTest, AMissingRecordStaysOnTheListAndThePreviewShowsEachKind) {
    const ZorvNote note = noteWithHistory();
    ASSERT_NE(openList(note.uuid), nullptr);
    ZorvNoteRecord gone = list->historyController()->records.first();
    gone.uuid = QStringLiteral("no-such-record");
    // Awaited directly, unlike a successful preview, because a refused one returns without a page
    // to wait for.
    run(list->openPreview(gone));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("历史版本内容不存在或已删除")));
    EXPECT_EQ(router->view()->currentPage(), list.data());

    // type, content and text fill the record; kind and shown are what the preview must make of
    // them.
    struct Case {
        std::optional<QString> type;
        std::optional<QString> content;
        std::optional<QString> text;
        QString kind;
        QString shown;
    } cases[] = {
        {QStringLiteral("richtext"), paragraphsJson({QStringLiteral("  ")}), std::nullopt, QStringLiteral("richText"),
         QStringLiteral("此版本没有正文")},
        {QStringLiteral("richtext"), QStringLiteral("{oops"), std::nullopt, QStringLiteral("richText"),
         QStringLiteral("此版本的正文格式无法解析，原始版本仍可恢复。")},
        {std::nullopt, paragraphsJson({QString()}), std::nullopt, QStringLiteral("richText"), QStringLiteral("此版本没有正文")},
        {QStringLiteral("DrawBoard"), QStringLiteral("{}"), QStringLiteral("画板里的字"), QStringLiteral("text"), QStringLiteral("画板里的字")},
        {QStringLiteral("draw"), std::nullopt, std::nullopt, QStringLiteral("text"), QStringLiteral("(无内容)")},
        {QStringLiteral("whatever"), std::nullopt, QStringLiteral("纯文本"), QStringLiteral("text"), QStringLiteral("纯文本")},
        {QStringLiteral("Mind"),
         QStringLiteral(R"({"docId":"d","primaryRootId":"r","nodes":[{"uuid":"r","content":"中心"},)"
                        R"({"uuid":"a","content":"分支","parentId":"r"}]})"),
         QStringLiteral("中心 分支"), QStringLiteral("mindMap"), QString()},
    };
    // A missing type with paragraph content is taken as rich text, and a board shows its plain
    // text, or "(无内容)" when it has none. The mind map expects an empty contentText() although its
    // record carries text, because the map itself is the content.
    for (const Case &c : cases) {
        ZorvNoteRecord r = record(QStringLiteral("p"), note.uuid, QStringLiteral("预览"), Moment::local(2025, 3, 7, 9, 5));
        r.noteType = c.type;
        r.noteContent = c.content;
        r.textContent = c.text;
        // The list is split at commas, trimmed and cleared of empty pieces, so this string leaves
        // just the two tags.
        r.tags = QStringLiteral(" 工作 ,, 读书 ,");
        // The page is built without a router. Its restore callback only answers false, since no
        // restore is pressed here.
        auto *controller = new NoteHistoryPreviewController(r, []() -> QCoro::Task<bool> { co_return false; });
        auto *page = new NoteHistoryPreviewPage(controller);
        controller->setParent(page);
        page->resize(390, 700);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->shownState() == u"content"; }));
        pump(50ms);
        EXPECT_EQ(page->contentKind(), c.kind) << c.type.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(page->contentText(), c.shown) << c.type.value_or(QStringLiteral("none")).toStdString();
        EXPECT_EQ(page->shownTags(), (QStringList{QStringLiteral("工作"), QStringLiteral("读书")}));
        if (c.kind == u"mindMap") {
            EXPECT_NE(controller->mindMapController, nullptr);
            QWidget *map = page->findChild<QWidget *>(QStringLiteral("NoteHistoryPreviewContent"));
            ASSERT_NE(map, nullptr);
            // The map's height is kept between 300 and 500 inside the scrolling page.
            EXPECT_GE(map->height(), 300);
            EXPECT_LE(map->height(), 500);
        }
        // The controller is a child of the page and goes with it. The pump then lets leftover
        // events run before the next case starts.
        delete page;
        pump(10ms);
    }
}

TEST_F(MobileNoteHistoryTest, AMindMapThatCannotBeReadShowsWhyAndAClosedPageKeepsNoMap) {
    // Four ways to fail: no content at all, an object without nodes, JSON that is not an object,
    // and text that is not JSON.
    for (const QString &content : {QString(), QStringLiteral("{}"), QStringLiteral("[1,2]"), QStringLiteral("{oops")}) {
        SCOPED_TRACE(content.toStdString());
        ZorvNoteRecord r = record(QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("导图"), Moment::local(2025, 3, 7, 9, 5));
        r.noteType = QStringLiteral("mindmap");
        r.noteContent = content;
        // The record does carry plain text, yet the page has to end in "error": a mind map does
        // not fall back to its text as a board does.
        r.textContent = QStringLiteral("文字");
        auto *controller = new NoteHistoryPreviewController(r, []() -> QCoro::Task<bool> { co_return false; });
        // Held by unique_ptr because a failing ASSERT returns from the test in the middle of the
        // loop, and the page must still be freed.
        auto page = std::make_unique<NoteHistoryPreviewPage>(controller);
        controller->setParent(page.get());
        page->resize(390, 700);
        page->show();
        ASSERT_TRUE(waitUntil([&] { return page->shownState() == u"error"; }));
        EXPECT_TRUE(controller->contentError.value_or(QString()).startsWith(QStringLiteral("思维导图内容加载失败: ")));
        EXPECT_EQ(controller->mindMapController, nullptr);
        EXPECT_TRUE(page->restoreAction()->isEnabled()) << "the restore stays available";
    }
    // Closed while the map is being built: the build stops and leaves nothing behind.
    ZorvNoteRecord r = record(QStringLiteral("m"), QStringLiteral("n"), QStringLiteral("导图"), Moment::local(2025, 3, 7, 9, 5));
    r.noteType = QStringLiteral("Mind");
    // This map can be read, so the build really starts and there is something to interrupt.
    r.noteContent = QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"中心"}]})");
    auto *controller = new NoteHistoryPreviewController(r, []() -> QCoro::Task<bool> { co_return false; });
    auto *page = new NoteHistoryPreviewPage(controller);
    controller->setParent(page);
    page->show();
    QPointer<NoteHistoryPreviewController> watched(controller);
    // One millisecond is meant to let the build begin without finishing. The longer pump after the
    // delete gives any remaining step the chance to run, so one that touched the destroyed page
    // would show up here.
    pump(std::chrono::milliseconds(1));
    delete page;
    pump(std::chrono::milliseconds(50));
    // The QPointer clears itself when its object is destroyed, so this proves that the controller
    // went with its page and was not kept alive by the build.
    EXPECT_TRUE(watched.isNull());
}

TEST_F(MobileNoteHistoryTest, ARestoreFromThePreviewClosesItAndTheListWithTrue) {
    const ZorvNote note = noteWithHistory();
    ASSERT_NE(openList(note.uuid), nullptr);
    const ZorvNoteRecord older = list->historyController()->records.last();
    // openPreview() does not finish until the preview page is answered, so it is started without
    // waiting.
    fireAndForget(list->openPreview(older));
    NoteHistoryPreviewPage *preview = nullptr;
    // The cast stays null until the preview is on top, so the wait ends with the pointer already
    // set.
    ASSERT_TRUE(waitUntil([&] { return (preview = qobject_cast<NoteHistoryPreviewPage *>(router->view()->currentPage())); }));
    window->settle();
    EXPECT_EQ(preview->shownState(), QStringLiteral("content"));
    EXPECT_EQ(preview->contentKind(), QStringLiteral("richText"));
    fireAndForget(preview->showRestoreDialog());
    ASSERT_TRUE(press(QStringLiteral("恢复")));
    // One confirmation closes two pages: the preview goes first, then the list, whose result
    // reaches the holder. The checks below confirm that the root is current again and that the
    // older title is back in the store.
    ASSERT_TRUE(waitUntil([&] { return resultHolder->has_value(); }));
    EXPECT_EQ(*resultHolder, std::optional<bool>(true));
    EXPECT_EQ(router->view()->currentPage(), root.data());
    EXPECT_EQ(rowOf(note.uuid)->title, older.title);
}

} // namespace

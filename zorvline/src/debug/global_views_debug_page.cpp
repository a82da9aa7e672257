/*
 * Shows the global search, the link set views, the quick create dialogs and the tag page over an
 * example space, for captures. A route builds a GlobalViewsDebugView, which holds the capture,
 * awaits the shared fixture, and after a short delay lets fill build the scene of its kind. The
 * scene passes a readiness test to releaseWhen, which drops the hold once the data is on screen or
 * the wait gives up. The fixture is made once per process under a mutex, and an empty spaceId
 * tells the pages that it could not be made. The search scene draws its tasks from a generated
 * list and not from that space.
 */
#include "debug/global_views_debug_page.h"
#include "kit/theme/debug_brightness.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "features/links_tags/service/link_service.h"
#include "features/note/service/note_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_service.h"
#include "features/search/ui/global_search_controller.h"
#include "features/search/desktop/global_search_view.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_controller.h"
#include "features/links_tags/desktop/tag_manage/tag_manage_page_desktop.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_note_dialog.h"
#include "features/links_tags/desktop/zorv_link/widgets/zorv_link_card.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_controller.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_controller.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_view.h"
#include "features/links_tags/desktop/zorv_link/zorv_link_set_view.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/debug_fixture_space.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// State shared by the debug pages of this process. The fields are filled at different moments, and
// the order carries meaning: a folder says that building has begun, a space id that it has
// finished.
struct GlobalViewsDebugFixture {
    // Keeps a second page from building while the first is suspended in one of the many awaits.
    AsyncMutex making;
    QTemporaryDir *folder = nullptr;
    // Written last, so a value here means that the notes, links and tags are complete.
    QString spaceId;
    // The first of the thirty link sets, the one that gets real links.
    QString linkSetId;
};

// Created at the first call and kept until the process ends, so later pages reuse the space.
GlobalViewsDebugFixture &globalViewsDebugFixture() {
    static GlobalViewsDebugFixture fixture;
    return fixture;
}

// A mind map of one root and three children, used as the preview content of the mind map note. The
// three literals are joined by the compiler into one JSON text.
const char *const kGlobalViewsMindPreview =
    R"({"root":{"data":{"text":"季度规划"},"children":[{"data":{"text":"目标"},"children":[]},)"
    R"({"data":{"text":"关键结果 📈"},"children":[]},{"data":{"text":"风险"},"children":[]}]}})";

// Fills the space in order of dependence: notes, document records and tasks first, then the link
// sets, then the links that need the uuids of them all, and tags at the end.
QCoro::Task<> ensureGlobalViewsFixture() {
    GlobalViewsDebugFixture &fixture = globalViewsDebugFixture();
    auto locking = fixture.making.lock();
    // The guard lives to the end of the coroutine, across each await. A second page resumes here
    // when the first is done and leaves at the check that follows.
    AsyncMutex::Guard guard = co_await locking;
    // The folder is tested too because the space id stays empty after a failure. With a folder
    // set, a failed build isn't tried again, which would put a second set of records beside the
    // first.
    if (!fixture.spaceId.isEmpty() || fixture.folder)
        co_return;
    try {
        const QString spaceId = addTransientDebugSpace(fixture.folder, QStringLiteral("墨枢链示例空间"));
        // The services are fetched for the new space's id, so the records below go there and not
        // into the current space.
        NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(spaceId);
        DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
        ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(spaceId);
        TagServiceImpl &tags = TagServiceImpl::getInstance(spaceId);
        // A fixed moment from which the other times are counted, so the dates in the pictures
        // don't change from day to day.
        const Moment base = Moment::local(2024, 11, 18, 9, 30);

        ZorvNote rich;
        rich.title = QStringLiteral("周会纪要：本地优先同步方案评审");
        rich.previewContent = QStringLiteral("结论：先做行级合并，再评估字段级时间戳。\n待办：补充时钟回拨的边界用例 ⏰\n"
                                             "风险：大空间首次同步耗时较长，需要进度提示。");
        rich.textContent = rich.previewContent;
        rich.noteType = QStringLiteral("richtext");
        rich.tags = QStringLiteral("工作,同步,一个非常非常长的标签名字用来测试截断效果");
        rich.createTime = base;
        // The returned record is kept, not `rich`, because the links below take their uuid and
        // title from it.
        const ZorvNote richNote = *co_await notes.createNote(rich);
        ZorvNote mind;
        mind.title = QStringLiteral("季度规划脑图");
        mind.previewContent = QString::fromUtf8(kGlobalViewsMindPreview);
        mind.noteType = QStringLiteral("mindmap");
        mind.tags = QStringLiteral("规划");
        mind.createTime = base.addDays(-1);
        const ZorvNote mindNote = *co_await notes.createNote(mind);
        ZorvNote board;
        board.title = QStringLiteral("架构白板 🧩");
        board.noteType = QStringLiteral("drawboard");
        board.createTime = base.addDays(-2);
        const ZorvNote boardNote = *co_await notes.createNote(board);
        ZorvNote gone;
        gone.title = QStringLiteral("已删除的笔记");
        // Created and then deleted, so that a link can point at a uuid that once existed and now
        // leads to a deleted note.
        const ZorvNote goneNote = *co_await notes.createNote(gone);
        const QStringList goneUuids{goneNote.uuid};
        co_await notes.deleteNote(goneUuids);

        ZorvDocRepository repo;
        repo.title = QStringLiteral("产品文档");
        co_await docs.createDocRepository(repo);
        ZorvDocGroup group;
        group.title = QStringLiteral("设计");
        // From here on, a record carries the uuids of those before it: the group that of the
        // repository, the node those of both, and the content those of all three. The calls have
        // to stay in this order.
        group.docRepoId = repo.uuid;
        co_await docs.createDocGroup(group);
        ZorvDocNode node;
        node.title = QStringLiteral("同步协议 v2");
        node.docRepoId = repo.uuid;
        node.docGroupId = group.uuid;
        co_await docs.createDocNode(node);
        ZorvDocNodeContent content;
        content.docNodeId = node.uuid;
        content.docRepoId = repo.uuid;
        content.docGroupId = group.uuid;
        content.title = QStringLiteral("同步协议 v2");
        content.docNodeType = QStringLiteral("richtext");
        content.previewContent = QStringLiteral("消息文件按设备分目录保存，锁文件防止两台设备同时写入。");
        content.tags = QStringLiteral("同步");
        // The content is written by an update under the uuid of the node that was created just
        // before.
        co_await docs.updateDocNodeContent(content);

        ZorvTask task;
        task.name = QStringLiteral("发布 2.0 版本");
        task.description = QStringLiteral("打包 Debian 12，灰度 10%，然后全量 🚀");
        task.tags = QStringLiteral("工作");
        task.createTime = base.addDays(-3);
        const ZorvTask storedTask = co_await tasks.createTask(task);
        ZorvTaskNode item;
        // The item hangs on the stored task, so the task has to be created first.
        item.taskId = storedTask.uuid;
        item.name = QStringLiteral("撰写发布说明");
        item.description = QStringLiteral("列出新功能与已知问题");
        const ZorvTaskNode storedItem = co_await tasks.createTaskNode(item);

        for (int i = 0; i < 30; ++i) {
            ZorvLinkSet s;
            // The set at index 0 has its own title and is the one opened by the detail scene; the
            // other 29 are numbered filler that makes the list long.
            s.title = i == 0 ? QStringLiteral("2.0 发布相关资料") : QStringLiteral("主题合集 %1 · 读书与思考").arg(i);
            if (i % 3 == 0)
                s.description = QStringLiteral("收集与主题相关的笔记、文档和任务，便于回顾 📚");
            // Two sets are marked as top, the first one and the one at index 7, which lies further
            // down by time.
            s.top = i == 0 || i == 7;
            // Only the first set receives links, and its 8 has to match the length of `items`
            // below. The other counts are mere numbers for display: index 5 gives (5 % 4) * 3 = 3,
            // index 4 gives 0.
            s.linkCount = i == 0 ? 8 : (i % 4) * 3;
            // Each set is one hour older than the one before, which gives the list a definite
            // order by time.
            s.createTime = base.addSeconds(-3600LL * i);
            const ZorvLinkSet stored = *co_await links.createLinkSet(s);
            if (i == 0)
                fixture.linkSetId = stored.uuid;
        }
        // One link for each case a card has to show: three living notes, a document, a task, an
        // item of a task (also under the type "task"), the deleted note, and a document uuid that
        // was never created.
        const QList<std::tuple<QString, QString, QString>> items = {
            {QStringLiteral("note"), richNote.uuid, *richNote.title},
            {QStringLiteral("note"), mindNote.uuid, *mindNote.title},
            {QStringLiteral("note"), boardNote.uuid, *boardNote.title},
            {QStringLiteral("doc"), node.uuid, *content.title},
            {QStringLiteral("task"), storedTask.uuid, *storedTask.name},
            {QStringLiteral("task"), storedItem.uuid, *storedItem.name},
            {QStringLiteral("note"), goneNote.uuid, *goneNote.title},
            {QStringLiteral("doc"), QStringLiteral("gone-document"), QStringLiteral("已删除的文档")},
        };
        for (const auto &[type, target, title] : items) {
            ZorvLink l;
            l.linkSetId = fixture.linkSetId;
            l.type = type;
            l.targetUuid = target;
            l.title = title;
            co_await links.createLink(l);
        }
        const QStringList names = {QStringLiteral("工作"), QStringLiteral("同步"), QStringLiteral("规划"),
                                   QStringLiteral("读书笔记"), QStringLiteral("English tag"),
                                   QStringLiteral("一个非常非常长的标签名字用来测试截断效果"), QStringLiteral("旅行 ✈️"),
                                   QStringLiteral("健康"), QStringLiteral("家庭"), QStringLiteral("灵感")};
        // The first ten tags take the written names, among them a very long one and one with an
        // emoji; the other fourteen are called by their index, from 10 to 23.
        for (int i = 0; i < 24; ++i) {
            ZorvTag t(i < names.size() ? names.at(i) : QStringLiteral("项目-%1").arg(i));
            // The tag at index 3 gets a colour written out here and not picked from the palette.
            // The others cycle through the first eight entries, so the palette and the icon list
            // need at least eight.
            t.color = i == 3 ? QStringLiteral("rgb(1,2,3)") : TagManageController::palette().at(i % 8);
            t.icon = TagManageController::iconChoices().at(i % 8);
            co_await tags.saveTag(t);
        }
        // Set after the last record is stored. An exception further up skips this line, and fill
        // then finds an empty id and shows no scene.
        fixture.spaceId = spaceId;
    } catch (const std::exception &e) {
        // The error ends here and the coroutine returns normally, so the waiting page goes on to
        // fill and can release its hold.
        LogUtil::print(QStringLiteral("[GlobalViewsDebugPage] fixture failed: ") + QString::fromUtf8(e.what()));
    }
}

// The search engine answering 500 tasks, as a big space would.
class GlobalViewsDebugSearchController : public GlobalSearchController {
public:
    GlobalViewsDebugSearchController() : GlobalSearchController(std::nullopt, search::SearchTypeLabel::task) {}

protected:
    // Ignores its arguments and returns a generated list, whatever is typed in the search. Names,
    // descriptions, tags and states vary by index: 12 has tags (12 % 3 is 0), is completed (12 % 4
    // is 0), has no description (12 % 5 is 2) and dates from two hours before the base, 16:00.
    QCoro::Task<QList<ZorvTask>> queryTasks(QString, QStringList, QString) override {
        QList<ZorvTask> out;
        const Moment base = Moment::local(2024, 11, 18, 18, 0);
        for (int i = 0; i < 500; ++i) {
            ZorvTask t;
            t.name = i == 1 ? QStringLiteral("一个名字非常非常长的任务，用来看标题在卡片里怎样截断显示，还要更长一些才行")
                            : QStringLiteral("任务 %1：整理季度目标与关键结果").arg(i + 1);
            if (i % 5 != 2)
                t.description = QStringLiteral("拆分为每周可交付的小步骤，并在周五复盘进度；遇到阻塞及时同步 📌");
            t.tags = i % 3 == 0 ? QStringLiteral("工作,季度计划") : QString();
            t.isCompleted = i % 4 == 0;
            // The task at index 3 keeps its default creation time, to show a card without one set
            // here; the others go back by ten minutes each.
            if (i != 3)
                t.createTime = base.addSeconds(-600LL * i);
            out << t;
        }
        co_return out;
    }
};

// A page of the debug routes: sets the brightness while shown, holds the capture until filled.
class GlobalViewsDebugView : public QWidget {
public:
    enum class Kind { search, linkSet, linkDetail, quickNote, quickTask, tags };
    GlobalViewsDebugView(Kind kind, const QString &brightness) : _kind(kind) {
        setObjectName(QStringLiteral("GlobalViewsDebugPage"));
        // Any other value, the empty one of the plain route included, leaves the brightness as it
        // is.
        if (brightness == u"dark" || brightness == u"light") {
            _brightness = std::make_unique<DebugBrightness>(brightness);
        }
        _layout = new QHBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _hold = AutoScreenshotRunner::holdCapture();
        QPointer<GlobalViewsDebugView> self(this);
        // The page is passed as a parameter and not captured. The lambda is a temporary that is
        // gone once the coroutine first suspends, whereas parameters are copied into the
        // coroutine's frame.
        fireAndForget([](QPointer<GlobalViewsDebugView> self) -> QCoro::Task<> {
            co_await ensureGlobalViewsFixture();
            if (self)
                screenshotLater(std::chrono::milliseconds(300), self, [self] {
                    // The page may have been closed during the 300 ms, so the pointer is tested
                    // again.
                    if (self)
                        self->fill();
                });
        }(self));
    }
    ~GlobalViewsDebugView() override {
        // The dialogs this page opened go with it.
        if (QWidget *w = window()) {
            // The dialogs lie on the window and not below this page, so Qt's deletion of children
            // would leave them open. They are found by type in the whole window. This works in the
            // destructor because the QWidget part still exists while its body runs.
            for (GlobalSearchView *v : w->findChildren<GlobalSearchView *>())
                closeDesktopDialog(v);
            for (ZorvLinkSetView *v : w->findChildren<ZorvLinkSetView *>())
                closeDesktopDialog(v);
            for (QuickCreateNoteView *v : w->findChildren<QuickCreateNoteView *>())
                closeDesktopDialog(v);
            for (ZorvTaskCreateView *v : w->findChildren<ZorvTaskCreateView *>())
                closeDesktopDialog(v);
        }
        _brightness.reset();
    }

protected:
    // Some scenes cover only a part of the page, such as the detail view at the right, so the rest
    // needs a background of its own.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    }

private:
    // Holds the capture until the scene is filled in.
    void releaseWhen(std::function<bool()> ready) {
        // Polls `ready` and drops the hold in both outcomes: 300 ms after success, to let the
        // scene paint, or at once when the wait has given up. The test may run after its view has
        // been deleted, so the lambdas passed in keep guarded pointers and check them first.
        QPointer<GlobalViewsDebugView> self(this);
        fireAndForget([self, ready]() -> QCoro::Task<> {
            const bool shown = co_await screenshotWaitUntil(self, ready);
            if (!self)
                co_return;
            if (shown)
                co_await screenshotWait(std::chrono::milliseconds(300));
            if (self)
                self->_hold.reset();
        });
    }
    template <typename W>
    W *shown() const {
        // Searches the window, since dialogs are not children of the page, and skips hidden
        // instances. Returns null when there is no window or no visible match.
        const QList<W *> all = window() ? window()->findChildren<W *>() : QList<W *>();
        for (W *w : all)
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Places the detail view at the right of the page, as its side panel. The controller gets its
    // space before the view is built on it and then belongs to the view, so both go together.
    ZorvLinkSetDetailView *addDetailPage(const GlobalViewsDebugFixture &fixture) {
        auto *controller = new ZorvLinkSetDetailController(fixture.linkSetId);
        controller->spaceId = fixture.spaceId;
        auto *view = new ZorvLinkSetDetailView(controller, [] {}, this);
        controller->setParent(view);
        // A page narrower than 360 lowers the minimum to its own width, so the view isn't pushed
        // past the edge. In a page 1200 wide the equal stretches would give it 600, and the
        // maximum holds it at 520.
        view->setMinimumWidth(std::min(360, width()));
        view->setMaximumWidth(520);
        _layout->addStretch(1);
        _layout->addWidget(view, 1);
        return view;
    }
    static bool detailFilled(ZorvLinkSetDetailView *view) {
        auto *c = view->detailController();
        // A controller that hasn't begun to load isn't loading either, so the count of started
        // loads tells "not yet" from "done". No cards also means not filled, which is right here
        // because the fixture's set has links.
        if (c->loadsStarted() == 0 || c->isLoading() || c->isFetching() || view->cards().isEmpty())
            return false;
        // The cards look up their targets one by one, and a single one still at "loading" keeps
        // the capture waiting. A card for a deleted target passes as soon as it shows any other
        // state.
        for (ZorvLinkCard *card : view->cards())
            if (card->shown() == QStringLiteral("loading"))
                return false;
        return true;
    }
    void fill() {
        const GlobalViewsDebugFixture &fixture = globalViewsDebugFixture();
        // Without a fixture there is nothing to show; the hold is given back so that the capture
        // run can go on.
        if (fixture.spaceId.isEmpty()) {
            _hold.reset();
            return;
        }
        switch (_kind) {
        case Kind::search: {
            auto *controller = new GlobalViewsDebugSearchController;
            auto *view = new GlobalSearchView(controller);
            controller->setParent(view);
            fireAndForget(GlobalSearchView::showInDialog(this, view));
            QPointer<GlobalSearchView> search(view);
            // An idle controller isn't enough, because the cards appear after the search has
            // finished; the test asks for a visible view with cards in it.
            releaseWhen([search] {
                return search && search->isVisible() && !search->searchController()->isLoading() &&
                       !search->resultCards().isEmpty();
            });
            break;
        }
        case Kind::linkSet: {
            auto *controller = new ZorvLinkSetController;
            controller->spaceId = fixture.spaceId;
            fireAndForget(ZorvLinkSetView::show(this, controller, [](ZorvLinkSet) {}));
            QPointer<ZorvLinkSetController> chooser(controller);
            // The test watches the controller and not the dialog: a load has started, none is
            // running, and there are sets in the list.
            releaseWhen([chooser] {
                return chooser && chooser->loadsStarted() > 0 && !chooser->isFetching() && !chooser->linkSets.isEmpty();
            });
            break;
        }
        case Kind::linkDetail: {
            QPointer<ZorvLinkSetDetailView> view(addDetailPage(fixture));
            releaseWhen([view] { return view && detailFilled(view); });
            break;
        }
        case Kind::quickNote:
        case Kind::quickTask: {
            QPointer<ZorvLinkSetDetailView> view(addDetailPage(fixture));
            // The two quick scenes share their first half and part at the button that is clicked.
            const bool note = _kind == Kind::quickNote;
            QPointer<GlobalViewsDebugView> self(this);
            // The dialog over the filled page, as its bottom button opens it.
            fireAndForget([self, view, note]() -> QCoro::Task<> {
                // The first of two waits. The button is clicked when the page behind the dialog is
                // filled, so that no half-loaded cards show through.
                const std::function<bool()> filled = [view] { return view && detailFilled(view); };
                const bool ready = co_await screenshotWaitUntil(self, filled);
                if (!ready || !self || !view)
                    co_return;
                (note ? view->createNoteButton() : view->createTaskButton())->click();
                // The second wait is for the dialog. The task form counts as ready when it is
                // visible; the note form also needs its editor, which becomes ready later than the
                // window.
                self->releaseWhen([self, note] {
                    if (!self)
                        return false;
                    if (!note)
                        return self->shown<ZorvTaskCreateView>() != nullptr;
                    QuickCreateNoteView *dialog = self->shown<QuickCreateNoteView>();
                    return dialog && dialog->quickController()->isEditorReady();
                });
            });
            break;
        }
        case Kind::tags: {
            auto *controller = new TagManageController;
            // The tag service of the fixture's space is set before the page is built, so the list
            // comes from there and not from the current space.
            controller->tagService = &TagServiceImpl::getInstance(fixture.spaceId);
            auto *page = new TagManagePageDesktop(controller);
            controller->setParent(page);
            _layout->addWidget(TagManagePageDesktop::buildRoute(this, page));
            QPointer<TagManageController> tags(controller);
            // Waits for the list itself, since an empty one would also count as not loading.
            releaseWhen([tags] { return tags && !tags->isLoading() && !tags->allTags().isEmpty(); });
            break;
        }
        }
    }

    Kind _kind;
    QHBoxLayout *_layout;
    std::shared_ptr<void> _hold;
    std::unique_ptr<DebugBrightness> _brightness;
};

// Registers a view under its plain route and under the same route with a brightness segment. The
// kind is captured by value, because the builders run long after this function has returned.
void addGlobalViewsDebugRoute(const QString &route, GlobalViewsDebugView::Kind kind) {
    const QString brightness = route + QStringLiteral("/:brightness");
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightness);
    Routes::setBuilder(route, [kind](QWidget *, const RouteState &) -> QWidget * {
        return new GlobalViewsDebugView(kind, QString());
    });
    Routes::setBuilder(brightness, [kind](QWidget *, const RouteState &state) -> QWidget * {
        return new GlobalViewsDebugView(kind, state.pathParameters.value(QStringLiteral("brightness")));
    });
}

} // namespace

void GlobalViewsDebugPage::registerRoutes() {
    // The longer routes first: "/detail" would otherwise read as a brightness.
    addGlobalViewsDebugRoute(linkDetailRoute, GlobalViewsDebugView::Kind::linkDetail);
    addGlobalViewsDebugRoute(quickNoteRoute, GlobalViewsDebugView::Kind::quickNote);
    addGlobalViewsDebugRoute(quickTaskRoute, GlobalViewsDebugView::Kind::quickTask);
    addGlobalViewsDebugRoute(linkSetRoute, GlobalViewsDebugView::Kind::linkSet);
    addGlobalViewsDebugRoute(searchRoute, GlobalViewsDebugView::Kind::search);
    addGlobalViewsDebugRoute(tagsRoute, GlobalViewsDebugView::Kind::tags);
}

} // namespace zorv

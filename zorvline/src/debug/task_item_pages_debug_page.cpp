/*
 * Seeds a space with a sample task and shows one item page over it. registerRoutes() binds the
 * route and also gives the tree page of TaskItemsDebugPage an information panel to place beside
 * its tree. The constructor starts build(), which awaits seedCurrentSpace(), puts the information
 * panel above the page the scene asks for, and polls until that page has its data. The widget can
 * be deleted while build() is suspended, so build() works through a QPointer.
 */
#include "debug/task_item_pages_debug_page.h"
#include "moc_task_item_pages_debug_page.cpp"

#include "core/config/config_service.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/pages/task_node_file_controller.h"
#include "features/task/desktop/detail/pages/task_node_file_view.h"
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/desktop/detail/pages/task_node_info_view.h"
#include "features/task/ui/detail/pages/task_node_issue_controller.h"
#include "features/task/desktop/detail/pages/task_node_issue_view.h"
#include "features/task/ui/detail/pages/task_node_link_controller.h"
#include "features/task/desktop/detail/pages/task_node_link_view.h"
#include "features/task/ui/detail/pages/task_node_note_controller.h"
#include "features/task/desktop/detail/pages/task_node_note_view.h"
#include "features/task/ui/detail/pages/task_node_progress_controller.h"
#include "features/task/desktop/detail/pages/task_node_progress_view.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/task_items_debug_page.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The space's id is appended after a dot, so each space has its own entry; the value is
// "taskUuid,itemUuid".
const QString kTaskPagesSeededKey = QStringLiteral("debug.taskItemPages.fixture");

// The centre pane's header over the page: a hairline under the information.
class TaskPagesDebugDivider : public QWidget {
public:
    TaskPagesDebugDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.12));
    }
};

class TaskPagesDebugBackground : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    }
};

} // namespace

// Has to run before a tree page fills itself, because that page reads the itemPages() hook at that
// moment.
void TaskItemPagesDebugPage::registerRoutes() {
    // The tree pane's scene shows the information of the item the tree opens beside it.
    TaskItemsDebugPage::itemPages() = [](QString, ZorvTask, TaskDetailHost *) {
        auto *background = new TaskPagesDebugBackground;
        auto *column = new QVBoxLayout(background);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *info = new TaskNodeInfoController;
        auto *infoView = new TaskNodeInfoView(info);
        // The view owns its controller from here on, so the two are deleted together.
        info->setParent(infoView);
        infoView->setFixedHeight(260);
        column->addWidget(infoView);
        column->addWidget(new TaskPagesDebugDivider);
        column->addStretch(1);
        TaskItemsDebugPage::ItemPages made;
        made.view = background;
        // The closure has a lifetime of its own, so it holds a QPointer: with the controller gone,
        // opening an item does nothing.
        QPointer<TaskNodeInfoController> guard(info);
        made.openTaskNode = [guard](const ZorvTaskNode &item) {
            if (guard)
                guard->openTaskNode(item);
        };
        return made;
    };
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new TaskItemPagesDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

QCoro::Task<TaskItemPagesDebugPage::Fixture> TaskItemPagesDebugPage::seedCurrentSpace() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    TaskServiceImpl &tasks = TaskService::get(spaceId);
    TaskRecordsServiceImpl &records = TaskRecordsServiceImpl::getInstance(spaceId);
    // A missing entry becomes an empty string, whose split gives one empty part, so the size test
    // below sends a first run on to the seeding.
    const QStringList stored =
        configService().readConfig<QString>(kTaskPagesSeededKey + u'.' + spaceId, QString()).value_or(QString()).split(u',');
    if (stored.size() == 2) {
        // The entry can outlive the task: if queryTask() finds nothing, a new fixture is made and
        // replaces the entry. The item itself isn't looked up here; build() copes with it being
        // gone.
        const std::optional<ZorvTask> task = co_await tasks.queryTask(stored[0]);
        if (task)
            co_return Fixture{stored[0], stored[1]};
    }
    ZorvTask task;
    task.name = QStringLiteral("发布 2.0 版本：需求梳理、设计评审与上线准备");
    const ZorvTask created = co_await tasks.createTask(task);

    // 40 items: five top-level phases, a chain eight deep under the second one, the rest spread.
    const QStringList phases = {QStringLiteral("需求梳理"), QStringLiteral("架构与数据模型设计"), QStringLiteral("界面设计评审"),
                                QStringLiteral("测试与验收"), QStringLiteral("上线与复盘")};
    // Later steps rely on the order of this list: indices 0 to 4 are the phases, 5 to 12 the
    // chain, 13 to 39 the spread items.
    QList<ZorvTaskNode> items;
    // Uses references throughout, which holds only while each call is awaited on the spot. Answers
    // the stored node, because its uuid is needed as the parent of others.
    auto add = [&](const QString &name, const std::optional<QString> &parent, int order, bool done) -> QCoro::Task<ZorvTaskNode> {
        ZorvTaskNode node;
        node.taskId = created.uuid;
        node.name = name;
        node.puuid = parent;
        node.orderIndex = order;
        node.isCompleted = done;
        // Both values cycle with the order: difficulty stays in 1 to 5, the estimate takes one of
        // three values. Order 4 gives difficulty 5 and 2 * 3'600'000 = 7'200'000.
        node.difficulty = 1 + order % 5;
        node.estimatedTime = (order % 3 + 1) * 3'600'000LL;
        ZorvTaskNode stored = co_await tasks.createTaskNode(node);
        co_return stored;
    };
    QStringList phaseIds;
    for (int i = 0; i < phases.size(); ++i) {
        const ZorvTaskNode node = co_await add(phases[i], std::nullopt, i, i == 0);
        phaseIds << node.uuid;
        items << node;
    }
    // Each round hangs its item under the one made before, starting at the second phase, so the
    // last one lies eight levels below that phase. The first two (depth 0 and 1) are done.
    std::optional<QString> parent = phaseIds[1];
    QString deepest;
    for (int depth = 0; depth < 8; ++depth) {
        const ZorvTaskNode node =
            co_await add(QStringLiteral("第 %1 层：拆分存储接口与同步字段的细节").arg(depth + 1), parent, 0, depth < 2);
        parent = node.uuid;
        deepest = node.uuid;
        items << node;
    }
    // Starts at 1 because the chain's first item holds order 0 under the second phase. The phases
    // share the counter, so siblings get rising orders with gaps: n = 13 goes to phase 13 % 5 = 3
    // with order 1, and the next one there, n = 18, has order 6.
    int order = 1;
    while (items.size() < kFixtureItems) {
        const int n = int(items.size());
        const ZorvTaskNode node = co_await add(QStringLiteral("子任务 %1：整理 文档与截图 ✅").arg(n), phaseIds[n % phases.size()],
                                               order++, n % 3 == 0);
        items << node;
    }
    const QString itemId = deepest;

    // Files of every kind, stored as assets of the space.
    ZorvWebAssetsFileManager assets(spaceId);
    const QStringList fileNames = {QStringLiteral("需求说明书.pdf"),   QStringLiteral("报告.final.pdf"),
                                   QStringLiteral("首页设计稿.PNG"),   QStringLiteral("数据统计.excel"),
                                   QStringLiteral("评审会.ppt"),       QStringLiteral("接口文档.doc"),
                                   QStringLiteral("会议纪要.txt"),     QStringLiteral("素材打包.zip"),
                                   QStringLiteral("没有后缀的文件"),   QStringLiteral("一个名字特别特别长的附件用来看看两行之后的省略号.md")};
    for (int i = 0; i < fileNames.size(); ++i) {
        const std::optional<editor::ZorvAssetsFile> asset =
            co_await assets.createFile(fileNames[i], QByteArray("fixture ") + fileNames[i].toUtf8());
        // A file that couldn't be stored is left out and the rest go on.
        if (!asset)
            continue;
        ZorvTaskNodeFile file;
        // The first eight files belong to the shown item, the last two to the fourth phase.
        file.taskNodeId = i < 8 ? itemId : items[3].uuid;
        file.fileId = asset->uuid;
        file.fileName = fileNames[i];
        file.filePath = asset->path;
        file.createTime = Moment::now().addSeconds(-i);
        co_await records.createTaskFile(file);
    }
    // Three days back, so that even the last record, four hours after the base, lies in the past.
    const Moment base = Moment::now().addSeconds(-86'400 * 3);
    const QStringList questions = {QStringLiteral("同步字段要不要带上服务端合并时间？"),
                                   QStringLiteral("旧数据迁移时 orderIndex 为空怎么办"),
                                   QStringLiteral("Emoji 😀 和很长很长很长很长很长很长很长很长很长很长很长很长的问题标题会不会被截断")};
    for (int i = 0; i < questions.size(); ++i) {
        ZorvTaskNodeIssue issue;
        issue.taskNodeId = itemId;
        issue.title = questions[i];
        issue.createTime = base.addSeconds(i * 60);
        issue.answer = QStringLiteral(R"([{"type":"text","level":0,"text":"先按旧规则读，再统一重排。"}])");
        co_await records.createTaskIssue(issue);
    }
    const QList<QPair<QString, QString>> links = {
        {QStringLiteral("数据模型设计文档"), QStringLiteral("https://example.com/docs/数据模型")},
        {QStringLiteral("同步协议说明"), QStringLiteral("https://example.com/sync/protocol?version=2&lang=zh-CN")},
        {QStringLiteral("联系产品"), QStringLiteral("mailto:product@example.com")},
        {QStringLiteral("本地文件"), QStringLiteral("file:///home/user/设计/草图.png")}};
    for (int i = 0; i < links.size(); ++i) {
        ZorvTaskNodeLink link;
        link.taskNodeId = itemId;
        link.title = links[i].first;
        link.link = links[i].second;
        link.createTime = base.addSeconds(i * 60);
        co_await records.createTaskLink(link);
    }
    const QList<QPair<QString, QString>> activity = {{QStringLiteral("completed"), QString()},
                                                     {QStringLiteral("progress"), QStringLiteral("完成了字段梳理，等评审")},
                                                     {QStringLiteral("cancel"), QString()},
                                                     {QStringLiteral("startTimer"), QString()},
                                                     {QStringLiteral("progress"), QStringLiteral("补上了迁移脚本 🚀")}};
    for (int i = 0; i < activity.size(); ++i) {
        ZorvTaskNodeRecord record;
        record.taskId = created.uuid;
        // Rounds 0, 2 and 4 go to the head of the chain (index 5), rounds 1 and 3 to the shown
        // item.
        record.taskNodeId = i % 2 == 0 ? items[5].uuid : itemId;
        record.eventType = activity[i].first;
        record.eventData = activity[i].second.isEmpty() ? std::nullopt : std::optional<QString>(activity[i].second);
        record.eventTime = base.addSeconds(i * 3600);
        // Grows with each round, except that round 1 gets a far larger value: 2 * 1'234'000 + 13 *
        // 3'600'000 = 49'268'000, against 3'702'000 in round 2.
        record.actualTime = (i + 1) * 1'234'000LL + (i == 1 ? 13 * 3'600'000LL : 0);
        co_await records.createTaskNodeRecord(record);
    }
    const QString note = QStringLiteral(R"([{"type":"text","level":1,"text":"设计要点"},{"type":"text","level":0,"text":"字段按旧规则读取。"}])");
    co_await tasks.createTaskNodeNote(itemId, note);
    // Written last, when the data is stored: a run cut off earlier leaves no new entry, so the
    // next one doesn't take half a fixture for a whole one.
    configService().writeConfig(kTaskPagesSeededKey + u'.' + spaceId, created.uuid + u',' + itemId);
    co_return Fixture{created.uuid, itemId};
}

// section() cuts the scene at the dash: "note-dark" gives "dark" to the brightness and "note" to
// build().
TaskItemPagesDebugPage::TaskItemPagesDebugPage(const QString &scene, QWidget *parent)
    : QWidget(parent), _brightness(scene.section(u'-', 1, 1)) {
    setObjectName(QStringLiteral("TaskItemPagesDebugPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The layout has to be in place by now: build() runs inside this call up to its first
    // suspension, and it adds to layout() later.
    fireAndForget(build(scene.section(u'-', 0, 0)));
}

TaskItemPagesDebugPage::~TaskItemPagesDebugPage() = default;

QCoro::Task<> TaskItemPagesDebugPage::build(QString scene) {
    // Lives in the coroutine's frame, so every way out, the early returns included, lets go of the
    // hold.
    const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    QPointer<TaskItemPagesDebugPage> self(this);
    const Fixture fixture = co_await seedCurrentSpace();
    // layout() can't be used once the widget was deleted during the wait, so self is tested again
    // after the next await too.
    if (!self)
        co_return;
    std::optional<ZorvTaskNode> item;
    const QList<ZorvTaskNode> nodes = co_await TaskService::get().queryTaskNodeListByTaskId(fixture.taskId);
    for (const ZorvTaskNode &n : nodes)
        if (n.uuid == fixture.itemId)
            item = n;
    if (!self)
        co_return;
    auto *background = new TaskPagesDebugBackground;
    auto *column = new QVBoxLayout(background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    self->layout()->addWidget(background);

    auto *info = new TaskNodeInfoController;
    auto *infoView = new TaskNodeInfoView(info);
    info->setParent(infoView);
    infoView->setFixedHeight(260);
    column->addWidget(infoView);
    column->addWidget(new TaskPagesDebugDivider);
    // Leaves before openTaskNode(), which is what makes this the scene without an item. No page is
    // loaded below, so there is no waiting either.
    if (scene == QStringLiteral("info")) {
        column->addStretch(1);
        co_return;
    }
    if (item)
        info->openTaskNode(*item);

    QWidget *page = nullptr;
    std::function<bool()> ready = [] { return true; };
    if (scene == QStringLiteral("note")) {
        auto *c = new TaskNodeNoteController;
        page = new TaskNodeNoteView(c);
        c->setParent(page);
        c->setTaskNodeId(fixture.itemId);
        ready = [c] { return c->isLoaded(); };
    } else if (scene == QStringLiteral("issues")) {
        auto *c = new TaskNodeIssueController;
        page = new TaskNodeIssueView(c);
        c->setParent(page);
        c->setTaskNodeId(fixture.itemId);
        QPointer<TaskNodeIssueController> guard(c);
        // This test also acts: once the questions are there, it expands the first one if none is
        // open, so the capture shows an answer. It then answers true and the polling ends.
        ready = [guard] {
            if (!guard || guard->issueList.isEmpty())
                return false;
            if (guard->expandedIds.isEmpty())
                guard->toggleExpand(guard->issueList.first());
            return true;
        };
    } else if (scene == QStringLiteral("links")) {
        auto *c = new TaskNodeLinkController;
        page = new TaskNodeLinkView(c);
        c->setParent(page);
        c->setTaskNodeId(fixture.itemId);
        ready = [c] { return !c->linkList.isEmpty(); };
    } else if (scene == QStringLiteral("files")) {
        auto *c = new TaskNodeFileController;
        page = new TaskNodeFileView(c);
        c->setParent(page);
        c->setTaskNodeId(fixture.itemId);
        ready = [c] { return !c->fileList.isEmpty(); };
    } else {
        // Taken by "progress" and by any scene not named above. The controller gets its item
        // before the view is built, unlike in the other branches.
        auto *c = new TaskNodeProgressController;
        c->showItem(fixture.taskId, fixture.itemId);
        page = new TaskNodeProgressView(c);
        c->setParent(page);
        ready = [c] { return !c->recordList.isEmpty(); };
    }
    column->addWidget(page, 1);
    // However busy the machine: the page filled in before the capture.
    QElapsedTimer waited;
    waited.start();
    // self is tested first on purpose: ready() reaches into controllers that die with the widget.
    // Polls every 50 ms and gives up after 20 seconds, so a list that stays empty delays the
    // capture but doesn't block it for good.
    while (self && !ready() && waited.elapsed() < 20'000) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(50);
        co_await timer;
    }
    if (!self)
        co_return;
    // Another 400 ms for the views to lay out and paint before the hold ends. Nothing of the
    // widget is used afterwards, so self needs no further test.
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(400);
    co_await settle;
}

} // namespace zorv

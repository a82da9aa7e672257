/*
 * Reads one collection and its items, looks up what each item points at, and keeps a filtered list
 * for the page. The main path is refresh() or reloadAfterChange(), then fetchLinkList(),
 * filterDeletedContent() and applyFilters(), which leaves allLinks, shownLinks and _targets for
 * the cards. Adding or removing an item writes first, then reads the list again, and only then
 * recounts, because syncCounters() works from the reloaded members. The coroutines may outlive the
 * controller while suspended, so they hold a QPointer to it and test it after an await before
 * touching a member.
 */
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_controller.h"
#include "moc_zorv_link_set_detail_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "features/links_tags/service/link_service.h"
#include "features/note/service/note_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "features/task/service/task_service.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>

namespace zorv {

ZorvLinkSetDetailController::ZorvLinkSetDetailController(QString linkSetId, QObject *parent)
    : ui::MvcContextController(parent), _linkSetId(std::move(linkSetId)), _search(new DesktopTextController(this)) {}

ZorvLinkSetDetailController::~ZorvLinkSetDetailController() = default;

QString ZorvLinkSetDetailController::effectiveSpaceId() const {
    return spaceId.isEmpty() ? SpaceUtil::getCurrentSpaceId() : spaceId;
}

// The first call binds the service to the space in force at that moment. The pointer is kept, so
// spaceId has to be set before anything here is loaded; a later change of spaceId does not rebind
// it.
ZorvLinkServiceImpl &ZorvLinkSetDetailController::linkService() {
    if (!_service)
        _service = &ZorvLinkServiceImpl::getInstance(effectiveSpaceId());
    return *_service;
}

// A "note" link with target "a1" gives "note_a1"; without a target and with its own uuid "k7" it
// gives "note_k7". Both _targets and the page's cards are keyed by this, so a change of the format
// must reach both through this one method.
QString ZorvLinkSetDetailController::cardKey(const ZorvLink &link) {
    const QString target = link.targetUuid && !link.targetUuid->isEmpty() ? *link.targetUuid : link.uuid;
    return link.type.value_or(QString()) + u'_' + target;
}

// No value means that nothing was recorded: the link has no target, no reload has finished its
// lookups, or the lookup threw. A value of kind missing is different: the lookup ran and found no
// live record.
std::optional<ZorvLinkTarget> ZorvLinkSetDetailController::targetOf(const ZorvLink &link) const {
    const auto it = _targets.constFind(cardKey(link));
    if (it == _targets.cend())
        return std::nullopt;
    return *it;
}

void ZorvLinkSetDetailController::onInit(QWidget *, ui::MvcView *) {
    listenForChanges();
    fireAndForget(refresh());
}

// The coordinator is built once, on the first call, and a later call only runs init() on it again.
// It captures the space at that first call.
void ZorvLinkSetDetailController::listenForChanges() {
    if (!_changes) {
        // The items, the collection and whatever they point at.
        auto kinds = [] {
            return std::optional<QList<ZorvkeepDataType>>(QList<ZorvkeepDataType>{
                ZorvkeepDataType::link, ZorvkeepDataType::linkSet, ZorvkeepDataType::note, ZorvkeepDataType::docNode,
                ZorvkeepDataType::docNodeContent, ZorvkeepDataType::task, ZorvkeepDataType::taskNode});
        };
        // A list of its own because the sync types are another enum; unlike the list above, it has
        // no separate entry for task items.
        auto syncKinds = [] {
            return std::optional<QList<sync::DataType>>(QList<sync::DataType>{
                sync::DataType::link, sync::DataType::linkSet, sync::DataType::note, sync::DataType::docNode,
                sync::DataType::docNodeContent, sync::DataType::task});
        };
        _changes = std::make_unique<SyncRefreshCoordinator>(
            this, effectiveSpaceId(), syncKinds, kinds, [] { return 500; }, [this] { return reloadAfterChange(); });
    }
    _changes->init();
}

// The coordinator is stopped and dropped before the base class disposes, so its callback into
// reloadAfterChange() goes first.
void ZorvLinkSetDetailController::onDispose() {
    if (_changes)
        _changes->dispose();
    _changes.reset();
    ui::MvcContextController::onDispose();
}

// Unlike refresh(), this leaves the loading flag alone and keeps the former collection record when
// the query finds none or throws. The items are read in either case.
QCoro::Task<> ZorvLinkSetDetailController::reloadAfterChange() {
    QPointer<ZorvLinkSetDetailController> self(this);
    try {
        std::optional<ZorvLinkSet> found = co_await linkService().queryLinkSet(_linkSetId);
        if (!self)
            co_return;
        if (found)
            linkSet = std::move(found);
    } catch (...) {
        LogUtil::print(QStringLiteral("获取链接列表失败: ") + describeException(std::current_exception()).text);
    }
    // The item reload stands after the handler rather than in it, since C++ allows no co_await
    // inside a catch block.
    if (!self)
        co_return;
    co_await fetchLinkList();
}

// Takes over the state of the controller it replaces, so the page goes on with the same lists, tab
// and search text without a new load. A null or foreign predecessor, or this controller itself,
// leaves the state as it is.
void ZorvLinkSetDetailController::onReplace(QWidget *, ui::MvcController *previous) {
    listenForChanges();
    auto *old = qobject_cast<ZorvLinkSetDetailController *>(previous);
    if (!old || old == this)
        return;
    _linkSetId = old->_linkSetId;
    spaceId = old->spaceId;
    _search->setText(old->_search->text());
    type = old->type;
    linkSet = old->linkSet;
    allLinks = old->allLinks;
    shownLinks = old->shownLinks;
    // The targets go with the lists: without them targetOf() would find nothing for the items just
    // copied.
    _targets = old->_targets;
}

// fetchLinkList() already updates the view while the loading flag is still set, so the page keeps
// its spinner until the flag is cleared at the end and the view is updated once more.
QCoro::Task<> ZorvLinkSetDetailController::refresh() {
    QPointer<ZorvLinkSetDetailController> self(this);
    setIsLoading(true);
    updateView();
    try {
        std::optional<ZorvLinkSet> found = co_await linkService().queryLinkSet(_linkSetId);
        if (!self)
            co_return;
        // A collection that is not found empties linkSet here, which makes syncCounters() return
        // at once and the page fall back to its fixed title.
        linkSet = std::move(found);
        co_await fetchLinkList();
    } catch (...) {
        // fetchLinkList() handles its own failures, so what lands here is chiefly a failed query
        // of the collection. The lists are emptied so that no former items remain under it.
        if (!self)
            co_return;
        allLinks.clear();
        shownLinks.clear();
    }
    if (!self)
        co_return;
    setIsLoading(false);
    updateView();
}

QCoro::Task<> ZorvLinkSetDetailController::fetchLinkList() {
    QPointer<ZorvLinkSetDetailController> self(this);
    // Numbers this load so that an overtaken one can tell. If load 1 is still waiting when load 2
    // starts, _generation is 2, and load 1 finds 1 != 2 on return and leaves the lists to load 2.
    const quint64 generation = ++_generation;
    ++_fetching;
    try {
        // The whole list: the search and the tabs filter it in memory.
        QList<ZorvLink> links = co_await linkService().queryLinkList(_linkSetId, QString());
        if (!self)
            co_return;
        LogUtil::print(QStringLiteral("查询到的链接总数: ") + QString::number(links.size()));
        co_await filterDeletedContent(links);
        if (!self)
            co_return;
        if (generation == _generation) {
            allLinks = links;
            LogUtil::print(QStringLiteral("过滤已删除内容后: ") + QString::number(allLinks.size()));
            applyFilters();
            LogUtil::print(QStringLiteral("应用过滤后: ") + QString::number(shownLinks.size()));
        }
    } catch (...) {
        const QString error = describeException(std::current_exception()).text;
        LogUtil::print(QStringLiteral("获取链接列表失败: ") + error);
        // A failed load empties the lists only while it is the newest, so an old failure cannot
        // wipe what a later load has shown.
        if (self && generation == _generation) {
            allLinks.clear();
            shownLinks.clear();
        }
    }
    if (!self)
        co_return;
    // Counted down for overtaken and failed loads too, since each of them counted itself in;
    // otherwise isFetching() would stay true.
    --_fetching;
    updateView();
}

// Removes nothing from the list; its result is _targets. The lookups run one after another, and
// the new map is built aside, so targetOf() answers from the former map until all are done.
QCoro::Task<> ZorvLinkSetDetailController::filterDeletedContent(QList<ZorvLink> links) {
    QPointer<ZorvLinkSetDetailController> self(this);
    // Items stay whatever their target: a deleted or missing one shows as an error card that
    // can remove the link. The lookups fill the cards' records.
    QHash<QString, ZorvLinkTarget> found;
    for (const ZorvLink &link : links) {
        if (!link.targetUuid || link.targetUuid->isEmpty())
            continue;
        const QString key = cardKey(link);
        // Two links of the same type and target share a key, so one lookup serves both. A lookup
        // that threw left no entry, and a second link with that key tries again.
        if (found.contains(key))
            continue;
        try {
            ZorvLinkTarget target = co_await lookUp(link);
            found.insert(key, std::move(target));
        } catch (...) {
            // One failed lookup is logged and the loop goes on, so the other items still get their
            // targets.
            LogUtil::print(QStringLiteral("查询链接内容失败: ") + *link.targetUuid + QStringLiteral(", 错误: ") +
                           describeException(std::current_exception()).text);
        }
        if (!self)
            co_return;
    }
    _targets = std::move(found);
}

QCoro::Task<ZorvLinkTarget> ZorvLinkSetDetailController::lookUp(ZorvLink link) {
    ZorvLinkTarget out = co_await lookUpTarget(link, effectiveSpaceId());
    co_return out;
}

// The result starts as missing and changes only when a live record is found, so an unknown type,
// an absent record and a deleted one all come back as missing. An unknown type runs no query.
QCoro::Task<ZorvLinkTarget> ZorvLinkSetDetailController::lookUpTarget(ZorvLink link, QString spaceId) {
    const QString target = link.targetUuid.value_or(QString());
    const QString kind = link.type.value_or(QString());
    ZorvLinkTarget out;
    if (kind == QStringLiteral("note")) {
        std::optional<ZorvNote> note = co_await NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(target);
        if (note && !note->deleted) {
            out.kind = ZorvLinkTarget::Kind::note;
            out.note = std::move(note);
        }
    } else if (kind == QStringLiteral("doc")) {
        std::optional<ZorvDocNodeContent> doc = co_await DocServiceImpl::getInstance(spaceId).queryNodeContent(target);
        if (doc && !doc->deleted) {
            out.kind = ZorvLinkTarget::Kind::doc;
            out.doc = std::move(doc);
        }
    } else if (kind == QStringLiteral("task")) {
        std::optional<ZorvTask> task = co_await TaskServiceImpl::getInstance(spaceId).queryTask(target);
        if (task && !task->deleted) {
            out.kind = ZorvLinkTarget::Kind::task;
            // Only a target that no task has is tried as a task item. A task that exists but is
            // deleted stays missing and is not looked up a second time.
            out.task = std::move(task);
        } else if (!task) {
            // Items from a task-item search are stored as "task" with the item's uuid.
            const QString path = co_await SpaceUtil::getDatabasePath(spaceId);
            const QStringList uuids{target};
            LocalZorvTaskService &store = LocalZorvTaskService::getInstance(path);
            const QList<ZorvTaskNode> nodes = co_await store.queryTaskNodesByUuids(uuids);
            for (const ZorvTaskNode &n : nodes)
                if (n.uuid == target && !n.deleted) {
                    out.kind = ZorvLinkTarget::Kind::taskNode;
                    out.taskNode = n;
                }
        }
    }
    co_return out;
}

// Rebuilds shownLinks from allLinks, keeping the order. The search text is trimmed and lowercased,
// so " Plan " becomes "plan" and matches a title such as "Planning" or the same word in a
// description. An item must pass both the tab and the search.
void ZorvLinkSetDetailController::applyFilters() {
    const QString needle = _search->text().trimmed().toLower();
    QList<ZorvLink> shown;
    for (const ZorvLink &link : std::as_const(allLinks)) {
        // A link without a type differs from any chosen kind, so it shows only when no kind is
        // chosen.
        if (type && link.type != *type)
            continue;
        if (!needle.isEmpty() && !link.title.value_or(QString()).toLower().contains(needle) &&
            !link.description.value_or(QString()).toLower().contains(needle))
            continue;
        shown << link;
    }
    shownLinks = std::move(shown);
}

namespace {
// Counts by stored type alone, over the list it is given. The callers pass allLinks, so the
// numbers do not move with the search or the tab.
int zorvLinkCountOf(const QList<ZorvLink> &links, const QString &type) {
    return int(std::count_if(links.cbegin(), links.cend(), [&](const ZorvLink &l) { return l.type == type; }));
}
} // namespace

int ZorvLinkSetDetailController::noteCount() const { return zorvLinkCountOf(allLinks, QStringLiteral("note")); }
int ZorvLinkSetDetailController::docCount() const { return zorvLinkCountOf(allLinks, QStringLiteral("doc")); }
int ZorvLinkSetDetailController::taskCount() const { return zorvLinkCountOf(allLinks, QStringLiteral("task")); }

void ZorvLinkSetDetailController::setType(std::optional<QString> value) {
    type = std::move(value);
    applyFilters();
    updateView();
}

void ZorvLinkSetDetailController::onSearchChanged() {
    applyFilters();
    updateView();
}

// The widget is handed over only while the controller is active; otherwise the toast gets a null
// context.
void ZorvLinkSetDetailController::toast(const QString &text) {
    toasts << text;
    showRichTextToast(text, isActive ? context.data() : nullptr);
}

// Needs a finished reload, as it counts allLinks and tells tasks from task items by _targets.
// Three "task" links of which one resolved to a task item give taskCount 2 and taskNodeCount 1,
// whereas taskCount() returns 3.
QCoro::Task<> ZorvLinkSetDetailController::syncCounters() {
    if (!linkSet)
        co_return;
    ZorvLinkSet counted = *linkSet;
    counted.linkCount = int(allLinks.size());
    counted.noteCount = noteCount();
    counted.docCount = docCount();
    int tasks = 0, items = 0;
    for (const ZorvLink &l : std::as_const(allLinks)) {
        if (l.type != QStringLiteral("task"))
            continue;
        const std::optional<ZorvLinkTarget> t = targetOf(l);
        // A link with no recorded target, or a missing one, counts as a task: only a target found
        // as a task item goes to the other counter.
        if (t && t->kind == ZorvLinkTarget::Kind::taskNode)
            ++items;
        else
            ++tasks;
    }
    counted.taskCount = tasks;
    counted.taskNodeCount = items;
    // With all five counts unchanged nothing is written.
    if (counted.linkCount == linkSet->linkCount && counted.noteCount == linkSet->noteCount &&
        counted.docCount == linkSet->docCount && counted.taskCount == linkSet->taskCount &&
        counted.taskNodeCount == linkSet->taskNodeCount)
        co_return;
    linkSet = counted;
    // The counts alone, over the collection as stored: the row held since the page opened may be
    // older than a rename made elsewhere since, and a collection deleted elsewhere stays deleted.
    QPointer<ZorvLinkSetDetailController> self(this);
    const QStringList fields{QStringLiteral("linkCount"), QStringLiteral("noteCount"), QStringLiteral("docCount"),
                             QStringLiteral("taskCount"), QStringLiteral("taskNodeCount")};
    const std::optional<ZorvLinkSet> stored = co_await linkService().updateLinkSetFields(counted, fields);
    if (!self)
        co_return;
    // No row back means the collection no longer exists in the store, so the user is told and the
    // counts are not written again.
    if (!stored) {
        toast(ZorvLinkServiceImpl::linkSetDeletedNotice());
        co_return;
    }
    linkSet = stored;
}

// Turns a search result into a link by its concrete class. A result of another class, or one
// without a target id, leaves the strings empty and is dropped without a toast.
QCoro::Task<> ZorvLinkSetDetailController::addLinkFromSearch(search::SearchResultPtr result) {
    if (!result)
        co_return;
    QString kind, target;
    if (auto *n = dynamic_cast<const search::NoteSearchResult *>(result.get())) {
        kind = QStringLiteral("note");
        target = n->note().uuid;
    } else if (auto *d = dynamic_cast<const search::DocSearchResult *>(result.get())) {
        // A document is linked by its node id, not by the id of the content record; lookUpTarget()
        // queries the content by that same id.
        kind = QStringLiteral("doc");
        target = d->docContent().docNodeId.value_or(QString());
    } else if (auto *t = dynamic_cast<const search::TaskSearchResult *>(result.get())) {
        kind = QStringLiteral("task");
        target = t->data().uuid;
    } else if (auto *i = dynamic_cast<const search::TaskNodeSearchResult *>(result.get())) {
        // A task item is stored under the type "task" as well, and lookUpTarget() later finds out
        // which of the two it is.
        kind = QStringLiteral("task");
        target = i->taskNode().uuid;
    }
    if (kind.isEmpty() || target.isEmpty())
        co_return;
    for (const ZorvLink &l : std::as_const(allLinks))
        if (l.type == kind && l.targetUuid == target) {
            toast(QStringLiteral("该链接已存在"));
            co_return;
        }
    ZorvLink link;
    link.linkSetId = _linkSetId;
    link.targetUuid = target;
    link.type = kind;
    link.title = result->title();
    if (!result->description().isEmpty())
        link.description = result->description();
    co_await storeLink(link, QStringLiteral("链接添加成功"), QStringLiteral("添加链接失败: "));
}

// No duplicate test here, unlike addLinkFromSearch(): the note has just been created, so no item
// can point at it yet.
QCoro::Task<> ZorvLinkSetDetailController::addCreatedNote(ZorvNote note) {
    ZorvLink link;
    link.linkSetId = _linkSetId;
    link.targetUuid = note.uuid;
    link.type = QStringLiteral("note");
    link.title = note.title;
    link.description = note.previewContent;
    co_await storeLink(link, QStringLiteral("笔记已添加到墨枢链"), QStringLiteral("添加到墨枢链失败: "));
}

QCoro::Task<> ZorvLinkSetDetailController::addCreatedTask(ZorvTask task) {
    ZorvLink link;
    link.linkSetId = _linkSetId;
    link.targetUuid = task.uuid;
    link.type = QStringLiteral("task");
    link.title = task.name.value_or(QString());
    link.description = task.description;
    co_await storeLink(link, QStringLiteral("任务已添加到墨枢链"), QStringLiteral("添加到墨枢链失败: "));
}

// The hold lives in the coroutine's frame, so it is released on every way out, early returns and
// exceptions included.
QCoro::Task<> ZorvLinkSetDetailController::storeLink(ZorvLink link, QString stored, QString failed) {
    // The item, then the collection's counts over the list read again: the exit waits for both,
    // as the page goes only after the writes in flight.
    const std::shared_ptr<void> writing = PendingWrites::instance().hold();
    QPointer<ZorvLinkSetDetailController> self(this);
    try {
        const std::optional<ZorvLink> created = co_await linkService().createLink(link);
        if (!self)
            co_return;
        if (!created) {
            // The collection is gone: said once; what was made for it (a quick note) stays.
            toast(ZorvLinkServiceImpl::linkSetDeletedNotice());
            co_return;
        }
        // The reload has to come before the count: syncCounters() would otherwise count a list
        // without the new item.
        co_await fetchLinkList();
        if (!self)
            co_return;
        co_await syncCounters();
        if (self)
            toast(stored);
    } catch (...) {
        if (self)
            toast(failed + describeException(std::current_exception()).text);
    }
}

// Same order as storing: delete, read the list again, then count, with the pending write held
// throughout. The item is deleted by its own uuid, so what it points at is not touched here.
QCoro::Task<> ZorvLinkSetDetailController::removeLink(ZorvLink link) {
    const std::shared_ptr<void> writing = PendingWrites::instance().hold();
    QPointer<ZorvLinkSetDetailController> self(this);
    co_await linkService().deleteLink(link.uuid);
    if (!self)
        co_return;
    co_await fetchLinkList();
    if (self)
        co_await syncCounters();
}

} // namespace zorv

/*
 * Loads the page trees of a host's groups, keeps their expand state and counts, and carries out
 * searches, openings, edits and moves on them. Process-wide caches seed a new controller, which
 * then refreshes from the service; each finished load replaces the whole tree object of its group,
 * so nodes held across a wait may belong to an older tree and are looked up again by uuid before a
 * move. Loads of one group are put in sequence through a shared slot with at most one waiting
 * reload. Moves change the tree in memory first, then write the touched records and reload where
 * the two may differ. Generation counters let newer refreshes, recounts and tab passes overrule
 * older ones.
 */
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "moc_zorv_doc_tree_controller.cpp"

#include "core/config/config_service.h"
#include "features/doc/service/doc_service.h"
#include "core/utils/running_task.h"
#include "features/doc/desktop/doc_title_display_text.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

// Every coroutine here may outlive the controller (the page closes while a
// query runs): each keeps a guard and stops after any wait that finds the
// controller gone.

namespace zorv {

namespace {

using TreeGuard = QPointer<ZorvDocTreeController>;

// Keyed by group id and shared by the controllers of the process. The values are shared pointers,
// so controllers showing the same group may hold the very same tree and see each other's changes
// to it.
QHash<QString, std::shared_ptr<ZorvDocTree>> &docTreesCache() {
    static QHash<QString, std::shared_ptr<ZorvDocTree>> cache;
    return cache;
}

QHash<QString, int> &groupDocCountsCache() {
    static QHash<QString, int> cache;
    return cache;
}

// Keyed by _expandedDocGroupCacheKey(), not by group id: each value is the set of open groups of
// one repository or group view.
QHash<QString, QSet<QString>> &expandedGroupIdsCache() {
    static QHash<QString, QSet<QString>> cache;
    return cache;
}

// An absent id and an empty one both count as no id.
bool treeHasText(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// true, "true" and 1 count as set; anything else does not.
bool treeFlagIsSet(const Json &value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string())
        return value.get<std::string>() == "true";
    if (value.is_number_integer())
        return value.get<std::int64_t>() == 1;
    if (value.is_number_float())
        return value.get<double>() == 1.0;
    return false;
}

std::optional<Json> treeParseStoredJson(const QString &text) { return tryParseOutsideJson(text.toUtf8()); }

// A page without a stored order sorts and counts as 0.
std::int64_t treeOrderOf(const ZorvDocNode &n) { return n.orderIndex.value_or(0); }

// Records once each, in the order first added.
class TreeChangeSet {
public:
    // Keeps the shared pointer, not a copy: changes made to a record after it is added still
    // appear in records(). The moves between groups rely on this when they set the parent and
    // order afterwards.
    void add(const ZorvDocNodePtr &node) {
        if (!node || _seen.contains(node->uuid))
            return;
        _seen.insert(node->uuid);
        _nodes.append(node);
    }
    void add(const QList<ZorvDocNodePtr> &nodes) {
        for (const ZorvDocNodePtr &n : nodes)
            add(n);
    }
    // Copies are made at this moment, so call it after the last change to the records.
    QList<ZorvDocNode> records() const {
        QList<ZorvDocNode> out;
        out.reserve(_nodes.size());
        for (const ZorvDocNodePtr &n : _nodes)
            out.append(*n);
        return out;
    }

private:
    QSet<QString> _seen;
    QList<ZorvDocNodePtr> _nodes;
};

// The pointers are those of the tree itself; renumbering the returned list renumbers the pages in
// the tree.
QList<ZorvDocNodePtr> treeRecordsOf(const QList<ZorvDocTreeNodePtr> &nodes) {
    QList<ZorvDocNodePtr> out;
    out.reserve(nodes.size());
    for (const ZorvDocTreeNodePtr &n : nodes)
        out.append(n->docNode);
    return out;
}

// Order values become the list positions: 5, 9, 12 turn into 0, 1, 2. Each record is added even
// when its number stays the same.
void treeRenumber(const QList<ZorvDocNodePtr> &records, TreeChangeSet &changes) {
    for (int i = 0; i < records.size(); ++i) {
        records[i]->orderIndex = i;
        changes.add(records[i]);
    }
}

// The tasks already run when they get here, so they overlap; the loop just collects them. A
// failure does not stop the waiting for the others, and the first one is thrown again at the end.
QCoro::Task<> treeAwaitAll(std::vector<QCoro::Task<>> tasks) {
    std::exception_ptr first;
    for (auto &task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace

// The loads of one group: the one at work and at most one more to follow it.
struct ZorvDocTreeController::GroupLoad {
    std::shared_ptr<RunningTask> running;
    std::shared_ptr<RunningTask> queued;
};

ZorvDocTreeController::ZorvDocTreeController(QObject *parent)
    : ui::MvcController(parent), _searchController(std::make_shared<DesktopTextController>()),
      _expandedDocGroupIds(std::make_shared<QSet<QString>>()) {}

ZorvDocTreeController::~ZorvDocTreeController() = default;

ZorvDocTreeHost *ZorvDocTreeController::docGroupController() const {
    // The host is a plain interface pointer. When it is also a QObject, its guarded twin tells
    // that it was destroyed; a host that is no QObject cannot be tracked and must outlive the
    // controller.
    if (_hostIsObject && !_hostObject)
        return nullptr;
    return _host;
}

DocServiceImpl &ZorvDocTreeController::docService() {
    // Fetched on first use, unless onReplace has already taken over the service of the old
    // controller.
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

std::optional<QString> ZorvDocTreeController::docRepoId() const {
    const ZorvDocTreeHost *host = docGroupController();
    return host ? host->treeDocRepoId() : std::nullopt;
}

std::optional<QString> ZorvDocTreeController::docGroupId() const {
    const ZorvDocTreeHost *host = docGroupController();
    return host ? host->treeDocGroupId() : std::nullopt;
}

std::optional<QString> ZorvDocTreeController::currentDocNodeUuid() const {
    const ZorvDocTreeHost *host = docGroupController();
    return host ? host->treeSelectedDocNodeId() : std::nullopt;
}

int ZorvDocTreeController::repositoryDocCount() const {
    const ZorvDocTreeHost *host = docGroupController();
    if (!host)
        return 0;
    int total = 0;
    // Goes by the host's groups, not by the stored counts, so a count left over from another
    // repository does not enter the sum; a group not counted yet adds 0.
    for (const ZorvDocGroup &g : host->treeDocGroups())
        total += groupDocCounts.value(g.uuid, 0);
    return total;
}

// ---- lifecycle

void ZorvDocTreeController::onInit(QWidget *context, ui::MvcView *) {
    _context = context;
    // The host is bound first, because the key of the stored expand state is made from its
    // repository or group.
    if (auto *host = ui::findController<ZorvDocTreeHost>(context))
        bindDocGroupController(host);
    // Shows what an earlier controller loaded until the refresh below has newer data.
    docTreesByGroupId = docTreesCache();
    groupDocCounts = groupDocCountsCache();
    _restoreExpandedDocGroupIds();
    fireAndForget(refreshWorkspace());
}

// Takes over the live state of the old controller when the view is rebuilt, so the search text,
// the open groups and the trees survive without a new load.
void ZorvDocTreeController::onReplace(QWidget *context, ui::MvcController *previous) {
    _context = context;
    if (auto *host = ui::findController<ZorvDocTreeHost>(context)) {
        // Set here directly: bindDocGroupController would also read the expanded groups again and
        // update the view before the old state is in place.
        _host = host;
        _hostObject = dynamic_cast<QObject *>(host);
        _hostIsObject = _hostObject != nullptr;
    }
    if (auto *old = dynamic_cast<ZorvDocTreeController *>(previous)) {
        // The text controller and the set of open groups are shared by pointer, not copied.
        _searchController = old->_searchController;
        dragOffset = old->dragOffset;
        searchResults = old->searchResults;
        docTree = old->docTree;
        _expandedDocGroupIds = old->_expandedDocGroupIds;
        docTreesByGroupId = old->docTreesByGroupId;
        groupDocCounts = old->groupDocCounts;
        if (!_docService)
            _docService = old->_docService;
    }
    // Stored under the key of the new host, which may differ from the old one's.
    _cacheExpandedDocGroupIds();
}

void ZorvDocTreeController::bindDocGroupController(ZorvDocTreeHost *controller) {
    _host = controller;
    // A cross cast: it gives null for a host that does not derive from QObject, and the lifetime
    // check is then switched off.
    _hostObject = dynamic_cast<QObject *>(controller);
    _hostIsObject = _hostObject != nullptr;
    _restoreExpandedDocGroupIds();
    updateView();
}

// ---- expanded groups

std::optional<QString> ZorvDocTreeController::_expandedDocGroupStateKey() const {
    const std::optional<QString> repo = docRepoId();
    // Only a repository has a lasting state. A view of a single group gets no key and keeps its
    // open groups in memory alone.
    if (!treeHasText(repo))
        return std::nullopt;
    return QStringLiteral("doc.repo.expandedDocGroupIds.") + *repo;
}

// Repository r1 gives "doc.repo.expandedDocGroupIds.r1"; without a repository, group g1 gives
// "doc.group.expandedDocGroupIds.g1"; with neither, a shared default key is used.
QString ZorvDocTreeController::_expandedDocGroupCacheKey() const {
    if (const std::optional<QString> state = _expandedDocGroupStateKey())
        return *state;
    const std::optional<QString> group = docGroupId();
    if (treeHasText(group))
        return QStringLiteral("doc.group.expandedDocGroupIds.") + *group;
    return QStringLiteral("doc.group.expandedDocGroupIds.default");
}

// Two stored forms are read: a list of ids, or an object of id and flag. ["a","b"] gives a and b;
// {"a":true,"b":0} gives a alone.
std::optional<QSet<QString>> ZorvDocTreeController::_readPersistedExpandedDocGroupIds() const {
    const std::optional<QString> key = _expandedDocGroupStateKey();
    if (!key)
        return std::nullopt;
    std::optional<QString> text;
    try {
        text = configService().readConfig<QString>(*key);
    } catch (const std::exception &) {
        return std::nullopt; // a value of another kind: nothing usable stored
    }
    if (!text || text->isEmpty())
        return std::nullopt;
    const std::optional<Json> json = treeParseStoredJson(*text);
    if (!json)
        return std::nullopt;
    QSet<QString> ids;
    if (json->is_array()) {
        // An id stored as something other than a string is taken by its JSON text, so the number 7
        // becomes "7".
        for (const Json &e : *json)
            ids.insert(e.is_string() ? e.get<QString>() : QString::fromStdString(e.dump()));
        return ids;
    }
    if (json->is_object()) {
        for (auto it = json->begin(); it != json->end(); ++it)
            if (treeFlagIsSet(it.value()))
                ids.insert(QString::fromStdString(it.key()));
        return ids;
    }
    return std::nullopt;
}

void ZorvDocTreeController::_restoreExpandedDocGroupIds() {
    QSet<QString> restored;
    const std::optional<QSet<QString>> persisted = _readPersistedExpandedDocGroupIds();
    // A stored but empty list counts like none, and the memory cache is asked next.
    if (persisted && !persisted->isEmpty()) {
        restored = *persisted;
    } else {
        const QSet<QString> cached = expandedGroupIdsCache().value(_expandedDocGroupCacheKey());
        if (!cached.isEmpty())
            restored = cached;
    }
    *_expandedDocGroupIds = restored;
    // Drops groups the host no longer has. If none is left, the active group is opened, and that
    // step writes the cache itself when it adds one.
    _normalizeExpandedDocGroupIds();
    if (_expandedDocGroupIds->isEmpty())
        _ensureActiveDocGroupExpanded();
    else
        _cacheExpandedDocGroupIds();
}

// No value means the groups are not known yet; an empty set means there are none. Callers remove
// state only on a real answer, else a slow start would wipe the open groups.
std::optional<QSet<QString>> ZorvDocTreeController::_loadedDocGroupIds() const {
    const ZorvDocTreeHost *host = docGroupController();
    if (!host)
        return std::nullopt;
    QSet<QString> ids;
    for (const ZorvDocGroup &g : host->treeDocGroups())
        ids.insert(g.uuid);
    // An empty list is believed only once the host reports its groups as loaded.
    if (ids.isEmpty() && !host->treeDocGroupsLoaded())
        return std::nullopt;
    return ids;
}

void ZorvDocTreeController::_normalizeExpandedDocGroupIds() {
    const std::optional<QSet<QString>> loaded = _loadedDocGroupIds();
    if (!loaded)
        return;
    // With a, b and c open and only a and c at the host, b is dropped.
    _expandedDocGroupIds->removeIf([&](const QString &id) { return !loaded->contains(id); });
}

void ZorvDocTreeController::_ensureActiveDocGroupExpanded() {
    // Does nothing when there is no active group or it is open already, so it can be called
    // repeatedly.
    const std::optional<QString> group = docGroupId();
    if (!treeHasText(group) || _expandedDocGroupIds->contains(*group))
        return;
    _expandedDocGroupIds->insert(*group);
    _cacheExpandedDocGroupIds();
}

void ZorvDocTreeController::_cacheExpandedDocGroupIds() {
    expandedGroupIdsCache().insert(_expandedDocGroupCacheKey(), *_expandedDocGroupIds);
}

void ZorvDocTreeController::_saveExpandedDocGroupIds() {
    // Groups the host no longer has are removed before anything is written, so they do not come
    // back at the next start.
    _normalizeExpandedDocGroupIds();
    _cacheExpandedDocGroupIds();
    const std::optional<QString> key = _expandedDocGroupStateKey();
    if (!key)
        return;
    QStringList ids(_expandedDocGroupIds->begin(), _expandedDocGroupIds->end());
    // A QSet has no fixed order; sorting gives the same text for the same set of groups.
    ids.sort();
    Json array = Json::array();
    for (const QString &id : ids)
        array.push_back(id);
    configService().writeConfig(*key, QString::fromStdString(array.dump()));
}

void ZorvDocTreeController::_pruneTreeStateToCurrentGroups() {
    const std::optional<QSet<QString>> loaded = _loadedDocGroupIds();
    if (!loaded)
        return;
    // Trims this controller's own trees and counts; the process-wide tree and count caches are
    // left alone, so another view can still use them.
    docTreesByGroupId.removeIf([&](QHash<QString, std::shared_ptr<ZorvDocTree>>::iterator it) { return !loaded->contains(it.key()); });
    groupDocCounts.removeIf([&](QHash<QString, int>::iterator it) { return !loaded->contains(it.key()); });
    loadingDocGroupIds.removeIf([&](const QString &id) { return !loaded->contains(id); });
    _expandedDocGroupIds->removeIf([&](const QString &id) { return !loaded->contains(id); });
    _cacheExpandedDocGroupIds();
}

bool ZorvDocTreeController::isDocGroupExpanded(const QString &groupId) const {
    return _expandedDocGroupIds->contains(groupId);
}

void ZorvDocTreeController::expandDocGroup(const QString &groupId) {
    if (groupId.isEmpty())
        return;
    // Read before the insert, which would make it false every time. The view is updated here only
    // for a newly opened group.
    const bool added = !_expandedDocGroupIds->contains(groupId);
    _expandedDocGroupIds->insert(groupId);
    _saveExpandedDocGroupIds();
    // Runs for a group that was open already too, as its tree may still be missing.
    ensureDocGroupTreeLoaded(groupId);
    if (added)
        updateView();
}

void ZorvDocTreeController::toggleDocGroupExpanded(const QString &groupId) {
    if (groupId.isEmpty())
        return;
    if (_expandedDocGroupIds->contains(groupId)) {
        _expandedDocGroupIds->remove(groupId);
        _saveExpandedDocGroupIds();
    } else {
        _expandedDocGroupIds->insert(groupId);
        _saveExpandedDocGroupIds();
        // Opening by hand reloads even a known tree, so changes made elsewhere show up; the old
        // tree stays visible until then. Closing keeps the tree in memory.
        ensureDocGroupTreeLoaded(groupId, true);
    }
    updateView();
}

void ZorvDocTreeController::ensureDocGroupTreeLoaded(const QString &groupId, bool forceRefresh) {
    if (groupId.isEmpty())
        return;
    // A forced load while one runs is queued after it, so the expand's reload is not lost.
    if (loadingDocGroupIds.contains(groupId) && !forceRefresh)
        return;
    // Only this controller's own trees count here. One found just in the process-wide cache is
    // still loaded afresh.
    if (!forceRefresh && docTreesByGroupId.contains(groupId))
        return;
    fireAndForget(fetchDocTree(groupId, forceRefresh));
}

// ---- loading

std::shared_ptr<ZorvDocTree> ZorvDocTreeController::getDocTreeForGroup(const std::optional<QString> &groupId) const {
    // No id means the tree of the active group, which is kept apart from the per-group ones.
    if (!groupId)
        return docTree;
    if (auto it = docTreesByGroupId.constFind(*groupId); it != docTreesByGroupId.constEnd())
        return *it;
    // Falls back to a tree loaded by another controller; the result is null when none has loaded
    // this group.
    return docTreesCache().value(*groupId);
}

QList<ZorvDocTreeNodePtr> ZorvDocTreeController::getExpandedDocNodeList(const std::optional<QString> &groupId) const {
    const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(groupId);
    return tree ? tree->getExpandedList() : QList<ZorvDocTreeNodePtr>{};
}

QHash<QString, bool> ZorvDocTreeController::readDocTreeExpandStatus(const QString &groupId) {
    QHash<QString, bool> status;
    QString text;
    // A failed read counts as nothing stored, so the load of the pages goes on with closed rows.
    try {
        text = docService().readDocTreeExpandStatus(groupId);
    } catch (const std::exception &) {
        return status;
    }
    if (text.isEmpty())
        return status;
    // Anything but a JSON object counts as nothing stored: the group's pages must still show.
    const std::optional<Json> json = treeParseStoredJson(text);
    if (!json || !json->is_object())
        return status;
    // Only set flags are kept, so a lookup with a default of false covers closed and unknown pages
    // alike.
    for (auto it = json->begin(); it != json->end(); ++it)
        if (treeFlagIsSet(it.value()))
            status.insert(QString::fromStdString(it.key()), true);
    return status;
}

QCoro::Task<> ZorvDocTreeController::writeDocTreeExpandStatus(std::optional<QString> groupId) {
    // A missing argument means the active group; with neither there is nowhere to write.
    const std::optional<QString> group = groupId ? groupId : docGroupId();
    if (!treeHasText(group))
        co_return;
    const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(group);
    Json status = Json::object();
    if (tree) {
        const QMap<QString, bool> expanded = tree->getExpandStatus();
        for (auto it = expanded.begin(); it != expanded.end(); ++it)
            status[it.key().toStdString()] = it.value();
    }
    docService().writeDocTreeExpandStatus(*group, QString::fromStdString(status.dump()));
    co_return;
}

// Has three paths: start a load, share the running one, or queue one reload behind it. The caller
// resumes when the load that serves it is done.
QCoro::Task<> ZorvDocTreeController::fetchDocTree(std::optional<QString> groupId, bool reloadAfterRunning) {
    // Only a call without a group id also replaces docTree, the tree of the active group.
    const bool activeLoad = !groupId;
    const QString id = groupId ? *groupId : docGroupId().value_or(QString());
    if (id.isEmpty())
        co_return;
    std::shared_ptr<GroupLoad> &slot = _groupLoads[id];
    if (!slot)
        slot = std::make_shared<GroupLoad>();
    // The shared pointer is copied because the reference points into the hash, and another group's
    // insert during a wait could move it.
    const std::shared_ptr<GroupLoad> load = slot;
    TreeGuard self(this);
    if (load->running && !load->running->isDone()) {
        if (!reloadAfterRunning) {
            // The running load serves this request too: one query.
            const std::shared_ptr<RunningTask> running = load->running;
            co_await RunningTask::wait(running);
            co_return;
        }
        // One waiting reload serves all forced calls: three of them during load A lead to a single
        // load B, not three. B starts its query after each of those calls, so it sees what they
        // had just written.
        if (!load->queued) {
            const std::shared_ptr<RunningTask> before = load->running;
            load->queued = RunningTask::start([self, before, load, id, activeLoad]() -> QCoro::Task<> {
                co_await RunningTask::wait(before);
                if (!self)
                    co_return;
                // The waiting task makes itself the running one before it loads. Later calls then
                // find it as running, and a further forced call can queue again.
                load->running = load->queued;
                load->queued.reset();
                co_await self->_loadDocTree(id, activeLoad);
            });
        }
        // Held locally, because the slot is emptied as soon as the waiting task takes its turn.
        const std::shared_ptr<RunningTask> queued = load->queued;
        co_await RunningTask::wait(queued);
        co_return;
    }
    load->running = RunningTask::start([self, id, activeLoad]() -> QCoro::Task<> {
        if (self)
            co_await self->_loadDocTree(id, activeLoad);
    });
    const std::shared_ptr<RunningTask> running = load->running;
    co_await RunningTask::wait(running);
}

QCoro::Task<> ZorvDocTreeController::_loadDocTree(QString groupId, bool activeLoad) {
    TreeGuard self(this);
    loadingDocGroupIds.insert(groupId);
    // Fetched before the query; its open rows are carried over into the new tree.
    const std::shared_ptr<ZorvDocTree> previous = getDocTreeForGroup(groupId);
    bool loaded = false;
    std::shared_ptr<ZorvDocTree> tree;
    try {
        const QHash<QString, bool> stored = readDocTreeExpandStatus(groupId);
        QList<ZorvDocNode> records = co_await docService().queryDocNodeList(groupId);
        // The members may be gone after the wait, so the guard is tested before the first of them
        // is touched.
        if (!self)
            co_return;
        // The query returns the pages of the group, so its size serves as the count too, without
        // another query.
        groupDocCounts.insert(groupId, int(records.size()));
        groupDocCountsCache().insert(groupId, int(records.size()));
        QSet<QString> wasExpanded;
        if (previous)
            for (const ZorvDocTreeNodePtr &n : previous->getList())
                if (n->expanded)
                    wasExpanded.insert(n->docNode->uuid);
        QList<ZorvDocNodePtr> nodes;
        nodes.reserve(records.size());
        // Titles stay as stored: a blank one shows as "未命名" but is never written back.
        for (ZorvDocNode &r : records)
            nodes.append(std::make_shared<ZorvDocNode>(std::move(r)));
        // A page is open if it was open in the old tree or is stored as open, so rows opened in
        // memory survive a reload even when their state was not stored.
        tree = ZorvDocTree::build(nodes, [&](const ZorvDocNode &n) {
            return wasExpanded.contains(n.uuid) || stored.value(n.uuid, false);
        });
        loaded = true;
    } catch (const std::exception &e) {
        // The query may also fail after the controller has gone, so the guard is needed on this
        // path as well.
        if (!self)
            co_return;
        qWarning().noquote() << "document tree load failed:" << groupId << e.what();
    }
    if (!self)
        co_return;
    if (loaded) {
        docTreesByGroupId.insert(groupId, tree);
        docTreesCache().insert(groupId, tree);
        if (activeLoad)
            docTree = tree;
    } else {
        // A failed load drops the old tree as well, here and in the cache, so the next
        // ensureDocGroupTreeLoaded tries again.
        docTreesByGroupId.remove(groupId);
        docTreesCache().remove(groupId);
        if (activeLoad)
            docTree.reset();
    }
    // Reached after success and failure alike; a group left in this set would block its unforced
    // loads.
    loadingDocGroupIds.remove(groupId);
    updateView();
}

QCoro::Task<> ZorvDocTreeController::fetchExpandedDocGroupTrees(bool forceRefresh) {
    std::vector<QCoro::Task<>> loads;
    // A copy, as each fetch runs up to its first wait inside the loop and the live set may change
    // meanwhile.
    const QSet<QString> expanded = *_expandedDocGroupIds;
    for (const QString &id : expanded)
        if (forceRefresh || !docTreesByGroupId.contains(id))
            loads.push_back(fetchDocTree(id, forceRefresh));
    co_await treeAwaitAll(std::move(loads));
}

QCoro::Task<> ZorvDocTreeController::fetchDocGroupCounts() {
    TreeGuard self(this);
    const ZorvDocTreeHost *host = docGroupController();
    const QList<ZorvDocGroup> groups = host ? host->treeDocGroups() : QList<ZorvDocGroup>{};
    // Raised before the empty case too, so an older recount still under way cannot bring back
    // counts that were just cleared.
    const quint64 generation = ++_countGeneration;
    if (groups.isEmpty()) {
        groupDocCounts.clear();
        groupDocCountsCache().clear();
        updateView();
        co_return;
    }
    auto counts = std::make_shared<QHash<QString, int>>();
    DocServiceImpl *service = &docService();
    std::vector<QCoro::Task<>> queries;
    for (const ZorvDocGroup &g : groups) {
        // The count known so far, kept if the query for this group fails.
        const int fallback = groupDocCounts.value(g.uuid, 0);
        // The lambda captures nothing on purpose of lifetime: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the first wait.
        queries.push_back([](DocServiceImpl *service, QString id, int fallback,
                             std::shared_ptr<QHash<QString, int>> counts) -> QCoro::Task<> {
            int count = fallback;
            try {
                const QList<ZorvDocNode> nodes = co_await service->queryDocNodeList(id);
                count = int(nodes.size());
            } catch (const std::exception &) {
                // a failed count keeps the previous one
            }
            counts->insert(id, count);
        }(service, g.uuid, fallback, counts));
    }
    co_await treeAwaitAll(std::move(queries));
    // Overlapping recounts: only the newest writes.
    if (!self || generation != _countGeneration)
        co_return;
    QSet<QString> ids;
    for (const ZorvDocGroup &g : groups)
        ids.insert(g.uuid);
    groupDocCounts.removeIf([&](QHash<QString, int>::iterator it) { return !ids.contains(it.key()); });
    // The shared cache is cut down to this host's groups as well, so the counts of other
    // repositories are dropped from it.
    groupDocCountsCache().removeIf([&](QHash<QString, int>::iterator it) { return !ids.contains(it.key()); });
    for (auto it = counts->begin(); it != counts->end(); ++it) {
        groupDocCounts.insert(it.key(), it.value());
        groupDocCountsCache().insert(it.key(), it.value());
    }
    updateView();
}

// Points docTree at the tree of the group now active, which may have changed during the loads.
// Without an active group it is cleared.
void ZorvDocTreeController::_syncLegacyDocTreeToActiveGroup() {
    const std::optional<QString> group = docGroupId();
    if (!treeHasText(group)) {
        docTree.reset();
        return;
    }
    if (auto it = docTreesByGroupId.constFind(*group); it != docTreesByGroupId.constEnd())
        docTree = *it;
    else
        docTree = docTreesCache().value(*group);
}

// The order matters: the open groups are restored, cut to those that exist and completed with the
// active one before their trees are fetched. Counts, search and tabs follow, as the tabs are
// compared with the fresh trees.
QCoro::Task<> ZorvDocTreeController::refreshWorkspace(bool forceRefresh) {
    TreeGuard self(this);
    const quint64 generation = ++_refreshGeneration;
    _restoreExpandedDocGroupIds();
    _pruneTreeStateToCurrentGroups();
    _ensureActiveDocGroupExpanded();
    co_await fetchExpandedDocGroupTrees(forceRefresh);
    if (!self)
        co_return;
    _syncLegacyDocTreeToActiveGroup();
    co_await fetchDocGroupCounts();
    if (!self)
        co_return;
    // A newer refresh has started: it does the rest with newer data.
    if (generation != _refreshGeneration)
        co_return;
    // A search in progress is run again, since its results may name pages that have changed or
    // gone.
    if (!_searchController->text().trimmed().isEmpty()) {
        co_await searchDoc();
        if (!self)
            co_return;
    }
    co_await _syncOpenTabsWithLatestNodes();
    if (!self)
        co_return;
    updateView();
}

QCoro::Task<> ZorvDocTreeController::refresh() { co_await refreshWorkspace(true); }

// Brings the open tabs in line with the pages: it updates titles and records, closes tabs of pages
// that are gone, and makes the group of the selected page active.
QCoro::Task<> ZorvDocTreeController::_syncOpenTabsWithLatestNodes() {
    TreeGuard self(this);
    ZorvDocTreeHost *host = docGroupController();
    ZorvDocTreeTabs *tabs = host ? host->treeContentTabs() : nullptr;
    if (!tabs)
        co_return;
    const quint64 generation = ++_tabSyncGeneration;
    // Filled from the loaded trees first, so the service is asked only about tabs of pages in
    // groups not loaded here.
    QHash<QString, ZorvDocNode> known;
    auto collect = [&known](const std::shared_ptr<ZorvDocTree> &tree) {
        if (!tree)
            return;
        for (const ZorvDocTreeNodePtr &n : tree->getList())
            if (!n->docNode->deleted)
                known.insert(n->docNode->uuid, *n->docNode);
    };
    collect(docTree);
    for (const std::shared_ptr<ZorvDocTree> &tree : std::as_const(docTreesByGroupId))
        collect(tree);
    const DocTreePane panes[] = {DocTreePane::primary, DocTreePane::secondary};
    // Each id once, even when a page is open in both panes.
    QStringList missing;
    for (DocTreePane pane : panes)
        for (const QString &id : tabs->treeOpenTabIds(pane))
            if (!id.isEmpty() && !known.contains(id) && !missing.contains(id))
                missing.append(id);
    QSet<QString> unresolved;
    if (!missing.isEmpty()) {
        try {
            const QList<ZorvDocNode> found = co_await docService().queryNodeList(missing);
            if (!self)
                co_return;
            // A page the service marks as deleted is left out of the known ones and so counts as
            // gone below.
            for (const ZorvDocNode &n : found)
                if (!n.deleted)
                    known.insert(n.uuid, n);
        } catch (const std::exception &) {
            if (!self)
                co_return;
            for (const QString &id : missing)
                unresolved.insert(id); // unknown, not gone: the tab stays
        }
        // A newer pass has newer trees; the tabs may have gone meanwhile.
        if (generation != _tabSyncGeneration)
            co_return;
        // Fetched again: both are plain pointers and the host may have been destroyed during the
        // query.
        host = docGroupController();
        tabs = host ? host->treeContentTabs() : nullptr;
        if (!tabs)
            co_return;
    }
    // Gone means that the query answered and did not return the page. After a failed query the
    // missing ids are unresolved, so a lost connection does not close tabs.
    auto gone = [&](const QString &id) { return !known.contains(id) && !unresolved.contains(id); };
    for (DocTreePane pane : panes) {
        bool changed = false;
        for (const QString &id : tabs->treeOpenTabIds(pane)) {
            if (id.isEmpty())
                continue;
            if (gone(id)) {
                tabs->treeCloseTab(id);
                changed = true;
            } else if (auto it = known.constFind(id); it != known.constEnd()) {
                // The update stands left of the || so that it runs for each tab; the other way
                // round, the first change would skip the rest.
                changed = tabs->treeUpdateTab(pane, id, _docTitleDisplayText(it->title), *it) || changed;
            }
        }
        if (changed) {
            tabs->treeUpdatePaneView(pane);
            tabs->treeSaveLayoutState();
        }
    }
    // Checked apart from the tabs, since the selection has to be cleared when its page is gone.
    const std::optional<QString> selected = tabs->treeSelectId();
    if (treeHasText(selected)) {
        if (gone(*selected)) {
            tabs->treeSetSelectId(std::nullopt);
            tabs->treeSaveLayoutState();
            tabs->treeOnUpdateSelectItem();
        } else if (auto it = known.constFind(*selected); it != known.constEnd() && treeHasText(it->docGroupId)) {
            host->treeSyncActiveDocGroup(*it->docGroupId);
        }
    }
}

// ---- search, open, reveal

QCoro::Task<> ZorvDocTreeController::searchDoc() {
    TreeGuard self(this);
    // The old search may still be running; cancelling it keeps its late results from replacing the
    // new ones.
    if (searchHelper)
        searchHelper->cancel();
    searchResults.clear();
    updateView();
    const std::optional<QString> repo = docRepoId();
    // A repository search covers its groups, so the group is passed only when there is no
    // repository.
    const std::optional<QString> group = repo ? std::nullopt : docGroupId();
    auto helper = std::make_shared<DocSearchHelper>(group, repo, &docService(), _searchController->text().trimmed());
    // The member lets the next search cancel this one; the local pointer keeps the helper alive
    // through the wait, even if the member is replaced.
    searchHelper = helper;
    // Takes a plain pointer: the callback lives inside the helper, and a shared pointer to the
    // helper would keep it alive for good.
    helper->onFirstResults = [self, raw = helper.get()](const QList<SearchResult> &first) {
        if (!self || raw->cancelled())
            return;
        self->searchResults = first;
        self->updateView();
    };
    co_await helper->startSearch();
    // After a cancel a newer search owns searchResults, so this one must not write to it.
    if (!self || helper->cancelled())
        co_return;
    searchResults = helper->results;
    updateView();
}

void ZorvDocTreeController::clearSearch() {
    _searchController->clear();
    updateView();
}

// Takes the page by value, because revealing it waits and the caller's copy may be gone by then.
QCoro::Task<> ZorvDocTreeController::openDocNode(ZorvDocNode node, bool reveal, std::optional<SearchItem> searchItem) {
    TreeGuard self(this);
    if (reveal) {
        co_await revealDocNode(node);
        if (!self)
            co_return;
    }
    // The host is looked up after the wait, not before, as it may have been destroyed meanwhile.
    if (ZorvDocTreeHost *host = docGroupController())
        host->treeOpenDocNode(node, std::nullopt, searchItem);
    updateView();
}

// Opens the group of the page and the rows above it, so that the page becomes visible in the tree.
// A page without a group is left as it is.
QCoro::Task<> ZorvDocTreeController::revealDocNode(ZorvDocNode node) {
    TreeGuard self(this);
    if (!treeHasText(node.docGroupId))
        co_return;
    const QString group = *node.docGroupId;
    const bool added = !_expandedDocGroupIds->contains(group);
    _expandedDocGroupIds->insert(group);
    _saveExpandedDocGroupIds();
    // Only a missing tree is waited for; with any tree at hand the page is searched at once.
    if (!getDocTreeForGroup(group)) {
        co_await fetchDocTree(group);
        if (!self)
            co_return;
    } else {
        // The tree may have come from the process-wide cache; this then starts a load for this
        // controller in the background.
        ensureDocGroupTreeLoaded(group);
    }
    ZorvDocTreeNodePtr found;
    if (const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(group))
        found = tree->findDocNode(node.uuid);
    // The page may sit in another loaded tree than its record says, for example after a move.
    if (!found)
        found = findLoadedDocNode(node.uuid);
    if (found) {
        // The rows must be opened before the write, which stores the state of the tree.
        found->setParentExpand();
        co_await writeDocTreeExpandStatus(group);
        if (!self)
            co_return;
    }
    if (added || found)
        updateView();
}

void ZorvDocTreeController::openRightDocNode(const ZorvDocNode &node) {
    if (ZorvDocTreeHost *host = docGroupController())
        host->treeOpenDocNode(node, OpenPosition::right, std::nullopt);
    updateView();
}

ZorvDocTreeNodePtr ZorvDocTreeController::findLoadedDocNode(const QString &id) const {
    // The trees of the groups are searched before docTree, which may be the same object as one of
    // them.
    for (const std::shared_ptr<ZorvDocTree> &tree : docTreesByGroupId)
        if (tree)
            if (ZorvDocTreeNodePtr n = tree->findDocNode(id))
                return n;
    return docTree ? docTree->findDocNode(id) : nullptr;
}

void ZorvDocTreeController::clearCache() {
    // Clears the process-wide caches only; controllers that exist keep their own trees, counts and
    // open groups.
    docTreesCache().clear();
    groupDocCountsCache().clear();
    expandedGroupIdsCache().clear();
}

// ---- page changes

QCoro::Task<> ZorvDocTreeController::createDocNode(std::optional<ZorvDocNode> parent, std::optional<QString> type,
                                                   std::optional<QString> groupId, std::optional<QString> repoId) {
    TreeGuard self(this);
    const QString kind = type ? type->trimmed().toLower() : QString();
    const bool drawboard = kind == QStringLiteral("drawboard") || kind == QStringLiteral("draw");
    // The parent's group wins, then the argument, then the active group, so a child lands in the
    // group of its parent. The repository is chosen in the same way.
    std::optional<QString> group = parent && treeHasText(parent->docGroupId) ? parent->docGroupId
                                   : treeHasText(groupId)                    ? groupId
                                                                             : docGroupId();
    std::optional<QString> repo = parent && treeHasText(parent->docRepoId) ? parent->docRepoId
                                  : treeHasText(repoId)                    ? repoId
                                                                           : docRepoId();
    // A new page goes last among its siblings: orders 0, 3 and 1 give 4. Without siblings, or with
    // the tree not loaded, it gets 0.
    std::int64_t order = 0;
    if (const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(group)) {
        QList<ZorvDocTreeNodePtr> siblings;
        if (!parent)
            siblings = tree->roots.value_or(QList<ZorvDocTreeNodePtr>{});
        else if (const ZorvDocTreeNodePtr p = tree->findDocNode(parent->uuid))
            siblings = p->children;
        if (!siblings.isEmpty()) {
            // Starts from the first sibling rather than 0, so a list with only negative orders
            // still gives the next higher number.
            std::int64_t highest = treeOrderOf(*siblings.first()->docNode);
            for (const ZorvDocTreeNodePtr &s : siblings)
                highest = std::max(highest, treeOrderOf(*s->docNode));
            order = highest + 1;
        }
    }
    ZorvDocNode record;
    record.puuid = parent ? std::optional<QString>(parent->uuid) : std::nullopt;
    record.title = drawboard ? QStringLiteral("新建绘图白板") : QStringLiteral("新建节点");
    record.docNodeType = type;
    record.docRepoId = repo;
    record.docGroupId = group;
    record.orderIndex = order;
    co_await docService().createDocNode(record);
    if (!self)
        co_return;
    // The group is opened before the reload so that the new row can be seen.
    if (treeHasText(group)) {
        _expandedDocGroupIds->insert(*group);
        _saveExpandedDocGroupIds();
    }
    // Forced: a load already running may have queried before the page was created, so a second one
    // has to follow it.
    co_await fetchDocTree(group, true);
    if (!self)
        co_return;
    const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(group);
    // The record's uuid finds the new page in the reloaded tree. If the reload failed there is
    // nothing to open.
    const ZorvDocTreeNodePtr created = tree ? tree->findDocNode(record.uuid) : nullptr;
    if (!created || !created->docNode)
        co_return;
    // For a page created in another group, the host is moved to that group before the page is
    // opened.
    if (treeHasText(group) && group != docGroupId()) {
        expandDocGroup(*group);
        if (ZorvDocTreeHost *host = docGroupController())
            host->treeSelectDocGroup(*group);
    }
    // The page opens on the row as stored (owner and creation time): the page writes its
    // record back whole, and the local copy, without them, made the row nobody's.
    const ZorvDocNode stored = *created->docNode;
    co_await openDocNode(stored);
}

QCoro::Task<> ZorvDocTreeController::renameDocNode(ZorvDocNodePtr node, QString title) {
    TreeGuard self(this);
    if (!node)
        co_return;
    // Only the title is written, over the page as stored: the tree's row may be older than a
    // change made elsewhere since (a move, another device's edit), and a page deleted elsewhere
    // stays deleted.
    ZorvDocNode values = *node;
    values.title = _docTitleDisplayText(title);
    const QStringList fields{QStringLiteral("title")};
    const std::optional<ZorvDocNode> stored = co_await docService().updateDocNodeFields(values, fields);
    if (!self)
        co_return;
    // No record back means that the page was deleted: the user is told, and the reload takes the
    // row out of the tree.
    if (!stored) {
        showNotice(DocServiceImpl::nodeDeletedNotice());
        co_await fetchDocTree(node->docGroupId, true);
        co_return;
    }
    // Takes the title as the service stored it, which keeps the row equal to the store.
    node->title = stored->title;
    updateView();
    if (ZorvDocTreeHost *host = docGroupController())
        host->treeUpdateView();
}

void ZorvDocTreeController::onUpdateTitle(const ZorvDocNode &node) {
    // The tree's record takes the title as stored; the rows show its display form.
    if (const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(node.docGroupId)) {
        if (const ZorvDocTreeNodePtr found = tree->findDocNode(node.uuid)) {
            found->docNode->title = node.title;
            updateView();
        }
    }
    if (ZorvDocTreeHost *host = docGroupController())
        host->treeUpdateView();
}

QCoro::Task<> ZorvDocTreeController::deleteDocNodeList(QList<ZorvDocNode> nodes) {
    TreeGuard self(this);
    if (nodes.isEmpty())
        co_return;
    const ZorvResponse result = co_await docService().deleteDocNodeList(nodes);
    // Any other code leaves trees and tabs as they were.
    if (!self || result.code != 200)
        co_return;
    // The deleted pages may come from several groups; each group is reloaded once. A page without
    // a group is counted to the active one.
    QStringList groups;
    const QString active = docGroupId().value_or(QString());
    for (const ZorvDocNode &n : nodes) {
        const QString g = treeHasText(n.docGroupId) ? *n.docGroupId : active;
        if (!g.isEmpty() && !groups.contains(g))
            groups.append(g);
    }
    std::vector<QCoro::Task<>> loads;
    for (const QString &g : groups)
        loads.push_back(fetchDocTree(g, true));
    co_await treeAwaitAll(std::move(loads));
    if (!self)
        co_return;
    // The tabs are closed after the reloads, and the host is fetched here because it may have gone
    // during them.
    ZorvDocTreeHost *host = docGroupController();
    if (ZorvDocTreeTabs *tabs = host ? host->treeContentTabs() : nullptr)
        for (const ZorvDocNode &n : nodes)
            tabs->treeCloseTab(n.uuid);
}

// Returns the siblings of a page including itself, and as a side effect numbers them 0, 1, 2 and
// so on in the tree. No value means that the parent is not in this tree, which differs from an
// empty list.
std::optional<QList<ZorvDocNodePtr>> ZorvDocTreeController::getBrotherNodeList(const ZorvDocNode &node,
                                                                                const ZorvDocTree &tree) const {
    QList<ZorvDocTreeNodePtr> siblings;
    // A page without a parent id is a root, so its siblings are the roots.
    if (!node.puuid) {
        siblings = tree.roots.value_or(QList<ZorvDocTreeNodePtr>{});
    } else {
        const ZorvDocTreeNodePtr parent = tree.findDocNode(*node.puuid);
        if (!parent)
            return std::nullopt;
        siblings = parent->children;
    }
    QList<ZorvDocNodePtr> records = treeRecordsOf(siblings);
    for (int i = 0; i < records.size(); ++i)
        records[i]->orderIndex = i;
    return records;
}

QCoro::Task<> ZorvDocTreeController::moveDocNode(ZorvDocNode node, int direction) {
    TreeGuard self(this);
    const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(node.docGroupId);
    if (!tree)
        co_return;
    // The tree is changed before anything is stored; the steps below write the new order or, if
    // that fails, reload the old one.
    tree->moveDocNode(node, direction);
    const ZorvDocTreeNodePtr inTree = tree->findDocNode(node.uuid);
    // Prefers the tree's own record: the argument is a copy and may be older than the tree.
    const std::optional<QList<ZorvDocNodePtr>> brothers = getBrotherNodeList(inTree ? *inTree->docNode : node, *tree);
    if (brothers) {
        TreeChangeSet changes;
        // All siblings are written, not just the moved page: after a move to A, C, B they carry 0,
        // 1, 2, which is only right as a whole.
        changes.add(*brothers);
        const QList<ZorvDocNode> records = changes.records();
        const bool written = co_await _writePlaces(records);
        if (!self)
            co_return;
        if (!written) {
            // Some pages could not be written, so the order in memory no longer matches the store;
            // the reload brings the stored one back.
            co_await fetchDocTree(node.docGroupId, true);
            co_return;
        }
    }
    updateView();
}

// Within one group the tree decides. Between groups the move is refused only when the target is
// found below the dragged page, which would put a page inside itself.
bool ZorvDocTreeController::canMoveDocNode(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged) const {
    if (!target || !dragged || !treeHasText(target->docNode->docGroupId) || !treeHasText(dragged->docNode->docGroupId))
        return false;
    if (*target->docNode->docGroupId == *dragged->docNode->docGroupId) {
        const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(target->docNode->docGroupId);
        if (!tree)
            return false;
        // The nodes of the current tree: a dragged row may come from one since replaced.
        const ZorvDocTreeNodePtr t = tree->findDocNode(target->uuid());
        const ZorvDocTreeNodePtr d = tree->findDocNode(dragged->uuid());
        return tree->canDrag(t ? *t : *target, d ? *d : *dragged);
    }
    return !dragged->findDocNode(target->uuid());
}

QCoro::Task<> ZorvDocTreeController::moveDocNodeByDrag(ZorvDocTreeNodePtr target, ZorvDocTreeNodePtr dragged,
                                                       DragPosition position) {
    TreeGuard self(this);
    if (!target || !dragged)
        co_return;
    const std::optional<QString> targetGroup = target->docNode->docGroupId;
    const std::optional<QString> draggedGroup = dragged->docNode->docGroupId;
    // A move to another group also changes the group and repository of the whole subtree, so it
    // takes its own path.
    if (treeHasText(targetGroup) && treeHasText(draggedGroup) && *targetGroup != *draggedGroup) {
        co_await _moveDocNodeAcrossGroups(target, dragged, position);
        co_return;
    }
    const std::shared_ptr<ZorvDocTree> tree = getDocTreeForGroup(targetGroup);
    if (!tree)
        co_return;
    // Resolved by uuid in the current tree, as a reload may have replaced the nodes held by the
    // rows. If either is gone, nothing is moved.
    const ZorvDocTreeNodePtr t = tree->findDocNode(target->uuid());
    const ZorvDocTreeNodePtr d = tree->findDocNode(dragged->uuid());
    if (!t || !d)
        co_return;
    // The parents before the move; the comparison below finds the pages that got another one.
    const QHash<QString, std::optional<QString>> before = tree->getParentStatus();
    switch (position) {
    case DragPosition::top:
        tree->dragToTop(t, d);
        break;
    case DragPosition::bottom:
        tree->dragToBottom(t, d);
        break;
    case DragPosition::center:
        tree->dragToChildren(t, d);
        break;
    case DragPosition::none:
        break;
    }
    const QHash<QString, std::optional<QString>> after = tree->getParentStatus();
    TreeChangeSet changes;
    // The siblings at the new place, with fresh numbers. The set keeps each record once, so the
    // dragged page is not written twice.
    if (const std::optional<QList<ZorvDocNodePtr>> brothers = getBrotherNodeList(*d->docNode, *tree))
        changes.add(*brothers);
    // Adds pages whose parent changed, wherever they now are; a page that kept its parent and is
    // no sibling of the dragged one is not written.
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            if (const ZorvDocTreeNodePtr moved = tree->findDocNode(it.key()))
                changes.add(moved->docNode);
    const QList<ZorvDocNode> records = changes.records();
    const bool written = co_await _writePlaces(records);
    if (!self)
        co_return;
    if (!written) {
        co_await fetchDocTree(targetGroup, true);
        co_return;
    }
    updateView();
}

namespace {

// Takes the node out of its place in the tree; the siblings left are renumbered into the change set.
void treeRemoveNode(ZorvDocTree &tree, const ZorvDocTreeNodePtr &node, TreeChangeSet &changes) {
    // Read before the removal, which may cut the link to the parent.
    const ZorvDocTreeNodePtr parent = node->parentNode();
    tree.deleteDocNode(*node);
    const QList<ZorvDocTreeNodePtr> left = parent ? parent->children : tree.roots.value_or(QList<ZorvDocTreeNodePtr>{});
    treeRenumber(treeRecordsOf(left), changes);
}

// The node and every page below it take the group and the repository.
QList<ZorvDocNode> treeApplyGroup(const ZorvDocTreeNodePtr &node, const QString &groupId,
                                  const std::optional<QString> &repoId, TreeChangeSet &changes) {
    // The list covers the node itself and the pages below it, so no child is left behind in the
    // old group.
    QList<ZorvDocTreeNodePtr> subtree;
    node->getList(subtree);
    QList<ZorvDocNode> moved;
    for (const ZorvDocTreeNodePtr &n : subtree) {
        n->docNode->docGroupId = groupId;
        n->docNode->docRepoId = repoId;
        changes.add(n->docNode);
        // Copied before the callers set the new parent and order; they use this list only for its
        // uuids and write the records from the change set.
        moved.append(*n->docNode);
    }
    return moved;
}

QSet<QString> treeUuidsOf(const QList<ZorvDocNode> &nodes) {
    QSet<QString> uuids;
    for (const ZorvDocNode &n : nodes)
        uuids.insert(n.uuid);
    return uuids;
}

std::int64_t treeNextOrder(const QList<ZorvDocTreeNodePtr> &list) {
    // Starts at -1 so that an empty list gives 0; orders 0 and 4 give 5.
    std::int64_t highest = -1;
    for (const ZorvDocTreeNodePtr &n : list)
        highest = std::max(highest, treeOrderOf(*n->docNode));
    return highest + 1;
}

} // namespace

// Takes the subtree out of the source tree, gives it the new group, places it next to or inside
// the target, writes the result and reloads both groups.
QCoro::Task<> ZorvDocTreeController::_moveDocNodeAcrossGroups(ZorvDocTreeNodePtr target, ZorvDocTreeNodePtr dragged,
                                                              DragPosition position) {
    TreeGuard self(this);
    const std::optional<QString> source = dragged->docNode->docGroupId;
    const std::optional<QString> destination = target->docNode->docGroupId;
    if (!treeHasText(source) || !treeHasText(destination))
        co_return;
    // The destination's siblings are needed to work out the order, so its tree has to be there
    // first. This may wait, which is why the trees are fetched only afterwards.
    co_await _ensureTreeForMove(*destination);
    if (!self)
        co_return;
    const std::shared_ptr<ZorvDocTree> sourceTree = getDocTreeForGroup(source);
    const std::shared_ptr<ZorvDocTree> destinationTree = getDocTreeForGroup(destination);
    if (!sourceTree || !destinationTree)
        co_return;
    const ZorvDocTreeNodePtr d = sourceTree->findDocNode(dragged->uuid());
    const ZorvDocTreeNodePtr t = destinationTree->findDocNode(target->uuid());
    // Falls back to the node handed in when the current tree no longer has it.
    const ZorvDocTreeNodePtr draggedNode = d ? d : dragged;
    const ZorvDocTreeNodePtr targetNode = t ? t : target;
    TreeChangeSet changes;
    treeRemoveNode(*sourceTree, draggedNode, changes);
    // The target's repository wins over the host's, so the page follows the place it is dropped
    // at.
    const std::optional<QString> repo = treeHasText(targetNode->docNode->docRepoId) ? targetNode->docNode->docRepoId
                                                                                    : docRepoId();
    const QList<ZorvDocNode> moved = treeApplyGroup(draggedNode, *destination, repo, changes);
    const ZorvDocNodePtr record = draggedNode->docNode;
    if (position == DragPosition::center) {
        // Dropped inside, the page goes after the target's last child.
        record->orderIndex = treeNextOrder(targetNode->children);
        record->puuid = targetNode->docNode->uuid;
        changes.add(record);
        // Opens the target so that the moved page is visible once the tree has been reloaded.
        targetNode->expanded = true;
    } else if (position == DragPosition::top || position == DragPosition::bottom) {
        const ZorvDocTreeNodePtr parent = targetNode->parentNode();
        QList<ZorvDocNodePtr> list =
            treeRecordsOf(parent ? parent->children : destinationTree->roots.value_or(QList<ZorvDocTreeNodePtr>{}));
        qsizetype index = -1;
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i]->uuid == targetNode->docNode->uuid)
                index = i;
        // With A, B, C and target B, top inserts at 1 and bottom at 2. Below C the index is 3, the
        // size of the list, which is still a valid place to insert.
        if (index >= 0 && position == DragPosition::bottom)
            ++index;
        // The target is missing from its siblings, so the page goes to the end.
        if (index < 0 || index > list.size())
            list.append(record);
        else
            list.insert(index, record);
        // Beside the target means under the same parent; beside a root the page becomes a root
        // itself.
        record->puuid = parent ? std::optional<QString>(parent->docNode->uuid) : std::nullopt;
        treeRenumber(list, changes);
    }
    // The contents go with their pages (the service moves them with the written rows).
    const QList<ZorvDocNode> records = changes.records();
    // The answer is not needed here, since both groups are reloaded below whether or not all rows
    // were written.
    co_await _writePlaces(records, treeUuidsOf(moved));
    if (!self)
        co_return;
    if (position == DragPosition::center) {
        // Stored before the reload, which reads the open rows from there.
        co_await writeDocTreeExpandStatus(*destination);
        if (!self)
            co_return;
    }
    expandDocGroup(*destination);
    co_await _refreshMovedGroups(*source, *destination);
}

// Puts a page with its subtree at the end of another group's roots; it needs no target page,
// unlike a drag.
QCoro::Task<> ZorvDocTreeController::moveDocNodeToGroup(ZorvDocTreeNodePtr node, QString groupId,
                                                        std::optional<QString> repoId) {
    TreeGuard self(this);
    if (!node || groupId.isEmpty() || !treeHasText(node->docNode->docGroupId))
        co_return;
    const QString source = *node->docNode->docGroupId;
    co_await _ensureTreeForMove(groupId);
    if (!self)
        co_return;
    const std::shared_ptr<ZorvDocTree> sourceTree = getDocTreeForGroup(source);
    // Only the source tree is required. Without a destination tree the page gets order 0.
    if (!sourceTree)
        co_return;
    const std::shared_ptr<ZorvDocTree> destinationTree = getDocTreeForGroup(groupId);
    const ZorvDocTreeNodePtr found = sourceTree->findDocNode(node->uuid());
    const ZorvDocTreeNodePtr moving = found ? found : node;
    TreeChangeSet changes;
    treeRemoveNode(*sourceTree, moving, changes);
    // The repository argument wins, then the host's, then the one the page already has.
    const std::optional<QString> repo = treeHasText(repoId)      ? repoId
                                        : treeHasText(docRepoId()) ? docRepoId()
                                                                   : moving->docNode->docRepoId;
    const QList<ZorvDocNode> moved = treeApplyGroup(moving, groupId, repo, changes);
    // The old parent stays in the source group, so the page must become a root. The record was
    // added to the change set earlier, and these later values still get written.
    moving->docNode->puuid = std::nullopt;
    moving->docNode->orderIndex =
        treeNextOrder(destinationTree ? destinationTree->roots.value_or(QList<ZorvDocTreeNodePtr>{}) : QList<ZorvDocTreeNodePtr>{});
    changes.add(moving->docNode);
    const QList<ZorvDocNode> records = changes.records();
    co_await _writePlaces(records, treeUuidsOf(moved));
    if (!self)
        co_return;
    expandDocGroup(groupId);
    co_await _refreshMovedGroups(source, groupId);
}

QCoro::Task<bool> ZorvDocTreeController::_writePlaces(QList<ZorvDocNode> records, QSet<QString> regrouped) {
    // Only the places are written, over the pages as stored: the tree's rows may be older than a
    // rename made elsewhere since, and pages deleted elsewhere stay deleted.
    TreeGuard self(this);
    // Split in two because pages that change group need more fields written than the siblings that
    // were only renumbered.
    QList<ZorvDocNode> inPlace, moved;
    for (const ZorvDocNode &r : records)
        (regrouped.contains(r.uuid) ? moved : inPlace).append(r);
    qsizetype written = 0;
    if (!inPlace.isEmpty()) {
        // Group and repository are left out for these, so a row whose group changed elsewhere is
        // not pulled back.
        const QStringList fields{QStringLiteral("puuid"), QStringLiteral("orderIndex")};
        const QList<ZorvDocNode> stored =
            co_await docService().updateDocNodeListFields(inPlace, fields);
        written += stored.size();
    }
    if (!self)
        co_return false;
    if (!moved.isEmpty()) {
        const QStringList fields{QStringLiteral("puuid"), QStringLiteral("orderIndex"), QStringLiteral("docGroupId"),
                                 QStringLiteral("docRepoId")};
        const QList<ZorvDocNode> stored = co_await docService().updateDocNodeListFields(moved, fields);
        written += stored.size();
    }
    // The service returns the rows it wrote. Four sent and three back means that one page no
    // longer exists; the user is told and the caller learns that memory and store differ. An empty
    // list counts as written.
    if (written == records.size())
        co_return true;
    if (self)
        showNotice(DocServiceImpl::nodeDeletedNotice());
    co_return false;
}

void ZorvDocTreeController::showNotice(const QString &text) {
    notices << text;
    showShellToast(_context, text);
}

// Loads only when no tree is known. A failed load leaves none, so the callers test the tree again
// afterwards.
QCoro::Task<> ZorvDocTreeController::_ensureTreeForMove(QString groupId) {
    if (!getDocTreeForGroup(groupId))
        co_await fetchDocTree(groupId);
}

// Both reloads are forced, as a load already running may hold the state from before the move.
// Within one group a single reload is enough.
QCoro::Task<> ZorvDocTreeController::_refreshMovedGroups(QString sourceGroupId, QString destinationGroupId) {
    std::vector<QCoro::Task<>> loads;
    loads.push_back(fetchDocTree(sourceGroupId, true));
    if (destinationGroupId != sourceGroupId)
        loads.push_back(fetchDocTree(destinationGroupId, true));
    co_await treeAwaitAll(std::move(loads));
}

} // namespace zorv

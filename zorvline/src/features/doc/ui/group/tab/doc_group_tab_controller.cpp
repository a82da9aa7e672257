/*
 * Loads one document repository and its groups, chooses the selected group and writes tab changes
 * back through the document service. A refresh finds the repository, then its groups, then settles
 * the selection and copies the outcome into a cache shared by the whole process, from which
 * another controller can fill its tabs before its own load ends. The methods are coroutines, so
 * the controller may be gone after a wait; a guarded pointer is checked before members are touched
 * again. A dragged tab shows in its new place at once and goes back if storing the order fails.
 */
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "moc_doc_group_tab_controller.cpp"

#include "core/config/config_service.h"
#include "features/doc/service/doc_service.h"
#include "parts/nav/desktop_menu_bar.h"
#include "core/recent/recent_items_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/json.h"

#include <QPointer>

#include <algorithm>

namespace zorv {

namespace {

// The id is kept apart from the repository, so a load that found no repository still records which
// id it was for.
struct DocGroupTabCache {
    QList<ZorvDocGroup> groups;
    std::optional<ZorvDocRepository> repository;
    std::optional<QString> repoId;
};

// Made at first use and shared by every controller. There is no lock, so all use has to stay on
// one thread.
DocGroupTabCache &docGroupTabCache() {
    static DocGroupTabCache cache;
    return cache;
}

bool hasText(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// The optional is tested, not its value, so an order index of 0 counts and does not fall through
// to the row id.
template <class Record>
qint64 docTabOrderKey(const Record &r) {
    if (r.orderIndex)
        return *r.orderIndex;
    if (r.id)
        return *r.id;
    return 0;
}

// Stability matters for equal keys: records with neither order index nor id all get 0 and keep the
// order they came in.
template <class Record>
void sortDocTabOrder(QList<Record> &records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record &a, const Record &b) { return docTabOrderKey(a) < docTabOrderKey(b); });
}

} // namespace

DocGroupTabController::DocGroupTabController(std::optional<QString> groupId, std::optional<QString> repoId,
                                             QObject *parent)
    : ui::MvcController(parent), docRepoId(std::move(repoId)), docGroupId(std::move(groupId)) {}

DocGroupTabController::~DocGroupTabController() = default;

DocServiceImpl &DocGroupTabController::docService() {
    // The pointer is kept, so a later change of the current space does not move this controller to
    // another service.
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

void DocGroupTabController::sortInTabOrder(QList<ZorvDocGroup> &list) { sortDocTabOrder(list); }
void DocGroupTabController::sortInTabOrder(QList<ZorvDocNode> &list) { sortDocTabOrder(list); }

const QList<ZorvDocGroup> &DocGroupTabController::cachedGroups() { return docGroupTabCache().groups; }
const std::optional<ZorvDocRepository> &DocGroupTabController::cachedRepository() {
    return docGroupTabCache().repository;
}
const std::optional<QString> &DocGroupTabController::cachedRepoId() { return docGroupTabCache().repoId; }
void DocGroupTabController::resetCacheForTests() { docGroupTabCache() = DocGroupTabCache{}; }

// The pointer leads into the groups list and is valid only until that list changes; callers copy
// the group at once.
const ZorvDocGroup *DocGroupTabController::findGroup(const QString &uuid) const {
    for (const ZorvDocGroup &g : groups)
        if (g.uuid == uuid)
            return &g;
    return nullptr;
}

void DocGroupTabController::writeCache() {
    DocGroupTabCache &cache = docGroupTabCache();
    cache.groups = groups;
    cache.repository = repository;
    cache.repoId = repository ? std::optional<QString>(repository->uuid) : docRepoId;
}

// Takes the cache only when it agrees with the ids this controller was given; otherwise it starts
// empty rather than show another repository's tabs. With neither id given, any filled cache will
// do.
void DocGroupTabController::restoreStateFromCache() {
    const DocGroupTabCache &cache = docGroupTabCache();
    bool usable = cache.repoId.has_value();
    if (usable && hasText(docRepoId) && *docRepoId != *cache.repoId)
        usable = false;
    // A wanted group that is missing from the cached list rules out the whole cache, even when the
    // repository id matches.
    if (usable && hasText(docGroupId)) {
        usable = std::any_of(cache.groups.begin(), cache.groups.end(),
                             [this](const ZorvDocGroup &g) { return g.uuid == *docGroupId; });
    }
    if (!usable) {
        groups.clear();
        selectedGroup.reset();
        repository.reset();
    } else {
        groups = cache.groups;
        sortInTabOrder(groups);
        repository = cache.repository;
        if (repository)
            docRepoId = repository->uuid;
        selectedGroup.reset();
        if (docGroupId)
            if (const ZorvDocGroup *g = findGroup(*docGroupId))
                selectedGroup = *g;
    }
    updateView();
}

// A repository id wins over a group id. With only a group id the group is read first and leads to
// its repository; with neither, repository and selection are cleared.
QCoro::Task<> DocGroupTabController::queryDocRepo() {
    QPointer<DocGroupTabController> self(this);
    DocServiceImpl &service = docService();
    if (hasText(docRepoId)) {
        // A local copy, since the member may be changed while the query is waiting.
        const QString id = *docRepoId;
        std::optional<ZorvDocRepository> found = co_await service.queryDocRepo(id);
        if (!self)
            co_return;
        repository = std::move(found);
        if (!repository)
            selectedGroup.reset();
    } else if (!docGroupId) {
        selectedGroup.reset();
        repository.reset();
    } else {
        const QString groupId = *docGroupId;
        std::optional<ZorvDocGroup> group = co_await service.queryDocGroup(groupId);
        if (!self)
            co_return;
        selectedGroup = group;
        // Once the group has named its repository, the next refresh goes straight by repository
        // id.
        docRepoId = group ? group->docRepoId : std::nullopt;
        if (docRepoId) {
            const QString id = *docRepoId;
            std::optional<ZorvDocRepository> found = co_await service.queryDocRepo(id);
            if (!self)
                co_return;
            repository = std::move(found);
        } else {
            repository.reset();
        }
    }
    updateView();
}

// Works on the repository that queryDocRepo left behind, so it has to run after it.
QCoro::Task<> DocGroupTabController::queryDocGroupList() {
    QPointer<DocGroupTabController> self(this);
    if (!repository) {
        groups.clear();
        updateView();
        co_return;
    }
    const QString repoId = repository->uuid;
    const ZorvResponse response = co_await docService().queryDocGroupList(repoId, std::nullopt);
    if (!self)
        co_return;
    // Filled aside, so the old tabs stay until the answer has been read. An answer without a
    // "data" array leaves no groups.
    QList<ZorvDocGroup> loadedGroups;
    if (response.data && response.data->is_object() && response.data->contains("data") &&
        (*response.data)["data"].is_array()) {
        for (const Json &entry : (*response.data)["data"])
            loadedGroups.append(ZorvDocGroup::fromJson(entry));
        sortInTabOrder(loadedGroups);
    }
    groups = std::move(loadedGroups);
    updateView();
}

QCoro::Task<> DocGroupTabController::refresh() {
    QPointer<DocGroupTabController> self(this);
    // While this is false, isWorkspaceUnavailable stays false, so a missing repository is not
    // reported before the load has ended.
    loaded = false;
    updateView();
    co_await queryDocRepo();
    if (!self)
        co_return;
    if (!repository) {
        groups.clear();
        selectedGroup.reset();
        docGroupId.reset();
        loaded = true;
        writeCache();
    } else {
        co_await queryDocGroupList();
        if (!self)
            co_return;
        // The selection is settled first because the next call stores the selected group as the
        // last opened one.
        resolveSelectedGroup();
        rememberCurrentRepository();
        writeCache();
        loaded = true;
    }
    updateView();
}

// Tries the current group id, then the group remembered for this repository, then the first tab.
// An id whose group is gone is thereby replaced by one that exists.
void DocGroupTabController::resolveSelectedGroup() {
    if (groups.isEmpty()) {
        docGroupId.reset();
        selectedGroup.reset();
        return;
    }
    const ZorvDocGroup *candidate = nullptr;
    if (hasText(docGroupId))
        candidate = findGroup(*docGroupId);
    const QString key = repository && !repository->uuid.isEmpty() ? repository->uuid : docRepoId.value_or(QString());
    if (!candidate && !key.isEmpty()) {
        const QString remembered =
            configService().readConfig<QString>(kLastOpenedGroupKeyPrefix + key).value_or(QString());
        if (!remembered.isEmpty())
            candidate = findGroup(remembered);
    }
    if (!candidate)
        candidate = &groups.first();
    selectedGroup = *candidate;
    docGroupId = candidate->uuid;
}

void DocGroupTabController::rememberCurrentRepository() {
    if (!repository || repository->uuid.isEmpty())
        return;
    const QString title = repository->title.value_or(QString()).trimmed();
    // A title that is blank after trimming is replaced by the uuid, so the recent entry always has
    // a label.
    recentItemsService().addDoc(repository->uuid, title.isEmpty() ? repository->uuid : title);
    if (selectedGroup && !selectedGroup->uuid.isEmpty())
        configService().writeConfig<QString>(kLastOpenedGroupKeyPrefix + repository->uuid, selectedGroup->uuid);
}

void DocGroupTabController::syncSelectedGroup(const QString &groupId) {
    if (groupId.isEmpty())
        return;
    // The id is kept even when no loaded group has it; the selection is then empty until
    // resolveSelectedGroup runs again.
    docGroupId = groupId;
    const ZorvDocGroup *g = findGroup(groupId);
    selectedGroup = g ? std::optional<ZorvDocGroup>(*g) : std::nullopt;
}

std::optional<int> DocGroupTabController::resolveReorderTargetIndex(int count, int oldIndex, int newIndex) {
    if (count < 2 || oldIndex < 0 || oldIndex >= count)
        return std::nullopt;
    // Taking the tab out shifts later places down by one. With 4 tabs, moving 1 to 3 lands at 2,
    // moving 1 to 2 lands at 1 and is refused as no move, and moving 3 to 0 lands at 0.
    const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    if (target < 0 || target >= count || target == oldIndex)
        return std::nullopt;
    return target;
}

QCoro::Task<bool> DocGroupTabController::reorderTabs(int oldIndex, int newIndex) {
    const std::optional<int> target = resolveReorderTargetIndex(int(groups.size()), oldIndex, newIndex);
    if (!target)
        co_return false;
    QPointer<DocGroupTabController> self(this);
    const QList<ZorvDocGroup> snapshot = groups;
    ZorvDocGroup moved = groups.takeAt(oldIndex);
    groups.insert(*target, std::move(moved));
    // Every group gets a number, not just the moved one, so the order no longer leans on row ids.
    for (int i = 0; i < groups.size(); ++i)
        groups[i].orderIndex = i;
    // The selected group is a copy, so it is taken anew to carry its new order index.
    resolveSelectedGroup();
    writeCache();
    updateView();
    bool stored = false;
    bool someDeleted = false;
    try {
        QList<ZorvDocGroup> toStore = groups;
        if (storeGroupOrder) {
            co_await storeGroupOrder(std::move(toStore));
        } else {
            // Only the places, over the groups as stored: the tabs' rows may be older than a
            // rename made elsewhere since, and groups deleted elsewhere stay deleted.
            const qsizetype count = toStore.size();
            const QStringList fields{QStringLiteral("orderIndex")};
            const QList<ZorvDocGroup> written =
                co_await docService().updateDocGroupListFields(std::move(toStore), fields);
            // Fewer groups written than sent means some were deleted elsewhere; the list is then
            // loaded again.
            someDeleted = written.size() != count;
        }
        stored = true;
    } catch (...) {
        // A failure to store ends here and reaches the caller as false, not as an exception.
        stored = false;
    }
    if (!self)
        co_return stored;
    if (stored && someDeleted) {
        showNotice(DocServiceImpl::groupDeletedNotice());
        co_await refresh();
        co_return true;
    }
    if (stored) {
        writeCache();
        co_return true;
    }
    // The snapshot holds each group with its order index of before the move.
    groups = snapshot;
    resolveSelectedGroup();
    writeCache();
    updateView();
    co_return false;
}

QCoro::Task<> DocGroupTabController::updateGroup(ZorvDocGroup group) {
    // A rename: only the title, over the group as stored; a group deleted elsewhere while the
    // dialog was open stays deleted.
    QPointer<DocGroupTabController> self(this);
    const QStringList fields{QStringLiteral("title")};
    const std::optional<ZorvDocGroup> stored = co_await docService().updateDocGroupFields(std::move(group), fields);
    if (!self)
        co_return;
    if (!stored)
        showNotice(DocServiceImpl::groupDeletedNotice());
    co_await refresh();
}

void DocGroupTabController::showNotice(const QString &text) {
    notices << text;
    showShellToast(nullptr, text);
}

QCoro::Task<> DocGroupTabController::deleteGroup(ZorvDocGroup group) {
    QPointer<DocGroupTabController> self(this);
    co_await docService().deleteDocGroup(std::move(group));
    if (self)
        co_await refresh();
}

bool DocGroupTabController::isWorkspaceUnavailable() const { return loaded && hasText(docRepoId) && !repository; }

} // namespace zorv

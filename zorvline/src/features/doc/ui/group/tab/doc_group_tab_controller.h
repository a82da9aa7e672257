#pragma once
// The group tabs of a document repository: loads the repository and its groups,
// picks the selected group, remembers it per repository, keeps the tab order
// when a tab is dragged and forwards group edits to the document service. A
// process-wide copy of the last loaded repository lets a reopened page show its
// tabs before the database answers.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

class DocServiceImpl;

class DocGroupTabController : public ui::MvcController {
    Q_OBJECT
public:
    DocGroupTabController(std::optional<QString> docGroupId, std::optional<QString> docRepoId,
                          QObject *parent = nullptr);
    ~DocGroupTabController() override;

    static inline const QString kLastOpenedGroupKeyPrefix = QStringLiteral("doc_last_opened_group:");

    std::optional<QString> docRepoId;
    std::optional<QString> docGroupId;
    std::optional<ZorvDocGroup> selectedGroup;
    std::optional<ZorvDocRepository> repository;
    bool loaded = false;
    QList<ZorvDocGroup> groups;

    // The current space's service unless one was given.
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }
    // Stores a new group order; the service's list update unless replaced (tests).
    std::function<QCoro::Task<>(QList<ZorvDocGroup>)> storeGroupOrder;
    // The notices shown (a group deleted elsewhere before a change was written).
    QStringList notices;

    void restoreStateFromCache();
    QCoro::Task<> refresh();
    QCoro::Task<> queryDocRepo();
    QCoro::Task<> queryDocGroupList();
    void syncSelectedGroup(const QString &groupId);
    // Indexes as reorderable lists give them: the new index counts positions
    // before the moved tab is taken out. True when the new order was stored.
    QCoro::Task<bool> reorderTabs(int oldIndex, int newIndex);
    // Renames the group: its title only, over the group as stored.
    QCoro::Task<> updateGroup(ZorvDocGroup group);
    QCoro::Task<> deleteGroup(ZorvDocGroup group);
    bool isWorkspaceUnavailable() const;

    // The place a tab moved from oldIndex lands at among count tabs; none for a refused move.
    static std::optional<int> resolveReorderTargetIndex(int count, int oldIndex, int newIndex);
    // Ascending by orderIndex, else row id, else 0; stable.
    static void sortInTabOrder(QList<ZorvDocGroup> &groups);
    static void sortInTabOrder(QList<ZorvDocNode> &nodes);

    // The process-wide copy of the last loaded repository.
    static const QList<ZorvDocGroup> &cachedGroups();
    static const std::optional<ZorvDocRepository> &cachedRepository();
    static const std::optional<QString> &cachedRepoId();
    static void resetCacheForTests();

private:
    void showNotice(const QString &text);
    void resolveSelectedGroup();
    void rememberCurrentRepository();
    void writeCache();
    const ZorvDocGroup *findGroup(const QString &uuid) const;

    DocServiceImpl *_docService = nullptr;
};

} // namespace zorv

#pragma once
// What the document tree view and its repository header use of the repository
// page beyond the tree controller's own view of it: the group tabs (groups,
// repository, group edits), the page's refresh and the repository list. The
// repository page's controller implements it; the tree view finds it through
// the tree controller's bound page controller.
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace zorv {

class DocTreeViewHost {
public:
    virtual ~DocTreeViewHost() = default;

    // ---- the group tabs; hasGroupTabs is false while the page has none
    virtual bool hasGroupTabs() const = 0;
    // The repository's groups in display order.
    virtual QList<ZorvDocGroup> sidebarGroups() const = 0;
    // The repository the group tabs loaded.
    virtual std::optional<ZorvDocRepository> sidebarRepository() const = 0;
    // The page's own repository id (the route's, or the loaded one's).
    virtual std::optional<QString> sidebarDocRepoId() const = 0;
    // The active group.
    virtual std::optional<QString> sidebarDocGroupId() const = 0;
    // Moves one tab; the new index counts places before it is taken out. True when stored.
    virtual QCoro::Task<bool> reorderGroupTabs(int oldIndex, int newIndex) = 0;
    virtual QCoro::Task<> updateGroup(ZorvDocGroup group) = 0;
    virtual QCoro::Task<> deleteGroup(ZorvDocGroup group) = 0;
    virtual QCoro::Task<> refreshGroupTabs() = 0;

    // ---- the page
    // Reloads the group tabs and the tree.
    virtual QCoro::Task<> refreshPage() = 0;
    // The repositories of the space (at most 100).
    virtual QCoro::Task<QList<ZorvDocRepository>> getAllRepositories() = 0;
};

} // namespace zorv

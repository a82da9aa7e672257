#pragma once
// The controller of a repository page's sidebar: every group of the repository
// is a collapsible section showing that group's page tree. It loads the trees
// (kept in process-wide caches so that a reopened page shows them at once),
// remembers which groups and pages are expanded, runs the sidebar search,
// opens and reveals pages, keeps the open content tabs in step with the latest
// page records, and creates, renames, deletes and moves pages.
//
// It reads the repository page through ZorvDocTreeHost (the page's group
// controller implements it) and the content tabs through ZorvDocTreeTabs.
#include "features/doc/desktop/group/content/open_position.h"
#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "features/doc/desktop/group/tree/search/doc_search_helper.h"
#include "kit/drag/drag_position.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;
class DocServiceImpl;
class RunningTask;

// The two panes of the content area: primary is the left one, secondary the right one.
enum class DocTreePane { primary, secondary };

// What the tree controller uses of the content tabs (the content layout controller).
class ZorvDocTreeTabs {
public:
    virtual ~ZorvDocTreeTabs() = default;
    // The ids of the pane's open tabs, in strip order.
    virtual QStringList treeOpenTabIds(DocTreePane pane) const = 0;
    // The pane's tab of that id takes the title and the page record (content
    // item too) and is measured again; false when the pane has no such tab.
    virtual bool treeUpdateTab(DocTreePane pane, const QString &id, const QString &title, const ZorvDocNode &node) = 0;
    // Rebuilds the pane's strip.
    virtual void treeUpdatePaneView(DocTreePane pane) = 0;
    virtual void treeCloseTab(const QString &id) = 0;
    // The selected page's id.
    virtual std::optional<QString> treeSelectId() const = 0;
    virtual void treeSetSelectId(std::optional<QString> id) = 0;
    virtual void treeSaveLayoutState() = 0;
    virtual void treeOnUpdateSelectItem() = 0;
};

// What the tree controller uses of the repository page's controller.
class ZorvDocTreeHost {
public:
    virtual ~ZorvDocTreeHost() = default;
    // The repository the group tabs loaded; else the page's own repository id.
    virtual std::optional<QString> treeDocRepoId() const = 0;
    // The active group.
    virtual std::optional<QString> treeDocGroupId() const = 0;
    // The repository's groups in display order (empty without group tabs).
    virtual QList<ZorvDocGroup> treeDocGroups() const = 0;
    // Whether there are group tabs and they finished loading.
    virtual bool treeDocGroupsLoaded() const = 0;
    // The page selected in the content area (the content layout's selectId).
    virtual std::optional<QString> treeSelectedDocNodeId() const = 0;
    virtual void treeSyncActiveDocGroup(const QString &groupId) = 0;
    virtual void treeSelectDocGroup(const QString &groupId) = 0;
    virtual void treeOpenDocNode(const ZorvDocNode &node, std::optional<OpenPosition> openPosition,
                                 std::optional<SearchItem> searchItem) = 0;
    virtual void treeUpdateView() = 0;
    // The content layout controller; null when there is none.
    virtual ZorvDocTreeTabs *treeContentTabs() = 0;
};

class ZorvDocTreeController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit ZorvDocTreeController(QObject *parent = nullptr);
    ~ZorvDocTreeController() override;

    // ---- state
    // The repository page's controller; null when unbound or gone.
    ZorvDocTreeHost *docGroupController() const;
    // The current space's service, taken at first use.
    DocServiceImpl &docService();
    // Tests and other spaces may give their own.
    void setDocService(DocServiceImpl *service) { _docService = service; }
    DesktopTextController *searchController() const { return _searchController.get(); }
    QPointF dragOffset;
    QList<SearchResult> searchResults;
    std::shared_ptr<ZorvDocTree> docTree;
    QHash<QString, std::shared_ptr<ZorvDocTree>> docTreesByGroupId;
    QHash<QString, int> groupDocCounts;
    QSet<QString> loadingDocGroupIds;
    QSet<QString> &expandedDocGroupIds() { return *_expandedDocGroupIds; }
    const QSet<QString> &expandedDocGroupIds() const { return *_expandedDocGroupIds; }
    std::shared_ptr<DocSearchHelper> searchHelper;
    // The notices shown over the tree (a page deleted elsewhere before a change was written).
    QStringList notices;
    void showNotice(const QString &text);

    std::optional<QString> docRepoId() const;
    std::optional<QString> docGroupId() const;
    std::optional<QString> currentDocNodeUuid() const;
    int repositoryDocCount() const;

    // ---- lifecycle
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void bindDocGroupController(ZorvDocTreeHost *controller);

    // ---- loading
    QCoro::Task<> refreshWorkspace(bool forceRefresh = false);
    QCoro::Task<> refresh();
    // Loads one group's tree (the active group when none is given). While the
    // group loads, a request waits for that load; with `reloadAfterRunning` it
    // waits for one more load that starts after it (data changed meanwhile).
    QCoro::Task<> fetchDocTree(std::optional<QString> groupId = std::nullopt, bool reloadAfterRunning = false);
    QCoro::Task<> fetchExpandedDocGroupTrees(bool forceRefresh);
    QCoro::Task<> fetchDocGroupCounts();
    std::shared_ptr<ZorvDocTree> getDocTreeForGroup(const std::optional<QString> &groupId) const;
    QList<ZorvDocTreeNodePtr> getExpandedDocNodeList(const std::optional<QString> &groupId) const;
    // Stored text that is not a JSON object counts as nothing stored.
    QHash<QString, bool> readDocTreeExpandStatus(const QString &groupId);
    QCoro::Task<> writeDocTreeExpandStatus(std::optional<QString> groupId = std::nullopt);

    // ---- groups
    bool isDocGroupExpanded(const QString &groupId) const;
    void toggleDocGroupExpanded(const QString &groupId);
    void expandDocGroup(const QString &groupId);
    void ensureDocGroupTreeLoaded(const QString &groupId, bool forceRefresh = false);

    // ---- search, open, reveal
    QCoro::Task<> searchDoc();
    void clearSearch();
    QCoro::Task<> openDocNode(ZorvDocNode node, bool reveal = false, std::optional<SearchItem> searchItem = std::nullopt);
    QCoro::Task<> revealDocNode(ZorvDocNode node);
    void openRightDocNode(const ZorvDocNode &node);
    ZorvDocTreeNodePtr findLoadedDocNode(const QString &id) const;
    static void clearCache();

    // ---- page changes
    // `parent` none for a group's top level; `type` none, "mindmap" or "drawboard".
    QCoro::Task<> createDocNode(std::optional<ZorvDocNode> parent, std::optional<QString> type,
                                std::optional<QString> groupId, std::optional<QString> repoId);
    // Stores the display form of the title ("未命名" for a blank one).
    QCoro::Task<> renameDocNode(ZorvDocNodePtr node, QString title);
    // A title changed elsewhere (an UpdateTitleNotification's page record).
    void onUpdateTitle(const ZorvDocNode &node);
    QCoro::Task<> deleteDocNodeList(QList<ZorvDocNode> nodes);
    QCoro::Task<> moveDocNode(ZorvDocNode node, int direction);
    bool canMoveDocNode(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged) const;
    QCoro::Task<> moveDocNodeByDrag(ZorvDocTreeNodePtr target, ZorvDocTreeNodePtr dragged, DragPosition position);
    QCoro::Task<> moveDocNodeToGroup(ZorvDocTreeNodePtr node, QString groupId, std::optional<QString> repoId);
    // The page's siblings, renumbered 0 upwards in place; none when its parent is not in the tree.
    std::optional<QList<ZorvDocNodePtr>> getBrotherNodeList(const ZorvDocNode &node, const ZorvDocTree &tree) const;

private:
    struct GroupLoad;
    std::optional<QString> _expandedDocGroupStateKey() const;
    QString _expandedDocGroupCacheKey() const;
    std::optional<QSet<QString>> _readPersistedExpandedDocGroupIds() const;
    void _restoreExpandedDocGroupIds();
    std::optional<QSet<QString>> _loadedDocGroupIds() const;
    void _normalizeExpandedDocGroupIds();
    void _ensureActiveDocGroupExpanded();
    void _cacheExpandedDocGroupIds();
    void _saveExpandedDocGroupIds();
    void _pruneTreeStateToCurrentGroups();
    void _syncLegacyDocTreeToActiveGroup();
    QCoro::Task<> _syncOpenTabsWithLatestNodes();
    QCoro::Task<> _loadDocTree(QString groupId, bool activeLoad);
    QCoro::Task<> _moveDocNodeAcrossGroups(ZorvDocTreeNodePtr target, ZorvDocTreeNodePtr dragged, DragPosition position);
    QCoro::Task<> _ensureTreeForMove(QString groupId);
    QCoro::Task<> _refreshMovedGroups(QString sourceGroupId, QString destinationGroupId);
    // Writes the places of the changed rows over the rows as stored (and the group and repository
    // of those in `regrouped`); false, with the notice, when one was deleted elsewhere.
    QCoro::Task<bool> _writePlaces(QList<ZorvDocNode> records, QSet<QString> regrouped = {});

    ZorvDocTreeHost *_host = nullptr;
    QPointer<QWidget> _context;
    QPointer<QObject> _hostObject; // the host when it is a QObject: it may go first
    bool _hostIsObject = false;
    DocServiceImpl *_docService = nullptr;
    std::shared_ptr<DesktopTextController> _searchController;
    std::shared_ptr<QSet<QString>> _expandedDocGroupIds;
    // Per group: the running load and the one queued after it.
    QHash<QString, std::shared_ptr<GroupLoad>> _groupLoads;
    quint64 _countGeneration = 0;
    quint64 _tabSyncGeneration = 0;
    quint64 _refreshGeneration = 0;
};

} // namespace zorv

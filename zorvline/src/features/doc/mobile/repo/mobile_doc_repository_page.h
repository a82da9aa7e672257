#pragma once
// The phone page of one document repository ("/mobile/doc/repo/:docRepoId"): its information
// and its folders with their document counts. Folders open, are created, renamed, deleted and,
// in sorting mode, dragged into a new order; the repository's information is edited in place;
// tags and creation times open the repository search.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DocServiceImpl;
class MobileEdgeAutoScroll;
class MobileKitText;

class MobileDocRepositoryController : public ui::MvcController {
    Q_OBJECT
public:
    explicit MobileDocRepositoryController(QString docRepoId, QObject *parent = nullptr);

    QString docRepoId;
    std::optional<ZorvDocRepository> docRepo;
    QList<ZorvDocGroup> groupList;
    QHash<QString, int> groupDocCounts;
    bool isSortingMode = false;
    // Folder loads that finished (tests wait for them).
    int completedLoads = 0;
    // Once loaded, neither the repository nor a folder of it exists (deleted, or an old link).
    bool isRepoMissing() const { return completedLoads > 0 && !docRepo && groupList.isEmpty(); }
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }
    // Shows a short message over the page (set by the page).
    std::function<void(const QString &)> onToast;

    QStringList tags() const;
    int docCount() const;
    int docCountFor(const ZorvDocGroup &group) const { return groupDocCounts.value(group.uuid, 0); }
    // "3 个文件夹 · 12 篇文档".
    QString summaryLine() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    QCoro::Task<> refresh();
    QCoro::Task<> queryDocRepo();
    QCoro::Task<> queryGroupList();
    // Ascending by the sort key: orderIndex, else the row id, else 0.
    static void sortGroups(QList<ZorvDocGroup> &groups);
    void toggleSortingMode();
    // The drop of a dragged folder; `newIndex` counts places before the folder is taken out.
    // The new order is stored at once; when that fails the stored order is shown again with a
    // toast. True when it was stored.
    QCoro::Task<bool> reorderGroups(int oldIndex, int newIndex);
    QCoro::Task<> updateGroup(ZorvDocGroup group);
    QCoro::Task<> deleteGroup(ZorvDocGroup group);

protected:
    // The store of a new order, for tests that make it fail.
    virtual QCoro::Task<> storeGroupOrder(QList<ZorvDocGroup> groups);

private:
    QCoro::Task<> fetchGroupDocCounts(QList<ZorvDocGroup> groups, quint64 generation);

    DocServiceImpl *_docService = nullptr;
    quint64 _groupGeneration = 0;
};

class MobileDocRepositoryPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileDocRepositoryPage(MobileDocRepositoryController *controller, QWidget *parent = nullptr);
    MobileDocRepositoryController *repositoryController() const;

    // The parts, for tests and captures.
    MobileKitText *titleLine() const { return _titleLine; }
    MobileKitText *subtitleLine() const { return _subtitleLine; }
    QWidget *searchButton() const { return _searchButton; }
    QWidget *moreButton() const { return _moreButton; }
    QWidget *doneButton() const { return _doneButton; }
    QWidget *repoInfo() const { return _info; }
    QWidget *emptyState() const { return _empty; }
    // Shown in place of the page's content when the repository does not exist.
    QWidget *missingState() const { return _missing; }
    QWidget *sortBanner() const { return _banner; }
    QScrollArea *scrollArea() const { return _scroll; }
    // Scrolls the page while a sorting-mode drag reaches past its edges.
    MobileEdgeAutoScroll *autoScroll() const { return _autoScroll; }
    // One item per shown folder, in order.
    QList<QWidget *> groupItems() const { return _items; }
    QList<QWidget *> repoTagChips() const { return _repoChips; }
    QWidget *repoTimeButton() const { return _repoTime; }
    QWidget *editInfoButton() const { return _editInfo; }

    QCoro::Task<> showRepoActionSheet();
    QCoro::Task<> showGroupActionSheet(ZorvDocGroup group);
    QCoro::Task<> showCreateGroupDialog();
    QCoro::Task<> showUpdateDocDialog();
    QCoro::Task<> showUpdateGroupDialog(ZorvDocGroup group);
    QCoro::Task<> showDeleteGroupDialog(ZorvDocGroup group);
    void openGroup(const ZorvDocGroup &group);
    void searchByTag(const QString &tag);
    void searchByDate(const std::optional<Moment> &time);
    // The drop of a sorting-mode drag at a window position.
    void dropGroup(int oldIndex, QPoint windowPosition);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildInfo();
    void rebuildGroups();
    QWidget *buildGroupItem(const ZorvDocGroup &group, int index, bool sorting);

    MobileKitText *_titleLine = nullptr;
    MobileKitText *_subtitleLine = nullptr;
    QWidget *_searchButton = nullptr;
    QWidget *_moreButton = nullptr;
    QWidget *_doneButton = nullptr;
    QScrollArea *_scroll = nullptr;
    MobileEdgeAutoScroll *_autoScroll = nullptr;
    QWidget *_info = nullptr;
    QVBoxLayout *_infoBox = nullptr;
    QWidget *_banner = nullptr;
    QWidget *_empty = nullptr;
    QWidget *_missing = nullptr;
    QWidget *_groupsHost = nullptr;
    QVBoxLayout *_groupsBox = nullptr;
    QList<QWidget *> _items;
    QList<QWidget *> _repoChips;
    QWidget *_repoTime = nullptr;
    QWidget *_editInfo = nullptr;
    QString _shownInfoKey;
    QString _shownGroupsKey;
};

// Installs the builder of "/mobile/doc/repo/:docRepoId".
void installMobileDocRepositoryRoute();

} // namespace zorv

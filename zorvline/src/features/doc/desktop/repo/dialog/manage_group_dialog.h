#pragma once
// The "分组管理" dialog: the groups of one repository in their order, reordered
// by a handle or by "上移" / "下移", renamed in place and deleted after a
// question. A banner tells that a new order is being saved or that saving failed.
// Row actions name their group by uuid, so a restored order in between never
// turns them onto another group.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class DocMenuButton;
class DocServiceImpl;
class SyncRefreshCoordinator;
struct DocMenuEntry;

class ManageGroupController : public ui::MvcController {
    Q_OBJECT
public:
    explicit ManageGroupController(QString docRepoId, QObject *parent = nullptr);
    ~ManageGroupController() override;

    QString docRepoId;
    QList<ZorvDocGroup> groups;
    std::optional<int> editingIndex;
    bool isSavingOrder = false;
    std::optional<QString> orderMessage;
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }
    // Stores a new order; by default the service's updateDocGroupList. Replaceable.
    std::function<QCoro::Task<>(QList<ZorvDocGroup>)> storeOrder;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    QCoro::Task<> loadGroups();
    // Another device's change of a group shows while the dialog is open: the groups are read
    // again within the document pages' debounce; while a name is edited or an order is saved,
    // once that ends.
    QCoro::Task<> reloadAfterChange();
    // An announced change waits for the edit or the order save to end.
    bool reloadWaiting() const { return _reloadPending; }
    void startEditing(int index);
    void stopEditing();
    QCoro::Task<> updateGroupName(int index, QString name);
    QCoro::Task<> updateGroupNameByUuid(QString uuid, QString name);
    QCoro::Task<> deleteGroup(int index);
    QCoro::Task<> deleteGroupByUuid(QString uuid);
    QCoro::Task<> moveUp(int index);
    QCoro::Task<> moveDown(int index);
    // The new index counts places before the moved group is taken out. A failed save
    // restores the old order, shows its message and fails again.
    QCoro::Task<> reorder(int oldIndex, int newIndex);

    // The target place of a move, none when it is refused.
    std::optional<int> resolveTargetIndex(int oldIndex, int newIndex) const;
    bool reorderAllowed() const;
    // "正在保存排序", "至少需要两个分组才能排序" or "编辑中不可排序"; empty while allowed.
    QString reorderReason() const;
    bool canMoveUp(int index) const { return reorderAllowed() && index > 0; }
    bool canMoveDown(int index) const { return reorderAllowed() && index < groups.size() - 1; }
    int indexOfUuid(const QString &uuid) const;
    // Ascending by orderIndex, else id, else 0; equal keys keep their order.
    static void sortGroups(QList<ZorvDocGroup> &groups);

private:
    void applyOrderIndexes();
    void restoreOrder(const QList<ZorvDocGroup> &snapshot);
    void setEditingUuid(std::optional<QString> uuid);

    void reloadIfPending();

    DocServiceImpl *_docService = nullptr;
    std::optional<QString> _editingUuid;
    std::unique_ptr<SyncRefreshCoordinator> _changes;
    bool _reloadPending = false;
};

class ManageGroupDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double contentWidth = 480;
    static constexpr double contentHeight = 400;
    static inline const char *const dragMimeType = "application/x-zorv-doc-group-index";

    // Takes the controller as its child.
    explicit ManageGroupDialog(ManageGroupController *controller, QWidget *parent = nullptr);
    ~ManageGroupDialog() override;
    ManageGroupController *groupController() const;
    // Shows the dialog for the repository and completes when it closes.
    static QCoro::Task<> show(QWidget *context, QString docRepoId);

    DesktopButton *closeButton() const { return _close; }
    // The rows shown now, in order (each carries its group's uuid in "groupUuid").
    QList<QWidget *> rows() const;
    QWidget *rowOf(const QString &uuid) const;
    // The banner, null while hidden; its text.
    QWidget *banner() const { return _banner; }
    QString bannerText() const;
    // "暂无分组" while there are no groups, else null.
    DesktopText *emptyText() const;
    // The menu entries of a row as both menus show them.
    QList<DocMenuEntry> menuEntries(const QString &uuid);
    // Asks "确认删除" for the group and deletes it on "删除".
    QCoro::Task<> confirmDelete(QWidget *context, QString title, QString uuid);
    // Where a drop at a y of the list goes: 0 … number of groups.
    int dropIndexAt(double y) const;

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRows();
    QWidget *buildRow(int index);
    void startDrag(int index, QWidget *row);
    void setDropIndicator(std::optional<int> index);

    // Ended in the destructor: QWidget's own destructor moves the focus on, after this
    // dialog's members are gone.
    QMetaObject::Connection _focusWatch;
    DesktopButton *_close = nullptr;
    QVBoxLayout *_body = nullptr;
    QPointer<QWidget> _content;
    QPointer<QWidget> _banner;
    QPointer<DesktopText> _bannerText;
    QPointer<DesktopText> _empty;
    QPointer<QWidget> _list;
    QPointer<QWidget> _indicator;
    QList<QPointer<QWidget>> _rows;
    std::optional<QString> _keyboardGroup;
    int _keyboardIndex = -1;
};

} // namespace zorv

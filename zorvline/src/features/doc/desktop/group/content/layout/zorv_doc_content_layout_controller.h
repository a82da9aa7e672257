#pragma once
// The two panes of open pages beside the document tree: a left (main) and a
// right pane, each a reorderable tab strip, split by a divider. It owns the
// selection across both panes, opening, moving and closing tabs, and the
// layout state remembered per repository.
#include "features/doc/desktop/group/content/zorv_content_item.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/reorderable_tab_controller.h"

#include <QPointer>

#include <optional>

namespace zorv {

namespace ui {
class SplitLayoutController;
} // namespace ui

class ZorvDocContentController;
class ZorvDocGroupController;

class ZorvDocContentLayoutController : public ui::MvcController, public ui::MvcMixin, public ZorvDocTreeTabs {
    Q_OBJECT
public:
    explicit ZorvDocContentLayoutController(QObject *parent = nullptr);
    ~ZorvDocContentLayoutController() override;

    static inline const QString kRepoStateKeyPrefix = QStringLiteral("doc.repo.state.");
    static inline const QString kGroupStateKeyPrefix = QStringLiteral("group.doc.state.");

    // Left (main) pane and right pane.
    ui::ReorderableTabController *primaryTabController = nullptr;
    ui::ReorderableTabController *secondaryTabController = nullptr;
    QPointer<ZorvDocGroupController> groupController;
    QPointer<ZorvDocContentController> contentController;
    // Its primary pane is the right pane.
    ui::SplitLayoutController *splitLayoutController = nullptr;
    std::optional<QString> selectId;
    // True once the view gave the split its first size.
    bool splitSized = false;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    void openContentView(ZorvContentItem item);
    void closeTab(const QString &tabId);
    void closeAllTabs(ui::ReorderableTabController *pane);
    void closeTabsToRight(const QString &tabId, ui::ReorderableTabController *pane);
    void closeTabsToLeft(const QString &tabId, ui::ReorderableTabController *pane);
    void closeOtherTabs(const QString &tabId, ui::ReorderableTabController *pane);
    std::optional<ZorvDocNode> getSelectedDocNode() const;
    std::optional<ZorvDocNode> findOpenDocNode(const QString &id) const;
    void saveLayoutState();
    void restoreLayoutState();
    void onUpdateSelectItem();

    // The stored key of this repository's layout, and the older per-group key.
    QString layoutStateKey() const;
    std::optional<QString> legacyLayoutStateKey() const;
    // The layout as it would be stored now.
    QString layoutStateText() const;
    // The right pane's share of the width, waiting for the area's first size.
    std::optional<double> pendingSplitFraction;
    // Sets the right pane to the pending share of a laid-out area.
    void applyPendingSplit();

    // Sets the tab of a page to a new title in whichever pane holds it.
    void setTabTitle(const QString &tabId, const QString &title, const std::optional<ZorvDocNode> &node);
    // Hands a search hit to the open editor of a tab.
    void notifySearchJump(ui::ReorderableTabController *pane, const ZorvContentItem &item);

    // ---- what the tree controller uses
    QStringList treeOpenTabIds(DocTreePane pane) const override;
    bool treeUpdateTab(DocTreePane pane, const QString &id, const QString &title, const ZorvDocNode &node) override;
    void treeUpdatePaneView(DocTreePane pane) override;
    void treeCloseTab(const QString &id) override { closeTab(id); }
    std::optional<QString> treeSelectId() const override { return selectId; }
    void treeSetSelectId(std::optional<QString> id) override { selectId = std::move(id); }
    void treeSaveLayoutState() override { saveLayoutState(); }
    void treeOnUpdateSelectItem() override { onUpdateSelectItem(); }

    // The tab of an item, its strip title drawn for the pane that holds it.
    ui::TabItemPtr makeTab(const ZorvContentItem &item);
    // The strip title of a tab in a pane.
    QWidget *buildCompactTabTitle(ui::ReorderableTabController *pane, ui::TabItem &tab);
    void showTabContextMenu(QWidget *anchor, const QString &tabId, ui::ReorderableTabController *pane);

private:
    void bindTabChanged();
    void onTabSelectChange(ui::ReorderableTabController *pane);
    ui::ReorderableTabController *newPane();
    void replacePane(ui::ReorderableTabController *&pane);
    void closeTabsInController(ui::ReorderableTabController *&pane, const QStringList &ids);
    ui::ReorderableTabController *paneOf(const ui::TabItem &tab) const;
    ui::ReorderableTabController *pane(DocTreePane which) const;
    // The selected tab's id of a pane, none when it has none.
    static std::optional<QString> selectedIdOf(const ui::ReorderableTabController *pane);
};

} // namespace zorv

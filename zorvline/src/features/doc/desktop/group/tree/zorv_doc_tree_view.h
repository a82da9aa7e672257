#pragma once
// The left sidebar of the repository page: the repository header, the search
// row and the tree body, where the repository's groups are collapsible
// sections of page rows; while a search text is typed the body shows the
// search results instead. It keeps no state: every build reads the tree
// controller and the repository page. It also owns the group actions of the
// group rows (move, rename, delete, create and manage groups).
#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "zorv_ui/mvc_view.h"

#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopSidebarSearchField;
class DocGroupTreeItem;
class DocPageSearchResultWidget;
class DocSidebarHeader;
class DocTreeViewHost;
class ZorvDocNodeTreeNodeWidget;
class ZorvDocTreeController;
class ZorvDocTreeHost;

// The scrolling body: group rows, runs of page rows and loading rows, of which
// only those in view have widgets; page row widgets are reused as it scrolls.
class ZorvDocTreeBody : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Item {
        enum class Kind { group, page, loading, end } kind = Kind::page;
        ZorvDocGroup group;
        bool expanded = false;
        ZorvDocTreeNodePtr node;
        int indent = 0;
        int top = 0;
        int height = 0;
    };
    using GroupRowFactory = std::function<QWidget *(const Item &item, QWidget *parent)>;

    ZorvDocTreeBody(ZorvDocTreeController *controller, QWidget *parent = nullptr);
    void setGroupRowFactory(GroupRowFactory factory) { _groupRow = std::move(factory); }
    // Replaces the items; the first row in sight that is still listed stays where it was in the
    // view (rows added or taken above it do not move it), as far as the content allows.
    void setItems(std::vector<Item> items);
    const std::vector<Item> &items() const { return _items; }
    int contentHeight() const { return _contentHeight; }

    // The widgets shown now.
    QList<ZorvDocNodeTreeNodeWidget *> visiblePageRows() const;
    QList<DocGroupTreeItem *> visibleGroupRows() const;
    QList<QWidget *> visibleLoadingRows() const;
    ZorvDocNodeTreeNodeWidget *pageRowOf(const QString &uuid) const;

    static constexpr int pageRowHeight = 38;
    static constexpr int groupRowHeight = 38;
    static constexpr int loadingRowHeight = 24;
    static constexpr int endSpace = 32;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void layoutRows();
    QWidget *makeLoadingRow();

    QPointer<ZorvDocTreeController> _controller;
    GroupRowFactory _groupRow;
    std::vector<Item> _items;
    int _contentHeight = 0;
    QList<ZorvDocNodeTreeNodeWidget *> _pagePool;
    QHash<int, QPointer<QWidget>> _builtRows; // group and loading rows by item index
};

// After a group edit, while the asking view is alive: the repository page's refresh, then
// the tree controller's refresh, then its view.
QCoro::Task<> refreshTreeAfterGroupChange(QPointer<QWidget> alive, QPointer<ZorvDocTreeController> controller);

class ZorvDocTreeView : public ui::MvcView {
    Q_OBJECT
public:
    // The tree controller stays the page's.
    explicit ZorvDocTreeView(ZorvDocTreeController *controller, QWidget *parent = nullptr);
    ZorvDocTreeController *treeController() const;

    DocSidebarHeader *header() const { return _header; }
    DesktopSidebarSearchField *searchField() const { return _search; }
    DesktopButton *createGroupButton() const { return _createGroup; }
    ZorvDocTreeBody *body() const { return _body; }
    // The search result blocks shown now (search mode), else none.
    QList<DocPageSearchResultWidget *> searchResultWidgets() const;
    bool isSearchMode() const;

    // ---- group actions
    QCoro::Task<> moveGroup(ZorvDocGroup group, int delta);
    QCoro::Task<> confirmDeleteGroup(ZorvDocGroup group);
    QCoro::Task<> showRenameGroupDialog(ZorvDocGroup group);
    QCoro::Task<> showCreateGroupDialog();
    QCoro::Task<> showManageGroupDialog();

    // The body's items for the controller's state now.
    std::vector<ZorvDocTreeBody::Item> buildTreeItems();

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    ZorvDocTreeHost *host() const;
    DocTreeViewHost *viewHost() const;
    QWidget *makeGroupRow(const ZorvDocTreeBody::Item &item, QWidget *parent);
    void buildSearchResults();

    DocSidebarHeader *_header = nullptr;
    DesktopSidebarSearchField *_search = nullptr;
    DesktopButton *_createGroup = nullptr;
    ZorvDocTreeBody *_body = nullptr;
    QScrollArea *_results = nullptr;
    QWidget *_resultList = nullptr;
    QVBoxLayout *_resultColumn = nullptr;
    QList<QPointer<DocPageSearchResultWidget>> _resultWidgets;
};

} // namespace zorv

#pragma once
// The tree pane of the phone folder page: the repository's folders as rows and, under the active
// folder's row, its documents as an indented, collapsible tree. Rows are 48 high and made only
// for the part of the list in sight, so a folder of thousands of documents opens at once.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/doc_records.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class MobileDocTreeController;
class MobileDocTreeNodeWidget;
class ZorvDocTreeNode;
using ZorvDocTreeNodePtr = std::shared_ptr<ZorvDocTreeNode>;

// One row of the flattened list: a folder, or a document with the indentation added to its depth.
struct MobileDocTreeEntry {
    std::optional<ZorvDocGroup> group;
    ZorvDocTreeNodePtr node;
    int depthOffset = 0;
};

// The scrolling list of fixed-height rows; a row is made when it comes into sight. Its offset is
// the user's: a list made shorter (fewer rows, a taller view) shows its end, and the place comes
// back when the rows do.
class MobileDocTreeList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;
    static constexpr int bottomMargin = 32;
    explicit MobileDocTreeList(QWidget *parent = nullptr);
    // Replaces the rows (the ones in sight are made again).
    void setRows(int count, std::function<QWidget *(int index)> make);
    // The row widgets made now, by index.
    const QHash<int, QWidget *> &madeRows() const { return _made; }
    QWidget *rowAt(int index);
    int count() const { return _count; }
    // The place to show (what the user scrolled to, or what a rebuilt view brings back).
    void setOffset(int offset);
    int offset() const { return _offset; }

Q_SIGNALS:
    // The user moved the list.
    void offsetChanged(int offset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void placeRows();
    // The bar's range for the rows and the view's height, and the kept place within it.
    void fitRange();
    int _count = 0;
    int _offset = 0;
    bool _fitting = false;
    std::function<QWidget *(int)> _make;
    QHash<int, QWidget *> _made;
};

class MobileDocTreeView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileDocTreeView(MobileDocTreeController *controller, QWidget *parent = nullptr);
    MobileDocTreeController *treeController() const;

    // What the folder page gives.
    QList<ZorvDocGroup> groups;
    std::optional<ZorvDocGroup> activeGroup;
    QString docGroupId;
    std::function<void(const ZorvDocGroup &)> onGroupTap;
    std::function<void(const ZorvDocGroup &)> onGroupMore;
    // Rebuilds the rows from the page's values.
    void refreshRows();

    // The flattened rows (folders, then the active folder's visible documents).
    QList<MobileDocTreeEntry> entries() const;
    MobileDocTreeList *list() const { return _list; }
    // The node row of a uuid, made when needed (scrolled into sight first).
    MobileDocTreeNodeWidget *nodeRow(const QString &uuid);
    // The node row under a window position, if any.
    MobileDocTreeNodeWidget *nodeRowAt(QPoint windowPosition) const;

    // The create sheet of the active folder ("新建节点").
    void showCreateSheet();

protected:
    void build() override;

private:
    QWidget *makeRow(int index);
    MobileDocTreeList *_list;
    QList<MobileDocTreeEntry> _entries;
};

} // namespace zorv

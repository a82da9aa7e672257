#pragma once
// The row of one document group in the tree: expand button, folder icon,
// title, create-page button and the group's menus. It takes every page dropped
// on it. It only reports the user's choices to the actions the tree view gives.
#include "features/doc/ui/tree/zorv_doc_tree.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace zorv {

class CreateDocButton;
class DesktopButton;
class DocMenuButton;
struct DocMenuEntry;

class DocGroupTreeItem : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> createDoc;
        std::function<void()> createMindMap;
        std::function<void()> createDrawboard;
        std::function<void()> rename;
        std::function<void()> remove;
        std::function<void()> moveUp;
        std::function<void()> moveDown;
        std::function<void()> manage;
        std::function<void()> toggleExpanded;
        std::function<bool(const ZorvDocTreeNodePtr &)> mayDrop;
        std::function<void(const ZorvDocTreeNodePtr &)> dropped;
    };
    static constexpr int rowHeight = 36;

    // Takes the create button as its child.
    DocGroupTreeItem(ZorvDocGroup group, bool expanded, CreateDocButton *createButton, Actions actions,
                     QWidget *parent = nullptr);

    const ZorvDocGroup &group() const { return _group; }
    bool isExpanded() const { return _expanded; }
    bool isDragOver() const { return _dragOver; }
    DesktopButton *expandButton() const { return _expand; }
    CreateDocButton *createButton() const { return _create; }
    DocMenuButton *moreButton() const { return _more; }
    QList<DocMenuEntry> menuEntries();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void placeChildren();
    void setDragOver(bool on);

    ZorvDocGroup _group;
    bool _expanded;
    Actions _actions;
    DesktopButton *_expand = nullptr;
    CreateDocButton *_create = nullptr;
    DocMenuButton *_more = nullptr;
    bool _dragOver = false;
    bool _pressed = false;
};

} // namespace zorv

#pragma once
// The small "plus" button of the document tree with its create-page menu:
// "新建节点", "新建思维导图" and "新建绘图白板". Group rows make top-level
// pages with it, page rows child pages.
#include "features/doc/ui/tree/zorv_doc_tree.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace zorv {

class DocMenuButton;
class ZorvDocTreeController;
struct DocMenuEntry;

class CreateDocButton : public QWidget {
    Q_OBJECT
public:
    // Without a parent the page goes to the group's top level; with one, group and
    // repository come from the parent.
    CreateDocButton(ZorvDocTreeController *controller, ZorvDocTreeNodePtr parentNode, std::optional<QString> groupId,
                    std::optional<QString> docRepoId, QWidget *parent = nullptr);

    // A recycled row hands its new page.
    void setParentNode(ZorvDocTreeNodePtr parentNode) { _parentNode = std::move(parentNode); }
    QList<DocMenuEntry> menuEntries();
    DocMenuButton *menuButton() const { return _menu; }
    // Expands the parent (in memory only) and creates the page at once.
    void showCreateDocPageDialog(ZorvDocTreeNodePtr parentNode, std::optional<QString> type);

private:
    QPointer<ZorvDocTreeController> _controller;
    ZorvDocTreeNodePtr _parentNode;
    std::optional<QString> _groupId;
    std::optional<QString> _docRepoId;
    DocMenuButton *_menu;
};

} // namespace zorv

/*
 * Builds a fixed 24 by 24 button whose menu offers three kinds of new page. menuEntries binds each
 * entry to a page type, and a chosen entry calls showCreateDocPageDialog with the parent node held
 * at that moment. That method marks the parent as expanded and starts the controller's coroutine
 * without waiting for its result.
 */
#include "features/doc/desktop/group/tree/create_doc_button.h"
#include "moc_create_doc_button.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>

namespace zorv {

CreateDocButton::CreateDocButton(ZorvDocTreeController *controller, ZorvDocTreeNodePtr parentNode,
                                 std::optional<QString> groupId, std::optional<QString> docRepoId, QWidget *parent)
    : QWidget(parent), _controller(controller), _parentNode(std::move(parentNode)), _groupId(std::move(groupId)),
      _docRepoId(std::move(docRepoId)) {
    setObjectName(QStringLiteral("CreateDocButton"));
    setFixedSize(24, 24);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    DocMenuButton::Settings s;
    s.icon = QStringLiteral("plus");
    s.iconSize = 18;
    s.buttonSize = QSizeF(24, 24);
    s.padding = 3;
    s.iconColor = [] { return DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()); };
    s.popupPanelStyle = true;
    s.panelWidth = 180;
    // The entries callback lives in the menu button's settings, so it holds a guarded pointer and
    // yields an empty list once this widget is gone.
    QPointer<CreateDocButton> self(this);
    s.entries = [self] { return self ? self->menuEntries() : QList<DocMenuEntry>(); };
    _menu = new DocMenuButton(s);
    layout->addWidget(_menu);
}

QList<DocMenuEntry> CreateDocButton::menuEntries() {
    QPointer<CreateDocButton> self(this);
    // The type is captured per entry, but _parentNode is read on the click, so a node set through
    // setParentNode after the menu was built is the one used.
    auto create = [self](std::optional<QString> type) {
        return [self, type] {
            if (self)
                self->showCreateDocPageDialog(self->_parentNode, type);
        };
    };
    // A plain page is asked for with nullopt; "mindmap" and "drawboard" name the other two types.
    return {DocMenuEntry::item(QStringLiteral("file-text"), QStringLiteral("新建节点"), QStringLiteral("createDoc"), create(std::nullopt)),
            DocMenuEntry::item(QStringLiteral("network"), QStringLiteral("新建思维导图"), QStringLiteral("createMindMap"),
                               create(QStringLiteral("mindmap"))),
            DocMenuEntry::item(QStringLiteral("pen-tool"), QStringLiteral("新建绘图白板"), QStringLiteral("createDrawboard"),
                               create(QStringLiteral("drawboard")))};
}

void CreateDocButton::showCreateDocPageDialog(ZorvDocTreeNodePtr parentNode, std::optional<QString> type) {
    if (!_controller)
        return;
    // Stays empty for a top-level page. With a parent it takes a copy of the record, so docNode
    // must not be null there.
    std::optional<ZorvDocNode> parentRecord;
    if (parentNode) {
        parentNode->expanded = true;
        parentRecord = *parentNode->docNode;
    }
    fireAndForget(_controller->createDocNode(parentRecord, type, _groupId, _docRepoId));
}

} // namespace zorv

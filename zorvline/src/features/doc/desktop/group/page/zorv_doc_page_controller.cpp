/*
 * Joins the tree, the content area and the split of a repository page, and keeps a page's title
 * the same in all the places that show it. Opening a page goes to the content controller, while
 * selection changes also refresh the tree. A rename is written through the document service first
 * and only then spread with onUpdateTitle(), which title notifications from the view use as well.
 */
#include "features/doc/desktop/group/page/zorv_doc_page_controller.h"
#include "moc_zorv_doc_page_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "features/doc/desktop/doc_title_display_text.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "features/doc/desktop/group/content/zorv_doc_content_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/desktop/update_title_notification.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

ZorvDocPageController::ZorvDocPageController(QObject *parent) : ui::MvcController(parent) {
    // All three are children of this controller, so the raw pointers stay valid for its whole
    // life.
    splitLayoutController = new ui::SplitLayoutController(this);
    treeController = new ZorvDocTreeController(this);
    contentController = new ZorvDocContentController(this);
}

ZorvDocPageController::~ZorvDocPageController() = default;

// The current space is looked up on the first call and the service is then kept, so a later change
// of space does not affect this controller. Setting a null service makes the next call look it up
// again.
DocServiceImpl &ZorvDocPageController::docService() {
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

void ZorvDocPageController::setDocService(DocServiceImpl *service) {
    _docService = service;
    treeController->setDocService(service);
}

std::optional<QString> ZorvDocPageController::selectId() const { return contentController->layoutController->selectId; }

std::optional<ZorvDocNode> ZorvDocPageController::selectedDocNode() const { return contentController->selectedDocNode(); }

void ZorvDocPageController::openDocNode(const std::optional<ZorvDocNode> &node, std::optional<OpenPosition> position,
                                        std::optional<SearchItem> searchItem) {
    contentController->openDocNode(node, position, std::move(searchItem));
    updateView();
}

void ZorvDocPageController::toggleDocTree() { splitLayoutController->togglePrimary(); }

void ZorvDocPageController::onSelectedDocNodeChanged() {
    treeController->updateView();
    updateView();
}

// Without a node in the notification the tree is skipped, but the content controller is still
// told. The host is refreshed last, so its crumbs are compared after the tree and content have
// taken the new title.
void ZorvDocPageController::onUpdateTitle(const UpdateTitleNotification &notification) {
    if (notification.docNode)
        treeController->onUpdateTitle(*notification.docNode);
    contentController->onUpdateTitle(notification);
    if (ZorvDocTreeHost *host = treeController->docGroupController())
        host->treeUpdateView();
}

QCoro::Task<std::optional<ZorvDocNode>> ZorvDocPageController::updateSelectedDocNodeTitle(QString title) {
    const std::optional<ZorvDocNode> selected = selectedDocNode();
    if (!selected)
        co_return std::nullopt;
    co_return co_await updateDocNodeTitle(selected->uuid, title);
}

// Looks for the page among the loaded tree rows first, then among the open tabs; a page found in
// neither gives nullopt and nothing is written. The row is copied, so the tree keeps the old title
// until the service has answered.
QCoro::Task<std::optional<ZorvDocNode>> ZorvDocPageController::updateDocNodeTitle(QString nodeId, QString title) {
    if (nodeId.isEmpty())
        co_return std::nullopt;
    const QString display = _docTitleDisplayText(title);
    std::optional<ZorvDocNode> node;
    ZorvDocTreeNodePtr loaded = treeController->findLoadedDocNode(nodeId);
    if (loaded && loaded->docNode)
        node = *loaded->docNode;
    else
        node = contentController->findOpenDocNode(nodeId);
    if (!node)
        co_return std::nullopt;
    // Only the title is written, over the page as stored: the tree's or tab's row may be older
    // than a change made elsewhere since, and a page deleted elsewhere stays deleted.
    node->title = display;
    // The controller can be destroyed during the await, so no member may be touched afterwards
    // until this pointer is checked.
    QPointer<ZorvDocPageController> self(this);
    const QStringList fields{QStringLiteral("title")};
    const std::optional<ZorvDocNode> stored = co_await docService().updateDocNodeFields(*node, fields);
    if (!self)
        co_return stored;
    // An empty result means the page is gone from the store: the user is told, and the group's
    // tree is fetched again without waiting for it.
    if (!stored) {
        treeController->showNotice(DocServiceImpl::nodeDeletedNotice());
        fireAndForget(treeController->fetchDocTree(node->docGroupId, true));
        co_return std::nullopt;
    }
    node = stored;
    // Only the title is copied into the row, leaving its other fields as the tree loaded them.
    if (loaded && loaded->docNode)
        loaded->docNode->title = stored->title;
    UpdateTitleNotification notification;
    notification.docNode = *node;
    onUpdateTitle(notification);
    updateView();
    co_return node;
}

void ZorvDocPageController::onReplace(QWidget *, ui::MvcController *) {}

} // namespace zorv

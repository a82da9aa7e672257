#pragma once
// The body of a repository page: the split between the document tree and the
// content area, the tree controller and the content controller.
#include "features/doc/desktop/group/content/zorv_content_item.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zorv {

namespace ui {
class SplitLayoutController;
}

class DocServiceImpl;
class ZorvDocContentController;
class ZorvDocTreeController;
struct UpdateTitleNotification;

class ZorvDocPageController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit ZorvDocPageController(QObject *parent = nullptr);
    ~ZorvDocPageController() override;

    ui::SplitLayoutController *splitLayoutController = nullptr;
    ZorvDocTreeController *treeController = nullptr;
    ZorvDocContentController *contentController = nullptr;

    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service);

    // The uuid of the selected page tab.
    std::optional<QString> selectId() const;
    std::optional<ZorvDocNode> selectedDocNode() const;

    void openDocNode(const std::optional<ZorvDocNode> &node, std::optional<OpenPosition> position,
                     std::optional<SearchItem> searchItem);
    void toggleDocTree();
    void onSelectedDocNodeChanged();
    void onUpdateTitle(const UpdateTitleNotification &notification);
    QCoro::Task<std::optional<ZorvDocNode>> updateSelectedDocNodeTitle(QString title);
    QCoro::Task<std::optional<ZorvDocNode>> updateDocNodeTitle(QString nodeId, QString title);

    void onReplace(QWidget *context, ui::MvcController *previous) override;

private:
    DocServiceImpl *_docService = nullptr;
};

} // namespace zorv

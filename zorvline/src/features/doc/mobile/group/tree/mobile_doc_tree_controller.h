#pragma once
// The document tree of the phone folder page: loads a folder's documents, builds the in-memory
// tree (a node whose parent is missing or whose parent links loop shows at the top level), keeps
// which nodes are expanded and which is selected, and creates, renames, deletes and moves
// documents. The newest load wins when loads overlap.
#include "features/doc/ui/tree/zorv_doc_tree.h"
#include "kit/drag/drag_position.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class DocServiceImpl;

class MobileDocTreeController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit MobileDocTreeController(QObject *parent = nullptr);

    QString docGroupId;
    std::optional<QString> docRepoId;
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }
    std::shared_ptr<ZorvDocTree> docTree;
    // The list's scroll offset, kept across rebuilds.
    int scrollOffset = 0;
    std::optional<QString> currentDocNodeUuid;
    std::function<void(const ZorvDocNode &)> onDocNodeOpen;
    // Loads that finished (tests wait for them).
    int completedLoads = 0;
    // The notices shown (a document deleted elsewhere before a change was written).
    QStringList notices;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> refresh();
    QCoro::Task<> fetchDocTree();
    void openDocNode(const ZorvDocNode &node);
    // A child of `parent` (none: the top level) of `type` (none: rich text), placed after its siblings.
    QCoro::Task<> createDocNode(std::optional<ZorvDocNode> parent, std::optional<QString> type);
    QCoro::Task<> renameDocNode(ZorvDocNodePtr node, QString title);
    QCoro::Task<> deleteDocNodeList(QList<ZorvDocNode> nodes);
    // One place up (−1) or down (+1) among the top-level nodes; deeper nodes keep their place.
    QCoro::Task<> moveDocNode(ZorvDocNode node, int direction);
    bool canMoveDocNode(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged) const;
    QCoro::Task<> moveDocNodeByDrag(ZorvDocTreeNodePtr target, ZorvDocTreeNodePtr dragged, DragPosition position);
    // The node's siblings in tree order with orderIndex renumbered 0 upwards; none when its
    // parent is not in the tree.
    static std::optional<QList<ZorvDocNodePtr>> getBrotherNodeList(const ZorvDocNode &node, const ZorvDocTree &tree);
    // The visible nodes, depth first, below expanded nodes only.
    QList<ZorvDocTreeNodePtr> visibleNodes() const;

private:
    // Writes the places of the rows over the rows as stored; false, with the notice and a
    // reload, when one was deleted elsewhere.
    QCoro::Task<bool> writePlaces(QList<ZorvDocNode> rows);
    void showNotice(const QString &text);

    DocServiceImpl *_docService = nullptr;
    QPointer<QWidget> _context;
    quint64 _loadGeneration = 0;
};

} // namespace zorv

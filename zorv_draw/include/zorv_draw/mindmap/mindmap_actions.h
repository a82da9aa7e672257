#pragma once
// Every change of a canvas's mind maps goes through its one MindmapActions (a process-wide
// registry keyed by canvas controller). Each user action is one undo step.
#include "zorv_draw/elements/widget_elements.h"
#include "zorv_draw/mindmap/mindmap_drag_session.h"
#include "zorv_draw/mindmap/mindmap_layout_engine.h"
#include "zorv_draw/mindmap/mindmap_themes.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::draw {

class CanvasCommand;
class CanvasController;

// A pending request for a node view to start editing; every request is a new object, so
// asking twice for one node notifies twice.
struct MindmapEditRequest {
    QString nodeId;
};
using MindmapEditRequestPtr = std::shared_ptr<const MindmapEditRequest>;

// The optional arguments of setNodeStyle: absent keeps, an empty inner value clears.
struct MindmapNodeStyleChanges {
    Nullable<Argb> fillColor;
    Nullable<Argb> borderColor;
    Nullable<Argb> fontColor;
};

// History descriptions of the combined steps.
struct MindmapStepNames {
    static inline const QString relayout = QStringLiteral("Relayout mind map");
    static inline const QString relayoutNode = QStringLiteral("Relayout mind map node");
    static inline const QString hideNode = QStringLiteral("Hide collapsed mind map node");
    static inline const QString reorderSiblings = QStringLiteral("Reorder mind map siblings");
    static inline const QString insertSibling = QStringLiteral("Insert mind map sibling");
    static inline const QString addChild = QStringLiteral("Add mind map child");
    static inline const QString addSibling = QStringLiteral("Add mind map sibling");
    static inline const QString collapse = QStringLiteral("Collapse mind map node");
    static inline const QString expand = QStringLiteral("Expand mind map node");
    static inline const QString editText = QStringLiteral("Edit mind map node text");
    static inline const QString moveNodes = QStringLiteral("Move mind map nodes");
    static inline const QString detachNodes = QStringLiteral("Detach mind map nodes");
    static inline const QString dropNodes = QStringLiteral("Drop mind map nodes");
};

class MindmapActions : public QObject {
    Q_OBJECT
public:
    // The registered actions of the controller, made on first use. They are dropped when
    // the controller is destroyed.
    static MindmapActions *attach(CanvasController *controller);
    static MindmapActions *of(const CanvasController *controller);
    static void detach(CanvasController *controller);

    CanvasController *canvasController() const { return _canvas; }
    MindmapThemeController &themeController() { return _themeController; }
    MindmapDragSession &dragSession() { return _dragSession; }
    const MindmapEditRequestPtr &editRequest() const { return _editRequest; }
    const std::optional<QString> &editingNodeId() const { return _editingNodeId; }

    // ---- queries ----
    std::vector<MindmapTree> trees() const;
    std::optional<QString> rootIdOf(const QString &nodeId) const;
    // The node and every mind-map node whose parent chain reaches it, in element order.
    QStringList subtreeIdsOf(const QString &nodeId) const;
    bool isMindmapNode(const QString &id) const { return nodeData(id).has_value(); }
    std::optional<MindmapNodeData> nodeData(const QString &id) const;
    // The first element with the id, looked up in an index of the current element list.
    ElementPtr element(const QString &id) const;
    bool hasChildrenInData(const QString &id) const;
    // Siblings under a parent on one side (left, or anything else as right), by order with
    // ties in element order.
    QList<MindmapNodeData> childData(const QString &parentId, MindmapNodeSide side) const;

    // ---- structure ----
    // One "Relayout mind map" step when anything moves or hides; select applies regardless.
    void relayout(const QString &rootId, const std::optional<QString> &select = std::nullopt);
    void relayoutOf(const QString &nodeId, const std::optional<QString> &select = std::nullopt);
    void toggleCollapse(const QString &nodeId, MindmapNodeSide side);
    void addChild(const QString &parentId);
    void addSibling(const QString &nodeId);
    void commitText(const QString &nodeId, const QString &text);
    void commitAndAddChild(const QString &nodeId, const QString &text);

    // ---- drag and drop ----
    // The dragged nodes without those whose ancestor is dragged too, in map order (visible
    // nodes in pre-order, then hidden ones in element order).
    QStringList topLevelDragNodeIds(const QStringList &ids, const std::optional<QString> &primaryId) const;
    // The best parent slot near the drag centre, or a detached spot on empty space.
    std::optional<MindmapDropTarget> computeDropTarget(const QString &primaryId, QPointF center,
                                                       const QStringList &excludedIds) const;
    std::optional<MindmapDropPreview> computeDropPreview(const QString &primaryId,
                                                         const std::optional<MindmapDropTarget> &target,
                                                         const QStringList &excludedIds) const;
    // The drop as one history step: moved or detached data, the expanded parent, the relayouts.
    void reorderOrReparentMany(const QStringList &ids, const std::optional<MindmapDropTarget> &target,
                               QPointF dropPoint);

    // ---- editing hand-over ----
    void beginEditing(const QString &nodeId);
    void endEditing(const QString &nodeId);
    void requestEdit(const QString &nodeId);
    void consumeEditRequest(const MindmapEditRequestPtr &request);
    // Answers a token that unregisters exactly this registration.
    quint64 registerNodeFocusRequester(const QString &nodeId, std::function<void()> callback);
    void unregisterNodeFocusRequester(const QString &nodeId, quint64 token);

    // ---- node properties (each one "Update element" step, no relayout) ----
    void setNodeTodo(const QString &nodeId, std::optional<bool> enabled = std::nullopt,
                     std::optional<bool> done = std::nullopt);
    void toggleNodeTodoDone(const QString &nodeId);
    void setNodeLink(const QString &nodeId, const std::optional<QString> &link);
    void setNodeStyle(const QString &nodeId, const MindmapNodeStyleChanges &changes);
    void setRootTheme(const QString &rootId, const QString &themeId);

    // ---- theme lookups ----
    QString themeIdForNode(const QString &nodeId) const;
    const MindmapThemeDefinition &themeForNode(const QString &nodeId) const;
    MindmapResolvedNodeStyle styleForNode(const QString &nodeId) const;
    MindmapThemeNodeContext themeContextFor(const QString &nodeId) const;

    // ---- element making ----
    std::shared_ptr<const CanvasWidgetElement> makeElement(const MindmapNodeData &data, const Rect &rect) const;
    // The element of the map's root: the node itself for a root or a node without parent,
    // else the end of its parent chain; none when the chain breaks or loops.
    ElementPtr rootElementForData(const MindmapNodeData &data) const;
    Rect tempRectNear(const QString &nodeId) const;

Q_SIGNALS:
    void editRequestChanged();
    void editingNodeIdChanged();
    // A node's link could not be opened; the canvas view tells the user.
    void linkOpenFailed(const QString &nodeId);

private:
    explicit MindmapActions(CanvasController *controller);
    ~MindmapActions() override;
    class Steps;

    void updateNodeData(const QString &nodeId, const MindmapNodeData &data);
    void relayoutInto(Steps &steps, const QString &rootId);
    void setCollapsedInto(Steps &steps, const QString &nodeId, MindmapNodeSide side, bool collapsed);
    std::shared_ptr<CanvasCommand> updateDataCommand(const QString &nodeId, const MindmapNodeData &data,
                                                     const QString &description) const;
    void setEditingNodeId(const std::optional<QString> &id);
    using RenumberedNodes = std::vector<std::pair<QString, MindmapNodeData>>;
    RenumberedNodes renumberedChildrenForTargets(const QStringList &movedIds, const MindmapDropTarget &target) const;
    QSet<QString> excludedSetFor(const QString &primaryId, const QStringList &excludedIds) const;
    QPointF findOpenDetachedCenter(const QString &primaryId, QPointF desired, const QSet<QString> &excluded) const;
    Rect offsetPreviewRectForInsertion(const Rect &rect, const MindmapDropTarget &target,
                                       const QSet<QString> &excluded) const;
    void reparentManyToTarget(Steps &steps, const QStringList &topIds, const MindmapDropTarget &target);
    void detachMany(Steps &steps, const QStringList &topIds, QPointF dropCenter, const QString &anchorId);
    QStringList oldRootsOf(const QStringList &ids) const;

    CanvasController *_canvas;
    MindmapThemeController _themeController;
    MindmapDragSession _dragSession;
    MindmapEditRequestPtr _editRequest;
    std::optional<QString> _editingNodeId;
    struct FocusRequester {
        quint64 token = 0;
        std::function<void()> callback;
    };
    QHash<QString, FocusRequester> _focusRequesters;
    quint64 _nextToken = 1;
    // The first element of each id in the list it was built from (kept, so the list's identity
    // stays meaningful).
    mutable QList<ElementPtr> _indexedElements;
    mutable QHash<QString, ElementPtr> _firstById;
};

// A new node element: live, layout-scaled, interactive, unclipped.
std::shared_ptr<const CanvasWidgetElement> makeMindmapNodeElement(const MindmapNodeData &data, const Rect &rect,
                                                                  const QString &layerId = QStringLiteral("default"),
                                                                  qint64 zIndex = 0);
// The four elements of a new map centred on the point: the root, "-r1", "-r2" and "-l1".
QList<ElementPtr> createMindmapNodeElements(QPointF center);
// "node-" or "mm-" followed by microseconds since the epoch; never twice the same number
// within the process.
QString newMindmapNodeId(const QString &prefix);

} // namespace zorv::draw

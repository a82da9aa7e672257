#pragma once
// A node of the runtime mind-map tree: its record, its place in the tree and the
// sizes and position of the last layout. Views listen to a node and rebuild
// when it notifies. Two nodes are equal when their records' uuids are.
#include "zorv_mindmap/data/mind_node_info.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QFont;

namespace zorv {
class Subscription;
}

namespace zorv::mindmap {

class MindNode;
class MindStyle;
struct LinePath;
struct PreviewPosition;
using MindNodePtr = std::shared_ptr<MindNode>;
using MindNodeList = std::vector<MindNodePtr>;

// A running vertical position carried through a layout.
struct CountIncrement {
    double count = 0;
    void increment(double value) { count += value; }
};

class MindNode : public std::enable_shared_from_this<MindNode> {
public:
    explicit MindNode(MindNodeInfoPtr info, int depth = 0);
    // A node with a new record (new uuid, nothing else).
    static MindNodePtr create();
    static MindNodePtr create(MindNodeInfoPtr info, int depth = 0);
    ~MindNode();
    MindNode(const MindNode &) = delete;
    MindNode &operator=(const MindNode &) = delete;

    MindNodeInfoPtr info;
    int depth = 0;
    // Absent and empty both mean no children.
    MindNodeList children;
    // The laid-out box, multiplied by the zoom scale.
    QSizeF size;
    // The box at scale 1 as last computed through a style.
    std::optional<QSizeF> baseSize;
    std::optional<double> childrenHeight;
    QSizeF treeSize;
    QPointF position;
    bool isEditing = false;
    bool isHover = false;
    bool isTapSelected = false;
    int descendantCount = 0;
    // Scratch values: "mindStyle" (const MindStyle *) and "tabCount" (int).
    std::map<QString, std::any> properties;

    MindNodePtr parent() const { return _parent.lock(); }
    void setParent(const MindNodePtr &parent) { _parent = parent; }

    bool operator==(const MindNode &other) const { return info->uuid == other.info->uuid; }
    // Equality by uuid, as every list search of nodes goes.
    static bool same(const MindNode *a, const MindNode *b);
    static qsizetype indexOf(const MindNodeList &list, const MindNode *node);
    static bool contains(const MindNodeList &list, const MindNode *node) { return indexOf(list, node) >= 0; }

    // ---- listeners ----
    Subscription addListener(std::function<void()> listener);
    void notifyListeners();

    // ---- tree operations (no notification, no layout) ----
    // This node, then every child's subtree in order. The visitor must not add or
    // remove children of a node whose children are being visited.
    void visitChildren(const std::function<void(MindNode &)> &visitor);
    MindNodeList getNodeList();
    MindNodePtr getNodeByUuid(const QString &uuid);
    // 0 for a root, else the position among the parent's children, -1 when not there.
    int getIndex() const;
    // A copy of the record with this node's index and its parent's uuid.
    MindNodeInfoPtr createNodeInfo() const;
    // Inserts at the index, clamped to 0 .. the number of children.
    void insert(qsizetype index, const MindNodePtr &node);
    void addNodeToChildren(const MindNodePtr &node);
    // Inserts the node right after this one among this node's siblings.
    void addNodeToNext(const MindNodePtr &node);
    // Removes this node from its parent's children (a root stays).
    void deleteNode();
    MindNodePtr removeAt(qsizetype index);

    // ---- queries ----
    bool isLeaf() const { return children.empty(); }
    bool isCollapsed() const { return info->expand == false; }
    MindNodePtr root();
    // The sibling before this one; for a first child the next sibling, else the parent.
    MindNodePtr previous() const;
    bool isZorvLink() const;
    bool isSingleSuffix() const;
    QStringList childNoteList() const;
    // No enclosing mind-document controller filters the ids: all are kept.
    QStringList getExistChildNoteList() const;
    MindNodeList getDepthNode(int depth);
    MindNodePtr getUpNode(const MindNodePtr &selected);
    MindNodePtr getDownNode(const MindNodePtr &selected);
    MindNodePtr getRightNode(const MindNodePtr &selected);
    template <typename T>
    const T *getProperty(const QString &key) const {
        const auto it = properties.find(key);
        return it == properties.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // This node, then, when it is expanded, each child's visible subtree in order.
    void visitExpandChildren(const std::function<void(MindNode &)> &visitor);
    // On a root: the scroll extents (left, top, right, bottom) for a viewport at the scale.
    QRectF getScrollRect(QSizeF viewportSize, double scale);
    // The box in content coordinates (canvas coordinates plus the scroll pixels).
    QRectF getRootAnchorRect(QSizeF canvasSize, double scale);
    // On a root: the layout point under a canvas point (the inverse of node placement).
    QPointF getRootAnchorOffset(QPointF canvasPoint, QSizeF canvasSize, double scale,
                                std::optional<double> horizontalPixels, std::optional<double> verticalPixels);
    // The drop position for a layout point, deeper nodes first; none when no area holds it.
    std::optional<PreviewPosition> getPreviewPosition(QPointF point, double h, double v);
    // The blue connector from the parent to this node; none for a root.
    std::optional<LinePath> buildParentPath(QPointF origin, double scale);
    // The box in the coordinates of the canvas stack; a missing scroll position is 0.
    QRectF getStackRect(QSizeF viewportSize, std::optional<double> horizontalPixels,
                        std::optional<double> verticalPixels, double scale);

    // ---- setters: change the record, markNeedLayout and notify ----
    void setContent(const QString &text);
    void setChecked(bool checked);
    void setTodo(bool todo);
    void setLink(const QString &title, const QString &link);
    void removeLink();
    void setZorvLink(const QString &id);
    void setFormula(const QString &formula, double width, double height);
    // The display size is the pixel size over the device pixel ratio.
    void setImage(double devicePixelRatio, const QString &imageId, QSize pixelSize);
    void removeNote(const QString &id);
    // Grows the display size; nothing when either side would fall below 10.
    void updateImageSize(double dw, double dh);
    // Clears the size caches; does not notify.
    void markNeedLayout();
    void updateTapSelected(bool selected);
    void showEdit();
    void closeEdit();
    void updateEditing(bool editing);
    void setExpand(std::optional<bool> value);
    // Sets "expand" without notifying.
    void expand(std::optional<bool> value) { info->expand = value; }
    void toggleExpanded();

    // ---- sizing and layout ----
    // The fallback box without a style: text width + 32 by 48, kept as the base size.
    QSizeF measureWidgetSize(const QFont *defaultTextStyle);
    // Lays out this node's tree: depths, parents, sizes, positions (scaled units).
    void layout(const QFont *textStyle, const MindStyle *style, double horizontalGap, double scale,
                double verticalGap);

private:
    struct Listeners;
    std::weak_ptr<MindNode> _parent;
    std::shared_ptr<Listeners> _listeners;
};

} // namespace zorv::mindmap

#pragma once
// The one object through which everything edits a mind map: it holds the document
// and its tree, lays it out, keeps the selection, runs every node operation and
// records it in the undo history. It needs no view: the canvas attaches to it.
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/data/preview_position.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::mindmap {

class MindFocusState;
class MindMapStateHolder;
class MindScrollState;
class MindSelectState;
class UndoManager;
struct MindLayoutState;

class MindMapController : public QObject {
    Q_OBJECT
public:
    // Replaces the plain-text copy with the given branches.
    using CopyFunction = std::function<QCoro::Task<>(MindNodeList nodes)>;
    // Replaces the plain-text paste; none falls back to it.
    using PasteFunction = std::function<QCoro::Task<std::optional<MindNodeList>>()>;

    struct Options {
        CopyFunction copyFunction;
        std::optional<QString> docRootDir;
        QObject *focusNode = nullptr;
        bool isCaptureMode = false;
        bool isShowFloatToolbar = true;
        std::function<void()> onChanged;
        PasteFunction pasteFunction;
    };

    explicit MindMapController(QObject *parent = nullptr);
    explicit MindMapController(Options options, QObject *parent = nullptr);
    ~MindMapController() override;

    // The controller of the nearest canvas around the object (a canvas marks itself
    // with the property kCanvasProperty); none outside a canvas.
    static MindMapController *of(const QObject *context);
    static constexpr const char *kCanvasProperty = "zorvMindMapController";

    std::shared_ptr<MindDocument> document;
    // Zoom factor, 0.4 .. 4.0 in steps of 0.1 (the canvas changes it).
    double scale = 1.0;
    std::optional<QFont> textStyle;
    bool needUpdateScrollExtent = true;
    std::optional<PreviewPosition> previewPosition;
    bool isDragging = false;
    QPointF dragAnchor;
    bool isComposing = false;
    std::shared_ptr<MindMapStateHolder> stateHolder;
    std::function<void()> onChanged;
    CopyFunction copyFunction;
    PasteFunction pasteFunction;
    QPointer<QObject> focusNode;
    bool isShowFloatToolbar = true;
    bool isCaptureMode = false;
    std::optional<QString> docRootDir;
    // Milliseconds since the epoch, for the undo history's merge window.
    std::function<qint64()> clock;

    UndoManager &undoManager();
    MindFocusState &focusState();
    MindLayoutState &layoutState();
    MindScrollState &scrollState();
    MindSelectState &selectState();
    const MindSelectState &selectState() const;

    // ---- content ----
    // Loads a document (and keeps it); an initial load clears the undo history,
    // any other adds an empty step and reports the change.
    void setContent(std::shared_ptr<MindDocument> content, std::shared_ptr<MindMapStateHolder> holder = nullptr,
                    bool initialLoad = false);
    // A new document for storage: fresh copies of every record in tree order,
    // then the records the tree could not place.
    std::shared_ptr<MindDocument> getContent();
    // Without a document: one new empty node on every call.
    MindNodeList roots() const;
    MindNodePtr root() const;
    void layout();
    // Copies the scroll offsets into the document and calls onChanged.
    void fireOnChange();
    // Hands the document to the state holder.
    QCoro::Task<> firePositionChange();
    // The theme's medium body text style.
    void initTextStyle(const QFont &font);
    MindNodePtr getNodeByUuid(const QString &uuid) const;
    static constexpr double getIconSize() { return 32; }
    bool checkNodeSizeNeedUpdate(MindNode &node);
    bool isEditing() const;
    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // ---- selection and editing ----
    void clearSelects();
    void closeEdit();
    void scrollToNode(const MindNodePtr &node);
    // Expands every collapsed ancestor; true when one was collapsed.
    bool setParentExpand(const MindNodePtr &node);
    void toUp();
    void toDown();
    void toLeft();
    void toRight();
    // The selected node is in the tree of the first root.
    bool isInTree(const MindNodePtr &node) const;

    // ---- node operations ----
    void addChild();
    void addNext();
    // Deletes the selected node (clears a root), or else the nodes selected together.
    void deleteNode();
    QCoro::Task<> copy();
    QCoro::Task<> paste(double devicePixelRatio = 1.0);
    bool pasteImage(double devicePixelRatio);
    // A hook that no host fills: always empty.
    MindNodeList getClipboardImages(double devicePixelRatio);
    void addNodes(const MindNodeList &nodes);
    // previewPosition = the first root's drop position for the layout point.
    void calcPreviewPosition(QPointF layoutPoint);
    // Drops the dragged nodes on previewPosition (which must be set).
    void dragMove(const MindNodeList &nodes);
    void toggleTodo();
    bool isSelectAllTodo() const;
    void setChecked(const MindNodePtr &node, bool checked);
    void removeNote(const MindNodePtr &node, const QString &id);
    void removeLink(const MindNodePtr &node);
    void addFormula(const QString &formula, double width, double height);
    void addImage(double devicePixelRatio, const QString &imageId, QSize pixelSize);
    void addZorvLink(const QString &id);
    void addLink(const QString &title, const QString &link);
    void updateImageShowSize(const MindNodePtr &node, double dw, double dh);
    void toggleExpand(const MindNodePtr &node);
    void updateNodeLabel(const MindNodePtr &node, const QString &text);
    // Runs the action on the node (or on the targets), records the change, lays out
    // and reports it.
    void updateSelectNodeInfo(const std::function<void(MindNode &)> &action, const MindNodePtr &node = nullptr,
                              bool isUndoAction = true);
    // The selected nodes together, else the selected node, else nothing.
    MindNodeList targets() const;

Q_SIGNALS:
    void changed();

private:
    void layoutTree();
    void selectAndShow(const MindNodePtr &node);
    void addNewNode(bool asNext);
    QCoro::Task<> restoreScroll(std::shared_ptr<MindDocument> content, std::shared_ptr<MindMapStateHolder> holder);

    std::unique_ptr<UndoManager> _undoManager;
    std::unique_ptr<MindFocusState> _focusState;
    std::unique_ptr<MindLayoutState> _layoutState;
    std::unique_ptr<MindScrollState> _scrollState;
    std::unique_ptr<MindSelectState> _selectState;
};

// The controller the note editors create: the space's asset root, the editor's
// focus and its change handler, with the rich clipboard when it opens content.
class DMindMapController : public MindMapController {
    Q_OBJECT
public:
    DMindMapController(std::optional<QString> docRootDir, QObject *focusNode, std::function<void()> onChanged,
                       CopyFunction copyFunction = {}, bool isShowFloatToolbar = true, PasteFunction pasteFunction = {},
                       QObject *parent = nullptr);
};

} // namespace zorv::mindmap

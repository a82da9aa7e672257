#pragma once
// Keeps every mind map of one canvas laid out whatever changed the board (typing, undo, paste,
// loading, a root moved by the selection tool): after a change that could move a node, one
// relayout at the end of the event-loop turn, written straight into the canvas outside the
// history. During a node drag the moving nodes follow the pointer instead.
#include <QObject>
#include <QPointer>

#include "zorv_draw/elements/canvas_element.h"

#include <optional>

namespace zorv::draw {

class CanvasController;
class MindmapActions;

class MindmapSyncController : public QObject {
    Q_OBJECT
public:
    // Attaches the canvas's actions and starts listening; lays nothing out yet.
    explicit MindmapSyncController(CanvasController *canvas, QObject *parent = nullptr);
    ~MindmapSyncController() override;

    // Stops listening and detaches the canvas's actions. Called by the destructor.
    void dispose();

    CanvasController *canvasController() const { return _canvas; }
    // What can move a node: per node element its id, structure, text and collapse state, and
    // a root's centre; sorted and joined.
    static QString layoutSignature(const CanvasController &canvas);
    // Whether a fresh layout of some map differs from the board (rectangle or visibility).
    static bool hasLayoutMismatch(const CanvasController &canvas);
    // Lays out every map directly, outside the history.
    void relayoutAllMindmaps();
    // What one notification checks: whether the signature moved or the board disagrees with a
    // fresh layout. A board whose node elements have the same ids, texts, structure, rectangles
    // and visibility as at the last check that found it laid out is not laid out again to know.
    bool needsRelayout();

Q_SIGNALS:
    // After each scheduled relayout of all maps.
    void relayoutApplied();

private:
    void onCanvasChanged();
    void scheduleRelayoutIfNeeded();
    void pinDraggedNodes();
    bool dragActive() const;

    QPointer<CanvasController> _canvas;
    QPointer<MindmapActions> _actions;
    bool _isApplying = false;
    bool _relayoutScheduled = false;
    bool _disposed = false;
    std::optional<QString> _layoutSignature;
    // The node elements, in element order, of the last check that found every map laid out.
    QList<ElementPtr> _laidOutNodes;
};

} // namespace zorv::draw

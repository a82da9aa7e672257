#pragma once
// What a whiteboard mind map draws beneath its root: curved connectors from each parent to its
// children, a round merge button on every branching point, and while a node is dragged the
// faded origin ghosts, the dashed line to the future parent and the dashed drop box.
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/viewport/canvas_transform.h"

#include <QObject>
#include <QPainterPath>
#include <QPointer>

class QPainter;

namespace zorv::draw {

class CanvasController;
class InfiniteCanvasController;

// The curve of a connector: leaves a and enters b horizontally.
QPainterPath mindmapConnectorCurve(QPointF a, QPointF b);

class MindmapConnectionLayer : public QObject {
    Q_OBJECT
public:
    static constexpr double kStrokeWidth = 2.5;
    static constexpr double kButtonSize = 24;
    static constexpr Argb kPreviewColor = 0xFF34C759u;

    MindmapConnectionLayer(CanvasController *canvas, InfiniteCanvasController *view, QObject *parent = nullptr);

    // Paints the map of the root element beneath it, in world units (the painter carries the
    // view transform); other elements paint nothing.
    void paintUnder(QPainter &painter, const CanvasElement &element, const CanvasTransform &transform);
    // The merge points of the map that are drawn in the view (node or a child on screen).
    std::vector<MindmapMergePoint> visibleMergePoints(const QString &rootId);
    // The merge button under a view point, if any.
    std::optional<MindmapMergePoint> mergeButtonAt(QPointF viewPoint);
    // How many merge buttons the last paint drew (for the view's own checks).
    int paintedButtonCount() const { return _paintedButtons; }

private:
    struct MapCache {
        quint64 revision = 0;
        std::vector<MindmapMergePoint> points;
        QHash<QString, Rect> rects;
        QSet<QString> nodeIds;
        Argb lineColor = 0;
    };
    const MapCache *mapFor(const QString &rootId);
    void paintDecorations(QPainter &painter, const MapCache &map, double scale);

    QPointer<CanvasController> _canvas;
    QPointer<InfiniteCanvasController> _view;
    QHash<QString, MapCache> _maps;
    // The element list the maps were laid out from; kept, so its identity means "unchanged".
    QList<ElementPtr> _cachedElements;
    int _paintedButtons = 0;
};

} // namespace zorv::draw

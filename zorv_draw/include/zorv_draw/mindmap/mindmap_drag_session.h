#pragma once
// The state of one mind-map node drag on a canvas and the records of a drop. The drag overlay
// writes the session; the connection layer, the node views and the sync controller listen.
#include "zorv_draw/mindmap/mindmap_node_data.h"

#include <QObject>
#include <QPointF>

#include <optional>

namespace zorv::draw {

enum class MindmapDropTargetKind { parent, detached };

struct MindmapDropTarget {
    MindmapDropTargetKind kind = MindmapDropTargetKind::parent;
    QString nodeId;
    std::optional<QString> parentId;
    std::optional<MindmapNodeSide> side;
    std::optional<int> index;
    std::optional<QPointF> worldCenter;
    QString reason;

    QString toString() const;
    bool operator==(const MindmapDropTarget &) const = default;
};

struct MindmapPreviewConnection {
    QPointF from;
    QPointF to;
    bool operator==(const MindmapPreviewConnection &) const = default;
};

struct MindmapDropPreview {
    Rect rect;
    std::optional<MindmapPreviewConnection> connection;
    bool operator==(const MindmapDropPreview &) const = default;
};

class MindmapDragSession : public QObject {
    Q_OBJECT
public:
    explicit MindmapDragSession(QObject *parent = nullptr) : QObject(parent) {}

    const std::optional<QString> &primaryNodeId() const { return _primary; }
    bool isActive() const { return _primary.has_value(); }
    QStringList draggedNodeIds() const { return _dragged; }
    QStringList movingNodeIds() const { return _moving; }
    bool isMoving(const QString &id) const { return _movingSet.contains(id); }
    QPointF currentWorld() const { return _current; }
    QPointF startWorld() const { return _start; }
    std::optional<QPointF> originOf(const QString &id) const;
    const QHash<QString, QPointF> &origins() const { return _origins; }
    const std::optional<MindmapDropTarget> &target() const { return _target; }
    const std::optional<MindmapDropPreview> &preview() const { return _preview; }

    void start(const QStringList &movingIds, const QString &primaryId, const QStringList &draggedIds,
               const QHash<QString, QPointF> &origins, QPointF startPoint);
    void updateWorld(QPointF point);
    void updateTarget(const std::optional<MindmapDropTarget> &target, const std::optional<MindmapDropPreview> &preview);
    // Answers the last target and resets the session, both points to zero.
    std::optional<MindmapDropTarget> end();
    // Resets the session but keeps both points.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    void clearIds();

    std::optional<QString> _primary;
    QStringList _dragged;
    QStringList _moving;
    QSet<QString> _movingSet;
    QPointF _current;
    QPointF _start;
    QHash<QString, QPointF> _origins;
    std::optional<MindmapDropTarget> _target;
    std::optional<MindmapDropPreview> _preview;
};

} // namespace zorv::draw

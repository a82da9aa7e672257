/*
 * Keeps the state of one node drag between pointer events. start() replaces everything left from
 * an earlier drag, the update methods overwrite the pointer position or the drop choice, and end()
 * or cancel() drops the ids, target and preview. All five emit changed() as their last change to
 * the session, after the fields are set, so a listener reads the new state.
 */
#include "zorv_draw/mindmap/mindmap_drag_session.h"

namespace zorv::draw {

namespace {
QString dropKindName(MindmapDropTargetKind kind) {
    return kind == MindmapDropTargetKind::detached ? QStringLiteral("detached") : QStringLiteral("parent");
}
QString orNull(const std::optional<QString> &s) { return s ? *s : QStringLiteral("null"); }
} // namespace

QString MindmapDropTarget::toString() const {
    return QStringLiteral("DropTarget(MindmapDropTargetKind.%1, node=%2, parent=%3, index=%4, reason=%5)")
        .arg(dropKindName(kind), nodeId, orNull(parentId), index ? QString::number(*index) : QStringLiteral("null"),
             reason);
}

// An unknown id gives nullopt, which a caller can tell apart from a node that really started at
// (0, 0).
std::optional<QPointF> MindmapDragSession::originOf(const QString &id) const {
    const auto it = _origins.constFind(id);
    if (it == _origins.cend())
        return std::nullopt;
    return *it;
}

void MindmapDragSession::start(const QStringList &movingIds, const QString &primaryId, const QStringList &draggedIds,
                               const QHash<QString, QPointF> &origins, QPointF startPoint) {
    _primary = primaryId;
    _moving = movingIds;
    _movingSet = QSet<QString>(movingIds.begin(), movingIds.end());
    _dragged = draggedIds;
    _origins = origins;
    _start = startPoint;
    _current = startPoint;
    _target.reset();
    _preview.reset();
    Q_EMIT changed();
}

void MindmapDragSession::updateWorld(QPointF point) {
    _current = point;
    Q_EMIT changed();
}

void MindmapDragSession::updateTarget(const std::optional<MindmapDropTarget> &target,
                                      const std::optional<MindmapDropPreview> &preview) {
    _target = target;
    _preview = preview;
    Q_EMIT changed();
}

// Emits nothing itself, so that end() and cancel() each notify once, after the whole reset.
void MindmapDragSession::clearIds() {
    _primary.reset();
    _dragged.clear();
    _moving.clear();
    _movingSet.clear();
    _origins.clear();
    _target.reset();
    _preview.reset();
}

std::optional<MindmapDropTarget> MindmapDragSession::end() {
    // Copied before clearIds() resets _target; it is empty when no target was set.
    std::optional<MindmapDropTarget> last = _target;
    clearIds();
    _current = QPointF();
    _start = QPointF();
    Q_EMIT changed();
    return last;
}

void MindmapDragSession::cancel() {
    clearIds();
    Q_EMIT changed();
}

} // namespace zorv::draw

/*
 * Reports drags over a widget through callbacks and, in the vertical variant, turns the pointer's
 * height into a top or bottom flag. Qt's drag events become DragTargetDetails in the base class;
 * VerticalDragMoveTarget installs its own callbacks there and passes every flag change through
 * setFlags.
 */
#include "kit/drag/drag_position.h"
#include "moc_drag_position.cpp"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace zorv {

QString dragPositionText(DragPosition position) {
    switch (position) {
    case DragPosition::none: return QStringLiteral("DragPosition.none");
    case DragPosition::top: return QStringLiteral("DragPosition.top");
    case DragPosition::center: return QStringLiteral("DragPosition.center");
    case DragPosition::bottom: return QStringLiteral("DragPosition.bottom");
    }
    return {};
}

namespace {
// Event positions are local to the target; global coordinates let a receiver map them into any
// widget.
DragTargetDetails dragDetailsOf(QWidget *target, const QDropEvent *event) {
    return {event->mimeData(), target->mapToGlobal(event->position())};
}
} // namespace

// Without setAcceptDrops Qt would deliver none of the drag events handled below.
DragPositionTarget::DragPositionTarget(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setAcceptDrops(true);
}

void DragPositionTarget::dragEnterEvent(QDragEnterEvent *event) {
    _entered = event->mimeData();
    if (_settings.onWillAccept)
        _settings.onWillAccept(dragDetailsOf(this, event));
    // Whatever the callback did, every dragged item is accepted.
    event->acceptProposedAction();
    if (!event->isAccepted())
        event->accept();
}

void DragPositionTarget::dragMoveEvent(QDragMoveEvent *event) {
    if (_settings.onMove)
        _settings.onMove(dragDetailsOf(this, event));
    event->acceptProposedAction();
    if (!event->isAccepted())
        event->accept();
}

void DragPositionTarget::dragLeaveEvent(QDragLeaveEvent *event) {
    // Copied out before the member is reset, so the callback still gets the data. It is null if
    // the data object was already destroyed, since the member is a QPointer.
    const QMimeData *data = _entered;
    _entered = nullptr;
    if (_settings.onLeave)
        _settings.onLeave(data);
    event->accept();
}

void DragPositionTarget::dropEvent(QDropEvent *event) {
    _entered = nullptr;
    if (_settings.onAccept)
        _settings.onAccept(dragDetailsOf(this, event));
    event->acceptProposedAction();
}

// The callbacks capture this and replace the empty settings given to the base. A later setSettings
// call from outside would replace them as a whole and stop the flag tracking.
VerticalDragMoveTarget::VerticalDragMoveTarget(Accept onAccept, Changed onChanged, QWidget *parent)
    : DragPositionTarget({}, parent), _onAccept(std::move(onAccept)), _onChanged(std::move(onChanged)) {
    Settings s;
    s.onWillAccept = [this](const DragTargetDetails &d) { calcDragPosition(d); };
    s.onMove = [this](const DragTargetDetails &d) { calcDragPosition(d); };
    s.onLeave = [this](const QMimeData *) { setFlags(false, false); };
    s.onAccept = [this](const DragTargetDetails &d) {
        // Worked out again for the point of release, and reported before the flags are cleared.
        calcDragPosition(d);
        if (_onAccept)
            _onAccept(d.data, _top, _bottom);
        setFlags(false, false);
    };
    setSettings(std::move(s));
}

// With h = 40, y = 10 gives top and y = 30 gives bottom, while 0, 20 and 40 give neither.
std::pair<bool, bool> VerticalDragMoveTarget::positionFor(double y, double h) {
    if (y > 0 && y < h / 2)
        return {true, false};
    if (y > h / 2 && y < h)
        return {false, true};
    return {false, false};
}

void VerticalDragMoveTarget::calcDragPosition(const DragTargetDetails &details) {
    const double y = mapFromGlobal(details.globalPosition).y();
    const auto [top, bottom] = positionFor(y, height());
    setFlags(top, bottom);
}

void VerticalDragMoveTarget::setFlags(bool top, bool bottom) {
    if (top == _top && bottom == _bottom)
        return;
    // Stored before the callback runs, so top() and bottom() already agree with its arguments.
    _top = top;
    _bottom = bottom;
    if (_onChanged)
        _onChanged(_top, _bottom);
    update();
}

} // namespace zorv

#include "zorv_ui/multi_platform_draggable.h"

#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv::ui {
namespace {
class DraggableMimeData : public QMimeData {
public:
    explicit DraggableMimeData(std::any value) : data(std::move(value)) {
        setData(MultiPlatformDraggable::mimeType(), QByteArray());
    }
    std::any data;
};
} // namespace

MultiPlatformDraggable::MultiPlatformDraggable(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (_settings.child)
        box->addWidget(_settings.child);
    if (_settings.feedback) {
        _settings.feedback->setParent(this);
        _settings.feedback->hide();
    }
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(longPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (_press)
            startDrag();
    });
}

MultiPlatformDraggable::~MultiPlatformDraggable() = default;

QString MultiPlatformDraggable::mimeType() { return QStringLiteral("application/x-zorv-draggable"); }

const std::any *MultiPlatformDraggable::dataOf(const QMimeData *mime) {
    const auto *own = dynamic_cast<const DraggableMimeData *>(mime);
    return own ? &own->data : nullptr;
}

void MultiPlatformDraggable::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _press = event->globalPosition();
    _pressInChild = event->position();
    if (_settings.isMobile)
        _longPress->start();
}

void MultiPlatformDraggable::mouseMoveEvent(QMouseEvent *event) {
    if (!_press || !(event->buttons() & Qt::LeftButton))
        return;
    const double moved = QLineF(*_press, event->globalPosition()).length();
    if (_settings.isMobile) {
        if (moved > touchSlop && _longPress->isActive()) {
            _longPress->stop(); // a scroll or swipe, not a long press
            _press.reset();
        }
        return;
    }
    if (moved > mouseSlop)
        startDrag();
}

void MultiPlatformDraggable::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    _longPress->stop();
    _press.reset();
}

void MultiPlatformDraggable::startDrag() {
    _longPress->stop();
    _press.reset();
    if (_dragging)
        return;
    _dragging = true;
    QWidget *image = _settings.feedback ? _settings.feedback : _settings.child;
    QPixmap pixmap;
    if (image) {
        if (image == _settings.feedback)
            image->adjustSize();
        pixmap = image->grab();
    }
    const QPoint hotSpot = _settings.dragAnchorStrategy == DragAnchorStrategy::child
                               ? (_settings.child ? _settings.child->mapFrom(this, _pressInChild.toPoint())
                                                  : _pressInChild.toPoint())
                               : QPoint(0, 0);
    QPointer<MultiPlatformDraggable> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(new DraggableMimeData(_settings.data));
    if (!pixmap.isNull()) {
        drag->setPixmap(pixmap);
        drag->setHotSpot(hotSpot);
    }
    if (_settings.onDragStarted)
        _settings.onDragStarted();
    const Qt::DropAction action = drag->exec(Qt::MoveAction | Qt::CopyAction | Qt::LinkAction, Qt::MoveAction);
    if (!self)
        return; // removed while the drag ran
    _dragging = false;
    if (action == Qt::IgnoreAction) {
        if (_settings.onDraggableCanceled)
            _settings.onDraggableCanceled(QPointF(QCursor::pos() - hotSpot));
    } else if (_settings.onDragCompleted) {
        _settings.onDragCompleted();
    }
}

} // namespace zorv::ui

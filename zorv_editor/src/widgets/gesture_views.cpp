#include "zorv_editor/widgets/gesture_views.h"

#include "zorv_editor/editor/edit_listenable.h"
#include "zorvline_shared/log_util.h"

#include <QElapsedTimer>
#include <QLayout>
#include <QMouseEvent>
#include <QStackedLayout>

#include <algorithm>
#include <cmath>

namespace zorv::editor {

MoveGestureWidget::MoveGestureWidget(OnMove onMove, QWidget *parent) : QWidget(parent), _onMove(std::move(onMove)) {}

void MoveGestureWidget::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _last = event->globalPosition();
    _held = true;
    event->accept();
}

void MoveGestureWidget::mouseMoveEvent(QMouseEvent *event) {
    if (!_held || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    const QPointF now = event->globalPosition();
    const QPointF delta = now - _last;
    _last = now;
    // The callback may remove this view (a rebuilt frame): nothing of it is touched after.
    QPointer<MoveGestureWidget> self(this);
    if (_onMove)
        _onMove(*event, delta);
    if (self)
        event->accept();
}

void MoveGestureWidget::mouseReleaseEvent(QMouseEvent *event) {
    _held = false;
    event->accept();
}

ModalContainer::ModalContainer(ModalController &controller, Builder builder, const QString &name, QWidget *parent)
    : QWidget(parent), _controller(controller), _builder(std::move(builder)) {
    setObjectName(name);
    auto *stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    QPointer<ModalContainer> self(this);
    _listener = _controller.addListener([self] {
        if (self)
            self->rebuild();
    });
    rebuild();
}

ModalContainer::~ModalContainer() { _controller.removeListener(_listener); }

void ModalContainer::rebuild() {
    auto *stack = static_cast<QStackedLayout *>(layout());
    if (_content) {
        // The notification may come from inside the old content: it goes once its events are done.
        stack->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = _builder ? _builder(this) : nullptr;
    ++_builds;
    if (_content) {
        stack->addWidget(_content);
        stack->setCurrentWidget(_content);
    }
}

QSizeF calcWidgetSize(QWidget *view, QSizeF maximum) {
    if (!view)
        return {};
    QElapsedTimer clock;
    clock.start();
    view->ensurePolished();
    if (QLayout *layout = view->layout())
        layout->activate();
    const QSize hint = view->sizeHint().expandedTo(view->minimumSizeHint()).expandedTo(QSize(0, 0));
    const double width = std::min<double>(hint.width(), std::max(0.0, maximum.width()));
    double height = hint.height();
    if (view->hasHeightForWidth())
        height = view->heightForWidth(int(std::floor(width)));
    height = std::min(std::max(0.0, height), std::max(0.0, maximum.height()));
    LogUtil::print(QStringLiteral("calc widget size use time:%1ms").arg(clock.elapsed()));
    return QSizeF(width, height);
}

} // namespace zorv::editor

/*
 * Shows the widget its builder returns and builds it again after the notifier fires. The
 * constructor and setNotifier call listen and then rebuild at once, while a notification goes
 * through scheduleRebuild, which waits for the event loop and merges a burst into one build.
 */
#include "kit/container/listenable_widget.h"
#include "moc_listenable_widget.cpp"

#include "zorvline_shared/log_util.h"

#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

ListenableWidget::ListenableWidget(Builder builder, ui::ChangeNotifier *notifier, QWidget *parent)
    : QWidget(parent), _builder(std::move(builder)), _notifier(notifier) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    listen();
    rebuild();
}

ListenableWidget::~ListenableWidget() { leave(); }

void ListenableWidget::listen() {
    if (!_notifier)
        return;
    // This weak token lets leave tell a destroyed notifier from a live one, which the raw pointer
    // can't.
    _notifierAlive = _notifier->lifetime();
    QPointer<ListenableWidget> self(this);
    _listener = _notifier->addListener([self] {
        if (self)
            self->scheduleRebuild();
    });
}

void ListenableWidget::leave() {
    // A notifier that is already gone has no listeners to remove.
    if (_notifier && _listener && !_notifierAlive.expired())
        _notifier->removeListener(*_listener);
    _listener.reset();
}

void ListenableWidget::setNotifier(ui::ChangeNotifier *notifier) {
    if (notifier == _notifier)
        return;
    leave();
    _notifier = notifier;
    listen();
    rebuild();
}

void ListenableWidget::scheduleRebuild() {
    try {
        if (_scheduled)
            return;
        _scheduled = true;
        // The zero timer runs once control is back in the event loop, after the notifier's call
        // has returned.
        QTimer::singleShot(0, this, [this] {
            _scheduled = false;
            rebuild();
        });
    } catch (const std::exception &e) {
        LogUtil::error(QStringLiteral("ListenableWidget: rebuild failed: ") + QString::fromUtf8(e.what()));
    }
}

void ListenableWidget::rebuild() {
    QWidget *next = _builder ? _builder(this) : nullptr;
    // A builder may hand back the same widget; it is then kept, not deleted.
    if (_content && _content != next)
        delete _content.data();
    _content = next;
    if (_content) {
        layout()->addWidget(_content);
        _content->show();
    }
    ++_builds;
}

} // namespace zorv

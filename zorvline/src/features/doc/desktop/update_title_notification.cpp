/*
 * Walks the parentWidget() chain from the raising widget to the root; a listener whose handler is
 * empty or returns false lets the notification pass on, and a null start gives false.
 */
#include "features/doc/desktop/update_title_notification.h"
#include "moc_update_title_notification.cpp"

namespace zorv {

UpdateTitleNotificationListener::UpdateTitleNotificationListener(Handler handler, QWidget *parent)
    : QWidget(parent), _handler(std::move(handler)) {}

bool dispatchUpdateTitleNotification(QWidget *from, const UpdateTitleNotification &notification) {
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (auto *listener = qobject_cast<UpdateTitleNotificationListener *>(w))
            if (listener->handle(notification))
                return true;
    }
    return false;
}

} // namespace zorv

#include "kit/slots/mobile_main_slots.h"

#include <QMetaObject>

namespace zorv {

void openMobileMainDrawer(QWidget *from) {
    // The main page answers to openDrawer(); the nearest one above `from` opens its drawer.
    for (QWidget *w = from ? from->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w->metaObject()->indexOfMethod("openDrawer()") >= 0) {
            QMetaObject::invokeMethod(w, "openDrawer");
            return;
        }
    }
}

} // namespace zorv

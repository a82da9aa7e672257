#pragma once
// Process-wide slots for page controllers that pages reuse: the collection list
// controller that started last, and the task page's controller. Signing out and
// switching spaces empty them.
#include <QObject>
#include <QPointer>

namespace zorv {

struct CacheUtils {
    static inline QPointer<QObject> linkSetListController;
    static inline QPointer<QObject> taskPageController;
    static void clearCache() {
        linkSetListController.clear();
        taskPageController.clear();
    }
};

} // namespace zorv

/*
 * Answers at compile time whether the target is iOS or Android.
 */
#include "zorv_editor/edit_controller.h"

#include <QtGlobal>

namespace zorv::editor {

bool ZorvEditController::isMobile() {
#if defined(Q_OS_IOS) || defined(Q_OS_ANDROID)
    return true;
#else
    return false;
#endif
}

} // namespace zorv::editor

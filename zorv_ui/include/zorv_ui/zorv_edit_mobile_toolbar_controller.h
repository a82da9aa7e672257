#pragma once
// The view controller of the block editor's phone toolbar. It keeps no state of its own:
// the note integration makes one beside each block editor it opens, and the toolbar's
// view listens to it like any controller.
#include "zorv_ui/mvc_controller.h"

namespace zorv::ui {

class ZorvEditMobileToolbarController : public MvcController {
    Q_OBJECT
public:
    using MvcController::MvcController;
};

} // namespace zorv::ui

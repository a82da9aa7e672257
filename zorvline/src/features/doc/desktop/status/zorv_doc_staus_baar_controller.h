#pragma once
// The status-bar controller of a repository page: a plain view controller
// without state of its own.
#include "zorv_ui/mvc_controller.h"

namespace zorv {

class ZorvDocStausBaarController : public ui::MvcController {
    Q_OBJECT
public:
    using ui::MvcController::MvcController;
};

} // namespace zorv

#pragma once
#include "zorv_editor/editor/zorv_edit_controller.h"

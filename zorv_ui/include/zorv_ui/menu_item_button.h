#pragma once
// Kept for its users: the class lives in the block editor's widget library.
#include "zorv_editor/widgets/menu_item_button.h"

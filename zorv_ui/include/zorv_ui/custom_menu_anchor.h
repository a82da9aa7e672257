#pragma once
// Kept for its users: the class lives in the block editor's widget library.
#include "zorv_editor/widgets/custom_menu_anchor.h"

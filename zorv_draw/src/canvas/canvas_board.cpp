/*
 * Gives the destructor of CanvasBoard its single out-of-line definition.
 */
#include "zorv_draw/canvas/canvas_board.h"

namespace zorv::draw {

CanvasBoard::~CanvasBoard() = default;

} // namespace zorv::draw

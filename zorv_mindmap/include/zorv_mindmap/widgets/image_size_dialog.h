#pragma once
// The dialog for an image's display size: width and height in logical pixels,
// an optional kept ratio and a reset to the natural size over the pixel ratio.
#include <functional>

class QWidget;

namespace zorv::mindmap {

// Modal; calls `onApply` with the new width and height when the user applies.
void showImageSizeAdjustmentDialog(QWidget *parent, int naturalWidth, int naturalHeight,
                                   const std::function<void(double, double)> &onApply, double shownWidth,
                                   double shownHeight);

} // namespace zorv::mindmap

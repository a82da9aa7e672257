#pragma once
// The dialog for a picture's shown size: width and height in logical pixels, an optional
// kept ratio and a reset to the natural size over the pixel ratio. The block editor's
// picture blocks and the mind map's node pictures use it.
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace zorv::editor {

// Opens the modal dialog over `parent` and returns it (it deletes itself when closed);
// `onApply` gets the new width and height when the user applies. The pixel ratio is the
// parent's unless given.
QDialog *showImageSizeAdjustmentDialog(QWidget *parent, int naturalWidth, int naturalHeight,
                                       const std::function<void(double, double)> &onApply, double shownWidth,
                                       double shownHeight, std::optional<double> pixelRatio = std::nullopt);

} // namespace zorv::editor

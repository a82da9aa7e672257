#pragma once
// Shows one view alone in a modal dialog over the main window, at an exact
// size, and captures what the view paints as PNG. Only one capture dialog is
// meant to be open at a time (ScreenshotService queues its callers).
#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zorv {

class ScreenshotDialog {
public:
    // Takes ownership of the view. Its width and height (logical pixels) are each reduced to
    // the window's; the image is that size times the pixel ratio. Answers nothing when the
    // capture fails or the dialog goes before it; the dialog closes itself in every case.
    static QCoro::Task<std::optional<QByteArray>> showAndCapture(QWidget *context, QWidget *view, double width,
                                                                 double height, double pixelRatio);
    // What a view paints (its children included, no window background) at its size times the
    // ratio, as PNG bytes. Throws when the image cannot be made or encoded.
    static QByteArray capture(QWidget *view, double pixelRatio);
};

} // namespace zorv

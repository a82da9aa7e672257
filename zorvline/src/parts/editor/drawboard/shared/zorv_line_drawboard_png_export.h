#pragma once
// A drawboard as a PNG: the board being edited, serialised and read again into a preview of
// its own, drawn offscreen on white at a size that follows its content (long side 1400
// logical pixels) and at the display's pixel ratio held to 1..2.
#include "zorv_draw/elements/canvas_element.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSizeF>
#include <QString>

#include <chrono>

class QWidget;

namespace zorv {

namespace draw {
class CanvasController;
}

// Visible, opacity above 0, and of a kind that draws (text only with text).
bool isExportableDrawboardElement(const draw::CanvasElement &element);
// The logical size of the picture for these elements; 1024 x 768 when none has bounds.
QSizeF resolveDrawboardExportSize(const QList<draw::ElementPtr> &elements);
// The display's ratio held to 1..2.
double drawboardExportPixelRatio(double displayRatio);
// "<title>-yyyyMMdd_HHmmss.png", the title cleaned of characters file systems refuse and cut at a
// whole character so that the name holds at most 255 bytes.
QString buildDrawboardPngFileName(const QString &title);

// How long an export waits for the pictures it loads (15 s unless a test sets another).
void setDrawboardExportImageTimeout(std::chrono::milliseconds timeout);

// The PNG bytes of the board; throws with the message shown to the user.
QCoro::Task<QByteArray> exportZorvLineDrawboardPng(const draw::CanvasController &canvas, QString serializedDocument,
                                                   double displayRatio);

} // namespace zorv

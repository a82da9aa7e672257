#pragma once
#include <QString>

class QWidget;

namespace zorv {

// The terminal pages' routes, and the end of every running shell when the program quits.
void installTerminalPages();

// The pages the routes build.
QWidget *buildDesktopTerminalPage(const QString &terminalId);
// Framed as a page, unless it is the pinned view's or the context is inside a page frame already.
QWidget *buildTerminalListPage(QWidget *context, bool pinned = false);
QWidget *buildTerminalFullScreenPage(const QString &terminalId);

} // namespace zorv

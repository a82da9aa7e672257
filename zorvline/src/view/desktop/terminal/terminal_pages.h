#pragma once
#include <QString>

class QWidget;

namespace zorv {

// The terminal pages' routes, and the end of every running shell when the program quits.
void installTerminalPages();

// The pages the routes build.
QWidget *buildDesktopTerminalPage(const QString &terminalId);
// Framed as a page, unless the context is inside a page frame already (the pinned view).
QWidget *buildTerminalListPage(QWidget *context);
QWidget *buildTerminalFullScreenPage(const QString &terminalId);

} // namespace zorv

#pragma once
// The title-bar actions of the document pages: global search, then settings
// with a badge while a newer version is available.
#include <QList>
#include <QPointer>

class QWidget;

namespace zorv {

class DesktopButton;

struct DocTitleBarActions {
    DesktopButton *search = nullptr;
    DesktopButton *settings = nullptr;
    // search, a gap, settings.
    QList<QWidget *> widgets;
};

// Icons of `iconSize`, `gap` between them; the buttons act for the page of `context`.
DocTitleBarActions makeDocTitleBarActions(QWidget *context, double iconSize, int gap);

} // namespace zorv

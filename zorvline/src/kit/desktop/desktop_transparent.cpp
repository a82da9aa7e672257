#include "kit/desktop/desktop_transparent.h"

#include "kit/desktop/thin_scroll_bar_style.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollBar>

namespace zorv {

void makeTransparentScrollArea(QAbstractScrollArea *area) {
    area->setFrameShape(QFrame::NoFrame);
    for (QWidget *w : {static_cast<QWidget *>(area), area->viewport()}) {
        // Roles set here stay when the application palette changes.
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, Qt::transparent);
        pal.setColor(QPalette::Base, Qt::transparent);
        w->setPalette(pal);
        w->setAutoFillBackground(false);
    }
}

void makeThinScrollBars(QAbstractScrollArea *area) {
    if (!area)
        return;
    ThinScrollBarStyle::apply(area->verticalScrollBar());
    ThinScrollBarStyle::apply(area->horizontalScrollBar());
}

void makeThinScrollBarsWithin(QWidget *view) {
    if (!view)
        return;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view))
        makeThinScrollBars(area);
    for (QAbstractScrollArea *area : view->findChildren<QAbstractScrollArea *>())
        makeThinScrollBars(area);
}

void makeBareLineEdit(QLineEdit *edit) {
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A style sheet of its own: the application's style sheet would otherwise give it a fill.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
}

} // namespace zorv

/*
 * Restyles existing widgets in place so that what lies behind them shows through: scroll areas
 * lose their frame and fill, scroll bars become thin, line edits lose their border. Palettes do it
 * for the areas, widget style sheets for the bars and edits.
 */
#include "widgets/desktop/desktop_transparent.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollBar>

namespace zorv {

void makeTransparentScrollArea(QAbstractScrollArea *area) {
    area->setFrameShape(QFrame::NoFrame);
    // The viewport is a widget with a palette of its own, so changing the area alone would leave
    // its fill.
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
    // Zero-height line buttons remove the arrows; the minimum height keeps the handle easy to grab
    // when the content is long.
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:6px;background:transparent;margin:2px 1px 2px 0;}"
        "QScrollBar::handle:vertical{background:rgba(128,128,128,90);border-radius:2px;min-height:24px;}"
        "QScrollBar::handle:vertical:hover{background:rgba(128,128,128,150);}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
        "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}"));
    area->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal{height:6px;background:transparent;margin:0 2px 1px 2px;}"
        "QScrollBar::handle:horizontal{background:rgba(128,128,128,90);border-radius:2px;min-width:24px;}"
        "QScrollBar::handle:horizontal:hover{background:rgba(128,128,128,150);}"
        "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;}"
        "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:transparent;}"));
}

void makeThinScrollBarsWithin(QWidget *view) {
    if (!view)
        return;
    // findChildren does not return the view itself, so it is tested first.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view))
        makeThinScrollBars(area);
    // Reaches areas at any depth that exist now; ones added afterwards need another call.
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

#include "widgets/desktop/desktop_transparent.h"

#include <QAbstractScrollArea>
#include <QLineEdit>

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

void makeBareLineEdit(QLineEdit *edit) {
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A style sheet of its own: the application's style sheet would otherwise give it a fill.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; }"));
}

} // namespace zorv

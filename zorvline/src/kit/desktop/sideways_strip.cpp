#include "kit/desktop/sideways_strip.h"

#include "kit/desktop/desktop_transparent.h"

#include <QScrollArea>

namespace zorv {

namespace {

QScrollArea *makeTransparentArea(QWidget *content) {
    auto *area = new QScrollArea;
    makeTransparentScrollArea(area);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    // Set after setWidget, which turns the content's fill on.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

QScrollArea *makeSidewaysStrip(QWidget *content, int height) {
    QScrollArea *area = makeTransparentArea(content);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the controls in the row (the row scrolls to the one reached), never to the row
    // itself, which shows nothing while it has the keyboard.
    area->setFocusPolicy(Qt::NoFocus);
    if (height >= 0)
        area->setFixedHeight(height);
    return area;
}

QScrollArea *makeTransparentList(QWidget *content) {
    QScrollArea *area = makeTransparentArea(content);
    makeThinScrollBars(area);
    return area;
}

} // namespace zorv

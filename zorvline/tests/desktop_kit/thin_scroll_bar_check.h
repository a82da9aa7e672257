#pragma once
// Whether every scroll bar that can show inside a screen is the kit's thin one, naming the
// areas whose bars are the stock ones. Bars their area keeps off are left out.
#include "kit/desktop/thin_scroll_bar_style.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace zorv::kit_test {

inline ::testing::AssertionResult allScrollBarsThin(const QWidget *root) {
    if (!root)
        return ::testing::AssertionFailure() << "no screen";
    int checked = 0;
    QStringList stock;
    QList<QAbstractScrollArea *> areas = root->findChildren<QAbstractScrollArea *>();
    if (auto *own = qobject_cast<QAbstractScrollArea *>(const_cast<QWidget *>(root)))
        areas.prepend(own);
    for (QAbstractScrollArea *area : areas) {
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            const Qt::ScrollBarPolicy policy = bar->orientation() == Qt::Vertical ? area->verticalScrollBarPolicy()
                                                                                  : area->horizontalScrollBarPolicy();
            if (policy == Qt::ScrollBarAlwaysOff)
                continue;
            ++checked;
            if (!ThinScrollBarStyle::isApplied(bar))
                stock << (area->objectName().isEmpty() ? QString::fromLatin1(area->metaObject()->className()) : area->objectName());
        }
    }
    if (checked == 0)
        return ::testing::AssertionFailure() << "no scroll bar inside " << root->metaObject()->className();
    if (stock.isEmpty())
        return ::testing::AssertionSuccess();
    stock.removeDuplicates();
    return ::testing::AssertionFailure() << "stock bars in " << stock.join(QStringLiteral(", ")).toStdString();
}

} // namespace zorv::kit_test

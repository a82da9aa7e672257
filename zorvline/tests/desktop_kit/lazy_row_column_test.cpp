// A column of rows of their own heights: only the rows in and near view get widgets, each at
// the sum of the heights above it, and the rows are measured again at a new width.
#include "kit/layout/lazy_row_column.h"
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace zorv;

namespace {

// Rows 20, 30 or 40 high at a width of at least 300, twice as high when narrower.
int heightOf(int index, int width) { return (20 + 10 * (index % 3)) * (width >= 300 ? 1 : 2); }

class LazyRowColumnTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 600);
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(window.get());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        rows = new LazyRowColumn({.gap = 4}, body);
        column->addWidget(rows);
        column->addStretch(1);
        scroll->setWidget(body);
        box->addWidget(scroll);
    }
    void show(int count) {
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys << QStringLiteral("k%1").arg(i);
        LazyRowColumn::Rows r;
        r.make = [](int index) -> QWidget * { return new QLabel(QString::number(index)); };
        r.height = heightOf;
        rows->setRows(keys, r);
        window->show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // Where row `index` starts at `width`.
    static int topOf(int index, int width) {
        int top = 0;
        for (int i = 0; i < index; ++i)
            top += heightOf(i, width) + 4;
        return top;
    }
    QLabel *placed(int index) const {
        for (QWidget *w : rows->placedRows())
            if (auto *label = qobject_cast<QLabel *>(w); label && label->text() == QString::number(index))
                return label;
        return nullptr;
    }
    std::unique_ptr<QWidget> window;
    QScrollArea *scroll = nullptr;
    LazyRowColumn *rows = nullptr;
};

TEST_F(LazyRowColumnTest, RowsOfTheirOwnHeightsArePlacedAtTheSumAboveThemAndOnlyNearView) {
    show(3000);
    EXPECT_EQ(rows->height(), topOf(3000, 400) - 4);
    // The visible part and a screen around it, not three thousand widgets.
    EXPECT_LT(rows->made(), 100);
    for (int i : {0, 1, 2, 5}) {
        QLabel *row = placed(i);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(row->geometry(), QRect(0, topOf(i, 400), 400, heightOf(i, 400))) << i;
    }
    EXPECT_FALSE(placed(2999));

    // Scrolled to the end: the last rows get widgets where their heights put them.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    QLabel *last = placed(2999);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->geometry(), QRect(0, topOf(2999, 400), 400, heightOf(2999, 400)));
    EXPECT_FALSE(placed(0));
    EXPECT_LT(rows->made(), 200);
}

TEST_F(LazyRowColumnTest, ANewWidthMeasuresTheRowsAgain) {
    show(50);
    EXPECT_EQ(rows->height(), topOf(50, 400) - 4);
    window->resize(250, 600);
    settle();
    EXPECT_EQ(rows->width(), 250);
    EXPECT_EQ(rows->height(), topOf(50, 250) - 4);
    QLabel *row = placed(4);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->geometry(), QRect(0, topOf(4, 250), 250, heightOf(4, 250)));
}

} // namespace

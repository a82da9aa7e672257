#pragma once
// The phone's drawboard sheets of tools and shapes: "更多工具" (drawing tools, shapes, text and
// the inserts, marked while their tool is active) and "图元库" (stencil shapes and the text and
// media inserts), each a grid of cells in the drawboard sheet frame. A choice closes the sheet.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zorv {

class ZorvDrawContentController;

struct MobileDrawboardSheetCell {
    QString icon;     // a Lucide name, when the cell has no shape
    QString shapeKey; // a stencil shape, drawn as the cell's picture
    QString label;
    std::function<void()> tap;
    bool selected = false;
};

struct MobileDrawboardSheetGroup {
    QString title;
    QList<MobileDrawboardSheetCell> cells;
};

// 4 columns below 360 wide or above text scale 1.2, else 6.
int mobileDrawboardToolGridColumns(double availableWidth, double textScale);
// 56 + 18 × (scale − 1), held in 56..72.
double mobileDrawboardSheetCellHeight(double textScale);

// Cells in lines of equal widths, 8 apart; a short last line keeps the column width.
class MobileDrawboardCellGrid : public QWidget {
    Q_OBJECT
public:
    // columns: fixed when positive, else the tool grid's rule.
    MobileDrawboardCellGrid(QList<MobileDrawboardSheetCell> cells, int columns, QWidget *parent = nullptr);
    int columnsFor(int width) const;
    QList<QWidget *> cellViews() const { return _cellViews; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> _cellViews;
    int _columns;
};

class MobileDrawboardToolSheet : public QWidget {
    Q_OBJECT
public:
    explicit MobileDrawboardToolSheet(ZorvDrawContentController *controller, QWidget *parent = nullptr);
    // "绘图" and "形状与文本", marked against the active tool.
    QList<MobileDrawboardSheetGroup> groups();
    QList<MobileDrawboardCellGrid *> grids() const;

private:
    void rebuild();
    QPointer<ZorvDrawContentController> _controller;
};

class MobileDrawboardShapeSheet : public QWidget {
    Q_OBJECT
public:
    explicit MobileDrawboardShapeSheet(ZorvDrawContentController *controller, QWidget *parent = nullptr);
    // "基础形状", "流程图" and "文本与媒体".
    QList<MobileDrawboardSheetGroup> groups();
    QList<MobileDrawboardCellGrid *> grids() const;

private:
    QPointer<ZorvDrawContentController> _controller;
};

// Completes once the sheet has closed; nothing opens while another drawboard sheet is open.
QCoro::Task<> showMobileDrawboardToolSheet(QWidget *context, ZorvDrawContentController *controller);
// Waits for an open drawboard sheet to close first.
QCoro::Task<> showMobileDrawboardShapeSheet(QWidget *context, ZorvDrawContentController *controller);

} // namespace zorv

#pragma once
// The box the search, collection and tag dialogs are drawn in, and its showing.
#include <QColor>
#include <QCoro/QCoroTask>
#include <QMargins>
#include <QSize>
#include <QWidget>

#include <functional>

class QPainter;
class QVBoxLayout;

namespace zorv {

struct DesktopTheme;

// A rounded box of `fill` with a one-pixel `outline` inside `rect` (antialiased). The outline's
// straight edges are filled rectangles and only its corners are stroked: a stroke of the whole
// outline costs ten times as much, which a list of cards pays on every paint.
void paintOutlinedBox(QPainter &p, const QRectF &rect, double radius, const QColor &fill, const QColor &outline);

// A rounded box of a theme colour with a thin outline, its content in a column. As a dialog it
// takes its size hint, less in a smaller window, whatever the wrapped texts inside would need
// for the width.
class DialogBox : public QWidget {
public:
    using Fill = std::function<QColor(const DesktopTheme &)>;
    DialogBox(QWidget *content, QSize hint, double radius, Fill fill);
    QVBoxLayout *column() const { return _column; }
    double radius() const { return _radius; }
    // Its fill hides what lies under it (at the current theme).
    bool fillsOpaquely() const;
    QColor fillColor() const;
    QSize sizeHint() const override { return _hint; }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *_column;
    QWidget *_face = nullptr; // its opaque inside
    QSize _hint;
    double _radius;
    Fill _fill;
};

struct DialogBoxShowing {
    QMargins inset;      // kept free at the window's edges
    double minWidth = 0; // while the window allows
    double elevation = 12;
    QColor barrier;
};

// Shows the box as a modal dialog over the context's window, closed by a tap beside it;
// completes when it closed. Without a popup layer the box is deleted at once.
QCoro::Task<> showDialogBox(QWidget *context, DialogBox *box, DialogBoxShowing showing);

} // namespace zorv

#pragma once
// The phone's inspector of the drawboard: a tap on an element that is already selected (select
// tool, keyboard down) opens a bottom sheet with the sections that suit the first selected
// element (its text, arrow heads, fill, stroke and the actions duplicate, order, layer lock and
// delete). Every change is one step of the canvas's history; the sheet follows the canvas and
// closes by itself once nothing is selected.
#include "zorv_draw/elements/canvas_element.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace zorv {

class ZorvDrawContentController;

// A counter the phone viewport raises once per confirmed selection tap.
class MobileDrawboardSelectionTapSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return _value; }
    void raise() {
        ++_value;
        Q_EMIT changed(_value);
    }
Q_SIGNALS:
    void changed(int value);

private:
    int _value = 0;
};

// The inspector's swatches (the fill row adds a transparent one) and stroke widths.
const QList<draw::Argb> &mobileDrawboardInspectorSwatches();
const QList<double> &mobileDrawboardInspectorStrokeWidths();
// 2 columns below 360 wide or above text scale 1.2, else 4.
int mobileDrawboardInspectorActionColumns(double availableWidth, double textScale);

// The icon and title of the sheet's header for an element's kind.
std::pair<QString, QString> mobileDrawboardElementTypeLabel(const draw::ElementPtr &element);

// Cells in lines, 8 apart both ways: a fixed number of equal columns, or cells of their own
// fixed size wrapping onto further lines.
class MobileInspectorCellRow : public QWidget {
    Q_OBJECT
public:
    // columns(width) gives the number of equal columns; without it cells keep their size and wrap.
    MobileInspectorCellRow(QList<QWidget *> cells, std::function<int(int)> columns, int cellHeight,
                           QWidget *parent = nullptr);
    QList<QWidget *> cells() const { return _cells; }
    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<QWidget *> _cells;
    std::function<int(int)> _columns;
    int _cellHeight;
};

// The sheet's content: the sections of the first selected element, rebuilt on every change of
// the canvas; asks its sheet to close once the selection is empty.
class MobileInspectorBody : public QWidget {
    Q_OBJECT
public:
    explicit MobileInspectorBody(ZorvDrawContentController *controller, QWidget *parent = nullptr);
    // The section titles shown now, in order.
    QStringList sectionTitles() const;
    // The element the sections show (none when nothing is selected).
    QString shownElementId() const { return _shownId; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QWidget *buildActionRow(const draw::ElementPtr &element);
    QWidget *buildStrokeRow(const draw::ElementPtr &element, std::optional<double> strokeWidth);
    QWidget *buildSwatchRow(const draw::ElementPtr &element, std::optional<draw::Argb> current, bool fill);

private:
    void onCanvasChanged();
    void rebuild();

    QPointer<ZorvDrawContentController> _controller;
    QString _shownId;
};

class MobileDrawboardInspectorSheet : public QWidget {
    Q_OBJECT
public:
    MobileDrawboardInspectorSheet(ZorvDrawContentController *controller, MobileDrawboardSelectionTapSignal *signal,
                                  QWidget *parent = nullptr);
    ~MobileDrawboardInspectorSheet() override;

    // Another controller (or one with another canvas) closes an open sheet; another signal
    // moves the subscription.
    void setController(ZorvDrawContentController *controller);
    void setSelectionTapSignal(MobileDrawboardSelectionTapSignal *signal);

    bool isShowing() const { return _showing; }
    // The open sheet's card, once its content was built.
    QWidget *openSheet() const { return _route; }

private:
    void onSelectionTapConfirmed();
    static QCoro::Task<> showSheet(QPointer<MobileDrawboardInspectorSheet> self);
    // Closes an open sheet from outside, after the current frame, without a result.
    void dismissOpenSheet();

    QPointer<ZorvDrawContentController> _controller;
    QPointer<QObject> _canvasKey;
    QPointer<MobileDrawboardSelectionTapSignal> _signal;
    QMetaObject::Connection _signalConnection;
    bool _showing = false;
    QPointer<QWidget> _route;
    // Raised by each show and each dismissal: an older sheet's end leaves a newer state alone.
    int _sheetGeneration = 0;
};

} // namespace zorv

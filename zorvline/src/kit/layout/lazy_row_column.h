#pragma once
// A column of rows, of one height or each of its own: the column is as high as all of them,
// and row widgets are made and placed only for the rows in and around the visible part, so a
// long list costs a screenful of widgets. A row's widget is kept while its key is listed and made anew only
// when its signature (everything the row shows) changed.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zorv {

class LazyRowColumn : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        int gap = 2;
        int side = 0;   // inset of each row from the left and right edges
        int bottom = 0; // space below the last row
    };
    // The row at an index of the last setRows: its widget, everything it shows (read when the
    // row is placed), and what a kept widget does when it is placed again (rebinds its data).
    struct Rows {
        std::function<QWidget *(int index)> make;
        std::function<QString(int index)> signature; // none: a kept widget never goes stale
        std::function<void(QWidget *row, int index)> placed;
        // A row's height at a row width, worked out without its widget; none: every row is as
        // high as the tallest widget made so far.
        std::function<int(int index, int width)> height;
    };

    explicit LazyRowColumn(QWidget *parent = nullptr);
    explicit LazyRowColumn(Metrics metrics, QWidget *parent = nullptr);
    // The keys of the rows to show in order and of every listed one: the widgets of keys no
    // longer listed go, those listed but not shown now are kept hidden.
    void setRows(QStringList keys, const QSet<QString> &listed, Rows rows);
    // Every row listed is shown.
    void setRows(QStringList keys, Rows rows);
    void clear();
    // The placed widgets, in row order.
    QList<QWidget *> placedRows() const;
    const QStringList &keys() const { return _keys; }
    int rowCount() const { return int(_keys.size()); }
    // Widgets made since the column was created.
    int made() const { return _made; }
    int rowHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Slot {
        QPointer<QWidget> widget;
        QString signature;
        bool placed = false;
    };
    void place();
    QRect wantedRect() const;
    void discard(Slot &slot);
    Slot &widgetFor(int index);
    void fit();
    bool ownHeights() const { return bool(_rows.height); }
    int rowWidth() const;
    // Row tops at the current width (rows of their own heights), and the end of the last row.
    void measure();
    Metrics _metrics;
    QStringList _keys;
    QHash<QString, Slot> _slots;
    Rows _rows;
    int _rowHeight = 0;
    QList<int> _tops;
    int _measuredWidth = -1;
    int _made = 0;
    QRect _placedFor;
    bool _placeQueued = false;
};

} // namespace zorv

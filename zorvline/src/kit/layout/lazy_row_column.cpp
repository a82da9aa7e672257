/*
 * Shows a long list as a column of full height while making widgets just for the rows near the
 * visible region. setRows stores the keys and callbacks, drops slots no longer listed and ends in
 * fit(), which sets the height. place() then works out the index range for wantedRect(), takes
 * each row's widget from widgetFor() and hides the others. Row positions are multiples of a shared
 * height, or come from the running sums in _tops when the caller supplies a height callback.
 */
#include "kit/layout/lazy_row_column.h"
#include "moc_lazy_row_column.cpp"

#include <QPaintEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSizePolicy>
#include <QTimer>

#include <algorithm>

namespace zorv {

LazyRowColumn::LazyRowColumn(QWidget *parent) : LazyRowColumn(Metrics(), parent) {}

LazyRowColumn::LazyRowColumn(Metrics metrics, QWidget *parent) : QWidget(parent), _metrics(metrics) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// At least 1, so that with a gap of 0 or more the step place() divides by is never zero, even
// before a row has been measured.
int LazyRowColumn::rowHeight() const { return std::max(1, _rowHeight); }

QSize LazyRowColumn::sizeHint() const {
    const int n = int(_keys.size());
    if (n == 0)
        return {200, 0};
    if (ownHeights() && _tops.size() == n + 1)
        return {200, _tops[n] - _metrics.gap + _metrics.bottom};
    // The gap counts between rows only: three rows of 40 with a gap of 2 and a bottom of 8 give
    // 120 + 4 + 8 = 132.
    return {200, n * rowHeight() + (n - 1) * _metrics.gap + _metrics.bottom};
}

int LazyRowColumn::rowWidth() const { return std::max(0, width() - 2 * _metrics.side); }

void LazyRowColumn::measure() {
    const int n = int(_keys.size());
    const int w = rowWidth();
    _measuredWidth = width();
    // One entry more than there are rows. Heights 30 and 50 with a gap of 2 give 0, 32, 84, so the
    // last row's height comes out like the others: 84 - 32 - 2 = 50.
    _tops.resize(n + 1);
    int top = 0;
    for (int i = 0; i < n; ++i) {
        _tops[i] = top;
        top += std::max(1, _rows.height(i, w)) + _metrics.gap;
    }
    _tops[n] = top;
}

QList<QWidget *> LazyRowColumn::placedRows() const {
    QList<QWidget *> out;
    for (const QString &key : _keys) {
        const auto it = _slots.constFind(key);
        if (it != _slots.constEnd() && it->widget && it->placed)
            out << it->widget.data();
    }
    return out;
}

void LazyRowColumn::discard(Slot &slot) {
    if (QWidget *w = slot.widget) {
        w->hide();
        w->deleteLater(); // it may be handling the tap that changed the list
    }
    slot.widget = nullptr;
    slot.placed = false;
}

void LazyRowColumn::clear() {
    for (Slot &s : _slots)
        discard(s);
    _slots.clear();
    _keys.clear();
    _tops.clear();
    fit();
}

void LazyRowColumn::setRows(QStringList keys, Rows rows) {
    const QSet<QString> listed(keys.cbegin(), keys.cend());
    setRows(std::move(keys), listed, std::move(rows));
}

void LazyRowColumn::setRows(QStringList keys, const QSet<QString> &listed, Rows rows) {
    _keys = std::move(keys);
    _rows = std::move(rows);
    for (auto it = _slots.begin(); it != _slots.end();) {
        if (!listed.contains(it.key()) || !it->widget) {
            discard(*it);
            it = _slots.erase(it);
        } else {
            ++it;
        }
    }
    if (ownHeights())
        measure();
    else if (_rowHeight <= 0 && !_keys.isEmpty())
        widgetFor(0); // the first row measures the rows
    fit();
}

void LazyRowColumn::fit() {
    const int before = height();
    updateGeometry();
    resize(width(), sizeHint().height());
    // A visible column whose height changed gets a resizeEvent, which places the rows. An
    // unchanged height brings none and a hidden widget gets it later, so those cases place here.
    if (height() == before || !isVisible())
        place(); // else the resize places
}

// Returns the slot of a row with a current widget: made anew if there is none or the signature
// changed, otherwise kept and passed to `placed`. `make` must not return null. The reference
// points into _slots, so use it before the next call, which may insert and move the entries.
LazyRowColumn::Slot &LazyRowColumn::widgetFor(int index) {
    const QString signature = _rows.signature ? _rows.signature(index) : QString();
    Slot &slot = _slots[_keys[index]];
    if (slot.widget && slot.signature != signature)
        discard(slot);
    if (!slot.widget) {
        QWidget *w = _rows.make(index);
        w->setParent(this);
        slot.widget = w;
        slot.signature = signature;
        slot.placed = false;
        ++_made;
        // This height only grows; neither setRows nor clear() resets it.
        _rowHeight = std::max(_rowHeight, w->sizeHint().height());
    } else if (_rows.placed) {
        _rows.placed(slot.widget, index);
    }
    return slot;
}

QRect LazyRowColumn::wantedRect() const {
    // The visible part and one screen around it; the top of the column while not shown.
    QRect seen = visibleRegion().boundingRect();
    const int screen = std::max(600, window() ? window()->height() : 600);
    if (seen.isEmpty())
        seen = QRect(0, 0, width(), screen);
    return seen.adjusted(0, -screen, 0, screen);
}

void LazyRowColumn::place() {
    _placeQueued = false;
    const QRect wanted = wantedRect();
    _placedFor = wanted;
    const int heightBefore = _rowHeight;
    const int n = int(_keys.size());
    const bool own = ownHeights() && _tops.size() == n + 1;
    const int step = rowHeight() + _metrics.gap;
    // Rows of 40 with a gap of 2 make a step of 42: a wanted top of -600 gives row 0, and a bottom
    // of 1000 gives row 23, or the last row if there are fewer.
    int first = std::max(0, wanted.top() / step);
    int last = std::min(n - 1, wanted.bottom() / step);
    if (own) {
        // The last row starting at or above each edge.
        const auto begin = _tops.cbegin(), end = _tops.cbegin() + n;
        first = std::max(0, int(std::upper_bound(begin, end, wanted.top()) - begin) - 1);
        last = std::min(n - 1, int(std::upper_bound(begin, end, wanted.bottom()) - begin) - 1);
    }
    const int across = rowWidth();
    QSet<QString> placed;
    for (int i = first; i <= last; ++i) {
        Slot &slot = widgetFor(i);
        QWidget *w = slot.widget;
        if (own)
            w->setGeometry(_metrics.side, _tops[i], across, _tops[i + 1] - _tops[i] - _metrics.gap);
        else
            w->setGeometry(_metrics.side, i * step, across, rowHeight());
        if (!w->isVisibleTo(this))
            w->show();
        slot.placed = true;
        placed.insert(_keys[i]);
    }
    // Rows out of range keep their widgets, hidden, so that scrolling back can reuse them.
    for (auto it = _slots.begin(); it != _slots.end(); ++it)
        if (!placed.contains(it.key()) && it->widget) {
            it->placed = false;
            if (it->widget->isVisibleTo(this))
                it->widget->hide();
        }
    // fit() may lead back into place(); this ends with the first pass that makes no taller row.
    if (!own && _rowHeight > heightBefore && heightBefore > 0)
        fit(); // a row taller than those measured so far: every row takes its height
}

void LazyRowColumn::resizeEvent(QResizeEvent *) {
    if (ownHeights() && width() != _measuredWidth) {
        // Rows wrap at the new width.
        measure();
        if (sizeHint().height() != height()) {
            fit();
            return;
        }
    }
    place();
}

void LazyRowColumn::paintEvent(QPaintEvent *event) {
    // A scroll that reveals rows without widgets places them on the next turn.
    if (!_placeQueued && !_placedFor.contains(event->rect())) {
        // Widgets are not made or shown in the middle of a paint. The flag lets several paints
        // before the next turn queue a single place(), which clears it.
        _placeQueued = true;
        QPointer<LazyRowColumn> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->place();
        });
    }
}

void LazyRowColumn::showEvent(QShowEvent *) { place(); }

} // namespace zorv

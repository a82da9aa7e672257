#include "features/ai/ui/employee/message_tab/chat/employee_chat_thread.h"
#include "moc_employee_chat_thread.cpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace zorv {

qint64 EmployeeChatThread::_prepareCostNs = 0;
qint64 EmployeeChatThread::_showCostNs = 0;
qint64 EmployeeChatThread::_paintCostNs = 0;

EmployeeChatThread::EmployeeChatThread(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("employeeChatThread"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    _ahead = new QTimer(this);
    _ahead->setSingleShot(true);
    _ahead->setInterval(0);
    connect(_ahead, &QTimer::timeout, this, &EmployeeChatThread::makeAhead);
    _layout = new QTimer(this);
    _layout->setSingleShot(true);
    _layout->setInterval(0);
    connect(_layout, &QTimer::timeout, this, [this] {
        if (!_layoutScheduled)
            return;
        _shownInView = QRect();
        _paintsInTurn = true;
        relayout();
        paintShown();
    });
}

EmployeeChatThread::~EmployeeChatThread() = default;

QList<QWidget *> EmployeeChatThread::liveWidgets() const {
    QList<QWidget *> out;
    for (const EmployeeChatThreadRow &row : _rows)
        if (QWidget *w = _live.value(row.key))
            out.append(w);
    return out;
}

int EmployeeChatThread::columnWidth() const {
    return std::max(1, std::min(kMaxColumnWidth, viewport()->width() - 2 * _sidePadding));
}

void EmployeeChatThread::drop(const QString &key) {
    if (QPointer<QWidget> w = _live.take(key)) {
        w->hide();
        w->deleteLater(); // it may be handling the event that changed the rows
    }
    _liveSignature.remove(key);
}

void EmployeeChatThread::setRows(QList<EmployeeChatThreadRow> rows, qint64 spentNs) {
    spend(spentNs);
    if (_firstScreenBudgetMs > 0 && !rows.isEmpty() && showsNothing())
        _opening = true;
    // A frame that built the rows leaves making them to the next one.
    if (spentNs > 0)
        _frameClosed = true;
    // The rows before the first whose key changed keep their index entries (a reply grows at
    // the end of a long conversation).
    qsizetype same = 0;
    const qsizetype common = std::min(_rows.size(), rows.size());
    while (same < common && _rows[same].key == rows[same].key)
        ++same;
    // The heights of the rows from there on follow their keys.
    QHash<QString, int> tailHeights;
    tailHeights.reserve(_rows.size() - same);
    for (qsizetype i = same; i < _rows.size(); ++i) {
        _index.remove(_rows[i].key);
        if (_heights[i] >= 0)
            tailHeights.insert(_rows[i].key, _heights[i]);
    }
    _rows = std::move(rows);
    _heights.resize(_rows.size());
    for (qsizetype i = same; i < _rows.size(); ++i)
        _heights[i] = tailHeights.value(_rows[i].key, -1);
    _index.reserve(_rows.size());
    for (qsizetype i = same; i < _rows.size(); ++i)
        _index.insert(_rows[i].key, int(i));
    if (_index.size() != _rows.size()) { // a key given twice: the last one's index, as before
        _index.clear();
        for (qsizetype i = 0; i < _rows.size(); ++i)
            _index.insert(_rows[i].key, int(i));
    }
    const int width = columnWidth();
    // A changed row far from the view (one of the end's kept while the view is elsewhere) is
    // dropped rather than brought up to date: it is made again when the view comes back.
    const int far = kAheadScreens * std::max(1, viewport()->height()) + kOverscan;
    for (const QString &key : _live.keys()) {
        const auto it = _index.constFind(key);
        if (it == _index.cend() || !_live.value(key)) {
            drop(key);
            continue;
        }
        const EmployeeChatThreadRow &row = _rows[*it];
        if (_liveSignature.value(key) == row.signature)
            continue;
        const QRect place = _live.value(key)->geometry();
        if (place.bottom() < -far || place.top() > viewport()->height() + far) {
            drop(key);
            continue;
        }
        if (row.update && row.update(_live.value(key), width)) {
            _liveSignature.insert(key, row.signature);
        } else {
            drop(key);
        }
    }
    for (const QString &key : _prepared.keys()) {
        const auto it = _index.constFind(key);
        if (it == _index.cend() || _rows[*it].signature != _prepared.value(key).signature)
            dropPrepared(key);
    }
    relayout();
}

const EmployeeChatThreadRow *EmployeeChatThread::row(const QString &key) const {
    const auto it = _index.constFind(key);
    return it == _index.cend() ? nullptr : &_rows[*it];
}

void EmployeeChatThread::runInFrame(std::function<void()> work) {
    if (!work) {
        _waitingWork = nullptr;
        return;
    }
    if (!frameSpent() || !isVisible()) {
        _waitingWork = nullptr;
        work();
        return;
    }
    _waitingWork = std::move(work);
    scheduleAhead();
}

void EmployeeChatThread::runWaitingWork() {
    if (!_waitingWork)
        return;
    std::function<void()> work = std::exchange(_waitingWork, nullptr);
    work();
}

void EmployeeChatThread::setSidePadding(int padding) {
    if (padding == _sidePadding)
        return;
    _sidePadding = padding;
    relayout();
}

void EmployeeChatThread::setTopPadding(int padding) {
    if (padding == _topPadding)
        return;
    _topPadding = padding;
    relayout();
}

void EmployeeChatThread::setBottomPadding(int padding) {
    if (padding == _bottomPadding)
        return;
    _bottomPadding = padding;
    relayout();
}

int EmployeeChatThread::measure(QWidget *widget, int width) const {
    ++_measured;
    int h = widget->heightForWidth(width);
    if (h < 0)
        h = widget->sizeHint().height();
    return std::max(h, 0);
}

void EmployeeChatThread::computeTops() {
    _tops.resize(_rows.size() + 1);
    int y = _topPadding;
    for (int i = 0; i < _rows.size(); ++i) {
        _tops[i] = y;
        y += countedHeight(i);
        if (i + 1 < _rows.size())
            y += kRowGap;
    }
    _tops[_rows.size()] = y;
    _contentHeight = y + _bottomPadding;
}

int EmployeeChatThread::rowTop(int index) const {
    if (index < 0 || index >= _tops.size())
        return 0;
    return _tops[index];
}

// Content shorter than the view sits at its bottom edge.
int EmployeeChatThread::offsetTop() const { return std::max(0, viewport()->height() - _contentHeight); }

bool EmployeeChatThread::isAtBottom() const {
    const QScrollBar *bar = verticalScrollBar();
    return bar->value() >= bar->maximum() - 2;
}

void EmployeeChatThread::scrollToBottom() {
    _stickToBottom = true;
    relayout();
}

void EmployeeChatThread::rememberAnchor() {
    const int value = verticalScrollBar()->value();
    _anchorKey.clear();
    _anchorOffset = 0;
    for (int i = 0; i < _rows.size(); ++i) {
        if (_tops[i + 1] > value || i + 1 == _rows.size()) {
            _anchorKey = _rows[i].key;
            _anchorOffset = value - _tops[i];
            return;
        }
    }
}

std::pair<int, int> EmployeeChatThread::rangeAround(int margin) const {
    const int top = verticalScrollBar()->value() - offsetTop();
    return {top - margin, top + viewport()->height() + margin};
}

int EmployeeChatThread::firstRowBelow(int top) const {
    const int first = int(std::upper_bound(_tops.begin(), _tops.end() - 1, top) - _tops.begin()) - 1;
    return std::clamp(first, 0, int(_rows.size()) - 1);
}

bool EmployeeChatThread::frameSpent() {
    // A frame lasts 16 ms and ends no sooner than the paint's share of one after its last
    // work: a turn longer than a frame is not taken for the start of the next.
    if (!_frame.isValid() ||
        (_frame.elapsed() >= kFrameMs && (!_sinceSpend.isValid() || _sinceSpend.elapsed() >= kFrameMs - kMakeBudgetMs))) {
        _frame.start();
        _frameSpentNs = 0;
    }
    return _frameSpentNs > 0;
}

bool EmployeeChatThread::showsNothing() const {
    const QRect view = viewport()->rect();
    for (auto it = _live.cbegin(); it != _live.cend(); ++it)
        if (it.value() && it.value()->isVisibleTo(viewport()) && it.value()->geometry().intersects(view))
            return false;
    return true;
}

bool EmployeeChatThread::fits(qint64 costNs) {
    // The first work of a frame is always done: a row dearer than the budget still shows.
    // The estimates are of the dearest recent rows. Until the first screen is made it may take
    // a budget of its own (the caller's build included), spent without the estimates: they may
    // be of an earlier conversation's dearer rows, which would give each row a frame of its own.
    if (_firstScreen && _firstScreenBudgetMs > 0)
        return !frameSpent() || _frameSpentNs < qint64(_firstScreenBudgetMs) * 1000000;
    if (_frameClosed)
        return false;
    return !frameSpent() || _frameSpentNs + costNs <= qint64(kMakeBudgetMs) * 1000000;
}

int EmployeeChatThread::msToNextFrame() const {
    const qint64 left = std::max<qint64>(kFrameMs - _frame.elapsed(),
                                         _sinceSpend.isValid() ? kFrameMs - kMakeBudgetMs - _sinceSpend.elapsed() : 0);
    return int(std::max<qint64>(1, left));
}

void EmployeeChatThread::spend(qint64 ns) {
    if (ns <= 0)
        return;
    frameSpent(); // starts a new frame when the last one is over
    _frameSpentNs += ns;
    _sinceSpend.start();
}

void EmployeeChatThread::prepareRow(int index, int width) {
    const EmployeeChatThreadRow &row = _rows[index];
    QElapsedTimer spent;
    spent.start();
    QWidget *w = row.make ? row.make(width) : new QWidget;
    ++_made;
    w->setParent(viewport());
    w->ensurePolished();
    _prepared.insert(row.key, {w, row.signature});
    const qint64 cost = spent.nsecsElapsed();
    _prepareCostNs = std::max(cost, _prepareCostNs * 7 / 8);
    spend(cost);
}

QWidget *EmployeeChatThread::showRow(int index, int width, bool *heightChanged) {
    const EmployeeChatThreadRow &row = _rows[index];
    QElapsedTimer spent;
    spent.start();
    QWidget *w = _prepared.take(row.key).widget;
    if (!w)
        return nullptr;
    // Shown in its place at its width, then measured (its text already laid out at that
    // width answers at once; measured while hidden it was laid out at the width asked and again
    // at its own when shown) and given its height, the rows' tops taken again. Both happen in
    // this turn: the paint sees only where it stays.
    const int x = (viewport()->width() - width) / 2;
    const int counted = countedHeight(index);
    w->setGeometry(x, _tops[index] + offsetTop() - verticalScrollBar()->value(), width, counted);
    _live.insert(row.key, w);
    _liveSignature.insert(row.key, row.signature);
    w->show();
    const int h = measure(w, width);
    if (h != _heights[index]) {
        _heights[index] = h;
        retop();
        *heightChanged = true;
    }
    if (h != counted)
        w->setGeometry(x, _tops[index] + offsetTop() - verticalScrollBar()->value(), width, h);
    _shownInView |= w->geometry() & viewport()->rect();
    const qint64 cost = spent.nsecsElapsed();
    _showCostNs = std::max(cost, _showCostNs * 7 / 8);
    spend(cost);
    return w;
}

bool EmployeeChatThread::inView(int index) const {
    const auto [top, bottom] = rangeAround(0);
    return _tops[index + 1] > top && _tops[index] < bottom;
}

void EmployeeChatThread::paintShown() {
    _paintsInTurn = false;
    if (_shownInView.isEmpty())
        return;
    const QRect area = std::exchange(_shownInView, QRect());
    QElapsedTimer spent;
    spent.start();
    // The scroll bar shown or hidden for the new range and the layouts the rows' parts asked
    // for settle first: the paint after this turn finds nothing of theirs left.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Paints everything waiting to be painted in the window, the rows' old and new places too.
    viewport()->repaint(area);
    ++_paintedTurns;
    const qint64 cost = spent.nsecsElapsed();
    _paintCostNs = std::max(cost, _paintCostNs * 7 / 8);
    spend(cost);
}

QWidget *EmployeeChatThread::makeRow(int index, int width, bool *heightChanged) {
    const QString &key = _rows[index].key;
    // In a turn that paints what it shows, each step leaves room for that paint; the first row
    // it shows in view brings the paint with it.
    const qint64 paint = _paintsInTurn && (!_shownInView.isEmpty() || inView(index)) ? _paintCostNs : 0;
    if (!_prepared.value(key).widget) {
        if (!fits(_prepareCostNs + (_shownInView.isEmpty() ? 0 : paint)))
            return nullptr;
        prepareRow(index, width);
    }
    if (!fits(_showCostNs + paint))
        return nullptr;
    return showRow(index, width, heightChanged);
}

void EmployeeChatThread::dropPrepared(const QString &key) {
    if (QPointer<QWidget> w = _prepared.take(key).widget)
        w->deleteLater();
}

QList<int> EmployeeChatThread::rowsByNearness(int margin) const {
    QList<int> order;
    if (_rows.isEmpty())
        return order;
    const auto [top, bottom] = rangeAround(margin);
    const auto [viewTop, viewBottom] = rangeAround(0);
    const int first = firstRowBelow(top);
    int last = first;
    while (last + 1 < _rows.size() && _tops[last + 1] <= bottom)
        ++last;
    const int inFirst = std::max(first, firstRowBelow(viewTop));
    int inLast = inFirst;
    while (inLast + 1 <= last && _tops[inLast + 1] <= viewBottom)
        ++inLast;
    // The rows in view from the bottom up (the end of a conversation comes first), then
    // outwards, alternating above and below.
    for (int i = inLast; i >= inFirst; --i)
        order << i;
    for (int above = inFirst - 1, below = inLast + 1; above >= first || below <= last; --above, ++below) {
        if (above >= first)
            order << above;
        if (below <= last)
            order << below;
    }
    return order;
}

bool EmployeeChatThread::makeVisible() {
    if (_rows.isEmpty())
        return false;
    const int width = columnWidth();
    bool changed = false;
    for (int i : rowsByNearness(kOverscan)) {
        const EmployeeChatThreadRow &row = _rows[i];
        QWidget *w = _live.value(row.key);
        if (!w) {
            // A frame makes only the rows in view, those around it are left to the turns of
            // rows made ahead (after the frame's paint); past the frame's budget the rest is
            // made on the next frames.
            if (!_inTurn && !inView(i)) {
                scheduleAhead();
                continue;
            }
            w = makeRow(i, width, &changed);
            if (!w) {
                scheduleAhead();
                continue;
            }
        } else if (w->width() != width) {
            w->resize(width, w->height());
        }
        const int h = measure(w, width);
        if (h != _heights[i]) {
            _heights[i] = h;
            changed = true;
        }
    }
    // Rows made ahead stay while they are in the ahead range, and those of the end's screen
    // while they are at the end: a jump back to the newest message finds them made.
    const auto [keepTop, keepBottom] = rangeAround(kAheadScreens * std::max(1, viewport()->height()) + kOverscan);
    const int endTop = _tops[_rows.size()] - viewport()->height() - kOverscan;
    auto kept = [&](int i) { return i >= 0 && (_tops[i + 1] >= endTop || (_tops[i + 1] >= keepTop && _tops[i] <= keepBottom)); };
    for (const QString &key : _live.keys())
        if (!kept(_index.value(key, -1)))
            drop(key);
    for (const QString &key : _prepared.keys())
        if (!kept(_index.value(key, -1)))
            dropPrepared(key);
    return changed;
}

int EmployeeChatThread::rowsWaiting(int margin) const {
    if (_rows.isEmpty())
        return 0;
    const auto [top, bottom] = rangeAround(margin);
    int waiting = 0;
    for (int i = firstRowBelow(top); i < _rows.size() && _tops[i] <= bottom; ++i)
        waiting += _live.value(_rows[i].key) ? 0 : 1;
    return waiting;
}

int EmployeeChatThread::rowsWaitingAhead() const { return rowsWaiting(kAheadScreens * std::max(1, viewport()->height())); }

int EmployeeChatThread::rowsWaitingInView() const { return rowsWaiting(0); }

void EmployeeChatThread::endOpening() {
    if (_opening && !_inTurn && (_rows.isEmpty() || rowsWaitingInView() == 0))
        _opening = false;
}

void EmployeeChatThread::scheduleAhead() {
    if (_ahead->isActive() || !isVisible())
        return;
    // A frame that did some work leaves the rest to the next one.
    armAhead(frameSpent() ? msToNextFrame() : 0);
}

void EmployeeChatThread::armAhead(int ms) {
    _aheadInterval = ms;
    _aheadArmed.start();
    _ahead->start(ms);
}

void EmployeeChatThread::makeAhead() {
    if (_inLayout)
        return;
    _frameClosed = false; // a turn of its own
    _shownInView = QRect(); // rows shown before in view were painted since
    // The loop was busy with other work until now (a paint, a rebuild): this turn waits for
    // the next frame, once.
    const qint64 late = _aheadArmed.isValid() ? _aheadArmed.nsecsElapsed() - qint64(_aheadInterval) * 1000000 : 0;
    if (late > kLateTurnNs && !_deferredLate && isVisible()) {
        _deferredLate = true;
        armAhead(kFrameMs - kMakeBudgetMs);
        return;
    }
    _deferredLate = false;
    if (!isVisible()) {
        runWaitingWork();
        return;
    }
    if (_waitingWork) {
        if (frameSpent()) {
            scheduleAhead();
            return;
        }
        runWaitingWork(); // sets the rows, which makes those in view within the budget
        if (_ahead->isActive())
            return;
    }
    if (_rows.isEmpty())
        return;
    const int width = columnWidth();
    bool changed = false, more = false;
    _paintsInTurn = true;
    _firstScreen = showsNothing() || _opening;
    const bool inTurn = std::exchange(_inTurn, true);
    for (int i : rowsByNearness(kAheadScreens * std::max(1, viewport()->height()))) {
        const EmployeeChatThreadRow &row = _rows[i];
        if (_live.value(row.key))
            continue;
        QWidget *w = makeRow(i, width, &changed);
        if (!w) {
            more = true;
            break;
        }
        const int h = measure(w, width);
        if (h != _heights[i]) {
            _heights[i] = h;
            changed = true;
        }
    }
    if (changed) {
        // Keeps the row at the top of the view in place; rows that come into view make do
        // with what is left of the frame's budget.
        relayout();
    } else {
        position();
    }
    paintShown();
    _inTurn = inTurn;
    _firstScreen = false;
    endOpening();
    if (more)
        scheduleAhead();
}

void EmployeeChatThread::position() {
    const int x = (viewport()->width() - columnWidth()) / 2;
    const int shift = offsetTop() - verticalScrollBar()->value();
    const int width = columnWidth();
    for (auto it = _live.cbegin(); it != _live.cend(); ++it) {
        const int i = _index.value(it.key(), -1);
        if (i < 0 || !it.value())
            continue;
        it.value()->setGeometry(x, _tops[i] + shift, width, countedHeight(i));
    }
}

void EmployeeChatThread::retop() {
    const bool inLayout = std::exchange(_inLayout, true); // the bar's moves here are the layout's own
    computeTops();
    QScrollBar *bar = verticalScrollBar();
    const int maximum = std::max(0, _contentHeight - viewport()->height());
    bar->setRange(0, maximum);
    bar->setPageStep(std::max(1, viewport()->height()));
    if (_stickToBottom) {
        bar->setValue(maximum);
    } else if (const auto it = _index.constFind(_anchorKey); it != _index.cend()) {
        bar->setValue(std::clamp(_tops[*it] + _anchorOffset, 0, maximum));
    }
    _inLayout = inLayout;
}

void EmployeeChatThread::relayout() {
    if (_inLayout)
        return;
    const bool firstScreen = std::exchange(_firstScreen, _inTurn ? _firstScreen : showsNothing() || _opening);
    _inLayout = true;
    ++_layouts;
    _layoutScheduled = false;
    _layout->stop();
    for (int pass = 0; pass < 6; ++pass) {
        retop();
        if (!makeVisible())
            break;
    }
    position();
    _inLayout = false;
    _firstScreen = firstScreen;
    endOpening();
    scheduleAhead();
}

void EmployeeChatThread::flushLayout() {
    runWaitingWork();
    if (_layoutScheduled)
        relayout();
}

void EmployeeChatThread::scheduleLayout() {
    if (_layoutScheduled || _inLayout)
        return;
    _layoutScheduled = true;
    _layout->start();
}

void EmployeeChatThread::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void EmployeeChatThread::scrollContentsBy(int, int) {
    if (_inLayout)
        return;
    // The user scrolled: follow the end only when at it, else keep the row now at the top.
    _frameClosed = false;
    _stickToBottom = isAtBottom();
    rememberAnchor();
    relayout();
}

bool EmployeeChatThread::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        scheduleLayout();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace zorv

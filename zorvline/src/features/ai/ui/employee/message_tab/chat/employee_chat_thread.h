#pragma once
// A conversation's rows in one scroll area anchored at the bottom: the last row sits
// at the bottom edge and the list opens scrolled to the end. Only the rows in and around
// the view, and those of the end's screen, have widgets; the others count with the height
// they had when last shown, or an estimate. A scroll makes only the rows in view that have
// none; while the event loop is idle, the rows of a few screens around the view get their
// widgets ahead, a few milliseconds at a time, so that a scroll finds them made. The end's
// rows stay while the view is elsewhere: a jump back to the newest message finds them made. Rows are keyed: a row whose key stays keeps its
// widget, which is updated in place when the row's signature changes. While the view
// is scrolled up, the first row in view keeps its place when rows change above it.
// Rows made ahead and a scheduled layout wait for a timer, not a posted event: the event
// loop's own timers (animations, a blinking caret) run between two such turns. Making rows,
// in view or ahead, shares one budget per frame (16 ms), so that the turns of one frame
// together leave room for its paint; work of the caller's that would not fit (building the
// rows again) waits for the next frame with `runInFrame`, ahead of the rows made ahead. A row
// is laid out at its width and height before it shows, in its place. A turn of rows made
// ahead that showed rows in view paints them before it ends, and the paint counts in the
// frame's budget: the turn and its paint together stay within it (so does a scheduled layout).
// A turn that comes late follows other work of the event loop's (a paint, a rebuild): it
// waits for the next frame. A thread may give the first screen (no row in view yet) a budget
// of its own, so that an opened conversation shows whole at once.
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QTimer;

namespace zorv {

// A function whose copies share one target: the rows of a long conversation are copied whole
// at every rebuild, and a copy of a function that holds its data allocates.
template <class Signature>
class SharedRowFunction;
template <class R, class... Args>
class SharedRowFunction<R(Args...)> {
public:
    SharedRowFunction() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, SharedRowFunction>>>
    SharedRowFunction(F &&f) : _f(std::make_shared<const std::function<R(Args...)>>(std::forward<F>(f))) {}
    R operator()(Args... args) const { return (*_f)(std::forward<Args>(args)...); }
    explicit operator bool() const { return _f && *_f; }

private:
    std::shared_ptr<const std::function<R(Args...)>> _f;
};

struct EmployeeChatThreadRow {
    QString key;
    // Changes whenever what the row shows changes.
    std::uint64_t signature = 0;
    // Makes the row's widget for the width of the column.
    SharedRowFunction<QWidget *(int width)> make;
    // Brings a made widget up to date; false when it must be made again.
    SharedRowFunction<bool(QWidget *widget, int width)> update;
};

class EmployeeChatThread : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kMaxColumnWidth = 720;
    static constexpr int kSidePadding = 14;
    static constexpr int kTopPadding = 14;
    static constexpr int kRowGap = 12;
    static constexpr int kEstimatedRowHeight = 72;
    static constexpr int kOverscan = 240;
    // Rows made ahead reach this many view heights above and below the view.
    static constexpr int kAheadScreens = 2;
    static constexpr int kFrameMs = 16;
    // What the turns of one frame spend making rows and painting those in view (and what the
    // caller of setRows spent on them); rows that do not fit follow on the next frames.
    static constexpr int kMakeBudgetMs = 6;
    // A frame but for its paint: what a first screen may take (see setFirstScreenBudget).
    static constexpr int kWholeFrameBudgetMs = kFrameMs - kMakeBudgetMs;
    // A turn this much later than its timer asked for waits for the next frame (once).
    static constexpr qint64 kLateTurnNs = 2000000;

    explicit EmployeeChatThread(QWidget *parent = nullptr);
    ~EmployeeChatThread() override;

    // `spentNs` is what the caller spent on this turn already (building the rows): it counts
    // in the frame's budget.
    void setRows(QList<EmployeeChatThreadRow> rows, qint64 spentNs = 0);
    // The row of a key given by the last setRows, else null.
    const EmployeeChatThreadRow *row(const QString &key) const;
    // Runs `work` now when this frame has spent nothing yet, else at the start of the next
    // frame, before rows are made ahead; a later call replaces work still waiting (an empty
    // one drops it).
    void runInFrame(std::function<void()> work);
    bool hasWorkWaiting() const { return bool(_waitingWork); }
    // What a turn may spend making rows while none shows in the view (a conversation opened,
    // nothing on screen to keep moving) and until the rows of that first screen are all made:
    // the first screen comes in one turn unless it passes this. 0, the default, keeps the
    // frame's usual budget.
    void setFirstScreenBudget(int ms) { _firstScreenBudgetMs = ms; }
    void setBottomPadding(int padding);
    // The space beside the column (each side, for widths below the column's) and above the first row.
    void setSidePadding(int padding);
    void setTopPadding(int padding);
    int sidePadding() const { return _sidePadding; }
    int bottomPadding() const { return _bottomPadding; }
    int rowCount() const { return int(_rows.size()); }
    const QList<EmployeeChatThreadRow> &rows() const { return _rows; }

    // The widget of a row in view, else null.
    QWidget *rowWidget(const QString &key) const { return _live.value(key); }
    QList<QWidget *> liveWidgets() const;
    int liveCount() const { return int(_live.size()); }
    // How many row widgets were made since the thread was created.
    int madeCount() const { return _made; }
    // How many times a row's height was asked, and the rows laid out, since the thread was created.
    int measuredCount() const { return _measured; }
    int layoutCount() const { return _layouts; }
    // How many turns of the thread's own painted the rows they showed in view.
    int paintedTurns() const { return _paintedTurns; }
    int columnWidth() const;
    int contentHeight() const { return _contentHeight; }
    bool isAtBottom() const;
    void scrollToBottom();
    // The top of a row in content coordinates (estimates included).
    int rowTop(int index) const;
    // Runs the waiting work and lays out at once what waits for the next turn.
    void flushLayout();
    // Rows in the ahead range, or in view, without a widget yet.
    int rowsWaitingAhead() const;
    int rowsWaitingInView() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void scheduleLayout();
    // The rows' tops, the bar's range and its value (at the end, or keeping the anchor row).
    void retop();
    void relayout();
    int measure(QWidget *widget, int width) const;
    void computeTops();
    // A row's measured height, else the estimate.
    int countedHeight(int index) const { return _heights[index] < 0 ? kEstimatedRowHeight : _heights[index]; }
    int offsetTop() const;
    void rememberAnchor();
    // Makes the widgets of the rows in view; true when a height changed.
    bool makeVisible();
    // The content range [top, bottom] around the view, `margin` beyond its edges.
    std::pair<int, int> rangeAround(int margin) const;
    // The index of the first row reaching below `top`.
    int firstRowBelow(int top) const;
    // The rows within `margin` of the view, those in view first.
    QList<int> rowsByNearness(int margin) const;
    int rowsWaiting(int margin) const;
    // The first screen is made (or the rows gone): later rows keep the frame's budget.
    void endOpening();
    // A row is made in two steps, each within the frame's budget (a dear row takes two
    // frames): its widget made hidden and polished, then measured and shown in its place.
    // Null while the budget leaves no room for the next step; `heightChanged` is set when the
    // row's height is not the one it counted with.
    QWidget *makeRow(int index, int width, bool *heightChanged);
    void prepareRow(int index, int width);
    QWidget *showRow(int index, int width, bool *heightChanged);
    // Whether a row's place meets the view.
    bool inView(int index) const;
    // Paints what the turn showed in view and counts the paint in the frame's budget.
    void paintShown();
    void dropPrepared(const QString &key);
    // Whether the frame's budget leaves room for work of this cost.
    bool fits(qint64 costNs);
    // No row's widget shows in the view.
    bool showsNothing() const;
    // Whether this frame has spent anything yet.
    bool frameSpent();
    int msToNextFrame() const;
    void runWaitingWork();
    void spend(qint64 ns);
    void scheduleAhead();
    void armAhead(int ms);
    void makeAhead();
    void position();
    void drop(const QString &key);

    QList<EmployeeChatThreadRow> _rows;
    QHash<QString, int> _index;
    QHash<QString, QPointer<QWidget>> _live;
    QHash<QString, std::uint64_t> _liveSignature;
    QList<int> _heights;          // one per row: its last measured height, -1 while never measured
    QList<int> _tops;             // content tops, one per row, and the end
    int _bottomPadding = 188;
    int _sidePadding = kSidePadding;
    int _topPadding = kTopPadding;
    int _contentHeight = 0;
    int _made = 0;
    mutable int _measured = 0;
    int _layouts = 0;
    bool _stickToBottom = true;
    bool _layoutScheduled = false;
    QTimer *_ahead = nullptr;  // the next turn of rows made ahead
    QElapsedTimer _aheadArmed; // when it was started, and for how long
    int _aheadInterval = 0;
    bool _deferredLate = false; // the waiting turn came late once already
    QTimer *_layout = nullptr; // a scheduled layout
    QElapsedTimer _frame;      // the start of the frame whose budget is being spent
    qint64 _frameSpentNs = 0;
    bool _frameClosed = false; // the caller built the rows in this turn: no rows are made in it
    QElapsedTimer _sinceSpend; // the end of the frame's last work
    // What the dearest of the last rows took for each step, and of the last paints, fading;
    // shared by the threads one after another (a conversation opened again starts with them).
    static qint64 _prepareCostNs, _showCostNs, _paintCostNs;
    // The part of the view that rows shown in this turn cover, to be painted before it ends.
    QRect _shownInView;
    bool _paintsInTurn = false; // this turn paints what it shows before it ends
    int _paintedTurns = 0;
    struct PreparedRow {
        QPointer<QWidget> widget;
        std::uint64_t signature = 0;
    };
    QHash<QString, PreparedRow> _prepared; // made, not yet shown
    std::function<void()> _waitingWork;
    bool _inLayout = false;
    bool _inTurn = false;      // a turn of rows made ahead runs
    bool _firstScreen = false; // no row showed in view when this turn began
    bool _opening = false;     // rows came while none showed; the view has rows still to make
    int _firstScreenBudgetMs = 0;
    QString _anchorKey;
    int _anchorOffset = 0;
};

} // namespace zorv

#pragma once
// The phone pages' touch layer. A finger (QTouchEvent) and the left mouse button drive every
// gesture the same way: one pointer stream per window is read before the widgets get it, so a
// page attaches a gesture object to a widget and never handles press and move events itself.
//
//   mobile_touch_press.h:
//     new MobileLongPress(row, {.onLongPress = [](QPoint at) { ... }});   // 500 ms, 8 px slop
//     new MobileInWindowDrag(item, {.onDrop = [](QPoint at) { ... }});    // drag after a hold
//   mobile_touch_scroll.h:
//     auto *scroll = new MobileTouchScroll(listScrollArea);               // kinetic list
//     scroll->setRefreshHandler([c] { return c->reload(); });            // pull to refresh
//   mobile_touch_pager.h:
//     auto *pager = new MobileSwipePager(parent); pager->addPage(a);      // swipe pager
//   mobile_touch_sheet.h (the bottom-sheet host's enableDragToClose wraps it):
//     new MobileSheetDrag(grip, {.onOffset = ..., .onClose = ...});       // drag down to close
//
// `showMobileActionSheet` and the drawboard's sheets already close by a drag down. A list inside
// a sheet gets a MobileTouchScroll: a pull down at its top then moves the sheet.
//
// Gestures are children of their widget and go with it. When several are attached along the
// widget chain under the pointer (a row's long press inside a kinetic list inside a pager), the
// innermost that claims the pointer first owns it: the others are cancelled, the widget that got
// the press gets a release outside itself (so a button under a drag never clicks), and the rest
// of the sequence goes to the owner only. Positions are the window's; drags stay in the window.
#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>

class QWidget;

namespace zorv {

inline constexpr int kMobileLongPressMs = 500;
// Travel that still counts as holding still (a tap or a long press).
inline constexpr int kMobileTouchSlop = 8;

// The tracked pointer of one press-move-release sequence, in the window's coordinates.
struct MobilePointer {
    QPointF pressPosition;
    QPointF position;
    bool touch = false;
    // Finger speed over the last moments by the events' own times, in pixels per second (zero
    // when it held still).
    QPointF velocity;
    QPointF travel() const { return position - pressPosition; }
};

class MobileTouchGesture : public QObject {
    Q_OBJECT
public:
    explicit MobileTouchGesture(QWidget *target);
    ~MobileTouchGesture() override;
    QWidget *target() const { return _target; }
    // Whether this gesture owns the current sequence.
    bool isClaimed() const;
    // Whether a sequence that started on the target is going on.
    bool isTracking() const { return _tracking; }
    // Maps a window position into the target.
    QPoint mapFromWindow(QPointF windowPosition) const;

protected:
    // A press on the target or one of its children.
    virtual void pressed(const MobilePointer &pointer) = 0;
    virtual void moved(const MobilePointer &pointer) = 0;
    virtual void released(const MobilePointer &pointer) = 0;
    // Another gesture claimed the sequence, or it ended without a release.
    virtual void cancelled() = 0;
    // Takes the sequence; false when another gesture owns it already.
    bool claim();
    // Leaves the rest of the sequence to the others (this gesture gets no further events).
    void withdraw();
    // The sequence's pointer as it stands.
    const MobilePointer &pointer() const;

private:
    friend class MobileTouchDispatcher;
    QPointer<QWidget> _target;
    QWidget *_key; // the target as registered (it may be going already)
    bool _tracking = false;
};

} // namespace zorv

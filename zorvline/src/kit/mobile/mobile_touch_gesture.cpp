/*
 * Routes one pointer sequence at a time, from a finger or the left mouse button, to the gestures
 * registered on widgets. An application-wide event filter sees the window's events first; begin()
 * collects candidates from the hit widget outwards, step() passes them moves and finish() ends the
 * sequence. Until one of them claims the sequence, the tracking candidates and the widgets both
 * get the events. After a claim the moves and the release reach the owner alone, because the
 * filter swallows them. Position and speed live in one shared MobilePointer that is rewritten as
 * the sequence goes on.
 */
#include "kit/mobile/mobile_touch_gesture.h"
#include "moc_mobile_touch_gesture.cpp"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWidget>
#include <QWindow>

#include <deque>

namespace zorv {

// Reads every window's pointer events before its widgets do and hands them to the gestures
// attached along the widget chain under the press.
class MobileTouchDispatcher : public QObject {
public:
    // Built on first use, when qApp must already exist, and not deleted afterwards, so a gesture
    // destroyed late can still call remove().
    static MobileTouchDispatcher &instance() {
        static auto *dispatcher = [] {
            auto *d = new MobileTouchDispatcher;
            qApp->installEventFilter(d);
            return d;
        }();
        return *dispatcher;
    }

    void add(MobileTouchGesture *gesture, QWidget *target) { _byWidget[target].append(gesture); }
    // Runs from the gesture's destructor, before QObject's own clears the QPointers, so the
    // comparisons below still find it. The target serves only as a hash key here and is not
    // dereferenced, since it may be half destroyed.
    void remove(MobileTouchGesture *gesture, QWidget *target) {
        auto it = _byWidget.find(target);
        if (it != _byWidget.end()) {
            it->removeAll(gesture);
            if (it->isEmpty())
                _byWidget.erase(it);
        }
        _candidates.removeAll(QPointer<MobileTouchGesture>(gesture));
        if (_owner == gesture)
            _owner = nullptr;
    }

    // The first claim wins. The owner may claim again and gets true; a gesture that withdrew or
    // was cancelled gets false, as does a claim between sequences.
    bool claim(MobileTouchGesture *gesture) {
        if (!_active || !gesture->_tracking)
            return false;
        if (_owner)
            return _owner == gesture;
        _owner = gesture;
        // Iterates over a copy, because a cancelled() handler may delete gestures and remove()
        // then edits _candidates. Deleted ones read as null through their QPointer.
        const QList<QPointer<MobileTouchGesture>> others = _candidates;
        for (const QPointer<MobileTouchGesture> &other : others)
            if (other && other != gesture && other->_tracking) {
                other->_tracking = false;
                other->cancelled();
            }
        cancelWidgetPress();
        return true;
    }
    // An owner cannot withdraw: it keeps the sequence until finish(), as the others have been
    // cancelled and the widget's press is gone.
    void withdraw(MobileTouchGesture *gesture) {
        if (_owner == gesture)
            return;
        gesture->_tracking = false;
    }
    bool owns(const MobileTouchGesture *gesture) const { return _active && _owner == gesture; }
    const MobilePointer &pointer() const { return _pointer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Only QWindow objects pass, so an event is handled at the window and not again for the
        // widgets it is delivered to. _sendingOwn lets the events made by cancelWidgetPress()
        // through to the widgets without being read as input.
        if (_sendingOwn || !watched->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return touch(static_cast<QWindow *>(watched), static_cast<QTouchEvent *>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return mouse(static_cast<QWindow *>(watched), static_cast<QMouseEvent *>(event));
        default:
            return false;
        }
    }

private:
    enum class Phase { press, move, release, cancel };

    bool touch(QWindow *window, QTouchEvent *event) {
        if (event->type() == QEvent::TouchCancel) {
            if (_active && _touch && window == _window)
                finish(Phase::cancel, _pointer.position);
            return false;
        }
        if (event->type() == QEvent::TouchBegin) {
            // A new first finger while a sequence is active means its end never arrived, so its
            // gestures are cancelled before the state is reused.
            if (_active)
                finish(Phase::cancel, _pointer.position);
            const QEventPoint &first = event->points().first();
            // Only this finger is followed; further fingers are matched by id in later events and
            // ignored.
            _touchId = first.id();
            _touchDevice = event->pointingDevice();
            _synthesizedPress = false;
            begin(window, first.position(), true, event->timestamp());
            return false;
        }
        if (!_active || !_touch || window != _window)
            return false;
        for (const QEventPoint &point : event->points()) {
            if (point.id() != _touchId)
                continue;
            if (point.state() == QEventPoint::Released)
                return finish(Phase::release, point.position(), event->timestamp());
            return step(point.position(), event->timestamp());
        }
        // The tracked finger is not in this event, but an owned sequence still hides it from the
        // widgets.
        return _owner != nullptr;
    }

    bool mouse(QWindow *window, QMouseEvent *event) {
        if (event->source() == Qt::MouseEventSynthesizedByQt) {
            // The mouse copy of a finger: the touch stream carries the sequence.
            if (_active && _touch && window == _window) {
                // Remembers that the widgets were given a mouse press for this finger, which
                // decides how cancelWidgetPress() takes it back.
                if (event->type() == QEvent::MouseButtonPress)
                    _synthesizedPress = true;
                return _owner != nullptr;
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Other buttons neither start nor end a sequence; their press is swallowed only while
            // a mouse drag is owned.
            if (event->button() != Qt::LeftButton)
                return _active && !_touch && _owner;
            if (_active)
                finish(Phase::cancel, _pointer.position);
            begin(window, event->position(), false, event->timestamp());
            return false;
        case QEvent::MouseButtonDblClick:
            return _active && !_touch && _owner;
        case QEvent::MouseMove:
            if (!_active || _touch || window != _window)
                return false;
            // A move without the left button means the release went unseen, so the sequence ends
            // as a cancel and nothing is dropped or tapped.
            if (!(event->buttons() & Qt::LeftButton))
                return finish(Phase::cancel, event->position());
            return step(event->position(), event->timestamp());
        case QEvent::MouseButtonRelease:
            if (!_active || _touch || window != _window || event->button() != Qt::LeftButton)
                return false;
            return finish(Phase::release, event->position(), event->timestamp());
        default:
            return false;
        }
    }

    // Gives null for a window that belongs to no top-level widget; begin() then tracks nothing.
    static QWidget *widgetOf(QWindow *window) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window)
                return w;
        return nullptr;
    }

    // Callers finish any running sequence first. Each early return leaves _active false, so the
    // later moves and the release pass straight to the widgets.
    void begin(QWindow *window, QPointF position, bool touch, quint64 timestamp) {
        _candidates.clear();
        _owner = nullptr;
        if (_byWidget.isEmpty())
            return;
        QWidget *top = widgetOf(window);
        if (!top)
            return;
        QWidget *hit = top->childAt(position.toPoint());
        if (!hit)
            hit = top;
        // Goes from the innermost widget up to its window and no further, so a dialog's press does
        // not reach the gestures of its parent. This order also lets an inner gesture see each
        // event, and claim, before an outer one. A disabled widget is skipped but its ancestors
        // are not.
        for (QWidget *w = hit; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            auto it = _byWidget.constFind(w);
            if (it == _byWidget.constEnd() || !w->isEnabled())
                continue;
            for (MobileTouchGesture *gesture : *it)
                _candidates.append(gesture);
        }
        if (_candidates.isEmpty())
            return;
        _active = true;
        _touch = touch;
        _window = window;
        _pointer = MobilePointer{position, position, touch, {}};
        _samples.clear();
        _pressTimestamp = timestamp;
        if (timestamp == 0)
            _clock.start();
        _samples.push_back({0, position});
        const QList<QPointer<MobileTouchGesture>> candidates = _candidates;
        // All candidates are marked before the first pressed() call, so a claim made inside
        // pressed() cancels the rest too. Such a gesture can get cancelled() without having had
        // pressed().
        for (const QPointer<MobileTouchGesture> &gesture : candidates)
            if (gesture)
                gesture->_tracking = true;
        for (const QPointer<MobileTouchGesture> &gesture : candidates)
            if (gesture && gesture->_tracking && _active)
                gesture->pressed(_pointer);
    }

    // Milliseconds since the press, by the events' own clock: the finger's speed is what it did,
    // not how soon a busy thread got to its events. Events without a time fall back to the
    // wall clock.
    qint64 sinceBegin(quint64 timestamp) const {
        // With a press stamped 5000, a move stamped 5016 gives 16. A stamp before the press turns
        // negative in the signed cast, and the next line raises it to the last sample's time, so
        // time never runs backwards.
        const qint64 now = _pressTimestamp == 0 ? _clock.elapsed() : qint64(timestamp - _pressTimestamp);
        return std::max(now, _samples.empty() ? 0 : _samples.back().ms);
    }

    void sample(QPointF position, quint64 timestamp) {
        const qint64 now = sinceBegin(timestamp);
        _samples.push_back({now, position});
        // Drops samples older than 100 ms but keeps two, the least that velocity() can work with.
        while (_samples.size() > 2 && now - _samples.front().ms > kVelocityWindowMs)
            _samples.pop_front();
        _pointer.position = position;
        _pointer.velocity = velocity(now);
    }

    QPointF velocity(qint64 now) const {
        if (_samples.size() < 2)
            return {};
        const Sample &last = _samples.back();
        // A finger that held still before lifting has no speed.
        if (now - last.ms > kVelocityWindowMs)
            return {};
        // Finds the oldest sample inside the window. If only the last one qualifies, both ends are
        // the same point and the speed is zero: a press at 0 ms followed by a single move at 150
        // ms gives no speed.
        const Sample *first = &_samples.front();
        for (const Sample &s : _samples)
            if (now - s.ms <= kVelocityWindowMs) {
                first = &s;
                break;
            }
        // The 8 ms floor avoids a division by zero and tames bunched events: 10 px in 2 ms counts
        // as 10 / 0.008 = 1250 px/s, not 5000.
        const double seconds = std::max<qint64>(last.ms - first->ms, 8) / 1000.0;
        QPointF v = (last.position - first->position) / seconds;
        const double limit = 8000;
        v.setX(std::clamp(v.x(), -limit, limit));
        v.setY(std::clamp(v.y(), -limit, limit));
        return v;
    }

    // Any handler may claim, end the sequence or delete gestures, so the state is checked again
    // before each call. The move during which a claim happens is already swallowed.
    bool step(QPointF position, quint64 timestamp) {
        sample(position, timestamp);
        const QList<QPointer<MobileTouchGesture>> candidates = _candidates;
        for (const QPointer<MobileTouchGesture> &gesture : candidates) {
            if (!_active)
                break;
            if (gesture && gesture->_tracking && (!_owner || _owner == gesture))
                gesture->moved(_pointer);
        }
        return _owner != nullptr;
    }

    bool finish(Phase phase, QPointF position, quint64 timestamp = 0) {
        if (!_active)
            return false;
        if (phase == Phase::release) {
            _pointer.position = position;
            // The release is not added as a sample, so a pause of more than 100 ms since the last
            // move gives zero speed.
            _pointer.velocity = velocity(sinceBegin(timestamp));
        }
        const bool swallow = _owner != nullptr;
        const QList<QPointer<MobileTouchGesture>> candidates = _candidates;
        QPointer<MobileTouchGesture> owner = _owner;
        // State is cleared before the handlers run, so isClaimed() and isTracking() are false
        // inside them and a new sequence can begin from there. _pointer is left alone and stays
        // readable.
        _active = false;
        _candidates.clear();
        _owner = nullptr;
        for (const QPointer<MobileTouchGesture> &gesture : candidates) {
            if (!gesture || !gesture->_tracking)
                continue;
            if (owner && owner != gesture)
                continue;
            gesture->_tracking = false;
            if (phase == Phase::release)
                gesture->released(_pointer);
            else
                gesture->cancelled();
        }
        return swallow;
    }

    // The widget that took the press lets go of it without a click: a release far outside it,
    // or the touch cancelled where a widget took the finger itself.
    void cancelWidgetPress() {
        QPointer<QWindow> window = _window;
        if (!window)
            return;
        _sendingOwn = true;
        // Widgets that saw a mouse press, real or copied from the finger, need a mouse release;
        // otherwise the touch itself is cancelled.
        if (!_touch || _synthesizedPress) {
            const QPointF outside(-100000, -100000);
            QMouseEvent release(QEvent::MouseButtonRelease, outside, outside, outside, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QCoreApplication::sendEvent(window, &release);
        } else if (_touchDevice) {
            QTouchEvent cancel(QEvent::TouchCancel, _touchDevice, Qt::NoModifier, QList<QEventPoint>{});
            QCoreApplication::sendEvent(window, &cancel);
        }
        _sendingOwn = false;
    }

    struct Sample {
        qint64 ms;
        QPointF position;
    };
    static constexpr qint64 kVelocityWindowMs = 100;

    QHash<QWidget *, QList<MobileTouchGesture *>> _byWidget;
    QList<QPointer<MobileTouchGesture>> _candidates;
    QPointer<MobileTouchGesture> _owner;
    QPointer<QWindow> _window;
    const QPointingDevice *_touchDevice = nullptr;
    int _touchId = -1;
    bool _active = false;
    bool _touch = false;
    bool _synthesizedPress = false;
    bool _sendingOwn = false;
    MobilePointer _pointer;
    // Zero means that the press had no time, and _clock is used for the whole sequence.
    quint64 _pressTimestamp = 0;
    QElapsedTimer _clock;
    std::deque<Sample> _samples;
};

// The gesture becomes a child of its target. Without a target it is not registered and gets no
// events.
MobileTouchGesture::MobileTouchGesture(QWidget *target) : QObject(target), _target(target), _key(target) {
    if (target)
        MobileTouchDispatcher::instance().add(this, target);
}

// Uses _key because _target may already read null when the widget's destruction deletes this
// child.
MobileTouchGesture::~MobileTouchGesture() { MobileTouchDispatcher::instance().remove(this, _key); }

bool MobileTouchGesture::isClaimed() const { return MobileTouchDispatcher::instance().owns(this); }

// Once the target is gone, the window position comes back rounded but unmapped.
QPoint MobileTouchGesture::mapFromWindow(QPointF windowPosition) const {
    if (!_target)
        return windowPosition.toPoint();
    return _target->mapFrom(_target->window(), windowPosition.toPoint());
}

bool MobileTouchGesture::claim() { return MobileTouchDispatcher::instance().claim(this); }

void MobileTouchGesture::withdraw() { MobileTouchDispatcher::instance().withdraw(this); }

const MobilePointer &MobileTouchGesture::pointer() const { return MobileTouchDispatcher::instance().pointer(); }

} // namespace zorv

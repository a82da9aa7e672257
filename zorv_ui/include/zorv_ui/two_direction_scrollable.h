#pragma once
// A viewport that scrolls freely in both directions at once over content that
// its owner lays out and paints itself (the mind-map canvas). The owner gives
// the two scroll controllers, a builder for the content, and callbacks for
// every layout, every movement and for the wheel while Control is held (zoom):
// while Control is down nothing scrolls and the wheel goes to that callback.
// A mouse drag pans; a release flings with SlowScrollPhysicals on a frame timer.
#include "zorv_ui/scroll_controller.h"
#include "zorv_ui/slow_scroll_physicals.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QScrollBar;
class QTimer;

namespace zorv::ui {

// Holds one child at its own full size and reports that size at every layout,
// whatever size the child would rather have.
class ScrollContainer : public QWidget {
    Q_OBJECT
public:
    using OnLayout = std::function<void(QSize size)>;
    explicit ScrollContainer(OnLayout onLayout, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    void setChild(QWidget *child);
    // Takes the new callback and lays out again.
    void setOnLayout(OnLayout onLayout);
    // Lays the child out over the whole container and reports the size.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    OnLayout _onLayout;
    QPointer<QWidget> _child;
};

class TwoDirectionScrollable : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Settings {
        // Owned by the caller and read once, at construction; they must outlive the view
        // or be destroyed after it is (the view then stops listening).
        ScrollController *horizontalController = nullptr;
        ScrollController *verticalController = nullptr;
        // Makes the content for the two offsets; returning the widget it returned before
        // keeps it (it is repainted), a new one replaces it.
        std::function<QWidget *(QWidget *context, double horizontalOffset, double verticalOffset)> builder;
        // After every layout of the viewport, with its full size.
        std::function<void(QSizeF viewport, double horizontalOffset, double verticalOffset)> onLayout;
        // After every movement of either controller.
        std::function<void()> onScroll;
        // A wheel event while Control is held: its position in the view and its vertical
        // delta in logical pixels, positive when the wheel turns towards the user.
        std::function<void(QPointF position, double verticalDelta)> onControlScroll;
    };

    explicit TwoDirectionScrollable(Settings settings, QWidget *parent = nullptr);
    ~TwoDirectionScrollable() override;

    // Logical pixels that one wheel notch scrolls: the platform's wheel lines of 20 px.
    static double wheelNotchPixels();

    bool isControlPressed() const { return _controlPressed; }
    // False while Control is held: drags and the wheel do not scroll.
    bool scrollingEnabled() const { return !_controlPressed; }
    const SlowScrollPhysicals &physics() const { return _physics; }
    bool isFlinging() const;
    ScrollContainer *container() const { return _container; }
    QWidget *content() const;
    QScrollBar *horizontalThumb() const { return _horizontalBar; }
    QScrollBar *verticalThumb() const { return _verticalBar; }

    // Builds the content again for the current offsets and lays it out.
    void rebuild();

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int, int) override {}

private:
    struct Listening {
        ScrollController *controller;
        std::weak_ptr<const void> alive;
        ChangeNotifier::ListenerId id;
    };
    bool handleKeyEvent(QKeyEvent *event);
    void setControlPressed(bool pressed);
    void onControllerScroll();
    void layoutChildren();
    void syncBars();
    void showBarsForAWhile();
    void stopFling();
    void startFling(QPointF scrollVelocity);
    void flingFrame();
    QPointF releaseVelocity() const;

    Settings _settings;
    SlowScrollPhysicals _physics{ScrollDecelerationRate::normal};
    bool _controlPressed = false;
    quint64 _keyboardHandler = 0;
    std::vector<Listening> _listening;
    ScrollContainer *_container;
    QPointer<QWidget> _content;
    QScrollBar *_horizontalBar, *_verticalBar;
    QTimer *_barHideTimer, *_frameTimer;
    bool _syncingBars = false;

    // Panning and flinging.
    std::optional<QPointF> _pressAt;
    bool _panning = false;
    QPointF _lastPointer;
    std::deque<std::pair<qint64, QPointF>> _samples;
    QElapsedTimer _clock;
    std::optional<BouncingScrollSimulation> _horizontalFling, _verticalFling;
    qint64 _flingStart = 0;
};

} // namespace zorv::ui

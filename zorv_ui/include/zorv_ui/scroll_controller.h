#pragma once
// The offset of one scrolling axis, shared between the view that scrolls and
// its owner. Listeners (ChangeNotifier) hear every movement; the view that
// shows the axis sets the viewport dimension, and the view or its owner the
// content extents.
#include "zorv_ui/change_notifier.h"
#include "zorv_ui/slow_scroll_physicals.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

namespace zorv::ui {

class ScrollController : public QObject, public ChangeNotifier {
    Q_OBJECT
public:
    explicit ScrollController(double initialOffset = 0, QObject *parent = nullptr);
    ~ScrollController() override;

    double offset() const { return _metrics.pixels; }
    double minScrollExtent() const { return _metrics.minScrollExtent; }
    double maxScrollExtent() const { return _metrics.maxScrollExtent; }
    double viewportDimension() const { return _metrics.viewportDimension; }
    const ScrollMetrics &metrics() const { return _metrics; }

    // True while a view shows this axis.
    bool hasClients() const { return _clients > 0; }
    void attach() { ++_clients; }
    void detach() { _clients = _clients > 0 ? _clients - 1 : 0; }

    // Moves at once (stopping an animation); the offset may lie outside the extents.
    void jumpTo(double pixels);
    void animateTo(double pixels, int durationMs, const QEasingCurve &curve);
    void stopAnimation();
    bool isAnimating() const;

    void applyViewportDimension(double dimension);
    void applyContentDimensions(double minScrollExtent, double maxScrollExtent);

Q_SIGNALS:
    // The extents or the viewport dimension changed.
    void metricsChanged();

private:
    void setPixels(double pixels);

    ScrollMetrics _metrics;
    int _clients = 0;
    QPointer<QVariantAnimation> _animation; // deletes itself when it ends
};

} // namespace zorv::ui

#pragma once
// The floating toolbar of a selected image or video block lives in the editor's overlay layer,
// not in the block row. Anchors in the rows report where their media frame is; the controller
// holds the one visible request and the last geometry of every anchor, and lets a full-window
// route opened from a block (the fullscreen video) take the toolbar away and give it back.
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace zorv::richtext {

// An anchor's identity, compared by address only.
using ObjectBlockToolbarOwner = std::shared_ptr<const int>;
inline ObjectBlockToolbarOwner makeObjectBlockToolbarOwner() { return std::make_shared<const int>(0); }

struct ObjectBlockToolbarOverlayRequest {
    ObjectBlockToolbarOwner owner;
    QRectF anchorRect; // overlay coordinates
    double visibleTop = 0;
    double visibleBottom = 0; // may be infinite
    QString blockId;
    int blockIndex = 0;
    std::function<QWidget *()> toolbarBuilder;
    // Changes when the toolbar's content changes; the host keeps its toolbar (and an open
    // menu) while only the place moves.
    std::shared_ptr<const int> toolbarIdentity;
    double minToolbarWidth = 0;
    double gap = 6;
    double estimatedToolbarHeight = 36;
};

struct ObjectBlockToolbarAnchorSnapshot {
    ObjectBlockToolbarOwner owner;
    QRectF anchorRect;
    double visibleTop = 0;
    double visibleBottom = 0;
    QString blockId;
    int blockIndex = 0;
};

// Whether the band is not empty and the rectangle lies wholly outside it.
bool objectToolbarAnchorOutsideBand(const QRectF &anchorRect, double visibleTop, double visibleBottom);
// Where the toolbar stands in an overlay of the width: right-aligned with the anchor, 6 above
// it, kept inside the overlay and pinned to the band's top; none when the anchor is out of the
// band. Before its first measurement the toolbar is the request's minimum width and 36 high.
std::optional<QRectF> objectBlockToolbarPlacement(const ObjectBlockToolbarOverlayRequest &request, double overlayWidth,
                                                  std::optional<QSizeF> measuredSize);
// 4 + 32 n + 2 (n - 1) + 4 for n buttons: two with the more menu, one without.
double estimatedObjectToolbarWidth(bool editableOrResourceActions);

// The listeners of an overlay controller, told after every change of its visible request.
class OverlayListenerList {
public:
    quint64 add(std::function<void()> listener) {
        const quint64 id = _next++;
        _listeners.emplace(id, std::move(listener));
        return id;
    }
    void remove(quint64 id) { _listeners.erase(id); }
    void clear() { _listeners.clear(); }
    void notify() const {
        const auto listeners = _listeners; // a listener may remove itself
        for (const auto &[id, listener] : listeners)
            listener();
    }

private:
    std::map<quint64, std::function<void()>> _listeners;
    quint64 _next = 1;
};

class ObjectBlockToolbarOverlayController;

class ObjectBlockToolbarOverlayHandoff {
public:
    bool isActive() const;
    // Ends the handoff once; the toolbar comes back when the block's anchor is still there.
    void complete();

private:
    friend class ObjectBlockToolbarOverlayController;
    std::weak_ptr<ObjectBlockToolbarOverlayController> _controller;
    std::shared_ptr<const int> _token;
    bool _completed = false;
};

class ObjectBlockToolbarOverlayController : public std::enable_shared_from_this<ObjectBlockToolbarOverlayController> {
public:
    const std::optional<ObjectBlockToolbarOverlayRequest> &request() const { return _request; }
    void show(ObjectBlockToolbarOverlayRequest request);
    void hide(const ObjectBlockToolbarOwner &owner = nullptr);
    void updateAnchor(ObjectBlockToolbarAnchorSnapshot snapshot);
    void unregisterAnchor(const ObjectBlockToolbarOwner &owner);
    std::optional<ObjectBlockToolbarAnchorSnapshot> anchorFor(const QString &blockId, int blockIndex) const;
    ObjectBlockToolbarOverlayHandoff beginRouteHandoff(const QString &blockId, int blockIndex);
    void dispose();
    bool isDisposed() const { return _disposed; }

    // Told after every change of the visible request.
    quint64 addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }
    void removeListener(quint64 id) { _listeners.remove(id); }
    // Anchors hear here when the editor scrolled or resized, and measure again.
    quint64 addAnchorSyncListener(std::function<void()> listener) { return _anchorSyncListeners.add(std::move(listener)); }
    void removeAnchorSyncListener(quint64 id) { _anchorSyncListeners.remove(id); }
    void requestAnchorSync() const {
        if (!_disposed)
            _anchorSyncListeners.notify();
    }

private:
    friend class ObjectBlockToolbarOverlayHandoff;
    bool handoffActive(const std::shared_ptr<const int> &token) const;
    void completeHandoff(const std::shared_ptr<const int> &token);
    void clearHandoff();
    void notify() { _listeners.notify(); }

    std::optional<ObjectBlockToolbarOverlayRequest> _request;
    std::map<QString, ObjectBlockToolbarAnchorSnapshot> _anchors;
    std::shared_ptr<const int> _handoffToken;
    QString _handoffBlockId;
    int _handoffBlockIndex = 0;
    ObjectBlockToolbarOwner _handoffSourceOwner;
    std::optional<ObjectBlockToolbarOverlayRequest> _pendingRestoreRequest;
    bool _handoffSourceActive = false;
    bool _restorePending = false;
    bool _disposed = false;
    OverlayListenerList _listeners;
    OverlayListenerList _anchorSyncListeners;
};

} // namespace zorv::richtext

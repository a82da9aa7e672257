#pragma once
// The view state a mind-map controller keeps for its canvas: selection, focus,
// viewport size and the two scroll positions. The canvas attaches its scroll
// positions; without them offsets read as 0 and jumps are skipped.
#include "zorv_mindmap/data/mind_node.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QTimer>

#include <optional>
#include <utility>

namespace zorv::mindmap {

class MindMapController;

class MindSelectState {
public:
    MindNodePtr selectNode() const { return _selectNode; }
    // A node equal to the current one changes nothing; otherwise the old node's
    // editor closes and the tap selection moves. Does not notify.
    void setSelectNode(const MindNodePtr &node);
    // Nodes selected together (rubber band, paste).
    MindNodeList selectNodes;

private:
    MindNodePtr _selectNode;
};

class MindFocusState : public QObject {
    Q_OBJECT
public:
    bool hasFocus = false;
    // Notifies only when the flag changes.
    void updateState(bool focused);
Q_SIGNALS:
    void changed();
};

struct MindLayoutState {
    // The size of the scrolling area; none before the canvas's first layout.
    std::optional<QSizeF> viewportSize;
};

enum class MindScrollCurve { linear, ease };

// One scroll position of the canvas, attached by the view.
class MindScrollPosition {
public:
    virtual ~MindScrollPosition();
    virtual double pixels() const = 0;
    virtual double minScrollExtent() const = 0;
    virtual double maxScrollExtent() const = 0;
    virtual void jumpTo(double pixels) = 0;
    virtual void animateTo(double pixels, int durationMs, MindScrollCurve curve) = 0;
};

class MindScrollController {
public:
    // Not owned; the view detaches it before it goes away.
    MindScrollPosition *position = nullptr;
    bool hasClients() const { return position != nullptr; }
};

class MindScrollState : public QObject {
    Q_OBJECT
public:
    explicit MindScrollState(MindMapController *controller);

    MindMapController *controller;
    MindScrollController verticalController;
    MindScrollController horizontalController;
    std::optional<double> lastXOffset;
    std::optional<double> lastYOffset;
    QTimer scrollEndTimer;

    std::optional<double> xOffset() const;
    std::optional<double> yOffset() const;
    // (horizontal, vertical) pixels, 0 for a missing position.
    QPointF getScrollOffset() const;
    // (minimum, maximum) extent, (0, 0) without a position.
    std::pair<double, double> xScrollExtent() const;
    std::pair<double, double> yScrollExtent() const;
    void jumpTo(QPointF offset);
    // Brings the node into view with a margin of 50, expanding collapsed ancestors first.
    void scrollToNode(const MindNodePtr &node, bool expandParents = true);
    // Restarts the 200 ms debounce; when it fires with new offsets they are stored
    // and the controller hands them to its state holder.
    void onScrollEnd();

    static constexpr int kScrollEndDelayMs = 200;
    static constexpr double kScrollMargin = 50;
    static constexpr int kScrollAnimationMs = 200;

Q_SIGNALS:
    void changed();

private:
    void scrollEndFired();
};

} // namespace zorv::mindmap

#pragma once
// A view that can be dragged: on desktop the drag starts as soon as the pointer
// moves with the button down; on phones only after a press held for 500 ms
// (a short tap starts nothing). The drag is the platform's drag and drop; the
// data travels in-process and a drop target reads it with dataOf().
#include <QPointF>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

class QMimeData;
class QTimer;

namespace zorv::ui {

// Where the image that follows the pointer sits: as the child sat under the pointer, or with
// its top-left corner at the pointer.
enum class DragAnchorStrategy { child, pointer };

struct MultiPlatformDraggableSettings {
    bool isMobile = false;
    std::any data;
    QWidget *child = nullptr;    // the view at rest
    QWidget *feedback = nullptr; // what follows the pointer (drawn as an image); the child when unset
    DragAnchorStrategy dragAnchorStrategy = DragAnchorStrategy::child;
    std::function<void()> onDragStarted;
    // No target took the data: where the image's top-left corner was, in global coordinates.
    std::function<void(QPointF)> onDraggableCanceled;
    std::function<void()> onDragCompleted;
};

class MultiPlatformDraggable : public QWidget {
    Q_OBJECT
public:
    using Settings = MultiPlatformDraggableSettings;
    static constexpr int longPressMs = 500;
    static constexpr double mouseSlop = 1;  // desktop: a move further than this starts the drag
    static constexpr double touchSlop = 18; // phones: a move further than this before the delay is no long press

    explicit MultiPlatformDraggable(Settings settings, QWidget *parent = nullptr);
    ~MultiPlatformDraggable() override;

    static QString mimeType();
    // The data of a drag that came from a draggable of this process, or none.
    static const std::any *dataOf(const QMimeData *mime);
    bool isDragging() const { return _dragging; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startDrag();

    Settings _settings;
    QTimer *_longPress;
    std::optional<QPointF> _press;      // global
    QPointF _pressInChild;              // local
    bool _dragging = false;
};

} // namespace zorv::ui

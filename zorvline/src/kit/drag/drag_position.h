#pragma once
// Drop targets that tell their owner where over them a dragged item is.
// DragPositionTarget accepts every drag and reports enter, move, drop and
// leave; VerticalDragMoveTarget splits its height into an upper and a lower
// half (the insertion line of table rows).
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QMimeData;

namespace zorv {

enum class DragPosition { none, top, center, bottom };
// "DragPosition." followed by the value's name.
QString dragPositionText(DragPosition position);

// One drag event: the dragged data and where the pointer is, in global coordinates.
struct DragTargetDetails {
    const QMimeData *data = nullptr;
    QPointF globalPosition;
};

class DragPositionTarget : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        std::function<void(const DragTargetDetails &)> onWillAccept;
        std::function<void(const DragTargetDetails &)> onAccept;
        std::function<void(const QMimeData *)> onLeave;
        std::function<void(const DragTargetDetails &)> onMove;
    };
    explicit DragPositionTarget(Settings settings = {}, QWidget *parent = nullptr);
    void setSettings(Settings settings) { _settings = std::move(settings); }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    Settings _settings;
    // Qt's leave event carries no data: the data of the drag that entered.
    QPointer<const QMimeData> _entered;
};

class VerticalDragMoveTarget : public DragPositionTarget {
    Q_OBJECT
public:
    // Told after every change of the flags (the owner redraws its line).
    using Changed = std::function<void(bool top, bool bottom)>;
    using Accept = std::function<void(const QMimeData *data, bool top, bool bottom)>;
    explicit VerticalDragMoveTarget(Accept onAccept = {}, Changed onChanged = {}, QWidget *parent = nullptr);

    bool top() const { return _top; }
    bool bottom() const { return _bottom; }
    void setOnAccept(Accept onAccept) { _onAccept = std::move(onAccept); }
    void setOnChanged(Changed onChanged) { _onChanged = std::move(onChanged); }
    // Clears both flags (a recycled row starts clean).
    void clearPosition() { setFlags(false, false); }

    // The flags for a local y in a box of height h: top strictly inside the upper half,
    // bottom strictly inside the lower half, neither on the middle or the edges.
    static std::pair<bool, bool> positionFor(double y, double h);

private:
    void calcDragPosition(const DragTargetDetails &details);
    void setFlags(bool top, bool bottom);
    Accept _onAccept;
    Changed _onChanged;
    bool _top = false;
    bool _bottom = false;
};

} // namespace zorv

#pragma once
// The strip of a reorderable tab view, 36 high: each tab as wide as its title
// asks, placed side by side; a 2-high indicator line under the selected tab
// that slides to its place; a drag sideways moves a tab (except on phones);
// the strip scrolls sideways when the tabs do not fit and leaves the spare
// width empty on the right when they do.
#include "zorv_ui/reorderable_tab_controller.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QVariantAnimation;

namespace zorv::ui {

class ReorderableTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 36;
    static constexpr int indicatorHeight = 2;

    explicit ReorderableTabBar(ReorderableTabController *controller, QWidget *parent = nullptr);
    ~ReorderableTabBar() override;

    ReorderableTabController *controller() const { return _controller; }
    void setController(ReorderableTabController *controller);
    QColor indicatorColor() const { return _indicatorColor; }
    void setIndicatorColor(const QColor &color);

    // Lays the strip out again from the controller.
    void sync();

    // What is on screen, in the coordinates of the strip's content (which scrolls).
    QWidget *strip() const { return _content; }
    QWidget *tabWidget(const QString &id) const;
    QRectF indicatorRect() const { return _indicatorShown; }
    QRectF indicatorTarget() const { return _indicatorTarget; }
    // The floating copy of the dragged tab; empty when no drag runs.
    QRectF dragCopyRect() const;

    // Called by a tab (the pointer's global x).
    void beginDrag(QWidget *tab, double globalX);
    void tapTab(QWidget *tab);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    class Slot;
    class Overlay;
    friend class Overlay;
    void placeContent();
    void listenToScroll();
    void stopListening();
    void setIndicatorShown(const QRectF &rect);

    QPointer<ReorderableTabController> _controller; // may be deleted before the strip
    std::shared_ptr<ScrollController> _scroll;
    ChangeNotifier::ListenerId _scrollListener = 0;
    QWidget *_content;
    Overlay *_overlay;
    QHash<const TabItem *, Slot *> _slots;
    QHash<Slot *, QRect> _targets;
    QHash<Slot *, QRect> _animationFrom;
    QVariantAnimation *_placement;
    QVariantAnimation *_indicatorAnimation;
    QColor _indicatorColor;
    QRectF _indicatorShown, _indicatorTarget;
    QPixmap _dragPixmap;
    bool _dragCopyShown = false;
    QRectF _dragCopyShownRect;
};

} // namespace zorv::ui

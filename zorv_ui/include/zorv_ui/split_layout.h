#pragma once
// Two panes side by side or one above the other, separated by a draggable
// splitter. The primary pane has a size of its own that can be dragged,
// closed to nothing and opened again; the secondary pane takes the rest.
#include "zorv_ui/mvc_view.h"

#include <QColor>
#include <QRectF>

#include <functional>
#include <optional>

class QPropertyAnimation;

namespace zorv::ui {

// A widget carrying this property as true takes the pointer where it lies under the
// window frame's resize edges (the split layout's open handle at the window's edge).
inline constexpr const char *kClaimsWindowEdge = "zorvClaimsWindowEdge";

enum class PrimaryPosition { left, top, right, bottom };
enum class Pane { primary, secondary };
QString paneName(Pane pane); // "Pane.primary" / "Pane.secondary"

class SplitLayout;

class SplitLayoutController : public MvcController {
    Q_OBJECT
public:
    using MvcController::MvcController;

    double position = 0; // 0: closed
    double primaryMinSize = 0;
    QRectF primaryRect, secondaryRect, splitRect;
    bool isDragging = false;
    double lastSize = 0;
    bool isClosed = false;
    bool animate = false;
    int animationMs = 50;
    std::optional<double> lastDelta;
    double layoutWidth = 0, layoutHeight = 0;
    PrimaryPosition primaryPosition = PrimaryPosition::left;
    std::function<void()> onChanged;

    bool isHorizontal() const {
        return primaryPosition == PrimaryPosition::left || primaryPosition == PrimaryPosition::right;
    }
    double extent() const { return isHorizontal() ? layoutWidth : layoutHeight; }

    void updatePosition(double size);
    void updatePanStatus(bool dragging);
    void openPrimary();
    void closePrimary();
    void closeSecondary();
    void showPrimary();
    void togglePrimary();
    void restoreSize();
    void showTwoPane(const SplitLayout &view);
    void calcPanEndPosition(const SplitLayout &view);
    void onBuildLayout(const SplitLayout &view, double width, double height);

    // A drag on the splitter (or the drawer): start, movement in pixels, end.
    void panStart() { updatePanStatus(true); }
    void panUpdate(double dx, double dy);
    void panEnd(const SplitLayout &view);

private:
    void changed();
    void resetAnimationAfterFrame();
};

class SplitLayout : public MvcView {
    Q_OBJECT
public:
    struct Settings {
        QWidget *primary = nullptr;
        QWidget *secondary = nullptr;
        double primarySize = 0;
        double primaryMinSize = 0;
        double secondaryMinSize = 0;
        PrimaryPosition primaryPosition = PrimaryPosition::left;
        std::optional<QColor> splitColor;
        bool drawer = false;
        std::optional<Pane> pane;
        bool keepRatio = false;
        std::function<void()> onChanged;
        // The open handle of a closed pane drawn as a grip that can be seen, with this tooltip
        // (for a pane that nothing else opens); empty: the plain strip that tints on hover.
        QString openHandleToolTip;
    };

    SplitLayout(SplitLayoutController *controller, Settings settings, QWidget *parent = nullptr);
    const Settings &settings() const { return _settings; }
    // Takes effect at the next layout.
    void setPrimaryMinSize(double size) { _settings.primaryMinSize = size; }
    SplitLayoutController *splitController() const;
    QWidget *splitter() const { return _splitBox; }
    // True while the splitter shows the handle that opens a closed pane.
    bool showsOpenHandle() const;
    QWidget *primaryBox() const { return _primaryBox; }
    QWidget *secondaryBox() const { return _secondaryBox; }
    // Runs the layout for the current size at once.
    void layoutNow();

    // The rectangle that hides a pane out of sight.
    static QRect offscreenRect() { return QRect(QPoint(-1000, -1000), QPoint(-200, -200)); }

protected:
    void onInitState() override;
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(QWidget *box, QPropertyAnimation *animation, const QRect &target, bool animated);

    Settings _settings;
    QWidget *_primaryBox, *_secondaryBox, *_splitBox;
    QPropertyAnimation *_primaryAnim, *_secondaryAnim, *_splitAnim;
    std::optional<QPointF> _drawerPress;
    bool _drawerDragging = false;
};

} // namespace zorv::ui

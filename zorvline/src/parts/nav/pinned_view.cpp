/*
 * Lays a widget made by the caller over a page's body, on a blurred picture of that body and with
 * a close button. The static functions find the page's wrapper from a context widget and pass the
 * request on to it. The controller holds the builder and a generation number, and build() compares
 * that number with the one it last built to decide whether to keep, replace or remove the
 * container. The close button and Escape both end in the controller's hide(), which clears the
 * builder.
 */
#include "parts/nav/pinned_view.h"
#include "moc_pinned_view.cpp"

#include "core/navigation/navigation_helper.h"
#include "parts/nav/desktop_page_wrapper.h"

#include <QAbstractButton>
#include <QGraphicsBlurEffect>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

PinnedViewController::PinnedViewController(QObject *parent) : ui::MvcContextController(parent) {}

void PinnedViewController::show(Builder builder) {
    _builder = std::move(builder);
    // A new number makes build() replace the content even when something is already pinned: with 3
    // on screen and 4 here, the old container goes and the new builder runs.
    ++_generation;
    updateView();
    Q_EMIT shownChanged();
}

// The generation stays as it is, since an empty builder is enough for build() to remove the
// container. The signal is sent even if nothing was pinned.
void PinnedViewController::hide() {
    _builder = {};
    updateView();
    Q_EMIT shownChanged();
}

QWidget *PinnedViewController::buildChild(QWidget *parent) const { return _builder ? _builder(parent) : nullptr; }

namespace {
// The round close button: a soft gradient disc with a thin border, two shadows and a close glyph.
class PinnedCloseButton : public QAbstractButton {
public:
    explicit PinnedCloseButton(double size) : _size(size) {
        setObjectName(QStringLiteral("PinnedCloseButton"));
        setFixedSize(int(size) + 16, int(size) + 16); // room for the shadows
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("关闭"));
    }
    double discSize() const { return _size; }

protected:
    // Just a circle of the disc's radius around the middle of the box counts as the button, so a
    // press in a corner of the square box is no click.
    bool hitButton(const QPoint &pos) const override {
        return QLineF(pos, QRectF(rect()).center()).length() <= _size / 2;
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette pal = palette();
        const QColor surface = pal.color(QPalette::Base);
        // For a size of 28 the box is 44 × 44 and the disc leaves 8 px at the sides, 6 above and
        // 10 below. The larger shadow needs those 10: it is shifted down by 4 and grows by up to
        // 6.
        const QRectF disc(8, 6, _size, _size);
        // Shadows: black 0.15 at (0, 4) blur 12, black 0.1 at (0, 2) blur 4, as soft rings.
        for (int i = 6; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            // The rings overlap, so their alphas add up towards the middle. The weights 1 to 6 sum
            // to 21, and 21 / 3.5 = 6 cancels the division by 6, which gives about 0.15 in total
            // before rounding down.
            p.setBrush(QColor(0, 0, 0, int(255 * 0.15 / 6 * (7 - i) / 3.5)));
            p.drawEllipse(disc.translated(0, 4).adjusted(-i, -i, i, i));
        }
        p.setBrush(QColor(0, 0, 0, int(255 * 0.1)));
        p.drawEllipse(disc.translated(0, 2).adjusted(-1, -1, 1, 1));
        QLinearGradient g(disc.topLeft(), disc.bottomRight());
        QColor a = surface, b = surface;
        a.setAlphaF(0.95);
        b.setAlphaF(0.85);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        QColor border = pal.color(QPalette::Mid);
        border.setAlphaF(0.3);
        p.setPen(QPen(border, 1));
        p.setBrush(g);
        p.drawEllipse(disc);
        if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, isDown() ? 30 : 15));
            p.drawEllipse(disc);
        }
        QColor glyph = pal.color(QPalette::Text);
        glyph.setAlphaF(0.7);
        QPen pen(glyph, 1.8, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF c = disc.center();
        // The arm is a fixed 4.5 px, so the cross spans 9 px whatever the disc's size.
        const double r = 18 * 0.25;
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    }

private:
    double _size;
};
} // namespace

// The child goes into the layout, which makes the container its owner; a null child leaves an
// empty surface. The close button stays out of the layout so that it can float above the child,
// and resizeEvent() places it.
PinnedContainer::PinnedContainer(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("PinnedContainer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    if (_settings.child)
        layout->addWidget(_settings.child);
    auto *close = new PinnedCloseButton(_settings.closeButtonSize);
    close->setParent(this);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (_settings.onClose)
            _settings.onClose();
    });
    _close = close;
    _close->raise();
}

void PinnedContainer::setBackdrop(QWidget *behind) {
    _behind = behind;
    scheduleBackdrop();
}

void PinnedContainer::scheduleBackdrop() {
    // Taken on a later turn: a snapshot inside a layout or paint pass would run into it.
    if (_backdropPending)
        return;
    // The flag merges a burst of requests, such as the resizes of one window drag step, into a
    // single snapshot. The timer is bound to this container and is dropped if the container is
    // deleted first.
    _backdropPending = true;
    QTimer::singleShot(0, this, [this] {
        _backdropPending = false;
        takeBackdrop();
    });
}

void PinnedContainer::takeBackdrop() {
    // Cleared first, so each early return below leaves no outdated picture; paintEvent() then
    // draws just the translucent surface.
    _backdrop = QImage();
    if (!_behind || width() <= 0 || height() <= 0)
        return;
    // The container's origin is mapped through the window into the other widget's coordinates, so
    // the picture shows exactly the part that lies underneath. Both widgets must be in the same
    // window for this.
    const QImage shot = _behind->grab(QRect(_behind->mapFrom(window(), mapTo(window(), QPoint(0, 0))), size())).toImage();
    if (shot.isNull())
        return;
    // A blur of about the given sigma: down to a coarse grid and smoothly back up, twice.
    const double step = std::max(2.0, _settings.blur);
    // With a step of 20, a 1000 × 600 container shrinks to 50 × 30, then to 25 × 15 and back to 50
    // × 30, and is finally stretched to full size. The lower bound of 1 keeps a small container
    // from asking for an empty image.
    QImage small = shot.scaled(std::max(1, int(width() / step)), std::max(1, int(height() / step)), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    small = small.scaled(std::max(1, small.width() / 2), std::max(1, small.height() / 2), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    _backdrop = small.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    update();
}

// A new size makes the old snapshot unfit, so another one is requested. For a width of 800 and a
// button size of 28, the button's box lands at x = 756, y = 2, which puts the disc itself at 764
// to 792 and 8 px from the top.
void PinnedContainer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    scheduleBackdrop();
    // 8 px from the top and the right edge (the button's box has 8 px of shadow room).
    _close->move(width() - 8 - int(_settings.closeButtonSize) - 8, 8 - 6);
    _close->raise();
}

void PinnedContainer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), _settings.borderRadius, _settings.borderRadius);
    // The surface at 0.8 over what lies behind, blurred.
    if (!_backdrop.isNull()) {
        p.save();
        p.setClipPath(shape);
        p.drawImage(QPointF(0, 0), _backdrop);
        p.restore();
    }
    QColor fill = _settings.backgroundColor;
    fill.setAlphaF(0.8);
    p.fillPath(shape, fill);
}

PinnedView::PinnedView(PinnedViewController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("PinnedView"));
    setFocusPolicy(Qt::StrongFocus);
}

PinnedViewController *PinnedView::pinnedController() const { return static_cast<PinnedViewController *>(controller()); }

// Safe to run repeatedly: while the generation is unchanged the container is kept, and with it the
// state of the pinned widget.
void PinnedView::build() {
    PinnedViewController *c = pinnedController();
    if (!c || !c->hasBuilder()) {
        // Deletion is deferred because this can run from a click on the container's own close
        // button, which must survive until its signal returns.
        if (_container)
            _container->deleteLater();
        _container = nullptr;
        _builtGeneration = -1;
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // The qualified name is needed here and for show() below, as the static functions of this
        // class hide the ones from QWidget.
        QWidget::hide();
        return;
    }
    if (_container && _builtGeneration == c->generation())
        return;
    if (_container)
        _container->deleteLater();
    _builtGeneration = c->generation();
    PinnedContainer::Settings s;
    // The close action is stored in the container, so it holds the controller through a guarded
    // pointer.
    QPointer<PinnedViewController> controller(c);
    // Built without a parent; the container's layout adopts it, so it is deleted together with the
    // container.
    s.child = c->buildChild(nullptr);
    s.onClose = [controller] {
        if (controller)
            controller->hide();
    };
    s.backgroundColor = palette().color(QPalette::Base);
    _container = new PinnedContainer(s, this);
    _container->setGeometry(rect());
    // The body under the pinned view: the other child of the page's stack.
    if (QWidget *stack = parentWidget()) {
        // The children also include objects such as a layout, hence the type test. The first other
        // widget in child order is taken, so one inserted ahead of the body would be pictured
        // instead.
        for (QObject *o : stack->children()) {
            if (o != this && o->isWidgetType()) {
                _container->setBackdrop(static_cast<QWidget *>(o));
                break;
            }
        }
    }
    // A child added to an already visible widget stays hidden until shown, which matters when one
    // pinned content replaces another.
    _container->show();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QWidget::show();
    raise();
    // The keyboard goes to the pinned view, so Escape reaches it.
    setFocus(Qt::OtherFocusReason);
}

void PinnedView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // No layout manages the container, so its geometry is carried over by hand.
    if (_container)
        _container->setGeometry(rect());
}

// Escape is consumed just while something is pinned; otherwise it takes the normal route and stays
// available to the widgets around.
void PinnedView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && pinnedController() && pinnedController()->hasBuilder()) {
        pinnedController()->hide();
        event->accept();
        return;
    }
    ui::MvcView::keyPressEvent(event);
}

// Without a wrapper around the context the request is dropped silently and the builder never runs.
void PinnedView::show(QWidget *context, PinnedViewController::Builder builder) {
    if (DesktopPageWrapper *wrapper = DesktopPageWrapper::of(context))
        wrapper->showPinnedView(std::move(builder));
}

void PinnedView::hide(QWidget *context) {
    if (DesktopPageWrapper *wrapper = DesktopPageWrapper::of(context))
        wrapper->hidePinnedView();
}

bool PinnedView::isShown(QWidget *context) {
    DesktopPageWrapper *wrapper = DesktopPageWrapper::of(context);
    return wrapper && wrapper->isPinnedViewShown();
}

// Hands the navigation helper three functions that look up the wrapper from the context at call
// time, so no page is captured here.
void PinnedView::installNavigationHost() {
    NavigationHelper::PinnedViewHost host;
    host.isShown = [](QWidget *context) { return PinnedView::isShown(context); };
    host.show = [](QWidget *context, std::function<QWidget *(QWidget *)> builder) { PinnedView::show(context, std::move(builder)); };
    host.hide = [](QWidget *context) { PinnedView::hide(context); };
    NavigationHelper::setPinnedViewHost(std::move(host));
}

} // namespace zorv

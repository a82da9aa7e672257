/*
 * Turns the controller's visible request into a real widget in the window's overlay layer.
 * Controller changes reach the host as a listener call, which queues one zero-delay timer; that
 * timer runs flush() and then sync(), which creates the overlay entry, builds the toolbar through
 * the request's builder and calls place(). The toolbar is kept as long as the request carries the
 * same identity object, so a moving anchor leads to nothing more than a new geometry. Entry,
 * toolbar and view are held through QPointer and the controller through a weak pointer, so each of
 * them may go away before the host does.
 */
#include "widgets/object/object_block_toolbar_overlay_host.h"

#include "widgets/object/object_block_toolbar_overlay_controller.h"
#include "widgets/popup/editor_overlay_host.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace zorv::richtext {

namespace {

// Takes every pointer event that lands on the toolbar, so that none reaches the editor.
class ObjectToolbarHitTestBlocker final : public QWidget {
public:
    explicit ObjectToolbarHitTestBlocker(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("object-block-toolbar-hit-test-blocker"));
        // This widget also covers the shadow margin around the toolbar, where the editor has to
        // show through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    // QWidget's own handlers ignore mouse events, and Qt then offers them to the parent; accept()
    // is what ends them here, in the shadow margin too.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
};

} // namespace

// ---- button ----

ObjectActionButton::ObjectActionButton(QString icon, QString toolTip, std::function<void()> onPressed,
                                       EditorTheme theme, double extent, double iconSize, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _onPressed(std::move(onPressed)), _theme(std::move(theme)),
      _extent(extent), _iconSize(iconSize) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    // An empty callback gives a disabled, muted button instead of one that does nothing when
    // clicked.
    setEnabled(bool(_onPressed));
    setCursor(Qt::PointingHandCursor);
    // Needs _extent, which the initialiser list has already set.
    setFixedSize(sizeHint());
}

QSize ObjectActionButton::sizeHint() const {
    const int side = int(std::lround(_extent));
    return QSize(side, side);
}

// Public, so it can be called without a click and checks the callback itself.
void ObjectActionButton::press() {
    if (_onPressed)
        _onPressed();
}

void ObjectActionButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_hovered && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(minimalMenuHoverColor(_theme));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    QColor color = _theme.onSurface;
    if (!isEnabled()) {
        color = popupMenuMutedColor(_theme);
        color.setAlpha(110);
    }
    const double dpr = devicePixelRatioF();
    // The icon is rendered in device pixels and drawn in logical ones: size 20 at a ratio of 1.5
    // gives a 30 pixel image that still covers 20, and in a 32 wide button it starts at (32 - 20)
    // / 2 = 6.
    const int pixels = int(std::lround(_iconSize * dpr));
    QImage icon = renderMaterialIcon(_icon, pixels, color);
    icon.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF((width() - _iconSize) / 2, (height() - _iconSize) / 2), icon);
}

void ObjectActionButton::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ObjectActionButton::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

// Accepting the press makes Qt deliver the matching release to this button; the action itself
// waits for that release.
void ObjectActionButton::mousePressEvent(QMouseEvent *event) { event->accept(); }

void ObjectActionButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // A release outside the button cancels the click, since the press has bound the mouse to this
    // widget wherever the pointer ends up.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

// ---- toolbar ----

FloatingObjectBlockToolbar::FloatingObjectBlockToolbar(ObjectBlockToolbarSettings settings, EditorTheme theme,
                                                       QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _theme(std::move(theme)) {
    setObjectName(QStringLiteral("zorv-richtext-object-block-toolbar"));
    setAttribute(Qt::WA_TranslucentBackground);
    const EditorTokens &tokens = EditorTokens::desktop();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (_settings.isMedia) {
        _preview = new ObjectActionButton(QStringLiteral("open_in_full"), QStringLiteral("预览媒体"),
                                          _settings.onPreviewMedia, _theme, tokens.toolbarButtonSize,
                                          tokens.toolbarIconSize);
    } else {
        // Callback and index are copied into the lambda, so it reads nothing from the toolbar when
        // it runs.
        auto dispatch = _settings.onObjectAction;
        const int index = _settings.blockIndex;
        _preview = new ObjectActionButton(
            QStringLiteral("content_copy_outlined"), QStringLiteral("复制块引用"),
            dispatch ? std::function<void()>([dispatch, index] {
                dispatch(ObjectBlockActionIntent{ObjectBlockAction::copyReference, index, {}});
            })
                     : std::function<void()>(),
            _theme, tokens.toolbarButtonSize, tokens.toolbarIconSize);
    }
    _preview->setObjectName(QStringLiteral("zorv-richtext-object-toolbar-primary"));
    layout->addWidget(_preview);
    if (_settings.hasMoreMenu()) {
        _more = new ObjectActionButton(QStringLiteral("more_horiz"), QStringLiteral("更多块操作"),
                                       [this] { openMoreMenu(); }, _theme, tokens.toolbarButtonSize,
                                       tokens.toolbarIconSize);
        _more->setObjectName(QStringLiteral("zorv-richtext-object-toolbar-more"));
        layout->addWidget(_more);
    }
    _surface = new MinimalFloatingToolbarSurface(row, _theme, this);
    _surface->move(0, 0);
    // sizeHint() reads _surface and returns an invalid size without it, so this has to follow the
    // creation of the surface.
    resize(sizeHint());
}

FloatingObjectBlockToolbar::~FloatingObjectBlockToolbar() {
    // The toolbar went away with its menu open: the menu closes now and once more after the
    // frame, in case a menu was on its way.
    if (_menuRoute && _menuHost) {
        EditorPopupMenuDismissal::unregisterHost(_menuHost);
        EditorPopupMenuDismissal::dismissFrom(_menuHost);
        // The toolbar no longer exists when the timer fires, so the lambda holds the host and not
        // this; with the host as context, Qt drops the call if the host is destroyed first.
        QPointer<EditorOverlayHost> host = _menuHost;
        QTimer::singleShot(0, host, [host] { EditorPopupMenuDismissal::dismissFrom(host); });
    }
}

QSize FloatingObjectBlockToolbar::sizeHint() const { return _surface ? _surface->sizeHint() : QSize(); }

QSize FloatingObjectBlockToolbar::bodySize() const {
    const int margin = MinimalFloatingToolbarSurface::shadowMargin;
    return sizeHint() - QSize(2 * margin, 2 * margin);
}

void FloatingObjectBlockToolbar::resizeEvent(QResizeEvent *) {
    if (_surface)
        _surface->setGeometry(rect());
}

// Opens at most one menu at a time: a nonzero _menuRoute means one is open, and onClosed sets it
// back to 0.
void FloatingObjectBlockToolbar::openMoreMenu() {
    EditorOverlayHost *host = EditorOverlayHost::of(this);
    if (!host || _menuRoute)
        return;
    EditorPopupMenuOptions options;
    // Window coordinates, 4 pixels below the button's lower left corner.
    const QPoint below = _more ? _more->mapTo(window(), QPoint(0, _more->height() + 4)) : mapTo(window(), QPoint());
    options.position = below;
    options.theme = _theme;
    options.registerForDismissal = true;
    QPointer<FloatingObjectBlockToolbar> self(this);
    const ObjectBlockToolbarSettings settings = _settings;
    // The settings are captured by value, so a selection can still be dispatched after the toolbar
    // is gone; onClosed writes to the toolbar and therefore checks its QPointer.
    options.onSelected = [settings](const QString &value) { dispatchObjectMenuSelection(settings, value); };
    options.onClosed = [self] {
        if (self)
            self->_menuRoute = 0;
    };
    _menuHost = host;
    _menuRoute = showEditorPopupMenu(*host, objectMoreMenuEntries(_settings), std::move(options));
}

// ---- host ----

ObjectBlockToolbarOverlayHost::ObjectBlockToolbarOverlayHost(
    std::shared_ptr<ObjectBlockToolbarOverlayController> controller, QWidget *view)
    : QObject(view), _controller(controller), _view(view) {
    if (controller)
        _listener = controller->addListener([this] { scheduleSync(); });
    // Picks up a request that was already visible before this host began to listen.
    scheduleSync();
}

ObjectBlockToolbarOverlayHost::~ObjectBlockToolbarOverlayHost() {
    // The listener captures this, so it must be removed before the host is gone, unless the
    // controller went first.
    if (const auto controller = _controller.lock())
        controller->removeListener(_listener);
    if (_entry && _view)
        if (EditorOverlayHost *host = EditorOverlayHost::existingFor(_view))
            host->removeEntry(_entry);
}

FloatingObjectBlockToolbar *ObjectBlockToolbarOverlayHost::toolbar() const {
    // A toolbar out of the visible band still exists inside its hidden entry, but is reported as
    // none.
    return _entryWidget && _entryWidget->isVisible() ? _toolbar.data() : nullptr;
}

std::optional<QRect> ObjectBlockToolbarOverlayHost::toolbarRect() const {
    if (!toolbar() || !_entryWidget)
        return std::nullopt;
    const int margin = MinimalFloatingToolbarSurface::shadowMargin;
    return QRect(_entryWidget->pos() + QPoint(margin, margin), _toolbar->bodySize());
}

void ObjectBlockToolbarOverlayHost::scheduleSync() {
    // Changes are handled after the frame in which they happened.
    if (_syncScheduled)
        return;
    _syncScheduled = true;
    // With this as context, the pending call is dropped when the host is destroyed.
    QTimer::singleShot(0, this, [this] { flush(); });
}

void ObjectBlockToolbarOverlayHost::flush() {
    // Cleared before sync(), so that a change announced while syncing queues another round instead
    // of being lost.
    _syncScheduled = false;
    sync();
}

void ObjectBlockToolbarOverlayHost::sync() {
    const auto controller = _controller.lock();
    // A copy, so the request stays the same through this function even if the builder makes the
    // controller change it.
    const std::optional<ObjectBlockToolbarOverlayRequest> request =
        controller && !controller->isDisposed() ? controller->request() : std::nullopt;
    EditorOverlayHost *host = _view ? EditorOverlayHost::of(_view) : nullptr;
    if (!request || !host) {
        if (_entry && host)
            host->removeEntry(_entry);
        _entry = 0;
        // Forgetting the identity makes the next request build a new toolbar.
        _shownIdentity.reset();
        return;
    }
    if (!_entry || !_entryWidget) {
        auto *blocker = new ObjectToolbarHitTestBlocker;
        _entry = host->insertEntry(blocker);
        _entryWidget = blocker;
        _shownIdentity.reset();
    }
    // Identities are compared by address. A request without one rebuilds the toolbar on every
    // sync, and deleting the old toolbar closes its open menu, so a builder that wants its menu to
    // survive scrolling must pass the same identity object again.
    if (!_toolbar || !_shownIdentity || _shownIdentity != request->toolbarIdentity) {
        delete _toolbar;
        _toolbar = nullptr;
        QWidget *built = request->toolbarBuilder ? request->toolbarBuilder() : nullptr;
        _toolbar = dynamic_cast<FloatingObjectBlockToolbar *>(built);
        if (built) {
            built->setParent(_entryWidget);
            built->move(0, 0);
            built->show();
        }
        _shownIdentity = request->toolbarIdentity;
    }
    place();
    // Measured once the toolbar has had its first frame.
    if (!_measured && _toolbar) {
        QPointer<ObjectBlockToolbarOverlayHost> self(this);
        // Until this runs, place() works with the request's estimated size. Two syncs before the
        // first timer queue two calls; the second finds the same size and does nothing.
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->_toolbar)
                return;
            const QSizeF size = self->_toolbar->bodySize();
            if (!self->_measured || std::abs(self->_measured->width() - size.width()) >= 0.5 ||
                std::abs(self->_measured->height() - size.height()) >= 0.5) {
                self->_measured = size;
                self->place();
            }
        });
    }
}

// Moves or hides the entry without touching its content, and reads the controller's current
// request rather than the copy made in sync().
void ObjectBlockToolbarOverlayHost::place() {
    const auto controller = _controller.lock();
    if (!controller || !controller->request() || !_entryWidget || !_view)
        return;
    QWidget *window = _view->window();
    const std::optional<QRectF> placed =
        objectBlockToolbarPlacement(*controller->request(), window->width(), _measured);
    if (!placed) {
        // Hidden, not removed: toolbar and identity survive, so scrolling back shows the same
        // widget again.
        _entryWidget->hide();
        return;
    }
    const int margin = MinimalFloatingToolbarSurface::shadowMargin;
    // Rounds outwards so that the body is not cut: x 10.4 with width 70.2 ends at 80.6 and becomes
    // 10 with width 71.
    const QRect body = placed->toAlignedRect();
    // The entry grows by the shadow margin on each side, which leaves the toolbar's body exactly
    // on the placed rectangle.
    _entryWidget->setGeometry(body.adjusted(-margin, -margin, margin, margin));
    if (_toolbar)
        _toolbar->setGeometry(QRect(QPoint(), _entryWidget->size()));
    _entryWidget->show();
}

} // namespace zorv::richtext

/*
 * Opens a video block as a full-window page and hands the editor back afterwards. showVideoPreview
 * checks the block and finds the overlay host; the coordinator then claims that host, starts the
 * toolbar handoff, waits two event loop turns and pushes the page as a route. A session map keyed
 * by host holds back a second opening until the closing delay has run out. In the page, the close
 * button and Escape both end in requestClose, which pops the route through a function the
 * coordinator installs after the push.
 */
#include "widgets/media/video_fullscreen_preview.h"

#include "widgets/media/media_block_renderers.h"
#include "widgets/media/media_display_metrics.h"
#include "widgets/media/media_frame_content.h"
#include "widgets/media/render_node_widget.h"
#include "widgets/object/object_block_toolbar_overlay_controller.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "zorv_richtext/block_node.h"
#include "zorvline_shared/error_report.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <map>
#include <set>

namespace zorv::richtext {

namespace {

using SessionToken = std::shared_ptr<const int>;

// Sessions by host address, which serves as a key and is not dereferenced. The token's value means
// nothing: its address tells one session from a later one under the same key.
std::map<const EditorOverlayHost *, SessionToken> &activeSessions() {
    static std::map<const EditorOverlayHost *, SessionToken> sessions;
    return sessions;
}

// Counts successful pushes and is not lowered when a preview closes.
int &openedPreviews() {
    static int count = 0;
    return count;
}

// The round close button in the top right corner.
class FullscreenCloseButton final : public QWidget {
public:
    FullscreenCloseButton(std::function<void()> onPressed, QWidget *parent)
        : QWidget(parent), _onPressed(std::move(onPressed)) {
        setFixedSize(40, 40);
        setToolTip(QStringLiteral("关闭视频预览"));
        setAccessibleName(QStringLiteral("关闭视频预览"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.54)));
        painter.drawEllipse(QRectF(rect()));
        const QImage icon = cachedMaterialIcon(QStringLiteral("close"), 24, Qt::white);
        // Centres the 24 pixel icon in the 40 pixel button: (40 - 24) / 2 leaves 8 on each side.
        painter.drawImage(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), icon);
    }
    // Accepting the press keeps it from travelling on to the page and makes this widget receive
    // the matching release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // Fires on release inside the button, so dragging off it before letting go cancels the
        // press. The callback can end in the removal of the page that owns this button, so no
        // member may be touched after it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onPressed)
            _onPressed();
    }

private:
    std::function<void()> _onPressed;
};

// Ends after two more turns of the event loop, each with the window painted, so that the
// toolbar's removal is on screen before the route covers the editor.
void waitTwoFrames(QPointer<QWidget> window, std::function<void()> then) {
    // The continuation runs even when the window is gone by then, so that its clean-up is not
    // lost; it has to check for itself what still exists.
    QTimer::singleShot(0, [window, then = std::move(then)]() mutable {
        if (window)
            window->repaint();
        QTimer::singleShot(0, [window, then = std::move(then)] {
            if (window)
                window->repaint();
            then();
        });
    });
}

} // namespace

QString VideoFullscreenRouteCoordinator::routeNameFor(const QString &blockId) {
    return QStringLiteral("zorv-richtext-video-fullscreen-") + blockId;
}

bool VideoFullscreenRouteCoordinator::hasSession(const EditorOverlayHost *host) {
    return activeSessions().count(host) > 0;
}

int VideoFullscreenRouteCoordinator::openedCount() { return openedPreviews(); }

void VideoFullscreenRouteCoordinator::show(EditorOverlayHost *host, std::shared_ptr<const VideoBlockNode> block,
                                           const EditorViewContext &view, const BlockRenderContext &context) {
    if (!host || !host->window() || !block)
        return;
    auto &sessions = activeSessions();
    if (sessions.count(host))
        return; // a preview is opening or open here
    const SessionToken token = std::make_shared<const int>(0);
    static std::set<const EditorOverlayHost *> watched;
    // Connects once per host, however many previews it opens. The handler drops both entries, so a
    // new host allocated at the same address meets no stale session and gets a connection of its
    // own.
    if (watched.insert(host).second)
        QObject::connect(host, &QObject::destroyed, [host] {
            activeSessions().erase(host);
            watched.erase(host);
        });
    // The claim is made before the handoff begins, so a second request arriving from inside that
    // step already finds the session and returns.
    sessions[host] = token;
    auto handoff = std::make_shared<ObjectBlockToolbarOverlayHandoff>();
    if (ObjectBlockToolbarOverlayController *controller = context.objectBlockToolbarOverlayController)
        *handoff = controller->beginRouteHandoff(block->id(), context.blockIndex);
    // The claim has to be released here, since finish does not exist yet; a leftover entry would
    // block later previews on this host.
    if (!handoff->isActive()) {
        sessions.erase(host);
        return;
    }
    EditorPopupMenuDismissal::dismiss();

    QPointer<EditorOverlayHost> hostRef(host);
    // Ends the session on whichever path the opening takes. The token comparison matters because
    // this can run late: if the host was destroyed and another now sits at its address, the entry
    // found belongs to a different session and must stay.
    const auto finish = [handoff, host, token] {
        handoff->complete();
        auto &all = activeSessions();
        const auto it = all.find(host);
        if (it != all.end() && it->second == token)
            all.erase(it);
    };
    // Copies, because the caller's references may no longer be valid when the delayed step runs.
    BlockRenderContext routeContext = context;
    const EditorViewContext routeView = view;
    waitTwoFrames(host->window(), [hostRef, handoff, block, routeView, routeContext, finish] {
        // Two event loop turns have passed, so the handoff may have ended or the host or its
        // window may be gone; all three are checked again before anything is built.
        if (!handoff->isActive() || !hostRef || !hostRef->window()) {
            finish();
            return;
        }
        try {
            auto *page = new FullscreenVideoPreview(block, routeView, routeContext);
            EditorOverlayHost::RouteOptions options;
            options.name = routeNameFor(block->id());
            options.barrierColor = Qt::black;
            options.barrierDismissible = false;
            // Done once the route is gone and its closing transition over.
            options.onClosed = [finish] { QTimer::singleShot(closingTransitionMs, finish); };
            const quint64 route = hostRef->push(page, std::move(options), true);
            // Can be set only after the push, which yields the route number. It answers false once
            // the host is gone, which requestClose treats as a refused pop.
            page->popRoute = [hostRef, route] { return hostRef && hostRef->remove(route); };
            ++openedPreviews();
            page->setFocus(Qt::OtherFocusReason);
        } catch (...) {
            // Gives the claim back so that the next request can open, and reports the exception
            // here because it must not escape from a timer callback into Qt's event loop.
            finish();
            ToolkitErrorReport report;
            report.exception = std::current_exception();
            report.library = QStringLiteral("zorv_richtext");
            report.context = QStringLiteral("while opening the fullscreen video preview");
            reportToolkitError(report);
        }
    });
}

void showVideoPreview(const EditorViewContext &view, const VideoBlockNode &block, const BlockRenderContext &context) {
    auto *widget = const_cast<QWidget *>(view.view);
    EditorOverlayHost *host = widget ? EditorOverlayHost::of(widget) : nullptr;
    const auto shared = std::dynamic_pointer_cast<const VideoBlockNode>(context.block);
    // The opening outlives this call and needs shared ownership, which the plain reference cannot
    // give, so the block is taken from the context. The id check refuses a context that belongs to
    // another block.
    if (!host || !shared || shared->id() != block.id())
        return;
    VideoFullscreenRouteCoordinator::show(host, shared, view, context);
}

// ---- the page ----

FullscreenVideoPreview::FullscreenVideoPreview(std::shared_ptr<const VideoBlockNode> block,
                                               const EditorViewContext &view, const BlockRenderContext &context,
                                               QWidget *parent)
    : QWidget(parent), _block(std::move(block)), _view(view), _context(context) {
    setObjectName(QStringLiteral("zorv-richtext-video-fullscreen-surface-") + _block->id());
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to erase the background first, which obliges paintEvent to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _close = new FullscreenCloseButton([this] { requestClose(); }, this);
    _close->setObjectName(QStringLiteral("zorv-richtext-video-fullscreen-close-") + _block->id());
}

FullscreenVideoPreview::~FullscreenVideoPreview() = default;

QSizeF FullscreenVideoPreview::viewportSize() const {
    // The window's size stands for the screen's: a window without room shows black only.
    const QWidget *w = window();
    const QSizeF screen = w ? QSizeF(w->size()) : QSizeF();
    return finiteVideoViewportSize(width(), height(), screen);
}

void FullscreenVideoPreview::layoutViewport() {
    const QSizeF size = viewportSize();
    // Written as a negated comparison so that NaN also counts as no room. Deleting the frame
    // clears the guarded pointer, and the next call with room builds a new one.
    if (!(size.width() > 0) || !(size.height() > 0)) {
        delete _frame;
        return;
    }
    if (!_frame) {
        BlockRenderContext context = _context;
        context.block = _block;
        auto media = std::make_unique<StableResolvedVideoMedia>(_view, context, VideoMediaRenderPosition::dialog);
        _frame = new RenderNodeWidget(std::move(media), this);
        _frame->setObjectName(QStringLiteral("zorv-richtext-video-fullscreen-frame-") + _block->id());
        _frame->setAccessibleName(videoAccessibleLabel(*_block));
        _frame->setBackground(Qt::black);
        _frame->show();
    }
    const QSize shown = size.toSize();
    // Centres the player: a page 1000 wide with a player 800 wide puts its left edge at (1000 -
    // 800) / 2 = 100.
    _frame->setGeometry(QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown));
    // The frame is created after the button, and later siblings stack on top, so without this the
    // player would cover the button.
    _close->raise();
}

void FullscreenVideoPreview::resizeEvent(QResizeEvent *) {
    layoutViewport();
    // Keeps 12 pixels to the top and right edges: at a width of 800 the 40 pixel button starts at
    // 800 - 12 - 40 = 748.
    _close->move(width() - 12 - _close->width(), 12);
}

void FullscreenVideoPreview::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    layoutViewport();
    setFocus(Qt::OtherFocusReason);
    // A page that is hidden and shown again is laid out and focused again, but does not repeat the
    // fade.
    if (_fadedIn)
        return;
    // The page fades in over the black barrier; the effect goes once it is opaque, so that the
    // player paints directly afterwards.
    _fadedIn = true;
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(VideoFullscreenRouteCoordinator::closingTransitionMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Clearing the effect also deletes it, as the widget owns it.
    QObject::connect(fade, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FullscreenVideoPreview::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void FullscreenVideoPreview::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        requestClose();
        return;
    }
    // Other keys, and Escape together with a modifier such as Shift, get the default handling.
    QWidget::keyPressEvent(event);
}

void FullscreenVideoPreview::requestClose() {
    if (_closing)
        return;
    _closing = true;
    // Popping may delete this page, so the flag is reset only if the guarded pointer still holds.
    // The flag is set before the pop so that a second request arriving meanwhile does nothing.
    QPointer<FullscreenVideoPreview> self(this);
    const bool popped = popRoute && popRoute();
    if (!popped && self)
        _closing = false;
}

} // namespace zorv::richtext

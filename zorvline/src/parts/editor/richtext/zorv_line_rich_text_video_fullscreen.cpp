/*
 * Shows one note video on a page of its own above the note. Pushing the page sends its
 * configuration through the router as a shared pointer, and the route's builder turns it into the
 * page. One event-loop turn later the page puts its window into full screen and opens a second
 * playback, which continues from the handed-over position. The session, the loading and failed
 * flags and the closing flag decide what is painted and whether a resumed coroutine may still act.
 * Closing runs in a fixed order: view, playback, window state, then the pop.
 */
#include "parts/editor/richtext/zorv_line_rich_text_video_fullscreen.h"
#include "moc_zorv_line_rich_text_video_fullscreen.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_controls.h"
#include "kit/icons/lucide_icon.h"
#include "parts/video/video_player.h"
#include "parts/video/video_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

// Lets a QVariant carry the configuration through the router; asking a variant of another type for
// it yields a null pointer.
Q_DECLARE_METATYPE(std::shared_ptr<zorv::ZorvLineRichTextVideoFullscreenSession>)

namespace zorv {

namespace {

int &nativeFullscreenExits() {
    static int exits = 0;
    return exits;
}

// Completes on a later pass of the event loop, after events already waiting have had a chance to
// run.
QCoro::Task<> videoFullscreenNextTurn() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

// A dynamic property on the window itself, so the saved state does not depend on the page staying
// alive.
const char *const kVideoFullscreenSavedState = "zorvVideoFullscreenSavedState";

} // namespace

QString ZorvLineRichTextVideoFullscreenSession::semanticLabel() const {
    // The name is the first non-blank of source label, file name and whole source. With title
    // "Demo", no label and source "/v/clip.mp4", the result is "全屏视频：Demo，clip.mp4". A blank title
    // drops the name as well.
    const QString t = title.trimmed();
    const QString name = zorvLineVideoFirstNonEmpty({sourceLabel, zorvLineVideoFileNameFromPath(identity.source).value_or(QString()),
                                                     identity.source})
                             .value_or(QString());
    if (t.isEmpty())
        return QStringLiteral("全屏视频");
    if (name.isEmpty())
        return QStringLiteral("全屏视频：") + t;
    return QStringLiteral("全屏视频：") + t + QStringLiteral("，") + name;
}

// ---- the window's full-screen state ----

QCoro::Task<> NativeWindowFullscreen::enter(QPointer<QWidget> page) {
    QWidget *window = page ? page->window() : nullptr;
    if (window) {
        // The state is saved just once, so a second enter before the exit does not overwrite it
        // with a full-screen state. A maximized window is saved as maximized, shown as maximized
        // plus full screen, and is maximized again after exit().
        if (!window->property(kVideoFullscreenSavedState).isValid())
            window->setProperty(kVideoFullscreenSavedState, int(window->windowState()));
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    }
    co_await videoFullscreenNextTurn();
}

QCoro::Task<> NativeWindowFullscreen::exit(QPointer<QWidget> page) {
    QWidget *window = page ? page->window() : nullptr;
    // Counted even when the page or its window is gone.
    ++nativeFullscreenExits();
    if (window) {
        const QVariant saved = window->property(kVideoFullscreenSavedState);
        // Setting an invalid variant removes the property, so the next enter() saves afresh. With
        // nothing saved, exit() clears just the full-screen flag.
        window->setProperty(kVideoFullscreenSavedState, QVariant());
        window->setWindowState(saved.isValid() ? Qt::WindowStates(saved.toInt())
                                               : (window->windowState() & ~Qt::WindowFullScreen));
    }
    co_await videoFullscreenNextTurn();
}

int NativeWindowFullscreen::exitCount() { return nativeFullscreenExits(); }

// ---- the page ----

void ZorvLineRichTextVideoFullscreenPage::registerRoute() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RouteTable::addExtraRoute(route);
    // Without a configuration in the route's extra there is nothing to play, and the builder
    // returns no page. The page copies the configuration, so it does not depend on the shared one
    // afterwards.
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        const auto config = state.extra.value<std::shared_ptr<ZorvLineRichTextVideoFullscreenSession>>();
        if (!config)
            return nullptr;
        return new ZorvLineRichTextVideoFullscreenPage(*config);
    });
}

ZorvLineRichTextVideoFullscreenPage::ZorvLineRichTextVideoFullscreenPage(ZorvLineRichTextVideoFullscreenSession session,
                                                                         QWidget *parent)
    : QWidget(parent), _config(std::move(session)), _enterNativeFullscreenDone(std::make_shared<bool>(false)) {
    setObjectName(QStringLiteral("ZorvLineRichTextVideoFullscreenPage"));
    // Tells Qt not to clear the background first, which obliges paintEvent() to cover the whole
    // widget; its black fill does so.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Hovering over the painted controls needs move events without a pressed button.
    setMouseTracking(true);
    setAccessibleName(_config.semanticLabel());
    setLayoutDirection(_config.textDirection);
    // The exit button: white, 12 pixels in from the top and right edges.
    _exitButton = new QToolButton(this);
    _exitButton->setAutoRaise(true);
    _exitButton->setIcon(QIcon(LucideIconRenderer::pixmap(
        {QStringLiteral("minimize"), 24, QColor(Qt::white), {}, devicePixelRatioF()})));
    _exitButton->setIconSize(QSize(24, 24));
    _exitButton->setFixedSize(40, 40);
    _exitButton->setToolTip(QStringLiteral("退出全屏"));
    _exitButton->setAccessibleName(QStringLiteral("退出视频全屏"));
    _exitButton->setFocusPolicy(Qt::NoFocus);
    _exitButton->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    connect(_exitButton, &QToolButton::clicked, this, [this] { fireAndForget(close()); });
    if (_config.playbackOwner) {
        QPointer<ZorvLineRichTextVideoFullscreenPage> self(this);
        // If the owner has already ended, this returns 0 and no call comes; open() then finds the
        // playback unusable and closes the page.
        _ownerListener = _config.playbackOwner->addListener([self] {
            if (self)
                fireAndForget(self->close());
        });
    }
    // Once the navigator has placed the page, its window goes full screen; leaving waits
    // until this has completed.
    QTimer::singleShot(0, this, [this] {
        std::shared_ptr<bool> done = _enterNativeFullscreenDone;
        _enterStarted = _config.windowFullScreen;
        // A close() that ran before this timer has already marked the window as left, so it must
        // not be put into full screen now. The done flag is set on each path, failures included,
        // because leaving waits for it.
        if (_nativeFullscreenExited || !_config.windowFullScreen) {
            *done = true;
        } else {
            QPointer<QWidget> me(this);
            fireAndForget([me, done]() -> QCoro::Task<> {
                try {
                    co_await NativeWindowFullscreen::enter(me);
                } catch (...) {
                }
                *done = true;
            });
        }
        setFocus(Qt::OtherFocusReason);
        fireAndForget(open());
    });
}

ZorvLineRichTextVideoFullscreenPage::~ZorvLineRichTextVideoFullscreenPage() {
    _active = false;
    // The owner may outlive the page, so its listener is removed here; an id of 0 means none was
    // registered.
    if (_config.playbackOwner && _ownerListener)
        _config.playbackOwner->removeListener(_ownerListener);
    // The view was built on the session's player, so it goes before the session is disposed.
    _videoView.reset();
    if (auto session = std::exchange(_session, nullptr))
        fireAndForget(session->dispose());
    // This branch also covers a page destroyed before its start timer ran, or one told to leave
    // the window alone.
    if (!_enterStarted) {
        _nativeFullscreenExited = true; // the window never went full screen
    } else if (!_nativeFullscreenExited) {
        _nativeFullscreenExited = true;
        // The page is going: the window is found through its parent chain now or never.
        QPointer<QWidget> window = QWidget::window();
        // Shared with the entering coroutine, which sets it even after the page has gone, so this
        // wait can end without the page.
        std::shared_ptr<bool> done = _enterNativeFullscreenDone;
        fireAndForget([window, done]() -> QCoro::Task<> {
            while (!*done)
                co_await videoFullscreenNextTurn();
            co_await NativeWindowFullscreen::exit(window);
        });
    }
}

bool ZorvLineRichTextVideoFullscreenPage::canUsePlayback() const {
    return _active && !_closing && _config.playbackOwner && _config.playbackOwner->isAlive();
}

// Compares the session by pointer. Coroutines and error listeners ask this after a wait, so a late
// result from a dropped or disposed session changes nothing.
bool ZorvLineRichTextVideoFullscreenPage::isCurrentSession(
    const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session) const {
    return canUsePlayback() && session && _session == session && !session->isDisposed();
}

QString ZorvLineRichTextVideoFullscreenPage::message() const {
    // Failure is tested first: failSession() also clears the session, and the other order would
    // report a failed video as still loading.
    if (_failed)
        return QStringLiteral("视频预览失败");
    if (!_session)
        return QStringLiteral("视频加载中");
    return {};
}

QCoro::Task<> ZorvLineRichTextVideoFullscreenPage::open() {
    QPointer<ZorvLineRichTextVideoFullscreenPage> self(this);
    if (!canUsePlayback()) {
        co_await close();
        co_return;
    }
    std::shared_ptr<ZorvLineRichTextVideoPlayback> playback;
    try {
        // A missing factory and a factory that returns null both end in the same failed state as
        // one that throws.
        playback = _config.createPlayback ? _config.createPlayback(_config.identity) : nullptr;
        if (!playback)
            throw VideoPlayerError("no playback");
    } catch (...) {
        if (canUsePlayback()) {
            _loading = false;
            _failed = true;
            rebuild();
        }
        co_return;
    }
    auto session = std::make_shared<ZorvLineRichTextVideoPreviewSession>(1, _config.identity, playback);
    // The playback's error listener must not own the session: the session holds the playback, and
    // a strong pointer would keep both alive in a ring.
    std::weak_ptr<ZorvLineRichTextVideoPreviewSession> weakSession = session;
    session->addSubscription(playback->subscribeErrors([self, weakSession](const QString &) {
        if (auto s = weakSession.lock(); s && self)
            self->failSession(s);
    }));
    // The factory is outside code and may have led to a close, so the state is checked again
    // before the session is stored.
    if (!canUsePlayback() || _session) {
        co_await session->dispose();
        co_return;
    }
    // Stored before the first wait, so that an error during opening finds a current session and
    // close() can dispose it. While loading is still set, rebuild() makes no view and the ring is
    // painted.
    _session = session;
    rebuild();
    bool ok = false;
    try {
        co_await playback->open(_config.identity.source);
        // The page may have been destroyed during the wait, so the weak pointer is tested before
        // any member is used. Disposing is harmless if close() already did it, since a session's
        // second dispose returns at once.
        if (!self || !isCurrentSession(session)) {
            co_await session->dispose();
            co_return;
        }
        // A local copy in the coroutine frame, so restoring does not read the page's configuration
        // after the page has gone.
        const ZorvLineRichTextVideoFullscreenHandoff handoff = _config.handoff;
        const std::function<bool()> stillCurrent = [self, session] { return self && self->isCurrentSession(session); };
        auto restoring = handoff.restore(playback, stillCurrent);
        co_await std::move(restoring);
        if (!self || !isCurrentSession(session)) {
            co_await session->dispose();
            co_return;
        }
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!ok) {
        failSession(session);
        co_return;
    }
    // Cleared after the seek and any resumed play, so the first frame shown comes from the
    // restored position rather than from the start.
    _loading = false;
    rebuild();
}

void ZorvLineRichTextVideoFullscreenPage::failSession(const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session) {
    if (!isCurrentSession(session))
        return;
    // The caller still holds the session, which keeps its player alive until rebuild() below has
    // dropped the view that uses it.
    _session.reset();
    _loading = false;
    _failed = true;
    fireAndForget(session->dispose());
    rebuild();
}

QCoro::Task<> ZorvLineRichTextVideoFullscreenPage::exitNativeFullscreen() {
    if (_nativeFullscreenExited)
        co_return;
    // Set before the first wait, so neither a second call nor the destructor leaves full screen
    // again.
    _nativeFullscreenExited = true;
    if (!_enterStarted)
        co_return;
    std::shared_ptr<bool> done = _enterNativeFullscreenDone;
    QPointer<QWidget> me(this);
    while (!*done)
        co_await videoFullscreenNextTurn();
    co_await NativeWindowFullscreen::exit(me);
}

QCoro::Task<> ZorvLineRichTextVideoFullscreenPage::close() {
    if (_closing)
        co_return;
    // Set before the first wait: a repeated close returns at once, and an open() still running
    // finds its session no longer current and gives up. After each wait below the page may be
    // gone, hence the repeated checks.
    _closing = true;
    QPointer<ZorvLineRichTextVideoFullscreenPage> self(this);
    _videoView.reset();
    if (auto session = std::exchange(_session, nullptr))
        co_await session->dispose();
    if (!self)
        co_return;
    co_await exitNativeFullscreen();
    if (!self)
        co_return;
    _canPop = true;
    rebuild();
    co_await videoFullscreenNextTurn();
    if (!self)
        co_return;
    Router &router = Routes::of(this);
    // Pops just when this page is on top; otherwise the pop would remove some other page.
    if (router.canPop() && router.view() && router.view()->currentPage() == this)
        router.pop();
}

void ZorvLineRichTextVideoFullscreenPage::rebuild() {
    // The view exists exactly while this holds. Repeated rebuilds keep the existing view, and a
    // failure or a lost session drops it.
    const bool showVideo = _session && !_loading && !_failed;
    if (showVideo && !_videoView) {
        QPointer<ZorvLineRichTextVideoFullscreenPage> self(this);
        _videoView = _session->playback->buildVideoWithControls(zorvLineRichTextVideoControls(true, [self] {
                                                                     if (self)
                                                                         fireAndForget(self->close());
                                                                 }),
                                                                 true);
        _videoView->setHost(this, [self] {
            if (self)
                self->update();
        });
    } else if (!showVideo) {
        _videoView.reset();
    }
    update();
    Q_EMIT changed();
}

QRectF ZorvLineRichTextVideoFullscreenPage::exitButtonRect() const {
    return QRectF(_exitButton->geometry());
}

void ZorvLineRichTextVideoFullscreenPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // On a page 1920 pixels wide the button's left edge is at 1920 - 12 - 40 = 1868.
    _exitButton->move(width() - 12 - _exitButton->width(), 12);
    _exitButton->raise();
}

void ZorvLineRichTextVideoFullscreenPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF box(rect());
    painter.fillRect(box, Qt::black);
    if (_videoView) {
        if (auto *player = _videoView->player())
            player->setFrameSizeHint((box.size() * devicePixelRatioF()).toSize());
        _videoView->paint(painter, box);
    } else if (_failed || !_session) {
        const QString detail = zorvLineVideoFirstNonEmpty({_config.title, _config.sourceLabel}).value_or(QString());
        paintInlineVideoPlaceholder(painter, box, _config.colors, message(), detail);
    } else {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::white, 2));
        // A ring of 28 pixels, inset by 1 so the 2-pixel pen stays inside. drawArc() takes
        // sixteenths of a degree, and negative spans run clockwise: three quarters of a circle,
        // from the top round to the left.
        const QRectF ring(box.center() - QPointF(14, 14), QSizeF(28, 28));
        painter.drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    }
}

void ZorvLineRichTextVideoFullscreenPage::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    if (_videoView && _videoView->press(event->position(), QRectF(rect())))
        return;
    QWidget::mousePressEvent(event);
}

void ZorvLineRichTextVideoFullscreenPage::mouseMoveEvent(QMouseEvent *event) {
    if (_videoView)
        _videoView->hover(event->position(), QRectF(rect()));
    // The controls are painted rather than being widgets, so the page takes over the tooltip of
    // whatever lies under the pointer.
    const QString tip = _videoView ? _videoView->toolTipAt(event->position(), QRectF(rect())) : QString();
    setToolTip(tip);
    QWidget::mouseMoveEvent(event);
}

void ZorvLineRichTextVideoFullscreenPage::leaveEvent(QEvent *event) {
    if (_videoView)
        _videoView->hover(std::nullopt, QRectF(rect()));
    QWidget::leaveEvent(event);
}

void ZorvLineRichTextVideoFullscreenPage::keyPressEvent(QKeyEvent *event) {
    // The view's shortcuts come first; on the desktop they bind Escape to close(). Escape is
    // handled further down just while there is no view, as during loading or after a failure.
    if (_videoView && _videoView->key(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    // The platform's back: a refused pop that closes the session.
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Escape && !_videoView) ||
        (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        fireAndForget(close());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ZorvLineRichTextVideoFullscreenPage::event(QEvent *event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The page's keys win over the window's shortcuts while it has focus.
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press. Combinations with
        // Ctrl or Alt are left to the window's shortcuts; the keypad modifier is let in because
        // macOS sets it on arrow keys.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

QCoro::Task<> pushZorvLineRichTextVideoFullscreen(QPointer<QWidget> context, ZorvLineRichTextVideoFullscreenSession session) {
    ZorvLineRichTextVideoFullscreenPage::registerRoute();
    Router &router = context ? Routes::of(context.data()) : Routes::webRouter();
    // A QVariant needs a copyable value, and the shared pointer lets it carry the configuration
    // without copying it.
    auto config = std::make_shared<ZorvLineRichTextVideoFullscreenSession>(std::move(session));
    const QVariant extra = QVariant::fromValue(config);
    co_await router.push(ZorvLineRichTextVideoFullscreenPage::route, extra);
}

} // namespace zorv

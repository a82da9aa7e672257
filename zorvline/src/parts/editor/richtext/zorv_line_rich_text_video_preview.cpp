/*
 * Shows one video in an editor row, as a placeholder while there is nothing to play and as the
 * live picture once a playback is open. The node forwards mounting, layout, painting and input to
 * a shared state object, which survives row rebuilds because the new node takes it over from the
 * old one. The state waits for measured rows, opens a playback, releases it when the row is
 * scrolled away and reopens it on return. Two counters guard the delayed steps: a callback carries
 * the open or viewport generation it was queued with and does nothing once that number has moved
 * on. Flags are set first and rebuild() follows, so that the video view matches them.
 */
#include "parts/editor/richtext/zorv_line_rich_text_video_preview.h"
#include "moc_zorv_line_rich_text_video_preview.cpp"

#include "parts/editor/richtext/zorv_line_rich_text_video_controls.h"
#include "parts/editor/richtext/zorv_line_rich_text_video_fullscreen.h"
#include "parts/video/video_player.h"
#include "parts/video/video_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace zorv {

using richtext::BlockRenderNode;
using richtext::RenderNodeHost;
using richtext::RowHover;
using richtext::RowHoverEvent;
using richtext::RowKeyEvent;
using richtext::RowPointerEvent;

namespace {

// A null area, or an object that is no scroll area, gives null, so callers can pass a scroll
// position that is not set.
QObject *videoPreviewViewportOf(QObject *area) {
    auto *scrollArea = qobject_cast<QAbstractScrollArea *>(area);
    return scrollArea ? scrollArea->viewport() : nullptr;
}

} // namespace

// ---- configuration ----

QString ZorvLineRichTextVideoPreview::semanticLabel() const {
    // Title and name are joined when both exist: title "Trip" with source label "clip.mp4" reads
    // "视频：Trip，clip.mp4". The name falls back from the label to the file name and then to the
    // whole source.
    const QString t = title.trimmed();
    const QString name = zorvLineVideoFirstNonEmpty({sourceLabel, zorvLineVideoFileNameFromPath(identity.source).value_or(QString()),
                                                     identity.source})
                             .value_or(QString());
    if (!t.isEmpty() && !name.isEmpty())
        return QStringLiteral("视频：") + t + QStringLiteral("，") + name;
    if (!t.isEmpty())
        return QStringLiteral("视频：") + t;
    if (!name.isEmpty())
        return QStringLiteral("视频：") + name;
    return QStringLiteral("视频");
}

// The entry part is taken from the resolve trace and not from the identity, so a change of
// identity.entry alone leaves the key as it was.
QString ZorvLineRichTextVideoPreview::viewKey() const {
    return QStringLiteral("zorvline-richtext-video-semantics-") + resolveTrace.entry + QLatin1Char('-') + identity.blockId +
           QLatin1Char('-') + identity.source;
}

// ---- node ----

ZorvLineRichTextVideoPreviewNode::ZorvLineRichTextVideoPreviewNode(ZorvLineRichTextVideoPreview preview)
    : _preview(std::move(preview)) {}

// A node whose state was moved to its successor has a null _state here, so destroying the old row
// does not end the playback that the new row has taken over.
ZorvLineRichTextVideoPreviewNode::~ZorvLineRichTextVideoPreviewNode() {
    if (_state && _state->isMounted())
        unmount();
}

// Handles three cases: take over the state of the previous node, restart the own state after an
// unmount, or create a new one.
void ZorvLineRichTextVideoPreviewNode::mount(RenderNodeHost &host, BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    auto *before = dynamic_cast<ZorvLineRichTextVideoPreviewNode *>(previous);
    if (!_state && before && before->_state) {
        // The row was rebuilt: its live preview carries on with the new configuration.
        _state = std::move(before->_state);
        // The node has to be set before the new configuration is applied: the identity tests and
        // the repaint in didUpdatePreview() both go through _node.
        _state->activate(this);
        _state->didUpdatePreview(_preview);
        _state->didChangeDependencies();
        return;
    }
    // unmount() disposes the state but keeps the object, so mounting the same node again finds it
    // here and activate() starts it anew.
    if (_state) {
        _state->activate(this);
        _state->didChangeDependencies();
        return;
    }
    _state = std::make_shared<ZorvLineRichTextVideoPreviewState>(_preview);
    // Runs after construction because it takes weak pointers to the state, and these are valid
    // only once a shared_ptr owns it.
    _state->initState(this);
    _state->didChangeDependencies();
}

void ZorvLineRichTextVideoPreviewNode::unmount() {
    if (_state)
        _state->dispose();
    BlockRenderNode::unmount();
}

// The height follows from the width alone, so loading, failing or playing never shifts the rows
// below. A ratio of zero or less counts as 16:9: width 640 gives 360. A negative width gives
// height 0.
double ZorvLineRichTextVideoPreviewNode::layout(double width) {
    const double ratio = _preview.aspectRatio > 0 ? _preview.aspectRatio : 16.0 / 9.0;
    const double height = std::max(0.0, width / ratio);
    box()->setSize(QSizeF(width, height));
    return height;
}

void ZorvLineRichTextVideoPreviewNode::paint(QPainter &painter, const QRectF &) const {
    if (_state)
        _state->paint(painter, QRectF(QPointF(), box()->size()));
}

// Asks for a repaint of the box and no new layout; without a host it does nothing.
void ZorvLineRichTextVideoPreviewNode::rebuild() {
    if (host())
        host()->repaintBox(*box(), QRectF(QPointF(), box()->size()));
}

// Takes a primary press only while a video view exists, so a press on the placeholder is left to
// the row. Key focus is requested before the press is passed on, whatever the view then answers.
bool ZorvLineRichTextVideoPreviewNode::pointerEvent(const RowPointerEvent &event) {
    if (!_state || event.kind != RowPointerEvent::Kind::down || !event.isPrimary())
        return false;
    VideoView *view = _state->videoView();
    if (!view)
        return false;
    if (_preview.focusable && host())
        host()->requestKeyFocus(*this);
    return view->press(event.localPosition, QRectF(QPointF(), box()->size()));
}

// The tooltip is stored here because hover() is const and has no position to look it up with.
// Leaving the box clears both the view's hover position and the stored text.
void ZorvLineRichTextVideoPreviewNode::hoverEvent(const RowHoverEvent &event) {
    VideoView *view = _state ? _state->videoView() : nullptr;
    if (!view)
        return;
    const QRectF rect(QPointF(), box()->size());
    if (event.kind == RowHoverEvent::Kind::exit) {
        view->hover(std::nullopt, rect);
        _toolTip.clear();
    } else {
        view->hover(event.localPosition, rect);
        _toolTip = view->toolTipAt(event.localPosition, rect);
    }
}

RowHover ZorvLineRichTextVideoPreviewNode::hover() const {
    RowHover hover;
    if (_state && _state->videoView())
        hover.cursor = Qt::ArrowCursor;
    hover.toolTip = _toolTip;
    return hover;
}

// Without a ready video, or when the preview is not focusable, the key is reported as unhandled.
bool ZorvLineRichTextVideoPreviewNode::keyEvent(const RowKeyEvent &event) {
    VideoView *view = _state ? _state->videoView() : nullptr;
    return view && _preview.focusable && view->key(event.key, event.modifiers);
}

// ---- state ----

namespace {

// Holds raw pointers of every constructed state, mounted or not; the constructor adds an entry and
// the destructor erases it.
std::vector<ZorvLineRichTextVideoPreviewState *> &videoPreviewLiveStates() {
    static std::vector<ZorvLineRichTextVideoPreviewState *> states;
    return states;
}

} // namespace

ZorvLineRichTextVideoPreviewState::ZorvLineRichTextVideoPreviewState(ZorvLineRichTextVideoPreview preview)
    : _preview(std::move(preview)) {
    videoPreviewLiveStates().push_back(this);
}

// Leaves the list first, so that nobody finds a half-destroyed state there, then ends a playback
// that no unmount has ended.
ZorvLineRichTextVideoPreviewState::~ZorvLineRichTextVideoPreviewState() {
    std::erase(videoPreviewLiveStates(), this);
    if (_active)
        dispose();
}

// Returns a copy, so a caller may loop over it while states come and go, but its pointers are not
// kept alive by it.
std::vector<ZorvLineRichTextVideoPreviewState *> ZorvLineRichTextVideoPreviewState::liveStates() {
    return videoPreviewLiveStates();
}

// With no living owner the state starts out failed, and the open() below then returns without
// scheduling anything.
void ZorvLineRichTextVideoPreviewState::initState(ZorvLineRichTextVideoPreviewNode *node) {
    _node = node;
    attachPlaybackOwner();
    if (!_preview.playbackOwner || !_preview.playbackOwner->isAlive()) {
        _loading = false;
        _failed = true;
    }
    open();
    scheduleViewportVisibilityCheck();
}

// The scroll area is synced first: switching areas raises the viewport generation, which would
// drop a check queued before it.
void ZorvLineRichTextVideoPreviewState::didChangeDependencies() {
    syncScrollPosition();
    scheduleViewportVisibilityCheck();
}

// Applies a new configuration to a running state. With an equal identity the session plays on and
// only texts, colors and the like change; a different owner token, block, source or entry starts
// over.
void ZorvLineRichTextVideoPreviewState::didUpdatePreview(const ZorvLineRichTextVideoPreview &preview) {
    const ZorvLineRichTextVideoPreview old = std::exchange(_preview, preview);
    if (old.playbackOwner != _preview.playbackOwner) {
        if (old.playbackOwner && _ownerListener)
            old.playbackOwner->removeListener(_ownerListener);
        // The id must be zero before attaching again, because attachPlaybackOwner() takes any
        // other value to mean that a listener is in place.
        _ownerListener = 0;
        _attachedOwner.reset();
        attachPlaybackOwner();
    }
    if (!(old.identity == _preview.identity)) {
        disposeCurrentSession();
        // Set after disposeCurrentSession(), which clears _loading. Clearing _failed here is what
        // lets a failed preview try again: scheduling, activating and scrolling back all leave a
        // failed one alone.
        _loading = true;
        _failed = false;
        // Assumes the new video is in view, so that a first check finding it outside counts as a
        // change and releases it.
        _lastInViewport = true;
        _releasedForViewport = false;
        // Makes checks queued for the old identity stale and lets a new one be queued beside them.
        ++_viewportGeneration;
        scheduleOpenForIdentity(_preview.identity.blockId, _preview.identity.source, _preview.identity.entry);
        scheduleViewportVisibilityCheck();
    }
    // Comes last so that a missing or ended owner overrides the loading state set above.
    if (!_preview.playbackOwner || !_preview.playbackOwner->isAlive()) {
        _loading = false;
        _failed = true;
    }
    rebuild();
}

// For an active state this merely swaps the node. After dispose() it attaches to the owner again
// and opens anew, unless the preview had failed, which it then stays.
void ZorvLineRichTextVideoPreviewState::activate(ZorvLineRichTextVideoPreviewNode *node) {
    _node = node;
    if (_active)
        return;
    _active = true;
    attachPlaybackOwner();
    if (!_preview.playbackOwner || !_preview.playbackOwner->isAlive()) {
        _loading = false;
        _failed = true;
    } else if (!_failed && !_session) {
        _loading = true;
        _releasedForViewport = false;
        open();
    }
    scheduleViewportVisibilityCheck();
}

// Ends the work but leaves the object reusable through activate(). _active is cleared first, so
// callbacks still queued fail their identity test.
void ZorvLineRichTextVideoPreviewState::dispose() {
    if (!_active) {
        _node = nullptr;
        return;
    }
    _active = false;
    detachPlaybackOwner();
    // Needs _scrollPosition to still name the old area, since its viewport is where the event
    // filter is removed; hence the reset comes after.
    stopWatchingScrollable();
    _scrollPosition = nullptr;
    disposeCurrentSession();
    _videoView.reset();
    _videoViewPlayback.reset();
    _node = nullptr;
}

// The order of the tests matters: failure wins over everything, and a session that is still
// loading is opening, while loading without a session is waiting. A state that fits none of them
// counts as failed.
ZorvLineVideoPreviewPhase ZorvLineRichTextVideoPreviewState::phase() const {
    if (_failed)
        return ZorvLineVideoPreviewPhase::failed;
    if (_session && !_loading)
        return ZorvLineVideoPreviewPhase::ready;
    if (_session)
        return ZorvLineVideoPreviewPhase::opening;
    if (_loading || _scheduledOpenGeneration)
        return ZorvLineVideoPreviewPhase::waiting;
    if (_releasedForViewport)
        return ZorvLineVideoPreviewPhase::released;
    return ZorvLineVideoPreviewPhase::failed;
}

// Uses the same order as phase(), but opening and waiting share one text. It is empty while the
// video itself is shown.
QString ZorvLineRichTextVideoPreviewState::message() const {
    const bool showsVideo = !_failed && _session && !_loading;
    if (showsVideo)
        return {};
    if (_failed)
        return QStringLiteral("视频预览失败");
    if (_loading || _scheduledOpenGeneration)
        return QStringLiteral("视频加载中");
    if (_releasedForViewport)
        return QStringLiteral("视频预览已暂停");
    return QStringLiteral("视频预览失败");
}

// ---- identity tests ----

bool ZorvLineRichTextVideoPreviewState::isActiveIdentity(const QString &block, const QString &entry,
                                                         const QString &source) const {
    // Compares block, entry and source but not the owner token; isCurrentOpening() adds that by
    // comparing whole identities.
    return _node && _active && _preview.playbackOwner && _preview.playbackOwner->isAlive() &&
           _preview.identity.sameParts(block, entry, source);
}

bool ZorvLineRichTextVideoPreviewState::hasCurrentSessionFor(const QString &block, const QString &entry,
                                                             const QString &source) const {
    return _session && !_session->isDisposed() && _session->identity.sameParts(block, entry, source);
}

bool ZorvLineRichTextVideoPreviewState::hasScheduledOpenFor(const QString &block, const QString &entry,
                                                            const QString &source) const {
    return _scheduledOpenGeneration && _scheduledBlockId == block && _scheduledEntry == entry && _scheduledSource == source;
}

// An empty _scheduledOpenGeneration equals no token, so a cancelled open fails here at its next
// step.
bool ZorvLineRichTextVideoPreviewState::hasScheduledOpen(const QString &block, const QString &entry, const QString &source,
                                                         int token) const {
    return _scheduledOpenGeneration == token && hasScheduledOpenFor(block, entry, source) &&
           isActiveIdentity(block, entry, source);
}

// Does not ask whether the session is stored in _session, so it can test one that has just been
// created. isCurrentSession() adds that condition.
bool ZorvLineRichTextVideoPreviewState::isCurrentOpening(const ZorvLineRichTextVideoPreviewSession &session) const {
    return !session.isDisposed() &&
           isActiveIdentity(session.identity.blockId, session.identity.entry, session.identity.source) &&
           session.generation == _openGeneration && _preview.identity == session.identity;
}

bool ZorvLineRichTextVideoPreviewState::isCurrentSession(
    const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session) const {
    return session && isCurrentOpening(*session) && _session == session && _session->playback == session->playback;
}

// ---- opening ----

void ZorvLineRichTextVideoPreviewState::afterFrame(std::function<void()> callback) {
    // The weak lock keeps the state alive during the callback and skips it when the state is gone,
    // which is why callbacks passed in may capture a plain this.
    std::weak_ptr<ZorvLineRichTextVideoPreviewState> weak = weak_from_this();
    auto guarded = [weak, callback = std::move(callback)] {
        if (auto self = weak.lock())
            callback();
    };
    if (_node && _node->nodeHost()) {
        _node->nodeHost()->addPostFrameCallback(std::move(guarded));
        _node->rebuild(); // a frame must come for the callback to run
    } else {
        // Without a host there is no frame to wait for, so the next turn of the event loop stands
        // in for it.
        QTimer::singleShot(0, std::move(guarded));
    }
}

void ZorvLineRichTextVideoPreviewState::open() {
    scheduleOpenForIdentity(_preview.identity.blockId, _preview.identity.source, _preview.identity.entry);
}

// Waits for a frame, a turn of the event loop and another frame before opening, and repeats
// hasScheduledOpen() at each step. A second call for the same parts is dropped while the first is
// pending or its session lives.
void ZorvLineRichTextVideoPreviewState::scheduleOpenForIdentity(QString block, QString source, QString entry) {
    if (!isActiveIdentity(block, entry, source) || _failed)
        return;
    if (hasCurrentSessionFor(block, entry, source) || hasScheduledOpenFor(block, entry, source))
        return;
    // Raising the generation makes any earlier open stale. The same number later becomes the
    // session's generation.
    const int token = ++_openGeneration;
    _scheduledOpenGeneration = token;
    _scheduledBlockId = block;
    _scheduledSource = source;
    _scheduledEntry = entry;
    afterFrame([this, block, source, entry, token] {
        if (!hasScheduledOpen(block, entry, source, token))
            return;
        std::weak_ptr<ZorvLineRichTextVideoPreviewState> weak = weak_from_this();
        QTimer::singleShot(0, this, [weak, block, source, entry, token] {
            auto self = weak.lock();
            if (!self || !self->hasScheduledOpen(block, entry, source, token))
                return;
            // The first frame of a view lays rows out at estimated heights; the frame after
            // it has them measured. The preview opens only if it is still in view then.
            self->afterFrame([self = self.get(), block, source, entry, token] {
                if (!self->hasScheduledOpen(block, entry, source, token))
                    return;
                if (!self->isInScrollableViewport()) {
                    // Forces the check below to see a change from visible to hidden. Were this
                    // already false, the check would return early and the scheduled entry would
                    // stay, blocking later opens of the same video.
                    self->_lastInViewport = true;
                    self->syncViewportVisibility(block, entry, source);
                    return;
                }
                // Clears the schedule but not _openGeneration, so the token comparison that
                // follows still holds.
                self->clearScheduledOpen(token);
                if (self->isActiveIdentity(block, entry, source) && token == self->_openGeneration &&
                    !self->hasCurrentSessionFor(block, entry, source))
                    fireAndForget(self->openForIdentity(block, source, entry, token));
            });
        });
    });
}

// The token keeps a late step from clearing a newer schedule.
void ZorvLineRichTextVideoPreviewState::clearScheduledOpen(int token) {
    if (_scheduledOpenGeneration == token)
        cancelScheduledOpen();
}

void ZorvLineRichTextVideoPreviewState::cancelScheduledOpen() {
    _scheduledOpenGeneration.reset();
    _scheduledBlockId.reset();
    _scheduledSource.reset();
    _scheduledEntry.reset();
}

// The texts are passed by value because the coroutine outlives the call that started it.
QCoro::Task<> ZorvLineRichTextVideoPreviewState::openForIdentity(QString block, QString source, QString entry, int token) {
    // Keeps the state alive across the awaits below, even if its node goes away meanwhile.
    const auto self = shared_from_this();
    if (!isActiveIdentity(block, entry, source) || token != _openGeneration)
        co_return;
    if (hasCurrentSessionFor(block, entry, source))
        co_return;
    std::shared_ptr<ZorvLineRichTextVideoPlayback> playback;
    try {
        playback = _preview.createPlayback(_preview.identity);
        // A null playback is turned into an exception so that it takes the same failure path as a
        // throwing factory.
        if (!playback)
            throw VideoPlayerError("no playback");
    } catch (...) {
        // A failure that arrives after the video was replaced or unmounted must not mark the
        // current one as failed.
        if (isActiveIdentity(block, entry, source)) {
            _loading = false;
            _failed = true;
            rebuild();
        }
        co_return;
    }
    auto session = std::make_shared<ZorvLineRichTextVideoPreviewSession>(token, _preview.identity, playback);
    std::weak_ptr<ZorvLineRichTextVideoPreviewState> weak = self;
    // The session owns the subscription and the subscription owns the listener; a strong pointer
    // to the session in there would keep it alive in a circle.
    std::weak_ptr<ZorvLineRichTextVideoPreviewSession> weakSession = session;
    // Subscribed before open(), so errors reported while the source is opening are handled too.
    session->addSubscription(playback->subscribeErrors([weak, weakSession](const QString &) {
        auto state = weak.lock();
        auto s = weakSession.lock();
        if (state && s)
            state->handlePlayerError(s);
    }));
    // Creating the playback and subscribing run outside code that may have changed the state; a
    // session overtaken by then is disposed without ever being stored.
    if (!isCurrentOpening(*session)) {
        co_await session->dispose();
        co_return;
    }
    // Stored before the await, so that a release, an unmount or a new identity during opening
    // finds the session and can end it.
    _session = session;
    _loading = true;
    _failed = false;
    _releasedForViewport = false;
    rebuild();
    // Carries the result out of the try block, because co_await is not allowed inside a catch
    // handler.
    bool opened = false;
    try {
        co_await playback->open(_preview.identity.source);
        opened = true;
    } catch (...) {
    }
    if (!opened) {
        if (!isCurrentSession(session))
            co_await session->dispose();
        else
            failCurrentSession(session);
        co_return;
    }
    // While the source was opening the row may have been scrolled away or given another video.
    // Then _session is no longer this one, and its late success must not touch the flags.
    if (!isCurrentSession(session)) {
        co_await session->dispose();
        co_return;
    }
    _loading = false;
    // With _loading cleared, this call creates the video view.
    rebuild();
}

void ZorvLineRichTextVideoPreviewState::handlePlayerError(const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session) {
    if (isCurrentSession(session))
        failCurrentSession(session);
}

// The argument must not be a reference to _session itself, because that is reset before the
// argument is used again; the callers pass their own pointer.
void ZorvLineRichTextVideoPreviewState::failCurrentSession(const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session) {
    if (!isCurrentSession(session))
        return;
    // Makes the session stale at once, so further errors from the same playback are ignored.
    ++_openGeneration;
    cancelScheduledOpen();
    _session.reset();
    _loading = false;
    _failed = true;
    _releasedForViewport = false;
    fireAndForget(session->dispose());
    // Tests the identity alone, since the session is no longer current by now.
    if (isActiveIdentity(session->identity.blockId, session->identity.entry, session->identity.source))
        rebuild();
}

// Ends the session and any scheduled open without repainting; a caller that stays on screen has to
// call rebuild(). The released flag is not set on a failed preview, which keeps its failure
// message.
void ZorvLineRichTextVideoPreviewState::disposeCurrentSession(bool releasedForViewport) {
    ++_openGeneration;
    cancelScheduledOpen();
    // The member is emptied before the disposal starts, so code reached from there sees no
    // session.
    const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> old = std::exchange(_session, nullptr);
    _loading = false;
    _releasedForViewport = releasedForViewport && !_failed;
    if (old)
        fireAndForget(old->dispose());
}

// ---- viewport ----

namespace {

// The search starts at the widget itself, so a view that is a scroll area is its own answer. A
// null view gives null.
QAbstractScrollArea *videoPreviewNearestScrollable(QWidget *view) {
    for (QWidget *w = view; w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area;
    return nullptr;
}

} // namespace

void ZorvLineRichTextVideoPreviewState::stopWatchingScrollable() {
    // Queued checks were meant for the old area; the new generation makes them do nothing.
    ++_viewportGeneration;
    _pendingViewportCheck.reset();
    for (const QMetaObject::Connection &c : _scrollConnections)
        disconnect(c);
    _scrollConnections.clear();
    if (QObject *old = videoPreviewViewportOf(_scrollPosition.data()))
        old->removeEventFilter(this);
}

void ZorvLineRichTextVideoPreviewState::syncScrollPosition() {
    if (!_active)
        return;
    QAbstractScrollArea *area = videoPreviewNearestScrollable(_preview.view.data());
    // Nothing to do for an unchanged area. If both are null but connections remain, the watched
    // area has gone, and the code goes on to clear them.
    if (area == _scrollPosition.data() && (area || _scrollConnections.empty()))
        return;
    stopWatchingScrollable();
    _scrollPosition = area;
    if (!area)
        return;
    const auto changed = [this] { scheduleViewportVisibilityCheck(); };
    _scrollConnections.push_back(connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, changed));
    _scrollConnections.push_back(connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, changed));
    // The range changes when content grows or shrinks, which can move the row into or out of view
    // while the scroll value stays the same.
    _scrollConnections.push_back(connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, changed));
    area->viewport()->installEventFilter(this);
}

// Show matters because a hidden viewport is not measured and has to be checked once it appears.
// The false result lets the viewport handle the event as usual.
bool ZorvLineRichTextVideoPreviewState::eventFilter(QObject *watched, QEvent *event) {
    if (watched == videoPreviewViewportOf(_scrollPosition.data()) && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        scheduleViewportVisibilityCheck();
    return false;
}

// Many scroll steps within one frame lead to a single check: a request is dropped while one of the
// same generation is pending.
void ZorvLineRichTextVideoPreviewState::scheduleViewportVisibilityCheck() {
    if (!_active)
        return;
    const int token = _viewportGeneration;
    if (_pendingViewportCheck == token)
        return;
    _pendingViewportCheck = token;
    const QString block = _preview.identity.blockId, entry = _preview.identity.entry, source = _preview.identity.source;
    afterFrame([this, token, block, entry, source] {
        // A stale callback must not clear a newer request. If check 3 is queued and the generation
        // goes to 4 with a check of its own, callback 3 leaves the pending 4 in place and ends.
        if (_pendingViewportCheck == token)
            _pendingViewportCheck.reset();
        if (isActiveIdentity(block, entry, source) && _viewportGeneration == token)
            syncViewportVisibility(block, entry, source);
    });
}

// Answers true whenever the position cannot be told, so a playback is released only when the box
// is known to lie outside the nearest scroll area.
bool ZorvLineRichTextVideoPreviewState::isInScrollableViewport() const {
    if (!_active)
        return false;
    if (!_node || !_scrollPosition)
        return true;
    auto *area = qobject_cast<QAbstractScrollArea *>(_scrollPosition.data());
    QWidget *viewport = area ? area->viewport() : nullptr;
    const std::optional<richtext::RenderBoxGeometry> geometry = _node->box()->renderBox();
    // A view that is hidden (a page covered by another) cannot be measured: it keeps what it
    // has, and is checked again when it shows.
    if (!viewport || !viewport->isVisible() || !geometry)
        return true;
    // Rows or viewports with no size yet would overlap nothing and be released for no reason.
    if (geometry->size.width() <= 0 || geometry->size.height() <= 0 || viewport->width() <= 0 || viewport->height() <= 0)
        return true;
    const QRectF preview = geometry->globalRect();
    const QRectF visible(viewport->mapToGlobal(QPointF(0, 0)), QSizeF(viewport->size()));
    // Both rectangles are in global coordinates, and touching edges do not count: with the
    // viewport's top at 100, a preview whose bottom is 100 is outside and one ending at 101 is
    // inside.
    return preview.right() > visible.left() && visible.right() > preview.left() && preview.bottom() > visible.top() &&
           visible.bottom() > preview.top();
}

// Releases the playback when the row leaves the viewport and schedules a new open when it returns.
// It may be called repeatedly, as an unchanged visibility ends early.
void ZorvLineRichTextVideoPreviewState::syncViewportVisibility(const QString &block, const QString &entry,
                                                               const QString &source) {
    if (!isActiveIdentity(block, entry, source))
        return;
    syncScrollPosition();
    const bool visible = isInScrollableViewport();
    if (!isActiveIdentity(block, entry, source))
        return;
    const bool scheduled = hasScheduledOpenFor(block, entry, source);
    // Reopening is meant for a preview that was released by scrolling; one that failed, is open or
    // is already scheduled does not qualify.
    const bool reopen = visible && _releasedForViewport && !_session && !scheduled && !_failed;
    if (visible == _lastInViewport && !reopen)
        return;
    _lastInViewport = visible;
    if (visible) {
        if (!reopen)
            return;
        _releasedForViewport = false;
        // Set along with clearing the released flag, so the placeholder changes from paused to
        // loading at once.
        _loading = true;
        scheduleOpenForIdentity(block, source, entry);
        rebuild();
        return;
    }
    // An open that is still scheduled is released like a session, so scrolling fast past a video
    // never starts it.
    if (_session || scheduled) {
        disposeCurrentSession(true);
        rebuild();
    }
}

// ---- owner ----

void ZorvLineRichTextVideoPreviewState::attachPlaybackOwner() {
    // An id of 0 means no listener, so a second call does not register twice.
    if (_ownerListener || !_preview.playbackOwner || !_preview.playbackOwner->isAlive())
        return;
    std::weak_ptr<ZorvLineRichTextVideoPreviewState> weak = weak_from_this();
    // Remembers which owner gave the id, because each owner counts its own and the same number
    // could name another listener elsewhere.
    _attachedOwner = _preview.playbackOwner;
    _ownerListener = _preview.playbackOwner->addListener([weak] {
        if (auto self = weak.lock())
            self->handlePlaybackOwnerDisposed();
    });
}

void ZorvLineRichTextVideoPreviewState::detachPlaybackOwner() {
    if (_ownerListener && _attachedOwner)
        _attachedOwner->removeListener(_ownerListener);
    _ownerListener = 0;
    _attachedOwner.reset();
}

void ZorvLineRichTextVideoPreviewState::handlePlaybackOwnerDisposed() {
    // The owner is ending and calling its listeners, so the id is simply dropped and not removed
    // from it.
    _ownerListener = 0;
    _attachedOwner.reset();
    disposeCurrentSession();
    _loading = false;
    // Set after disposeCurrentSession(), which leaves _failed alone; from here the failure text is
    // shown.
    _failed = true;
    if (_node && _active)
        rebuild();
}

// ---- view ----

void ZorvLineRichTextVideoPreviewState::rebuild() {
    // The video view follows the session: made for a ready playback, dropped with it.
    const std::shared_ptr<ZorvLineRichTextVideoPlayback> playback =
        (_session && !_loading && !_failed) ? _session->playback : nullptr;
    // Compares playbacks, so repeated calls keep the view and whatever state its controls hold; a
    // new one is built only for another playback.
    if (playback != _videoViewPlayback) {
        _videoView.reset();
        _videoViewPlayback = playback;
        if (playback) {
            std::weak_ptr<ZorvLineRichTextVideoPreviewState> weak = weak_from_this();
            // The state owns this view, so the fullscreen action holds the state weakly to avoid a
            // circle.
            _videoView = playback->buildVideoWithControls(zorvLineRichTextVideoControls(false, [weak] {
                                                              if (auto self = weak.lock())
                                                                  fireAndForget(self->enterFullscreen());
                                                          }),
                                                          false);
            ZorvLineRichTextVideoPreviewNode *node = _node;
            // Looks up _node at the time of the call, since a rebuilt row may have put another
            // node in its place.
            _videoView->setHost(_preview.view.data(), [weak] {
                if (auto self = weak.lock())
                    if (self->_node)
                        self->_node->rebuild();
            });
            (void)node;
        }
    }
    if (_node)
        _node->rebuild();
    // Emitted on every call, even when the phase has stayed the same.
    Q_EMIT changed();
}

void ZorvLineRichTextVideoPreviewState::paint(QPainter &painter, const QRectF &box) {
    // Tests the flags besides the view, because a session can be dropped before rebuild() has
    // removed the view that belonged to it.
    if (_videoView && _session && !_loading && !_failed) {
        if (auto *player = _videoView->player()) {
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            // The size is given in device pixels: a box of 640 by 360 on a screen with ratio 2
            // asks for 1280 by 720.
            player->setFrameSizeHint((box.size() * ratio).toSize());
        }
        _videoView->paint(painter, box);
        return;
    }
    const QString detail = zorvLineVideoFirstNonEmpty({_preview.title, _preview.sourceLabel}).value_or(QString());
    paintInlineVideoPlaceholder(painter, box, _preview.colors, message(), detail);
    // The spinner needs a session, so a preview that is waiting for its frames shows the loading
    // text alone.
    if (_loading && !_failed && _session) {
        painter.save();
        painter.fillRect(box, QColor(0, 0, 0, 66));
        QPen pen(Qt::white, 2);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF ring(box.center() - QPointF(12, 12), QSizeF(24, 24));
        // Angles are in sixteenths of a degree: the arc starts at twelve o'clock and runs 270
        // degrees clockwise. The inset of 1 keeps the pen of width 2 inside the 24 by 24 ring.
        painter.drawArc(ring.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        painter.restore();
    }
}

// ---- fullscreen hand-off ----

QCoro::Task<> ZorvLineRichTextVideoPreviewState::enterFullscreen() {
    const auto self = shared_from_this();
    const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> session = _session;
    // The flag stays set until the fullscreen page is done, so a second request meanwhile does
    // nothing.
    if (_fullscreenActive || !session || !isCurrentSession(session))
        co_return;
    _fullscreenActive = true;
    // Captured before the pause, which would otherwise make wasPlaying false and lose the wish to
    // resume.
    const ZorvLineRichTextVideoFullscreenHandoff handoff = ZorvLineRichTextVideoFullscreenHandoff::capture(*session->playback);
    bool paused = false;
    try {
        co_await session->playback->pause();
        paused = true;
    } catch (...) {
    }
    // If the inline playback cannot be paused, no page is opened, as both would then play at once.
    if (!paused) {
        _fullscreenActive = false;
        co_return;
    }
    try {
        // The pause was awaited, so the row may have lost its session by now; then no page is
        // pushed.
        if (isCurrentSession(session)) {
            ZorvLineRichTextVideoFullscreenSession page;
            // The page gets the same block and source under its own entry, so its identity never
            // equals the inline one.
            page.identity = _preview.identity.withEntry(ZorvLineRichTextVideoEntry::fullscreen);
            page.playbackOwner = _preview.playbackOwner;
            page.title = _preview.title;
            page.sourceLabel = _preview.sourceLabel;
            page.createPlayback = _preview.createPlayback;
            page.handoff = handoff;
            page.colors = _preview.colors;
            page.textDirection = _preview.direction;
            const QPointer<QWidget> context = _preview.view;
            auto pushing = pushZorvLineRichTextVideoFullscreen(context, std::move(page));
            co_await std::move(pushing);
        }
    } catch (...) {
    }
    // Reached after a normal return as well as after an exception, so a failed page does not block
    // the next attempt.
    _fullscreenActive = false;
    // Resumes only what was playing before, and only if the session outlived the page. No seek is
    // made here.
    if (handoff.wasPlaying && isCurrentSession(session))
        fireAndForget(session->playback->play());
}

} // namespace zorv

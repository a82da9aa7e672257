/*
 * Holds what inline and fullscreen note videos share: a playback that forwards to the player, the
 * owner that announces its end, the session that tears a playback down, the hand-off of position
 * and play state, and the painted placeholder. A session cancels its subscriptions before it
 * pauses and disposes the playback, and it does so once. The hand-off is captured from one
 * playback and restored on another, with the caller asked before each step whether the target is
 * still wanted.
 */
#include "parts/editor/richtext/zorv_line_rich_text_video_playback.h"
#include "kit/theme/text_scale.h"

#include "kit/icons/lucide_icon.h"
#include "parts/video/video_player.h"
#include "parts/video/video_view.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

namespace zorv {

// The token's identity is its address, which is what hash() uses; the stored 0 carries no meaning
// there.
ZorvLineRichTextOwnerToken makeZorvLineRichTextOwnerToken() { return std::make_shared<int>(0); }

QString ZorvLineRichTextVideoPlaybackIdentity::toString() const {
    return QStringLiteral("entry=") + entry + QStringLiteral("; block=") + blockId + QStringLiteral("; source=") + source;
}

std::size_t ZorvLineRichTextVideoPlaybackIdentity::hash() const {
    std::size_t h = std::hash<const void *>()(ownerToken.get());
    // Multiplying by 31 between the parts makes their order count, so exchanging block id and
    // source normally gives another hash.
    for (const QString &part : {blockId, source, entry})
        h = h * 31 + qHash(part);
    return h;
}

// ---- the playback on the player ----

ZorvLineRichTextPlayerVideoPlayback::ZorvLineRichTextPlayerVideoPlayback() : _player(std::make_unique<VideoPlayer>()) {}

ZorvLineRichTextPlayerVideoPlayback::~ZorvLineRichTextPlayerVideoPlayback() = default;

QCoro::Task<> ZorvLineRichTextPlayerVideoPlayback::open(QString source) { co_await _player->open(std::move(source)); }
QCoro::Task<> ZorvLineRichTextPlayerVideoPlayback::play() { co_await _player->play(); }
QCoro::Task<> ZorvLineRichTextPlayerVideoPlayback::pause() { co_await _player->pause(); }
QCoro::Task<> ZorvLineRichTextPlayerVideoPlayback::seek(std::chrono::milliseconds position) {
    co_await _player->seek(position);
}
QCoro::Task<> ZorvLineRichTextPlayerVideoPlayback::dispose() { co_await _player->dispose(); }
std::chrono::milliseconds ZorvLineRichTextPlayerVideoPlayback::position() const { return _player->state().position; }
bool ZorvLineRichTextPlayerVideoPlayback::isPlaying() const { return _player->state().playing; }

Subscription ZorvLineRichTextPlayerVideoPlayback::subscribeErrors(std::function<void(const QString &)> listener) {
    // The player is also the context object, so Qt drops the connection when the player is
    // destroyed, even if the subscription is never cancelled.
    const QMetaObject::Connection connection =
        QObject::connect(_player.get(), &VideoPlayer::errorOccurred, _player.get(), std::move(listener));
    return Subscription([connection] { QObject::disconnect(connection); });
}

std::unique_ptr<VideoView> ZorvLineRichTextPlayerVideoPlayback::buildVideoWithControls(VideoControlsBuilder controls,
                                                                                        bool fullscreen) {
    // The view gets a plain pointer and does not own the player, so it must be gone before this
    // playback is destroyed.
    return std::make_unique<VideoView>(_player.get(), std::move(controls), fullscreen);
}

std::shared_ptr<ZorvLineRichTextVideoPlayback>
createZorvLineRichTextPlayerVideoPlayback(const ZorvLineRichTextVideoPlaybackIdentity &) {
    return std::make_shared<ZorvLineRichTextPlayerVideoPlayback>();
}

// ---- owner ----

ZorvLineRichTextVideoPlaybackOwner::ListenerId ZorvLineRichTextVideoPlaybackOwner::addListener(std::function<void()> listener) {
    // After the end no listener is kept, and 0 stands for no registration.
    if (!_alive)
        return 0;
    const ListenerId id = ++_nextId;
    _listeners.emplace(id, std::move(listener));
    return id;
}

void ZorvLineRichTextVideoPlaybackOwner::removeListener(ListenerId id) { _listeners.erase(id); }

void ZorvLineRichTextVideoPlaybackOwner::dispose() {
    if (!_alive)
        return;
    // Cleared before the calls, so a listener that disposes again returns at once and one that
    // adds a listener gets 0.
    _alive = false;
    // A copy: a listener that removes another does not keep that one from being called.
    const auto listeners = std::exchange(_listeners, {});
    for (const auto &[id, listener] : listeners)
        if (listener)
            listener();
}

// ---- session ----

void ZorvLineRichTextVideoPreviewSession::addSubscription(Subscription subscription) {
    // A subscription that arrives after disposal is cancelled right away, as no later dispose
    // would reach it.
    if (_disposed) {
        subscription.cancel();
        return;
    }
    _subscriptions.push_back(std::move(subscription));
}

QCoro::Task<> ZorvLineRichTextVideoPreviewSession::dispose() {
    if (_disposed)
        co_return;
    // Set before any wait, so overlapping calls tear down once; the second call returns without
    // waiting for the first to finish.
    _disposed = true;
    const auto keep = shared_from_this(); // the session outlives a dispose started without waiting
    // Cancelled before the pause, so errors raised by the teardown no longer reach listeners. Each
    // step swallows its own exception, so a failed cancel or pause does not keep the playback from
    // being disposed.
    std::vector<Subscription> subscriptions = std::exchange(_subscriptions, {});
    for (Subscription &subscription : subscriptions) {
        try {
            subscription.cancel();
        } catch (...) {
        }
    }
    const std::shared_ptr<ZorvLineRichTextVideoPlayback> target = playback;
    if (!target)
        co_return;
    try {
        co_await target->pause();
    } catch (...) {
    }
    try {
        co_await target->dispose();
    } catch (...) {
    }
}

// ---- hand-off ----

ZorvLineRichTextVideoFullscreenHandoff ZorvLineRichTextVideoFullscreenHandoff::capture(const ZorvLineRichTextVideoPlayback &playback) {
    return {playback.isPlaying(), playback.position()};
}

QCoro::Task<> ZorvLineRichTextVideoFullscreenHandoff::restore(std::shared_ptr<ZorvLineRichTextVideoPlayback> playback,
                                                               std::function<bool()> stillCurrent) const {
    // The copy lives in the coroutine frame, so nothing after the first wait reads the original
    // object.
    const ZorvLineRichTextVideoFullscreenHandoff copy = *this;
    if (!stillCurrent())
        co_return;
    // The seek comes before play, so sound and picture do not start at the old place. A video left
    // paused at 42 s is moved to 42 s and stays paused.
    if (copy.position) {
        co_await playback->seek(*copy.position);
        if (!stillCurrent())
            co_return;
    }
    if (copy.wasPlaying)
        co_await playback->play();
}

// ---- placeholder ----

QString inlineVideoPlaceholderMessage(const QString &message) {
    const QString trimmed = message.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("视频预览失败") : trimmed;
}

namespace {

// The text cut to at most `lines` lines of the width, the last one ending in an ellipsis.
QStringList videoPlaceholderLines(const QString &text, const QFont &font, double width, int lines) {
    QStringList out;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int consumed = 0;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With two lines allowed and 20 characters fitting on each, a text of 50 leaves 40
        // consumed. The last line is then joined with the remaining 10 and elided to the width, so
        // the ellipsis marks real missing text.
        out << text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed < text.size() && !out.isEmpty()) {
        const QFontMetricsF metrics(font);
        out.last() = metrics.elidedText(out.last() + text.mid(consumed), Qt::ElideRight, width);
    }
    return out;
}

} // namespace

void paintInlineVideoPlaceholder(QPainter &painter, const QRectF &box, const InlineVideoPlaceholderColors &colors,
                                 const QString &message, const QString &detail) {
    painter.save();
    QColor fill = colors.surface;
    // 89 of 255 is about 35 percent opacity, so whatever was painted beneath shows through.
    fill.setAlpha(89);
    painter.fillRect(box, fill);
    const QRectF inner = box.adjusted(12, 12, -12, -12);
    // A box 24 pixels wide or high, or less, has no room inside the margins: it gets the fill
    // alone, and the painter's state is restored before returning.
    if (inner.width() <= 0 || inner.height() <= 0) {
        painter.restore();
        return;
    }
    QFont body;
    body.setPixelSize(scaledTextPixels(14));
    QFont small;
    small.setPixelSize(scaledTextPixels(12));
    const QFontMetricsF bodyMetrics(body), smallMetrics(small);
    const QStringList lines = videoPlaceholderLines(inlineVideoPlaceholderMessage(message), body, inner.width(), 2);
    const QString detailText = detail.trimmed();
    // The whole stack is measured first so that it can be centred. Two lines of 20 and a detail
    // line of 16 give 28 + 8 + 40 + 4 + 16 = 96; around a centre at 100 the icon starts at 52 and
    // the text at 88.
    double height = 28 + 8 + lines.size() * bodyMetrics.height();
    if (!detailText.isEmpty())
        height += 4 + smallMetrics.height();
    double y = inner.center().y() - height / 2;
    LucideIconRenderer::paint(painter, QRectF(inner.center().x() - 14, y, 28, 28),
                              {QStringLiteral("video"), 28, colors.onSurface, {},
                               painter.device() ? painter.device()->devicePixelRatioF() : 1.0});
    y += 28 + 8;
    painter.setPen(colors.onSurface);
    painter.setFont(body);
    for (const QString &line : lines) {
        painter.drawText(QRectF(inner.left(), y, inner.width(), bodyMetrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += bodyMetrics.height();
    }
    if (!detailText.isEmpty()) {
        y += 4;
        painter.setFont(small);
        painter.drawText(QRectF(inner.left(), y, inner.width(), smallMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         smallMetrics.elidedText(detailText, Qt::ElideRight, inner.width()));
    }
    painter.restore();
}

// Returns the trimmed text, not the original, and nothing when each one is blank.
std::optional<QString> zorvLineVideoFirstNonEmpty(std::initializer_list<QString> texts) {
    for (const QString &text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

std::optional<QString> zorvLineVideoFileNameFromPath(const QString &path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The later of the two separators wins, so "a/b\c.mp4" gives "c.mp4". A path that ends in a
    // separator gives an empty string rather than no value, which zorvLineVideoFirstNonEmpty()
    // then passes over.
    const qsizetype cut = std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? trimmed : trimmed.mid(cut + 1);
}

} // namespace zorv

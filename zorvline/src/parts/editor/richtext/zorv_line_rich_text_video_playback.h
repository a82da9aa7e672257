#pragma once
// The shared pieces of note videos: which playback of which block in which editor a view
// means (the identity), the playback over the video player and its factory, the owner
// through which a media resolver ends every playback of its editor, the session holding one
// opened playback with its subscriptions, the fullscreen hand-off and the status placeholder.
#include "zorvline_shared/broadcast.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QRectF;

namespace zorv {

class VideoPlayer;
class VideoView;
struct VideoControls;
using VideoControlsBuilder = std::function<VideoControls(VideoView &view)>;

// Stands for one editor instance; compared by identity only.
using ZorvLineRichTextOwnerToken = std::shared_ptr<const void>;
ZorvLineRichTextOwnerToken makeZorvLineRichTextOwnerToken();

// Where a video is shown.
struct ZorvLineRichTextVideoEntry {
    static inline const QString previewDialog = QStringLiteral("preview-dialog");
    static inline const QString inlineVideo = QStringLiteral("inline-video");
    static inline const QString inlineVirtualList = QStringLiteral("inline-video:virtual-list");
    static inline const QString hostVideoPreview = QStringLiteral("host-video-preview");
    static inline const QString cardVideo = QStringLiteral("card-video");
    static inline const QString unknown = QStringLiteral("unknown");
    // The fullscreen page's own entry, unlike every inline one.
    static inline const QString fullscreen = QStringLiteral("fullscreen-video");
};

class ZorvLineRichTextVideoPlaybackIdentity {
public:
    ZorvLineRichTextVideoPlaybackIdentity() = default;
    ZorvLineRichTextVideoPlaybackIdentity(ZorvLineRichTextOwnerToken ownerToken, QString blockId, QString source,
                                          QString entry)
        : ownerToken(std::move(ownerToken)), blockId(std::move(blockId)), source(std::move(source)),
          entry(std::move(entry)) {}

    ZorvLineRichTextOwnerToken ownerToken;
    QString blockId;
    QString source;
    QString entry;

    bool sameParts(const QString &block, const QString &entryLabel, const QString &sourceText) const {
        return blockId == block && entry == entryLabel && source == sourceText;
    }
    ZorvLineRichTextVideoPlaybackIdentity withEntry(const QString &label) const {
        return {ownerToken, blockId, source, label};
    }
    QString toString() const;
    std::size_t hash() const;
    friend bool operator==(const ZorvLineRichTextVideoPlaybackIdentity &a, const ZorvLineRichTextVideoPlaybackIdentity &b) {
        return a.ownerToken.get() == b.ownerToken.get() && a.blockId == b.blockId && a.source == b.source &&
               a.entry == b.entry;
    }
};

struct ZorvLineRichTextVideoResolveTrace {
    QString entry;
    static ZorvLineRichTextVideoResolveTrace capture(const QString &label) { return {label}; }
};

// One playback. Failures of the factory and of open are thrown; later ones come as errors.
class ZorvLineRichTextVideoPlayback {
public:
    virtual ~ZorvLineRichTextVideoPlayback() = default;
    virtual QCoro::Task<> open(QString source) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seek(std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<> dispose() = 0;
    virtual std::chrono::milliseconds position() const = 0;
    virtual bool isPlaying() const = 0;
    // Every playback error, at any time after creation.
    virtual Subscription subscribeErrors(std::function<void(const QString &message)> listener) = 0;
    // The video view over the player with the controls from the builder.
    virtual std::unique_ptr<VideoView> buildVideoWithControls(VideoControlsBuilder controls, bool fullscreen) = 0;
};

using ZorvLineRichTextVideoPlaybackFactory =
    std::function<std::shared_ptr<ZorvLineRichTextVideoPlayback>(const ZorvLineRichTextVideoPlaybackIdentity &)>;

// The playback on the video player: the player and its video output, made at once.
class ZorvLineRichTextPlayerVideoPlayback : public ZorvLineRichTextVideoPlayback {
public:
    ZorvLineRichTextPlayerVideoPlayback();
    ~ZorvLineRichTextPlayerVideoPlayback() override;
    QCoro::Task<> open(QString source) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(std::chrono::milliseconds position) override;
    QCoro::Task<> dispose() override;
    std::chrono::milliseconds position() const override;
    bool isPlaying() const override;
    Subscription subscribeErrors(std::function<void(const QString &)> listener) override;
    std::unique_ptr<VideoView> buildVideoWithControls(VideoControlsBuilder controls, bool fullscreen) override;
    VideoPlayer *player() const { return _player.get(); }

private:
    std::unique_ptr<VideoPlayer> _player;
};

// The factory used everywhere: a new playback on the player, whatever the identity.
std::shared_ptr<ZorvLineRichTextVideoPlayback>
createZorvLineRichTextPlayerVideoPlayback(const ZorvLineRichTextVideoPlaybackIdentity &identity);

// One per media resolver; its disposal ends every playback of the resolver's editor.
class ZorvLineRichTextVideoPlaybackOwner {
public:
    using ListenerId = std::uint64_t;
    bool isAlive() const { return _alive; }
    // Adds the listener while alive; answers its id, or 0 when the owner is disposed.
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);
    // Once: not alive any more, every listener called in the order of adding.
    void dispose();
    std::size_t listenerCount() const { return _listeners.size(); }

private:
    bool _alive = true;
    ListenerId _nextId = 0;
    std::map<ListenerId, std::function<void()>> _listeners; // ids grow: insertion order
};

// One opened (or opening) playback with its subscriptions.
class ZorvLineRichTextVideoPreviewSession : public std::enable_shared_from_this<ZorvLineRichTextVideoPreviewSession> {
public:
    ZorvLineRichTextVideoPreviewSession(int generation, ZorvLineRichTextVideoPlaybackIdentity identity,
                                        std::shared_ptr<ZorvLineRichTextVideoPlayback> playback)
        : generation(generation), identity(std::move(identity)), playback(std::move(playback)) {}

    const int generation;
    const ZorvLineRichTextVideoPlaybackIdentity identity;
    const std::shared_ptr<ZorvLineRichTextVideoPlayback> playback;
    bool isDisposed() const { return _disposed; }

    // Cancelled at once when the session is already disposed.
    void addSubscription(Subscription subscription);
    // Once: cancel the subscriptions, pause, dispose the playback; failures are ignored.
    QCoro::Task<> dispose();

private:
    std::vector<Subscription> _subscriptions;
    bool _disposed = false;
};

struct ZorvLineRichTextVideoFullscreenHandoff {
    bool wasPlaying = false;
    std::optional<std::chrono::milliseconds> position;

    static ZorvLineRichTextVideoFullscreenHandoff capture(const ZorvLineRichTextVideoPlayback &playback);
    // Seeks and plays as the inline playback was, checking after each step that the
    // playback is still wanted.
    QCoro::Task<> restore(std::shared_ptr<ZorvLineRichTextVideoPlayback> playback,
                          std::function<bool()> stillCurrent) const;
};

// The status placeholder shown instead of a video.
struct InlineVideoPlaceholderColors {
    QColor surface;   // the highest surface container (the surface when none)
    QColor onSurface; // on-surface-variant (on-surface when none)
};
void paintInlineVideoPlaceholder(QPainter &painter, const QRectF &box, const InlineVideoPlaceholderColors &colors,
                                 const QString &message, const QString &detail);
// The message shown for a blank one.
QString inlineVideoPlaceholderMessage(const QString &message);

// Text helpers shared by the video views.
std::optional<QString> zorvLineVideoFirstNonEmpty(std::initializer_list<QString> texts);
std::optional<QString> zorvLineVideoFileNameFromPath(const QString &path);

} // namespace zorv

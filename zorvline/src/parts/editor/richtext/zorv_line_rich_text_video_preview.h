#pragma once
// The inline video preview of a video block: a render node that holds at most one playback,
// opens it while the preview lies in the visible part of its scrollable, releases it when
// the preview scrolls out and shows a status placeholder whenever no video is ready. Every
// asynchronous step is checked against the playback identity and generation counters, so an
// open that ends after the block changed, scrolled away or was removed never shows and never
// keeps a player.
#include "parts/editor/richtext/zorv_line_rich_text_video_playback.h"
#include "zorv_richtext/widgets/block_render_node.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zorv {

// The preview's configuration, made by the media resolver.
struct ZorvLineRichTextVideoPreview {
    ZorvLineRichTextVideoPlaybackIdentity identity;
    std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> playbackOwner;
    QString title;
    QString sourceLabel;
    ZorvLineRichTextVideoPlaybackFactory createPlayback = createZorvLineRichTextPlayerVideoPlayback;
    ZorvLineRichTextVideoResolveTrace resolveTrace;
    // What the boundary around the preview carries from where it stands.
    InlineVideoPlaceholderColors colors;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool focusable = false; // only in the preview dialog may the controls take the keyboard
    QPointer<QWidget> view; // the view the preview stands in; its nearest scrollable is watched
    double aspectRatio = 16.0 / 9.0; // for the height the preview asks when laid out alone

    // "视频：" + title + "，" + name and its shorter forms.
    QString semanticLabel() const;
    // The view key: "zorvline-richtext-video-semantics-" + entry + "-" + block + "-" + source.
    QString viewKey() const;
};

class ZorvLineRichTextVideoPreviewState;

class ZorvLineRichTextVideoPreviewNode : public richtext::BlockRenderNode {
public:
    explicit ZorvLineRichTextVideoPreviewNode(ZorvLineRichTextVideoPreview preview);
    ~ZorvLineRichTextVideoPreviewNode() override;

    void mount(richtext::RenderNodeHost &host, richtext::BlockRenderNode *previous) override;
    void unmount() override;
    double layout(double width) override;
    void paint(QPainter &painter, const QRectF &clip) const override;
    bool pointerEvent(const richtext::RowPointerEvent &event) override;
    void hoverEvent(const richtext::RowHoverEvent &event) override;
    richtext::RowHover hover() const override;
    bool keyEvent(const richtext::RowKeyEvent &event) override;

    const ZorvLineRichTextVideoPreview &preview() const { return _preview; }
    // The live state (for the views around it and for tests); none before mounting.
    ZorvLineRichTextVideoPreviewState *state() const { return _state.get(); }

    // Repaints the node; used by its state.
    void rebuild();
    richtext::RenderNodeHost *nodeHost() const { return host(); }

private:
    ZorvLineRichTextVideoPreview _preview;
    std::shared_ptr<ZorvLineRichTextVideoPreviewState> _state;
    QString _toolTip;
};

// What a preview shows now.
enum class ZorvLineVideoPreviewPhase { waiting, opening, ready, released, failed };

class ZorvLineRichTextVideoPreviewState : public QObject, public std::enable_shared_from_this<ZorvLineRichTextVideoPreviewState> {
    Q_OBJECT
public:
    explicit ZorvLineRichTextVideoPreviewState(ZorvLineRichTextVideoPreview preview);
    ~ZorvLineRichTextVideoPreviewState() override;

    // Life in the view tree.
    void initState(ZorvLineRichTextVideoPreviewNode *node);
    void didChangeDependencies();
    void didUpdatePreview(const ZorvLineRichTextVideoPreview &preview);
    void activate(ZorvLineRichTextVideoPreviewNode *node);
    void dispose();

    const ZorvLineRichTextVideoPreview &preview() const { return _preview; }
    // Every preview state alive in the process (for the views that report on them).
    static std::vector<ZorvLineRichTextVideoPreviewState *> liveStates();
    ZorvLineVideoPreviewPhase phase() const;
    // The placeholder's message, empty while the video is shown.
    QString message() const;
    bool isMounted() const { return _node != nullptr; }
    std::shared_ptr<ZorvLineRichTextVideoPreviewSession> session() const { return _session; }
    VideoView *videoView() const { return _videoView.get(); }
    bool isFullscreenActive() const { return _fullscreenActive; }

    // The fullscreen hand-off (the controls' fullscreen action).
    QCoro::Task<> enterFullscreen();

    void paint(QPainter &painter, const QRectF &box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // After every rebuild (for tests and hosts that watch).
    void changed();

private:
    bool isActiveIdentity(const QString &block, const QString &entry, const QString &source) const;
    bool hasCurrentSessionFor(const QString &block, const QString &entry, const QString &source) const;
    bool hasScheduledOpenFor(const QString &block, const QString &entry, const QString &source) const;
    bool hasScheduledOpen(const QString &block, const QString &entry, const QString &source, int token) const;
    bool isCurrentOpening(const ZorvLineRichTextVideoPreviewSession &session) const;
    bool isCurrentSession(const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session) const;
    void open();
    void scheduleOpenForIdentity(QString block, QString source, QString entry);
    QCoro::Task<> openForIdentity(QString block, QString source, QString entry, int token);
    void clearScheduledOpen(int token);
    void cancelScheduledOpen();
    void handlePlayerError(const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session);
    void failCurrentSession(const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session);
    void disposeCurrentSession(bool releasedForViewport = false);
    void syncScrollPosition();
    // Voids pending viewport checks and stops listening to the scrollable.
    void stopWatchingScrollable();
    void scheduleViewportVisibilityCheck();
    bool isInScrollableViewport() const;
    void syncViewportVisibility(const QString &block, const QString &entry, const QString &source);
    void attachPlaybackOwner();
    void detachPlaybackOwner();
    void handlePlaybackOwnerDisposed();
    void rebuild();
    void afterFrame(std::function<void()> callback);

    ZorvLineRichTextVideoPreview _preview;
    ZorvLineRichTextVideoPreviewNode *_node = nullptr;
    std::shared_ptr<ZorvLineRichTextVideoPreviewSession> _session;
    std::unique_ptr<VideoView> _videoView;
    std::shared_ptr<ZorvLineRichTextVideoPlayback> _videoViewPlayback;
    QPointer<QObject> _scrollPosition;
    std::vector<QMetaObject::Connection> _scrollConnections;
    bool _active = true;
    ZorvLineRichTextVideoPlaybackOwner::ListenerId _ownerListener = 0;
    std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> _attachedOwner;
    bool _loading = true;
    bool _failed = false;
    bool _lastInViewport = true;
    bool _releasedForViewport = false;
    std::optional<int> _pendingViewportCheck;
    int _viewportGeneration = 0;
    int _openGeneration = 0;
    std::optional<int> _scheduledOpenGeneration;
    std::optional<QString> _scheduledBlockId, _scheduledSource, _scheduledEntry;
    bool _fullscreenActive = false;
};

} // namespace zorv

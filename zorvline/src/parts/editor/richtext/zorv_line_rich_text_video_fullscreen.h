#pragma once
// Fullscreen playback of a note video: a page pushed above the note that opens a second
// playback of the same source, continues at the inline position, puts the window into its
// full-screen state and, on closing, leaves it again and hands control back to the inline
// preview.
#include "parts/editor/richtext/zorv_line_rich_text_video_playback.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QToolButton;

namespace zorv {

// The page's configuration.
struct ZorvLineRichTextVideoFullscreenSession {
    ZorvLineRichTextVideoPlaybackIdentity identity; // entry: the fullscreen label
    std::shared_ptr<ZorvLineRichTextVideoPlaybackOwner> playbackOwner;
    QString title;
    QString sourceLabel;
    ZorvLineRichTextVideoPlaybackFactory createPlayback;
    ZorvLineRichTextVideoFullscreenHandoff handoff;
    InlineVideoPlaceholderColors colors;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
    // Off only where the page is shown inside another view (the debug capture).
    bool windowFullScreen = true;

    // "全屏视频：" + title + "，" + name, "全屏视频：" + title, or "全屏视频".
    QString semanticLabel() const;
};

// The window's full-screen state, entered and left for a page; leaving restores the state the
// window had before. Both complete also when the window cannot change.
class NativeWindowFullscreen {
public:
    static QCoro::Task<> enter(QPointer<QWidget> page);
    static QCoro::Task<> exit(QPointer<QWidget> page);
    // How many exits were made in this process (a diagnostic for the views that use it).
    static int exitCount();
};

class ZorvLineRichTextVideoFullscreenPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/richtext/video/fullscreen");
    // Adds the page's route and builder once.
    static void registerRoute();

    explicit ZorvLineRichTextVideoFullscreenPage(ZorvLineRichTextVideoFullscreenSession session, QWidget *parent = nullptr);
    ~ZorvLineRichTextVideoFullscreenPage() override;

    const ZorvLineRichTextVideoFullscreenSession &session() const { return _config; }
    bool isLoading() const { return _loading; }
    bool isFailed() const { return _failed; }
    bool isClosing() const { return _closing; }
    std::shared_ptr<ZorvLineRichTextVideoPreviewSession> playbackSession() const { return _session; }
    VideoView *videoView() const { return _videoView.get(); }
    QToolButton *exitButton() const { return _exitButton; }
    // The message shown instead of the video, empty while the video shows.
    QString message() const;
    QRectF exitButtonRect() const;
    // Ends the page: disposes the playback, leaves full screen and pops the page.
    QCoro::Task<> close();

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool canUsePlayback() const;
    bool isCurrentSession(const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session) const;
    QCoro::Task<> open();
    void failSession(const std::shared_ptr<ZorvLineRichTextVideoPreviewSession> &session);
    QCoro::Task<> exitNativeFullscreen();
    void rebuild();

    ZorvLineRichTextVideoFullscreenSession _config;
    QToolButton *_exitButton = nullptr;
    std::shared_ptr<ZorvLineRichTextVideoPreviewSession> _session;
    std::unique_ptr<VideoView> _videoView;
    std::shared_ptr<bool> _enterNativeFullscreenDone;
    bool _active = true;
    bool _loading = true;
    bool _failed = false;
    bool _closing = false;
    bool _canPop = false;
    bool _nativeFullscreenExited = false;
    bool _enterStarted = false;
    ZorvLineRichTextVideoPlaybackOwner::ListenerId _ownerListener = 0;
};

// Pushes the page onto the navigator that encloses the context (the app's root navigator
// otherwise) and completes once the page has gone.
QCoro::Task<> pushZorvLineRichTextVideoFullscreen(QPointer<QWidget> context, ZorvLineRichTextVideoFullscreenSession session);

} // namespace zorv

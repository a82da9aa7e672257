#pragma once
// The card of a video file sent in a chat, once it is on this device: a cover showing the
// paused video under a play button, a line with the name, duration and size, and a button
// that saves a copy. A click on the cover opens the fullscreen page, which plays the file
// with a second player of its own.
#include "features/ai/ui/chat_message_bubble/video_message_player_host.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QSlider;

namespace zorv {

class DesktopButton;

class VideoMessageCard : public QFrame {
    Q_OBJECT
public:
    VideoMessageCard(QString localPath, QString fileName, std::int64_t fileSize,
                     VideoMessagePlayerHostFactory factory = defaultVideoMessagePlayerHostFactory(), QWidget *parent = nullptr);
    ~VideoMessageCard() override;

    // Another file: the old preview player goes and its late events are ignored.
    void setLocalPath(const QString &path);
    const QString &localPath() const { return _localPath; }
    std::chrono::milliseconds duration() const { return _duration; }
    bool isDurationKnown() const { return _durationKnown; }
    VideoMessagePlayerHost *previewHost() const { return _previewHost.get(); }
    int generation() const { return _generation; }
    // The picture's rectangle in a cover area of that width (16:9 before the size is known,
    // at most 300 high, centred).
    static QRectF coverRect(double width, std::optional<QSize> videoRect);
    QRectF coverRect() const;
    QString durationTagText() const;
    QString infoDurationText() const;

    QCoro::Task<> _preloadMetadata();
    // Metadata reads of any card still running (one outlives its card until its last step).
    static int metadataReadsRunning();
    void _disposePreviewPlayer();
    bool _isActivePreviewPlayer(const VideoMessagePlayerHost *host, int generation) const;
    QCoro::Task<> _saveToLocal();
    void _onPlay();
    static QString _formatDuration(std::chrono::milliseconds duration);
    // Pushes the fullscreen page (the navigator of the card's window); tests may replace it.
    static std::function<void(QWidget *context, QString path, VideoMessagePlayerHostFactory factory,
                              std::chrono::milliseconds initialDuration)>
        openFullscreen;

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QString _localPath;
    QString _fileName;
    std::int64_t _fileSize = 0;
    VideoMessagePlayerHostFactory _factory;
    std::unique_ptr<VideoMessagePlayerHost> _previewHost;
    QMetaObject::Connection _durationSubscription;
    int _generation = 0;
    std::chrono::milliseconds _duration{0};
    bool _durationKnown = false;
    QWidget *_cover = nullptr;
    QPointer<QWidget> _video;
    QLabel *_infoDuration = nullptr;
};

// The page that plays a chat video over the whole window with its own controls.
class VideoFullscreenPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/ai/video/fullscreen");
    static void registerRoute();

    VideoFullscreenPage(QString localPath, VideoMessagePlayerHostFactory factory, std::chrono::milliseconds initialDuration,
                        QWidget *parent = nullptr);
    ~VideoFullscreenPage() override;

    VideoMessagePlayerHost *player() const { return _player.get(); }
    bool controlsVisible() const { return _controlsVisible; }
    std::chrono::milliseconds knownDuration() const { return _knownDuration; }
    std::chrono::milliseconds position() const { return _position; }
    bool isPlaying() const { return _playing; }
    QString positionText() const;
    QString durationText() const;
    QSlider *slider() const { return _slider; }
    // The progress, 0 to 1.
    double progress() const;
    void _close();
    static QString _formatDuration(std::chrono::milliseconds duration);

Q_SIGNALS:
    void changed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _openFullscreenPlayer();
    void layoutChildren();
    void refresh();

    QString _localPath;
    std::unique_ptr<VideoMessagePlayerHost> _player;
    bool _controlsVisible = true;
    std::chrono::milliseconds _knownDuration{0};
    std::chrono::milliseconds _position{0};
    bool _playing = false;
    QWidget *_video = nullptr;
    DesktopButton *_closeButton = nullptr;
    QWidget *_bar = nullptr;
    DesktopButton *_playButton = nullptr;
    QLabel *_positionLabel = nullptr;
    QLabel *_durationLabel = nullptr;
    QSlider *_slider = nullptr;
};

} // namespace zorv

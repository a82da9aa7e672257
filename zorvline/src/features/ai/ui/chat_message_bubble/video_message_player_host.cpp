/*
 * Bridges a VideoPlayer to the signals and calls that the chat's video widgets use. The player
 * reports changes through one state signal; follow() compares that state with cached values and
 * sends a separate signal for the parts that moved. Playback calls go straight to the player,
 * while the picture is a widget that repaints on new frames and may outlive the player.
 */
#include "features/ai/ui/chat_message_bubble/video_message_player_host.h"
#include "moc_video_message_player_host.cpp"

#include "parts/video/video_player.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace zorv {

namespace {

// The player's current frame fitted into the widget, centred, on black.
class VideoMessageFrameView : public QWidget {
public:
    VideoMessageFrameView(VideoPlayer *player, QWidget *parent) : QWidget(parent), _player(player) {
        setObjectName(QStringLiteral("videoMessageFrame"));
        // Opaque painting means Qt does not clear the background first, so paintEvent has to cover
        // the whole rectangle itself. Mouse transparency lets clicks through to the widget
        // beneath.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(player, &VideoPlayer::frameChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The hint is in device pixels: a 640x360 view at ratio 1.5 asks for 960x540.
        if (_player)
            _player->setFrameSizeHint(size() * devicePixelRatioF());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // The pointer turns null once the player is destroyed; the view then stays black.
        if (!_player)
            return;
        const QImage frame = _player->currentFrame();
        if (frame.isNull())
            return;
        // A 1920x1080 frame in a 400x400 view becomes 400x225, drawn 87.5 from the top.
        const QSizeF fitted = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), frame);
    }

private:
    QPointer<VideoPlayer> _player;
};

} // namespace

PlayerVideoMessagePlayerHost::PlayerVideoMessagePlayerHost() : _player(std::make_unique<VideoPlayer>()) {
    connect(_player.get(), &VideoPlayer::stateChanged, this, &PlayerVideoMessagePlayerHost::follow);
}

PlayerVideoMessagePlayerHost::~PlayerVideoMessagePlayerHost() = default;

void PlayerVideoMessagePlayerHost::follow() {
    const VideoPlayerState &s = _player->state();
    // Each value is stored before its signal goes out, so a slot that leads back into follow()
    // does not announce the same change again.
    if (s.duration != _duration) {
        _duration = s.duration;
        Q_EMIT durationChanged(qint64(_duration.count()));
    }
    if (s.position != _position) {
        _position = s.position;
        Q_EMIT positionChanged(qint64(_position.count()));
    }
    if (s.playing != _playing) {
        _playing = s.playing;
        Q_EMIT playingChanged(_playing);
    }
}

QCoro::Task<> PlayerVideoMessagePlayerHost::open(QString path, bool play) {
    co_await _player->open(path);
    // Playback starts only after the open has finished; if opening throws, play is not reached.
    if (play)
        co_await _player->play();
}

QCoro::Task<> PlayerVideoMessagePlayerHost::play() { co_await _player->play(); }
QCoro::Task<> PlayerVideoMessagePlayerHost::pause() { co_await _player->pause(); }
QCoro::Task<> PlayerVideoMessagePlayerHost::seek(std::chrono::milliseconds position) { co_await _player->seek(position); }
QCoro::Task<> PlayerVideoMessagePlayerHost::dispose() { co_await _player->dispose(); }

QWidget *PlayerVideoMessagePlayerHost::buildVideo(QWidget *parent) {
    return new VideoMessageFrameView(_player.get(), parent);
}

std::optional<QSize> PlayerVideoMessagePlayerHost::videoRect() {
    const QSize size = _player->videoSize();
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

std::chrono::milliseconds PlayerVideoMessagePlayerHost::stateDuration() const { return _player->state().duration; }

VideoMessagePlayerHostFactory defaultVideoMessagePlayerHostFactory() {
    // The role is ignored: either one gets a new host with its own player.
    return [](VideoMessagePlayerRole) -> std::unique_ptr<VideoMessagePlayerHost> {
        return std::make_unique<PlayerVideoMessagePlayerHost>();
    };
}

} // namespace zorv

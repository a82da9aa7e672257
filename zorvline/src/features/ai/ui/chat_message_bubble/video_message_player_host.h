#pragma once
// The one way the chat's video card and its fullscreen page reach a video player, so that the
// player can be replaced: open a file, control playback, show the picture, and hear of the
// position, the duration and the playing flag.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zorv {

class VideoPlayer;

enum class VideoMessagePlayerRole { preview, fullscreen };

class VideoMessagePlayerHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the local file; plays at once when `play` is on.
    virtual QCoro::Task<> open(QString path, bool play) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seek(std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<> dispose() = 0;
    // The view of the picture: fitted inside its box, centred, on black, without controls.
    virtual QWidget *buildVideo(QWidget *parent) = 0;
    // The picture's size as the player reports it; none before it knows.
    virtual std::optional<QSize> videoRect() = 0;
    virtual std::chrono::milliseconds stateDuration() const = 0;

Q_SIGNALS:
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);
    void playingChanged(bool playing);
};

using VideoMessagePlayerHostFactory = std::function<std::unique_ptr<VideoMessagePlayerHost>(VideoMessagePlayerRole role)>;

// The host over the libmpv player.
class PlayerVideoMessagePlayerHost : public VideoMessagePlayerHost {
    Q_OBJECT
public:
    PlayerVideoMessagePlayerHost();
    ~PlayerVideoMessagePlayerHost() override;

    QCoro::Task<> open(QString path, bool play) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(std::chrono::milliseconds position) override;
    QCoro::Task<> dispose() override;
    QWidget *buildVideo(QWidget *parent) override;
    std::optional<QSize> videoRect() override;
    std::chrono::milliseconds stateDuration() const override;
    VideoPlayer *player() const { return _player.get(); }

private:
    void follow();

    std::unique_ptr<VideoPlayer> _player;
    std::chrono::milliseconds _position{0};
    std::chrono::milliseconds _duration{0};
    bool _playing = false;
};

// A new libmpv host for either role.
VideoMessagePlayerHostFactory defaultVideoMessagePlayerHostFactory();

} // namespace zorv

#pragma once
// The card that plays an audio file sent in a chat, once it is on this device: play and
// pause, stop, a seek slider and the elapsed and total time.
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>

class QLabel;
class QSlider;

namespace zorv {

class DesktopButton;
class VideoPlayer;

enum class AudioPlayerState { stopped, playing, paused, completed, disposed };

// The audio player of the card: the video player without a picture, reporting its state,
// position and duration as they change.
class AudioMessagePlayer : public QObject {
    Q_OBJECT
public:
    explicit AudioMessagePlayer(QObject *parent = nullptr);
    ~AudioMessagePlayer() override;

    QCoro::Task<> setSource(QString path);
    // Opens the path first when it is not the open source.
    QCoro::Task<> play(QString path);
    QCoro::Task<> pause();
    // Paused at the start.
    QCoro::Task<> stop();
    QCoro::Task<> seek(std::chrono::milliseconds position);
    QCoro::Task<> dispose();

    AudioPlayerState state() const { return _state; }
    std::chrono::milliseconds position() const { return _position; }
    std::chrono::milliseconds duration() const { return _duration; }

Q_SIGNALS:
    void stateChanged(zorv::AudioPlayerState state);
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);

private:
    void follow();

    std::unique_ptr<VideoPlayer> _player;
    QString _source;
    AudioPlayerState _state = AudioPlayerState::stopped;
    std::chrono::milliseconds _position{0};
    std::chrono::milliseconds _duration{0};
    bool _stopped = true;
};

class AudioMessageCard : public QFrame {
    Q_OBJECT
public:
    AudioMessageCard(QString localPath, QString fileName, std::int64_t fileSize, QWidget *parent = nullptr);
    ~AudioMessageCard() override;

    AudioMessagePlayer *player() const { return _player; }
    AudioPlayerState playerState() const { return _playerState; }
    std::chrono::milliseconds position() const { return _position; }
    std::chrono::milliseconds duration() const { return _duration; }
    bool isDragging() const { return _dragging; }
    QString positionText() const;
    QString durationText() const;
    // The slider's value, 0 to 1.
    double sliderValue() const;
    QSlider *slider() const { return _slider; }
    DesktopButton *playButton() const { return _playButton; }
    DesktopButton *stopButton() const { return _stopButton; }

    QCoro::Task<> _togglePlay();
    QCoro::Task<> _stop();
    QCoro::Task<> _seekTo(std::chrono::milliseconds position);
    static QString _formatDuration(std::chrono::milliseconds duration);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _initPlayer();
    void refresh();
    std::chrono::milliseconds sliderPosition(int value) const;

    QString _localPath;
    QString _fileName;
    std::int64_t _fileSize = 0;
    AudioMessagePlayer *_player = nullptr;
    AudioPlayerState _playerState = AudioPlayerState::stopped;
    std::chrono::milliseconds _position{0};
    std::chrono::milliseconds _duration{0};
    bool _dragging = false;
    QSlider *_slider = nullptr;
    QLabel *_positionLabel = nullptr;
    QLabel *_durationLabel = nullptr;
    DesktopButton *_playButton = nullptr;
    DesktopButton *_stopButton = nullptr;
};

} // namespace zorv

/*
 * Plays a local audio file in a message card, using the video player for the sound.
 * AudioMessagePlayer folds the video player's state into one playback state and passes on changes
 * of state, position and duration as separate signals. The card copies these into its own fields
 * and redraws the labels, slider and buttons from them in refresh. Commands go the other way, from
 * the buttons and slider through coroutines that may outlive the card, so they check a guarded
 * pointer after a wait before touching it. The card listens only once the first open has ended,
 * and then reads the state and duration it missed.
 */
#include "features/ai/ui/chat_message_bubble/audio_message_card.h"
#include "moc_audio_message_card.cpp"

#include "features/ai/service/ai_logger.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/file_message_format.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "parts/video/video_player.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

using namespace card_parts;

// ---- the player ----

AudioMessagePlayer::AudioMessagePlayer(QObject *parent) : QObject(parent), _player(std::make_unique<VideoPlayer>()) {
    // The video player has one signal for all its changes; follow finds out which value changed.
    connect(_player.get(), &VideoPlayer::stateChanged, this, &AudioMessagePlayer::follow);
}

AudioMessagePlayer::~AudioMessagePlayer() = default;

void AudioMessagePlayer::follow() {
    const VideoPlayerState &s = _player->state();
    // The order of the tests decides: completed wins over playing, and a loaded file at rest is
    // paused unless stop was asked for. The video player itself only pauses, so _stopped alone
    // tells stopped from paused.
    AudioPlayerState next = AudioPlayerState::stopped;
    if (_player->isDisposed())
        next = AudioPlayerState::disposed;
    else if (s.completed)
        next = AudioPlayerState::completed;
    else if (s.playing)
        next = AudioPlayerState::playing;
    else if (s.loaded && !_stopped)
        next = AudioPlayerState::paused;
    // Position and duration go out before the state, so a listener hears the last position of a
    // track while it still holds the old state. Each value is stored before its signal, so a
    // nested call does not send it again.
    if (s.position != _position) {
        _position = s.position;
        Q_EMIT positionChanged(qint64(_position.count()));
    }
    if (s.duration != _duration) {
        _duration = s.duration;
        Q_EMIT durationChanged(qint64(_duration.count()));
    }
    if (next != _state) {
        _state = next;
        Q_EMIT stateChanged(_state);
    }
}

QCoro::Task<> AudioMessagePlayer::setSource(QString path) {
    // Remembered so that play with the same path can use the file already open. An error from open
    // passes to the caller.
    _source = path;
    co_await _player->open(path);
}

// Each step after a wait first checks that the player is still there: the card that owns it
// may have gone meanwhile.
QCoro::Task<> AudioMessagePlayer::play(QString path) {
    QPointer<AudioMessagePlayer> self(this);
    // An earlier open that left nothing loaded is tried again here, so a failed setSource does not
    // rule out playing later.
    if (path != _source || !_player->state().loaded) {
        _source = path;
        co_await _player->open(path);
        if (!self)
            co_return;
    }
    _stopped = false;
    co_await _player->play();
    // Called directly as well, because _stopped is this class's own flag and the video player
    // sends no signal for it.
    if (self)
        follow();
}

QCoro::Task<> AudioMessagePlayer::pause() {
    QPointer<AudioMessagePlayer> self(this);
    co_await _player->pause();
    if (self)
        follow();
}

QCoro::Task<> AudioMessagePlayer::stop() {
    QPointer<AudioMessagePlayer> self(this);
    // Set before the pause, so that a state change during it is reported as stopped and not as
    // paused for a moment.
    _stopped = true;
    co_await _player->pause();
    if (!self)
        co_return;
    co_await _player->seek(std::chrono::milliseconds(0));
    if (self)
        follow();
}

// No member is used after the wait, so no guard is needed.
QCoro::Task<> AudioMessagePlayer::seek(std::chrono::milliseconds position) { co_await _player->seek(position); }

QCoro::Task<> AudioMessagePlayer::dispose() {
    QPointer<AudioMessagePlayer> self(this);
    // The card's destructor starts this without waiting for it, so the player may be gone when the
    // wait ends.
    co_await _player->dispose();
    if (self)
        follow();
}

// ---- the card ----

AudioMessageCard::AudioMessageCard(QString localPath, QString fileName, std::int64_t fileSize, QWidget *parent)
    : QFrame(parent), _localPath(std::move(localPath)), _fileName(std::move(fileName)), _fileSize(fileSize) {
    setObjectName(QStringLiteral("AudioMessageCard"));
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    setStyleSheet(QStringLiteral("QFrame#AudioMessageCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme)), CardColors::css(c.outlineVariant)));
    _player = new AudioMessagePlayer(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(10);
    auto *square = new QFrame;
    square->setFixedSize(36, 36);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(CardColors::css(CardColors::at(c.primary, 0.12))));
    auto *squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(new LucideIcon(QStringLiteral("file-audio"), 20, c.primary), 0, Qt::AlignCenter);
    fileRow->addWidget(square);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel *name = label(_fileName, {14, 500, c.text, false, false, true});
    name->setObjectName(QStringLiteral("fileName"));
    names->addWidget(name);
    names->addWidget(label(FileMessageFormat::formatFileSize(_fileSize), {12, 400, DesktopLayoutTokens::mutedColor(theme)}));
    fileRow->addLayout(names, 1);
    QPointer<AudioMessageCard> self(this);
    _stopButton = new DesktopButton({.icon = QStringLiteral("circle-stop"),
                                     .tooltip = QStringLiteral("停止"),
                                     .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                     .onPressed = [self] {
                                         if (self)
                                             fireAndForget(self->_stop());
                                     }});
    _stopButton->setObjectName(QStringLiteral("audioStop"));
    fileRow->addWidget(_stopButton);
    column->addLayout(fileRow);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    _playButton = new DesktopButton({.icon = QStringLiteral("play"),
                                     .style = [](const DesktopTheme &t) {
                                         DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(t);
                                         s.minimumSize = QSizeF(40, 40);
                                         s.fixedSize = QSizeF(40, 40);
                                         // Half of the 40 pixel side, which makes the button a
                                         // circle.
                                         s.radius = 20;
                                         s.padding = {};
                                         return s;
                                     },
                                     .onPressed = [self] {
                                         if (self)
                                             fireAndForget(self->_togglePlay());
                                     },
                                     .iconSize = 20});
    _playButton->setObjectName(QStringLiteral("audioPlay"));
    _playButton->setFixedSize(40, 40);
    controls->addWidget(_playButton);
    _positionLabel = label(QStringLiteral("00:00"), {12, 400, DesktopLayoutTokens::mutedColor(theme)});
    _positionLabel->setObjectName(QStringLiteral("audioPosition"));
    controls->addWidget(_positionLabel);
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("audioSlider"));
    // The slider counts thousandths of the duration, not time, so its range holds for every length
    // and before the length is known.
    _slider->setRange(0, 1000);
    // The negative margin lets the 12 pixel handle stand out above and below the 3 pixel groove.
    _slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 3px; background: %1; border-radius: 1px; }"
                                          "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                                          "QSlider::handle:horizontal { background: %2; width: 12px; height: 12px; margin: -5px 0; border-radius: 6px; }")
                               .arg(CardColors::css(CardColors::at(c.primary, 0.2)), CardColors::css(c.primary)));
    controls->addWidget(_slider, 1);
    _durationLabel = label(QStringLiteral("00:00"), {12, 400, DesktopLayoutTokens::mutedColor(theme)});
    _durationLabel->setObjectName(QStringLiteral("audioDuration"));
    controls->addWidget(_durationLabel);
    column->addLayout(controls);

    connect(_slider, &QSlider::sliderPressed, this, [this] { _dragging = true; });
    // Dragging changes only the time shown; the player is asked to seek once, on release.
    connect(_slider, &QSlider::sliderMoved, this, [this](int value) {
        _dragging = true;
        _position = sliderPosition(value);
        refresh();
    });
    connect(_slider, &QSlider::sliderReleased, this, [this] {
        // The seek starts while _dragging is still set, so a position reported during that start
        // does not pull the handle back.
        fireAndForget(_seekTo(sliderPosition(_slider->value())));
        _dragging = false;
    });
    // Shows the empty state before the file is opened. All labels, the slider and both buttons
    // must exist by now, as refresh uses them unchecked.
    refresh();
    fireAndForget(_initPlayer());
}

AudioMessageCard::~AudioMessageCard() {
    // The player goes with the card; nothing it reports reaches the card any more.
    disconnect(_player, nullptr, this, nullptr);
    // Disposing can make the player report a new state at once, and refresh must not run in a card
    // that is being taken down.
    fireAndForget(_player->dispose());
}

std::chrono::milliseconds AudioMessageCard::sliderPosition(int value) const {
    // The reverse of the slider value set in refresh: 250 in a track of 200000 ms gives 50000 ms.
    // Dividing by 1000.0 keeps the fraction, which integer division would turn to 0 below 1000. An
    // unknown duration of 0 gives 0.
    return std::chrono::milliseconds(std::llround(double(_duration.count()) * (value / 1000.0)));
}

QCoro::Task<> AudioMessageCard::_initPlayer() {
    QPointer<AudioMessageCard> self(this);
    QPointer<AudioMessagePlayer> player(_player);
    QString failure;
    try {
        co_await _player->setSource(_localPath);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || !player)
        co_return;
    // A failed open is only logged. The connections are still made, since the play button may open
    // the file with success later.
    if (!failure.isEmpty())
        AILogger::debug(QStringLiteral("[AudioMessageCard] 设置音频源失败: ") + failure);
    connect(_player, &AudioMessagePlayer::stateChanged, this, [this](AudioPlayerState state) {
        _playerState = state;
        refresh();
        // At the end the card goes back to 00:00, ready to play again. The first refresh still
        // shows the last position, the second shows zero.
        if (state == AudioPlayerState::completed) {
            _position = std::chrono::milliseconds(0);
            refresh();
        }
    });
    connect(_player, &AudioMessagePlayer::positionChanged, this, [this](qint64 ms) {
        // During a drag the handle belongs to the user. After completion, a late report of the end
        // position would undo the return to zero.
        if (_dragging || _playerState == AudioPlayerState::completed)
            return;
        _position = std::chrono::milliseconds(ms);
        refresh();
    });
    connect(_player, &AudioMessagePlayer::durationChanged, this, [this](qint64 ms) {
        _duration = std::chrono::milliseconds(ms);
        refresh();
    });
    // Signals sent while the file was opening had no listener yet, so the values are fetched once
    // by hand.
    _playerState = _player->state();
    _duration = _player->duration();
    refresh();
}

QCoro::Task<> AudioMessageCard::_togglePlay() {
    QPointer<AudioMessageCard> self(this);
    QString failure;
    try {
        // Goes by the card's copy of the state. Paused, stopped and completed all lead to play,
        // which opens the file again only if it is not loaded.
        if (_playerState == AudioPlayerState::playing)
            co_await _player->pause();
        else
            co_await _player->play(_localPath);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (self && !failure.isEmpty())
        AILogger::debug(QStringLiteral("[AudioMessageCard] 播放失败: ") + failure);
}

QCoro::Task<> AudioMessageCard::_stop() {
    QPointer<AudioMessageCard> self(this);
    co_await _player->stop();
    if (!self)
        co_return;
    // Set here and not left to a position report, which is ignored during a drag.
    _position = std::chrono::milliseconds(0);
    refresh();
}

QCoro::Task<> AudioMessageCard::_seekTo(std::chrono::milliseconds position) {
    QPointer<AudioMessageCard> self(this);
    co_await _player->seek(position);
    if (!self)
        co_return;
    // While the state is completed, position reports are dropped, so this assignment is what shows
    // the new place after a seek in a finished track.
    _position = position;
    refresh();
}

QString AudioMessageCard::_formatDuration(std::chrono::milliseconds duration) { return FileMessageFormat::formatDuration(duration); }

QString AudioMessageCard::positionText() const { return _positionLabel->text(); }
QString AudioMessageCard::durationText() const { return _durationLabel->text(); }

double AudioMessageCard::sliderValue() const {
    // Avoids a division by zero while the duration is unknown. The clamp below covers a position
    // reported past the end.
    if (_duration.count() < 1)
        return 0;
    return std::clamp(double(_position.count()) / double(_duration.count()), 0.0, 1.0);
}

void AudioMessageCard::refresh() {
    _positionLabel->setText(_formatDuration(_position));
    _durationLabel->setText(_formatDuration(_duration));
    if (!_dragging) {
        // A move made by the program must not be announced as valueChanged, as if the user had
        // made it.
        const QSignalBlocker block(_slider);
        // At 30 s of 120 s the value is 0.25, so the handle goes to 250.
        _slider->setValue(int(std::lround(sliderValue() * 1000)));
    }
    _playButton->setIcon(_playerState == AudioPlayerState::playing ? QStringLiteral("pause") : QStringLiteral("play"));
    // Stopped and completed tracks have nothing to stop, so the button is hidden for them.
    _stopButton->setVisible(_playerState == AudioPlayerState::playing || _playerState == AudioPlayerState::paused);
    // Sent on every refresh, even if nothing shown is different.
    Q_EMIT changed();
}

} // namespace zorv

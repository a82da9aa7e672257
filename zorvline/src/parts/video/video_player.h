#pragma once
// The video player: one media source played by libmpv, its frames drawn by mpv's software
// renderer into an image that a video view paints (so frames show offscreen, on a virtual
// display and in captures). Every call is made on the UI thread; mpv's own threads only
// wake the player up through the event loop.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace zorv {

// A source that cannot be opened or played, or a player that cannot be made.
class VideoPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VideoPlayerState {
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
    bool playing = false;
    double volume = 100; // 0 to 100
    bool completed = false; // the end was reached
    bool loaded = false;    // a source is open
};

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    // mpv starts on a worker at once; a failure to start shows when a source is opened.
    explicit VideoPlayer(QObject *parent = nullptr);
    ~VideoPlayer() override;

    // Once per process, before the first player: mpv needs the C numeric locale.
    static void initializeLibrary();
    // The audio output of players made from now on ("auto" unless set; "null" in tests and
    // in screenshot mode).
    static void setAudioOutput(const QString &output);
    // Players alive in the process (made and not yet disposed).
    static int liveCount();
    // True when the text is a source the player accepts: an http or https URL, or a path.
    static bool isAcceptedSource(const QString &source);

    // Opens a source paused at its start; completes once its first frame is ready. Throws
    // VideoPlayerError when the source is refused, missing, unreadable or not a video, and
    // when the player is disposed or a newer open replaces this one meanwhile.
    QCoro::Task<> open(QString source);
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> playOrPause();
    // A one-source playlist: next and previous have nothing to move to.
    QCoro::Task<> next();
    QCoro::Task<> previous();
    // Clamped to 0..duration; completes once the frame at the position is shown.
    QCoro::Task<> seek(std::chrono::milliseconds position);
    // 0 to 100, clamped.
    QCoro::Task<> setVolume(double volume);
    // Releases mpv and its renderer; later calls do nothing and open throws.
    QCoro::Task<> dispose();

    const VideoPlayerState &state() const { return _state; }
    bool isDisposed() const;
    // The last frame drawn; null before the first.
    QImage currentFrame() const { return _frame; }
    // The video's display size; empty before it is known.
    QSize videoSize() const;
    // The largest frame worth drawing (the view's size in device pixels); frames are drawn
    // at the video's size, made smaller to fit inside this when it is set.
    void setFrameSizeHint(const QSize &size);

Q_SIGNALS:
    void errorOccurred(const QString &message);
    void frameChanged();
    void stateChanged();
    // Internal: a load settled or the playback restarted after a seek.
    void loadSettled();
    void playbackRestarted();

private:
    struct Mpv;
    // Attaches the mpv made on a worker at construction; false when it failed or the
    // player was disposed.
    QCoro::Task<bool> ensureMpv();
    void releaseMpv();
    void drainEvents();
    void renderFrame();
    void fail(const QString &message);
    QSize renderSize() const;

    std::unique_ptr<Mpv> _mpv;
    VideoPlayerState _state;
    QImage _frame;
    QSize _frameSizeHint;
};

} // namespace zorv

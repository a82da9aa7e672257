/*
 * Plays one source through libmpv, loaded at run time, and turns its output into QImage frames.
 * The constructor has a worker build the mpv handle and renderer; open attaches them through
 * ensureMpv, and from then on mpv's callbacks post drainEvents and renderFrame to the player's
 * thread. drainEvents moves the load state on and emits the signals on which the open and seek
 * coroutines wait. A player can be disposed or destroyed during such a wait, so its state has to
 * be checked again afterwards. Teardown goes through releaseMpv, from dispose or the destructor.
 */
#include "parts/video/video_player.h"
#include "moc_video_player.cpp"

#include "core/utils/signal_wait.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QUrl>

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <mutex>
#include <type_traits>
#include <utility>

namespace zorv {

namespace {

// Raised in the constructor and lowered once per player in releaseMpv, at dispose or destruction,
// whichever comes first.
std::atomic<int> videoPlayerLive{0};
// Read once by each constructor, so a change leaves existing players as they are.
QString &videoPlayerAudioOutput() {
    static QString output = QStringLiteral("auto");
    return output;
}

// How long a step may take before the player gives up waiting for mpv.
constexpr std::chrono::seconds kVideoLoadTimeout{30};
constexpr std::chrono::seconds kVideoSeekTimeout{10};
// Running out of this wait is no error: open then completes without a frame.
constexpr std::chrono::seconds kVideoFirstFrameWait{2};

// libmpv and its two hundred libraries are loaded when the first player is made, not with the
// program: every start (and every test process) would otherwise pay for them.
struct VideoMpvApi {
    // True only when the library opened and every entry below was found; the pointers may be
    // called only then.
    bool loaded = false;
    // decltype takes just the type from mpv's header, so no symbol is referenced and the program
    // need not link against libmpv.
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
};

// The static initializer runs once, even when several workers arrive together. A failed load is
// kept too and not tried again; the library is not closed, so the pointers stay valid.
const VideoMpvApi &videoMpv() {
    static const VideoMpvApi api = [] {
        VideoMpvApi a;
        // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, rather than at
        // some later call. RTLD_LOCAL keeps mpv's symbols out of the lookup of libraries loaded
        // afterwards.
        void *library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            library = dlopen("libmpv.so", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return a;
        bool all = true;
        // One missing name turns the flag false for good; the remaining lookups still run, but
        // loaded stays false.
        const auto take = [&](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
            all = all && fn;
        };
        take(a.create, "mpv_create");
        take(a.set_option_string, "mpv_set_option_string");
        take(a.initialize, "mpv_initialize");
        take(a.terminate_destroy, "mpv_terminate_destroy");
        take(a.render_context_create, "mpv_render_context_create");
        take(a.render_context_free, "mpv_render_context_free");
        take(a.observe_property, "mpv_observe_property");
        take(a.set_wakeup_callback, "mpv_set_wakeup_callback");
        take(a.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        take(a.set_property_async, "mpv_set_property_async");
        take(a.render_context_update, "mpv_render_context_update");
        take(a.render_context_render, "mpv_render_context_render");
        take(a.wait_event, "mpv_wait_event");
        take(a.error_string, "mpv_error_string");
        take(a.command_async, "mpv_command_async");
        a.loaded = all;
        return a;
    }();
    return api;
}

// Property ids of the observed properties.
enum VideoPlayerProperty : uint64_t { vpTimePos = 1, vpDuration, vpPause, vpVolume, vpEofReached, vpWidth, vpHeight };

// Three decimals and a point whatever the locale, as mpv's seek command reads it: 1500 ms gives
// "1.500".
QString videoPlayerSecondsText(std::chrono::milliseconds position) {
    return QString::number(double(position.count()) / 1000.0, 'f', 3);
}

} // namespace

struct VideoPlayerMpvSlot;

// mpv's threads touch only the two atomic flags in here. The other fields belong to the player's
// thread, and the worker that makes mpv writes to the slot instead.
struct VideoPlayer::Mpv {
    mpv_handle *handle = nullptr;
    mpv_render_context *render = nullptr;
    // Set by the wakeup callback and cleared when drainEvents starts, so a burst of wakeups queues
    // one call.
    std::atomic<bool> drainPosted{false};
    std::atomic<bool> renderPosted{false};
    // open sets loading; a loaded file moves it to prerolling and the first playback restart to
    // ready. Failure is entered from loading or prerolling, and a further open starts again at
    // loading from whatever state is current.
    enum class Load { idle, loading, prerolling, ready, failed };
    Load load = Load::idle;
    QString loadError;
    // Raised by each open that reaches the loading step; an open whose own copy no longer matches
    // has been replaced.
    quint64 loadSerial = 0;
    int64_t entryId = -1; // the playlist entry of the current load
    // Playback restarts seen so far; seek compares it with the count before its command to learn
    // that playback has resumed.
    quint64 restarts = 0;
    bool disposed = false;
    bool counted = true; // in the count of live players
    // Shared with the worker, so it outlives a player that goes before the worker is done.
    std::shared_ptr<VideoPlayerMpvSlot> slot;
    QFuture<void> creating;
    // Kept because a second open finds the slot already taken and has to report the same reason.
    QString createError;
    QSize videoSize; // as mpv last reported it
    bool framePending = false;

};

void VideoPlayer::initializeLibrary() {
    // The toolkit sets the locale from the environment; mpv refuses any numeric locale but C.
    std::setlocale(LC_NUMERIC, "C");
}

void VideoPlayer::setAudioOutput(const QString &output) { videoPlayerAudioOutput() = output; }

int VideoPlayer::liveCount() { return videoPlayerLive.load(); }

// A web URL needs a host. Other text passes as a path as long as it has no "://", so "a:b.mkv" is
// accepted here; whether the file exists is for open to find out.
bool VideoPlayer::isAcceptedSource(const QString &source) {
    const QString text = source.trimmed();
    if (text.isEmpty())
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Tested before the general "://" check, which web URLs would fail as well.
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return !url.host().isEmpty();
    // Anything else that names a protocol ("edl://", "lavfi://", "av://") would make mpv do
    // something other than read a file.
    if (text.contains(QLatin1String("://")))
        return false;
    return true;
}

namespace {

// Makes mpv with its software renderer; runs on a worker, as starting mpv takes the UI
// thread's whole frame at times. Empty handles and the reason when it fails.
struct VideoPlayerMpvParts {
    mpv_handle *handle = nullptr;
    mpv_render_context *render = nullptr;
    QString error;
};

// The handle is filled in only after the last step, so a null handle in the result means failure
// at whatever stage.
VideoPlayerMpvParts videoPlayerCreateMpv(const QByteArray &audioOutput) {
    VideoPlayerMpvParts parts;
    if (!videoMpv().loaded) {
        parts.error = QStringLiteral("mpv could not be loaded");
        return parts;
    }
    mpv_handle *handle = videoMpv().create();
    if (!handle) {
        parts.error = QStringLiteral("mpv could not be created");
        return parts;
    }
    // These options go in before initialize, because mpv reads some of them, such as config and
    // load-scripts, while it starts. The vo value sends video to the render API instead of a
    // window, idle keeps the core running without a file, and keep-open holds the last frame at
    // the end, so that eof-reached can be observed and seeking back still works.
    const auto set = [handle](const char *name, const QByteArray &value) {
        videoMpv().set_option_string(handle, name, value.constData());
    };
    set("config", "no");
    set("terminal", "no");
    set("input-default-bindings", "no");
    set("input-vo-keyboard", "no");
    set("osc", "no");
    set("load-scripts", "no");
    set("ytdl", "no");
    set("vo", "libmpv");
    set("hwdec", "no");
    set("ao", audioOutput);
    set("idle", "yes");
    set("pause", "yes");
    set("keep-open", "yes");
    set("access-references", "no");
    set("load-unsafe-playlists", "no");
    set("network-timeout", "15");
    // Previews are small and several may open at once: a few decoder threads each, and no
    // scanning of the video's folder for subtitle or cover files of the same name.
    set("vd-lavc-threads", "4");
    set("sub-auto", "no");
    set("cover-art-auto", "no");
    // A remote playlist may name only web and local-file media of its own kind, never other
    // protocols of the demuxer.
    set("demuxer-lavf-o", "protocol_whitelist=[file,http,https,tcp,tls,crypto]");
    if (videoMpv().initialize(handle) < 0) {
        videoMpv().terminate_destroy(handle);
        parts.error = QStringLiteral("mpv could not be started");
        return parts;
    }
    // A writable array, since the parameter's data pointer is not const.
    char swApi[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, swApi}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (videoMpv().render_context_create(&parts.render, handle, params) < 0) {
        videoMpv().terminate_destroy(handle);
        parts.error = QStringLiteral("mpv's software renderer could not be made");
        parts.render = nullptr;
        return parts;
    }
    parts.handle = handle;
    return parts;
}

} // namespace

// Where the worker leaves mpv for the player; whoever comes first (the player taking it or
// the player going) decides, so that mpv is never lost nor freed twice.
struct VideoPlayerMpvSlot {
    std::mutex mutex;
    // The worker has finished, with or without a handle.
    bool done = false;
    // The player went before taking the parts. Both this and taken are set under the mutex, and
    // never both, which settles who frees mpv.
    bool abandoned = false;
    bool taken = false;
    VideoPlayerMpvParts parts;
};

// The worker captures the slot and the audio name but not this, so the player may be destroyed
// while mpv is still being made.
VideoPlayer::VideoPlayer(QObject *parent) : QObject(parent), _mpv(std::make_unique<Mpv>()) {
    initializeLibrary();
    ++videoPlayerLive;
    auto slot = std::make_shared<VideoPlayerMpvSlot>();
    _mpv->slot = slot;
    // Copied on the caller's thread, so the worker does not read a string that setAudioOutput may
    // be changing.
    const QByteArray audio = videoPlayerAudioOutput().toUtf8();
    _mpv->creating = QtConcurrent::run([slot, audio] {
        VideoPlayerMpvParts parts = videoPlayerCreateMpv(audio);
        std::lock_guard lock(slot->mutex);
        slot->done = true;
        // Nobody will collect the parts any more, so the worker frees them itself, the renderer
        // before the core it belongs to.
        if (slot->abandoned) {
            if (parts.handle) {
                videoMpv().render_context_free(parts.render);
                videoMpv().terminate_destroy(parts.handle);
            }
            return;
        }
        slot->parts = parts;
    });
}

// Several opens may wait on the same future; the first to resume attaches mpv, and the others find
// the handle set or the slot taken.
QCoro::Task<bool> VideoPlayer::ensureMpv() {
    if (_mpv->handle)
        co_return true;
    if (_mpv->disposed || !_mpv->slot)
        co_return false;
    // Lives in the coroutine frame, not in the player. It has to be tested before _mpv after the
    // wait, as _mpv goes with the player.
    QPointer<VideoPlayer> self(this);
    const std::shared_ptr<VideoPlayerMpvSlot> slot = _mpv->slot;
    QFuture<void> creating = _mpv->creating;
    co_await creating;
    if (!self || _mpv->disposed)
        co_return false;
    if (_mpv->handle)
        co_return true; // another open attached it meanwhile
    VideoPlayerMpvParts parts;
    {
        std::lock_guard lock(slot->mutex);
        // Taken with no handle means an earlier open already found that mpv could not be made.
        if (slot->taken || slot->abandoned)
            co_return bool(_mpv->handle);
        slot->taken = true;
        parts = slot->parts;
    }
    if (!parts.handle) {
        _mpv->createError = parts.error;
        co_return false;
    }
    mpv_handle *handle = parts.handle;
    _mpv->handle = handle;
    _mpv->render = parts.render;
    videoMpv().observe_property(handle, vpTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    videoMpv().observe_property(handle, vpDuration, "duration", MPV_FORMAT_DOUBLE);
    videoMpv().observe_property(handle, vpPause, "pause", MPV_FORMAT_FLAG);
    videoMpv().observe_property(handle, vpVolume, "volume", MPV_FORMAT_DOUBLE);
    videoMpv().observe_property(handle, vpEofReached, "eof-reached", MPV_FORMAT_FLAG);
    videoMpv().observe_property(handle, vpWidth, "dwidth", MPV_FORMAT_INT64);
    videoMpv().observe_property(handle, vpHeight, "dheight", MPV_FORMAT_INT64);
    // mpv's threads only post to the event loop; the callbacks end before mpv is destroyed.
    videoMpv().set_wakeup_callback(
        handle,
        [](void *context) {
            auto *self = static_cast<VideoPlayer *>(context);
            // exchange returns the old value, so only the first wakeup posts: three before the
            // event loop runs give one drainEvents. With the player as context object, Qt drops
            // the queued call if the player is destroyed first.
            if (!self->_mpv->drainPosted.exchange(true))
                QMetaObject::invokeMethod(self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
        },
        this);
    videoMpv().render_context_set_update_callback(
        _mpv->render,
        [](void *context) {
            auto *self = static_cast<VideoPlayer *>(context);
            // The same pattern for frames: however many updates come in before the event loop
            // runs, renderFrame is queued once.
            if (!self->_mpv->renderPosted.exchange(true))
                QMetaObject::invokeMethod(self, [self] { self->renderFrame(); }, Qt::QueuedConnection);
        },
        this);
    // setVolume may have stored a value before mpv existed; 100 is mpv's own default and need not
    // be sent.
    if (_state.volume != 100) {
        double volume = _state.volume;
        videoMpv().set_property_async(handle, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
    }
    co_return true;
}

namespace {

// Tears mpv down on a worker: freeing the renderer can wait for mpv's video thread (200 ms
// at times), which the UI thread must not. The callbacks are cleared first, on the caller's
// thread; mpv calls them under the lock that clearing takes, so none comes afterwards.
void videoPlayerRelease(mpv_handle *handle, mpv_render_context *render) {
    // Null when mpv was never attached or has been released already.
    if (!handle)
        return;
    videoMpv().render_context_set_update_callback(render, nullptr, nullptr);
    videoMpv().set_wakeup_callback(handle, nullptr, nullptr);
    // The handles are captured by value, as the player may be gone when this runs. mpv requires
    // the renderer to be freed before its core.
    QThreadPool::globalInstance()->start([handle, render] {
        videoMpv().render_context_free(render);
        videoMpv().terminate_destroy(handle);
    });
}

} // namespace

// May run twice, from dispose and then from the destructor. The exchanges and the counted flag
// leave nothing for the second run to free or count.
void VideoPlayer::releaseMpv() {
    if (_mpv->slot) {
        std::lock_guard lock(_mpv->slot->mutex);
        if (!_mpv->slot->taken) {
            // Never attached: freed by the worker when it is still making it, else here.
            _mpv->slot->abandoned = true;
            // Done without a handle means making mpv failed and nothing is left to free.
            if (_mpv->slot->done && _mpv->slot->parts.handle) {
                // Empties the slot, so that a second release finds no handle in it.
                const VideoPlayerMpvParts parts = std::exchange(_mpv->slot->parts, {});
                QThreadPool::globalInstance()->start([parts] {
                    videoMpv().render_context_free(parts.render);
                    videoMpv().terminate_destroy(parts.handle);
                });
            }
        }
    }
    if (_mpv->counted) {
        _mpv->counted = false;
        --videoPlayerLive;
    }
    videoPlayerRelease(std::exchange(_mpv->handle, nullptr), std::exchange(_mpv->render, nullptr));
}

VideoPlayer::~VideoPlayer() { releaseMpv(); }

bool VideoPlayer::isDisposed() const { return _mpv->disposed; }

QSize VideoPlayer::videoSize() const { return _mpv->videoSize; }

// mpv announces no new frame while paused, so the current one is redrawn at the new size here.
// During playback the next frame picks the size up by itself.
void VideoPlayer::setFrameSizeHint(const QSize &size) {
    if (size == _frameSizeHint)
        return;
    _frameSizeHint = size;
    if (!_frame.isNull() && _frame.size() != renderSize() && !_state.playing)
        renderFrame();
}

// Shrinks but never enlarges: a 1920x1080 video under a 640x480 hint gives 640x360, while 320x240
// stays as it is. The result is empty while the video's size is unknown.
QSize VideoPlayer::renderSize() const {
    QSize size = videoSize();
    if (size.isEmpty())
        return {};
    if (_frameSizeHint.width() > 0 && _frameSizeHint.height() > 0 &&
        (size.width() > _frameSizeHint.width() || size.height() > _frameSizeHint.height()))
        size = size.scaled(_frameSizeHint, Qt::KeepAspectRatio);
    // Very flat or narrow videos can scale to zero: 1000x10 into 50x50 gives 50x0, raised here to
    // 50x1.
    return size.expandedTo(QSize(1, 1));
}

void VideoPlayer::renderFrame() {
    // Cleared before asking mpv for updates, so a frame announced during the drawing posts another
    // call instead of being lost.
    _mpv->renderPosted = false;
    if (!_mpv->render)
        return;
    if (videoMpv().render_context_update(_mpv->render) & MPV_RENDER_UPDATE_FRAME)
        _mpv->framePending = true; // kept until drawn: mpv says so once per frame
    const QSize size = renderSize();
    // A changed target size redraws the current picture even when mpv has no new one.
    const bool resized = !_frame.isNull() && _frame.size() != size;
    if (!_mpv->framePending && !resized)
        return;
    if (size.isEmpty())
        return; // drawn once mpv tells the video's size
    // A new image for each draw, since callers of currentFrame may still share the old one. Its
    // byte order of red, green, blue and an unused byte matches the "rgb0" format given to mpv.
    QImage image(size, QImage::Format_RGBX8888);
    int sw[2] = {size.width(), size.height()};
    // Image rows may be padded, so mpv gets the real row length rather than width times four.
    size_t stride = size_t(image.bytesPerLine());
    char format[] = "rgb0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sw},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // On failure the old frame stays, and a pending one stays pending for the next call.
    if (videoMpv().render_context_render(_mpv->render, params) < 0)
        return;
    _mpv->framePending = false;
    _frame = std::move(image);
    Q_EMIT frameChanged();
}

// During a load this also settles the waiting open: the state and message are stored before
// loadSettled, because open reads them when it wakes. Outside a load only the player's state and
// errorOccurred tell of the failure.
void VideoPlayer::fail(const QString &message) {
    if (_mpv->load == Mpv::Load::loading || _mpv->load == Mpv::Load::prerolling) {
        _mpv->load = Mpv::Load::failed;
        _mpv->loadError = message;
        Q_EMIT loadSettled();
    }
    _state.loaded = false;
    _state.playing = false;
    Q_EMIT stateChanged();
    Q_EMIT errorOccurred(message);
}

// Empties mpv's whole queue, since one posted call may stand for many wakeups.
void VideoPlayer::drainEvents() {
    // Cleared before reading: a wakeup during the loop then posts a new call, whereas clearing at
    // the end could leave an event unread.
    _mpv->drainPosted = false;
    // The handle is checked on every round, as a receiver of a signal emitted below may dispose
    // the player.
    while (_mpv->handle) {
        // A timeout of 0 returns at once, with MPV_EVENT_NONE when the queue is empty. The event's
        // data is valid only until the next wait_event, so values are copied out.
        mpv_event *event = videoMpv().wait_event(_mpv->handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_START_FILE: {
            const auto *start = static_cast<mpv_event_start_file *>(event->data);
            _mpv->entryId = start->playlist_entry_id;
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            if (_mpv->load == Mpv::Load::loading) {
                _mpv->load = Mpv::Load::prerolling;
                _state.loaded = true;
                Q_EMIT stateChanged();
            }
            break;
        // mpv sends this when playback starts after a load and again after a seek; only the first
        // one after a load ends the preroll.
        case MPV_EVENT_PLAYBACK_RESTART:
            ++_mpv->restarts;
            if (_mpv->load == Mpv::Load::prerolling) {
                _mpv->load = Mpv::Load::ready;
                // Drawn before loadSettled, so that open may find the frame already there and skip
                // its extra wait.
                renderFrame();
                Q_EMIT loadSettled();
            }
            Q_EMIT playbackRestarted();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (end->playlist_entry_id != _mpv->entryId)
                break; // the end of a source that a newer open replaced
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                fail(QString::fromUtf8(videoMpv().error_string(end->error)));
            else if (_mpv->load == Mpv::Load::loading || _mpv->load == Mpv::Load::prerolling)
                fail(QStringLiteral("no video could be played"));
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            // A property without a value at the moment comes as MPV_FORMAT_NONE, with nothing to
            // read.
            const bool has = property->format != MPV_FORMAT_NONE && property->data;
            switch (event->reply_userdata) {
            case vpTimePos:
                // Without a value the last position stays. Negative times become 0, and 1.5
                // seconds is stored as 1500 ms.
                if (has)
                    _state.position = std::chrono::milliseconds(
                        std::llround(std::max(0.0, *static_cast<double *>(property->data)) * 1000));
                break;
            case vpDuration:
                // Unlike the position, an unknown duration falls back to 0, and seek then clamps
                // every target to 0.
                _state.duration = std::chrono::milliseconds(
                    has ? std::llround(std::max(0.0, *static_cast<double *>(property->data)) * 1000) : 0);
                break;
            case vpPause:
                // The property says paused and the state says playing, hence the negation; no
                // value counts as not playing.
                _state.playing = has && !*static_cast<int *>(property->data);
                break;
            case vpVolume:
                if (has)
                    _state.volume = *static_cast<double *>(property->data);
                break;
            case vpEofReached:
                _state.completed = has && *static_cast<int *>(property->data);
                break;
            case vpWidth:
                // Width and height come as separate events, so the size stays empty until both are
                // known.
                _mpv->videoSize.setWidth(has ? int(*static_cast<int64_t *>(property->data)) : 0);
                break;
            case vpHeight:
                _mpv->videoSize.setHeight(has ? int(*static_cast<int64_t *>(property->data)) : 0);
                break;
            default:
                break;
            }
            // Applied after every property, so playing ends up false at the end of the source
            // whichever of pause and eof-reached arrives last.
            if (_state.completed)
                _state.playing = false;
            // A frame announced before the size was known could not be drawn, and mpv does not
            // announce it again.
            if ((event->reply_userdata == vpWidth || event->reply_userdata == vpHeight) && _mpv->framePending)
                renderFrame();
            Q_EMIT stateChanged();
            break;
        }
        default:
            break;
        }
    }
}

// Takes the source by value, as a reference could dangle once the coroutine suspends. Errors
// thrown in here reach the caller at its co_await.
QCoro::Task<> VideoPlayer::open(QString source) {
    if (_mpv->disposed)
        throw VideoPlayerError("the player is disposed");
    QString target = source.trimmed();
    if (!isAcceptedSource(target))
        throw VideoPlayerError("the source is not a web address or a file");
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // A local file, named by its absolute path so that nothing in it reads as a protocol.
        const QFileInfo info(target);
        if (!info.isFile() || !info.isReadable())
            throw VideoPlayerError("the file does not exist or cannot be read");
        // With /home as the working directory, "a/../b.mp4" becomes "/home/b.mp4".
        target = QDir::cleanPath(info.absoluteFilePath());
    }
    QPointer<VideoPlayer> guard(this);
    auto starting = ensureMpv();
    const bool started = co_await std::move(starting);
    // guard comes first: once the player is destroyed, _mpv must not be read.
    if (!guard || _mpv->disposed)
        throw VideoPlayerError("the player was disposed while opening");
    if (!started)
        throw VideoPlayerError(_mpv->createError.isEmpty() ? std::string("mpv could not be started")
                                                           : _mpv->createError.toStdString());
    // Raised after the wait for mpv, so of several opens waiting there the last to get here wins
    // and the earlier ones see a different serial.
    const quint64 serial = ++_mpv->loadSerial;
    _mpv->load = Mpv::Load::loading;
    _mpv->loadError.clear();
    // Cleared so that a null frame further down means the new source has not been drawn. Of the
    // old state only the volume carries over.
    _frame = QImage();
    const double volume = _state.volume;
    _state = VideoPlayerState{};
    _state.volume = volume;
    // Every call from the UI thread is asynchronous: a synchronous one waits for mpv's core,
    // which may be busy opening or seeking for a long while.
    int paused = 1;
    // Sent ahead of loadfile, so the new source opens paused even when the previous one was
    // playing.
    videoMpv().set_property_async(_mpv->handle, 0, "pause", MPV_FORMAT_FLAG, &paused);
    const QByteArray file = target.toUtf8();
    // Passed as an argument array, so spaces and quotes in a path need no escaping; the null ends
    // the list.
    const char *command[] = {"loadfile", file.constData(), "replace", nullptr};
    if (videoMpv().command_async(_mpv->handle, 0, command) < 0) {
        _mpv->load = Mpv::Load::failed;
        throw VideoPlayerError("mpv refused the source");
    }
    QPointer<VideoPlayer> self(this);
    // loadSettled does not say which load it belongs to, so the conditions are checked again after
    // each wake. self is tested first, as the rest reads the player's members.
    while (self && !_mpv->disposed && _mpv->loadSerial == serial &&
           (_mpv->load == Mpv::Load::loading || _mpv->load == Mpv::Load::prerolling)) {
        SignalWait wait(kVideoLoadTimeout);
        wait.endOn(this, &VideoPlayer::loadSettled, true);
        wait.endOn(this, &QObject::destroyed, false);
        const bool settled = co_await wait.wait();
        // Not settled can also mean destroyed or replaced. Only a load that is still this one and
        // still pending may be failed, or a newer open would be broken off.
        if (!settled && self && _mpv->loadSerial == serial &&
            (_mpv->load == Mpv::Load::loading || _mpv->load == Mpv::Load::prerolling)) {
            fail(QStringLiteral("opening the source timed out"));
        }
    }
    // Tested before the failed state, because dispose also marks a pending load as failed.
    if (!self || _mpv->disposed)
        throw VideoPlayerError("the player was disposed while opening");
    if (_mpv->loadSerial != serial)
        throw VideoPlayerError("a newer source replaced this one");
    if (_mpv->load == Mpv::Load::failed)
        throw VideoPlayerError(_mpv->loadError.toStdString());
    // The first frame follows as soon as mpv has told the video's size (a source without
    // video has none: the wait is short).
    if (_frame.isNull()) {
        SignalWait frame(kVideoFirstFrameWait);
        frame.endOn(this, &VideoPlayer::frameChanged, true);
        frame.endOn(this, &QObject::destroyed, false);
        co_await frame.wait();
    }
    // The wait for the frame may have suspended too, so everything is checked once more before
    // open reports success.
    if (!self || _mpv->disposed || _mpv->loadSerial != serial)
        throw VideoPlayerError("the player was disposed while opening");
}

QCoro::Task<> VideoPlayer::play() {
    if (!_mpv->handle || _mpv->disposed || !_state.loaded)
        co_return;
    if (_state.completed)
        co_await seek(std::chrono::milliseconds(0));
    if (!_mpv->handle || _mpv->disposed)
        co_return;
    int paused = 0;
    videoMpv().set_property_async(_mpv->handle, 0, "pause", MPV_FORMAT_FLAG, &paused);
    // Set without waiting for mpv, so a view reacts at once; the observed pause property updates
    // the same field later.
    _state.playing = true;
    Q_EMIT stateChanged();
}

// Unlike play, this needs no loaded source, only an attached mpv.
QCoro::Task<> VideoPlayer::pause() {
    if (!_mpv->handle || _mpv->disposed)
        co_return;
    int paused = 1;
    videoMpv().set_property_async(_mpv->handle, 0, "pause", MPV_FORMAT_FLAG, &paused);
    _state.playing = false;
    Q_EMIT stateChanged();
    co_return;
}

// Goes by the stored state, which pause changes at once, so a second call right after it plays
// again.
QCoro::Task<> VideoPlayer::playOrPause() {
    if (_state.playing)
        co_await pause();
    else
        co_await play();
}

QCoro::Task<> VideoPlayer::next() { co_return; }

QCoro::Task<> VideoPlayer::previous() { co_return; }

QCoro::Task<> VideoPlayer::seek(std::chrono::milliseconds position) {
    if (!_mpv->handle || _mpv->disposed || !_state.loaded)
        co_return;
    // With a duration of 60000 ms, 75000 becomes 60000 and is sent as "60.000". The max keeps the
    // upper bound from falling below the lower, which std::clamp does not allow.
    const std::chrono::milliseconds target =
        std::clamp(position, std::chrono::milliseconds(0), std::max(_state.duration, std::chrono::milliseconds(0)));
    const QByteArray seconds = videoPlayerSecondsText(target).toUtf8();
    // exact makes mpv decode up to the given time instead of stopping at a nearby keyframe.
    const char *command[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
    const quint64 restartsBefore = _mpv->restarts;
    if (videoMpv().command_async(_mpv->handle, 0, command) < 0)
        co_return;
    // Shows the target at once; later time-pos events replace it with mpv's own position.
    _state.position = target;
    Q_EMIT stateChanged();
    QPointer<VideoPlayer> self(this);
    // Ends when playback restarts, or when loaded turns false, which both a failure and a newer
    // open bring about.
    while (self && !_mpv->disposed && _mpv->restarts == restartsBefore && _state.loaded) {
        SignalWait wait(kVideoSeekTimeout);
        wait.endOn(this, &VideoPlayer::playbackRestarted, true);
        wait.endOn(this, &VideoPlayer::errorOccurred, true);
        wait.endOn(this, &QObject::destroyed, false);
        const bool restarted = co_await wait.wait();
        if (!restarted)
            break;
    }
    // Draws directly rather than waiting for the posted call, so a pending frame is shown before
    // seek completes.
    if (self && !_mpv->disposed)
        renderFrame();
}

QCoro::Task<> VideoPlayer::setVolume(double volume) {
    if (_mpv->disposed)
        co_return;
    // 130 becomes 100 and -5 becomes 0. NaN would pass through std::clamp unchanged, so it is
    // turned into 0 first, as infinities are.
    double value = std::clamp(std::isfinite(volume) ? volume : 0.0, 0.0, 100.0);
    if (!_mpv->handle) {
        _state.volume = value; // applied once mpv is there
        Q_EMIT stateChanged();
        co_return;
    }
    videoMpv().set_property_async(_mpv->handle, 0, "volume", MPV_FORMAT_DOUBLE, &value);
    _state.volume = value;
    Q_EMIT stateChanged();
}

QCoro::Task<> VideoPlayer::dispose() {
    if (_mpv->disposed)
        co_return;
    // Set before any signal goes out, so coroutines that wake from loadSettled already see the
    // player as disposed.
    _mpv->disposed = true;
    // Settles a waiting open as fail does, but without errorOccurred, since disposing is no
    // playback error.
    if (_mpv->load == Mpv::Load::loading || _mpv->load == Mpv::Load::prerolling) {
        _mpv->load = Mpv::Load::failed;
        _mpv->loadError = QStringLiteral("the player was disposed");
        Q_EMIT loadSettled();
    }
    releaseMpv();
    // The last frame is kept, so currentFrame still returns it after disposal.
    _state.playing = false;
    Q_EMIT stateChanged();
}

} // namespace zorv

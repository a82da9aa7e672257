/*
 * Draws a player's current frame with an optional control bar over it, and turns pointer and key
 * events into player commands. The host calls setHost once it has a widget, then paints and
 * forwards input; the view answers through the repaint callback. Commands go to the player without
 * waiting for a result, and what is drawn comes from the player's state when its signals trigger a
 * repaint. Painting, pressing and tooltips share layoutBar and progressRect, so what is drawn and
 * what can be hit stay in the same place. Nothing is cached between calls.
 */
#include "parts/video/video_view.h"
#include "moc_video_view.cpp"
#include "kit/theme/text_scale.h"

#include "kit/icons/lucide_icon.h"
#include "parts/video/screen_keep_awake.h"
#include "parts/video/video_player.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

constexpr double kVideoBarHeight = 44;
constexpr double kVideoProgressHeight = 4;
constexpr double kVideoBarPadding = 8;

// Whole seconds are cut, not rounded, and a negative time counts as zero. Hours appear only when
// there are some: 3725000 ms is 3725 s and gives 1:02:05, while 65000 ms gives 1:05.
QString videoViewClock(std::chrono::milliseconds time) {
    const qint64 total = std::max<qint64>(0, time.count() / 1000);
    const qint64 hours = total / 3600, minutes = (total / 60) % 60, seconds = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QFont videoViewFont() {
    QFont font;
    font.setPixelSize(scaledTextPixels(12));
    return font;
}

} // namespace

// The returned theme is a plain value that callers may copy and keep longer than the view, which
// is why its shortcuts hold a guarded pointer instead of the reference passed in.
VideoControlsTheme VideoControls::defaultDesktopTheme(VideoView &view) {
    VideoControlsTheme theme;
    theme.bottomButtonBar = {VideoBarControl::playOrPause, VideoBarControl::volume, VideoBarControl::positionIndicator,
                             VideoBarControl::spacer};
    QPointer<VideoView> v(&view);
    // Wraps a view action as a callback without arguments that does nothing once the view has been
    // destroyed.
    const auto act = [v](auto f) {
        return [v, f] {
            if (v)
                f(*v);
        };
    };
    theme.keyboardShortcuts = {
        {Qt::Key_Space, act([](VideoView &w) { w.togglePlay(); })},
        {Qt::Key_Left, act([](VideoView &w) { w.seekBy(std::chrono::seconds(-2)); })},
        {Qt::Key_Right, act([](VideoView &w) { w.seekBy(std::chrono::seconds(2)); })},
        {Qt::Key_Up, act([](VideoView &w) { w.changeVolumeBy(5); })},
        {Qt::Key_Down, act([](VideoView &w) { w.changeVolumeBy(-5); })},
    };
    return theme;
}

VideoControlsTheme VideoControls::defaultTouchTheme(VideoView &) {
    VideoControlsTheme theme;
    theme.bottomButtonBar = {VideoBarControl::positionIndicator, VideoBarControl::spacer};
    return theme;
}

VideoView::VideoView(VideoPlayer *player, VideoControlsBuilder controls, bool fullscreen, QObject *parent)
    : QObject(parent), _player(player), _builder(std::move(controls)), _fullscreen(fullscreen) {
    // The builder runs in the constructor body, when the player pointer and the fullscreen flag
    // are already set, so it may read them from the view. Without a builder the kind stays none,
    // which turns off the bar and the click that toggles playback.
    if (_builder)
        _controls = _builder(*this);
    if (_player) {
        connect(_player, &VideoPlayer::frameChanged, this, [this] {
            // The player can emit before setHost has supplied a callback, hence the check.
            if (_repaint)
                _repaint();
        });
        connect(_player, &VideoPlayer::stateChanged, this, [this] {
            // Each state change may start or stop playback, so the keep-awake request is brought
            // in line before the repaint.
            syncKeepAwake();
            if (_repaint)
                _repaint();
        });
    }
}

VideoPlayer *VideoView::player() const { return _player.data(); }

VideoView::~VideoView() {
    // Gives back only a request this view still holds, which keeps acquire and release paired when
    // a view is destroyed during playback.
    if (_keepingAwake)
        ScreenKeepAwake::release();
}

void VideoView::setHost(QWidget *widget, std::function<void()> repaint) {
    _host = widget;
    _repaint = std::move(repaint);
    watchWindow();
    syncKeepAwake();
}

// Follows the top-level window of the host, because hiding or minimising happens there. A widget
// whose window has no native handle yet gives nothing to watch.
void VideoView::watchWindow() {
    QWidget *top = _host ? _host->window() : nullptr;
    QWindow *window = top ? top->windowHandle() : nullptr;
    if (!window || window == _watchedWindow)
        return;
    // Drops the connection to the former window first; otherwise minimising a window that no
    // longer shows the view would still pause its video.
    if (_watchedWindow)
        disconnect(_watchedWindow, nullptr, this, nullptr);
    _watchedWindow = window;
    // Hidden or minimised is "in the background"; losing focus is not.
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if ((visibility == QWindow::Hidden || visibility == QWindow::Minimized) && _player &&
            _player->state().playing)
            fireAndForget(_player->pause());
    });
}

// Compares what is wanted with what is held and acts only on a change. Calling it repeatedly while
// playing therefore acquires once, and the later stop releases once.
void VideoView::syncKeepAwake() {
    const bool want = _player && !_player->isDisposed() && _player->state().playing;
    if (want == _keepingAwake)
        return;
    _keepingAwake = want;
    if (want)
        ScreenKeepAwake::acquire();
    else
        ScreenKeepAwake::release();
}

// A paused video shows its controls all the time, a playing one only while the pointer is over the
// box. A true result also means that the player exists, which paint and press rely on when they
// read its state.
bool VideoView::controlsVisible() const {
    if (_controls.kind == VideoControls::Kind::none || !_player)
        return false;
    return _hovered || !_player->state().playing;
}

// Places the strip 2 pixels above the button bar. For a box 400 wide and 300 high at the origin it
// starts at x 8 and y 250 (300 - 44 - 4 - 2) and is 384 wide.
QRectF VideoView::progressRect(const QRectF &box) const {
    return QRectF(box.left() + kVideoBarPadding, box.bottom() - kVideoBarHeight - kVideoProgressHeight - 2,
                  std::max(0.0, box.width() - 2 * kVideoBarPadding), kVideoProgressHeight);
}

// Works in two passes: the first measures every item and counts the spacers, the second assigns
// rectangles from left to right. The result has one entry per bar item in the same order, spacers
// included, and paint depends on that to match entries with items by index.
std::vector<VideoView::BarHit> VideoView::layoutBar(const QRectF &box) const {
    std::vector<BarHit> hits;
    const VideoControlsTheme &t = theme();
    const double top = box.bottom() - kVideoBarHeight;
    // Fixed items first; the spacers share what is left.
    const QFontMetricsF metrics(videoViewFont());
    std::vector<double> widths;
    int spacers = 0;
    double fixed = 0;
    for (const VideoBarItem &item : t.bottomButtonBar) {
        double w = 0;
        if (const auto *control = std::get_if<VideoBarControl>(&item)) {
            switch (*control) {
            case VideoBarControl::positionIndicator:
                // Measuring a fixed sample instead of the real time keeps the items after the
                // clock from moving while the video plays.
                w = metrics.horizontalAdvance(QStringLiteral("00:00 / 00:00")) + 12;
                break;
            case VideoBarControl::spacer:
                ++spacers;
                break;
            default:
                w = 36;
            }
        } else {
            w = std::get<VideoBarButton>(item).iconSize + 12;
        }
        widths.push_back(w);
        fixed += w;
    }
    // With a box 400 wide and fixed items of 36, 36 and 102, the padding takes 16 and 210 is left.
    // A single spacer gets all of it, two get 105 each. When the items are wider than the box, the
    // spacers shrink to zero.
    const double free = std::max(0.0, box.width() - 2 * kVideoBarPadding - fixed);
    double x = box.left() + kVideoBarPadding;
    QPointer<VideoPlayer> player = _player;
    // The layout itself changes nothing, but the actions it hands out do, so they need a non-const
    // view. They hold it as a plain pointer and must be run while the view is alive; press runs
    // them at once.
    VideoView *self = const_cast<VideoView *>(this);
    for (size_t i = 0; i < t.bottomButtonBar.size(); ++i) {
        const VideoBarItem &item = t.bottomButtonBar[i];
        double w = widths[i];
        BarHit hit;
        if (const auto *control = std::get_if<VideoBarControl>(&item)) {
            switch (*control) {
            case VideoBarControl::skipPrevious:
                hit.action = [player] {
                    if (player)
                        fireAndForget(player->previous());
                };
                hit.toolTip = QStringLiteral("上一个");
                break;
            case VideoBarControl::playOrPause:
                hit.action = [self] { self->togglePlay(); };
                hit.toolTip = player && player->state().playing ? QStringLiteral("暂停") : QStringLiteral("播放");
                break;
            case VideoBarControl::skipNext:
                hit.action = [player] {
                    if (player)
                        fireAndForget(player->next());
                };
                hit.toolTip = QStringLiteral("下一个");
                break;
            case VideoBarControl::volume:
                hit.action = [self] {
                    if (!self->_player)
                        return;
                    const double volume = self->_player->state().volume;
                    // Muting remembers the level for the next press: at 35 the first press stores
                    // 35 and sets 0, the second sets 35 again. Before any mute the stored level is
                    // 100.
                    if (volume > 0) {
                        self->_volumeBeforeMute = volume;
                        fireAndForget(self->_player->setVolume(0));
                    } else {
                        fireAndForget(self->_player->setVolume(self->_volumeBeforeMute > 0 ? self->_volumeBeforeMute : 100));
                    }
                };
                hit.toolTip = QStringLiteral("音量");
                break;
            case VideoBarControl::spacer:
                w = spacers > 0 ? free / spacers : 0;
                break;
            case VideoBarControl::positionIndicator:
                break;
            }
        } else {
            const VideoBarButton &button = std::get<VideoBarButton>(item);
            hit.action = button.onPressed;
            hit.toolTip = button.toolTip;
        }
        hit.rect = QRectF(x, top, w, kVideoBarHeight);
        hits.push_back(std::move(hit));
        x += w;
    }
    return hits;
}

void VideoView::paint(QPainter &painter, const QRectF &box) const {
    painter.save();
    // Intersecting keeps the clip the host has already set, so the view cannot draw outside the
    // area the host allows.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.fillRect(box, Qt::black);
    const QImage frame = _player ? _player->currentFrame() : QImage();
    if (!frame.isNull()) {
        // A 1920 by 1080 frame in a 400 by 300 box becomes 400 by 225 and is centred, which leaves
        // 37.5 pixels of the black fill above and below it.
        const QSizeF fitted = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        // Low filter quality: frames are drawn every tick.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, frame);
    }
    // Boxes lower than 52 pixels get the frame alone, as the bar would cover nearly all of it.
    if (controlsVisible() && box.height() >= kVideoBarHeight + 8) {
        const VideoPlayerState &state = _player->state();
        QLinearGradient shade(QPointF(0, box.bottom() - kVideoBarHeight - 24), QPointF(0, box.bottom()));
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 170));
        painter.fillRect(QRectF(box.left(), box.bottom() - kVideoBarHeight - 24, box.width(), kVideoBarHeight + 24), shade);
        const QRectF progress = progressRect(box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 80));
        painter.drawRoundedRect(progress, 2, 2);
        // A duration of zero would divide by zero below, so only the empty track is drawn then.
        // The clamp keeps the filled part inside the track when the position runs past the
        // duration.
        if (state.duration.count() > 0) {
            const double fraction = std::clamp(double(state.position.count()) / double(state.duration.count()), 0.0, 1.0);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(QRectF(progress.topLeft(), QSizeF(progress.width() * fraction, progress.height())), 2, 2);
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        const std::vector<BarHit> hits = layoutBar(box);
        const VideoControlsTheme &t = theme();
        for (size_t i = 0; i < hits.size() && i < t.bottomButtonBar.size(); ++i) {
            const VideoBarItem &item = t.bottomButtonBar[i];
            const QRectF r = hits[i].rect;
            QString icon;
            double size = 20;
            if (const auto *control = std::get_if<VideoBarControl>(&item)) {
                switch (*control) {
                case VideoBarControl::skipPrevious:
                    icon = QStringLiteral("skip-back");
                    break;
                case VideoBarControl::playOrPause:
                    icon = state.playing ? QStringLiteral("pause") : QStringLiteral("play");
                    break;
                case VideoBarControl::skipNext:
                    icon = QStringLiteral("skip-forward");
                    break;
                case VideoBarControl::volume:
                    icon = state.volume > 0 ? QStringLiteral("volume-2") : QStringLiteral("volume-x");
                    break;
                case VideoBarControl::positionIndicator: {
                    painter.setPen(Qt::white);
                    painter.setFont(videoViewFont());
                    painter.drawText(r, Qt::AlignCenter,
                                     videoViewClock(state.position) + QStringLiteral(" / ") + videoViewClock(state.duration));
                    break;
                }
                case VideoBarControl::spacer:
                    break;
                }
            } else {
                const VideoBarButton &button = std::get<VideoBarButton>(item);
                icon = button.icon;
                size = button.iconSize;
            }
            // Spacers, the clock and buttons without an icon name leave this empty. The icon is
            // kept 8 pixels smaller than the bar, so 36 is the largest size, and the pixel ratio
            // falls back to 1 when the painter has no device.
            if (!icon.isEmpty())
                LucideIconRenderer::paint(painter, r, {icon, std::min(size, r.height() - 8), QColor(Qt::white), {},
                                                       painter.device() ? painter.device()->devicePixelRatioF() : 1.0});
        }
    }
    painter.restore();
}

// Tries the progress strip, then the bar items, then the rest of the box, where a click toggles
// playback. The result tells the host whether the press was used.
bool VideoView::press(const QPointF &position, const QRectF &box) {
    if (!_player)
        return false;
    if (controlsVisible()) {
        // The strip is only 4 pixels high, so 6 more above and below count as well. The lower
        // margin reaches 4 pixels into the button bar, and there the strip wins because it is
        // tested first.
        const QRectF progress = progressRect(box).adjusted(0, -6, 0, 6);
        if (progress.contains(position) && _player->state().duration.count() > 0) {
            // For a strip from x 8 with a width of 384, a press at x 104 gives 96 / 384 = 0.25,
            // which in a video of 60000 ms seeks to 15000 ms. The lower limit of 1 avoids dividing
            // by zero in a very narrow box.
            const double fraction = std::clamp((position.x() - progress.left()) / std::max(1.0, progress.width()), 0.0, 1.0);
            fireAndForget(_player->seek(
                std::chrono::milliseconds(std::llround(fraction * double(_player->state().duration.count())))));
            return true;
        }
        for (const BarHit &hit : layoutBar(box))
            if (hit.rect.contains(position)) {
                // Spacers and the clock have no action but still take the press, so a click on the
                // bar between buttons does not toggle playback.
                if (hit.action)
                    hit.action();
                return true;
            }
    }
    if (_controls.kind != VideoControls::Kind::none && box.contains(position)) {
        togglePlay();
        return true;
    }
    return false;
}

void VideoView::hover(const std::optional<QPointF> &position, const QRectF &box) {
    // No position means that the pointer has left the view. Moves that do not cross the edge of
    // the box cause no repaint.
    const bool hovered = position && box.contains(*position);
    if (hovered == _hovered)
        return;
    _hovered = hovered;
    if (_repaint)
        _repaint();
}

QString VideoView::toolTipAt(const QPointF &position, const QRectF &box) const {
    if (!controlsVisible())
        return {};
    for (const BarHit &hit : layoutBar(box))
        if (hit.rect.contains(position))
            return hit.toolTip;
    return {};
}

bool VideoView::key(int key, Qt::KeyboardModifiers modifiers) {
    // Any modifier refuses the key, so Shift+Space stays with the host; only the keypad flag is
    // let through, because it marks where a key sits and not a combination.
    if (modifiers & ~(Qt::KeypadModifier))
        return false;
    const VideoKeyboardShortcuts &shortcuts = theme().keyboardShortcuts;
    const auto found = shortcuts.find(key);
    if (found == shortcuts.end() || !found->second)
        return false;
    found->second();
    return true;
}

void VideoView::togglePlay() {
    if (_player)
        fireAndForget(_player->playOrPause());
}

void VideoView::seekBy(std::chrono::milliseconds amount) {
    if (_player)
        fireAndForget(_player->seek(_player->state().position + amount));
}

void VideoView::changeVolumeBy(double amount) {
    // The sum is limited before it is sent, so a step of 5 from 98 ends at 100.
    if (_player)
        fireAndForget(_player->setVolume(std::clamp(_player->state().volume + amount, 0.0, 100.0)));
}

} // namespace zorv

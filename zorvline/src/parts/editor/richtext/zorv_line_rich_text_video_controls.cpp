/*
 * Builds the control sets laid over a note video, as a function that receives the video view and
 * returns its controls. The platform picks the form: touch on Android and iOS, desktop with its
 * own key table on Linux, macOS and Windows, and the adaptive kind elsewhere. One fullscreen
 * action from the caller is shared by the bar button and, on the desktop, by the F key and, in
 * fullscreen, Escape. Key handlers run later than the build, so they hold the view weakly.
 */
#include "parts/editor/richtext/zorv_line_rich_text_video_controls.h"

#include "parts/video/video_player.h"
#include "parts/video/video_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

namespace {

// The flag changes just the icon and tooltip; whether a press enters or leaves fullscreen depends
// on the action passed in.
VideoBarButton zorvLineVideoFullscreenButton(bool fullscreen, std::function<void()> action, double iconSize) {
    VideoBarButton button;
    button.icon = fullscreen ? QStringLiteral("minimize") : QStringLiteral("maximize");
    button.toolTip = fullscreen ? QStringLiteral("退出全屏") : QStringLiteral("全屏");
    button.iconSize = iconSize;
    button.onPressed = std::move(action);
    return button;
}

VideoKeyboardShortcuts zorvLineVideoDesktopShortcuts(VideoView &view, bool fullscreen, std::function<void()> action) {
    QPointer<VideoView> v(&view);
    // Wraps a player command as a key handler. The view, its player and the disposed flag are
    // checked at each key press, because playback can end while the table still exists. The
    // command is a coroutine, and the handler does not wait for it.
    const auto onPlayer = [v](std::function<QCoro::Task<>(VideoPlayer &)> f) {
        return [v, f] {
            if (v && v->player() && !v->player()->isDisposed())
                fireAndForget(f(*v->player()));
        };
    };
    // The same wrapper for plain calls on the view; these need no task, and the player is not
    // checked here.
    const auto onView = [v](std::function<void(VideoView &)> f) {
        return [v, f] {
            if (v)
                f(*v);
        };
    };
    using std::chrono::seconds;
    VideoKeyboardShortcuts keys = {
        {Qt::Key_MediaPlay, onPlayer([](VideoPlayer &p) { return p.play(); })},
        {Qt::Key_MediaPause, onPlayer([](VideoPlayer &p) { return p.pause(); })},
        {Qt::Key_MediaTogglePlayPause, onPlayer([](VideoPlayer &p) { return p.playOrPause(); })},
        {Qt::Key_MediaNext, onPlayer([](VideoPlayer &p) { return p.next(); })},
        {Qt::Key_MediaPrevious, onPlayer([](VideoPlayer &p) { return p.previous(); })},
        {Qt::Key_Space, onPlayer([](VideoPlayer &p) { return p.playOrPause(); })},
        {Qt::Key_J, onView([](VideoView &w) { w.seekBy(seconds(-10)); })},
        {Qt::Key_I, onView([](VideoView &w) { w.seekBy(seconds(10)); })},
        {Qt::Key_Left, onView([](VideoView &w) { w.seekBy(seconds(-2)); })},
        {Qt::Key_Right, onView([](VideoView &w) { w.seekBy(seconds(2)); })},
        {Qt::Key_Up, onView([](VideoView &w) { w.changeVolumeBy(5); })},
        {Qt::Key_Down, onView([](VideoView &w) { w.changeVolumeBy(-5); })},
        {Qt::Key_F, action},
    };
    // Inline, Escape is bound to nothing and goes on to whatever holds the view.
    if (fullscreen)
        keys.emplace(Qt::Key_Escape, action);
    return keys;
}

} // namespace

// Decided at compile time. Android is tested before Linux because Qt defines Q_OS_LINUX on Android
// too; the other order would give phones the desktop controls.
ZorvLineVideoTargetPlatform zorvLineVideoCurrentPlatform() {
#if defined(Q_OS_ANDROID)
    return ZorvLineVideoTargetPlatform::android;
#elif defined(Q_OS_IOS)
    return ZorvLineVideoTargetPlatform::iOS;
#elif defined(Q_OS_MACOS)
    return ZorvLineVideoTargetPlatform::macOS;
#elif defined(Q_OS_WIN)
    return ZorvLineVideoTargetPlatform::windows;
#elif defined(Q_OS_LINUX)
    return ZorvLineVideoTargetPlatform::linuxDesktop;
#else
    return ZorvLineVideoTargetPlatform::other;
#endif
}

VideoControlsBuilder zorvLineRichTextVideoControls(bool fullscreen, std::function<void()> fullscreenAction,
                                                   ZorvLineVideoTargetPlatform platform) {
    // The captures are copies, so the builder can be kept and called after this function has
    // returned.
    return [fullscreen, fullscreenAction, platform](VideoView &view) {
        VideoControls controls;
        switch (platform) {
        case ZorvLineVideoTargetPlatform::android:
        case ZorvLineVideoTargetPlatform::iOS: {
            controls.kind = VideoControls::Kind::touch;
            VideoControlsTheme theme = VideoControls::defaultTouchTheme(view);
            theme.bottomButtonBar = {VideoBarControl::positionIndicator, VideoBarControl::spacer,
                                     zorvLineVideoFullscreenButton(fullscreen, fullscreenAction, 24)};
            // Both slots get the same theme, so the bar stays ours whichever of the two the view
            // uses.
            controls.normal = theme;
            controls.fullscreen = theme;
            break;
        }
        case ZorvLineVideoTargetPlatform::linuxDesktop:
        case ZorvLineVideoTargetPlatform::macOS:
        case ZorvLineVideoTargetPlatform::windows: {
            controls.kind = VideoControls::Kind::desktop;
            VideoControlsTheme theme = VideoControls::defaultDesktopTheme(view);
            theme.bottomButtonBar = {VideoBarControl::skipPrevious,      VideoBarControl::playOrPause,
                                     VideoBarControl::skipNext,          VideoBarControl::volume,
                                     VideoBarControl::positionIndicator, VideoBarControl::spacer,
                                     zorvLineVideoFullscreenButton(fullscreen, fullscreenAction, 28)};
            theme.keyboardShortcuts = zorvLineVideoDesktopShortcuts(view, fullscreen, fullscreenAction);
            controls.normal = theme;
            controls.fullscreen = theme;
            break;
        }
        // Here the fullscreen action goes unused: the default theme is passed on with neither our
        // button nor our shortcuts.
        case ZorvLineVideoTargetPlatform::other:
            controls.kind = VideoControls::Kind::adaptive;
            controls.normal = VideoControls::defaultDesktopTheme(view);
            controls.fullscreen = controls.normal;
            break;
        }
        return controls;
    };
}

} // namespace zorv

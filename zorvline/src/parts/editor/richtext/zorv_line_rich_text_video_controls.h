#pragma once
// The controls of note videos, inline and fullscreen: the player's desktop or touch set with
// our own bottom bar (its fullscreen button in place of the player's) and, on the desktop,
// our own keyboard shortcuts.
#include <functional>

class QString;

namespace zorv {

class VideoView;
struct VideoControls;
using VideoControlsBuilder = std::function<VideoControls(VideoView &view)>;

enum class ZorvLineVideoTargetPlatform { android, iOS, linuxDesktop, macOS, windows, other };

// The platform this build runs on.
ZorvLineVideoTargetPlatform zorvLineVideoCurrentPlatform();

// The builder given to the playback's video view: fullscreen tells which form, the action
// enters fullscreen from inline and closes it in fullscreen.
VideoControlsBuilder zorvLineRichTextVideoControls(bool fullscreen, std::function<void()> fullscreenAction,
                                                   ZorvLineVideoTargetPlatform platform = zorvLineVideoCurrentPlatform());

} // namespace zorv

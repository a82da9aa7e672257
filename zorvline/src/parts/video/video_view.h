#pragma once
// The video view of a player: the current frame fitted into a box (aspect kept, black
// around, centred) with the controls over it. It is not a widget: a render node of the
// editor or a widget hosts it, hands it pointer, hover and key events and paints it. While
// its video plays it keeps the screen awake, and it pauses when the window is hidden or
// minimised (and does not resume when the window comes back).
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainter;
class QWidget;

namespace zorv {

class VideoPlayer;
class VideoView;

// One item of a control bar: a ready-made control or a button of the caller's.
enum class VideoBarControl { skipPrevious, playOrPause, skipNext, volume, positionIndicator, spacer };
struct VideoBarButton {
    QString icon;    // Lucide name
    QString toolTip;
    double iconSize = 24;
    std::function<void()> onPressed;
};
using VideoBarItem = std::variant<VideoBarControl, VideoBarButton>;

// A key binding: one key without modifiers; a held key repeats.
using VideoKeyboardShortcuts = std::map<int, std::function<void()>>;

struct VideoControlsTheme {
    std::vector<VideoBarItem> bottomButtonBar;
    VideoKeyboardShortcuts keyboardShortcuts;
};

// The control sets the player offers; each has a default theme that callers copy and change.
struct VideoControls {
    enum class Kind { none, desktop, touch, adaptive };
    Kind kind = Kind::none;
    VideoControlsTheme normal;
    VideoControlsTheme fullscreen;

    static VideoControlsTheme defaultDesktopTheme(VideoView &view);
    static VideoControlsTheme defaultTouchTheme(VideoView &view);
};

using VideoControlsBuilder = std::function<VideoControls(VideoView &view)>;

class VideoView : public QObject {
    Q_OBJECT
public:
    VideoView(VideoPlayer *player, VideoControlsBuilder controls, bool fullscreen = false, QObject *parent = nullptr);
    ~VideoView() override;

    VideoPlayer *player() const;
    bool isFullscreen() const { return _fullscreen; }
    const VideoControls &controls() const { return _controls; }
    const VideoControlsTheme &theme() const { return _fullscreen ? _controls.fullscreen : _controls.normal; }

    // The widget that shows the view (its window is watched) and how to repaint.
    void setHost(QWidget *widget, std::function<void()> repaint);
    void paint(QPainter &painter, const QRectF &box) const;
    // Pointer in the view's box coordinates; true when a control took it.
    bool press(const QPointF &position, const QRectF &box);
    void hover(const std::optional<QPointF> &position, const QRectF &box);
    QString toolTipAt(const QPointF &position, const QRectF &box) const;
    // A key of the shortcut table; true when bound.
    bool key(int key, Qt::KeyboardModifiers modifiers);

    // Player actions used by the controls and shortcuts.
    void togglePlay();
    void seekBy(std::chrono::milliseconds amount);
    void changeVolumeBy(double amount);

private:
    struct BarHit {
        QRectF rect;
        std::function<void()> action;
        QString toolTip;
    };
    std::vector<BarHit> layoutBar(const QRectF &box) const;
    QRectF progressRect(const QRectF &box) const;
    bool controlsVisible() const;
    void syncKeepAwake();
    void watchWindow();

    QPointer<VideoPlayer> _player;
    VideoControlsBuilder _builder;
    VideoControls _controls;
    bool _fullscreen = false;
    bool _hovered = false;
    bool _keepingAwake = false;
    double _volumeBeforeMute = 100;
    QPointer<QWidget> _host;
    QPointer<QObject> _watchedWindow;
    std::function<void()> _repaint;
};

} // namespace zorv

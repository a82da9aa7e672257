/*
 * Shows a local video in a chat as a cover with its duration and a save button, and plays it on a
 * fullscreen page. The card asks a factory for a preview player, opens the file to learn the
 * picture's shape and length, and refresh() carries both to the cover and the labels. A click on
 * the cover sends path, factory and duration through the router to the page, which makes a second
 * player of its own. Both classes outlive neither their awaits nor their players by assumption:
 * guards are checked after each wait, and an old player is disposed of asynchronously.
 */
#include "features/ai/ui/chat_message_bubble/video_message_card.h"
#include "moc_video_message_card.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/ai/service/ai_logger.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/file_card_desktop.h"
#include "features/ai/ui/chat_message_bubble/file_message_format.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {
// Carried through the router as a shared pointer inside a QVariant, so copying the route's state
// copies the pointer and not the factory.
struct VideoFullscreenRequest {
    QString path;
    VideoMessagePlayerHostFactory factory;
    std::chrono::milliseconds initialDuration{0};
};
} // namespace zorv
// The macro has to stand at global scope, which is why the namespace is closed before it and
// opened again after it. It must also come before the QVariant conversions further down.
Q_DECLARE_METATYPE(std::shared_ptr<zorv::VideoFullscreenRequest>)

namespace zorv {

using namespace card_parts;

namespace {

// Limit in logical pixels. A picture that would be taller is shown narrower at this height, not
// cropped.
constexpr double kVideoCoverMaxHeight = 300;

// What lies over the picture: a veil, the play button and the duration tag.
class VideoCoverOverlay : public QWidget {
public:
    VideoCoverOverlay(VideoMessageCard *card, QWidget *parent) : QWidget(parent), _card(card) {
        // Presses go to what lies beneath, so the overlay does not swallow the click that
        // VideoCoverArea turns into playing.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF cover = rect();
        p.fillRect(cover, QColor(0, 0, 0, int(255 * 0.26)));
        const QRectF button(cover.center() - QPointF(30, 30), QSizeF(60, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(255 * 0.9)));
        p.drawEllipse(button);
        // An offset of 18 would centre the 36 px icon; 16 moves it 2 px to the right, which
        // balances the lopsided triangle within the circle.
        LucideIconRenderer::paint(p, QRectF(button.center() - QPointF(16, 18), QSizeF(36, 36)),
                                  {QStringLiteral("play"), 36, QColor(0xFF1F2328)});
        // Empty while the duration is unknown or zero, and then no tag is drawn.
        const QString tag = _card->durationTagText();
        if (!tag.isEmpty()) {
            QFont font = p.font();
            font.setPixelSize(scaledTextPixels(11));
            p.setFont(font);
            const QFontMetricsF metrics(font);
            // The padding is 6 px on the left and right and 2 px above and below the text; the box
            // then sits 8 px in from the lower right corner.
            const QSizeF size(metrics.horizontalAdvance(tag) + 12, metrics.height() + 4);
            const QRectF box(cover.right() - 8 - size.width(), cover.bottom() - 8 - size.height(), size.width(), size.height());
            p.setBrush(QColor(0, 0, 0, int(255 * 0.7)));
            p.drawRoundedRect(box, 4, 4);
            p.setPen(Qt::white);
            p.drawText(box, Qt::AlignCenter, tag);
        }
    }

private:
    VideoMessageCard *_card;
};

// The cover: the preview player's picture with the overlay above it, at the picture's shape.
class VideoCoverArea : public QWidget {
public:
    explicit VideoCoverArea(VideoMessageCard *card) : QWidget(card), _card(card) {
        setObjectName(QStringLiteral("videoCover"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets the card's column ask heightForWidth(), so the cover's height follows its width.
        // Once the picture's shape is known, updateGeometry() in refresh() makes the layout ask
        // again.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setCursor(Qt::PointingHandCursor);
        _overlay = new VideoCoverOverlay(card, this);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::lround(coverFor(width).height())); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    // Without a player, or before it knows its picture's size, this falls back to 16:9: a width of
    // 320 gives a height of 180.
    QRectF coverFor(double width) const {
        VideoMessagePlayerHost *host = _card->previewHost();
        return VideoMessageCard::coverRect(width, host ? host->videoRect() : std::nullopt);
    }
    // Lays the video and the overlay on the same rectangle. A null video is allowed and places
    // just the overlay. The overlay is hidden while there is no player, which leaves the
    // placeholder of paintEvent() in view.
    void place(QWidget *video) {
        const QRect cover = coverFor(width()).toAlignedRect();
        if (video) {
            video->setGeometry(cover);
            // The video widget is created after the overlay and would otherwise lie on top of it,
            // hiding the play button and the tag.
            video->stackUnder(_overlay);
        }
        _overlay->setGeometry(cover);
        _overlay->setVisible(_card->previewHost() != nullptr);
        _overlay->raise();
        _overlay->update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF cover = coverFor(width());
        if (!_card->previewHost()) {
            p.fillRect(cover, DesktopLayoutTokens::neutralSurfaceSoftColor(currentDesktopTheme()));
            p.setPen(QPen(DesktopLayoutTokens::faintColor(currentDesktopTheme()), 2));
            // Qt counts angles in sixteenths of a degree: the arc starts at 12 o'clock and runs
            // 270 degrees clockwise to 9 o'clock, like a loading ring.
            p.drawArc(QRectF(cover.center() - QPointF(8, 8), QSizeF(16, 16)), 90 * 16, -270 * 16);
            return;
        }
    }
    void resizeEvent(QResizeEvent *) override {
        // The cover keeps no pointer to the video, so it looks among its children for widgets
        // other than the overlay. The last call, with null, places the overlay even when no video
        // was found.
        for (QObject *child : children())
            if (auto *w = qobject_cast<QWidget *>(child); w && w != _overlay)
                place(w);
        place(nullptr);
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) {
            _card->_onPlay();
            event->accept();
        }
    }

private:
    VideoMessageCard *_card;
    VideoCoverOverlay *_overlay = nullptr;
};

// The fullscreen page's bottom bar on its gradient, from clear to translucent black.
class VideoControlsBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 150));
        p.fillRect(rect(), shade);
    }
};

// A thin slider with a round thumb, active part in the primary colour.
QSlider *videoSlider(const QColor &active, const QColor &inactive) {
    // The range is thousandths of the duration. The page's refresh() and seekTo use the same 1000,
    // so the three must change together. The slider has no parent until the caller adds it to a
    // layout.
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 1000);
    // The negative margin lets the 12 px thumb stand out of the 3 px groove, which would otherwise
    // limit its height.
    slider->setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: 3px; background: %1; border-radius: 1px; }"
                                         "QSlider::sub-page:horizontal { background: %2; border-radius: 1px; }"
                                         "QSlider::handle:horizontal { background: %2; width: 12px; height: 12px; margin: -5px 0; border-radius: 6px; }")
                              .arg(CardColors::css(inactive), CardColors::css(active)));
    return slider;
}

} // namespace

// A replaceable hook: _onPlay() calls whatever is set here and does nothing when it is empty.
std::function<void(QWidget *, QString, VideoMessagePlayerHostFactory, std::chrono::milliseconds)> VideoMessageCard::openFullscreen =
    [](QWidget *context, QString path, VideoMessagePlayerHostFactory factory, std::chrono::milliseconds initialDuration) {
        // Must come before the push, since the first call is what gives the route its builder.
        VideoFullscreenPage::registerRoute();
        auto request = std::make_shared<VideoFullscreenRequest>(VideoFullscreenRequest{path, std::move(factory), initialDuration});
        Router &router = Routes::of(context);
        fireAndForget(router.push(VideoFullscreenPage::route, QVariant::fromValue(request)));
    };

VideoMessageCard::VideoMessageCard(QString localPath, QString fileName, std::int64_t fileSize,
                                   VideoMessagePlayerHostFactory factory, QWidget *parent)
    : QFrame(parent), _localPath(std::move(localPath)), _fileName(std::move(fileName)), _fileSize(fileSize),
      _factory(std::move(factory)) {
    setObjectName(QStringLiteral("VideoMessageCard"));
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    setStyleSheet(QStringLiteral("QFrame#VideoMessageCard { background: %1; border: 0.5px solid %2; border-radius: 8px; }")
                      .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme)), CardColors::css(c.outlineVariant)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _cover = new VideoCoverArea(this);
    column->addWidget(_cover);
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(new LucideIcon(QStringLiteral("file-video"), 18, c.primary));
    QLabel *name = label(_fileName, {13, 500, c.text, false, false, true});
    name->setObjectName(QStringLiteral("fileName"));
    row->addWidget(name, 1);
    const QColor muted = DesktopLayoutTokens::mutedColor(theme);
    _infoDuration = label(QString(), {12, 400, muted});
    _infoDuration->setObjectName(QStringLiteral("videoDuration"));
    row->addWidget(_infoDuration);
    row->addWidget(label(FileMessageFormat::formatFileSize(_fileSize), {12, 400, muted}));
    QPointer<VideoMessageCard> self(this);
    auto *save = new DesktopButton({.icon = QStringLiteral("save"),
                                    .tooltip = QStringLiteral("保存到本地"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (self)
                                            fireAndForget(self->_saveToLocal());
                                    },
                                    .iconSize = 18});
    save->setObjectName(QStringLiteral("videoSave"));
    row->addWidget(save);
    column->addWidget(bar);
    // Comes last because the task runs at once up to its first wait, and that part already uses
    // the cover and the duration label.
    fireAndForget(_preloadMetadata());
}

VideoMessageCard::~VideoMessageCard() { _disposePreviewPlayer(); }

// Setting the same path again keeps the current player. A new path makes a load still under way
// stale, so its late result is dropped.
void VideoMessageCard::setLocalPath(const QString &path) {
    if (path == _localPath)
        return;
    _localPath = path;
    fireAndForget(_preloadMetadata());
}

// Fits the picture to the width, then caps the height and centres what is left. A 1080x1920
// picture at width 360 would be 640 high, so it becomes 300 high and 168.75 wide, starting at x =
// 95.625. A missing or zero size counts as 16:9.
QRectF VideoMessageCard::coverRect(double width, std::optional<QSize> videoRect) {
    double aspect = 16.0 / 9.0;
    if (videoRect && videoRect->width() > 0 && videoRect->height() > 0)
        aspect = double(videoRect->width()) / double(videoRect->height());
    double height = width / aspect;
    double shown = width;
    if (height > kVideoCoverMaxHeight) {
        height = kVideoCoverMaxHeight;
        shown = aspect * kVideoCoverMaxHeight;
    }
    return QRectF((width - shown) / 2, 0, shown, height);
}

// The cast holds because the constructor makes _cover a VideoCoverArea. The result is in the
// cover's coordinates.
QRectF VideoMessageCard::coverRect() const { return static_cast<VideoCoverArea *>(_cover)->coverFor(_cover->width()); }

QString VideoMessageCard::_formatDuration(std::chrono::milliseconds duration) { return FileMessageFormat::formatDuration(duration); }

QString VideoMessageCard::durationTagText() const {
    return _durationKnown && _duration.count() > 0 ? _formatDuration(_duration) : QString();
}

// isVisible() is also false while the card or a parent is hidden, so the text is then empty even
// if the duration is known.
QString VideoMessageCard::infoDurationText() const { return _infoDuration->isVisible() ? _infoDuration->text() : QString(); }

// Lets go of the current player without waiting for it. Moving the host out makes previewHost()
// null at once, while the old host finishes disposing on its own. Calling this with no player is
// harmless.
void VideoMessageCard::_disposePreviewPlayer() {
    // Makes a load that is still waiting fail its _isActivePreviewPlayer() check when it resumes.
    ++_generation;
    if (_durationSubscription)
        disconnect(_durationSubscription);
    _durationSubscription = {};
    if (_video) {
        _video->hide();
        _video->deleteLater();
    }
    if (std::unique_ptr<VideoMessagePlayerHost> host = std::move(_previewHost)) {
        VideoMessagePlayerHost *old = host.release();
        // Gone once its last awaited step has seen it disposed.
        fireAndForget([old]() -> QCoro::Task<> {
            co_await old->dispose();
            old->deleteLater();
        });
    }
}

// The pointer alone is not enough, as a new host could be allocated at the address of a deleted
// one; the generation tells them apart. The host is compared but not dereferenced, so it may
// already be gone.
bool VideoMessageCard::_isActivePreviewPlayer(const VideoMessagePlayerHost *host, int generation) const {
    return generation == _generation && host && host == _previewHost.get();
}

namespace {

int &videoMetadataReadsRunning() {
    static int running = 0;
    return running;
}

// Counts one metadata read for as long as its frame lives.
struct VideoMetadataReadCount {
    VideoMetadataReadCount() { ++videoMetadataReadsRunning(); }
    ~VideoMetadataReadCount() { --videoMetadataReadsRunning(); }
    // A copy would count down once more than it counted up.
    VideoMetadataReadCount(const VideoMetadataReadCount &) = delete;
    VideoMetadataReadCount &operator=(const VideoMetadataReadCount &) = delete;
};

} // namespace

// Counts over all cards. A read includes the settling time after the open, and a stale read counts
// until its coroutine ends.
int VideoMessageCard::metadataReadsRunning() { return videoMetadataReadsRunning(); }

// Replaces the preview player and reads the video's length and shape. Everything before the first
// co_await happens within the caller's call, so the old duration is cleared by the time it
// returns.
QCoro::Task<> VideoMessageCard::_preloadMetadata() {
    const VideoMetadataReadCount counted;
    _disposePreviewPlayer();
    // The dispose above has raised the number too, so one load moves it by two, say from 0 to 2.
    // What matters is that the value is new.
    const int generation = ++_generation;
    _previewHost = _factory ? _factory(VideoMessagePlayerRole::preview) : nullptr;
    _duration = std::chrono::milliseconds(0);
    _durationKnown = false;
    VideoMessagePlayerHost *host = _previewHost.get();
    if (!host) {
        // Shows the placeholder and hides the duration of the previous path.
        refresh();
        co_return;
    }
    QWidget *video = host->buildVideo(_cover);
    video->lower();
    static_cast<VideoCoverArea *>(_cover)->place(video);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    video->show();
    _video = video;
    _durationSubscription = connect(host, &VideoMessagePlayerHost::durationChanged, this, [this, host, generation](qint64 ms) {
        // Zero means no length yet and must not mark the duration as known; a report for a
        // replaced player is ignored.
        if (ms > 0 && _isActivePreviewPlayer(host, generation)) {
            _duration = std::chrono::milliseconds(ms);
            _durationKnown = true;
            refresh();
        }
    });
    refresh();
    // The card can be destroyed or given another path during the waits, hence the guarded pointer
    // and the copy of the path.
    QPointer<VideoMessageCard> self(this);
    const QString path = _localPath;
    QString failure;
    try {
        co_await host->open(path, false);
        // Half a second for the player to report duration and picture size after the open, before
        // its state is read below.
        QTimer settle;
        settle.setSingleShot(true);
        settle.start(std::chrono::milliseconds(500));
        co_await settle;
    } catch (const std::exception &e) {
        // Kept for later, so that the failure of a load that has since been replaced is dropped by
        // the next check and not logged.
        failure = QString::fromUtf8(e.what());
    }
    // Neither the card nor the host may be touched after the waits until this has passed.
    if (!self || !_isActivePreviewPlayer(host, generation))
        co_return;
    if (!failure.isEmpty()) {
        AILogger::debug(QStringLiteral("[VideoMessageCard] preload metadata failed: ") + failure);
        co_return;
    }
    const std::chrono::milliseconds known = host->stateDuration();
    // A fallback for when no usable durationChanged arrived; a length from the signal is kept.
    if (known.count() > 0 && _duration.count() == 0) {
        _duration = known;
        _durationKnown = true;
    }
    refresh();
}

// Brings the widgets in line with the duration and the player. The cover is placed here as well as
// on resize, because its rectangle can change while its size does not: at width 320, pictures of
// 3:4 and 9:16 are both 300 high but 225 and 168.75 wide.
void VideoMessageCard::refresh() {
    _infoDuration->setVisible(_durationKnown);
    _infoDuration->setText(_formatDuration(_duration));
    _cover->updateGeometry();
    static_cast<VideoCoverArea *>(_cover)->place(_video);
    _cover->update();
    Q_EMIT changed();
}

void VideoMessageCard::_onPlay() {
    // The duration is 0 if it is not known yet; the page then starts at that and takes the length
    // from its own player.
    if (openFullscreen)
        openFullscreen(this, _localPath, _factory, _duration);
}

QCoro::Task<> VideoMessageCard::_saveToLocal() {
    // The name handed over is that of the file on disk, which can differ from the _fileName shown
    // in the bar.
    co_await FileCardDesktop::saveCopy(this, _localPath, QStringLiteral("保存视频"), QFileInfo(_localPath).fileName(),
                                       QStringLiteral("视频已保存到: "));
}

// ---- the fullscreen page ----

void VideoFullscreenPage::registerRoute() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        const auto request = state.extra.value<std::shared_ptr<VideoFullscreenRequest>>();
        // The route can be opened without a request, and then there is no page to build.
        if (!request)
            return nullptr;
        return new VideoFullscreenPage(request->path, request->factory, request->initialDuration);
    });
}

VideoFullscreenPage::VideoFullscreenPage(QString localPath, VideoMessagePlayerHostFactory factory,
                                         std::chrono::milliseconds initialDuration, QWidget *parent)
    : QWidget(parent), _localPath(std::move(localPath)), _knownDuration(initialDuration) {
    setObjectName(QStringLiteral("VideoFullscreenPage"));
    // Tells Qt not to clear the background first, so paintEvent() has to fill the whole page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _player = factory ? factory(VideoMessagePlayerRole::fullscreen) : nullptr;
    if (_player) {
        _video = _player->buildVideo(this);
        connect(_player.get(), &VideoMessagePlayerHost::positionChanged, this, [this](qint64 ms) {
            _position = std::chrono::milliseconds(ms);
            refresh();
        });
        connect(_player.get(), &VideoMessagePlayerHost::durationChanged, this, [this](qint64 ms) {
            // Ignoring zero keeps the length handed over by the card until the player reports a
            // real one.
            if (ms > 0) {
                _knownDuration = std::chrono::milliseconds(ms);
                refresh();
            }
        });
        connect(_player.get(), &VideoMessagePlayerHost::playingChanged, this, [this](bool playing) {
            _playing = playing;
            refresh();
        });
    }
    QPointer<VideoFullscreenPage> self(this);
    const auto translucentIcon = [](const DesktopTheme &t) {
        DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
        s.iconColor = stateColorAll(Qt::white);
        s.foregroundColor = stateColorAll(Qt::white);
        s.backgroundColor = stateColorAll(QColor(0, 0, 0, 110));
        s.radius = 20;
        return s;
    };
    _closeButton = new DesktopButton({.icon = QStringLiteral("x"),
                                      .style = translucentIcon,
                                      .onPressed = [self] {
                                          if (self)
                                              self->_close();
                                      },
                                      .iconSize = 28},
                                     this);
    _closeButton->setObjectName(QStringLiteral("videoClose"));
    _closeButton->setFixedSize(44, 44);

    _bar = new VideoControlsBar(this);
    _bar->setObjectName(QStringLiteral("videoControls"));
    auto *row = new QHBoxLayout(_bar);
    row->setContentsMargins(16, 24, 16, 12);
    row->setSpacing(10);
    const auto whiteIcon = [](const DesktopTheme &t) {
        DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
        s.iconColor = stateColorAll(Qt::white);
        s.foregroundColor = stateColorAll(Qt::white);
        s.minimumSize = QSizeF(40, 40);
        return s;
    };
    _playButton = new DesktopButton({.icon = QStringLiteral("play"),
                                     .style = whiteIcon,
                                     .onPressed = [self] {
                                         if (!self || !self->_player)
                                             return;
                                         // Decides by the state the player last reported, not by
                                         // counting clicks, so button and icon follow the player.
                                         if (self->_playing)
                                             fireAndForget(self->_player->pause());
                                         else
                                             fireAndForget(self->_player->play());
                                     },
                                     .iconSize = 24});
    _playButton->setObjectName(QStringLiteral("videoPlay"));
    _playButton->setFixedSize(40, 40);
    row->addWidget(_playButton);
    _positionLabel = label(QStringLiteral("00:00"), {12, 400, Qt::white});
    _positionLabel->setObjectName(QStringLiteral("videoPosition"));
    row->addWidget(_positionLabel);
    _slider = videoSlider(CardColors::of(currentDesktopTheme()).primary, QColor(255, 255, 255, int(255 * 0.3)));
    _slider->setObjectName(QStringLiteral("videoSlider"));
    row->addWidget(_slider, 1);
    _durationLabel = label(QStringLiteral("00:00"), {12, 400, Qt::white});
    _durationLabel->setObjectName(QStringLiteral("videoDurationText"));
    row->addWidget(_durationLabel);
    auto *exit = new DesktopButton({.icon = QStringLiteral("scan"),
                                    .style = whiteIcon,
                                    .onPressed = [self] {
                                        if (self)
                                            self->_close();
                                    },
                                    .iconSize = 22});
    exit->setObjectName(QStringLiteral("videoExit"));
    row->addWidget(exit);
    const auto seekTo = [this](int value) {
        if (!_player)
            return;
        // Turns slider steps into time: 250 of 1000 in a video of 80000 ms seeks to 20000 ms. With
        // an unknown duration the target is 0.
        const auto target = std::chrono::milliseconds(std::llround(double(_knownDuration.count()) * (value / 1000.0)));
        fireAndForget(_player->seek(target));
    };
    connect(_slider, &QSlider::sliderMoved, this, seekTo);
    // Handles page steps and arrow keys. Qt sends this signal before value() changes, so the new
    // place is read from sliderPosition(). SliderMove is left out because sliderMoved already
    // seeks during a drag.
    connect(_slider, &QSlider::actionTriggered, this, [this, seekTo](int action) {
        if (action != QAbstractSlider::SliderMove)
            seekTo(_slider->sliderPosition());
    });
    refresh();
    // Opened last, since the player's signals lead to refresh(), which needs every label and
    // button built above.
    fireAndForget(_openFullscreenPlayer());
}

VideoFullscreenPage::~VideoFullscreenPage() {
    if (_player) {
        VideoMessagePlayerHost *old = _player.release();
        // The player outlives the page while it disposes, and its signals must not reach a page
        // that is being torn down.
        disconnect(old, nullptr, this, nullptr);
        fireAndForget([old]() -> QCoro::Task<> {
            co_await old->dispose();
            old->deleteLater();
        });
    }
}

QCoro::Task<> VideoFullscreenPage::_openFullscreenPlayer() {
    if (!_player)
        co_return;
    QPointer<VideoFullscreenPage> self(this);
    QPointer<VideoMessagePlayerHost> host(_player.get());
    QString failure;
    try {
        co_await host->open(_localPath, true);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // If the page was closed during the open, the failure is dropped.
    if (self && !failure.isEmpty())
        AILogger::debug(QStringLiteral("[VideoMessageCard] open fullscreen video failed: ") + failure);
}

QString VideoFullscreenPage::_formatDuration(std::chrono::milliseconds duration) { return FileMessageFormat::formatDuration(duration); }

// Below 1 ms there is nothing to divide by, so progress is 0. The clamp covers a position beyond
// the known end: 80500 of 80000 ms gives 1.
double VideoFullscreenPage::progress() const {
    if (_knownDuration.count() < 1)
        return 0;
    return std::clamp(double(_position.count()) / double(_knownDuration.count()), 0.0, 1.0);
}

QString VideoFullscreenPage::positionText() const { return _positionLabel->text(); }
QString VideoFullscreenPage::durationText() const { return _durationLabel->text(); }

void VideoFullscreenPage::refresh() {
    _positionLabel->setText(_formatDuration(_position));
    _durationLabel->setText(_formatDuration(_knownDuration));
    // While the user holds the thumb, position reports must not pull it away. Otherwise the move
    // is made with signals blocked, so it is not announced to listeners.
    if (!_slider->isSliderDown()) {
        const QSignalBlocker block(_slider);
        _slider->setValue(int(std::lround(progress() * 1000)));
    }
    _playButton->setIcon(_playing ? QStringLiteral("pause") : QStringLiteral("play"));
    _closeButton->setVisible(_controlsVisible);
    _bar->setVisible(_controlsVisible);
    // The picture's size has no signal here, so each refresh lays out again to pick it up.
    layoutChildren();
    Q_EMIT changed();
}

// Fits the picture into the page and centres it; the rest stays black. A 1080x1920 picture on a
// 1920x1080 page gets a box 607.5 wide and 1080 high, at x = 656.25. The video goes to the bottom
// and the controls to the top, so they remain reachable.
void VideoFullscreenPage::layoutChildren() {
    if (_video) {
        const std::optional<QSize> picture = _player ? _player->videoRect() : std::nullopt;
        const double aspect = picture ? double(picture->width()) / double(picture->height()) : 16.0 / 9.0;
        QSizeF box = QSizeF(aspect, 1).scaled(size(), Qt::KeepAspectRatio);
        _video->setGeometry(QRectF(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box).toAlignedRect());
        _video->lower();
    }
    _closeButton->move(width() - 16 - _closeButton->width(), 40);
    const int barHeight = _bar->sizeHint().height();
    _bar->setGeometry(0, height() - barHeight, width(), barHeight);
    _closeButton->raise();
    _bar->raise();
}

void VideoFullscreenPage::resizeEvent(QResizeEvent *) { layoutChildren(); }

void VideoFullscreenPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void VideoFullscreenPage::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    _controlsVisible = !_controlsVisible;
    refresh();
    update();
}

// Goes back through the router if it can. If there is nothing to pop, or the pop is refused, the
// widget itself is closed.
void VideoFullscreenPage::_close() {
    Router &router = Routes::of(this);
    if (router.canPop() && router.pop())
        return;
    close();
}

} // namespace zorv

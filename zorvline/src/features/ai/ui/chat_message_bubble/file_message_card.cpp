/*
 * Shows a chat file as a card whose layout depends on the file type and download state, and
 * carries out the actions on the downloaded file. The state lives in the download registry: the
 * card starts from its snapshot, follows its signals and writes back what it finds out about a
 * local or cached file. Changes of state, error or path replace the whole content through
 * rebuild(), while progress only updates the bar and text in place. Dialogs, decoding and file
 * work run as coroutines that outlast a click, so they hold the card through QPointer and test it
 * after waiting.
 */
#include "features/ai/ui/chat_message_bubble/file_message_card.h"
#include "moc_file_message_card.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/service/ai_logger.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_utils.h"
#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "features/ai/ui/chat_message_bubble/audio_message_card.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/file_card_desktop.h"
#include "features/ai/ui/chat_message_bubble/markdown_reader_page.h"
#include "features/ai/ui/chat_message_bubble/video_message_card.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <stdexcept>

namespace zorv {

using namespace card_parts;

// A thin bar with rounded ends, filled to the progress.
class FileProgressBar : public QWidget {
public:
    // The colours are fixed at construction; a theme change reaches the bar because the card
    // rebuilds its content.
    FileProgressBar(double progress, QColor fill, QColor track, QWidget *parent = nullptr)
        : QWidget(parent), _progress(progress), _fill(fill), _track(track) {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setProgress(double progress) {
        _progress = progress;
        update();
    }
    double value() const { return _progress; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r = rect();
        p.setBrush(_track);
        p.drawRoundedRect(r, 2, 2);
        // The stored value stays as reported and is limited only for drawing, so a report outside
        // 0 to 1 cannot paint past the track.
        const double fraction = std::clamp(_progress, 0.0, 1.0);
        if (fraction > 0) {
            p.setBrush(_fill);
            // The filled part is at least as wide as the bar is high. At 1% of a 200 pixel bar the
            // fraction gives 2 pixels, too narrow for the rounded ends, so 4 are drawn.
            p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * fraction), r.height()), 2, 2);
        }
    }

private:
    double _progress;
    QColor _fill, _track;
};

namespace {

// A box of aspect ratio 4:3 that shows a picture cropped to fill it.
class FileImageArea : public QWidget {
public:
    explicit FileImageArea(QColor background, QWidget *parent = nullptr) : QWidget(parent), _background(background) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Layouts ask for heightForWidth() only when the size policy carries this flag.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 3 / 4; }
    QSize sizeHint() const override { return {320, 240}; }
    void setImage(QImage image) {
        _image = std::move(image);
        update();
    }
    const QImage &image() const { return _image; }
    std::function<void()> onTap;
    std::function<void(const QSize &)> onResize;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _background);
        if (_image.isNull())
            return;
        // Expanding keeps the ratio and covers the box: a 400x200 picture in a 320x240 box becomes
        // 480x240. The target then starts at x = -80, and the widget clips 80 pixels on either
        // side.
        const QSizeF cover = QSizeF(_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, _image);
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (onTap && event->button() == Qt::LeftButton) {
            onTap();
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void resizeEvent(QResizeEvent *) override {
        // The buttons lying over the picture are outside its layout, so they are moved through
        // this hook whenever the area changes size.
        if (onResize)
            onResize(size());
    }

private:
    QColor _background;
    QImage _image;
};

// The picture over the whole window, fitted and centred; the wheel zooms (0.5 to 4), a drag
// pans, a tap on the backdrop closes.
class FileImagePreviewDialog : public QDialog {
public:
    FileImagePreviewDialog(const QString &path, QWidget *window) : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog) {
        setObjectName(QStringLiteral("FileImagePreviewDialog"));
        setAttribute(Qt::WA_TranslucentBackground);
        // The dialog frees itself when closed, so whoever opens it keeps no pointer and must not
        // delete it.
        setAttribute(Qt::WA_DeleteOnClose);
        if (window)
            setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
        QImageReader reader(path);
        // Applies the orientation stored in the picture's metadata, so that photos taken sideways
        // appear upright, as they do in the card.
        reader.setAutoTransform(true);
        _image = reader.read();
        // A failed read leaves _image null; the dialog still opens, and paintEvent() draws an icon
        // with a message in place of the picture.
        if (_image.isNull())
            AILogger::info(QStringLiteral("[FileMessageCard] 全屏预览加载失败: ") + reader.errorString() + QStringLiteral(", path=") + path);
        auto *close = new DesktopButton({.icon = QStringLiteral("x"),
                                         .tooltip = QStringLiteral("关闭"),
                                         .style = [](const DesktopTheme &t) {
                                             DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                             s.foregroundColor = stateColorAll(Qt::white);
                                             s.iconColor = stateColorAll(Qt::white);
                                             return s;
                                         },
                                         .onPressed = [this] { reject(); },
                                         .iconSize = 28},
                                        this);
        close->setObjectName(QStringLiteral("previewClose"));
        close->setFixedSize(40, 40);
        _close = close;
    }
    bool failed() const { return _image.isNull(); }
    double scale() const { return _scale; }

protected:
    // The constructor calls setGeometry() before it creates _close. That works because Qt holds
    // back the resize event of a hidden widget until it is shown, and by then the pointer is set.
    void resizeEvent(QResizeEvent *) override { _close->move(width() - 16 - _close->width(), 40); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.87)));
        if (_image.isNull()) {
            const QColor faint(255, 255, 255, 180);
            LucideIconRenderer::paint(p, QRectF(width() / 2.0 - 24, height() / 2.0 - 40, 48, 48),
                                      {QStringLiteral("image-off"), 48, faint});
            p.setPen(faint);
            p.drawText(QRectF(0, height() / 2.0 + 16, width(), 24), Qt::AlignCenter, QStringLiteral("图片加载失败"));
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(imageRect(), _image);
    }
    void wheelEvent(QWheelEvent *event) override {
        // The zoom is exponential in the wheel angle: one usual notch of 120 units gives
        // 1.0015^120, about 1.2. Equal turns forwards and backwards therefore cancel out, as long
        // as the limits are not reached.
        const double factor = std::pow(1.0015, event->angleDelta().y());
        _scale = std::clamp(_scale * factor, 0.5, 4.0);
        update();
    }
    void mousePressEvent(QMouseEvent *event) override {
        _pressAt = event->position();
        // The pan is remembered at the press and the drag is computed from there, so the picture
        // follows the pointer and no rounding adds up over many move events.
        _panAtPress = _pan;
        _dragged = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        const QPointF delta = event->position() - _pressAt;
        // A press that wanders by up to 4 pixels still counts as a tap. Once the limit is passed
        // the flag stays set until the next press, even if the pointer returns to its start.
        if (delta.manhattanLength() > 4)
            _dragged = true;
        _pan = _panAtPress + delta;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release decides, not the press, because only then is it known whether the gesture
        // was a drag. Panning with the pointer ending outside the picture must not close the
        // dialog.
        if (!_dragged && !imageRect().contains(event->position()))
            reject();
    }

private:
    QRectF imageRect() const {
        // Fits the picture to the window, then applies the zoom. A 1600x900 picture in an 800x600
        // window fits as 800x450; at scale 2 it is 1600x900 and starts at (-400, -150) before the
        // pan is added. Painting and the tap test share this rectangle, so they agree on where the
        // picture is.
        const QSizeF fitted = QSizeF(_image.size()).scaled(size(), Qt::KeepAspectRatio) * _scale;
        return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2) + _pan, fitted);
    }
    QImage _image;
    QWidget *_close = nullptr;
    double _scale = 1;
    QPointF _pan, _panAtPress, _pressAt;
    bool _dragged = false;
};

QWidget *fileColumn(std::initializer_list<QWidget *> widgets, int gap) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    // Null entries are skipped, so a caller can pass an optional line, such as an error without
    // text, without building a separate list. The box has no parent yet; the layout it is added to
    // adopts it.
    for (QWidget *w : widgets)
        if (w)
            layout->addWidget(w);
    return box;
}

DesktopButton *fileIconButton(const QString &icon, const QString &tooltip, double size, std::function<void()> onPressed,
                              std::optional<QColor> onDark = std::nullopt) {
    auto *button = new DesktopButton({.icon = icon,
                                      .tooltip = tooltip,
                                      .style = [onDark](const DesktopTheme &t) {
                                          DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                          // With onDark given, the button lies on a picture, so it
                                          // gets white content on that fixed background in place
                                          // of the theme's colours.
                                          if (onDark) {
                                              s.iconColor = stateColorAll(Qt::white);
                                              s.foregroundColor = stateColorAll(Qt::white);
                                              s.backgroundColor = stateColorAll(*onDark);
                                              s.radius = 4;
                                          }
                                          return s;
                                      },
                                      .onPressed = std::move(onPressed),
                                      .iconSize = size});
    button->setFixedSize(28, 28);
    return button;
}

DesktopButton *fileTextButton(const QString &icon, const QString &text, bool primary, std::function<void()> onPressed) {
    auto *button = new DesktopButton({.icon = icon,
                                      .label = text,
                                      .style = [primary](const DesktopTheme &t) {
                                          return primary ? DesktopLayoutTokens::primaryButtonStyle(t)
                                                         : DesktopLayoutTokens::secondaryButtonStyle(t);
                                      },
                                      .onPressed = std::move(onPressed),
                                      .iconSize = 18});
    return button;
}

// Primary text and icon on a soft primary fill.
DesktopButton *fileTonalButton(const QString &icon, const QString &text, std::function<void()> onPressed) {
    // Starts from the secondary style and replaces only the colours and padding, so the remaining
    // properties still follow the theme.
    return new DesktopButton({.icon = icon,
                              .label = text,
                              .style = [](const DesktopTheme &t) {
                                  DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(t);
                                  const QColor primary = DesktopLayoutTokens::primaryColor(t);
                                  s.backgroundColor = stateColorAll(DesktopLayoutTokens::primarySoft(t));
                                  s.foregroundColor = stateColorAll(primary);
                                  s.iconColor = stateColorAll(primary);
                                  s.padding = QMarginsF(10, 8, 12, 8);
                                  return s;
                              },
                              .onPressed = std::move(onPressed),
                              .iconSize = 18,
                              .iconGap = 4});
}

} // namespace

FileMessageCard::FileMessageCard(ChatMessage message, bool isLocalFile, QWidget *parent)
    : QFrame(parent), _message(std::move(message)), _isLocalFile(isLocalFile) {
    setObjectName(QStringLiteral("FileMessageCard"));
    // The layout must exist before _initFileState() is started, because that call can reach
    // rebuild(), which adds the content to it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FileDownloadRegistry &registry = FileDownloadRegistry::instance();
    connect(&registry, &FileDownloadRegistry::snapshotChanged, this, &FileMessageCard::applySnapshot);
    connect(&registry, &FileDownloadRegistry::progressReported, this, &FileMessageCard::takeProgress);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &FileMessageCard::rebuild);
    // A QCoro task starts running at once and returns here at its first real wait. A snapshot or a
    // local file has therefore set the fields before the rebuild() below draws them; only the
    // cache check finishes later and redraws by itself.
    fireAndForget(_initFileState());
    rebuild();
}

FileMessageCard::~FileMessageCard() = default;

FileMessageType FileMessageCard::fileType() const {
    const FileMessageFacts f = facts();
    return FileMessageFormat::fileTypeOf(f.fileName, f.mimeType);
}

QCoro::Task<> FileMessageCard::_initFileState() {
    const FileMessageFacts f = facts();
    FileDownloadRegistry &registry = FileDownloadRegistry::instance();
    // A snapshot outranks what the message says about a local file: it may describe a running or
    // failed download. The fields are merely copied and nothing is redrawn here, since the
    // constructor rebuilds right after.
    if (const std::optional<FileCardSnapshot> snapshot = registry.snapshot(f.fileId)) {
        _state = snapshot->state;
        _progress = snapshot->progress;
        _errorMessage = snapshot->errorMessage;
        _localPath = snapshot->localPath;
        co_return;
    }
    if (_isLocalFile && f.isLocalPathValid()) {
        // A file of this device is used at its source path and is not copied into the cache.
        // Whether it still exists is tested by the actions that need it.
        _setFileState(FileDownloadState::completed, std::nullopt, std::nullopt, f.sourceFilePath);
        co_return;
    }
    const std::optional<QString> path = FileDownloadRegistry::localCachePath(f.fileId, f.fileName);
    if (!path)
        co_return;
    // Checking the cached copy may hash the whole file on a worker, and the card can be destroyed
    // during that time. The locals stay valid in the coroutine; the members do not.
    QPointer<FileMessageCard> self(this);
    const bool complete = co_await FileDownloadRegistry::isCompleteCopy(*path, f.fileSize, f.sha256);
    if (!self)
        co_return;
    if (registry.snapshot(f.fileId))
        co_return; // a download or another card got there first
    if (complete) {
        AILogger::info(QStringLiteral("[FileMessageCard] 缓存命中: ") + *path);
        _setFileState(FileDownloadState::completed, std::nullopt, std::nullopt, *path);
    } else {
        // The miss is recorded as well, so a card built later for the same file takes the snapshot
        // branch and does not repeat the size and hash test.
        FileCardSnapshot idle;
        idle.state = _state;
        idle.progress = _progress;
        registry.writeSnapshot(f.fileId, idle);
    }
}

// Empty arguments differ in meaning: an empty progress or path keeps the old value, while an empty
// error message clears the old one.
void FileMessageCard::_setFileState(FileDownloadState state, std::optional<double> progress,
                                    std::optional<QString> errorMessage, std::optional<QString> localPath) {
    _state = state;
    if (progress)
        _progress = *progress;
    _errorMessage = std::move(errorMessage);
    if (localPath)
        _localPath = std::move(localPath);
    // The members are set before the snapshot is written, so this card's own applySnapshot() finds
    // no difference and does nothing. The rebuild() below is what redraws this card; other cards
    // of the same file redraw through the signal.
    FileCardSnapshot snapshot{_state, _progress, _errorMessage, _localPath};
    FileDownloadRegistry::instance().writeSnapshot(facts().fileId, snapshot); // repaints through applySnapshot
    rebuild();
}

void FileMessageCard::applySnapshot(const QString &fileId) {
    // The registry reports on behalf of many files, so a card first filters by its own file id.
    if (fileId != facts().fileId)
        return;
    const std::optional<FileCardSnapshot> snapshot = FileDownloadRegistry::instance().snapshot(fileId);
    if (!snapshot)
        return;
    // The comparison has to happen before the members are overwritten. A change of state, error or
    // path alters which widgets are needed, whereas a change of progress alone just moves the bar
    // and avoids rebuilding the content.
    const bool relayout = snapshot->state != _state || snapshot->errorMessage != _errorMessage || snapshot->localPath != _localPath;
    const bool moved = snapshot->progress != _progress;
    _state = snapshot->state;
    _errorMessage = snapshot->errorMessage;
    _localPath = snapshot->localPath;
    _progress = snapshot->progress;
    // All four members are already up to date at this point, which matters because rebuild() and
    // refreshProgress() read them and not the snapshot.
    if (relayout)
        rebuild();
    else if (moved)
        refreshProgress();
}

void FileMessageCard::takeProgress(const QString &fileId, double progress) {
    // Progress that arrives after the end of the download, or before this card knows of its start,
    // would touch widgets that do not show it, so it is dropped.
    if (_state != FileDownloadState::downloading || fileId != facts().fileId)
        return;
    if (!_shouldUpdateProgress(progress))
        return;
    _progress = progress;
    refreshProgress();
}

// Limits how often progress is drawn. A step of at least 0.02 or reaching 1.0 passes at once;
// smaller steps pass when none was drawn yet or 120 ms (120000 microseconds) have gone by since
// the last one. From 0.50, a report of 0.51 after 50 ms is dropped, while 0.53 is drawn. Dropped
// values do not change _progress, so small steps add up against the last value shown.
bool FileMessageCard::_shouldUpdateProgress(double progress) {
    const double c = std::clamp(progress, 0.0, 1.0);
    const std::int64_t now = FileDownloadRegistry::instance().clock().elapsedMicroseconds();
    if (std::abs(c - _progress) >= 0.02 || c >= 1.0) {
        _lastProgressRepaint = now;
        return true;
    }
    if (_lastProgressRepaint && now - *_lastProgressRepaint < 120000)
        return false;
    _lastProgressRepaint = now;
    return true;
}

QCoro::Task<> FileMessageCard::_startDownload() {
    FileDownloadRegistry &registry = FileDownloadRegistry::instance();
    const FileMessageFacts f = facts();
    // Both conditions are needed: a state of "downloading" without a running transfer must not
    // block a new start. While one does run, further taps have no effect.
    if (_state == FileDownloadState::downloading && registry.isRunning(f.fileId))
        co_return;
    // Progress and outcome arrive through the registry's signals, so nothing of the card is
    // touched after this wait. The download goes on even if the card is destroyed.
    co_await registry.download(f);
}

QString FileMessageCard::statusText() const {
    if (_status)
        return _status->text();
    return {};
}

void FileMessageCard::refreshProgress() {
    ++_progressRepaints;
    // The pointers are null in layouts without a bar or percentage, so the call is harmless in any
    // state.
    if (_bar)
        _bar->setProgress(_progress);
    if (_percent) {
        const FileMessageType kind = fileType();
        QString text = FileMessageFormat::percentText(_progress);
        // These prefixes repeat the ones used when the widgets are built; a change to one side
        // must be made on the other, or the text changes at the first progress report. Documents
        // show the bare percentage.
        if (kind == FileMessageType::image)
            text = QStringLiteral("加载图片中... ") + text;
        else if (kind == FileMessageType::audio)
            text = QStringLiteral("加载音频中... ") + text;
        else if (kind == FileMessageType::video)
            text = QStringLiteral("加载视频中... ") + text;
        _percent->setText(text);
    }
    Q_EMIT changed();
}

void FileMessageCard::rebuild() {
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    setStyleSheet(QStringLiteral("QFrame#FileMessageCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                      .arg(CardColors::css(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme)), CardColors::css(c.outlineVariant)));
    // Flags and widget pointers are cleared before building, because they refer to content that is
    // about to be deleted. The build functions then set those that apply to the new layout.
    _tapDownloads = false;
    _tapOpensMenu = false;
    _bar = nullptr;
    _percent = nullptr;
    _status = nullptr;
    _imageArea = nullptr;
    _imageBar = nullptr;
    QWidget *next = nullptr;
    // Removes the limits left by the previous layout, either the fixed height of a picture card or
    // the 72 to 88 pixels of a document card.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    switch (fileType()) {
    case FileMessageType::image:
        next = buildImageCard();
        break;
    case FileMessageType::audio:
        // The player needs a file to open, so a completed state without a path still falls back to
        // the placeholder.
        if (_state == FileDownloadState::completed && _localPath) {
            const FileMessageFacts f = facts();
            next = new AudioMessageCard(*_localPath, f.fileName, f.fileSize);
        } else {
            next = buildMediaPlaceholder(QStringLiteral("file-audio"), QStringLiteral("加载音频中... "));
        }
        break;
    case FileMessageType::video:
        if (_state == FileDownloadState::completed && _localPath) {
            const FileMessageFacts f = facts();
            next = new VideoMessageCard(*_localPath, f.fileName, f.fileSize, defaultVideoMessagePlayerHostFactory());
        } else {
            next = buildMediaPlaceholder(QStringLiteral("file-video"), QStringLiteral("加载视频中... "));
        }
        break;
    case FileMessageType::markdown:
    case FileMessageType::other:
        next = buildDocumentCard();
        setMinimumHeight(72);
        setMaximumHeight(88);
        break;
    }
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        // Deletion is deferred because rebuild() can run inside a click on this very content: the
        // retry button starts a download, its snapshot is announced at once, and that leads back
        // here while the button's handler is still on the stack. Hiding keeps the old content from
        // showing until it is gone.
        _content->deleteLater();
    }
    _content = next;
    layout()->addWidget(next);
    // Does nothing unless buildImageCard() has just set the picture area and its bar.
    fitImageCard();
    Q_EMIT changed();
}

QWidget *FileMessageCard::buildDocumentCard() {
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    const FileMessageFacts f = facts();
    auto *card = new QWidget;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    row->addWidget(new LucideIcon(FileMessageFormat::fileIconOf(f.fileName), 28, c.primary), 0, Qt::AlignVCenter);
    QLabel *name = label(f.fileName, {14, 500, c.text, false, false, true});
    name->setObjectName(QStringLiteral("fileName"));
    const QString size = FileMessageFormat::formatFileSize(f.fileSize);
    const QColor muted = DesktopLayoutTokens::mutedColor(theme);
    if (_state == FileDownloadState::completed) {
        QLabel *line = label(size + QStringLiteral(" · ") + (_isLocalFile ? QStringLiteral("本地文件") : QStringLiteral("下载完成")),
                             {12, 400, muted, false, false, true});
        // Kept so that statusText() can report the line that is on display.
        _status = line;
        row->addWidget(fileColumn({name, line}, 4), 1, Qt::AlignVCenter);
        // The click handlers capture a QPointer rather than the bare card pointer, so a handler
        // that runs after the card's end does nothing.
        QPointer<FileMessageCard> self(this);
        DesktopButton *menu = fileIconButton(QStringLiteral("ellipsis-vertical"), QString(), 20, [self] {
            if (self)
                fireAndForget(self->_showFileActionMenu());
        });
        menu->setObjectName(QStringLiteral("fileMenu"));
        row->addWidget(menu, 0, Qt::AlignVCenter);
        // A completed document opens the menu on a click anywhere on the card, not only on the
        // small button.
        _tapOpensMenu = true;
        return card;
    }
    QLabel *sizeLine = label(size, {12, 400, muted, false, false, true});
    QWidget *stateLine = nullptr;
    if (_state == FileDownloadState::downloading) {
        auto *bar = new FileProgressBar(_progress, c.primary, CardColors::at(c.primary, 0.15));
        QLabel *percent = label(FileMessageFormat::percentText(_progress), {12, 400, muted});
        // Reserves room for the widest text, so the bar beside it keeps its length while the
        // number grows from "9%" to "100%".
        percent->setMinimumWidth(QFontMetrics(percent->font()).horizontalAdvance(QStringLiteral("100%")) + 2);
        auto *line = new QWidget;
        auto *lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->setSpacing(8);
        lineRow->addWidget(bar, 1, Qt::AlignVCenter);
        lineRow->addWidget(percent);
        _bar = bar;
        _percent = percent;
        stateLine = line;
    } else if (_state == FileDownloadState::failed) {
        // An error without text still gets a line that tells the user that a tap tries again.
        const QString text = _errorMessage && !_errorMessage->isEmpty() ? *_errorMessage : QStringLiteral("下载失败，点按重试");
        _status = label(text, {12, 400, c.error, false, false, true});
        stateLine = _status;
    } else {
        _status = label(QStringLiteral("点按从远程下载"), {12, 400, muted, false, false, true});
        stateLine = _status;
    }
    row->addWidget(fileColumn({name, sizeLine, stateLine}, 3), 1, Qt::AlignVCenter);
    // Set for the idle, downloading and failed layouts alike; _startDownload() ignores the tap
    // while the transfer is running.
    _tapDownloads = true;
    return card;
}

QWidget *FileMessageCard::buildMediaPlaceholder(const QString &icon, const QString &statusPrefix) {
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    const FileMessageFacts f = facts();
    const QColor faint = DesktopLayoutTokens::faintColor(theme);
    const QColor muted = DesktopLayoutTokens::mutedColor(theme);
    auto *card = new QWidget;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // One line while it downloads; beside the button (or over the retry button) the name
    // takes a second line where it needs the room.
    QWidget *name = nullptr;
    if (_state == FileDownloadState::downloading) {
        name = label(f.fileName, {14, 500, c.text, false, false, true});
    } else {
        QFont font = this->font();
        font.setPixelSize(scaledTextPixels(14));
        font.setWeight(QFont::Medium);
        // ClampedText may cut a long name at two lines, so the tooltip carries the full one.
        name = new ClampedText(f.fileName, font, c.text, 2);
        name->setToolTip(f.fileName);
    }
    name->setObjectName(QStringLiteral("fileName"));
    QPointer<FileMessageCard> self(this);
    // Shared by the retry and the download button; the registry decides whether a transfer really
    // starts.
    const auto download = [self] {
        if (self)
            fireAndForget(self->_startDownload());
    };
    if (_state == FileDownloadState::downloading) {
        row->addWidget(new LucideIcon(icon, 28, c.primary), 0, Qt::AlignVCenter);
        auto *bar = new FileProgressBar(_progress, c.primary, CardColors::at(c.primary, 0.15));
        QLabel *status = label(statusPrefix + FileMessageFormat::percentText(_progress), {12, 400, muted});
        _bar = bar;
        _percent = status;
        row->addWidget(fileColumn({name, bar, status}, 6), 1, Qt::AlignVCenter);
    } else if (_state == FileDownloadState::failed) {
        row->addWidget(new LucideIcon(icon, 28, c.error), 0, Qt::AlignTop);
        QLabel *error = nullptr;
        // Without a message, error stays null, fileColumn() leaves it out and the retry button
        // follows the name directly.
        if (_errorMessage && !_errorMessage->isEmpty()) {
            error = label(*_errorMessage, {12, 400, c.error, false, true});
            // Limits a wrapped message to two lines plus 2 spare pixels; with a line spacing of 15
            // that is 32 pixels.
            error->setMaximumHeight(QFontMetrics(error->font()).lineSpacing() * 2 + 2);
            _status = error;
        }
        DesktopButton *retry = fileTextButton(QStringLiteral("refresh-cw"), QStringLiteral("重试"), false, download);
        retry->setObjectName(QStringLiteral("fileRetry"));
        auto *retryRow = new QWidget;
        auto *retryLayout = new QHBoxLayout(retryRow);
        retryLayout->setContentsMargins(0, 0, 0, 0);
        retryLayout->addStretch();
        retryLayout->addWidget(retry);
        row->addWidget(fileColumn({name, error, retryRow}, 6), 1);
    } else {
        row->addWidget(new LucideIcon(icon, 28, faint), 0, Qt::AlignVCenter);
        QLabel *size = label(FileMessageFormat::formatFileSize(f.fileSize), {12, 400, muted});
        row->addWidget(fileColumn({name, size}, 4), 1, Qt::AlignVCenter);
        DesktopButton *button = fileTonalButton(QStringLiteral("download"), QStringLiteral("从远程下载"), download);
        button->setObjectName(QStringLiteral("fileDownload"));
        row->addWidget(button, 0, Qt::AlignVCenter);
        // Only this layout reacts to a click on the whole card. After a failure the user has to
        // press the retry button.
        _tapDownloads = true;
    }
    return card;
}

QWidget *FileMessageCard::buildImagePreviewArea() {
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    const FileMessageFacts f = facts();
    const QColor faint = DesktopLayoutTokens::faintColor(theme);
    const QColor muted = DesktopLayoutTokens::mutedColor(theme);
    QPointer<FileMessageCard> self(this);
    const auto download = [self] {
        if (self)
            fireAndForget(self->_startDownload());
    };
    auto *area = new FileImageArea(DesktopLayoutTokens::neutralSurfaceSoftColor(theme));
    _imageArea = area;
    area->setObjectName(QStringLiteral("filePreview"));
    auto *inner = new QVBoxLayout(area);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(8);
    inner->addStretch();
    const auto centred = [inner](QWidget *w) { inner->addWidget(w, 0, Qt::AlignHCenter); };
    // The failure is kept as a property of the card and not of the area, because the area is
    // thrown away at every rebuild while the card stays.
    const bool imageFailed = property("imageFailed").toBool();
    // The picture is shown only when the file is there and has not already failed to decode;
    // otherwise one of the status layouts further down is built.
    if (_state == FileDownloadState::completed && _localPath && !imageFailed) {
        const QString path = *_localPath;
        area->onTap = [self, path] {
            if (self)
                self->_showImagePreview(path);
        };
        auto *badge = new LucideIcon(QStringLiteral("zoom-in"), 20, Qt::white, std::nullopt, area);
        badge->setObjectName(QStringLiteral("previewZoom"));
        badge->setFixedSize(28, 28);
        badge->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.45); border-radius: 4px;"));
        DesktopButton *menu = fileIconButton(QStringLiteral("ellipsis-vertical"), QString(), 20, [self] {
            if (self)
                fireAndForget(self->_showFileActionMenu());
        }, QColor(0, 0, 0, 115));
        // The button is not part of the area's layout, so it gets its parent here, which both
        // shows it over the picture and ties its lifetime to the area.
        menu->setParent(area);
        menu->setObjectName(QStringLiteral("previewMenu"));
        // Places the badge in the lower right corner and the menu in the upper right, 8 pixels
        // from the edges. In a 320x240 area with 28 pixel buttons that is (284, 204) and (284, 8).
        area->onResize = [badge, menu](const QSize &size) {
            badge->move(size.width() - 8 - badge->width(), size.height() - 8 - badge->height());
            menu->move(size.width() - 8 - menu->width(), 8);
        };
        inner->addStretch();
        // Decoding runs on a worker, so the card appears at once with an empty background and the
        // picture is filled in later.
        fireAndForget([self, area = QPointer<FileImageArea>(area), path]() -> QCoro::Task<> {
            std::function<QImage()> decode = [path]() {
                QImageReader reader(path);
                reader.setAutoTransform(true);
                const QSize size = reader.size();
                // Wide pictures are reduced while decoding to save memory: 4000x3000 becomes
                // 800x600. The box is 16 times as high as it is wide, so the width is the limit
                // except for extremely tall pictures. A format that cannot tell its size in
                // advance reports a negative width and is read unscaled.
                if (size.width() > 800)
                    reader.setScaledSize(size.scaled(800, 800 * 16, Qt::KeepAspectRatio));
                QImage image = reader.read();
                if (image.isNull())
                    throw std::runtime_error(reader.errorString().toStdString());
                return image;
            };
            QString failure;
            QImage image;
            try {
                image = co_await onWorker(std::move(decode));
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            // The card and the area are tested separately: a rebuild during decoding replaces the
            // area while the card lives on, and this result then belongs to nobody, since the new
            // area decodes for itself.
            if (!self || !area)
                co_return;
            if (!failure.isEmpty()) {
                AILogger::info(QStringLiteral("[FileMessageCard] Image.file 加载失败: ") + failure + QStringLiteral(", path=") + path);
                // The property must be set before the rebuild; otherwise the same branch would be
                // taken again and decoding would start over.
                self->setProperty("imageFailed", true);
                self->rebuild();
                co_return;
            }
            area->setImage(image);
            Q_EMIT self->changed();
        });
        return area;
    }
    // A decoding failure matters only for a completed file. Once a new download is under way, its
    // progress or error is shown instead.
    if (imageFailed && _state == FileDownloadState::completed) {
        centred(new LucideIcon(QStringLiteral("image-off"), 40, faint));
        centred(label(QStringLiteral("图片加载失败"), {13, 400, muted}));
        DesktopButton *again = fileTextButton(QStringLiteral("refresh-cw"), QStringLiteral("重新下载"), false, [self] {
            if (self) {
                // Clearing the mark first lets the rebuild after the new download try to decode
                // the file again.
                self->setProperty("imageFailed", false);
                fireAndForget(self->_startDownload());
            }
        });
        again->setObjectName(QStringLiteral("fileRedownload"));
        centred(again);
    } else if (_state == FileDownloadState::downloading) {
        auto *bar = new FileProgressBar(_progress, c.primary, CardColors::at(c.primary, 0.15));
        bar->setFixedWidth(120);
        centred(bar);
        QLabel *status = label(QStringLiteral("加载图片中... ") + FileMessageFormat::percentText(_progress), {12, 400, muted});
        centred(status);
        _bar = bar;
        _percent = status;
    } else if (_state == FileDownloadState::failed) {
        centred(new LucideIcon(QStringLiteral("image-off"), 40, c.error));
        if (_errorMessage && !_errorMessage->isEmpty()) {
            QLabel *error = label(*_errorMessage, {12, 400, c.error, false, true});
            error->setAlignment(Qt::AlignCenter);
            error->setMaximumHeight(QFontMetrics(error->font()).lineSpacing() * 2 + 2);
            _status = error;
            // Added without an alignment, unlike the other widgets, so that the label gets the
            // full width to wrap its text in; the text itself is centred.
            inner->addWidget(error);
        }
        DesktopButton *retry = fileTextButton(QStringLiteral("refresh-cw"), QStringLiteral("重试"), false, download);
        retry->setObjectName(QStringLiteral("fileRetry"));
        centred(retry);
    } else {
        centred(new LucideIcon(QStringLiteral("image"), 40, faint));
        QLabel *name = label(f.fileName, {13, 400, muted, false, false, true});
        name->setAlignment(Qt::AlignCenter);
        inner->addWidget(name);
        DesktopButton *button = fileTextButton(QStringLiteral("download"), QStringLiteral("从远程下载"), false, download);
        button->setObjectName(QStringLiteral("fileDownload"));
        centred(button);
    }
    // Together with the stretch added at the top, this one centres the status content vertically.
    inner->addStretch();
    return area;
}

QWidget *FileMessageCard::buildImageCard() {
    const DesktopTheme &theme = currentDesktopTheme();
    const CardColors c = CardColors::of(theme);
    const FileMessageFacts f = facts();
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    // The margin of 1 pixel leaves the card's border visible; fitImageCard() counts it as 2 pixels
    // in width and height.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(buildImagePreviewArea());
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 6, 8);
    row->setSpacing(8);
    row->addWidget(new LucideIcon(QStringLiteral("image"), 18, c.primary));
    QLabel *name = label(f.fileName, {13, 500, c.text, false, false, true});
    name->setObjectName(QStringLiteral("fileName"));
    row->addWidget(name, 1);
    row->addWidget(label(FileMessageFormat::formatFileSize(f.fileSize), {11, 400, DesktopLayoutTokens::faintColor(theme)}));
    if (_state == FileDownloadState::completed) {
        QPointer<FileMessageCard> self(this);
        DesktopButton *large = fileIconButton(QStringLiteral("scan"), QStringLiteral("查看大图"), 18, [self] {
            // The path is read at the moment of the click and not captured when the button is
            // built, so it is the one the card holds then.
            if (self && self->_localPath)
                self->_showImagePreview(*self->_localPath);
        });
        large->setObjectName(QStringLiteral("fileViewLarge"));
        DesktopButton *more = fileIconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多操作"), 18, [self] {
            if (self)
                fireAndForget(self->_showFileActionMenu());
        });
        more->setObjectName(QStringLiteral("fileMore"));
        row->addWidget(large);
        row->addWidget(more);
    }
    column->addWidget(bar);
    // Remembered because fitImageCard() adds this bar's height to that of the picture.
    _imageBar = bar;
    return card;
}

void FileMessageCard::resizeEvent(QResizeEvent *event) {
    // Both ways into fitImageCard() are needed: a new width changes the picture's height, and a
    // rebuild changes the content without a resize.
    QFrame::resizeEvent(event);
    fitImageCard();
}

void FileMessageCard::fitImageCard() {
    // The picture card's height follows its width (4:3 over the info bar); a fixed height
    // makes every enclosing layout keep it.
    if (!_imageArea || !_imageBar || width() <= 0)
        return;
    // For a card 322 pixels wide, the inner width is 320 and the picture 240 high; with an info
    // bar of 44 the card becomes 240 + 44 + 2 = 286.
    const int inner = width() - 2;
    const int want = inner * 3 / 4 + _imageBar->sizeHint().height() + 2;
    // setFixedHeight() causes another resize event, which comes back here. The comparison ends
    // that loop, because the second pass finds the height it wants.
    if (height() != want || minimumHeight() != want)
        setFixedHeight(want);
}

void FileMessageCard::mousePressEvent(QMouseEvent *event) {
    // The flags are set by the layout on display. Picture cards and finished audio or video set
    // neither, so a press there is passed on to the base class.
    if (event->button() == Qt::LeftButton && (_tapDownloads || _tapOpensMenu)) {
        if (_tapDownloads)
            fireAndForget(_startDownload());
        else
            fireAndForget(_showFileActionMenu());
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void FileMessageCard::_showImagePreview(const QString &path) {
    // The parent is the window, not the card, so the preview stays open when the card is rebuilt
    // or removed. The dialog deletes itself on closing.
    auto *dialog = new FileImagePreviewDialog(path, window());
    dialog->show();
}

QCoro::Task<> FileMessageCard::_showFileActionMenu() {
    if (!_localPath)
        co_return;
    QPointer<FileMessageCard> self(this);
    // The name of the file type is the kind that the menu's list of actions is chosen by, so the
    // two sets of names have to match.
    const std::optional<FileAction> action = co_await FileActionMenu::show(this, fileMessageTypeName(fileType()));
    // The menu can stay open while the chat changes, so the card is tested again before a member
    // is used.
    if (!self || !action)
        co_return;
    co_await carryOut(*action);
}

QCoro::Task<> FileMessageCard::carryOut(FileAction action) {
    if (!_localPath)
        co_return;
    // A copy is taken because the member can change while one of the actions below is waiting.
    const QString path = *_localPath;
    switch (action) {
    case FileAction::read:
        // Pictures open in the window-wide preview; other kinds go to the reader, titled with the
        // name from the message and not the cached one.
        if (fileType() == FileMessageType::image)
            _showImagePreview(path);
        else
            co_await MarkdownReaderPage::showAsDialog(this, facts().fileName, path);
        break;
    case FileAction::saveToNote:
        co_await _saveToNote();
        break;
    case FileAction::saveToLocal:
        co_await _saveToLocalDesktop();
        break;
    case FileAction::openWithSystem:
        _openFile();
        break;
    case FileAction::openDirectory:
        _openDirectory();
        break;
    case FileAction::copyPath:
        QApplication::clipboard()->setText(path);
        FileCardDesktop::showToast(this, QStringLiteral("已复制文件路径"));
        break;
    // share is not offered by the menu's list and has no effect here; the case keeps the switch
    // complete.
    case FileAction::share:
        break;
    }
}

QCoro::Task<> FileMessageCard::_saveToNote() {
    QPointer<FileMessageCard> self(this);
    const QString path = _localPath.value_or(QString());
    // Tested before anything is read or converted, so a file that has been removed gives its own
    // message and not a general failure.
    if (!QFileInfo(path).isFile()) {
        FileCardDesktop::showToast(this, QStringLiteral("文件不存在"));
        co_return;
    }
    const QString title = FileMessageFormat::titleOf(facts().fileName);
    QString failure;
    std::optional<ZorvNote> created;
    // Reading, converting and creating share one handler: whichever step throws, the later ones
    // are skipped and its text becomes the reason shown.
    try {
        const QString text = co_await MarkdownReaderPage::readText(path);
        const QString spaceId = SpaceUtil::getCurrentSpaceId();
        const std::optional<QString> content = co_await NoteUtils::convertMarkdownToNote(text, spaceId);
        ZorvNote note;
        note.title = title;
        note.noteContent = content.value_or(QString());
        note.tags = QString();
        // One reading of the clock serves both fields, so a new note does not look edited.
        note.createTime = note.updateTime = Moment::now();
        created = co_await NoteServiceImpl::getInstance(spaceId).createNote(note);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        // The failure is logged even if the card is gone by now; the toast needs a living card.
        AILogger::info(QStringLiteral("[FileMessageCard] 存到笔记失败: ") + failure);
        if (self)
            FileCardDesktop::showToast(self, QStringLiteral("保存到笔记失败: ") + failure);
        co_return;
    }
    if (!self)
        co_return;
    // A note can also be refused without an exception. created is then empty and the user gets a
    // failure message without a reason.
    FileCardDesktop::showToast(this, created ? QStringLiteral("已保存到笔记：") + title : QStringLiteral("保存笔记失败"));
}

QCoro::Task<> FileMessageCard::_saveToLocalDesktop() {
    // The name offered in the dialog is the one from the message, while the cached file itself
    // carries the file id in front.
    co_await FileCardDesktop::saveCopy(this, _localPath.value_or(QString()), QStringLiteral("保存文件"), facts().fileName,
                                       QStringLiteral("文件已保存到: "));
}

void FileMessageCard::_openFile() {
    const QString path = _localPath.value_or(QString());
    if (!QFileInfo(path).isFile()) {
        FileCardDesktop::showToast(this, QStringLiteral("文件不存在，请重新下载"));
        return;
    }
    // The desktop's handler runs launchers, programs and scripts: those are shown in their folder.
    const QUrl url = QUrl::fromLocalFile(FileCardDesktop::runsWhenOpened(path) ? QFileInfo(path).absolutePath() : path);
    if (!FileCardDesktop::openUrl(url))
        FileCardDesktop::showToast(this, QStringLiteral("打开文件失败: 没有可以打开此文件的应用"));
}

void FileMessageCard::_openDirectory() {
    const QString path = _localPath.value_or(QString());
    // Opens the folder that holds the file. The file itself is not tested, so this can still work
    // after it has been deleted.
    if (!FileCardDesktop::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        FileCardDesktop::showToast(this, QStringLiteral("打开目录失败: 无法打开文件管理器"));
}

} // namespace zorv

/*
 * Loads a note's picture, paints it as a fixed-size thumbnail and opens a zoomable preview on a
 * click. The controller turns its source text into a file confined to the space's asset folders,
 * trying the text as a path first and then the UUIDs found in it, and keeps the decoded image. The
 * widget's build() condenses the controller's state into one flag, which painting, clicking and
 * the preview all test before they touch the image. Loading is a coroutine, so the controller may
 * be destroyed while it is suspended and is checked again before results are stored.
 */
#include "features/note/desktop/card/note_image_widget.h"
#include "moc_note_image_widget.cpp"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/files/service/file/zorvline_path_utils.h"
#include "core/space/space_util.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QWheelEvent>

namespace zorv {

namespace {

// One process-wide function, empty by default; while it is set, it answers each UUID lookup
// instead of the asset manager.
NoteImageController::AssetPath &noteImageAssetPathOverride() {
    static NoteImageController::AssetPath assetPath;
    return assetPath;
}

// The strings are taken by value because the coroutine can be suspended after the caller's own
// strings are gone. No file record and a record without a path both give nullopt.
QCoro::Task<std::optional<QString>> noteImageAssetPath(QString spaceId, QString uuid) {
    if (const auto &over = noteImageAssetPathOverride())
        co_return co_await over(uuid);
    ZorvWebAssetsFileManager manager(spaceId);
    const std::optional<editor::ZorvAssetsFile> file = co_await manager.getFileInfo(uuid);
    if (!file || !file->path)
        co_return std::nullopt;
    co_return *file->path;
}

// Decoded within the reader's allocation limit, and no larger than a preview needs.
QImage noteImageDecode(const QString &path) {
    QImageReader reader(path);
    // Applies the orientation stored in the picture's metadata, so a photo taken sideways is shown
    // upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Larger pictures are scaled down while being read, keeping their proportions: 8192 x 2048
    // becomes 4096 x 1024. If the format can't tell its size beforehand, the picture is read at
    // full size.
    constexpr int kLongestSide = 4096;
    if (size.isValid() && std::max(size.width(), size.height()) > kLongestSide)
        reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
    // A file that can't be read or decoded gives a null image, which the caller takes as not
    // ready.
    return reader.read();
}

// The full-window preview: the picture on a dark backdrop, wheel to zoom (0.5 to 4),
// drag to pan; a click on the backdrop or the × closes it.
class NoteImagePreview : public QWidget {
public:
    NoteImagePreview(QImage image, QSize size) : _image(std::move(image)) {
        setObjectName(QStringLiteral("NoteImagePreview"));
        setFixedSize(size);
        DesktopButton::Settings close;
        close.icon = QStringLiteral("x");
        close.iconSize = 28;
        close.style = [](const DesktopTheme &) {
            DesktopButtonStyle s;
            s.kind = DesktopButtonStyle::Kind::icon;
            s.fixedSize = QSizeF(44, 44);
            s.foregroundColor = stateColorAll(Qt::white);
            s.overlayColor = stateColorAll(Qt::transparent);
            return s;
        };
        close.onPressed = [this] { closeDesktopDialog(this); };
        _close = new DesktopButton(close, this);
        _close->setObjectName(QStringLiteral("NoteImagePreviewClose"));
        _close->move(width() - 16 - 44, 40);
    }
    double scale() const { return _scale; }

protected:
    // Where the picture lies now: fitted into the window, zoomed about its own centre, then
    // shifted by the pan. An 800 x 400 picture in a 1000 x 800 window is fitted to 1000 x 500, and
    // at scale 2 covers 2000 x 1000. Painting and the click test share this, so they agree on
    // where the backdrop begins.
    QRectF imageRect() const {
        if (_image.isNull())
            return {};
        const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _scale;
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + _pan;
        return QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 222));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(imageRect(), _image);
    }
    void wheelEvent(QWheelEvent *e) override {
        const double factor = e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1;
        // From scale 1, the fifteenth step up would give about 4.18 and stops at 4; the eighth
        // step down would give about 0.47 and stops at 0.5.
        _scale = std::clamp(_scale * factor, 0.5, 4.0);
        update();
    }
    void mousePressEvent(QMouseEvent *e) override {
        _pressAt = e->position();
        _dragged = false;
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const QPointF d = e->position() - _pressAt;
        // Movement of up to 3 pixels still counts as a click, so a slightly shaky press on the
        // backdrop closes the preview.
        if (d.manhattanLength() > 3)
            _dragged = true;
        if (_dragged) {
            _pan += d;
            // Moving the reference point makes the next difference an increment; otherwise the
            // whole distance would be added again on each move.
            _pressAt = e->position();
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (!_dragged && !imageRect().contains(e->position()))
            closeDesktopDialog(this);
    }

private:
    QImage _image;
    DesktopButton *_close;
    double _scale = 1;
    QPointF _pan;
    QPointF _pressAt;
    bool _dragged = false;
};

} // namespace

NoteImageController::NoteImageController(QString p, QObject *parent) : ui::MvcController(parent), path(std::move(p)) {}

void NoteImageController::setAssetPathForTests(AssetPath assetPath) {
    noteImageAssetPathOverride() = std::move(assetPath);
}

void NoteImageController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(loadImage());
}

// Path, result and picture are taken over together, so they still belong to each other and no new
// load is started here.
void NoteImageController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<NoteImageController *>(oldController)) {
        path = old->path;
        isReady = old->isReady;
        resolvedPath = old->resolvedPath;
        image = old->image;
    }
}

QString NoteImageController::normalizePath(const QString &text) {
    if (text.startsWith(QStringLiteral("Directory: '")) && text.endsWith(u'\'')) {
        // The match is greedy and needs at least one character: "Directory: '/a/b'" gives /a/b,
        // while "Directory: ''" doesn't match and comes back unchanged.
        static const QRegularExpression directory(QStringLiteral("Directory: '(.+)'"));
        const QRegularExpressionMatch m = directory.match(text);
        if (m.hasMatch())
            return m.captured(1);
    }
    return text;
}

QStringList NoteImageController::getImageUuid(const QString &text) {
    static const QRegularExpression uuid(
        QStringLiteral("([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})"));
    // UUIDs come out in the order of the text, and one named twice is listed twice.
    QStringList out;
    for (auto it = uuid.globalMatch(text); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

QCoro::Task<> NoteImageController::loadImage() {
    QPointer<NoteImageController> self(this);
    // The job is a local of this coroutine, so the function and the guard it captured stay alive
    // until loading has finished.
    std::function<QCoro::Task<>()> job = [self]() { return loadImageImpl(self); };
    co_await loading(job);
    // Counts loads that found no picture as well, so it tells that a load ended, not that it
    // succeeded.
    if (self)
        ++self->finishedLoads;
}

// Static with a guarded pointer, so that nothing after a co_await goes through a controller that
// may be gone.
QCoro::Task<> NoteImageController::loadImageImpl(QPointer<NoteImageController> self) {
    if (!self || self->path.isEmpty())
        co_return;
    // Copied before the first co_await, since the lookups below go on without the controller.
    const QString source = self->path;
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    const SpaceAssetFolders folders = co_await SpaceAssetFolders::of(spaceId);
    // Synced content may name any path: only files inside the space's asset folders are read.
    std::optional<QString> file = folders.confine(normalizePath(source));
    if (!file) {
        // The first UUID whose file lies inside the asset folders wins; one that is unknown or
        // resolves elsewhere is passed over.
        for (const QString &uuid : getImageUuid(source)) {
            const std::optional<QString> assetPath = co_await noteImageAssetPath(spaceId, uuid);
            if (assetPath)
                file = folders.confine(*assetPath);
            if (file)
                break;
        }
    }
    if (!self)
        co_return;
    if (!file) {
        self->isReady = false;
        co_return;
    }
    QImage decoded = noteImageDecode(*file);
    // The path is stored even when decoding failed, so isReady is what tells whether there is a
    // picture.
    self->resolvedPath = *file;
    self->image = decoded;
    self->isReady = !decoded.isNull();
}

NoteImageWidget::NoteImageWidget(NoteImageController *controller, double width, double height,
                                 Qt::AspectRatioMode fit, QWidget *parent)
    : ui::MvcView(controller, parent), _fit(fit) {
    setObjectName(QStringLiteral("NoteImageWidget"));
    setFixedSize(int(width), int(height));
}

NoteImageController *NoteImageWidget::imageController() const {
    return static_cast<NoteImageController *>(controller());
}

void NoteImageWidget::build() {
    NoteImageController *c = imageController();
    // Later code reads the controller's image without a null test, relying on this flag.
    _showsImage = c && c->isReady && !c->isLoading() && !c->image.isNull();
    setCursor(_showsImage ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void NoteImageWidget::paintEvent(QPaintEvent *) {
    if (!_showsImage)
        return;
    const QImage &img = imageController()->image;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the default fit a 400 x 200 picture in an 80 x 80 thumbnail is drawn 160 x 80 from x =
    // -40, and the clip cuts 40 pixels off each side.
    const QSizeF drawn = QSizeF(img.size()).scaled(QSizeF(size()), _fit);
    const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
    p.setClipRect(rect());
    p.drawImage(target, img);
}

void NoteImageWidget::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the thumbnail doesn't count, so a press can be called off by dragging
    // away.
    if (_showsImage && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        showPreview();
}

void NoteImageWidget::showPreview() {
    if (!_showsImage)
        return;
    // The preview gets its own QImage, which shares the pixels, so it doesn't depend on the
    // thumbnail or its controller while open.
    const QImage img = imageController()->image;
    // Leaves 32 pixels free at the left and right and 24 above and below when centred: a 1200 x
    // 800 window gives 1136 x 752.
    const QSize area = window()->size() - QSize(64, 48);
    std::function<QWidget *()> builder = [img, area]() -> QWidget * { return new NoteImagePreview(img, area); };
    fireAndForget(showDesktopDialog(this, builder));
}

} // namespace zorv

/*
 * Turns an asset uuid into a picture in two stages. The controller looks up the asset
 * asynchronously and stores either a local path or a web address, and the view's build() reads
 * that state and keeps one child widget for it: a picture, a busy bar or an empty box. Broadcasts
 * of arrived file contents start the lookup again and raise contentArrivals, by which build()
 * knows that a picture at an unchanged path has to be read anew. Lookups and image loads can
 * finish after their widget or controller is gone, so their callbacks go through QPointer.
 */
#include "parts/editor/widget/image_card.h"
#include "moc_image_card.cpp"

#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "parts/editor/richtext/zorv_line_media_image_loader.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_shared/broadcast.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The picture, covering the card's square.
class ImageCardPicture : public QWidget {
public:
    ImageCardPicture(ZorvLineMediaImageLoader::SourceKind kind, const QString &source, QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("ImageCardPicture"));
        QPointer<ImageCardPicture> self(this);
        // The card deletes this widget whenever its content changes, possibly before the load
        // ends; the QPointer then reads null and the late image is dropped.
        ZorvLineMediaImageLoader::shared().load(kind, source, [self](const QImage &image) {
            if (!self)
                return;
            self->_image = image;
            // Set for a null image too, so done() tells a finished load that gave no picture from
            // one still running.
            self->_done = true;
            self->update();
        });
    }
    QImage image() const { return _image; }
    bool done() const { return _done; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(clip);
        // Scales the image to cover the widget and centres it. A 200x100 image in a 50x50 widget
        // becomes 100x50 and starts at x = (50 - 100) / 2 = -25, so 25 pixels are cut off on
        // either side.
        const QSizeF covered = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
        painter.drawImage(target, _image);
    }

private:
    QImage _image;
    bool _done = false;
};

} // namespace

ImageController::ImageController(QString assetUuid, FileInfo fileInfo, QObject *parent)
    : ui::MvcController(parent), uuid(std::move(assetUuid)), _fileInfo(std::move(fileInfo)) {
    QPointer<ImageController> self(this);
    // Captures a QPointer rather than this, since the broadcast does not belong to the controller.
    _arrivals = std::make_unique<zorv::Subscription>(ZorvFileServiceImpl::contentArrived().subscribe([self](const QString &arrived) {
        if (self)
            self->onContentArrived(arrived);
    }));
}

// Defined here because the header only forward-declares Subscription, and destroying the
// unique_ptr needs the complete type.
ImageController::~ImageController() = default;

void ImageController::onContentArrived(const QString &arrived) {
    // Arrivals before onInit() need no answer, as the first lookup is still to come.
    if (!initialized || arrived != uuid)
        return;
    // A picture already shown stays; an empty card or a missing file looks again.
    if (isNetwork || (!path.isEmpty() && QFileInfo(path).isFile()))
        return;
    // Counted before the lookup starts, so that the build after it sees a number different from
    // _shownArrivals and reloads even when the path is the same.
    ++contentArrivals;
    QCoro::connect(refresh(), this, [] {});
}

void ImageController::onInit(QWidget *, ui::MvcView *) {
    if (initialized)
        return;
    initialized = true;
    QCoro::connect(refresh(), this, [] {});
}

// Takes over the lookup result of the controller it replaces. With initialized copied as true, a
// later onInit() returns without another lookup. A previous controller of another type leaves this
// one untouched.
void ImageController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<ImageController *>(previous)) {
        uuid = old->uuid;
        isNetwork = old->isNetwork;
        path = old->path;
        initialized = old->initialized;
        contentArrivals = old->contentArrivals;
    }
}

std::optional<QString> ImageController::normalizePath(const std::optional<QString> &path) {
    if (!path)
        return std::nullopt;
    if (path->startsWith(QStringLiteral("Directory: '")) && path->endsWith(u'\'')) {
        // The group needs at least one character, so "Directory: ''" does not match and is
        // returned as it stands. The match is greedy: "Directory: '/a'b'" gives /a'b.
        static const QRegularExpression printed(QStringLiteral("Directory: '(.+)'"));
        const QRegularExpressionMatch match = printed.match(*path);
        if (match.hasMatch())
            return match.captured(1);
    }
    return path;
}

QCoro::Task<> ImageController::refresh() {
    std::function<QCoro::Task<>()> job = [this]() -> QCoro::Task<> {
        // The card that owns this controller may let go of it while the file is looked up.
        QPointer<ImageController> self(this);
        // The old result is cleared first, so a build during the lookup finds no path and shows
        // the bar while isLoading() holds, and a failed lookup ends as an empty card.
        isNetwork = false;
        path.clear();
        const QString asset = uuid;
        std::optional<editor::ZorvAssetsFile> info;
        if (_fileInfo) {
            // Copied into the coroutine's own frame, like the uuid above, so the running lookup
            // does not depend on members of a controller that may be destroyed meanwhile.
            const FileInfo fetch = _fileInfo;
            info = co_await fetch(asset);
        } else {
            ZorvWebAssetsFileManager manager(SpaceUtil::getCurrentSpaceId());
            info = co_await manager.getFileInfo(asset);
        }
        // self has to be tested before any member is touched after the co_await.
        if (!self || !info)
            co_return;
        // The local path wins; the url serves only when the path is missing or empty.
        std::optional<QString> normalized = normalizePath(info->path);
        if (!normalized || normalized->isEmpty())
            normalized = normalizePath(info->url);
        if (normalized && !normalized->isEmpty())
            path = *normalized;
        if (path.startsWith(QStringLiteral("http")))
            isNetwork = true;
    };
    co_await loading(job);
}

ImageCard::ImageCard(ImageController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ImageCard"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

// The cast gives null for the bar, the empty box and no child at all, and each of these yields a
// null image.
QImage ImageCard::picture() const {
    const auto *picture = dynamic_cast<const ImageCardPicture *>(_current);
    return picture ? picture->image() : QImage();
}

void ImageCard::build() {
    auto *c = static_cast<ImageController *>(controller());
    if (!c)
        return;
    ImageCardContent next = ImageCardContent::empty;
    QString source;
    if (c->isNetwork) {
        next = ImageCardContent::network;
        source = c->path;
    } else if (!c->path.isEmpty()) {
        next = ImageCardContent::file;
        source = ImageController::normalizePath(c->path).value_or(c->path);
    } else if (c->isLoading()) {
        next = ImageCardContent::loading;
    }
    // The same file is read again once its contents have arrived.
    if (_current && next == _shown && next != ImageCardContent::loading && _shownArrivals == c->contentArrivals)
        return;
    delete _current;
    _current = nullptr;
    _shown = next;
    _shownArrivals = c->contentArrivals;
    switch (next) {
    case ImageCardContent::network:
        _current = new ImageCardPicture(ZorvLineMediaImageLoader::SourceKind::remote, source, this);
        break;
    case ImageCardContent::file:
        _current = new ImageCardPicture(ZorvLineMediaImageLoader::SourceKind::localFile, source, this);
        break;
    case ImageCardContent::empty:
        _current = new QWidget(this);
        // Keeps a child in place, so _current is set after every full build, yet takes no room.
        _current->setFixedSize(0, 0);
        break;
    case ImageCardContent::loading: {
        auto *progress = new QProgressBar(this);
        // A range of 0 to 0 makes QProgressBar show a busy animation instead of a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumSize(32, 6);
        _current = progress;
        break;
    }
    }
    layout()->addWidget(_current);
    // A picture fills the card; the loading bar and the empty box sit in its middle.
    if (next != ImageCardContent::file && next != ImageCardContent::network)
        layout()->setAlignment(_current, Qt::AlignCenter);
    _current->show();
}

} // namespace zorv

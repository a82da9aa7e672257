/*
 * Shows one picture as an editor block and loads its pixels through a cache shared by the whole
 * program. The first layout starts the lookup of the file, while layout or paint asks for the
 * pixels; until they come, paint fills a dark box. Reading runs as a coroutine, decoding goes to a
 * worker, and the finished picture comes back through callbacks that check that block and
 * controller still exist. The block counts as one character, offset 0 before the picture and 1
 * after it. Resizing by drag or by number ends in setImageSize, which writes the size to the
 * element.
 */
#include "zorv_editor/editor/block/image_block.h"

#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/zorv_edit_controller.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>

namespace zorv::editor {
namespace {

// The decoded pictures by asset id, newest use last, kept up to a budget of pixels' bytes.
struct PictureCache {
    struct Entry {
        std::shared_ptr<const DecodedPicture> picture;
        // Callers who asked while the load was running; they are called once, when it ends,
        // whether it succeeded or not.
        std::vector<std::function<void(std::shared_ptr<const DecodedPicture>)>> waiting;
        bool loading = false;
    };
    std::map<QString, Entry> entries;
    // Holds ids of decoded pictures, the least recently used in front. Entries still loading join
    // it when their picture arrives.
    std::list<QString> order;
    // Sum of the sizes of the cached images; it has to change together with each picture added or
    // dropped, or trim works on a wrong total.
    qint64 bytes = 0;
    // Counts finished load attempts, the failed ones included.
    int decodings = 0;
    static constexpr qint64 budget = qint64(256) * 1024 * 1024;

    // Removing first keeps each id in the list once.
    void touch(const QString &id) {
        order.remove(id);
        order.push_back(id);
    }
    void trim() {
        // The newest picture stays even when it alone is over the budget: one of 10000 by 10000 at
        // 4 bytes a pixel takes 400 MB against 256 MiB. Dropping an entry releases the cache's
        // share only, so blocks that hold the picture keep it.
        while (bytes > budget && order.size() > 1) {
            const QString oldest = order.front();
            order.pop_front();
            auto it = entries.find(oldest);
            if (it != entries.end() && !it->second.loading) {
                if (it->second.picture)
                    bytes -= it->second.picture->image.sizeInBytes();
                entries.erase(it);
            }
        }
    }
};

PictureCache &cache() {
    static PictureCache instance;
    return instance;
}

// Runs on a worker and touches nothing but its arguments. Failure is told by a null image with a
// text in error.
DecodedPicture decode(const QString &imageId, const QByteArray &bytes) {
    DecodedPicture out;
    if (bytes.isEmpty()) {
        out.error = QStringLiteral("image: ") + imageId + QStringLiteral(" is empty and cannot be loaded as an image.");
        return out;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Read before the pixels, so a size may be known even when decoding fails afterwards.
    out.headerSize = reader.size();
    if (!reader.read(&out.image)) {
        out.error = QStringLiteral("image: ") + imageId + QStringLiteral(" cannot be decoded: ") + reader.errorString();
        // Callers test for a null image, so whatever a failed read left behind is cleared.
        out.image = QImage();
    }
    return out;
}

} // namespace

MultiSourceFileImage::MultiSourceFileImage(QString imageId, Loader loader, double scale)
    : _imageId(std::move(imageId)), _loader(std::move(loader)), _scale(scale) {}

// The scale does not enter the hash: images of the same id hash alike at any scale.
std::size_t MultiSourceFileImage::hash() const { return qHashMulti(0, _imageId, 1.0); }

QString MultiSourceFileImage::toString() const {
    return QStringLiteral("MultiSourceImageFile(\"") + _imageId + QStringLiteral("\", scale: ") + QString::number(_scale, 'f', 1) +
           QStringLiteral(")");
}

int MultiSourceFileImage::decodeCount() { return cache().decodings; }

// Drops the finished pictures. Entries still loading stay, because their coroutine will look them
// up and their waiting callbacks must still be called.
void MultiSourceFileImage::clearCache() {
    PictureCache &c = cache();
    for (auto it = c.entries.begin(); it != c.entries.end();) {
        if (it->second.loading) {
            ++it;
            continue;
        }
        c.order.remove(it->first);
        it = c.entries.erase(it);
    }
    // Counted afresh from what is left instead of being reduced step by step.
    c.bytes = 0;
    for (const auto &[id, entry] : c.entries)
        if (entry.picture)
            c.bytes += entry.picture->image.sizeInBytes();
}

// Returns a cached picture at once, and then ready is not called. Otherwise it returns null and
// calls ready later, on failure with a picture whose image is null.
std::shared_ptr<const DecodedPicture>
MultiSourceFileImage::resolve(std::function<void(std::shared_ptr<const DecodedPicture>)> ready) const {
    PictureCache &c = cache();
    auto &entry = c.entries[_imageId];
    if (entry.picture) {
        c.touch(_imageId);
        return entry.picture;
    }
    // Queued before the loading test, so a second caller joins the running load instead of
    // starting another.
    if (ready)
        entry.waiting.push_back(std::move(ready));
    if (entry.loading)
        return nullptr;
    entry.loading = true;
    // The id and the loader are parameters so that they live in the coroutine's frame; this object
    // and the lambda may be gone before the load ends.
    [](QString id, Loader loader) -> QCoro::Task<> {
        QByteArray bytes;
        try {
            if (loader)
                bytes = co_await loader(id);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("[ImageBlock] reading image ") + id + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
            // Empty bytes carry a read failure into decode, which turns it into the usual error
            // picture.
            bytes.clear();
        }
        std::function<DecodedPicture()> work = [id, bytes] { return decode(id, bytes); };
        DecodedPicture decoded = co_await zorv::onWorker(work);
        auto picture = std::make_shared<const DecodedPicture>(std::move(decoded));
        PictureCache &c = cache();
        // Looked up anew, since the map may have changed during the waits above.
        auto &entry = c.entries[id];
        // Taken out first, because a failed load erases the entry together with its list.
        auto waiting = std::move(entry.waiting);
        entry.waiting.clear();
        entry.loading = false;
        ++c.decodings;
        if (picture->image.isNull()) {
            // A failed load is not kept, so a later build tries again.
            LogUtil::print(QStringLiteral("[ImageBlock] ") + picture->error + QStringLiteral(" imageId: ") + id);
            c.entries.erase(id);
        } else {
            entry.picture = picture;
            c.bytes += picture->image.sizeInBytes();
            c.touch(id);
            c.trim();
        }
        // Runs last, with the cache already settled: a callback that calls resolve again gets the
        // picture, or after a failure starts a new load.
        for (auto &callback : waiting)
            callback(picture);
    }(_imageId, _loader);
    return nullptr;
}

// An awaitable form of resolve: the callback stores the result and starts a timer, and the
// coroutine waits for that timer.
QCoro::Task<std::shared_ptr<const DecodedPicture>> MultiSourceFileImage::load() const {
    auto done = std::make_shared<std::shared_ptr<const DecodedPicture>>();
    // Started (at once) when the load ends; awaited below.
    auto wake = std::make_shared<QTimer>();
    wake->setSingleShot(true);
    std::weak_ptr<QTimer> weakWake = wake;
    auto cached = resolve([done, weakWake](std::shared_ptr<const DecodedPicture> picture) {
        *done = std::move(picture);
        // The callback holds the timer weakly, so it does nothing more if this coroutine has been
        // destroyed. The zero delay puts the timeout in the event loop, after the wait below has
        // begun.
        if (auto timer = weakWake.lock())
            timer->start(0);
    });
    if (cached)
        co_return cached;
    QTimer *timer = wake.get();
    co_await qCoro(timer, &QTimer::timeout);
    co_return std::shared_ptr<const DecodedPicture>(*done);
}

// ImageBlock.

ImageBlock::ImageBlock(ZorvEditController *controller, ZovImageElement element) : ZorvBlock(controller), element_(std::move(element)) {}

ImageBlock::~ImageBlock() = default;

// Takes over a new version of the element. A null element or another kind returns false and
// changes nothing.
bool ImageBlock::updateElement(std::unique_ptr<ZovElement> &element) {
    if (!element || element->kind() != ElementKind::image)
        return false;
    auto &image = static_cast<ZovImageElement &>(*element);
    const bool sameId = image.id == element_.id;
    const QString resolved = element_.file;
    element_ = image;
    // The lookup is not repeated for the same id, so the path already found is carried over to the
    // new element.
    if (sameId && readStarted_)
        element_.file = resolved;
    if (!sameId) {
        picture_.reset();
        // Makes the next layout look up the file of the new id.
        readStarted_ = false;
    }
    needLayout = true;
    return true;
}


// Looks up the picture's file path without blocking. The block and the controller may both go
// during the wait, so everything needed is copied or held weakly first, and members are used again
// only after the test.
QCoro::Task<> ImageBlock::readImageId() {
    ZorvAssetsFileManager *assets = controller->assetsFileManager;
    if (!assets)
        co_return;
    std::weak_ptr<ZorvBlock> self = weak_from_this();
    const std::weak_ptr<int> alive = controller->aliveToken();
    const QString id = element_.id;
    std::optional<ZorvAssetsFile> info;
    try {
        info = co_await assets->getFileInfo(id);
    } catch (const std::exception &e) {
        LogUtil::print(QStringLiteral("[ImageBlock] looking up image ") + id + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
    auto block = std::static_pointer_cast<ImageBlock>(self.lock());
    // The id is compared too: an answer for the previous picture must not overwrite the path of
    // the new one.
    if (!block || alive.expired() || block->element_.id != id)
        co_return;
    block->element_.file = info && info->path ? *info->path : QString();
    // The file may have just arrived: a failed load is tried again.
    if (block->picture_ && block->picture_->image.isNull())
        block->picture_.reset();
    block->needLayout = true;
    block->controller->updateWidgetState();
}

MultiSourceFileImage ImageBlock::imageProvider() const { return providerFor(controller->assetsFileManager, element_.id); }

MultiSourceFileImage ImageBlock::providerFor(ZorvAssetsFileManager *assets, const QString &imageId) {
    // The loader captures the assets manager, not the block, so a load can outlast the block that
    // began it. A missing manager or file gives empty bytes, which decode reports as an error.
    return MultiSourceFileImage(imageId, [assets](QString id) -> QCoro::Task<QByteArray> {
        if (!assets)
            co_return QByteArray();
        std::optional<QByteArray> bytes = co_await assets->readFile(id);
        co_return bytes ? QByteArray(*bytes) : QByteArray();
    });
}

// Gives the pixels if they are there, otherwise starts one load and returns null. Calling it from
// each paint is cheap: a running load or a failed picture returns early, and readImageId clears a
// failed one to allow another try.
std::shared_ptr<const DecodedPicture> ImageBlock::picture() const {
    if (picture_ && !picture_->image.isNull())
        return picture_;
    if (loading_ || (picture_ && picture_->image.isNull()))
        return nullptr;
    // Set before resolve, since it stops further calls from queuing more callbacks while the load
    // runs.
    loading_ = true;
    std::weak_ptr<const ZorvBlock> self = weak_from_this();
    const std::weak_ptr<int> alive = controller->aliveToken();
    auto cached = imageProvider().resolve([self, alive](std::shared_ptr<const DecodedPicture> picture) {
        // The block is held by a strong pointer for the rest of the callback, after both it and
        // the controller are known to live.
        auto block = std::static_pointer_cast<const ImageBlock>(self.lock());
        if (!block || alive.expired())
            return;
        block->picture_ = std::move(picture);
        block->loading_ = false;
        auto *owner = const_cast<ImageBlock *>(block.get());
        // A size taken from the header changes the layout.
        if (block->element_.width <= 0 || block->element_.height <= 0)
            owner->needLayout = true;
        owner->controller->updateWidgetState();
    });
    if (cached) {
        loading_ = false;
        picture_ = cached;
    }
    return picture_ && !picture_->image.isNull() ? picture_ : nullptr;
}

// The size stored in the element comes first, then the one from the file's header, then that of
// the decoded image. An invalid QSize means that nothing is known yet.
QSize ImageBlock::naturalSize() const {
    if (element_.width > 0 && element_.height > 0)
        return QSize(int(std::min<qint64>(element_.width, INT_MAX)), int(std::min<qint64>(element_.height, INT_MAX)));
    if (picture_) {
        if (picture_->headerSize.width() > 0 && picture_->headerSize.height() > 0)
            return picture_->headerSize;
        if (!picture_->image.isNull())
            return picture_->image.size();
    }
    return QSize();
}

void ImageBlock::layout(const QSizeF &size) {
    if (!readStarted_) {
        // Set before the call, so later layouts do not start the lookup again while it runs.
        readStarted_ = true;
        readImageId();
    }
    if (!needLayout && width == size.width())
        return;
    needLayout = false;
    double r = controller->viewContext.devicePixelRatio;
    // Written so that an undefined ratio is caught as well as zero or a negative one; it is a
    // divisor below.
    if (!(r > 0))
        r = 1;
    const double available = size.width();
    const QSize natural = naturalSize();
    if (natural.isEmpty()) {
        // Nothing known of the picture's size yet: a square box until its header is read.
        picture();
        showHeight = std::max(0.0, std::min(100.0, available - 2 * frame));
        showWidth = showHeight;
    } else {
        const double W = natural.width(), H = natural.height();
        const double wanted = element_.showHeight.value_or(H / r);
        const double fit = std::max(0.0, (available - 2 * frame) * H / W);
        // The height is the asked one, or the natural height in device pixels, but no more than
        // fits the width. A picture of 800 by 400 at ratio 2 wants 200; with 300 free inside the
        // frame it fits 150 and is shown at 300 by 150.
        showHeight = wanted < fit ? std::max(0.0, wanted) : fit;
        showWidth = showHeight * W / H;
    }
    height = showHeight + 2 * frame;
    width = available;
}

// Each indent step is 32 wide and applies to left-aligned pictures alone. An indent that does not
// fit is dropped whole, not shortened: 3 steps need 96, so with 80 free the result is 0.
double ImageBlock::calcIndentWidth() const {
    if (calcAlignment() != Alignment::topLeft)
        return 0;
    const double free = std::max(0.0, width - showWidth - 2 * frame);
    const double indent = element_.indent.value_or(0) * 32.0;
    return indent <= free ? indent : free;
}

// The corner of the frame, not of the picture itself, which begins frame further in on both axes.
QPointF ImageBlock::pictureOrigin() const {
    const QPointF offset = calcAlignmentOffset(QSizeF(showWidth + 2 * frame, showHeight + 2 * frame), calcAlignment());
    return QPointF(offset.x() + calcIndentWidth(), 0);
}

bool ImageBlock::isSelected() const {
    return inSelection && selectionStart && selectionEnd && selectionStart->offset == 0 && selectionEnd->offset == 1;
}

void ImageBlock::paint(QPainter &painter) const {
    if (deleted)
        return;
    const QPointF origin = pictureOrigin();
    const QRectF box(origin + QPointF(frame, frame), QSizeF(showWidth, showHeight));
    if (box.isEmpty())
        return;
    const auto shown = picture();
    painter.save();
    if (!shown) {
        painter.fillRect(box, QColor(0, 0, 0, 0x99));
    } else {
        // Cover: the picture fills its box, cropped where the aspect ratios differ.
        const QSizeF source = shown->image.size();
        // The larger factor makes the picture cover the box in both directions. For a 400 by 400
        // picture in a 200 by 100 box it is 0.5, so the part drawn is 400 by 200, starting 100
        // from the top.
        const double scale = std::max(box.width() / source.width(), box.height() / source.height());
        const QSizeF cut(box.width() / scale, box.height() / scale);
        const QRectF from(QPointF((source.width() - cut.width()) / 2, (source.height() - cut.height()) / 2), cut);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, shown->image, from);
    }
    if (isSelected()) {
        // Darken keeps the darker value of each channel, so light areas take the tint and dark
        // ones stay as they are.
        painter.setCompositionMode(QPainter::CompositionMode_Darken);
        painter.fillRect(box, QColor::fromRgba(0x66448AFF));
    }
    painter.restore();
}

std::optional<TextPosition> ImageBlock::getPositionForOffset(QPointF point) const {
    if (deleted)
        return TextPosition{0, TextAffinity::downstream};
    // The middle of the picture divides the two caret places: right of it is 1, otherwise 0.
    return TextPosition{point.x() > pictureOrigin().x() + showWidth / 2 ? 1 : 0, TextAffinity::downstream};
}

std::optional<QRectF> ImageBlock::getCursorRect(TextPosition position) const {
    const QPointF o = pictureOrigin();
    const double x = position.offset == 0 || deleted ? o.x() + 3 : o.x() + showWidth + 3;
    return QRectF(QPointF(x, o.y() + frame), QPointF(x + 1, o.y() + frame + showHeight));
}

std::vector<QRectF> ImageBlock::getBoxesForSelection(TextPosition base, TextPosition extent) const {
    // The picture is selected whole or not at all; a range other than 0 to 1 has no box.
    if (base.offset != 0 || extent.offset != 1)
        return {};
    const QPointF o = pictureOrigin();
    return {QRectF(QPointF(o.x() + frame, o.y() + frame), QPointF(o.x() + frame + showWidth, o.y() + frame + showHeight))};
}

// Only marks the block. From then on it paints nothing, offers no widgets and copies as an empty
// text element.
void ImageBlock::deleteRange(int start, int end) {
    if (start == 0 && end == 1) {
        deleted = true;
        needLayout = true;
    }
}

std::unique_ptr<ZovElement> ImageBlock::copyElement(TextPosition start, TextPosition end) const {
    if (!deleted && start.offset == 0 && end.offset == 1)
        return std::make_unique<ZovImageElement>(element_.copy());
    return std::make_unique<ZovTextElement>();
}

void ImageBlock::visitElement(TextPosition start, TextPosition end, const std::function<void(ZorvBlock &, ZovElement &)> &visitor) {
    if (start.offset == 0 && end.offset == 1)
        visitor(*this, element_);
}

// Follows the horizontal drag and keeps the aspect ratio; a drag with a vertical part is refused.
// A picture shown at 200 by 100 and dragged by 20 becomes 220 by 110.
std::optional<QSizeF> PictureHolder::draggedSize(QSizeF shown, double dx, double dy) {
    if (dy != 0 || !(shown.width() > 0) || !(shown.height() > 0) || !std::isfinite(dx))
        return std::nullopt;
    double w = shown.width() + dx;
    double h = shown.height() + dx * shown.height() / shown.width();
    // A drag stops at 16 on the shorter side.
    if (std::min(w, h) < ImageBlock::minimumSide) {
        // Scales from the size before the drag, which keeps the ratio: 200 by 100 dragged by -180
        // would be 20 by 10 and becomes 32 by 16.
        const double grow = ImageBlock::minimumSide / std::min(shown.width(), shown.height());
        w = shown.width() * grow;
        h = shown.height() * grow;
    }
    return QSizeF(w, h);
}

// Fills in a missing side from the natural ratio: 400 by 200 asked for width 300 gives height 150.
// With no natural size the ratio is 1. Two given sides are taken as they are, even if they distort
// the picture.
std::optional<QSizeF> PictureHolder::askedSize(QSize natural, double w, double h) {
    const double ratio = natural.isEmpty() ? 1.0 : double(natural.width()) / double(natural.height());
    if (w > 0 && !(h > 0))
        h = w / ratio;
    else if (h > 0 && !(w > 0))
        w = ratio * h;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    return QSizeF(w, h);
}

void ImageBlock::updateImageSize(double dx, double dy) {
    if (const std::optional<QSizeF> size = draggedSize(QSizeF(showWidth, showHeight), dx, dy))
        setImageSize(size->width(), size->height());
}

void ImageBlock::setImageSize(double width, double height) {
    const std::optional<QSizeF> size = askedSize(naturalSize(), width, height);
    if (!size)
        return;
    // The shown size changes at once and the element gets the same values, so the next layout
    // starts from them. Under a YsEditController the change is also reported there.
    showWidth = size->width();
    showHeight = size->height();
    element_.showWidth = showWidth;
    element_.showHeight = showHeight;
    if (auto *ys = dynamic_cast<YsEditController *>(controller))
        ys->onUpdateImageSize(*this, showWidth, showHeight);
}

std::vector<PopupPositionWidget> ImageBlock::buildFloatWidgets() const {
    std::vector<PopupPositionWidget> views;
    if (deleted)
        return views;
    const QMarginsF padding = controller->padding();
    const double y = top - controller->scrollOffset() + padding.top();
    const QPointF origin = pictureOrigin();
    // The resize frame is offered only while the document can be edited, whereas the bar depends
    // on focus.
    if (controller->editable) {
        PopupPositionWidget handles;
        handles.key = frameKey();
        handles.left = padding.left() + origin.x();
        handles.top = y + origin.y();
        handles.width = showWidth + 2 * frame;
        handles.height = showHeight + 2 * frame;
        views.push_back(handles);
    }
    if (isFocusBlock()) {
        PopupPositionWidget bar;
        bar.key = barKey();
        // The bar is 24 high, so its lower edge meets the top of the picture at y + frame.
        bar.top = y - 24 + frame;
        // The bar's right edge on the picture's right edge.
        bar.right = padding.left() + origin.x() + frame + showWidth;
        bar.height = 24;
        bar.layer = 1;
        views.push_back(bar);
    }
    return views;
}

} // namespace zorv::editor

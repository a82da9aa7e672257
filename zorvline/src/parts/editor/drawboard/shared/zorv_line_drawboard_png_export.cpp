/*
 * Renders a serialized board to PNG bytes and builds a matching file name. The export checks the
 * live canvas for something to show, parses the document into a preview controller, loads missing
 * pictures side by side, puts them into the preview's elements and paints these onto a white
 * image. The image size comes from the bounds of the elements, and the pixel ratio scales it up.
 * Failures are thrown inside the coroutine, so the caller meets them when awaiting the task.
 */
#include "parts/editor/drawboard/shared/zorv_line_drawboard_png_export.h"

#include "core/utils/zorv_date_utils.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview.h"
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "core/utils/running_task.h"
#include "core/utils/signal_wait.h"
#include "parts/editor/drawboard/zorv_line_drawboard_image_loader.h"
#include "zorv_draw/canvas/image_loader_registry.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/text_element.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace zorv {

namespace {

// Shared by all exports in the process and read when an export begins to wait for its pictures.
std::chrono::milliseconds gDrawboardExportImageTimeout{15000};

// The pictures named by address or path, loaded for this export; a picture that cannot be
// loaded stays empty, one still loading at the time-out fails the export.
QCoro::Task<QList<draw::ElementPtr>> drawboardExportWithImages(QList<draw::ElementPtr> elements,
                                                               draw::ImageLoaderRegistry *registry) {
    // Shared with the load tasks, which can still be running when a time-out has already ended
    // this coroutine.
    auto images = std::make_shared<QHash<QString, QImage>>();
    QList<std::shared_ptr<RunningTask>> loads;
    for (const draw::ElementPtr &e : elements) {
        const auto *image = e ? e->as<draw::ImageElement>() : nullptr;
        // Pictures already decoded need no load.
        if (!image || !image->image().isNull())
            continue;
        const draw::ImageSource source = draw::toImageSource(*image);
        if (source.isEmpty() || source.imageData)
            continue;
        const QString id = image->id();
        // Loads start here without waiting for one another, so the time-out covers the batch: ten
        // pictures share the 15 seconds.
        loads << RunningTask::start([registry, source, id, images]() -> QCoro::Task<> {
            std::optional<QImage> loaded = co_await registry->load(source);
            if (loaded && !loaded->isNull())
                images->insert(id, *loaded);
        });
    }
    if (!loads.isEmpty()) {
        // Waiting in list order costs nothing extra because the loads already run: 3, 1 and 2
        // seconds end together after 3. A load that throws is swallowed so that the others are
        // still awaited.
        auto all = RunningTask::start([loads]() -> QCoro::Task<> {
            for (const auto &load : loads) {
                try {
                    co_await RunningTask::wait(load);
                } catch (...) {
                }
            }
        });
        // A batch that is already done may have sent its finished signal, and waiting for it would
        // run into the time-out.
        if (!all->isDone()) {
            SignalWait wait(gDrawboardExportImageTimeout);
            wait.endOn(all.get(), &RunningTask::finished, true);
            const bool ended = co_await wait.wait();
            // Asking isDone again lets a batch that completed just as the time ran out count as
            // loaded.
            if (!ended && !all->isDone())
                throw std::runtime_error("图片加载超时");
        }
    }
    QList<draw::ElementPtr> out;
    for (const draw::ElementPtr &e : elements) {
        const auto it = e ? images->constFind(e->id()) : images->constEnd();
        // Elements without a newly loaded picture, null ones included, pass through in place, so
        // the order of the list is kept.
        if (it == images->constEnd()) {
            out << e;
            continue;
        }
        draw::ImageElement::Changes changes;
        changes.image = *it;
        out << e->as<draw::ImageElement>()->copyWith(changes);
    }
    co_return out;
}

} // namespace

void setDrawboardExportImageTimeout(std::chrono::milliseconds timeout) { gDrawboardExportImageTimeout = timeout; }

bool isExportableDrawboardElement(const draw::CanvasElement &element) {
    if (!element.visible() || element.opacity() <= 0)
        return false;
    return ZorvDrawContentController::isEffectiveElement(element);
}

QSizeF resolveDrawboardExportSize(const QList<draw::ElementPtr> &elements) {
    std::optional<QRectF> bounds;
    for (const draw::ElementPtr &e : elements) {
        if (!e || !isExportableDrawboardElement(*e))
            continue;
        const draw::Rect b = e->bounds();
        const QRectF r(b.left, b.top, b.width(), b.height());
        // A NaN or infinite edge would spoil the union for the whole board.
        if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
            continue;
        bounds = bounds ? bounds->united(r) : r;
        if (bounds->isNull())
            bounds = bounds->normalized();
    }
    if (!bounds)
        return QSizeF(1024, 768);
    // The lower bound of 1 avoids a division by zero for flat content: a line of 500 × 0 has the
    // ratio 500 and gives 1400 × 240.
    const double w = std::max(1.0, bounds->width()), h = std::max(1.0, bounds->height());
    const double ratio = w / h;
    // The long side becomes 1400 and the short side follows the ratio, but not below 240: 700 ×
    // 350 gives 1400 × 700, and 300 × 600 gives 700 × 1400.
    if (ratio >= 1)
        return QSizeF(1400, std::clamp(1400 / ratio, 240.0, 1400.0));
    return QSizeF(std::clamp(1400 * ratio, 240.0, 1400.0), 1400);
}

double drawboardExportPixelRatio(double displayRatio) {
    if (!std::isfinite(displayRatio))
        return 1.0;
    // A display ratio of 3 becomes 2 and 0.5 becomes 1, which limits an export to 2800 pixels a
    // side.
    return std::clamp(displayRatio, 1.0, 2.0);
}

QString buildDrawboardPngFileName(const QString &title) {
    static const QRegularExpression refused(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1F\\x7F]"));
    static const QRegularExpression trailing(QStringLiteral("[.\\s]+$"));
    QString base = title.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("未命名笔记");
    // Replacing comes before trimming the end: "a/b: c.." becomes "a_b_ c". A title of dots alone
    // ends up empty and takes the default name below.
    base.replace(refused, QStringLiteral("_"));
    base.remove(trailing);
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("未命名笔记");
    const QString suffix =
        u'-' + ZorvDateUtils::getDateTimeFileString(ZorvDateUtils::Value(Moment::now())) + QStringLiteral(".png");
    // A file name holds at most 255 bytes: the title is cut at a whole character.
    const qsizetype room = 255 - suffix.toUtf8().size();
    if (base.toUtf8().size() > room) {
        qsizetype bytes = 0, end = 0;
        for (qsizetype i = 0; i < base.size();) {
            // A surrogate pair is two QChars but one character of four UTF-8 bytes, so it is kept
            // or dropped as a whole. With room for 231 bytes, 77 characters of three bytes fit.
            const bool pair = base[i].isHighSurrogate() && i + 1 < base.size() && base[i + 1].isLowSurrogate();
            const char32_t unit = pair ? QChar::surrogateToUcs4(base[i], base[i + 1]) : base[i].unicode();
            const int width = unit < 0x80 ? 1 : unit < 0x800 ? 2 : unit < 0x10000 ? 3 : 4;
            if (bytes + width > room)
                break;
            bytes += width;
            i += pair ? 2 : 1;
            end = i;
        }
        base.truncate(end);
        // The cut can leave a dot or space at the end again; removing it only shortens the name.
        base.remove(trailing);
        base = base.trimmed();
        if (base.isEmpty())
            base = QStringLiteral("未命名笔记");
    }
    return base + suffix;
}

// The canvas is held by reference and its loader registry is used across a suspension, so the
// caller must keep it alive until the task ends. The document is taken by value and lives in the
// coroutine.
QCoro::Task<QByteArray> exportZorvLineDrawboardPng(const draw::CanvasController &canvas, QString serializedDocument,
                                                   double displayRatio) {
    const QList<draw::ElementPtr> current = canvas.elements();
    if (std::none_of(current.begin(), current.end(), [](const draw::ElementPtr &e) { return e && isExportableDrawboardElement(*e); }))
        throw std::runtime_error("画布为空，无内容可导出");
    const double ratio = drawboardExportPixelRatio(displayRatio);
    auto preview = std::make_shared<ZorvLineDrawboardPreviewController>(std::optional<QString>(serializedDocument));
    if (preview->failed() || !preview->hasRenderableContent()) {
        preview->dispose();
        throw std::runtime_error("画板内容无法渲染");
    }
    // Has to precede the loading below, which goes through this same registry.
    ZorvLineDrawboardImageLoader::ensureRegistered(canvas.imageLoaderRegistry());
    QList<draw::ElementPtr> withImages;
    try {
        withImages = co_await drawboardExportWithImages(preview->elements(), &canvas.imageLoaderRegistry());
    } catch (...) {
        preview->dispose();
        throw;
    }
    preview->replaceElements(withImages);
    const QSizeF size = resolveDrawboardExportSize(preview->elements());
    // Rounded up so that a fraction does not cut off the last row or column: a height of 933.3 at
    // ratio 1 takes 934 pixels.
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set on the image, the painter works in logical units and paintPreview gets
    // the unscaled size.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is encoded, and destroys the view
        // before the preview is disposed.
        ZorvLineDrawboardPreview::Options options;
        options.backgroundColor = QColor(Qt::white);
        options.showGrid = false;
        options.useSavedViewport = false;
        options.fitPadding = 32;
        ZorvLineDrawboardPreview view(preview, options);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        view.paintPreview(painter, size);
    }
    preview->dispose();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        throw std::runtime_error("PNG 编码失败");
    co_return bytes;
}

} // namespace zorv

/*
 * Draws a whole mind map into a PNG and hands the bytes to a callback. A separate capture
 * controller lays out the snapshot, buildWidgets turns it into connectors and views, the pictures
 * are loaded, and then everything is painted in one pass. An empty map, an oversized one, a failed
 * allocation or a failed encoding throws MindExportError before the callback runs.
 */
#include "zorv_mindmap/utils/mind_png_export.h"

#include "zorv_editor/edit_controller.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/node_edit_controller.h"
#include "zorv_mindmap/widgets/mind_build_widgets.h"
#include "zorv_mindmap/widgets/mind_image_store.h"
#include "zorv_mindmap/widgets/mind_node_content_widget.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorv::mindmap {

// Lowers the wanted ratio until both sides and the area fit, and gives nothing if that takes it
// below kMindExportMinRatio. Sides count as at least 1, which keeps the divisions away from zero.
std::optional<double> mindExportPixelRatio(QSizeF logicalSize, double wanted) {
    const double width = std::max(1.0, logicalSize.width());
    const double height = std::max(1.0, logicalSize.height());
    double ratio = wanted > 0 ? wanted : 1.0;
    ratio = std::min(ratio, kMindExportMaxSide / width);
    ratio = std::min(ratio, kMindExportMaxSide / height);
    // The area grows with the square of the ratio, hence the root. Rounding up can still
    // overshoot: a side of 100.2 at ratio 2 needs 201 pixels, not 200.4. The loop below then takes
    // off 0.1 percent at a time.
    ratio = std::min(ratio, std::sqrt(kMindExportMaxPixels / (width * height)));
    // Whole pixels must stay inside the limits too.
    while (ratio >= kMindExportMinRatio &&
           (std::ceil(width * ratio) > kMindExportMaxSide || std::ceil(height * ratio) > kMindExportMaxSide ||
            std::ceil(width * ratio) * std::ceil(height * ratio) > kMindExportMaxPixels))
        ratio *= 0.999;
    if (ratio < kMindExportMinRatio)
        return std::nullopt;
    return ratio;
}

// The controller is read only before the first co_await; later steps work on the capture and on
// local copies.
QCoro::Task<> exportMindPng(MindExportContext context, MindMapController &controller, MindPngCallback callback) {
    const double wanted = context.devicePixelRatio > 0 ? context.devicePixelRatio : 1.0;
    // The snapshot: copies of every record, so the editor's own map is not touched.
    std::shared_ptr<MindDocument> snapshot = controller.getContent();
    MindMapController::Options options;
    options.isCaptureMode = true;
    auto capture = std::make_unique<MindMapController>(options);
    capture->setContent(snapshot, nullptr, true);
    const MindNodePtr root = capture->root();
    if (!root)
        throw MindExportError("思维导图没有内容");
    // Has to come before layout, so that collapsed branches are laid out and counted in treeSize.
    root->visitChildren([](MindNode &node) { node.info->expand = true; });
    capture->textStyle = controller.textStyle;
    const std::optional<QString> docRootDir = controller.docRootDir;
    capture->docRootDir = docRootDir;
    capture->layout();
    const QSizeF treeSize = root->treeSize;

    std::vector<LinePath> connectors;
    std::vector<MindPositionedView> views;
    MindBuildOptions build;
    build.buildAll = true;
    buildWidgets(*root, connectors, nullptr, treeSize, capture->document ? capture->document->style : nullptr,
                 nullptr, views, build);

    // Pictures are read before anything is drawn.
    auto images = std::make_unique<MindImageStore>(context.assets);
    // Each picture is loaded once, even when several nodes show it.
    QStringList references;
    for (const MindPositionedView &view : views)
        if (view.kind == MindPositionedView::Kind::node && view.node->info->image &&
            !references.contains(*view.node->info->image))
            references << *view.node->info->image;
    for (const QString &reference : references) {
        QCoro::Task<> reading = images->load(reference);
        co_await reading;
    }

    // Leaves a margin of 32 on each side, matching the translate below. A tree of 400 by 200
    // becomes 464 by 264, or 928 by 528 pixels at ratio 2.
    const QSizeF logical(treeSize.width() + 64, treeSize.height() + 64);
    const std::optional<double> ratio = mindExportPixelRatio(logical, wanted);
    if (!ratio)
        throw MindExportError("思维导图太大，无法导出为图片");
    const QSize pixels(int(std::ceil(logical.width() * *ratio)), int(std::ceil(logical.height() * *ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image.
    if (image.isNull())
        throw MindExportError("内存不足，无法导出为图片");
    // Lets the painter work in logical units, so it must be set before the painter is created.
    image.setDevicePixelRatio(*ratio);
    image.fill(context.surfaceColor.isValid() ? context.surfaceColor : QColor(Qt::white));
    {
        // The enclosing block ends the painter before the image is encoded.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.translate(32, 32);
        // Lines go first, so that the nodes cover the ends that reach into them.
        LinePathPainter(connectors).paint(painter, treeSize);
        const bool mobile = editor::ZorvEditController::isMobile();
        for (const MindPositionedView &view : views) {
            if (view.kind == MindPositionedView::Kind::expandButton) {
                paintExpandButton(painter, view, mobile);
                continue;
            }
            if (view.kind != MindPositionedView::Kind::node)
                continue;
            auto edit = std::make_shared<NodeEditController>(capture.get(), view.node, nullptr, nullptr, nullptr);
            MindNodeContentWidget content(edit, docRootDir, images.get());
            content.paint(painter, view.rect);
        }
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            throw MindExportError("图片编码失败");
    }
    // The widgets that pointed to the store and the capture controller are gone by now, so both
    // can be released before waiting for the callback.
    images.reset();
    capture.reset();
    if (callback) {
        QCoro::Task<> delivered = callback(png);
        co_await delivered;
    }
}

} // namespace zorv::mindmap

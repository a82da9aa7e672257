/*
 * Turns stored drawboard text into layers, elements and a viewport for display, with embedded
 * pictures already decoded. The constructor runs load once, and later calls read or replace that
 * result. Errors in decoding end in markFailed, while an error in a single element's bounds skips
 * just that element. The counting and bounds methods walk the same element list without null
 * checks, so a list handed to replaceElements must hold no null pointers.
 */
#include "parts/editor/drawboard/zorv_line_drawboard_preview_controller.h"

#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/serialization/canvas_serializer.h"
#include "zorvline_shared/json.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>

#include <cmath>

namespace zorv {

namespace {

// Embedded pictures larger than this stay placeholders.
constexpr qsizetype kPreviewMaxEmbeddedImageBytes = 16 * 1024 * 1024;

// One positive side is enough, so a horizontal line of 120 by 0 counts and a 0 by 0 element does
// not. NaN and infinite sizes are refused because they would spoil a union or a scale.
bool previewBoundsUsable(const draw::Rect &b) {
    const double w = b.width(), h = b.height();
    return std::isfinite(w) && std::isfinite(h) && (w > 0 || h > 0);
}

// Pictures stored in the document itself are decoded (within Qt's allocation limit);
// pictures named by address or path are the drawboard editor's image loader's to fetch.
draw::ElementPtr previewWithEmbeddedImage(const draw::ElementPtr &element) {
    const auto *image = element->as<draw::ImageElement>();
    if (!image || !image->image().isNull() || !image->fields().imageData)
        return element;
    QString data = *image->fields().imageData;
    // Base64 uses 4 characters for 3 bytes, so the 16 MiB limit becomes 22369621 + 4 = 22369625
    // characters. The check comes before decoding, and a data prefix counts towards it.
    if (data.size() > kPreviewMaxEmbeddedImageBytes * 4 / 3 + 4)
        return element;
    // "data:image/png;base64,AAAA" is cut to "AAAA"; text without the prefix is decoded whole.
    if (const qsizetype comma = data.indexOf(u','); data.startsWith(u"data:") && comma > 0)
        data = data.mid(comma + 1);
    QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        return element;
    draw::ImageElement::Changes changes;
    changes.image = decoded;
    return image->copyWith(changes);
}

} // namespace

ZorvLineDrawboardPreviewController::ZorvLineDrawboardPreviewController(const std::optional<QString> &content) {
    load(content);
}

void ZorvLineDrawboardPreviewController::load(const std::optional<QString> &content) {
    if (_disposed)
        return;
    if (!content || content->trimmed().isEmpty()) {
        markFailed(QStringLiteral("画板内容为空"));
        return;
    }
    try {
        const QByteArray utf8 = content->toUtf8();
        // The view points into utf8, which therefore has to stay a named local during the call.
        const Json decoded = draw::CanvasSerializer::decodeText(std::string_view(utf8.constData(), utf8.size()));
        if (!decoded.is_object()) {
            markFailed(QStringLiteral("画板内容格式无效"));
            return;
        }
        draw::CanvasDocument document = draw::CanvasSerializer::fromJson(decoded);
        _layers = document.layers;
        _elements.clear();
        _elements.reserve(document.elements.size());
        // Null entries are dropped here, which lets the loops below dereference every loaded
        // element.
        for (const draw::ElementPtr &element : document.elements)
            if (element)
                _elements.append(previewWithEmbeddedImage(element));
        _initialViewport = document.viewport;
    } catch (...) {
        markFailed(QStringLiteral("画板内容解析失败"));
    }
}

// Clears the elements but leaves layers and viewport as they are.
void ZorvLineDrawboardPreviewController::markFailed(const QString &message) {
    _elements.clear();
    _failed = true;
    _errorMessage = message;
}

int ZorvLineDrawboardPreviewController::renderableElementCount() const {
    static const QSet<QString> drawable = {
        QStringLiteral("path"),    QStringLiteral("curve"),        QStringLiteral("line"),
        QStringLiteral("polyline"), QStringLiteral("drawioShape"), QStringLiteral("drawio_shape"),
        QStringLiteral("rect"),    QStringLiteral("ellipse"),      QStringLiteral("arrow"),
        QStringLiteral("text"),    QStringLiteral("image"),        QStringLiteral("widget")};
    int count = 0;
    for (const draw::ElementPtr &e : _elements) {
        // Written as a negated comparison so that a NaN opacity is skipped too.
        if (!e->visible() || !(e->opacity() > 0) || !drawable.contains(e->type()))
            continue;
        if (const auto *text = e->as<draw::TextElement>(); text && text->text().trimmed().isEmpty())
            continue;
        try {
            if (previewBoundsUsable(e->bounds()))
                ++count;
        } catch (...) {
        }
    }
    return count;
}

// Opacity and type are not looked at, so a fully transparent element widens the result although
// renderableElementCount leaves it out. Edges (0, 0, 100, 50) and (-20, 10, 40, 80) join to (-20,
// 0, 100, 80). With no usable element the result is empty.
std::optional<draw::Rect> ZorvLineDrawboardPreviewController::contentBounds() const {
    std::optional<draw::Rect> out;
    for (const draw::ElementPtr &e : _elements) {
        if (!e->visible())
            continue;
        draw::Rect b;
        try {
            b = e->bounds();
        } catch (...) {
            continue;
        }
        if (!previewBoundsUsable(b))
            continue;
        if (!out)
            out = b;
        else
            out = draw::Rect{std::min(out->left, b.left), std::min(out->top, b.top), std::max(out->right, b.right),
                             std::max(out->bottom, b.bottom)};
    }
    return out;
}

void ZorvLineDrawboardPreviewController::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    _elements.clear();
    _layers.clear();
}

} // namespace zorv

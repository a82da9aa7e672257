/*
 * Draws the media blocks of a note: a placeholder, a picture that may still be loading, and a slot
 * that wraps another node. Each layout() stores the resulting size in the node's box, and paint()
 * works from that size, so layout has to come first. A picture node asks the shared loader once,
 * at construction, and requests a new layout when the answer arrives. The slot passes layout,
 * paint and input down to its child, and passes the child's requests up to the host under its own
 * identity. A child is mounted only while the slot itself is.
 */
#include "parts/editor/richtext/zorv_line_media_render_nodes.h"
#include "kit/theme/text_scale.h"

#include "kit/icons/lucide_icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace zorv {
namespace {

QColor mediaPlaceholderForeground(const richtext::EditorTheme &theme) {
    return theme.onSurfaceVariant.value_or(theme.onSurface);
}

QFont mediaPlaceholderFont(const richtext::EditorTheme &theme, double size) {
    QFont font;
    if (!theme.fontFamilies.isEmpty())
        font.setFamilies(theme.fontFamilies);
    font.setPixelSize(scaledTextPixels(size));
    return font;
}

// The text in at most `lines` lines of the width, the last one elided.
QStringList mediaPlaceholderLines(const QString &text, const QFont &font, double width, int lines) {
    // Breaks by measured width, not at words. If a line holds 10 characters and two lines are
    // allowed, a text of 25 gives the first 10 and then the remaining 15 elided to the width. With
    // `lines` at 1 the text is elided straight away.
    QStringList out;
    const QFontMetricsF metrics(font);
    QString rest = text;
    while (!rest.isEmpty() && out.size() < lines) {
        if (out.size() == lines - 1 || metrics.horizontalAdvance(rest) <= width) {
            out << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The longest prefix that fits.
        qsizetype fit = 1;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
            ++fit;
        out << rest.left(fit);
        rest = rest.mid(fit);
    }
    return out;
}

} // namespace

ZorvLineMediaPlaceholderNode::ZorvLineMediaPlaceholderNode(ZorvLineMediaPlaceholder placeholder,
                                                           richtext::EditorTheme theme, ZorvLineMediaHeight height)
    : _placeholder(std::move(placeholder)), _theme(std::move(theme)), _height(std::move(height)) {}

ZorvLineMediaNodeState ZorvLineMediaPlaceholderNode::state() const {
    return {ZorvLineMediaNodeState::Kind::placeholder, _placeholder.icon, _placeholder.text, _placeholder.subtitle, {}};
}

// Without a height function the box is 16:9, so a width of 640 gives 360.
double ZorvLineMediaPlaceholderNode::layout(double width) {
    const double height = _height ? _height(width) : width * 9 / 16;
    box()->setSize(QSizeF(width, height));
    return height;
}

void ZorvLineMediaPlaceholderNode::paint(QPainter &painter, const QRectF &) const {
    paintPlaceholder(painter, QRectF(QPointF(), box()->size()), _placeholder, _theme);
}

// Static and free of node state, so the picture node can draw its failure with the same look. The
// painter's state is saved and restored around the drawing.
void ZorvLineMediaPlaceholderNode::paintPlaceholder(QPainter &painter, const QRectF &rect,
                                                    const ZorvLineMediaPlaceholder &placeholder,
                                                    const richtext::EditorTheme &theme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.surfaceContainer.value_or(theme.surface);
    fill.setAlpha(89);
    QPainterPath path;
    path.addRoundedRect(rect, 8, 8);
    painter.fillPath(path, fill);

    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    const QColor foreground = mediaPlaceholderForeground(theme);
    const QFont bodyFont = mediaPlaceholderFont(theme, theme.bodyMedium.fontSize.value_or(14));
    const QFont smallFont = mediaPlaceholderFont(theme, 12);
    const QStringList textLines = mediaPlaceholderLines(placeholder.text, bodyFont, inner.width(), 2);
    const QStringList subtitleLines =
        placeholder.subtitle.trimmed().isEmpty()
            ? QStringList()
            : mediaPlaceholderLines(placeholder.subtitle.trimmed(), smallFont, inner.width(), 1);
    const double bodyLine = QFontMetricsF(bodyFont).height();
    const double smallLine = QFontMetricsF(smallFont).height();
    // The gaps count only when their text is present: 8 above the main text, 4 above the subtitle.
    // The drawing below advances `y` by the same amounts, so change both together or the column is
    // no longer centred.
    const double texts = (textLines.isEmpty() ? 0 : 8 + bodyLine * textLines.size()) +
                         (subtitleLines.isEmpty() ? 0 : 4 + smallLine);
    // A low box (a file row) shrinks the icon before the texts overflow it.
    const double icon = std::clamp(rect.height() - 8 - texts, 16.0, 28.0);
    const double total = icon + texts;
    double y = inner.center().y() - total / 2;
    // The icon never goes below 16, so in a very low box the column can be taller than the box;
    // the clip keeps it from painting over its neighbours.
    painter.setClipRect(rect);
    // The icon gets the device's pixel ratio so that it is rendered for the real resolution; a
    // painter without a device counts as 1.
    LucideIconRenderer::paint(painter, QRectF(inner.center().x() - icon / 2, y, icon, icon),
                              LucideIconRequest{placeholder.icon, icon, foreground, std::nullopt,
                                                painter.device() ? painter.device()->devicePixelRatioF() : 1.0});
    y += icon;
    painter.setPen(foreground);
    if (!textLines.isEmpty()) {
        y += 8;
        painter.setFont(bodyFont);
        for (const QString &line : textLines) {
            painter.drawText(QRectF(inner.left(), y, inner.width(), bodyLine), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += bodyLine;
        }
    }
    if (!subtitleLines.isEmpty()) {
        y += 4;
        painter.setFont(smallFont);
        painter.drawText(QRectF(inner.left(), y, inner.width(), smallLine), Qt::AlignHCenter | Qt::AlignVCenter,
                         subtitleLines.first());
    }
    painter.restore();
}

ZorvLineMediaImageNode::ZorvLineMediaImageNode(ZorvLineMediaImageLoader::SourceKind kind, QString source,
                                               ZorvLineMediaPlaceholder failure, richtext::EditorTheme theme,
                                               ZorvLineMediaHeight height)
    : _kind(kind), _source(std::move(source)), _failure(std::move(failure)), _theme(std::move(theme)),
      _height(std::move(height)) {
    ZorvLineMediaImageLoader &loader = ZorvLineMediaImageLoader::shared();
    const QImage cached = loader.cached(_kind, _source);
    // A cached picture is taken at once, so the node skips the loading state and its first layout
    // already has the right proportions.
    if (!cached.isNull()) {
        _image = cached;
        _done = true;
        return;
    }
    // The shared loader can outlive this node. The callback captures a bare `this`, so it may use
    // it only while the token, which dies with the node, can still be locked.
    std::weak_ptr<int> alive = _alive;
    loader.load(_kind, _source, [this, alive](const QImage &image) {
        if (alive.lock())
            loaded(image);
    });
}

ZorvLineMediaImageNode::~ZorvLineMediaImageNode() = default;

// A null image means failure, and `_done` is what tells it from a picture still loading. The
// height usually changes with the answer, hence a layout request as well as a repaint. Without a
// host the result is only stored, for the next layout.
void ZorvLineMediaImageNode::loaded(const QImage &image) {
    _image = image;
    _done = true;
    if (host()) {
        host()->requestLayout(*this);
        host()->repaintBox(*box(), QRectF(QPointF(), box()->size()));
    }
}

ZorvLineMediaNodeState ZorvLineMediaImageNode::state() const {
    // `_done` is tested first because `_image` is null while loading too.
    if (!_done)
        return {ZorvLineMediaNodeState::Kind::imageLoading, {}, {}, {}, _source};
    if (_image.isNull())
        return {ZorvLineMediaNodeState::Kind::placeholder, _failure.icon, _failure.text, _failure.subtitle, {}};
    return {ZorvLineMediaNodeState::Kind::image, {}, {}, {}, _source};
}

double ZorvLineMediaImageNode::layout(double width) {
    double height = 0;
    // Once there is a picture its own proportions win over the height function: 1200x800 at width
    // 600 gives 400. Until then, or after a failure, the function decides, or else 0.62 of the
    // width, here 372.
    if (!_image.isNull() && _image.width() > 0)
        height = width * _image.height() / _image.width();
    else
        height = _height ? _height(width) : width * 0.62;
    box()->setSize(QSizeF(width, height));
    return height;
}

void ZorvLineMediaImageNode::paint(QPainter &painter, const QRectF &) const {
    const QRectF rect(QPointF(), box()->size());
    if (!_done) {
        QColor fill = _theme.surfaceContainer.value_or(_theme.surface);
        fill.setAlpha(89);
        painter.fillRect(rect, fill);
        return;
    }
    if (_image.isNull()) {
        ZorvLineMediaPlaceholderNode::paintPlaceholder(painter, rect, _failure, _theme);
        return;
    }
    // The box may still have its loading size when this runs, so the picture is fitted, not
    // stretched. In a box of 600x372, a 1200x800 picture is drawn at 558x372, starting 21 from the
    // left.
    const QSizeF fitted = QSizeF(_image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, _image);
    painter.restore();
}

// Hands the child's requests to the slot's host as the slot's own.
class ZorvLineMediaSlotNode::ChildHost : public richtext::RenderNodeHost {
public:
    // Holds plain references, so it must not outlive the slot or the host; the slot creates it in
    // mount() and drops it in unmount().
    ChildHost(ZorvLineMediaSlotNode &slot, richtext::RenderNodeHost &host) : _slot(slot), _host(host) {}
    void repaintBox(const richtext::RenderBox &box, const QRectF &localRect) override {
        // The child's box goes through unchanged, since it is parented to the slot's box.
        _host.repaintBox(box, localRect);
    }
    void addPostFrameCallback(std::function<void()> callback) override {
        _host.addPostFrameCallback(std::move(callback));
    }
    // This and the calls below replace the child with the slot, because the slot is the node that
    // was mounted on the outer host.
    void requestLayout(richtext::BlockRenderNode &) override { _host.requestLayout(_slot); }
    void requestKeyFocus(richtext::BlockRenderNode &) override { _host.requestKeyFocus(_slot); }
    void releaseKeyFocus(richtext::BlockRenderNode &) override { _host.releaseKeyFocus(_slot); }
    void hoverChanged(richtext::BlockRenderNode &) override { _host.hoverChanged(_slot); }

private:
    ZorvLineMediaSlotNode &_slot;
    richtext::RenderNodeHost &_host;
};

ZorvLineMediaSlotNode::ZorvLineMediaSlotNode(std::unique_ptr<richtext::BlockRenderNode> child)
    : _child(std::move(child)) {
    if (_child)
        _child->box()->setParent(box());
}

ZorvLineMediaSlotNode::~ZorvLineMediaSlotNode() {
    // Done in the body because members are destroyed in reverse order: `_childHost` would go
    // before `_child`, leaving a mounted child with a dead host.
    if (_childMounted && _child)
        _child->unmount();
}

ZorvLineMediaNodeState ZorvLineMediaSlotNode::state() const {
    if (const auto *media = dynamic_cast<const ZorvLineMediaNode *>(_child.get()))
        return media->state();
    // Any child that is not a media node, and an empty slot too, reports as video without a
    // source.
    return {ZorvLineMediaNodeState::Kind::video, {}, {}, {}, {}};
}

// Does nothing until the slot has a host, so setChild() may be called before mounting; mount()
// then catches up.
void ZorvLineMediaSlotNode::mountChild() {
    if (!_child || !_childHost)
        return;
    _child->box()->setParent(box());
    _child->mount(*_childHost, nullptr);
    _childMounted = true;
}

// The old child is unmounted while its host still exists, and only then destroyed by the
// assignment. A null child is allowed and leaves a slot of height 0.
void ZorvLineMediaSlotNode::setChild(std::unique_ptr<richtext::BlockRenderNode> child) {
    if (_childMounted && _child)
        _child->unmount();
    _childMounted = false;
    _child = std::move(child);
    if (_child)
        _child->box()->setParent(box());
    mountChild();
    if (host()) {
        host()->requestLayout(*this);
        host()->repaintBox(*box(), QRectF(QPointF(), box()->size()));
    } else if (_width >= 0) {
        layout(_width);
    }
}

void ZorvLineMediaSlotNode::mount(richtext::RenderNodeHost &host, richtext::BlockRenderNode *previous) {
    BlockRenderNode::mount(host, previous);
    // Has to exist before mountChild(), which returns early without it. `previous` goes to the
    // base class only; the child is mounted with none.
    _childHost = std::make_unique<ChildHost>(*this, host);
    mountChild();
}

// The reverse of mount(): the child goes first, and its host is released last because the child
// was mounted with a reference to it.
void ZorvLineMediaSlotNode::unmount() {
    if (_childMounted && _child)
        _child->unmount();
    _childMounted = false;
    BlockRenderNode::unmount();
    _childHost.reset();
}

double ZorvLineMediaSlotNode::layout(double width) {
    _width = width;
    const double height = _child ? _child->layout(width) : 0;
    box()->setSize(QSizeF(width, height));
    return height;
}

// The child is painted with no offset and the same clip, as its layout gave the slot exactly its
// own size. Events are forwarded unchanged for the same reason.
void ZorvLineMediaSlotNode::paint(QPainter &painter, const QRectF &clip) const {
    if (_child)
        _child->paint(painter, clip);
}

bool ZorvLineMediaSlotNode::pointerEvent(const richtext::RowPointerEvent &event) {
    return _child && _child->pointerEvent(event);
}

void ZorvLineMediaSlotNode::wheelEvent(const richtext::RowWheelEvent &event) {
    if (_child)
        _child->wheelEvent(event);
}

void ZorvLineMediaSlotNode::hoverEvent(const richtext::RowHoverEvent &event) {
    if (_child)
        _child->hoverEvent(event);
}

richtext::RowHover ZorvLineMediaSlotNode::hover() const { return _child ? _child->hover() : richtext::RowHover{}; }

bool ZorvLineMediaSlotNode::keyEvent(const richtext::RowKeyEvent &event) {
    return _child && _child->keyEvent(event);
}

} // namespace zorv

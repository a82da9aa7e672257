/*
 * Shows one video as a standalone widget by building a video block from plain fields and letting a
 * media resolver turn it into a render node. The nested host stands in for the editor around that
 * node: it mounts, lays out and repaints it and runs its deferred callbacks. Any change of fields
 * rebuilds the node, while the resolver is replaced only when the space id changes. Paint, mouse
 * and leave events are passed on to the current node, if there is one. A node is unmounted before
 * the resolver it came from is disposed, both on a change of space and on destruction.
 */
#include "parts/editor/richtext/zorv_line_rich_text_video_card_preview.h"
#include "moc_zorv_line_rich_text_video_card_preview.cpp"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"
#include "zorv_richtext/widgets/block_render_node.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace zorv {

using richtext::BlockRenderNode;
using richtext::RenderBox;

// Hosts the card's one render node and runs its after-frame steps after each paint.
class ZorvLineRichTextVideoCardPreview::Host : public richtext::RenderNodeHost {
public:
    explicit Host(ZorvLineRichTextVideoCardPreview &card) : _card(card) {}

    // The box and its rectangle are ignored: any change repaints the whole card.
    void repaintBox(const RenderBox &, const QRectF &) override { _card.update(); }
    // A hidden card gets no paint, so the flush is scheduled here too and does not wait for
    // paintEvent.
    void addPostFrameCallback(std::function<void()> callback) override {
        _callbacks.push_back(std::move(callback));
        _card.update();
        scheduleFlush();
    }
    void requestLayout(BlockRenderNode &) override {
        _card.updateGeometry();
        layout();
    }

    void scheduleFlush() {
        // Several requests before the timer fires share one flush.
        if (_flushScheduled)
            return;
        _flushScheduled = true;
        QPointer<ZorvLineRichTextVideoCardPreview> card(&_card);
        // The card is the timer's context object, so destroying the card cancels the call and the
        // captured host is not used afterwards.
        QTimer::singleShot(0, &_card, [this] { flush(); });
    }
    void flush() {
        // Cleared before the callbacks run, so that one of them can schedule the next flush.
        _flushScheduled = false;
        std::vector<std::function<void()>> callbacks;
        // Swapping empties the list first: a callback that adds another one appends to the new
        // list and does not disturb this loop, and the addition waits for the next flush.
        callbacks.swap(_callbacks);
        for (const auto &callback : callbacks)
            callback();
    }
    void setNode(std::unique_ptr<BlockRenderNode> node) {
        // The old node stays alive through the mount, which receives it as the predecessor, and is
        // unmounted only afterwards.
        std::unique_ptr<BlockRenderNode> old = std::move(_node);
        _node = std::move(node);
        if (_node) {
            QPointer<ZorvLineRichTextVideoCardPreview> card(&_card);
            // Maps the node's coordinates to the screen. With the card's corner at global (100,
            // 50), the node's point (10, 10) becomes (110, 60). The position is read on each call,
            // so a moved window needs no update here, and a destroyed card yields no transform.
            _node->box()->setRootTransform([card]() -> std::optional<QTransform> {
                if (!card)
                    return std::nullopt;
                const QPointF origin = card->mapToGlobal(QPointF(0, 0));
                return QTransform::fromTranslate(origin.x(), origin.y());
            });
            _node->mount(*this, old.get());
        }
        if (old)
            old->unmount();
        layout();
    }
    void layout() {
        // A card without width yet is laid out at width 1, so the node does not get zero.
        if (_node)
            _height = _node->layout(std::max(1, _card.width()));
        _card.update();
    }
    BlockRenderNode *node() const { return _node.get(); }
    double height() const { return _height; }
    void dropNode() {
        if (_node)
            _node->unmount();
        _node.reset();
    }

private:
    ZorvLineRichTextVideoCardPreview &_card;
    std::unique_ptr<BlockRenderNode> _node;
    std::vector<std::function<void()>> _callbacks;
    bool _flushScheduled = false;
    double _height = 0;
};

ZorvLineRichTextVideoCardPreview::ZorvLineRichTextVideoCardPreview(Fields fields, QWidget *parent)
    : ZorvLineRichTextVideoCardPreview(std::move(fields), nullptr, parent) {}

ZorvLineRichTextVideoCardPreview::ZorvLineRichTextVideoCardPreview(Fields fields, ResolverOptions resolverOptions,
                                                                   QWidget *parent)
    : QWidget(parent), _fields(std::move(fields)), _resolverOptions(std::move(resolverOptions)),
      _host(std::make_unique<Host>(*this)) {
    setMouseTracking(true);
    // Layouts ask heightForWidth only when the size policy says that height depends on width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    createResolver();
    rebuild();
}

ZorvLineRichTextVideoCardPreview::~ZorvLineRichTextVideoCardPreview() {
    // The node goes first, while its resolver and the host it is mounted on still exist.
    _host->dropNode();
    if (_resolver)
        _resolver->dispose();
}

void ZorvLineRichTextVideoCardPreview::createResolver() {
    ZorvLineRichTextMediaResolver::Options options;
    // A supplied function decides all options, including the space; the card's space id is filled
    // in here only when there is none.
    if (_resolverOptions)
        options = _resolverOptions(_fields.spaceId);
    else
        options.spaceId = _fields.spaceId;
    _resolver = std::make_unique<ZorvLineRichTextMediaResolver>(std::move(options));
}

void ZorvLineRichTextVideoCardPreview::setFields(Fields fields) {
    const bool otherSpace = fields.spaceId != _fields.spaceId;
    _fields = std::move(fields);
    if (otherSpace) {
        // The old resolver is kept until rebuild has swapped the nodes, so the outgoing node is
        // unmounted before its resolver is disposed.
        std::unique_ptr<ZorvLineRichTextMediaResolver> old = std::move(_resolver);
        createResolver();
        rebuild();
        if (old)
            old->dispose();
        return;
    }
    rebuild();
}

// A given id wins after trimming. Otherwise the first non-blank field, in the order listed, is
// hashed: asset id " a1 " with title "Intro" hashes "a1", so changing the title keeps the id. With
// every field blank the basis is "video".
QString ZorvLineRichTextVideoCardPreview::effectiveBlockId(const Fields &fields) {
    const QString id = fields.blockId.trimmed();
    if (!id.isEmpty())
        return id;
    QString basis = QStringLiteral("video");
    for (const QString &text : {fields.assetId, fields.file, fields.playbackUrl, fields.title})
        if (!text.trimmed().isEmpty()) {
            basis = text.trimmed();
            break;
        }
    // FNV-1a over the UTF-16 units: the same id in every run.
    quint32 hash = 2166136261u;
    for (const QChar c : basis) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    // The low 20 bits are kept, which gives at most five hex digits, without padding.
    return QStringLiteral("card-video-") + QString::number(hash & 0xFFFFFu, 16);
}

richtext::BlockRenderNode *ZorvLineRichTextVideoCardPreview::node() const { return _host->node(); }

void ZorvLineRichTextVideoCardPreview::rebuild() {
    richtext::VideoBlockFields block;
    block.assetId = _fields.assetId.trimmed();
    block.file = _fields.file.trimmed();
    block.playbackUrl = _fields.playbackUrl.trimmed();
    block.title = _fields.title.trimmed();
    block.aspectRatio = _fields.aspectRatio;
    const auto video = richtext::VideoBlockNode::create(effectiveBlockId(_fields), block);
    const richtext::EditorTheme theme =
        palette().color(QPalette::Window).lightness() < 128 ? richtext::EditorTheme::dark() : richtext::EditorTheme::light();
    richtext::EditorViewContext view;
    view.theme = &theme;
    view.direction = layoutDirection();
    view.view = this;
    std::unique_ptr<BlockRenderNode> node;
    if (_resolver)
        node = _resolver->resolveVideo(view, *video, QStringLiteral("card-video"));
    // No node from the resolver still leaves the card with something to show.
    if (!node && _resolver)
        node = _resolver->videoPlaceholder(view, *video, QStringLiteral("视频资源缺失"));
    _host->setNode(std::move(node));
}

// A missing, non-finite or non-positive ratio falls back to 16:9, which also keeps the division
// valid. Width 320 gives 180 by default and 240 for a ratio of 4:3.
int ZorvLineRichTextVideoCardPreview::heightForWidth(int width) const {
    const double ratio = _fields.aspectRatio && std::isfinite(*_fields.aspectRatio) && *_fields.aspectRatio > 0
                             ? *_fields.aspectRatio
                             : 16.0 / 9.0;
    return int(std::lround(width / ratio));
}

QSize ZorvLineRichTextVideoCardPreview::sizeHint() const { return QSize(320, heightForWidth(320)); }

void ZorvLineRichTextVideoCardPreview::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    if (BlockRenderNode *n = node())
        n->paint(painter, QRectF(event->rect()));
    // Runs from the event loop once this paint has returned, so callbacks do not change the node
    // while it is painting.
    _host->scheduleFlush();
}

void ZorvLineRichTextVideoCardPreview::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _host->layout();
}

void ZorvLineRichTextVideoCardPreview::mousePressEvent(QMouseEvent *event) {
    richtext::RowPointerEvent pointer;
    pointer.kind = richtext::RowPointerEvent::Kind::down;
    pointer.buttons = event->buttons();
    pointer.button = event->button();
    pointer.modifiers = event->modifiers();
    pointer.localPosition = event->position();
    pointer.globalPosition = event->globalPosition();
    // A press the node does not take goes to the base class, so a parent widget can still receive
    // it.
    if (BlockRenderNode *n = node(); n && n->pointerEvent(pointer)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ZorvLineRichTextVideoCardPreview::mouseMoveEvent(QMouseEvent *event) {
    if (BlockRenderNode *n = node()) {
        n->hoverEvent({richtext::RowHoverEvent::Kind::move, event->position(), event->globalPosition()});
        // Read after the hover event, so the tip belongs to the new position.
        setToolTip(n->hover().toolTip);
    }
    QWidget::mouseMoveEvent(event);
}

void ZorvLineRichTextVideoCardPreview::leaveEvent(QEvent *event) {
    if (BlockRenderNode *n = node())
        n->hoverEvent({richtext::RowHoverEvent::Kind::exit, {}, {}});
    QWidget::leaveEvent(event);
}

} // namespace zorv

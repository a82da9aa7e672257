/*
 * Shows resolved media blocks outside the editor by acting as the render host that their nodes
 * expect. The constructor resolves each block into a node, mounts it on this widget and lays the
 * cards out; from then on the nodes call back through the host methods to ask for a repaint, a
 * later callback or a new layout. Painting only reads the rectangles that relayout() stored, so a
 * change in size has to pass through relayout() first.
 */
#include "debug/note/note_media_debug_section.h"
#include "moc_note_media_debug_section.cpp"

#include "debug/note/note_media_fixture_space.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QPainter>
#include <QTimer>

namespace zorv {
namespace {

constexpr double kSectionMargin = 16;
constexpr double kSectionGap = 16;
constexpr double kCaptionHeight = 22;

QString noteMediaSectionCaption(const QString &blockId) {
    static const std::vector<std::pair<QString, QString>> captions = {
        {QStringLiteral("img-loaded"), QStringLiteral("图片：资源已下载")},
        {QStringLiteral("img-local"), QStringLiteral("图片：空间内的本地文件")},
        {QStringLiteral("img-second"), QStringLiteral("图片：第二个资源")},
        {QStringLiteral("img-missing"), QStringLiteral("图片：资源缺失")},
        {QStringLiteral("img-loading"), QStringLiteral("图片：加载中")},
        {QStringLiteral("img-none"), QStringLiteral("图片：没有来源")},
    };
    // Blocks without an entry of their own, which here means the file blocks, get the general
    // caption below.
    for (const auto &[id, caption] : captions)
        if (id == blockId)
            return caption;
    return QStringLiteral("文件");
}

} // namespace

NoteMediaDebugSection::NoteMediaDebugSection(const NoteMediaFixtureSpace &space, richtext::EditorTheme theme,
                                             QWidget *parent)
    : QWidget(parent), _theme(std::move(theme)), _resolver(space.makeResolver()) {
    setObjectName(QStringLiteral("NoteMediaDebugSection"));
    richtext::EditorViewContext view;
    // Points at the member, not at the constructor's argument, so the address stays good for as
    // long as the section lives.
    view.theme = &_theme;
    for (const richtext::BlockVector &list : {space.imageBlocks, space.fileBlocks}) {
        for (const richtext::BlockPtr &block : list) {
            Card card;
            card.blockId = block->id();
            card.caption = noteMediaSectionCaption(block->id());
            card.node = _resolver->resolve(view, *block, richtext::ZorvRichTextVideoMediaResolveEntry::inlineFrame);
            // Blocks that resolve to nothing get no card. A stored card therefore has a node, and
            // the loops elsewhere use it without a check.
            if (!card.node)
                continue;
            card.node->mount(*this, nullptr);
            _cards.push_back(std::move(card));
        }
    }
    relayout();
}

NoteMediaDebugSection::~NoteMediaDebugSection() {
    // Nodes are unmounted while this host still exists, then destroyed, and the resolver that made
    // them is disposed of last.
    for (Card &card : _cards)
        card.node->unmount();
    _cards.clear();
    _resolver->dispose();
}

// The section keeps ownership; the pointer ends with it.
richtext::BlockRenderNode *NoteMediaDebugSection::node(const QString &blockId) const {
    for (const Card &card : _cards)
        if (card.blockId == blockId)
            return card.node.get();
    return nullptr;
}

QRectF NoteMediaDebugSection::frameOf(const QString &blockId) const {
    for (const Card &card : _cards)
        if (card.blockId == blockId)
            return card.frame;
    return {};
}

QSize NoteMediaDebugSection::sizeHint() const { return QSize(720, _contentHeight); }

// Puts each card in the column that is shorter so far, the left one on a tie. At width 720 a
// column is (720 - 32 - 16) / 2 = 336 wide, with x at 16 and 368. A first node 189 high has its
// caption at y 16 and its frame from 38 to 227, so that column goes on at 243 and the next card
// goes right. Below a width of 288 the columns stay at 120 and run past the edge.
void NoteMediaDebugSection::relayout() {
    const double columnWidth = std::max(120.0, (width() - 2 * kSectionMargin - kSectionGap) / 2);
    double columnBottom[2] = {kSectionMargin, kSectionMargin};
    for (Card &card : _cards) {
        const int column = columnBottom[0] <= columnBottom[1] ? 0 : 1;
        const double x = kSectionMargin + column * (columnWidth + kSectionGap);
        const double y = columnBottom[column];
        // The node is laid out first since its height follows from the width; whatever exceeds 260
        // is cut off by the clip in paintEvent.
        const double height = std::min(card.node->layout(columnWidth), 260.0);
        card.node->box()->setSize(QSizeF(columnWidth, height));
        card.captionRect = QRectF(x, y, columnWidth, kCaptionHeight);
        card.frame = QRectF(x, y + kCaptionHeight, columnWidth, height);
        card.node->box()->setOffset(card.frame.topLeft());
        columnBottom[column] = card.frame.bottom() + kSectionGap;
    }
    const int height = int(std::ceil(std::max(columnBottom[0], columnBottom[1])));
    // Only a changed height is announced, so a resize that leads back here does not keep setting
    // off new layouts.
    if (height != _contentHeight) {
        _contentHeight = height;
        updateGeometry();
    }
}

void NoteMediaDebugSection::repaintBox(const richtext::RenderBox &, const QRectF &) { update(); }

void NoteMediaDebugSection::addPostFrameCallback(std::function<void()> callback) {
    // With this widget as context, a callback still pending when the section is destroyed is
    // dropped.
    QTimer::singleShot(0, this, std::move(callback));
}

void NoteMediaDebugSection::requestLayout(richtext::BlockRenderNode &) {
    // One node's new height can move the cards after it, even to the other column, so all are
    // placed again.
    relayout();
    update();
}

void NoteMediaDebugSection::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

void NoteMediaDebugSection::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), _theme.surface);
    QFont font;
    if (!_theme.fontFamilies.isEmpty())
        font.setFamilies(_theme.fontFamilies);
    font.setPixelSize(13);
    painter.setFont(font);
    for (const Card &card : _cards) {
        painter.setPen(_theme.onSurfaceVariant.value_or(_theme.onSurface));
        painter.drawText(card.captionRect, Qt::AlignLeft | Qt::AlignVCenter, card.caption);
        painter.save();
        // Nodes paint from their own origin, so the painter is moved to the frame and clipped to
        // it; restore() undoes both before the next caption, which uses widget coordinates.
        painter.translate(card.frame.topLeft());
        painter.setClipRect(QRectF(QPointF(), card.frame.size()));
        card.node->paint(painter, QRectF(QPointF(), card.frame.size()));
        painter.restore();
    }
}

} // namespace zorv

/*
 * Sizes mind map nodes and picks their colours and connector lines by depth. getNodeSize measures
 * text or takes stored picture or formula dimensions, adds padding and icons, and keeps the result
 * in the node's info for the next call. MindLevelStyle colours a depth-1 node by its own index and
 * deeper nodes by the index of their depth-1 ancestor, so one palette index runs through a whole
 * branch. Depth must therefore be set before sizes or colours are asked for.
 */
#include "zorv_mindmap/style/mind_style.h"

#include "zorv_mindmap/data/mind_node.h"

#include <QFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <atomic>

namespace zorv::mindmap {

namespace {

// Raised by measureText. Relaxed order is enough, because no other data is published through this
// count.
std::atomic<std::uint64_t> gMindTextMeasurements{0};

} // namespace

MindStyle::MindStyle(double width, QColor color) : connectorWidth(width), connectorColor(color) {}

MindStyle::~MindStyle() = default;

std::optional<LinePath> MindStyle::buildParentPath(MindNode &, QPointF, double) const { return std::nullopt; }

// These are pixel sizes, as they end up in QFont::setPixelSize. A depth below 0 counts as the
// root.
double MindStyle::fontSizeForDepth(int depth) { return depth <= 0 ? 24 : depth == 1 ? 16 : 14; }

double MindStyle::horizontalPaddingForDepth(int depth) { return depth <= 0 ? 24 : depth == 1 ? 16 : 8; }

double MindStyle::verticalPaddingForDepth(int depth) { return depth <= 0 ? 12 : depth == 1 ? 8 : 4; }

QFont MindStyle::plainFont(double pixelSize) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // Qt needs a pixel size above 0, so one that rounds to 0 becomes 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont MindStyle::mergeFontSize(const QFont *textStyle, double pixelSize) {
    if (!textStyle)
        return plainFont(pixelSize);
    QFont font = *textStyle;
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

QSizeF MindStyle::measureText(const QString &text, const QFont &font) {
    gMindTextMeasurements.fetch_add(1, std::memory_order_relaxed);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    QSizeF size;
    if (line.isValid()) {
        // Far wider than normal text, so that the natural width is what the text itself needs.
        line.setLineWidth(1e7);
        size = QSizeF(line.naturalTextWidth(), line.height());
    }
    layout.endLayout();
    return size;
}

std::uint64_t MindStyle::textMeasurements() { return gMindTextMeasurements.load(std::memory_order_relaxed); }

// A depth-1 node with text 100 wide gets 100 + 2 * 16 + kBorderAllowance, or kMinWidth if that is
// larger. The height has no minimum.
QSizeF MindStyle::getWithBorderSize(const MindNode &node, QSizeF contentSize) const {
    const double width = std::max(kMinWidth, contentSize.width() + 2 * horizontalPaddingForDepth(node.depth) +
                                                 kBorderAllowance);
    const double height = contentSize.height() + 2 * verticalPaddingForDepth(node.depth) + kBorderAllowance;
    return QSizeF(width, height);
}

QSizeF MindStyle::getTextSize(const MindNode &node, const QFont *textStyle) const {
    const QFont font = mergeFontSize(textStyle, fontSizeForDepth(node.depth));
    const QSizeF text = measureText(measuredText(node.info->content.value_or(QString())), font);
    return getWithBorderSize(node, text);
}

// info.width and info.height act as a cache. After a change of content, picture, icons, depth or
// textStyle the old size stays in force until one of the two is cleared. A picture takes priority
// over a formula, and a formula over text.
QSizeF MindStyle::getNodeSize(MindNode &node, const QFont *textStyle) const {
    MindNodeInfo &info = *node.info;
    if (info.width && info.height)
        return QSizeF(*info.width, *info.height);
    QSizeF box;
    if (info.image) {
        // A negative height is raised to 0 here; a negative width needs no such step, because
        // getWithBorderSize applies kMinWidth.
        box = getWithBorderSize(node, QSizeF(info.imageShowWidth.value_or(0),
                                             std::max(0.0, info.imageShowHeight.value_or(0))));
    } else if (!info.formula) {
        box = getTextSize(node, textStyle);
    } else {
        box = getWithBorderSize(node, QSizeF(info.formulaWidth.value_or(0),
                                             std::max(0.0, info.formulaHeight.value_or(0))));
    }
    const auto addIcon = [&] {
        box.setWidth(box.width() + kIconSize);
        box.setHeight(std::max(box.height(), kIconSize));
    };
    if (info.link || info.note)
        addIcon();
    if (info.isTodo == true)
        addIcon();
    if (node.isZorvLink())
        addIcon();
    info.width = box.width();
    info.height = box.height();
    return box;
}

// ---- level colours ----

namespace {

QColor mindRgb(QRgb rgb) { return QColor::fromRgb(rgb); }

} // namespace

// QColor::fromRgb ignores alpha, so these values are opaque. Entry i belongs with entry i of
// secondaryFontColors, because background and font are picked with the same index; the two
// third-level lists pair up the same way. Reorder them together.
const MindLevelStyle::Palette MindLevelStyle::secondaryBackgroundColors = {
    mindRgb(0xF10505), mindRgb(0xFF6400), mindRgb(0xF4A101), mindRgb(0x03A15A), mindRgb(0x008CFD), mindRgb(0x3D00FF)};
const MindLevelStyle::Palette MindLevelStyle::secondaryFontColors = {
    mindRgb(0xFFFFFF), mindRgb(0x020000), mindRgb(0x070000), mindRgb(0xF7F8F8), mindRgb(0xF7F8F8), mindRgb(0xFDFDFD)};
const MindLevelStyle::Palette MindLevelStyle::thirdBackgroundColors = {
    mindRgb(0xF69797), mindRgb(0xF3AC7E), mindRgb(0xFFD75E), mindRgb(0x77EFB4), mindRgb(0x7CBCF1), mindRgb(0x9779F4)};
const MindLevelStyle::Palette MindLevelStyle::thirdFontColors = {
    mindRgb(0x472D2D), mindRgb(0x4E3728), mindRgb(0x574729), mindRgb(0x1F3C2E), mindRgb(0x121A22), mindRgb(0x2B2245)};
const MindLevelStyle::Palette MindLevelStyle::buttonColors = {
    mindRgb(0xFD8C00), mindRgb(0xFF003D), mindRgb(0x0605F1), mindRgb(0xFF6400), mindRgb(0xF4A101), mindRgb(0x03A15A)};

MindLevelStyle::MindLevelStyle() : MindStyle(2.0, QColor::fromRgb(0x2196F3)) {}

const MindLevelStyle &MindLevelStyle::instance() {
    static const MindLevelStyle style;
    return style;
}

// The second remainder brings negative indexes into range: with six colours, -1 gives 5 and 8
// gives 2.
QColor MindLevelStyle::pick(const Palette &palette, int index) {
    const int size = int(palette.size());
    return palette[size_t(((index % size) + size) % size)];
}

// Climbs to the depth-1 ancestor and returns its index. The root, and a node whose chain of
// parents ends before depth 1, give 0.
int getSecondaryIndex(const MindNode &node) {
    if (node.depth <= 0)
        return 0;
    const MindNode *current = &node;
    // Keeps the ancestor alive while current points to it as a raw pointer.
    MindNodePtr hold;
    while (current->depth > 1) {
        hold = current->parent();
        if (!hold)
            return 0;
        current = hold.get();
    }
    return current->depth == 1 ? current->getIndex() : 0;
}

QColor MindLevelStyle::getBackgroundColor(const MindNode &node) {
    if (node.depth == 0)
        return QColor::fromRgb(0x000000);
    if (node.depth == 1)
        return pick(secondaryBackgroundColors, node.getIndex());
    return pick(thirdBackgroundColors, getSecondaryIndex(node));
}

QColor MindLevelStyle::getFontColor(const MindNode &node) {
    if (node.depth == 0)
        return QColor::fromRgb(0xFFFFFF);
    if (node.depth == 1)
        return pick(secondaryFontColors, node.getIndex());
    return pick(thirdFontColors, getSecondaryIndex(node));
}

// Two palette places away from the node's own background, so that the cursor differs from it:
// index 5 gives (5 + 2) % 6 = 1. The root has no colour of its own here.
std::optional<QColor> MindLevelStyle::getCursorColor(const MindNode &node) {
    if (node.depth == 0)
        return std::nullopt;
    if (node.depth == 1)
        return pick(secondaryBackgroundColors, node.getIndex() + 2);
    return pick(thirdBackgroundColors, getSecondaryIndex(node) + 2);
}

// Deeper nodes have a background from the third palette, so their buttons take the secondary one
// at the same index.
QColor MindLevelStyle::getIconButtonColor(const MindNode &node) {
    if (node.depth <= 1)
        return pick(buttonColors, getSecondaryIndex(node));
    return pick(secondaryBackgroundColors, getSecondaryIndex(node));
}

QColor MindLevelStyle::getExpandButtonColor(const MindNode &node) {
    if (node.depth == 0)
        return getBackgroundColor(node);
    return pick(thirdBackgroundColors, getSecondaryIndex(node));
}

QColor MindLevelStyle::getPathColor(const MindNode &node) {
    return pick(secondaryBackgroundColors, getSecondaryIndex(node));
}

// The node must be owned by a shared pointer, as shared_from_this throws otherwise.
std::optional<LinePath> MindLevelStyle::buildParentPath(MindNode &node, QPointF origin, double scale) const {
    const MindNodePtr up = node.parent();
    if (!up)
        return std::nullopt;
    LinePath line;
    // Both ends reach 4 * scale into the nodes. At scale 1, a parent at x 0 and 100 wide starts
    // the line at 96, and a child at x 150 ends it at 154, before origin is added.
    line.start = QPointF(up->position.x() + up->size.width(), up->position.y() + up->size.height() / 2) + origin -
                 QPointF(4 * scale, 0);
    line.end = QPointF(node.position.x(), node.position.y() + node.size.height() / 2) + origin +
               QPointF(4 * scale, 0);
    line.color = getPathColor(node);
    line.node = node.shared_from_this();
    line.scale = scale;
    return line;
}

} // namespace zorv::mindmap

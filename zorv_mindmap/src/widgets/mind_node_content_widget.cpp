/*
 * Draws one mind map node into a rectangle given by the caller, tells which part of it lies under
 * a point, and hands edits and actions on to the controllers. The node and its controller are read
 * afresh through the edit controller on each call, so style and geometry are worked out again
 * every time. Style feeds the layout, and painting, hit testing and editor placement share that
 * layout, which keeps clickable areas in step with what is drawn. They match only if callers pass
 * the same rectangle to each.
 */
#include "zorv_mindmap/widgets/mind_node_content_widget.h"

#include "mind_icons.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/node_edit_controller.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/mind_image_store.h"
#include "zorv_mindmap/widgets/mind_link_opener.h"
#include "zorv_richtext/math/math_typesetter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zorv::mindmap {

// The edit controller must not be null, because node() dereferences it right here. The text member
// starts as the node's content, or empty without a node, and onEditorChanged refreshes it later.
MindNodeContentWidget::MindNodeContentWidget(std::shared_ptr<NodeEditController> editController,
                                             std::optional<QString> docRootDir, MindImageStore *images)
    : _edit(std::move(editController)), _docRootDir(std::move(docRootDir)), _images(images) {
    const MindNodePtr shown = node();
    text = shown ? shown->info->content.value_or(QString()) : QString();
}

MindNodeContentWidget::~MindNodeContentWidget() = default;

MindNodePtr MindNodeContentWidget::node() const { return _edit->node; }

MindMapController *MindNodeContentWidget::controller() const { return _edit->mindMapController; }

// Without a node, controller or document only the font and two colours are set, and the other
// fields keep their Appearance defaults. Otherwise font size and padding follow the node's depth.
MindNodeContentWidget::Appearance MindNodeContentWidget::appearance() const {
    Appearance look;
    const MindNodePtr shown = node();
    MindMapController *owner = controller();
    // Points into the controller's own style, so it must not outlive this call. Null means that no
    // style was supplied.
    const QFont *style = owner && owner->textStyle ? &*owner->textStyle : nullptr;
    if (!shown || !owner || !owner->document) {
        look.font = style ? *style : MindStyle::plainFont(14);
        look.fontColor = QColor(Qt::black);
        look.iconColor = QColor(Qt::black);
        return look;
    }
    const int depth = shown->depth;
    look.fontSize = MindStyle::fontSizeForDepth(depth);
    look.padding = QMarginsF(MindStyle::horizontalPaddingForDepth(depth), MindStyle::verticalPaddingForDepth(depth),
                             MindStyle::horizontalPaddingForDepth(depth), MindStyle::verticalPaddingForDepth(depth));
    look.margin = 2;
    look.background = MindLevelStyle::getBackgroundColor(*shown);
    look.fontColor = MindLevelStyle::getFontColor(*shown);
    look.iconColor = MindLevelStyle::getIconButtonColor(*shown);
    look.cursorColor = MindLevelStyle::getCursorColor(*shown);
    look.iconSize = MindMapController::getIconSize();
    look.font = MindStyle::mergeFontSize(style, look.fontSize);
    // The extra half pixel between letters applies only when the controller supplies no text
    // style.
    if (!style)
        look.font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return look;
}

QFont MindNodeContentWidget::textFont() const { return appearance().font; }

// Image and formula nodes are drawn as usual even while isEditing is set; only text nodes give way
// to an editor.
bool MindNodeContentWidget::showsEditor() const {
    const MindNodePtr shown = node();
    return shown && shown->isEditing && !shown->info->image && !shown->info->formula;
}

// In capture mode the anchor is left out of the layout altogether, so its width goes to the
// content.
bool MindNodeContentWidget::showsMenuAnchor() const {
    MindMapController *owner = controller();
    return _edit->hasChildInfo() && !(owner && owner->isCaptureMode);
}

// A specific icon appears only when the node has a single suffix and fewer than two child notes. A
// link wins over the notebook icon.
QString MindNodeContentWidget::menuAnchorIcon() const {
    const MindNodePtr shown = node();
    if (shown && shown->isSingleSuffix() && shown->childNoteList().size() < 2)
        return shown->info->link ? QStringLiteral("link") : QStringLiteral("notebook-pen");
    return QStringLiteral("circle-ellipsis");
}

// Shrinks the rectangle by margin, then padding, and takes icons off both ends; the content gets
// what remains. With a row from 0 to 200 and an icon size of 32, a to-do node with a menu anchor
// gets its check box at 0 to 32, the anchor at 168 to 200 and content 136 wide. Parts that do not
// apply stay empty, which paint() reads as absent.
MindNodeContentWidget::Layout MindNodeContentWidget::layout(const QRectF &rect) const {
    Layout out;
    const Appearance look = appearance();
    out.box = rect.adjusted(look.margin, look.margin, -look.margin, -look.margin);
    out.row = out.box.marginsRemoved(look.padding);
    const MindNodePtr shown = node();
    // Box and row are already filled in here, so editorRect() gives a usable result even without a
    // node.
    if (!shown)
        return out;
    // A size of zero or less would make every icon rectangle empty and so hide the icons.
    const double icon = look.iconSize > 0 ? look.iconSize : 32;
    double left = out.row.left();
    double right = out.row.right();
    const double middle = out.row.center().y();
    if (shown->info->isTodo == true) {
        out.checkBox = QRectF(left, middle - icon / 2, icon, icon);
        left += icon;
    }
    if (shown->isZorvLink()) {
        out.zorvLink = QRectF(left, middle - icon / 2, icon, icon);
        left += icon;
    }
    if (showsMenuAnchor()) {
        out.menuAnchor = QRectF(right - icon, middle - icon / 2, icon, icon);
        right -= icon;
    }
    // The clamp matters in narrow nodes: a row 50 wide with an icon of 32 at each end leaves 18 -
    // 32 = -14, which becomes 0.
    out.content = QRectF(left, out.row.top() + 1, std::max(0.0, right - left), std::max(0.0, out.row.height() - 2));
    return out;
}

// The editor takes the full row, icon areas included, which is why paint() and hitTest() ignore
// the icons while it shows.
QRectF MindNodeContentWidget::editorRect(const QRectF &rect) const { return layout(rect).row; }

namespace {

void mindPaintCheckBox(QPainter &painter, const QRectF &box, bool checked, const QColor &color) {
    // A Material check box: 18 across inside its 32 box, radius 4.
    const QRectF square(box.center() - QPointF(9, 9), QSizeF(18, 18));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (checked) {
        painter.setPen(QPen(color, 2));
        painter.setBrush(color);
        // The pen is 2 wide and centred on the path, so insetting by 1 keeps the outline within
        // the 18 square.
        painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 4, 4);
        paintMindIcon(painter, QStringLiteral("check"), square.adjusted(2, 2, -2, -2), Qt::white);
    } else {
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(1, 1, -1, -1), 4, 4);
    }
    painter.restore();
}

// A formula shows its typeset rendering at 24 px (the size the formula dialog measured its box
// at), centred in its box and made smaller when the box is; a source that does not typeset shows
// as text in the code font.
void mindPaintFormula(QPainter &painter, const QRectF &area, const MindNodeInfo &info, const QColor &color) {
    const double width = info.formulaWidth.value_or(0);
    const double height = info.formulaHeight.value_or(0);
    const QRectF box(area.center() - QPointF(width / 2, height / 2), QSizeF(width, height));
    // A formula with no stored width or height, or a zero one, draws nothing at all, not even its
    // source text.
    if (box.isEmpty())
        return;
    const QString source = info.formula.value_or(QString());
    painter.save();
    painter.setClipRect(box);
    const richtext::MathFormulaPtr math =
        source.isEmpty() ? nullptr : richtext::cachedMath(source, richtext::MathStyle::display, 24);
    if (math && math->isValid() && math->width() > 0 && math->height() > 0) {
        // Only shrinks, never enlarges, and keeps the proportions. A formula of 200 by 30 in a box
        // of 100 by 20 gives min(1, 0.5, 0.67) = 0.5, so it is drawn at 100 by 15.
        const double scale = std::min({1.0, box.width() / math->width(), box.height() / math->height()});
        const QSizeF shown(math->width() * scale, math->height() * scale);
        const QPointF topLeft(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2);
        if (scale < 1) {
            // Translation has to come before scaling, otherwise the offset would be scaled too and
            // the formula would miss its centred place.
            painter.translate(topLeft);
            painter.scale(scale, scale);
            math->paint(painter, QPointF(0, 0), color);
        } else {
            math->paint(painter, topLeft, color);
        }
    } else {
        // The font follows the box height within limits: a height of 30 gives 18, 50 gives 24
        // instead of 30, and 5 gives 6 instead of 3.
        const QFont font = mindCodeFont(std::clamp(height * 0.6, 6.0, 24.0));
        painter.setFont(font);
        painter.setPen(color);
        const QString shown = QFontMetricsF(font).elidedText(source, Qt::ElideRight, box.width());
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

} // namespace

void MindNodeContentWidget::paint(QPainter &painter, const QRectF &rect) const {
    const MindNodePtr shown = node();
    if (!shown)
        return;
    const Appearance look = appearance();
    const Layout parts = layout(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.background);
    painter.drawRoundedRect(parts.box, 8, 8);
    // This early exit needs its own restore() to balance the save() above.
    if (showsEditor()) {
        // The editor lies over the box.
        painter.restore();
        return;
    }
    const MindNodeInfo &info = *shown->info;
    if (!parts.checkBox.isEmpty())
        mindPaintCheckBox(painter, parts.checkBox, info.isChecked == true, look.iconColor);
    if (!parts.zorvLink.isEmpty())
        paintMindIcon(painter, QStringLiteral("infinity"), parts.zorvLink.adjusted(4, 4, -4, -4), look.iconColor);
    // The order decides what a node shows: an image hides a formula, and a formula hides the text.
    if (info.image) {
        // DocImageNode: the asset's picture at the stored display size.
        const QString reference = *info.image;
        const QSizeF display(info.imageShowWidth.value_or(0), info.imageShowHeight.value_or(0));
        const QRectF target(parts.content.center() - QPointF(display.width() / 2, display.height() / 2), display);
        if (_images) {
            if (const QImage *picture = _images->image(reference)) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(target, *picture);
            } else {
                // Nothing is drawn for a picture the store does not have yet. Each paint in that
                // state asks again, and a later paint shows the picture once the store returns it.
                _images->request(reference);
            }
        }
    } else if (info.formula) {
        mindPaintFormula(painter, parts.content, info, look.fontColor);
    } else {
        painter.setFont(look.font);
        const QString content = info.content.value_or(QString());
        MindMapController *owner = controller();
        // An empty node tells how to fill it, faintly, on the canvas only.
        const bool hint = content.isEmpty() && !(owner && owner->isCaptureMode);
        QColor ink = look.fontColor;
        // Multiplying keeps any transparency the font colour already has: an alpha of 0.5 becomes
        // 0.275.
        if (hint)
            ink.setAlphaF(ink.alphaF() * 0.55);
        painter.setPen(ink);
        const QString text = hint ? MindStyle::kEmptyNodeHint : content;
        // The spare pixel stops text that is a fraction too wide from being cut: 100.4 still fits
        // content of 100.
        const QString shownText = QFontMetricsF(look.font).elidedText(text, Qt::ElideRight, parts.content.width() + 1);
        painter.drawText(parts.content, Qt::AlignCenter | Qt::TextSingleLine, shownText);
    }
    // The icon is drawn at 24, while the clickable area has the full icon size, so at 32 it
    // reaches 4 further on each side.
    if (!parts.menuAnchor.isEmpty())
        paintMindIcon(painter, menuAnchorIcon(), QRectF(parts.menuAnchor.center() - QPointF(12, 12), QSizeF(24, 24)),
                      look.iconColor);
    painter.restore();
}

// Icons are tested first because the whole rectangle also contains them. Absent parts are empty
// rectangles and match no point. Margin, padding and the infinity icon all count as content.
MindNodeContentWidget::Part MindNodeContentWidget::hitTest(const QRectF &rect, QPointF point) const {
    const Layout parts = layout(rect);
    if (!showsEditor()) {
        if (parts.checkBox.contains(point))
            return Part::checkBox;
        if (parts.menuAnchor.contains(point))
            return Part::menuAnchor;
    }
    return rect.contains(point) ? Part::content : Part::none;
}

// The node receives the new content last, after both callbacks have run, so a callback should take
// the text from its argument and not from the node. The node is looked up only then, in case a
// callback changed it.
void MindNodeContentWidget::onEditorChanged(const InputNotification &value) {
    text = value.text;
    if (dispatch)
        dispatch(value);
    if (_edit->onLabelChanged)
        _edit->onLabelChanged(value.text);
    if (const MindNodePtr shown = node())
        shown->setContent(value.text);
}

// Editing is closed before the notification goes out, so the receiver runs after closeEdit(). The
// selection is collapsed at the end: "abc" gives start and end 3. The text is not written to the
// node here; onEditorChanged does that.
void MindNodeContentWidget::onEditorSubmitted(const QString &submitted) {
    _edit->closeEdit();
    InputNotification value;
    value.text = submitted;
    value.selectionStart = value.selectionEnd = int(submitted.size());
    if (dispatch)
        dispatch(value);
}

void MindNodeContentWidget::pressMenuAnchor(QWidget *parent, const std::function<void()> &openMenu) {
    const MindNodePtr shown = node();
    if (!shown)
        return;
    if (shown->isSingleSuffix()) {
        if (shown->info->link)
            openLink(parent);
        else if (_edit->getExistChildNoteList().size() == 1)
            openChildNote();
    }
    if (openMenu)
        openMenu();
}

// A node without a link still reaches the opener, with an empty string.
void MindNodeContentWidget::openLink(QWidget *parent) {
    const MindNodePtr shown = node();
    if (shown)
        MindLinkOpener::open(shown->info->link.value_or(QString()), parent);
}

void MindNodeContentWidget::openChildNote() {
    // Child notes open through an enclosing mind-document controller, which no host provides.
}

void MindNodeContentWidget::removeLink() {
    if (MindMapController *owner = controller())
        owner->removeLink(node());
}

void MindNodeContentWidget::removeNote(const QString &id) {
    if (MindMapController *owner = controller())
        owner->removeNote(node(), id);
}

// Anything other than true turns into checked, and true turns into unchecked. The change goes
// through the controller, and without one nothing happens.
void MindNodeContentWidget::toggleChecked() {
    const MindNodePtr shown = node();
    if (MindMapController *owner = controller(); owner && shown)
        owner->setChecked(shown, shown->info->isChecked != true);
}

} // namespace zorv::mindmap

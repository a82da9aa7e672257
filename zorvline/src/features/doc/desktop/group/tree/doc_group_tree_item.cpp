/*
 * Draws and handles one group row: the folder icon and title are painted by hand, while the
 * expand, create and more buttons are child widgets placed by placeChildren. Clicks, menu choices
 * and drops end in the callbacks of Actions, and the row changes no group data itself. The painted
 * title depends on the positions of the children, so placeChildren has to run before a repaint can
 * elide the text correctly.
 */
#include "features/doc/desktop/group/tree/doc_group_tree_item.h"
#include "moc_doc_group_tree_item.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/group/page/desktop_doc_colors.h"
#include "features/doc/desktop/group/tree/create_doc_button.h"
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace zorv {

DocGroupTreeItem::DocGroupTreeItem(ZorvDocGroup group, bool expanded, CreateDocButton *createButton, Actions actions,
                                   QWidget *parent)
    : QWidget(parent), _group(std::move(group)), _expanded(expanded), _actions(std::move(actions)), _create(createButton) {
    setObjectName(QStringLiteral("DocGroupTreeItem"));
    setAcceptDrops(true);
    // The extra 2 pixels leave a 1 pixel gap above and below the painted row: 36 becomes a height
    // of 38, and painting starts at y = 1.
    setFixedHeight(rowHeight + 2);
    QPointer<DocGroupTreeItem> self(this);
    // Icon and tooltip are chosen once from the constructor argument. Nothing in this class
    // changes _expanded later, so showing the other state takes a new row.
    _expand = new DesktopButton({.icon = expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                                 .tooltip = expanded ? QStringLiteral("折叠分组") : QStringLiteral("展开分组"),
                                 .style = [](const DesktopTheme &t) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                     s.fixedSize = QSizeF(20, 20);
                                     s.minimumSize = QSizeF(20, 20);
                                     s.padding = {};
                                     s.radius = 8;
                                     const QColor muted = colorAtAlpha(DesktopLayoutTokens::neutralMutedColor(t), 0.72);
                                     s.iconColor = stateColorAll(muted);
                                     s.foregroundColor = stateColorAll(muted);
                                     const QColor soft = DesktopLayoutTokens::neutralSurfaceSoftColor(t);
                                     const QColor pressed = DesktopLayoutTokens::neutralSurfacePressedColor(t);
                                     // Pressed is tested before hovered and focused, since a
                                     // pressed button is normally hovered too and would otherwise
                                     // get the softer colour.
                                     s.overlayColor = [soft, pressed](ControlStates states) -> std::optional<QColor> {
                                         if (states.testFlag(ControlState::pressed))
                                             return pressed;
                                         if (states.testFlag(ControlState::hovered) || states.testFlag(ControlState::focused))
                                             return soft;
                                         return QColor(Qt::transparent);
                                     };
                                     return s;
                                 },
                                 .onPressed =
                                     [self] {
                                         if (self && self->_actions.toggleExpanded)
                                             self->_actions.toggleExpanded();
                                     },
                                 .iconSize = 20},
                                this);
    _expand->setObjectName(QStringLiteral("DocGroupExpandButton"));
    // The create button is optional; placeChildren and paintEvent test for null as well and give
    // its space to the title.
    if (_create)
        _create->setParent(this);
    DocMenuButton::Settings m;
    m.icon = QStringLiteral("ellipsis-vertical");
    m.iconSize = 20;
    m.buttonSize = QSizeF(28, 28);
    m.tooltip = QStringLiteral("更多");
    m.menuOffset = QPointF(0, 2);
    m.entries = [self] { return self ? self->menuEntries() : QList<DocMenuEntry>(); };
    _more = new DocMenuButton(m, this);
    _more->setObjectName(QStringLiteral("DocGroupMoreButton"));
    placeChildren();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

QList<DocMenuEntry> DocGroupTreeItem::menuEntries() {
    QPointer<DocGroupTreeItem> self(this);
    // Takes a pointer to a member of Actions, so one helper serves every entry. The callback is
    // looked up when the entry is chosen, and an unset one makes the entry do nothing.
    auto run = [self](std::function<void()> Actions::*member) {
        return [self, member] {
            if (self && self->_actions.*member)
                (self->_actions.*member)();
        };
    };
    return {DocMenuEntry::item(QStringLiteral("file-text"), QStringLiteral("新建节点"), QStringLiteral("createDoc"), run(&Actions::createDoc)),
            DocMenuEntry::item(QStringLiteral("network"), QStringLiteral("新建思维导图"), QStringLiteral("createMindMap"),
                               run(&Actions::createMindMap)),
            DocMenuEntry::item(QStringLiteral("pen-tool"), QStringLiteral("新建绘图白板"), QStringLiteral("createDrawboard"),
                               run(&Actions::createDrawboard)),
            DocMenuEntry::separator(),
            DocMenuEntry::item(QStringLiteral("pencil"), QStringLiteral("重命名"), QStringLiteral("rename"), run(&Actions::rename)),
            DocMenuEntry::item(QStringLiteral("arrow-up"), QStringLiteral("移动到上面"), QStringLiteral("moveUp"), run(&Actions::moveUp)),
            DocMenuEntry::item(QStringLiteral("arrow-down"), QStringLiteral("移动到下面"), QStringLiteral("moveDown"),
                               run(&Actions::moveDown)),
            DocMenuEntry::separator(),
            DocMenuEntry::item(QStringLiteral("sliders-horizontal"), QStringLiteral("分组管理"), QStringLiteral("manage"),
                               run(&Actions::manage)),
            DocMenuEntry::item(QStringLiteral("trash-2"), QStringLiteral("删除分组"), QStringLiteral("delete"), run(&Actions::remove),
                               true)};
}

// Lays the buttons out from the right edge inwards. At a width of 280 the 28 pixel more button
// starts at 280 - 10 - 28 = 242 and a 24 pixel create button at 242 - 4 - 24 = 214.
void DocGroupTreeItem::placeChildren() {
    // Vertical centre of the painted row, counting its 1 pixel top offset: 1 + 18 = 19, so the 20
    // pixel expand button spans y 9 to 29.
    const int cy = 1 + rowHeight / 2;
    _expand->move(10, cy - 10);
    const int moreX = width() - 10 - _more->width();
    _more->move(moreX, cy - _more->height() / 2);
    if (_create)
        _create->move(moreX - 4 - _create->width(), cy - _create->height() / 2);
}

void DocGroupTreeItem::resizeEvent(QResizeEvent *) { placeChildren(); }

void DocGroupTreeItem::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF row(0, 1, width(), rowHeight);
    // Right clicks on transparent parts still reach the row: it is never fully transparent.
    p.setPen(Qt::NoPen);
    // Alpha 1 of 255 is invisible to the eye but still paints the pixels.
    p.setBrush(_dragOver ? DesktopDocColors::accentSoft() : QColor(0, 0, 0, 1));
    p.drawRoundedRect(row, 8, 8);
    const QColor muted = DesktopLayoutTokens::neutralMutedColor(t);
    // Left margin 10, expand button 20, gap 5: the folder icon starts at x = 35. These numbers
    // must follow the position and size of _expand.
    double x = 10 + 20 + 5;
    LucideIconRequest r;
    r.name = _expanded ? QStringLiteral("folder-open") : QStringLiteral("folder");
    r.size = 18;
    r.color = muted;
    LucideIconRenderer::paint(p, QRectF(x, row.center().y() - 9, 18, 18), r);
    // The title starts at 35 + 18 + 9 = 62.
    x += 18 + 9;
    // The title ends 6 pixels before the leftmost button on the right. With the create button at
    // 214 that is 208, which leaves 146 pixels for the text.
    const double right = (_create ? _create->x() : _more->x()) - 6;
    QFont f = font();
    f.setPixelSize(scaledTextPixels(13));
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(muted);
    // The width is clamped at zero, because in a very narrow row the buttons may lie left of the
    // title's start.
    const QRectF box(x, row.top(), std::max(0.0, right - x), row.height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(_group.title.value_or(QString()), Qt::ElideRight, box.width()));
}

// Remembers a left press for mouseReleaseEvent. The event is accepted so that it does not travel
// on to the parent widget.
void DocGroupTreeItem::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void DocGroupTreeItem::mouseReleaseEvent(QMouseEvent *event) {
    // A click needs a left press and a left release that both reached this row; dragging off the
    // row before letting go cancels it.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The state is reset before the callback runs, so the row has nothing left to do after
    // toggleExpanded.
    _pressed = false;
    event->accept();
    if (click && _actions.toggleExpanded)
        _actions.toggleExpanded();
}

// Shows the same entries as the more button, at the pointer's global position.
void DocGroupTreeItem::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    fireAndForget(showDocContextMenu(this, event->globalPos(), menuEntries(), 16));
}

void DocGroupTreeItem::setDragOver(bool on) {
    // Drag moves can repeat the same state; a repaint is asked for on a real change alone.
    if (on != _dragOver) {
        _dragOver = on;
        update();
    }
}

// Accepting here is what makes Qt send the later move and drop events to this row. Data that holds
// no document node is ignored and leaves the highlight off.
void DocGroupTreeItem::dragEnterEvent(QDragEnterEvent *event) {
    const ZorvDocTreeNodePtr dragged = ZorvDocNodeTreeNodeWidget::draggedNode(event->mimeData());
    if (!dragged) {
        event->ignore();
        return;
    }
    // Every page is taken, whatever the may-drop action answers.
    if (_actions.mayDrop)
        _actions.mayDrop(dragged);
    event->acceptProposedAction();
    setDragOver(true);
}

// Repeats the check of dragEnterEvent for each move, so the answer follows the data being dragged.
void DocGroupTreeItem::dragMoveEvent(QDragMoveEvent *event) {
    if (ZorvDocNodeTreeNodeWidget::draggedNode(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocGroupTreeItem::dragLeaveEvent(QDragLeaveEvent *event) {
    setDragOver(false);
    event->accept();
}

void DocGroupTreeItem::dropEvent(QDropEvent *event) {
    // No leave event follows a drop, so the highlight has to be cleared here, before the data is
    // checked.
    setDragOver(false);
    const ZorvDocTreeNodePtr dragged = ZorvDocNodeTreeNodeWidget::draggedNode(event->mimeData());
    if (!dragged) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (_actions.dropped)
        _actions.dropped(dragged);
}

} // namespace zorv

/*
 * Paints one page row and turns mouse, menu and drag events on it into calls on the tree
 * controller. The row shares its node with the tree and keeps a guarded pointer to the controller,
 * so painting, hit tests and menu entries read whatever state those have when they run. A drag
 * parks the node in a process-wide slot and sends its uuid as mime data; the row under the pointer
 * looks the node up again, asks the controller on enter whether the move is allowed, and reuses
 * that answer for the move and drop events. Store work is started as detached coroutines, so the
 * event handlers don't wait for its result.
 */
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "moc_zorv_doc_node_tree_node_widget.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/doc_title_display_text.h"
#include "features/doc/desktop/group/page/desktop_doc_colors.h"
#include "features/doc/desktop/update_title_notification.h"
#include "features/doc/desktop/group/tree/create_doc_button.h"
#include "features/doc/desktop/group/tree/doc_tree_menu.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/custom_alert_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <memory>

namespace zorv {

namespace {

// The page being dragged: drag data carries its uuid, the node lives here.
std::weak_ptr<ZorvDocTreeNode> &docTreeDraggedNode() {
    // One slot serves all rows, as the source and the target of a drag are different widgets. It
    // is weak: if the node dies during the drag, lock() gives null and the drop is refused.
    static std::weak_ptr<ZorvDocTreeNode> node;
    return node;
}

// The row and its drag picture both use this font. Weight changes the width of the text, so the
// title has to be elided with the metrics of this same font, not those of the widget's own.
QFont docTreeRowTitleFont(const QFont &base, bool current) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(13));
    f.setWeight(current ? QFont::Bold : QFont::Medium);
    return f;
}

// The icon size is taken from the width alone, so callers pass square boxes.
void docTreePaintIcon(QPainter &p, const QString &name, const QRectF &box, const QColor &colour) {
    LucideIconRequest r;
    r.name = name;
    r.size = box.width();
    r.color = colour;
    LucideIconRenderer::paint(p, box, r);
}

} // namespace

// Both buttons must exist before setNode runs, because it hands the node to the create button and
// then places the two.
ZorvDocNodeTreeNodeWidget::ZorvDocNodeTreeNodeWidget(ZorvDocTreeController *controller, ZorvDocTreeNodePtr node,
                                                     int indent, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("ZorvDocNodeTreeNodeWidget"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    // The widget is 36 + 2 * 1 = 38 px high; the margin leaves a 2 px gap between the painted
    // boxes of two stacked rows.
    setFixedHeight(rowHeight + 2 * rowMargin);
    _create = new CreateDocButton(controller, node, std::nullopt, std::nullopt, this);
    // The menu settings keep these closures, so they hold a guarded pointer and fall back to the
    // muted colour or an empty menu once the row is gone.
    QPointer<ZorvDocNodeTreeNodeWidget> self(this);
    DocMenuButton::Settings m;
    m.icon = QStringLiteral("ellipsis-vertical");
    m.iconSize = 20;
    m.buttonSize = QSizeF(28, 28);
    m.tooltip = QStringLiteral("更多");
    m.menuOffset = QPointF(0, 2);
    // Worked out at each call, so the icon follows a theme change and the row becoming current
    // without new settings.
    m.iconColor = [self] {
        const DesktopTheme &t = currentDesktopTheme();
        const QColor c = self && self->isCurrent() ? DesktopLayoutTokens::primaryStrongColor(t)
                                                   : DesktopLayoutTokens::neutralMutedColor(t);
        return colorAtAlpha(c, 0.72);
    };
    m.entries = [self] { return self ? self->moreMenuEntries() : QList<DocMenuEntry>(); };
    _more = new DocMenuButton(m, this);
    _more->setObjectName(QStringLiteral("DocNodeMoreButton"));
    setNode(std::move(node), indent);
    // QWidget::update has several overloads; the empty qOverload picks the one without arguments.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

ZorvDocNodeTreeNodeWidget::~ZorvDocNodeTreeNodeWidget() = default;

ZorvDocTreeController *ZorvDocNodeTreeNodeWidget::treeController() const { return _controller; }

// Rebinds a recycled row. The create button gets the new parent page too, else a child would be
// created under the page shown before.
void ZorvDocNodeTreeNodeWidget::setNode(ZorvDocTreeNodePtr node, int indent) {
    // Compared before the move below empties the argument. Setting the same node again keeps the
    // drop mark, so a view refresh in the middle of a drag does not wipe it.
    const bool same = node == _node;
    _node = std::move(node);
    _indent = indent;
    _create->setParentNode(_node);
    if (!same) {
        dragPosition = DragPosition::none;
        canAccept = false;
    }
    placeButtons();
    update();
}

// False without a controller, a node or a selected page, so callers may ask at any time.
bool ZorvDocNodeTreeNodeWidget::isCurrent() const {
    if (!_controller || !_node)
        return false;
    const std::optional<QString> current = _controller->currentDocNodeUuid();
    return current && *current == _node->docNode->uuid;
}

// The painted part of the row in its own coordinates. With width 300 and indent 12 it is x 12, y
// 1, 288 by 36; a row narrower than its indent gets width 0, not a negative one.
QRectF ZorvDocNodeTreeNodeWidget::contentRect() const {
    return QRectF(_indent, rowMargin, std::max(0, width() - _indent), rowHeight);
}

// Uses the same start as the icon in paintEvent; change both together or clicks miss the chevron.
// Indent 0 and depth 2 give x = 0 + 10 + 24 = 34, and the centre at y 19 gives a box from 9 to 29.
QRectF ZorvDocNodeTreeNodeWidget::toggleRect() const {
    const QRectF r = contentRect();
    const double x = r.left() + 10 + (_node ? _node->depth : 0) * 12;
    return QRectF(x, r.center().y() - 10, 20, 20);
}

// Works from the right edge inwards: the "more" button first, then the create button 4 px to its
// left. paintEvent ends the title at the create button, so this also sets the room for the title.
void ZorvDocNodeTreeNodeWidget::placeButtons() {
    const QRectF r = contentRect();
    const int moreX = int(r.right() - 10 - _more->width()) + 1;
    _more->move(moreX, int(r.center().y() - _more->height() / 2.0));
    _create->move(moreX - 4 - _create->width(), int(r.center().y() - _create->height() / 2.0));
}

void ZorvDocNodeTreeNodeWidget::resizeEvent(QResizeEvent *) { placeButtons(); }

// A missing type equals none of the names and gets the plain page icon, as does an unknown one.
// The comparison is case-sensitive.
QString ZorvDocNodeTreeNodeWidget::docNodeIconName(const std::optional<QString> &type) {
    if (type == QStringLiteral("mindmap"))
        return QStringLiteral("git-branch");
    if (type == QStringLiteral("drawboard") || type == QStringLiteral("draw"))
        return QStringLiteral("brush");
    return QStringLiteral("file-text");
}

// The row and the point must be in the same coordinates. For a row at 0,0 of 300 by 36, x from 204
// on is center; left of that, y below 18 is top and the rest bottom.
DragPosition ZorvDocNodeTreeNodeWidget::positionFor(const QRectF &row, const QPointF &p) {
    if (!row.contains(p))
        return DragPosition::none;
    // The rightmost 96 px take the page inside.
    const QRectF inside(row.right() - insideZoneWidth, row.top(), insideZoneWidth, row.height());
    // Tested before the halves, so the right zone wins over top and bottom. In a row narrower than
    // 96 px a point inside can only give center.
    if (inside.contains(p))
        return DragPosition::center;
    return p.y() - row.top() < row.height() / 2 ? DragPosition::top : DragPosition::bottom;
}

// Paints from back to front: background, icon, title, then the drop mark over them. The mark's
// raised fill is nearly opaque, so its text stays readable above the title.
void ZorvDocNodeTreeNodeWidget::paintEvent(QPaintEvent *) {
    if (!_node)
        return;
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool current = isCurrent();
    const QRectF row = contentRect();
    if (current || _hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(current ? DesktopDocColors::accentSoft() : DesktopLayoutTokens::neutralSurfaceHoverColor(t));
        p.drawRoundedRect(row, 8, 8);
    }
    const QColor tint = current ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
    // A page with children moves the title by 24 px (chevron 20 + 4), a leaf by 22 px (type icon
    // 18 + 4).
    double x = row.left() + 10 + _node->depth * 12;
    const double cy = row.center().y();
    if (!_node->children.isEmpty()) {
        docTreePaintIcon(p, _node->expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                         QRectF(x, cy - 10, 20, 20), tint);
        x += 20 + 4;
    } else {
        docTreePaintIcon(p, docNodeIconName(_node->docNode->docNodeType), QRectF(x, cy - 9, 18, 18), tint);
        x += 18 + 4;
    }
    const double titleRight = _create->x() - 4;
    const QFont f = docTreeRowTitleFont(font(), current);
    p.setFont(f);
    p.setPen(tint);
    // Deep nesting can push x past the buttons; the width then stays 0 and the title is elided
    // away.
    const QRectF titleBox(x, row.top(), std::max(0.0, titleRight - x), row.height());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(_docTitleDisplayText(_node->docNode->title), Qt::ElideRight, titleBox.width()));

    if (dragPosition == DragPosition::none)
        return;
    QFont small = font();
    small.setPixelSize(scaledTextPixels(12));
    p.setFont(small);
    const QColor raised = colorAtAlpha(DesktopLayoutTokens::neutralSurfaceRaisedColor(t), 0.92);
    const QColor amber = DesktopLayoutTokens::amberColor(t);
    const QColor primary = DesktopLayoutTokens::primaryColor(t);
    // Dropping inside marks the whole row with a frame and needs neither the edge line nor the
    // zone at the right, so painting ends here.
    if (dragPosition == DragPosition::center) {
        p.setPen(QPen(primary, 2));
        p.setBrush(raised);
        p.drawRoundedRect(row.adjusted(1, 1, -1, -1), 8, 8);
        p.setPen(primary);
        p.drawText(row.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("移动到里面"));
        return;
    }
    const bool top = dragPosition == DragPosition::top;
    p.setPen(Qt::NoPen);
    p.setBrush(raised);
    p.drawRoundedRect(row, 8, 8);
    p.setPen(amber);
    // The right margin leaves out the 96 px zone, which gets its own label below.
    p.drawText(row.adjusted(8, 2, -8 - insideZoneWidth, -2), Qt::AlignLeft | (top ? Qt::AlignTop : Qt::AlignBottom),
               top ? QStringLiteral("移动到此项上面") : QStringLiteral("移动到此项下面"));
    // The 2 px line lies on the edge where the page would land: the top edge for before, the last
    // 2 px for after.
    p.fillRect(QRectF(row.left(), top ? row.top() : row.bottom() - 2, row.width(), 2), amber);
    // The inside zone, at the right end.
    const QRectF zone(row.right() - insideZoneWidth, row.top(), insideZoneWidth, row.height());
    const QString label = QStringLiteral("拖入>>");
    const double labelWidth = QFontMetricsF(small).horizontalAdvance(label);
    // Centres icon, gap and label as one block. A label 40 px wide makes 16 + 8 + 40 = 64, so the
    // block starts 32 px left of the zone's centre and its text 24 px further on.
    const double start = zone.center().x() - (16 + 8 + labelWidth) / 2;
    docTreePaintIcon(p, QStringLiteral("scan"), QRectF(start, zone.center().y() - 8, 16, 16), primary);
    p.setPen(primary);
    p.drawText(QRectF(start + 24, zone.top(), labelWidth + 2, zone.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

// Drawn in logical pixels, 160 by 36, on a pixmap scaled for the screen: at a ratio of 2 it holds
// 320 by 72. The ratio must be set before the painter is opened, so that the coordinates below are
// scaled.
QPixmap ZorvDocNodeTreeNodeWidget::buildFeedBack() const {
    const DesktopTheme &t = currentDesktopTheme();
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap(QSize(160, 36) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents; without this fill the corners outside the clip would
    // show garbage.
    pixmap.fill(Qt::transparent);
    if (!_node)
        return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 160, 36), 8, 8);
    // The clip rounds both fills below; the second one is laid over the first for the current
    // page.
    p.setClipPath(clip);
    p.fillRect(QRectF(0, 0, 160, 36), colorAtAlpha(DesktopLayoutTokens::primaryColor(t), 0.24));
    const bool current = isCurrent();
    if (current)
        p.fillRect(QRectF(0, 0, 160, 36), DesktopDocColors::accentSoft());
    const QColor tint = current ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralTextColor(t);
    double x = 8;
    if (!_node->children.isEmpty()) {
        docTreePaintIcon(p, _node->expanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                         QRectF(x, 6, 24, 24), tint);
        x += 24 + 8;
    } else {
        docTreePaintIcon(p, docNodeIconName(_node->docNode->docNodeType), QRectF(x, 9, 18, 18), tint);
        x += 18 + 8;
    }
    const QFont f = docTreeRowTitleFont(font(), current);
    p.setFont(f);
    p.setPen(tint);
    // Leaves 8 px at the right: for a leaf x is 8 + 18 + 8 = 34, so the title has 160 - 8 - 34 =
    // 118 px.
    const QRectF box(x, 0, 160 - 8 - x, 36);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(_docTitleDisplayText(_node->docNode->title), Qt::ElideRight, box.width()));
    return pixmap;
}

// The caller owns the returned data; startDrag passes it on to QDrag. Without a node the data has
// no format, so draggedNode turns it down, and the slot keeps its value.
QMimeData *ZorvDocNodeTreeNodeWidget::makeDragData(const ZorvDocTreeNodePtr &node) {
    auto *data = new QMimeData;
    if (!node)
        return data;
    docTreeDraggedNode() = node;
    data->setData(QString::fromLatin1(dragMimeType), node->docNode->uuid.toUtf8());
    return data;
}

ZorvDocTreeNodePtr ZorvDocNodeTreeNodeWidget::draggedNode(const QMimeData *data) {
    if (!data || !data->hasFormat(QString::fromLatin1(dragMimeType)))
        return nullptr;
    ZorvDocTreeNodePtr node = docTreeDraggedNode().lock();
    // The slot is trusted only when its uuid matches the data. A drag of this format from another
    // process finds the slot empty or holding another page and gives null.
    if (!node || node->docNode->uuid.toUtf8() != data->data(QString::fromLatin1(dragMimeType)))
        return nullptr;
    return node;
}

// The entries hold the node strongly and the row and controller weakly, as the menu may outlive a
// rebind of the row or the row itself.
QList<DocMenuEntry> ZorvDocNodeTreeNodeWidget::contextMenuEntries() {
    QPointer<ZorvDocNodeTreeNodeWidget> self(this);
    ZorvDocTreeNodePtr node = _node;
    QPointer<ZorvDocTreeController> c(_controller);
    const QString uuid = node ? node->docNode->uuid : QString();
    // Works through the row, so it first checks that the recycled row still shows the page the
    // menu was opened for; otherwise another page would be renamed. Delete checks the same.
    auto rename = [self, node] {
        if (self && node && self->_node == node)
            fireAndForget(self->showRenameDialog(self));
    };
    auto remove = [self, node] {
        if (self && node && self->_node == node)
            self->deleteDocNodeTree();
    };
    // Builds one action per direction: -1 for up, 1 for down. These go straight to the controller
    // with the captured node, so a rebound row does not matter.
    auto move = [c, node](int direction) {
        return [c, node, direction] {
            if (c && node)
                fireAndForget(c->moveDocNode(*node->docNode, direction));
        };
    };
    auto right = [c, node] {
        if (c && node)
            c->openRightDocNode(*node->docNode);
    };
    return {DocMenuEntry::item(QStringLiteral("pencil"), QStringLiteral("重命名"), QStringLiteral("rename"), rename),
            DocMenuEntry::item(QStringLiteral("trash-2"), QStringLiteral("删除"), QStringLiteral("delete"), remove, true),
            DocMenuEntry::item(QStringLiteral("arrow-up"), QStringLiteral("移动到上面"), QStringLiteral("moveUp"), move(-1)),
            DocMenuEntry::item(QStringLiteral("arrow-down"), QStringLiteral("移动到下面"), QStringLiteral("moveDown"), move(1)),
            DocMenuEntry::item(QStringLiteral("external-link"), QStringLiteral("在右侧打开"), QStringLiteral("openRight"), right)};
}

QList<DocMenuEntry> ZorvDocNodeTreeNodeWidget::moreMenuEntries() {
    QList<DocMenuEntry> entries = contextMenuEntries();
    // Index 2 puts the separator after rename and delete and before the two moves; adding an entry
    // at the front of the shared list means changing it.
    entries.insert(2, DocMenuEntry::separator());
    return entries;
}

void ZorvDocNodeTreeNodeWidget::openDocNode() {
    if (_controller && _node)
        fireAndForget(_controller->openDocNode(*_node->docNode));
}

// The node is toggled first, because the write collects the expand state from the tree as it then
// stands.
void ZorvDocNodeTreeNodeWidget::toggleExpanded() {
    if (!_controller || !_node)
        return;
    _node->toggleExpanded();
    fireAndForget(_controller->writeDocTreeExpandStatus(_node->docNode->docGroupId));
    _controller->updateView();
}

void ZorvDocNodeTreeNodeWidget::deleteDocNodeTree() {
    if (!_controller || !_node)
        return;
    // The records are copied out of the tree, so the delete goes on with its own list while the
    // trees are reloaded.
    QList<ZorvDocTreeNodePtr> nodes;
    _node->getList(nodes);
    QList<ZorvDocNode> records;
    for (const ZorvDocTreeNodePtr &n : nodes)
        records.append(*n->docNode);
    fireAndForget(_controller->deleteDocNodeList(records));
}

// Copies node and controller before the wait: while the dialog is open the row may be rebound or
// destroyed, and the rename must still reach the page it was opened for.
QCoro::Task<> ZorvDocNodeTreeNodeWidget::showRenameDialog(QWidget *context) {
    QPointer<ZorvDocNodeTreeNodeWidget> self(this);
    ZorvDocTreeNodePtr node = _node;
    QPointer<ZorvDocTreeController> controller(_controller);
    if (!node || !controller)
        co_return;
    const QString start = node->docNode->title.value_or(QString());
    auto builder = [start]() -> QWidget * {
        auto *title = new DesktopText(QStringLiteral("重命名"), [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); });
        auto *content = new QWidget;
        auto *box = new QVBoxLayout(content);
        box->setContentsMargins(40, 24, 40, 24);
        DesktopFieldDecorationOptions o;
        o.hintText = QStringLiteral("请输入文档名称");
        auto *field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
        field->setObjectName(QStringLiteral("DocNodeRenameField"));
        field->setText(start);
        box->addWidget(field);
        // 280 wide, narrower in a small window.
        box->addSpacerItem(new QSpacerItem(280, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
        QPointer<DesktopTextField> f(field);
        // Shared by the Enter key and the confirm button, so both return the field's text in the
        // same way.
        auto accept = [f] {
            if (f)
                closeDesktopDialog(f, f->text());
        };
        QObject::connect(field, &DesktopTextField::submitted, field, accept);
        auto *cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                          .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
                                          .onPressed = [f] {
                                              if (f)
                                                  closeDesktopDialog(f);
                                          }});
        cancel->setObjectName(QStringLiteral("DocNodeRenameCancel"));
        auto *ok = new DesktopButton({.label = QStringLiteral("确定"),
                                      .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryButtonStyle(c); },
                                      .onPressed = accept});
        ok->setObjectName(QStringLiteral("DocNodeRenameConfirm"));
        auto *dialog = new ui::CustomAlertDialog({.title = title, .content = content, .actions = {cancel, ok}});
        dialog->setObjectName(QStringLiteral("DocNodeRenameDialog"));
        return dialog;
    };
    const QVariant result = co_await showDesktopDialog(context, builder);
    // Cancel closes the dialog without passing a string, so the type check ends the rename there.
    // An emptied field still returns a string and goes on to the controller.
    if (result.typeId() != QMetaType::QString || !controller)
        co_return;
    // The text as typed: the controller stores its display form.
    co_await controller->renameDocNode(node->docNode, result.toString());
    // The notification is sent from this row, so it needs the widget alive; the rename itself does
    // not.
    if (!self)
        co_return;
    dispatchUpdateTitleNotification(self, UpdateTitleNotification{*node->docNode});
}

// exec runs its own event loop until the drop, so other rows get their drag events inside this
// call and trees may be reloaded meanwhile.
void ZorvDocNodeTreeNodeWidget::startDrag() {
    if (!_node)
        return;
    QPointer<ZorvDocNodeTreeNodeWidget> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(makeDragData(_node));
    drag->setPixmap(buildFeedBack());
    // The negative hot spot sets the picture 16 px right of and below the pointer, so it does not
    // cover the place aimed at.
    drag->setHotSpot(QPoint(-16, -16));
    drag->exec(Qt::MoveAction);
    // Uses no member, as the row may have changed during exec. The drop has already passed its own
    // strong pointer to the controller, so emptying the slot does not disturb the move.
    docTreeDraggedNode().reset();
}

void ZorvDocNodeTreeNodeWidget::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        _pressPos = event->position().toPoint();
    }
    // Accepted for all buttons, so the press does not go on to the parent widget and this row gets
    // the moves and the release.
    event->accept();
}

void ZorvDocNodeTreeNodeWidget::mouseMoveEvent(QMouseEvent *event) {
    if (_pressed && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag starts: exec takes over the mouse, and a press left set could
        // count as a click later or start a second drag.
        _pressed = false;
        startDrag();
    }
    event->accept();
}

void ZorvDocNodeTreeNodeWidget::mouseReleaseEvent(QMouseEvent *event) {
    // A click is a left press and release both inside the row, with no drag between them. The flag
    // is read here before the next line clears it.
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (!click || !_node)
        return;
    // Only a page with children has a toggle; on a leaf the same box shows the type icon and a
    // click there opens the page.
    if (!_node->children.isEmpty() && toggleRect().contains(event->position()))
        toggleExpanded();
    else
        openDocNode();
}

void ZorvDocNodeTreeNodeWidget::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    fireAndForget(showDocContextMenu(this, event->globalPos(), contextMenuEntries()));
}

void ZorvDocNodeTreeNodeWidget::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void ZorvDocNodeTreeNodeWidget::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

void ZorvDocNodeTreeNodeWidget::setDragPosition(DragPosition position) {
    // Move events come in quickly; the row is repainted only when the mark changes.
    if (position == dragPosition)
        return;
    dragPosition = position;
    update();
}

void ZorvDocNodeTreeNodeWidget::dragEnterEvent(QDragEnterEvent *event) {
    const ZorvDocTreeNodePtr dragged = draggedNode(event->mimeData());
    if (!dragged || !_controller || !_node) {
        event->ignore();
        return;
    }
    // Asked once per enter, since it searches the tree; dragMoveEvent and dropEvent rely on the
    // stored answer until the next enter.
    canAccept = _controller->canMoveDocNode(_node, dragged);
    if (!canAccept) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Sets the mark at once instead of waiting for the first move event.
    dragMoveEvent(event);
}

void ZorvDocNodeTreeNodeWidget::dragMoveEvent(QDragMoveEvent *event) {
    if (!_controller || !canAccept) {
        event->ignore();
        return;
    }
    // Qt hands the pointer to the row under it: the row notes it for the drag.
    _controller->dragOffset = mapToGlobal(event->position());
    // Moved to global coordinates to match dragOffset; positionFor needs both in one system.
    const QRectF row = contentRect().translated(QPointF(mapToGlobal(QPoint(0, 0))));
    setDragPosition(positionFor(row, _controller->dragOffset));
    event->acceptProposedAction();
}

void ZorvDocNodeTreeNodeWidget::dragLeaveEvent(QDragLeaveEvent *event) {
    setDragPosition(DragPosition::none);
    event->accept();
}

void ZorvDocNodeTreeNodeWidget::dropEvent(QDropEvent *event) {
    // Looked up again, as the node may have died since the enter event; the drop is then ignored.
    const ZorvDocTreeNodePtr dragged = draggedNode(event->mimeData());
    if (!canAccept || !dragged || !_controller || !_node) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The position goes in by value and so must be passed before the mark is reset below.
    fireAndForget(_controller->moveDocNodeByDrag(_node, dragged, dragPosition));
    setDragPosition(DragPosition::none);
}

} // namespace zorv

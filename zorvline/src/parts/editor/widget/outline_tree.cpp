#include "parts/editor/widget/outline_tree.h"
#include "moc_outline_tree.cpp"
#include "kit/theme/text_scale.h"

#include "parts/editor/widget/note_editor_theme.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_richtext/widgets/outline_tree.h"
#include "zorv_ui/scroll_controller.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv {

namespace {

constexpr double kOutlineRowSide = 8;
constexpr double kOutlineRowVertical = 2;
constexpr double kOutlineArrow = 20;
constexpr double kOutlineLeafGap = 18;

QFont outlineRowFont(const QFont &base) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(13));
    return f;
}

} // namespace

OutlineItemWidget::OutlineItemWidget(OutlineTreeNodePtr entry, OutlineController *controller, QWidget *parent)
    : QWidget(parent), _entry(std::move(entry)), _controller(controller) {
    setObjectName(QStringLiteral("OutlineItemWidget"));
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("H%1").arg(_entry->block.level));
}

QSize OutlineItemWidget::sizeHint() const { return QSize(200, rowHeight); }

QRectF OutlineItemWidget::arrowRect() const {
    if (_entry->isLeaf())
        return {};
    const double x = kOutlineRowSide + indentPerDepth * _entry->depth;
    return QRectF(x, (rowHeight - kOutlineArrow) / 2, kOutlineArrow, kOutlineArrow);
}

void OutlineItemWidget::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = schemeOf(this);
    double x = kOutlineRowSide + indentPerDepth * _entry->depth;
    if (!_entry->isLeaf()) {
        LucideIconRenderer::paint(p, arrowRect(),
                                  {_entry->isExpanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
                                   kOutlineArrow, schemeColor(scheme.onSurfaceVariant), std::nullopt,
                                   devicePixelRatioF()});
        x += kOutlineArrow;
    } else {
        x += kOutlineLeafGap;
    }
    const QFont f = outlineRowFont(font());
    p.setFont(f);
    p.setPen(schemeColor(scheme.onSurface, 0.9));
    const QRectF textRect(x, kOutlineRowVertical, width() - kOutlineRowSide - x, rowHeight - 2 * kOutlineRowVertical);
    const QString text = QFontMetricsF(f).elidedText(_entry->block.text, Qt::ElideRight, std::max(0.0, textRect.width()));
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

void OutlineItemWidget::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_controller)
        return;
    // The rebuild that follows replaces this row: keep what is needed first.
    const OutlineTreeNodePtr entry = _entry;
    QPointer<OutlineController> controller = _controller;
    if (arrowRect().contains(event->position())) {
        controller->toggleExpanded(*entry);
        return;
    }
    controller->jumpTo(*entry);
    if (controller && !entry->isLeaf())
        controller->toggleExpanded(*entry);
}

OutlineTree::OutlineTree(OutlineController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("OutlineTree"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new richtext::ZorvOutlineHeader(noteEditorTheme(this), this));
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("OutlineTreeDivider"));
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, schemeColor(schemeOf(this).outlineVariant));
    divider->setPalette(palette);
    column->addWidget(divider);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("OutlineTreeList"));
    _list->setAutoFillBackground(false);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    _listLayout->addStretch(1);
    _scroll->setWidget(_list);
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    QPointer<OutlineController> owner(controller);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, owner](int value) {
        if (owner && !_restoringScroll)
            owner->scrollController()->jumpTo(value);
    });
}

OutlineController *OutlineTree::outlineController() const { return qobject_cast<OutlineController *>(controller()); }

QList<OutlineItemWidget *> OutlineTree::rows() const {
    QList<OutlineItemWidget *> out;
    for (int i = 0; i < _listLayout->count(); ++i) {
        if (auto *row = qobject_cast<OutlineItemWidget *>(_listLayout->itemAt(i)->widget()))
            out.push_back(row);
    }
    return out;
}

void OutlineTree::build() {
    OutlineController *owner = outlineController();
    // Rows of the previous build go; the closing stretch stays last.
    while (_listLayout->count() > 1) {
        QLayoutItem *item = _listLayout->takeAt(0);
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (!owner)
        return;
    int at = 0;
    for (const OutlineTreeNodePtr &entry : owner->expandedList)
        _listLayout->insertWidget(at++, new OutlineItemWidget(entry, owner, _list));
    _restoringScroll = true;
    _list->adjustSize();
    _scroll->verticalScrollBar()->setValue(int(owner->scrollController()->offset()));
    _restoringScroll = false;
}

} // namespace zorv

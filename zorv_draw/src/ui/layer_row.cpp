/*
 * Shows one layer as a row with a drag grip, name, visibility button and delete button. The row
 * changes nothing in the layer: it emits requests, and its icons and tooltips are chosen from the
 * layer as it was at construction. The grip's mouse events are caught by an event filter and sent
 * on as handle signals, which keeps a drag apart from a click that activates the row.
 */
#include "zorv_draw/ui/layer_row.h"

#include "zorv_draw/ui/ui_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace zorv::draw {

namespace {
const QColor kRowGrey(0x9C, 0xA3, 0xAF);

// The button shows no text, so the tooltip is also given as its accessible name.
QToolButton *layerIconButton(QWidget *parent, const QString &icon, const QColor &ink, const QString &tooltip) {
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setFixedSize(26, 26);
    b->setIconSize(QSize(16, 16));
    b->setIcon(lucideIcon(icon, ink, 16, parent->devicePixelRatioF()));
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    return b;
}
} // namespace

LayerRow::LayerRow(const CanvasLayer &layer, int index, bool isActive, bool canDelete, QWidget *parent)
    : QWidget(parent), _layer(layer), _index(index), _active(isActive) {
    setObjectName(QStringLiteral("layer-row-") + layer.id);
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    auto *grip = new QLabel(this);
    grip->setPixmap(lucidePixmap(QStringLiteral("grip-vertical"), kRowGrey, 16, devicePixelRatioF()));
    grip->setCursor(Qt::OpenHandCursor);
    // A QLabel has no mouse signals, so the row watches the grip's events itself.
    grip->installEventFilter(this);
    _handle = grip;
    row->addWidget(grip);
    auto *icon = new QLabel(this);
    icon->setPixmap(lucidePixmap(QStringLiteral("layers"), palette().color(QPalette::WindowText), 16, devicePixelRatioF()));
    row->addWidget(icon);
    _name = new QLabel(this);
    // Cut to 150 pixels whatever the row's width; the tooltip holds the full name.
    _name->setText(_name->fontMetrics().elidedText(layer.name, Qt::ElideRight, 150));
    _name->setToolTip(layer.name);
    row->addWidget(_name, 1);
    const QColor ink = palette().color(QPalette::WindowText);
    _eye = layerIconButton(this, layer.isVisible ? QStringLiteral("eye") : QStringLiteral("eye-off"), ink,
                      layer.isVisible ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    connect(_eye, &QToolButton::clicked, this, &LayerRow::toggleVisibilityRequested);
    row->addWidget(_eye);
    _delete = layerIconButton(this, QStringLiteral("trash-2"), canDelete ? ink : kRowGrey,
                         canDelete ? QStringLiteral("删除图层") : QStringLiteral("至少保留一个图层"));
    // The last remaining layer is meant to stay, and the tooltip chosen above says so.
    _delete->setEnabled(canDelete);
    // The reason shows on the disabled button too.
    _delete->setAttribute(Qt::WA_AlwaysShowToolTips);
    connect(_delete, &QToolButton::clicked, this, &LayerRow::deleteRequested);
    row->addWidget(_delete);
}

// An inactive row paints nothing of its own, leaving the parent's background visible.
void LayerRow::paintEvent(QPaintEvent *) {
    if (!_active)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x25, 0x63, 0xEB), 1));
    p.setBrush(QColor(0x25, 0x63, 0xEB, 28));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void LayerRow::mouseReleaseEvent(QMouseEvent *e) {
    // Dragging off the row before letting go cancels the activation.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT activateRequested();
}

bool LayerRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _handle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The position is turned from the grip's coordinates into the row's: with the grip at
            // (4, 0), a press at (3, 5) is reported as (7, 5).
            Q_EMIT handlePressed(_handle->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()));
            // Returning true ends the event here. Otherwise the label would ignore it and it would
            // pass up to the row, where a release would also activate the layer.
            return true;
        case QEvent::MouseMove:
            // The grip holds the mouse while the button is down, so positions can lie outside the
            // row, with negative values above or left of it.
            Q_EMIT handleMoved(_handle->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()));
            return true;
        case QEvent::MouseButtonRelease:
            Q_EMIT handleReleased(_handle->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zorv::draw

/*
 * Lays out a titled section with an optional action button, and prepares the scrolling panel that
 * such sections are stacked in. setUpSidePanel() comes first and returns the column that takes the
 * sections; addChild() then fills each section from top to bottom.
 */
#include "zorv_draw/ui/panel_section.h"
#include "zorv_ui/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv::draw {

// An empty label makes no button at all, while a label without a callback makes one that is
// disabled.
PanelSection::PanelSection(const QString &title, const QString &actionLabel, std::function<void()> onAction, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    _title = new QLabel(title, this);
    QFont f = _title->font();
    f.setPixelSize(ui::scaledTextPixels(13));
    f.setWeight(QFont::DemiBold);
    _title->setFont(f);
    // The stretch gives the title all spare width and pushes the button to the right edge.
    head->addWidget(_title, 1);
    if (!actionLabel.isEmpty()) {
        _action = new QPushButton(actionLabel, this);
        _action->setFlat(true);
        _action->setCursor(Qt::PointingHandCursor);
        // A font of its own rather than a style sheet size, so that a change of the text scale
        // reaches it at once too.
        QFont actionFont = _action->font();
        actionFont.setPixelSize(ui::scaledTextPixels(12));
        _action->setFont(actionFont);
        _action->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; padding: 2px 6px; border: none; }"
                                              " QPushButton:disabled { color: #9CA3AF; }"));
        _action->setEnabled(bool(onAction));
        if (onAction)
            connect(_action, &QPushButton::clicked, this, [onAction] { onAction(); });
        head->addWidget(_action);
    }
    column->addLayout(head);
    // A layout of its own keeps added children below the heading.
    _children = new QVBoxLayout;
    _children->setContentsMargins(0, 0, 0, 0);
    _children->setSpacing(8);
    column->addLayout(_children);
}

void PanelSection::addChild(QWidget *child) { _children->addWidget(child, 0); }

void PanelSection::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    // Half a pixel up, the line falls exactly on the bottom row of pixels.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

QVBoxLayout *setUpSidePanel(QScrollArea *panel, int width) {
    panel->setFixedWidth(width);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the body follow the panel's width, which matters as there is no horizontal scroll bar.
    panel->setWidgetResizable(true);
    auto *body = new QWidget;
    body->setAutoFillBackground(true);
    body->setBackgroundRole(QPalette::Base);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The panel takes ownership of the body. The layout must already be in place, since a body
    // given its layout later would not become visible.
    panel->setWidget(body);
    return column;
}

} // namespace zorv::draw

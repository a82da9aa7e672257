/*
 * Both functions return widgets without a parent, so the caller takes ownership by placing the
 * result in a layout or under a parent.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/detail_panel_parts.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

QWidget *DetailPanelParts::emptyState(const QString &icon, const QString &text) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    // Equal stretches here and at the end keep the icon and its line centred vertically at any
    // panel height.
    column->addStretch(1);
    const DesktopTheme &c = currentDesktopTheme();
    column->addWidget(card_parts::icon(icon, 32, DesktopLayoutTokens::faintColor(c)), 0, Qt::AlignHCenter);
    QLabel *label = card_parts::label(text, {13, 400, DesktopLayoutTokens::mutedColor(c)});
    label->setObjectName(QStringLiteral("emptyText"));
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// The content is kept to the viewport's width and has no horizontal bar, so it must wrap or shrink
// to fit.
QScrollArea *DetailPanelParts::scroll(QWidget *content) {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    // The scroll area takes ownership of the content, whose layout must be set before this call.
    scroll->setWidget(content);
    return scroll;
}

} // namespace zorv

#include "zorv_ui/mini_icon_button.h"

namespace zorv::ui {

MiniIconButton::MiniIconButton(const QIcon &icon, std::function<void()> onPressed, const QString &tooltip,
                               QWidget *parent)
    : QToolButton(parent) {
    setIcon(icon);
    setIconSize(QSize(iconExtent, iconExtent));
    setFixedSize(buttonExtent, buttonExtent);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setContentsMargins(0, 0, 0, 0);
    setCursor(Qt::PointingHandCursor);
    if (!tooltip.isEmpty())
        setToolTip(tooltip);
    if (onPressed)
        connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

} // namespace zorv::ui

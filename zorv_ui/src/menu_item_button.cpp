#include "zorv_ui/menu_item_button.h"

#include "zorv_ui/app_color.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zorv::ui {
namespace {
constexpr int kMenuItemPadding = 12;
constexpr int kMenuItemGap = 12;
constexpr int kMenuItemIconSize = 18;
constexpr int kMenuItemMinHeight = 36;
} // namespace

MenuItemButton::MenuItemButton(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("MenuItemButton"));
    setEnabled(bool(_settings.onPressed));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize MenuItemButton::sizeHint() const {
    int width = 2 * kMenuItemPadding + fontMetrics().horizontalAdvance(_settings.label);
    if (!_settings.leadingIcon.isNull())
        width += kMenuItemIconSize + kMenuItemGap;
    if (!_settings.trailingIcon.isNull())
        width += kMenuItemIconSize + kMenuItemGap;
    return {width, std::max(kMenuItemMinHeight, fontMetrics().height() + 16)};
}

void MenuItemButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (_hovered || _pressed || hasFocus())) {
        QColor c = appColor().primary();
        c.setAlphaF(_pressed ? 0.16f : 0.08f);
        p.fillRect(rect(), c);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect area = rect().adjusted(kMenuItemPadding, 0, -kMenuItemPadding, 0);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    auto iconRect = [&](bool atStart) {
        const bool left = atStart != rtl;
        const int x = left ? area.left() : area.right() - kMenuItemIconSize + 1;
        return QRect(x, (height() - kMenuItemIconSize) / 2, kMenuItemIconSize, kMenuItemIconSize);
    };
    if (!_settings.leadingIcon.isNull()) {
        _settings.leadingIcon.paint(&p, iconRect(true), Qt::AlignCenter, mode);
        (rtl ? area.setRight(area.right() - kMenuItemIconSize - kMenuItemGap) : area.setLeft(area.left() + kMenuItemIconSize + kMenuItemGap));
    }
    if (!_settings.trailingIcon.isNull()) {
        _settings.trailingIcon.paint(&p, iconRect(false), Qt::AlignCenter, mode);
        (rtl ? area.setLeft(area.left() + kMenuItemIconSize + kMenuItemGap) : area.setRight(area.right() - kMenuItemIconSize - kMenuItemGap));
    }
    p.setPen(isEnabled() ? appColor().textColor() : appColor().hintColor());
    p.drawText(area, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), _settings.label);
}

void MenuItemButton::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    _hovered = true;
    update();
    if (_settings.onHover)
        _settings.onHover(true);
}

void MenuItemButton::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    _hovered = false;
    _pressed = false;
    update();
    if (_settings.onHover)
        _settings.onHover(false);
}

void MenuItemButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
    event->accept();
}

void MenuItemButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const bool click = _pressed && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    event->accept();
    if (click)
        activate();
}

void MenuItemButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MenuItemButton::activate() {
    if (!isEnabled() || !_settings.onPressed)
        return;
    const auto action = _settings.onPressed; // the action may close the menu that holds this entry
    action();
}

} // namespace zorv::ui

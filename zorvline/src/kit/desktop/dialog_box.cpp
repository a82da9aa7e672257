#include "kit/desktop/dialog_box.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "zorv_ui/popup_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

DialogBox::DialogBox(QWidget *content, QSize hint, double radius, Fill fill)
    : _column(new QVBoxLayout(this)), _hint(hint), _radius(radius), _fill(std::move(fill)) {
    _column->setContentsMargins(1, 1, 1, 1);
    _column->setSpacing(0);
    if (content)
        _column->addWidget(content, 1);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void paintOutlinedBox(QPainter &p, const QRectF &rect, double radius, const QColor &fill, const QColor &outline) {
    const QRectF line = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(line, radius, radius);
    p.fillPath(path, fill);
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    p.fillRect(QRectF(rect.left() + r, rect.top(), rect.width() - 2 * r, 1), outline);
    p.fillRect(QRectF(rect.left() + r, rect.bottom() - 1, rect.width() - 2 * r, 1), outline);
    p.fillRect(QRectF(rect.left(), rect.top() + r, 1, rect.height() - 2 * r), outline);
    p.fillRect(QRectF(rect.right() - 1, rect.top() + r, 1, rect.height() - 2 * r), outline);
    const double d = 2 * radius;
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(line.left(), line.top(), d, d), 90 * 16, 90 * 16);
    p.drawArc(QRectF(line.right() - d, line.top(), d, d), 0, 90 * 16);
    p.drawArc(QRectF(line.left(), line.bottom() - d, d, d), 180 * 16, 90 * 16);
    p.drawArc(QRectF(line.right() - d, line.bottom() - d, d, d), 270 * 16, 90 * 16);
}

void DialogBox::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintOutlinedBox(p, rect(), _radius, _fill ? _fill(t) : DesktopLayoutTokens::neutralBackgroundColor(t),
                     DesktopLayoutTokens::neutralLineColor(t, 0.12));
}

QCoro::Task<> showDialogBox(QWidget *context, DialogBox *box, DialogBoxShowing showing) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay) {
        delete box;
        co_return;
    }
    DesktopDialogHost::Settings settings;
    settings.inset = showing.inset;
    settings.radius = box->radius();
    settings.minWidth = showing.minWidth;
    const double elevation = showing.elevation;
    settings.shadow = [elevation] {
        return elevationShadow(elevation, DesktopLayoutTokens::popupShadowColor(currentDesktopTheme()));
    };
    auto *host = new DesktopDialogHost(box, settings);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(showing.barrier);
    popup->setBarrierDismissible(true);
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
}

} // namespace zorv

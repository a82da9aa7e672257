/*
 * Draws a rounded, bordered box around a content widget and shows such a box as a popup over the
 * page. showDialogBox wraps the box in a dialog host, hands it to the overlay found from the
 * context and finishes when the popup closes.
 */
#include "view/desktop/global/dialog_box.h"

#include "theme/desktop_theme_context.h"
#include "widgets/desktop/desktop_dialog.h"
#include "widgets/desktop/desktop_layout_tokens.h"
#include "widgets/desktop/desktop_shadow.h"
#include "zorv_ui/popup_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zorv {

DialogBox::DialogBox(QWidget *content, QSize hint, double radius, Fill fill)
    : _column(new QVBoxLayout(this)), _hint(hint), _radius(radius), _fill(std::move(fill)) {
    // One pixel on each side keeps the content from covering the border line.
    _column->setContentsMargins(1, 1, 1, 1);
    _column->setSpacing(0);
    if (content)
        _column->addWidget(content, 1);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void DialogBox::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1 px line on whole pixels and keeps it inside the widget: a
    // width of 100 gives edges at 0.5 and 99.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    p.fillPath(path, _fill ? _fill(t) : DesktopLayoutTokens::neutralBackgroundColor(t));
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 1));
    p.drawPath(path);
}

// Takes over the box, so the caller must not use it afterwards: without an overlay it is deleted
// at once and the task ends.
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
    // Elevation is copied into the function, while the theme is read on each call, so the shadow's
    // colour follows the current theme.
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

#include "kit/desktop/desktop_combo_box.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace zorv {

namespace {

// The open list's colours; the box itself is painted by KitComboBoxPainter.
QString kitComboBoxSheet(const DesktopTheme &t, double radius) {
    const auto hex = [](const QColor &c) { return c.name(QColor::HexArgb); };
    return QStringLiteral("QComboBox { border: 1px solid transparent; border-radius: %1px; padding: 0 24px 0 8px; "
                          "min-height: 28px; }"
                          "QComboBox QAbstractItemView { background: %2; color: %3; border: 1px solid %4; "
                          "selection-background-color: %5; selection-color: %3; outline: 0; }")
        .arg(QString::number(radius), hex(DesktopLayoutTokens::neutralSurfaceRaisedColor(t)),
             hex(DesktopLayoutTokens::neutralTextColor(t)), hex(DesktopLayoutTokens::neutralLineColor(t, 0.16)),
             hex(DesktopLayoutTokens::primarySoft(t, 0.16)));
}

// Paints the closed box like the kit's filled fields: fill, hairline (the accent while
// focused or open), the current text and a chevron, all in the current theme.
class KitComboBoxPainter : public QObject {
public:
    KitComboBoxPainter(QComboBox *box, double radius) : QObject(box), _box(box), _radius(radius) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != _box)
            return false;
        if (event->type() == QEvent::Wheel && !_box->hasFocus()) {
            // A wheel passing over a closed box scrolls the page around it instead of changing
            // the choice; a box the user has focused still takes it.
            event->ignore();
            return true;
        }
        if (event->type() != QEvent::Paint)
            return false;
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(_box);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(_box->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool accent = _box->hasFocus() || _box->view()->isVisible();
        p.setPen(QPen(accent ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::neutralLineColor(t, 0.16), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.9));
        p.drawRoundedRect(r, _radius, _radius);
        const QColor ink = _box->isEnabled() ? DesktopLayoutTokens::neutralTextColor(t) : DesktopLayoutTokens::neutralFaintColor(t);
        p.setPen(ink);
        p.setFont(_box->font());
        const QRect textRect = _box->rect().adjusted(8, 0, -26, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   _box->fontMetrics().elidedText(_box->currentText(), Qt::ElideRight, textRect.width()));
        const QPointF c(_box->width() - 14, _box->height() / 2.0 + 1);
        QPainterPath chevron;
        chevron.moveTo(c + QPointF(-4, -2));
        chevron.lineTo(c + QPointF(0, 2));
        chevron.lineTo(c + QPointF(4, -2));
        p.setPen(QPen(DesktopLayoutTokens::neutralMutedColor(t), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
        return true;
    }

private:
    QComboBox *_box;
    double _radius;
};

} // namespace

void makeKitComboBox(QComboBox *box, double radius) {
    if (!box)
        return;
    box->installEventFilter(new KitComboBoxPainter(box, radius));
    // The wheel gives no focus, so a wheel over a box the user never clicked scrolls past it.
    box->setFocusPolicy(Qt::StrongFocus);
    auto apply = [box, radius] {
        box->setStyleSheet(kitComboBoxSheet(currentDesktopTheme(), radius));
        box->update();
    };
    apply();
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, box, apply);
}

} // namespace zorv

/*
 * Turns icon file paths into icon names and draws the icon buttons of the phone document screens
 * from them. DocSvgIcon resolves its path once, when it is built, and leaves the drawing to a
 * LucideIcon child. MobileDocTreeIconAction paints itself and runs its action on release, so a
 * press that slides off does nothing. The cluster only lays such actions out in a row.
 */
#include "features/doc/mobile/widgets/doc_icons.h"
#include "moc_doc_icons.cpp"

#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace zorv {

DesktopButton *mobileDocBarButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed) {
    auto *b = new DesktopButton({.icon = icon, .tooltip = tooltip,
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                 .onPressed = std::move(onPressed), .iconSize = 22});
    b->setFixedSize(44, 44);
    return b;
}

// "assets/icons/doc/library.svg" gives "library". Without a slash lastIndexOf returns -1, so
// mid(0) keeps the whole string. Names outside the four mapped ones pass through unchanged.
QString DocIcons::lucideName(const QString &assetPath) {
    QString name = assetPath.mid(assetPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.endsWith(QStringLiteral(".svg")))
        name.chop(4);
    if (name == u"more-horizontal")
        return QStringLiteral("ellipsis");
    if (name == u"more-vertical")
        return QStringLiteral("ellipsis-vertical");
    if (name == u"trash")
        return QStringLiteral("trash-2");
    if (name == u"refresh")
        return QStringLiteral("refresh-cw");
    return name;
}

// The name is read from the member _assetPath because the parameter has already been moved from.
// This relies on _assetPath being declared before _icon in the class.
DocSvgIcon::DocSvgIcon(QString assetPath, QColor color, QWidget *parent)
    : QWidget(parent), _assetPath(std::move(assetPath)), _color(color),
      _icon(new LucideIcon(DocIcons::lucideName(_assetPath), 24, color)) {
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_icon);
    setFixedSize(24, 24);
}

QString DocSvgIcon::iconName() const { return _icon->name(); }

void DocSvgIcon::setColor(const QColor &color) {
    _color = color;
    _icon->setColor(color);
}

MobileDocTreeIconAction::MobileDocTreeIconAction(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setFixedSize(extent, extent);
    setToolTip(_settings.tooltip);
    setCursor(isActionEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

QColor MobileDocTreeIconAction::iconColor() const {
    const MobileKitColors c = MobileKitColors::of(this);
    // The disabled test comes first, so a colour given in the settings has no effect without an
    // action.
    if (!isActionEnabled())
        return MobileKitColors::at(c.onSurfaceVariant, 38);
    return _settings.color.value_or(c.onSurfaceVariant);
}

void MobileDocTreeIconAction::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_pressed && isActionEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(iconColor(), 12));
        p.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
    }
    // Centres the icon from the current size: at 48 the inset is (48 - 22) / 2 = 13, and at a
    // fixed size of 32 it is 5.
    const QRectF icon((width() - iconSize) / 2, (height() - iconSize) / 2, iconSize, iconSize);
    paintMobileIcon(p, icon, MobileIcon(_settings.icon), iconColor());
}

void MobileDocTreeIconAction::mousePressEvent(QMouseEvent *event) {
    // Accepted even when disabled, so the press does not go on to a parent that has its own tap.
    event->accept();
    if (!isActionEnabled())
        return;
    _pressed = true;
    update();
}

void MobileDocTreeIconAction::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && isActionEnabled() && rect().contains(event->position().toPoint())) {
        // Runs a copy, since the action may delete this widget and its settings with it. Nothing
        // here touches a member afterwards.
        const std::function<void()> action = _settings.onPressed;
        action();
    }
}

MobileDocTreeActionCluster::MobileDocTreeActionCluster(QList<QWidget *> actions, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    for (QWidget *a : actions)
        row->addWidget(a);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (actions.isEmpty())
        setFixedSize(0, 0);
}

} // namespace zorv

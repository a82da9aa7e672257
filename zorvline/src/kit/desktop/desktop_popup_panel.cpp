/*
 * Provides a fixed-size rounded card for popup content and a header row with badge, title, actions
 * and close button. The panel paints its background, clips the content with a mask and keeps a
 * separate border widget above it, while a shadow caster draws the shadow in the panel's parent.
 * Colours are looked up from the current theme when needed, and theme changes trigger repaints.
 */
#include "kit/desktop/desktop_popup_panel.h"
#include "moc_desktop_popup_panel.cpp"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {
namespace {

// The panel's border over its content, and the rounded clip of the content's corners.
class PopupPanelBorder : public QWidget {
public:
    explicit PopupPanelBorder(QWidget *parent) : QWidget(parent) {
        // The border covers the whole panel, so without this it would take the clicks meant for
        // the content below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &c = currentDesktopTheme();
        p.setPen(QPen(DesktopLayoutTokens::floatingPanelLineColor(c), 1));
        p.setBrush(Qt::NoBrush);
        // Moving in by half of the 1-pixel pen puts the line fully inside the panel's edge pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DesktopPopupPanel::radius,
                          DesktopPopupPanel::radius);
    }
};

} // namespace

DesktopPopupPanel::DesktopPopupPanel(QWidget *child, double width, double height, QWidget *parent)
    : QWidget(parent), _child(child) {
    setFixedSize(int(std::lround(width)), int(std::lround(height)));
    // The panel becomes the content's parent and so deletes it with itself. A null child is
    // allowed and leaves an empty card.
    if (_child)
        _child->setParent(this);
    _border = new PopupPanelBorder(this);
    // The caster calls this builder again for each paint, so the shadow follows the theme. It
    // reaches 18 * 0.5 + 8 = 17 pixels, drawn by a sibling view under the panel, and exists only
    // while the panel has a parent widget.
    DesktopShadowCaster::attach(this, radius, [] {
        const DesktopTheme &c = currentDesktopTheme();
        return QList<BoxShadow>{BoxShadow{DesktopLayoutTokens::popupShadowColor(c), QPointF(0, 8), 18, 0}};
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        update();
        _border->update();
    });
}

void DesktopPopupPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_child) {
        // The content fills the panel whatever its own size, clipped to the rounded box.
        _child->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        // A mask cuts whole pixels, so its corners are stepped; the antialiased border drawn above
        // runs along that edge. The mask depends on the size and is rebuilt at every resize.
        _child->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    _border->setGeometry(rect());
    // Keeps the border above the content and above children added to the panel since the last
    // resize.
    _border->raise();
}

void DesktopPopupPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    // Fills just the rounded shape, leaving the corners to what lies behind the panel.
    p.fillPath(path, DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
}

DesktopPopupHeader::DesktopPopupHeader(const QString &title, const QString &icon, const QList<QWidget *> &actions,
                                       std::function<void()> onClose, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 10, 10);
    row->setSpacing(0);
    _badge = new DesktopIconTile(icon, 28, 18, 8, [](const DesktopTheme &c) {
        return DesktopIconTile::Colours{DesktopLayoutTokens::primarySoft(c), DesktopLayoutTokens::primaryStrongColor(c),
                                        std::nullopt};
    });
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    _title = new DesktopText(title, [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogTitleStyle(c); }, 1);
    // Ignoring the title's own width lets it shrink and be cut, so a long title can't widen the
    // header or push out the buttons.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1, Qt::AlignVCenter);
    for (QWidget *a : actions)
        row->addWidget(a, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    _close = new DesktopButton({
        .icon = QStringLiteral("x"),
        .tooltip = QStringLiteral("关闭"),
        .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::titlebarIconButtonStyle(c); },
        .onPressed =
            [onClose = std::move(onClose)] {
                // The callback may be empty; the button then stays but does nothing.
                if (onClose)
                    onClose();
            },
        .iconSize = 18,
    });
    row->addWidget(_close, 0, Qt::AlignVCenter);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void DesktopPopupHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The line takes the bottom pixel row across the full width, ignoring the layout's margins: at
    // a height of 50 it lies at y 49.
    p.fillRect(QRectF(0, height() - 1, width(), 1), DesktopLayoutTokens::neutralLineColor(currentDesktopTheme()));
}

} // namespace zorv

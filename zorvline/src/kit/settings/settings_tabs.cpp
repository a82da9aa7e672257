/*
 * Draws a row of tabs and turns clicks into changes of the selected index, which lives in the
 * controller and not in the bar. A click calls setIndex(), the controller emits indexChanged, and
 * the bar repaints from the controller's index. Painting, hit testing and the size hint share
 * tabRects(), so they agree on where a tab lies.
 */
#include "kit/settings/settings_tabs.h"
#include "moc_settings_tabs.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"

#include <QMouseEvent>
#include <QPainter>

namespace zorv {

// The index is stored before the signal goes out, so slots already read the new value from
// index(). Choosing the current tab again emits nothing.
void SettingsTabController::setIndex(int index) {
    if (index < 0 || index >= _length || index == _index)
        return;
    _index = index;
    Q_EMIT indexChanged(index);
}

SettingsTabs::SettingsTabs(SettingsTabController *controller, QList<Tab> tabs, QWidget *parent)
    : SettingsPainted(parent), _controller(controller), _tabs(std::move(tabs)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(barHeight);
    // The bar does not take ownership of the controller and reads it on every paint and click, so
    // the controller must outlive it.
    connect(controller, &SettingsTabController::indexChanged, this, qOverload<>(&QWidget::update));
}

QFont SettingsTabs::labelFont(bool selected) const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(13));
    f.setWeight(selected ? QFont::Bold : QFont::DemiBold);
    return f;
}

QList<QRect> SettingsTabs::tabRects() const {
    QList<QRect> out;
    int x = 0;
    for (int i = 0; i < _tabs.size(); ++i) {
        // Widths are measured in the bold font even for unselected tabs, otherwise the tabs would
        // shift when the selection moves. A label 50 wide with an icon takes 14 + 24 + 50 + 14 =
        // 102, without one 78.
        const QFontMetrics fm(labelFont(true));
        const int w = 14 + (_tabs.at(i).icon.isEmpty() ? 0 : 18 + 6) + fm.horizontalAdvance(_tabs.at(i).label) + 14;
        out << QRect(x, 0, w, height());
        x += w;
    }
    return out;
}

QRectF SettingsTabs::indicatorRect() const {
    const QList<QRect> rects = tabRects();
    const int i = _controller->index();
    // The controller's length and the tab list are set independently, so an index without a tab
    // gives an empty rectangle, which paintEvent skips.
    if (i < 0 || i >= rects.size())
        return {};
    const QRect r = rects.at(i);
    // At a height of 46 the line covers rows 43 and 44 and leaves row 45 to the hairline.
    return QRectF(r.left() + 14, height() - 3, r.width() - 28, 2);
}

QSize SettingsTabs::sizeHint() const {
    const QList<QRect> rects = tabRects();
    // QRect::right() is left + width - 1, hence the + 1.
    return QSize(rects.isEmpty() ? 0 : rects.last().right() + 1, barHeight);
}

void SettingsTabs::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
    p.fillRect(QRectF(0, height() - 1, width(), 1), DesktopLayoutTokens::neutralLineColor(c, 0.12));
    const QList<QRect> rects = tabRects();
    for (int i = 0; i < _tabs.size(); ++i) {
        const bool selected = i == _controller->index();
        const QColor ink = selected ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::mutedColor(c);
        const QRect r = rects.at(i);
        int x = r.left() + 14;
        if (!_tabs.at(i).icon.isEmpty()) {
            LucideIconRenderer::paint(p, QRectF(x, r.center().y() - 9, 18, 18), LucideIconRequest{_tabs.at(i).icon, 18, ink});
            x += 18 + 6;
        }
        p.setFont(labelFont(selected));
        p.setPen(ink);
        p.drawText(QRect(x, 0, r.right() - 14 - x + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, _tabs.at(i).label);
    }
    const QRectF line = indicatorRect();
    if (!line.isEmpty())
        p.fillRect(line, DesktopLayoutTokens::primaryColor(c));
}

void SettingsTabs::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The place of release picks the tab. The rectangles do not overlap, so at most one matches.
    const QList<QRect> rects = tabRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(event->position().toPoint()))
            _controller->setIndex(i);
}

} // namespace zorv

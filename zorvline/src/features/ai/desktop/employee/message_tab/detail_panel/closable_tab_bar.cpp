/*
 * Draws a row of tabs in a sideways scroll area and turns clicks into callbacks that carry the
 * tab's index. The bar builds its item views once, in the constructor, from its settings, so
 * another tab list or selection needs a new bar. Each item view keeps a hover flag that decides
 * its background and whether the close mark shows. Most colours are read from the current theme
 * while painting, but the icon's colour is fixed when its tab is built.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/closable_tab_bar.h"
#include "moc_closable_tab_bar.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/sideways_strip.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace zorv {

namespace {

// Mixes each channel in a straight line: t = 0 gives `a`, t = 1 gives `b`, and 1.0 with 0.5 at t =
// 0.08 gives 0.96. Keep t between 0 and 1, as nothing is clamped here.
QColor closableTabBlend(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor closableTabAccent(const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }
QColor closableTabAccentText(const DesktopTheme &t) { return DesktopLayoutTokens::primaryStrongColor(t); }

// The round close mark: an "x" of 10 in a 16 × 16 circle.
class ClosableTabCloseButton : public QWidget {
public:
    // `filled` is asked again at each paint, so the circle follows the tab's state without a
    // setter. It must be callable, since it is invoked unchecked, whereas `onClose` may be empty.
    ClosableTabCloseButton(std::function<void()> onClose, std::function<bool()> filled)
        : _onClose(std::move(onClose)), _filled(std::move(filled)) {
        setObjectName(QStringLiteral("ClosableTabClose"));
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_filled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(DesktopLayoutTokens::neutralSurfacePressedColor(t));
            p.drawEllipse(QRectF(rect()));
        }
        // An offset of 3 centres the mark: (16 - 10) / 2.
        LucideIconRenderer::paint(p, QRectF(3, 3, 10, 10),
                                  LucideIconRequest{QStringLiteral("x"), 10, DesktopLayoutTokens::neutralMutedColor(t)});
    }
    // Only a left release inside the circle closes, so dragging off the mark before letting go
    // cancels. Accepting the event keeps it from the tab underneath, which would otherwise treat
    // the same click as a selection.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onClose)
            _onClose();
        e->accept();
    }
    // Accepting the press makes this widget receive the matching release; if it were ignored, the
    // press would pass to the tab and the release would follow it there.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }

private:
    std::function<void()> _onClose;
    std::function<bool()> _filled;
};

} // namespace

// The title: one line, at most 120 wide, cut with an ellipsis.
class ClosableTabItemView::TitleLabel : public QWidget {
public:
    TitleLabel(QString text, ClosableTabItemView *tab) : _text(std::move(text)), _tab(tab) {
        // Lets clicks on the title fall through to the tab, which handles the tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Measuring, eliding and painting all use this font. Bold text is wider, so a selected title
    // can be cut earlier than the same title unselected.
    QFont titleFont() const {
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        f.setBold(_tab->isSelected());
        return f;
    }
    QString shown() const {
        return QFontMetrics(titleFont()).elidedText(_text, Qt::ElideRight, ClosableTabItemView::maxTitleWidth);
    }
    QSize sizeHint() const override {
        const QFontMetrics m(titleFont());
        // One spare pixel is added and the sum is capped: a text 80 wide asks for 81, one 120 wide
        // still asks for 120.
        return QSize(std::min(m.horizontalAdvance(shown()) + 1, ClosableTabItemView::maxTitleWidth), m.height());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setFont(titleFont());
        p.setPen(_tab->isSelected() ? closableTabAccentText(t) : DesktopLayoutTokens::neutralMutedColor(t));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
    }

private:
    QString _text;
    ClosableTabItemView *_tab;
};

// The child widgets start without a parent and get this tab as theirs when the layout adds them,
// so they are deleted with it and their pointers back to it stay valid.
ClosableTabItemView::ClosableTabItemView(ClosableTabItem item, bool selected, std::function<void()> onTap,
                                         std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), _item(std::move(item)), _selected(selected), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("ClosableTabItem"));
    setFixedHeight(ClosableTabBar::barHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const DesktopTheme &t = currentDesktopTheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    auto *icon = new LucideIcon(_item.icon, 16,
                                _selected ? closableTabAccentText(t) : DesktopLayoutTokens::neutralMutedColor(t));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    _title = new TitleLabel(_item.title, this);
    row->addWidget(_title, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    // The circle appears only on a hovered, unselected tab; the selected tab shows the bare mark.
    _close = new ClosableTabCloseButton(std::move(onClose), [this] { return _hovered && !_selected; });
    row->addWidget(_close, 0, Qt::AlignVCenter);
    _close->setVisible(_selected);
    // The close button keeps its place, so a hover does not move the next tabs.
    QSizePolicy keep = _close->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _close->setSizePolicy(keep);
}

QString ClosableTabItemView::shownTitle() const { return _title->shown(); }
bool ClosableTabItemView::titleIsBold() const { return _title->titleFont().bold(); }

// Selection outranks hover, so the selected tab does not change its background under the pointer.
QColor ClosableTabItemView::backgroundColor() const {
    const DesktopTheme &t = currentDesktopTheme();
    if (_selected)
        return DesktopLayoutTokens::neutralSurfaceColor(t);
    if (_hovered)
        return DesktopLayoutTokens::neutralSurfaceSoftColor(t);
    return Qt::transparent;
}

void ClosableTabItemView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // The right margin of 2 stays unpainted.
    const QRect box = rect().adjusted(0, 0, -2, 0);
    p.fillRect(box, backgroundColor());
    // bottom() is the last row inside the box, so at a height of 38 it is 37 and the stripe covers
    // rows 36 and 37.
    if (_selected)
        p.fillRect(QRect(box.left(), box.bottom() - 1, box.width(), 2), closableTabAccent(currentDesktopTheme()));
}

void ClosableTabItemView::setHovered(bool hovered) {
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    _close->setVisible(_selected || _hovered);
    // The circle is painted by the close widget from the hover flag, so that widget needs its own
    // repaint besides the tab's.
    _close->update();
    update();
}

void ClosableTabItemView::enterEvent(QEnterEvent *e) {
    setHovered(true);
    QWidget::enterEvent(e);
}

// Qt sends no leave to a parent when the pointer moves onto its child, so the tab stays hovered
// while the pointer is on the close mark.
void ClosableTabItemView::leaveEvent(QEvent *e) {
    setHovered(false);
    QWidget::leaveEvent(e);
}

// The callback must leave this view alive until it returns, because the base handler still runs on
// it afterwards.
void ClosableTabItemView::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
    QWidget::mouseReleaseEvent(e);
}

ClosableTabBar::ClosableTabBar(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("ClosableTabBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *box = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the scroll area off the row where paintEvent draws the dividing
    // line.
    box->setContentsMargins(0, 0, 0, 1);
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    for (int i = 0; i < _settings.tabs.size(); ++i) {
        // The callbacks capture the position, which stays right because the tabs of a bar do not
        // change after construction.
        auto onTap = [this, i] {
            if (_settings.onSelectTab)
                _settings.onSelectTab(i);
        };
        auto onClose = [this, i] {
            if (_settings.onCloseTab)
                _settings.onCloseTab(i);
        };
        auto *view = new ClosableTabItemView(_settings.tabs.at(i), i == _settings.selectedIndex, onTap, onClose);
        _views << view;
        row->addWidget(view);
    }
    // Takes up the spare width, so that few tabs stay packed at the left.
    row->addStretch(1);
    _scroll = makeSidewaysStrip(strip);
    // eventFilter reads _scroll, so the filter goes in only after that member is set.
    _scroll->viewport()->installEventFilter(this);
    box->addWidget(_scroll);
}

bool ClosableTabBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Devices that report pixels are followed exactly; otherwise half the angle is used, so a
        // usual wheel notch of 120 moves 60 pixels.
        const QPoint delta = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
        // A sideways movement wins over a vertical one when an event has both.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = _scroll->horizontalScrollBar();
        // Turning the wheel down gives a negative step: -60 raises the value by 60 and moves the
        // view to the right. setValue keeps the result within the bar's range.
        bar->setValue(bar->value() - step);
        // Stops the event here, so the scroll area does not also react to it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QColor ClosableTabBar::backgroundColor() const {
    const DesktopTheme &t = currentDesktopTheme();
    // The result is 92 % surface and 8 % background colour.
    return closableTabBlend(DesktopLayoutTokens::neutralSurfaceColor(t), DesktopLayoutTokens::neutralBackgroundColor(t),
                            0.08);
}

QSize ClosableTabBar::sizeHint() const { return QSize(QWidget::sizeHint().width(), barHeight); }

void ClosableTabBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), DesktopLayoutTokens::neutralLineColor(currentDesktopTheme()));
}

} // namespace zorv

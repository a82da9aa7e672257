/*
 * Puts the caller's content into a panel with a rounded top, places that panel inside a host
 * widget and shows the host through the popup overlay of the context's window. The host keeps the
 * panel on its bottom edge at a share of its own height, again after each resize, and paints the
 * shadow around it. The other functions serve the content: a row of tab buttons with painted
 * labels, a scroll area with a themed bar, a layout cleaner and a delayed rebuild after a theme
 * change. Filling the tab row starts by clearing it, so it can be repeated on the same layout.
 */
#include "features/ai/ui/shared/composer_bottom_sheet.h"
#include "moc_composer_bottom_sheet.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "features/ai/ui/spec_popup/tool_tray_button.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {
namespace {

constexpr double kSheetRadius = 20;
constexpr double kTabPillHeight = 16;
constexpr double kTabPillGap = 5;
constexpr double kTabPillPadding = 5;

// Built afresh on each call, and shared by sizeHint and paintEvent, so that the measured width and
// the drawn text come from the same font.
QFont composerTabFont() {
    QFont f = QApplication::font();
    f.setPixelSize(scaledTextPixels(14));
    f.setWeight(QFont::Medium);
    return f;
}

QFont composerTabPillFont() {
    QFont f = QApplication::font();
    f.setPixelSize(scaledTextPixels(10));
    f.setWeight(QFont::Bold);
    return f;
}

// The pill is never narrower than it is high, so a short count sits in a circle: an advance of 4
// gives 4 + 10 = 14, raised to 16, while an advance of 12 gives 22.
double composerTabPillWidth(const QString &text) {
    return std::max(kTabPillHeight, QFontMetricsF(composerTabPillFont()).horizontalAdvance(text) + 2 * kTabPillPadding);
}

// The visible surface of the sheet. It paints its own ground and handle, and its layout takes the
// content over as a child, so the content is deleted with the panel.
class ComposerSheetPanel : public QWidget {
public:
    explicit ComposerSheetPanel(QWidget *content) {
        setObjectName(QStringLiteral("ComposerBottomSheet"));
        auto *column = new QVBoxLayout(this);
        // The 18 px on top keep the content clear of the handle, which is painted from y = 7 to y
        // = 11.
        column->setContentsMargins(0, 18, 0, 12);
        column->setSpacing(0);
        column->addWidget(content, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &c = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = QRectF(rect());
        // The outline runs from the bottom left up and around to the bottom right. Only the top
        // corners are curved, each with the rectangle's corner as control point; the bottom ones
        // stay square because they lie on the host's bottom edge.
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + kSheetRadius);
        path.quadTo(r.left(), r.top(), r.left() + kSheetRadius, r.top());
        path.lineTo(r.right() - kSheetRadius, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + kSheetRadius);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, DesktopLayoutTokens::neutralBackgroundColor(c));
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralLineColor(c, 0.18));
        // Half the handle's width, 18, is taken from the centre so that the 36 px bar sits in the
        // middle at any panel width.
        p.drawRoundedRect(QRectF(r.center().x() - 18, 7, 36, 4), 2, 2);
    }
};

// Fills the popup and holds the panel through a popup stack. The panel pointer is guarded, as the
// panel may be destroyed before the host's last paint.
class ComposerSheetHost : public QWidget {
public:
    ComposerSheetHost(QWidget *panel, double fraction) : _panel(panel), _stack(new ui::PopupStack(this)), _fraction(fraction) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The host has no real size yet, so the panel gets a place worked out for a 400 x 800
        // layer until the first resizeEvent replaces it. The position reads the fraction, which is
        // initialised before this body runs.
        _stack->addPopup(panel, position(QSizeF(400, 800)));
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        // The stack is not in a layout, so it has to be fitted to the host by hand before the
        // panel is placed in it.
        _stack->setGeometry(rect());
        _stack->setPopupPosition(_panel, position(QSizeF(size())));
    }
    void paintEvent(QPaintEvent *) override {
        if (!_panel)
            return;
        QPainter p(this);
        // The shadow lies outside the panel's rectangle, where the panel's own painting would be
        // clipped, so the host draws it beneath its child.
        paintBoxShadow(p, QRectF(_panel->geometry()), kSheetRadius,
                       elevationShadow(12, DesktopLayoutTokens::popupShadowColor(currentDesktopTheme())));
    }

private:
    ui::PopupPosition position(QSizeF layer) const {
        ui::PopupPosition p;
        // Rounded once and used for both the height and the top, so the two add up to the layer's
        // height with no gap: for 901 and 0.65 the height is 586 and the top 315.
        const double h = std::round(layer.height() * _fraction);
        p.size = QSizeF(layer.width(), h);
        p.topLeft = QPointF(0, layer.height() - h);
        return p;
    }
    QPointer<QWidget> _panel;
    ui::PopupStack *_stack;
    double _fraction;
};

} // namespace

ui::PopupWindowWidget *showComposerBottomSheet(QWidget *context, QWidget *content, double heightFraction) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay) {
        // The content belongs to this function from the call on, also when nothing is shown, so
        // the caller must not touch it after a null result.
        delete content;
        return nullptr;
    }
    auto *popup = overlay->showPopup(new ComposerSheetHost(new ComposerSheetPanel(content), heightFraction), true);
    popup->setBarrierColor(QColor(0, 0, 0, 90));
    return popup;
}

// Takes items from the front until none is left. Deleting a widget's item leaves the widget itself
// alone, hence its separate deleteLater; a nested layout is its own item, so it is emptied first
// and then deleted with it.
void clearComposerLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout *inner = item->layout())
            clearComposerLayout(inner);
        delete item;
    }
}

void rebuildOnThemeChange(QWidget *owner, std::function<void()> rebuild) {
    // The timer carries the delay: starting it again while it is pending only restarts it, so
    // several changes in one turn end in one rebuild. As a child of the owner it goes with it, and
    // both connections end then.
    auto *due = new QTimer(owner);
    due->setSingleShot(true);
    due->setInterval(0);
    QObject::connect(due, &QTimer::timeout, owner, std::move(rebuild));
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, due, [due] { due->start(); });
}

QScrollArea *newComposerScrollArea() {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar *bar = scroll->verticalScrollBar();
    // The colours are written into the style sheet as text, so they don't follow the theme by
    // themselves; the lambda runs once now and again at each change. The bar is the connection's
    // context, which ends the calls when the bar is destroyed.
    auto style = [bar] {
        auto rgba = [](QColor c, double alpha) {
            // The alpha is written on a scale of 0 to 255: 0.35 becomes 89 and 0.6 becomes 153.
            return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(std::lround(alpha * 255)));
        };
        const QColor handle = DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme());
        bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
                                          "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 28px; }"
                                          "QScrollBar::handle:vertical:hover { background: %2; }"
                                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                               .arg(rgba(handle, 0.35), rgba(handle, 0.6)));
    };
    style();
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, bar, style);
    return scroll;
}

QString composerSheetTabText(const ComposerSheetTab &tab) {
    return tab.count > 0 ? tab.label + QLatin1Char(' ') + ToolTrayButton::countText(tab.count) : tab.label;
}

ComposerSheetTabLabel::ComposerSheetTabLabel(QString label, int count, bool selected, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _count(count), _selected(selected) {
    setObjectName(QStringLiteral("ComposerSheetTabLabel"));
    // The label covers its button, so mouse events have to pass through it for the button to see
    // hover and presses.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ComposerSheetTabLabel::pillText() const { return _count > 0 ? ToolTrayButton::countText(_count) : QString(); }

// Asks for the label uncut plus the gap and the pill, rounded up so that a fraction of a pixel
// doesn't cause an ellipsis.
QSize ComposerSheetTabLabel::sizeHint() const {
    const QFontMetricsF fm(composerTabFont());
    const QString pill = pillText();
    const double width = fm.horizontalAdvance(_label) + (pill.isEmpty() ? 0 : kTabPillGap + composerTabPillWidth(pill));
    return QSize(int(std::ceil(width)), int(std::ceil(std::max(fm.height(), kTabPillHeight))));
}

void ComposerSheetTabLabel::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = _selected ? DesktopLayoutTokens::onPrimaryColor(c) : DesktopLayoutTokens::neutralTextColor(c);
    // Inside a button the ink is the button's foreground for its current states; the colour chosen
    // above stays only for a label with another parent.
    if (auto *button = qobject_cast<DesktopButton *>(parentWidget()))
        ink = button->colours(button->states()).foreground;
    const QString pill = pillText();
    const double pillWidth = pill.isEmpty() ? 0 : composerTabPillWidth(pill);
    const double pillRoom = pill.isEmpty() ? 0 : kTabPillGap + pillWidth;
    const QFont font = composerTabFont();
    const QFontMetricsF fm(font);
    // A narrow tab cuts its label and keeps the pill whole.
    const QString shown = fm.elidedText(_label, Qt::ElideRight, std::max(0.0, width() - pillRoom));
    const double textWidth = fm.horizontalAdvance(shown);
    // Label, gap and pill are centred as one group. With a width of 100, a text of 40 and a pill
    // of 16, the room for the pill is 21, the text starts at 19.5 and the pill at 64.5. A group
    // wider than the tab starts at 0.
    const double left = std::max(0.0, (width() - textWidth - pillRoom) / 2);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (pill.isEmpty())
        return;
    const QRectF box(left + textWidth + kTabPillGap, (height() - kTabPillHeight) / 2, pillWidth, kTabPillHeight);
    const QColor primary = DesktopLayoutTokens::primaryColor(c);
    const QColor onPrimary = DesktopLayoutTokens::onPrimaryColor(c);
    p.setPen(Qt::NoPen);
    p.setBrush(_selected ? onPrimary : primary);
    p.drawRoundedRect(box, kTabPillHeight / 2, kTabPillHeight / 2);
    p.setFont(composerTabPillFont());
    p.setPen(_selected ? primary : onPrimary);
    p.drawText(box, Qt::AlignCenter, pill);
}

void fillComposerSheetTabs(QLayout *tabs, const QList<ComposerSheetTab> &entries, int selected, const QString &objectName,
                           std::function<void(int)> onSelect) {
    // Old tabs are deleted later from the event loop, so the tab whose press led here outlives its
    // own handler.
    clearComposerLayout(tabs);
    for (int i = 0; i < entries.size(); ++i) {
        // Each button keeps its own copy of the callback, its index and its mark, so nothing
        // refers to the arguments after the return. A selected index outside the list marks no
        // tab.
        auto *tab = new DesktopButton({.style = [marked = i == selected](const DesktopTheme &t) {
                                           DesktopButtonStyle s = marked ? DesktopLayoutTokens::primaryButtonStyle(t)
                                                                         : DesktopLayoutTokens::secondaryButtonStyle(t);
                                           // The fixed size of the shared style would stop the
                                           // tabs from stretching; without it the expanding policy
                                           // below shares out the row's width, with 30 as the
                                           // least height.
                                           s.fixedSize.reset();
                                           s.minimumSize = QSizeF(0, 30);
                                           return s;
                                       },
                                       .onPressed = [onSelect, i] {
                                           if (onSelect)
                                               onSelect(i);
                                       },
                                       .content = new ComposerSheetTabLabel(entries[i].label, entries[i].count, i == selected)});
        tab->setObjectName(objectName);
        // The label is painted rather than set as button text, so assistive tools get the tab's
        // name from here.
        tab->setAccessibleName(composerSheetTabText(entries[i]));
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs->addWidget(tab);
    }
}

} // namespace zorv

/*
 * Paints the chat popups' sheets, dialogs, dividers, title rows and tappable rows in the chat
 * theme. The painted widgets ask ChatPopupStyle::scheme() for their colours at each paint, so they
 * can be built before they are in a window and a repaint is enough after a theme change. The
 * colour functions choose from a scheme and a State, and ChatPopupRow feeds its settings through
 * them. The title label holds its colour in a QPalette instead, so an event filter keeps that up
 * to date.
 */
#include "features/ai/mobile/chat/sheets/chat_popup_style.h"
#include "moc_chat_popup_style.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/mobile/chat/mobile_chat_palette.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zorv {

namespace {

QColor popupAt(const ArgbColor &c, double alpha) { return schemeColor(c, alpha); }

// Flattens `top` onto `bottom` and returns an opaque colour; the alpha of `bottom` is not read.
QColor popupOver(const QColor &top, const QColor &bottom) {
    const double a = top.alphaF();
    QColor out;
    out.setRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
    return out;
}

// The size goes through scaledTextPixels(), so text heights have to be measured from the font and
// not assumed from `pixels`.
QFont popupFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(scaledTextPixels(pixels));
    f.setWeight(weight);
    return f;
}

class PopupLine : public QWidget {
public:
    PopupLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), ChatPopupStyle::divider(ChatPopupStyle::scheme(this)));
    }
};

// A bar of 36 by 4 centred in a strip 16 high: at a width of 390 it starts at x = 177, with 8
// above it and 4 below.
class PopupHandle : public QWidget {
public:
    PopupHandle() { setFixedHeight(16); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ChatPopupStyle::dragHandle(ChatPopupStyle::scheme(this)));
        p.drawRoundedRect(QRectF((width() - 36) / 2.0, 8, 36, 4), 2, 2);
    }
};

} // namespace

// Applies the palette once, where MobileChatPalette::inner() derives it a second time from this
// same theme.
ColorScheme ChatPopupStyle::scheme(const QWidget *context) {
    const ColorScheme app = schemeOf(context);
    return MobileChatPalette::buildChatTheme(app, MobileChatPalette::of(app));
}

bool ChatPopupStyle::isDark(const ColorScheme &s) { return s.brightness == Brightness::dark; }

QColor ChatPopupStyle::surface(const ColorScheme &s) {
    const QColor base = s.surface.toQColor();
    // In dark mode a 3.5% layer of the primary colour sets the popup off from the plain surface.
    // It is flattened, so the page behind does not show through the tint.
    return isDark(s) ? popupOver(popupAt(s.primary, 0.035), base) : base;
}

// The order of the tests is the precedence: disabled beats destructive, which beats selected. A
// disabled destructive row therefore shows no red. The results are translucent and take on the
// popup surface beneath them.
QColor ChatPopupStyle::itemSurface(const ColorScheme &s, State st) {
    const bool dark = isDark(s);
    if (!st.enabled)
        return popupAt(s.surfaceContainerHighest, dark ? 0.30 : 0.46);
    if (st.destructive)
        return popupAt(s.error, dark ? 0.10 : 0.06);
    if (st.selected)
        return popupAt(s.primary, dark ? 0.13 : 0.08);
    return popupAt(s.surfaceContainerHighest, dark ? 0.34 : 0.42);
}

// Tests in the same order as itemSurface(), so a row's edge and fill agree on its state; keep the
// two in step.
QColor ChatPopupStyle::border(const ColorScheme &s, State st) {
    const bool dark = isDark(s);
    if (!st.enabled)
        return popupAt(s.outlineVariant, 0.10);
    if (st.destructive)
        return popupAt(s.error, dark ? 0.14 : 0.10);
    if (st.selected)
        return popupAt(s.primary, dark ? 0.22 : 0.16);
    return popupAt(s.outlineVariant, dark ? 0.14 : 0.16);
}

// `accent` replaces the hue but not the strength, and is ignored for a disabled row. A selected
// row with an accent in a light theme gets that accent at 0.10, not the primary colour.
QColor ChatPopupStyle::iconSurface(const ColorScheme &s, State st, std::optional<QColor> accent) {
    const double a = isDark(s) ? 0.15 : 0.10;
    auto tinted = [a](QColor c) {
        c.setAlphaF(float(a));
        return c;
    };
    if (!st.enabled)
        return popupAt(s.surfaceContainerHighest, 0.42);
    if (st.destructive)
        return tinted(accent.value_or(s.error.toQColor()));
    if (st.selected)
        return tinted(accent.value_or(s.primary.toQColor()));
    return tinted(accent.value_or(s.onSurfaceVariant.toQColor()));
}

QColor ChatPopupStyle::dragHandle(const ColorScheme &s) { return popupAt(s.onSurfaceVariant, isDark(s) ? 0.34 : 0.26); }

void ChatPopupStyle::paintSheet(QPainter &p, const QRectF &r, const ColorScheme &s) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double radius = 20;
    // Only the top corners are rounded. Qt counts angles anticlockwise from three o'clock, so
    // starting at 180 and sweeping -90 runs clockwise from the left edge to the top.
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(surface(s));
    p.drawPath(path);
    // The edge line is a second, open path over the top and its two corners, so no line runs down
    // the sides or along the bottom.
    p.setPen(QPen(border(s), 1));
    // Without this the open path would be filled as well as stroked.
    p.setBrush(Qt::NoBrush);
    QPainterPath top;
    // The half pixel centres the 1 wide pen on a pixel row: with the top at 0 the line lies at 0.5
    // and covers 0 to 1.
    top.moveTo(r.left() + 0.5, r.top() + radius);
    top.arcTo(QRectF(r.left() + 0.5, r.top() + 0.5, 2 * radius, 2 * radius), 180, -90);
    top.lineTo(r.right() - radius - 0.5, r.top() + 0.5);
    top.arcTo(QRectF(r.right() - 2 * radius - 0.5, r.top() + 0.5, 2 * radius, 2 * radius), 90, -90);
    p.drawPath(top);
}

void ChatPopupStyle::paintDialog(QPainter &p, const QRectF &r, const ColorScheme &s) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border(s), 1));
    p.setBrush(surface(s));
    // Inset by half the pen's width so that the whole border stays inside `r` and is not cut off
    // at the widget's edge.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// Made without a parent, like handle() and titleRow(): the caller has to put it in a layout or
// give it a parent.
QWidget *ChatPopupStyle::dividerLine() { return new PopupLine; }

QWidget *ChatPopupStyle::handle() { return new PopupHandle; }

namespace {

// Sets a title label's text colour again from the chat theme when the label is shown or its
// palette changes. The cast below relies on it being installed on a QLabel and nothing else.
class ChatPopupTitleColour : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::PaletteChange) {
            auto *label = static_cast<QLabel *>(watched);
            const QColor colour = ChatPopupStyle::scheme(label).onSurface.toQColor();
            // setPalette() itself sends a PaletteChange back here. The comparison ends that loop,
            // as the colour already matches the second time.
            if (label->palette().color(QPalette::WindowText) != colour) {
                QPalette pal = label->palette();
                pal.setColor(QPalette::WindowText, colour);
                label->setPalette(pal);
            }
        }
        // The event is only observed, so the label still handles it.
        return false;
    }
};

} // namespace

QWidget *ChatPopupStyle::titleRow(const QString &icon, const QString &title, QWidget *trailing) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("chatPopupTitle"));
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(18, 6, 12, 10);
    box->setSpacing(10);
    auto *i = new LucideIcon(icon, 20);
    // Looks the scheme up from the icon when called, so the colour is not fixed at this point,
    // where the row has no window yet.
    i->setColorBuilder([i] { return ChatPopupStyle::scheme(i).primary.toQColor(); });
    box->addWidget(i);
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("chatPopupTitleText"));
    label->setFont(popupFont(16, QFont::DemiBold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, scheme(row).onSurface.toQColor());
    label->setPalette(pal);
    // A row made before its popup is in the window took the colour without its theme: taken
    // again once shown there, and when the theme changes.
    label->installEventFilter(new ChatPopupTitleColour(label));
    // The stretch gives the label all spare width, which pushes `trailing` to the right end.
    box->addWidget(label, 1);
    if (trailing)
        box->addWidget(trailing);
    return row;
}

// Finds rows at any depth below `body`; a null `body` gives an empty list.
QList<ChatPopupRow *> ChatPopupRow::rowsIn(const QWidget *body) {
    return body ? body->findChildren<ChatPopupRow *>() : QList<ChatPopupRow *>();
}

// The match is exact, and with equal titles the first row found wins. The result is null when
// nothing matches.
ChatPopupRow *ChatPopupRow::titledIn(const QWidget *body, const QString &title) {
    for (ChatPopupRow *r : rowsIn(body))
        if (r->title() == title)
            return r;
    return nullptr;
}

ChatPopupRow::ChatPopupRow(ChatPopupRowSettings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("chatPopupRow"));
    setMinimumHeight(_settings.minimumHeight);
    // Decided once, from the settings moved in above; the cursor is not looked at again later.
    if (isTappable())
        setCursor(Qt::PointingHandCursor);
    setToolTip(_settings.subtitle);
}

// A row without a handler is not tappable even when enabled, and a loading one does not react
// until loading is over. Both the press and the release ask this.
bool ChatPopupRow::isTappable() const { return _settings.enabled && !_settings.loading && bool(_settings.onTap); }

// An accent beats the destructive red here, while titleColor() does not look at the accent: a
// destructive row with an accent has a tinted icon and a red title.
QColor ChatPopupRow::iconColor() const {
    const ColorScheme s = ChatPopupStyle::scheme(this);
    if (!_settings.enabled)
        return schemeColor(s.onSurfaceVariant, 0.45);
    if (_settings.accent)
        return *_settings.accent;
    if (_settings.destructive)
        return s.error.toQColor();
    return s.primary.toQColor();
}

QColor ChatPopupRow::titleColor() const {
    const ColorScheme s = ChatPopupStyle::scheme(this);
    if (!_settings.enabled)
        return schemeColor(s.onSurface, 0.55);
    if (_settings.destructive)
        return s.error.toQColor();
    if (_settings.primary || _settings.selected)
        return s.primary.toQColor();
    return s.onSurface.toQColor();
}

QSize ChatPopupRow::sizeHint() const { return QSize(240, _settings.minimumHeight); }

void ChatPopupRow::paintEvent(QPaintEvent *) {
    const ColorScheme s = ChatPopupStyle::scheme(this);
    // Filled by position, so the order has to match State's fields; three bools in the wrong order
    // would still compile.
    const ChatPopupStyle::State st{_settings.destructive, _settings.enabled, _settings.selected};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = ChatPopupStyle::itemSurface(s, st);
    // Divides the brightness by 1.08 and leaves the alpha alone, so a pressed row stays as
    // translucent as before.
    if (_pressed)
        fill = fill.darker(108);
    p.setPen(QPen(ChatPopupStyle::border(s, st), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);
    // The icon box is 34 square and centred in height; the inset of 7 on each side leaves the 20
    // the icon is drawn at.
    const QRectF box(12, (height() - 34) / 2.0, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(ChatPopupStyle::iconSurface(s, st, _settings.accent));
    p.drawRoundedRect(box, 8, 8);
    LucideIconRenderer::paint(p, box.adjusted(7, 7, -7, -7),
                              {_settings.loading ? QStringLiteral("loader-circle") : _settings.icon, 20, iconColor()});
    const double textLeft = box.right() + 12;
    // Loading wins over everything and shows the loader at both ends. Selection swaps only a
    // chevron for the check mark; another trailing icon stays as it was given.
    const QString trailing = _settings.loading ? QStringLiteral("loader-circle")
                             : _settings.selected && _settings.trailing == u"chevron-right" ? QStringLiteral("circle-check")
                                                                                           : _settings.trailing;
    // At a width of 320 with a trailing icon the text runs from 58 to 280, and the icon starts at
    // 288. Without one the text may reach 308.
    const double textRight = width() - (trailing.isEmpty() ? 12 : 40);
    // The floor of 10 keeps the width positive in a very narrow row.
    const double textWidth = std::max(10.0, textRight - textLeft);
    const QFont titleFont = popupFont(14, QFont::DemiBold);
    const QFont subFont = popupFont(12);
    const bool hasSub = !_settings.subtitle.isEmpty();
    const double titleH = QFontMetricsF(titleFont).height(), subH = QFontMetricsF(subFont).height();
    // Centres title and subtitle as one block with a gap of 2. In a row 56 high with text heights
    // of 17 and 15, the block starts at (56 - 17 - 17) / 2 = 11.
    const double top = (height() - titleH - (hasSub ? subH + 2 : 0)) / 2.0;
    p.setFont(titleFont);
    p.setPen(titleColor());
    p.drawText(QRectF(textLeft, top, textWidth, titleH), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(titleFont).elidedText(_settings.title, Qt::ElideRight, textWidth));
    if (hasSub) {
        p.setFont(subFont);
        p.setPen(_settings.enabled ? s.onSurfaceVariant.toQColor() : schemeColor(s.onSurfaceVariant, 0.55));
        p.drawText(QRectF(textLeft, top + titleH + 2, textWidth, subH), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(subFont).elidedText(_settings.subtitle, Qt::ElideRight, textWidth));
    }
    if (!trailing.isEmpty()) {
        QColor tc = _settings.selected ? s.primary.toQColor() : schemeColor(s.onSurfaceVariant, _settings.enabled ? 0.7 : 0.45);
        // An empty circle stays faint even in a selected row, so this has to come after the
        // general choice.
        if (trailing == u"circle" )
            tc = schemeColor(s.onSurfaceVariant, 0.4);
        LucideIconRenderer::paint(p, QRectF(width() - 32, (height() - 18) / 2.0, 18, 18), {trailing, 18, tc});
    }
}

void ChatPopupRow::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && isTappable()) {
        _pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void ChatPopupRow::mouseReleaseEvent(QMouseEvent *event) {
    // Cleared first whatever happens next, so a release outside the row also ends the pressed look
    // without a tap.
    const bool was = std::exchange(_pressed, false);
    update();
    // Tappability is asked again, so a row that stopped being tappable while held down does not
    // fire.
    if (was && rect().contains(event->position().toPoint()) && isTappable()) {
        // The handler may close the popup and destroy this row. Calling a copy keeps the running
        // function alive, and no member may be touched after it.
        const auto tap = _settings.onTap;
        tap();
    }
}

} // namespace zorv

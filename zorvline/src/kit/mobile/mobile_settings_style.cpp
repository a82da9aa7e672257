/*
 * Draws the phone pages from a few parts: theme colours, fonts, icons, wrapped text, a tappable
 * card, and the tiles, empty state and page frame built from them. Colours that follow the theme
 * are looked up again at each paint through MobileKitColors::of(), while fixed ones given by a
 * caller stay as they are. Wrapped heights and painted lines come from one line-breaking routine,
 * so what a layout reserves matches what is drawn. Taps and keys end in the card, which copies its
 * callback before running it; the tiles assemble children and hand their action on to a card.
 */
#include "kit/mobile/mobile_settings_style.h"
#include "moc_mobile_settings_style.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

// ---- colours, fonts, icons ----

MobileKitColors MobileKitColors::of(const QWidget *context) {
    const ColorScheme s = schemeOf(context);
    MobileKitColors c;
    c.primary = schemeColor(s.primary);
    c.error = schemeColor(s.error);
    c.surface = schemeColor(s.surface);
    c.onSurface = schemeColor(s.onSurface);
    c.onSurfaceVariant = schemeColor(s.onSurfaceVariant);
    c.outlineVariant = schemeColor(s.outlineVariant);
    c.surfaceContainerHighest = schemeColor(s.surfaceContainerHighest);
    return c;
}

// Replaces the alpha instead of scaling it: 12 gives an alpha of 0.12, about 31 of 255, even for a
// colour that was half transparent. Percentages outside 0 to 100 are clamped.
QColor MobileKitColors::at(QColor color, double percent) {
    color.setAlphaF(float(std::clamp(percent, 0.0, 100.0) / 100.0));
    return color;
}

QFont mobileKitFont(MobileTextStyle style, bool semiBold) {
    QFont f = QApplication::font();
    int size = 14;
    QFont::Weight weight = QFont::Normal;
    switch (style) {
    case MobileTextStyle::labelLarge: size = 14; weight = QFont::Medium; break;
    case MobileTextStyle::labelSmall: size = 11; weight = QFont::Medium; break;
    case MobileTextStyle::titleSmall: size = 14; weight = QFont::Medium; break;
    case MobileTextStyle::titleMedium: size = 16; weight = QFont::Medium; break;
    case MobileTextStyle::bodySmall: size = 12; break;
    case MobileTextStyle::bodyMedium: size = 14; break;
    case MobileTextStyle::caption: size = 12; break;
    }
    f.setPixelSize(scaledTextPixels(size));
    // semiBold overrides the weight of the style, so labelLarge (Medium) and bodyMedium (Normal),
    // both 14, come out as the same font when it is set.
    f.setWeight(semiBold ? QFont::DemiBold : weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return f;
}

// Handles both kinds of icon: a name goes to the Lucide renderer at the target's shorter side, a
// QIcon is rendered to a pixmap and tinted here. A null QIcon or an empty pixmap paints nothing.
void paintMobileIcon(QPainter &painter, const QRectF &target, const MobileIcon &icon, const QColor &color) {
    if (const QString *name = std::get_if<QString>(&icon)) {
        LucideIconRequest request;
        request.name = *name;
        request.size = std::min(target.width(), target.height());
        request.color = color;
        request.devicePixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        LucideIconRenderer::paint(painter, target, request);
        return;
    }
    const QIcon &glyph = std::get<QIcon>(icon);
    if (glyph.isNull())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = target.size().toSize();
    QPixmap pixmap = glyph.pixmap(size, ratio);
    if (pixmap.isNull())
        return;
    // The glyph takes the colour, keeping its coverage.
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // pixmap is drawn below.
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), color);
    }
    // Back from device pixels to logical ones: a 48 pixel pixmap at ratio 2 is shown 24 wide. A
    // QIcon may return less than was asked for; such a pixmap is centred at its own size, not
    // stretched.
    const QSizeF shown = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(QRectF(target.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), pixmap,
                       QRectF(pixmap.rect()));
}

namespace {

// One icon in a colour resolved when it paints.
class KitIcon : public QWidget {
public:
    KitIcon(MobileIcon icon, double size, std::function<QColor(const MobileKitColors &)> color, QWidget *parent = nullptr)
        : QWidget(parent), _icon(std::move(icon)), _color(std::move(color)) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
        // A press on the icon goes to the widget beneath it, so a tile's chevron taps the card
        // around it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintMobileIcon(p, QRectF(rect()), _icon, _color(MobileKitColors::of(this)));
    }

private:
    MobileIcon _icon;
    std::function<QColor(const MobileKitColors &)> _color;
};

// A square that calls back on a click inside it, showing its icon.
class KitIconButton : public QWidget {
public:
    KitIconButton(QString icon, std::function<void()> onClick, QWidget *parent = nullptr)
        : QWidget(parent), _icon(std::move(icon)), _onClick(std::move(onClick)) {
        setObjectName(QStringLiteral("MobileScaffoldBack"));
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MobileKitColors c = MobileKitColors::of(this);
        if (_pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(MobileKitColors::at(c.onSurface, 10));
            p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        paintMobileIcon(p, QRectF(9, 9, 22, 22), _icon, c.onSurface);
    }
    void mousePressEvent(QMouseEvent *e) override {
        _pressed = e->button() == Qt::LeftButton;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        const bool click = _pressed && rect().contains(e->position().toPoint());
        _pressed = false;
        update();
        if (click && _onClick) {
            const std::function<void()> call = _onClick; // the call may close the page
            call();
        }
    }

private:
    MobileIcon _icon;
    std::function<void()> _onClick;
    bool _pressed = false;
};

// The title bar's ground: surface at 96 % with a hairline along the bottom edge.
class KitTitleBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const MobileKitColors c = MobileKitColors::of(this);
        p.fillRect(rect(), MobileKitColors::at(c.surface, 96));
        p.fillRect(QRect(0, height() - 1, width(), 1), c.outlineVariant);
    }
};

class KitGlyph : public QWidget {
public:
    // Unlike KitIcon, it keeps the colour it was made with; a change of theme does not reach it.
    KitGlyph(QIcon icon, QColor color, double size, QWidget *parent)
        : QWidget(parent), _icon(std::move(icon)), _color(color) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintMobileIcon(p, QRectF(rect()), _icon, _color);
    }

private:
    MobileIcon _icon;
    QColor _color;
};

QMargins roundedMargins(const QMarginsF &m) {
    return QMargins(int(std::lround(m.left())), int(std::lround(m.top())), int(std::lround(m.right())),
                    int(std::lround(m.bottom())));
}

} // namespace

QWidget *mobileAdaptiveIcon(const MobileIcon &icon, const QColor &color, double size, QWidget *parent) {
    if (const QString *name = std::get_if<QString>(&icon))
        return new LucideIcon(*name, size, color, std::nullopt, parent);
    return new KitGlyph(std::get<QIcon>(icon), color, size, parent);
}

// ---- text ----

MobileKitText::MobileKitText(QString text, MobileTextStyle style, bool semiBold, Role role, int maxLines, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _font(mobileKitFont(style, semiBold)), _role(role),
      _maxLines(std::max(0, maxLines)) {
    setObjectName(QStringLiteral("MobileKitText"));
    setFont(_font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts that the height depends on the width, so that they ask heightForWidth()
    // instead of relying on sizeHint() alone when the text wraps.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The cached lines are keyed by width only, so whatever else decides the line breaks, here the
// text and in setTextFont() the font, must clear them. An unchanged text returns early and spares
// the layout a pass.
void MobileKitText::setText(const QString &text) {
    if (text == _text)
        return;
    _text = text;
    _shownLinesCache.clear();
    updateGeometry();
    update();
}

void MobileKitText::setColor(const QColor &color) {
    _color = color;
    _role = Role::custom;
    update();
}

void MobileKitText::setTextFont(const QFont &font) {
    _font = font;
    _shownLinesCache.clear();
    setFont(_font);
    updateGeometry();
    update();
}

void MobileKitText::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

QColor MobileKitText::color() const {
    if (_role == Role::custom && _color)
        return *_color;
    const MobileKitColors c = MobileKitColors::of(this);
    switch (_role) {
    case Role::onSurfaceVariant: return c.onSurfaceVariant;
    case Role::error: return c.error;
    case Role::primary: return c.primary;
    default: return c.onSurface;
    }
}

// Breaks text into the lines that get painted; a maxLines of 0 means no limit. Words move whole to
// the next line where possible and are split when one alone is too wide. With a limit of 2, the
// first pass stores its line, and the second finds one line already stored, takes the whole rest
// of the text and elides it. Empty text or a width of 0 gives no lines.
QStringList mobileWrappedLines(const QString &source, const QFont &font, int width, int maxLines) {
    QStringList out;
    if (source.isEmpty() || width <= 0)
        return out;
    const QFontMetricsF fm(font);
    // One paragraph that fits is its one line: no layout needed.
    if (!source.contains(u'\n') && !source.contains(QChar::LineSeparator) && fm.horizontalAdvance(source) <= width)
        return {source};
    QString text = source;
    // QTextLayout starts a new line at a line separator, not at a plain newline, so the newlines
    // are swapped before the layout reads the text.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (maxLines > 0 && out.size() == maxLines - 1) {
            // The last allowed line takes the rest, cut with an ellipsis when it does not fit.
            QString rest = text.mid(line.textStart());
            // The rest has to fit on one line, so breaks inside it become spaces: with a limit of
            // 2, "a", "b" and "c" on separate lines come out as "a" and "b c".
            rest.replace(QChar::LineSeparator, u' ');
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        QString piece = text.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        out << piece;
    }
    layout.endLayout();
    return out;
}

// Measures a text once so that its line count can be asked for at many widths. With breaks in the
// text the width is left unmeasured, so hasBreaks has to be tested before advance is used.
MobileOneLine MobileOneLine::of(const QString &text, const QFont &font) {
    MobileOneLine out;
    out.hasBreaks = text.contains(u'\n') || text.contains(QChar::LineSeparator);
    if (out.hasBreaks)
        return out;
    qsizetype end = text.size();
    // Spaces at the end hang past the edge instead of starting a new line, so they do not count
    // toward the width.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    out.advance = QFontMetricsF(font).horizontalAdvance(text.left(end));
    return out;
}

// For a limit of 1 or 2 and a text without breaks one width comparison is enough: an advance of
// 500 in 300 pixels gives the limit itself, 250 gives 1. Texts with breaks and other limits go
// through mobileWrappedLines(). A `oneLine` passed in must have been measured from the same text
// and font.
int mobileWrappedLineCount(const QString &source, const QFont &font, int width, int maxLines, const MobileOneLine *oneLine) {
    if (source.isEmpty() || width <= 0)
        return 0;
    if (maxLines > 0 && maxLines <= 2) {
        const MobileOneLine line = oneLine ? *oneLine : MobileOneLine::of(source, font);
        // A paragraph wider than the line takes the line and at least part of the next.
        if (!line.hasBreaks)
            return line.advance <= width ? 1 : maxLines;
    }
    return int(mobileWrappedLines(source, font, width, maxLines).size());
}

// Called while measuring and while painting, at widths that can differ during a layout pass, so a
// few results are kept. Once four widths are stored the one added first is dropped, even if it was
// just used.
QStringList MobileKitText::shownLines(int width) const {
    if (_text.isEmpty() || width <= 0)
        return {};
    for (const auto &[at, lines] : std::as_const(_shownLinesCache))
        if (at == width)
            return lines;
    const QStringList out = mobileWrappedLines(_text, _font, width, _maxLines);
    constexpr qsizetype kKeptWidths = 4;
    if (_shownLinesCache.size() >= kKeptWidths)
        _shownLinesCache.removeFirst();
    _shownLinesCache.append({width, out});
    return out;
}

// Empty text still counts as one line, so a label does not collapse to nothing while its text is
// missing. The total is rounded up, not each line: three lines of 16.4 give 49.2 and so 50.
int MobileKitText::heightForWidth(int width) const {
    const QFontMetricsF fm(_font);
    const int lines = std::max<int>(1, int(shownLines(width).size()));
    return int(std::ceil(lines * fm.lineSpacing()));
}

QSize MobileKitText::sizeHint() const {
    const QFontMetricsF fm(_font);
    int natural = 0;
    // The widest paragraph sets the width. The extra pixel keeps rounding from wrapping text that
    // just fits, and the cap makes a 700 pixel paragraph ask for 480 and for the height it has
    // once wrapped there, within its line limit.
    for (const QString &part : _text.split(u'\n'))
        natural = std::max(natural, int(std::ceil(fm.horizontalAdvance(part))) + 1);
    natural = std::min(natural, 480);
    return QSize(natural, heightForWidth(std::max(1, natural)));
}

QSize MobileKitText::minimumSizeHint() const {
    const QFontMetricsF fm(_font);
    // A width of 1 lets a layout shrink the text as far as it must; the lines are then broken or
    // elided to what is left.
    return QSize(1, int(std::ceil(fm.lineSpacing())));
}

void MobileKitText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setFont(_font);
    p.setPen(color());
    const QFontMetricsF fm(_font);
    // The same lines heightForWidth() counts for this width. Two lines of 18 in a widget 56 high
    // start at (56 - 36) / 2 = 10; lines taller than the widget start at 0, so the cut falls at
    // the bottom.
    const QStringList lines = shownLines(width());
    // The lines sit in the middle of a row taller than they are (a title bar's title).
    double y = std::max(0.0, (height() - lines.size() * fm.lineSpacing()) / 2);
    for (const QString &line : lines) {
        const QRectF row(0, y, width(), fm.lineSpacing());
        p.drawText(row, int(_alignment | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}

// ---- card ----

MobileSurfaceCard::MobileSurfaceCard(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("MobileSurfaceCard"));
    auto *box = new QVBoxLayout(this);
    // The child sits inside margin and padding, while boxRect() takes off the margin alone: with a
    // margin of 4 and a padding of 12 the box is drawn from 4 and the child starts at 16.
    box->setContentsMargins(roundedMargins(_settings.margin + _settings.padding));
    box->setSpacing(0);
    if (_settings.child)
        box->addWidget(_settings.child);
    if (_settings.onTap) {
        setCursor(Qt::PointingHandCursor);
        // Tab reaches a card that taps; a tap leaves no focused look behind.
        setFocusPolicy(Qt::TabFocus);
    }
}

// colorOf wins over a fixed colour, and being called on each paint it can follow the theme; with
// neither set the surface at 98 % is used.
QColor MobileSurfaceCard::fillColor() const {
    if (_settings.colorOf)
        return _settings.colorOf(this);
    return _settings.color ? *_settings.color : MobileKitColors::at(MobileKitColors::of(this).surface, 98);
}

QColor MobileSurfaceCard::borderColor() const {
    return _settings.borderColor ? *_settings.borderColor : MobileKitColors::of(this).outlineVariant;
}

QRectF MobileSurfaceCard::boxRect() const { return QRectF(rect()).marginsRemoved(_settings.margin); }

void MobileSurfaceCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, so the 1 pixel border covers exactly the outermost pixels of the box
    // instead of spreading over two.
    const QRectF box = boxRect().adjusted(0.5, 0.5, -0.5, -0.5);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(fillColor());
    p.drawRoundedRect(box, radius, radius);
    if (_pressed && isTappable()) {
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::at(MobileKitColors::of(this).onSurface, 8));
        p.drawRoundedRect(box, radius, radius);
    }
    // The keyboard on it: the accent's ring over the border.
    if (hasFocus() && isTappable()) {
        p.setPen(QPen(MobileKitColors::of(this).primary, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half of the 1.5 pen lies on each side of its path, so an inset of 0.75 puts the ring's
        // outer edge on the edge of the box.
        const QRectF ring = boxRect().adjusted(0.75, 0.75, -0.75, -0.75);
        p.drawRoundedRect(ring, radius - 0.25, radius - 0.25);
    }
}

// An ignored press travels on to the parent widget, so the margin around the box and a card
// without an action leave the event to what holds them, such as a sheet that is dragged.
void MobileSurfaceCard::mousePressEvent(QMouseEvent *event) {
    if (!isTappable() || event->button() != Qt::LeftButton || !boxRect().contains(event->position())) {
        event->ignore();
        return;
    }
    _pressed = true;
    update();
}

void MobileSurfaceCard::mouseMoveEvent(QMouseEvent *event) {
    if (!isTappable()) {
        event->ignore();
        return;
    }
    // Sliding out of the box with the button held lifts the press, and sliding back restores it;
    // releasing outside therefore does not tap.
    const bool inside = boxRect().contains(event->position());
    if (_pressed != inside && (event->buttons() & Qt::LeftButton)) {
        _pressed = inside;
        update();
    }
}

void MobileSurfaceCard::mouseReleaseEvent(QMouseEvent *event) {
    if (!isTappable()) {
        event->ignore();
        return;
    }
    const bool tap = _pressed && boxRect().contains(event->position());
    _pressed = false;
    update();
    if (tap) {
        const std::function<void()> call = _settings.onTap; // the call may delete this card
        call();
    }
}

void MobileSurfaceCard::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if (isTappable() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // A held key repeats its press; the repeats are accepted but change nothing, so holding
        // Enter taps once, when the key is let go.
        if (!event->isAutoRepeat()) {
            _pressed = true;
            update();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MobileSurfaceCard::keyReleaseEvent(QKeyEvent *event) {
    const int key = event->key();
    // The release taps only if the press landed here too. A key pressed elsewhere and released
    // after the focus came to this card finds _pressed false, and the event is accepted without a
    // tap.
    if (isTappable() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        const bool tap = _pressed;
        _pressed = false;
        update();
        event->accept();
        if (tap) {
            const std::function<void()> call = _settings.onTap; // the call may delete this card
            call();
        }
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void MobileSurfaceCard::focusOutEvent(QFocusEvent *event) {
    // A key held down as the focus moves on taps nothing.
    if (_pressed && isTappable()) {
        _pressed = false;
        update();
    }
    QWidget::focusOutEvent(event);
    update();
}

bool MobileSurfaceCard::event(QEvent *event) {
    if (event->type() == QEvent::Leave && _pressed) {
        _pressed = false;
        update();
    }
    return QWidget::event(event);
}

// ---- icon box ----

MobileIconBox::MobileIconBox(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("MobileIconBox"));
    const int edge = int(std::ceil(_settings.size));
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor MobileIconBox::iconColor() const {
    return _settings.iconColor ? *_settings.iconColor : MobileKitColors::of(this).primary;
}

QColor MobileIconBox::backgroundColor() const {
    return _settings.backgroundColor ? *_settings.backgroundColor : MobileKitColors::at(iconColor(), 12);
}

void MobileIconBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    const double s = _settings.iconSize;
    paintMobileIcon(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), _settings.icon, iconColor());
}

// ---- section label ----

MobileSectionLabel::MobileSectionLabel(const QString &text, QWidget *trailing, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MobileSectionLabel"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _label = new MobileKitText(text, MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant, 1, this);
    row->addWidget(_label, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

// ---- tiles ----

namespace {

// Adding the widgets to the layout makes `content` their parent, and the card that gets `content`
// as its child owns them in turn.
QWidget *tileRow(QWidget *box, QWidget *column, QWidget *end, Qt::Alignment align) {
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(box, 0, align);
    row->addWidget(column, 1, align);
    if (end)
        row->addWidget(end, 0, align);
    return content;
}

QWidget *textColumn(MobileKitText *top, MobileKitText *bottom) {
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    box->addWidget(top);
    if (bottom)
        box->addWidget(bottom);
    // Ignored across, so a long text does not widen the tile: the column takes what the icon box
    // and the end widget leave, and its texts elide or wrap to that.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return column;
}

MobileIconBox *tileIconBox(const MobileIcon &icon, std::optional<QColor> color) {
    MobileIconBox::Settings s;
    s.icon = icon;
    s.iconColor = color;
    s.size = 40;
    s.iconSize = 24;
    return new MobileIconBox(s);
}

QWidget *wrapCard(QWidget *self, MobileSurfaceCard *card) {
    auto *box = new QVBoxLayout(self);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(card);
    return card;
}

} // namespace

MobileActionTile::MobileActionTile(Settings settings, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MobileActionTile"));
    auto *title = new MobileKitText(settings.title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
    auto *subtitle =
        new MobileKitText(settings.subtitle, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
    auto *chevron = new KitIcon(QStringLiteral("chevron-right"), 18, [](const MobileKitColors &c) { return c.onSurfaceVariant; });
    chevron->setObjectName(QStringLiteral("MobileTileChevron"));
    MobileSurfaceCard::Settings card;
    card.child = tileRow(tileIconBox(settings.icon, settings.iconColor), textColumn(title, subtitle), chevron, Qt::AlignVCenter);
    card.onTap = std::move(settings.onTap);
    card.padding = QMarginsF(14, 12, 12, 12);
    _card = new MobileSurfaceCard(std::move(card));
    wrapCard(this, _card);
}

MobileInfoTile::MobileInfoTile(Settings settings, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MobileInfoTile"));
    auto *label = new MobileKitText(settings.label, MobileTextStyle::caption, true, MobileKitText::Role::onSurfaceVariant, 1);
    _value = new MobileKitText(settings.value, MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface,
                               settings.maxLines);
    MobileSurfaceCard::Settings card;
    // Aligned to the top because the value may run to several lines; the icon box and the trailing
    // widget then stay beside the first ones.
    card.child = tileRow(tileIconBox(settings.icon, settings.iconColor), textColumn(label, _value), settings.trailing,
                         Qt::AlignTop);
    card.onTap = std::move(settings.onTap);
    card.padding = QMarginsF(14, 12, 12, 12);
    _card = new MobileSurfaceCard(std::move(card));
    wrapCard(this, _card);
}

// ---- empty state ----

MobileEmptyState::MobileEmptyState(Settings settings, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MobileEmptyState"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    MobileIconBox::Settings icon;
    icon.icon = settings.icon;
    icon.size = 54;
    icon.iconSize = 28;
    column->addWidget(new MobileIconBox(icon), 0, Qt::AlignHCenter);
    auto *title = new MobileKitText(settings.title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *message =
        new MobileKitText(settings.message, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0);
    message->setAlignment(Qt::AlignHCenter);
    column->addWidget(message);
    if (settings.action) {
        column->addSpacing(4);
        column->addWidget(settings.action, 0, Qt::AlignHCenter);
    }
    MobileSurfaceCard::Settings card;
    card.child = content;
    card.padding = QMarginsF(20, 22, 20, 22);
    _card = new MobileSurfaceCard(std::move(card));
    _card->setMaximumWidth(420);
    // Its height follows its width (a message that wraps takes more lines); the stretches take the rest.
    _card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // As wide as the page allows up to its cap, in the middle of a wider page.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // Stretch 1000 against 1 and 1 gives the card almost the whole width until its cap. On a page
    // 1040 wide, 1000 remain inside the margins: the card takes 420 and each side 290.
    row->addWidget(_card, 1000);
    row->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

// ---- status pill ----

MobileStatusPill::MobileStatusPill(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("MobileStatusPill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(mobileKitFont(MobileTextStyle::labelSmall, true));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor MobileStatusPill::pillColor() const {
    return _settings.color ? *_settings.color : MobileKitColors::of(this).primary;
}

QSize MobileStatusPill::sizeHint() const {
    const QFontMetricsF fm(font());
    // The icon's 18 pixels plus a gap of 4; with a 30 pixel label the pill is 8 + 22 + 30 + 8 = 68
    // wide. paintEvent() steps by the same 22, and the two have to stay equal or the label gets
    // cut.
    const double icon = _settings.icon ? 18 + 4 : 0;
    const double w = 8 + icon + std::ceil(fm.horizontalAdvance(_settings.label)) + 8;
    const double h = std::max(fm.height(), _settings.icon ? 18.0 : 0.0) + 6;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void MobileStatusPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = pillColor();
    p.setPen(QPen(MobileKitColors::at(c, 28), 1));
    p.setBrush(MobileKitColors::at(c, 12));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    double x = 8;
    if (_settings.icon) {
        paintMobileIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), *_settings.icon, c);
        x += 22;
    }
    p.setPen(c);
    p.setFont(font());
    p.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font()).elidedText(_settings.label, Qt::ElideRight, width() - x - 8));
}

// ---- page frame ----

MobileSettingsScaffold::MobileSettingsScaffold(Settings settings, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MobileSettingsScaffold"));
    setAttribute(Qt::WA_TranslucentBackground); // the page background shows through
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _titleBar = new KitTitleBar(this);
    _titleBar->setObjectName(QStringLiteral("MobileScaffoldTitleBar"));
    _titleBar->setFixedHeight(titleBarHeight);
    auto *bar = new QHBoxLayout(_titleBar);
    // The bottom margin of 1 keeps the children off the hairline that KitTitleBar paints there.
    bar->setContentsMargins(4, 0, 8, 1);
    bar->setSpacing(4);
    std::function<void()> onBack = settings.onBack;
    // Noted before onBack is filled in below, because showEvent() needs to know whether the caller
    // gave a callback.
    _defaultBack = !onBack;
    if (!onBack) {
        // The lambda holds a guarded pointer, so a call after the page was destroyed does nothing.
        // canPop() is asked again at the click, as the stack may have changed since the arrow was
        // shown.
        QPointer<MobileSettingsScaffold> self(this);
        onBack = [self] {
            if (self && Routes::of(self.data()).canPop())
                Routes::of(self.data()).pop();
        };
    }
    _back = new KitIconButton(QStringLiteral("arrow-left"), std::move(onBack), _titleBar);
    bar->addWidget(_back);
    if (settings.titleView) {
        // Ignored across, so a wide title view shrinks instead of pushing the actions out of the
        // bar.
        settings.titleView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bar->addWidget(settings.titleView, 1);
    } else {
        auto *title = new MobileKitText(settings.title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
        title->setObjectName(QStringLiteral("MobileScaffoldTitle"));
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (settings.subtitle.isEmpty()) {
            bar->addWidget(title, 1);
        } else {
            auto *texts = new QVBoxLayout;
            texts->setContentsMargins(0, 0, 0, 0);
            texts->setSpacing(0);
            texts->addStretch(1);
            texts->addWidget(title);
            auto *subtitle =
                new MobileKitText(settings.subtitle, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
            subtitle->setObjectName(QStringLiteral("MobileScaffoldSubtitle"));
            subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(subtitle);
            texts->addStretch(1);
            bar->addLayout(texts, 1);
        }
    }
    if (!settings.actions.isEmpty()) {
        _actions = new QWidget(_titleBar);
        _actions->setObjectName(QStringLiteral("MobileScaffoldActions"));
        auto *row = new QHBoxLayout(_actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        for (QWidget *action : settings.actions)
            if (action)
                row->addWidget(action);
        bar->addWidget(_actions);
    }
    column->addWidget(_titleBar);
    // The body gets the height the bars leave; without one a stretch fills in, so the title bar
    // stays at the top and a bottom bar at the bottom.
    if (settings.body)
        column->addWidget(settings.body, 1);
    else
        column->addStretch(1);
    if (settings.bottomBar) {
        _bottomBar = settings.bottomBar;
        column->addWidget(_bottomBar);
    }
}

// Decided at each show rather than once in the constructor, so the arrow fits the page stack of
// that moment. With a caller's own callback the arrow's visibility is left alone.
void MobileSettingsScaffold::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Without a back callback the arrow shows only when a page lies below this one.
    if (_defaultBack && _back)
        _back->setVisible(Routes::of(this).canPop());
}

} // namespace zorv

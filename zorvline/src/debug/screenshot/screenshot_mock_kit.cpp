/*
 * Supplies the widgets from which the mock pages are put together: boxes, text, letter circles,
 * pills and badges that paint themselves. Look::of takes the colour scheme from a context widget,
 * and the factory functions put colours into BoxStyle and TextStyle values that Box and Text keep
 * and read at each paint. The factories return widgets without a parent; a layout installed by
 * Box::row or Box::column, or scrolling(), takes them over. Text measures and paints with the same
 * font and line step, so the height it asks for follows what it draws.
 */
#include "debug/screenshot/screenshot_mock_kit.h"
#include "moc_screenshot_mock_kit.cpp"

#include "kit/desktop/desktop_shadow.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>

#include <cmath>

namespace zorv::mock {
namespace {

// Each radius is cut to half the shorter side so that neighbouring corners cannot overlap: a badge
// 18 px high with radius 10 is drawn with 9. The path runs clockwise from the top left, hence the
// negative sweeps, and a zero radius skips its arc and leaves a square corner.
QPainterPath mockRoundedPath(const QRectF &r, const BoxStyle &s) {
    const double limit = std::min(r.width(), r.height()) / 2;
    const double tl = std::min(s.topLeft, limit), tr = std::min(s.topRight, limit);
    const double br = std::min(s.bottomRight, limit), bl = std::min(s.bottomLeft, limit);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

constexpr Qt::Edges kAllEdges = Qt::TopEdge | Qt::BottomEdge | Qt::LeftEdge | Qt::RightEdge;

// Paints a filled circle with a centred letter.
class MockAvatar : public QWidget {
public:
    MockAvatar(QString letter, QColor fill, QColor ink, double radius, double letterSize, QFont::Weight weight)
        : _letter(std::move(letter)), _fill(fill), _ink(ink), _letterSize(letterSize), _weight(weight) {
        const int side = int(std::lround(radius * 2));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        p.drawEllipse(QRectF(rect()));
        QFont f = font();
        f.setPixelSize(std::max(1, int(std::lround(_letterSize))));
        f.setWeight(_weight);
        p.setFont(f);
        p.setPen(_ink);
        p.drawText(QRectF(rect()), Qt::AlignCenter, _letter);
    }

private:
    QString _letter;
    QColor _fill, _ink;
    double _letterSize;
    QFont::Weight _weight;
};

} // namespace

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

Look Look::of(QWidget *context) { return Look{schemeOf(context)}; }

QColor Look::role(ArgbColor ColorScheme::*member, std::optional<double> alpha) const {
    return schemeColor(scheme.*member, alpha);
}

BoxShadow Look::softShadow() const { return BoxShadow{role(&ColorScheme::shadow, 0.08), QPointF(0, 1), 4, 0}; }

Box::Box(BoxStyle style, QWidget *parent) : QWidget(parent), _style(std::move(style)) {}

// Installs the layout on this box, so call either row() or column(), and only once: Qt refuses a
// second layout on a widget that already has one.
QHBoxLayout *Box::row(QMargins margins, int spacing) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    return l;
}

QVBoxLayout *Box::column(QMargins margins, int spacing) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(margins);
    l->setSpacing(spacing);
    return l;
}

void Box::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (QObject *child : children()) {
        auto *b = qobject_cast<Box *>(child);
        if (b && b->isVisible() && b->_style.shadow)
            paintBoxShadow(p, QRectF(b->geometry()), b->_style.topLeft, *b->_style.shadow);
    }
    const QRectF r(rect());
    const QPainterPath shape = mockRoundedPath(r, _style);
    if (_style.gradientTo) {
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, _style.fill);
        g.setColorAt(1, *_style.gradientTo);
        p.fillPath(shape, g);
    } else if (_style.fill.alpha() > 0) {
        p.fillPath(shape, _style.fill);
    }
    if (_style.border.alpha() == 0 || _style.borderWidth <= 0 || _style.edges == Qt::Edges())
        return;
    const double w = _style.borderWidth;
    // A full set of edges is stroked as one path that follows the corners. The pen is centred on
    // its path, so the path is pulled in by half the border width: at width 1 the stroke covers
    // the outermost pixel instead of losing half of itself outside the widget, and a radius of 8
    // becomes 7.5.
    if (_style.edges == kAllEdges) {
        BoxStyle inner = _style;
        for (double *radius : {&inner.topLeft, &inner.topRight, &inner.bottomRight, &inner.bottomLeft})
            *radius = std::max(0.0, *radius - w / 2);
        QPen pen(_style.border, w);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(mockRoundedPath(r.adjusted(w / 2, w / 2, -w / 2, -w / 2), inner));
        return;
    }
    // A partial set of edges is drawn as straight strips that ignore the corner radii. Turning
    // antialiasing off keeps a hairline sharp instead of blending it into the next pixel.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (_style.edges & Qt::TopEdge)
        p.fillRect(QRectF(0, 0, r.width(), w), _style.border);
    if (_style.edges & Qt::BottomEdge)
        p.fillRect(QRectF(0, r.height() - w, r.width(), w), _style.border);
    if (_style.edges & Qt::LeftEdge)
        p.fillRect(QRectF(0, 0, w, r.height()), _style.border);
    if (_style.edges & Qt::RightEdge)
        p.fillRect(QRectF(r.width() - w, 0, w, r.height()), _style.border);
}

// A maxLines of 0 means a single elided line of fixed height. Any other value wraps, so the height
// depends on the width, and the policy must say so or layouts will not ask heightForWidth. A
// positive value caps the lines; a negative one leaves them unlimited.
Text::Text(QString text, TextStyle style, QWidget *parent) : QWidget(parent), _text(std::move(text)), _style(style) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (_style.maxLines != 0) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

// Worked out on each call rather than stored, because font() can change when the widget gets a
// parent.
QFont Text::textFont() const {
    QFont f = _style.monospace ? richtext::fixedPitchFont() : font();
    f.setPixelSize(std::max(1, int(std::lround(_style.pixelSize))));
    f.setWeight(_style.weight);
    if (_style.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, _style.letterSpacing);
    return f;
}

double Text::lineStep() const {
    const QFontMetricsF fm(textFont());
    return _style.lineHeight > 0 ? _style.lineHeight * _style.pixelSize : fm.height();
}

QSize Text::sizeHint() const {
    const QFontMetricsF fm(textFont());
    double widest = 0;
    const QStringList lines = _text.split(u'\n');
    for (const QString &l : lines)
        widest = std::max(widest, fm.horizontalAdvance(l));
    // paintEvent elides at the widget's width, so the hint rounds up and adds a pixel: 40.2
    // becomes 42, and a label given its full hint is not cut by rounding.
    const int w = int(std::ceil(widest)) + 1;
    if (_style.maxLines == 0)
        return {w, int(std::ceil(lineStep()))};
    return {w, heightForWidth(w)};
}

// Kept small so that a tight layout can squeeze a label, which then elides or wraps. For a single
// line, a hint of 80 px gives a minimum of 24, while one of 10 px stays 10.
QSize Text::minimumSizeHint() const {
    if (_style.maxLines != 0)
        return {20, int(std::ceil(lineStep()))};
    return {std::min(sizeHint().width(), 24), int(std::ceil(lineStep()))};
}

// Wraps the text paragraph by paragraph, as paintEvent does, and counts the lines. With maxLines
// 2, five wrapped lines count as 2, and the result never falls below one line. Only the total is
// rounded up, so fractions do not add up line by line.
int Text::heightForWidth(int width) const {
    if (_style.maxLines == 0)
        return int(std::ceil(lineStep()));
    const QFont f = textFont();
    int lines = 0;
    for (const QString &paragraph : _text.split(u'\n')) {
        QTextLayout layout(paragraph, f);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(std::max(1, width));
            ++lines;
        }
        layout.endLayout();
        if (paragraph.isEmpty() && lines == 0)
            ++lines;
    }
    if (_style.maxLines > 0)
        lines = std::min(lines, _style.maxLines);
    return int(std::ceil(std::max(1, lines) * lineStep()));
}

void Text::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = textFont();
    p.setFont(f);
    p.setPen(_style.color);
    const QFontMetricsF fm(f);
    if (_style.maxLines == 0) {
        const QString shown = fm.elidedText(_text, Qt::ElideRight, width());
        p.drawText(QRectF(rect()), int(_style.alignment) | Qt::TextSingleLine, shown);
        return;
    }
    const double step = lineStep();
    const double lead = (step - fm.height()) / 2; // the line height's extra room, split above and below
    double y = 0;
    int drawn = 0;
    const QStringList paragraphs = _text.split(u'\n');
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, f);
        layout.beginLayout();
        QList<QTextLine> lines;
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width());
            lines.append(l);
        }
        layout.endLayout();
        if (lines.isEmpty()) {
            y += step;
            ++drawn;
            continue;
        }
        for (const QTextLine &l : lines) {
            const bool last = _style.maxLines > 0 && drawn + 1 == _style.maxLines;
            const double top = y + lead;
            // The paragraph goes on past the last permitted line, so the text from this line's
            // start is elided to the width and painting stops. A paragraph that ends exactly on
            // this line gets no ellipsis.
            if (last && l.textStart() + l.textLength() < paragraph.size()) {
                const QString rest = fm.elidedText(paragraph.mid(l.textStart()), Qt::ElideRight, width());
                p.drawText(QPointF(0, top + fm.ascent()), rest);
                return;
            }
            double x = 0;
            if (_style.alignment & Qt::AlignHCenter)
                x = (width() - l.naturalTextWidth()) / 2;
            else if (_style.alignment & Qt::AlignRight)
                x = width() - l.naturalTextWidth();
            l.draw(&p, QPointF(x - l.x(), top - l.y()));
            y += step;
            ++drawn;
            if (last)
                return;
        }
    }
}

Text *text(const QString &content, double pixelSize, QColor color, QFont::Weight weight) {
    TextStyle s;
    s.pixelSize = pixelSize;
    s.color = color;
    s.weight = weight;
    return new Text(content, s);
}

Box *box(const BoxStyle &style) { return new Box(style); }

Box *hairlineBox(const Look &look, Qt::Edges edges, bool surface) {
    BoxStyle s;
    if (surface)
        s.fill = look.surface();
    s.border = look.hairline();
    s.edges = edges;
    return new Box(s);
}

QWidget *line(QColor color, bool vertical) {
    BoxStyle s;
    s.fill = color;
    auto *b = new Box(s);
    if (vertical)
        b->setFixedWidth(1);
    else
        b->setFixedHeight(1);
    return b;
}

QWidget *icon(const QString &name, double size, QColor color) { return new LucideIcon(name, size, color); }

Box *iconTile(const QString &name, double iconSize, QColor iconColor, double side, QColor fill, double radius) {
    BoxStyle s;
    s.fill = fill;
    s.radius(radius);
    auto *b = new Box(s);
    b->setFixedSize(int(std::lround(side)), int(std::lround(side)));
    b->row()->addWidget(icon(name, iconSize, iconColor), 0, Qt::AlignCenter);
    return b;
}

// The fixed policy holds the pill at the size of its label and padding, so a taller row cannot
// stretch it. A transparent border has alpha 0, which Box::paintEvent skips.
Box *pill(const QString &label, double pixelSize, QFont::Weight weight, QColor textColor, QColor fill, double radius,
          QColor border, QMargins padding) {
    BoxStyle s;
    s.fill = fill;
    s.border = border;
    s.radius(radius);
    auto *b = new Box(s);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *l = b->row(padding, 4);
    l->addWidget(text(label, pixelSize, textColor, weight));
    return b;
}

QWidget *avatar(const QString &name, QColor color, double radius, double letterSize) {
    // The circle is filled with the letter's own colour at an alpha of 0.12. An empty name gives a
    // circle without a letter.
    return new MockAvatar(name.left(1), withAlpha(color, 0.12), color, radius, letterSize, QFont::DemiBold);
}

// The circle form is fixed at 20 px with no padding, so it suits counts short enough to fit. The
// other form is 18 px high and takes its width from the number plus 6 px on either side.
QWidget *unreadBadge(const Look &look, int count, bool circle) {
    BoxStyle s;
    s.fill = look.error();
    s.radius(10);
    auto *b = new Box(s);
    auto *l = b->row({circle ? 0 : 6, 0, circle ? 0 : 6, 0});
    TextStyle t;
    t.pixelSize = 10;
    t.weight = QFont::DemiBold;
    t.color = look.role(&ColorScheme::onError);
    t.alignment = Qt::AlignCenter;
    l->addWidget(new Text(QString::number(count), t));
    if (circle)
        b->setFixedSize(20, 20);
    else
        b->setFixedHeight(18);
    b->setSizePolicy(circle ? QSizePolicy::Fixed : QSizePolicy::Minimum, QSizePolicy::Fixed);
    return b;
}

Box *page(const Look &look) {
    BoxStyle s;
    s.fill = look.surface();
    return new Box(s);
}

FlowLayout::FlowLayout(QWidget *parent, int spacing, int rowSpacing)
    : QLayout(parent), _spacing(spacing), _rowSpacing(rowSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass, so they are deleted here. The widgets inside them
// belong to the parent widget and are not touched.
FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

QLayoutItem *FlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

QSize FlowLayout::sizeHint() const {
    int w = 0, h = 0;
    for (QLayoutItem *item : _items) {
        const QSize s = item->sizeHint();
        w += s.width() + (w > 0 ? _spacing : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Collects items into a row until the next one does not fit, then lets flush place them; with
// apply false nothing moves and only the height is worked out. In an area 100 px wide with spacing
// 8, items of 40 px bring the row to 40, then 88; a third would need 136 and starts a new row.
int FlowLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    QList<QLayoutItem *> row;
    int rowWidth = 0, rowHeight = 0;
    auto flush = [&] {
        // The row's width is known only once it is complete, which is why items are collected
        // first. Centred, a row of 88 px in 100 px starts 6 px in; a row wider than the area
        // starts at its left edge.
        int x = area.x() + (_centred ? std::max(0, area.width() - rowWidth) / 2 : 0);
        for (QLayoutItem *item : row) {
            const QSize s = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + _spacing;
        }
    };
    for (QLayoutItem *item : _items) {
        const QSize s = item->sizeHint();
        // The check for an empty row lets an item wider than the area have a row to itself, with
        // no blank row before it.
        if (!row.isEmpty() && rowWidth + _spacing + s.width() > area.width()) {
            flush();
            y += rowHeight + _rowSpacing;
            row.clear();
            rowWidth = rowHeight = 0;
        }
        rowWidth += (row.isEmpty() ? 0 : _spacing) + s.width();
        rowHeight = std::max(rowHeight, s.height());
        row.append(item);
    }
    // The loop places a row only when another item overflows it, so the last row is still waiting
    // here.
    flush();
    return y + rowHeight - rect.y() + contentsMargins().bottom();
}

TopAnchored::TopAnchored(BoxStyle style, QWidget *content, int contentWidth, bool centred)
    : Box(std::move(style)), _content(content), _contentWidth(contentWidth), _centred(centred) {
    _content->setParent(this);
}

// No layout manages the content, so its geometry is set by hand, with the full width used when no
// positive content width was given. Centring never goes negative: in a widget 300 px wide, content
// of 200 px starts at 50 and content of 400 px at 0, losing its right side rather than both.
void TopAnchored::place() {
    const int w = _contentWidth > 0 ? _contentWidth : width();
    int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
    if (h <= 0)
        h = _content->sizeHint().height();
    const QPoint at = _centred ? QPoint(std::max(0, (width() - w) / 2), std::max(0, (height() - h) / 2)) : QPoint();
    _content->setGeometry(QRect(at, QSize(w, h)));
}

void TopAnchored::resizeEvent(QResizeEvent *event) {
    Box::resizeEvent(event);
    place();
}

void TopAnchored::showEvent(QShowEvent *event) {
    Box::showEvent(event);
    place();
}

QWidget *scrolling(QWidget *content) {
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the content follow the viewport's width and fill at least its height, which the
    // trailing stretch in the list pages relies on.
    area->setWidgetResizable(true);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // QScrollArea::setWidget() switches the content's background filling on, so this must come
    // after it; otherwise the content would cover the page's own fill.
    content->setAutoFillBackground(false);
    return area;
}

void stretch(QBoxLayout *layout, int factor) { layout->addStretch(factor); }

} // namespace zorv::mock

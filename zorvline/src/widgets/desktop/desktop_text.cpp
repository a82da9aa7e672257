/*
 * Shows coloured text spans, wrapped or on a single line, and ends them with an ellipsis when they
 * do not fit. The setters store their value and ask for a new geometry or a repaint; nothing laid
 * out is kept between calls. The size hints, the line queries and the paint each call layoutFor,
 * which reads the style from the current theme, wraps the text, cuts it if needed and places the
 * lines. Painting then shifts that block vertically and draws the ellipsis as separate text.
 */
#include "widgets/desktop/desktop_text.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace zorv {

struct DesktopText::Layout {
    // QTextLayout cannot be copied, so the pointer lets a Layout be returned by value.
    std::shared_ptr<QTextLayout> display; // the lines shown, placed
    int lines = 0;
    double lineHeight = 0;
    double naturalWidth = 0;
    bool elided = false;
    QPointF ellipsisAt; // the ellipsis's baseline start, when elided
    QFont font;
    QColor color;
};

namespace {

// Turns spans into format ranges over their joined text; a negative limit means none. With
// coloured spans of 3 and 4 characters and limit 5, the ranges start at 0 and 3 and are 3 and 2
// long.
QList<QTextLayout::FormatRange> textFormats(const QList<TextSpan> &spans, int limit = -1) {
    QList<QTextLayout::FormatRange> out;
    int at = 0;
    for (const TextSpan &s : spans) {
        int length = int(s.text.size());
        if (limit >= 0)
            length = std::min(length, std::max(0, limit - at));
        if (length > 0 && (s.color || s.background)) {
            QTextLayout::FormatRange r;
            r.start = at;
            r.length = length;
            if (s.color)
                r.format.setForeground(*s.color);
            if (s.background)
                r.format.setBackground(*s.background);
            out.append(r);
        }
        // Advances by the uncut size, so spans without colours still count towards later starts.
        at += int(s.text.size());
    }
    return out;
}

} // namespace

DesktopText::DesktopText(const QString &text, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
    // Colours and fonts are read from the theme on each layout, so a change needs just a new
    // geometry and a repaint.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        updateGeometry();
        update();
    });
}

DesktopText::DesktopText(const QString &text, StyleBuilder style, int maxLines, QWidget *parent)
    : DesktopText(text, parent) {
    _style = std::move(style);
    _maxLines = maxLines;
}

void DesktopText::setText(const QString &text) { setSpans({TextSpan{text, std::nullopt, std::nullopt}}); }

void DesktopText::setSpans(QList<TextSpan> spans) {
    _spans = std::move(spans);
    updateGeometry();
    update();
}

QString DesktopText::text() const {
    QString out;
    for (const TextSpan &s : _spans)
        out += s.text;
    return out;
}

void DesktopText::setStyleBuilder(StyleBuilder style) {
    _style = std::move(style);
    updateGeometry();
    update();
}

DesktopTextStyle DesktopText::textStyle() const { return _style ? _style(currentDesktopTheme()) : DesktopTextStyle{}; }

void DesktopText::setMaxLines(int maxLines) {
    // 0 and below mean no limit; 1 also turns wrapping off in layoutFor.
    _maxLines = std::max(0, maxLines);
    updateGeometry();
    update();
}

void DesktopText::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

QFont DesktopText::textFont() const { return textStyle().font(QApplication::font()); }

DesktopText::Layout DesktopText::layoutFor(double width) const {
    Layout out;
    const DesktopTextStyle style = textStyle();
    out.font = style.font(QApplication::font());
    out.color = style.color.value_or(palette().color(QPalette::WindowText));
    out.lineHeight = std::ceil(style.lineHeight(QApplication::font()));
    const QString all = text();
    const bool singleLine = _maxLines == 1;
    const double w = std::max(1.0, width);
    // Lays the text out at the width (without wrapping for one line), at most maxLines lines.
    auto make = [&](const QString &t, const QList<QTextLayout::FormatRange> &formats, int maxLines) {
        auto layout = std::make_shared<QTextLayout>(t, out.font);
        QTextOption option;
        option.setWrapMode(singleLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setFormats(formats);
        layout->beginLayout();
        int n = 0;
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            if (!singleLine)
                line.setLineWidth(w);
            ++n;
            if (maxLines > 0 && n >= maxLines)
                break;
        }
        layout->endLayout();
        return layout;
    };
    // The uncut layout has no line limit, since its line count tells whether lines overflow.
    auto full = make(all, textFormats(_spans), 0);
    for (int i = 0; i < full->lineCount(); ++i)
        out.naturalWidth = std::max(out.naturalWidth, full->lineAt(i).naturalTextWidth());
    out.lines = _maxLines > 0 ? std::min(_maxLines, full->lineCount()) : full->lineCount();
    out.display = full;
    const bool overflowLines = _maxLines > 0 && full->lineCount() > _maxLines;
    // Half a pixel of tolerance keeps rounding from cutting a line: at 100 wide, 100.4 is left
    // whole and 100.6 is cut.
    const bool overflowWidth = singleLine && out.naturalWidth > w + 0.5;
    const double ellipsisWidth = QFontMetricsF(out.font).horizontalAdvance(QStringLiteral("…"));
    if (out.lines > 0 && (overflowLines || overflowWidth)) {
        // The last line keeps what fits before the ellipsis.
        out.elided = true;
        const int start = full->lineAt(out.lines - 1).textStart();
        auto widthOf = [&](int length) {
            QTextLayout probe(all.mid(start, length), out.font);
            probe.beginLayout();
            QTextLine l = probe.createLine();
            probe.endLayout();
            return l.isValid() ? l.naturalTextWidth() : 0.0;
        };
        // Finds the longest piece of the last line that fits with the ellipsis. For 6 characters
        // of which 4 fit, mid is 3, 5, 4 and lo ends at 4. Rounding mid up matters: at lo 3 and hi
        // 4, rounding down would test 3 for ever.
        int lo = 0, hi = int(all.size()) - start;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (widthOf(mid) + ellipsisWidth <= w)
                lo = mid;
            else
                hi = mid - 1;
        }
        QList<TextSpan> cut;
        int at = 0;
        for (const TextSpan &s : _spans) {
            // Zero or negative once the cut lies before this span, which drops it.
            const int to = std::min(int(s.text.size()), start + lo - at);
            if (to > 0)
                cut.append({s.text.left(to), s.color, s.background});
            at += int(s.text.size());
        }
        QString cutText;
        for (const TextSpan &s : cut)
            cutText += s.text;
        out.display = make(cutText, textFormats(cut), out.lines);
        // The shortened text may wrap into fewer lines, so the count is read again.
        out.lines = out.display->lineCount();
    }
    // Each line box is lineHeight high with the glyphs centred in it.
    for (int i = 0; i < out.display->lineCount(); ++i) {
        QTextLine line = out.display->lineAt(i);
        double lineWidth = line.naturalTextWidth();
        // The ellipsis counts as part of the line when aligning: centred in 100, a text of 80 with
        // an ellipsis of 10 starts at 5 and the ellipsis at 85.
        if (out.elided && i == out.display->lineCount() - 1)
            lineWidth += ellipsisWidth;
        double x = 0;
        if (_alignment & Qt::AlignHCenter)
            x = (w - lineWidth) / 2;
        else if (_alignment & Qt::AlignRight)
            x = w - lineWidth;
        line.setPosition(QPointF(x, i * out.lineHeight + (out.lineHeight - line.height()) / 2));
        if (out.elided && i == out.display->lineCount() - 1)
            out.ellipsisAt = QPointF(x + line.naturalTextWidth(), line.position().y() + line.ascent());
    }
    return out;
}

int DesktopText::lineCount() const { return layoutFor(width()).lines; }
bool DesktopText::isElided() const { return layoutFor(width()).elided; }

int DesktopText::heightForWidth(int width) const {
    const Layout l = layoutFor(width);
    return int(std::ceil(std::max(1, l.lines) * l.lineHeight));
}

QSize DesktopText::sizeHint() const {
    // So wide that ordinary text does not wrap, which makes its natural width the preferred one.
    const Layout l = layoutFor(1e6);
    return QSize(int(std::ceil(l.naturalWidth)) + 1, int(std::ceil(std::max(1, l.lines) * l.lineHeight)));
}

QSize DesktopText::minimumSizeHint() const {
    const Layout l = layoutFor(1e6);
    // Width 0 lets a parent layout squeeze the text until it wraps or is elided.
    return QSize(0, int(std::ceil(l.lineHeight)));
}

void DesktopText::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    update();
}

void DesktopText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const Layout l = layoutFor(width());
    const double total = l.lines * l.lineHeight;
    double y = 0;
    if (_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (_alignment & Qt::AlignBottom)
        y = height() - total;
    // Used by the ellipsis and by text whose span has no colour of its own.
    p.setPen(l.color);
    p.setFont(l.font);
    l.display->draw(&p, QPointF(0, y));
    if (l.elided)
        p.drawText(l.ellipsisAt + QPointF(0, y), QStringLiteral("…"));
}

} // namespace zorv

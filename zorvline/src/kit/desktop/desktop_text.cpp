#include "kit/desktop/desktop_text.h"
#include "moc_desktop_text.cpp"

#include "kit/desktop/desktop_text_layouts.h"
#include "kit/theme/text_base_font.h"

#include <QFontMetricsF>
#include <QMultiHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>

namespace zorv {

struct DesktopText::Layout {
    std::shared_ptr<QTextLayout> display; // the lines shown, placed
    int lines = 0;
    double lineHeight = 0;
    double naturalWidth = 0; // of the lines laid out (the shown ones and the one after)
    bool elided = false;
    QPointF ellipsisAt; // the ellipsis's baseline start, when elided
    QFont font;
};

// The last layouts of one text, newest first. A new text or style empties it; the
// rest of what a layout depends on is its key. The colour is not: it is the painter's, so a
// layout stays good across a change of theme (the first one, as the first screen is built,
// and each step of a change's animation).
struct DesktopText::LayoutCache {
    static constexpr int kSize = 4;
    struct Entry {
        double width = 0;
        QFont font;
        double lineHeight = 0;
        int maxLines = 0;
        Qt::Alignment alignment;
        Layout layout;
    };
    QList<Entry> entries;
};

// The layouts of a view's texts, newest first, found by their key's hash.
class DesktopTextLayoutPool {
public:
    using Layout = DesktopText::Layout;
    struct Key {
        QList<TextSpan> spans;
        QFont font;
        double width = 0;
        double lineHeight = 0;
        int maxLines = 0;
        Qt::Alignment alignment;
        bool operator==(const Key &other) const = default;
    };
    explicit DesktopTextLayoutPool(int capacity) : _capacity(std::max(1, capacity)) {}

    static size_t hashOf(const Key &key) {
        size_t h = qHashMulti(0, key.font, key.width, key.lineHeight, key.maxLines, int(key.alignment));
        for (const TextSpan &s : key.spans)
            h = qHashMulti(h, s.text, s.color ? s.color->rgba64() : QRgba64(), bool(s.color),
                           s.background ? s.background->rgba64() : QRgba64(), bool(s.background));
        return h;
    }
    const Layout *find(const Key &key) {
        const size_t h = hashOf(key);
        for (auto it = _index.find(h); it != _index.end() && it.key() == h; ++it) {
            if (it.value()->first == key) {
                _entries.splice(_entries.begin(), _entries, it.value());
                return &_entries.front().second;
            }
        }
        return nullptr;
    }
    void add(Key key, const Layout &layout) {
        const size_t h = hashOf(key);
        _entries.emplace_front(std::move(key), layout);
        _index.insert(h, _entries.begin());
        while (int(_entries.size()) > _capacity) {
            const auto last = std::prev(_entries.end());
            _index.remove(hashOf(last->first), last);
            _entries.pop_back();
        }
    }

private:
    using Entries = std::list<std::pair<Key, Layout>>;
    int _capacity;
    Entries _entries;
    QMultiHash<size_t, Entries::iterator> _index;
};

namespace {

bool g_layoutCacheEnabled = true;
quint64 g_textMeasures = 0;

std::function<void(const DesktopText *, double)> &desktopTextLayoutWatcher() {
    static std::function<void(const DesktopText *, double)> watcher;
    return watcher;
}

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
        at += int(s.text.size());
    }
    return out;
}

// Lays the text out at the width (without wrapping for one line), at most maxLines lines (0: all).
std::shared_ptr<QTextLayout> layText(const QString &text, const QFont &font, const QList<QTextLayout::FormatRange> &formats,
                                     bool wrap, double width, int maxLines) {
    // A line feed breaks the line where the text wraps (the layout breaks only at a line separator).
    QString laid = text;
    if (wrap)
        laid.replace(u'\n', QChar::LineSeparator);
    ++g_textMeasures;
    auto layout = std::make_shared<QTextLayout>(laid, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->beginLayout();
    for (int n = 0; maxLines <= 0 || n < maxLines; ++n) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        if (wrap)
            line.setLineWidth(width);
    }
    layout->endLayout();
    return layout;
}

int lineEnd(const QTextLine &line) { return line.textStart() + line.textLength(); }

bool hasRightToLeft(QStringView text) {
    for (QChar c : text) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The width of text[0, length) set alone on one line.
double prefixWidth(const QString &text, int length, const QFont &font) {
    ++g_textMeasures;
    QTextLayout probe(text.left(length), font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    probe.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0.0;
}

// The longest start of `text` (whole characters) whose width is at most `limit`. `line` is
// the text laid out on one unwrapped line of `layout`: left to right, the width of a start is
// where it ends on that line, so one layout answers; text with right-to-left runs is measured
// start by start.
int fittingLength(const QTextLayout &layout, const QTextLine &line, double limit) {
    const QString &text = layout.text();
    const int end = lineEnd(line);
    if (!hasRightToLeft(QStringView(text).left(end))) {
        auto widthOf = [&](int length) { return line.cursorToX(length) - line.cursorToX(0); };
        int at = std::clamp(line.xToCursor(line.cursorToX(0) + limit, QTextLine::CursorBetweenCharacters), 0, end);
        while (at > 0 && widthOf(at) > limit)
            at = layout.previousCursorPosition(at);
        for (;;) {
            const int next = layout.nextCursorPosition(at);
            if (next <= at || next > end || widthOf(next) > limit)
                break;
            at = next;
        }
        return at;
    }
    // Positions between whole characters, searched by width.
    QList<int> stops{0};
    for (int at = 0; at < end;) {
        const int next = layout.nextCursorPosition(at);
        if (next <= at)
            break;
        at = std::min(next, end);
        stops.append(at);
    }
    int lo = 0, hi = int(stops.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (prefixWidth(text, stops[mid], layout.font()) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    return stops[lo];
}

constexpr int kCharactersForAtLeast = 16;

// A first guess of how many characters fill `lines` lines at the width, from the width of the
// text's own start: a quarter more than its characters at that pace, so that text of one
// script settles on the first layout (a CJK font's average character, a whole em, would take
// four times the characters a line of Latin letters holds; a text that turns narrower further
// on is laid out again with twice as many).
int charactersFor(const QFontMetricsF &metrics, const QString &text, double width, int lines) {
    // Never fewer than this many: a text no longer is laid out whole without measuring its start
    // (a title's emoji glyph is decoded at each measure).
    if (text.size() <= kCharactersForAtLeast * lines)
        return int(text.size());
    constexpr int kSample = 24;
    const QString sample = text.left(kSample);
    ++g_textMeasures;
    const double sampleWidth = metrics.horizontalAdvance(sample);
    const double narrowest = std::max(1.0, metrics.averageCharWidth() / 4);
    const double pace = sample.isEmpty() ? narrowest : std::max(narrowest, 0.8 * sampleWidth / double(sample.size()));
    return int(std::min(1e9, (std::ceil(width / pace) + kCharactersForAtLeast) * lines));
}

} // namespace

DesktopText::DesktopText(const QString &text, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
    // What a theme changes (the style's font, size and line height) is in the kept layouts' key.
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

DesktopText::~DesktopText() = default;

void DesktopText::setText(const QString &text) { setSpans({TextSpan{text, std::nullopt, std::nullopt}}); }

void DesktopText::setSpans(QList<TextSpan> spans) {
    if (spans != _spans)
        dropLayouts();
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
    dropLayouts();
    updateGeometry();
    update();
}

DesktopTextStyle DesktopText::textStyle() const { return _style ? _style(currentDesktopTheme()) : DesktopTextStyle{}; }

void DesktopText::setMaxLines(int maxLines) {
    _maxLines = std::max(0, maxLines);
    updateGeometry();
    update();
}

void DesktopText::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

QFont DesktopText::textFont() const { return textStyle().font(textBaseFont()); }

DesktopText::Layout DesktopText::layoutFor(double width) const {
    const DesktopTextStyle style = textStyle();
    const QFont appFont = textBaseFont();
    const QFont font = style.font(appFont);
    const double lineHeight = std::ceil(style.lineHeight(appFont));
    const double w = std::max(1.0, width);
    if (g_layoutCacheEnabled && _layouts) {
        QList<LayoutCache::Entry> &entries = _layouts->entries;
        for (int i = 0; i < entries.size(); ++i) {
            const LayoutCache::Entry &e = entries[i];
            if (e.width == w && e.maxLines == _maxLines && e.alignment == _alignment && e.lineHeight == lineHeight &&
                e.font == font) {
                if (i > 0)
                    entries.move(i, 0);
                return entries.first().layout;
            }
        }
        // Laid out whole at a wider width, with every line narrower than this one, a left-aligned
        // text breaks at the same places here and its lines stand where they stood: the layout is
        // the same (the preferred size's, at no width, serves the width the text is shown at).
        if (!(_alignment & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify))) {
            for (int i = 0; i < entries.size(); ++i) {
                const LayoutCache::Entry &e = entries[i];
                if (e.width > w && !e.layout.elided && e.layout.naturalWidth <= w && e.maxLines == _maxLines &&
                    e.alignment == _alignment && e.lineHeight == lineHeight && e.font == font && !hasRightToLeft(text())) {
                    const Layout reused = e.layout;
                    entries.prepend({w, font, lineHeight, _maxLines, _alignment, reused});
                    while (entries.size() > LayoutCache::kSize)
                        entries.removeLast();
                    return reused;
                }
            }
        }
    }

    std::optional<DesktopTextLayoutPool::Key> pooled;
    if (g_layoutCacheEnabled && _pool) {
        pooled = DesktopTextLayoutPool::Key{_spans, font, w, lineHeight, _maxLines, _alignment};
        if (const Layout *found = _pool->find(*pooled)) {
            const Layout taken = *found;
            keepLayout(w, taken);
            return taken;
        }
    }
    if (const auto &watcher = desktopTextLayoutWatcher())
        watcher(this, w);
    Layout out;
    out.font = font;
    out.lineHeight = lineHeight;
    const QString all = text();
    const int n = int(all.size());
    const bool singleLine = _maxLines == 1;
    const QFontMetricsF metrics(font);
    // Measured only for a text that is cut.
    std::optional<double> ellipsis;
    const auto ellipsisWidth = [&] {
        if (!ellipsis) {
            ++g_textMeasures;
            ellipsis = metrics.horizontalAdvance(QStringLiteral("…"));
        }
        return *ellipsis;
    };
    // Only the start of a long text is laid out: enough for the lines shown and the one
    // after (whose presence means the text is cut), taken again twice as long while the
    // lines that count could still change with the text after it.
    int taken = _maxLines > 0 ? std::min(n, charactersFor(metrics, all, w, _maxLines + 1)) : n;
    std::shared_ptr<QTextLayout> laid;
    int shown = 0;
    int cutAt = -1; // the characters kept before the ellipsis
    for (;;) {
        const bool whole = taken >= n;
        const QString part = whole ? all : all.left(taken);
        laid = layText(part, font, textFormats(_spans, taken), !singleLine, w, _maxLines > 0 ? _maxLines + 1 : 0);
        const int count = laid->lineCount();
        out.naturalWidth = 0;
        for (int i = 0; i < count; ++i)
            out.naturalWidth = std::max(out.naturalWidth, laid->lineAt(i).naturalTextWidth());
        shown = _maxLines > 0 ? std::min(_maxLines, count) : count;
        const bool overflowLines = _maxLines > 0 && count > _maxLines;
        const bool overflowWidth = singleLine && out.naturalWidth > w + 0.5;
        bool settled = whole;
        if (!whole) {
            if (singleLine)
                // One unwrapped line: settled once it ends at a line separator or is well past the width.
                settled = overflowLines || out.naturalWidth > w + 0.5 + 2 * lineHeight;
            else
                // The line after the shown ones is full: the breaks before it no longer depend on the rest.
                settled = overflowLines && lineEnd(laid->lineAt(_maxLines)) < taken;
        }
        if (!settled) {
            taken = std::min(n, std::max(taken * 2, taken + 256));
            continue;
        }
        if (shown > 0 && (overflowLines || overflowWidth)) {
            // The last shown line keeps what fits before the ellipsis, which may run into the next line.
            const int start = laid->lineAt(shown - 1).textStart();
            const double limit = w - ellipsisWidth();
            if (singleLine && shown == 1 && !overflowLines) {
                cutAt = fittingLength(*laid, laid->lineAt(0), limit);
            } else {
                // From the line's start over the line after it: wider than the width, or cut short by a line separator.
                const int restEnd = count > shown ? lineEnd(laid->lineAt(shown)) : int(part.size());
                ++g_textMeasures;
                QTextLayout rest(part.mid(start, restEnd - start), font);
                rest.beginLayout();
                QTextLine line = rest.createLine();
                rest.endLayout();
                cutAt = start + (line.isValid() ? fittingLength(rest, line, limit) : 0);
            }
        }
        break;
    }
    out.display = laid;
    out.lines = shown;
    if (cutAt >= 0) {
        out.elided = true;
        out.display = layText(all.left(cutAt), font, textFormats(_spans, cutAt), !singleLine, w, shown);
        out.lines = out.display->lineCount();
    }
    // Each line box is lineHeight high with the glyphs centred in it.
    for (int i = 0; i < out.lines; ++i) {
        QTextLine line = out.display->lineAt(i);
        const bool last = out.elided && i == out.lines - 1;
        const double lineWidth = line.naturalTextWidth() + (last ? ellipsisWidth() : 0);
        double x = 0;
        if (_alignment & Qt::AlignHCenter)
            x = (w - lineWidth) / 2;
        else if (_alignment & Qt::AlignRight)
            x = w - lineWidth;
        line.setPosition(QPointF(x, i * out.lineHeight + (out.lineHeight - line.height()) / 2));
        if (last)
            out.ellipsisAt = QPointF(x + line.naturalTextWidth(), line.position().y() + line.ascent());
    }

    if (g_layoutCacheEnabled) {
        keepLayout(w, out);
        if (pooled)
            _pool->add(std::move(*pooled), out);
    }
    return out;
}

void DesktopText::keepLayout(double width, const Layout &layout) const {
    if (!_layouts)
        _layouts = std::make_unique<LayoutCache>();
    QList<LayoutCache::Entry> &entries = _layouts->entries;
    entries.prepend({width, layout.font, layout.lineHeight, _maxLines, _alignment, layout});
    while (entries.size() > LayoutCache::kSize)
        entries.removeLast();
}

std::shared_ptr<DesktopTextLayoutPool> DesktopText::makeLayoutPool(int capacity) {
    return std::make_shared<DesktopTextLayoutPool>(capacity);
}

void DesktopText::setLayoutPool(std::shared_ptr<DesktopTextLayoutPool> pool) { _pool = std::move(pool); }

void DesktopText::dropLayouts() {
    if (_layouts)
        _layouts->entries.clear();
}

void DesktopText::setLayoutCacheEnabled(bool enabled) { g_layoutCacheEnabled = enabled; }

void setDesktopTextLayoutWatcher(std::function<void(const DesktopText *, double)> watcher) {
    desktopTextLayoutWatcher() = std::move(watcher);
}

quint64 desktopTextMeasures() { return g_textMeasures; }

int DesktopText::lineCount() const { return layoutFor(width()).lines; }
bool DesktopText::isElided() const { return layoutFor(width()).elided; }

int DesktopText::heightForWidth(int width) const {
    const Layout l = layoutFor(width);
    return int(std::ceil(std::max(1, l.lines) * l.lineHeight));
}

QSize DesktopText::sizeHint() const {
    const Layout l = layoutFor(1e6);
    return QSize(int(std::ceil(l.naturalWidth)) + 1, int(std::ceil(std::max(1, l.lines) * l.lineHeight)));
}

QSize DesktopText::minimumSizeHint() const {
    // One line's height, which takes no layout of the text.
    return QSize(0, int(std::ceil(textStyle().lineHeight(textBaseFont()))));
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
    p.setPen(textStyle().color.value_or(palette().color(QPalette::WindowText)));
    p.setFont(l.font);
    l.display->draw(&p, QPointF(0, y));
    if (l.elided)
        p.drawText(l.ellipsisAt + QPointF(0, y), QStringLiteral("…"));
}

} // namespace zorv

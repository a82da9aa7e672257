/*
 * Draws a TerminalEmulator in a scroll area and turns keys, input-method text and mouse drags into
 * terminal input and a selection. Model signals go through scheduleFrame and showFrame, which
 * bring the scroll bar up to date and ask for a repaint; paintEvent then paints the visible lines,
 * reusing row images kept by line id. The scroll bar counts lines from the model's firstLine(), so
 * topLine() links bar value, painting and hit testing. _follow records whether the view sticks to
 * the newest output. Changes the row key does not cover, such as theme or padding, must empty
 * _rowCache themselves.
 */
#include "features/terminal/desktop/terminal_emulator_view.h"
#include "moc_terminal_emulator_view.cpp"

#include "features/terminal/desktop/terminal_controller.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorv {
namespace {

// Takes indexes from 16 up; TerminalTheme::color answers the lower ones from its own table. 16 to
// 231 form a cube of six levels for each channel: 208 gives i = 192, so levels 5, 2 and 0, which
// is (255, 135, 0). The rest is a grey ramp in steps of 10, so 244 gives 128 and 255 gives 238.
QColor xtermColor(int index) {
    if (index >= 16 && index < 232) {
        static const int levels[6] = {0, 95, 135, 175, 215, 255};
        const int i = index - 16;
        return QColor(levels[i / 36], levels[(i / 6) % 6], levels[i % 6]);
    }
    const int grey = 8 + 10 * (index - 232);
    return QColor(grey, grey, grey);
}

} // namespace

const TerminalTheme &TerminalTheme::standard() {
    static const TerminalTheme theme = [] {
        TerminalTheme t;
        // fromRgba reads the top byte as alpha, so cursor and selection are laid over the cells
        // with alpha 0xAA, while the foreground, background and palette are opaque.
        t.cursor = QColor::fromRgba(0xAAAEAFADu);
        t.selection = QColor::fromRgba(0xAAAEAFADu);
        t.foreground = QColor::fromRgba(0xFFCCCCCCu);
        t.background = QColor::fromRgba(0xFF1E1E1Eu);
        const quint32 colours[16] = {0xFF000000u, 0xFFCD3131u, 0xFF0DBC79u, 0xFFE5E510u, 0xFF2472C8u, 0xFFBC3FBCu,
                                     0xFF11A8CDu, 0xFFE5E5E5u, 0xFF666666u, 0xFFF14C4Cu, 0xFF23D18Bu, 0xFFF5F543u,
                                     0xFF3B8EEAu, 0xFFD670D6u, 0xFF29B8DBu, 0xFFFFFFFFu};
        for (int i = 0; i < 16; ++i)
            t.ansi[i] = QColor::fromRgba(colours[i]);
        return t;
    }();
    return theme;
}

// The top byte of the packed value picks the kind of colour, and anything but the two known kinds
// is the default. Bold moves the first eight foreground entries to their bright versions, so bold
// index 1 reads ansi[9]; backgrounds keep their index. For reversed cells the callers pass fg with
// background false, so the brightening still applies when that colour fills the cell.
QColor TerminalTheme::color(quint32 packed, bool background, bool bold) const {
    switch (packed & 0xFF000000u) {
    case kTerminalIndexedColor: {
        int index = int(packed & 0xFF);
        if (bold && !background && index < 8)
            index += 8;
        return index < 16 ? ansi[index] : xtermColor(index);
    }
    case kTerminalRgbColor: return QColor::fromRgb(packed & 0xFFFFFF);
    default: return background ? this->background : foreground;
    }
}

QFont TerminalEmulatorView::terminalFont() {
    // The program's fixed-pitch families first, then what a terminal shows beside them: the
    // other CJK faces, emoji and symbols.
    QFont font = richtext::fixedPitchFont(13);
    QStringList families = font.families();
    families << QStringLiteral("Noto Sans Mono CJK TC") << QStringLiteral("Noto Sans Mono CJK KR")
             << QStringLiteral("Noto Sans Mono CJK JP") << QStringLiteral("Noto Sans Mono CJK HK")
             << QStringLiteral("Noto Color Emoji") << QStringLiteral("Noto Sans Symbols");
    font.setFamilies(families);
    // Runs of ASCII are drawn with one call, and pair kerning would pull their characters off the
    // cell grid.
    font.setKerning(false);
    return font;
}

TerminalEmulatorView::TerminalEmulatorView(QWidget *parent) : QAbstractScrollArea(parent) {
    _theme = TerminalTheme::standard();
    _font = terminalFont();
    const QFontMetricsF metrics(_font);
    // The width stays fractional, while the height is rounded up from 15.6 to 16 so that rows
    // start at whole logical pixels and can be kept as images of one height.
    _cell = QSizeF(metrics.horizontalAdvance(QLatin1Char('M')), std::ceil(13 * 1.2));
    // Centres the font's own height in the cell. A font 18 high in a cell of 16 has its baseline
    // moved up by 1.
    _ascent = metrics.ascent() + (_cell.height() - metrics.height()) / 2;
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt does not deliver composed text to inputMethodEvent.
    setAttribute(Qt::WA_InputMethodEnabled);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    // The viewport, the palette and the opaque-paint hint all have to leave the ground alone, so
    // that what lies behind shows through when _paintsBackground is off.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    setPalette(pal);
    verticalScrollBar()->setSingleStep(3);
    makeThinScrollBars(this);
    _frameTimer.setSingleShot(true);
    _frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&_frameTimer, &QTimer::timeout, this, [this] { showFrame(); });
}

// Setting the same pair again changes nothing, so the scroll position and the row images survive.
// For a new pair the old connections go first, so the previous model can no longer schedule frames
// here, and the view starts at the bottom, following output.
void TerminalEmulatorView::setTerminal(TerminalEmulator *terminal, TerminalSelection *selection) {
    if (_terminal == terminal && _selection == selection)
        return;
    for (const auto &c : _connections)
        disconnect(c);
    _connections.clear();
    _terminal = terminal;
    _selection = selection;
    _follow = true;
    _rowCache.clear(); // revisions are the model's own
    if (terminal) {
        _firstLineSeen = terminal->firstLine();
        _connections << connect(terminal, &TerminalEmulator::contentChanged, this, [this] { onContentChanged(); });
        _connections << connect(terminal, &TerminalEmulator::scrollbackChanged, this, [this] {
            // The flag is needed besides the comparison of maximums: once the scroll-back is full
            // its count stays the same while firstLine() moves on, and only the flag then makes
            // syncScrollRange run.
            _scrollRangeStale = true;
            scheduleFrame();
        });
    }
    if (selection)
        _connections << connect(selection, &TerminalSelection::changed, viewport(), qOverload<>(&QWidget::update));
    updateScrollRange();
    fitToViewport();
    viewport()->update();
}

void TerminalEmulatorView::setFocusNode(TerminalFocusNode *node) {
    if (_focusNode == node)
        return;
    if (_focusNode)
        disconnect(_focusNode, nullptr, this, nullptr);
    _focusNode = node;
    if (node)
        connect(node, &TerminalFocusNode::focusRequested, this, [this] {
            // A request that comes while the view is hidden or disabled is dropped, not kept for
            // later.
            if (isVisible() && isEnabled())
                setFocus(Qt::OtherFocusReason);
        });
}

// Takes the focus at once when the view is visible; otherwise showEvent does it when the view
// appears.
void TerminalEmulatorView::setAutofocus(bool autofocus) {
    _autofocus = autofocus;
    if (autofocus && isVisible())
        setFocus(Qt::OtherFocusReason);
}

void TerminalEmulatorView::setTheme(const TerminalTheme &theme) {
    _theme = theme;
    // terminalRowKey knows nothing of colours, so old rows would pass as current. The keys of the
    // cell images do hold the final colours; clearing those frees pictures in colours that may not
    // be used again.
    _rowCache.clear();
    _cellImages.clear();
    viewport()->update();
}

void TerminalEmulatorView::setPadding(int padding) {
    _padding = padding;
    // The left padding is painted into the row images but is not part of their key. The cell
    // images can stay, since their key holds the sub-pixel offset that the padding leads to.
    _rowCache.clear();
    fitToViewport();
    viewport()->update();
}

void TerminalEmulatorView::setPaintsBackground(bool paints) {
    _paintsBackground = paints;
    // The flag decides both the pixel format and the ground of a row image, and paintRowFromCells
    // relies on that format. The row key does not hold it, so no row may outlive the change.
    _rowCache.clear();
    viewport()->update();
}

qint64 TerminalEmulatorView::topLine() const {
    if (!_terminal)
        return 0;
    return _terminal->firstLine() + verticalScrollBar()->value();
}

TerminalPosition TerminalEmulatorView::positionAt(QPoint point) const {
    if (!_terminal)
        return {};
    const int row = std::clamp(int(std::floor((point.y() - _padding) / _cell.height())), 0, _terminal->rows() - 1);
    const int column =
        std::clamp(int(std::lround((point.x() - _padding) / _cell.width())), 0, _terminal->columns());
    return {topLine() + row, column};
}

// Does nothing until the viewport has a size, so the model is not shrunk to the minimum before
// layout. The model gets at least two columns and one row, and the pixel size is that of the area
// inside the padding, not of the whole cells.
void TerminalEmulatorView::fitToViewport() {
    if (!_terminal || viewport()->width() <= 0 || viewport()->height() <= 0)
        return;
    const QSize area = viewport()->size() - QSize(2 * _padding, 2 * _padding);
    const int columns = std::max(2, int(area.width() / _cell.width()));
    _terminal->resize(columns, visibleRows(), area.width(), area.height());
}

// Counts whole rows only: with cells 16 high, a viewport of 400 with a padding of 8 leaves 384 and
// gives 24 rows.
int TerminalEmulatorView::visibleRows() const {
    return std::max(1, int((viewport()->height() - 2 * _padding) / _cell.height()));
}

// With 100 lines of scroll-back and 24 model rows of which 20 fit, the maximum is 104. The
// alternate screen adds no scroll-back to it.
int TerminalEmulatorView::scrollMaximum() const {
    if (!_terminal)
        return 0;
    // The model keeps more rows than a very low view shows: its last rows can be scrolled to.
    const int hidden = std::max(0, _terminal->rows() - visibleRows());
    return (_terminal->isAltScreen() ? 0 : _terminal->scrollbackCount()) + hidden;
}

void TerminalEmulatorView::updateScrollRange() {
    syncScrollRange();
    viewport()->update();
}

// Asks for no repaint of the viewport, so paintEvent can call it too; updateScrollRange is the
// variant that does.
void TerminalEmulatorView::syncScrollRange() {
    _scrollRangeStale = false;
    QScrollBar *bar = verticalScrollBar();
    if (!_terminal) {
        bar->setRange(0, 0);
        return;
    }
    // Lines dropped at the top of the scroll-back move what is shown up by as many.
    const qint64 dropped = _terminal->firstLine() - _firstLineSeen;
    _firstLineSeen = _terminal->firstLine();
    // Read before setRange, which may clamp the value to the new maximum and lose the reader's
    // place.
    const int keep = bar->value();
    // With signals on, the steps below would reach scrollContentsBy, which would work out _follow
    // again from a half-updated bar.
    const QSignalBlocker block(bar);
    bar->setRange(0, scrollMaximum());
    bar->setPageStep(_terminal->rows());
    // When following, the bar goes to the new end. Otherwise the same text stays in view: a bar at
    // 50 after 10 dropped lines goes to 40, and stops at 0 once the lines being read are
    // themselves gone.
    bar->setValue(_follow ? bar->maximum() : std::max<qint64>(0, keep - dropped));
}

void TerminalEmulatorView::scrollToBottom() {
    // Set before the bar moves: if the range is still out of date, the next syncScrollRange then
    // goes on to the real end.
    _follow = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TerminalEmulatorView::onContentChanged() {
    scheduleFrame();
}

namespace {
constexpr int kTerminalFrameMs = 16;
} // namespace

// If the last frame was 5 ms ago, the timer is started for the remaining 11 ms, and further
// changes find it running and add nothing. The first change ever counts as a full frame late and
// shows at once.
void TerminalEmulatorView::scheduleFrame() {
    // A change a frame or more after the last one shows at once (the event loop may run timers
    // only when idle, which a flood of output never is); changes within the frame wait for its end.
    const qint64 since = _lastFrame.isValid() ? _lastFrame.elapsed() : kTerminalFrameMs;
    if (since >= kTerminalFrameMs) {
        // This frame shows all changes so far, so a frame still waiting would only paint the same
        // again.
        _frameTimer.stop();
        showFrame();
    } else if (!_frameTimer.isActive()) {
        _frameTimer.start(int(kTerminalFrameMs - since));
    }
}

void TerminalEmulatorView::showFrame() {
    _lastFrame.restart();
    if (!_terminal)
        return;
    // Comparing the maximums catches changes in the number of rows or a switch of screens, which
    // need not come with scrollbackChanged.
    if (_scrollRangeStale || verticalScrollBar()->maximum() != scrollMaximum())
        syncScrollRange();
    viewport()->update();
}

// Qt calls this when the bar's value changes. Scrolling up ends the following of output and
// reaching the maximum takes it up again. No pixels are shifted, as paintEvent puts the view
// together from row images.
void TerminalEmulatorView::scrollContentsBy(int, int) {
    _follow = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    viewport()->update();
}

namespace {

// What a painted row depends on: the revision of its cells, the cursor on it and the selected
// part of it.
quint64 terminalRowKey(quint64 revision, int cursorColumn, int selectedFrom, int selectedTo, int columns) {
    // Each value is mixed in and multiplied on, so the order counts and the same number as cursor
    // column or selection start gives different keys. Theme, padding and background mode are left
    // out, which is why their setters clear _rowCache.
    quint64 h = 1469598103934665603ull;
    auto mix = [&h](quint64 v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(revision);
    mix(quint64(qint64(cursorColumn)));
    mix(quint64(qint64(selectedFrom)));
    mix(quint64(qint64(selectedTo)));
    mix(quint64(columns));
    return h;
}

} // namespace

double TerminalEmulatorView::glyphAdvance(const QFont &font, const QString &text) const {
    // Two marks for bold and italic follow the text, so a bold "é" is kept under "éb-". Family and
    // size are not in the key: it holds only for fonts made by cellFont from the one _font.
    // Underline and strike are left out as they do not change the advance.
    const QString key = text + (font.bold() ? u'b' : u'-') + (font.italic() ? u'i' : u'-');
    const auto it = _glyphAdvances.constFind(key);
    if (it != _glyphAdvances.constEnd())
        return *it;
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    // Emptied as a whole when it grows past the limit, so unusual output cannot make it grow
    // without end; the widths are simply measured again.
    if (_glyphAdvances.size() > 4096)
        _glyphAdvances.clear();
    _glyphAdvances.insert(key, advance);
    return advance;
}

QFont TerminalEmulatorView::cellFont(quint8 flags) const {
    QFont font = _font;
    // Reverse and wideTail do not touch the font, so cells with only these share _font unchanged.
    if (flags & (TerminalCell::bold | TerminalCell::italic | TerminalCell::underline | TerminalCell::strike)) {
        font.setBold(flags & TerminalCell::bold);
        font.setItalic(flags & TerminalCell::italic);
        font.setUnderline(flags & TerminalCell::underline);
        font.setStrikeOut(flags & TerminalCell::strike);
    }
    return font;
}

void TerminalEmulatorView::drawCellText(QPainter &p, QPointF origin, const QString &text, const QFont &font,
                                        double room) const {
    // A glyph of a fallback font wider than its cells is narrowed to them, so it does not
    // cover the next character.
    const double advance = glyphAdvance(font, text);
    // Half a pixel too much is let through, as measured widths are seldom exact. In a room of 16,
    // an advance of 16.4 is drawn as it is, and one of 20 is scaled to 0.8 of its width with its
    // height kept.
    if (advance > room + 0.5) {
        p.save();
        // Moving the origin first keeps the glyph's left edge in place; the scale then narrows it
        // from there.
        p.translate(origin);
        p.scale(room / advance, 1);
        p.drawText(QPointF(), text);
        p.restore();
    } else {
        p.drawText(origin, text);
    }
}

namespace {

// `over` with its alpha laid on the opaque `ground`.
QRgb terminalBlend(QRgb ground, const QColor &over) {
    const int a = over.alpha();
    // The 127 rounds to the nearest value instead of down. With alpha 170, 174 over 30 gives
    // (29580 + 2550 + 127) / 255 = 126.
    const auto mix = [a](int g, int o) { return (o * a + g * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(ground), over.red()), mix(qGreen(ground), over.green()), mix(qBlue(ground), over.blue()));
}

} // namespace

// The quick way for rows without a selection on a painted ground. The row must already be filled
// with the theme's background and have four bytes a pixel, because default blanks are skipped and
// the pixels are copied raw. Other rows go through paintRow.
void TerminalEmulatorView::paintRowFromCells(QImage &row, const QVector<TerminalCell> &cells, int cursorColumn) {
    // Text blended into an opaque ground costs far more per pixel than copying a picture of
    // the cell, and a screen holds few distinct cells: each is painted once at its sub-pixel
    // offset (its pixels span from its left edge's pixel to the next cell's) and copied.
    const double ratio = row.devicePixelRatio();
    const double cw = _cell.width() * ratio;
    const int height = row.height();
    const int n = int(cells.size());
    const QRgb ground = _theme.background.rgb();
    // Checked once for each row, before any lookup, so the iterator used in the loop never points
    // into a cleared cache.
    if (_cellImages.size() > 8192)
        _cellImages.clear();
    uchar *bits = row.bits();
    const qsizetype stride = row.bytesPerLine();
    for (int i = 0; i < n; ++i) {
        const TerminalCell &c = cells[i];
        if (c.flags & TerminalCell::wideTail)
            continue;
        const int width = std::max<int>(1, c.width);
        const bool rev = c.flags & TerminalCell::reverse;
        const bool bold = c.flags & TerminalCell::bold;
        const bool blank = c.ch == 0 || c.ch == U' ';
        QRgb bg = rev ? _theme.color(c.fg, false, bold).rgb() : (c.bg ? _theme.color(c.bg, true, false).rgb() : ground);
        QRgb fg = rev ? _theme.color(c.bg, true, false).rgb() : _theme.color(c.fg, false, bold).rgb();
        if (i == cursorColumn) {
            // The cursor is blended into the cell's colour here, since the cell images are opaque;
            // its character then takes the theme's background colour.
            bg = terminalBlend(bg, _theme.cursor);
            fg = ground;
        }
        const quint8 lines = c.flags & (TerminalCell::underline | TerminalCell::strike);
        // The filled row already shows such a cell. A blank with an underline or strike must still
        // be painted for its line.
        if (blank && bg == ground && !lines)
            continue;
        // Edges are worked out from the column in device pixels, not added up, so neighbours meet
        // without gap or overlap: at a cell width of 7.8, column 1 covers pixels 7 to 14 and
        // column 2 starts at 15. The 1e-6 keeps a product such as 23.9999999 from falling to 23.
        const double left = _padding * ratio + i * cw;
        const int x = int(std::floor(left + 1e-6));
        const int right = std::min(row.width(), int(std::floor(left + width * cw + 1e-6)));
        // Keeps the raw copy below inside the row when the model has more columns than the image
        // has room for.
        if (right <= x || x < 0)
            continue;
        CellKey key;
        key.ch = blank ? U' ' : c.ch;
        key.combining = blank ? 0 : c.combining;
        key.fg = fg;
        key.bg = bg;
        key.flags = quint8(c.flags & (TerminalCell::bold | TerminalCell::italic | TerminalCell::underline | TerminalCell::strike));
        key.width = quint8(width);
        // The fraction of a pixel is kept in steps of 1/64, so an offset of 0.8 becomes 51. Cells
        // whose offsets round alike share one picture.
        key.offset = quint16(std::lround((left - x) * 64));
        key.pixels = quint16(right - x);
        key.height = quint16(height);
        auto it = _cellImages.constFind(key);
        if (it == _cellImages.constEnd()) {
            QImage image(right - x, height, QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(bg);
            if (!blank || lines) {
                QPainter p(&image);
                const QFont font = cellFont(key.flags);
                p.setFont(font);
                p.setPen(QColor::fromRgb(fg));
                // Uses the key's character, which is a space for blanks, so an underlined empty
                // cell gets its line and no glyph for character 0.
                QString text = QString::fromUcs4(&key.ch, 1);
                if (key.combining)
                    text += QString::fromUcs4(&key.combining, 1);
                // The painter works in logical units, so the device-pixel offset is divided by the
                // ratio.
                drawCellText(p, QPointF((left - x) / ratio, _ascent), text, font, width * _cell.width());
            }
            it = _cellImages.insert(key, image);
        }
        const int pixels = right - x;
        const uchar *from = it->constBits();
        const qsizetype fromStride = it->bytesPerLine();
        uchar *to = bits + x * 4;
        for (int y = 0; y < height; ++y, from += fromStride, to += stride)
            std::copy_n(reinterpret_cast<const quint32 *>(from), pixels, reinterpret_cast<quint32 *>(to));
    }
}

// Draws with blending, for rows with a selection or on a transparent ground. The order matters:
// cell backgrounds, then selection, then cursor, then text, so the translucent layers never tint
// the characters.
void TerminalEmulatorView::paintRow(QPainter &p, const QVector<TerminalCell> &cells, int cursorColumn, int selectedFrom,
                                    int selectedTo) const {
    const double cw = _cell.width(), ch = _cell.height();
    const auto selected = [&](int column) { return column >= selectedFrom && column < selectedTo; };
    // Backgrounds: runs of one colour.
    int i = 0;
    const int n = int(cells.size());
    while (i < n) {
        const TerminalCell &c = cells[i];
        const bool rev = c.flags & TerminalCell::reverse;
        const bool sel = selected(i);
        // An invalid colour means the default background, which is left unpainted so that the
        // row's own fill, perhaps transparent, shows.
        QColor bg = rev ? _theme.color(c.fg, false, c.flags & TerminalCell::bold)
                        : (c.bg ? _theme.color(c.bg, true, false) : QColor());
        int j = i + 1;
        while (j < n && cells[j].bg == c.bg && cells[j].fg == c.fg &&
               (cells[j].flags & TerminalCell::reverse) == (c.flags & TerminalCell::reverse) && selected(j) == sel)
            ++j;
        if (bg.isValid())
            p.fillRect(QRectF(_padding + i * cw, 0, (j - i) * cw, ch), bg);
        if (sel)
            p.fillRect(QRectF(_padding + i * cw, 0, (j - i) * cw, ch), _theme.selection);
        i = j;
    }
    // A selection reaching past a short line's end covers the rest of the row.
    const int columns = _terminal->columns();
    // On lines the selection runs through, selectedTo is the largest int, so it is cut to the
    // columns: a line of 10 cells on a screen of 80 gets the other 70 filled.
    if (n < columns && selected(n))
        p.fillRect(QRectF(_padding + n * cw, 0, (std::min(columns, selectedTo) - n) * cw, ch), _theme.selection);
    if (cursorColumn >= 0)
        p.fillRect(QRectF(_padding + cursorColumn * cw, 0, cw, ch), _theme.cursor);
    // Text: runs of narrow characters of one style, wide ones cell by cell.
    const double baseline = _ascent;
    QString run;
    p.setFont(_font);
    i = 0;
    while (i < n) {
        const TerminalCell &c = cells[i];
        if (c.ch == 0 || c.ch == U' ' || (c.flags & TerminalCell::wideTail)) {
            ++i;
            continue;
        }
        const bool bold = c.flags & TerminalCell::bold;
        QColor fg = (c.flags & TerminalCell::reverse) ? _theme.color(c.bg, true, false) : _theme.color(c.fg, false, bold);
        if (i == cursorColumn)
            fg = _theme.background;
        const QFont font = cellFont(c.flags);
        p.setFont(font);
        p.setPen(fg);
        // Characters beyond ASCII may come from fallback fonts whose advance does not fit the
        // grid, so each is placed at its own column and fitted to its cells.
        if (c.width > 1 || c.ch > 0x7F) {
            run = QString::fromUcs4(&c.ch, 1);
            if (c.combining)
                run += QString::fromUcs4(&c.combining, 1);
            drawCellText(p, QPointF(_padding + i * cw, baseline), run, font, std::max<int>(1, c.width) * cw);
            i += std::max<int>(1, c.width);
            continue;
        }
        run.clear();
        int j = i;
        // A run stops before the cursor so that the character there can take its own colour. Each
        // run starts from its column again, so small errors in advance do not add up along the
        // line.
        while (j < n && cells[j].ch > 0 && cells[j].ch <= 0x7F && !cells[j].combining && cells[j].fg == c.fg &&
               cells[j].bg == c.bg && cells[j].flags == c.flags && j != cursorColumn) {
            run += QChar(char16_t(cells[j].ch));
            ++j;
        }
        if (j == i) { // the cursor's own cell
            run = QChar(char16_t(c.ch));
            j = i + 1;
        }
        p.drawText(QPointF(_padding + i * cw, baseline), run);
        i = j;
    }
}

void TerminalEmulatorView::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    if (_paintsBackground)
        p.fillRect(viewport()->rect(), _theme.background);
    if (!_terminal) {
        _rowCache.clear();
        return;
    }
    // Painted before the frame that follows output (the window asked): the lines it scrolled
    // count already.
    if (_scrollRangeStale || verticalScrollBar()->maximum() != scrollMaximum())
        syncScrollRange();
    const int rows = _terminal->rows();
    const qint64 top = topLine();
    const qint64 screenTop = _terminal->screenTop();
    const QPoint cursor = _terminal->cursor();
    const bool showCursor = hasFocus() && _terminal->cursorVisible();
    const bool selecting = _selection && _selection->range() && !_selection->range()->isEmpty();
    const TerminalRange selection = selecting ? _selection->range()->normalized() : TerminalRange{};
    const qreal ratio = devicePixelRatioF();
    const QSize rowSize(viewport()->width(), int(_cell.height()));
    // Rows are painted once into images kept by line id: output that scrolls, a cursor that
    // blinks or a selection that grows paints only the rows that changed.
    QHash<qint64, RowImage> next;
    next.reserve(rows);
    QVector<TerminalCell> cells;
    for (int r = 0; r < rows; ++r) {
        const qint64 line = top + r;
        if (line >= _terminal->endLine())
            break;
        const int cursorColumn = (showCursor && line == screenTop + cursor.y()) ? cursor.x() : -1;
        int selectedFrom = 0, selectedTo = 0;
        if (selecting && line >= selection.start.line && line <= selection.end.line) {
            selectedFrom = line == selection.start.line ? selection.start.column : 0;
            selectedTo = line == selection.end.line ? selection.end.column : std::numeric_limits<int>::max();
        }
        const quint64 key =
            terminalRowKey(_terminal->lineRevision(line), cursorColumn, selectedFrom, selectedTo, _terminal->columns());
        // Taken out of the old cache and put into the new one, so after the swap only the rows of
        // this paint are kept and lines scrolled out of view free their images.
        RowImage row = _rowCache.take(line);
        const QImage::Format format = _paintsBackground ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        // Only the rows whose cells changed are read.
        if (row.image.isNull() || row.key != key || row.image.size() != rowSize * ratio) {
            _terminal->lineCells(line, cells);
            if (row.image.size() != rowSize * ratio || row.image.format() != format) {
                row.image = QImage(rowSize * ratio, format);
                row.image.setDevicePixelRatio(ratio);
            }
            row.image.fill(_paintsBackground ? _theme.background : QColor(Qt::transparent));
            // An empty span counts as no selection, as on a last line where the selection ends at
            // column 0.
            if (_paintsBackground && selectedFrom >= selectedTo) {
                paintRowFromCells(row.image, cells, cursorColumn);
            } else {
                QPainter rowPainter(&row.image);
                paintRow(rowPainter, cells, cursorColumn, selectedFrom, selectedTo);
            }
            row.key = key;
        }
        p.drawImage(QPoint(0, int(_padding + r * _cell.height())), row.image);
        next.insert(line, std::move(row));
    }
    _rowCache = std::move(next);
}

void TerminalEmulatorView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The model is resized first, because the scroll range depends on its rows.
    fitToViewport();
    updateScrollRange();
}

void TerminalEmulatorView::showEvent(QShowEvent *event) {
    QAbstractScrollArea::showEvent(event);
    fitToViewport();
    if (_autofocus)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                setFocus(Qt::OtherFocusReason);
        });
}

bool TerminalEmulatorView::event(QEvent *event) {
    // Keys typed into the terminal belong to the program in it, not to the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && _terminal) {
        // Accepting the override makes Qt send the key on as an ordinary key press, which
        // keyPressEvent then handles.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

// Shift with Page Up or Page Down, and no other modifier, scrolls the view by a page and does not
// reach the program. Other keys go to the model; one it takes clears the selection and returns to
// the bottom, and one it refuses goes to the base class.
void TerminalEmulatorView::keyPressEvent(QKeyEvent *event) {
    if (!_terminal) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (event->modifiers() == Qt::ShiftModifier &&
        (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + (event->key() == Qt::Key_PageUp ? -1 : 1) * bar->pageStep());
        event->accept();
        return;
    }
    if (_terminal->sendKey(event->key(), event->modifiers(), event->text())) {
        if (_selection)
            _selection->clear();
        scrollToBottom();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TerminalEmulatorView::inputMethodEvent(QInputMethodEvent *event) {
    // Only committed text is sent; an event that carries just a composition in progress writes
    // nothing to the program.
    if (_terminal && !event->commitString().isEmpty()) {
        _terminal->typeText(event->commitString());
        scrollToBottom();
    }
    event->accept();
}

QVariant TerminalEmulatorView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle && _terminal) {
        const QPoint c = _terminal->cursor();
        return QRect(int(_padding + c.x() * _cell.width()), int(_padding + c.y() * _cell.height()), int(_cell.width()),
                     int(_cell.height()));
    }
    if (query == Qt::ImEnabled)
        return true;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void TerminalEmulatorView::mousePressEvent(QMouseEvent *event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::RightButton) {
        if (onSecondaryTapDown)
            onSecondaryTapDown(event->position().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && _terminal) {
        _selecting = true;
        // The press only stores the anchor and drops the old selection; a new one appears once the
        // mouse reaches another position.
        _anchor = positionAt(event->position().toPoint());
        if (_selection)
            _selection->clear();
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TerminalEmulatorView::mouseMoveEvent(QMouseEvent *event) {
    if (_selecting && _selection && _terminal) {
        const TerminalPosition at = positionAt(event->position().toPoint());
        // Coming back to the anchor clears the selection instead of leaving an empty range.
        // Dragging backwards stores the end before the start, which paintEvent puts in order with
        // normalized().
        if (at == _anchor)
            _selection->clear();
        else
            _selection->setRange({_anchor, at});
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TerminalEmulatorView::mouseReleaseEvent(QMouseEvent *event) {
    if (_selecting) {
        _selecting = false;
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TerminalEmulatorView::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    // The cursor is painted only while the view has the focus, so gaining it must repaint, and
    // losing it likewise.
    viewport()->update();
    Q_EMIT focusChanged(true);
}

void TerminalEmulatorView::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
    Q_EMIT focusChanged(false);
}

bool TerminalEmulatorView::focusNextPrevChild(bool next) {
    // With a terminal set this returns false, so Qt passes Tab on to keyPressEvent instead of
    // moving the focus.
    return !_terminal && QAbstractScrollArea::focusNextPrevChild(next); // Tab is the shell's
}

} // namespace zorv

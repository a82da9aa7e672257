/*
 * Shows one folder's entries as wide rows, cards or grid tiles, drawn straight onto the viewport
 * without child widgets. The mode is worked out afresh from the window width and the settings
 * whenever it is needed, and the scroll range, hit testing, key movement and painting all follow
 * it. Their geometry must therefore agree: a changed margin or gap has to change in the height,
 * rectangle, hit test and paint code together. Mouse and key input ends in the callbacks held in
 * the settings, and a generation counter ties a press to the listing it was made on.
 */
#include "parts/file_picker/file_list_view.h"
#include "moc_file_list_view.cpp"
#include "kit/theme/text_scale.h"

#include <QKeyEvent>

#include "parts/file_picker/file_icon_helper.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/icons/lucide_icon.h"
#include "kit/table/scheme_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace zorv {

namespace {
// Copies the widget's font, so family and style carry over and only size and weight change.
QFont fileListFont(const QFont &base, int pixelSize, QFont::Weight weight) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(pixelSize));
    f.setWeight(weight);
    return f;
}
} // namespace

AdaptiveFileListView::AdaptiveFileListView(Settings settings, QWidget *parent)
    : QAbstractScrollArea(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("AdaptiveFileListView"));
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events would arrive only while a button is held, and the hover
    // highlight would not follow the pointer.
    viewport()->setMouseTracking(true);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The arrows walk the files and Enter opens one: the ring shows the keys go here.
    showKeyboardRing(this);
    verticalScrollBar()->setSingleStep(wideRowHeight);
    _longPress.setSingleShot(true);
    _longPress.setInterval(longPressMs);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        // The press may have missed every entry, or the list may have become shorter while the
        // timer ran.
        if (_pressed < 0 || _pressed >= _settings.items.size())
            return;
        const Mode m = mode();
        // The wide rows have no long-press action.
        if (m != Mode::grid && m != Mode::cards)
            return;
        // Set before the callback so that the release which follows does not also count as a tap.
        _longPressed = true;
        if (_settings.onToggleSelection)
            _settings.onToggleSelection(_settings.items.at(_pressed));
    });
}

void AdaptiveFileListView::setSettings(Settings settings) {
    // Both comparisons must come before the move below, which overwrites the old settings. Items
    // are compared field by field, so an update that changes just the selection keeps the scroll
    // position, the hover and the keys' entry.
    const bool itemsChanged = settings.items != _settings.items;
    const bool modeChanged = settings.isGridView != _settings.isGridView;
    _settings = std::move(settings);
    if (itemsChanged) {
        // A press remembers the generation it began in. Raising it here makes a release or double
        // click that ends on the new listing do nothing, where the same index would now mean
        // another entry.
        ++_generation;
        _hovered = -1;
        _current = -1;
        verticalScrollBar()->setValue(0);
    }
    if (modeChanged)
        verticalScrollBar()->setValue(0);
    // Has to follow the assignment, since the content height is computed from the stored items and
    // mode.
    updateScrollRange();
    viewport()->update();
}

// Emptiness wins over the grid flag, and the grid flag over the width. With entries and no grid,
// 599 gives cards and 600 gives the wide list.
AdaptiveFileListView::Mode AdaptiveFileListView::modeFor(int windowWidth, bool isGridView, bool empty) {
    if (empty)
        return Mode::empty;
    if (isGridView)
        return Mode::grid;
    return windowWidth >= 600 ? Mode::wideList : Mode::cards;
}

AdaptiveFileListView::Mode AdaptiveFileListView::mode() const {
    return modeFor(window()->width(), _settings.isGridView, _settings.items.isEmpty());
}

int AdaptiveFileListView::gridColumnsFor(double width) {
    if (width >= 720)
        return 6;
    if (width >= 520)
        return 4;
    if (width >= 360)
        return 3;
    return 2;
}

void AdaptiveFileListView::gridMetrics(int &columns, double &tileW, double &tileH) const {
    const double w = viewport()->width();
    columns = gridColumnsFor(w);
    // The 16 is an 8 pixel margin on both sides, and the 8.0 is the gap between tiles. A viewport
    // 728 wide has 6 columns, so a tile is (728 - 16 - 40) / 6 = 112 wide and about 130.2 high.
    // The lower bound of 1 keeps the size positive in a very narrow view, as the hit test and the
    // painting divide by it plus the gap.
    tileW = std::max(1.0, (w - 16 - (columns - 1) * 8.0) / columns);
    tileH = tileW / 0.86;
}

int AdaptiveFileListView::contentHeight() const {
    const int n = int(_settings.items.size());
    switch (mode()) {
    case Mode::empty: return 0;
    case Mode::wideList: return wideHeaderHeight + n * wideRowHeight;
    // The 12 is a margin of 6 above the first card and 6 below the last. Three cards need 12 + 186
    // + 12 = 210.
    case Mode::cards: return n == 0 ? 0 : 12 + n * cardHeight + (n - 1) * 6;
    case Mode::grid: {
        int columns;
        double tileW, tileH;
        gridMetrics(columns, tileW, tileH);
        // Rounds up so that a partly filled last row counts: 13 entries in 6 columns give 18 / 6 =
        // 3 rows.
        const int rows = (n + columns - 1) / columns;
        return int(std::ceil(16 + rows * tileH + std::max(0, rows - 1) * 8.0));
    }
    }
    return 0;
}

void AdaptiveFileListView::updateScrollRange() {
    const int h = viewport()->height();
    verticalScrollBar()->setPageStep(std::max(1, h));
    // The wide header is part of both heights, so the last row stops exactly at the lower edge.
    // Ten rows need 428; in a viewport 300 high the range ends at 128, and the last row's lower
    // edge lies at 28 + 400 - 128 = 300. A range of 0 to 0 means that everything fits.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - h));
}

void AdaptiveFileListView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

// Repaints in full instead of shifting pixels, because the wide header stays in place while the
// rows move beneath it.
void AdaptiveFileListView::scrollContentsBy(int, int) {
    viewport()->update();
}

QRect AdaptiveFileListView::itemRect(int index) const {
    if (index < 0 || index >= _settings.items.size())
        return {};
    const int scroll = verticalScrollBar()->value();
    const int w = viewport()->width();
    switch (mode()) {
    case Mode::empty: return {};
    case Mode::wideList: return QRect(0, wideHeaderHeight + index * wideRowHeight - scroll, w, wideRowHeight);
    // The step of cardHeight + 6 is a card and the gap after it, so card 2 starts at 6 + 2 * 68 =
    // 142 before scrolling.
    case Mode::cards: return QRect(8, 6 + index * (cardHeight + 6) - scroll, w - 16, cardHeight);
    case Mode::grid: {
        int columns;
        double tileW, tileH;
        gridMetrics(columns, tileW, tileH);
        const int row = index / columns, col = index % columns;
        const double x = 8 + col * (tileW + 8), y = 8 + row * (tileH + 8) - scroll;
        // Rounded to whole pixels for hit testing and scrolling; the grid painter uses the
        // unrounded rectangle.
        return QRectF(x, y, tileW, tileH).toRect();
    }
    }
    return {};
}

int AdaptiveFileListView::itemAt(QPoint pos) const {
    const int n = int(_settings.items.size());
    const int scroll = verticalScrollBar()->value();
    switch (mode()) {
    case Mode::empty: return -1;
    case Mode::wideList: {
        // Scrolled rows lie hidden under the header, so a click there must not reach them.
        if (pos.y() < wideHeaderHeight)
            return -1;
        // The inverse of the row position in itemRect. Scrolled by 20, a point at y 50 gives (50 -
        // 28 + 20) / 40 = 1, and row 1 does cover 48 to 87.
        const int i = (pos.y() - wideHeaderHeight + scroll) / wideRowHeight;
        return i >= 0 && i < n ? i : -1;
    }
    case Mode::cards: {
        const int y = pos.y() + scroll - 6;
        // Integer division cuts toward zero, so a point in the top margin would otherwise come out
        // as card 0.
        if (y < 0)
            return -1;
        const int i = y / (cardHeight + 6);
        // The division assigns the gap below a card to that card. Unscrolled, y 70 gives 64 / 68 =
        // 0, but card 0 ends at 67, so the rectangle test turns it into a miss.
        return i < n && itemRect(i).contains(pos) ? i : -1;
    }
    case Mode::grid: {
        int columns;
        double tileW, tileH;
        gridMetrics(columns, tileW, tileH);
        const int row = int((pos.y() + scroll - 8) / (tileH + 8));
        const int col = int((pos.x() - 8) / (tileW + 8));
        // In the right margin the column can equal the column count. With 6 columns, column 6 of
        // row 0 would number entry 6, which is the first tile of the next row.
        if (row < 0 || col < 0 || col >= columns)
            return -1;
        const int i = row * columns + col;
        // Also rejects the gaps and the top and left margins, where the cut toward zero has given
        // row or column 0.
        return i < n && itemRect(i).contains(pos) ? i : -1;
    }
    }
    return -1;
}

void AdaptiveFileListView::ensureVisible(int index) {
    const QRect r = itemRect(index);
    if (r.isNull())
        return;
    // In the wide list an entry under the header counts as out of view. With the scroll at 100,
    // row 1 has its top at -32, so the new value is 100 - 32 - 28 = 40, which puts the row right
    // below the header.
    const int top = mode() == Mode::wideList ? wideHeaderHeight : 0;
    if (r.top() < top)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + r.top() - top);
    else if (r.bottom() >= viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + r.bottom() + 1 - viewport()->height());
}

void AdaptiveFileListView::keyPressEvent(QKeyEvent *event) {
    const int n = int(_settings.items.size());
    if (n == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    int columns = 1;
    if (mode() == Mode::grid) {
        double tileW, tileH;
        gridMetrics(columns, tileW, tileH);
    }
    // The clamp turns the initial -1 into 0, so the steps below start from a valid index; the
    // cases test _current itself so that the first arrow lands on entry 0 instead of moving past
    // it.
    const int at = std::clamp(_current, 0, n - 1);
    int to = -1;
    switch (event->key()) {
    // Steps one row in the grid and one entry in the lists, stopping at the ends. With 13 entries
    // in 6 columns, Down from 8 aims at 14 and lands on 12, the last.
    case Qt::Key_Down: to = _current < 0 ? 0 : std::min(n - 1, at + columns); break;
    case Qt::Key_Up: to = _current < 0 ? 0 : std::max(0, at - columns); break;
    case Qt::Key_Right:
        // In the one-column modes Left and Right leave the target at -1, so the event goes on to
        // the base class.
        if (columns > 1)
            to = _current < 0 ? 0 : std::min(n - 1, at + 1);
        break;
    case Qt::Key_Left:
        if (columns > 1)
            to = _current < 0 ? 0 : std::max(0, at - 1);
        break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = n - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (_current >= 0 && _current < n && _settings.onItemTap) {
            // A copy, because the callback may call setSettings, which replaces the list a
            // reference would point into.
            const FileItem item = _settings.items.at(_current);
            _settings.onItemTap(item);
        }
        event->accept();
        return;
    case Qt::Key_Space:
        if (_current >= 0 && _current < n && _settings.onToggleSelection) {
            const FileItem item = _settings.items.at(_current);
            _settings.onToggleSelection(item);
        }
        event->accept();
        return;
    default: break;
    }
    // No movement key matched; the base class gets the event and can still scroll, for instance.
    if (to < 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    _current = to;
    ensureVisible(_current);
    viewport()->update();
    event->accept();
}

void AdaptiveFileListView::focusInEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusInEvent(event);
    // The keys' entry is highlighted only while the list has the focus, so gaining or losing it
    // changes the picture.
    viewport()->update();
}

void AdaptiveFileListView::focusOutEvent(QFocusEvent *event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// The time passed in decides between clock, days and date. A file with neither size nor time falls
// back to the plain word for file, so the line is never blank.
QString AdaptiveFileListView::cardSubtitle(const FileItem &item, const QDateTime &now) {
    const QString time = item.displayModifiedAt(now);
    if (item.isDirectory)
        return time.isEmpty() ? QStringLiteral("文件夹") : QStringLiteral("文件夹 · ") + time;
    QStringList parts;
    if (const QString size = item.displaySize(); !size.isEmpty())
        parts << size;
    if (!time.isEmpty())
        parts << time;
    return parts.isEmpty() ? QStringLiteral("文件") : parts.join(QStringLiteral(" · "));
}

bool AdaptiveFileListView::viewportEvent(QEvent *event) {
    // Handles the pointer leaving the viewport, while leaveEvent handles it leaving the whole
    // widget. Whichever comes first resets the index, and the other then finds nothing to do.
    if (event->type() == QEvent::Leave && _hovered >= 0) {
        _hovered = -1;
        viewport()->update();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void AdaptiveFileListView::leaveEvent(QEvent *event) {
    QAbstractScrollArea::leaveEvent(event);
    if (_hovered >= 0) {
        _hovered = -1;
        viewport()->update();
    }
}

void AdaptiveFileListView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The index and the generation are stored together, because an index means something only
    // within the listing it came from.
    _pressed = itemAt(event->position().toPoint());
    _pressPos = event->position().toPoint();
    _pressGeneration = _generation;
    _longPressed = false;
    // A fresh press ends the double-click state, which lets its own release count as a tap again.
    _afterDoubleClick = false;
    if (_pressed >= 0)
        _longPress.start();
}

void AdaptiveFileListView::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    // Counts the horizontal and vertical distance together, so moving by 5 and 4 cancels the long
    // press. The press itself stays valid, and a release on the same entry still taps.
    if (_longPress.isActive() && (pos - _pressPos).manhattanLength() > 8)
        _longPress.stop();
    const int hovered = itemAt(pos);
    if (hovered != _hovered) {
        _hovered = hovered;
        viewport()->update();
    }
}

void AdaptiveFileListView::mouseReleaseEvent(QMouseEvent *event) {
    _longPress.stop();
    const int index = itemAt(event->position().toPoint());
    const int pressed = _pressed;
    // Cleared before the callback runs, so no old press is left behind when it replaces the
    // listing.
    _pressed = -1;
    // A tap needs press and release on the same entry of the same listing, with no long press or
    // double click in between.
    if (_afterDoubleClick || _longPressed || index < 0 || index != pressed || _pressGeneration != _generation)
        return;
    if (_settings.onItemTap)
        _settings.onItemTap(_settings.items.at(index));
}

void AdaptiveFileListView::mouseDoubleClickEvent(QMouseEvent *event) {
    _longPress.stop();
    const int index = itemAt(event->position().toPoint());
    // A first click that opened a folder replaced the entries: the second one is no double tap.
    const bool sameItem = index >= 0 && _pressGeneration == _generation;
    // Qt sends press, release, double click, release. The first release has already tapped, so
    // this flag silences the second; a double click thus gives one tap and then one double tap.
    _afterDoubleClick = true;
    _pressed = -1;
    if (sameItem && _settings.onItemDoubleTap)
        _settings.onItemDoubleTap(_settings.items.at(index));
}

void AdaptiveFileListView::paintEvent(QPaintEvent *event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    switch (mode()) {
    case Mode::empty: paintEmpty(p); break;
    case Mode::wideList: paintWide(p, event->rect()); break;
    case Mode::grid: paintGrid(p, event->rect()); break;
    case Mode::cards: paintCards(p, event->rect()); break;
    }
}

void AdaptiveFileListView::paintEmpty(QPainter &p) {
    const ColorScheme s = schemeOf(this);
    const QColor c = schemeColor(s.onSurfaceVariant, 0.5);
    const QFont f = fileListFont(font(), 14, QFont::Normal);
    const int textH = QFontMetrics(f).height();
    // Icon, gap and text are centred as one block, which is why the text starts at 48 + 8 = 56
    // below the top.
    const int total = 48 + 8 + textH;
    const int top = (viewport()->height() - total) / 2;
    LucideIconRenderer::paint(p, QRectF((viewport()->width() - 48) / 2.0, top, 48, 48),
                              {QStringLiteral("folder-open"), 48, c, std::nullopt, devicePixelRatioF()});
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRect(0, top + 56, viewport()->width(), textH), Qt::AlignCenter, QStringLiteral("此目录为空"));
}

void AdaptiveFileListView::paintWide(QPainter &p, const QRect &clip) {
    const ColorScheme s = schemeOf(this);
    const int w = viewport()->width();
    // Read once per paint, so the rows measure their age against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QColor lineColor = schemeColor(s.outlineVariant, 0.5);
    const QFont nameFolder = fileListFont(font(), 14, QFont::Medium), nameFile = fileListFont(font(), 14, QFont::Normal);
    const QFont small = fileListFont(font(), 12, QFont::Normal);
    const QColor muted = s.onSurfaceVariant.toQColor();
    const int scroll = verticalScrollBar()->value();
    const int n = int(_settings.items.size());
    // Only rows that touch the dirty area are drawn. Unscrolled, with 300 pixels to paint, the
    // last is (299 - 28) / 40 = 6, which is partly visible from y 268.
    const int first = std::max(0, (clip.top() - wideHeaderHeight + scroll) / wideRowHeight);
    const int last = std::min(n - 1, (clip.bottom() - wideHeaderHeight + scroll) / wideRowHeight);
    // Leaves out 16 of margin on both sides and two columns of 100. At a width of 800 this is 568;
    // the names run from 44 to 584, where the size column begins, and the times end at 784.
    const double free = w - 32 - 200;
    for (int i = first; i <= last; ++i) {
        const FileItem &item = _settings.items.at(i);
        const QRect r = itemRect(i);
        // Selection takes precedence, so a selected row does not change under the pointer.
        if (isSelected(item))
            p.fillRect(r, s.primaryContainer.toQColor());
        else if (isHighlighted(i))
            p.fillRect(r, s.surfaceContainerHighest.toQColor());
        p.setPen(QPen(lineColor, 0.5));
        // Centred a quarter pixel above the row's lower edge, so the half pixel line stays inside
        // this row and the next row's fill does not cover it.
        p.drawLine(QPointF(r.left(), r.bottom() + 0.75), QPointF(r.right() + 1, r.bottom() + 0.75));
        const QString icon = item.isDirectory ? QStringLiteral("folder") : FileIconHelper::getIcon(item.extension());
        const std::optional<QColor> iconColor =
            item.isDirectory ? std::optional<QColor>(FileIconHelper::getFolderColor(s)) : FileIconHelper::getIconColor(s, item.extension());
        LucideIconRenderer::paint(p, QRectF(16, r.top() + 10, 20, 20),
                                  {icon, 20, iconColor.value_or(s.onSurface.toQColor()), std::nullopt, devicePixelRatioF()});
        const QFont &nf = item.isDirectory ? nameFolder : nameFile;
        p.setFont(nf);
        p.setPen(s.onSurface.toQColor());
        // The 28 is the icon's 20 plus a gap of 8. The lower bound of 0 avoids a negative width in
        // a narrow view.
        const QRect nameRect(44, r.top(), int(std::max(0.0, free - 28)), r.height());
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(nf).elidedText(oneLineName(item.name), Qt::ElideRight, nameRect.width()));
        p.setFont(small);
        p.setPen(muted);
        p.drawText(QRect(w - 216, r.top(), 100, r.height()), Qt::AlignVCenter | Qt::AlignRight, item.displaySize());
        p.drawText(QRect(w - 116, r.top(), 100, r.height()), Qt::AlignVCenter | Qt::AlignRight, item.displayModifiedAt(now));
    }
    // The header stays on top of the scrolled rows.
    const QRect header(0, 0, w, wideHeaderHeight);
    p.fillRect(header, s.surfaceContainerLow.toQColor());
    p.setPen(QPen(lineColor, 0.5));
    p.drawLine(QPointF(0, wideHeaderHeight - 0.25), QPointF(w, wideHeaderHeight - 0.25));
    p.setFont(fileListFont(font(), 11, QFont::DemiBold));
    p.setPen(muted);
    p.drawText(QRect(16, 0, int(free), wideHeaderHeight), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("名称"));
    p.drawText(QRect(w - 216, 0, 100, wideHeaderHeight), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("大小"));
    p.drawText(QRect(w - 116, 0, 100, wideHeaderHeight), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("修改时间"));
}

void AdaptiveFileListView::paintGrid(QPainter &p, const QRect &clip) {
    const ColorScheme s = schemeOf(this);
    int columns;
    double tileW, tileH;
    gridMetrics(columns, tileW, tileH);
    const int scroll = verticalScrollBar()->value();
    const int n = int(_settings.items.size());
    const int firstRow = std::max(0, int((clip.top() + scroll - 8) / (tileH + 8)));
    // Not limited to the number of rows, so the loop below must stop by itself once the entries
    // run out.
    const int lastRow = int((clip.bottom() + scroll - 8) / (tileH + 8));
    const QFont label = fileListFont(font(), 11, QFont::Medium), labelFile = fileListFont(font(), 11, QFont::Normal);
    const QFont tiny = fileListFont(font(), 10, QFont::Normal);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col < columns; ++col) {
            const int i = row * columns + col;
            if (i >= n)
                return;
            const FileItem &item = _settings.items.at(i);
            const QRectF r = QRectF(8 + col * (tileW + 8), 8 + row * (tileH + 8) - scroll, tileW, tileH);
            QPainterPath path;
            path.addRoundedRect(r, 8, 8);
            if (isSelected(item)) {
                p.fillPath(path, s.primaryContainer.toQColor());
                p.setPen(QPen(s.primary.toQColor(), 2));
                // Drawn 1 pixel inward with a pen 2 wide, so the border stays within the tile, and
                // the radius shrinks from 8 to 7 to match.
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
            } else {
                p.fillPath(path, isHighlighted(i) ? s.surfaceContainerHighest.toQColor() : s.surfaceContainerLow.toQColor());
            }
            const QString icon = item.isDirectory ? QStringLiteral("folder") : FileIconHelper::getIcon(item.extension());
            const std::optional<QColor> iconColor = item.isDirectory ? std::optional<QColor>(FileIconHelper::getFolderColor(s))
                                                                     : FileIconHelper::getIconColor(s, item.extension());
            const QString size = item.displaySize();
            const QFont &nf = item.isDirectory ? label : labelFile;
            const QFontMetrics fm(nf);
            const QRectF inner = r.adjusted(8, 8, -8, -8);
            // Name on at most two lines with an ellipsis.
            const QString name = oneLineName(item.name);
            QString first = name, second;
            int lines = 1;
            if (fm.horizontalAdvance(name) > inner.width()) {
                // Starts at 1 so that the first line gets at least one character. If each
                // character were 8 wide in an inner width of 96, a name of 20 would be cut after
                // 12, leaving 8 for the second line. The cut ignores word boundaries.
                int cut = 1;
                while (cut < name.size() && fm.horizontalAdvance(name.left(cut + 1)) <= inner.width())
                    ++cut;
                first = name.left(cut);
                second = fm.elidedText(name.mid(cut), Qt::ElideRight, int(inner.width()));
                lines = 2;
            }
            // The height depends on the lines really used, so short names without a size still sit
            // in the middle together with their icon.
            const double textH = lines * fm.height() + (size.isEmpty() ? 0 : 2 + QFontMetrics(tiny).height());
            const double top = inner.top() + (inner.height() - (36 + 4 + textH)) / 2;
            LucideIconRenderer::paint(p, QRectF(inner.center().x() - 18, top, 36, 36),
                                      {icon, 36, iconColor.value_or(s.onSurface.toQColor()), std::nullopt, devicePixelRatioF()});
            p.setFont(nf);
            p.setPen(s.onSurface.toQColor());
            double y = top + 40;
            p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, first);
            y += fm.height();
            if (lines == 2) {
                p.drawText(QRectF(inner.left(), y, inner.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, second);
                y += fm.height();
            }
            if (!item.isDirectory && !size.isEmpty()) {
                p.setFont(tiny);
                p.setPen(s.onSurfaceVariant.toQColor());
                p.drawText(QRectF(inner.left(), y + 2, inner.width(), QFontMetrics(tiny).height()), Qt::AlignHCenter | Qt::AlignTop, size);
            }
        }
    }
}

void AdaptiveFileListView::paintCards(QPainter &p, const QRect &clip) {
    const ColorScheme s = schemeOf(this);
    const QDateTime now = QDateTime::currentDateTime();
    const int scroll = verticalScrollBar()->value();
    const int n = int(_settings.items.size());
    const int first = std::max(0, (clip.top() + scroll - 6) / (cardHeight + 6));
    // Leaves out the top margin of 6, so it may include one card that starts just below the dirty
    // area; the clip hides it.
    const int last = std::min(n - 1, (clip.bottom() + scroll) / (cardHeight + 6));
    const QFont nameFolder = fileListFont(font(), 14, QFont::Bold), nameFile = fileListFont(font(), 14, QFont::DemiBold);
    const QFont small = fileListFont(font(), 12, QFont::Normal);
    for (int i = first; i <= last; ++i) {
        const FileItem &item = _settings.items.at(i);
        const bool selected = isSelected(item);
        // Half a pixel inward, so the 1 pixel outline falls on whole pixels and inside the item's
        // rectangle.
        const QRectF r = QRectF(itemRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(selected           ? schemeColor(s.primaryContainer, 0.72)
                   : isHighlighted(i) ? s.surfaceContainerHighest.toQColor()
                                      : schemeColor(s.surface, 0.98));
        p.setPen(QPen(selected ? schemeColor(s.primary, 0.45) : s.outlineVariant.toQColor(), 1));
        p.drawRoundedRect(r, 8, 8);
        const std::optional<QColor> extColor = item.isDirectory ? std::optional<QColor>(FileIconHelper::getFolderColor(s))
                                                                : FileIconHelper::getIconColor(s, item.extension());
        const QColor iconColor = extColor.value_or(s.primary.toQColor());
        const QRectF square(r.left() + 12, r.top() + (r.height() - 40) / 2, 40, 40);
        // A copy, since the icon drawn on the square needs the colour at full strength.
        QColor tint = iconColor;
        tint.setAlphaF(0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(square, 8, 8);
        const QString icon = item.isDirectory ? QStringLiteral("folder") : FileIconHelper::getIcon(item.extension());
        LucideIconRenderer::paint(p, square.adjusted(8, 8, -8, -8), {icon, 24, iconColor, std::nullopt, devicePixelRatioF()});
        const QString trailing = selected ? QStringLiteral("circle-check")
                                          : item.isDirectory ? QStringLiteral("chevron-right") : QStringLiteral("file");
        const QColor trailingColor = selected ? s.primary.toQColor() : s.outline.toQColor();
        LucideIconRenderer::paint(p, QRectF(r.right() - 12 - 20, r.top() + (r.height() - 20) / 2, 20, 20),
                                  {trailing, 20, trailingColor, std::nullopt, devicePixelRatioF()});
        const double textLeft = square.right() + 12;
        // Ends 8 before the trailing icon. In a view 400 wide the card spans 8.5 to 391.5, the
        // text starts at 72.5 and is 391.5 - 40 - 72.5 = 279 wide.
        const double textW = std::max(0.0, r.right() - 12 - 20 - 8 - textLeft);
        const QFont &nf = item.isDirectory ? nameFolder : nameFile;
        const QFontMetrics fm(nf), sm(small);
        const double blockH = fm.height() + 3 + sm.height();
        const double top = r.top() + (r.height() - blockH) / 2;
        p.setFont(nf);
        p.setPen(s.onSurface.toQColor());
        p.drawText(QRectF(textLeft, top, textW, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(oneLineName(item.name), Qt::ElideRight, int(textW)));
        p.setFont(small);
        p.setPen(s.onSurfaceVariant.toQColor());
        p.drawText(QRectF(textLeft, top + fm.height() + 3, textW, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(cardSubtitle(item, now), Qt::ElideRight, int(textW)));
    }
}

} // namespace zorv

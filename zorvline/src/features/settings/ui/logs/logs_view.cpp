/*
 * Shows the log page and its detail dialog, with the level filter, table header and records
 * painted by hand. User actions go to LogsController through guarded callbacks; the controller
 * then calls for a rebuild, and build() creates the widgets once and afterwards only brings them
 * in line with the controller's fields. syncEntries() matches the record widgets to the entries,
 * then applyWidth() picks table rows or cards for the page width. The painted items compute their
 * heights by hand, so the numbers used for measuring and for painting have to be changed together.
 */
#include "features/settings/ui/logs/logs_view.h"
#include "moc_logs_view.cpp"
#include "kit/theme/text_scale.h"

#include "features/settings/ui/logs/logs_controller.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// The left and right margin of the header, the filter, the count line and the list; applyWidth()
// takes it off twice to get the inner width.
constexpr int kLogsInset = 20;
// The width at which the layout changes. Records turn into table rows when this much is left
// inside both insets, so from a page width of 600 (600 - 2 * 20 = 560).
constexpr int kLogsWide = 560;

QString logsTime(const Moment &m, const char *format) { return logsTimeText(m, format); }

// Sizes pass through scaledTextPixels(), so text must be measured with the same call that paints
// it, or the widths no longer fit at another text scale.
QFont logsFont(const QFont &base, int px, int weight = QFont::Normal) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The text cut into at most `lines` lines of `width`, the last one with an ellipsis.
QStringList logsLines(const QString &text, const QFont &font, double width, int lines) {
    QString flat = text;
    // One character replaces one character, so the layout's positions stay valid as indexes into
    // the flattened text.
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList out;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A line needs a positive width to be laid out, so very narrow callers are raised to 1.
        line.setLineWidth(std::max(1.0, width));
        // The last permitted line takes all the remaining text and is elided to the width. With
        // lines = 2, a text that would need five lines gives its first line and then the rest cut
        // with an ellipsis.
        if (out.size() == lines - 1) {
            out << QFontMetricsF(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        out << flat.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // The result holds at least one line, so LogListItem::heightForWidth() counts a line even for
    // an empty message.
    if (out.isEmpty())
        out << QString();
    return out;
}

// The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps it sharp. The
// painter's pen is left changed, so callers set their own before drawing text.
void logsTintedBadge(QPainter &p, const QRectF &r, const QColor &c, double radius) {
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, colorAtAlpha(c, 0.1));
    p.setPen(QPen(colorAtAlpha(c, 0.35), 1));
    p.drawPath(path);
}

// The header of the table: the four labels over the row's columns.
class LogsTableHeader : public SettingsPainted {
public:
    LogsTableHeader() { setFixedHeight(34); }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + 8);
        path.quadTo(r.topLeft(), QPointF(r.left() + 8, r.top()));
        path.lineTo(r.right() - 8, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 8));
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.fillPath(path, DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.7));
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 1));
        p.drawPath(path);
        p.setFont(logsFont(font(), 12, QFont::DemiBold));
        p.setPen(DesktopLayoutTokens::mutedColor(t));
        // The columns start at 12, 130, 224 and 400. LogListItem::paintRow() reaches the same
        // positions by adding 118, 94 and 176, so a column width has to change in both places.
        const int x0 = 12;
        p.drawText(QRect(x0, 0, 118, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("时间"));
        p.drawText(QRect(x0 + 118, 0, 94, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("级别"));
        p.drawText(QRect(x0 + 212, 0, 176, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("模块"));
        // The 30 pixels kept free on the right match the row's chevron: 18 for the icon and 12 for
        // the margin.
        p.drawText(QRect(x0 + 388, 0, width() - x0 - 388 - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("消息"));
    }
};

} // namespace

// ---- looks

LogLevelLook LogLevelLook::of(LogLevel level) {
    // The two colours are functions of the theme, the first for the list and the second for the
    // detail dialog, so they are resolved when painting and follow a theme change.
    switch (level) {
    case LogLevel::debug:
        return {QStringLiteral("DEBUG"), QStringLiteral("bug"), SettingsInk::faint(), SettingsInk::fixed(QColor(0xFF9E9E9E))};
    case LogLevel::info:
        return {QStringLiteral("INFO"), QStringLiteral("info"), [](const DesktopTheme &t) { return DesktopLayoutTokens::blueColor(t); },
                [](const DesktopTheme &t) { return t.primary; }};
    case LogLevel::warning:
        return {QStringLiteral("WARN"), QStringLiteral("triangle-alert"),
                [](const DesktopTheme &t) { return DesktopLayoutTokens::amberColor(t); }, SettingsInk::fixed(QColor(0xFFFF9800))};
    case LogLevel::error:
        return {QStringLiteral("ERROR"), QStringLiteral("triangle-alert"),
                [](const DesktopTheme &t) { return DesktopLayoutTokens::roseColor(t); }, SettingsInk::error()};
    }
    // Reached for a value outside the four levels, which is then shown as info. The call ends
    // there because info returns inside the switch.
    return of(LogLevel::info);
}

// ---- level filter

namespace {
// One entry of the filter. An empty level stands for "全部", that is, no restriction.
struct LogsChoice {
    QString label;
    QString icon;
    SettingsColor color;
    std::optional<LogLevel> level;
};
// The position in this list is the index used by choiceRects(), choose() and the arrow keys, so
// reordering it reorders all of them together. The list is built once, but each colour is a
// function of the theme and stays current.
const QList<LogsChoice> &logsChoices() {
    static const QList<LogsChoice> choices{
        {QStringLiteral("全部"), QStringLiteral("layout-grid"), SettingsInk::primary(), std::nullopt},
        {QStringLiteral("DEBUG"), QStringLiteral("bug"), SettingsInk::faint(), LogLevel::debug},
        {QStringLiteral("INFO"), QStringLiteral("info"), LogLevelLook::of(LogLevel::info).listColor, LogLevel::info},
        {QStringLiteral("WARN"), QStringLiteral("triangle-alert"), LogLevelLook::of(LogLevel::warning).listColor, LogLevel::warning},
        {QStringLiteral("ERROR"), QStringLiteral("triangle-alert"), LogLevelLook::of(LogLevel::error).listColor, LogLevel::error},
    };
    return choices;
}
} // namespace

LogLevelFilter::LogLevelFilter(std::optional<LogLevel> selected, std::function<void(std::optional<LogLevel>)> onChanged,
                               QWidget *parent)
    : SettingsPainted(parent), _selected(selected), _onChanged(std::move(onChanged)) {
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    // One Tab stop; the arrows, Home and End choose among the levels.
    setFocusPolicy(Qt::TabFocus);
    // The chips wrap onto more rows on a narrow page, so the layout must ask heightForWidth()
    // instead of using a fixed height.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Does not call _onChanged. build() calls this on each rebuild, and reporting the level back from
// here would start another load each time.
void LogLevelFilter::setSelected(std::optional<LogLevel> level) {
    _selected = level;
    update();
}

// Lays the chips out from left to right and wraps them. With labels 40 wide each chip takes 62 +
// 40 = 102; in a width of 300 they start at x = 0 and 110, and the third would end at 322, so it
// moves to x = 0, y = 40.
QList<QRect> LogLevelFilter::chipRects(int w) const {
    // Measured in bold and with room for the check mark whether selected or not, so selecting a
    // chip does not move its neighbours.
    const QFontMetrics fm(logsFont(font(), 12, QFont::Bold));
    QList<QRect> out;
    int x = 0, y = 0;
    for (const LogsChoice &c : logsChoices()) {
        const int cw = 10 + 16 + 6 + fm.horizontalAdvance(c.label) + 6 + 14 + 10;
        // The test on x keeps a chip that is wider than the whole row at the row's start, instead
        // of leaving an empty row above it.
        if (x > 0 && x + cw > w) {
            x = 0;
            y += 32 + 8;
        }
        out << QRect(x, y, cw, 32);
        x += cw + 8;
    }
    return out;
}

// Painting and mouse hits both use these rectangles, so what is drawn is what can be clicked. As a
// segmented bar 408 wide, each of the five choices gets (408 - 8) / 5 = 80, starting at 4, 84,
// 164, 244 and 324.
QList<QRect> LogLevelFilter::choiceRects() const {
    if (!isSegmented())
        return chipRects(width());
    QList<QRect> out;
    const int n = int(logsChoices().size());
    const double segment = (width() - 8.0) / n;
    for (int i = 0; i < n; ++i)
        out << QRect(int(4 + i * segment), 4, int(segment), height() - 8);
    return out;
}

// The bar is 40 high: 32 for a segment and 4 above and below. For chips the last one decides;
// QRect::bottom() is the last pixel inside, hence the + 1, so one row gives 32 and two rows give
// 72.
int LogLevelFilter::heightForWidth(int w) const {
    if (w >= 400)
        return 40;
    const QList<QRect> r = chipRects(w);
    return r.isEmpty() ? 0 : r.last().bottom() + 1;
}

QSize LogLevelFilter::sizeHint() const { return QSize(480, 40); }

void LogLevelFilter::resizeEvent(QResizeEvent *) { updateGeometry(); }

// Reports the choice even when it is already selected, so a click on the current level loads the
// list again; the keyboard path filters that case out itself.
void LogLevelFilter::choose(int index) {
    if (index < 0 || index >= logsChoices().size())
        return;
    _selected = logsChoices().at(index).level;
    update();
    if (_onChanged)
        _onChanged(_selected);
}

void LogLevelFilter::keyPressEvent(QKeyEvent *event) {
    // Stays at 0, "全部", if no entry has the selected level.
    int at = 0;
    for (int i = 0; i < logsChoices().size(); ++i)
        if (logsChoices().at(i).level == _selected)
            at = i;
    const int last = int(logsChoices().size()) - 1;
    int to = -1;
    // Arrow keys on the number pad carry KeypadModifier, which is masked out so that they work
    // too. With Shift, Ctrl or Alt held, the key goes on to the base class.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            to = std::max(0, at - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            to = std::min(last, at + 1);
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = last;
            break;
        default:
            break;
        }
    }
    if (to < 0) {
        SettingsPainted::keyPressEvent(event);
        return;
    }
    event->accept();
    // At either end the key is accepted but changes nothing: Left on "全部" gives 0 again, so no
    // reload is started.
    if (to != at)
        choose(to);
}

void LogLevelFilter::focusInEvent(QFocusEvent *event) {
    SettingsPainted::focusInEvent(event);
    // The ring in paintEvent() is meant for keyboard users, so focus that came from the mouse does
    // not show it.
    _keyboardFocus = event->reason() != Qt::MouseFocusReason;
    update();
}

void LogLevelFilter::focusOutEvent(QFocusEvent *event) {
    SettingsPainted::focusOutEvent(event);
    update();
}

void LogLevelFilter::mouseReleaseEvent(QMouseEvent *event) {
    // A release in the gap between two chips or on the bar's border hits no rectangle and leaves
    // the choice as it is.
    const QList<QRect> rects = choiceRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(event->position().toPoint()))
            choose(i);
}

void LogLevelFilter::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRect> rects = choiceRects();
    const QColor muted = DesktopLayoutTokens::mutedColor(t);
    if (isSegmented()) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(bar, DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.7));
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.1), 1));
        p.drawPath(bar);
    }
    for (int i = 0; i < rects.size(); ++i) {
        const LogsChoice &c = logsChoices().at(i);
        const bool selected = c.level == _selected;
        const QColor ink = c.color(t);
        const QRectF r = rects.at(i);
        QFont f = logsFont(font(), 12, selected ? QFont::Bold : QFont::DemiBold);
        const QFontMetrics fm(f);
        if (isSegmented()) {
            if (selected) {
                QPainterPath seg;
                seg.addRoundedRect(r, 8, 8);
                p.fillPath(seg, DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
            }
            // Icon, gap and label are centred as one block. In a segment 80 wide with a label of
            // 38 the block is 60, so the icon starts 10 from the segment's left edge and the text
            // at 32.
            const int w = 16 + 6 + fm.horizontalAdvance(c.label);
            const double x = r.center().x() - w / 2.0;
            LucideIconRenderer::paint(p, QRectF(x, r.center().y() - 8, 16, 16), LucideIconRequest{c.icon, 16, selected ? ink : muted});
            p.setFont(f);
            p.setPen(selected ? ink : muted);
            p.drawText(QRectF(x + 22, r.top(), w, r.height()), Qt::AlignLeft | Qt::AlignVCenter, c.label);
        } else {
            QPainterPath chip;
            chip.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            if (selected) {
                p.fillPath(chip, colorAtAlpha(ink, 0.12));
                p.setPen(QPen(colorAtAlpha(ink, 0.5), 1));
            } else {
                p.fillPath(chip, DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.9));
                p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 1));
            }
            p.drawPath(chip);
            LucideIconRenderer::paint(p, QRectF(r.left() + 10, r.center().y() - 8, 16, 16), LucideIconRequest{c.icon, 16, selected ? ink : muted});
            p.setFont(f);
            p.setPen(selected ? ink : muted);
            // The text starts at 32, which is the 10 + 16 + 6 that chipRects() reserves for
            // margin, icon and gap.
            p.drawText(QRectF(r.left() + 32, r.top(), fm.horizontalAdvance(c.label) + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, c.label);
            if (selected)
                LucideIconRenderer::paint(p, QRectF(r.right() - 10 - 14, r.center().y() - 7, 14, 14),
                                          LucideIconRequest{QStringLiteral("check"), 14, ink});
        }
        // The keyboard's choice: the accent ring around it.
        if (selected && hasFocus() && _keyboardFocus) {
            p.setPen(QPen(DesktopLayoutTokens::primaryColor(t), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        }
    }
}

// ---- list item

LogListItem::LogListItem(SystemLog record, std::function<void()> onTap, QWidget *parent)
    : SettingsPainted(parent), _record(std::move(record)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the record and Space or Enter opens its detail; Up and Down go to its neighbours.
    makeKeyboardTappable(this, [this] {
        // Calls a copy, so the function stays alive until it returns even if the item is destroyed
        // during the call.
        if (const std::function<void()> tap = _onTap)
            tap();
    });
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(QString());
}

// The first item gets rounded upper corners and a top line, the last one rounded lower corners.
// Unchanged flags return early, since applyWidth() sets them on every item at each resize.
void LogListItem::setFlags(bool first, bool last) {
    if (_first == first && _last == last)
        return;
    _first = first;
    _last = last;
    update();
}

void LogListItem::setTableRow(bool row) {
    if (_row == row)
        return;
    _row = row;
    // A row is 40 high and a card depends on its message, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
}

// Must agree with paintCard(). A width of 300 leaves 300 - 94 = 206 for the text; two message
// lines give 36 + 4 + 18 = 58, and the 12 above and below make the card 82 high.
int LogListItem::heightForWidth(int w) const {
    if (_row)
        return 40;
    const QFont message = logsFont(font(), 13);
    const double textWidth = std::max(40, w - 12 - 32 - 12 - 12 - 18 - 8);
    const int lines = int(logsLines(_record.message, message, textWidth, 2).size());
    const int text = lines * 18 + 4 + 18;
    return 12 + std::max(32, text) + 12;
}

// Before the first layout the width can be 0, so 600 stands in for it.
QSize LogListItem::sizeHint() const { return QSize(600, heightForWidth(width() > 0 ? width() : 600)); }

void LogListItem::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void LogListItem::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

// Plain Up and Down move the focus between records; other keys go to the base class.
void LogListItem::keyPressEvent(QKeyEvent *event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool down = event->key() == Qt::Key_Down, up = event->key() == Qt::Key_Up;
    if (!plain || (!down && !up) || !parentWidget()) {
        SettingsPainted::keyPressEvent(event);
        return;
    }
    event->accept();
    // Direct children come in the order they were added, and syncEntries() creates items in entry
    // order, so the neighbour in this list is the neighbour on the page. The header and the tail
    // are of other types and are skipped.
    const QList<LogListItem *> items = parentWidget()->findChildren<LogListItem *>(Qt::FindDirectChildrenOnly);
    const qsizetype at = items.indexOf(this);
    const qsizetype to = down ? at + 1 : at - 1;
    // On the first or last record the key is already accepted, so the focus simply stays where it
    // is.
    if (at >= 0 && to >= 0 && to < items.size())
        items[to]->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void LogListItem::focusInEvent(QFocusEvent *event) {
    SettingsPainted::focusInEvent(event);
    // The record the keyboard is on stays in the list's view.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            // Only the nearest enclosing scroll area is moved, and with zero margins it moves no
            // further than needed.
            scroll->ensureWidgetVisible(this, 0, 0);
            break;
        }
}

void LogListItem::mouseReleaseEvent(QMouseEvent *event) {
    // The release has to end inside the item, so pressing and then dragging off it cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

void LogListItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isTableRow())
        paintRow(p);
    else
        paintCard(p);
}

void LogListItem::paintRow(QPainter &p) {
    const DesktopTheme &t = currentDesktopTheme();
    // The top edge is not inset, unlike the other three, so the fill reaches up to the row above.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0, -0.5, -0.5);
    // The corner radius is 8 or 0. With 0 the curves below are skipped and the path is a plain
    // rectangle, so middle rows join without gaps.
    const double top = _first ? 8 : 0, bottom = _last ? 8 : 0;
    QPainterPath path;
    path.moveTo(r.left(), r.top() + top);
    if (top > 0)
        path.quadTo(r.topLeft(), QPointF(r.left() + top, r.top()));
    path.lineTo(r.right() - top, r.top());
    if (top > 0)
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + top));
    path.lineTo(r.right(), r.bottom() - bottom);
    if (bottom > 0)
        path.quadTo(r.bottomRight(), QPointF(r.right() - bottom, r.bottom()));
    path.lineTo(r.left() + bottom, r.bottom());
    if (bottom > 0)
        path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bottom));
    path.closeSubpath();
    p.fillPath(path, _hovered ? DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.86) : DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.98));
    const QColor line = DesktopLayoutTokens::neutralLineColor(t, 0.12);
    p.setPen(QPen(line, 1));
    // Sides and the hairline under the row; a hairline above only on the first.
    p.drawLine(QPointF(r.left(), r.top() + top), QPointF(r.left(), r.bottom() - bottom));
    p.drawLine(QPointF(r.right(), r.top() + top), QPointF(r.right(), r.bottom() - bottom));
    p.drawLine(QPointF(r.left() + bottom, r.bottom()), QPointF(r.right() - bottom, r.bottom()));
    if (_first)
        p.drawLine(QPointF(r.left() + top, r.top()), QPointF(r.right() - top, r.top()));

    const LogLevelLook look = LogLevelLook::of(_record.level);
    // x walks through the columns in the same steps as LogsTableHeader: 118 for the time, 94 for
    // the level and 176 for the module.
    int x = 12;
    p.setFont(logsFont(font(), 12));
    p.setPen(DesktopLayoutTokens::mutedColor(t));
    p.drawText(QRect(x, 0, 118, height()), Qt::AlignLeft | Qt::AlignVCenter, logsTime(_record.timestamp, "MM-dd HH:mm:ss"));
    x += 118;
    // The level badge.
    const QColor ink = look.listColor(t);
    const QFont badgeFont = logsFont(font(), 11, QFont::Bold);
    // The text starts at 25 = 8 + 13 + 4. With a label 36 wide the badge is 25 + 36 + 8 = 69,
    // which stays inside the 94-wide column.
    const int badgeWidth = 8 + 13 + 4 + QFontMetrics(badgeFont).horizontalAdvance(look.label) + 8;
    const QRectF badge(x, height() / 2.0 - 11, badgeWidth, 22);
    logsTintedBadge(p, badge, ink, 6);
    LucideIconRenderer::paint(p, QRectF(badge.left() + 8, badge.center().y() - 6.5, 13, 13), LucideIconRequest{look.icon, 13, ink});
    p.setFont(badgeFont);
    p.setPen(ink);
    p.drawText(QRectF(badge.left() + 25, badge.top(), badgeWidth - 25, badge.height()), Qt::AlignLeft | Qt::AlignVCenter, look.label);
    x += 94;
    const QFont cell = logsFont(font(), 12);
    p.setFont(cell);
    // The module is elided to 168 of the column's 176, which leaves 8 before the message. A
    // missing and an empty module both show "-".
    if (_record.module && !_record.module->isEmpty()) {
        p.setPen(DesktopLayoutTokens::textColor(t));
        p.drawText(QRect(x, 0, 168, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(cell).elidedText(*_record.module, Qt::ElideRight, 168));
    } else {
        p.setPen(DesktopLayoutTokens::faintColor(t));
        p.drawText(QRect(x, 0, 168, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("-"));
    }
    x += 176;
    // x is 400 here, so a row 800 wide leaves 800 - 400 - 12 - 18 - 8 = 362 for the message. The
    // lower limit of 0 keeps a narrow row from asking for a negative width.
    const int messageWidth = std::max(0, width() - x - 12 - 18 - 8);
    QString message = _record.message;
    // A row has a single line, so line breaks become spaces before the text is elided.
    message.replace(u'\n', u' ');
    p.setPen(DesktopLayoutTokens::textColor(t));
    p.setFont(logsFont(font(), 13));
    p.drawText(QRect(x, 0, messageWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(message, Qt::ElideRight, messageWidth));
    LucideIconRenderer::paint(p, QRectF(width() - 12 - 18, height() / 2.0 - 9, 18, 18),
                              LucideIconRequest{QStringLiteral("chevron-right"), 18, DesktopLayoutTokens::faintColor(t)});
}

void LogListItem::paintCard(QPainter &p) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, _hovered ? DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.86) : DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.98));
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 1));
    p.drawPath(path);
    const LogLevelLook look = LogLevelLook::of(_record.level);
    const QColor ink = look.listColor(t);
    const QRectF tile(12, 12, 32, 32);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 8, 8);
    p.fillPath(tilePath, colorAtAlpha(ink, 0.12));
    // An inset of 7 on each side of the 32 tile leaves exactly the 18 of the icon.
    LucideIconRenderer::paint(p, tile.adjusted(7, 7, -7, -7), LucideIconRequest{look.icon, 18, ink});
    // left is 12 + 32 + 12 = 56, and with the 38 taken off on the right this is the 94 that
    // heightForWidth() subtracts.
    const double left = tile.right() + 12;
    const double textWidth = std::max(40.0, width() - left - 12 - 18 - 8);
    const QFont message = logsFont(font(), 13);
    // Uses the same font, width and line limit as heightForWidth(), so the number of lines drawn
    // is the number the height was made for.
    const QStringList lines = logsLines(_record.message, message, textWidth, 2);
    p.setFont(message);
    p.setPen(DesktopLayoutTokens::textColor(t));
    double y = 12;
    for (const QString &l : lines) {
        p.drawText(QRectF(left, y, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += 18;
    }
    y += 4;
    const QFont small = logsFont(font(), 12);
    p.setFont(small);
    p.setPen(DesktopLayoutTokens::mutedColor(t));
    // The card shows the time of day without the date; the table row and the detail dialog have
    // space for it.
    const QString time = logsTime(_record.timestamp, "HH:mm:ss");
    const int timeWidth = QFontMetrics(small).horizontalAdvance(time);
    p.drawText(QRectF(left, y, timeWidth + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, time);
    if (_record.module && !_record.module->isEmpty()) {
        const QFont tagFont = logsFont(font(), 11, QFont::DemiBold);
        // The tag gets what the time leaves, up to 220. With a text width of 206 and a time 50
        // wide, room is 148 and the name is elided to 136, the other 12 being the tag's padding.
        const double room = std::min(220.0, textWidth - timeWidth - 8);
        const QString module = QFontMetrics(tagFont).elidedText(*_record.module, Qt::ElideRight, int(std::max(0.0, room - 12)));
        const double tagWidth = std::min(room, QFontMetrics(tagFont).horizontalAdvance(module) + 12.0);
        // Below this width the padding would leave under 4 pixels for the name, so the tag is left
        // out.
        if (tagWidth > 16) {
            const QRectF tag(left + timeWidth + 8, y, tagWidth, 18);
            logsTintedBadge(p, tag, DesktopLayoutTokens::mutedColor(t), 5);
            p.setFont(tagFont);
            p.setPen(DesktopLayoutTokens::mutedColor(t));
            p.drawText(tag.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, module);
        }
    }
    LucideIconRenderer::paint(p, QRectF(width() - 12 - 18, height() / 2.0 - 9, 18, 18),
                              LucideIconRequest{QStringLiteral("chevron-right"), 18, DesktopLayoutTokens::faintColor(t)});
}

// ---- page

LogsView::LogsView(LogsController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("LogsView"));
}

// The cast is unchecked, so this view must be given a LogsController and no other controller type.
LogsController *LogsView::logs() const { return static_cast<LogsController *>(controller()); }

QLineEdit *LogsView::searchEdit() const { return _search ? _search->edit() : nullptr; }

void LogsView::buildOnce() {
    LogsController *c = logs();
    // The callbacks hold this guarded pointer and do nothing once the controller is gone, since
    // the widgets may outlive it.
    QPointer<LogsController> guard(c);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header that stays.
    _header = new QWidget;
    _header->setObjectName(QStringLiteral("LogsHeader"));
    auto *headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(kLogsInset, 14, kLogsInset, 10);
    headerRow->setSpacing(6);
    // Starts with the stored keyword, so a view built anew shows the search that is already in
    // effect.
    _search = settingsField(c->filter.keyword.value_or(QString()), {.hint = QStringLiteral("搜索日志内容、模块..."),
                                                                    .prefixIcon = QStringLiteral("search"),
                                                                    .onChanged = [guard](const QString &text) {
                                                                        if (guard)
                                                                            guard->searchLogs(text);
                                                                    }});
    headerRow->addWidget(_search, 1);
    // This spacer has to stay the second item: applyWidth() moves the stretch between items 0 and
    // 1 by their index.
    headerRow->addStretch(0);
    _toggle = settingsIconButton(QStringLiteral("chevron-down"), QStringLiteral("展开筛选"), [guard] {
        if (guard)
            guard->toggleFilterExpanded();
    });
    _export = settingsIconButton(QStringLiteral("download"), QStringLiteral("导出日志"), [guard] {
        if (guard)
            fireAndForget(guard->exportLogs());
    });
    _clear = settingsIconButton(QStringLiteral("trash-2"), QStringLiteral("清空日志"), [guard] {
        if (guard)
            fireAndForget(guard->confirmClearAllLogs());
    });
    headerRow->addWidget(_toggle);
    headerRow->addWidget(_export);
    headerRow->addWidget(_clear);
    column->addWidget(_header);

    _scroll = new QScrollArea;
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always present the width for the records stays the same as the list grows, so
    // card heights do not change when it would have appeared.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 16);
    bodyColumn->setSpacing(10);

    _levelsBox = new QWidget;
    auto *levelsRow = new QVBoxLayout(_levelsBox);
    levelsRow->setContentsMargins(kLogsInset, 0, kLogsInset, 0);
    _levels = new LogLevelFilter(c->filter.level, [guard](std::optional<LogLevel> level) {
        if (guard)
            guard->filterByLevel(level);
    });
    levelsRow->addWidget(_levels);
    bodyColumn->addWidget(_levelsBox);

    auto *countRow = new QHBoxLayout;
    countRow->setContentsMargins(kLogsInset, 0, kLogsInset, 0);
    countRow->setSpacing(6);
    countRow->addWidget(settingsIcon(QStringLiteral("file-text"), 16, SettingsInk::muted()));
    _count = settingsText(QString(), 12, 500, SettingsInk::muted());
    countRow->addWidget(_count, 1);
    _clearFilter = settingsButton({.kind = SettingsButtonKind::text, .icon = QStringLiteral("x"), .label = QStringLiteral("清除筛选"),
                                   .iconSize = 14, .compact = true},
                                  [guard] {
                                      if (guard)
                                          guard->clearFilters();
                                  });
    countRow->addWidget(_clearFilter);
    bodyColumn->addLayout(countRow);

    _list = new QWidget;
    _listBox = new QVBoxLayout(_list);
    _listBox->setContentsMargins(kLogsInset, 0, kLogsInset, 0);
    _listBox->setSpacing(0);
    _tableHeader = new LogsTableHeader;
    _listBox->addWidget(_tableHeader);
    bodyColumn->addWidget(_list);

    _more = settingsButton({.kind = SettingsButtonKind::text, .icon = QStringLiteral("chevron-down"), .label = QStringLiteral("加载更多")},
                           [guard] {
                               if (guard)
                                   guard->loadMore();
                           });
    bodyColumn->addWidget(_more, 0, Qt::AlignHCenter);
    bodyColumn->addStretch(1);
    _scroll->setWidget(body);
    column->addWidget(_scroll, 1);
    // Scrolled to the end with more to come: the next page.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, guard](int value) {
        // The value must be above 0, so a list that fits without scrolling does not load by
        // itself. With a maximum of 1000 the next page is asked for from 996 on; loadMore()
        // ignores repeats while a load runs.
        if (guard && value > 0 && value >= _scroll->verticalScrollBar()->maximum() - 4 && !_items.isEmpty())
            guard->loadMore();
    });
}

void LogsView::build() {
    LogsController *c = logs();
    if (!c)
        return;
    // The widgets are made on the first build only. Later builds update them in place, which keeps
    // the search field's focus and cursor while each keystroke reloads the list.
    if (!_header)
        buildOnce();
    _toggle->setIcon(c->filterExpanded ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"));
    _toggle->setToolTip(c->filterExpanded ? QStringLiteral("收起筛选") : QStringLiteral("展开筛选"));
    const bool expanded = c->filterExpanded;
    // The flag is captured by value because the builder is kept and can run again after this call
    // has returned.
    _toggle->setStyleBuilder([expanded](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t, false, expanded); });
    _levelsBox->setVisible(c->filterExpanded);
    _levels->setSelected(c->filter.level);
    // Counts the records loaded so far, not all that the store holds, so the number grows with
    // each page.
    _count->setText(QStringLiteral("共 ") + QString::number(c->entries.size()) + QStringLiteral(" 条日志"));
    _clearFilter->setVisible(c->filter.hasActiveFilter());
    // Has to come before applyWidth(), which sets the row or card form and the first and last
    // flags on the items created here.
    syncEntries();
    applyWidth();
}

// Brings the item widgets in line with the entries. When a page is added to 50 shown records, the
// 50 uuids match and items are made for the new ones alone; after a refresh the entries are
// shorter or differ, and all items are replaced.
void LogsView::syncEntries() {
    LogsController *c = logs();
    // Rows are kept while the entries only grew at their end.
    bool prefix = _items.size() <= c->entries.size();
    for (int i = 0; prefix && i < _items.size(); ++i)
        prefix = _items.at(i)->record().uuid == c->entries.at(i).uuid;
    if (!prefix) {
        // Deletion is deferred, so an item whose own event handler led here can still finish it.
        for (LogListItem *item : std::as_const(_items))
            item->deleteLater();
        _items.clear();
    }
    QPointer<LogsController> guard(c);
    for (qsizetype i = _items.size(); i < c->entries.size(); ++i) {
        // The callback keeps its own copy of the record, so the detail still opens with the right
        // data after the entries have been replaced.
        const SystemLog record = c->entries.at(i);
        auto *item = new LogListItem(record, [guard, record] {
            if (guard)
                fireAndForget(guard->showLogDetail(record));
        });
        _items << item;
        _listBox->addWidget(item);
    }
    // The placeholder and the tail are made anew on each pass; removing them first lets the tail
    // be added again below the new items.
    if (_empty) {
        _empty->deleteLater();
        _empty = nullptr;
    }
    if (_tail) {
        _tail->deleteLater();
        _tail = nullptr;
    }
    if (c->entries.isEmpty()) {
        QWidget *empty = nullptr;
        // Tested before the filter: during a reload the entries are empty as well, and "没有匹配的日志"
        // would appear before the search has finished.
        if (c->loading) {
            _state = QStringLiteral("loading");
            empty = new QWidget;
            auto *box = new QVBoxLayout(empty);
            box->setContentsMargins(0, 40, 0, 0);
            box->setSpacing(10);
            box->addWidget(settingsSpinner(24), 0, Qt::AlignHCenter);
            auto *text = settingsText(QStringLiteral("加载中..."), 12, 400, SettingsInk::muted());
            text->setAlignment(Qt::AlignHCenter);
            box->addWidget(text);
        } else if (c->filter.hasActiveFilter()) {
            _state = QStringLiteral("no-match");
            QPointer<LogsController> g(c);
            auto *reset = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("refresh-cw"), .label = QStringLiteral("清除筛选条件")},
                                         [g] {
                                             if (g)
                                                 g->clearFilters();
                                         });
            empty = new DesktopEmptyState({.icon = QStringLiteral("search"), .title = QStringLiteral("没有匹配的日志"), .action = reset,
                                           .padding = QMarginsF(0, 40, 0, 0)});
        } else {
            _state = QStringLiteral("empty");
            empty = new DesktopEmptyState({.icon = QStringLiteral("file-text"), .title = QStringLiteral("暂无日志记录"),
                                           .padding = QMarginsF(0, 40, 0, 0)});
        }
        empty->setObjectName(QStringLiteral("LogsEmptyState"));
        _empty = empty;
        _listBox->addWidget(empty);
    } else {
        _state = QStringLiteral("list");
        if (c->more) {
            // The last item: a small ring while a page loads.
            auto *tail = new QWidget;
            // The height is the same with and without the spinner, so the list does not jump when
            // a load starts or ends.
            tail->setFixedHeight(32);
            auto *box = new QHBoxLayout(tail);
            box->setContentsMargins(0, 0, 0, 0);
            if (c->loading)
                box->addWidget(settingsSpinner(16), 0, Qt::AlignCenter);
            _tail = tail;
            _listBox->addWidget(tail);
        }
    }
    // Hidden during a load, when the tail's spinner takes its place, and once the records are
    // finished.
    _more->setVisible(!c->entries.isEmpty() && c->more && !c->loading);
}

// Applies what depends on the page width. It runs after each build and each resize, so setting the
// same values again must do no harm.
void LogsView::applyWidth() {
    const int page = width();
    const bool wide = page >= kLogsWide;
    LogsController *c = logs();
    _tableHeader->setVisible(wide && c && !c->entries.isEmpty());
    const bool rows = page - 2 * kLogsInset >= kLogsWide;
    for (int i = 0; i < _items.size(); ++i) {
        _items.at(i)->setTableRow(rows);
        // On a wide page the table header already has the rounded top, so no item is marked as
        // first there.
        _items.at(i)->setFlags(!wide && i == 0, i == _items.size() - 1);
    }
    // Narrow pages set the cards apart: 8 above the first, 4 around the others.
    _listBox->setSpacing(wide ? 0 : 8);
    _listBox->setContentsMargins(kLogsInset, wide ? 0 : 8, kLogsInset, wide ? 0 : 4);
    // The search field takes 520 when the header's inner width allows.
    const int inner = page - 2 * kLogsInset;
    if (inner >= kLogsWide) {
        // Moving the stretch from the field to the spacer keeps the field at 520 and pushes the
        // three buttons to the right edge.
        _search->setFixedWidth(520);
        static_cast<QHBoxLayout *>(_header->layout())->setStretch(0, 0);
        static_cast<QHBoxLayout *>(_header->layout())->setStretch(1, 1);
    } else {
        // setFixedWidth() sets both the minimum and the maximum, so both have to be undone before
        // the field can stretch again.
        _search->setMinimumWidth(0);
        _search->setMaximumWidth(QWIDGETSIZE_MAX);
        static_cast<QHBoxLayout *>(_header->layout())->setStretch(0, 1);
        static_cast<QHBoxLayout *>(_header->layout())->setStretch(1, 0);
    }
}

void LogsView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    // A resize can arrive before the first build, when the widgets used by applyWidth() do not
    // exist yet.
    if (_header)
        applyWidth();
}

// ---- detail dialog

LogDetailDialog::LogDetailDialog(SystemLog record, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LogDetailDialog"));
    const LogLevelLook look = LogLevelLook::of(record.level);
    const QString time = logsTime(record.timestamp, "yyyy-MM-dd HH:mm:ss");
    auto *title = new QWidget;
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    titleRow->addWidget(new SettingsIconTile(look.icon, 32, 18, 8, look.detailColor, 0.12));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(settingsText(QStringLiteral("日志详情"), 16, 700, SettingsInk::text()));
    titles->addWidget(settingsText(time, 12, 400, SettingsInk::muted()));
    titleRow->addLayout(titles, 1);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Wraps a part of the record in a labelled panel and notes the label in _labels, in the order
    // the panels are made. The panel is created without a child, and its own layout is filled
    // here; the cast needs that layout to be a QVBoxLayout.
    auto tile = [this](const QString &label, QWidget *content) {
        _labels << label;
        auto *box = new SettingsPanel({.child = nullptr, .inset = QMarginsF(12, 10, 12, 12)});
        auto *col = static_cast<QVBoxLayout *>(box->layout());
        col->setSpacing(6);
        col->addWidget(settingsText(label, 12, 600, SettingsInk::muted()));
        col->addWidget(content);
        return box;
    };
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *chip = new SettingsTintBox(look.detailColor, 0.12, 0.4, 6);
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(8, 2, 8, 2);
    chipRow->addWidget(settingsText(logLevelText(record.level).toUpper(), 12, 700, look.detailColor));
    // The holder's trailing stretch keeps the chip at its natural width; placed in the panel
    // directly, it would be drawn across the whole column.
    auto *chipHolder = new QWidget;
    auto *chipBox = new QHBoxLayout(chipHolder);
    chipBox->setContentsMargins(0, 0, 0, 0);
    chipBox->addWidget(chip);
    chipBox->addStretch(1);
    row->addWidget(tile(QStringLiteral("级别"), chipHolder), 1);
    row->addWidget(tile(QStringLiteral("时间"), settingsText(time, 13, 400, SettingsInk::text())), 1);
    column->addLayout(row);
    if (record.module && !record.module->isEmpty())
        column->addWidget(tile(QStringLiteral("模块"), settingsText(*record.module, 13, 400, SettingsInk::text(), 0)));
    auto selectable = [](const QString &text, bool mono) {
        auto *label = new QLabel(text);
        // Log text can contain angle brackets, which a label would otherwise take for rich text;
        // this way it appears exactly as recorded.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont f = mono ? richtext::fixedPitchFont() : label->font();
        f.setPixelSize(scaledTextPixels(mono ? 12 : 13));
        label->setFont(f);
        return label;
    };
    _message = selectable(record.message, false);
    column->addWidget(tile(QStringLiteral("消息"), _message));
    if (record.stackTrace && !record.stackTrace->isEmpty()) {
        _stack = selectable(*record.stackTrace, true);
        // Stack trace lines keep their own breaks and are scrolled sideways, unlike the message,
        // which wraps.
        _stack->setWordWrap(false);
        auto *scroll = new QScrollArea;
        makeTransparentScrollArea(scroll);
        makeThinScrollBars(scroll);
        scroll->setWidget(_stack);
        scroll->setWidgetResizable(true);
        // Short traces get just the height they need and long ones scroll: a hint of 100 gives
        // 116, a hint of 400 is held at 220.
        scroll->setMinimumHeight(std::min(220, _stack->sizeHint().height() + 16));
        makeKeyboardScrollView(scroll);
        column->addWidget(tile(QStringLiteral("堆栈跟踪"), scroll));
    }
    column->addStretch(1);

    auto *close = settingsButton({.kind = SettingsButtonKind::text, .label = QStringLiteral("关闭")}, [this] { closeDesktopDialog(this); });
    DesktopDialogFrameSettings f;
    f.titleView = title;
    f.content = body;
    f.actions = {close};
    f.width = 640;
    // The content may take 490, which leaves 130 of the 620 that sizeHint() allows for the whole
    // dialog.
    f.maxHeight = 620 - 130;
    f.scrollable = true;
    auto *frame = new DesktopDialogFrame(f);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

QString LogDetailDialog::messageText() const { return _message ? _message->text() : QString(); }
// _stack is set only when the record has a non-empty trace, so a record without one gives an empty
// string.
QString LogDetailDialog::stackTraceText() const { return _stack ? _stack->text() : QString(); }

// Caps the preferred size at 640 by 620; smaller content keeps its own size.
QSize LogDetailDialog::sizeHint() const {
    const QSize s = QWidget::sizeHint();
    return QSize(std::min(640, s.width()), std::min(620, s.height()));
}

// The record is taken by value because the coroutine is suspended while the dialog is open, and a
// reference to the caller's copy might not last that long.
QCoro::Task<> LogDetailDialog::show(QWidget *context, SystemLog record) {
    std::function<QWidget *()> build = [record]() -> QWidget * { return new LogDetailDialog(record); };
    co_await showDesktopDialog(context, build, true);
}

} // namespace zorv

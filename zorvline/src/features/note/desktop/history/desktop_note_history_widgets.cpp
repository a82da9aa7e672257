/*
 * Builds and paints the small widgets of the version history. Colours travel as functions of the
 * theme and are resolved only when a widget is painted or styled, so no finished colour is stored
 * here. The state view and the info panel arrange labels made by historyText, while the box and
 * the pill draw themselves. The grid works out a column count on every resize and moves its cells
 * only when that count changes.
 */
#include "features/note/desktop/history/desktop_note_history_widgets.h"
#include "moc_desktop_note_history_widgets.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace zorv::notehistory {

// The style function holds copies of the size, weight and colour function, so it stays valid after
// this call returns. An empty colour function falls back to historyTextColor. The label is created
// without a parent; the caller has to place it in a layout or parent it.
DesktopText *historyText(const QString &text, double size, int weight, ColorFn color, int maxLines) {
    return new DesktopText(text, [size, weight, color](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = color ? color(t) : historyTextColor(t);
        s.height = 1.4;
        return s;
    }, maxLines);
}

QColor historyTextColor(const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }
QColor historyMutedColor(const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }
QColor historyAccentColor(const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }

// ---- HistoryBox ----

HistoryBox::HistoryBox(ColorFn fill, ColorFn border, double radius, QWidget *parent)
    : QWidget(parent), _fill(std::move(fill)), _border(std::move(border)), _radius(radius) {}

// Both functions are replaced together, so an empty border removes the outline. The outline is
// drawn inside the widget's rectangle, so a repaint is enough and no layout pass is requested.
void HistoryBox::setColors(ColorFn fill, ColorFn border) {
    _fill = std::move(fill);
    _border = std::move(border);
    update();
}

void HistoryBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &t = currentDesktopTheme();
    p.setPen(_border ? QPen(_border(t), 1) : Qt::NoPen);
    p.setBrush(_fill ? _fill(t) : QColor(Qt::transparent));
    // A pen is centred on its path, so the half-pixel inset keeps the whole stroke inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

// ---- HistoryPill ----

HistoryPill::HistoryPill(const QString &text, ColorFn color, double maxWidth, QWidget *parent)
    : QWidget(parent), _text(text), _color(std::move(color)), _maxWidth(maxWidth) {
    // Maximum lets a layout squeeze the pill down to minimumSizeHint but not stretch it past
    // sizeHint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void HistoryPill::setText(const QString &text) {
    if (text == _text)
        return;
    _text = text;
    // The width follows the text, so the layout has to ask for sizeHint again; setColor needs only
    // the repaint.
    updateGeometry();
    update();
}

void HistoryPill::setColor(ColorFn color) {
    _color = std::move(color);
    update();
}

// Shared by sizeHint and paintEvent, since measuring with a different font from the drawn one
// would elide text that should fit.
QFont HistoryPill::pillFont() const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(11));
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize HistoryPill::sizeHint() const {
    const QFontMetricsF m(pillFont());
    // The 16 is the 8-pixel padding at each end that paintEvent takes off again. An advance of
    // 40.3 gives 56.3, rounded up to 57 so the text still fits; an advance of 150 gives 166, cut
    // to 120 under the default maximum.
    const double w = std::min(_maxWidth, m.horizontalAdvance(_text) + 16);
    return QSize(int(std::ceil(w)), 20);
}

// A pill whose hint is below 24 uses the hint itself, so the minimum never exceeds the preferred
// width.
QSize HistoryPill::minimumSizeHint() const { return QSize(std::min(24, sizeHint().width()), 20); }

void HistoryPill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = _color ? _color(currentDesktopTheme()) : historyAccentColor(currentDesktopTheme());
    p.setPen(Qt::NoPen);
    p.setBrush(colorAtAlpha(c, 0.12));
    const QRectF r(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(c);
    p.setFont(pillFont());
    const QFontMetricsF m(p.font());
    p.drawText(r.adjusted(8, 0, -8, 0), Qt::AlignCenter, m.elidedText(_text, Qt::ElideRight, r.width() - 16));
}

// ---- HistoryStateView ----

HistoryStateView::HistoryStateView(const QString &icon, const QString &message, const QString &actionLabel,
                                   std::function<void()> action, ColorFn iconColor, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("HistoryStateView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // This stretch and the equal one at the end keep the content vertically centred.
    column->addStretch(1);
    if (icon.isEmpty()) {
        auto *spinner = new NoteProgressIndicator(24);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        auto *glyph = new LucideIcon(icon, 28);
        // iconColor is captured by copy because the builder can run after the constructor's
        // parameter is gone.
        glyph->setColorBuilder([iconColor] {
            return iconColor ? iconColor(currentDesktopTheme()) : historyMutedColor(currentDesktopTheme());
        });
        column->addWidget(glyph, 0, Qt::AlignHCenter);
    }
    _message = historyText(message, 13, 400, historyMutedColor, 2);
    _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(_message);
    // Without a label no button is made, the action is dropped and actionButton() returns null.
    if (!actionLabel.isEmpty()) {
        _button = new DesktopButton({.label = actionLabel,
                                     .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                     .onPressed = std::move(action)});
        column->addWidget(_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

QString HistoryStateView::message() const { return _message->text(); }

// ---- HistoryInfoPanel ----

HistoryInfoPanel::HistoryInfoPanel(const QString &icon, const QString &title, const QString &message, bool compact,
                                   ColorFn iconColor, QWidget *parent)
    : HistoryBox([](const DesktopTheme &t) { return DesktopLayoutTokens::neutralSurfaceSoftColor(t); },
                 [](const DesktopTheme &t) { return DesktopLayoutTokens::line(t); }, 8, parent) {
    setObjectName(QStringLiteral("HistoryInfoPanel"));
    const int margin = compact ? 10 : 12;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(margin, margin, margin, margin);
    row->setSpacing(10);
    auto *glyph = new LucideIcon(icon, compact ? 16 : 18);
    glyph->setColorBuilder([iconColor] {
        return iconColor ? iconColor(currentDesktopTheme()) : historyMutedColor(currentDesktopTheme());
    });
    // Top alignment keeps the icon beside the first line when the title wraps.
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _title = historyText(title, 13, 600, historyTextColor, compact ? 2 : 4);
    column->addWidget(_title);
    if (!message.isEmpty())
        column->addWidget(historyText(message, 12, 400, historyMutedColor, 2));
    row->addLayout(column, 1);
}

QString HistoryInfoPanel::title() const { return _title->text(); }

// ---- HistoryFlowGrid ----

HistoryFlowGrid::HistoryFlowGrid(QList<QWidget *> cells, int minCellWidth, int spacing, QWidget *parent)
    : QWidget(parent), _cells(std::move(cells)), _minCellWidth(minCellWidth), _spacing(spacing) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(spacing);
    // Starts with all cells in one row; resizeEvent corrects the count once the real width is
    // known.
    place(int(_cells.size()));
}

// n columns need n cell widths and n - 1 gaps, so adding one gap to the width makes the division
// exact. With width 500, least width 120 and spacing 8, 508 / 128 gives 3 columns. Four cells need
// two rows with 3 columns and also with 2, so the loop settles on 2; five cells would need a third
// row with 2, so they stay at 3.
int HistoryFlowGrid::columnsFor(int width, int count, int minCellWidth, int spacing) {
    if (count <= 0)
        return 1;
    const int fit = (width + spacing) / std::max(1, minCellWidth + spacing);
    int columns = std::clamp(fit, 1, count);
    // Rows of equal length where the row count stays: four cells go two by two, not three and one.
    while (columns > 1 && count % columns != 0 &&
           (count + columns - 1) / columns == (count + columns - 2) / (columns - 1))
        --columns;
    return columns;
}

void HistoryFlowGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int columns = columnsFor(width(), int(_cells.size()), _minCellWidth, _spacing);
    // Placing cells again invalidates the layout, so it is skipped while the column count stays
    // the same.
    if (columns != _columns)
        place(columns);
}

void HistoryFlowGrid::place(int columns) {
    _columns = std::max(1, columns);
    auto *grid = static_cast<QGridLayout *>(layout());
    for (QWidget *cell : _cells)
        grid->removeWidget(cell);
    // The grid layout keeps its old column count after cells leave, so stretches from a wider
    // arrangement must be cleared or empty columns would still take a share of the width.
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);
    for (int i = 0; i < _cells.size(); ++i)
        grid->addWidget(_cells[i], i / _columns, i % _columns);
    for (int c = 0; c < _columns; ++c)
        grid->setColumnStretch(c, 1);
    updateGeometry();
}

} // namespace zorv::notehistory

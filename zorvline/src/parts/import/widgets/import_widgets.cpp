/*
 * Builds the visual pieces of the import and export screens: progress displays, step marks, check
 * boxes, log rows, tinted boxes, a wrapping layout and the page frame. Painted widgets keep colour
 * functions instead of colours and call them with the current theme in paintEvent, so a repaint is
 * enough after a theme change. Their setters store a value and ask for an update, and painting
 * reads it back. The selection memory is the one state shared between instances, and it lets a
 * rebuilt widget animate from the look its predecessor had.
 */
#include "parts/import/widgets/import_widgets.h"
#include "moc_import_widgets.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/app_theme.h"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <QHash>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {
// Lives as long as the process and maps a key to its last chosen state. Entries stay when widgets
// are destroyed, so two widgets that use the same key also share their history.
QHash<QString, bool> &importSelectionMemory() {
    static QHash<QString, bool> memory;
    return memory;
}
} // namespace

ImportSelectionLook::ImportSelectionLook(QWidget *owner, const QString &key, bool chosen) : _target(chosen ? 1 : 0) {
    QHash<QString, bool> &memory = importSelectionMemory();
    const auto before = memory.constFind(key);
    // Only a known key whose state differs animates; a key seen for the first time appears in its
    // final state. The new state is stored even when there is no owner to animate.
    const bool changed = before != memory.constEnd() && *before != chosen;
    memory.insert(key, chosen);
    if (!changed || !owner)
        return;
    _animation = new QVariantAnimation(owner);
    _animation->setDuration(durationMs);
    _animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Starts from the opposite end: a newly chosen item has target 1 and runs from 0 to 1, a
    // deselected one from 1 to 0.
    _animation->setStartValue(1 - _target);
    _animation->setEndValue(_target);
    // Each animation step repaints the owner, whose paint code is expected to read value(). With
    // the owner as receiver, the connection ends when it is destroyed.
    QObject::connect(_animation, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
    _animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double ImportSelectionLook::value() const {
    // Outside a running animation the target is the answer, so painting needs no separate case for
    // a finished or skipped animation.
    if (_animation && _animation->state() == QAbstractAnimation::Running)
        return _animation->currentValue().toDouble();
    return _target;
}

bool ImportSelectionLook::isAnimating() const { return _animation && _animation->state() == QAbstractAnimation::Running; }

void ImportSelectionLook::resetForTests() { importSelectionMemory().clear(); }

QColor importMixColor(const QColor &a, const QColor &b, double t) {
    // A factor outside 0 to 1 gives one of the two end colours, never one beyond them.
    return ThemeColours::lerp(a, b, std::clamp(t, 0.0, 1.0));
}


namespace {

double importClamped(double value) {
    // A share such as 0/0 is NaN, which std::clamp would pass through; NaN and the infinities
    // count as no progress.
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

// Repaints a widget whenever the desktop theme changes.
void importRepaintOnTheme(QWidget *widget) {
    // The widget is the context object, so the connection to the longer-lived theme object is
    // dropped when the widget is destroyed.
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, widget,
                     [widget] { widget->update(); });
}

QColor importWithAlpha(QColor color, double alpha) {
    // Scales the alpha the colour already has: 0.5 with a factor of 0.2 becomes 0.1, so a
    // translucent colour stays translucent.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

} // namespace

QColor importGreen(const DesktopTheme &c) { return c.isDark() ? QColor(0xFF4ADE80) : QColor(0xFF16A34A); }
QColor importOrange(const DesktopTheme &c) { return c.isDark() ? QColor(0xFFFBBF24) : QColor(0xFFD97706); }

DesktopText *importText(const QString &text, double size, int weight, ImportColor color, int maxLines) {
    return new DesktopText(
        text,
        [size, weight, color](const DesktopTheme &c) {
            // Runs with the theme it is handed, so the colour is not fixed when the text is
            // created. An empty colour function means the neutral text colour.
            DesktopTextStyle s;
            s.size = size;
            s.weight = weight;
            s.color = color ? color(c) : DesktopLayoutTokens::neutralTextColor(c);
            return s;
        },
        maxLines);
}

DesktopText *importMutedText(const QString &text, double size, int maxLines) {
    return importText(text, size, 400, [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); },
                      maxLines);
}

LucideIcon *importIcon(const QString &name, double size, ImportColor color) {
    auto *icon = new LucideIcon(name, size);
    // Set only when a colour function was given; calling an empty one would throw
    // std::bad_function_call.
    if (color)
        icon->setColorBuilder([color] { return color(currentDesktopTheme()); });
    return icon;
}

// ---- ImportProgressBar ----

ImportProgressBar::ImportProgressBar(ImportColor fill, ImportColor track, double height, QWidget *parent)
    : QWidget(parent), _fill(std::move(fill)), _track(std::move(track)) {
    // Rounded up so that a fractional height is not cut: 4.5 becomes 5 pixels.
    setFixedHeight(int(std::ceil(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    importRepaintOnTheme(this);
}

void ImportProgressBar::setValue(double value) {
    const double v = importClamped(value);
    if (v == _value)
        return;
    _value = v;
    update();
}

QSize ImportProgressBar::sizeHint() const { return QSize(200, height()); }

void ImportProgressBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &theme = currentDesktopTheme();
    const double r = height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(_track(theme));
    p.drawRoundedRect(QRectF(rect()), r, r);
    if (_value > 0) {
        p.setBrush(_fill(theme));
        // The fill is never narrower than the bar is high, which keeps its round ends whole. On a
        // bar 200 wide and 6 high, 1% would be 2 pixels and is drawn as 6; zero draws no fill.
        p.drawRoundedRect(QRectF(0, 0, std::max(height() * 1.0, width() * _value), height()), r, r);
    }
}

// ---- ImportProgressRing ----

ImportProgressRing::ImportProgressRing(double side, double stroke, ImportColor fill, ImportColor track, QWidget *parent)
    : QWidget(parent), _stroke(stroke), _fill(std::move(fill)), _track(std::move(track)) {
    setFixedSize(int(side), int(side));
    importRepaintOnTheme(this);
}

void ImportProgressRing::setValue(double value) {
    _value = importClamped(value);
    update();
}

void ImportProgressRing::setCentreText(const QString &text) {
    _text = text;
    update();
}

void ImportProgressRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &theme = currentDesktopTheme();
    // The pen is centred on the path, so half its width is taken off each side. A stroke of 8 in a
    // box of 100 runs along 4 to 96 and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(_stroke / 2, _stroke / 2, -_stroke / 2, -_stroke / 2);
    p.setPen(QPen(_track(theme), _stroke));
    p.drawEllipse(box);
    if (_value > 0) {
        p.setPen(QPen(_fill(theme), _stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, from three o'clock and counter-clockwise.
        // Starting at 90 * 16 puts the start at the top, and the minus sign fills clockwise: 0.25
        // gives a span of -1440, a quarter turn.
        p.drawArc(box, 90 * 16, -int(std::round(_value * 360 * 16)));
    }
    if (!_text.isEmpty()) {
        QFont f = font();
        // The text grows with the ring: 90 pixels wide gives 20 pixel digits, and small rings stop
        // at 10.
        f.setPixelSize(std::max(10, int(width() / 4.5)));
        f.setWeight(QFont::Bold);
        p.setFont(f);
        p.setPen(_fill(theme));
        p.drawText(rect(), Qt::AlignCenter, _text);
    }
}

// ---- ImportSpinner ----

ImportSpinner::ImportSpinner(double side, ImportColor color, QWidget *parent) : QWidget(parent), _color(std::move(color)) {
    setFixedSize(int(side), int(side));
}

void ImportSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the width but at least 2 pixels: 40 wide gives 4, 16 wide gives 2.
    const double stroke = std::max(2.0, width() / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    const QColor c = _color(currentDesktopTheme());
    p.setPen(QPen(importWithAlpha(c, 0.2), stroke));
    p.drawEllipse(box);
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
    // The growing angle is negated because positive angles run counter-clockwise in Qt; the 100
    // degree arc therefore turns clockwise.
    p.drawArc(box, -_angle * 16, 100 * 16);
}

void ImportSpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The timer runs only between show and hide. The test keeps a second show event from starting
    // another timer whose id would overwrite the first.
    if (!_timer)
        _timer = startTimer(50);
}

void ImportSpinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Setting the id back to 0 is what lets the next show event start the timer again.
    if (_timer)
        killTimer(std::exchange(_timer, 0));
}

void ImportSpinner::timerEvent(QTimerEvent *event) {
    if (event->timerId() != _timer)
        return QWidget::timerEvent(event);
    // Twelve steps of 30 degrees at 50 ms make one turn in about 600 ms. The modulo keeps the
    // angle within 0 to 330.
    _angle = (_angle + 30) % 360;
    update();
}

// ---- ImportCheckBox ----

ImportCheckBox::ImportCheckBox(ImportColor accent, QWidget *parent) : QWidget(parent), _accent(std::move(accent)) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    importRepaintOnTheme(this);
    // Tab reaches it; Space or Enter asks for the other value as a click does.
    makeKeyboardTappable(this, [this] {
        // A key press only asks for the other value; the box does not change itself. The local
        // copy keeps the function alive during the call, even if the handler puts another one in
        // onToggle.
        if (_interactive && onToggle) {
            const std::function<void(bool)> toggle = onToggle;
            toggle(!_checked);
        }
    }, 4);
}

// Does not call onToggle, so an owner can set the accepted value from inside its handler without
// causing another toggle.
void ImportCheckBox::setChecked(bool checked) {
    if (_checked == checked)
        return;
    _checked = checked;
    update();
}

void ImportCheckBox::setInteractive(bool interactive) {
    // Switches clicks, keys, cursor and Tab focus together. The checked look stays as it is, since
    // painting does not consult this flag.
    _interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(interactive ? Qt::TabFocus : Qt::NoFocus);
}

void ImportCheckBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &theme = currentDesktopTheme();
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(_accent(theme));
        p.drawRoundedRect(box, 4, 4);
        QPen tick(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        QPainterPath path;
        // The tick's corners are fractions of the box, which is 16 pixels wide after the inset:
        // 0.24 of it lies 3.84 pixels from its left edge.
        path.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
        path.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        path.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    } else {
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(theme, 0.35), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 4, 4);
    }
}

void ImportCheckBox::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the box cancels the click. Events that are not a valid click go on to
    // QWidget's handling.
    if (!_interactive || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // The owner must answer with setChecked(); without that the box keeps showing the old value.
    if (onToggle)
        onToggle(!_checked);
}

// ---- ImportStepIndicator ----

ImportStepIndicator::ImportStepIndicator(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setSizePolicy(_settings.stretchLines ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height depends on the circle size and on whether there are labels, so the settings must
    // already be in their member when sizeHint() is called here.
    setFixedHeight(sizeHint().height());
    importRepaintOnTheme(this);
}

void ImportStepIndicator::setCurrent(int index) {
    // Steps below the index are done, so an index equal to count() shows all of them ticked. The
    // value is stored without a range check.
    _current = index;
    update();
}

// A count above zero wins over the number of labels, which allows steps without labels.
int ImportStepIndicator::count() const { return _settings.count > 0 ? _settings.count : int(_settings.labels.size()); }

QSize ImportStepIndicator::sizeHint() const {
    const double c = _settings.circle;
    const int n = count();
    // The 16 stands for the two gaps of 8 that painting leaves around each connector. Three
    // circles of 28 with connectors of 40 need 84 + 2 * 56 = 196 pixels; labels add 40 to the
    // width and 22 to the height.
    const double w = n * c + std::max(0, n - 1) * (_settings.connector + 16);
    const double h = c + (_settings.labels.isEmpty() ? 0 : 22);
    return QSize(int(std::ceil(w + (_settings.labels.isEmpty() ? 0 : 40))), int(std::ceil(h)));
}

void ImportStepIndicator::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &theme = currentDesktopTheme();
    const QColor accent = _settings.accent ? _settings.accent(theme) : DesktopLayoutTokens::primaryColor(theme);
    const QColor doneColor = _settings.doneAccent ? _settings.doneAccent(theme) : accent;
    const QColor faint = DesktopLayoutTokens::neutralFaintColor(theme);
    const QColor line = DesktopLayoutTokens::neutralLineColor(theme, 0.18);
    const int n = count();
    if (n == 0)
        return;
    const double c = _settings.circle;
    double gap = 8;
    double lineLength = _settings.connector;
    // Stretched connectors share what circles and gaps leave over: at width 400 with three circles
    // of 28, (400 - 84 - 32) / 2 = 142 each. The test for more than one step also avoids dividing
    // by zero.
    if (_settings.stretchLines && n > 1)
        lineLength = std::max(8.0, (width() - n * c - (n - 1) * 2 * gap) / (n - 1));
    // Too narrow for the steps: the connectors give way first, then the gaps.
    if (n > 1 && n * c + (n - 1) * (lineLength + 2 * gap) > width()) {
        // At width 100 with three circles of 28, 100 - 84 - 32 is negative, so the connectors
        // become 0. The gap is then (100 - 84) / 4 = 4, and the total is exactly 100 again.
        lineLength = std::max(0.0, (width() - n * c - (n - 1) * 2 * gap) / (n - 1));
        if (lineLength == 0)
            gap = std::max(1.0, (width() - n * c) / (2.0 * (n - 1)));
    }
    const double total = n * c + (n - 1) * (lineLength + 2 * gap);
    // Recomputed from the adjusted lengths, so whatever width remains is split evenly between left
    // and right.
    double x = (width() - total) / 2;
    const double cy = c / 2;
    QFont numberFont = font();
    numberFont.setPixelSize(int(std::max(10.0, c * 0.45)));
    QFont labelFont = font();
    labelFont.setPixelSize(scaledTextPixels(12));
    for (int i = 0; i < n; ++i) {
        const QRectF circle(x, 0, c, c);
        const bool done = i < _current;
        const bool current = i == _current;
        if (done) {
            p.setPen(Qt::NoPen);
            p.setBrush(doneColor);
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
            QPen tick(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            QPainterPath path;
            path.moveTo(circle.left() + c * 0.3, circle.top() + c * 0.52);
            path.lineTo(circle.left() + c * 0.45, circle.top() + c * 0.66);
            path.lineTo(circle.left() + c * 0.71, circle.top() + c * 0.37);
            p.drawPath(path);
        } else if (current) {
            if (_settings.filledCurrent) {
                p.setPen(Qt::NoPen);
                p.setBrush(accent);
            } else {
                p.setPen(QPen(accent, 2));
                p.setBrush(Qt::NoBrush);
            }
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
            numberFont.setWeight(QFont::Bold);
            p.setFont(numberFont);
            p.setPen(_settings.filledCurrent ? QColor(Qt::white) : accent);
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        } else {
            if (_settings.filledCurrent) {
                p.setPen(Qt::NoPen);
                p.setBrush(DesktopLayoutTokens::neutralLineColor(theme, 0.12));
            } else {
                p.setPen(QPen(line, 1.5));
                p.setBrush(Qt::NoBrush);
            }
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
            numberFont.setWeight(QFont::Normal);
            p.setFont(numberFont);
            p.setPen(faint);
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        }
        // There may be fewer labels than steps; steps past the last label are drawn with the
        // circle alone.
        if (i < _settings.labels.size()) {
            labelFont.setWeight(current ? QFont::DemiBold : QFont::Normal);
            p.setFont(labelFont);
            p.setPen(done ? doneColor : current ? accent : faint);
            // Centred under its circle, moved inside the indicator at the ends.
            const double textWidth = QFontMetricsF(labelFont).horizontalAdvance(_settings.labels.at(i)) + 2;
            // The inner max keeps the upper bound from falling below 0 when a label is wider than
            // the indicator, since std::clamp needs ordered bounds. Such a label starts at the
            // left edge.
            const double left = std::clamp(circle.center().x() - textWidth / 2, 0.0, std::max(0.0, width() - textWidth));
            const QRectF labelBox(left, c + 4, textWidth, 18);
            p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop, _settings.labels.at(i));
        }
        if (i + 1 < n) {
            const double lx = x + c + gap;
            // A connector belongs to the step on its left: it takes the done colour once that step
            // is done, so the one after the current step is still plain.
            p.setPen(QPen(done ? doneColor : line, 2));
            p.drawLine(QPointF(lx, cy), QPointF(lx + lineLength, cy));
        }
        x += c + lineLength + 2 * gap;
    }
}

// ---- ImportLogList ----

ImportLogList::ImportLogList(double fontSize, bool monospace, QWidget *parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    _font = font();
    if (monospace)
        _font = richtext::asFixedPitch(_font);
    _font.setPixelSize(scaledTextPixels(fontSize));
    // Whole pixels per row, the font's height plus 4 for spacing. Scroll range, row lookup and
    // painting all multiply or divide by this one value, so they stay in agreement.
    _rowHeight = std::ceil(QFontMetricsF(_font).height() + 4);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, viewport(),
                     [this] { viewport()->update(); });
}

// Rows are not stored: painting asks the source for each visible one, so the source must be able
// to answer for indexes 0 to count - 1 until it is replaced. A negative count is taken as an empty
// list.
void ImportLogList::setRows(int count, RowSource source) {
    _count = std::max(0, count);
    _source = std::move(source);
    updateRange();
    viewport()->update();
}

void ImportLogList::updateRange() {
    const int content = int(std::ceil(_count * _rowHeight));
    // 100 rows of 20 pixels in a viewport of 300 give a range of 0 to 1700; a list that fits gets
    // 0 to 0. Lowering the maximum also pulls back a scroll position beyond it.
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(int(_rowHeight));
}

// Takes a viewport coordinate and may answer an index past the last row, so callers have to limit
// it.
int ImportLogList::rowAt(int y) const { return int((y + verticalScrollBar()->value()) / _rowHeight); }

void ImportLogList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // The range depends on the viewport's height, which has just changed.
    updateRange();
}

bool ImportLogList::viewportEvent(QEvent *event) { return QAbstractScrollArea::viewportEvent(event); }

void ImportLogList::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    p.setFont(_font);
    // Counts the rows drawn by the latest paint, so it is reset before the early return and reads
    // 0 for an empty list.
    _painted = 0;
    if (!_source || _count == 0)
        return;
    const DesktopTheme &theme = currentDesktopTheme();
    const int first = std::max(0, rowAt(0));
    // Scrolled by 50 with rows of 20 in a viewport of 100, rows 2 to 7 are drawn. Rows cut at
    // either edge are included, and the cost of a paint depends on the viewport, not on the length
    // of the log.
    const int last = std::min(_count - 1, rowAt(viewport()->height()));
    const int offset = verticalScrollBar()->value();
    const QFontMetricsF metrics(_font);
    for (int i = first; i <= last; ++i) {
        const Row row = _source(i, theme);
        ++_painted;
        const double top = i * _rowHeight - offset;
        double x = 4;
        if (!row.icon.isEmpty()) {
            // At most 14 pixels, and smaller in low rows so that a pixel stays free above and
            // below.
            const double side = std::min(14.0, _rowHeight - 2);
            LucideIconRenderer::paint(p, QRectF(x, top + (_rowHeight - side) / 2, side, side),
                                      {.name = row.icon, .size = side, .color = row.color});
            x += side + 6;
        }
        p.setPen(row.color);
        const QString text = metrics.elidedText(row.text, Qt::ElideRight, viewport()->width() - x - 4);
        p.drawText(QRectF(x, top, viewport()->width() - x, _rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

QColor ImportLogList::markedLineColor(const QString &line, const DesktopTheme &theme, double plainAlpha) {
    // The success mark is tested first, so a line containing both marks is green. Lines without a
    // mark use the neutral text colour, faded by plainAlpha.
    if (line.contains(QStringLiteral("✓")))
        return importGreen(theme);
    if (line.contains(QStringLiteral("✗")))
        return theme.error;
    return importWithAlpha(DesktopLayoutTokens::neutralTextColor(theme), plainAlpha);
}

ImportLogList::RowSource importMarkedRows(QStringList lines, double plainAlpha) {
    // The returned function owns its list, so it can outlive the caller's. The count given to
    // setRows() must not exceed the number of lines, because at() does not accept an index past
    // the end.
    return [lines = std::move(lines), plainAlpha](int index, const DesktopTheme &theme) {
        const QString &line = lines.at(index);
        return ImportLogList::Row{line, ImportLogList::markedLineColor(line, theme, plainAlpha), QString()};
    };
}

// ---- ImportNoteBox ----

ImportNoteBox::ImportNoteBox(const QString &icon, const QString &text, ImportColor tint, ImportColor textColor,
                             QWidget *parent)
    : QWidget(parent), _tint(std::move(tint)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    if (!icon.isEmpty())
        row->addWidget(importIcon(icon, 16, _tint), 0, Qt::AlignTop);
    // An empty text colour falls back to the tint. The member is read here because the constructor
    // argument has already been moved from.
    ImportColor color = textColor ? textColor : _tint;
    _label = importText(text, 13, 400, color, 0);
    row->addWidget(_label, 1);
    importRepaintOnTheme(this);
}

ImportNoteBox::ImportNoteBox(QWidget *content, ImportColor tint, double fillAlpha, QWidget *parent)
    : QWidget(parent), _tint(std::move(tint)), _fillAlpha(fillAlpha) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(12, 10, 12, 10);
    // The layout makes the box the parent of the content, which is then destroyed together with
    // it.
    box->addWidget(content);
    importRepaintOnTheme(this);
}

void ImportNoteBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = _tint(currentDesktopTheme());
    p.setPen(QPen(importWithAlpha(tint, 0.25), 1));
    p.setBrush(importWithAlpha(tint, _fillAlpha));
    // The half pixel inset centres the 1 pixel border on pixel rows, so its straight edges come
    // out sharp under antialiasing.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- ImportPanel ----

ImportPanel::ImportPanel(QWidget *content, const QMarginsF &padding, QWidget *parent) : QWidget(parent) {
    auto *box = new QVBoxLayout(this);
    // Layout margins are whole pixels, so fractions of the padding are dropped: 12.5 becomes 12.
    box->setContentsMargins(int(padding.left()), int(padding.top()), int(padding.right()), int(padding.bottom()));
    box->addWidget(content);
    importRepaintOnTheme(this);
}

void ImportPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &theme = currentDesktopTheme();
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(theme, 0.12), 1));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceSoftColor(theme));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- ImportFlowLayout ----

ImportFlowLayout::ImportFlowLayout(QWidget *parent, int spacing) : QLayout(parent), _gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

ImportFlowLayout::~ImportFlowLayout() {
    // A layout owns its items and must delete them itself. The widgets inside belong to their
    // parent widget and are not deleted here.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

// QLayout::addWidget() wraps a widget in an item and ends up here; from then on the item belongs
// to this layout.
void ImportFlowLayout::addItem(QLayoutItem *item) { _items.append(item); }

QLayoutItem *ImportFlowLayout::takeAt(int index) {
    // Qt expects null for an index out of range, and the destructor's loop ends on it.
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

QSize ImportFlowLayout::minimumSize() const {
    QSize size;
    // The largest single item in each direction: the layout can shrink until every line holds one
    // item, but no further.
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void ImportFlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    // The same routine places and measures, so the height it reports matches the real arrangement.
    place(rect, true);
}

// With apply false nothing moves and only the height is computed. At width 200 and a gap of 8,
// three items of 90 by 30 start at 0, 98 and 196; the third would end at 286, so it wraps, and the
// result is 30 + 8 + 30 = 68.
int ImportFlowLayout::place(const QRect &rect, bool apply) const {
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    for (QLayoutItem *item : _items) {
        // An item wider than the layout is narrowed to the full line instead of running over the
        // edge.
        const QSize hint = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        // The first item of a line never wraps, otherwise a full-width item could leave an empty
        // line above it. The + 1 is there because QRect::right() is the last pixel inside, not the
        // edge after it.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += lineHeight + _gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // The last line has no gap after it, so its height is added here; an empty layout gives 0.
    return y + lineHeight - rect.y();
}

// ---- page frame ----

QWidget *importPageFrame(QWidget *page, const QString &title, bool showNavButtons) {
    // The page must not have a layout yet, since a widget accepts only one. Callers fill the
    // returned widget through its layout, not the page itself.
    auto *box = new QVBoxLayout(page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    ZorvAppBar::Settings bar;
    bar.title = title;
    bar.backRoute = QStringLiteral("/");
    bar.showNavButtons = showNavButtons;
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The card host follows the viewport's width, so the cards reflow with the window and only
    // vertical scrolling is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *cardHost = new QWidget;
    auto *host = new QVBoxLayout(cardHost);
    host->setContentsMargins(16, 24, 16, 24);
    host->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(cardHost);
    // Has to come after setWidget(), which turns the background filling of its widget on; done
    // earlier, the card host would cover the page's own background.
    scroll->viewport()->setAutoFillBackground(false);
    cardHost->setAutoFillBackground(false);
    // The frame of the desktop pages: the title bar above, the status bar with the page's crumb below.
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = scroll;
    frame.breadcrumbTitles = {title};
    box->addWidget(new DesktopPageWrapper(frame), 1);
    return cardHost;
}

// ---- texts ----

QStringList importVisibleTexts(const QWidget *root) {
    QStringList out;
    if (!root)
        return out;
    // Depth-first in child order, so the texts come as the layout stacks them.
    std::function<void(const QObject *)> walk = [&](const QObject *node) {
        for (const QObject *child : node->children()) {
            const auto *w = qobject_cast<const QWidget *>(child);
            // Layouts and other plain objects are children too, but they carry no text and are
            // skipped.
            if (!w)
                continue;
            // Asks whether the widget would be visible if the root were shown, so this also works
            // on a page that was never opened. A hidden widget takes its whole subtree out of the
            // result.
            if (!w->isVisibleTo(root))
                continue;
            if (const auto *t = qobject_cast<const DesktopText *>(w))
                out.append(t->text());
            else if (const auto *b = qobject_cast<const DesktopButton *>(w); b && !b->settings().label.isEmpty())
                out.append(b->settings().label);
            // Also goes into widgets whose text was just taken, so text widgets nested in a button
            // follow the button's label.
            walk(w);
        }
    };
    walk(root);
    return out;
}

} // namespace zorv

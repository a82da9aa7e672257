/*
 * Paints chips, boxes, tabs, radio options and segments with QPainter and turns left-button
 * releases into callbacks. Colours are looked up in the current theme at paint time, so a theme
 * change mostly needs a repaint; the wrapping row has to place its children again as well. The tab
 * bar, radio option and segmented button do not move their own highlight on a tap: they report it,
 * and the owner answers with setSelected or setChecked. The rect helpers serve both painting and
 * hit tests, which keeps what is seen and what is clickable in step.
 */
#include "features/task/desktop/task_list_widgets.h"
#include "moc_task_list_widgets.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace zorv {

TaskChip::TaskChip(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("TaskChip"));
    // The hand cursor promises an action, so a chip without either callback keeps the inherited
    // cursor.
    if (_settings.onTap || _settings.onDelete)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // No colour is cached in the chip, so a repaint is enough here. A changed text size also
    // changes sizeHint, which TaskWrap asks for again on the same signal.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
}

// Used for both measuring and painting; with two different fonts the width from sizeHint would not
// fit the drawn text. The size in the settings is unscaled and passes through scaledTextPixels
// here.
QFont TaskChip::chipFont() const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(_settings.fontSize));
    f.setWeight(QFont::Weight(_settings.weight));
    return f;
}

TaskChip::Colours TaskChip::currentColours() const {
    // Without a builder the three colours are default-made and so invalid, which paintEvent takes
    // as "no border".
    return _settings.colours ? _settings.colours(currentDesktopTheme()) : Colours{};
}

void TaskChip::setColours(ColourBuilder colours) {
    _settings.colours = std::move(colours);
    update();
}

QSize TaskChip::sizeHint() const {
    const QFontMetricsF m(chipFont());
    // Must add up the same parts that paintEvent lays out: 14 px for a mark and 4 px between it
    // and the text. With padding 8, a text 40 wide, an icon and a delete mark this gives 16 + 40 +
    // 18 + 18 = 92.
    double w = _settings.paddingX * 2 + m.horizontalAdvance(_settings.text);
    if (!_settings.icon.isEmpty())
        w += 14 + 4;
    if (_settings.deletable)
        w += 4 + 14;
    return QSize(int(std::ceil(w)), int(_settings.height));
}

QSize TaskChip::minimumSizeHint() const { return sizeHint(); }

QRectF TaskChip::deleteRect() const {
    if (!_settings.deletable)
        return {};
    // Measured from the right edge and not from the end of the text, so the mark stays visible
    // when the chip is narrower than its hint. A chip 92 wide with padding 8 has it from 70 to 84.
    return QRectF(width() - _settings.paddingX - 14, (height() - 14) / 2.0, 14, 14);
}

void TaskChip::paintEvent(QPaintEvent *) {
    const Colours c = currentColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards on each side puts the 1 px border on pixel centres; on the edge itself
    // half of it would be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(c.border.isValid() ? QPen(c.border, 1) : Qt::NoPen);
    p.setBrush(c.fill);
    p.drawRoundedRect(box, _settings.radius, _settings.radius);
    double x = _settings.paddingX;
    if (!_settings.icon.isEmpty()) {
        LucideIconRenderer::paint(p, QRectF(x, (height() - 14) / 2.0, 14, 14),
                                  {_settings.icon, 14, c.text, std::nullopt, devicePixelRatioF()});
        x += 18;
    }
    p.setFont(chipFont());
    p.setPen(c.text);
    // The text ends 4 px before the delete mark, or at the right padding. In the 92 px chip with
    // an icon it runs from 26 to 66, just the 40 px measured in sizeHint.
    const double right = _settings.deletable ? deleteRect().left() - 4 : width() - _settings.paddingX;
    const QFontMetricsF m(chipFont());
    // The extra pixel keeps rounding from cutting a text that fits exactly. In a very narrow chip
    // right lies left of x, and the width is held at 0.
    const QString shown = m.elidedText(_settings.text, Qt::ElideRight, std::max(0.0, right - x + 1));
    p.drawText(QRectF(x, 0, right - x + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (_settings.deletable) {
        QColor muted = c.text;
        muted.setAlphaF(0.55);
        LucideIconRenderer::paint(p, deleteRect(), {QStringLiteral("x"), 14, muted, std::nullopt, devicePixelRatioF()});
    }
}

void TaskChip::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The 14 px mark reacts in a 20 px square. A release there ends here even without onDelete, so
    // that aiming at the mark does not trigger onTap.
    if (_settings.deletable && deleteRect().adjusted(-3, -3, 3, 3).contains(event->position())) {
        if (_settings.onDelete)
            _settings.onDelete();
        return;
    }
    if (_settings.onTap)
        _settings.onTap();
}

// ---------------------------------------------------------------- TaskWrap

TaskWrap::TaskWrap(double spacing, double runSpacing, QWidget *parent)
    : QWidget(parent), _spacing(spacing), _runSpacing(runSpacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A font size change gives the items new sizes: placed again at once, or they kept the old
    // widths and cut their texts.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        place(width(), true);
        updateGeometry();
    });
}

// setParent hides the widget, hence the show. It has to be in the list before place runs, or it
// would keep its old geometry until the next resize.
void TaskWrap::addWidget(QWidget *widget) {
    widget->setParent(this);
    _items.append(widget);
    widget->show();
    place(width(), true);
    updateGeometry();
}

// deleteLater and not delete, because a clear may be set off by the tap of one of these very
// items, whose mouse handler is then still running. Until the event loop deletes them they are
// hidden, and with the list emptied place no longer counts them.
void TaskWrap::clear() {
    for (QWidget *w : std::as_const(_items))
        w->deleteLater();
    for (QWidget *w : std::as_const(_items))
        w->hide();
    _items.clear();
    updateGeometry();
}

// Does the measuring and the moving in one walk, so that heightForWidth cannot disagree with the
// real placement. At width 100 with both spacings 8, three items of 40 x 24 go to x 0, x 48 and,
// since 96 + 40 is over 100, to x 0 at y 32; the result is 56.
int TaskWrap::place(int width, bool apply) const {
    double x = 0, y = 0, rowHeight = 0;
    for (QWidget *w : _items) {
        const QSize s = w->sizeHint();
        // The test for x > 0 keeps an item wider than the whole row from leaving an empty row
        // above it; such an item is cut to the row's width below.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowHeight + _runSpacing;
            rowHeight = 0;
        }
        // While a layout is only asking for a height the children must stay where they are.
        if (apply)
            w->setGeometry(int(x), int(y), std::min(s.width(), std::max(width, 1)), s.height());
        x += s.width() + _spacing;
        rowHeight = std::max<double>(rowHeight, s.height());
    }
    return _items.isEmpty() ? 0 : int(std::ceil(y + rowHeight));
}

int TaskWrap::heightForWidth(int width) const { return place(width, false); }

// The width hint is the length of a single row, at most 320. Before the first layout there may be
// no usable width, so the height is then worked out for 320 too.
QSize TaskWrap::sizeHint() const {
    int w = 0;
    for (QWidget *item : _items)
        w += item->sizeHint().width() + int(_spacing);
    return QSize(std::min(w, 320), heightForWidth(width() > 0 ? width() : 320));
}

// Width 0 lets a layout squeeze the row as far as it likes; the items answer by wrapping.
QSize TaskWrap::minimumSizeHint() const { return QSize(0, heightForWidth(width() > 0 ? width() : 320)); }

void TaskWrap::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place(width(), true);
}

// ---------------------------------------------------------------- TaskBox

TaskBox::TaskBox(Paint paint, double radius, QWidget *parent) : QWidget(parent), _paint(std::move(paint)), _radius(radius) {
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
}

void TaskBox::setPaint(Paint paint) {
    _paint = std::move(paint);
    update();
}

void TaskBox::paintEvent(QPaintEvent *) {
    if (!_paint)
        return;
    // Shares the chip's colour struct; the text colour in it is not used by a box.
    const TaskChip::Colours c = _paint(currentDesktopTheme());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(c.border.isValid() ? QPen(c.border, 1) : Qt::NoPen);
    p.setBrush(c.fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}

// ---------------------------------------------------------------- TaskTabBar

TaskTabBar::TaskTabBar(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setCursor(Qt::PointingHandCursor);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
}

QFont TaskTabBar::tabFont(bool selected) const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(_settings.fontSize));
    f.setWeight(QFont::Weight(selected ? _settings.selectedWeight : 400));
    return f;
}

// The index is not checked: one outside the labels simply leaves no tab highlighted. onSelect is
// not called from here, so an owner can set the index inside its own callback without a loop.
void TaskTabBar::setSelected(int index) {
    if (_settings.selected == index)
        return;
    _settings.selected = index;
    update();
}

QRectF TaskTabBar::tabRect(int index) const {
    double x = 0;
    for (int i = 0; i < _settings.labels.size(); ++i) {
        // Measured in the selected weight for every tab, so the tabs do not shift when the
        // selection moves. Labels 30 and 40 wide with gap 24 give 0 to 34 and 58 to 102.
        const double w = QFontMetricsF(tabFont(true)).horizontalAdvance(_settings.labels[i]) + 4;
        if (i == index)
            return QRectF(x, 0, w, height());
        x += w + _settings.gap;
    }
    return {};
}

void TaskTabBar::tap(int index) {
    if (index < 0 || index >= _settings.labels.size())
        return;
    if (_settings.onSelect)
        _settings.onSelect(index);
}

QSize TaskTabBar::sizeHint() const {
    // Without labels the index is -1, tabRect gives an empty rect and the width becomes 0.
    const QRectF last = tabRect(int(_settings.labels.size()) - 1);
    return QSize(int(std::ceil(last.right())), int(std::ceil(_settings.fontSize * 2.4)));
}

void TaskTabBar::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < _settings.labels.size(); ++i) {
        const bool selected = i == _settings.selected;
        const QRectF r = tabRect(i);
        p.setFont(tabFont(selected));
        p.setPen(selected ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralMutedColor(t));
        p.drawText(r, Qt::AlignCenter, _settings.labels[i]);
        if (selected && _settings.underline)
            p.fillRect(QRectF(r.left(), height() - 2, r.width(), 2), DesktopLayoutTokens::primaryColor(t));
    }
}

void TaskTabBar::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Each tab also takes half the gap on both sides, so neighbouring areas meet and no dead strip
    // is left between them. On the shared edge the left tab wins, as the loop stops at the first
    // hit.
    for (int i = 0; i < _settings.labels.size(); ++i)
        if (tabRect(i).adjusted(-_settings.gap / 2, 0, _settings.gap / 2, 0).contains(event->position())) {
            tap(i);
            return;
        }
}

// ---------------------------------------------------------------- TaskRadioOption

TaskRadioOption::TaskRadioOption(QString value, QString label, std::function<void(const QString &)> onTap,
                                 QWidget *parent)
    : QWidget(parent), _value(std::move(value)), _label(std::move(label)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("TaskRadioOption"));
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
}

void TaskRadioOption::setChecked(bool checked) {
    if (_checked == checked)
        return;
    _checked = checked;
    update();
}

// Reports the value without checking the circle; that waits for setChecked, so a refused choice
// needs no undoing.
void TaskRadioOption::tap() {
    if (_onTap)
        _onTap(_value);
}

QSize TaskRadioOption::sizeHint() const {
    QFont f = font();
    f.setPixelSize(scaledTextPixels(13));
    // 16 for the circle and 6 of space give the 22 at which paintEvent starts the label; the last
    // 2 are slack on the right.
    return QSize(int(std::ceil(16 + 6 + QFontMetricsF(f).horizontalAdvance(_label) + 2)), 28);
}

void TaskRadioOption::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = DesktopLayoutTokens::primaryColor(t);
    const QRectF circle(1, (height() - 14) / 2.0, 14, 14);
    p.setPen(QPen(_checked ? accent : DesktopLayoutTokens::neutralMutedColor(t), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    if (_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // 3.5 px off each side of the 14 px circle leaves a dot of 7 px.
        p.drawEllipse(circle.adjusted(3.5, 3.5, -3.5, -3.5));
    }
    QFont f = font();
    f.setPixelSize(scaledTextPixels(13));
    p.setFont(f);
    p.setPen(_checked ? accent : DesktopLayoutTokens::neutralTextColor(t));
    p.drawText(QRectF(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

void TaskRadioOption::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// ---------------------------------------------------------------- TaskSegmentedButton

TaskSegmentedButton::TaskSegmentedButton(QList<Segment> segments, int selected, std::function<void(int)> onSelect,
                                         QWidget *parent)
    : QWidget(parent), _segments(std::move(segments)), _selected(selected), _onSelect(std::move(onSelect)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("TaskViewSwitcher"));
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
}

void TaskSegmentedButton::setSelected(int index) {
    if (_selected == index)
        return;
    _selected = index;
    update();
}

static QFont taskSegmentFont(const QFont &base) {
    QFont f = base;
    f.setPixelSize(scaledTextPixels(12));
    return f;
}

QRectF TaskSegmentedButton::segmentRect(int index) const {
    // All segments are equally wide whatever their labels. The 1 stands in for an empty list,
    // which would otherwise divide by zero.
    const double w = width() / std::max<double>(1, _segments.size());
    return QRectF(index * w, 0, w, height());
}

void TaskSegmentedButton::setCompact(bool compact) {
    if (_compact == compact)
        return;
    _compact = compact;
    // The two modes have different size hints, so the layout must ask again; a repaint alone would
    // keep the old width.
    updateGeometry();
    update();
}

bool TaskSegmentedButton::event(QEvent *event) {
    // With labels visible a tooltip would only repeat them, so the full mode leaves the event to
    // QWidget.
    if (event->type() == QEvent::ToolTip && _compact) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (int i = 0; i < _segments.size(); ++i)
            if (segmentRect(i).contains(help->pos()))
                QToolTip::showText(help->globalPos(), _segments[i].label, this);
        return true;
    }
    return QWidget::event(event);
}

QSize TaskSegmentedButton::sizeHint() const {
    if (_compact)
        return QSize(int((14 + 24) * _segments.size()), 30);
    const QFontMetricsF m(taskSegmentFont(font()));
    double widest = 0;
    for (const Segment &s : _segments)
        widest = std::max(widest, m.horizontalAdvance(s.label));
    // Every segment gets the room of the widest label: icon 14, space 6 and 24 of padding. Two
    // segments with a widest label of 30 need (30 + 44) * 2 = 148, against 76 when compact.
    return QSize(int(std::ceil((widest + 14 + 6 + 24) * _segments.size())), 30);
}

void TaskSegmentedButton::tap(int index) {
    if (index >= 0 && index < _segments.size() && _onSelect)
        _onSelect(index);
}

void TaskSegmentedButton::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.16), 1));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.drawRoundedRect(outer, 8, 8);
    const QFont f = taskSegmentFont(font());
    const QFontMetricsF m(f);
    p.setFont(f);
    for (int i = 0; i < _segments.size(); ++i) {
        const QRectF r = segmentRect(i);
        const bool on = i == _selected;
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(DesktopLayoutTokens::primarySoft(t));
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 6, 6);
        }
        const QColor colour = on ? DesktopLayoutTokens::primaryStrongColor(t) : DesktopLayoutTokens::neutralMutedColor(t);
        // Icon and label are centred as one block, so the sum must match what is drawn: the label
        // starts 20 px after the icon's left edge.
        const double contentWidth = _compact ? 14 : 14 + 6 + m.horizontalAdvance(_segments[i].label);
        const double x = r.left() + (r.width() - contentWidth) / 2;
        LucideIconRenderer::paint(p, QRectF(x, (height() - 14) / 2.0, 14, 14),
                                  {_segments[i].icon, 14, colour, std::nullopt, devicePixelRatioF()});
        if (_compact)
            continue;
        p.setPen(colour);
        p.drawText(QRectF(x + 20, 0, contentWidth - 20 + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, _segments[i].label);
    }
}

void TaskSegmentedButton::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < _segments.size(); ++i)
        if (segmentRect(i).contains(event->position()))
            tap(i);
}

// Other buttons go to QWidget, which ignores them, so a right click can still reach the parent.
// The default double-click handler calls this function as well, so the second press of a quick
// pair is taken too.
void TaskChip::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TaskTabBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TaskRadioOption::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void TaskSegmentedButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

} // namespace zorv

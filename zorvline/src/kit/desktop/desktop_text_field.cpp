/*
 * Wraps a bare QLineEdit, which handles the typing, in a widget that paints the label, box, icons
 * and error line around it. Label height, box and error height stack from top to bottom, and size
 * hint, child placement and painting use the same helpers, so they must change together. Setters
 * store their value first, then place the edit again, tell the parent layout and repaint. Focus
 * and theme changes only need a repaint, as the border colour is chosen while painting.
 */
#include "kit/desktop/desktop_text_field.h"
#include "moc_desktop_text_field.cpp"
#include "kit/theme/text_scale.h"

#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv {
namespace {
// Used for the size hint, the edit's inset and the drawing alike: an icon takes 18 + 8 = 26 pixels
// from its side of the edit.
constexpr double kFieldIconSize = 18;
constexpr double kFieldIconGap = 8;
} // namespace

DesktopTextField::DesktopTextField(DesktopInputDecoration decoration, QWidget *parent)
    : QWidget(parent), _decoration(std::move(decoration)), _edit(new QLineEdit(this)) {
    makeBareLineEdit(_edit);
    // Focus events go to the edit, not to this widget, so the filter is how the border learns of
    // them.
    _edit->installEventFilter(this);
    setFocusProxy(_edit);
    connect(_edit, &QLineEdit::textChanged, this, &DesktopTextField::textChanged);
    connect(_edit, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(_edit->text()); });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    // The argument is taken by value, so the member is copied before it is assigned to again.
    setDecoration(_decoration);
}

// Sees the keys the edit leaves unaccepted. The edit's returnPressed has already emitted
// submitted(), so this only decides whether Enter travels on to the parent.
void DesktopTextField::keyPressEvent(QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && isSignalConnected(QMetaMethod::fromSignal(&DesktopTextField::submitted))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString DesktopTextField::text() const { return _edit->text(); }
void DesktopTextField::setText(const QString &text) { _edit->setText(text); }

void DesktopTextField::setDecoration(DesktopInputDecoration decoration) {
    _decoration = std::move(decoration);
    _edit->setPlaceholderText(_decoration.hintText);
    applyEditPalette();
    relayout();
    updateGeometry();
    update();
}

// Without a hint colour the edit keeps inheriting its palette. Once one was set, the flag keeps
// this running even after the hint colour is removed, or the old colour would stay.
void DesktopTextField::applyEditPalette() {
    if (!_decoration.hintColor && !_editPaletteSet)
        return;
    // The field's own palette with the hint's colour: set again whenever the field's palette
    // changes, since an edit with a palette of its own no longer follows the theme.
    QPalette pal = palette();
    if (_decoration.hintColor)
        pal.setColor(QPalette::PlaceholderText, *_decoration.hintColor);
    _edit->setPalette(pal);
    _editPaletteSet = true;
}

void DesktopTextField::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyEditPalette();
}

void DesktopTextField::setErrorText(const std::optional<QString> &text) {
    _error = text;
    // Needs the new _error in place, since the box gives up or regains the error line's height.
    relayout();
    updateGeometry();
    update();
}

// Line height rounded up plus a gap of 4 below: a height of 14.2 gives 15 + 4 = 19. Painting takes
// the 4 off again.
double DesktopTextField::labelHeight() const {
    if (_decoration.labelText.isEmpty())
        return 0;
    QFont f = font();
    f.setPixelSize(scaledTextPixels(12));
    return std::ceil(QFontMetricsF(f).height()) + 4;
}

// Only an unset error takes no room; an empty string still reserves the line and turns the border
// to the error colour.
double DesktopTextField::errorHeight() const {
    if (!_error)
        return 0;
    QFont f = font();
    f.setPixelSize(scaledTextPixels(12));
    return std::ceil(QFontMetricsF(f).height()) + 4;
}

// With a height of 70, a label of 19 and an error line of 19, the box starts at 19 and is 32 high.
// A widget too low for both gets height 0, not a negative one.
QRect DesktopTextField::fieldRect() const {
    return QRect(0, int(labelHeight()), width(), std::max(0, height() - int(labelHeight()) - int(errorHeight())));
}

QSize DesktopTextField::sizeHint() const {
    const QMarginsF pad = _decoration.collapsed ? QMarginsF() : _decoration.contentPadding;
    // The line edit's own height: its text with the margins it keeps above and below it.
    const double line = std::max<double>(_edit->sizeHint().height(), 16);
    // An edit 22 high with an icon and padding of 8 above and below gives max(22, 18) + 16 = 38.
    const double field = std::max(line, _decoration.prefixIcon.isEmpty() && _decoration.suffixIcon.isEmpty()
                                            ? line
                                            : kFieldIconSize) +
                         pad.top() + pad.bottom();
    return QSize(200, int(std::ceil(field + labelHeight() + errorHeight())));
}

void DesktopTextField::relayout() {
    const QMarginsF pad = _decoration.collapsed ? QMarginsF() : _decoration.contentPadding;
    QRectF inner = QRectF(fieldRect()).marginsRemoved(pad);
    if (!_decoration.prefixIcon.isEmpty())
        inner.setLeft(inner.left() + kFieldIconSize + kFieldIconGap);
    if (!_decoration.suffixIcon.isEmpty())
        inner.setRight(inner.right() - kFieldIconSize - kFieldIconGap);
    // Never lower than the line edit needs, which would cut its text: a tight field lends
    // it some of the padding, centred in the box.
    const double needed = std::min<double>(_edit->sizeHint().height(), fieldRect().height());
    // In a box 24 high with padding of 8, only 8 remain; an edit needing 20 is put at 2 from the
    // box's top. setTop() moves just the top edge, so the height has to be set after it.
    if (inner.height() < needed) {
        const double centre = QRectF(fieldRect()).center().y();
        inner.setTop(centre - needed / 2);
        inner.setHeight(needed);
    }
    _edit->setGeometry(inner.toAlignedRect());
}

void DesktopTextField::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    relayout();
}

bool DesktopTextField::eventFilter(QObject *watched, QEvent *event) {
    // update() only schedules the paint, which runs once the focus has changed. The event still
    // reaches the edit.
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// An error wins over focus, and focus over the enabled state.
QColor DesktopTextField::currentBorderColor() const {
    if (_error)
        return currentDesktopTheme().error;
    if (_edit->hasFocus())
        return _decoration.focusedBorder;
    return isEnabled() ? _decoration.enabledBorder : _decoration.border;
}

void DesktopTextField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF field = QRectF(fieldRect());
    const QColor text = palette().color(QPalette::WindowText);
    if (!_decoration.labelText.isEmpty()) {
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        p.setFont(f);
        p.setPen(text);
        p.drawText(QRectF(0, 0, width(), labelHeight() - 4), Qt::AlignLeft | Qt::AlignVCenter, _decoration.labelText);
    }
    if (!_decoration.collapsed) {
        // The pen straddles its path, so a border of 2 is inset by 1 to stay inside the box.
        const double half = _decoration.borderWidth / 2;
        const QRectF box = field.adjusted(half, half, -half, -half);
        QPainterPath path;
        path.addRoundedRect(box, _decoration.radius, _decoration.radius);
        if (paintsFill())
            p.fillPath(path, _decoration.fillColor);
        if (_decoration.borderWidth > 0) {
            p.setPen(QPen(currentBorderColor(), _decoration.borderWidth));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
    }
    const QMarginsF pad = _decoration.collapsed ? QMarginsF() : _decoration.contentPadding;
    LucideIconRequest icon;
    icon.size = kFieldIconSize;
    // The icons go with the hint.
    icon.color = _decoration.hintColor.value_or(palette().color(QPalette::PlaceholderText));
    if (!_decoration.prefixIcon.isEmpty()) {
        icon.name = _decoration.prefixIcon;
        // Must match relayout(): with a left padding of 12 the icon covers 12 to 30 and the edit
        // starts at 38.
        LucideIconRenderer::paint(p, QRectF(field.left() + pad.left(), field.center().y() - kFieldIconSize / 2,
                                            kFieldIconSize, kFieldIconSize), icon);
    }
    if (!_decoration.suffixIcon.isEmpty()) {
        icon.name = _decoration.suffixIcon;
        LucideIconRenderer::paint(p, QRectF(field.right() - pad.right() - kFieldIconSize,
                                            field.center().y() - kFieldIconSize / 2, kFieldIconSize, kFieldIconSize),
                                  icon);
    }
    if (_error) {
        QFont f = font();
        f.setPixelSize(scaledTextPixels(12));
        p.setFont(f);
        p.setPen(currentDesktopTheme().error);
        // As a QRectF the box's bottom is top + height, so the text starts 4 below the box and
        // ends where the reserved height does.
        p.drawText(QRectF(pad.left(), field.bottom() + 4, width() - pad.left(), errorHeight() - 4),
                   Qt::AlignLeft | Qt::AlignVCenter, *_error);
    }
}

} // namespace zorv

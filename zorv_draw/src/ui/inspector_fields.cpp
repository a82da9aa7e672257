/*
 * Builds the small labelled controls of an inspector panel: readouts, colour buttons, a slider,
 * and pickers for weight, alignment, arrow mode and text. Values go in through setters and user
 * actions come out as signals; the controls never change an element themselves. Where a setter
 * would set off the same signal as the user, a _setting flag marks the change as the program's own
 * and the handler stays quiet. Constructors call their setters last, once the child widgets exist.
 */
#include "zorv_draw/ui/inspector_fields.h"

#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/ui/inspector_utils.h"
#include "zorv_draw/ui/ui_icons.h"
#include "zorv_ui/text_scale.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::draw {

namespace {
const QColor kFieldAccent(0x25, 0x63, 0xEB);

// Installs a new column layout on self, so self must not have one yet. The caller adds its control
// to the returned column, below the label.
QVBoxLayout *fieldLabelled(QWidget *self, const QString &label) {
    auto *column = new QVBoxLayout(self);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new FieldLabel(label, self));
    return column;
}

// Must stay sorted by weight, since shownWeight keeps the last entry that does not exceed the
// wanted one.
const struct {
    int weight;
    const char *text;
} kFontWeights[] = {{100, "细"}, {300, "轻"}, {400, "常规"}, {500, "中等"}, {600, "半粗"}, {700, "粗体"}, {900, "特粗"}};

QString fieldSegmentStyle() {
    return QStringLiteral("QToolButton { border: 1px solid #E5E7EB; background: palette(base); padding: 4px; }"
                          " QToolButton:checked { background: #2563EB; color: white; border-color: #2563EB; }");
}
} // namespace

FieldLabel::FieldLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    QFont f = font();
    f.setPixelSize(ui::scaledTextPixels(11));
    setFont(f);
    setForegroundRole(QPalette::PlaceholderText);
}

// _text keeps the full string while the box shows a shortened copy, so widening the field can
// bring the hidden part back.
StaticField::StaticField(const QString &label, const QString &text, QWidget *parent) : QWidget(parent), _text(text) {
    auto *column = fieldLabelled(this, label);
    _box = new QLabel(this);
    _box->setMinimumHeight(26);
    _box->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #E5E7EB; border-radius: 4px; padding: 2px 6px; }"));
    column->addWidget(_box);
    elide();
}

void StaticField::setText(const QString &text) {
    _text = text;
    elide();
}

void StaticField::resizeEvent(QResizeEvent *) { elide(); }

// The 14 is the box's horizontal padding and border, 6 + 1 on each side, so a 100 pixel box has 86
// for text. The floor of 10 covers a box that has not been given a useful width yet.
void StaticField::elide() { _box->setText(_box->fontMetrics().elidedText(_text, Qt::ElideRight, std::max(10, _box->width() - 14))); }

// format() runs before the base class is built, so it must not use any member of the object.
ReadoutField::ReadoutField(const QString &label, std::optional<double> value, QWidget *parent)
    : StaticField(label, format(value), parent) {}

void ReadoutField::setValue(std::optional<double> value) { setText(format(value)); }

// Shows whole numbers: 2.5 reads "3" and -0.4 reads "0". A missing, infinite or NaN value reads
// "-".
QString ReadoutField::format(std::optional<double> value) {
    if (!value || !std::isfinite(*value))
        return QStringLiteral("-");
    const long long n = std::llround(*value);
    return QString::number(n == 0 ? 0LL : n);
}

ColorButtonField::ColorButtonField(const QString &label, QWidget *parent) : QWidget(parent) {
    auto *column = fieldLabelled(this, label);
    _button = new QToolButton(this);
    _button->setMinimumHeight(28);
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _button->setIconSize(QSize(36, 16));
    connect(_button, &QToolButton::clicked, this, [this] {
        if (isEnabled())
            Q_EMIT tapped();
    });
    column->addWidget(_button);
    setColor(std::nullopt);
}

// Redraws the button's icon; nullopt means no colour and shows a "ban" sign instead of a swatch.
void ColorButtonField::setColor(std::optional<Argb> color) {
    _color = color;
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones: at ratio 2 it holds 72 by
    // 32 pixels, and the drawing below still uses 36 by 16.
    QPixmap swatch(QSize(36, 16) * ratio);
    swatch.setDevicePixelRatio(ratio);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    p.setRenderHint(QPainter::Antialiasing);
    if (color) {
        p.setBrush(QColor::fromRgba(*color));
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        // The half pixel inset puts the one pixel outline on whole pixels and inside the pixmap.
        p.drawRoundedRect(QRectF(0.5, 0.5, 35, 15), 3, 3);
    } else {
        // An x of 10 centres the 16 wide icon in 36.
        p.drawPixmap(10, 0, lucidePixmap(QStringLiteral("ban"), isEnabled() ? palette().color(QPalette::WindowText) : QColor(0x9C, 0xA3, 0xAF), 16, ratio));
    }
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    _button->setIcon(QIcon(swatch));
}

TextSwatchButton::TextSwatchButton(QWidget *parent) : QWidget(parent) {
    setFixedSize(40, 24);
    setCursor(Qt::PointingHandCursor);
}

void TextSwatchButton::setColor(Argb color) {
    _color = color;
    update();
}

void TextSwatchButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromRgba(_color));
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

void TextSwatchButton::mouseReleaseEvent(QMouseEvent *e) {
    // Acts on release, and only inside the swatch, so a press can be abandoned by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled())
        Q_EMIT tapped();
}

ColorSwatch::ColorSwatch(Argb color, QWidget *parent) : QWidget(parent), _color(color) {
    setFixedSize(24, 24);
    setToolTip(tooltipFor(color));
    setCursor(Qt::PointingHandCursor);
}

// Eight digits with alpha first, so 0xFF3B82F6 reads "#ff3b82f6".
QString ColorSwatch::tooltipFor(Argb color) { return QStringLiteral("#%1").arg(color, 8, 16, QLatin1Char('0')); }

void ColorSwatch::setSelected(bool selected) {
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromRgba(_color));
    p.setPen(_selected ? QPen(kFieldAccent, 2) : QPen(QColor(0, 0, 0, 40), 1));
    // The inset is the same for both pens, so selecting thickens the outline without moving it,
    // and the wider pen still fits the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
}

void ColorSwatch::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled())
        Q_EMIT tapped();
}

// QSlider works in integers, so the range is spread over kSteps positions. The maximum must differ
// from the minimum, because setValue divides by their distance.
SliderField::SliderField(const QString &label, double minimum, double maximum, int decimals, QWidget *parent)
    : QWidget(parent), _minimum(minimum), _maximum(maximum), _decimals(decimals) {
    auto *column = fieldLabelled(this, label);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setRange(0, kSteps);
    _slider->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal { background: #2563EB; border-radius: 2px; }"));
    _readout = new QLabel(this);
    _readout->setMinimumWidth(40);
    _readout->setAlignment(Qt::AlignCenter);
    _readout->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #E5E7EB; border-radius: 4px; padding: 1px 4px; }"));
    row->addWidget(_slider, 1);
    row->addWidget(_readout);
    column->addLayout(row);
    connect(_slider, &QSlider::valueChanged, this, [this](int position) {
        if (_setting)
            return;
        // A linear map: with a range of 0 to 20, a quarter of the way along gives 5.
        _value = _minimum + (_maximum - _minimum) * position / kSteps;
        _readout->setText(readout());
        // The second argument tells whether the thumb is being dragged. This lets a listener treat
        // values in mid-drag as provisional and wait for released.
        Q_EMIT changed(_value, _slider->isSliderDown());
    });
    connect(_slider, &QSlider::sliderReleased, this, &SliderField::released);
    setValue(minimum);
}

// Keeps the value as given, even outside the range. With a range of 0 to 20, a value of 30 reads
// as 30 while the thumb rests at the end.
void SliderField::setValue(double value) {
    _value = value;
    _readout->setText(readout());
    if (_slider->isSliderDown())
        return; // the thumb stays under the pointer
    // Without the flag, moving the thumb would run the valueChanged handler, which would replace
    // _value with the nearest step's value and emit changed. Restoring the old flag rather than
    // false keeps nested calls quiet.
    const bool was = std::exchange(_setting, true);
    _slider->setValue(int(std::lround((thumbValue() - _minimum) / (_maximum - _minimum) * kSteps)));
    _setting = was;
}

double SliderField::thumbValue() const { return std::clamp(_value, _minimum, _maximum); }

QString SliderField::readout() const { return QString::number(_value, 'f', _decimals); }

// Picks the heaviest listed weight not above the given one: 650 shows as 600, and 450 as 400.
// Anything below 100 shows as 100, and no weight counts as 600.
int FontWeightDropdown::shownWeight(std::optional<int> weight) {
    const int w = weight.value_or(600);
    int shown = kFontWeights[0].weight;
    for (const auto &k : kFontWeights) {
        if (k.weight <= w)
            shown = k.weight;
    }
    return shown;
}

FontWeightDropdown::FontWeightDropdown(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _combo = new QComboBox(this);
    for (const auto &k : kFontWeights)
        _combo->addItem(QString::fromUtf8(k.text), k.weight);
    column->addWidget(_combo);
    // activated reports the user's choices and not setCurrentIndex; choosing the entry already
    // shown emits chosen again.
    connect(_combo, &QComboBox::activated, this, [this](int index) {
        if (!_setting)
            Q_EMIT chosen(_combo->itemData(index).toInt());
    });
    setElement(nullptr);
}

void FontWeightDropdown::setElement(const ElementPtr &element) {
    const std::optional<TextStyle> style = textStyleOf(element);
    const int weight = shownWeight(style ? style->fontWeight : std::nullopt);
    const bool was = std::exchange(_setting, true);
    // findData always finds an entry, because shownWeight returns only weights from the table that
    // filled the combo.
    _combo->setCurrentIndex(_combo->findData(weight));
    _setting = was;
    _combo->setEnabled(element != nullptr);
}

QString FontWeightDropdown::currentText() const { return _combo->currentText(); }

AlignmentControl::AlignmentControl(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const std::pair<const char *, TextAlign> items[] = {{"左", TextAlign::left}, {"中", TextAlign::center}, {"右", TextAlign::right}};
    for (const auto &[text, align] : items) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(text));
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(fieldSegmentStyle());
        const TextAlign a = align;
        // The buttons are not made exclusive here, so a click toggles just its own button. A call
        // to setElement puts all three right again.
        connect(b, &QToolButton::clicked, this, [this, a] { Q_EMIT chosen(a); });
        row->addWidget(b);
        _segments.append(b);
    }
    setElement(nullptr);
}

// Text elements carry their own alignment and shapes that of their label. No element, or another
// kind, shows as centred.
void AlignmentControl::setElement(const ElementPtr &e) {
    TextAlign current = TextAlign::center;
    if (e) {
        if (const auto *t = e->as<TextElement>())
            current = t->fields().textAlign;
        else if (const auto *d = e->as<DrawioShapeElement>())
            current = d->label().labelAlign;
        else if (const auto *r = e->as<RectElement>())
            current = r->label().labelAlign;
        else if (const auto *el = e->as<EllipseElement>())
            current = el->label().labelAlign;
    }
    // Must match the order in which the constructor appended the segments.
    const TextAlign order[] = {TextAlign::left, TextAlign::center, TextAlign::right};
    for (int i = 0; i < 3; ++i)
        _segments[i]->setChecked(order[i] == current);
}

LineArrowModeControl::LineArrowModeControl(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        LineArrowMode mode;
        const char *name;
        const char *icon;
        const char *text;
    } items[] = {{LineArrowMode::none, "none", "minus", "无箭头"},
                 {LineArrowMode::single, "single", "arrow-right", "单向箭头"},
                 {LineArrowMode::both, "both", "arrow-left-right", "双向箭头"}};
    for (const auto &k : items) {
        auto *b = new QToolButton(this);
        b->setObjectName(QStringLiteral("line-arrow-mode-") + QString::fromLatin1(k.name));
        b->setText(QString::fromUtf8(k.text));
        b->setAccessibleName(b->text());
        b->setIcon(lucideIcon(QString::fromLatin1(k.icon), palette().color(QPalette::WindowText), 18, devicePixelRatioF()));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(fieldSegmentStyle());
        const LineArrowMode mode = k.mode;
        // As with alignment, a click toggles only its own button, and setMode restores the single
        // checked one. Nothing is checked until setMode is first called.
        connect(b, &QToolButton::clicked, this, [this, mode] { Q_EMIT chosen(mode); });
        row->addWidget(b);
        _options.append(b);
    }
}

void LineArrowModeControl::setMode(LineArrowMode mode) {
    // Same order as the items in the constructor, since _options is matched by index.
    const LineArrowMode order[] = {LineArrowMode::none, LineArrowMode::single, LineArrowMode::both};
    for (int i = 0; i < 3; ++i)
        _options[i]->setChecked(order[i] == mode);
}

TextReadout::TextReadout(QWidget *parent) : QWidget(parent) {
    auto *column = fieldLabelled(this, QStringLiteral("内容"));
    _field = new QPlainTextEdit(this);
    _field->setObjectName(QStringLiteral("TextReadout"));
    const int line = _field->fontMetrics().lineSpacing();
    // The field may grow from one line of text to three, with 12 pixels to spare.
    _field->setMinimumHeight(line + 12);
    _field->setMaximumHeight(3 * line + 12);
    // Leaving the field and Ctrl+Enter are caught in eventFilter, since the edit has no signal for
    // either.
    _field->installEventFilter(this);
    column->addWidget(_field);
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        if (!_setting)
            Q_EMIT changed(_field->toPlainText());
    });
    setElement(nullptr);
}

// Can be called after every change to the element. The text is replaced when another element is
// shown, or when the same one has new text and the field lacks focus.
void TextReadout::setElement(const ElementPtr &element) {
    const std::optional<QString> id = element ? std::optional(element->id()) : std::nullopt;
    const QString text = textOf(element);
    _field->setEnabled(element != nullptr);
    _field->setPlaceholderText(element ? QStringLiteral("输入文字内容") : QStringLiteral("未选择对象"));
    if (_field->hasFocus() && id == _lastId)
        return; // typing is never overwritten by its own echo
    // Setting identical text again would still move the cursor and clear the undo history.
    if (id == _lastId && _field->toPlainText() == text)
        return;
    _lastId = id;
    // setPlainText fires textChanged, which would otherwise report the loaded text as an edit by
    // the user.
    const bool was = std::exchange(_setting, true);
    _field->setPlainText(text);
    QTextCursor end = _field->textCursor();
    end.movePosition(QTextCursor::End);
    _field->setTextCursor(end);
    _setting = was;
}

// changed follows each edit, while committed marks the end of one. It is sent whenever focus
// leaves, even if the text is the same as before.
bool TextReadout::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _field) {
        if (event->type() == QEvent::FocusOut) {
            Q_EMIT committed(_field->toPlainText());
        } else if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & Qt::ControlModifier)) {
                Q_EMIT committed(_field->toPlainText());
                _field->setFocus();
                // Swallows the key so that the edit does not handle it as well; a focus change
                // goes on to the edit as usual.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zorv::draw

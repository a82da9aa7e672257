#pragma once
// The small views the right inspector is built from. They know nothing of the canvas
// controller: each shows the values it is given and reports input through its signals. A
// field given no action is disabled: it shows its value and ignores input.
#include "zorv_draw/elements/canvas_element.h"
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/elements/line_arrow.h"

#include <QLabel>
#include <QWidget>

#include <optional>

class QComboBox;
class QPlainTextEdit;
class QSlider;
class QToolButton;

namespace zorv::draw {

// A small grey label.
class FieldLabel : public QLabel {
    Q_OBJECT
public:
    explicit FieldLabel(const QString &text, QWidget *parent = nullptr);
};

// A label above a read-only box showing one line of text, cut with an ellipsis.
class StaticField : public QWidget {
    Q_OBJECT
public:
    StaticField(const QString &label, const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return _text; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QLabel *_box = nullptr;
    QString _text;
};

// A StaticField of a number rounded to a whole one (halves away from zero), "-" without one.
class ReadoutField : public StaticField {
    Q_OBJECT
public:
    ReadoutField(const QString &label, std::optional<double> value, QWidget *parent = nullptr);
    void setValue(std::optional<double> value);
    static QString format(std::optional<double> value);
};

// A label above a button showing a swatch of the colour (a no-colour sign without one).
class ColorButtonField : public QWidget {
    Q_OBJECT
public:
    ColorButtonField(const QString &label, QWidget *parent = nullptr);
    void setColor(std::optional<Argb> color);
    std::optional<Argb> color() const { return _color; }
    QToolButton *button() const { return _button; }
Q_SIGNALS:
    void tapped();

private:
    QToolButton *_button = nullptr;
    std::optional<Argb> _color;
};

// A 40 x 24 swatch of a colour.
class TextSwatchButton : public QWidget {
    Q_OBJECT
public:
    explicit TextSwatchButton(QWidget *parent = nullptr);
    void setColor(Argb color);
    Argb color() const { return _color; }
Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Argb _color = kBlack;
};

// A small swatch, framed in the accent when selected; its tooltip is "#" and the eight
// lower-case hexadecimal digits of the colour.
class ColorSwatch : public QWidget {
    Q_OBJECT
public:
    ColorSwatch(Argb color, QWidget *parent = nullptr);
    Argb color() const { return _color; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    static QString tooltipFor(Argb color);
Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Argb _color;
    bool _selected = false;
};

// A label above a continuous slider and a readout of the given value (not the clamped one),
// with a fixed number of decimals. A drag reports every value with dragging set, then
// released(); a key or a click on the track reports one value with dragging unset.
class SliderField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 1000;

    SliderField(const QString &label, double minimum, double maximum, int decimals, QWidget *parent = nullptr);
    // Shows the value; reports nothing.
    void setValue(double value);
    double value() const { return _value; }
    QString readout() const;
    QSlider *slider() const { return _slider; }
    // The thumb's position as a value: the shown value clamped into the range.
    double thumbValue() const;
Q_SIGNALS:
    void changed(double value, bool dragging);
    void released();

private:
    double _minimum;
    double _maximum;
    int _decimals;
    double _value = 0;
    bool _setting = false;
    QSlider *_slider = nullptr;
    QLabel *_readout = nullptr;
};

// The seven listed font weights; the shown one is the element's weight (600 "半粗" when it
// has none), or the next lighter listed weight for one not listed.
class FontWeightDropdown : public QWidget {
    Q_OBJECT
public:
    explicit FontWeightDropdown(QWidget *parent = nullptr);
    void setElement(const ElementPtr &element);
    QComboBox *combo() const { return _combo; }
    QString currentText() const;
    // The listed weight shown for a weight.
    static int shownWeight(std::optional<int> weight);
Q_SIGNALS:
    void chosen(int weight);

private:
    QComboBox *_combo = nullptr;
    bool _setting = false;
};

// "左", "中", "右": the element's alignment selected (centre for kinds without one; a
// justified text selects none).
class AlignmentControl : public QWidget {
    Q_OBJECT
public:
    explicit AlignmentControl(QWidget *parent = nullptr);
    void setElement(const ElementPtr &element);
    QList<QToolButton *> segments() const { return _segments; }
Q_SIGNALS:
    void chosen(TextAlign align);

private:
    QList<QToolButton *> _segments;
};

// "无箭头", "单向箭头", "双向箭头".
class LineArrowModeControl : public QWidget {
    Q_OBJECT
public:
    explicit LineArrowModeControl(QWidget *parent = nullptr);
    void setMode(LineArrowMode mode);
    QList<QToolButton *> options() const { return _options; }
Q_SIGNALS:
    void chosen(LineArrowMode mode);

private:
    QList<QToolButton *> _options;
};

// "内容" above a text field of one to three lines bound to an element. Typing reports every
// change; losing the focus or Ctrl+Enter commits. A new element replaces the text (caret at
// the end); the element's own echo of what is being typed never does.
class TextReadout : public QWidget {
    Q_OBJECT
public:
    explicit TextReadout(QWidget *parent = nullptr);
    void setElement(const ElementPtr &element);
    QPlainTextEdit *field() const { return _field; }
    const std::optional<QString> &lastElementId() const { return _lastId; }
Q_SIGNALS:
    void changed(const QString &text);
    void committed(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *_field = nullptr;
    std::optional<QString> _lastId;
    bool _setting = false;
};

} // namespace zorv::draw

#pragma once
// The modal colour picker: preset swatches, a saturation and value box with a hue bar, and a
// hexadecimal field beside a swatch of the current colour. The colour is always opaque. It
// comes in two copies that differ only in their texts and presets: the public one (Chinese)
// and the text toolbar's (English).
#include "zorv_draw/elements/element_values.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <optional>

class QLineEdit;
class QPushButton;

namespace zorv::draw {

class ColorDot;
class RgbSpectrumPicker;

struct ColorPickerTexts {
    QString title;
    QString cancel;
    QString apply;

    // "颜色选择器", "取消", "应用".
    static ColorPickerTexts chinese();
    // "Text color", "Cancel", "Apply".
    static ColorPickerTexts textToolbar();
};

class ColorPickerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 280;

    // 19: 0xFF111827, then grey to rose.
    static const QList<Argb> &presets();
    // 20: black, white, then grey to rose.
    static const QList<Argb> &textToolbarPresets();

    ColorPickerDialog(Argb initialColor, const QList<Argb> &presets, const ColorPickerTexts &texts,
                      QWidget *parent = nullptr);
    ~ColorPickerDialog() override;

    // Opens the dialog modal on the parent's window and waits for it: the colour applied, or
    // none when cancelled or dismissed (also when the parent goes meanwhile).
    static QCoro::Task<std::optional<Argb>> pick(QWidget *parent, Argb initialColor, QList<Argb> presets,
                                                 ColorPickerTexts texts);

    // The current colour: opaque.
    Argb color() const;
    double hue() const { return _hue; }
    double saturation() const { return _saturation; }
    double value() const { return _value; }
    // The colour applied; none until the apply button closes the dialog.
    std::optional<Argb> result() const { return _result; }

    QLineEdit *hexField() const { return _hex; }
    RgbSpectrumPicker *spectrum() const { return _spectrum; }
    QList<ColorDot *> presetDots() const { return _dots; }
    ColorDot *currentDot() const { return _current; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *applyButton() const { return _apply; }

    // The low 24 bits in six upper-case hexadecimal digits.
    static QString hexFor(Argb color);
    // "#" removed anywhere, blanks trimmed; six digits RRGGBB get alpha FF, eight are AARRGGBB;
    // anything else is none.
    static std::optional<Argb> parseHex(const QString &text);
    struct Hsv {
        double hue = 0; // degrees, 0 for greys
        double saturation = 0;
        double value = 0;
    };
    static Hsv toHsv(Argb color);
    // Opaque; components rounded; 360 is 0.
    static Argb fromHsv(double hue, double saturation, double value);

    void setColor(Argb color);
    void done(int code) override;

Q_SIGNALS:
    // Once: when the dialog closes, or when it is destroyed open (its window went).
    void ended();

private:
    void setHex(const QString &text);
    void setSpectrumColor(double hue, double saturation, double value);
    void refresh();

    double _hue = 0;
    double _saturation = 0;
    double _value = 0;
    std::optional<Argb> _result;
    bool _ended = false;
    QList<ColorDot *> _dots;
    RgbSpectrumPicker *_spectrum = nullptr;
    ColorDot *_current = nullptr;
    QLineEdit *_hex = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_apply = nullptr;
};

} // namespace zorv::draw

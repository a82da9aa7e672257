#pragma once
// A slider over a range cut into equal steps, with its value shown beside it:
// the value label, then the slider (a bubble with the label over the knob while
// it is dragged). The page owns the value; the slider reports each new step.
#include "kit/settings/settings_controls.h"

#include <QWidget>

#include <functional>

namespace zorv {

class DesktopText;

class SettingsSlider : public SettingsPainted {
    Q_OBJECT
public:
    struct Settings {
        double value = 0, min = 0, max = 1;
        int divisions = 1; // steps between min and max
        QString label;     // shown in the bubble while dragging
        std::function<void(double)> onChanged;
    };
    explicit SettingsSlider(Settings settings, QWidget *parent = nullptr);

    double value() const { return _settings.value; }
    void setValue(double value);
    void setLabel(const QString &label);
    // The step nearest to a value, clamped into the range.
    double snap(double value) const;
    // Moves to the step nearest the x position (as a press or drag there), reporting a change.
    void moveTo(double x);
    // One step up or down (arrow keys).
    void step(int steps);
    bool isDragging() const { return _dragging; }
    QRectF trackRect() const;

    QSize sizeHint() const override { return QSize(190, 28); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void report(double value);
    Settings _settings;
    bool _dragging = false;
};

class SettingsValueSlider : public QWidget {
    Q_OBJECT
public:
    SettingsValueSlider(const QString &valueLabel, SettingsSlider::Settings slider, QWidget *parent = nullptr);
    DesktopText *valueLabel() const { return _valueLabel; }
    SettingsSlider *slider() const { return _slider; }

private:
    DesktopText *_valueLabel;
    SettingsSlider *_slider;
};

} // namespace zorv

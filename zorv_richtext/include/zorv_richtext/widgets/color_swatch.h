#pragma once
// A small box showing one colour: a tooltip naming its value ("#aarrggbb"), a border that
// marks the current choice, and a tap reported to the owner. It keeps no state; the owner
// builds it anew with another selected flag.
#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace zorv::richtext {

class ColorSwatch final : public QAbstractButton {
public:
    static constexpr int boxWidth = 34;
    static constexpr int boxHeight = 26;
    static constexpr double radius = 6;

    ColorSwatch(QRgb color, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);

    QRgb color() const { return _color; }
    bool isSelected() const { return _selected; }
    // "#" and the eight lower-case hexadecimal digits of the ARGB value.
    static QString tooltipText(QRgb color);
    double borderWidth() const { return _selected ? 2 : 1; }
    QColor borderColor() const;
    QSize sizeHint() const override { return {boxWidth, boxHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // The tap target is the rounded box.
    bool hitButton(const QPoint &position) const override;

private:
    QRgb _color;
    bool _selected;
    std::function<void()> _onTap;
};

} // namespace zorv::richtext

#pragma once
// A box of a fixed width and/or height, with an optional child. A box with a
// width, no height and no child is a plain horizontal gap.
#include <QWidget>

#include <optional>

namespace zorv {

class SizedBox : public QWidget {
    Q_OBJECT
public:
    SizedBox(std::optional<int> width, std::optional<int> height, QWidget *child = nullptr, QWidget *parent = nullptr);
    static SizedBox *gap(int width) { return new SizedBox(width, std::nullopt); }
    const std::optional<int> &boxWidth() const { return _width; }
    const std::optional<int> &boxHeight() const { return _height; }
    QWidget *child() const { return _child; }
    bool isHorizontalGap() const { return _width && !_height && !_child; }

private:
    std::optional<int> _width, _height;
    QWidget *_child;
};

} // namespace zorv

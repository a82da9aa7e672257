/*
 * Fixes the width and height that are given, leaving an absent one to the surrounding layout, and
 * lets a child fill the box through a margin-free layout.
 */
#include "kit/app/sized_box.h"
#include "moc_sized_box.cpp"

#include <QVBoxLayout>

namespace zorv {

SizedBox::SizedBox(std::optional<int> width, std::optional<int> height, QWidget *child, QWidget *parent)
    : QWidget(parent), _width(width), _height(height), _child(child) {
    if (width)
        setFixedWidth(*width);
    if (height)
        setFixedHeight(*height);
    if (child) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }
}

} // namespace zorv

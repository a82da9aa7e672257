#pragma once
// A floating, slightly translucent white box with rounded corners and a soft shadow around a
// row of controls.
#include <QFrame>

namespace zorv::draw {

class FloatingPill : public QFrame {
    Q_OBJECT
public:
    explicit FloatingPill(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }

private:
    QWidget *_child;
};

} // namespace zorv::draw

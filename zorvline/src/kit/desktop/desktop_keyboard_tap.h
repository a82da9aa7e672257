#pragma once
// Keyboard use of a painted control that acts on a click (a chip, a card, a tap area): Tab
// reaches it, Space or Enter runs its action, and a ring in the accent shows while it has the
// keyboard. A click leaves no ring behind.
#include <functional>

class QWidget;

namespace zorv {

// `radius` is the corner radius of the ring, drawn just inside the widget's edge.
void makeKeyboardTappable(QWidget *widget, std::function<void()> onTap, double radius = 8);

} // namespace zorv

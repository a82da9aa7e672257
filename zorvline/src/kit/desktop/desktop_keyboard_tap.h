#pragma once
// Keyboard use of a painted control that acts on a click (a chip, a card, a tap area): Tab
// reaches it, Space or Enter runs its action, and a ring in the accent shows while it has the
// keyboard. A click leaves no ring behind.
#include <functional>

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

namespace zorv {

// `radius` is the corner radius of the ring, drawn just inside the widget's edge.
void makeKeyboardTappable(QWidget *widget, std::function<void()> onTap, double radius = 8);
// Only the ring, for a stop that has keys of its own (a view that the arrows scroll).
void showKeyboardRing(QWidget *widget, double radius = 8);
// A view that Tab stops at while it has more than it shows (the arrows then scroll it), with the
// ring while it has the keyboard; with all of its content in view, Tab passes it by.
void makeKeyboardScrollView(QAbstractScrollArea *area, double radius = 8);
// The view follows the keyboard: a control inside it that Tab reaches comes into view whole (a
// field taller than the view shows its start).
void scrollToKeyboardFocus(QScrollArea *area);

} // namespace zorv

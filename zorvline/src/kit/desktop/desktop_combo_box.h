#pragma once
// A stock combo box drawn like the kit's filled fields in either brightness: the fill,
// border, text and open list follow the theme, also after it changes.
class QComboBox;

namespace zorv {

void makeKitComboBox(QComboBox *box, double radius = 8);

} // namespace zorv

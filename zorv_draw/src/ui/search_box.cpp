#include "zorv_draw/ui/search_box.h"

#include "zorv_draw/ui/ui_icons.h"

namespace zorv::draw {

SearchBox::SearchBox(QWidget *parent) : QLineEdit(parent) {
    setPlaceholderText(QStringLiteral("搜索图形"));
    setClearButtonEnabled(false);
    addAction(lucideIcon(QStringLiteral("search"), QColor(0x9C, 0xA3, 0xAF), 16, devicePixelRatioF()), QLineEdit::LeadingPosition);
    setMinimumHeight(32);
    setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #E5E7EB; border-radius: 6px; padding: 2px 6px; }"
                                 " QLineEdit:focus { border: 1px solid #2563EB; }"));
}

} // namespace zorv::draw

#pragma once
// A one-line search field with the hint "搜索图形" and a search icon, outlined in blue while
// it has the focus; every change reports the whole text.
#include <QLineEdit>

namespace zorv::draw {

class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchBox(QWidget *parent = nullptr);
};

} // namespace zorv::draw

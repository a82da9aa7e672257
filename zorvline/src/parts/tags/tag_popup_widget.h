#pragma once
// The tag picker's popup view: a search-and-add field with a close button, an
// "添加标签：" row for the typed name and the list of tags with check marks.
// It borrows its controller from the screen that opened it.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopSidebarSearchField;
class TagPopupController;

class TagPopupWidget : public ui::MvcView {
    Q_OBJECT
public:
    TagPopupWidget(TagPopupController *controller, std::function<void()> onChanged = {}, bool singleSelect = false,
                   QWidget *parent = nullptr);

    TagPopupController *tagController() const;
    DesktopSidebarSearchField *searchField() const { return _search; }
    DesktopButton *closeButton() const { return _close; }
    // The "添加标签：" row while the field holds a name, else null.
    QWidget *addRow() const { return _addRow; }
    // The tag rows shown now, in order; each carries its name in the property "tagName".
    QList<QWidget *> tagRows() const;

    // What a tap on the add row, a submit and a tap on a row do.
    void runAdd();
    void runToggle(const QString &tag);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<> runToggleChecked(QPointer<TagPopupWidget> self, QString tag);

    std::function<void()> _onChanged;
    bool _singleSelect;
    DesktopSidebarSearchField *_search = nullptr;
    DesktopButton *_close = nullptr;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _addRow;
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
};

// Opens the picker under the anchor, `width` × `height`, not modal.
void showTagPopup(QWidget *anchor, TagPopupController *controller, std::function<void()> onChanged,
                  bool singleSelect = false, double width = 300, double height = 300);

} // namespace zorv

#pragma once
// Shows the editor's slash menu: a drop menu 300 wide with rows of 36, at most 240 high, below
// the typed slash (above it when that fits worse), in a popup window that leaves the keyboard
// with the editor. A press outside closes it; a click on a row runs its action.
#include <QObject>
#include <QPointer>

class QWidget;

namespace zorv::ui {
class DropMenuWidget;
class PopupWindowWidget;
} // namespace zorv::ui

namespace zorv::editor {

class ZovPopupTool;
struct ZovPopupToolMenu;

class SlashMenuView : public QObject {
    Q_OBJECT
public:
    // `view` is the editor's viewport: the tool's anchor is in its coordinates.
    SlashMenuView(ZovPopupTool &tool, QWidget *view, QObject *parent = nullptr);
    ~SlashMenuView() override;

    ui::PopupWindowWidget *popup() const { return _popup; }
    ui::DropMenuWidget *menu() const;

Q_SIGNALS:
    // A menu was shown (again, on every refresh).
    void presented(ui::PopupWindowWidget *popup);

private:
    void present(const ZovPopupToolMenu &menu);
    void dismiss();

    ZovPopupTool &_tool;
    QPointer<QWidget> _view;
    QPointer<ui::PopupWindowWidget> _popup;
};

} // namespace zorv::editor

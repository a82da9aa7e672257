#pragma once
// The note page of a task item: the hint without an item, a progress
// indicator while loading, then the editor with its outline, the save button
// and the menu for saving, copying and pasting.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

namespace ui {
class SplitLayout;
}
class DesktopButton;
class TaskNodeNoteController;

class TaskNodeNoteView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskNodeNoteView(TaskNodeNoteController *controller, QWidget *parent = nullptr);
    TaskNodeNoteController *noteController() const;

    QWidget *emptyState() const { return _empty; }
    QWidget *loadingState() const { return _loading; }
    QWidget *editorArea() const { return _editorArea; }
    DesktopButton *saveButton() const { return _save; }
    DesktopButton *outlineButton() const { return _outline; }
    DesktopButton *menuButton() const { return _menu; }
    void showContextMenu();

protected:
    void build() override;

private:
    QWidget *_empty = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_editorArea = nullptr;
    QWidget *_editorHost = nullptr;
    ui::SplitLayout *_split = nullptr;
    DesktopButton *_save = nullptr;
    DesktopButton *_outline = nullptr;
    DesktopButton *_menu = nullptr;
    QPointer<QWidget> _shownEditor;
};

} // namespace zorv

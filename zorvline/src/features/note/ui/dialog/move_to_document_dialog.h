#pragma once
// The view of the chooser of where a note goes as a document page: step 1 lists the
// repositories, step 2 the groups of the chosen one; "确定" closes with the group's uuid.
#include "features/note/ui/dialog/note_dialog_parts.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopDialogFrame;
class MoveToDocumentController;
class NoteDialogStepIndicator;

class MoveToDocumentDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 500;
    static constexpr double dialogHeight = 550;

    // Takes the controller as its child.
    explicit MoveToDocumentDialog(MoveToDocumentController *controller, QWidget *parent = nullptr);
    MoveToDocumentController *moveController() const;

    // Shows the dialog with a new controller over the context's window (a tap outside closes
    // it): the chosen group's uuid, none when it closed without one.
    static QCoro::Task<std::optional<QString>> show(QWidget *context);

    DesktopDialogFrame *frame() const { return _frame; }
    DesktopButton *confirmButton() const { return _confirm; }
    DesktopButton *cancelButton() const { return _cancel; }
    DesktopButton *backButton() const { return _back; }
    NoteDialogStepIndicator *stepIndicator() const { return _steps; }

protected:
    void build() override;

private:
    QWidget *buildBody();
    // The list the body shows, if any.
    NoteDialogRowList *shownList() const;

    DesktopDialogFrame *_frame = nullptr;
    NoteDialogStepIndicator *_steps = nullptr;
    DesktopButton *_back = nullptr;
    DesktopButton *_confirm = nullptr;
    DesktopButton *_cancel = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    QPointer<QWidget> _body;
    // Where the keyboard was in the last list shown, and what that list showed.
    NoteDialogListFocus _listFocus;
    QString _listShows;
    QString _shownRepository;
};

} // namespace zorv

#pragma once
// The view of sending a note to an AI employee: step 0 searches and lists the online
// employees, step 1 shows what goes to whom with an optional instruction and sends it.
#include "features/note/ui/dialog/note_dialog_parts.h"
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class QPlainTextEdit;
class QStackedLayout;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopDialogFrame;
class DesktopText;
class DesktopTextField;
class SendToEmployeeController;
struct ZorvNote;

// One row of step 0: avatar, name, description and the online dot; under the mouse or the
// keyboard it takes the accent border and background.
class EmployeeListItem : public NoteDialogListRow {
    Q_OBJECT
public:
    EmployeeListItem(const pilot::AiEmployeeEntity &employee, std::function<void()> onTap, QWidget *parent = nullptr);
    const pilot::AiEmployeeEntity &employee() const { return _employee; }
    bool isHovered() const { return _hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    pilot::AiEmployeeEntity _employee;
    bool _hovered = false;
};

class SendToEmployeeDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 520;
    static constexpr double maxContentHeight = 620;

    // Takes the controller as its child.
    explicit SendToEmployeeDialog(SendToEmployeeController *controller, QWidget *parent = nullptr);
    SendToEmployeeController *sendController() const;

    // Shows the dialog for the note over the context's window (a tap outside closes it);
    // completes when it closes.
    static QCoro::Task<> show(QWidget *context, const ZorvNote &note);

    DesktopDialogFrame *frame() const { return _frame; }
    DesktopText *titleText() const { return _title; }
    DesktopButton *backButton() const { return _back; }
    DesktopTextField *searchField() const { return _search; }
    DesktopButton *clearSearchButton() const { return _clearSearch; }
    QPlainTextEdit *instructionField() const { return _instruction; }
    DesktopButton *sendButton() const { return _send; }
    DesktopButton *cancelButton() const { return _cancel; }
    QList<EmployeeListItem *> listItems() const;

protected:
    void build() override;

private:
    QWidget *buildStep0();
    QWidget *buildStep1();
    void refreshList();
    void refreshConfirmCards();
    void refreshSendButton();
    void placeInHost();
    void styleInstruction();
    void styleSearch();

    DesktopDialogFrame *_frame = nullptr;
    DesktopText *_title = nullptr;
    DesktopButton *_back = nullptr;
    QStackedLayout *_pages = nullptr;
    QWidget *_loadingPage = nullptr;
    QWidget *_emptyPage = nullptr;
    QWidget *_listPage = nullptr;
    QWidget *_confirmPage = nullptr;
    DesktopTextField *_search = nullptr;
    DesktopButton *_clearSearch = nullptr;
    QWidget *_listBox = nullptr;
    QVBoxLayout *_listRows = nullptr;
    QWidget *_listScroll = nullptr;
    QVBoxLayout *_cards = nullptr;
    QPointer<QWidget> _cardsContent;
    QPlainTextEdit *_instruction = nullptr;
    DesktopButton *_send = nullptr;
    DesktopButton *_cancel = nullptr;
    QString _shownListKey;
    QString _shownCardsKey;
    int _shownStep = -1;
};

} // namespace zorv

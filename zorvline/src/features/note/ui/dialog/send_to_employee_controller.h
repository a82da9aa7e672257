#pragma once
// Handing a note to an AI employee as a chat message, in two steps: choose one of the
// employees that are online (step 0), then confirm, with an optional instruction, and send
// (step 1). One controller per opening of the dialog.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/note_records.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class SendToEmployeeController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit SendToEmployeeController(const ZorvNote &note, QObject *parent = nullptr);
    static SendToEmployeeController *fromNote(const ZorvNote &note) { return new SendToEmployeeController(note); }

    QString noteTitle;
    QString noteText;
    QString itemTypeLabel = QStringLiteral("笔记");
    QString itemIcon = QStringLiteral("file-text");
    // Set by the dialog: closes it with the result true.
    std::function<void()> onSent;
    QList<pilot::AiEmployeeEntity> employees;
    QString searchQuery;
    int currentStep = 0;
    std::optional<QString> selectedEmployeeId;
    QString extraInstruction;
    bool isSending = false;

    void onInitState(QWidget *context, ui::MvcView *view) override;

    QCoro::Task<> loadOnlineEmployees();
    // The employees whose name or description contains the search text (any case).
    QList<pilot::AiEmployeeEntity> filteredEmployees() const;
    std::optional<pilot::AiEmployeeEntity> selectedEmployee() const;
    // The text, cut to 200 UTF-16 units and "..." when longer.
    QString notePreviewContent() const;
    // The message: "【笔记分享】title", an empty line, the text, and the instruction after "---".
    QString buildMessageContent() const;

    void selectEmployee(const QString &employeeId);
    void backToStep1();
    void clearSearch();
    // The search field's text; the view updates.
    void setSearchQuery(const QString &text);
    // The instruction field's text; no update.
    void setExtraInstruction(const QString &text) { extraInstruction = text; }

    QCoro::Task<> sendNoteToEmployee();

Q_SIGNALS:
    // The search text was cleared by the controller (the field follows).
    void searchCleared();

private:
    void toast(const QString &text);
    void finishSending();
    quint64 _loadRequest = 0;
};

} // namespace zorv

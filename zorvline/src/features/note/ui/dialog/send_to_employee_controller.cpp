/*
 * Loads the online AI employees for the dialog, filters them by the search text and sends the note
 * to the chosen one. Initialisation starts the load; picking a row stores the employee's id and
 * moves to the confirmation, from where the send is started. Changes to what is shown are followed
 * by updateView(), from which the dialog redraws itself. Both coroutines can outlive the
 * controller, so after a co_await they reach it only through a QPointer.
 */
#include "features/note/ui/dialog/send_to_employee_controller.h"
#include "moc_send_to_employee_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "core/space/space_util.h"
#include "features/note/ui/dialog/employee_device_client.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

SendToEmployeeController::SendToEmployeeController(const ZorvNote &note, QObject *parent)
    : ui::MvcContextController(parent) {
    noteTitle = note.title.value_or(QStringLiteral("未命名笔记"));
    // A text that exists but is empty wins over the preview; the preview is used only when the
    // note has no text at all, and with neither the text is empty.
    noteText = note.textContent ? *note.textContent : note.previewContent.value_or(QString());
    // The dialog builds itself before the employees are there; without this flag it would show its
    // empty state first.
    setIsLoading(true);
}

void SendToEmployeeController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(loadOnlineEmployees());
}

QCoro::Task<> SendToEmployeeController::loadOnlineEmployees() {
    QPointer<SendToEmployeeController> self(this);
    // Each load takes the next number. If load 1 is still waiting when load 2 starts, load 1 later
    // finds 2 in _loadRequest and drops its result.
    const quint64 request = ++_loadRequest;
    setIsLoading(true);
    updateView();
    QList<pilot::AiEmployeeEntity> online;
    std::exception_ptr failure;
    try {
        std::shared_ptr<EmployeeDeviceClient> client = employeeDeviceClient(SpaceUtil::getCurrentSpaceId());
        const QList<pilot::AiEmployeeEntity> all = co_await client->getEmployees();
        for (const pilot::AiEmployeeEntity &employee : all)
            if (client->isEmployeeOnline(employee.uuid) == true)
                online.append(employee);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AILogger::error(QStringLiteral("加载在线员工列表失败"), failure);
        // The failure may come halfway through the filter loop, so a partial list is thrown away
        // and the dialog shows its empty state.
        online.clear();
    }
    // self is tested first, since _loadRequest belongs to an object that may be gone.
    if (!self || request != self->_loadRequest)
        co_return;
    self->employees = online;
    self->setIsLoading(false);
    self->updateView();
}

QList<pilot::AiEmployeeEntity> SendToEmployeeController::filteredEmployees() const {
    if (searchQuery.isEmpty())
        return employees;
    const QString query = searchQuery.toLower();
    QList<pilot::AiEmployeeEntity> out;
    for (const pilot::AiEmployeeEntity &employee : employees) {
        const bool byName = employee.name.toLower().contains(query);
        const bool byDescription = employee.description && employee.description->toLower().contains(query);
        if (byName || byDescription)
            out.append(employee);
    }
    return out;
}

std::optional<pilot::AiEmployeeEntity> SendToEmployeeController::selectedEmployee() const {
    if (!selectedEmployeeId)
        return std::nullopt;
    // The full list is searched, not the filtered one, so a search that hides the employee does
    // not undo the choice; an id gone after a reload yields nothing.
    for (const pilot::AiEmployeeEntity &employee : employees)
        if (employee.uuid == *selectedEmployeeId)
            return employee;
    return std::nullopt;
}

QString SendToEmployeeController::notePreviewContent() const {
    if (noteText.size() <= 200)
        return noteText;
    return noteText.left(200) + QStringLiteral("...");
}

QString SendToEmployeeController::buildMessageContent() const {
    QString message = QStringLiteral("【") + itemTypeLabel + QStringLiteral("分享】") + noteTitle + u'\n';
    message += u'\n';
    if (!noteText.isEmpty())
        message += noteText + u'\n';
    if (!extraInstruction.isEmpty()) {
        message += u'\n';
        message += QStringLiteral("---\n");
        message += QStringLiteral("附加说明：") + extraInstruction + u'\n';
    }
    return message;
}

void SendToEmployeeController::selectEmployee(const QString &employeeId) {
    selectedEmployeeId = employeeId;
    currentStep = 1;
    updateView();
}

void SendToEmployeeController::backToStep1() {
    currentStep = 0;
    updateView();
}

void SendToEmployeeController::clearSearch() {
    // Emptied before the signal: the dialog then clears its field, and the resulting text change
    // finds the query already equal and sets nothing again.
    searchQuery.clear();
    Q_EMIT searchCleared();
    updateView();
}

void SendToEmployeeController::setSearchQuery(const QString &text) {
    searchQuery = text;
    updateView();
}

void SendToEmployeeController::toast(const QString &text) {
    if (const auto &show = richContentControllerUi().toast)
        show(text, context);
}

void SendToEmployeeController::finishSending() {
    isSending = false;
    updateView();
}

QCoro::Task<> SendToEmployeeController::sendNoteToEmployee() {
    if (!selectedEmployeeId || isSending)
        co_return;
    const std::optional<pilot::AiEmployeeEntity> employee = selectedEmployee();
    if (!employee)
        co_return;
    QPointer<SendToEmployeeController> self(this);
    QPointer<QWidget> where = context;
    // Set before the first co_await, so a second press during the send returns at the check above.
    isSending = true;
    updateView();
    pilot::MessageInput message;
    // The message is built while the controller still exists; the steps after a co_await use only
    // locals or self.
    message.content = buildMessageContent();
    message.type = QStringLiteral("text");
    const auto say = [where](const QString &text) {
        if (const auto &show = richContentControllerUi().toast)
            show(text, where);
    };

    std::exception_ptr failure;
    bool sent = false;
    try {
        std::shared_ptr<EmployeeDeviceClient> client = employeeDeviceClient(SpaceUtil::getCurrentSpaceId());
        // Only an employee of another device is reached over the LAN hub.
        if (!client->isLocalEmployee(*employee) && !client->isHubConnected()) {
            say(QStringLiteral("当前未连接到局域网，无法发送"));
            if (self)
                self->finishSending();
            co_return;
        }
        co_await client->getOrCreateSession(employee->uuid);
        std::shared_ptr<EmployeeAgentProxy> proxy = co_await client->getOrCreateAgentProxy(*employee);
        if (!proxy || proxy->isDisposed()) {
            say(QStringLiteral("无法连接到AI员工，请确认员工在线"));
            if (self)
                self->finishSending();
            co_return;
        }
        message.metadata = Json{{"sessionId", employee->uuid}};
        co_await proxy->sendMessage(message);
        sent = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only exceptions lead here, as the two refusals above have already returned.
    if (!sent) {
        AILogger::error(QStringLiteral("发送笔记到AI员工失败"), failure);
        say(QStringLiteral("发送失败: ") + AILogger::errorText(failure));
        if (self)
            self->finishSending();
        co_return;
    }
    say(QStringLiteral("已发送到 ") + employee->name);
    if (self && self->onSent)
        self->onSent();
    // onSent closes the dialog and may take the controller with it, hence the second test of self.
    if (self)
        self->finishSending();
}

} // namespace zorv

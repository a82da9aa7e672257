#include "features/ai/ui/device/command_approval_dialog.h"

#include "kit/desktop/desktop_dialog.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace zorv {

namespace {

QWidget *approvalContext() {
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow())
            return top;
    return nullptr;
}

} // namespace

QCoro::Task<bool> askCommandApproval(QWidget *context, pilot::DeviceCommandApprovalRequest request) {
    if (!context)
        co_return false;
    const QString device = request.deviceName.isEmpty() ? QStringLiteral("未知设备") : request.deviceName;
    const QString message = QStringLiteral("设备: ") + device + QStringLiteral("\n命令: ") + request.commandLine;
    DesktopConfirmOptions options;
    options.cancelText = QStringLiteral("拒绝");
    options.danger = true;
    options.icon = QStringLiteral("terminal");
    const std::optional<bool> answer =
        co_await DesktopConfirmDialog::show(context, kCommandApprovalTitle, message, QStringLiteral("允许"), options);
    co_return answer == true;
}

pilot::DeviceClient::CommandApprovalCallback commandApprovalDialogCallback() {
    return [](pilot::DeviceCommandApprovalRequest request) -> QCoro::Task<bool> {
        QPointer<QWidget> context = approvalContext();
        const bool approved = co_await askCommandApproval(context.data(), std::move(request));
        co_return approved;
    };
}

void installCommandApprovalDialog() { pilot::DeviceCommandApprovals::setDefaultAsker(commandApprovalDialogCallback()); }

} // namespace zorv

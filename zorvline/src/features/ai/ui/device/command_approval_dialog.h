#pragma once
// The question before a command that came from another device runs on this one: the
// device it came from and the command line, "允许" or "拒绝".
#include "zorvpilot/device/device_client.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace zorv {

inline const QString kCommandApprovalTitle = QStringLiteral("允许运行来自其他设备的命令？");

// True only for "允许"; closing the dialog refuses.
QCoro::Task<bool> askCommandApproval(QWidget *context, pilot::DeviceCommandApprovalRequest request);
// The device client's callback: the question over the active window, refused without one.
pilot::DeviceClient::CommandApprovalCallback commandApprovalDialogCallback();
// Makes that question the one of every device of the App (start-up).
void installCommandApprovalDialog();

} // namespace zorv

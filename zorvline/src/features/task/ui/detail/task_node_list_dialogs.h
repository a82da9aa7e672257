#pragma once
// The dialogs of the item tree: the item name (add and rename), "任务完成" and "停止计时".
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopTextField;

struct TaskNodeListDialogs {
    // A name dialog: one field focused at once (hint "请输入任务项名称"), "取消" and "确定".
    // "确定" or Enter waits for the action with the text as typed (not trimmed, maybe
    // empty), then closes the dialog.
    static QCoro::Task<> askTaskNodeName(QWidget *context, QString title, QString initialText,
                                         std::function<QCoro::Task<>(QString)> onConfirm);
    // "任务完成": true for "确定".
    static QCoro::Task<bool> askTaskComplete(QWidget *context);
    // "停止计时": "取消" false, "停止计时" true, "继续计时" or dismissing none.
    static QCoro::Task<std::optional<bool>> askStopTimer(QWidget *context);
    // The name dialog's card (tests and screens).
    static QWidget *buildNameDialog(QString title, QString initialText, std::function<QCoro::Task<>(QString)> onConfirm);
};

} // namespace zorv

#include "features/task/ui/detail/task_node_list_dialogs.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/detail/desktop_task_colors.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace zorv {

namespace {

constexpr int kTaskNodeKeepTimer = 2;

DesktopButton *taskNodeDialogButton(const QString &label, DesktopButton::StyleBuilder style) {
    return new DesktopButton({.label = label, .style = std::move(style)});
}

DesktopButtonStyle taskNodeOrangeButtonStyle(const DesktopTheme &c) {
    DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(c);
    s.backgroundColor = [](ControlStates) -> std::optional<QColor> { return QColor(0xF9, 0x73, 0x16); };
    s.foregroundColor = [](ControlStates) -> std::optional<QColor> { return QColor(Qt::white); };
    return s;
}

} // namespace

QWidget *TaskNodeListDialogs::buildNameDialog(QString title, QString initialText,
                                              std::function<QCoro::Task<>(QString)> onConfirm) {
    auto *field = new DesktopTextField(
        DesktopTaskColors::fieldDecoration(currentDesktopTheme(), QStringLiteral("请输入任务项名称")));
    field->setObjectName(QStringLiteral("TaskNodeNameField"));
    field->setText(initialText);
    auto *cancel = taskNodeDialogButton(QStringLiteral("取消"), [](const DesktopTheme &c) {
        return DesktopLayoutTokens::secondaryButtonStyle(c);
    });
    auto *confirm = taskNodeDialogButton(QStringLiteral("确定"), [](const DesktopTheme &c) {
        return DesktopLayoutTokens::primaryButtonStyle(c);
    });
    DesktopDialogFrameSettings s;
    s.title = title;
    s.width = 360;
    s.content = field;
    s.actions = {cancel, confirm};
    auto *frame = new DesktopDialogFrame(s);
    QPointer<DesktopTextField> fieldRef(field);
    auto busy = std::make_shared<bool>(false);
    auto submit = [fieldRef, busy, onConfirm] {
        if (!fieldRef || *busy)
            return;
        *busy = true; // one confirmation per dialog
        fireAndForget([](QPointer<DesktopTextField> field, QString text,
                         std::function<QCoro::Task<>(QString)> onConfirm) -> QCoro::Task<> {
            if (onConfirm)
                co_await onConfirm(text);
            if (field)
                closeDesktopDialog(field, true);
        }(fieldRef, fieldRef->text(), onConfirm));
    };
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, false); });
    confirm->setOnPressed(submit);
    QObject::connect(field, &DesktopTextField::submitted, field, [submit](const QString &) { submit(); });
    QTimer::singleShot(0, field, [fieldRef] {
        if (fieldRef) {
            fieldRef->edit()->setFocus(Qt::OtherFocusReason);
            fieldRef->edit()->selectAll();
        }
    });
    return frame;
}

QCoro::Task<> TaskNodeListDialogs::askTaskNodeName(QWidget *context, QString title, QString initialText,
                                                   std::function<QCoro::Task<>(QString)> onConfirm) {
    auto build = [title, initialText, onConfirm]() -> QWidget * {
        return buildNameDialog(title, initialText, onConfirm);
    };
    co_await showDesktopDialog(context, build, true);
}

QCoro::Task<bool> TaskNodeListDialogs::askTaskComplete(QWidget *context) {
    const std::optional<bool> answer =
        co_await DesktopConfirmDialog::show(context, QStringLiteral("任务完成"),
                                            QStringLiteral("所有任务项已完成，是否将任务标记为完成？"),
                                            QStringLiteral("确定"));
    co_return answer == true;
}

QCoro::Task<std::optional<bool>> TaskNodeListDialogs::askStopTimer(QWidget *context) {
    auto build = []() -> QWidget * {
        DesktopDialogFrameSettings s;
        s.title = QStringLiteral("停止计时");
        s.width = 400;
        s.content = new DesktopText(QStringLiteral("任务正在计时，是否停止计时并标记为完成？"),
                                    [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogBodyStyle(c); }, 0);
        auto *cancel = taskNodeDialogButton(QStringLiteral("取消"), [](const DesktopTheme &c) {
            return DesktopLayoutTokens::secondaryButtonStyle(c);
        });
        auto *stop = taskNodeDialogButton(QStringLiteral("停止计时"), taskNodeOrangeButtonStyle);
        auto *keep = taskNodeDialogButton(QStringLiteral("继续计时"), [](const DesktopTheme &c) {
            return DesktopLayoutTokens::primaryButtonStyle(c);
        });
        cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, false); });
        stop->setOnPressed([stop] { closeDesktopDialog(stop, true); });
        keep->setOnPressed([keep] { closeDesktopDialog(keep, kTaskNodeKeepTimer); });
        s.actions = {cancel, stop, keep};
        return new DesktopDialogFrame(s);
    };
    const QVariant value = co_await showDesktopDialog(context, build, true);
    if (value.typeId() == QMetaType::Bool)
        co_return std::optional<bool>(value.toBool());
    co_return std::nullopt;
}

} // namespace zorv

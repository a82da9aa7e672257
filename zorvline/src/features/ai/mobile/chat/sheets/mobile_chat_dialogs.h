#pragma once
// The dialogs of the phone chat page: choosing the device that runs the employee (this
// device or an online LAN device; the options are inert while a switch runs) and clearing
// the conversation.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class ChatControllerBase;
class ChatPopupRow;
class MobileAlertCard;

class DeviceSwitchDialogController : public ui::MvcContextController {
    Q_OBJECT
public:
    struct Device {
        QString id, name, ip;
        // The name, else the IP address, else "未知设备".
        QString label() const;
    };
    DeviceSwitchDialogController(pilot::AiEmployeeEntity employee, std::function<QCoro::Task<>()> onSwitched, QObject *parent = nullptr);
    void onInitState(QWidget *context, ui::MvcView *view) override;

    const pilot::AiEmployeeEntity &employee() const { return _employee; }
    QList<Device> devices;
    // A switch runs: every option ignores taps until it ends.
    bool switching = false;
    QCoro::Task<> loadDevices();
    QCoro::Task<> switchDevice(QWidget *context, QString deviceId);
    bool isCurrentDevice(const QString &deviceId) const;
    // This device's id (the current space id).
    static QString thisDeviceId();

private:
    pilot::AiEmployeeEntity _employee;
    std::function<QCoro::Task<>()> _onSwitched;
};

class DeviceSwitchDialogView : public ui::MvcView {
    Q_OBJECT
public:
    explicit DeviceSwitchDialogView(DeviceSwitchDialogController *controller, QWidget *parent = nullptr);
    DeviceSwitchDialogController *switchController() const;
    QList<ChatPopupRow *> options() const;
    ChatPopupRow *option(const QString &title) const;
    QStringList texts() const;
    bool showsSpinner() const;
    QSize sizeHint() const override;
    // The dialog's card (title, the view, "取消"); `context` gives the colours.
    static MobileAlertCard *card(const QWidget *context, pilot::AiEmployeeEntity employee, std::function<QCoro::Task<>()> onSwitched);
    // Opens the dialog over `context`.
    static QCoro::Task<> show(QWidget *context, pilot::AiEmployeeEntity employee, std::function<QCoro::Task<>()> onSwitched);

protected:
    void build() override;

private:
    QPointer<QWidget> _body;
};

class ClearSessionDialogController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit ClearSessionDialogController(ChatControllerBase *chat, QObject *parent = nullptr);
    bool clearing = false;
    QCoro::Task<> clearSession(QWidget *context);

private:
    QPointer<ChatControllerBase> _chat;
};

class ClearSessionDialogView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ClearSessionDialogView(ClearSessionDialogController *controller, QWidget *parent = nullptr);
    // The dialog's card ("取消", "清空"); `context` gives the colours.
    static MobileAlertCard *card(const QWidget *context, ChatControllerBase *chat);
    // True after clearing, false for "取消", none when dismissed.
    static QCoro::Task<std::optional<bool>> show(QWidget *context, ChatControllerBase *chat);
    QSize sizeHint() const override;

protected:
    void build() override;

private:
    QPointer<QWidget> _body;
};

} // namespace zorv

#pragma once
// The bar over an AI employee's conversation: the employee's name, the connection
// to its device, what the agent is doing or the session's token usage, the device
// the employee runs on (with the device switch), the conversation's menu (details,
// device switch, export, interrupt, clear) and the detail panel's button.
// Also the device switch dialog and the message sequence analysis dialog.
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace zorv {

class ChatViewControllerBase;
class DesktopButton;
class DesktopText;

struct EmployeeChatHeaderInputs {
    std::function<void()> onClearSession;
    bool isDetailPanelOpen = false;
    std::function<void()> onToggleDetailPanel;
};

class EmployeeChatHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    // The employee details dialog of the employee configuration screens; none: one log line.
    static inline std::function<void(QWidget *context, const QString &employeeId)> employeeDetail;

    EmployeeChatHeader(ChatViewControllerBase *controller, EmployeeChatHeaderInputs inputs, QWidget *parent = nullptr);
    ~EmployeeChatHeader() override;

    void setController(ChatViewControllerBase *controller);
    void setInputs(EmployeeChatHeaderInputs inputs);
    // Redraws from the controller (a changed connection state, status or usage).
    void sync();

    const std::optional<pilot::AiEmployeeEntity> &employee() const { return _employee; }
    const std::optional<QString> &deviceName() const { return _deviceName; }
    QString nameText() const;
    // "已连接", "连接中", "离线" or "检测中".
    QString connectionText() const;
    // The status text of the meta row, empty when none.
    QString statusText() const;
    QString statusTooltip() const;
    bool showsTokenBadge() const;
    // The device chip's label and icon; empty before the employee is loaded.
    QString deviceLabel() const;
    QString deviceIcon() const;
    DesktopButton *menuButton() const;
    DesktopButton *detailPanelButton() const;
    QWidget *deviceChip() const { return _deviceChip; }

    // This device's id among the user's devices (the current space id).
    static QString thisDeviceId();
    static QString statusTextFor(ChatViewControllerBase &chat);

    QCoro::Task<> _loadEmployeeInfo();
    QCoro::Task<> _resolveDeviceName();
    QCoro::Task<> handleMenuValue(QString value);
    QCoro::Task<> _showMenu();
    void _showEmployeeDetail();
    QCoro::Task<> _showDeviceSwitchDialog();
    QCoro::Task<> _handleAnalyzeMessages();
    QCoro::Task<> _handleExportSession();
    QCoro::Task<> _handleInterruptSession();
    QCoro::Task<> _handleClearSession();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildMeta();
    void rebuildTrailing();
    void toast(const QString &text);
    bool runsLocally() const;

    QPointer<ChatViewControllerBase> _controller;
    EmployeeChatHeaderInputs _inputs;
    std::optional<pilot::AiEmployeeEntity> _employee;
    std::optional<pilot::DeviceConnectionState> _connection;
    std::optional<QString> _deviceName;
    QString _metaSignature;
    QString _trailingSignature;
    bool _shownOnce = false;
    DesktopText *_name = nullptr;
    QWidget *_meta = nullptr;
    QHBoxLayout *_trailing = nullptr;
    QPointer<QWidget> _deviceChip;
    QPointer<DesktopButton> _menuButton;
    QPointer<DesktopButton> _panelButton;
};

// The dialog that moves an employee to another online device.
class DeviceSwitchDialog : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString id, name, ip;
        QString label() const; // the name, else the IP address, else "未知设备"
    };
    // The move itself (DeviceSwitchService::switchDevice when none; tests make it fail).
    static inline std::function<QCoro::Task<>(pilot::AiEmployeeEntity employee, QString deviceId)> switcher;

    DeviceSwitchDialog(pilot::AiEmployeeEntity employee, std::function<QCoro::Task<>()> onSwitched,
                       QWidget *parent = nullptr);
    ~DeviceSwitchDialog() override;

    bool isLoading() const { return _loading; }
    const QList<Entry> &devices() const { return _devices; }
    // The option rows as shown: their device ids, this device first.
    QStringList optionIds() const;
    QWidget *option(const QString &deviceId) const;
    QCoro::Task<> _loadDevices();
    QCoro::Task<> _switchDevice(QString deviceId);

    // Opens the dialog; completes when it closes.
    static QCoro::Task<> show(QWidget *context, pilot::AiEmployeeEntity employee, std::function<QCoro::Task<>()> onSwitched);

private:
    void rebuild();
    void resizeHost();
    pilot::AiEmployeeEntity _employee;
    std::function<QCoro::Task<>()> _onSwitched;
    bool _loading = true;
    QList<Entry> _devices;
    QWidget *_content = nullptr;
};

class MessageAnalysisDialog {
public:
    // The report holds the section the analysis writes for issues.
    static bool hasIssues(const QString &report);
    static QString bannerText(bool hasIssues, int messageCount);
    static QWidget *build(bool hasIssues, int messageCount, const QString &report);
    static QCoro::Task<> show(QWidget *context, bool hasIssues, int messageCount, QString report);
};

} // namespace zorv

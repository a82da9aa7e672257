#pragma once
// The "MCP" tab of the phone's employee detail and the page that adds or edits one MCP
// server ("/mobile/ai/employee/detail/mcp-edit"). The controller is the desktop tab's over
// the detail page's agent proxy; the phone offers no connection test.
#include "features/ai/ui/employee/employee_tab/info/mcp/employee_mcp_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

class DesktopButton;
class MobileEmployeeInfoController;
namespace mobile_employee {
class FormField;
}

namespace mobile {

class EmployeeMcpController : public zorv::EmployeeMcpController {
    Q_OBJECT
public:
    explicit EmployeeMcpController(MobileEmployeeInfoController *frame, QObject *parent = nullptr);
    // The page loads the tab.
    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    // "STDIO", "SSE", "HTTP" or the transport in capitals, and its colour.
    static std::pair<QString, QColor> transportChip(const QString &transport);

private:
    QPointer<MobileEmployeeInfoController> _frame;
};

class EmployeeMcpView : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeeMcpView(EmployeeMcpController *controller, QWidget *parent = nullptr);
    EmployeeMcpController *mcpController() const;
    QCoro::Task<> navigateToMcpEdit(std::optional<pilot::AiEmployeeSkillEntity> server);

protected:
    void build() override;

private:
    QPointer<QWidget> _content;
};

class MobileMcpServerEditPage : public QWidget {
    Q_OBJECT
public:
    MobileMcpServerEditPage(EmployeeMcpController *controller, std::optional<pilot::AiEmployeeSkillEntity> server,
                            QWidget *parent = nullptr);
    bool isEdit() const { return _server.has_value(); }
    McpServerFormValues values() const;
    const QString &transport() const { return _transport; }
    void setTransport(const QString &transport);
    mobile_employee::FormField *field(const QString &name) const;
    DesktopButton *saveButton() const { return _save; }
    QList<DesktopButton *> transportButtons() const { return _segments; }
    bool isSaving() const { return _saving; }
    QCoro::Task<> save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showTransport();
    void showSaving();
    QPointer<EmployeeMcpController> _controller;
    std::optional<pilot::AiEmployeeSkillEntity> _server;
    QString _transport = QStringLiteral("stdio");
    QHash<QString, mobile_employee::FormField *> _fields;
    QWidget *_stdio = nullptr;
    QWidget *_remote = nullptr;
    QWidget *_hint = nullptr;
    QWidget *_hintHolder = nullptr;
    QList<DesktopButton *> _segments;
    DesktopButton *_save = nullptr;
    QWidget *_saveHolder = nullptr;
    bool _saving = false;
    bool _focused = false;
};

} // namespace mobile
} // namespace zorv

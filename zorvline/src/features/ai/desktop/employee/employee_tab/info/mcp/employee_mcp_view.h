#pragma once
// The "MCP" tab on screen: the empty state, or the count with "创建 MCP" above a wrapping grid
// of server cards (two side by side from a width of 720), each with its state and transport,
// the start command or address, the test, tools, switch, edit and delete; and the add and
// edit dialog of one server.
#include "features/ai/ui/employee/employee_tab/info/mcp/mcp_server_form.h"
#include "zorv_ui/mvc_view.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace zorv {

class DesktopButton;
class DesktopText;
class EmployeeMcpController;

// Cards in rows: one per row below 720, two of (width − 12) / 2 from 720 on.
class McpCardGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int twoColumnWidth = 720;
    static constexpr int gap = 12;
    explicit McpCardGrid(QList<QWidget *> cards, QWidget *parent = nullptr);
    // The card width at an available width.
    static int cardWidth(int available);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<QWidget *> cards() const { return _cards; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget *> _cards;
};

class EmployeeMcpView : public ui::MvcView {
    Q_OBJECT
public:
    explicit EmployeeMcpView(EmployeeMcpController *controller, QWidget *parent = nullptr);
    EmployeeMcpController *mcpController() const;
    McpCardGrid *grid() const { return _grid; }
    bool showsEmptyState() const { return _emptyShown; }
    bool showsSpinner() const { return _spinnerShown; }
    // The card of an entry, null when not shown.
    QWidget *cardOf(const QString &id) const;
    void showMcpServerDialog(std::optional<pilot::AiEmployeeSkillEntity> server = std::nullopt);

    // The dialog asking before a stdio test starts a command (true: run it).
    static QCoro::Task<bool> confirmCommandLine(QWidget *context, QString commandLine);

protected:
    void build() override;

private:
    QWidget *buildCard(const pilot::AiEmployeeSkillEntity &entry);
    QPointer<QWidget> _content;
    McpCardGrid *_grid = nullptr;
    bool _emptyShown = false;
    bool _spinnerShown = false;
};

// The form of one server: name, description, transport and its fields.
class McpServerDialog : public QWidget {
    Q_OBJECT
public:
    McpServerDialog(McpServerFormValues values, bool edit, QWidget *parent = nullptr);
    McpServerFormValues values() const;
    void setTransport(const QString &transport);
    const QString &transport() const { return _transport; }
    QLineEdit *nameField() const { return _name; }
    QLineEdit *commandField() const { return _command; }
    QLineEdit *argumentsField() const { return _arguments; }
    QPlainTextEdit *environmentField() const { return _environment; }
    QLineEdit *urlField() const { return _url; }
    QPlainTextEdit *headersField() const { return _headers; }
    QList<DesktopButton *> transportButtons() const { return _segments; }
    DesktopText *hintTitle() const { return _hintTitle; }

    // The frame: "添加 MCP 服务" / "编辑 MCP 服务"; a valid save closes it and hands the
    // input over; a failed check shows its toast and keeps the form.
    static QWidget *makeFrame(McpServerFormValues values, bool edit, std::function<void(const McpServerInput &)> onSave,
                              std::function<void(const QString &)> onToast);

private:
    void syncTransport();
    bool _edit;
    QString _transport;
    QLineEdit *_name = nullptr;
    QPlainTextEdit *_description = nullptr;
    QLineEdit *_command = nullptr;
    QLineEdit *_arguments = nullptr;
    QPlainTextEdit *_environment = nullptr;
    QLineEdit *_url = nullptr;
    QPlainTextEdit *_headers = nullptr;
    QList<DesktopButton *> _segments;
    DesktopText *_hintTitle = nullptr;
    DesktopText *_hintText = nullptr;
    QWidget *_stdioFields = nullptr;
    QWidget *_remoteFields = nullptr;
    DesktopText *_urlHelp = nullptr;
};

} // namespace zorv

#pragma once
// The "MCP配置" tab (the endpoint's address, whether it runs, start and stop) and
// the dialog that edits host, port and key and shows the configuration a client
// needs. The key itself is never shown on the page.
#include "features/mcp/service/mcp_config.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class MCPConfigController;
class MCPConfigDialogController;

class MCPConfigView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MCPConfigView(MCPConfigController *controller, QWidget *parent = nullptr);
    DesktopButton *editButton() const { return _edit; }
    DesktopButton *actionButton() const { return _action; }
    DesktopText *summary() const { return _summary; }
    DesktopText *status() const { return _status; }
    // Why the key cannot be read, under the section title; null while it can.
    DesktopText *keyNotice() const;
    // The detail rows as "label: value" (or the default line), in order.
    QStringList detailLines() const;

protected:
    void build() override;

private:
    void syncDetails();
    DesktopButton *_edit = nullptr;
    DesktopButton *_action = nullptr;
    DesktopText *_summary = nullptr;
    DesktopText *_status = nullptr;
    QWidget *_dot = nullptr;
    QWidget *_details = nullptr;
    QPointer<DesktopText> _keyNotice;
    QVBoxLayout *_column = nullptr;
    QList<DesktopText *> _detailTexts;
};

class MCPConfigDialog : public ui::MvcView {
    Q_OBJECT
public:
    explicit MCPConfigDialog(MCPConfigDialogController *controller, QWidget *parent = nullptr);

    // The saved configuration, or none when the dialog was closed without a save.
    // `keyUnread`: the stored key could not be read, so the empty key field keeps it.
    // `store` stores a configuration for the dialog's save (see MCPConfigDialogController::store).
    static QCoro::Task<std::optional<MCPConfig>> show(
        QWidget *context, std::optional<MCPConfig> config, bool keyUnread = false,
        std::function<QCoro::Task<std::optional<QString>>(MCPConfig)> store = {});
    static MCPConfigDialog *current();

    MCPConfigDialogController *dialogController() const;
    DesktopTextField *hostField() const { return _host; }
    DesktopTextField *portField() const { return _port; }
    DesktopTextField *keyField() const { return _key; }
    DesktopButton *generateButton() const { return _generate; }
    DesktopButton *copyButton() const { return _copy; }
    DesktopButton *saveButton() const { return _save; }
    DesktopButton *cancelButton() const { return _cancel; }
    QLabel *configText() const { return _configText; }
    QString saveMessageText() const;
    QScrollArea *scrollArea() const { return _scroll; }
    // Scrolls the result of the save that just ended into sight once it is built (it lies under
    // the form, below the fold).
    void revealSaveResult();

    QSize sizeHint() const override { return QSize(550, 520); }

protected:
    void build() override;

private:
    void buildOnce();
    DesktopTextField *_host = nullptr;
    DesktopTextField *_port = nullptr;
    DesktopTextField *_key = nullptr;
    DesktopButton *_generate = nullptr;
    DesktopButton *_copy = nullptr;
    DesktopButton *_save = nullptr;
    QScrollArea *_scroll = nullptr;
    bool _revealResult = false;
    DesktopButton *_cancel = nullptr;
    QLabel *_configText = nullptr;
    QWidget *_resultHolder = nullptr;
    QPointer<DesktopText> _result;
};

} // namespace zorv

#pragma once
// The "MCP配置" tab's state (the endpoint's configuration, whether it runs, a start,
// stop or save under way) and the edit dialog's state (host, port and key, the last
// save's message). A save stores the configuration and restarts the endpoint with it.
#include "features/mcp/service/mcp_config.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

class AIConfigServiceImpl;
class DesktopTextController;
struct MCPEndpoint;

class MCPConfigController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit MCPConfigController(QObject *parent = nullptr);

    std::optional<MCPConfig> config;
    MCPEndpoint *mcpManager;
    AIConfigServiceImpl *configService = nullptr;
    bool isLoading = false;
    bool isRunning = false;
    // Why the shown configuration comes without its key (the system's key store cannot give
    // it); none when the key was read.
    std::optional<QString> keyNotice;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> _loadMcpConfig();
    void _checkMcpStatus();
    QCoro::Task<> showMcpConfigDialog(QWidget *context);
    // Stores, then applies (shows it and restarts the endpoint with it).
    QCoro::Task<> _saveMcpConfig(MCPConfig config);
    // Stores only; the failure's text when nothing was stored.
    QCoro::Task<std::optional<QString>> _storeMcpConfig(MCPConfig config);
    QCoro::Task<> _applyMcpConfig(MCPConfig config);
    QCoro::Task<> startMcpServer();
    QCoro::Task<> stopMcpServer();

private:
    // What the open dialog stored, to be applied once it closes.
    std::optional<MCPConfig> _storedFromDialog;
    AIConfigServiceImpl &service();
    // `use` with the stored key when it comes without one that is set (the store could not give
    // it when the page loaded, and may now); the page's notice follows the read.
    QCoro::Task<MCPConfig> _withStoredKey(MCPConfig use);
    // Starts (with the configuration shown, else the default) or stops the endpoint.
    QCoro::Task<> switchEndpoint(bool start);
};

class MCPConfigDialogController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr int keyLength = 32;
    static MCPConfigDialogController *create();
    static MCPConfigDialogController *edit(const MCPConfig &config, bool keyUnread = false);

    MCPConfig config;
    DesktopTextController *hostController;
    DesktopTextController *portController;
    DesktopTextController *keyController;
    bool isSaving = false;
    // The stored key could not be read: the empty field keeps it.
    bool keyUnread = false;
    std::optional<QString> saveMessage;
    std::optional<bool> saveSuccess;
    // Stores a configuration for the dialog's save; the failure's text when nothing was
    // stored. None: the dialog only returns it.
    std::function<QCoro::Task<std::optional<QString>>(MCPConfig)> store;

    void onInit(QWidget *context, ui::MvcView *view) override { updateView(); }
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    MCPConfig buildConfig() const;
    // The configuration a client needs, from the fields as they are now.
    QString getConfigJson() const;
    // Puts that text on the clipboard and says so.
    void copyConfig();
    void generateRandomKey();
    // None when the fields do not make a configuration that may listen, or the save failed.
    QCoro::Task<std::optional<MCPConfig>> saveConfig();

private:
    explicit MCPConfigDialogController(MCPConfig config);
    void _initControllers();
};

} // namespace zorv

#include "features/settings/desktop/mcp/mcp_config_controllers.h"
#include "moc_mcp_config_controllers.cpp"

#include "features/ai/service/impl/ai_config_service.h"
#include "features/settings/desktop/mcp/mcp_config_views.h"
#include "features/mcp/service/mcp_endpoint.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_controls.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QClipboard>
#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <utility>

namespace zorv {

// ---- page

MCPConfigController::MCPConfigController(QObject *parent)
    : ui::MvcContextController(parent), mcpManager(&MCPEndpoint::instance()) {}

AIConfigServiceImpl &MCPConfigController::service() {
    if (!configService)
        configService = &AIConfigServiceImpl::instance(SettingsPages::currentSpaceId());
    return *configService;
}

void MCPConfigController::onInit(QWidget *, ui::MvcView *) {
    fireAndForget(_loadMcpConfig());
    _checkMcpStatus();
}

void MCPConfigController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<MCPConfigController *>(previous)) {
        config = old->config;
        keyNotice = old->keyNotice;
        isLoading = old->isLoading;
        isRunning = old->isRunning;
    }
}

QCoro::Task<> MCPConfigController::_loadMcpConfig() {
    QPointer<MCPConfigController> self(this);
    try {
        const std::optional<MCPConfig> loaded = co_await service().getMcpConfig();
        if (!self)
            co_return;
        config = loaded;
        keyNotice = AIConfigServiceImpl::mcpKeyProblem();
        updateView();
    } catch (...) {
        LogUtil::print(QStringLiteral("加载MCP配置失败: ") + describeException(std::current_exception()).text);
    }
}

void MCPConfigController::_checkMcpStatus() {
    isRunning = mcpManager->isRunning();
    updateView();
}

namespace {
// The dialog's save: stores through the page (a coroutine of its own: the dialog's function
// that calls it may go with the dialog).
QCoro::Task<std::optional<QString>> mcpStoreFromDialog(QPointer<MCPConfigController> page, MCPConfig next) {
    if (!page)
        co_return QStringLiteral("设置已关闭");
    auto storing = page->_storeMcpConfig(next);
    co_return co_await std::move(storing);
}
} // namespace

QCoro::Task<> MCPConfigController::showMcpConfigDialog(QWidget *context) {
    QPointer<MCPConfigController> self(this);
    _storedFromDialog.reset();
    std::function<QCoro::Task<std::optional<QString>>(MCPConfig)> store = [self](MCPConfig next) {
        return mcpStoreFromDialog(self, std::move(next));
    };
    co_await MCPConfigDialog::show(context, config, keyNotice.has_value(), std::move(store));
    // What the dialog stored is applied, also when it was closed while its save ran.
    if (self && _storedFromDialog)
        co_await _applyMcpConfig(*std::exchange(_storedFromDialog, std::nullopt));
}

QCoro::Task<std::optional<QString>> MCPConfigController::_storeMcpConfig(MCPConfig next) {
    QPointer<MCPConfigController> self(this);
    std::optional<QString> failure;
    try {
        co_await service().saveMcpConfig(next);
    } catch (...) {
        failure = describeException(std::current_exception()).text;
    }
    if (failure) {
        // Nothing was stored: the page goes on showing what is.
        LogUtil::print(*failure);
        const QString prefix = QStringLiteral("保存MCP配置失败: ");
        co_return failure->startsWith(prefix) ? failure->mid(prefix.size()) : *failure;
    }
    if (self)
        _storedFromDialog = next;
    co_return std::nullopt;
}

QCoro::Task<> MCPConfigController::_saveMcpConfig(MCPConfig next) {
    QPointer<MCPConfigController> self(this);
    isLoading = true;
    updateView();
    const std::optional<QString> saveFailure = co_await _storeMcpConfig(next);
    if (!self)
        co_return;
    _storedFromDialog.reset();
    if (saveFailure) {
        SettingsToast::show(isActive ? context.data() : nullptr, QStringLiteral("保存MCP配置失败: ") + *saveFailure);
        isLoading = false;
        updateView();
        co_return;
    }
    co_await _applyMcpConfig(next);
}

QCoro::Task<MCPConfig> MCPConfigController::_withStoredKey(MCPConfig use) {
    if (use.key || (!keyNotice && !AIConfigServiceImpl::mcpKeyProblem() && !AIConfigServiceImpl::mcpKeySet()))
        co_return use;
    QPointer<MCPConfigController> self(this);
    auto reading = service().getMcpConfig();
    const std::optional<MCPConfig> stored = co_await std::move(reading);
    if (stored && stored->key)
        use.key = stored->key;
    if (self) {
        if (use.key && config && !config->key && config->host == use.host && config->port == use.port)
            config->key = use.key;
        keyNotice = AIConfigServiceImpl::mcpKeyProblem();
    }
    co_return use;
}

QCoro::Task<> MCPConfigController::_applyMcpConfig(MCPConfig next) {
    QPointer<MCPConfigController> self(this);
    isLoading = true;
    config = next;
    keyNotice = AIConfigServiceImpl::mcpKeyProblem();
    updateView();
    try {
        // Kept without its key (unread when the page loaded): the store may give it now.
        auto keyed = _withStoredKey(std::move(next));
        next = co_await std::move(keyed);
        if (!self)
            co_return;
        updateView();
        co_await mcpManager->restartWith(next);
        if (!self)
            co_return;
        isRunning = true;
        updateView();
    } catch (...) {
        LogUtil::print(QStringLiteral("保存MCP配置失败: ") + describeException(std::current_exception()).text);
        if (self)
            updateView();
    }
    if (!self)
        co_return;
    isLoading = false;
    updateView();
}

QCoro::Task<> MCPConfigController::startMcpServer() { co_await switchEndpoint(true); }

QCoro::Task<> MCPConfigController::stopMcpServer() { co_await switchEndpoint(false); }

QCoro::Task<> MCPConfigController::switchEndpoint(bool start) {
    if (isLoading)
        co_return;
    QPointer<MCPConfigController> self(this);
    isLoading = true;
    updateView();
    try {
        if (start) {
            auto keyed = _withStoredKey(config.value_or(MCPConfig::defaultConfig()));
            const MCPConfig use = co_await std::move(keyed);
            if (!self)
                co_return;
            updateView();
            co_await mcpManager->restartWith(use);
        } else {
            co_await mcpManager->stop();
        }
        if (!self)
            co_return;
        isRunning = start;
        updateView();
    } catch (...) {
        LogUtil::print((start ? QStringLiteral("启动MCP服务器失败: ") : QStringLiteral("停止MCP服务器失败: ")) +
                       describeException(std::current_exception()).text);
    }
    if (!self)
        co_return;
    isLoading = false;
    updateView();
}

// ---- dialog

MCPConfigDialogController::MCPConfigDialogController(MCPConfig c)
    : config(std::move(c)), hostController(new DesktopTextController(this)), portController(new DesktopTextController(this)),
      keyController(new DesktopTextController(this)) {
    _initControllers();
}

MCPConfigDialogController *MCPConfigDialogController::create() { return new MCPConfigDialogController(MCPConfig::defaultConfig()); }

MCPConfigDialogController *MCPConfigDialogController::edit(const MCPConfig &config, bool keyUnread) {
    auto *controller = new MCPConfigDialogController(config);
    controller->keyUnread = keyUnread && !config.key;
    return controller;
}

void MCPConfigDialogController::_initControllers() {
    hostController->setText(config.host);
    portController->setText(QString::number(config.port));
    keyController->setText(config.key.value_or(QString()));
}

void MCPConfigDialogController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<MCPConfigDialogController *>(previous);
    if (!old || old == this)
        return;
    config = old->config;
    hostController->setText(old->hostController->text());
    portController->setText(old->portController->text());
    keyController->setText(old->keyController->text());
    keyUnread = old->keyUnread;
    isSaving = old->isSaving;
    saveMessage = old->saveMessage;
    saveSuccess = old->saveSuccess;
}

MCPConfig MCPConfigDialogController::buildConfig() const {
    MCPConfig c;
    const QString host = hostController->text().trimmed();
    c.host = host.isEmpty() ? QStringLiteral("localhost") : host;
    bool ok = false;
    const int port = portController->text().trimmed().toInt(&ok, 10);
    c.port = ok ? port : 9898;
    const QString key = keyController->text().trimmed();
    if (!key.isEmpty())
        c.key = key;
    return c;
}

QString MCPConfigDialogController::getConfigJson() const {
    const MCPConfig c = buildConfig();
    const QString key = keyController->text().trimmed();
    QString text;
    text += QStringLiteral("mcpServers: {\n");
    text += QStringLiteral("  \"zorvline\": {\n");
    text += QStringLiteral("    \"type\": \"http\",\n");
    text += QStringLiteral("    \"url\": \"http://") + c.host + u':' + QString::number(c.port) + QStringLiteral("/mcp\",\n");
    if (!key.isEmpty()) {
        text += QStringLiteral("    \"headers\": {\n");
        text += QStringLiteral("      \"Authorization\": \"Bearer ") + key + QStringLiteral("\"\n");
        text += QStringLiteral("    }\n");
    }
    text += QStringLiteral("  }\n");
    text += QStringLiteral("}\n");
    text.chop(1);
    return text;
}

void MCPConfigDialogController::copyConfig() {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(getConfigJson(), QClipboard::Clipboard);
    SettingsToast::show(isActive ? context.data() : nullptr, QStringLiteral("配置已复制到剪贴板"));
}

void MCPConfigDialogController::generateRandomKey() {
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString key;
    key.reserve(keyLength);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < keyLength; ++i)
        key.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
    keyController->setText(key);
    updateView();
}

QCoro::Task<std::optional<MCPConfig>> MCPConfigDialogController::saveConfig() {
    if (isSaving)
        co_return std::nullopt;
    QPointer<MCPConfigDialogController> self(this);
    const MCPConfig candidate = buildConfig();
    // The empty field keeps the stored key the store could not give: a key is set.
    MCPConfig checked = candidate;
    if (keyUnread && !checked.key)
        checked.key = QStringLiteral("kept");
    if (const std::optional<QString> why = MCPEndpoint::refusal(checked)) {
        saveMessage = *why;
        saveSuccess = false;
        updateView();
        co_return std::nullopt;
    }
    isSaving = true;
    saveMessage.reset();
    saveSuccess.reset();
    updateView();
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(500);
    co_await pause;
    if (!self)
        co_return std::nullopt;
    // Success is said once the page has stored it.
    if (store) {
        auto storing = store(candidate);
        const std::optional<QString> failure = co_await std::move(storing);
        if (!self)
            co_return std::nullopt;
        if (failure) {
            saveMessage = QStringLiteral("配置保存失败: ") + *failure;
            saveSuccess = false;
            isSaving = false;
            updateView();
            co_return std::nullopt;
        }
    }
    saveMessage = QStringLiteral("配置保存成功");
    saveSuccess = true;
    config = candidate;
    updateView();
    isSaving = false;
    updateView();
    co_return std::optional<MCPConfig>(candidate);
}

} // namespace zorv

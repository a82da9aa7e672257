/*
 * Loads the stored AI configurations into the settings tab and runs the tab's actions on them:
 * create, edit, select, delete and connection test. An action that changes what is stored waits
 * for the dialog or the service and then for _loadAIConfigs, which reads the list again and
 * redraws. The service's changed signal leads to the same load. The controller can be destroyed
 * while a coroutine is suspended, so those that go on to use members hold a QPointer to it and
 * test that first.
 */
#include "features/settings/desktop/ai/ai_config_controller.h"
#include "moc_ai_config_controller.cpp"

#include "features/ai/service/ai_connection_tester.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/service/impl/chat_service.h"
#include "core/utils/signal_wait.h"
#include "features/settings/desktop/ai/ai_config_dialog.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/settings/settings_controls.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

namespace zorv {

// Qt would end the connection only in the QObject base destructor, when the members its slot uses
// are already gone.
AIConfigController::~AIConfigController() { disconnect(_serviceChanges); }

void AIConfigController::onInit(QWidget *, ui::MvcView *) {
    aiConfigService = &AIConfigServiceImpl::instance(SettingsPages::currentSpaceId());
    // Another screen, a pull from another device: the cards show what is stored.
    disconnect(_serviceChanges);
    // The old connection is dropped first, so a second onInit does not cause two reloads for one
    // change.
    _serviceChanges = connect(aiConfigService, &AIConfigServiceImpl::changed, this, [this] { fireAndForget(_loadAIConfigs()); });
    fireAndForget(_loadAIConfigs());
}

void AIConfigController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *old = dynamic_cast<AIConfigController *>(previous)) {
        configs = old->configs;
        loading = old->loading;
    }
}

void AIConfigController::toast(const QString &text) { SettingsToast::show(isActive ? context.data() : nullptr, text); }

// Keeps to one read at a time. Two calls during read 1 both set _again, read 1 ends, a single read
// 2 serves both, and only then does loadsFinished wake them.
QCoro::Task<> AIConfigController::_loadAIConfigs() {
    QPointer<AIConfigController> self(this);
    if (loading) {
        // The running load reads once more when it ends; this call ends with it.
        _again = true;
        // The outcome is ignored and no member is read after the wait, so it makes no difference
        // whether a finished load, the destruction or the two-minute limit ended it.
        SignalWait done(std::chrono::minutes(2));
        done.endOn(this, &AIConfigController::loadsFinished, true);
        done.endOn(this, &QObject::destroyed, false);
        co_await done.wait();
        co_return;
    }
    if (!aiConfigService)
        co_return;
    loading = true;
    do {
        // Cleared before the read, not after it: a request that comes during the co_await sets it
        // again and so gets its own pass.
        _again = false;
        std::exception_ptr failure;
        try {
            ++_loads;
            QList<AIConfigInfo> loaded = co_await aiConfigService->getAllConfigs();
            if (!self)
                co_return;
            configs = loaded;
            keyNotice = AIConfigServiceImpl::keyStoreProblem();
            updateView();
        } catch (...) {
            // Carried out of the handler so that the check of self below covers a failed read too.
            // A failure is logged, leaves configs and keyNotice as they were, and does not stop a
            // requested further pass.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure)
            AILogger::error(QStringLiteral("加载AI配置列表失败"), failure);
    } while (_again);
    // Reset before the signal goes out; a load started by one of its receivers would otherwise
    // take this one for still running and wait for it.
    loading = false;
    updateView();
    Q_EMIT loadsFinished();
}

QCoro::Task<> AIConfigController::refreshConfigs() { co_await _loadAIConfigs(); }

QCoro::Task<> AIConfigController::showCreateDialog(QWidget *context) {
    QPointer<AIConfigController> self(this);
    const bool saved = co_await AIConfigDialog::showCreate(context);
    if (!self || !saved)
        co_return;
    co_await _loadAIConfigs();
    if (self)
        updateView();
}

QCoro::Task<> AIConfigController::showEditDialog(QWidget *context, AIConfigInfo config) {
    QPointer<AIConfigController> self(this);
    const bool saved = co_await AIConfigDialog::showEdit(context, config);
    if (!self || !saved)
        co_return;
    co_await _loadAIConfigs();
    if (self)
        updateView();
}

// config is passed by value, as in the other actions: a reference could dangle once the coroutine
// is suspended.
QCoro::Task<> AIConfigController::selectAIConfig(AIConfigInfo config) {
    QPointer<AIConfigController> self(this);
    if (const std::optional<QString> refused = aiAssistantRefusal(config.providerType)) {
        // The assistant cannot talk to it: made current, the chat would only say it has no model.
        toast(QStringLiteral("无法设为当前: ") + *refused);
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await aiConfigService->selectConfig(config.uuid);
        if (!self)
            co_return;
        co_await _loadAIConfigs();
        if (!self)
            co_return;
        toast(QStringLiteral("已切换到: ") + config.name);
        updateView();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(QStringLiteral("切换失败: ") + describeException(failure).text);
}

QCoro::Task<> AIConfigController::deleteAIConfig(AIConfigInfo config) {
    QPointer<AIConfigController> self(this);
    std::exception_ptr failure;
    try {
        // As stored, not as the card showed it: another screen may have made it current since.
        QList<AIConfigInfo> before = co_await aiConfigService->getAllConfigs();
        if (!self)
            co_return;
        bool wasCurrent = false;
        for (const AIConfigInfo &stored : before)
            wasCurrent |= stored.uuid == config.uuid && stored.isSelected;
        co_await aiConfigService->deleteConfig(config.uuid);
        if (!self)
            co_return;
        // Only a deleted current configuration needs a successor. With A (current), B and C
        // stored, deleting A selects B, the first one left in stored order; deleting C leaves A
        // selected.
        if (wasCurrent && before.size() > 1) {
            for (const AIConfigInfo &other : before) {
                if (other.uuid != config.uuid) {
                    co_await aiConfigService->selectConfig(other.uuid);
                    break;
                }
            }
        }
        if (!self)
            co_return;
        co_await _loadAIConfigs();
        if (!self)
            co_return;
        toast(QStringLiteral("配置已删除"));
        updateView();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        toast(QStringLiteral("删除失败: ") + describeException(failure).text);
}

QCoro::Task<> AIConfigController::confirmDelete(QWidget *context, AIConfigInfo config) {
    QPointer<AIConfigController> self(this);
    const QString message = QStringLiteral("确定要删除配置\"") + config.name + QStringLiteral("\"吗？");
    const bool yes = co_await settingsConfirmDanger(context, QStringLiteral("确认删除"), message, QStringLiteral("删除"));
    if (self && yes)
        co_await deleteAIConfig(config);
}

QCoro::Task<> AIConfigController::testAIConfig(AIConfigInfo config) {
    // One test per configuration at a time; tests of different configurations may overlap.
    if (testingIds.contains(config.uuid))
        co_return;
    QPointer<AIConfigController> self(this);
    testingIds.insert(config.uuid);
    updateView();
    AIConnectionTestResult result;
    try {
        result = co_await AIConnectionTester::testFromConfigInfo(config);
    } catch (...) {
        // An exception becomes a failed result, so the id is taken out of testingIds below either
        // way. Left in, it would block every later test of this configuration.
        result = AIConnectionTestResult{false, QStringLiteral("连接测试失败: ") + describeException(std::current_exception()).text};
    }
    if (!self)
        co_return;
    testingIds.remove(config.uuid);
    toast((result.success ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + result.message);
    updateView();
}

} // namespace zorv

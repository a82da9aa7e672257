#pragma once
// The "AI配置" tab's state: the current space's model configurations (the current one
// first), the running list load and the running connection tests. A reload asked for
// while a load runs is done after it, so a configuration saved meanwhile is never missed.
// The list follows every change of the space's configurations, wherever it was made.
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zorv {

class AIConfigServiceImpl;

class AIConfigController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;
    ~AIConfigController() override;

    AIConfigServiceImpl *aiConfigService = nullptr;
    QList<AIConfigInfo> configs;
    bool loading = false;
    QSet<QString> testingIds;
    // Why the listed configurations come without their keys (the system's key store is not
    // available); none when the keys were read.
    std::optional<QString> keyNotice;
    // How many times the list was read (tests).
    int loadCount() const { return _loads; }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> refreshConfigs();
    QCoro::Task<> showCreateDialog(QWidget *context);
    QCoro::Task<> showEditDialog(QWidget *context, AIConfigInfo config);
    QCoro::Task<> selectAIConfig(AIConfigInfo config);
    QCoro::Task<> deleteAIConfig(AIConfigInfo config);
    // Asks "确认删除" first; deletes only on "删除".
    QCoro::Task<> confirmDelete(QWidget *context, AIConfigInfo config);
    QCoro::Task<> testAIConfig(AIConfigInfo config);

Q_SIGNALS:
    void loadsFinished();

private:
    QCoro::Task<> _loadAIConfigs();
    void toast(const QString &text);
    bool _again = false;
    int _loads = 0;
    QMetaObject::Connection _serviceChanges;
};

} // namespace zorv

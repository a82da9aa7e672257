#pragma once
// The global skills of the current space as the skills tab and the phone skill pages
// keep them: the manager's list with a search filter, folder skills added, edited,
// switched and deleted through the manager and then sent to the other devices, a reload
// 300 ms after the last change event and a pull a second after a device comes online.
#include "features/ai/service/skill_package/skill_package.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class DeviceClient;
class GlobalSkillManager;
} // namespace zorv::pilot

namespace zorv {

// The toasts that differ between the desktop tab and the phone pages.
struct GlobalSkillListTexts {
    QString added, addFailed, updated, updateFailed;
};

class GlobalSkillListController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    static constexpr int kRefreshDebounceMs = 300;
    static constexpr int kDeviceOnlineDelayMs = 1000;
    static inline const QString kNoSkillManager = QStringLiteral("技能管理器未就绪");

    GlobalSkillListController(GlobalSkillListTexts texts, bool pullBeforeLoad, std::shared_ptr<pilot::AgentClock> clock,
                              QObject *parent = nullptr);
    ~GlobalSkillListController() override;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;
    // onInit without a view: the manager, the subscriptions and the first load.
    void start();

    QCoro::Task<> loadSkills();
    // Pulls from the online devices when connected, then loads.
    QCoro::Task<> syncAndRefresh();
    void setSearchKeyword(const QString &text);
    void clearSearch();

    QCoro::Task<> addFolderSkill(std::optional<QString> description, QString folderPath, QString name);
    // Nothing happens for a uuid that is not in the list.
    QCoro::Task<> updateFolderSkill(std::optional<QString> description, QString folderPath, QString name, QString uuid);
    QCoro::Task<> deleteSkill(QString uuid);
    QCoro::Task<> toggleSkill(QString uuid, bool enabled);

    static std::optional<Json> parseSkillConfig(const std::optional<QString> &config) {
        return SkillPackage::parseSkillConfig(config);
    }
    // Into the skills directory; "解压 ZIP 失败: " and the error are toasted on a failure inside.
    QCoro::Task<std::optional<ExtractedSkill>> extractSkillZip(QString zipPath);

    const QList<pilot::GlobalSkillEntity> &allSkills() const { return _allSkills; }
    const QList<pilot::GlobalSkillEntity> &shownSkills() const { return _shownSkills; }
    bool loading() const { return _loading; }
    const QString &searchKeyword() const { return _searchKeyword; }
    const QString &searchText() const { return _searchText; }
    void setSearchText(const QString &text) { _searchText = text; }
    bool hasSkillManager() const { return _skillManager != nullptr; }
    int completedLoads() const { return _completedLoads; }
    int pulls() const { return _pulls; }
    // Change events taken (each restarts the refresh timer).
    int scheduledRefreshes() const { return _scheduledRefreshes; }
    int activeSubscriptions() const;

    std::function<void(const QString &)> onToast;

protected:
    virtual void applyFilter();
    // The keyword after a replacement (the desktop keeps it, the phone starts empty).
    virtual bool keepsKeywordOnReplace() const { return true; }
    void toast(const QString &text) const;
    pilot::DeviceClient *deviceClient() const;
    QList<pilot::GlobalSkillEntity> _allSkills, _shownSkills;
    QString _searchKeyword, _searchText;

private:
    QCoro::Task<> broadcast();
    QCoro::Task<> pull(bool logFailure);
    void scheduleRefresh();

    GlobalSkillListTexts _texts;
    bool _pullBeforeLoad;
    std::shared_ptr<pilot::AgentClock> _clock;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _loading = false;
    pilot::GlobalSkillManager *_skillManager = nullptr;
    std::unique_ptr<pilot::AgentTimer> _refreshTimer, _deviceTimer;
    zorv::Subscription _skillSub, _deviceSub;
    int _completedLoads = 0;
    int _pulls = 0;
    int _scheduledRefreshes = 0;
};

} // namespace zorv

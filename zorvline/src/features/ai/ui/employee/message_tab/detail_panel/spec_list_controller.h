#pragma once
// The specs of the selected employee in the detail panel: loaded through the employee's
// agent proxy (active ones, then completed ones), reloaded on the agent's spec changes;
// a status advanced or a spec deleted shows at once while the agent call goes on.
// Also what both spec tabs share: saving a spec as a note and the
// texts of its times.
#include "features/ai/service/entity/ai_work_items.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
struct AgentEvent;
} // namespace zorv::pilot

namespace zorv {

struct SpecNotes {
    // Saves a spec's Markdown body as a rich-text note of the current space; reports through
    // toasts ("内容为空，无法保存", "已保存到笔记", "保存失败", "保存失败: …").
    static QCoro::Task<> saveToNote(SpecItemData spec, QWidget *context);
    // The toast; the shell's by default.
    using Toast = std::function<void(QWidget *context, const QString &text)>;
    static Toast &toast();
    // "刚刚", "n分钟前", "n小时前", "n天前", then "2025/03/07 09:05".
    static QString formatDateTime(const QDateTime &time, const QDateTime &now);
};

class SpecListController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit SpecListController(QObject *parent = nullptr);
    ~SpecListController() override;

    QList<SpecItemData> specs;
    std::shared_ptr<pilot::CachedAgentProxy> agentProxy;
    std::optional<QString> employeeId;
    std::function<void(const SpecItemData &)> onSpecTap;
    // Loads finished since creation (for tests).
    int completedLoads() const { return _completedLoads; }

    QCoro::Task<> loadData();
    void toggleSpecStatus(const SpecItemData &spec);
    void deleteSpec(const SpecItemData &spec);
    QCoro::Task<> saveToNote(SpecItemData spec);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

private:
    void subscribeAgentEvents();
    void callAgent(std::function<QCoro::Task<>(std::shared_ptr<pilot::CachedAgentProxy>)> call);
    zorv::Subscription _events;
    int _completedLoads = 0;
};

} // namespace zorv

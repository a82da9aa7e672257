#pragma once
// The selected task item's information: name, difficulty, status, estimate and
// the time recorded for it.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_records.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

namespace zorv {

class TaskNodeInfoController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit TaskNodeInfoController(QObject *parent = nullptr);

    std::optional<ZorvTaskNode> taskNode;

    // Shows the item; its recorded time is queried when the record has none.
    void openTaskNode(ZorvTaskNode item);
    // The tree stored the item: the shown copy takes its name and completion (its difficulty
    // and estimate stay as shown here).
    void syncTaskNode(const ZorvTaskNode &item);
    QCoro::Task<> fetchActualTime();
    // Always queries the recorded time of the shown item.
    QCoro::Task<> refreshActualTime();

    QString actualTime() const;
    QString estimatedTime() const;
    // The slider's value: the item's difficulty, 3 when absent, kept within 1 to 5.
    int difficulty() const;
    // In memory only, while the slider moves.
    void setDifficulty(int value);
    // The slider was released: the difficulty is stored.
    QCoro::Task<> storeDifficulty();
    // Stores the item as shown (not awaited).
    void updateInfo();

    // The estimate dialog's start: the largest unit that divides the estimate exactly.
    struct EstimateInput {
        std::int64_t number = 0;
        QString unit; // "分钟", "小时" or "天"
        bool operator==(const EstimateInput &) const = default;
    };
    static EstimateInput estimateInput(std::optional<std::int64_t> milliseconds);
    static std::int64_t unitMilliseconds(const QString &unit);
    // The dialog's answer: a whole number above 0 sets and stores the estimate,
    // unless the answer is the start unchanged; answers whether it stored.
    bool applyEstimate(const QString &text, const QString &unit);

    // Shows or hides the tree pane of the enclosing task detail.
    void toggleTaskNode(QWidget *context);
    // Outside a task detail: the toggle to call instead.
    std::function<void()> toggleTaskTree;
    // Told the record as stored, so the item tree keeps the same values.
    std::function<void(const ZorvTaskNode &)> taskNodeStored;

    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

private:
    // Writes the changed fields over the item as stored, so that edits made
    // elsewhere meanwhile (a rename in the tree) are kept; an item deleted
    // elsewhere stays deleted, which a toast says.
    QCoro::Task<> storeFields(bool difficulty, bool estimate);
    QCoro::Task<> queryActualTime(bool always);
    std::uint64_t _openSerial = 0;
};

} // namespace zorv

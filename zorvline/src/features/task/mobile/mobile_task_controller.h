#pragma once
// The phone task segment's controller: the tag and day filters, the completion status
// shown, the heat map's day counts and the drawer's three statistics ("本周", "今日",
// "时长"); it owns the segment's TaskListController. The drawer reads it through the
// list-tab interface of the phone main page.
#include "kit/slots/mobile_main_slots.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QMap>
#include <QStringList>

#include <optional>

namespace zorv {

class TaskListController;
class TaskServiceImpl;

class MobileTaskController : public ui::MvcController, public MobileListTabSource {
    Q_OBJECT
public:
    explicit MobileTaskController(QObject *parent = nullptr);
    ~MobileTaskController() override;

    // The current space's service, resolved on first use.
    TaskServiceImpl &taskService();
    std::optional<QDate> selectDate;
    // Tasks per local day.
    QMap<QDate, int> heartMap;
    QStringList tagNames;
    QStringList selectTags;
    std::optional<QString> weekTotalText;
    std::optional<QString> todayTotalText;
    std::optional<QString> todayTotalTimeText;
    TaskListController *listController = nullptr;
    // 0 all, 1 pending, 2 completed.
    int completedStatus = 1;
    // Set by the notes tab while its create-task sheet shows.
    bool isCreateSheetOpen = false;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    // Tags, then the list (awaited), heat map and statistics; a failure of the tags or the
    // list reaches the caller after a redraw.
    QCoro::Task<> refresh();
    QCoro::Task<> reload();
    QCoro::Task<> fetchTags();
    QCoro::Task<> fetchHeartMap();
    QCoro::Task<> fetchStatistic();
    void switchCompletedStatus(int status);
    // Queues a sync of the tasks (not awaited), then reloads.
    QCoro::Task<> syncAndRefresh();

    // ---- the drawer's interface
    ui::ChangeNotifier *changes() override { return this; }
    QStringList tagList() const override { return tagNames; }
    QStringList selectedTags() const override { return selectTags; }
    bool isSelectTag(const QString &tag) const override { return selectTags.contains(tag); }
    void toggleTag(const QString &tag) override;
    QMap<QDate, int> dayCounts() const override { return heartMap; }
    std::optional<QDate> selectedDate() const override { return selectDate; }
    void updateSelectDate(const QDate &day) override;
    QString weekTotal() const override { return weekTotalText.value_or(QString()); }
    QString todayTotal() const override { return todayTotalText.value_or(QString()); }
    QString todayTotalTime() const override { return todayTotalTimeText.value_or(QString()); }
    void jumpToTop() override;

protected:
    // Makes the list controller (tests give their own).
    virtual TaskListController *makeListController();

private:
    void initListController();

    TaskServiceImpl *_taskService = nullptr;
};

} // namespace zorv

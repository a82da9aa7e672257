#pragma once
// The task information pane: the task's name with its menu ("编辑任务", "标记已完成" or
// "标记未完成"), the difficulty, quadrant and tag chips, the creation time and the
// estimate, and a footer with the recorded times and the completion badge.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopButton;
class DesktopText;
class TaskChip;
class TaskInfoController;
class TaskWrap;
struct DesktopPopupMenuEntry;

class TaskInfoPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskInfoPage(TaskInfoController *controller, QWidget *parent = nullptr);
    TaskInfoController *infoController() const;

    DesktopText *titleText() const { return _title; }
    DesktopButton *menuButton() const { return _menu; }
    // Difficulty, quadrant, then one chip per tag.
    QList<TaskChip *> chips() const;
    TaskChip *createdLine() const { return _created; }
    TaskChip *estimateLine() const { return _estimate; }
    DesktopText *usedText() const { return _used; }
    DesktopText *todayText() const { return _today; }
    TaskChip *statusBadge() const { return _badge; }

    // The menu's entries as they are now.
    QList<DesktopPopupMenuEntry> menuEntries() const;
    // What a chosen entry does ("edit" or "toggle").
    void runMenuAction(const QString &value);
    // The edit dialog for the shown task; the pane shows its values when it closes.
    QCoro::Task<> showTaskEditDialog();

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopText *_title = nullptr;
    DesktopButton *_menu = nullptr;
    TaskWrap *_chips = nullptr;
    TaskChip *_created = nullptr;
    TaskChip *_estimate = nullptr;
    TaskWrap *_meta = nullptr;
    DesktopText *_used = nullptr;
    DesktopText *_today = nullptr;
    TaskChip *_badge = nullptr;
    QWidget *_footer = nullptr;
    QString _shownChips;
};

} // namespace zorv

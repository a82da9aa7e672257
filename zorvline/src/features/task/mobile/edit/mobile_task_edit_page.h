#pragma once
// The phone task edit page: name, description, tags (a sheet over the task tags), urgency,
// importance, difficulty and the estimate in 分钟, 小时 or 天. It is pushed as a page and
// answers true after a save. The estimate follows the task workspace's rule (an untouched
// estimate is stored as it was; a negative or oversized one is refused), and the caller's
// task object changes only once the store took the new values.
#include "features/task/ui/dialog/zorv_task_dialog_controllers.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace zorv {

class DesktopTextField;
class MobileKitText;
class TagPopupController;
class TaskAppBar;
class TaskFlowBox;
class TaskPageButton;

class MobileTaskEditController : public ZorvTaskEditController {
    Q_OBJECT
public:
    explicit MobileTaskEditController(std::shared_ptr<ZorvTask> task, QObject *parent = nullptr);

protected:
    // The page closes itself after a save.
    void closeDialog(const QVariant &value) override;
};

class MobileTaskEditPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileTaskEditPage(MobileTaskEditController *controller, QWidget *parent = nullptr);
    MobileTaskEditController *editController() const;

    DesktopTextField *nameField() const { return _name; }
    QWidget *descriptionField() const { return _description; }
    DesktopTextField *estimateField() const { return _estimate; }
    QList<TaskPageButton *> difficultyButtons() const { return _difficulty; }
    QList<TaskPageButton *> unitButtons() const { return _units; }
    TaskPageButton *urgencySwitch() const { return _urgency; }
    TaskPageButton *importanceSwitch() const { return _importance; }
    TaskPageButton *saveButton() const { return _save; }
    QStringList shownTags() const;
    bool showsNoTags() const;

    // Validates the name; stores and closes with true when the store took it.
    QCoro::Task<> save();
    QCoro::Task<> showTagSheet();

protected:
    void build() override;

private:
    void makeFrame();
    void close(const QVariant &result);

    TaskAppBar *_appBar = nullptr;
    DesktopTextField *_name = nullptr;
    QWidget *_description = nullptr;
    DesktopTextField *_estimate = nullptr;
    TaskFlowBox *_tagFlow = nullptr;
    MobileKitText *_noTags = nullptr;
    TaskPageButton *_urgency = nullptr, *_importance = nullptr, *_save = nullptr;
    QList<TaskPageButton *> _difficulty, _units;
    QList<QWidget *> _cards;
    bool _made = false;
    bool _saving = false;
};

// The tag sheet over the page's tag selection.
class TaskTagPickerSheet : public QWidget {
    Q_OBJECT
public:
    TaskTagPickerSheet(TagPopupController *tags, QWidget *context);
    DesktopTextField *searchField() const { return _search; }
    // The rows: "添加标签：…" first when offered, then the tags.
    QStringList rowLabels() const { return _labels; }
    void tapRow(int index);
    void rebuild();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TagPopupController *_tags;
    DesktopTextField *_search = nullptr;
    QVBoxLayout *_list = nullptr;
    QStringList _labels;
    QList<std::function<void()>> _taps;
};

// Pushes the page for the task; true when it saved.
QCoro::Task<bool> openMobileTaskEditPage(QWidget *context, std::shared_ptr<ZorvTask> task);

} // namespace zorv

#pragma once
// The phone progress log of a task ("/mobile/task/detail/:taskId/progress"): its progress
// notes and the marks that an item was done or undone, newest first; a new note, a changed
// spent time (hours, minutes and seconds on three wheels) or a deleted entry.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/task_node_records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QVBoxLayout;

namespace zorv {

class DesktopTextField;
class TaskAppBar;
class TaskPageButton;
class TaskRecordsServiceImpl;

class MobileTaskProgressController : public ui::MvcContextController {
    Q_OBJECT
public:
    MobileTaskProgressController(QString taskId, std::optional<QString> taskNodeId, QObject *parent = nullptr);

    QString taskId;
    std::optional<QString> taskNodeId;
    QList<ZorvTaskNodeRecord> records;
    // The task does not exist (deleted, or an old link): nothing is recorded for it.
    bool taskNotFound = false;
    // The new note's text (the page's field writes it).
    QString noteInput;

    // The current space's records, resolved on first use.
    TaskRecordsServiceImpl &recordsService();
    void onInitState(QWidget *context, ui::MvcView *view) override;

    // A failing load redraws with the entries it had, then passes the failure on.
    QCoro::Task<> fetchRecordList();
    // A blank note does nothing; after a failed store the input keeps its text.
    QCoro::Task<> addProgressText();
    QCoro::Task<> updateRecord(ZorvTaskNodeRecord record);
    QCoro::Task<> deleteRecord(ZorvTaskNodeRecord record);

    // What a row shows of an entry.
    static QString recordTitle(const ZorvTaskNodeRecord &record);
    static QString recordIcon(const ZorvTaskNodeRecord &record);
    static QString recordMeta(const ZorvTaskNodeRecord &record);

private:
    // Whether the task exists; sets taskNotFound.
    QCoro::Task<bool> checkTask();
    TaskRecordsServiceImpl *_records = nullptr;
};

// One wheel of the spent-time picker: endless, labelled by the index modulo its count in at
// least two digits.
class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    ProgressWheel(std::int64_t count, std::int64_t value, QWidget *parent = nullptr);
    std::int64_t count() const { return _count; }
    std::int64_t value() const { return _value; }
    void setValue(std::int64_t value);
    // Moves by whole rows (negative: up).
    void step(std::int64_t rows);
    static QString label(std::int64_t index, std::int64_t count);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::int64_t _count;
    std::int64_t _value;
    double _dragStart = 0;
    double _dragAccumulated = 0;
};

// The spent-time picker's card: hours, minutes and seconds. The hour wheel covers the entry's
// hours (at least 00 to 99), so an entry of 120 hours opens at 120.
class ProgressTimePickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProgressTimePickerSheet(std::int64_t initialMs, QWidget *context = nullptr);
    ProgressWheel *hours() const { return _hours; }
    ProgressWheel *minutes() const { return _minutes; }
    ProgressWheel *seconds() const { return _seconds; }
    // The wheels' duration in milliseconds.
    std::int64_t answer() const;
    void confirm();
    void cancel();
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProgressWheel *_hours, *_minutes, *_seconds;
    QWidget *_form = nullptr;
};

// Opens the picker over the page; the new duration, or none (cancelled or unchanged).
QCoro::Task<std::optional<std::int64_t>> showProgressTimePicker(QWidget *context, std::int64_t initialMs);

class MobileTaskProgressPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileTaskProgressPage(MobileTaskProgressController *controller, QWidget *parent = nullptr);
    MobileTaskProgressController *progressController() const;
    TaskAppBar *appBar() const { return _appBar; }
    DesktopTextField *noteField() const { return _note; }
    TaskPageButton *sendButton() const { return _send; }
    // The rows shown: title and meta line of each, in order.
    QStringList shownTitles() const { return _titles; }
    QStringList shownMetas() const { return _metas; }
    QStringList shownIcons() const { return _icons; }
    QList<QWidget *> rowWidgets() const { return _rowWidgets; }
    bool showsEmpty() const { return _empty; }
    // Shown in place of the log when the task does not exist.
    QWidget *missingState() const { return _missing; }

    QCoro::Task<> send();
    QCoro::Task<> showRecordActionSheet(ZorvTaskNodeRecord record);
    QCoro::Task<> showActualTimeDialog(ZorvTaskNodeRecord record);

protected:
    void build() override;

private:
    void makeFrame();

    TaskAppBar *_appBar = nullptr;
    QWidget *_card = nullptr;
    QWidget *_scroll = nullptr;
    QWidget *_bar = nullptr;
    QWidget *_missing = nullptr;
    QVBoxLayout *_rowsBox = nullptr;
    DesktopTextField *_note = nullptr;
    TaskPageButton *_send = nullptr;
    QStringList _titles, _metas, _icons;
    QList<QWidget *> _rowWidgets;
    bool _empty = false;
    bool _made = false;
};

// Registers "/mobile/task/detail/:taskId/progress".
void installMobileTaskProgressRoutes();

} // namespace zorv

#pragma once
// The task create and edit dialogs as the screens open them, and the views.
#include "kit/desktop/desktop_control_style.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/task_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

class QComboBox;
class QPlainTextEdit;
class QScrollArea;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class TaskChip;
class ZorvTaskCreateController;
class ZorvTaskDialogController;
class ZorvTaskEditController;

// A small painted switch: thumb and track in the accent while on.
class TaskSwitch : public QWidget {
    Q_OBJECT
public:
    TaskSwitch(bool value, std::function<QColor(const DesktopTheme &)> accent, std::function<void(bool)> onChanged,
               double scale = 1, QWidget *parent = nullptr);
    bool value() const { return _value; }
    void setValue(bool value);
    void toggle();
    QSize sizeHint() const override;

protected:
    // Taken, so that the release comes here too.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Space flips it, as a check box.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool _value;
    std::function<QColor(const DesktopTheme &)> _accent;
    std::function<void(bool)> _onChanged;
    double _scale;
};

// What both dialog views share: the fields bound to a dialog controller.
class ZorvTaskDialogView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvTaskDialogView(ZorvTaskDialogController *controller, QWidget *parent = nullptr);
    ZorvTaskDialogController *dialogController() const;
    DesktopTextField *nameField() const { return _name; }
    QPlainTextEdit *descriptionField() const { return _description; }
    DesktopTextField *estimateField() const { return _estimate; }
    QComboBox *unitMenu() const { return _unit; }
    QComboBox *difficultyMenu() const { return _difficulty; }
    DesktopButton *tagButton() const { return _tagButton; }
    // The chips of the selected tags (empty while "选择标签" shows).
    QList<TaskChip *> tagChips() const;
    DesktopButton *submitButton() const { return _submit; }
    DesktopButton *cancelButton() const { return _cancel; }
    DesktopText *estimateError() const { return _error; }
    void openTagPicker();
    // Runs the controller's submit; a refused estimate keeps the dialog open.
    void runSubmit();

protected:
    void syncFields();
    void makeFields(int descriptionLines);
    QWidget *tagRow(bool boxed);
    void syncTags();
    DesktopTextField *_name = nullptr;
    QPlainTextEdit *_description = nullptr;
    DesktopTextField *_estimate = nullptr;
    QComboBox *_unit = nullptr;
    QComboBox *_difficulty = nullptr;
    DesktopButton *_tagButton = nullptr;
    QWidget *_tagChipsBox = nullptr;
    DesktopText *_noTags = nullptr;
    DesktopText *_error = nullptr;
    DesktopButton *_submit = nullptr;
    DesktopButton *_cancel = nullptr;
    QString _shownTags;
};

class ZorvTaskCreateView : public ZorvTaskDialogView {
    Q_OBJECT
public:
    static constexpr int kWidth = 400 + 48;
    explicit ZorvTaskCreateView(ZorvTaskCreateController *controller, QWidget *parent = nullptr);
    TaskSwitch *urgencySwitch() const { return _urgency; }
    TaskSwitch *importanceSwitch() const { return _importance; }
    // The whole form at its width (448, less when narrowed).
    QSize sizeHint() const override;

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    TaskSwitch *_urgency = nullptr;
    TaskSwitch *_importance = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_form = nullptr;
    DesktopText *_urgencyLabel = nullptr;
    DesktopText *_importanceLabel = nullptr;
};

// A 44 high tile with an icon, a label and a small switch; a tap anywhere flips it.
class TaskFlagTile : public QWidget {
    Q_OBJECT
public:
    TaskFlagTile(QString icon, std::function<QColor(const DesktopTheme &)> accent, std::function<void(bool)> onChanged,
                 QWidget *parent = nullptr);
    void setState(const QString &label, bool value);
    bool value() const { return _value; }
    const QString &label() const { return _label; }
    TaskSwitch *switchControl() const { return _switch; }
    // Where the label is drawn (a tap there flips the tile too).
    QRect labelRect() const;

protected:
    // Taken, so that the release comes here too.
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _icon, _label;
    bool _value = false;
    std::function<QColor(const DesktopTheme &)> _accent;
    std::function<void(bool)> _onChanged;
    TaskSwitch *_switch;
};

class ZorvTaskEditView : public ZorvTaskDialogView {
    Q_OBJECT
public:
    explicit ZorvTaskEditView(ZorvTaskEditController *controller, QWidget *parent = nullptr);
    TaskFlagTile *urgencyTile() const { return _urgency; }
    TaskFlagTile *importanceTile() const { return _importance; }

protected:
    void build() override;

private:
    TaskFlagTile *_urgency = nullptr;
    TaskFlagTile *_importance = nullptr;
};

// Shows the create dialog for a new controller; completes when it closes.
QCoro::Task<> showTaskCreateDialog(QWidget *context);
// The same, answering the uuid of the task it created (none when it was closed without one).
QCoro::Task<std::optional<QString>> createTaskInDialog(QWidget *context);
// Shows the edit dialog for the task (changed in place by a submit); completes when it closes.
QCoro::Task<> showTaskEditDialog(QWidget *context, std::shared_ptr<ZorvTask> task);
// Fills the desktop shell's create and edit slots.
void installTaskDialogs();

} // namespace zorv

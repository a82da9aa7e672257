/*
 * Declares a view that mirrors a TaskNodeInfoController and a small dialog that edits the estimate
 * through the same controller. The view makes its widgets once and refreshes them in build();
 * showEstimatedEditDialog() opens the dialog, whose submit() hands number and unit to the
 * controller and closes it. The widget pointers are plain because their Qt parents own them.
 */
#pragma once
// The selected task item's information page: title row, and either the empty
// state or four metric cards (difficulty, status, estimate, recorded time).
#include "zorv_ui/mvc_view.h"

#include <QPointer>

class QComboBox;
class QSlider;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class TaskNodeInfoController;

class TaskNodeInfoView : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskNodeInfoView(TaskNodeInfoController *controller, QWidget *parent = nullptr);
    // May be null, so check the result before use.
    TaskNodeInfoController *infoController() const;

    DesktopButton *toggleButton() const { return _toggle; }
    DesktopText *captionText() const { return _caption; }
    DesktopText *nameText() const { return _name; }
    QWidget *emptyState() const { return _empty; }
    QWidget *cards() const { return _cards; }
    QSlider *difficultySlider() const { return _slider; }
    DesktopText *difficultyBadge() const { return _difficultyBadge; }
    DesktopText *statusBadge() const { return _statusBadge; }
    DesktopText *estimatedText() const { return _estimated; }
    DesktopText *actualText() const { return _actual; }
    DesktopButton *estimateEditButton() const { return _editEstimate; }

    // The estimate dialog; done when it closed.
    QCoro::Task<> showEstimatedEditDialog();

protected:
    // Updates texts, colours and visibility only; it creates no widgets, so pointers from the
    // accessors stay valid across calls.
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopButton *_toggle = nullptr;
    DesktopText *_caption = nullptr;
    DesktopText *_name = nullptr;
    QWidget *_empty = nullptr;
    QWidget *_cards = nullptr;
    QSlider *_slider = nullptr;
    DesktopText *_difficultyBadge = nullptr;
    DesktopText *_statusBadge = nullptr;
    // Really an InfoMetricCard, and _statusBox an InfoBadge. Both types are local to the source,
    // and build() casts to them, so assign nothing else here.
    QWidget *_statusCard = nullptr;
    QWidget *_statusBox = nullptr;
    DesktopText *_estimated = nullptr;
    DesktopText *_actual = nullptr;
    DesktopButton *_editEstimate = nullptr;
};

// The estimate dialog's content, for the view and for tests.
class TaskNodeEstimateDialog : public QWidget {
    Q_OBJECT
public:
    // Reads the current estimate once, on construction; later changes in the controller do not
    // reach the fields.
    TaskNodeEstimateDialog(TaskNodeInfoController *controller, QWidget *parent = nullptr);
    DesktopTextField *numberField() const { return _number; }
    QComboBox *unitBox() const { return _unit; }
    DesktopButton *confirmButton() const { return _confirm; }
    DesktopButton *cancelButton() const { return _cancel; }
    void submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Not owned. It turns null when the controller is destroyed, and submit() then only closes the
    // dialog.
    QPointer<TaskNodeInfoController> _controller;
    DesktopTextField *_number = nullptr;
    QComboBox *_unit = nullptr;
    DesktopButton *_confirm = nullptr;
    DesktopButton *_cancel = nullptr;
    // Set by the first showEvent(), so the focus is moved only once.
    bool _focused = false;
};

} // namespace zorv

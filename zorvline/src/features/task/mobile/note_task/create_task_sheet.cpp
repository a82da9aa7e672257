/*
 * Runs a one-field form through a single busy flag. submit() raises _isSubmitting, syncState()
 * turns that flag and the field's text into what is visible, enabled and labelled, and the flag
 * drops again only after a failed creation. The create button and the field's own submitted signal
 * both lead to submit(). showCreateTaskSheet() hosts the widget in a bottom sheet and reduces the
 * dialog's result to a bool.
 */
#include "features/task/mobile/note_task/create_task_sheet.h"
#include "moc_create_task_sheet.cpp"

#include "features/task/service/task_service.h"
#include "kit/theme/color_scheme.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/table/scheme_colors.h"
#include "kit/theme/text_scale.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/moment.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

namespace zorv {

CreateTaskSheet::CreateTaskSheet(TaskServiceImpl *service, QWidget *context) : QWidget(nullptr), _service(service) {
    setObjectName(QStringLiteral("CreateTaskSheet"));
    // The context serves only as a source of colours here and is not kept. Without one the form
    // falls back to a default-constructed scheme.
    const ColorScheme s = context ? schemeOf(context) : ColorScheme();
    QPointer<CreateTaskSheet> self(this);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(18, 0, 18, 0);
    frame->setSpacing(0);
    frame->addWidget(new DrawboardSheetHandle(this));
    _form = taskSheetForm(this, QStringLiteral("CreateTaskSheetScroll"));
    auto *column = new QVBoxLayout(_form);
    column->setContentsMargins(0, 12, 0, 18);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *title = new MobileKitText(QStringLiteral("新建任务"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1, _form);
    header->addWidget(title, 1);
    // Closing here passes no result, so showCreateTaskSheet() answers false. The tap is ignored
    // while a creation is pending.
    _close = new TaskPageButton(QStringLiteral("x"), QString(), taskIconButtonLook(schemeColor(s.onSurfaceVariant), 36), [self] {
        if (self && !self->_isSubmitting)
            closeDesktopDialog(self);
    }, _form);
    _close->setToolTip(QStringLiteral("关闭"));
    header->addWidget(_close);
    column->addLayout(header);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    DesktopInputDecoration d;
    d.filled = true;
    d.fillColor = schemeColor(s.surfaceContainerHighest, 0.5);
    d.radius = 12;
    d.border = d.enabledBorder = schemeColor(s.outlineVariant);
    d.focusedBorder = schemeColor(s.primary);
    d.hintText = QStringLiteral("输入任务名称");
    d.prefixIcon = QStringLiteral("circle-check");
    d.contentPadding = QMarginsF(12, 12, 12, 12);
    _name = new DesktopTextField(d, _form);
    _name->setObjectName(QStringLiteral("CreateTaskNameField"));
    // As high as its text's line and padding at every font size.
    DesktopTextField *name = _name;
    fitToFont(_name, [name] { name->setMinimumHeight(name->sizeHint().height()); });
    connect(_name, &DesktopTextField::textChanged, this, [self] {
        if (self)
            self->syncState();
    });
    // This path does not go through the create button, so its disabled state does not hold it
    // back. The check at the top of submit() is what stops a blank name or a second creation.
    connect(_name, &DesktopTextField::submitted, this, [self] {
        if (self)
            fireAndForget(self->submit());
    });
    fieldRow->addWidget(_name, 1);
    _clear = new TaskPageButton(QStringLiteral("x"), QString(), taskIconButtonLook(schemeColor(s.onSurfaceVariant), 36), [self] {
        if (self && !self->_isSubmitting)
            self->_name->setText(QString());
    }, _form);
    _clear->setToolTip(QStringLiteral("清空"));
    fieldRow->addWidget(_clear);
    column->addLayout(fieldRow);

    TaskPageButton::Look look;
    look.background = schemeColor(s.primary);
    look.foreground = schemeColor(s.onPrimary);
    look.height = 48;
    look.radius = 12;
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    _spinner = new ComposerProgressRing(20, 14, _form);
    buttonRow->addWidget(_spinner);
    _create = new TaskPageButton(QStringLiteral("plus"), QStringLiteral("创建任务"), look, [self] {
        if (self)
            fireAndForget(self->submit());
    }, _form);
    _create->setObjectName(QStringLiteral("CreateTaskSubmit"));
    buttonRow->addWidget(_create, 1);
    column->addLayout(buttonRow);
    placeTaskSheetForm(frame, _form);
    // Has to follow the creation of the buttons, the field and the ring, because syncState()
    // dereferences them all. With an empty name it hides the clear button and the ring and
    // disables the create button.
    syncState();
}

void CreateTaskSheet::syncState() {
    // Two tests on purpose: a name of only spaces can be cleared but not submitted.
    const bool hasText = !_name->text().isEmpty();
    const bool named = !_name->text().trimmed().isEmpty();
    _clear->setVisible(hasText && !_isSubmitting);
    _close->setEnabled(!_isSubmitting);
    _name->edit()->setReadOnly(_isSubmitting);
    _create->setEnabled(named && !_isSubmitting);
    _create->setLabel(_isSubmitting ? QStringLiteral("创建中") : QStringLiteral("创建任务"));
    _create->setIcon(_isSubmitting ? QString() : QStringLiteral("plus"));
    _spinner->setVisible(_isSubmitting);
    update();
}

QCoro::Task<> CreateTaskSheet::submit() {
    const QString name = _name->text().trimmed();
    // Nothing is awaited between this check and raising the flag below, so a second tap cannot
    // slip in between.
    if (name.isEmpty() || _isSubmitting)
        co_return;
    QPointer<CreateTaskSheet> self(this);
    _isSubmitting = true;
    syncState();
    TaskServiceImpl *service = _service;
    // Failures are held rather than handled in the catch block, so that both outcomes first pass
    // the check that the sheet still exists.
    std::exception_ptr failure;
    try {
        ZorvTask task;
        task.name = name;
        task.createTime = Moment::now();
        co_await service->createTask(task);
    } catch (...) {
        failure = std::current_exception();
    }
    // The sheet may have been destroyed or hidden during the wait. The null test must come first,
    // since isVisible() and all that follows touch members.
    if (!self || !self->isVisible())
        co_return;
    if (!failure) {
        // Busy until it is gone.
        closeDesktopDialog(this, true);
        co_return;
    }
    _isSubmitting = false;
    syncState();
    showShellToast(this, QStringLiteral("创建任务失败，请重试"));
}

QSize CreateTaskSheet::sizeHint() const {
    // The handle over the whole form (a scroll area's own hint keeps the form's first size).
    const QSize form = _form->sizeHint();
    // The 36 is the frame's left and right margins of 18 each. A form of 300 by 200 gives 336 by
    // 244.
    return QSize(form.width() + 36, 20 + form.height() + 24);
}

// Makes a parent layout ask heightForWidth() instead of relying on the size hint alone.
bool CreateTaskSheet::hasHeightForWidth() const { return true; }

int CreateTaskSheet::heightForWidth(int width) const {
    // The sheet's height in the host: the handle and the whole form at that width.
    const int inner = std::max(0, width - 36);
    // The form is measured without the side margins: at width 360 it gets 324, and a form 200 high
    // there gives 220. Widths below 36 count as 0 for the form.
    return 20 + (_form->hasHeightForWidth() ? _form->heightForWidth(inner) : _form->sizeHint().height());
}

void CreateTaskSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme s = schemeOf(this);
    QPainterPath path;
    // The bottom edge lies 22 below the widget, as far as the corner radius, so only the top
    // corners look round: at height 300 the lower curves would start at 300 and are clipped. The
    // half-pixel inset keeps the one-pixel outline on pixel centres.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 22), 22, 22);
    p.setPen(QPen(schemeColor(s.outlineVariant, 0.6), 1));
    p.setBrush(schemeColor(s.surface));
    p.drawPath(path);
}

void CreateTaskSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QPointer<DesktopTextField> field = _name;
    // Focus is set on the next pass of the event loop, once the show event has been handled. With
    // the sheet as context object, the call is dropped if the sheet is destroyed first.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->edit()->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<bool> showCreateTaskSheet(QWidget *context, TaskServiceImpl *service) {
    QPointer<QWidget> host = context;
    // The host is held weakly: if it is gone when the builder runs, the sheet receives null and
    // uses the default colours.
    std::function<QWidget *()> build = [service, host]() -> QWidget * { return new CreateTaskSheet(service, host); };
    const QVariant value = co_await showDrawboardBottomSheet(context, build, CreateTaskSheet::heightShare, false);
    // The type is tested first because QVariant::toBool() would also turn numbers and strings into
    // true.
    co_return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace zorv

/*
 * Builds the dialog in its constructor and runs one route for a path: checkPath starts a delay
 * timer, runCheck asks the controller, and syncMark turns _checking and _state into the ring, the
 * icon and the error text. A path picked in browse goes into the field and takes the same route.
 * confirm and the Enter key close the dialog with the trimmed text, cancel closes it without a
 * value. The coroutines and button callbacks hold the dialog through QPointer, since it can be
 * closed while an answer or a picker is still open.
 */
#include "features/ai/ui/project_selector/work_path_dialog.h"
#include "moc_work_path_dialog.cpp"

#include "features/ai/service/ai_logger.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "kit/progress/composer_progress_ring.h"
#include "features/ai/ui/shared/composer_text_field.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/file_picker/agent_file_proxy.h"
#include "parts/file_picker/agent_proxy_file_system_adapter.h"
#include "parts/file_picker/file_picker_dialog.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {
namespace {

// Opaque green, red 76, green 175, blue 80, used when the icon is created and again by syncMark
// for an existing path.
const QColor kWorkPathGreen(0xFF4CAF50);

} // namespace

WorkPathDialog::WorkPathDialog(ProjectSelectorController *controller, const QString &title, const QString &initialPath,
                               QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("WorkPathDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    DesktopFieldDecorationOptions field;
    field.labelText = QStringLiteral("工作路径");
    field.hintText = QStringLiteral("例如: /home/user/project 或 D:\\project");
    field.prefixIcon = QStringLiteral("folder");
    _field = composerTextField(field, content);
    _field->setObjectName(QStringLiteral("WorkPathField"));
    // Set before textChanged is connected further down, so opening the dialog starts no check of
    // the initial path and shows no mark.
    _field->setText(initialPath);
    column->addWidget(_field);
    // The mark at the field's end: a ring while checking, else the result's icon.
    _mark = new QWidget(_field);
    // Installed after _mark exists, because the filter calls placeMark, which moves _mark.
    _field->installEventFilter(this);
    auto *markRow = new QHBoxLayout(_mark);
    markRow->setContentsMargins(0, 0, 0, 0);
    _ring = new ComposerProgressRing(18, 14, _mark);
    _markIcon = new LucideIcon(QStringLiteral("circle-check"), 18, kWorkPathGreen, std::nullopt, _mark);
    markRow->addWidget(_ring);
    markRow->addWidget(_markIcon);
    // Without a controller this is false and the button carries the label for local files.
    const bool remote = controller && !controller->agentIsHere();
    QPointer<WorkPathDialog> self(this);
    _browse = new DesktopButton({.icon = QStringLiteral("folder-open"),
                                 .label = remote ? QStringLiteral("浏览远程文件...") : QStringLiteral("浏览..."),
                                 .style = [](const DesktopTheme &c) {
                                     DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(c);
                                     s.backgroundColor = stateColorAll(DesktopLayoutTokens::primarySoft(c, 0.12));
                                     s.foregroundColor = stateColorAll(DesktopLayoutTokens::primaryStrongColor(c));
                                     // Dropping the fixed size lets the Expanding policy below
                                     // stretch the button over the column; only the height stays
                                     // at 40.
                                     s.fixedSize.reset();
                                     s.minimumSize = QSizeF(0, 40);
                                     return s;
                                 },
                                 .onPressed = [self] {
                                     if (self)
                                         fireAndForget(self->browse());
                                 }},
                                content);
    _browse->setObjectName(QStringLiteral("WorkPathBrowse"));
    _browse->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _browse->setFixedHeight(40);
    column->addWidget(_browse);

    _cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                 .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
                                 .onPressed = [self] {
                                     if (self)
                                         self->cancel();
                                 }});
    _confirm = new DesktopButton({.label = QStringLiteral("确认"),
                                  .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryButtonStyle(c); },
                                  .onPressed = [self] {
                                      if (self)
                                          self->confirm();
                                  }});
    DesktopDialogFrameSettings frame;
    frame.title = QStringLiteral("配置工作路径 - ") + title;
    frame.icon = QStringLiteral("folder");
    frame.content = content;
    frame.actions = {_cancel, _confirm};
    frame.width = dialogWidth;
    frame.onClose = [self] {
        if (self)
            self->cancel();
    };
    _frame = new DesktopDialogFrame(frame, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_frame);

    connect(_field, &DesktopTextField::textChanged, this, [this](const QString &text) { checkPath(text); });
    connect(_field, &DesktopTextField::submitted, this, [this](const QString &text) {
        // Enter on a blank field does nothing, whereas the confirm button closes with an empty
        // text too.
        if (!text.trimmed().isEmpty()) {
            _pending.reset();
            closeDesktopDialog(this, text.trimmed());
        }
    });
    syncMark();
    // Focus waits for the event loop, after the constructor has returned; with this as context the
    // call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { _field->edit()->setFocus(Qt::OtherFocusReason); });
}

// Defined here because the header only forward-declares AgentTimer, and unique_ptr needs the
// complete type to delete it.
WorkPathDialog::~WorkPathDialog() = default;

void WorkPathDialog::checkPath(const QString &text) {
    // Dropping the old timer restarts the delay, so typing "/home" quickly leads to one check for
    // the final text and not five.
    _pending.reset();
    if (text.isEmpty()) {
        _state = PathState::none;
        syncMark();
        return;
    }
    if (!_controller)
        return;
    QPointer<WorkPathDialog> self(this);
    // The timer's callback only queues the check on the event loop, so runCheck starts outside the
    // callback of the timer that _pending owns. Once queued, a check is no longer stopped by
    // resetting _pending; runCheck compares the texts for that case.
    _pending = _controller->clock->startTimer(ProjectSelectorController::pathCheckDelay, false, [self, text] {
        if (self)
            QTimer::singleShot(0, self, [self, text] {
                if (self)
                    fireAndForget(self->runCheck(text));
            });
    });
}

// Takes the text by value, so the coroutine keeps its own copy while it waits for the controller.
QCoro::Task<> WorkPathDialog::runCheck(QString text) {
    QPointer<WorkPathDialog> self(this);
    QPointer<ProjectSelectorController> controller = _controller;
    if (!controller)
        co_return;
    _checking = true;
    syncMark();
    const bool exists = co_await controller->checkPathExists(text);
    // The dialog may have been destroyed during the wait, so self is tested before a member is
    // touched.
    if (!self)
        co_return;
    // An answer for a text the field no longer holds says nothing about the field.
    if (_field->text() != text)
        co_return;
    _checking = false;
    _state = exists ? PathState::exists : PathState::missing;
    syncMark();
}

// Derives the whole mark from _checking and _state, so code that changes either calls this
// afterwards. While checking, the ring hides the last result's icon and error text.
void WorkPathDialog::syncMark() {
    const DesktopTheme &c = currentDesktopTheme();
    _ring->setVisible(_checking);
    _markIcon->setVisible(!_checking && _state != PathState::none);
    if (_state == PathState::exists) {
        _markIcon->setName(QStringLiteral("circle-check"));
        _markIcon->setColor(kWorkPathGreen);
    } else {
        // This branch also runs for PathState::none, where the icon is hidden and its look does
        // not matter.
        _markIcon->setName(QStringLiteral("triangle-alert"));
        _markIcon->setColor(c.error);
    }
    _field->setErrorText(!_checking && _state == PathState::missing ? std::optional<QString>(QStringLiteral("路径不存在"))
                                                                    : std::nullopt);
    placeMark();
    _mark->setVisible(_checking || _state != PathState::none);
    // Raised above the field's other children, which could otherwise cover it.
    _mark->raise();
}

void WorkPathDialog::placeMark() {
    const QRect box = _field->fieldRect();
    // Puts a 22 by 20 box near the right end, centred in height. For a field rectangle at 0,0 of
    // 400 by 48, right() is 399, so the mark starts at x 369 and y 14.
    _mark->setGeometry(box.right() - 30, box.top() + (box.height() - 20) / 2, 22, 20);
}

bool WorkPathDialog::eventFilter(QObject *watched, QEvent *event) {
    // The mark keeps to the field's end as the field is laid out and resized.
    if (watched == _field && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeMark();
    return QWidget::eventFilter(watched, event);
}

void WorkPathDialog::showPathState(PathState state) {
    _checking = false;
    _state = state;
    syncMark();
}

void WorkPathDialog::confirm() {
    // Stops a check still waiting for its delay, as its result would have no use once the dialog
    // closes.
    _pending.reset();
    closeDesktopDialog(this, _field->text().trimmed());
}

void WorkPathDialog::cancel() {
    _pending.reset();
    closeDesktopDialog(this);
}

QCoro::Task<> WorkPathDialog::browse() {
    QPointer<WorkPathDialog> self(this);
    QPointer<ProjectSelectorController> controller = _controller;
    if (!controller)
        co_return;
    try {
        std::optional<QString> chosen;
        if (controller->agentIsHere()) {
            if (ProjectSelectorController::directoryPicker) {
                // Copied first, so the function and what it captures outlive the wait even if the
                // static is replaced meanwhile.
                const auto picker = ProjectSelectorController::directoryPicker;
                chosen = co_await picker(this, QStringLiteral("选择项目工作路径"), nullptr, std::nullopt, false);
            } else {
                chosen = co_await FilePickerService::pickDirectory(this, QStringLiteral("选择项目工作路径"));
            }
        } else {
            const QString name = controller->employee ? controller->employee->name : QStringLiteral("远程设备");
            // An absent employee passes no device id here, and the name above falls back to a
            // general label.
            const bool windows = controller->checkRemoteWindows(controller->employee ? controller->employee->currentDeviceId : std::nullopt);
            const QString title = QStringLiteral("选择远程工作路径 (") + name + QStringLiteral(")");
            if (ProjectSelectorController::directoryPicker) {
                const auto picker = ProjectSelectorController::directoryPicker;
                chosen = co_await picker(this, title, controller->agentProxy, name, windows);
            } else {
                QList<std::shared_ptr<FileSystemAdapter>> adapters{std::make_shared<AgentProxyFileSystemAdapter>(
                    std::make_shared<file_picker::CachedAgentFileProxy>(controller->agentProxy), name, windows)};
                chosen = co_await FilePickerService::pickDirectory(this, title, adapters);
            }
        }
        // No chosen path leaves the field and its mark as they were.
        if (!self || !chosen)
            co_return;
        _field->setText(*chosen);
        // Checks the picked path explicitly; should setText have raised textChanged as well, this
        // call merely replaces the timer just started.
        checkPath(*chosen);
    } catch (...) {
        Json extra = Json::object();
        extra["error"] = AILogger::errorText(std::current_exception()).toStdString();
        AILogger::warning(QStringLiteral("ProjectSelector: 文件浏览失败"), extra);
    }
}

} // namespace zorv

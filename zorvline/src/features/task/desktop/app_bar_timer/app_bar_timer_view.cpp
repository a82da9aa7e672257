#include "features/task/desktop/app_bar_timer/app_bar_timer_view.h"
#include "moc_app_bar_timer_view.cpp"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "features/task/service/task_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "features/task/desktop/app_bar_timer/todo_list_popup.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_popup_panel.h"
#include "kit/desktop/desktop_text.h"
#include "kit/slots/desktop_shell_slots.h"
#include "features/task/ui/timer/circle_timer.h"
#include "features/task/ui/timer/countdown_look.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>

namespace zorv {

namespace {

// The chip's box: 24 high, raised fill, 1 px line border, radius 8.
class CountdownChipBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::line(t), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

} // namespace

AppBarTimerView::AppBarTimerView(AppBarTimerController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("AppBarTimerView"));
    auto *stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);

    DesktopButton::Settings b;
    b.icon = QStringLiteral("list-todo");
    b.iconSize = 16;
    b.tooltip = QStringLiteral("任务列表");
    b.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    b.onPressed = [this] {
        if (AppBarTimerController *c = timerController())
            TodoListPopup::show(_button, c);
    };
    _button = new DesktopButton(std::move(b));
    _button->setObjectName(QStringLiteral("AppBarTodoButton"));

    _chip = new CountdownChipBox;
    _chip->setObjectName(QStringLiteral("AppBarCountdownChip"));
    _chip->setFixedHeight(24);
    _chip->setCursor(Qt::PointingHandCursor);
    _chip->installEventFilter(this);
    auto *row = new QHBoxLayout(_chip);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(7);
    _ring = new CircleTimer(0, Qt::transparent, std::nullopt, 2);
    _ring->setFixedSize(14, 14);
    _text = new DesktopText(QString());
    _text->setObjectName(QStringLiteral("AppBarCountdownText"));
    row->addWidget(_ring, 0, Qt::AlignVCenter);
    row->addWidget(_text, 0, Qt::AlignVCenter);

    auto *buttonHost = new QWidget;
    auto *bh = new QHBoxLayout(buttonHost);
    bh->setContentsMargins(0, 0, 0, 0);
    bh->addWidget(_button, 0, Qt::AlignCenter);
    auto *chipHost = new QWidget;
    auto *ch = new QHBoxLayout(chipHost);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(_chip, 0, Qt::AlignCenter);
    stack->addWidget(buttonHost);
    stack->addWidget(chipHost);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

AppBarTimerController *AppBarTimerView::timerController() const {
    return qobject_cast<AppBarTimerController *>(controller());
}

void AppBarTimerView::build() {
    AppBarTimerController *c = timerController();
    auto *stack = static_cast<QStackedLayout *>(layout());
    if (!c || !stack)
        return;
    const bool running = c->isRunning;
    stack->setCurrentIndex(running ? 1 : 0);
    if (running) {
        const bool timeout = c->isTimeout();
        showCountdownOnRing(*_ring, timeout, c->getProgress());
        _text->setStyleBuilder(countdownTextStyle(timeout, 12, 700, 1.0, &DesktopLayoutTokens::mutedColor));
        _text->setText(c->getTimeTotal());
        _chip->adjustSize();
    }
    const QWidget *shown = stack->currentWidget();
    setFixedWidth(running ? _chip->sizeHint().width() : _button->sizeHint().width());
    Q_UNUSED(shown);
}

bool AppBarTimerView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _chip && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            fireAndForget(showTaskNodeListPopup());
        return true;
    }
    return ui::MvcView::eventFilter(watched, event);
}

QCoro::Task<> AppBarTimerView::showTaskNodeListPopup() {
    QPointer<AppBarTimerView> self(this);
    AppBarTimerController *controller = timerController();
    if (!controller)
        co_return;
    const QString spaceId = controller->spaceId();
    std::optional<QString> taskId;
    try {
        taskId = controller->config().readConfig<QString>(TaskTimerKeys::taskId);
    } catch (const ConfigTypeError &) {
    }
    if (!taskId || taskId->isEmpty())
        co_return;
    std::optional<ZorvTask> task;
    try {
        task = co_await TaskServiceImpl::getInstance(spaceId).queryTask(*taskId);
    } catch (...) {
        LogUtil::print(QStringLiteral("Error loading task: %1").arg(describeException(std::current_exception()).text));
        co_return;
    }
    if (!task || !self || !self->isVisible())
        co_return;
    auto &slots = DesktopShellSlots::instance();
    if (!DesktopShellSlots::check(bool(slots.makeTaskNodeListPage), "TaskNodeListPage"))
        co_return;
    QPointer<QWidget> chip(self->_chip);
    const QString id = *taskId;
    QPointer<AppBarTimerController> timerController(controller);
    std::function<QWidget *(QWidget *)> builder = [task = *task, chip, id, timerController](QWidget *popupContext) -> QWidget * {
        QPointer<QWidget> popup(popupContext);
        DesktopShellSlots::TaskNodeListActions actions;
        actions.close = [popup] {
            if (popup)
                ui::hideDropMenu(popup);
        };
        actions.openTaskDetail = [popup, chip, id] {
            if (popup)
                ui::hideDropMenu(popup);
            if (chip)
                NavigationHelper::navigateToTaskDetail(chip, id);
        };
        actions.stopTimer = [popup, id, timerController]() -> QCoro::Task<> {
            return [](QPointer<QWidget> popup, QString id, QPointer<AppBarTimerController> timerController) -> QCoro::Task<> {
                co_await TodoTaskActions::stopTimer(id, timerController);
                if (popup)
                    ui::hideDropMenu(popup);
            }(popup, id, timerController);
        };
        QWidget *page = DesktopShellSlots::instance().makeTaskNodeListPage(nullptr, task, actions);
        return new DesktopPopupPanel(page, 400, 500);
    };
    ui::CustomDropMenuOptions options;
    options.alignment = ui::Alignment::topCenter;
    options.modal = true;
    QWidget *anchor = self->_chip;
    co_await ui::showCustomDropMenu(builder, anchor, 500, 400, options);
}

} // namespace zorv

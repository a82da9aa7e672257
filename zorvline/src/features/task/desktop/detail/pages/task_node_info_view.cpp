/*
 * Shows one selected task item as four metric cards and lets the user change its difficulty and
 * estimate through the controller. The constructor makes the widgets and connections once; build()
 * then copies the controller's state into them and switches between the empty state and the cards.
 * Changes travel the other way: the slider calls setDifficulty() and storeDifficulty(), and the
 * estimate dialog hands its text to applyEstimate(). Colours are kept as functions of the theme,
 * not as fixed values. Button and signal callbacks hold QPointers, because the view or dialog may
 * be gone when they run.
 */
#include "features/task/desktop/detail/pages/task_node_info_view.h"
#include "moc_task_node_info_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/text_scale.h"
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

using InfoAccent = std::function<QColor(const DesktopTheme &)>;

// Sets one line as the default for this page. A text that may wrap passes its own maxLines, as the
// empty state's hint does with 2.
DesktopText *infoText(const QString &text, double size, int weight, TaskNodePageSupport::Colour color,
                      int maxLines = 1) {
    return TaskNodePageSupport::text(text, size, weight, std::move(color), maxLines);
}

const TaskNodePageSupport::Colour infoMuted = TaskNodePageSupport::mutedColour();
const TaskNodePageSupport::Colour infoStrong = TaskNodePageSupport::textColour();

// A small rounded badge in the accent colour at alpha 0.1.
class InfoBadge : public QWidget {
public:
    // Adding the child to the layout makes the badge its parent, so the badge deletes it. The
    // padding is the tinted room left around the child.
    InfoBadge(QWidget *child, InfoAccent accent, double radius, QMargins padding)
        : _accent(std::move(accent)), _radius(radius) {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(padding);
        box->addWidget(child, 0, Qt::AlignCenter);
    }
    // Only the background follows this call. The child keeps its own colour, so callers recolour
    // the icon or text separately.
    void setAccent(InfoAccent accent) {
        _accent = std::move(accent);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The accent is resolved at each paint, so after a theme change a repaint is enough and no
        // new accent has to be set.
        p.setBrush(colorAtAlpha(_accent(currentDesktopTheme()), 0.1));
        p.drawRoundedRect(QRectF(rect()), _radius, _radius);
    }

private:
    InfoAccent _accent;
    double _radius;
};

// One metric: icon badge and label above, the value part below.
class InfoMetricCard : public QWidget {
public:
    // Takes over value: the layout makes the card its parent. The head row gets no stretch, so
    // value receives the spare height.
    InfoMetricCard(const QString &label, const QString &icon, InfoAccent accent, QWidget *value)
        : _accent(std::move(accent)) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        _icon = new LucideIcon(icon, 16);
        // The builder reads the member, not the constructor argument, so a later setIcon()
        // recolours the icon without a new builder.
        _icon->setColorBuilder([this] { return _accent(currentDesktopTheme()); });
        // The badge stores its own copy of the accent, which is why setIcon() has to pass a new
        // one on to it.
        _badge = new InfoBadge(_icon, _accent, 8, QMargins(6, 6, 6, 6));
        head->addWidget(_badge);
        head->addWidget(infoText(label, 13, 500, infoMuted), 1);
        column->addLayout(head);
        column->addWidget(value, 1);
    }
    // 72 high at the font size 16 and below (the header's rows are placed by it there); at a
    // larger size at least as high as its texts.
    QSize minimumSizeHint() const override {
        // With a layout hint of 90, the result is 72 at scale 1.0 and 90 at scale 1.25. With a
        // hint of 60 it is 72 at both.
        QSize s = QWidget::minimumSizeHint();
        s.setHeight(textScale() <= 1.0 ? 72 : std::max(72, s.height()));
        return s;
    }
    // Changes icon and colour together for a card that stays in place. _accent is replaced first
    // because the icon's colour builder reads it; the icon is then repainted, and the badge gets
    // its own copy.
    void setIcon(const QString &icon, InfoAccent accent) {
        _accent = std::move(accent);
        _icon->setName(icon);
        _icon->update();
        _badge->setAccent(_accent);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const DesktopTheme &t = currentDesktopTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.08), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
        // The half pixel inset centres the 1 wide line on whole pixels and keeps it inside the
        // widget. Drawn on rect() itself, half of the line would be cut off at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    InfoAccent _accent;
    LucideIcon *_icon = nullptr;
    InfoBadge *_badge = nullptr;
};

// The accent is a function that picks its colour from the theme it is given, so cards, badges and
// texts can store it and still follow the current theme.
InfoAccent infoPrimary() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); };
}
InfoAccent infoAmber() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::amberColor(t); };
}
InfoAccent infoBlue() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::blueColor(t); };
}

// An empty time becomes "-", so a card without a value does not look blank.
QString infoValueText(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }

} // namespace

// The widgets made here live as long as the view, and build() only changes their content. Texts
// that depend on the task item start empty until build() fills them.
TaskNodeInfoView::TaskNodeInfoView(TaskNodeInfoController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskNodeInfoView"));
    QPointer<TaskNodeInfoView> self(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    _toggle = new DesktopButton({.icon = QStringLiteral("sliders-horizontal"),
                                 .tooltip = QStringLiteral("切换任务树"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                 .onPressed =
                                     [self] {
                                         // The controller can be gone while the button still
                                         // exists, so both pointers are checked at the moment of
                                         // the click.
                                         if (self && self->infoController())
                                             self->infoController()->toggleTaskNode(self);
                                     }});
    _toggle->setObjectName(QStringLiteral("TaskNodeInfoToggle"));
    title->addWidget(_toggle, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    _caption = infoText(QString(), 12, 500, infoMuted);
    _name = infoText(QString(), 16, 600, infoStrong);
    names->addWidget(_caption);
    names->addWidget(_name);
    title->addLayout(names, 1);
    column->addLayout(title);

    // _empty and _cards share the column with the same stretch. build() shows exactly one of them,
    // and that one fills the space below the title.
    _empty = new QWidget;
    _empty->setObjectName(QStringLiteral("TaskNodeInfoEmpty"));
    {
        auto *box = new QVBoxLayout(_empty);
        box->setSpacing(8);
        box->addStretch(1);
        auto *icon = new LucideIcon(QStringLiteral("git-branch"), 22);
        icon->setColorBuilder([] { return DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()); });
        auto *frame = new InfoBadge(icon, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); },
                                    12, QMargins(12, 12, 12, 12));
        box->addWidget(frame, 0, Qt::AlignHCenter);
        auto *line = infoText(QStringLiteral("未选择任务项"), 14, 600, infoStrong);
        line->setAlignment(Qt::AlignHCenter);
        box->addWidget(line);
        auto *hint = infoText(QStringLiteral("从左侧任务树选择一个任务项查看详情"), 12, 400, infoMuted, 2);
        hint->setAlignment(Qt::AlignHCenter);
        box->addWidget(hint);
        box->addStretch(1);
    }
    column->addWidget(_empty, 1);

    _cards = new QWidget;
    _cards->setObjectName(QStringLiteral("TaskNodeInfoCards"));
    auto *grid = new QGridLayout(_cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);

    // Difficulty: a slider from 1 to 5 and its number.
    auto *difficulty = new QWidget;
    {
        auto *row = new QHBoxLayout(difficulty);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        _slider = new QSlider(Qt::Horizontal);
        _slider->setObjectName(QStringLiteral("TaskNodeDifficultySlider"));
        // Set before the signal is connected: a new slider stands at 0, so this call moves it to
        // 1, and the handler below must not take that for a user's choice.
        _slider->setRange(1, 5);
        _slider->setPageStep(1);
        _slider->setSingleStep(1);
        _slider->setTickPosition(QSlider::NoTicks);
        // Runs for drags, keys and track clicks alike. A drag from 2 over 3 to 4 calls
        // setDifficulty() for 3 and 4 without storing, and the release stores once. A key press
        // from 2 to 3 sets and stores at once.
        connect(_slider, &QSlider::valueChanged, this, [self](int value) {
            if (!self || !self->infoController() || !self->infoController()->taskNode)
                return;
            // An equal value is skipped only when the item has a difficulty of its own. If it is
            // unset, difficulty() still returns a number, and picking that number has to go
            // through to be recorded.
            if (value == self->infoController()->difficulty() && self->infoController()->taskNode->difficulty)
                return;
            self->infoController()->setDifficulty(value);
            // Keys and clicks on the track move it without a press and release.
            if (!self->_slider->isSliderDown())
                fireAndForget(self->infoController()->storeDifficulty());
        });
        // Ends a drag: setDifficulty() already ran for the values passed, so only storing is left.
        // Storing here keeps a long drag down to one write.
        connect(_slider, &QSlider::sliderReleased, this, [self] {
            if (self && self->infoController())
                fireAndForget(self->infoController()->storeDifficulty());
        });
        row->addWidget(_slider, 1);
        _difficultyBadge = infoText(QString(), 13, 700, [](const DesktopTheme &t) {
            return DesktopLayoutTokens::primaryColor(t);
        });
        _difficultyBadge->setAlignment(Qt::AlignCenter);
        _difficultyBadge->setMinimumWidth(14);
        row->addWidget(new InfoBadge(_difficultyBadge, infoPrimary(), 6, QMargins(8, 3, 8, 3)));
    }
    grid->addWidget(new InfoMetricCard(QStringLiteral("难度"), QStringLiteral("activity"), infoPrimary(), difficulty),
                    0, 0);

    auto *status = new QWidget;
    {
        auto *row = new QHBoxLayout(status);
        row->setContentsMargins(0, 0, 0, 0);
        _statusBadge = infoText(QString(), 13, 600, infoAmber());
        _statusBadge->setObjectName(QStringLiteral("TaskNodeStatusBadge"));
        auto *badge = new InfoBadge(_statusBadge, infoAmber(), 6, QMargins(10, 4, 10, 4));
        // Kept as a plain QWidget because InfoBadge is local to this source and the class
        // declaration cannot name it. build() casts it back.
        _statusBox = badge;
        row->addWidget(badge, 0, Qt::AlignLeft | Qt::AlignVCenter);
        row->addStretch(1);
    }
    auto *statusCard = new InfoMetricCard(QStringLiteral("状态"), QStringLiteral("loader-circle"), infoAmber(), status);
    // Kept for the same reason as _statusBox. The other three cards are not stored, since their
    // icon and accent stay the same.
    _statusCard = statusCard;
    grid->addWidget(statusCard, 0, 1);

    auto *estimate = new QWidget;
    {
        auto *row = new QHBoxLayout(estimate);
        row->setContentsMargins(0, 0, 0, 0);
        _estimated = infoText(QString(), 18, 600, infoStrong);
        _estimated->setObjectName(QStringLiteral("TaskNodeEstimatedText"));
        row->addWidget(_estimated, 1);
        _editEstimate = new DesktopButton({.icon = QStringLiteral("edit"),
                                           .tooltip = QStringLiteral("修改预估耗时"),
                                           .style = [](const DesktopTheme &t) {
                                               return DesktopLayoutTokens::iconButtonStyle(t);
                                           },
                                           .onPressed =
                                               [self] {
                                                   // The click handler cannot co_await, so the dialog's
                                                   // task is started here and runs on after the handler
                                                   // returns.
                                                   if (self)
                                                       fireAndForget(self->showEstimatedEditDialog());
                                               },
                                           .iconSize = 16});
        _editEstimate->setObjectName(QStringLiteral("TaskNodeEstimateEdit"));
        row->addWidget(_editEstimate, 0, Qt::AlignVCenter);
    }
    grid->addWidget(new InfoMetricCard(QStringLiteral("预估耗时"), QStringLiteral("clock"), infoBlue(), estimate), 1, 0);

    _actual = infoText(QString(), 18, 600, infoStrong);
    _actual->setObjectName(QStringLiteral("TaskNodeActualText"));
    grid->addWidget(new InfoMetricCard(QStringLiteral("实际耗时"), QStringLiteral("clock"), infoPrimary(), _actual), 1,
                    1);
    // Equal stretch on both rows and both columns shares the spare room evenly among the four
    // cards.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addWidget(_cards, 1);
}

// The cast holds because the constructor accepts only a TaskNodeInfoController. A null controller
// stays null, and callers check for it.
TaskNodeInfoController *TaskNodeInfoView::infoController() const {
    return static_cast<TaskNodeInfoController *>(controller());
}

// Refreshes the existing widgets from the controller and can run any number of times. Without a
// controller it leaves them as they are.
void TaskNodeInfoView::build() {
    TaskNodeInfoController *c = infoController();
    if (!c)
        return;
    const bool has = c->taskNode.has_value();
    _caption->setText(has ? QStringLiteral("当前任务项") : QStringLiteral("任务项详情"));
    _name->setText(has ? c->taskNode->name.value_or(QString()) : QStringLiteral("选择左侧任务项后查看详情"));
    _empty->setVisible(!has);
    _cards->setVisible(has);
    // Everything below reads c->taskNode, so an empty one has to leave here. The hidden cards keep
    // their old contents until an item is selected again.
    if (!has)
        return;
    const int difficulty = c->difficulty();
    // While the user holds the handle, a refresh must not pull it away. The release handler then
    // stores the dragged value.
    if (_slider->value() != difficulty && !_slider->isSliderDown()) {
        // Without the blocker, setValue() would run the valueChanged handler. For an item with no
        // difficulty of its own, that would store the displayed number as if the user had picked
        // it.
        const QSignalBlocker block(_slider);
        _slider->setValue(difficulty);
    }
    // The number follows the controller even during a drag, when the slider itself is left alone.
    _difficultyBadge->setText(QString::number(difficulty));
    // An unset flag counts as not completed, so such an item shows the amber accent and "未完成".
    const bool completed = c->taskNode->isCompleted.value_or(false);
    const InfoAccent accent = completed ? infoPrimary() : infoAmber();
    // Valid because _statusCard is assigned once, from an InfoMetricCard, in the constructor. The
    // same holds for _statusBox and InfoBadge below.
    static_cast<InfoMetricCard *>(_statusCard)
        ->setIcon(completed ? QStringLiteral("circle-check") : QStringLiteral("loader-circle"), accent);
    static_cast<InfoBadge *>(_statusBox)->setAccent(accent);
    // The text has its own style, so it is recoloured apart from the badge behind it. Size 13 and
    // weight 600 repeat the constructor's values, since the builder replaces the whole style. The
    // accent is captured by copy because the local ends with this call.
    _statusBadge->setStyleBuilder([accent](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = 13;
        s.weight = 600;
        s.color = accent(t);
        return s;
    });
    _statusBadge->setText(completed ? QStringLiteral("已完成") : QStringLiteral("未完成"));
    _estimated->setText(infoValueText(c->estimatedTime()));
    _actual->setText(infoValueText(c->actualTime()));
}

void TaskNodeInfoView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
}

// Returns at once when no item is selected, as there would be no estimate to edit.
QCoro::Task<> TaskNodeInfoView::showEstimatedEditDialog() {
    QPointer<TaskNodeInfoController> c(infoController());
    if (!c || !c->taskNode)
        co_return;
    // The builder holds a QPointer and checks it when it runs. If the controller has gone by then,
    // it returns null instead of a dialog.
    auto builder = [c]() -> QWidget * { return c ? new TaskNodeEstimateDialog(c) : nullptr; };
    co_await TaskNodePageSupport::showDialog(this, builder);
}

// Fills the fields from the item's current estimate. A null controller or a missing item is passed
// on as an unset estimate, so estimateInput() chooses the starting number and unit in that case
// too.
TaskNodeEstimateDialog::TaskNodeEstimateDialog(TaskNodeInfoController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("TaskNodeEstimateDialog"));
    QPointer<TaskNodeEstimateDialog> self(this);
    const TaskNodeInfoController::EstimateInput start =
        TaskNodeInfoController::estimateInput(controller && controller->taskNode ? controller->taskNode->estimatedTime
                                                                                 : std::nullopt);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _number = TaskNodePageSupport::textField(QStringLiteral("请输入数值"));
    _number->setObjectName(QStringLiteral("TaskNodeEstimateNumber"));
    // This only advises input methods such as on-screen keyboards and does not filter typed text.
    // Whether the text is an acceptable number is left to applyEstimate().
    _number->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    _number->setText(QString::number(start.number));
    connect(_number, &DesktopTextField::submitted, this, [self] {
        if (self)
            self->submit();
    });
    row->addWidget(_number, 1);
    _unit = new QComboBox;
    _unit->setObjectName(QStringLiteral("TaskNodeEstimateUnit"));
    _unit->addItems({QStringLiteral("分钟"), QStringLiteral("小时"), QStringLiteral("天")});
    // Selects the entry whose text equals start.unit, so the units of estimateInput() must match
    // the list above. With no match the box stays on its first entry, "分钟".
    _unit->setCurrentText(start.unit);
    _unit->setMinimumHeight(36);
    row->addWidget(_unit);
    // Closes without touching the controller, so the estimate stays as it was.
    _cancel = TaskNodePageSupport::dialogButton(QStringLiteral("取消"), TaskNodePageSupport::ButtonKind::secondary, [self] {
        if (self)
            closeDesktopDialog(self);
    });
    _confirm = TaskNodePageSupport::dialogButton(QStringLiteral("确定"), TaskNodePageSupport::ButtonKind::primary, [self] {
        if (self)
            self->submit();
    });
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(TaskNodePageSupport::dialogFrame(QStringLiteral("修改预估耗时"), content, {_cancel, _confirm}, 380));
}

// Puts the cursor in the number field on the first show only. Later shows leave focus and
// selection as the user had them.
void TaskNodeEstimateDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_focused)
        return;
    _focused = true;
    QPointer<TaskNodeEstimateDialog> self(this);
    // The zero delay moves the focus change to the next pass of the event loop, after this show
    // event has been handled. With the text selected, typing replaces the old number at once.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->_number->edit()->setFocus(Qt::OtherFocusReason);
            self->_number->edit()->selectAll();
        }
    });
}

// Reached from the Enter key and from the confirm button. If the controller is gone, the dialog
// just closes and nothing is applied.
void TaskNodeEstimateDialog::submit() {
    if (_controller)
        _controller->applyEstimate(_number->text(), _unit->currentText());
    // Closes whatever the answer; a refused number changes nothing.
    closeDesktopDialog(this);
}

} // namespace zorv

/*
 * Builds the widget tree once and then redraws it in place from the controller's state and the
 * stored settings. The build pass creates the frame on its first run, and later passes come from
 * setTaskInfo, from resizes and from the base view. Taps go the other way: the button, the preset
 * chips and the edit dialog change the controller, and the owner's callbacks are told of starts
 * and stops. The running flag decides which parts show, so presets and pencil give way to the
 * status pill and, with a task name set, the task card.
 */
#include "features/task/mobile/timer/mobile_task_timer_view.h"
#include "moc_mobile_task_timer_view.cpp"
#include "kit/theme/text_scale.h"

#include "core/config/config_service.h"
#include "core/route/routes.h"
#include "kit/theme/color_scheme.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/timer/zorv_task_timer_view.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/table/scheme_colors.h"
#include "features/task/ui/timer/circle_timer.h"
#include "features/task/ui/timer/task_countdown.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// The number holds red, green and blue only; QColor built this way ignores alpha bits and is
// opaque.
const QColor kOverTime(0xE53935);

// Selection shows only in the text colour and the border, which goes from 1 to 2 wide; height and
// font stay the same, so picking another chip does not change these sizes.
TaskPageButton::Look chipLook(const ColorScheme &s, bool selected) {
    TaskPageButton::Look look;
    look.height = 40;
    look.radius = 10;
    look.fontSize = 13;
    look.foreground = selected ? schemeColor(s.primary) : schemeColor(s.onSurface);
    look.border = selected ? schemeColor(s.primary) : schemeColor(s.outlineVariant);
    look.borderWidth = selected ? 2 : 1;
    return look;
}

} // namespace

MobileTaskTimerView::MobileTaskTimerView(ZorvTaskTimerController *controller, Settings settings, QWidget *parent)
    : ui::MvcView(controller, parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("MobileTaskTimerView"));
}

// The cast is unchecked. It rests on the constructor, which accepts only a
// ZorvTaskTimerController; the result can still be null, so callers test it.
ZorvTaskTimerController *MobileTaskTimerView::timerController() const {
    return static_cast<ZorvTaskTimerController *>(controller());
}

// Before the first build only the values are stored, and that build reads them. Afterwards the
// whole view is redrawn at once. A nullopt name hides the card, while an empty one keeps it with a
// placeholder.
void MobileTaskTimerView::setTaskInfo(std::optional<QString> taskName, std::optional<QString> progressText) {
    _settings.taskName = std::move(taskName);
    _settings.progressText = std::move(progressText);
    if (_made)
        build();
}

const QList<int> &MobileTaskTimerView::presetMinutes() {
    static const QList<int> m{10, 15, 25, 30, 45, 60};
    return m;
}

// Longer than the page's list by 90 and 120; eight entries fill two rows of four in the dialog.
const QList<int> &MobileTaskTimerView::dialogMinutes() {
    static const QList<int> m{10, 15, 25, 30, 45, 60, 90, 120};
    return m;
}

int MobileTaskTimerView::dialSize(int screenWidth) { return screenWidth < 360 ? 240 : 280; }
int MobileTaskTimerView::timeFontSize(int screenWidth) { return screenWidth < 360 ? 40 : 48; }

// Forwards to the other timer view, so both apply the same rules to typed minutes.
bool MobileTaskTimerView::submitMinutes(ZorvTaskTimerController *controller, const QString &text) {
    return ZorvTaskTimerView::submitMinutes(controller, text);
}

// Runs once, from the first build, and creates the parts without state; colours, texts, sizes and
// visibility are filled in by build. The flag is set here because setTaskInfo and resizeEvent use
// it to know that the parts exist.
void MobileTaskTimerView::makeFrame() {
    _made = true;
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 0, 20, 0);
    _column->setSpacing(0);
    // The callbacks below hold this guarded pointer rather than a raw one, so a tap arriving after
    // the view is gone does nothing.
    QPointer<MobileTaskTimerView> self(this);

    _dial = new QWidget(this);
    _dial->setObjectName(QStringLiteral("MobileTaskTimerDial"));
    // The dial has no layout: ring and tap block overlap, and build places both by hand.
    _ring = new CircleTimer(0, Qt::transparent, std::nullopt, 10, _dial);
    auto *block = new TaskCardBox(Qt::transparent, Qt::transparent, 12, _dial);
    block->borderWidth = 0;
    block->setObjectName(QStringLiteral("MobileTaskTimerBlock"));
    // The length can be edited only while idle. The dialog is a coroutine nobody here waits for,
    // hence fireAndForget.
    block->onTap = [self] {
        if (self && self->timerController() && !self->timerController()->isRunning)
            fireAndForget(self->showTimerEditDialog());
    };
    auto *blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(8, 8, 8, 8);
    blockColumn->setSpacing(6);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(4);
    _time = new MobileKitText(QString(), MobileTextStyle::titleMedium, true, MobileKitText::Role::custom, 1, block);
    _time->setAlignment(Qt::AlignCenter);
    timeRow->addStretch(1);
    timeRow->addWidget(_time);
    // Keeps its fixed size as a holder; the icon inside is replaced on each build.
    _editMark = new QWidget(block);
    _editMark->setFixedSize(22, 22);
    auto *editBox = new QVBoxLayout(_editMark);
    editBox->setContentsMargins(0, 0, 0, 0);
    timeRow->addWidget(_editMark, 0, Qt::AlignVCenter);
    timeRow->addStretch(1);
    blockColumn->addLayout(timeRow);
    _statusPill = new QWidget(block);
    auto *pillBox = new QHBoxLayout(_statusPill);
    pillBox->setContentsMargins(0, 0, 0, 0);
    blockColumn->addWidget(_statusPill, 0, Qt::AlignHCenter);
    _column->addWidget(_dial, 0, Qt::AlignHCenter);

    _column->addSpacing(24);
    _presets = new QWidget(this);
    _presets->setObjectName(QStringLiteral("MobileTaskTimerPresets"));
    auto *presetColumn = new QVBoxLayout(_presets);
    presetColumn->setContentsMargins(0, 0, 0, 0);
    presetColumn->setSpacing(10);
    auto *presetLabel = new MobileKitText(QStringLiteral("快速选择"), MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant, 1, _presets);
    presetColumn->addWidget(presetLabel, 0, Qt::AlignHCenter);
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    for (int i = 0; i < presetMinutes().size(); ++i) {
        const int minutes = presetMinutes()[i];
        auto *chip = new TaskPageButton(QString(), QStringLiteral("%1 分钟").arg(minutes), TaskPageButton::Look{}, [self, minutes] {
            if (self)
                self->choosePreset(minutes);
        }, _presets);
        _presetButtons << chip;
        // Three chips to a row: index 4, the 45 minute chip, lands in row 1, column 1.
        grid->addWidget(chip, i / 3, i % 3);
    }
    presetColumn->addLayout(grid);
    _column->addWidget(_presets, 0, Qt::AlignHCenter);

    _column->addSpacing(20);
    auto *card = new TaskCardBox(Qt::white, Qt::lightGray, 12, this);
    card->setObjectName(QStringLiteral("MobileTaskTimerTaskCard"));
    card->onTap = [self] {
        if (self && self->_settings.onTaskInfoTap)
            self->_settings.onTaskInfoTap();
    };
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(14, 10, 10, 10);
    auto *cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(2);
    _taskName = new MobileKitText(QString(), MobileTextStyle::bodyMedium, true, MobileKitText::Role::onSurface, 1, card);
    _taskProgress = new MobileKitText(QString(), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1, card);
    cardTexts->addWidget(_taskName);
    cardTexts->addWidget(_taskProgress);
    cardRow->addLayout(cardTexts, 1);
    cardRow->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), QColor(0x888888), 18, card));
    _taskCard = card;
    _column->addWidget(card, 0, Qt::AlignHCenter);

    _column->addSpacing(20);
    _action = new TaskPageButton(QStringLiteral("play"), QStringLiteral("开始计时"), TaskPageButton::Look{}, [self] {
        if (self)
            self->pressAction();
    }, this);
    _action->setObjectName(QStringLiteral("MobileTaskTimerAction"));
    _column->addWidget(_action, 0, Qt::AlignHCenter);
    _column->addStretch(1);
}

// Sizes are computed from the window rather than from layout stretch, so a resize needs a full
// build. Narrowing the window from 400 to 350, for example, takes the dial from 280 to 240.
// Resizes before the first build are ignored because no parts exist yet.
void MobileTaskTimerView::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    if (_made)
        build();
}

// May run any number of times: every state-dependent property is set again here, for both the
// running and the idle case, so nothing is left over from the previous state.
void MobileTaskTimerView::build() {
    if (!_made)
        makeFrame();
    ZorvTaskTimerController *c = timerController();
    if (!c)
        return;
    const ColorScheme s = schemeOf(this);
    // The window's width counts, not this widget's, which may be narrower; the widget's own width
    // is the fallback.
    const int screen = window() ? window()->width() : width();
    const int dial = dialSize(screen);
    const int marginV = window() ? int(window()->height() * 0.05) : 40;
    _column->setContentsMargins(20, marginV, 20, marginV);
    _dial->setFixedSize(dial, dial);
    _ring->setGeometry(0, 0, dial, dial);
    const bool running = c->isRunning;
    const bool over = c->isTimeout();
    const double progress = c->getProgress();
    // Past the end the ring is given zero progress and the overtime colour instead of the
    // controller's value.
    _ring->setProgress(over ? 0 : progress);
    _ring->setArcColor(over ? kOverTime : schemeColor(s.primary));
    QFont f = mobileKitFont(MobileTextStyle::titleMedium, true);
    f.setPixelSize(scaledTextPixels(timeFontSize(screen)));
    f.setWeight(QFont::DemiBold);
    _time->setTextFont(f);
    _time->setText(c->getTimeTotal());
    _time->setColor(over ? kOverTime : schemeColor(s.onSurface));
    // The tap block centred on the dial.
    if (QWidget *block = _dial->findChild<QWidget *>(QStringLiteral("MobileTaskTimerBlock"))) {
        // The text and font set above change the block's size, so it is measured only now. With a
        // 280 dial and a 160 by 90 hint it sits at 60, 95. Raising it keeps it above the ring,
        // where it can take taps.
        block->adjustSize();
        const QSize hint = block->sizeHint();
        block->setGeometry((dial - hint.width()) / 2, (dial - hint.height()) / 2, hint.width(), hint.height());
        block->raise();
    }
    _editIcon = !running;
    if (QLayout *l = _editMark->layout()) {
        // takeAt hands over the layout item but not its widget, so both are deleted. Without this
        // the icons would pile up with each build; a fresh one also picks up the current colours.
        while (QLayoutItem *item = l->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (!running)
            l->addWidget(mobileAdaptiveIcon(QStringLiteral("pencil"), schemeColor(s.onSurfaceVariant), 18, _editMark));
    }
    _editMark->setVisible(!running);
    _status = running ? (over ? QStringLiteral("已超时") : QStringLiteral("计时中")) : QString();
    if (QLayout *l = _statusPill->layout()) {
        while (QLayoutItem *item = l->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (running) {
            const QColor tone = over ? kOverTime : schemeColor(s.primary);
            // The pill's background is its text colour at 12 percent opacity, so it follows the
            // change to overtime.
            QColor soft = tone;
            soft.setAlphaF(0.12f);
            l->addWidget(new TaskPill(QStringLiteral("dot"), _status, soft, tone, _statusPill));
        }
    }
    _statusPill->setVisible(running);

    const int wide = int(screen * 0.75);
    _presets->setVisible(!running);
    _presets->setFixedWidth(wide);
    // Integer division drops seconds: 1500000 ms gives 25 and marks that chip, while 1200000 ms
    // gives 20 and marks none.
    const std::int64_t lengthMinutes = c->maxDurationMs / 60000;
    for (int i = 0; i < _presetButtons.size(); ++i) {
        _presetButtons[i]->setLook(chipLook(s, presetMinutes()[i] == lengthMinutes));
        // The 20 covers the two gaps of 10 between three columns. A 400 wide screen gives 300 for
        // the block and 93 for each chip; 40 is the floor on very narrow ones.
        _presetButtons[i]->setFixedWidth(std::max(40, (wide - 20) / 3));
    }
    // A running countdown without a task name shows no card.
    const bool showCard = running && _settings.taskName.has_value();
    _taskCard->setVisible(showCard);
    _taskCard->setFixedWidth(wide);
    static_cast<TaskCardBox *>(_taskCard)->setColors(schemeColor(s.surfaceContainerHighest, 0.5), schemeColor(s.outlineVariant));
    const QString name = _settings.taskName.value_or(QString());
    _taskName->setText(name.isEmpty() ? QStringLiteral("未命名任务") : name);
    const QString progressText = _settings.progressText.value_or(QString());
    _taskProgress->setText(QStringLiteral("进度 ") + progressText);
    _taskProgress->setVisible(!progressText.isEmpty());

    TaskPageButton::Look look;
    look.height = 50;
    look.radius = 25;
    look.fontSize = 16;
    look.background = running ? kOverTime : schemeColor(s.primary);
    look.foreground = running ? QColor(Qt::white) : schemeColor(s.onPrimary);
    _action->setLook(look);
    _action->setFixedWidth(wide);
    _action->setIcon(running ? QStringLiteral("circle-stop") : QStringLiteral("play"));
    _action->setLabel(running ? QStringLiteral("停止计时") : QStringLiteral("开始计时"));
}

// One button for both directions, chosen by the controller's state at the time of the press rather
// than by the label drawn.
void MobileTaskTimerView::pressAction() {
    QPointer<ZorvTaskTimerController> c = timerController();
    if (!c)
        return;
    if (c->isRunning) {
        // The countdown stopped is the one that runs, whatever task started it.
        const QString running = c->config().readConfig<QString>(TaskTimerKeys::taskId).value_or(QString());
        // The task id has to be read before this call, since the owner needs the task that was
        // being timed and the stop may change what the config holds.
        c->stopTimer();
        if (_settings.onStop)
            _settings.onStop(running);
        return;
    }
    c->startTimer();
    if (_settings.onStart)
        _settings.onStart();
    // A start goes back one route when there is one; a stop returned earlier and so stays on the
    // page.
    if (Routes::of(this).canPop())
        Routes::of(this).pop();
}

// Ignored while running, even though the chips are hidden then, because the method is public.
void MobileTaskTimerView::choosePreset(int minutes) {
    if (ZorvTaskTimerController *c = timerController(); c && !c->isRunning)
        c->setMaxDurationMinutes(minutes);
}

// Does nothing while a countdown runs. Otherwise it opens with the current length in whole minutes
// and finishes when the card's coroutine does.
QCoro::Task<> MobileTaskTimerView::showTimerEditDialog() {
    QPointer<ZorvTaskTimerController> c = timerController();
    if (!c || c->isRunning)
        co_return;
    const std::int64_t current = c->maxDurationMs / 60000;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    DesktopInputDecoration d;
    d.hintText = QStringLiteral("请输入倒计时(分钟)");
    d.radius = 8;
    auto *field = new DesktopTextField(d, content);
    field->setObjectName(QStringLiteral("MobileTaskTimerMinutesField"));
    field->setText(QString::number(current));
    // Only a hint to on-screen keyboards, not a filter; other text can still reach submitMinutes.
    field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(field);
    column->addWidget(new MobileKitText(QStringLiteral("快速选择"), MobileTextStyle::labelLarge, true, MobileKitText::Role::onSurfaceVariant, 1, content));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    const ColorScheme s = schemeOf(this);
    // Chips, the enter key and the confirm button all end here, so each applies its minutes
    // through the same check and then closes the dialog. The result of the check is not used:
    // refused text closes it too.
    auto submit = [c, content](const QString &text) {
        submitMinutes(c, text);
        closeDesktopDialog(content, QVariant());
    };
    for (int i = 0; i < dialogMinutes().size(); ++i) {
        const int minutes = dialogMinutes()[i];
        auto *chip = new TaskPageButton(QString(), QStringLiteral("%1 分钟").arg(minutes), chipLook(s, minutes == current),
                                        [submit, minutes] { submit(QString::number(minutes)); }, content);
        grid->addWidget(chip, i / 4, i % 4);
    }
    column->addLayout(grid);
    QObject::connect(field, &DesktopTextField::submitted, content, [submit](const QString &text) { submit(text); });
    auto *cancel = new DesktopButton({.label = QStringLiteral("取消")});
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, QVariant()); });
    auto *ok = new DesktopButton({.label = QStringLiteral("确定")});
    QPointer<DesktopTextField> f(field);
    ok->setOnPressed([submit, f] { submit(f ? f->text() : QString()); });
    auto *card = new MobileAlertCard(QStringLiteral("设置倒计时"), content, {cancel, ok});
    card->setObjectName(QStringLiteral("MobileTaskTimerDialog"));
    // Focus waits for the next event loop turn, because the card is only shown by the call below.
    // With the field as context, the timer is dropped if the field is destroyed first.
    QTimer::singleShot(0, field, [f] {
        if (f)
            f->edit()->setFocus(Qt::OtherFocusReason);
    });
    co_await MobileDialog::showCard(this, card);
}

} // namespace zorv

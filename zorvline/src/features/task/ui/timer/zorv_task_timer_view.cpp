/*
 * Shows the countdown as a ring with the time on top and a start/stop button below, and lets the
 * user change the length in a dialog while nothing runs. The constructor builds the widgets once;
 * build() then brings them up to date from the controller, and remembers the last time-out and
 * running flags to leave unchanged parts alone. Input goes the other way: the button calls
 * startTimer or stopTimer, and the field, the chips and the confirm button of the dialog all pass
 * through submitMinutes to setMaxDurationMinutes.
 */
#include "features/task/ui/timer/zorv_task_timer_view.h"
#include "moc_zorv_task_timer_view.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/icons/lucide_icon.h"
#include "features/task/ui/timer/circle_timer.h"
#include "features/task/ui/timer/countdown_look.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The time and the edit icon over the ring: one tap target with corners of radius 8.
class TimerTapTarget : public QWidget {
public:
    std::function<void()> onTap;
    // A plain field without a setter: whoever changes it has to call update() too, or an old hover
    // fill stays on screen.
    bool tappable = true;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!tappable || !_hovered)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceHoverColor(currentDesktopTheme()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    void enterEvent(QEnterEvent *) override {
        _hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        _hovered = false;
        update();
    }
    // The tap counts on release and only inside the widget, so dragging off before letting go
    // cancels it.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && tappable && rect().contains(e->position().toPoint()) && onTap)
            onTap();
    }

private:
    bool _hovered = false;
};

// The quick choices in rows that wrap, 8 apart both ways.
class TimerChipWrap : public QWidget {
public:
    // Takes the chips over as children. The size policy has to announce height-for-width, or a
    // layout would not ask how tall the wrapped rows become.
    explicit TimerChipWrap(QList<QWidget *> chips) : _chips(std::move(chips)) {
        for (QWidget *c : _chips)
            c->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // Asks for a single row: three chips 48 wide give 3 * 56 - 8 = 160, the gap after the last one
    // taken off again. Without chips the width is 0, and max keeps it from going to -8.
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget *c : _chips)
            w += c->sizeHint().width() + kGap;
        return QSize(std::max(0, w - kGap), heightForWidth(std::max(1, w - kGap)));
    }
    // A minimum width of 0 lets the dialog squeeze the chips into more rows; the height is the one
    // needed at the present width.
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 1)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    static constexpr int kGap = 8;
    // Measuring and laying out share this one loop, so the reported height matches the rows drawn;
    // apply is false when only the height is wanted. With width 160 and chips of 48 x 32, three
    // stand at x = 0, 56 and 112, the fourth would end at 216 and goes to y = 40, and the result
    // is 72.
    int place(int width, bool apply) const {
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget *c : _chips) {
            const QSize s = c->sizeHint();
            // The x > 0 test keeps a chip wider than the whole row at the row's start; without it
            // an empty row would come first.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            if (apply)
                c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + kGap;
            rowHeight = std::max(rowHeight, s.height());
        }
        return y + rowHeight;
    }
    QList<QWidget *> _chips;
};

DesktopButtonStyle timerChipStyle(const DesktopTheme &t, bool marked) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::text;
    s.minimumSize = QSizeF(48, 32);
    s.padding = QMarginsF(14, 6, 14, 6);
    s.radius = 16;
    const QColor fill = marked ? DesktopLayoutTokens::primarySoft(t) : DesktopLayoutTokens::neutralSurfaceSoftColor(t);
    const QColor border = marked ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::line(t, 0.12);
    const QColor text = marked ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::textColor(t);
    s.backgroundColor = stateColorAll(fill);
    s.borderColor = stateColorAll(border);
    s.borderWidth = marked ? 2 : 1;
    s.foregroundColor = stateColorAll(text);
    // The theme is captured by value because the style keeps this callback after the function has
    // returned.
    s.overlayColor = [t](ControlStates st) -> std::optional<QColor> {
        if (st & ControlState::hovered)
            return DesktopLayoutTokens::line(t, 0.06);
        return std::nullopt;
    };
    s.textStyle.size = 13;
    s.textStyle.weight = marked ? 700 : 400;
    return s;
}

DesktopButtonStyle timerToggleStyle(const DesktopTheme &t, bool running) {
    // Colours come from the base style, and only the shape is replaced, so both states of the
    // button share their minimum size and padding.
    DesktopButtonStyle s = running ? DesktopLayoutTokens::dangerButtonStyle(t) : DesktopLayoutTokens::primaryButtonStyle(t);
    s.radius = 18; // a pill of height 36
    s.minimumSize = QSizeF(120, 36);
    s.padding = QMarginsF(18, 8, 20, 8);
    s.iconSize = 16;
    return s;
}

} // namespace

ZorvTaskTimerView::ZorvTaskTimerView(ZorvTaskTimerController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvTaskTimerView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *square = new QWidget;
    square->setObjectName(QStringLiteral("ZorvTaskTimerSquare"));
    square->setMinimumSize(128, 128);
    square->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *stack = new QGridLayout(square);
    stack->setContentsMargins(0, 0, 0, 0);
    // Progress 0 draws a full ring until the first build() sets the real one.
    _ring = new CircleTimer(0, DesktopLayoutTokens::neutralSurfaceSoftColor(currentDesktopTheme()), std::nullopt, 7);
    _ring->setFixedSize(128, 128);
    stack->addWidget(_ring, 0, 0, Qt::AlignCenter);

    auto *tap = new TimerTapTarget;
    tap->setObjectName(QStringLiteral("ZorvTaskTimerTapTarget"));
    tap->onTap = [this] { fireAndForget(showTimerEditDialog()); };
    // build() casts this pointer back to TimerTapTarget, so nothing else may be stored in it.
    _tap = tap;
    auto *row = new QHBoxLayout(tap);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    _text = new DesktopText(QString());
    _text->setObjectName(QStringLiteral("ZorvTaskTimerText"));
    _editIcon = new LucideIcon(QStringLiteral("edit"), 18);
    _editIcon->setColorBuilder([] { return DesktopLayoutTokens::mutedColor(currentDesktopTheme()); });
    row->addWidget(_text, 0, Qt::AlignVCenter);
    row->addWidget(_editIcon, 0, Qt::AlignVCenter);
    // Shares cell 0, 0 with the ring and is added after it, which puts the tap target on top.
    stack->addWidget(tap, 0, 0, Qt::AlignCenter);
    column->addWidget(square, 1);
    column->addSpacing(14);

    _button = new DesktopButton({
        .icon = QStringLiteral("play"),
        .label = QStringLiteral("开始计时"),
        .style = [](const DesktopTheme &t) { return timerToggleStyle(t, false); },
        .onPressed = [this] { pressToggle(); },
    });
    _button->setObjectName(QStringLiteral("ZorvTaskTimerButton"));
    column->addWidget(_button, 0, Qt::AlignHCenter);
}

// Null when there is no controller or one of another class, so callers check before use.
ZorvTaskTimerController *ZorvTaskTimerView::timerController() const {
    return qobject_cast<ZorvTaskTimerController *>(controller());
}

void ZorvTaskTimerView::build() {
    ZorvTaskTimerController *c = timerController();
    if (!c)
        return;
    // Runs ten times a second: only what changed is touched.
    const bool timeout = c->isTimeout();
    const bool running = c->isRunning;
    showCountdownOnRing(*_ring, timeout, c->getProgress());
    // A new style is needed only when the time-out flips, while ring and text move with the clock
    // and are set on each pass.
    if (_shownTimeout != timeout) {
        _shownTimeout = timeout;
        _text->setStyleBuilder(countdownTextStyle(timeout, 22, 800, 1.2, &DesktopLayoutTokens::textColor));
    }
    _text->setText(c->getTimeTotal());
    if (_shownRunning != running) {
        _shownRunning = running;
        // The length can be edited only while stopped, so the icon, the tap and the hand cursor go
        // together.
        _editIcon->setVisible(!running);
        auto *tap = static_cast<TimerTapTarget *>(_tap);
        tap->tappable = !running;
        tap->setCursor(running ? Qt::ArrowCursor : Qt::PointingHandCursor);
        tap->update();
        _button->setIcon(running ? QStringLiteral("pause") : QStringLiteral("play"));
        _button->setLabel(running ? QStringLiteral("停止计时") : QStringLiteral("开始计时"));
        _button->setStyleBuilder([running](const DesktopTheme &t) { return timerToggleStyle(t, running); });
    }
}

void ZorvTaskTimerView::pressToggle() {
    // Starting or stopping redraws and writes the configuration, which can run other code; should
    // the view be deleted meanwhile, self is null and its callbacks are not touched.
    QPointer<ZorvTaskTimerView> self(this);
    ZorvTaskTimerController *c = timerController();
    if (!c)
        return;
    if (c->isRunning) {
        c->stopTimer();
        if (self && onStopTimer)
            onStopTimer();
    } else {
        c->startTimer();
        if (self && onStartTimer)
            onStartTimer();
    }
}

const QList<int> &ZorvTaskTimerView::quickChoices() {
    static const QList<int> choices = {10, 25, 30, 45, 60, 90};
    return choices;
}

// Accepts " 45 " as 45 and refuses an empty text, "4.5", "abc" and "0". A length too large for
// milliseconds is left to setMaxDurationMinutes to refuse.
bool ZorvTaskTimerView::submitMinutes(ZorvTaskTimerController *controller, const QString &text) {
    if (!controller)
        return false;
    bool ok = false;
    const qlonglong minutes = text.trimmed().toLongLong(&ok);
    if (!ok || minutes <= 0)
        return false;
    return controller->setMaxDurationMinutes(minutes);
}

QWidget *ZorvTaskTimerView::buildEditDialog(ZorvTaskTimerController *controller, std::function<void()> close) {
    // The buttons may be pressed after the controller is gone; target is null by then and
    // submitMinutes does nothing.
    QPointer<ZorvTaskTimerController> target(controller);
    // Shared, so that the submit copies and the cancel button all call the same close function.
    auto done = std::make_shared<std::function<void()>>(std::move(close));
    auto submit = [target, done](const QString &text) {
        // The result is not looked at: a refused text closes the dialog as well and leaves the old
        // length in place.
        submitMinutes(target, text);
        if (*done)
            (*done)();
    };
    // Whole minutes only, so 90000 ms shows as 1. A chip is marked on an exact match: 1500000 ms
    // marks 25, while 20 minutes marks none.
    const std::int64_t current = controller ? controller->maxDurationMs / 60000 : 25;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    DesktopFieldDecorationOptions options;
    options.hintText = QStringLiteral("请输入倒计时(分钟)");
    auto *field = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), options));
    field->setObjectName(QStringLiteral("ZorvTaskTimerMinutesField"));
    field->setText(QString::number(current));
    // Only a hint to input methods; other characters can still be typed, so submitMinutes has to
    // check the text.
    field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    QObject::connect(field, &DesktopTextField::submitted, field, [submit](const QString &text) { submit(text); });
    column->addWidget(field);

    QList<QWidget *> chips;
    for (int minutes : quickChoices()) {
        const bool marked = minutes == current;
        auto *chip = new DesktopButton({
            .label = QString::number(minutes),
            .style = [marked](const DesktopTheme &t) { return timerChipStyle(t, marked); },
            .onPressed = [submit, minutes] { submit(QString::number(minutes)); },
        });
        chip->setObjectName(QStringLiteral("ZorvTaskTimerChip%1").arg(minutes));
        chip->setProperty("marked", marked);
        chips << chip;
    }
    column->addWidget(new TimerChipWrap(chips));

    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("修改倒计时(分钟)");
    s.width = 360;
    s.content = content;
    auto *cancel = new DesktopButton({
        .label = QStringLiteral("取消"),
        .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
        .onPressed = [done] {
            if (*done)
                (*done)();
        },
    });
    cancel->setObjectName(QStringLiteral("ZorvTaskTimerCancel"));
    QPointer<DesktopTextField> typed(field);
    auto *confirm = new DesktopButton({
        .label = QStringLiteral("确定"),
        .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
        .onPressed = [submit, typed] { submit(typed ? typed->text() : QString()); },
    });
    confirm->setObjectName(QStringLiteral("ZorvTaskTimerConfirm"));
    s.actions = {cancel, confirm};
    auto *frame = new DesktopDialogFrame(s);
    frame->setObjectName(QStringLiteral("ZorvTaskTimerEditDialog"));
    // Focused as soon as the dialog shows.
    QTimer::singleShot(0, field, [typed] {
        if (typed) {
            typed->edit()->setFocus();
            // Selected so that the first digit typed replaces the old number.
            typed->edit()->selectAll();
        }
    });
    return frame;
}

QCoro::Task<> ZorvTaskTimerView::showTimerEditDialog() {
    QPointer<ZorvTaskTimerView> self(this);
    QPointer<ZorvTaskTimerController> controller(timerController());
    // Checked here as well as through tappable, since the dialog can be asked for by other means
    // than a tap.
    if (!controller || controller->isRunning)
        co_return;
    // The close callback is needed to build the card but has to name that card, so it looks into
    // this holder, filled once the card exists. The inner QPointer turns null with the card, and a
    // late close then does nothing.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto builder = [controller, holder]() -> QWidget * {
        QWidget *card = buildEditDialog(controller, [holder] {
            if (*holder)
                closeDesktopDialog(*holder);
        });
        *holder = card;
        return card;
    };
    co_await showDesktopDialog(this, builder, true);
}

} // namespace zorv

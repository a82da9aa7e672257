/*
 * Builds the pages' shared widgets from the desktop kit and sends their toasts through one
 * replaceable function. Colours and styles are passed on as functions of the theme, not as fixed
 * values, so a widget can work out its look from the theme it is handed. The factories return
 * widgets created without a parent, so the caller has to put them into a layout or parent that
 * takes them over. The row class at the end keeps a hover flag that its enter and leave handlers
 * set and its painting reads.
 */
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "moc_task_node_page_support.cpp"

#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

std::function<void(QWidget *, const QString &)> TaskNodePageSupport::toast = [](QWidget *context,
                                                                                 const QString &text) {
    showShellToast(context, text);
};

QString TaskNodePageSupport::itemDeletedNotice() { return QStringLiteral("任务项已被删除，修改没有写入"); }

// An empty function is allowed here: the message is then dropped, where calling it unchecked would
// throw std::bad_function_call.
void TaskNodePageSupport::showToast(QWidget *context, const QString &text) {
    if (toast)
        toast(context, text);
}

TaskServiceImpl &TaskNodePageSupport::taskService() { return TaskService::get(); }

// The space id is read on each call. A reference kept across a change of space would stay bound to
// the service it was obtained from, so fetch it where it is used.
TaskRecordsServiceImpl &TaskNodePageSupport::recordsService() {
    return TaskRecordsServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
}

DesktopButton *TaskNodePageSupport::dialogButton(const QString &label, ButtonKind kind,
                                                 std::function<void()> onPressed) {
    DesktopButton::StyleBuilder style;
    // There is no default case: a kind added to the enum needs its own case, or the button gets an
    // empty style function.
    switch (kind) {
    case ButtonKind::primary:
        style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
        break;
    case ButtonKind::danger:
        style = [](const DesktopTheme &t) { return DesktopLayoutTokens::dangerButtonStyle(t); };
        break;
    case ButtonKind::secondary:
        style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
        break;
    }
    return new DesktopButton({.label = label, .style = std::move(style), .onPressed = std::move(onPressed)});
}

QWidget *TaskNodePageSupport::dialogFrame(const QString &title, QWidget *content, const QList<QWidget *> &actions,
                                          double width) {
    DesktopDialogFrameSettings s;
    s.title = title;
    s.content = content;
    s.actions = actions;
    s.width = width;
    return new DesktopDialogFrame(std::move(s));
}

QCoro::Task<QVariant> TaskNodePageSupport::showDialog(QWidget *context, std::function<QWidget *()> builder) {
    const QVariant result = co_await showDesktopDialog(context, std::move(builder));
    co_return result;
}

DesktopInputDecoration TaskNodePageSupport::fieldDecoration(const QString &hintText, const QString &labelText) {
    DesktopFieldDecorationOptions options;
    options.hintText = hintText;
    options.labelText = labelText;
    DesktopInputDecoration d = DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), options);
    // Set after the tokens have built the decoration, so this radius replaces whatever they chose.
    d.radius = 8;
    return d;
}

DesktopTextField *TaskNodePageSupport::textField(const QString &hintText, const QString &labelText) {
    auto *field = new DesktopTextField(fieldDecoration(hintText, labelText));
    // The field is the connection's context object, so the connection ends with it. Both texts are
    // captured by value because the decoration is rebuilt in full on each theme change, long after
    // the caller's references may be gone.
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, field, [field, hintText, labelText] {
        field->setDecoration(fieldDecoration(hintText, labelText));
    });
    return field;
}

TaskNodePageSupport::Colour TaskNodePageSupport::mutedColour() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); };
}

TaskNodePageSupport::Colour TaskNodePageSupport::textColour() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); };
}

TaskNodePageSupport::Colour TaskNodePageSupport::primaryColour() {
    return [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); };
}

DesktopText *TaskNodePageSupport::text(const QString &text, double size, int weight, Colour colour, int maxLines) {
    return new DesktopText(text, [size, weight, colour](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = colour(t);
        return s;
    }, maxLines);
}

DesktopButton *TaskNodePageSupport::addButton(std::function<void()> onPressed) {
    return new DesktopButton({.icon = QStringLiteral("plus"),
                              .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                              .onPressed = std::move(onPressed)});
}

DesktopButton *TaskNodePageSupport::menuButton(std::function<QList<DesktopPopupMenuEntry>()> entries,
                                               std::function<void(const QString &)> onChosen) {
    auto *button = new DesktopButton({.icon = QStringLiteral("ellipsis-vertical"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                      .iconSize = 16});
    QPointer<DesktopButton> anchor(button);
    // The entries function runs when the menu opens, not when the button is built, so a menu can
    // reflect the state of its row at that moment.
    button->setOnPressed([anchor, entries, onChosen] {
        if (!anchor)
            return;
        fireAndForget([anchor, entries, onChosen]() -> QCoro::Task<> {
            // The menu is anchored at the button's bottom right corner: a button of 32 by 32 at
            // global (100, 200) gives (132, 232).
            const QPointF at = anchor->mapToGlobal(QPointF(anchor->width(), anchor->height()));
            const DesktopMenuPosition where = DesktopMenuPosition::at(anchor, at);
            const QVariant chosen = co_await showDesktopMenu(anchor, entries(), where);
            // The button may have been destroyed while the menu was open, for instance by a
            // rebuilt list, so the pointer is checked again after the wait. An invalid value means
            // nothing was chosen, and onChosen is not called.
            if (anchor && chosen.isValid())
                onChosen(chosen.toString());
        });
    });
    return button;
}

QWidget *TaskNodePageSupport::busyIndicator() {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    auto *bar = new QProgressBar;
    // An equal minimum and maximum of 0 puts QProgressBar into its indeterminate mode, which shows
    // activity without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    layout->addStretch(1);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

QScrollArea *TaskNodePageSupport::listArea(QWidget *list) {
    auto *scroll = new QScrollArea;
    // The list follows the viewport's width, which it has to because the horizontal scroll bar is
    // switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // This has to follow setWidget, which turns the list's autoFillBackground on. Cleared earlier,
    // the list would paint its own background over the page again.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    return scroll;
}

TaskNodePageRow::TaskNodePageRow(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void TaskNodePageRow::tap() {
    if (_onTap)
        _onTap();
}

// Without the pointer over it the row paints nothing, so the background behind it shows. The hover
// colour is read from the theme at each paint and not stored.
void TaskNodePageRow::paintEvent(QPaintEvent *) {
    if (!_hovered)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralSurfaceHoverColor(currentDesktopTheme()));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void TaskNodePageRow::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    _hovered = true;
    update();
}

void TaskNodePageRow::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
}

void TaskNodePageRow::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // position is checked: in a row 40 high, a release at y = 45 cancels the click. The action
    // runs last, after the base class has handled the event.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

} // namespace zorv

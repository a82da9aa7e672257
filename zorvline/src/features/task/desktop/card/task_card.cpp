/*
 * Draws one task as a card and turns clicks on it into calls on its controller. The constructor
 * lays out the rows once and leaves them empty; build() reads the controller and refills title,
 * chips and bottom line, so it can run again when the data or the theme changes. Hover and
 * selection stay outside that path: they are two flags read by paintEvent(), and hover also fades
 * the two header buttons. Callbacks that can fire later hold weak pointers, because the card or
 * its controller may be gone by then.
 */
#include "features/task/desktop/card/task_card.h"
#include "moc_task_card.cpp"

#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "parts/tags/tag_popup_widget.h"
#include "features/task/desktop/card/task_card_controller.h"
#include "features/task/desktop/task_controller.h"
#include "features/task/desktop/task_list_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zorv {

namespace {

// State colour of a completed task, the same under every theme. QColor's QRgb constructor ignores
// the alpha byte, so the colour is opaque in any case.
const QColor kTaskCardGreen(0xFF4CAF50);

// Makes one entry of the bottom line: an optional icon and a small text in the same colour. The
// text is also stored as the property "infoText", from which bottomTexts() reads it back without
// searching the child widgets. An empty icon name leaves the icon out.
QWidget *taskCardInfoItem(const QString &icon, const QString &text, std::function<QColor(const DesktopTheme &)> colour) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("TaskCardInfoItem"));
    box->setProperty("infoText", text);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (!icon.isEmpty()) {
        // The icon gets a colour worked out now, while the text below gets a function of the
        // theme. A theme change therefore needs a new icon, which the rebuild in the constructor's
        // theme handler provides.
        auto *i = new LucideIcon(icon, 14, colour(currentDesktopTheme()));
        i->setObjectName(icon);
        row->addWidget(i);
    }
    auto *t = new DesktopText(text, [colour](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 12;
        s.color = colour(c);
        return s;
    });
    row->addWidget(t);
    return box;
}

} // namespace

// Creates the widgets that live as long as the card. The title, tags, attributes and bottom line
// have no content until build() runs.
TaskCard::TaskCard(TaskCardController *controller, std::function<void()> onTap, bool isSelected, QWidget *parent)
    : ui::MvcView(controller, parent), _onTap(std::move(onTap)), _selected(isSelected) {
    setObjectName(QStringLiteral("TaskCard"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 12, 12, 12);
    _column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    _title = new DesktopText(QString(), [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 15;
        s.weight = 700;
        s.color = DesktopLayoutTokens::neutralTextColor(c);
        return s;
    });
    _title->setObjectName(QStringLiteral("TaskCardTitle"));
    header->addWidget(_title, 1);
    // The button callbacks go through a weak pointer, so a press that is handled after the card is
    // gone does nothing.
    QPointer<TaskCard> self(this);
    _tagButton = new DesktopButton({.icon = QStringLiteral("tag"),
                                    .tooltip = QStringLiteral("编辑标签"),
                                    .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                    .onPressed = [self] { if (self) self->openTagPicker(); },
                                    .iconSize = 16});
    _menuButton = new DesktopButton({.icon = QStringLiteral("ellipsis"),
                                     .tooltip = QStringLiteral("更多"),
                                     .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); },
                                     .onPressed = [self] { if (self) self->openMenu(); },
                                     .iconSize = 16});
    // A graphics effect belongs to one widget and is owned by it, so each button needs its own. At
    // opacity 0 a button is invisible but keeps its place in the header, and the title does not
    // change width on hover.
    _tagFade = new QGraphicsOpacityEffect(_tagButton);
    _tagFade->setOpacity(0);
    _tagButton->setGraphicsEffect(_tagFade);
    _menuFade = new QGraphicsOpacityEffect(_menuButton);
    _menuFade->setOpacity(0);
    _menuButton->setGraphicsEffect(_menuFade);
    header->addWidget(_tagButton);
    header->addWidget(_menuButton);
    _column->addLayout(header);

    auto *tagsScroll = new QScrollArea;
    tagsScroll->setObjectName(QStringLiteral("TaskCardTags"));
    tagsScroll->setFrameShape(QFrame::NoFrame);
    // With both scroll bars off and a fixed height, a long list of tags is cut at the card's edge
    // instead of making the card taller or wider.
    tagsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagsScroll->setFixedHeight(28);
    tagsScroll->setWidgetResizable(true);
    tagsScroll->viewport()->setAutoFillBackground(false);
    auto *tagsContent = new QWidget;
    tagsContent->setAutoFillBackground(false);
    _tagsLayout = new QHBoxLayout(tagsContent);
    _tagsLayout->setContentsMargins(0, 2, 0, 2);
    _tagsLayout->setSpacing(6);
    tagsScroll->setWidget(tagsContent);
    _tagsRow = tagsScroll;
    _column->addWidget(_tagsRow);

    _attributes = new QHBoxLayout;
    _attributes->setSpacing(8);
    _column->addLayout(_attributes);

    auto *bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("TaskCardBottom"));
    bottom->setFixedHeight(20);
    _bottom = new QHBoxLayout(bottom);
    _bottom->setContentsMargins(0, 0, 0, 0);
    _bottom->setSpacing(8);
    _column->addWidget(bottom);

    _fade = new QVariantAnimation(this);
    _fade->setDuration(150);
    _fade->setEasingCurve(QEasingCurve::InOutQuad);
    // Both effects get the same value, so the opacity of one stands for both in
    // hoverButtonsOpacity() and setHovered().
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _tagFade->setOpacity(v.toDouble());
        _menuFade->setOpacity(v.toDouble());
    });
    // A repaint would not be enough here, since build() puts fixed colours into the icons and the
    // attribute chips.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        if (this->controller())
            build();
    });
}

// The cast holds because the constructor accepts no other controller type. The result can be null,
// which the callers check.
TaskCardController *TaskCard::cardController() const { return static_cast<TaskCardController *>(controller()); }

// Selection affects the fill and border alone, so a repaint is enough and the chips stay as they
// are.
void TaskCard::setSelected(bool selected) {
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

double TaskCard::hoverButtonsOpacity() const { return _tagFade->opacity(); }

// Empties a row before build() refills it. It handles widgets and stretches; the widgets of a
// nested layout would be left behind, so these rows must not contain one.
static void taskCardClear(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so a chip whose own click leads to a rebuild is
            // not destroyed while its handler runs. Hiding it first keeps the old chip from
            // showing beside the new ones until then.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Refills the card from the controller's current row. Each variable row is cleared first, so
// repeated calls do not pile up chips.
void TaskCard::build() {
    TaskCardController *c = cardController();
    if (!c)
        return;
    _title->setText(c->title());
    QPointer<TaskCard> self(this);

    taskCardClear(_tagsLayout);
    const QStringList tags = c->tagList();
    QPointer<TaskController> owner = c->taskController;
    for (const QString &tag : tags) {
        // The selected state is read once and captured by the chip's colour function, so a changed
        // tag filter shows after the next build(). Without a task controller no tag counts as
        // selected.
        const bool selected = owner && owner->isSelectTag(tag);
        auto *chip = new TaskChip({.text = tag,
                                   .colours = [selected](const DesktopTheme &t) {
                                       if (selected)
                                           return TaskChip::Colours{DesktopLayoutTokens::primarySoft(t),
                                                                    DesktopLayoutTokens::primaryColor(t),
                                                                    DesktopLayoutTokens::primaryStrongColor(t)};
                                       return TaskChip::Colours{DesktopLayoutTokens::neutralSurfaceHoverColor(t), QColor(),
                                                                DesktopLayoutTokens::neutralMutedColor(t)};
                                   },
                                   .radius = 8,
                                   .onTap = [self, tag] {
                                       if (self && self->cardController())
                                           self->cardController()->selectTag(tag);
                                   }});
        chip->setProperty("selected", selected);
        _tagsLayout->addWidget(chip);
    }
    _tagsLayout->addStretch(1);
    // A hidden row takes no room in the layout, so a card without tags closes the gap.
    _tagsRow->setVisible(!tags.isEmpty());

    taskCardClear(_attributes);
    // Derives a whole chip from one colour: the text at full strength, the border at 24 % and the
    // fill at 10 % opacity.
    auto attribute = [](const QColor &colour, const QString &text) {
        return new TaskChip({.text = text, .colours = [colour](const DesktopTheme &) {
                                 QColor fill = colour, border = colour;
                                 fill.setAlphaF(0.1);
                                 border.setAlphaF(0.24);
                                 return TaskChip::Colours{fill, border, colour};
                             },
                             .weight = 600, .radius = 6, .height = 22});
    };
    _attributes->addWidget(attribute(c->importanceColor(), c->isImportant() ? QStringLiteral("重要") : QStringLiteral("不重要")));
    _attributes->addWidget(attribute(c->urgencyColor(), c->isUrgent() ? QStringLiteral("紧急") : QStringLiteral("不紧急")));
    _attributes->addWidget(attribute(c->difficultyColor(), QStringLiteral("难度%1").arg(c->difficulty())));
    _attributes->addStretch(1);

    taskCardClear(_bottom);
    auto grey = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); };
    // Tests whether an estimate is present, not its size: a stored estimate of 0 still gets an
    // entry.
    if (c->estimatedTime())
        _bottom->addWidget(taskCardInfoItem(QStringLiteral("clock"), c->formattedEstimatedTime(), grey));
    const bool done = c->isCompleted();
    // The two lambdas have different types, so both are wrapped in std::function to give the
    // conditional one common type.
    _bottom->addWidget(taskCardInfoItem(done ? QStringLiteral("circle-check") : QStringLiteral("activity"), c->statusText(),
                                        done ? std::function<QColor(const DesktopTheme &)>([](const DesktopTheme &) { return kTaskCardGreen; })
                                             : std::function<QColor(const DesktopTheme &)>(grey)));
    _bottom->addStretch(1);
    if (const auto created = c->createTime())
        _bottom->addWidget(taskCardInfoItem(QString(), ZorvDateUtils::formatDateTime(created),
                                            [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); }));
    update();
}

// The row ends in a stretch, whose item has no widget; the null check skips it. The same holds for
// attributeChips() and bottomTexts().
QList<QWidget *> TaskCard::tagChips() const {
    QList<QWidget *> out;
    for (int i = 0; i < _tagsLayout->count(); ++i)
        if (QWidget *w = _tagsLayout->itemAt(i)->widget())
            out << w;
    return out;
}

QList<QWidget *> TaskCard::attributeChips() const {
    QList<QWidget *> out;
    for (int i = 0; i < _attributes->count(); ++i)
        if (QWidget *w = _attributes->itemAt(i)->widget())
            out << w;
    return out;
}

// The texts come in display order: the estimate if there is one, the state, then the creation time
// if there is one.
QStringList TaskCard::bottomTexts() const {
    QStringList out;
    for (int i = 0; i < _bottom->count(); ++i)
        if (QWidget *w = _bottom->itemAt(i)->widget())
            out << w->property("infoText").toString();
    return out;
}

// Selection wins over hover: a selected card keeps its primary border under the pointer, while an
// unselected one gets a stronger line, 0.24 instead of 0.12.
void TaskCard::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = _selected ? DesktopLayoutTokens::primarySoft(t) : DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.96);
    QColor border = _selected ? DesktopLayoutTokens::primaryColor(t) : DesktopLayoutTokens::neutralLineColor(t, 0.12);
    if (_hovered && !_selected)
        border = DesktopLayoutTokens::neutralLineColor(t, 0.24);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // A 1 px pen is centred on the path, so the half-pixel inset keeps the border inside the
    // widget. At a width of 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to 200.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void TaskCard::setHovered(bool hovered) {
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    _fade->stop();
    // Starting from the present opacity avoids a jump when the pointer turns back mid-fade.
    // Leaving at 0.4 fades from 0.4 to 0, again over the full 150 ms.
    _fade->setStartValue(_tagFade->opacity());
    _fade->setEndValue(hovered ? 1.0 : 0.0);
    _fade->start();
    update();
}

void TaskCard::enterEvent(QEnterEvent *event) {
    ui::MvcView::enterEvent(event);
    setHovered(true);
}

void TaskCard::leaveEvent(QEvent *event) {
    ui::MvcView::leaveEvent(event);
    setHovered(false);
}

void TaskCard::mouseReleaseEvent(QMouseEvent *event) {
    ui::MvcView::mouseReleaseEvent(event);
    // The release counts as a tap only inside the card, so dragging off before letting go cancels
    // it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// Opens the task first and then tells the owner. The callback runs even when there is no
// controller, and it may be empty.
void TaskCard::tap() {
    if (TaskCardController *c = cardController())
        c->openTask(this);
    if (_onTap)
        _onTap();
}

void TaskCard::openTagPicker() {
    TaskCardController *c = cardController();
    if (!c)
        return;
    // The callback guards the controller and not the card, because saving the tags needs nothing
    // from the widget. If the controller is gone, nothing is saved.
    QPointer<TaskCardController> guard(c);
    showTagPopup(_tagButton, c->tagPopupController(), [guard] {
        if (guard)
            fireAndForget(guard->updateTags());
    });
}

// Runs one of the values set in openMenu(); any other value is ignored. "toggle" sends the
// opposite of the completion state at this moment. "toggle" and "delete" need the task controller
// and do nothing without it, whereas "edit" does not.
void TaskCard::runMenuValue(const QString &value) {
    TaskCardController *c = cardController();
    if (!c)
        return;
    if (value == u"edit") {
        c->openTask(this);
    } else if (value == u"toggle") {
        if (c->taskController)
            fireAndForget(c->taskController->updateTaskStaus(c->taskMap, !c->isCompleted()));
    } else if (value == u"delete") {
        if (c->taskController)
            fireAndForget(c->taskController->deleteTask(c->taskMap));
    }
}

void TaskCard::openMenu() {
    TaskCardController *c = cardController();
    if (!c)
        return;
    QList<DesktopPopupMenuEntry> entries{
        desktopPopupMenuItem(QStringLiteral("edit"), QStringLiteral("编辑任务"), QStringLiteral("edit")),
        desktopPopupMenuItem(QStringLiteral("circle-check"),
                             c->isCompleted() ? QStringLiteral("标记未完成") : QStringLiteral("标记完成"),
                             QStringLiteral("toggle")),
        desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除任务"), QStringLiteral("delete"),
                             {.danger = true}),
    };
    // The menu is awaited, and the card or the button may be deleted meanwhile. Both are therefore
    // held weakly, and the card is checked again before the choice is run.
    QPointer<TaskCard> self(this);
    QPointer<DesktopButton> anchor(_menuButton);
    fireAndForget([self, anchor, entries]() -> QCoro::Task<> {
        if (!anchor)
            co_return;
        // The point lies 148 px left of the button's left edge and 4 px below its bottom. For a
        // button 28 px high with its top left at (500, 200) on screen, that is (352, 232).
        const QPointF at = anchor->mapToGlobal(QPointF(-148, anchor->height() + 4));
        const QVariant chosen = co_await showDesktopMenu(anchor, entries, DesktopMenuPosition::at(anchor, at));
        // An invalid variant means there is no choice to run.
        if (self && chosen.isValid())
            self->runMenuValue(chosen.toString());
    });
}

// Other buttons go to QWidget's handler, which ignores the press and so passes it on to the parent
// widget.
void TaskCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

} // namespace zorv

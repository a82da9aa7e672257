/*
 * Builds the dialogs that create and edit a task, and hooks them into the shell's slots. Both
 * views share a base that makes the input fields and the tag row; user input goes into the dialog
 * controller, and build() copies the controller's state back into the widgets. Switches and flag
 * tiles never flip themselves: they report the wanted value and show it once build() hands it
 * back. A subclass constructor has to call makeFields() before build() can run, because the sync
 * code uses the fields unchecked. Each opening function makes the controller a child of its view,
 * so both go together when the dialog ends.
 */
#include "features/task/desktop/dialog/task_dialogs.h"
#include "moc_task_dialogs.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "features/task/ui/detail/desktop_task_colors.h"
#include "features/task/ui/dialog/zorv_task_dialog_controllers.h"
#include "features/task/desktop/task_list_widgets.h"
#include "kit/desktop/desktop_combo_box.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/desktop_menu_bar.h"
#include "kit/slots/desktop_shell_slots.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// A vertical scroll view as tall as its form wants; the dialog host's limits cut it. Only
// its own ground is left out, so the fields keep the palette's fills.
class TaskDialogScroll : public QScrollArea {
public:
    // The form must not be null, as sizeHint() reads it without a check. The scroll area takes
    // ownership of it and keeps it as wide as the viewport, which is why no horizontal bar is
    // needed.
    explicit TaskDialogScroll(QWidget *form) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setWidget(form);
        form->setAutoFillBackground(false); // set again: the scroll area turns it on
        makeThinScrollBars(this);
        scrollToKeyboardFocus(this);
    }
    // Asks for the form's whole height, so a window with enough room shows no scroll bar. The
    // width counts because wrapped text grows taller in a narrower viewport; the form's own
    // preferred width stands in while the viewport has none.
    QSize sizeHint() const override {
        QWidget *form = widget();
        QSize s = form->sizeHint();
        const int width = viewport()->width() > 0 ? viewport()->width() : s.width();
        if (form->hasHeightForWidth())
            s.setHeight(form->heightForWidth(width));
        return s;
    }
    // Lets a layout shrink the view below the height of its form. With a larger minimum, a low
    // window could not cut the dialog down and leave the rest to scrolling.
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

// Two sections side by side, the second under the first in a dialog too narrow for both.
class TaskDialogPair : public QWidget {
public:
    // Equal stretch gives both sections the same share of the width. The top alignment keeps their
    // titles level when one section grows taller, as the estimate does when its error line
    // appears.
    TaskDialogPair(QWidget *first, QWidget *second) {
        _box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        _box->setContentsMargins(0, 0, 0, 0);
        _box->setSpacing(12);
        _box->addWidget(first, 1, Qt::AlignTop);
        _box->addWidget(second, 1, Qt::AlignTop);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // At 359 the sections stack; at 360 they stand side by side with about (360 - 12) / 2 =
        // 174 each.
        const QBoxLayout::Direction direction = width() < 360 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (_box->direction() != direction)
            _box->setDirection(direction);
    }

private:
    QBoxLayout *_box;
};

// Size, weight and colour function are captured by value, because the text keeps the style
// function after this call has returned. The colour is worked out from the theme handed in, not
// fixed here. The text has no parent until a layout takes it.
DesktopText *taskDialogText(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> colour) {
    return new DesktopText(text, [size, weight, colour](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = colour(t);
        return s;
    });
}

QColor taskDialogMuted(const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }

// The hint of a text box reads as a hint in both brightnesses: the application's placeholder
// colour is nearly the text's own in the dark one.
void taskDialogHintColour(QPlainTextEdit *edit) {
    // Starts from the edit's present palette, so only the placeholder role changes and the other
    // colours stay as they are.
    auto apply = [edit] {
        QPalette p = edit->palette();
        p.setColor(QPalette::PlaceholderText, DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()));
        edit->setPalette(p);
    };
    apply();
    // The edit is the context of the connection, so the connection ends with it and the captured
    // pointer is not used after its deletion. Without the reconnect the hint would keep the colour
    // of the old theme.
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, edit, apply);
}

// The section of the edit dialog: a small bold muted title 6 above the child.
QWidget *taskDialogSection(const QString &title, QWidget *child) {
    // The child moves into the new box and is owned by it. The box itself has no parent yet, so
    // the caller has to place it in a layout.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(taskDialogText(title, 12, 700, taskDialogMuted));
    column->addWidget(child);
    return box;
}

} // namespace

// ---------------------------------------------------------------- TaskSwitch

TaskSwitch::TaskSwitch(bool value, std::function<QColor(const DesktopTheme &)> accent, std::function<void(bool)> onChanged,
                       double scale, QWidget *parent)
    : QWidget(parent), _value(value), _accent(std::move(accent)), _onChanged(std::move(onChanged)), _scale(scale) {
    setObjectName(QStringLiteral("TaskSwitch"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click does not leave the focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    // The size is fixed once from the scale, so _scale has to be set before this, as the
    // initialiser list does.
    setFixedSize(sizeHint());
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
}

// At scale 1 the switch is 40 x 24. At the 0.74 of a flag tile, 29.6 and 17.76 round to 30 x 18.
QSize TaskSwitch::sizeHint() const { return QSize(int(std::lround(40 * _scale)), int(std::lround(24 * _scale))); }

// Does not call _onChanged, so a value that comes from the controller is not reported back as a
// user's choice.
void TaskSwitch::setValue(bool value) {
    if (_value == value)
        return;
    _value = value;
    update();
}

// Only asks for the opposite value and leaves _value alone. The knob moves when the owner calls
// setValue(), so a change the owner does not take up is never shown.
void TaskSwitch::toggle() {
    if (_onChanged)
        _onChanged(!_value);
}

void TaskSwitch::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An empty accent function is allowed here and falls back to the primary colour.
    const QColor accent = _accent ? _accent(t) : DesktopLayoutTokens::primaryColor(t);
    QColor track = _value ? accent : DesktopLayoutTokens::neutralSurfaceSoftColor(t);
    if (_value)
        track.setAlphaF(0.28);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(_value ? Qt::NoPen : QPen(DesktopLayoutTokens::neutralLineColor(t, 0.2), 1));
    p.setBrush(track);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // The knob leaves 2 free on each side of the track. At scale 1 the track is 38 x 22 from x =
    // 1, so the knob is 18 wide and starts at 39 - 2 - 18 = 19 when on and at 1 + 2 = 3 when off.
    const double d = r.height() - 4;
    const double x = _value ? r.right() - 2 - d : r.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(_value ? accent : DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
    if (!_value) {
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.24), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x, r.top() + 2, d, d));
    }
    // The ring is inset by half of its 1.5 pen, so that its full width stays inside the widget and
    // is not clipped.
    if (hasFocus()) {
        p.setPen(QPen(accent, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), height() / 2.0, height() / 2.0);
    }
}

// Auto-repeat is left out so that holding Space toggles once and does not flicker. Other keys go
// to the base class, which lets them travel on to the parent widgets.
void TaskSwitch::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        event->accept();
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The ring is drawn in paintEvent() from hasFocus(), so both gaining and losing the focus need a
// repaint.
void TaskSwitch::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void TaskSwitch::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

// Acts on the release, not the press: a user who drags off the switch before letting go has
// changed nothing.
void TaskSwitch::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

// ---------------------------------------------------------------- shared fields

ZorvTaskDialogView::ZorvTaskDialogView(ZorvTaskDialogController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {}

// The cast is unchecked; it holds because the constructor takes no other controller type. The
// result can be null, so the callers test it before use.
ZorvTaskDialogController *ZorvTaskDialogView::dialogController() const {
    return static_cast<ZorvTaskDialogController *>(controller());
}

// Makes the input widgets but places none of them: each subclass puts them into its own layout.
// The handlers hold the view through a QPointer and also check the controller, since either may be
// gone when a signal arrives. descriptionLines only sets the height of the description box, not a
// limit on its text.
void ZorvTaskDialogView::makeFields(int descriptionLines) {
    QPointer<ZorvTaskDialogView> self(this);
    _name = new DesktopTextField(DesktopTaskColors::fieldDecoration(currentDesktopTheme(), QStringLiteral("输入任务名称"),
                                                                      QStringLiteral("任务名称")));
    _name->setObjectName(QStringLiteral("TaskNameField"));
    // Typing is stored straight in the controller's field, with no call that asks for a rebuild on
    // each key. When syncFields() sets the text this handler runs too, but it then only writes the
    // controller's own value back.
    connect(_name, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->dialogController())
            self->dialogController()->name = text;
    });
    _description = new QPlainTextEdit;
    _description->setObjectName(QStringLiteral("TaskDescriptionField"));
    _description->setPlaceholderText(QStringLiteral("补充任务描述"));
    taskDialogHintColour(_description);
    QFont f = _description->font();
    f.setPixelSize(scaledTextPixels(13));
    _description->setFont(f);
    // 13 * 1.45 = 18.85 gives 19 per line. The create dialog's two lines make 19 * 2 + 18 = 56 and
    // the edit dialog's three make 75.
    const int lineHeight = int(std::ceil(13 * 1.45));
    _description->setFixedHeight(lineHeight * descriptionLines + 18);
    connect(_description, &QPlainTextEdit::textChanged, this, [self] {
        if (self && self->dialogController())
            self->dialogController()->description = self->_description->toPlainText();
    });
    _estimate = new DesktopTextField(DesktopTaskColors::fieldDecoration(currentDesktopTheme(), QStringLiteral("时长")));
    _estimate->setObjectName(QStringLiteral("TaskEstimateField"));
    connect(_estimate, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->dialogController())
            self->dialogController()->estimatedTimeText = text;
    });
    _unit = new QComboBox;
    _unit->setObjectName(QStringLiteral("TaskEstimateUnit"));
    _unit->addItems({QStringLiteral("分钟"), QStringLiteral("小时"), QStringLiteral("天")});
    makeKitComboBox(_unit);
    // activated comes only from a choice by the user, unlike currentIndexChanged. That is what
    // lets syncFields() set the index without calling the controller again.
    connect(_unit, &QComboBox::activated, this, [self](int) {
        if (self && self->dialogController())
            self->dialogController()->setEstimatedTimeUnit(self->_unit->currentText());
    });
    _difficulty = new QComboBox;
    _difficulty->setObjectName(QStringLiteral("TaskDifficultyMenu"));
    // The level travels as item data, so the code does not depend on the index: the entry at index
    // 0 carries level 1. syncFields() looks levels up by the same data.
    for (int level = 1; level <= 5; ++level)
        _difficulty->addItem(QStringLiteral("%1级").arg(level), level);
    makeKitComboBox(_difficulty);
    connect(_difficulty, &QComboBox::activated, this, [self](int index) {
        if (self && self->dialogController())
            self->dialogController()->updateDifficulty(self->_difficulty->itemData(index).toInt());
    });
    // Stays hidden until syncFields() finds an estimateError in the controller, so it takes no
    // room in the layout before that.
    _error = taskDialogText(QString(), 12, 400, [](const DesktopTheme &t) { return t.error; });
    _error->setObjectName(QStringLiteral("TaskEstimateError"));
    _error->hide();
}

// Builds the tag selector and stores its parts in members that syncTags() and openTagPicker() use,
// so a view calls it once. Boxed gives the filled, outlined row of fixed height for the edit
// dialog; otherwise the row has no paint, no side margins and a free height for the create dialog.
QWidget *ZorvTaskDialogView::tagRow(bool boxed) {
    QPointer<ZorvTaskDialogView> self(this);
    TaskBox *row = new TaskBox(boxed ? TaskBox::Paint([](const DesktopTheme &t) {
        return TaskChip::Colours{DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.9), DesktopLayoutTokens::neutralLineColor(t, 0.12),
                                 QColor()};
    })
                                     : TaskBox::Paint(),
                               8);
    row->setObjectName(QStringLiteral("TaskTagSelector"));
    if (boxed)
        row->setFixedHeight(42);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(boxed ? 4 : 0, 0, boxed ? 8 : 0, 0);
    line->setSpacing(6);
    _tagButton = new DesktopButton({.icon = QStringLiteral("tag"),
                                    .tooltip = QStringLiteral("选择标签"),
                                    .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                    .onPressed = [self] {
                                        if (self)
                                            self->openTagPicker();
                                    },
                                    .iconSize = 16});
    line->addWidget(_tagButton);
    // The hint and the chip area both stretch over the same room, and syncTags() shows just one of
    // them at a time.
    _noTags = taskDialogText(QStringLiteral("选择标签"), 13, 400,
                             [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralFaintColor(t); });
    line->addWidget(_noTags, 1, Qt::AlignVCenter);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The layout inside keeps 3 free above and below, which leaves 30 - 6 = 24 for a chip.
    scroll->setFixedHeight(30);
    scroll->viewport()->setAutoFillBackground(false);
    _tagChipsBox = new QWidget;
    _tagChipsBox->setAutoFillBackground(false);
    auto *chips = new QHBoxLayout(_tagChipsBox);
    chips->setContentsMargins(0, 3, 0, 3);
    chips->setSpacing(6);
    // The stretch pushes the chips to the left. It must stay the last item: syncTags() removes
    // everything before it and inserts new chips in front of it.
    chips->addStretch(1);
    scroll->setWidget(_tagChipsBox);
    // Set again: the scroll area turns the fill on for its widget.
    _tagChipsBox->setAutoFillBackground(false);
    line->addWidget(scroll, 1);
    scroll->setObjectName(QStringLiteral("TaskTagChips"));
    // Shown once a tag is chosen ("选择标签" takes the room until then).
    scroll->hide();
    return row;
}

// Gives the chips in the order shown. The trailing stretch has no widget, so the cast yields null
// and skips it. Before tagRow() has run the list is empty.
QList<TaskChip *> ZorvTaskDialogView::tagChips() const {
    QList<TaskChip *> out;
    if (!_tagChipsBox)
        return out;
    for (int i = 0; i < _tagChipsBox->layout()->count(); ++i)
        if (auto *chip = qobject_cast<TaskChip *>(_tagChipsBox->layout()->itemAt(i)->widget()))
            out << chip;
    return out;
}

// Rebuilds all chips when the selection has changed. The change is detected on the text of
// selectedTags(), while the chips are made from selectTags of the popup controller, so the two
// have to describe the same selection.
void ZorvTaskDialogView::syncTags() {
    ZorvTaskDialogController *c = dialogController();
    if (!c || !_tagChipsBox)
        return;
    const QString tags = c->selectedTags();
    // An unchanged selection keeps its chips, which spares rebuilding them on every build(). The
    // exception is an empty selection whose hint is still hidden: that goes on so the hint gets
    // shown. isHidden() is true only for a widget hidden in its own right, not for one whose
    // dialog is not on screen yet.
    if (tags == _shownTags && !(tags.isEmpty() && _noTags->isHidden()))
        return;
    _shownTags = tags;
    auto *chips = static_cast<QHBoxLayout *>(_tagChipsBox->layout());
    // Stops at one item, the trailing stretch. takeAt() hands over the layout item, which is
    // deleted here, but deleting the item does not delete its widget.
    while (chips->count() > 1) {
        QLayoutItem *item = chips->takeAt(0);
        if (QWidget *w = item->widget()) {
            // The chip may be the one whose onDelete led here, so it has to live until control
            // returns to the event loop. Hiding it first takes it off the screen at once.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<ZorvTaskDialogView> self(this);
    const QStringList selected = c->tagPopupController()->selectTags;
    for (int i = 0; i < selected.size(); ++i) {
        // A copy, because the chip's onDelete keeps the tag long after this list is gone.
        const QString tag = selected[i];
        auto *chip = new TaskChip({.text = tag,
                                   .colours = [](const DesktopTheme &t) {
                                       QColor fill = DesktopLayoutTokens::primarySoft(t, 0.1);
                                       QColor border = DesktopLayoutTokens::primaryColor(t);
                                       border.setAlphaF(0.18);
                                       return TaskChip::Colours{fill, border, DesktopLayoutTokens::primaryStrongColor(t)};
                                   },
                                   .fontSize = 12,
                                   .radius = 8,
                                   .deletable = true,
                                   .onDelete = [self, tag] {
                                       if (self && self->dialogController())
                                           self->dialogController()->removeTag(tag);
                                   }});
        // Index i lies before the stretch, so the chips keep the order of the selection: with two
        // tags they take places 0 and 1 and the stretch moves to 2.
        chips->insertWidget(i, chip);
    }
    _noTags->setVisible(selected.isEmpty());
    // The chip box sits in the viewport of its scroll area, so two steps up is the scroll area.
    // Hiding only the box would leave an empty area taking half of the row.
    _tagChipsBox->parentWidget()->parentWidget()->setVisible(!selected.isEmpty());
}

// The popup works on the dialog controller's own tag controller, so the choice needs no copying
// back; the callback only redraws the chips. It may run after the dialog has gone, hence the
// guarded pointer.
void ZorvTaskDialogView::openTagPicker() {
    ZorvTaskDialogController *c = dialogController();
    if (!c || !_tagButton)
        return;
    QPointer<ZorvTaskDialogView> self(this);
    showTagPopup(_tagButton, c->tagPopupController(), [self] {
        if (self)
            self->syncTags();
    });
}

// Copies the controller's state into the widgets. Text is set only where it differs, since setting
// it again would move the cursor and drop the undo history while the user is typing.
void ZorvTaskDialogView::syncFields() {
    ZorvTaskDialogController *c = dialogController();
    if (!c)
        return;
    if (_name->text() != c->name)
        _name->setText(c->name);
    if (_description->toPlainText() != c->description)
        _description->setPlainText(c->description);
    if (_estimate->text() != c->estimatedTimeText)
        _estimate->setText(c->estimatedTimeText);
    const int unit = _unit->findText(c->estimatedTimeUnit);
    // A unit missing from the list shows the first entry, the minutes. This changes only the view:
    // the controller keeps its value until the user picks a unit.
    _unit->setCurrentIndex(unit < 0 ? 0 : unit);
    const int level = _difficulty->findData(c->difficulty);
    // A difficulty outside 1 to 5 has no entry, and the box then keeps the choice it had.
    if (level >= 0)
        _difficulty->setCurrentIndex(level);
    _error->setText(c->estimateError.value_or(QString()));
    // The visibility follows whether an error is set, not its text, so clearing the error also
    // frees its line in the layout.
    _error->setVisible(c->estimateError.has_value());
    syncTags();
}

// Starts the controller's submit() and returns without waiting for it. Nothing here closes the
// dialog or reads a result.
void ZorvTaskDialogView::runSubmit() {
    if (ZorvTaskDialogController *c = dialogController())
        fireAndForget(c->submit());
}

// ---------------------------------------------------------------- create

ZorvTaskCreateView::ZorvTaskCreateView(ZorvTaskCreateController *controller, QWidget *parent)
    : ZorvTaskDialogView(controller, parent) {
    setObjectName(QStringLiteral("ZorvTaskCreateView"));
    // 400 wide with 24 around it; narrower in a small window, where the form scrolls.
    setMaximumWidth(kWidth);
    QPointer<ZorvTaskCreateView> self(this);
    makeFields(2);
    // Replaces the decoration from makeFields() for this dialog only: no hint text and no fill,
    // with the label kept.
    _name->setDecoration([] {
        DesktopInputDecoration d = DesktopTaskColors::fieldDecoration(currentDesktopTheme(), QString(), QStringLiteral("任务名称"));
        d.filled = false;
        return d;
    }());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _form = new QWidget;
    auto *column = new QVBoxLayout(_form);
    _scroll = new TaskDialogScroll(_form);
    _scroll->setObjectName(QStringLiteral("TaskCreateScroll"));
    outer->addWidget(_scroll);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(taskDialogText(QStringLiteral("创建任务"), 20, 700,
                                     [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); }));
    auto *divider = new TaskBox([](const DesktopTheme &t) {
        return TaskChip::Colours{DesktopLayoutTokens::neutralLineColor(t, 0.12), QColor(), QColor()};
    }, 0);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    column->addWidget(_name);
    column->addWidget(tagRow(false));

    auto *switches = new QHBoxLayout;
    auto accent = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); };
    // The initial false is just a start value; build() puts in the controller's. The labels beside
    // the switches are empty until then for the same reason.
    _urgency = new TaskSwitch(false, accent, [self](bool v) {
        if (self && self->dialogController())
            self->dialogController()->updateUrgency(v);
    });
    _urgency->setObjectName(QStringLiteral("TaskUrgencySwitch"));
    _urgencyLabel = taskDialogText(QString(), 13, 500, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
    _importance = new TaskSwitch(false, accent, [self](bool v) {
        if (self && self->dialogController())
            self->dialogController()->updateImportance(v);
    });
    _importance->setObjectName(QStringLiteral("TaskImportanceSwitch"));
    _importanceLabel = taskDialogText(QString(), 13, 500, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
    switches->addWidget(_urgency);
    switches->addWidget(_urgencyLabel, 1);
    switches->addWidget(_importance);
    switches->addWidget(_importanceLabel, 1);
    column->addLayout(switches);

    column->addWidget(taskDialogText(QStringLiteral("任务描述"), 12, 500, taskDialogMuted));
    column->addWidget(_description);

    auto *numbers = new QHBoxLayout;
    numbers->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->addWidget(taskDialogText(QStringLiteral("难度等级"), 12, 500, taskDialogMuted));
    left->addWidget(_difficulty);
    auto *right = new QVBoxLayout;
    right->addWidget(taskDialogText(QStringLiteral("预估时间"), 12, 500, taskDialogMuted));
    auto *estimate = new QHBoxLayout;
    estimate->setSpacing(8);
    estimate->addWidget(_estimate, 1);
    estimate->addWidget(_unit);
    right->addLayout(estimate);
    // Sits under the estimate inside the right-hand column, so an error makes that column taller
    // and leaves the difficulty field in place.
    right->addWidget(_error);
    numbers->addLayout(left, 1);
    numbers->addLayout(right, 1);
    column->addLayout(numbers);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                 .onPressed = [self] {
                                     // Closes the dialog without passing a result, and the
                                     // controller is not told to submit.
                                     if (self)
                                         closeDesktopDialog(self);
                                 }});
    _submit = new DesktopButton({.label = QStringLiteral("创建"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                 .onPressed = [self] {
                                     if (self)
                                         self->runSubmit();
                                 }});
    _submit->setObjectName(QStringLiteral("TaskCreateSubmit"));
    actions->addWidget(_cancel);
    actions->addSpacing(8);
    actions->addWidget(_submit);
    column->addLayout(actions);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
    // The view has no window while its constructor runs, so the focus is asked for on the next
    // turn of the event loop. With the field as context, the call is dropped if the field is
    // deleted first.
    QTimer::singleShot(0, _name, [self] {
        if (self)
            self->_name->edit()->setFocus();
    });
}

// Measures the form's layout at the width the dialog will ask for, at most kWidth and less if a
// smaller maximum has been set on the view. Wrapped labels are thus counted at their real height.
QSize ZorvTaskCreateView::sizeHint() const {
    const int w = std::min(kWidth, maximumWidth());
    const QLayout *form = _form->layout();
    return QSize(w, form->hasHeightForWidth() ? form->totalHeightForWidth(w) : form->totalSizeHint().height());
}

// Pulls the controller's state into the form. Each switch and its label are set from the same
// flag, so the wording cannot drift from the knob.
void ZorvTaskCreateView::build() {
    ZorvTaskDialogController *c = dialogController();
    if (!c)
        return;
    syncFields();
    _urgency->setValue(c->urgency);
    _urgencyLabel->setText(c->urgency ? QStringLiteral("紧急") : QStringLiteral("不紧急"));
    _importance->setValue(c->importance);
    _importanceLabel->setText(c->importance ? QStringLiteral("重要") : QStringLiteral("不重要"));
}

void ZorvTaskCreateView::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1 wide outline on the middle of a pixel, which
    // keeps it sharp and inside the widget.
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(t, 0.12), 1));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// ---------------------------------------------------------------- flag tile

TaskFlagTile::TaskFlagTile(QString icon, std::function<QColor(const DesktopTheme &)> accent,
                           std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), _icon(std::move(icon)), _accent(std::move(accent)), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("TaskFlagTile"));
    setFixedHeight(44);
    setCursor(Qt::PointingHandCursor);
    // The switch gets the same accent and handler as the tile. The tile takes no keyboard focus of
    // its own, so Tab and Space work through the switch. Unlike the switch, the tile calls its
    // accent unchecked when painting, so it must not be empty.
    _switch = new TaskSwitch(false, _accent, _onChanged, 0.74, this);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { update(); });
}

// Tile and switch each hold a copy of the value and report the opposite of their own one, so both
// must be set together here.
void TaskFlagTile::setState(const QString &label, bool value) {
    _label = label;
    _value = value;
    _switch->setValue(value);
    update();
}

// The text starts at 12 + 17 + 8 = 37, after margin, icon and gap, and ends 8 before the switch.
// In a tile 240 wide the 30 wide switch stands at 198, which leaves 198 - 8 - 37 = 153. The lower
// bound of 0 covers a tile too narrow for any text.
QRect TaskFlagTile::labelRect() const { return QRect(12 + 17 + 8, 0, std::max(0, _switch->x() - 8 - 37), height()); }

void TaskFlagTile::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The switch is placed by hand, since the tile has no layout. At a height of 44 the 18 high
    // switch lands at (44 - 18) / 2 = 13. labelRect() reads this position, so the label follows a
    // resize.
    _switch->move(width() - 12 - _switch->width(), (height() - _switch->height()) / 2);
}

void TaskFlagTile::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = _accent(t);
    QColor fill = _value ? accent : DesktopLayoutTokens::neutralSurfaceMixColor(t, 0.9);
    QColor border = _value ? accent : DesktopLayoutTokens::neutralLineColor(t, 0.12);
    // When on, fill and outline are thin washes of the accent, so the icon and label drawn in the
    // full accent stay readable on top.
    if (_value) {
        fill.setAlphaF(0.12);
        border.setAlphaF(0.38);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QColor fg = _value ? accent : DesktopLayoutTokens::neutralMutedColor(t);
    LucideIconRenderer::paint(p, QRectF(12, (height() - 17) / 2.0, 17, 17), {_icon, 17, fg, std::nullopt, devicePixelRatioF()});
    QFont f = font();
    f.setPixelSize(scaledTextPixels(13));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(fg);
    p.drawText(labelRect(), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

// The whole tile is a click target, not just its switch. Like the switch it only reports the
// wanted value, and the new look waits for setState().
void TaskFlagTile::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onChanged)
        _onChanged(!_value);
}

// ---------------------------------------------------------------- edit

ZorvTaskEditView::ZorvTaskEditView(ZorvTaskEditController *controller, QWidget *parent)
    : ZorvTaskDialogView(controller, parent) {
    setObjectName(QStringLiteral("ZorvTaskEditView"));
    QPointer<ZorvTaskEditView> self(this);
    // Has to come first: the sections below place the widgets it creates.
    makeFields(3);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(_name);
    column->addWidget(taskDialogSection(QStringLiteral("标签"), tagRow(true)));
    auto *flags = new QHBoxLayout;
    flags->setSpacing(12);
    // Both tiles start switched off and without a label; build() fills them in before they mean
    // anything.
    _urgency = new TaskFlagTile(QStringLiteral("activity"),
                                [](const DesktopTheme &t) { return DesktopLayoutTokens::amberColor(t); },
                                [self](bool v) {
                                    if (self && self->dialogController())
                                        self->dialogController()->updateUrgency(v);
                                });
    _urgency->setObjectName(QStringLiteral("TaskUrgencyTile"));
    _importance = new TaskFlagTile(QStringLiteral("tag"),
                                   [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); },
                                   [self](bool v) {
                                       if (self && self->dialogController())
                                           self->dialogController()->updateImportance(v);
                                   });
    _importance->setObjectName(QStringLiteral("TaskImportanceTile"));
    flags->addWidget(_urgency, 1);
    flags->addWidget(_importance, 1);
    column->addLayout(flags);
    column->addWidget(taskDialogSection(QStringLiteral("任务描述"), _description));
    QWidget *difficulty = taskDialogSection(QStringLiteral("难度等级"), _difficulty);
    auto *estimateBox = new QWidget;
    auto *estimateColumn = new QVBoxLayout(estimateBox);
    estimateColumn->setContentsMargins(0, 0, 0, 0);
    estimateColumn->setSpacing(4);
    auto *estimate = new QHBoxLayout;
    estimate->setSpacing(8);
    estimate->addWidget(_estimate, 1);
    // A fixed unit box leaves the rest of the column to the estimate, which matters when the pair
    // gets narrow.
    _unit->setFixedWidth(92);
    estimate->addWidget(_unit);
    estimateColumn->addLayout(estimate);
    estimateColumn->addWidget(_error);
    // The difficulty and estimate sections go into a pair that stacks them when the dialog gets
    // narrow. The error line is part of the estimate section, so it moves along with its field.
    column->addWidget(new TaskDialogPair(difficulty, taskDialogSection(QStringLiteral("预计时间"), estimateBox)));

    _cancel = new DesktopButton({.label = QStringLiteral("取消"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                 .onPressed = [self] {
                                     if (self)
                                         closeDesktopDialog(self);
                                 }});
    _submit = new DesktopButton({.label = QStringLiteral("提交"),
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); },
                                 .onPressed = [self] {
                                     if (self)
                                         self->runSubmit();
                                 }});
    _submit->setObjectName(QStringLiteral("TaskEditSubmit"));
    DesktopDialogFrameSettings frame;
    frame.title = QStringLiteral("编辑任务");
    frame.icon = QStringLiteral("square-pen");
    // The content scrolls in a window too low for it.
    frame.content = new TaskDialogScroll(content);
    frame.content->setObjectName(QStringLiteral("TaskEditScroll"));
    // The buttons are made before the frame because the settings hand them over at construction.
    // The view keeps its own pointers to them.
    frame.actions = {_cancel, _submit};
    frame.width = 520;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *shownFrame = new DesktopDialogFrame(frame);
    // 520 wide, narrower in a small window.
    shownFrame->setMinimumWidth(0);
    // These limits come after the frame is built, so that they replace any it set for itself from
    // its width setting.
    shownFrame->setMaximumWidth(520);
    layout->addWidget(shownFrame);
    // Waits for the event loop for the same reason as in the create dialog: the view is not in a
    // window yet.
    QTimer::singleShot(0, _name, [self] {
        if (self)
            self->_name->edit()->setFocus();
    });
}

// Label and value of a tile come from the same controller flag in one call, so they always agree.
void ZorvTaskEditView::build() {
    ZorvTaskDialogController *c = dialogController();
    if (!c)
        return;
    syncFields();
    _urgency->setState(c->urgency ? QStringLiteral("紧急") : QStringLiteral("不紧急"), c->urgency);
    _importance->setState(c->importance ? QStringLiteral("重要") : QStringLiteral("不重要"), c->importance);
}

// ---------------------------------------------------------------- opening

QCoro::Task<std::optional<QString>> createTaskInDialog(QWidget *context) {
    // The builder is a local of the coroutine, so it stays alive in its frame across the wait
    // below. The controller has to exist before the view that takes it, and becomes the view's
    // child afterwards so that it is deleted along with it.
    std::function<QWidget *()> builder = [] {
        auto *controller = new ZorvTaskCreateController;
        auto *view = new ZorvTaskCreateView(controller);
        controller->setParent(view);
        return view;
    };
    const QVariant closed = co_await showDesktopDialog(context, builder);
    // Only a non-empty string counts as a created task. A dialog closed with no value, with an
    // empty string or with another type gives nullopt, so callers need a single test.
    if (closed.typeId() == QMetaType::QString && !closed.toString().isEmpty())
        co_return closed.toString();
    co_return std::nullopt;
}

// For callers that need no result: it ends when the dialog closes and drops the returned string.
QCoro::Task<> showTaskCreateDialog(QWidget *context) { co_await createTaskInDialog(context); }

// The task comes in by value as a shared pointer and the builder holds another reference, so it
// lives for as long as the dialog is open, even if the caller lets go of it.
QCoro::Task<> showTaskEditDialog(QWidget *context, std::shared_ptr<ZorvTask> task) {
    std::function<QWidget *()> builder = [task] {
        auto *controller = new ZorvTaskEditController(task);
        auto *view = new ZorvTaskEditView(controller);
        controller->setParent(view);
        return view;
    };
    co_await showDesktopDialog(context, builder);
}

// Assigns the slots through which the rest of the shell opens these dialogs without including this
// code. It has to run before a slot is used; running it again just assigns the same functions.
void installTaskDialogs() {
    DesktopShellSlots &slots = DesktopShellSlots::instance();
    // From the menu bar, outside the task list: a toast tells that the task was made.
    slots.showTaskCreateDialog = [](QWidget *context) {
        // The widget can be destroyed while the dialog is open. The guarded pointer then reads
        // null and the toast is left out.
        QPointer<QWidget> where(context);
        fireAndForget([where]() -> QCoro::Task<> {
            const std::optional<QString> created = co_await createTaskInDialog(where);
            if (created && where)
                showShellToast(where, QStringLiteral("任务创建成功"));
        });
    };
    slots.showTaskEditDialog = [](QWidget *context, ZorvTask task) -> QCoro::Task<> {
        // The slot receives a task by value, while the edit controller wants a shared one, so the
        // argument is moved into shared ownership that lasts until the dialog closes.
        auto shared = std::make_shared<ZorvTask>(std::move(task));
        co_await showTaskEditDialog(context, shared);
    };
}

// The base class ignores a press, which would pass it on to the parent. Accepting the left button
// keeps the press from also reaching the tile or dialog below; other buttons still pass through.
void TaskSwitch::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

// Keeps a left press on the tile from going on to the widgets behind it. A left press on the
// switch does not arrive here, because the switch has accepted it already.
void TaskFlagTile::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

} // namespace zorv

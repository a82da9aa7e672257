/*
 * Runs a phone form for editing one task, together with the bottom sheet that picks its tags. The
 * controller holds the values: input handlers write into it, and build() copies its state back
 * into widgets that are created on the first run. Saving trims the texts, waits for the
 * controller's submit and then pops the route with true, which the opening coroutine turns into
 * its bool answer. The sheet works on the same tag controller as the page, so a choice made there
 * needs no result, just another build() of the page once the sheet has closed.
 */
#include "features/task/mobile/edit/mobile_task_edit_page.h"
#include "moc_mobile_task_edit_page.cpp"

#include "core/route/routes.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/task/mobile/detail/mobile_task_detail_page.h"
#include "features/task/mobile/detail/task_detail_palette.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// These strings serve both as button captions and as the values handed to setEstimatedTimeUnit()
// and compared in build(). Their order also ties _units[i] to kUnits[i].
const QStringList kUnits{QStringLiteral("分钟"), QStringLiteral("小时"), QStringLiteral("天")};

DesktopInputDecoration inputLook(const QString &hint) {
    DesktopInputDecoration d;
    d.filled = true;
    d.fillColor = TaskDetailTokens::surfaceSoft();
    d.radius = 10;
    d.border = d.enabledBorder = TaskDetailTokens::line();
    d.focusedBorder = TaskDetailTokens::withAlpha(TaskDetailTokens::primary(), 0.42);
    d.hintText = hint;
    d.hintColor = TaskDetailTokens::withAlpha(TaskDetailTokens::muted(), 0.7);
    d.contentPadding = QMarginsF(12, 10, 12, 10);
    return d;
}


// The selected state exists just in the returned look, so a button changes when build() sets a new
// one. It is returned by value, which lets makeFrame() adapt a copy for the bottom bar.
TaskPageButton::Look choiceLook(bool selected) {
    TaskPageButton::Look look;
    look.height = 36;
    look.radius = 9;
    look.fontSize = 13;
    look.background = selected ? TaskDetailTokens::primarySoft() : TaskDetailTokens::surfaceSoft();
    look.foreground = selected ? TaskDetailTokens::primary() : TaskDetailTokens::text();
    look.border = selected ? TaskDetailTokens::primary() : TaskDetailTokens::line();
    look.borderWidth = 1;
    return look;
}

// Returns the outer box and hands its inner column out through `content`. The title is already in
// that column, so what the caller adds lands below it; placing the box in the page is left to the
// caller.
QWidget *card(const QString &title, QWidget *parent, QVBoxLayout **content) {
    auto *box = new TaskCardBox(TaskDetailTokens::surface(), TaskDetailTokens::line(), 8, parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 14);
    column->setSpacing(10);
    column->addWidget(taskText(title, MobileTextStyle::titleSmall, true, TaskDetailTokens::text(), 1, box));
    *content = column;
    return box;
}

} // namespace

// ---- controller ----

MobileTaskEditController::MobileTaskEditController(std::shared_ptr<ZorvTask> task, QObject *parent)
    : ZorvTaskEditController(std::move(task), parent) {}

void MobileTaskEditController::closeDialog(const QVariant &) {}

// ---- page ----

MobileTaskEditPage::MobileTaskEditPage(MobileTaskEditController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileTaskEditPage"));
}

// The unchecked cast holds because the constructor accepts no other controller type. A null
// controller stays null, which is why callers test the result.
MobileTaskEditController *MobileTaskEditPage::editController() const {
    return static_cast<MobileTaskEditController *>(controller());
}

// Does nothing when there is no route to go back to.
void MobileTaskEditPage::close(const QVariant &result) {
    if (Routes::of(this).canPop())
        Routes::of(this).pop(result);
}

// Creates the widgets once, with neutral looks and no values; build() fills them in straight
// afterwards. It reads palette colours, so the palette has to be bound before the call.
void MobileTaskEditPage::makeFrame() {
    _made = true;
    // The tap callbacks below are plain functions without a context object that would disconnect
    // them, so they test this pointer before touching the page.
    QPointer<MobileTaskEditPage> self(this);
    QVBoxLayout *column = taskPageFrame(this, &_appBar);
    QWidget *background = column->parentWidget();
    _appBar->title()->setText(QStringLiteral("编辑任务"));

    QVBoxLayout *bodyColumn = taskPageScrollBody(column, false);
    QWidget *body = bodyColumn->parentWidget();
    bodyColumn->setSpacing(12);

    QVBoxLayout *content = nullptr;
    _cards << card(QStringLiteral("任务内容"), body, &content);
    _name = new DesktopTextField(inputLook(QStringLiteral("请输入任务名称")), body);
    _name->setObjectName(QStringLiteral("MobileTaskEditName"));
    // Typing goes straight into the controller and removes the empty-name error that save() may
    // have set, so the message does not outlast the correction.
    connect(_name, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (!self || !self->editController())
            return;
        self->editController()->name = text;
        if (self->_name->errorText())
            self->_name->setErrorText(std::nullopt);
    });
    content->addWidget(_name);
    auto *description = new QPlainTextEdit(body);
    description->setObjectName(QStringLiteral("MobileTaskEditDescription"));
    makeThinScrollBars(description);
    description->setPlaceholderText(QStringLiteral("请输入任务描述（可选）"));
    // Room for three lines of text plus 22 pixels: a line spacing of 20 gives a height of 82.
    description->setFixedHeight(description->fontMetrics().lineSpacing() * 3 + 22);
    connect(description, &QPlainTextEdit::textChanged, this, [self, description] {
        if (self && self->editController())
            self->editController()->description = description->toPlainText();
    });
    // Kept as a plain QWidget pointer, which build() casts back to QPlainTextEdit; the two places
    // have to agree on the type.
    _description = description;
    content->addWidget(description);
    bodyColumn->addWidget(_cards.last());

    _cards << card(QStringLiteral("标签"), body, &content);
    auto *tagRow = new TaskCardBox(Qt::transparent, Qt::transparent, 8, body);
    tagRow->borderWidth = 0;
    // The row answers taps as well as the button in it, so the space beside the button also opens
    // the sheet.
    tagRow->onTap = [self] {
        if (self)
            fireAndForget(self->showTagSheet());
    };
    auto *tagBox = new QHBoxLayout(tagRow);
    tagBox->setContentsMargins(0, 0, 0, 0);
    auto *tagButton = new TaskPageButton(QStringLiteral("tag"), QString(), taskIconButtonLook(TaskDetailTokens::primary(), 40), [self] {
        if (self)
            fireAndForget(self->showTagSheet());
    }, tagRow);
    tagButton->setToolTip(QStringLiteral("选择标签"));
    tagBox->addWidget(tagButton, 0, Qt::AlignTop);
    // The pills and the hint share the same place in the row; build() shows one and hides the
    // other.
    _tagFlow = new TaskFlowBox(6, tagRow);
    _noTags = taskText(QStringLiteral("点击选择标签"), MobileTextStyle::bodySmall, false, TaskDetailTokens::muted(), 1, tagRow);
    tagBox->addWidget(_tagFlow, 1);
    tagBox->addWidget(_noTags, 1);
    content->addWidget(tagRow);
    bodyColumn->addWidget(_cards.last());

    _cards << card(QStringLiteral("任务属性"), body, &content);
    auto *switches = new QHBoxLayout;
    switches->setSpacing(10);
    // The button keeps no state of its own. A tap inverts the controller's flag, and build()
    // derives the icon and the look from that flag.
    _urgency = new TaskPageButton(QStringLiteral("circle"), QStringLiteral("紧急"), choiceLook(false), [self] {
        if (self && self->editController())
            self->editController()->updateUrgency(!self->editController()->urgency);
    }, body);
    _importance = new TaskPageButton(QStringLiteral("circle"), QStringLiteral("重要"), choiceLook(false), [self] {
        if (self && self->editController())
            self->editController()->updateImportance(!self->editController()->importance);
    }, body);
    switches->addWidget(_urgency, 1);
    switches->addWidget(_importance, 1);
    content->addLayout(switches);
    content->addWidget(taskText(QStringLiteral("难度等级"), MobileTextStyle::labelLarge, true, TaskDetailTokens::muted(), 1, body));
    auto *levels = new QHBoxLayout;
    levels->setSpacing(6);
    // The buttons are appended in level order because build() works the level out from the
    // position: _difficulty[2] stands for level 3.
    for (int level = 1; level <= 5; ++level) {
        auto *b = new TaskPageButton(QString(), QStringLiteral("%1级").arg(level), choiceLook(false), [self, level] {
            if (self && self->editController())
                self->editController()->updateDifficulty(level);
        }, body);
        _difficulty << b;
        levels->addWidget(b, 1);
    }
    content->addLayout(levels);
    content->addWidget(taskText(QStringLiteral("预估时间"), MobileTextStyle::labelLarge, true, TaskDetailTokens::muted(), 1, body));
    auto *estimateRow = new QHBoxLayout;
    estimateRow->setSpacing(6);
    _estimate = new DesktopTextField(inputLook(QStringLiteral("时间")), body);
    _estimate->setObjectName(QStringLiteral("MobileTaskEditEstimate"));
    // This is a hint for the on-screen keyboard and filters nothing by itself, so the controller
    // receives the text as it was entered.
    _estimate->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The estimate is stored as text, not as a number. The old error is dropped along with the old
    // text, so the next build() does not put it back.
    connect(_estimate, &DesktopTextField::textChanged, this, [self](const QString &text) {
        if (self && self->editController()) {
            self->editController()->estimatedTimeText = text;
            self->editController()->estimateError.reset();
        }
    });
    estimateRow->addWidget(_estimate, 2);
    for (const QString &unit : kUnits) {
        auto *b = new TaskPageButton(QString(), unit, choiceLook(false), [self, unit] {
            if (self && self->editController())
                self->editController()->setEstimatedTimeUnit(unit);
        }, body);
        _units << b;
        estimateRow->addWidget(b, 1);
    }
    content->addLayout(estimateRow);
    bodyColumn->addWidget(_cards.last());
    // Takes up the spare height, so the cards stay together at the top of a tall screen.
    bodyColumn->addStretch(1);

    auto *bar = new QWidget(background);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 8, 14, 12);
    barRow->setSpacing(10);
    // Both bar buttons start from the unselected choice look. With stretches of 1 and 2, a bar 398
    // wide leaves 360 after margins and spacing, about 120 for cancel and 240 for save.
    TaskPageButton::Look plain = choiceLook(false);
    plain.height = 46;
    plain.radius = 12;
    TaskPageButton::Look filled = plain;
    filled.background = TaskDetailTokens::primary();
    filled.foreground = Qt::white;
    filled.borderWidth = 0;
    barRow->addWidget(new TaskPageButton(QString(), QStringLiteral("取消"), plain, [self] {
        if (self)
            self->close(QVariant());
    }, bar), 1);
    _save = new TaskPageButton(QString(), QStringLiteral("保存"), filled, [self] {
        if (self)
            fireAndForget(self->save());
    }, bar);
    barRow->addWidget(_save, 2);
    column->addWidget(bar);
    QPointer<DesktopTextField> name = _name;
    // The focus waits for the next turn of the event loop, after the current build() has finished.
    // The guarded pointer covers a field deleted in between.
    QTimer::singleShot(0, this, [name] {
        if (name)
            name->edit()->setFocus(Qt::OtherFocusReason);
    });
}

// Can run repeatedly: the frame is made once, and the rest brings the widgets in line with the
// controller. Binding the palette comes first because both makeFrame() and the looks below read
// its colours.
void MobileTaskEditPage::build() {
    TaskDetailTokens::bind(this);
    if (!_made)
        makeFrame();
    MobileTaskEditController *c = editController();
    if (!c)
        return;
    _appBar->setColors(TaskDetailTokens::appbar(), TaskDetailTokens::line(), TaskDetailTokens::text(), TaskDetailTokens::muted());
    // Written only on a difference. While the user types, the handler has already stored the same
    // text, so the field and its cursor are left alone.
    if (_name->text() != c->name)
        _name->setText(c->name);
    auto *description = static_cast<QPlainTextEdit *>(_description);
    styleTaskTextArea(description, TaskDetailTokens::surfaceSoft(), TaskDetailTokens::text(), TaskDetailTokens::line(),
                      TaskDetailTokens::withAlpha(TaskDetailTokens::primary(), 0.42));
    // The comparison matters here too: setPlainText() resets the cursor and the undo history,
    // which would disrupt typing if it ran on each build.
    if (description->toPlainText() != c->description)
        description->setPlainText(c->description);
    if (_estimate->text() != c->estimatedTimeText)
        _estimate->setText(c->estimatedTimeText);
    _estimate->setErrorText(c->estimateError);
    _urgency->setLook(choiceLook(c->urgency));
    _urgency->setIcon(c->urgency ? QStringLiteral("circle-check") : QStringLiteral("circle"));
    _importance->setLook(choiceLook(c->importance));
    _importance->setIcon(c->importance ? QStringLiteral("circle-check") : QStringLiteral("circle"));
    // Index 0 is level 1, so a difficulty of 3 lights the button at i = 2. A value outside 1 to 5
    // leaves the whole row unselected.
    for (int i = 0; i < _difficulty.size(); ++i)
        _difficulty[i]->setLook(choiceLook(c->difficulty == i + 1));
    for (int i = 0; i < _units.size(); ++i)
        _units[i]->setLook(choiceLook(c->estimatedTimeUnit == kUnits[i]));
    // The pills are made anew from the selection; without clearing first, the earlier ones would
    // remain beside them.
    _tagFlow->clear();
    QPointer<MobileTaskEditPage> self(this);
    const QStringList tags = c->tagPopupController()->selectTags;
    for (const QString &tag : tags) {
        auto *pill = new TaskPageButton(QStringLiteral("x"), tag, choiceLook(true), [self, tag] {
            if (self && self->editController())
                self->editController()->removeTag(tag);
        }, _tagFlow);
        pill->setObjectName(QStringLiteral("TaskSelectedTagPill"));
        _tagFlow->addItem(pill);
    }
    _tagFlow->setVisible(!tags.isEmpty());
    _noTags->setVisible(tags.isEmpty());
}

// Reads the tags back from the pills on screen, not from the controller, so it reflects the last
// build(). Call it after the first build(), since the flow box does not exist before that.
QStringList MobileTaskEditPage::shownTags() const {
    QStringList out;
    for (QWidget *w : _tagFlow->items())
        if (auto *b = qobject_cast<TaskPageButton *>(w))
            out << b->label();
    return out;
}

// isVisibleTo() tells whether the hint would show if the page were shown, so the answer also holds
// while the page itself is hidden.
bool MobileTaskEditPage::showsNoTags() const { return _noTags->isVisibleTo(this); }

// A coroutine that can outlive the page, hence the guarded pointers. It returns without storing
// when there is no controller, when a save is already running, or when the name is blank; a name
// of three spaces counts as blank and gets the error.
QCoro::Task<> MobileTaskEditPage::save() {
    QPointer<MobileTaskEditPage> self(this);
    QPointer<MobileTaskEditController> c = editController();
    if (!c || _saving)
        co_return;
    if (c->name.trimmed().isEmpty()) {
        _name->setErrorText(QStringLiteral("请输入任务名称"));
        co_return;
    }
    // The trimmed texts go back into the controller before the submit, so "  Read  " is submitted
    // as "Read". If the save is refused, build() shows the trimmed texts in the fields.
    c->name = c->name.trimmed();
    c->description = c->description.trimmed();
    // Set before the first suspension, so a second tap on the save button during the submit
    // returns at the check above.
    _saving = true;
    bool saved = false;
    try {
        saved = co_await c->submit();
    } catch (...) {
        // Without this reset, a submit that throws would leave the page unable to save again. The
        // exception still goes on to whoever awaits the save.
        if (self)
            self->_saving = false;
        throw;
    }
    // The page may have been deleted while the submit was suspended, so no member is touched
    // before this test.
    if (!self)
        co_return;
    _saving = false;
    // A refused save keeps the page open, and build() then shows the controller's estimate error
    // if there is one.
    if (saved)
        close(true);
    else
        build();
}

// Refreshes the tags before opening the sheet, so its first list is built from the refreshed data.
// If the page has gone or is no longer visible by then, no sheet opens.
QCoro::Task<> MobileTaskEditPage::showTagSheet() {
    QPointer<MobileTaskEditPage> self(this);
    QPointer<MobileTaskEditController> c = editController();
    if (!c)
        co_return;
    QPointer<TagPopupController> tags = c->tagPopupController();
    co_await tags->refresh();
    if (!self || !tags || !self->isVisible())
        co_return;
    std::function<QWidget *()> build = [tags, self]() -> QWidget * { return new TaskTagPickerSheet(tags, self); };
    co_await showDrawboardBottomSheet(this, build, 0.76, false);
    // The sheet has changed the shared selection directly, so the pills are redrawn however it was
    // closed.
    if (self)
        self->build();
}

// ---- tag sheet ----

TaskTagPickerSheet::TaskTagPickerSheet(TagPopupController *tags, QWidget *context) : QWidget(nullptr), _tags(tags) {
    setObjectName(QStringLiteral("TaskTagPickerSheet"));
    // The sheet is created without a parent, so the palette is bound through the page passed as
    // context. This has to precede the colour reads below.
    if (context)
        TaskDetailTokens::bind(context);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 0, 18, 16);
    column->setSpacing(10);
    column->addWidget(new DrawboardSheetHandle(this));
    auto *header = new QHBoxLayout;
    header->addWidget(taskText(QStringLiteral("选择标签"), MobileTextStyle::titleMedium, true, TaskDetailTokens::text(), 1, this), 1);
    // Closes with an empty result, as the taps on rows have already been applied to the tag
    // controller.
    auto *close = new TaskPageButton(QStringLiteral("x"), QString(), taskIconButtonLook(TaskDetailTokens::muted(), 36),
                                     [this] { closeDesktopDialog(this, QVariant()); }, this);
    close->setToolTip(QStringLiteral("关闭"));
    header->addWidget(close);
    column->addLayout(header);
    DesktopInputDecoration d = inputLook(QStringLiteral("搜索标签"));
    d.prefixIcon = QStringLiteral("search");
    _search = new DesktopTextField(d, this);
    _search->setObjectName(QStringLiteral("TaskTagSearch"));
    // The search runs before rebuild(), which lists filteredTags.
    connect(_search, &DesktopTextField::textChanged, this, [this](const QString &text) {
        if (!_tags)
            return;
        _tags->inputController()->setText(text);
        _tags->searchTag(text);
        rebuild();
    });
    // Enter adds the trimmed text as a tag; blank input is ignored. addTag() takes no argument, so
    // the name has to be in the input controller before the call.
    connect(_search, &DesktopTextField::submitted, this, [this] {
        if (!_tags || _search->text().trimmed().isEmpty())
            return;
        _tags->inputController()->setText(_search->text().trimmed());
        _tags->addTag();
        _search->setText(QString());
        rebuild();
    });
    column->addWidget(_search);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *listHost = new QWidget(scroll);
    _list = new QVBoxLayout(listHost);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(8);
    scroll->setWidget(listHost);
    // The page ground shows through (a scroll area fills its widget).
    listHost->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Has to come last, as rebuild() uses both the search field and the list layout.
    rebuild();
}

// Empties the list and fills it again from the tag controller and the typed text. Rows are removed
// with deleteLater() because a row's own tap leads here, and deleting the button at once would
// destroy it in the middle of its handler.
void TaskTagPickerSheet::rebuild() {
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        // takeAt() hands the layout item to the caller, so it is deleted separately from its
        // widget. The closing stretch has no widget and just loses its item.
        delete item;
    }
    // The two lists run in parallel: _taps[i] is the action of _labels[i]. Whatever adds a row has
    // to append to both.
    _labels.clear();
    _taps.clear();
    if (!_tags)
        return;
    QPointer<TaskTagPickerSheet> self(this);
    const QString typed = _search->text().trimmed();
    // The create row is offered when no known tag equals the typed text exactly. The comparison is
    // case-sensitive, so "home" is still offered when "Home" exists.
    if (!typed.isEmpty() && !_tags->allTags.contains(typed)) {
        _labels << QStringLiteral("添加标签：") + typed;
        _taps << [self, typed] {
            if (!self || !self->_tags)
                return;
            self->_tags->inputController()->setText(typed);
            self->_tags->addTag();
            self->_search->setText(QString());
            self->rebuild();
        };
    }
    for (const QString &tag : _tags->filteredTags) {
        _labels << tag;
        _taps << [self, tag] {
            if (!self || !self->_tags)
                return;
            self->_tags->toggleTag(tag);
            self->rebuild();
        };
    }
    // The message is added to the layout but not to _labels, so it is neither a reported row nor
    // reachable through tapRow().
    if (_labels.isEmpty()) {
        auto *none = taskText(QStringLiteral("暂无匹配标签"), MobileTextStyle::bodySmall, false, TaskDetailTokens::muted(), 1, this);
        none->setAlignment(Qt::AlignCenter);
        _list->addWidget(none);
    }
    for (int i = 0; i < _labels.size(); ++i) {
        const bool create = i == 0 && _labels[i].startsWith(QStringLiteral("添加标签："));
        // The create row's label is a prefix plus the typed text, not a tag name, so the selection
        // is not asked about it.
        const bool selected = !create && _tags->isSelected(_labels[i]);
        TaskPageButton::Look look;
        look.height = 44;
        look.radius = 10;
        look.fontSize = 14;
        look.semiBold = selected;
        look.background = selected ? TaskDetailTokens::withAlpha(TaskDetailTokens::primary(), 0.12) : TaskDetailTokens::surfaceSoft();
        look.border = selected ? TaskDetailTokens::withAlpha(TaskDetailTokens::primary(), 0.32) : TaskDetailTokens::line();
        look.borderWidth = 1;
        look.foreground = selected ? TaskDetailTokens::primary() : TaskDetailTokens::text();
        std::function<void()> tap = _taps[i];
        auto *row = new TaskPageButton(create ? QStringLiteral("circle-plus") : (selected ? QStringLiteral("check") : QStringLiteral("tag")),
                                       _labels[i], look, tap, this);
        _list->addWidget(row);
    }
    // Keeps a short list at the top of the scroll area.
    _list->addStretch(1);
}

// Runs the same action as a tap on the row; an index outside the list is ignored.
void TaskTagPickerSheet::tapRow(int index) {
    if (index >= 0 && index < _taps.size()) {
        // The copy is needed because the action calls rebuild(), which clears _taps and would
        // destroy the function while it is still running.
        std::function<void()> tap = _taps[index];
        tap();
    }
}

// The height is 560 or 76 percent of the surrounding window, whichever is less: a window 600 high
// gives 456, one 800 high gives 560. When the sheet is its own window the share is skipped, so its
// height does not depend on itself.
QSize TaskTagPickerSheet::sizeHint() const {
    int limit = 560;
    if (const QWidget *w = window(); w && w != this)
        limit = std::min(limit, int(w->height() * 0.76));
    return QSize(360, limit);
}

void TaskTagPickerSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(TaskDetailTokens::line(), 1));
    p.setBrush(TaskDetailTokens::surface());
    // The bottom edge lies 20 pixels below the widget, so the lower corners of radius 22 are cut
    // off and the sheet looks rounded at the top only. The half-pixel inset puts the one-pixel
    // outline on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 20), 22, 22);
}

QCoro::Task<bool> openMobileTaskEditPage(QWidget *context, std::shared_ptr<ZorvTask> task) {
    std::function<QWidget *(QWidget *)> build = [task](QWidget *) -> QWidget * {
        auto *controller = new MobileTaskEditController(task);
        auto *page = new MobileTaskEditPage(controller);
        // The page needs the controller in its constructor, so the controller is made first and
        // given its parent afterwards; from then on it is deleted with the page.
        controller->setParent(page);
        return page;
    };
    const QVariant result = co_await Routes::of(context).pushPage(std::move(build));
    // Cancelling pops an empty QVariant, which gives false. The type test also keeps other values
    // that toBool() would convert, such as a non-zero number, from counting as a save.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

} // namespace zorv

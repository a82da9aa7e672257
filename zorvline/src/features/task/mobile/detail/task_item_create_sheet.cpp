/*
 * Builds the entry form for a new task item and carries its result back to a waiting coroutine.
 * showTaskItemCreateSheet() binds the palette, opens the sheet in a bottom frame and suspends.
 * submit() and the close button both end in finish(), which closes the dialog with a two-string
 * list or with an empty value. The coroutine turns that value back into a draft or none, so the
 * list layout is a contract between those two functions.
 */
#include "features/task/mobile/detail/task_item_create_sheet.h"
#include "moc_task_item_create_sheet.cpp"

#include "features/task/ui/detail/task_tree_node.h"
#include "features/task/mobile/detail/task_detail_palette.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/mobile/drawboard_sheet_frame.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zorv {

namespace {

// Copies colours out of the active palette, so the palette has to be bound before this runs, and a
// later bind leaves an existing field as it is.
DesktopInputDecoration fieldLook(const QString &hint) {
    DesktopInputDecoration d;
    d.filled = true;
    d.fillColor = TaskDetailTokens::surface();
    d.radius = 10;
    d.border = TaskDetailTokens::line();
    d.enabledBorder = TaskDetailTokens::line();
    d.focusedBorder = TaskDetailTokens::withAlpha(TaskDetailTokens::primary(), 0.42);
    d.hintText = hint;
    d.hintColor = TaskDetailTokens::faint();
    d.contentPadding = QMarginsF(12, 10, 12, 10);
    return d;
}

MobileKitText *label(const QString &text, QWidget *parent) {
    auto *t = new MobileKitText(text, MobileTextStyle::labelLarge, true, MobileKitText::Role::custom, 1, parent);
    t->setColor(TaskDetailTokens::text());
    return t;
}

} // namespace

// The node is read here and no pointer to it is kept, so it has to live only until construction
// ends. A null parent means an item at the root: other titles and hint, and no summary row.
TaskItemCreateSheet::TaskItemCreateSheet(const TaskTreeNode *parent, QWidget *context) : QWidget(nullptr) {
    setObjectName(QStringLiteral("TaskItemCreateSheet"));
    // Has to come before the first child is made, because the children below are given colour
    // values, not references to the palette.
    if (context)
        TaskDetailTokens::bind(context);
    // A node without a name is treated like one with an empty name.
    const QString parentName = parent ? parent->item().name.value_or(QString()) : QString();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 0, 18, 16);
    column->setSpacing(10);
    auto *handle = new DrawboardSheetHandle(this);
    column->addWidget(handle);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    _headerTitle = new MobileKitText(parent ? QStringLiteral("新增子任务项") : QStringLiteral("新增任务项"),
                                     MobileTextStyle::titleMedium, true, MobileKitText::Role::custom, 1, this);
    _headerTitle->setColor(TaskDetailTokens::text());
    // With an unnamed parent the subtitle is the bare prefix; the placeholder name appears in the
    // summary row alone.
    _headerSubtitle = new MobileKitText(parent ? QStringLiteral("父项：") + parentName : QStringLiteral("根级任务项"),
                                        MobileTextStyle::bodySmall, false, MobileKitText::Role::custom, 1, this);
    _headerSubtitle->setColor(TaskDetailTokens::muted());
    titles->addWidget(_headerTitle);
    titles->addWidget(_headerSubtitle);
    header->addLayout(titles, 1);
    auto *close = new TaskPageButton(QStringLiteral("x"), QString(), taskIconButtonLook(TaskDetailTokens::muted(), 36),
                                     [this] { finish(std::nullopt); }, this);
    close->setToolTip(QStringLiteral("关闭"));
    _close = close;
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    makeThinScrollBars(scroll);
    // The form takes the viewport's width, which is why the horizontal scroll bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget(scroll);
    form->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    // Without a parent this block is skipped and _summary stays null, which parentSummary()
    // reports as an empty string.
    if (parent) {
        auto *summary = new TaskCardBox(TaskDetailTokens::surfaceSoft(), TaskDetailTokens::line(), 10, form);
        auto *row = new QHBoxLayout(summary);
        row->setContentsMargins(10, 8, 10, 8);
        MobileIconBox::Settings icon;
        icon.icon = QStringLiteral("list");
        icon.iconColor = TaskDetailTokens::primary();
        icon.backgroundColor = TaskDetailTokens::primarySoft();
        icon.size = 32;
        icon.iconSize = 18;
        row->addWidget(new MobileIconBox(icon, summary));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        _summary = new MobileKitText(parentName.isEmpty() ? QStringLiteral("未命名任务项") : parentName,
                                     MobileTextStyle::bodyMedium, true, MobileKitText::Role::custom, 1, summary);
        _summary->setColor(TaskDetailTokens::text());
        auto *note = new MobileKitText(QStringLiteral("添加到这个任务项下面"), MobileTextStyle::bodySmall, false,
                                       MobileKitText::Role::custom, 1, summary);
        note->setColor(TaskDetailTokens::muted());
        texts->addWidget(_summary);
        texts->addWidget(note);
        row->addLayout(texts, 1);
        formColumn->addWidget(summary);
    }
    formColumn->addWidget(label(QStringLiteral("任务项标题"), form));
    _title = new DesktopTextField(fieldLook(parent ? QStringLiteral("例如：补齐空状态") : QStringLiteral("例如：确认信息层级")), form);
    _title->setObjectName(QStringLiteral("TaskItemTitleField"));
    // The field's submit signal and the button further down share submit(), so both go through the
    // same title check.
    connect(_title, &DesktopTextField::submitted, this, [this] { submit(); });
    // Checked on submit only: typing clears an earlier message.
    connect(_title, &DesktopTextField::textChanged, this, [this] {
        // The test avoids resetting the field's error on each keystroke when there is none.
        if (_title->errorText())
            _title->setErrorText(std::nullopt);
    });
    formColumn->addWidget(_title);
    formColumn->addWidget(label(QStringLiteral("说明"), form));
    auto *description = new QPlainTextEdit(form);
    description->setObjectName(QStringLiteral("TaskItemDescriptionField"));
    makeThinScrollBars(description);
    description->setPlaceholderText(QStringLiteral("可选，补充验收口径或来源"));
    const int lineHeight = description->fontMetrics().lineSpacing();
    // The box grows between three and five lines of its font: with a line spacing of 18 it is 74
    // to 110 px high, the 20 being added to both limits.
    description->setMinimumHeight(lineHeight * 3 + 20);
    description->setMaximumHeight(lineHeight * 5 + 20);
    styleTaskTextArea(description, TaskDetailTokens::surface(), TaskDetailTokens::text(), TaskDetailTokens::line(),
                      TaskDetailTokens::withAlpha(TaskDetailTokens::primary(), 0.42));
    // Stored as a plain QWidget pointer; submit() casts it back, so this must remain a
    // QPlainTextEdit.
    _description = description;
    formColumn->addWidget(description);
    TaskPageButton::Look look;
    look.background = TaskDetailTokens::primary();
    look.foreground = Qt::white;
    look.height = 46;
    look.radius = 12;
    auto *submitButton = new TaskPageButton(QString(), QStringLiteral("添加任务项"), look, [this] { submit(); }, form);
    submitButton->setObjectName(QStringLiteral("TaskItemSubmit"));
    formColumn->addSpacing(4);
    formColumn->addWidget(submitButton);
    _submit = submitButton;
    // setWidget() switches autoFillBackground on for the widget it takes, which undoes the setting
    // made when the form was created. It therefore has to be switched off again after this call.
    scroll->setWidget(form);
    // The page ground shows through (a scroll area fills its widget).
    form->setAutoFillBackground(false);
    // In a low window the form scrolls: the field Tab reaches comes into view.
    scrollToKeyboardFocus(scroll);
    // The scroll area takes all spare height, so in a low window the handle and header stay put
    // while the form scrolls.
    column->addWidget(scroll, 1);
}

QString TaskItemCreateSheet::headerTitle() const { return _headerTitle->text(); }
QString TaskItemCreateSheet::headerSubtitle() const { return _headerSubtitle->text(); }
QString TaskItemCreateSheet::parentSummary() const { return _summary ? _summary->text() : QString(); }

// A title of blanks counts as empty: the message appears and the sheet stays open with its input.
// The trimming here is what gives both draft fields their trimmed form.
void TaskItemCreateSheet::submit() {
    const QString title = _title->text().trimmed();
    if (title.isEmpty()) {
        _title->setErrorText(QStringLiteral("请输入任务项标题"));
        return;
    }
    auto *description = static_cast<QPlainTextEdit *>(_description);
    finish(TaskItemDraft{title, description->toPlainText().trimmed()});
}

// Element 0 is the title and element 1 the description. Without a draft the value stays an invalid
// QVariant, which converts to an empty list on the reading side.
void TaskItemCreateSheet::finish(const std::optional<TaskItemDraft> &draft) {
    QVariant value;
    if (draft)
        value = QVariantList{draft->title, draft->description};
    closeDesktopDialog(this, value);
}

// Caps the height at 560 px or 0.76 of the window, whichever is less. For a natural height of 500
// the wish is 540; a 700 px window allows 532, so 532 wins, while an 800 px window allows 560 and
// 540 stands.
QSize TaskItemCreateSheet::sizeHint() const {
    const QSize natural = QWidget::sizeHint();
    int limit = maxHeight;
    // A sheet that is its own window is left out, as it would otherwise be limited by a share of
    // its own height.
    if (const QWidget *w = window(); w && w != this)
        limit = std::min(limit, int(w->height() * heightShare));
    return QSize(natural.width(), std::min(natural.height() + 40, limit));
}

void TaskItemCreateSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape runs 20 px past the bottom edge, so the lower outline and nearly all of the 22 px
    // lower rounding are cut off. The half-pixel inset puts the 1 px line on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 20);
    path.addRoundedRect(r, 22, 22);
    p.setPen(QPen(TaskDetailTokens::line(), 1));
    p.setBrush(TaskDetailTokens::surface());
    p.drawPath(path);
}

void TaskItemCreateSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QPointer<DesktopTextField> field = _title;
    // Focus is set from the event loop, once the current show handling has returned. The timer is
    // dropped if the sheet is destroyed first, and the QPointer covers the field going on its own.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->edit()->setFocus(Qt::OtherFocusReason);
    });
}

// The raw parent pointer is used when the builder runs, so the caller has to keep the node alive
// across the await.
QCoro::Task<std::optional<TaskItemDraft>> showTaskItemCreateSheet(QWidget *context, const TaskTreeNode *parent) {
    if (context)
        TaskDetailTokens::bind(context);
    std::function<QWidget *()> build = [parent, context]() -> QWidget * { return new TaskItemCreateSheet(parent, context); };
    const QVariant value = co_await showDrawboardBottomSheet(context, build, TaskItemCreateSheet::heightShare, false);
    const QVariantList parts = value.toList();
    // A dismissed sheet yields an empty list and ends here. Testing the title again keeps the
    // draft's promise that it is never empty.
    if (parts.size() != 2 || parts[0].toString().trimmed().isEmpty())
        co_return std::nullopt;
    co_return TaskItemDraft{parts[0].toString(), parts[1].toString()};
}

} // namespace zorv

/*
 * Implements the form that creates or edits a collection, with a controller for data and storage
 * and a dialog for the fields. Text runs both ways between the fields and the controller's text
 * controllers. submit() validates the title, lets the controller write, and closes the dialog
 * according to the outcome, which show() returns to its caller as a bool. Whether the controller
 * holds a collection decides between creating and editing throughout.
 */
#include "features/links_tags/desktop/zorv_link/dialog/create_edit_zorv_link_set_dialog.h"
#include "moc_create_edit_zorv_link_set_dialog.cpp"

#include "features/links_tags/service/link_service.h"
#include "core/space/space_util.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

CreateEditZorvLinkSetController::CreateEditZorvLinkSetController(std::optional<ZorvLinkSet> linkSet, QObject *parent)
    : ui::MvcContextController(parent), linkSet(std::move(linkSet)), _title(new DesktopTextController(this)),
      _summary(new DesktopTextController(this)) {}

// Looked up on first use and then kept, so this controller stays with the space that was current
// at that moment even if another one becomes current later.
ZorvLinkServiceImpl &CreateEditZorvLinkSetController::linkService() {
    if (!_service)
        _service = &ZorvLinkServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_service;
}

void CreateEditZorvLinkSetController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    // The dialog's constructor copies no initial text into its fields. They are filled because
    // these calls reach them through the textChanged connections made there, so those must already
    // exist.
    if (linkSet) {
        _title->setText(linkSet->title.value_or(QString()));
        _summary->setText(linkSet->description.value_or(QString()));
    }
}

std::optional<QString> CreateEditZorvLinkSetController::validateTitle(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("请输入标题");
    return std::nullopt;
}

QCoro::Task<bool> CreateEditZorvLinkSetController::createOrUpdateLinkSet() {
    const QString summary = _summary->text();
    // An empty summary is stored as no description. An edit still names the field below, so
    // clearing the text counts as a change to it.
    const std::optional<QString> description = summary.isEmpty() ? std::nullopt : std::optional<QString>(summary);
    if (!linkSet) {
        ZorvLinkSet created;
        created.title = _title->text();
        created.description = description;
        co_await linkService().createLinkSet(created);
        co_return true;
    }
    // Only the dialog's two fields, over the collection as stored: the record the dialog opened
    // on may be older than a change made elsewhere since (its counts, pinned, tags), and a
    // collection deleted elsewhere while the dialog was open stays deleted.
    ZorvLinkSet edited = *linkSet;
    edited.title = _title->text();
    edited.description = description;
    const QStringList fields{QStringLiteral("title"), QStringLiteral("description")};
    const std::optional<ZorvLinkSet> stored = co_await linkService().updateLinkSetFields(edited, fields);
    if (!stored)
        co_return false;
    // Keeps the record as the store returned it, so another call would start from that state and
    // not from the one the dialog was opened with.
    linkSet = stored;
    co_return true;
}

CreateEditZorvLinkSetDialog::CreateEditZorvLinkSetDialog(CreateEditZorvLinkSetController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("CreateEditZorvLinkSetDialog"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    DesktopFieldDecorationOptions titleOptions;
    titleOptions.labelText = QStringLiteral("标题");
    _titleField = new DesktopTextField(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), titleOptions));
    _titleField->setObjectName(QStringLiteral("ZorvLinkSetTitleField"));
    // Enter in the title does what the main button does.
    connect(_titleField->edit(), &QLineEdit::returnPressed, this, [this] { fireAndForget(submit()); });
    column->addWidget(_titleField);
    column->addWidget(new DesktopText(QStringLiteral("简介（可选）"), [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 12;
        s.color = DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    }));
    _summary = new QPlainTextEdit;
    _summary->setObjectName(QStringLiteral("ZorvLinkSetSummaryField"));
    _summary->setPlaceholderText(QStringLiteral("简介（可选）"));
    // The hint reads as a hint in both brightnesses: the application's placeholder colour is
    // nearly the text's own in the dark one.
    {
        QPlainTextEdit *summary = _summary;
        auto hintColour = [summary] {
            QPalette p = summary->palette();
            p.setColor(QPalette::PlaceholderText, DesktopLayoutTokens::neutralFaintColor(currentDesktopTheme()));
            summary->setPalette(p);
        };
        hintColour();
        // The theme context is a shared instance that can outlive the dialog. With the field as
        // context object the connection ends with it, so the lambda never runs on a dangling
        // pointer.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, summary, hintColour);
    }
    const QFontMetrics m(_summary->font());
    // Room for three lines plus 18 pixels: a line spacing of 16 gives 3 * 16 + 18 = 66.
    _summary->setFixedHeight(m.lineSpacing() * 3 + 18);
    column->addWidget(_summary);

    CreateEditZorvLinkSetController *c = controller;
    // Typing also removes the error left by a failed check, so the message does not stay beside a
    // corrected title.
    connect(_titleField, &DesktopTextField::textChanged, c->titleController(), [c, this](const QString &text) {
        c->titleController()->setText(text);
        _titleField->setErrorText(std::nullopt);
    });
    // The comparison ends the round trip. Typing "ab" sets the controller to "ab", whose signal
    // finds the field already equal and leaves it alone.
    connect(c->titleController(), &DesktopTextController::textChanged, this, [this](const QString &text) {
        if (_titleField->text() != text)
            _titleField->setText(text);
    });
    connect(_summary, &QPlainTextEdit::textChanged, c->summaryController(), [c, this] {
        c->summaryController()->setText(_summary->toPlainText());
    });
    // Here the comparison also protects the user's typing: setPlainText() resets the cursor and
    // the undo history, so it must run only for a text that really differs.
    connect(c->summaryController(), &DesktopTextController::textChanged, this, [this](const QString &text) {
        if (_summary->toPlainText() != text)
            _summary->setPlainText(text);
    });

    DesktopButton::Settings cancel;
    cancel.label = QStringLiteral("取消");
    cancel.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    cancel.onPressed = [this] { closeDesktopDialog(this); };
    DesktopButton::Settings main;
    main.label = c->isEdit() ? QStringLiteral("更新") : QStringLiteral("创建");
    main.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
    main.onPressed = [this] { fireAndForget(submit()); };
    _main = new DesktopButton(main);
    DesktopDialogFrameSettings f;
    f.title = c->isEdit() ? QStringLiteral("编辑墨枢链") : QStringLiteral("创建新墨枢链");
    f.width = width;
    f.content = body;
    // In a low window the fields scroll between the header and the buttons.
    f.scrollable = true;
    f.actions = {new DesktopButton(cancel), _main};
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new DesktopDialogFrame(f));
}

CreateEditZorvLinkSetController *CreateEditZorvLinkSetDialog::editController() const {
    return static_cast<CreateEditZorvLinkSetController *>(controller());
}

// The width is pinned to the constant, whatever the content asks for; only the height follows the
// layout.
QSize CreateEditZorvLinkSetDialog::sizeHint() const { return QSize(int(width), QWidget::sizeHint().height()); }

// Only a new collection starts with the cursor in the title. The focus request waits for the next
// turn of the event loop, by which time the field may be gone, hence the guarded pointer.
void CreateEditZorvLinkSetDialog::onInitState() {
    if (editController()->isEdit())
        return;
    QPointer<DesktopTextField> field(_titleField);
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->edit()->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<> CreateEditZorvLinkSetDialog::submit() {
    // A second press (or Enter) while the store runs would store the collection twice.
    if (_submitting)
        co_return;
    // The dialog can be destroyed while the write is suspended. After the co_await no member may
    // be touched until this pointer has been checked.
    QPointer<CreateEditZorvLinkSetDialog> self(this);
    const std::optional<QString> error = CreateEditZorvLinkSetController::validateTitle(_titleField->text());
    _titleField->setErrorText(error);
    if (error)
        co_return;
    // Copies the fields once more, so the title that is stored is exactly the one just validated.
    editController()->titleController()->setText(_titleField->text());
    editController()->summaryController()->setText(_summary->toPlainText());
    _submitting = true;
    // Three outcomes follow. A completed write leaves stored true and gone false, and the dialog
    // closes with true. A deleted collection sets gone. An exception clears stored, and the dialog
    // stays open with its texts for another try.
    bool stored = true;
    bool gone = false;
    try {
        const bool written = co_await editController()->createOrUpdateLinkSet();
        gone = !written;
    } catch (...) {
        // The dialog stays open without a message.
        stored = false;
    }
    if (!self)
        co_return;
    // Reset on each path where the dialog survives; after a failed write the main button would
    // otherwise do nothing any more.
    _submitting = false;
    if (gone) {
        // Deleted elsewhere while the dialog was open: nothing was written, and nothing is left to edit.
        showShellToast(self, ZorvLinkServiceImpl::linkSetDeletedNotice());
        closeDesktopDialog(self, false);
        // stored is still true in this case, so without this return the dialog would be closed a
        // second time, with true.
        co_return;
    }
    if (stored)
        closeDesktopDialog(self, true);
}

// The builder holds its own copy of the collection. The dialog takes over the controller right
// after its construction, so both are destroyed together.
QCoro::Task<bool> CreateEditZorvLinkSetDialog::show(QWidget *context, std::optional<ZorvLinkSet> linkSet) {
    std::function<QWidget *()> builder = [linkSet]() -> QWidget * {
        auto *c = new CreateEditZorvLinkSetController(linkSet);
        auto *d = new CreateEditZorvLinkSetDialog(c);
        c->setParent(d);
        return d;
    };
    const QVariant result = co_await showDesktopDialog(context, builder);
    // Only a genuine bool counts. Cancel passes no value when it closes, and a QVariant of another
    // type could convert to true, so the type is tested before the value.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

} // namespace zorv

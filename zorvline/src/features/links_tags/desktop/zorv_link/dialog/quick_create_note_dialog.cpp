/*
 * Runs a small dialog in which a rich-text note is written, tagged and stored. The view shows a
 * spinner until the controller reports the editor ready, then builds the editor and its toolbar
 * once and refreshes the save button and tag chips on later builds. Saving turns the editor's
 * three text forms and the picked tags into a note, stores it, passes the stored record to the
 * callback and then closes the dialog. The store can outlast the dialog, so weak pointers guard
 * what follows it, while the callback and the exit hold live in the coroutine itself.
 */
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_note_dialog.h"
#include "moc_quick_create_note_dialog.cpp"

#include "core/lifecycle/pending_writes.h"
#include "features/note/service/note_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/dialog_box.h"
#include "kit/desktop/sideways_strip.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Works on a copy because replace edits in place. Windows line ends become plain ones first, so
// "a\r\nb" gives "a" and "b" without a trailing carriage return.
QStringList quickNoteLines(const QString &plainText) {
    return QString(plainText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
}

} // namespace

QuickCreateNoteController::QuickCreateNoteController(std::function<void(ZorvNote)> created, QObject *parent)
    : SmallNoteEditController(parent), _created(std::move(created)) {}

// Keeps the widget through which addNote later closes the dialog and places its toast. It is held
// weakly, so it reads as null once that widget is destroyed.
void QuickCreateNoteController::onInit(QWidget *context, ui::MvcView *view) {
    SmallNoteEditController::onInit(context, view);
    _dialogContext = context;
}

// Trimming comes before the duplicate test, so " a ", "a" and "" leave the single entry "a". Both
// the saved note and the chips in the view go through here, which keeps them in agreement.
QStringList QuickCreateNoteController::selectedTags(const QStringList &selection) {
    QStringList out;
    for (const QString &t : selection) {
        const QString s = t.trimmed();
        if (!s.isEmpty() && !out.contains(s))
            out << s;
    }
    return out;
}

// One pass over the lines fills both the title and the preview; blank lines count for neither. It
// touches no controller state, so it can run without an editor.
ZorvNote QuickCreateNoteController::buildNote(const QString &json, const QString &markdown, const QString &plainText,
                                              const QStringList &tags) {
    const QStringList lines = quickNoteLines(plainText);
    QString title;
    QStringList preview;
    for (const QString &line : lines) {
        const QString t = line.trimmed();
        if (t.isEmpty())
            continue;
        // The first line with text becomes the title. It still goes into the preview as well, as
        // its first line.
        if (title.isEmpty())
            title = t;
        // At most six non-blank lines are kept: for a text of nine such lines the preview holds
        // the first six.
        if (preview.size() < 6)
            preview << t;
    }
    // A text without a visible line gets a fixed title. A title over 50 characters is cut to 47
    // plus three dots, so 60 characters become exactly 50, while one of 50 stays whole.
    if (title.isEmpty())
        title = QStringLiteral("无标题");
    else if (title.size() > 50)
        title = title.left(47) + QStringLiteral("...");
    ZorvNote note;
    note.title = title;
    note.tags = selectedTags(tags).join(u',');
    note.noteType = QStringLiteral("richtext");
    note.noteContent = json;
    // The plain text stands in when the markdown form is blank, so the searchable text is not lost
    // with it.
    note.textContent = markdown.trimmed().isEmpty() ? plainText : markdown;
    note.previewContent = preview.join(u'\n');
    return note;
}

// Order matters here: the note is built from the editor before the first suspension, the callback
// runs before the liveness check, and members are touched only after that check.
QCoro::Task<> QuickCreateNoteController::addNote() {
    QPointer<QuickCreateNoteController> self(this);
    // A save already running ends the call here, so a second press cannot store the note twice. An
    // editor that is missing or empty ends it too.
    if (!richTextController() || isLoading() || isEditorEmpty())
        co_return;
    setIsLoading(true);
    updateView();
    const ZorvNote note = buildNote(richTextController()->toJson(), richTextController()->toMarkdown(),
                                    richTextController()->toPlainText(), tagPopupController()->selectTags);
    // Kept apart from the controller: a note stored after its dialog went is still linked.
    const std::function<void(ZorvNote)> report = _created;
    // The exit waits for the note and its link both: a quit between them left the note outside
    // its collection.
    const std::shared_ptr<void> writing = PendingWrites::instance().hold();
    try {
        const std::optional<ZorvNote> stored = co_await noteService().createNote(note);
        // Comes before the check on self, because the caller's link must be made even if the
        // dialog has been destroyed during the store.
        if (stored && report)
            report(*stored);
        if (!self)
            co_return;
        tagPopupController()->selectTags.clear();
        tagPopupController()->updateView();
        if (_dialogContext)
            closeDesktopDialog(_dialogContext);
    } catch (...) {
        // A failed store leaves the dialog open with its text and tags, so the user can press save
        // again once the loading flag is cleared below.
        LogUtil::print(QStringLiteral("快速创建富文本笔记失败: ") + describeException(std::current_exception()).text);
        if (self) {
            toasts << QStringLiteral("保存失败");
            showRichTextToast(QStringLiteral("保存失败"), _dialogContext);
        }
    }
    // The failure path arrives here without having returned on a dead controller, so the check is
    // repeated before members are used.
    if (!self)
        co_return;
    setIsLoading(false);
    updateView();
}

// Lays out header, spinner, editor box and bottom row in that order. buildEditorArea relies on
// these positions when it inserts the toolbar.
QuickCreateNoteView::QuickCreateNoteView(QuickCreateNoteController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("QuickCreateNoteView"));
    // 500 by 500, less in a smaller window (the editor gives way first).
    setMaximumSize(size, size);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(new DesktopText(QStringLiteral("快速创建笔记"), [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 16;
        s.weight = 700;
        s.color = DesktopLayoutTokens::neutralTextColor(c);
        return s;
    }), 1);
    DesktopButton::Settings close;
    close.icon = QStringLiteral("x");
    close.tooltip = QStringLiteral("关闭");
    close.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    close.onPressed = [this] { closeDesktopDialog(this); };
    header->addWidget(new DesktopButton(close));
    column->addLayout(header);
    // The spinner and the editor box have the same stretch, and build shows one of them at a time,
    // so they take turns in the same space.
    _spinner = new NoteProgressIndicator(28);
    column->addWidget(_spinner, 1, Qt::AlignCenter);
    _editorBox = new QWidget;
    _editorBox->setObjectName(QStringLiteral("QuickCreateNoteEditor"));
    // Lets a plain widget paint the border that build sets by style sheet. The margin of 1 below
    // keeps the editor from covering that line.
    _editorBox->setAttribute(Qt::WA_StyledBackground);
    new QVBoxLayout(_editorBox);
    _editorBox->layout()->setContentsMargins(1, 1, 1, 1);
    column->addWidget(_editorBox, 1);
    auto *bottom = new QHBoxLayout;
    DesktopButton::Settings tag;
    tag.icon = QStringLiteral("tag");
    tag.tooltip = QStringLiteral("标签");
    tag.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); };
    // Reads _tagButton when pressed, not now: the button is created from these settings and
    // assigned a few lines further down.
    tag.onPressed = [this] {
        QuickCreateNoteController *c = quickController();
        TagPopupController *tags = c->tagPopupController();
        tags->clearInputTag();
        // The refresh is not awaited, so the popup opens at once and the tag list may arrive after
        // it.
        fireAndForget(tags->refresh());
        QPointer<QuickCreateNoteView> self(this);
        std::function<QWidget *(QWidget *)> builder = [tags, self](QWidget *) -> QWidget * {
            return new TagPopupWidget(tags, [self] {
                if (self)
                    self->quickController()->updateView();
            });
        };
        fireAndForget(ui::showCustomDropMenu(builder, _tagButton, 300, 300));
    };
    _tagButton = new DesktopButton(tag);
    bottom->addWidget(_tagButton);
    _chips = new QWidget;
    new QHBoxLayout(_chips);
    _chips->layout()->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(_chips, 1);
    DesktopButton::Settings save;
    save.label = QStringLiteral("保存");
    save.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryButtonStyle(t); };
    save.onPressed = [this] { fireAndForget(quickController()->addNote()); };
    _save = new DesktopButton(save);
    bottom->addWidget(_save);
    column->addLayout(bottom);
}

// Runs before the base class destructor and before child objects are destroyed, which is what puts
// these two deletions ahead of the controller's end. The strip is still null if the editor never
// became ready, and deleting null does nothing.
QuickCreateNoteView::~QuickCreateNoteView() {
    // The editor and its toolbar go before the controller disposes the editor instance they use.
    delete _toolbarStrip;
    delete _editorBox;
}

QuickCreateNoteController *QuickCreateNoteView::quickController() const {
    return static_cast<QuickCreateNoteController *>(controller());
}

// Called once, from build, when the editor is ready. The light or dark editor theme is picked from
// the desktop theme at that moment and shared by editor and toolbar.
void QuickCreateNoteView::buildEditorArea() {
    QuickCreateNoteController *c = quickController();
    richtext::ZorvEditorBuildOptions options;
    options.focusNode = c->focusNode();
    options.padding = QMarginsF(12, 10, 12, 10);
    options.theme = currentDesktopTheme().isDark() ? richtext::EditorTheme::dark() : richtext::EditorTheme::light();
    richtext::ZorvRichTextEditor *editor = c->bootstrap()->buildEditor(options);
    _editorBox->layout()->addWidget(editor);
    richtext::ZorvDefaultDesktopToolbarActions actions;
    QPointer<QuickCreateNoteView> self(this);
    actions.onInsertImage = [self](richtext::ZorvDefaultDesktopToolbarActionContext) -> QCoro::Task<> {
        if (self)
            co_await self->quickController()->insertImage(self);
    };
    actions.onInsertVideo = [self](richtext::ZorvDefaultDesktopToolbarActionContext) -> QCoro::Task<> {
        if (self)
            co_await self->quickController()->insertVideo(self);
    };
    richtext::ZorvDefaultDesktopToolbarStyle style;
    auto *toolbar = c->bootstrap()->buildDefaultDesktopToolbar(actions, style, options.theme);
    // The toolbar keeps to the width it is given, at least 46 high, from the start edge.
    // A toolbar narrower than its buttons scrolls them with a bar under the row: room for it.
    int rowBar = 0;
    // Without a scroll area inside the toolbar the extra height stays 0.
    if (auto *row = toolbar->findChild<QScrollArea *>()) {
        makeThinScrollBars(row);
        rowBar = row->horizontalScrollBar()->sizeHint().height();
    }
    QScrollArea *bounded = makeSidewaysStrip(toolbar);
    // With a toolbar hint of 40 and a bar of 8 the strip is at least 48 high; with a hint of 30
    // the sum of 38 is raised to 46.
    bounded->setMinimumHeight(std::max(46, toolbar->sizeHint().height() + rowBar));
    _toolbarStrip = bounded;
    // Index 3 follows header, spinner and editor box, so the toolbar lands between the editor and
    // the bottom row. Adding a widget above it in the constructor means changing this number.
    static_cast<QVBoxLayout *>(layout())->insertWidget(3, bounded);
}

// Can run many times, so it only adjusts existing widgets, apart from the one-time editor and the
// chips, which are made anew on every run.
void QuickCreateNoteView::build() {
    QuickCreateNoteController *c = quickController();
    if (!c)
        return;
    const bool ready = c->isEditorReady();
    _spinner->setVisible(!ready);
    _editorBox->setVisible(ready);
    // The flag is set before building, so a build triggered from within buildEditorArea cannot
    // create a second editor.
    if (ready && !_editorBuilt) {
        _editorBuilt = true;
        buildEditorArea();
        const DesktopTheme &t = currentDesktopTheme();
        _editorBox->setStyleSheet(QStringLiteral("#QuickCreateNoteEditor { border: 1px solid %1; border-radius: 8px; }")
                                      .arg(DesktopLayoutTokens::neutralLineColor(t, 0.14).name(QColor::HexArgb)));
    }
    // Mirrors the conditions at the start of addNote, so the button is disabled whenever a press
    // would do nothing.
    _save->setEnabled(ready && !c->isEditorEmpty() && !c->isLoading());
    _save->setLabel(c->isLoading() ? QStringLiteral("…") : QStringLiteral("保存"));
    QLayout *chips = _chips->layout();
    // A chip's own press handler can lead to this loop, so its button is deleted later rather than
    // under the running handler. takeAt hands the layout item over, hence the separate delete.
    while (QLayoutItem *item = chips->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (const QString &tag : QuickCreateNoteController::selectedTags(c->tagPopupController()->selectTags)) {
        DesktopButton::Settings s;
        s.label = tag;
        s.icon = QStringLiteral("x");
        s.iconSize = 12;
        s.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
        QPointer<QuickCreateNoteController> guard(c);
        s.onPressed = [guard, tag] {
            if (guard) {
                guard->tagPopupController()->toggleTag(tag);
                guard->updateView();
            }
        };
        chips->addWidget(new DesktopButton(s));
    }
}

// The builder makes controller and view together and gives the controller to the view as a child,
// so both end with the dialog.
QCoro::Task<> QuickCreateNoteView::show(QWidget *context, std::function<void(ZorvNote)> created) {
    std::function<QWidget *()> builder = [created]() -> QWidget * {
        auto *c = new QuickCreateNoteController(created);
        auto *view = new QuickCreateNoteView(c);
        c->setParent(view);
        auto *frame = new DialogBox(view, QSize(size, size), 10, [](const DesktopTheme &t) {
            return DesktopLayoutTokens::neutralSurfaceRaisedColor(t);
        });
        frame->setObjectName(QStringLiteral("QuickCreateNoteFrame"));
        return frame;
    };
    co_await showDesktopDialog(context, builder);
}

} // namespace zorv

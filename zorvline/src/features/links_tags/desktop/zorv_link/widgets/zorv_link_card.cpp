/*
 * Shows a link as a card for a note, document, task or task item, and opens the target from it.
 * The card controller looks the target up or takes it from the page; the card's build turns the
 * link type and the found target into a display state and lays out widgets for it. Notes and
 * documents get a second controller, owned by the card, which holds its own copy of the record,
 * follows note edits and writes tag changes. That copy and the card controller's target are
 * reconciled in build when the target version changes, so code that alters either must go through
 * the existing notifications.
 */
#include "features/links_tags/desktop/zorv_link/widgets/zorv_link_card.h"
#include "moc_zorv_link_card.cpp"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "features/doc/service/doc_service.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/sideways_strip.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "features/note/desktop/detail/note_detail_controller.h"
#include "features/note/ui/detail/note_editor_host.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/tags/tag_popup_widget.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/desktop/detail/task_node_list_page.h"
#include "features/task/desktop/task_list_widgets.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_icon_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/drop_menu.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_local/local_zorv_doc_content_service.h"
#include "zorvline_local/local_zorv_note_service.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Reads of the stored record a tag write makes at most while other writers keep committing under it.
constexpr int kTagWriteAttempts = 8;

// Drops blank tags and trims the rest, so " a ", "" and "b" become "a,b". Repeats are kept, and a
// tag that itself contains a comma would be read back as two.
QString linkCardJoinTags(const QStringList &tags) {
    QStringList out;
    for (const QString &t : tags)
        if (const QString s = t.trimmed(); !s.isEmpty())
            out << s;
    return out.join(u',');
}

// The colour is worked out inside the style callback from the theme passed to it, so a label does
// not carry a fixed colour from the time it was made.
DesktopText *linkCardText(const QString &text, double size, int weight, double alpha, int maxLines = 1) {
    return new DesktopText(text, [size, weight, alpha](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = colorAtAlpha(DesktopLayoutTokens::neutralTextColor(c), alpha);
        return s;
    }, maxLines);
}

// Two spellings of the type are accepted. A missing type compares unequal to both and is therefore
// not rich.
bool linkCardIsRich(const std::optional<QString> &type) {
    return type == QStringLiteral("richtext") || type == QStringLiteral("rich");
}
bool linkCardIsMind(const std::optional<QString> &type) {
    return type == QStringLiteral("mindmap") || type == QStringLiteral("mind");
}

// The popup card: elevation, the popup shape and a margin of 16 around the content.
QWidget *linkPopupFrame(QWidget *content) {
    // The outer widget supplies the margin and the inner card the painted shape. Content is handed
    // over to the card's layout, so deleting the returned frame deletes the content too.
    auto *outer = new QWidget;
    auto *box = new QVBoxLayout(outer);
    box->setContentsMargins(16, 16, 16, 16);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("ZorvLinkPopupCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    const DesktopTheme &t = currentDesktopTheme();
    // The selector names this one object, so the border and background do not spread to widgets
    // inside the card. The colours are written with their alpha, which the faint line colour
    // needs.
    card->setStyleSheet(QStringLiteral("#ZorvLinkPopupCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(DesktopLayoutTokens::neutralSurfaceRaisedColor(t).name(QColor::HexArgb),
                                 DesktopLayoutTokens::neutralLineColor(t, 0.12).name(QColor::HexArgb)));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->addWidget(content);
    box->addWidget(card);
    return outer;
}

// The note popup's title and content, following the detail controller's current note.
class ZorvLinkNotePopup : public QWidget {
public:
    // Widgets are created before the listener is added and sync is called, because sync writes to
    // the title and the content box straight away.
    ZorvLinkNotePopup(NoteDetailController *detail, QString noteUuid) : _detail(detail) {
        setObjectName(QStringLiteral("ZorvLinkNotePopup"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *bar = new QWidget;
        bar->setFixedHeight(44);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(6);
        auto *icon = desktopIconButton(QStringLiteral("notebook-text"), QStringLiteral("笔记"), [] {});
        row->addWidget(icon);
        _title = linkCardText(QStringLiteral("笔记详情"), 16, 600, 1.0);
        _title->setObjectName(QStringLiteral("ZorvLinkNotePopupTitle"));
        row->addWidget(_title, 1);
        QPointer<ZorvLinkNotePopup> self(this);
        row->addWidget(desktopIconButton(QStringLiteral("external-link"), QStringLiteral("打开笔记详情"), [self, noteUuid] {
            if (!self)
                return;
            // The window is read before the menu is hidden, since the popup may not outlast the
            // hiding. The note id is captured by value for the same reason.
            QPointer<QWidget> context = self->window();
            ui::hideDropMenu(self);
            NavigationHelper::navigateToNoteDetail(context, noteUuid);
        }));
        row->addWidget(desktopIconButton(QStringLiteral("x"), QStringLiteral("关闭"), [self] {
            if (self)
                ui::hideDropMenu(self);
        }));
        column->addWidget(bar);
        _content = new QWidget;
        new QVBoxLayout(_content);
        _content->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(_content, 1);
        _listener = detail->addListener([self] {
            if (self)
                self->sync();
        });
        sync();
    }
    // The controller is held weakly because it and the popup both hang below the host view and
    // either may be destroyed first; a dead controller needs no removal.
    ~ZorvLinkNotePopup() override {
        if (_detail)
            _detail->removeListener(_listener);
    }
    // Runs on every change of the detail controller. The title is refreshed each time, but the
    // content view is replaced only when another editor handle has become current, so typing does
    // not rebuild the editor.
    void sync() {
        if (!_detail)
            return;
        const std::shared_ptr<NoteEditorHandle> &current = _detail->currentEditorController();
        _title->setText(current ? current->noteTitle() : QStringLiteral("笔记详情"));
        // At the first call the current handle may be null, which equals the initial _shownFor.
        // The second flag lets that call through, so the progress indicator is still created.
        if (current.get() == _shownFor && _shownOnce)
            return;
        _shownOnce = true;
        _shownFor = current.get();
        // The old view is deleted from the event loop, as this call may come from a notification
        // raised while that view is still at work.
        if (_view)
            _view->deleteLater();
        if (!current) {
            _view = new QWidget;
            auto *box = new QVBoxLayout(_view);
            box->addWidget(new NoteProgressIndicator(28), 0, Qt::AlignCenter);
        } else if (current->kind() == NoteKind::RichText || current->kind() == NoteKind::MindMap) {
            _view = current->makeView(_content);
        } else {
            _view = new QWidget;
            auto *box = new QVBoxLayout(_view);
            auto *text = linkCardText(QStringLiteral("暂不支持此笔记类型"), 14, 400, 0.6);
            text->setAlignment(Qt::AlignHCenter);
            box->addWidget(text, 0, Qt::AlignCenter);
        }
        _content->layout()->addWidget(_view);
    }
    QString titleText() const { return _title->text(); }

private:
    QPointer<NoteDetailController> _detail;
    ui::ChangeNotifier::ListenerId _listener = 0;
    DesktopText *_title;
    QWidget *_content;
    QPointer<QWidget> _view;
    // Used for comparison only and never dereferenced, so it may outlive the handle it was taken
    // from.
    const void *_shownFor = nullptr;
    bool _shownOnce = false;
};

} // namespace

// ---- ZorvLinkCardController

ZorvLinkCardController::ZorvLinkCardController(ZorvLink link, std::optional<ZorvLinkTarget> known, QObject *parent)
    : ui::MvcContextController(parent), link(std::move(link)) {
    // A target handed in by the page marks the card as loaded, so the lookup started in
    // onInitState returns at once.
    if (known) {
        _target = *known;
        _isLoaded = true;
    }
}

// An empty spaceId means the current space, read anew at each call rather than fixed when the card
// was made.
QString ZorvLinkCardController::effectiveSpaceId() const {
    return spaceId.isEmpty() ? SpaceUtil::getCurrentSpaceId() : spaceId;
}

void ZorvLinkCardController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(loadOriginalContent());
}

// Passes a target that was already found on to the replacing controller, so the card keeps its
// content without another lookup. A controller of another type, or the same one, leaves the state
// as it is.
void ZorvLinkCardController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    auto *old = qobject_cast<ZorvLinkCardController *>(oldController);
    if (!old || old == this)
        return;
    _target = old->_target;
    _isLoaded = old->_isLoaded;
    _isLoading = old->_isLoading;
}

// Looks the target up at most once: a finished or running lookup ends the call. The loading flag
// is set before the first suspension, so a second call made meanwhile sees it.
QCoro::Task<> ZorvLinkCardController::loadOriginalContent() {
    if (_isLoaded || _isLoading || !link.targetUuid || link.targetUuid->isEmpty())
        co_return;
    QPointer<ZorvLinkCardController> self(this);
    _isLoading = true;
    ++_queries;
    // The same lookup as the page's reload (a task target that is no task is read as a task item).
    ZorvLinkTarget found;
    try {
        // The result goes into a local first, because the controller may be destroyed during the
        // wait; members are written after the check below.
        found = co_await ZorvLinkSetDetailController::lookUpTarget(link, effectiveSpaceId());
    } catch (...) {
        // An error is treated as a finished lookup with a default target. The card then leaves its
        // loading state, and later calls do not try again.
        found = ZorvLinkTarget{};
    }
    if (!self)
        co_return;
    _target = found;
    _isLoaded = true;
    _isLoading = false;
    updateView();
}

// Takes the page's newer link and, where given, its newly read target. The version is raised only
// with a target; build compares it to tell a fresh record from an ordinary update.
void ZorvLinkCardController::takeListed(const ZorvLink &listed, const std::optional<ZorvLinkTarget> &found) {
    link = listed;
    if (found) {
        _target = *found;
        _isLoaded = true;
        ++_version;
    }
    updateView();
}

// A click on the card opens notes and tasks in a popup, while documents and task items navigate
// away. The card's menu differs: there notes and tasks go to their full page.
void ZorvLinkCardController::onItemSelect() {
    if (!link.targetUuid || link.targetUuid->isEmpty())
        return;
    QWidget *where = context;
    switch (_target.kind) {
    case ZorvLinkTarget::Kind::note:
        fireAndForget(showNoteDetailDialog(where, *link.targetUuid));
        break;
    case ZorvLinkTarget::Kind::doc:
        fireAndForget(openOriginalDoc(where, *_target.doc));
        break;
    case ZorvLinkTarget::Kind::task:
        fireAndForget(showTaskDetailDialog(where, *link.targetUuid));
        break;
    case ZorvLinkTarget::Kind::taskNode:
        // A task item is shown inside its task, so the task id leads the navigation and the item's
        // own id goes along as an argument. Without a task id there is nowhere to go and the click
        // does nothing.
        if (_target.taskNode->taskId)
            NavigationHelper::navigateToTaskDetail(where, *_target.taskNode->taskId, false,
                                                   QVariantMap{{QStringLiteral("taskNodeId"), _target.taskNode->uuid}});
        break;
    case ZorvLinkTarget::Kind::missing:
        break;
    }
}

// A document opens through its group, which the content record does not name here, so the node is
// read first. The content is taken by value, as the card may replace its target while the query
// runs.
QCoro::Task<> ZorvLinkCardController::openOriginalDoc(QWidget *context, ZorvDocNodeContent content) {
    QPointer<QWidget> guard(context);
    const std::optional<ZorvDocNode> node =
        co_await DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).queryNode(content.docNodeId.value_or(QString()));
    // A node that is not found ends the call quietly, and so does a context widget destroyed
    // during the query.
    if (!node || !guard)
        co_return;
    co_await NavigationHelper::navigateToDocGroup(guard, node->docGroupId.value_or(QString()), content.docNodeId);
}

// The builder ties everything to the popup frame: the frame holds the host, and the host holds
// both the popup and the detail controller. Closing the popup can then release them together.
QCoro::Task<> ZorvLinkCardController::showNoteDetailDialog(QWidget *context, QString noteUuid) {
    if (!context)
        co_return;
    auto *detail = new NoteDetailController(noteUuid);
    std::function<QWidget *(QWidget *)> builder = [detail, noteUuid](QWidget *) -> QWidget * {
        // The host view starts and ends the note's controller; its one child follows the note.
        auto *popup = new ZorvLinkNotePopup(detail, noteUuid);
        auto *host = new ui::MvcView(detail, nullptr, [popup](QWidget *) -> QWidget * { return popup; });
        detail->setParent(host);
        return linkPopupFrame(host);
    };
    ui::CustomDropMenuOptions options;
    options.alignment = ui::Alignment::centerLeft;
    options.modal = true;
    co_await ui::showCustomDropMenu(builder, context, 500, 600, options);
}

// The task is read again from the store instead of using the card's copy, so a task deleted since
// the card was loaded is noticed here.
QCoro::Task<> ZorvLinkCardController::showTaskDetailDialog(QWidget *context, QString taskUuid) {
    QPointer<QWidget> guard(context);
    std::optional<ZorvTask> task;
    try {
        task = co_await TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).queryTask(taskUuid);
    } catch (...) {
        // A failed read and an absent or deleted task get different messages, and neither opens a
        // popup.
        showRichTextToast(QStringLiteral("加载任务失败: ") + describeException(std::current_exception()).text, guard);
        co_return;
    }
    if (!task || task->deleted) {
        showRichTextToast(QStringLiteral("任务不存在"), guard);
        co_return;
    }
    if (!guard)
        co_return;
    // Created after the last early return, so the controller does not exist without the builder
    // below that gives it a parent.
    auto *list = new TaskNodeListController;
    list->setTask(task);
    std::function<QWidget *(QWidget *)> builder = [list, taskUuid](QWidget *) -> QWidget * {
        // The callbacks are set up before the page they need exists. They share this holder, which
        // is filled once the page is made and reads as null again after the page is destroyed.
        auto holder = std::make_shared<QPointer<QWidget>>();
        TaskNodeListPage::Settings s;
        s.hideRefresh = true;
        s.onClose = [holder] {
            if (*holder)
                ui::hideDropMenu(*holder);
        };
        s.onOpenTaskDetail = [holder, taskUuid] {
            if (!*holder)
                return;
            // The window has to be fetched while the page is still there; the navigation after the
            // hiding uses it through a weak pointer.
            QPointer<QWidget> context = (*holder)->window();
            ui::hideDropMenu(*holder);
            NavigationHelper::navigateToTaskDetail(context, taskUuid);
        };
        auto *page = new TaskNodeListPage(list, s);
        list->setParent(page);
        *holder = page;
        return linkPopupFrame(page);
    };
    ui::CustomDropMenuOptions options;
    options.alignment = ui::Alignment::centerLeft;
    options.modal = true;
    co_await ui::showCustomDropMenu(builder, guard, 500, 400, options);
}

// ---- tagged cards (notes and documents)

ZorvLinkTaggedCardController::ZorvLinkTaggedCardController(std::optional<ZorvNote> note,
                                                           std::optional<ZorvDocNodeContent> doc, QObject *parent)
    : ui::MvcContextController(parent), note(std::move(note)), docContent(std::move(doc)),
      spaceId(SpaceUtil::getCurrentSpaceId()) {}

// Covers the case where the controller is destroyed without onDispose. The flag keeps the removal
// from running twice.
ZorvLinkTaggedCardController::~ZorvLinkTaggedCardController() {
    if (_listening)
        EditServiceImpl::getInstance(spaceId).removeListener(this);
}

// The note decides when there is one; the document's type is looked at only without a note. With
// neither record the answer is false.
bool ZorvLinkTaggedCardController::isRichText() const {
    return note ? linkCardIsRich(note->noteType) : docContent && linkCardIsRich(docContent->docNodeType);
}
bool ZorvLinkTaggedCardController::isMindMap() const {
    return note ? linkCardIsMind(note->noteType) : docContent && linkCardIsMind(docContent->docNodeType);
}

// Created at first use and seeded from the record's comma-separated tags. Later changes to the
// record do not reach it by themselves, so build sets the selection again when a new target
// arrives.
TagPopupController *ZorvLinkTaggedCardController::tagPopupController() {
    if (!_tags) {
        _tags = new TagPopupController(this, QStringLiteral("note"), this);
        _tags->setSelectTags(note ? note->tags.value_or(QString()) : docContent ? docContent->tags.value_or(QString()) : QString());
    }
    return _tags;
}

// Registers with the service of the spaceId in force now, and removal uses the same field. The id
// must therefore be set before this call and stay unchanged while listening.
void ZorvLinkTaggedCardController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    if (note && !_listening) {
        _listening = true;
        QPointer<ZorvLinkTaggedCardController> self(this);
        // Edit events for other notes also arrive and are dropped by comparing ids. Documents do
        // not listen at all.
        EditServiceImpl::getInstance(spaceId).addListener(this, [self](const EditEvent &e) -> QCoro::Task<> {
            if (self && self->note && e.id == self->note->uuid)
                co_await self->reloadNote();
        });
    }
}

void ZorvLinkTaggedCardController::onDispose() {
    if (_listening) {
        EditServiceImpl::getInstance(spaceId).removeListener(this);
        _listening = false;
    }
    ui::MvcContextController::onDispose();
}

// Prefers the cached copy of the note and falls back to the stored record when the copy is absent,
// empty or unreadable.
QCoro::Task<> ZorvLinkTaggedCardController::reloadNote() {
    QPointer<ZorvLinkTaggedCardController> self(this);
    if (!note)
        co_return;
    const QString uuid = note->uuid;
    const std::optional<QString> cached = configService().readConfig<QString>(QStringLiteral("note.cache.") + uuid);
    if (cached && !cached->isEmpty()) {
        try {
            // The copy is parsed in full before the first field is assigned, so a parse error
            // leaves the shown note as it was.
            const ZorvNote copy = ZorvNote::fromJson(parseOutsideJson(*cached));
            // Only the content fields and the time come from the cached copy; title and tags stay
            // as they are. The new time also lets build see that this copy is newer than a record
            // read before the edit.
            note->noteContent = copy.noteContent;
            note->textContent = copy.textContent;
            note->previewContent = copy.previewContent;
            note->updateTime = copy.updateTime;
            updateView();
            co_return;
        } catch (...) {
            // An unreadable copy: the stored note then.
        }
    }
    const std::optional<ZorvNote> stored = co_await NoteServiceImpl::getInstance(spaceId).queryNoteByUuid(uuid);
    if (self && stored) {
        self->note = stored;
        self->updateView();
    }
}

// Writes the tags picked at the time of the call over the latest stored record. The card's own
// copy changes only after the loop ends, so the chips' record and the store move in that order.
QCoro::Task<> ZorvLinkTaggedCardController::updateTags() {
    QPointer<ZorvLinkTaggedCardController> self(this);
    const QString tags = linkCardJoinTags(tagPopupController()->selectTags);
    // One write at a time, each on the record as stored now: only the tags change.
    const std::shared_ptr<AsyncMutex> lock = _writeLock;
    auto locking = lock->lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!self)
        co_return;
    // Each write goes over the record as it was read: one another writer (a sync merge) committed
    // in between is read again, so its change stays beside the tags.
    if (note) {
        NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
        const QString uuid = note->uuid;
        // If another writer commits between the read and the write, the answer says so and the
        // loop reads again. With one such clash, attempt 1 is refused and attempt 2 writes the
        // tags on top of the other change.
        for (int attempt = 1;; ++attempt) {
            std::optional<ZorvNote> fresh = co_await notes.queryNoteByUuid(uuid);
            if (!self || !fresh)
                co_return;
            fresh->tags = tags;
            // Copied out before the record is moved into the call below; this is the time the
            // service compares with the stored one.
            const std::optional<Moment> read = fresh->updateTime;
            const ZorvResponse answer = co_await notes.updateNoteOver(std::move(*fresh), read);
            if (!self)
                co_return;
            if (answer.code != LocalZorvNoteService::kChangedSinceRead)
                break;
            // After a clash on the eighth attempt the call gives up, leaving the card's copy and
            // the write count untouched.
            if (attempt == kTagWriteAttempts)
                co_return;
        }
        ++writes;
        note->tags = tags;
    } else if (docContent) {
        DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
        // Documents take the same read, compare and retry path as notes, with the node id as the
        // key of the record.
        const QString page = docContent->docNodeId.value_or(QString());
        for (int attempt = 1;; ++attempt) {
            std::optional<ZorvDocNodeContent> fresh = co_await docs.queryNodeContent(page);
            if (!self || !fresh)
                co_return;
            fresh->tags = tags;
            const std::optional<Moment> read = fresh->updateTime;
            const ZorvResponse answer = co_await docs.updateDocNodeContentOver(std::move(*fresh), read);
            if (!self)
                co_return;
            if (answer.code != LocalZorvDocContentService::kChangedSinceRead)
                break;
            if (attempt == kTagWriteAttempts)
                co_return;
        }
        ++writes;
        docContent->tags = tags;
    }
    updateView();
}

// ---- the card view

ZorvLinkCard::ZorvLinkCard(ZorvLinkCardController *controller, std::function<void()> onDelete, QWidget *parent)
    : ui::MvcView(controller, parent), _onDelete(std::move(onDelete)) {
    setObjectName(QStringLiteral("ZorvLinkCard"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 10, 12);
    box->setSpacing(8);
    setCursor(Qt::PointingHandCursor);
}

ZorvLinkCardController *ZorvLinkCard::cardController() const { return static_cast<ZorvLinkCardController *>(controller()); }

// Empties the card before a rebuild, including widgets in layouts nested one level deep; a deeper
// layout would need more than this loop.
void ZorvLinkCard::clear() {
    QLayout *box = layout();
    while (QLayoutItem *item = box->takeAt(0)) {
        // Deletion is deferred because a rebuild can be started by a control inside the card,
        // whose handler may still be running.
        if (QWidget *w = item->widget())
            w->deleteLater();
        if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (inner->widget())
                    inner->widget()->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    // The buttons these point to are going away, so they are reset here and filled again by the
    // row builders. The error mark goes too, and buildError sets it anew.
    _menu = _tagButton = _deleteLink = nullptr;
    _error = false;
}

// Besides returning the row, sets _menu, so it has to run after clear and not before it.
QWidget *ZorvLinkCard::titleRow(const QString &icon, const QString &title) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *kind = new LucideIcon(icon, 18, DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
    h->addWidget(kind);
    auto *text = linkCardText(title, 16, 700, 1.0);
    text->setObjectName(QStringLiteral("ZorvLinkCardTitle"));
    h->addWidget(text, 1);
    QPointer<ZorvLinkCard> self(this);
    _menu = desktopIconButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("更多"), [self] {
        if (!self)
            return;
        const QList<DesktopPopupMenuEntry> entries{
            desktopPopupMenuItem(QStringLiteral("external-link"), QStringLiteral("打开原始内容"), QStringLiteral("open")),
            desktopPopupMenuItem(QStringLiteral("trash-2"), QStringLiteral("删除链接"), QStringLiteral("delete"),
                                 DesktopPopupMenuItemOptions{.danger = true})};
        QWidget *anchor = self->_menu;
        // The menu hangs below the button's bottom right corner, moved 180 left and 4 down. A
        // button of 28 by 28 at (500, 100) has that corner at (528, 128), so the menu starts at
        // (348, 132).
        const QPointF at = QPointF(anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()))) + QPointF(-180, 4);
        fireAndForget([self, anchor, entries, at]() -> QCoro::Task<> {
            const QVariant chosen = co_await showDesktopMenu(anchor, entries, DesktopMenuPosition::at(anchor, at));
            // An invalid value means the menu closed without a choice. The card may also have gone
            // while the menu was open.
            if (self && chosen.isValid())
                self->runMenuAction(chosen.toString());
        });
    });
    _menu->setObjectName(QStringLiteral("ZorvLinkCardMenu"));
    h->addWidget(_menu);
    return row;
}

void ZorvLinkCard::runMenuAction(const QString &value) {
    ZorvLinkCardController *c = cardController();
    if (value == QStringLiteral("delete")) {
        if (_onDelete)
            _onDelete();
        // Nothing on the card is touched after the delete callback, since the callback may remove
        // the card itself.
        return;
    }
    const ZorvLinkTarget &t = c->target();
    switch (t.kind) {
    case ZorvLinkTarget::Kind::note:
        NavigationHelper::navigateToNoteDetail(this, t.note->uuid);
        break;
    case ZorvLinkTarget::Kind::doc:
        fireAndForget(ZorvLinkCardController::openOriginalDoc(this, *t.doc));
        break;
    case ZorvLinkTarget::Kind::task:
        NavigationHelper::navigateToTaskDetail(this, t.task->uuid);
        break;
    case ZorvLinkTarget::Kind::taskNode:
        if (t.taskNode->taskId)
            NavigationHelper::navigateToTaskDetail(this, *t.taskNode->taskId, false,
                                                   QVariantMap{{QStringLiteral("taskNodeId"), t.taskNode->uuid}});
        break;
    case ZorvLinkTarget::Kind::missing:
        break;
    }
}

// Needs _tagged to exist, as the chips come from its tag selection. Without a creation time the
// row simply ends after the chips.
void ZorvLinkCard::buildTagRow(const std::optional<Moment> &created, bool pushTimeRight) {
    auto *row = new QWidget;
    row->setFixedHeight(32);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    QPointer<ZorvLinkCard> self(this);
    _tagButton = desktopIconButton(QStringLiteral("tag"), QStringLiteral("标签"), [self] {
        if (!self || !self->_tagged)
            return;
        // The popup can outlive the card, so its callback holds the tagged controller weakly and
        // skips the write once that is destroyed.
        QPointer<ZorvLinkTaggedCardController> tagged(self->_tagged);
        TagPopupController *tags = tagged->tagPopupController();
        fireAndForget(tags->refresh());
        std::function<QWidget *(QWidget *)> builder = [tagged, tags](QWidget *) -> QWidget * {
            return new TagPopupWidget(tags, [tagged] {
                if (tagged)
                    fireAndForget(tagged->updateTags());
            });
        };
        fireAndForget(ui::showCustomDropMenu(builder, self->_tagButton, 300, 300));
    }, 16, true);
    _tagButton->setObjectName(QStringLiteral("ZorvLinkCardTagButton"));
    h->addWidget(_tagButton);
    auto *chips = new QWidget;
    auto *ch = new QHBoxLayout(chips);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->setSpacing(8);
    for (const QString &tag : _tagged->tagPopupController()->selectTags) {
        auto *chip = new TaskChip({.text = tag,
                                   .colours = [](const DesktopTheme &t) {
                                       return TaskChip::Colours{DesktopLayoutTokens::primarySoft(t, 0.12), QColor(),
                                                                colorAtAlpha(DesktopLayoutTokens::neutralTextColor(t), 0.8)};
                                   },
                                   .fontSize = 12,
                                   .weight = 400,
                                   .radius = 8,
                                   .height = 22});
        chip->setObjectName(QStringLiteral("ZorvLinkCardTagChip"));
        ch->addWidget(chip, 0, Qt::AlignVCenter);
    }
    // Takes up the space left over, which keeps a few chips together at the start of the strip.
    ch->addStretch(1);
    h->addWidget(makeSidewaysStrip(chips), 1);
    if (created) {
        if (pushTimeRight)
            h->addStretch(0);
        h->addWidget(linkCardText(ZorvDateUtils::formatDateTime(created), 12, 400, 0.5), 0, Qt::AlignVCenter);
    }
    layout()->addWidget(row);
}

// Marks the card as failed, which changes the border colour and stops a click from opening a
// target. The button offers to delete the link directly, because this row carries no menu.
void ZorvLinkCard::buildError(const QString &text) {
    _error = true;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    const QColor error = DesktopLayoutTokens::roseColor(currentDesktopTheme());
    h->addWidget(new LucideIcon(QStringLiteral("circle-alert"), 18, error));
    auto *label = new DesktopText(text, [error](const DesktopTheme &) {
        DesktopTextStyle s;
        s.size = 14;
        s.color = error;
        return s;
    });
    label->setObjectName(QStringLiteral("ZorvLinkCardError"));
    h->addWidget(label, 1, Qt::AlignVCenter);
    DesktopButton::Settings del;
    del.icon = QStringLiteral("trash-2");
    del.label = QStringLiteral("删除链接");
    del.iconSize = 14;
    del.style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); };
    del.onPressed = [this] {
        if (_onDelete)
            _onDelete();
    };
    _deleteLink = new DesktopButton(del);
    h->addWidget(_deleteLink);
    layout()->addWidget(row);
}

// First reduces link type, load state and target kind to one display state, then rebuilds only if
// something relevant changed. The link type says what was expected and the target kind what was
// found; a mismatch such as a note link without a note becomes the error state.
void ZorvLinkCard::build() {
    ZorvLinkCardController *c = cardController();
    if (!c)
        return;
    QString shown;
    if (!c->isLoaded()) {
        shown = QStringLiteral("loading");
    } else {
        const ZorvLinkTarget &t = c->target();
        const QString type = c->type();
        // A task link has two good outcomes, the task itself or a task item, while note and
        // document links have one each. An unknown type leads to the hidden state.
        if (type == QStringLiteral("note"))
            shown = t.kind == ZorvLinkTarget::Kind::note ? QStringLiteral("note") : QStringLiteral("error");
        else if (type == QStringLiteral("doc"))
            shown = t.kind == ZorvLinkTarget::Kind::doc ? QStringLiteral("doc") : QStringLiteral("error");
        else if (type == QStringLiteral("task"))
            shown = t.kind == ZorvLinkTarget::Kind::task       ? QStringLiteral("task")
                    : t.kind == ZorvLinkTarget::Kind::taskNode ? QStringLiteral("taskNode")
                                                               : QStringLiteral("error");
        else
            shown = QStringLiteral("none");
    }
    // A note or document card rebuilds for its own changes (tags, an edit elsewhere), every
    // card for a target the page read again.
    const bool newTarget = c->version() != _builtVersion;
    if (shown == _shown && !newTarget && shown != QStringLiteral("note") && shown != QStringLiteral("doc"))
        return;
    clear();
    _shown = shown;
    _builtVersion = c->version();
    const ZorvLinkTarget &t = c->target();
    if (newTarget && _tagged) {
        // The record read again replaces the card's copy unless that copy is newer (an
        // editor's unsaved text sent with its edit event).
        auto newer = [](const std::optional<Moment> &a, const std::optional<Moment> &b) {
            // A copy without a time is never newer, and one with a time beats a record without.
            // Equal times count as not newer, so the record read again wins.
            return a && (!b || *b < *a);
        };
        if (t.note && (!_tagged->note || !newer(_tagged->note->updateTime, t.note->updateTime)))
            _tagged->note = t.note;
        if (t.doc && (!_tagged->docContent || !newer(_tagged->docContent->updateTime, t.doc->updateTime)))
            _tagged->docContent = t.doc;
        // Set after the copies are settled, so the chips follow whichever record won, the read one
        // or the newer copy.
        _tagged->tagPopupController()->setSelectTags(_tagged->note        ? _tagged->note->tags.value_or(QString())
                                                     : _tagged->docContent ? _tagged->docContent->tags.value_or(QString())
                                                                           : QString());
    }
    if (shown == QStringLiteral("loading")) {
        layout()->addWidget(new NoteProgressIndicator(18));
    } else if (shown == QStringLiteral("none")) {
        setVisible(false);
    } else if (shown == QStringLiteral("error")) {
        const QString type = c->type();
        if (type == QStringLiteral("doc"))
            LogUtil::print(QStringLiteral("文档卡片显示失败: _docContent 为 null, targetId=") + c->link.targetUuid.value_or(QString()));
        buildError(type == QStringLiteral("note")  ? QStringLiteral("笔记内容加载失败")
                   : type == QStringLiteral("doc") ? QStringLiteral("文档内容加载失败")
                                                   : QStringLiteral("任务内容加载失败"));
    } else if (shown == QStringLiteral("note") || shown == QStringLiteral("doc")) {
        // Created at the first note or document build and kept for later ones, so tag selection
        // and edits survive the rebuilding of the widgets.
        if (!_tagged) {
            _tagged = new ZorvLinkTaggedCardController(t.note, t.doc, this);
            // Must come before onInitState, which registers the edit listener with the service of
            // this space.
            _tagged->spaceId = c->effectiveSpaceId();
            _tagged->onInitState(this, this);
            QPointer<ZorvLinkCard> self(this);
            _tagged->addListener([self] {
                if (self)
                    QMetaObject::invokeMethod(self, [self] {
                        if (self)
                            self->build();
                    }, Qt::QueuedConnection);
            });
        }
        const bool isNote = shown == QStringLiteral("note");
        const QString title = isNote ? _tagged->note->title.value_or(QString()) : _tagged->docContent->title.value_or(QString());
        layout()->addWidget(titleRow(isNote ? QStringLiteral("notebook-text") : QStringLiteral("file-text"), title));
        const std::optional<QString> preview = isNote ? _tagged->note->previewContent : _tagged->docContent->previewContent;
        const bool rich = _tagged->isRichText(), mind = _tagged->isMindMap();
        if (mind) {
            const std::optional<Moment> updated = isNote ? _tagged->note->updateTime : _tagged->docContent->updateTime;
            // A missing preview becomes an empty JSON object, so the mind map card is given a
            // document instead of an empty text. The card owns its controller from here on.
            auto *mc = new MindMapCardController(preview.value_or(QStringLiteral("{}")), title, updated);
            auto *card = new MindMapCard(mc, 140);
            mc->setParent(card);
            card->setFixedHeight(140);
            layout()->addWidget(card);
        } else if (rich || !isNote) {
            auto *text = linkCardText(preview.value_or(QString()), 14, 400, 0.8, 4);
            text->setObjectName(QStringLiteral("ZorvLinkCardPreview"));
            layout()->addWidget(text);
        }
        // Tags can be edited only on rich-text and mind-map records, so other types get neither
        // the tag button nor the creation time.
        if (rich || mind)
            buildTagRow(isNote ? _tagged->note->createTime : _tagged->docContent->createTime, !isNote);
    } else if (shown == QStringLiteral("task")) {
        layout()->addWidget(titleRow(QStringLiteral("circle-check"), t.task->name.value_or(QString())));
        // An absent or empty description adds no label, which avoids a blank gap between title and
        // time.
        if (t.task->description && !t.task->description->isEmpty())
            layout()->addWidget(linkCardText(*t.task->description, 14, 400, 0.8, 4));
        if (t.task->createTime) {
            auto *time = linkCardText(ZorvDateUtils::formatDateTime(t.task->createTime), 12, 400, 0.5);
            time->setAlignment(Qt::AlignRight);
            layout()->addWidget(time);
        }
    } else if (shown == QStringLiteral("taskNode")) {
        layout()->addWidget(titleRow(QStringLiteral("list-checks"), t.taskNode->name.value_or(QString())));
        if (t.taskNode->description && !t.taskNode->description->isEmpty())
            layout()->addWidget(linkCardText(*t.taskNode->description, 14, 400, 0.8, 4));
        if (t.taskNode->createTime) {
            auto *time = linkCardText(ZorvDateUtils::formatDateTime(t.taskNode->createTime), 12, 400, 0.5);
            time->setAlignment(Qt::AlignRight);
            layout()->addWidget(time);
        }
    }
    // The border and background depend on _error and _shown, so a repaint is requested even where
    // the layout keeps its size.
    update();
}

// Searches all descendants, not just direct children, since the title and the error text sit in
// nested rows. Empty labels are left out.
QStringList ZorvLinkCard::texts() const {
    QStringList out;
    for (const DesktopText *t : findChildren<DesktopText *>())
        if (!t->text().isEmpty())
            out << t->text();
    return out;
}

// Draws the card's own background and border; the hidden state paints nothing.
void ZorvLinkCard::paintEvent(QPaintEvent *) {
    if (_shown == QStringLiteral("none"))
        return;
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1-pixel pen on whole pixels. On a card 200 wide the outline
    // runs from 0.5 to 199.5 and is not cut off at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, DesktopLayoutTokens::neutralSurfaceColor(t));
    const QColor border = _error ? DesktopLayoutTokens::roseColor(t)
                                 : colorAtAlpha(DesktopLayoutTokens::primaryColor(t), 0.28);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

// Acts on release, and only with the pointer still over the card, so dragging off it cancels the
// click. An error card does not react, because it has no target to open.
void ZorvLinkCard::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !_error && cardController())
        cardController()->onItemSelect();
    ui::MvcView::mouseReleaseEvent(e);
}

} // namespace zorv

/*
 * Draws one note as a card in the phone's note list and fetches the full content that mind maps
 * and drawboards need for their thumbnails. The controller holds the note and the child
 * controllers of its pictures and thumbnails, and build() chooses the card's parts from the note's
 * type. Fresh content arrives through an edit event or a load started by the shared scheduler.
 * Both go through reloadNote() and refresh(), which recomputes the media and updates the view.
 * When the list swaps controllers for the same note, onReplace() hands loaded content and child
 * controllers over, so the card keeps its pictures.
 */
#include "features/note/mobile/widgets/mobile_note_card.h"
#include "moc_mobile_note_card.cpp"
#include "kit/theme/text_scale.h"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "core/event/data_change_notifier.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_type_converter.h"
#include "core/utils/zorv_date_utils.h"
#include "parts/note_previews/drawboard_card.h"
#include "parts/note_previews/drawboard_card_controller.h"
#include "parts/note_previews/mind_map_card.h"
#include "parts/note_previews/mind_map_card_controller.h"
#include "features/note/ui/dialog/send_to_employee_dialog.h"
#include "kit/settings/settings_controls.h"
#include "features/note/mobile/mobile_note_page.h"
#include "features/note/mobile/mobile_structured_preview_scheduler.h"
#include "features/doc/mobile/widgets/doc_icons.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "features/doc/mobile/widgets/mobile_doc_card.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "features/note/mobile/widgets/mobile_note_card_previews.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_press.h"
#include "kit/dialog/mobile_dialog.h"
#include "parts/editor/widget/image_card.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/outside_json.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace zorv {

namespace {

// The unsaved editor copy of a note sits in the config under this prefix plus its uuid, for
// example "note.cache.abc" for the uuid "abc". reloadNote() looks there before it asks the
// service.
const QString kNoteCachePrefix = QStringLiteral("note.cache.");

// Runs a note action on a copy of the note, kept alive until the action ends.
QCoro::Task<> runStoredAction(std::shared_ptr<StoredNoteActions> actions,
                              std::function<QCoro::Task<>(StoredNoteActions &)> action) {
    // The action gets a reference into `actions`, which this coroutine's frame holds until the
    // await is over. The callable is held the same way, which matters if it is a coroutine lambda
    // that reads its captures later.
    QCoro::Task<> task = action(*actions);
    co_await task;
}

enum class MobileNoteCardAction { copyAsText, copyAsRichText, copyAsMarkdown, exportAsPng, exportAsMarkdown, exportAsPdf, send };

// The copy, export and send rows act on the note as the card shows it: a draft the card shows
// and no editor saved is saved first, as the save button does, then the note as stored now.
QCoro::Task<> runShownNoteAction(QPointer<QWidget> context, ZorvNote cardNote, QString spaceId, MobileNoteCardAction action) {
    // The note and the space id are copies and the context is a QPointer, because the card may be
    // deleted or given another note while this is awaited.
    std::optional<ZorvNote> note = co_await NoteMixin::noteAsShown(std::optional<ZorvNote>(std::move(cardNote)), spaceId);
    StoredNoteActions actions(note);
    // The exports are awaited so that the local `actions` outlives them; the copy actions are
    // plain calls. Sending is the one case that tests here for a note and a living widget, since
    // it dereferences the note.
    switch (action) {
    case MobileNoteCardAction::copyAsText: actions.copyAsText(context); break;
    case MobileNoteCardAction::copyAsRichText: actions.copyAsRichText(context); break;
    case MobileNoteCardAction::copyAsMarkdown: actions.copyAsMarkdown(context); break;
    case MobileNoteCardAction::exportAsPng: co_await actions.exportAsPng(context); break;
    case MobileNoteCardAction::exportAsMarkdown: co_await actions.exportAsMarkdown(context); break;
    case MobileNoteCardAction::exportAsPdf: co_await actions.exportAsPdf(context); break;
    case MobileNoteCardAction::send:
        if (note && context)
            co_await SendToEmployeeDialog::show(context, *note);
        break;
    }
}

// A rounded box on the surface-container-highest colour behind a picture.
class MobileNoteImageTile : public QWidget {
public:
    explicit MobileNoteImageTile(QWidget *child) {
        // The image strip in rebuildImages() has a fixed height of 88 to match; change the two
        // together.
        setFixedSize(88, 88);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, MobileKitColors::of(this).surfaceContainerHighest);
    }
    // Painting a rounded box does not clip the child picture, which covers the whole tile. The
    // mask cuts the child to the same radius of 8, and it has to be made again whenever the size
    // changes.
    void resizeEvent(QResizeEvent *) override {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

} // namespace

// ---- shared load ----

QCoro::Task<> MobileNotePreviewLoad::wait() {
    // `finished` is emitted once, so awaiting it after the load has ended would never resume. A
    // late caller returns here instead.
    if (done)
        co_return;
    QPointer<MobileNotePreviewLoad> self(this);
    co_await qCoro(this, &MobileNotePreviewLoad::finished);
}

// The first result counts and later calls are ignored. Both fields are set before the signal, so
// code that it resumes already sees the final state.
void MobileNotePreviewLoad::finish(bool result) {
    if (done)
        return;
    done = true;
    ok = result;
    Q_EMIT finished();
}

// ---- controller ----

MobileNoteCardController::MobileNoteCardController(ZorvNote n, std::shared_ptr<MobileStructuredPreviewScheduler> scheduler,
                                                   QObject *parent)
    : ui::MvcContextController(parent), note(std::move(n)), previewScheduler(std::move(scheduler)) {}

// Covers a controller that is deleted without onDispose(). Running after it is harmless: the
// listener has its own flag, and the scheduler removes only a candidate that this object owns.
MobileNoteCardController::~MobileNoteCardController() {
    detachEditListener();
    unregisterFromScheduler();
}

NoteServiceImpl &MobileNoteCardController::noteService() {
    if (!_noteService)
        _noteService = &NoteService::get();
    return *_noteService;
}

// Taken from the note service's space, so that edit events and note queries belong to the same
// space.
EditServiceImpl &MobileNoteCardController::editService() {
    if (!_editService)
        _editService = &EditServiceImpl::getInstance(noteService().spaceId());
    return *_editService;
}

QString MobileNoteCardController::spaceId() { return noteService().spaceId(); }

// Accepts "rich" and any type containing "text" in either case, so "RichText" and "plaintext" both
// count. A missing type becomes an empty string and is not rich text.
bool MobileNoteCardController::isRichText() const {
    const QString type = note.noteType.value_or(QString()).toLower();
    return type == u"rich" || type.contains(u"richtext") || type.contains(u"text");
}

bool MobileNoteCardController::isMindMap() const {
    return NoteTypeConverter::isMindMapNote(note.noteType.value_or(QString()));
}

bool MobileNoteCardController::isDrawBoard() const {
    return NoteTypeConverter::isDrawBoardNote(note.noteType.value_or(QString()));
}

// Only a blank title is replaced. Any other title is returned untrimmed, so " Plan " keeps its
// spaces.
QString MobileNoteCardController::mindMapTitle() const {
    const QString t = note.title.value_or(QString());
    return t.trimmed().isEmpty() ? QStringLiteral("思维导图") : t;
}

QString MobileNoteCardController::drawboardTitle() const {
    const QString t = note.title.value_or(QString());
    return t.trimmed().isEmpty() ? QStringLiteral("画板") : t;
}

QStringList MobileNoteCardController::tags() const { return mobileDocTags(note.tags); }

QString MobileNoteCardController::tagLabel(const QString &tag) { return MobileDocCardController::chipText(tag); }

// Takes the first six non-blank lines of the text content, or the stored preview when that text is
// blank. The text is trimmed as a whole but its inner lines keep their indentation: "a", an empty
// line, "  b" and "c" give the three lines "a", "  b" and "c".
QString MobileNoteCardController::richTextCardPreview() const {
    const QString text = note.textContent.value_or(QString()).trimmed();
    if (text.isEmpty())
        return note.previewContent.value_or(QString()).trimmed();
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QStringList lines;
    for (const QString &line : text.split(lineBreak)) {
        if (line.trimmed().isEmpty())
            continue;
        lines << line;
        if (lines.size() == 6)
            break;
    }
    return lines.join(u'\n');
}

// hasRenderableStructuredPreview() asks the same resolver, so a note that passes its mind-map test
// also gives the thumbnail something to draw.
QString MobileNoteCardController::mindMapPreviewContent() {
    return MindMapCardController::resolvePreviewContent(mindMapTitle(), note.noteContent, note.uuid, note.previewContent,
                                                        spaceId(), note.updateTime);
}

// Returns the same object as long as the note's uuid stays the same and only updates its content.
// build() compares this pointer with the one it last showed, so a new object means a new thumbnail
// widget.
MindMapCardController *MobileNoteCardController::getOrCreateMindMapCardController() {
    const QString content = mindMapPreviewContent();
    if (mindMapCardController && mindMapCardNoteId == note.uuid) {
        mindMapCardController->updateContent(content, mindMapTitle(), note.uuid, spaceId(), note.updateTime);
        return mindMapCardController;
    }
    if (mindMapCardController)
        mindMapCardController->deleteLater();
    mindMapCardController = new MindMapCardController(content, mindMapTitle(), note.updateTime, note.uuid, spaceId(), this);
    mindMapCardNoteId = note.uuid;
    return mindMapCardController;
}

// The preview resources are given up at once, while the object itself waits for the event loop.
// Clearing the id as well makes the next request start from a new controller.
void MobileNoteCardController::releaseDrawboard() {
    if (drawboardCardController) {
        drawboardCardController->releasePreviewResources();
        drawboardCardController->deleteLater();
    }
    drawboardCardController = nullptr;
    drawboardCardNoteId.clear();
}

// Brings an existing drawboard controller in line with the note and never creates one. A note of
// another type or uuid releases it, a controller already released elsewhere is dropped, and
// otherwise its content is updated.
void MobileNoteCardController::syncDrawboard() {
    if (!isDrawBoard() || drawboardCardNoteId != note.uuid) {
        releaseDrawboard();
        return;
    }
    if (!drawboardCardController)
        return;
    if (drawboardCardController->isReleased()) {
        drawboardCardController->deleteLater();
        drawboardCardController = nullptr;
        return;
    }
    drawboardCardController->updateContent(note.noteContent, note.uuid, note.previewContent, spaceId(), note.textContent,
                                           drawboardTitle(), note.updateTime, false);
}

DrawboardCardController *MobileNoteCardController::getOrCreateDrawboardCardController() {
    if (drawboardCardController && drawboardCardNoteId == note.uuid) {
        if (!drawboardCardController->isReleased()) {
            syncDrawboard();
            // Tested again because syncDrawboard() can clear the pointer; a new controller is then
            // made below.
            if (drawboardCardController)
                return drawboardCardController;
        } else {
            // A controller that has released its resources is not used again. A new one for the
            // same note takes its place.
            drawboardCardController->deleteLater();
            drawboardCardController = nullptr;
        }
    }
    if (drawboardCardController)
        releaseDrawboard();
    drawboardCardController = new DrawboardCardController(note.noteContent, note.uuid, note.previewContent, spaceId(),
                                                          note.textContent, drawboardTitle(), note.updateTime, this);
    drawboardCardNoteId = note.uuid;
    return drawboardCardController;
}

ImageController *MobileNoteCardController::createImageController(const QString &reference) {
    // One controller per reference: a picture that occurs twice in a note gets two tiles but a
    // single controller. The slot is a QPointer, so a controller deleted elsewhere reads as null
    // and is made anew.
    QPointer<ImageController> &slot = imageControllers[reference];
    if (!slot) {
        const QString space = spaceId();
        ImageController::FileInfo fileInfo = [space](QString uuid) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> {
            // The manager is a local of this coroutine, so it stays alive until the query it runs
            // has ended. The space was copied into the lambda, which therefore does not need the
            // card's controller.
            ZorvWebAssetsFileManager manager(space);
            std::optional<editor::ZorvAssetsFile> file = co_await manager.getFileInfo(uuid);
            co_return file;
        };
        slot = new ImageController(reference, fileInfo, this);
    }
    return slot;
}

void MobileNoteCardController::attachEditListener() {
    if (isEditListenerAttached)
        return;
    QPointer<MobileNoteCardController> self(this);
    // The listener is registered under `this`, the key that detachEditListener() removes it by.
    // The callback still goes through a QPointer, since an event may be under way when the
    // controller is deleted.
    editService().addListener(this, [self](const EditEvent &e) -> QCoro::Task<> {
        if (self)
            co_await self->onEditEvent(e);
    });
    isEditListenerAttached = true;
}

void MobileNoteCardController::detachEditListener() {
    if (!isEditListenerAttached)
        return;
    // Uses the stored pointer and not editService(), which would look up a service just to remove
    // something from it.
    if (_editService)
        _editService->removeListener(this);
    isEditListenerAttached = false;
}

// Does nothing without a scheduler or for a note that is not structured. The load is registered
// with `this` as its owner: when two controllers of one note overlap, the old one's unregister
// cannot remove the new one's candidate.
void MobileNoteCardController::scheduleStructuredPreviewLoad() {
    if (!previewScheduler || !isStructured())
        return;
    QPointer<MobileNoteCardController> self(this);
    previewScheduler->registerLoad(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->loadScheduledStructuredPreview();
        },
        note.uuid, this);
}

void MobileNoteCardController::unregisterFromScheduler() {
    if (previewScheduler)
        previewScheduler->unregister(note.uuid, this);
}

// refresh() shows what the note already carries. The full content of a structured note comes
// later, when the scheduler finds the list at rest.
void MobileNoteCardController::onInit(QWidget *, ui::MvcView *) {
    isLive = true;
    attachEditListener();
    fireAndForget(refresh());
    if (!structuredPreviewReady)
        scheduleStructuredPreviewLoad();
}

// Called on the new controller when it takes the place of `previous`. For another note, or a
// previous controller of another type, it starts afresh as onInit() does. For the same note it
// takes over the loaded note, a load still running, the pictures and the thumbnail controllers, so
// the card neither flickers nor loads twice.
void MobileNoteCardController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<MobileNoteCardController *>(previous);
    if (old == this)
        return;
    if (old) {
        // The old controller stops updating the view and leaves the scheduler first, before this
        // one may register under the same uuid.
        old->isLive = false;
        old->unregisterFromScheduler();
    }
    isLive = true;
    if (!_noteService && old)
        _noteService = old->_noteService;
    if (!old || old->note.uuid != note.uuid) {
        if (old)
            old->detachEditListener();
        attachEditListener();
        fireAndForget(refresh());
        scheduleStructuredPreviewLoad();
        return;
    }
    // The old controller's note replaces the one given to this constructor, because it may already
    // hold content that a load or an edit event brought in.
    note = old->note;
    structuredPreviewReady = old->structuredPreviewReady || hasRenderableStructuredPreview(note);
    // A load that is still running is joined, not repeated. adoptPendingStructuredPreview() waits
    // for it and takes its result, or starts a load of its own if it failed.
    const bool adopting = !structuredPreviewReady && old->pendingStructuredPreview && !old->pendingStructuredPreview->done;
    if (adopting) {
        pendingStructuredPreview = old->pendingStructuredPreview;
        fireAndForget(adoptPendingStructuredPreview(QPointer<MobileNoteCardController>(old), pendingStructuredPreview, note.uuid));
    }
    old->detachEditListener();
    attachEditListener();
    for (auto it = old->imageControllers.cbegin(); it != old->imageControllers.cend(); ++it) {
        if (!it.value())
            continue;
        // A QObject deletes its children, so without the new parent the picture controllers would
        // go away with the old card controller while this one's tiles still use them.
        it.value()->setParent(this);
        imageControllers.insert(it.key(), it.value());
    }
    old->imageControllers.clear();
    if (old->mindMapCardController) {
        mindMapCardController = old->mindMapCardController;
        mindMapCardNoteId = old->mindMapCardNoteId;
        mindMapCardController->setParent(this);
        old->mindMapCardController = nullptr;
    }
    // Moved only while it still holds its resources. One that is not moved remains a child of the
    // old controller and is deleted with it.
    if (old->drawboardCardController && !old->drawboardCardNoteId.isEmpty() && !old->drawboardCardController->isReleased()) {
        drawboardCardController = old->drawboardCardController;
        drawboardCardNoteId = old->drawboardCardNoteId;
        drawboardCardController->setParent(this);
    }
    // Cleared in both cases, so that releaseDrawboard() in the old controller's onDispose() cannot
    // release a drawboard that this one now shows.
    old->drawboardCardController = nullptr;
    old->drawboardCardNoteId.clear();
    fireAndForget(refresh());
    if (structuredPreviewReady || adopting)
        return;
    scheduleStructuredPreviewLoad();
}

void MobileNoteCardController::onDispose() {
    // Set before anything else: coroutines that resume later test these flags and stop instead of
    // updating a disposed card.
    isDisposed = true;
    isLive = false;
    unregisterFromScheduler();
    detachEditListener();
    releaseDrawboard();
    ui::MvcContextController::onDispose();
}

// Deletes a replaced controller, but not while its load is running, because the successor reads
// the loaded note from it. With a load pending, the deletion is tied to `finished` and still
// passes through the event loop.
void MobileNoteCardController::retire() {
    isLive = false;
    if (pendingStructuredPreview && !pendingStructuredPreview->done) {
        connect(pendingStructuredPreview.get(), &MobileNotePreviewLoad::finished, this, &QObject::deleteLater);
        return;
    }
    deleteLater();
}

// Derives everything the view needs from `note` and then asks for a rebuild; call it after each
// change to the note. It awaits nothing, so it has run to its end when the call returns.
QCoro::Task<> MobileNoteCardController::refresh() {
    if (isDisposed)
        co_return;
    const QString content = note.noteContent.value_or(QString());
    if (!content.isEmpty() && isRichText()) {
        const NoteCardMediaResources media = NoteCardMediaResources::fromNoteContent(content);
        imageUrls = media.imageSources();
        videoResources = media.videos();
    } else {
        // Emptied for other types, so that pictures and videos of an earlier state do not stay on
        // the card when the note's type or content changes.
        imageUrls.clear();
        videoResources.clear();
    }
    // Updates a mind-map controller that exists but creates none; build() does that when the
    // thumbnail is first needed.
    if (isMindMap() && mindMapCardController)
        mindMapCardController->updateContent(mindMapPreviewContent(), mindMapTitle(), note.uuid, spaceId(), note.updateTime);
    syncDrawboard();
    if (isLive)
        updateView();
}

void MobileNoteCardController::openNote(QWidget *ctx) {
    if (!ctx || !isActive)
        return;
    NavigationHelper::navigateToMobileNoteDetail(ctx, note.uuid);
}

QCoro::Task<> MobileNoteCardController::deleteNote() {
    // The list controller is looked up before the await, since the card may be gone once the note
    // is deleted. After the await only locals are used.
    QPointer<MobileNoteController> list = context ? ui::findController<MobileNoteController>(context) : nullptr;
    const QStringList ids{note.uuid};
    NoteServiceImpl &service = noteService();
    co_await service.deleteNote(ids);
    if (list)
        co_await list->refresh(MobileNoteRefreshType::incremental);
}

// Tells whether a thumbnail can be drawn from this copy of the note without loading more. The
// card's own type is considered before the candidate's: a mind-map card judges a drawboard copy as
// a mind map, while a text card judges it as a drawboard. Notes that are neither pass, as they
// need no thumbnail.
bool MobileNoteCardController::hasRenderableStructuredPreview(const ZorvNote &candidate) {
    const bool candidateDraw = NoteTypeConverter::isDrawBoardNote(candidate.noteType.value_or(QString()));
    const bool candidateMind = NoteTypeConverter::isMindMapNote(candidate.noteType.value_or(QString()));
    const QString space = spaceId();
    if (isDrawBoard() || (candidateDraw && !isMindMap())) {
        const QString t = candidate.title.value_or(QString());
        const drawboard_preview::Inputs inputs{
            candidate.noteContent, candidate.uuid, candidate.previewContent, space, candidate.textContent,
            t.trimmed().isEmpty() ? QStringLiteral("画板") : t,
            candidate.updateTime ? std::optional<qint64>(candidate.updateTime->microsecondsSinceEpoch()) : std::nullopt};
        // A preview already in the cache is enough; otherwise the answer depends on whether the
        // note has a fallback picture.
        if (!DrawboardCardController::resolveCachedPreviewContent(inputs).isEmpty())
            return true;
        return DrawboardCardController::hasSafePreviewFallbackFor(inputs);
    }
    if (isMindMap() || candidateMind) {
        const QString t = candidate.title.value_or(QString());
        return !MindMapCardController::resolvePreviewContent(t.trimmed().isEmpty() ? QStringLiteral("思维导图") : t,
                                                             candidate.noteContent, candidate.uuid,
                                                             candidate.previewContent, space, candidate.updateTime)
                    .isEmpty();
    }
    return true;
}

// Replaces the card's note with a newer copy, from the editor's unsaved cache if that is usable
// and else from the service. True means that the note was replaced and refresh() has run; false
// leaves the card as it was. Errors from the service query go to the caller.
QCoro::Task<bool> MobileNoteCardController::reloadNote(bool requireRenderable) {
    QPointer<MobileNoteCardController> self(this);
    const QString uuid = note.uuid;
    if (isDisposed || uuid.isEmpty())
        co_return false;
    // The editor's unsaved copy first.
    bool useStore = false;
    try {
        const std::optional<QString> cached = configService().readConfig<QString>(kNoteCachePrefix + uuid);
        if (cached && !cached->isEmpty()) {
            const std::optional<Json> json = tryParseOutsideJson(cached->toUtf8());
            if (!json || !json->is_object())
                throw std::runtime_error("unreadable cached note");
            const ZorvNote copy = ZorvNote::fromJson(*json);
            const bool structured = isStructured() || NoteTypeConverter::isMindMapNote(copy.noteType.value_or(QString())) ||
                                    NoteTypeConverter::isDrawBoardNote(copy.noteType.value_or(QString()));
            // A structured copy that could not be drawn is passed over even when the caller did
            // not ask for a renderable one. Using it would replace a thumbnail with an empty box.
            if ((requireRenderable || structured) && !hasRenderableStructuredPreview(copy)) {
                useStore = true;
            } else {
                note.noteContent = copy.noteContent;
                note.textContent = copy.textContent;
                note.previewContent = copy.previewContent;
                // For a text note only the content, preview and time come from the unsaved copy,
                // and the card keeps its title, type and tags. For a structured note those three
                // are taken too, because its thumbnail depends on type and title.
                if (structured) {
                    note.title = copy.title;
                    note.noteType = copy.noteType;
                    note.tags = copy.tags;
                }
                note.updateTime = copy.updateTime;
                co_await refresh();
                co_return true;
            }
        } else {
            useStore = true;
        }
    } catch (...) {
        useStore = true;
    }
    if (!self || !useStore)
        co_return false;
    NoteServiceImpl &service = noteService();
    const std::optional<ZorvNote> stored = co_await service.queryNoteByUuid(uuid);
    // All of this can have changed during the query: the controller may be deleted or disposed, it
    // may show another note, or the note may no longer exist. The answer is then dropped.
    if (!self || self->isDisposed || self->note.uuid != uuid || !stored)
        co_return false;
    self->note = *stored;
    co_await self->refresh();
    co_return true;
}

// The listener hears about other notes too, so the id is compared first. After a successful reload
// a structured note counts as ready, and a load still waiting in the scheduler then skips the
// fetch.
QCoro::Task<> MobileNoteCardController::onEditEvent(EditEvent event) {
    if (event.id != note.uuid || note.uuid.isEmpty())
        co_return;
    QPointer<MobileNoteCardController> self(this);
    const bool ok = co_await reloadNote(false);
    if (self && ok && self->isStructured())
        self->structuredPreviewReady = true;
}

// Concurrent callers share one load: the first starts it and the others wait for the same object.
// A note that is not structured, or is already loaded, returns at once.
QCoro::Task<> MobileNoteCardController::ensureStructuredPreviewLoaded() {
    if (!isStructured() || structuredPreviewReady)
        co_return;
    if (!pendingStructuredPreview) {
        pendingStructuredPreview = std::make_shared<MobileNotePreviewLoad>();
        ++_loadsStarted;
        fireAndForget(loadStructuredPreview(pendingStructuredPreview));
    }
    std::shared_ptr<MobileNotePreviewLoad> pending = pendingStructuredPreview;
    co_await pending->wait();
}

// Runs the reload and reports through `load`, which it shares with everyone waiting, including a
// controller that adopted it. Exceptions become a failed result, as no caller of a detached task
// could catch them.
QCoro::Task<> MobileNoteCardController::loadStructuredPreview(std::shared_ptr<MobileNotePreviewLoad> load) {
    QPointer<MobileNoteCardController> self(this);
    const QString uuid = note.uuid;
    bool ok = false;
    try {
        if (!uuid.isEmpty())
            ok = co_await reloadNote(true);
    } catch (...) {
        ok = false;
    }
    if (self && !self->isDisposed && self->note.uuid == uuid) {
        self->structuredPreviewReady = ok;
        // A failed load is forgotten so that the next request tries again. The comparison keeps it
        // from dropping a newer load that has taken its place.
        if (!ok && self->pendingStructuredPreview == load)
            self->pendingStructuredPreview.reset();
    }
    // Reached even when the controller is gone, because others may be waiting on the load and
    // would never resume without it. It comes after the flag is set, so they find the result in
    // place.
    load->finish(ok);
}

// The scheduler's entry point. It loads the content first and then, for a drawboard, renders the
// canvas, the second expensive step.
QCoro::Task<> MobileNoteCardController::loadScheduledStructuredPreview() {
    QPointer<MobileNoteCardController> self(this);
    const QString uuid = note.uuid;
    std::shared_ptr<MobileStructuredPreviewScheduler> scheduler = previewScheduler;
    co_await ensureStructuredPreviewLoaded();
    if (!self || self->isDisposed || !self->isLive || self->note.uuid != uuid || !self->structuredPreviewReady)
        co_return;
    // The list may have started to scroll during the load. The content is kept, but the canvas is
    // not rendered now; this return leaves the registration in place, and a later run gets past
    // the load at once because the preview is ready.
    if (!scheduler || scheduler->isDisposed() || scheduler->isScrolling() || !scheduler->isWindowOpen())
        co_return;
    if (self->isDrawBoard()) {
        // The card leaves the scheduler only if loadCanvasPreview() returns true; on false it
        // stays registered.
        if (self->getOrCreateDrawboardCardController()->loadCanvasPreview())
            self->unregisterFromScheduler();
        self->updateView();
    } else {
        self->unregisterFromScheduler();
    }
}

QCoro::Task<> MobileNoteCardController::adoptPendingStructuredPreview(QPointer<MobileNoteCardController> old,
                                                                      std::shared_ptr<MobileNotePreviewLoad> pending,
                                                                      QString uuid) {
    QPointer<MobileNoteCardController> self(this);
    co_await pending->wait();
    if (!self || self->isDisposed || self->note.uuid != uuid)
        co_return;
    // The old controller ran the load, so the new content is in its note and not in this one. If
    // it has been deleted meanwhile, the QPointer is null and this controller loads for itself
    // below.
    if (old && old->note.uuid == uuid && (old->structuredPreviewReady || self->hasRenderableStructuredPreview(old->note))) {
        self->note = old->note;
        self->structuredPreviewReady = true;
        self->unregisterFromScheduler();
        co_await self->refresh();
        co_return;
    }
    // The finished load has to be dropped first. ensureStructuredPreviewLoaded() would otherwise
    // find it, see that it is done and return without loading.
    if (self->pendingStructuredPreview == pending)
        self->pendingStructuredPreview.reset();
    co_await self->ensureStructuredPreviewLoaded();
}

// ---- view ----

std::function<void(QWidget *, const QString &)> &MobileNoteCard::historyPagePusher() {
    // The history pages install their opener by assigning to this reference. Until then it is
    // empty, and the history row only writes a log line.
    static std::function<void(QWidget *, const QString &)> push;
    return push;
}

// Makes the parts that each card has: title, tags and footer. build() puts thumbnails, text, video
// and pictures between title and tags, and counts on the title staying at index 0 of the column.
MobileNoteCard::MobileNoteCard(MobileNoteCardController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    QPointer<MobileNoteCard> self(this);
    setObjectName(QStringLiteral("MobileNoteCard"));
    auto *content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(8);

    _title = new MobileKitText(QString(), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 2);
    QFont titleFont = mobileKitFont(MobileTextStyle::titleMedium, true);
    titleFont.setPixelSize(scaledTextPixels(15));
    _title->setTextFont(titleFont);
    _title->setObjectName(QStringLiteral("MobileNoteCardTitle"));
    _column->addWidget(_title);

    _tagBox = new QWidget;
    // The layout installs itself on _tagBox, which then owns it. rebuildTags() reaches it again
    // through layout().
    new SettingsWrapLayout(_tagBox, 6, 6);
    _column->addWidget(_tagBox);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(8);
    _time = new MobileKitText(QString(), MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1);
    QFont timeFont = mobileKitFont(MobileTextStyle::caption, false);
    timeFont.setPixelSize(scaledTextPixels(11));
    _time->setTextFont(timeFont);
    footer->addWidget(_time, 1, Qt::AlignVCenter);
    auto *more = new MobileDocTreeIconAction({.icon = QStringLiteral("ellipsis"), .tooltip = QStringLiteral("更多操作"),
                                              .onPressed = [self] {
                                                  if (self)
                                                      fireAndForget(self->showActionSheet());
                                              }});
    more->setFixedSize(32, 32);
    more->setObjectName(QStringLiteral("MobileNoteCardMore"));
    _more = more;
    footer->addWidget(more, 0, Qt::AlignVCenter);
    _column->addLayout(footer);

    MobileSurfaceCard::Settings card;
    card.child = content;
    card.padding = QMarginsF(12, 12, 12, 8);
    card.margin = QMarginsF(0, 0, 0, 12);
    card.colorOf = &MobileHomeSurfaceColors::cardSurface;
    // The controller is looked up at the tap, because the list can give this view another
    // controller after the card is built.
    card.onTap = [self] {
        if (self && self->cardController())
            self->cardController()->openNote(self);
    };
    _card = new MobileSurfaceCard(card);
    _card->setObjectName(QStringLiteral("MobileNoteCardBox"));
    // A long press opens the same sheet as the button in the footer.
    new MobileLongPress(_card, {.onLongPress = [self](QPoint) {
                                    if (self)
                                        fireAndForget(self->showActionSheet());
                                }});
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_card);
}

MobileNoteCardController *MobileNoteCard::cardController() const {
    return qobject_cast<MobileNoteCardController *>(controller());
}

QStringList MobileNoteCard::tagLabels() const {
    QStringList out;
    for (QWidget *w : _tagChips)
        if (auto *chip = qobject_cast<MobileDocTagChip *>(w))
            out << chip->text();
    return out;
}

void MobileNoteCard::rebuildTags(const QStringList &tags) {
    // The unit separator is unlikely to occur in a tag, which keeps different lists apart: with a
    // comma, the single tag "a,b" would look like the two tags "a" and "b". The size is compared
    // too, since an empty list and a list holding one empty tag both give an empty key.
    const QString key = tags.join(QChar(0x1f));
    if (key == _shownTags && _tagChips.size() == tags.size())
        return;
    _shownTags = key;
    qDeleteAll(_tagChips);
    _tagChips.clear();
    QPointer<MobileNoteCard> self(this);
    for (const QString &tag : tags) {
        // The chip may show a shortened or changed label, so the search gets the tag itself,
        // copied into the callback.
        auto *chip = new MobileDocTagChip(MobileNoteCardController::tagLabel(tag), [self, tag] {
            if (self)
                Routes::of(self).push(QStringLiteral("/mobile/search"),
                                      QVariantMap{{QStringLiteral("type"), QStringLiteral("笔记")}, {QStringLiteral("tag"), tag}});
        });
        _tagBox->layout()->addWidget(chip);
        _tagChips << chip;
    }
}

// Rebuilds the whole strip, but only when the references change; an unchanged build() keeps the
// scroll position and the loaded tiles. The second test tells an empty list from one holding a
// single empty reference, as both give an empty key.
void MobileNoteCard::rebuildImages(const QStringList &references) {
    const QString key = references.join(QChar(0x1f));
    if (key == _shownImages && (_images != nullptr) == !references.isEmpty())
        return;
    _shownImages = key;
    delete _images;
    _images = nullptr;
    if (references.isEmpty())
        return;
    MobileNoteCardController *c = cardController();
    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("MobileNoteCardImages"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setFixedHeight(88);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->viewport()->setAutoFillBackground(false);
    strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    for (const QString &ref : references) {
        // The picture controllers live in the card controller's map, so a rebuilt strip gets back
        // those of the references it had before.
        auto *tile = new MobileNoteImageTile(new ImageCard(c->createImageController(ref)));
        tile->setObjectName(ref);
        h->addWidget(tile);
    }
    h->addStretch(1);
    strip->setWidget(row);
    // Lets the row grow to the width of the strip. The stretch at its end then takes the spare
    // room, so a few tiles stay on the left.
    strip->setWidgetResizable(true);
    _images = strip;
}

namespace {

// Puts a part at its place in the column once (a widget added twice leaves a stale item).
void placeAt(QVBoxLayout *column, QWidget *part, int at) {
    // A part that is already in place is left alone, so repeated builds do not disturb the layout.
    // A new part has index -1 and is simply inserted, which also makes the column's widget its
    // parent.
    if (column->indexOf(part) == at)
        return;
    column->removeWidget(part);
    column->insertWidget(at, part);
}

} // namespace

// Brings the card in line with the controller. Each optional part is made when first needed, kept
// while its source stays the same, and deleted when the note no longer has it.
void MobileNoteCard::build() {
    MobileNoteCardController *c = cardController();
    if (!c)
        return;
    const ZorvNote &n = c->note;
    const QString title = n.title.value_or(QString()).trimmed();
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
    // The next free place in the column. The title holds index 0 even when hidden. For a text note
    // with a video and pictures, the text goes to 1, the video to 2 and the strip to 3, which
    // leaves the tags at 4 and the footer at 5.
    int at = 1;
    // Mind-map thumbnail.
    if (c->isMindMap()) {
        MindMapCardController *mind = c->getOrCreateMindMapCardController();
        // The widget is bound to its controller, so it is replaced only when the controller object
        // changes. New content for the same note arrives through the controller without a new
        // widget.
        if (_shownMindMap != mind) {
            delete _mindMap;
            _mindMap = new MindMapCard(mind, 180);
            _mindMap->setFixedHeight(180);
            _mindMap->setObjectName(QStringLiteral("MobileNoteCardMindMap"));
            _shownMindMap = mind;
        }
        placeAt(_column, _mindMap, at++);
    } else if (_mindMap) {
        delete _mindMap;
        _mindMap = nullptr;
        _shownMindMap = nullptr;
    }
    // Drawboard thumbnail.
    if (c->isDrawBoard()) {
        DrawboardCardController *board = c->getOrCreateDrawboardCardController();
        if (_shownDrawboard != board) {
            delete _drawboard;
            _drawboard = new DrawboardCard(board, false, 120);
            _drawboard->setFixedHeight(120);
            _drawboard->setObjectName(QStringLiteral("MobileNoteCardDrawboard"));
            _shownDrawboard = board;
        }
        placeAt(_column, _drawboard, at++);
    } else if (_drawboard) {
        delete _drawboard;
        _drawboard = nullptr;
        _shownDrawboard = nullptr;
    }
    // isRichText() accepts any type containing "text", so the thumbnail types are excluded here to
    // keep a card from showing both.
    const bool richText = c->isRichText() && !c->isMindMap() && !c->isDrawBoard();
    // Text preview.
    const QString preview = richText ? c->richTextCardPreview() : QString();
    if (!preview.isEmpty()) {
        if (!_text) {
            _text = new MobileCompactMarkdownPreview(preview);
            _text->setObjectName(QStringLiteral("MobileNoteCardText"));
        } else {
            static_cast<MobileCompactMarkdownPreview *>(_text)->setMarkdown(preview);
        }
        placeAt(_column, _text, at++);
    } else if (_text) {
        delete _text;
        _text = nullptr;
    }
    // Video.
    const bool video = richText && !c->videoResources.isEmpty();
    // Only the first video is shown. The space is part of the key, so the same video in another
    // space gets a new preview; an empty key means no video.
    const QString videoKey = video ? c->videoResources.first().identityKey() + c->spaceId() : QString();
    if (videoKey != _shownVideo) {
        delete _video;
        _video = nullptr;
        _shownVideo = videoKey;
        if (video) {
            _video = new MobileNoteVideoPreview(c->videoResources.first(), c->spaceId());
            _video->setObjectName(QStringLiteral("MobileNoteCardVideo"));
        }
    }
    if (_video)
        placeAt(_column, _video, at++);
    // Pictures.
    rebuildImages(c->imageUrls);
    if (_images)
        placeAt(_column, _images, at++);
    // Tags and footer.
    const QStringList tags = c->tags();
    rebuildTags(tags);
    _tagBox->setVisible(!tags.isEmpty());
    _time->setText(ZorvDateUtils::getDateTimeString(n.updateTime ? ZorvDateUtils::Value(*n.updateTime) : ZorvDateUtils::Value()));
}

// Opens a second sheet on the next turn of the event loop, when the tap handler of the first one
// has returned. A card hidden or deleted by then opens nothing.
void MobileNoteCard::showNested(std::function<void()> open) {
    QPointer<MobileNoteCard> self(this);
    QTimer::singleShot(0, this, [self, open = std::move(open)] {
        if (self && self->isVisible())
            open();
    });
}

// Builds the rows of the card's menu. The callbacks hold a QPointer to the card and read the note
// when tapped, so a sheet left open acts on the note that the card shows at that moment.
QList<MobileActionSheetItem> MobileNoteCard::actionSheetItems() {
    QPointer<MobileNoteCard> self(this);
    MobileNoteCardController *c = cardController();
    if (!c)
        return {};
    // Read once and captured by the export row, so its subtitle and the rows of its nested sheet
    // agree even if the note changes while the sheet is open.
    const bool richText = c->isRichText();
    // The rows hold only the card: each action takes the note shown when it runs, as a copy that
    // lives as long as the action (the move saves a draft once its place is chosen).
    auto actions = [self]() -> std::shared_ptr<StoredNoteActions> {
        if (!self || !self->cardController())
            return nullptr;
        return std::make_shared<StoredNoteActions>(self->cardController()->note);
    };
    auto run = [self, actions](std::function<QCoro::Task<>(StoredNoteActions &, QWidget *)> action) {
        std::shared_ptr<StoredNoteActions> stored = actions();
        if (!stored)
            return;
        QWidget *context = self;
        fireAndForget(runStoredAction(stored, [context, action](StoredNoteActions &a) { return action(a, context); }));
    };
    // Passes the note and the space id by value at the moment of the tap, so the action no longer
    // depends on the card's controller.
    auto shown = [self](MobileNoteCardAction action) {
        if (!self || !self->cardController())
            return;
        MobileNoteCardController *card = self->cardController();
        fireAndForget(runShownNoteAction(QPointer<QWidget>(self.data()), card->note, card->spaceId(), action));
    };
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("square-pen")), .label = QStringLiteral("编辑"), .onTap = [self] {
                      if (self && self->cardController())
                          self->cardController()->openNote(self);
                  }});
    if (richText)
        items.append({.icon = MobileIcon(QStringLiteral("copy")), .label = QStringLiteral("复制"),
                      .subtitle = QStringLiteral("选择复制格式"), .onTap = [self, shown] {
                          if (!self)
                              return;
                          self->showNested([self, shown] {
                              QList<MobileActionSheetItem> rows;
                              rows.append({.icon = MobileIcon(QStringLiteral("file-text")), .label = QStringLiteral("复制纯文本"),
                                           .onTap = [shown] { shown(MobileNoteCardAction::copyAsText); }});
                              rows.append({.icon = MobileIcon(QStringLiteral("file-code")), .label = QStringLiteral("复制富文本"),
                                           .onTap = [shown] { shown(MobileNoteCardAction::copyAsRichText); }});
                              rows.append({.icon = MobileIcon(QStringLiteral("hash")), .label = QStringLiteral("复制 Markdown"),
                                           .onTap = [shown] { shown(MobileNoteCardAction::copyAsMarkdown); }});
                              fireAndForget(showMobileActionSheet(self, QStringLiteral("复制"), std::move(rows)));
                          });
                      }});
    // Offered for every type, but a note that is not rich text can only be exported as a picture.
    items.append({.icon = MobileIcon(QStringLiteral("download")), .label = QStringLiteral("导出"),
                  .subtitle = richText ? QStringLiteral("图片、Markdown 或 PDF") : QStringLiteral("导出图片"),
                  .onTap = [self, shown, richText] {
                      if (!self)
                          return;
                      self->showNested([self, shown, richText] {
                          QList<MobileActionSheetItem> rows;
                          rows.append({.icon = MobileIcon(QStringLiteral("image")), .label = QStringLiteral("导出图片"),
                                       .onTap = [shown] { shown(MobileNoteCardAction::exportAsPng); }});
                          if (richText) {
                              rows.append({.icon = MobileIcon(QStringLiteral("file-code")), .label = QStringLiteral("导出 Markdown"),
                                           .onTap = [shown] { shown(MobileNoteCardAction::exportAsMarkdown); }});
                              rows.append({.icon = MobileIcon(QStringLiteral("file-text")), .label = QStringLiteral("导出 PDF"),
                                           .onTap = [shown] { shown(MobileNoteCardAction::exportAsPdf); }});
                          }
                          fireAndForget(showMobileActionSheet(self, QStringLiteral("导出"), std::move(rows)));
                      });
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("history")), .label = QStringLiteral("历史版本"), .onTap = [self] {
                      if (!self || !self->cardController())
                          return;
                      // Copied and tested first, because calling an empty std::function throws.
                      const auto push = historyPagePusher();
                      if (!push) {
                          qInfo().noquote() << "the note history pages are not installed";
                          return;
                      }
                      push(self, self->cardController()->note.uuid);
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("share-2")), .label = QStringLiteral("分享笔记"), .onTap = [self] {
                      if (self && self->cardController())
                          NavigationHelper::navigateToNoteShare(self, self->cardController()->note.uuid);
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("folder-input")), .label = QStringLiteral("移动到文档"), .onTap = [run] {
                      run([](StoredNoteActions &a, QWidget *x) { return a.moveNoteToDocument(x); });
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("bot")), .label = QStringLiteral("发送到AI员工"), .onTap = [shown] {
                      shown(MobileNoteCardAction::send);
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("trash-2")), .label = QStringLiteral("删除"), .onTap = [self] {
                      if (self)
                          fireAndForget(self->showDeleteDialog());
                  },
                  .destructive = true});
    return items;
}

QCoro::Task<> MobileNoteCard::showActionSheet() {
    MobileNoteCardController *c = cardController();
    if (!c)
        co_return;
    // Only an empty title gets the substitute name; one made of spaces is shown as it is.
    const QString noteTitle = c->note.title.value_or(QString());
    // Named first: a temporary text in an awaited call's arguments is destroyed twice by g++ 12.
    const QString title = noteTitle.isEmpty() ? QStringLiteral("未命名笔记") : noteTitle;
    QList<MobileActionSheetItem> items = actionSheetItems();
    co_await showMobileActionSheet(this, title, std::move(items));
}

QCoro::Task<> MobileNoteCard::showDeleteDialog() {
    QPointer<MobileNoteCard> self(this);
    const std::optional<bool> ok =
        co_await MobileDialog::showDeleteConfirm(this, QStringLiteral("确定要删除这个笔记吗？删除后无法恢复。"));
    // A dismissed dialog gives no value and a refusal gives false; neither deletes anything. The
    // card is tested again because it may have gone while the dialog was open.
    if (!self || !ok || !*ok || !self->cardController())
        co_return;
    QPointer<MobileNoteCardController> c = self->cardController();
    co_await c->deleteNote();
}

} // namespace zorv

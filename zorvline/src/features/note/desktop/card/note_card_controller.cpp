#include "features/note/desktop/card/note_card_controller.h"
#include "moc_note_card_controller.cpp"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/event/data_change_notifier.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/note/desktop/card/note_card_slots.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/editor/widget/image_card.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_client/note_kind.h"
#include "zorvline_client/tags_text.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace zorv {

namespace {

const QString kNoteCacheKeyPrefix = QStringLiteral("note.cache.");

// A copy without an update time counts as the oldest.
bool noteCardIsNotOlder(const ZorvNote &copy, const ZorvNote &current) {
    if (!current.updateTime)
        return true;
    return copy.updateTime && *copy.updateTime >= *current.updateTime;
}

// A picture list: a JSON array of references or of picture blocks, else names joined by ",".
QStringList noteCardImageList(const QString &images) {
    const QString text = images.trimmed();
    if (text.isEmpty())
        return {};
    if (text.startsWith(u'[')) {
        const std::optional<Json> json = tryParseOutsideJson(text.toUtf8());
        if (!json || !json->is_array())
            return {};
        QStringList out;
        for (const Json &item : *json)
            if (item.is_string() && !item.get<QString>().trimmed().isEmpty() && !out.contains(item.get<QString>().trimmed()))
                out.append(item.get<QString>().trimmed());
        // Held by name: the loop over a list inside a temporary would outlive it.
        const NoteCardMediaResources blocks = NoteCardMediaResources::fromNoteContent(text);
        for (const QString &ref : blocks.imageSources())
            if (!out.contains(ref))
                out.append(ref);
        return out;
    }
    QStringList out;
    for (const QString &part : text.split(u','))
        if (!part.trimmed().isEmpty() && !out.contains(part.trimmed()))
            out.append(part.trimmed());
    return out;
}

std::atomic<int> &noteCardUiThreadReads() {
    static std::atomic<int> count{0};
    return count;
}

// Counts a read of a whole note made on the window's thread.
void noteCardCountWholeRead() {
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        noteCardUiThreadReads() += 1;
}

NoteCardMediaResources noteCardMediaOf(const QString &content) {
    noteCardCountWholeRead();
    return NoteCardMediaResources::fromNoteContent(content);
}

// The kinds whose card shows the pictures and videos of the content.
bool noteCardIsRichText(const std::optional<QString> &noteType) {
    const QString type = noteType.value_or(QString()).toLower();
    return type == QStringLiteral("rich") || type == QStringLiteral("richtext") || type == QStringLiteral("text") ||
           type.contains(QStringLiteral("rich"));
}

// What a card takes from a copy sent with an edit event. A rich-text card shows the pictures
// and videos of the content, not the content: it keeps those and lets the content go.
struct NoteCardSentCopy {
    ZorvNote note;
    std::optional<NoteCardMediaResources> media;
};

// Whether the event carries a note whose texts take longer than a frame to read.
bool noteCardSentCopyIsLong(const Json *extra) {
    if (!extra || !extra->is_object())
        return false;
    const auto sent = extra->find("note");
    if (sent == extra->end() || !sent->is_object())
        return false;
    std::size_t bytes = 0;
    for (const char *key : {"noteContent", "textContent"}) {
        const auto text = sent->find(key);
        if (text != sent->end() && text->is_string())
            bytes += text->get_ref<const std::string &>().size();
    }
    return bytes >= (32u << 10);
}

QString noteCardFirstNonBlank(const std::optional<QString> &a, const std::optional<QString> &b) {
    const QString first = a.value_or(QString()).trimmed();
    return first.isEmpty() ? b.value_or(QString()).trimmed() : first;
}

} // namespace

NoteCardController::NoteCardController(std::optional<ZorvNote> n, QObject *parent)
    : ui::MvcContextController(parent), note(std::move(n)) {}

NoteCardController::~NoteCardController() {
    if (_listening && _editService)
        _editService->removeListener(this);
}

NoteServiceImpl &NoteCardController::noteService() {
    if (!_noteService)
        _noteService = &NoteService::get();
    return *_noteService;
}

void NoteCardController::bindSpace(const QString &spaceId) {
    if (!_noteService)
        _noteService = &NoteServiceImpl::getInstance(spaceId);
}

EditServiceImpl &NoteCardController::editService() {
    if (!_editService)
        _editService = &EditServiceImpl::getInstance(noteService().spaceId());
    return *_editService;
}

QString NoteCardController::spaceId() { return noteService().spaceId(); }

TagPopupController *NoteCardController::tagPopupController() {
    if (!_tagPopupController) {
        _tagPopupController = new TagPopupController(this, QStringLiteral("note"), this);
        _tagPopupController->setSelectTags(note ? note->tags.value_or(QString()) : QString());
    }
    return _tagPopupController;
}

int NoteCardController::wholeNoteReadsOnUiThread() { return noteCardUiThreadReads().load(); }

QString NoteCardController::uuid() const { return note ? note->uuid : QString(); }

bool NoteCardController::isMindMap() const { return note && noteKindOf(note->noteType) == NoteKind::MindMap; }

bool NoteCardController::isDrawBoard() const { return note && noteKindOf(note->noteType) == NoteKind::Drawboard; }

bool NoteCardController::isRichTextNote() const { return note && noteCardIsRichText(note->noteType); }

QString NoteCardController::noteTypeLabel() const {
    if (isMindMap())
        return QStringLiteral("思维导图");
    if (isDrawBoard())
        return QStringLiteral("画板");
    return QStringLiteral("图文笔记");
}

QString NoteCardController::previewTitle() const {
    if (note && note->title && !note->title->isEmpty())
        return *note->title;
    return noteTypeLabel();
}

QString NoteCardController::previewContent() const {
    if (!note)
        return {};
    // The first six non-empty lines of the preview text, else of the text.
    // The text may be a whole long note's: only its first lines are looked at.
    const QString text = noteCardFirstNonBlank(note->previewContent, note->textContent);
    QStringList lines;
    for (qsizetype from = 0; from < text.size() && lines.size() < 6;) {
        qsizetype end = text.indexOf(u'\n', from);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(from, end - from).trimmed();
        if (!line.isEmpty())
            lines.append(line.toString());
        from = end + 1;
    }
    return lines.join(u'\n');
}

QString NoteCardController::noteTextContent() const {
    if (!note)
        return {};
    if (isRichTextNote())
        return noteCardFirstNonBlank(note->textContent, note->previewContent);
    return previewContent();
}

QStringList NoteCardController::tags() const { return tagNamesForView(note ? note->tags : std::nullopt); }

void NoteCardController::onInit(QWidget *, ui::MvcView *) {
    QPointer<NoteCardController> self(this);
    // Every card hears every note's events, which may carry a long note: only the note's own
    // card looks at them, and it reads the event's copy where it is.
    editService().addListener(this, [self](const EditEvent &e) -> QCoro::Task<> {
        if (self && self->note && e.id == self->note->uuid)
            co_await self->followEditEvent(e);
    });
    _listening = true;
    fireAndForget(refresh());
}

void NoteCardController::onDispose() {
    if (_editService)
        _editService->removeListener(this);
    _listening = false;
    ui::MvcContextController::onDispose();
}

void NoteCardController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<NoteCardController *>(previous);
    if (!old || old == this || old->uuid() != uuid())
        return;
    imageUuids = old->imageUuids;
    videoResources = old->videoResources;
    for (auto it = old->_imageControllers.begin(); it != old->_imageControllers.end(); ++it) {
        if (it.value())
            it.value()->setParent(this);
        _imageControllers.insert(it.key(), it.value());
    }
    // The preview that the old controller showed is this one's now: dropping the
    // old controller later must not release it.
    _drawboardPreviewNoteId = old->_drawboardPreviewNoteId;
    old->_drawboardPreviewNoteId.reset();
}

QCoro::Task<> NoteCardController::refresh() {
    tagPopupController()->setSelectTags(note ? note->tags.value_or(QString()) : QString());
    const QString content = note ? note->noteContent.value_or(QString()) : QString();
    if (!content.trimmed().isEmpty() && isRichTextNote()) {
        const NoteCardMediaResources media = noteCardMediaOf(content);
        imageUuids = media.imageSources();
        videoResources = media.videos();
        _storedMediaKey = storedVersionKey();
        ++_mediaTaken;
    } else if (note && !note->noteContent && isRichTextNote()) {
        // A list row carries no content: its picture list until the stored content's
        // pictures and videos are read, once per stored version.
        if (_storedMediaKey != storedVersionKey()) {
            const QStringList listed = noteCardImageList(note->images.value_or(QString()));
            if (!listed.isEmpty())
                imageUuids = listed;
        }
        syncMediaFromStore();
    } else {
        imageUuids.clear();
        videoResources.clear();
    }
    syncDrawboardPreview();
    updateView();
    co_return;
}

void NoteCardController::takeListedNote(const ZorvNote &listed) {
    if (note && note->uuid == listed.uuid) {
        if (*note == listed)
            return;
        // A row older than the card's, or the version that a sent copy on the card was
        // built on, is not taken.
        const std::optional<Moment> &held = note->updateTime;
        const std::optional<Moment> &given = listed.updateTime;
        const bool older = held && (!given || *given < *held);
        const bool sameVersion = held ? given && *given == *held : !given;
        if (older || (sameVersion && _showsSentCopy))
            return;
        ZorvNote next = listed;
        // List rows carry no content: the card's content of that same version stays.
        if (sameVersion && !next.noteContent)
            next.noteContent = note->noteContent;
        if (next == *note)
            return;
        note = std::move(next);
    } else {
        note = listed;
    }
    _showsSentCopy = false;
    fireAndForget(refresh());
}

QString NoteCardController::storedVersionKey() const {
    if (!note)
        return {};
    return note->uuid + u'@' + QString::number(note->updateTime ? note->updateTime->microsecondsSinceEpoch() : 0);
}

void NoteCardController::syncMediaFromStore() {
    const QString key = storedVersionKey();
    if (key.isEmpty() || key == _storedMediaKey)
        return;
    _storedMediaKey = key;
    fireAndForget(loadStoredMedia(QPointer<NoteCardController>(this), key));
}

QCoro::Task<> NoteCardController::loadStoredMedia(QPointer<NoteCardController> self, QString key) {
    if (!self || !self->note)
        co_return;
    const QString uuid = self->uuid();
    const quint64 taken = self->_mediaTaken;
    NoteServiceImpl &service = self->noteService();
    QString content;
    try {
        const std::optional<ZorvNote> stored = co_await service.queryNoteByUuid(uuid);
        if (!stored || !stored->noteContent)
            co_return;
        content = *stored->noteContent;
    } catch (...) {
        LogUtil::print(QStringLiteral("NoteCardController: 读取笔记内容失败 - ") + uuid);
        co_return;
    }
    if (!self || self->_storedMediaKey != key)
        co_return;
    // A long content is read off the window's thread.
    std::function<NoteCardMediaResources()> parse = [content] { return noteCardMediaOf(content); };
    const NoteCardMediaResources media = co_await onWorker(std::move(parse));
    // A card that moved on to another version, or got its content meanwhile, keeps what it has.
    if (!self || self->_storedMediaKey != key || self->_mediaTaken != taken || !self->note || self->note->noteContent ||
        !self->isRichTextNote())
        co_return;
    // The same pictures and videos as the list row named: the card stays as it is built.
    auto sameVideo = [](const NoteCardVideoResource &a, const NoteCardVideoResource &b) {
        return a.blockId == b.blockId && a.assetId == b.assetId && a.localPath == b.localPath && a.url == b.url &&
               a.title == b.title && a.aspectRatio == b.aspectRatio;
    };
    if (self->imageUuids == media.imageSources() &&
        std::equal(self->videoResources.begin(), self->videoResources.end(), media.videos().begin(),
                   media.videos().end(), sameVideo))
        co_return;
    self->imageUuids = media.imageSources();
    self->videoResources = media.videos();
    self->updateView();
}

void NoteCardController::syncDrawboardPreview() {
    if (_drawboardPreviewNoteId && (!isDrawBoard() || *_drawboardPreviewNoteId != uuid()))
        disposeDrawboardPreview();
}

void NoteCardController::disposeDrawboardPreview() {
    if (!_drawboardPreviewNoteId)
        return;
    _drawboardPreviewNoteId.reset();
    if (const auto &release = NoteCardSlots::instance().releaseDrawboardPreview)
        release(*this);
}

std::optional<QString> NoteCardController::drawboardContent() {
    if (!note || !isDrawBoard())
        return std::nullopt;
    if (note->noteContent)
        return note->noteContent;
    const QString key = note->uuid + u'@' +
                        QString::number(note->updateTime ? note->updateTime->microsecondsSinceEpoch() : 0);
    if (_storedBoardKey != key) {
        _storedBoardKey = key;
        _storedBoard.reset();
        fireAndForget(loadStoredBoard(QPointer<NoteCardController>(this), key));
    }
    return _storedBoard;
}

QCoro::Task<> NoteCardController::loadStoredBoard(QPointer<NoteCardController> self, QString key) {
    if (!self || !self->note)
        co_return;
    const QString uuid = self->uuid();
    NoteServiceImpl &service = self->noteService();
    const std::optional<ZorvNote> stored = co_await service.queryNoteByUuid(uuid);
    if (!self || self->_storedBoardKey != key || !stored || !stored->noteContent)
        co_return;
    self->_storedBoard = stored->noteContent;
    self->updateView();
}

ImageController *NoteCardController::getOrCreateImageController(const QString &imageUuid) {
    QPointer<ImageController> &slot = _imageControllers[imageUuid];
    if (!slot) {
        // The asset of the card's own space (not necessarily the current one).
        const QString space = spaceId();
        ImageController::FileInfo fileInfo = [space](QString uuid) -> QCoro::Task<std::optional<editor::ZorvAssetsFile>> {
            ZorvWebAssetsFileManager manager(space);
            std::optional<editor::ZorvAssetsFile> file = co_await manager.getFileInfo(uuid);
            co_return file;
        };
        slot = new ImageController(imageUuid, fileInfo, this);
    }
    return slot;
}

QCoro::Task<> NoteCardController::onEditEvent(EditEvent event) { co_await followEditEvent(event); }

QCoro::Task<> NoteCardController::followEditEvent(const EditEvent &event) {
    if (!note || event.id != note->uuid)
        co_return;
    if (event.type == EditEventType::noteDeleted) {
        co_await refresh();
    } else if (event.type == EditEventType::noteUpdated) {
        // Each event takes a number: a slower reload of an older event never
        // overwrites what a newer one brought.
        const quint64 request = ++_reloadRequest;
        co_await reloadNote(QPointer<NoteCardController>(this), event.extra ? &*event.extra : nullptr, request);
    }
}

std::optional<ZorvNote> NoteCardController::noteFromExtra(const Json *extra) {
    if (!extra || !extra->is_object() || !extra->contains("note") || !(*extra)["note"].is_object())
        return std::nullopt;
    try {
        noteCardCountWholeRead();
        return ZorvNote::fromJson((*extra)["note"]);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ZorvNote> NoteCardController::noteFromEditorCache() const {
    try {
        const std::optional<QString> cached = configService().readConfig<QString>(kNoteCacheKeyPrefix + uuid());
        if (!cached || cached->isEmpty())
            return std::nullopt;
        const std::optional<Json> json = tryParseOutsideJson(cached->toUtf8());
        if (!json || !json->is_object())
            return std::nullopt;
        return ZorvNote::fromJson(*json);
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<> NoteCardController::reloadNote(QPointer<NoteCardController> self, const Json *extra, quint64 request) {
    if (!self || !self->note)
        co_return;
    if (noteCardSentCopyIsLong(extra)) {
        // An editor sends its whole note with every save (a long note takes longer than a
        // frame to read): it is read where the event holds it, which stays while its listeners
        // run, and the card's pictures are taken from it, on a worker.
        std::function<std::shared_ptr<NoteCardSentCopy>()> read = [extra]() {
            std::shared_ptr<NoteCardSentCopy> out;
            std::optional<ZorvNote> sent = noteFromExtra(extra);
            if (!sent)
                return out;
            out = std::make_shared<NoteCardSentCopy>();
            out->note = std::move(*sent);
            if (noteCardIsRichText(out->note.noteType)) {
                const QString content = out->note.noteContent.value_or(QString());
                out->media = content.trimmed().isEmpty() ? NoteCardMediaResources::empty() : noteCardMediaOf(content);
                out->note.noteContent.reset();
            }
            return out;
        };
        std::shared_ptr<NoteCardSentCopy> sent = co_await onWorker(std::move(read));
        if (!self || request != self->_reloadRequest) {
            releaseOnWorker(std::move(sent)); // a newer event's reload decides
            co_return;
        }
        if (sent) {
            std::optional<ZorvNote> shown = self->note; // the copy shown before may be as long
            self->applyNoteSnapshot(sent->note);
            releaseOnWorker(std::move(shown));
            if (sent->media) {
                self->imageUuids = sent->media->imageSources();
                self->videoResources = sent->media->videos();
                self->_storedMediaKey = self->storedVersionKey();
                ++self->_mediaTaken;
            }
            releaseOnWorker(std::move(sent));
            co_await self->refresh();
            co_return;
        }
    } else if (const std::optional<ZorvNote> sent = noteFromExtra(extra)) {
        // A short copy is taken as it comes.
        self->applyNoteSnapshot(*sent);
        co_await self->refresh();
        co_return;
    }
    // The editor's copy counts only when it is not older than what the card holds
    // (the assistant may have changed the stored note after the editor saved).
    if (const std::optional<ZorvNote> cached = self->noteFromEditorCache();
        cached && noteCardIsNotOlder(*cached, *self->note)) {
        self->applyNoteSnapshot(*cached);
        co_await self->refresh();
        co_return;
    }
    const QString uuid = self->uuid();
    NoteServiceImpl &service = self->noteService();
    const std::optional<ZorvNote> stored = co_await service.queryNoteByUuid(uuid);
    if (!self || request != self->_reloadRequest || !stored)
        co_return;
    self->note = *stored;
    self->_showsSentCopy = false;
    if (self->onNoteApplied)
        self->onNoteApplied(*self->note);
    co_await self->refresh();
}

void NoteCardController::applyNoteSnapshot(const ZorvNote &snapshot) {
    if (!note) {
        note = snapshot;
    } else {
        ZorvNote copy = snapshot;
        copy.uuid = note->uuid;
        *note = copy;
    }
    _showsSentCopy = true;
    if (onNoteApplied)
        onNoteApplied(*note);
    tagPopupController()->setSelectTags(snapshot.tags.value_or(QString()));
}

void NoteCardController::openNote(QWidget *context) { NavigationHelper::navigateToNoteDetail(context, uuid()); }

QCoro::Task<> NoteCardController::deleteNote() {
    const QStringList ids{uuid()};
    NoteServiceImpl &service = noteService();
    co_await service.deleteNote(ids);
}

QCoro::Task<> NoteCardController::updateTags() { return updateTagsImpl(QPointer<NoteCardController>(this)); }

QCoro::Task<> NoteCardController::updateTagsImpl(QPointer<NoteCardController> self) {
    if (!self || !self->note)
        co_return;
    const std::optional<QString> stored = self->note->tags;
    self->note->tags = joinTagNames(self->tagPopupController()->selectTags);
    self->updateView();
    const ZorvNote toSave = *self->note;
    NoteServiceImpl &service = self->noteService();
    // A store that fails puts the stored tags back, in the card and in its picker.
    auto restore = [self, stored] {
        if (!self || !self->note)
            return;
        self->note->tags = stored;
        self->tagPopupController()->setSelectTags(stored.value_or(QString()));
        self->tagPopupController()->updateView();
        self->updateView();
    };
    ZorvResponse response;
    try {
        response = co_await service.updateNote(toSave);
    } catch (...) {
        restore();
        throw;
    }
    if (!response.isSuccess()) {
        restore();
        const QString message = response.message.value_or(QString());
        LogUtil::print(QStringLiteral("NoteCardController: 保存标签失败 - ") + message);
        if (self && self->context)
            showShellToast(self->context, QStringLiteral("保存标签失败: ") + message);
        co_return;
    }
    if (self && self->onNoteApplied && self->note)
        self->onNoteApplied(*self->note);
}

} // namespace zorv

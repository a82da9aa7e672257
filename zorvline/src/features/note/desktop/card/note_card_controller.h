#pragma once
// The controller of one note card in the note sidebar: the note record, what the
// card shows for each note kind, the cached image controllers of its pictures,
// the card's tag picker, and the card's own actions (open, delete, save tags).
// It follows the note through the space's edit events; the sidebar caches one
// per note uuid and mounts it again in each card view.
#include "features/note/service/note_card_media_resources.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

class EditServiceImpl;
class ImageController;
class NoteServiceImpl;
class TagPopupController;
struct EditEvent;

class NoteCardController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    explicit NoteCardController(std::optional<ZorvNote> note, QObject *parent = nullptr);
    ~NoteCardController() override;

    std::optional<ZorvNote> note;
    // Told of every snapshot applied to the note, so that the list holding the
    // same note shows it at its next build (the sidebar sets it).
    std::function<void(const ZorvNote &)> onNoteApplied;

    // Bound to the current space at first use, unless bound to a space before.
    void bindSpace(const QString &spaceId);
    NoteServiceImpl &noteService();
    EditServiceImpl &editService();
    TagPopupController *tagPopupController();
    QString spaceId();

    QStringList imageUuids;
    QList<NoteCardVideoResource> videoResources;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> refresh();
    // The list's record of the note, at every build of the list: taken, and the card
    // refreshed, unless the card already shows that version or a newer one.
    void takeListedNote(const ZorvNote &listed);
    ImageController *getOrCreateImageController(const QString &imageUuid);
    int imageControllerCount() const { return int(_imageControllers.size()); }

    void openNote(QWidget *context);
    QCoro::Task<> deleteNote();
    QCoro::Task<> updateTags();

    // The note uuid, or the empty text without a note.
    QString uuid() const;
    bool isMindMap() const;
    bool isDrawBoard() const;
    bool isRichTextNote() const;
    // The card shows a copy sent with an edit event (an open editor's, or the row as
    // written): the newest state of the note, whatever update time it carries.
    bool showsSentCopy() const { return _showsSentCopy; }
    QString noteTypeLabel() const;
    QString previewTitle() const;
    QString previewContent() const;
    QString noteTextContent() const;
    QStringList tags() const;

    // The drawboard preview of this card is released (the card left the list or
    // the note is no drawboard any more).
    void disposeDrawboardPreview();
    bool hasDrawboardPreview() const { return _drawboardPreviewNoteId.has_value(); }
    void markDrawboardPreview() { _drawboardPreviewNoteId = uuid(); }
    // The board of a drawboard note. List rows carry no content: then the stored board is read
    // once per stored version (uuid and update time) and the card is rebuilt when it arrives;
    // none until then, and when the note is no drawboard or the store holds no board.
    std::optional<QString> drawboardContent();

    // Edit events of the note; public for tests.
    QCoro::Task<> onEditEvent(EditEvent event);
    // How many times a card read a whole note (a copy sent with an event, or a content's
    // pictures and videos) on the window's thread since the start; for tests.
    static int wholeNoteReadsOnUiThread();

private:
    // Follows an edit event that stays while this runs (the event service's, or a copy).
    QCoro::Task<> followEditEvent(const EditEvent &event);
    static QCoro::Task<> reloadNote(QPointer<NoteCardController> self, const Json *extra, quint64 request);
    static QCoro::Task<> updateTagsImpl(QPointer<NoteCardController> self);
    static std::optional<ZorvNote> noteFromExtra(const Json *extra);
    std::optional<ZorvNote> noteFromEditorCache() const;
    void applyNoteSnapshot(const ZorvNote &snapshot);
    void syncDrawboardPreview();
    static QCoro::Task<> loadStoredBoard(QPointer<NoteCardController> self, QString key);
    // The stored version of the note (uuid and update time), as a key.
    QString storedVersionKey() const;
    void syncMediaFromStore();
    static QCoro::Task<> loadStoredMedia(QPointer<NoteCardController> self, QString key);

    NoteServiceImpl *_noteService = nullptr;
    EditServiceImpl *_editService = nullptr;
    TagPopupController *_tagPopupController = nullptr;
    QHash<QString, QPointer<ImageController>> _imageControllers;
    std::optional<QString> _drawboardPreviewNoteId;
    quint64 _reloadRequest = 0;
    // The stored version whose board was asked for, and the board once read.
    QString _storedBoardKey;
    std::optional<QString> _storedBoard;
    // The stored version whose pictures and videos were read (list rows carry no content),
    // and how many times they were taken from a content: a read of the store started before
    // does not overwrite them.
    QString _storedMediaKey;
    quint64 _mediaTaken = 0;
    // The card shows a copy sent with an edit event (an editor's, or the row as written):
    // a listed row of the same version is no newer than it.
    bool _showsSentCopy = false;
    bool _listening = false;
};

} // namespace zorv

#pragma once
// One note card of the phone notes tab: title, a preview by note kind (text, mind-map or
// drawboard thumbnail, video, pictures), tags and update time. A tap opens the note, a long
// press or the "more" button its action sheet. Mind-map and drawboard thumbnails need the
// note's full content, which the list does not load: the card loads it through the list's
// preview scheduler, only while the list is still. A rebuilt list gives the card a new
// controller for the same note, which takes over the old one's loaded state and running load.
#include "features/note/service/note_card_media_resources.h"
#include "features/note/ui/mixin/note_mixin.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace zorv {

class DrawboardCardController;
class EditServiceImpl;
class ImageController;
class MindMapCardController;
class MobileKitText;
struct MobileActionSheetItem;
class MobileNoteController;
class MobileStructuredPreviewScheduler;
class NoteServiceImpl;
struct EditEvent;

// A structured-preview load that several controllers may wait for.
class MobileNotePreviewLoad : public QObject {
    Q_OBJECT
public:
    bool done = false;
    bool ok = false;
    QCoro::Task<> wait();
    void finish(bool result);
Q_SIGNALS:
    void finished();
};

class MobileNoteCardController : public ui::MvcContextController, public ui::MvcMixin, public NoteMixin {
    Q_OBJECT
public:
    MobileNoteCardController(ZorvNote note, std::shared_ptr<MobileStructuredPreviewScheduler> scheduler,
                             QObject *parent = nullptr);
    ~MobileNoteCardController() override;

    ZorvNote note;
    std::shared_ptr<MobileStructuredPreviewScheduler> previewScheduler;
    QStringList imageUrls;
    QList<NoteCardVideoResource> videoResources;
    QHash<QString, QPointer<ImageController>> imageControllers;
    QPointer<MindMapCardController> mindMapCardController;
    QString mindMapCardNoteId;
    QPointer<DrawboardCardController> drawboardCardController;
    QString drawboardCardNoteId;
    std::shared_ptr<MobileNotePreviewLoad> pendingStructuredPreview;
    bool structuredPreviewReady = false;
    bool isDisposed = false;
    // This controller is the live one of its view.
    bool isLive = false;
    bool isEditListenerAttached = false;

    NoteServiceImpl &noteService();
    EditServiceImpl &editService();
    void setNoteService(NoteServiceImpl *service) { _noteService = service; }
    QString spaceId();

    std::optional<ZorvNote> mixinNote() const override { return note; }

    bool isRichText() const;
    bool isMindMap() const;
    bool isDrawBoard() const;
    bool isStructured() const { return isMindMap() || isDrawBoard(); }

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> refresh();
    void openNote(QWidget *context);
    QCoro::Task<> deleteNote();
    QCoro::Task<> ensureStructuredPreviewLoaded();
    QStringList tags() const;
    QString richTextCardPreview() const;
    QString mindMapPreviewContent();
    MindMapCardController *getOrCreateMindMapCardController();
    DrawboardCardController *getOrCreateDrawboardCardController();
    ImageController *createImageController(const QString &reference);
    // The chip text of a tag: "#" before it unless it starts with one.
    static QString tagLabel(const QString &tag);

    // Edit events of the space; public for tests.
    QCoro::Task<> onEditEvent(EditEvent event);
    // The scheduler's loader of this card; public for tests.
    QCoro::Task<> loadScheduledStructuredPreview();
    // How many structured-preview loads this controller started (tests).
    int structuredLoadsStarted() const { return _loadsStarted; }
    // Deletes this controller once no load of its own runs any more.
    void retire();

private:
    QString mindMapTitle() const;
    QString drawboardTitle() const;
    void attachEditListener();
    void detachEditListener();
    void scheduleStructuredPreviewLoad();
    void unregisterFromScheduler();
    void syncDrawboard();
    void releaseDrawboard();
    bool hasRenderableStructuredPreview(const ZorvNote &candidate);
    QCoro::Task<bool> reloadNote(bool requireRenderableStructuredPreview);
    QCoro::Task<> loadStructuredPreview(std::shared_ptr<MobileNotePreviewLoad> load);
    QCoro::Task<> adoptPendingStructuredPreview(QPointer<MobileNoteCardController> old,
                                                std::shared_ptr<MobileNotePreviewLoad> pending, QString uuid);

    NoteServiceImpl *_noteService = nullptr;
    EditServiceImpl *_editService = nullptr;
    int _loadsStarted = 0;
};

class MobileNoteCard : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileNoteCard(MobileNoteCardController *controller, QWidget *parent = nullptr);
    MobileNoteCardController *cardController() const;

    // The parts, for tests and captures.
    MobileKitText *titleText() const { return _title; }
    MobileKitText *timeText() const { return _time; }
    QWidget *moreButton() const { return _more; }
    QWidget *cardBox() const { return _card; }
    QWidget *textPreview() const { return _text; }
    QWidget *videoPreview() const { return _video; }
    QWidget *imageStrip() const { return _images; }
    QWidget *mindMapPreview() const { return _mindMap; }
    QWidget *drawboardPreview() const { return _drawboard; }
    QStringList tagLabels() const;

    QCoro::Task<> showActionSheet();
    QCoro::Task<> showDeleteDialog();
    QList<MobileActionSheetItem> actionSheetItems();

    // Pushes the history list of a note; a slot filled by the history pages.
    static std::function<void(QWidget *context, const QString &noteUuid)> &historyPagePusher();

protected:
    void build() override;

private:
    void showNested(std::function<void()> open);
    void rebuildTags(const QStringList &tags);
    void rebuildImages(const QStringList &references);

    QWidget *_card = nullptr;
    QVBoxLayout *_column = nullptr;
    MobileKitText *_title = nullptr;
    QWidget *_mindMap = nullptr;
    QWidget *_drawboard = nullptr;
    QWidget *_text = nullptr;
    QWidget *_video = nullptr;
    QWidget *_images = nullptr;
    QWidget *_tagBox = nullptr;
    QList<QWidget *> _tagChips;
    MobileKitText *_time = nullptr;
    QWidget *_more = nullptr;
    QString _shownTags;
    QString _shownImages;
    QString _shownVideo;
    const void *_shownMindMap = nullptr;
    const void *_shownDrawboard = nullptr;
};

} // namespace zorv

#pragma once
// One item of a collection as a card: it loads the linked note, document or
// task once (or takes what the page's reload found) and shows the card of its
// kind; a target that is gone shows an error card that can remove the link.
// Note and task cards open their item in a popup beside the card.
#include "features/links_tags/desktop/zorv_link/zorv_link_set_detail_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopText;
class TagPopupController;

class ZorvLinkCardController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit ZorvLinkCardController(ZorvLink link, std::optional<ZorvLinkTarget> known = std::nullopt,
                                    QObject *parent = nullptr);

    ZorvLink link;
    // The space of the item; the current space when empty.
    QString spaceId;
    QString effectiveSpaceId() const;
    QString type() const { return link.type.value_or(QString()); }
    QString description() const { return link.description.value_or(QString()); }
    const ZorvLinkTarget &target() const { return _target; }
    bool isLoaded() const { return _isLoaded; }
    bool isLoading() const override { return _isLoading; }
    // Queries made by this card (none when the page's reload found the target).
    int queries() const { return _queries; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    QCoro::Task<> loadOriginalContent();
    // The item and its target as the page's latest reload found them (a title, a note, a task
    // changed by sync or MCP); the card shows them.
    void takeListed(const ZorvLink &listed, const std::optional<ZorvLinkTarget> &found);
    // Grows with every target taken, so the card knows to build again.
    quint64 version() const { return _version; }
    // A tap on the card: a popup for notes and tasks, the group page for documents,
    // the task page for a task item.
    void onItemSelect();

    static QCoro::Task<> showNoteDetailDialog(QWidget *context, QString noteUuid);
    static QCoro::Task<> showTaskDetailDialog(QWidget *context, QString taskUuid);
    static QCoro::Task<> openOriginalDoc(QWidget *context, ZorvDocNodeContent content);

private:
    ZorvLinkTarget _target;
    quint64 _version = 0;
    bool _isLoaded = false;
    bool _isLoading = false;
    int _queries = 0;
};

// The card of a note or a document: its tags can be changed on the card. Each change
// reads the record again and writes only its tags, one write at a time.
class ZorvLinkTaggedCardController : public ui::MvcContextController {
    Q_OBJECT
public:
    ZorvLinkTaggedCardController(std::optional<ZorvNote> note, std::optional<ZorvDocNodeContent> doc,
                                 QObject *parent = nullptr);
    ~ZorvLinkTaggedCardController() override;
    std::optional<ZorvNote> note;
    std::optional<ZorvDocNodeContent> docContent;
    QString spaceId; // the item's space
    bool isRichText() const;
    bool isMindMap() const;
    TagPopupController *tagPopupController();
    QCoro::Task<> updateTags();
    // An edit elsewhere: the note editor's unsaved copy, else the stored note.
    QCoro::Task<> reloadNote();
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    // Writes made by updateTags, for tests.
    int writes = 0;

private:
    TagPopupController *_tags = nullptr;
    // Shared with the writes under way, so a card closed meanwhile leaves them a live lock.
    std::shared_ptr<AsyncMutex> _writeLock = std::make_shared<AsyncMutex>();
    bool _listening = false;
};

class ZorvLinkCard : public ui::MvcView {
    Q_OBJECT
public:
    ZorvLinkCard(ZorvLinkCardController *controller, std::function<void()> onDelete, QWidget *parent = nullptr);
    ZorvLinkCardController *cardController() const;
    // "loading", "note", "doc", "task", "taskNode", "error" or "none".
    QString shown() const { return _shown; }
    // The texts shown by the card now (title, preview, times, error).
    QStringList texts() const;
    DesktopButton *menuButton() const { return _menu; }
    DesktopButton *tagButton() const { return _tagButton; }
    DesktopButton *deleteLinkButton() const { return _deleteLink; }
    ZorvLinkTaggedCardController *taggedController() const { return _tagged; }
    // The menu's action by value: "open" or "delete".
    void runMenuAction(const QString &value);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void clear();
    QWidget *titleRow(const QString &icon, const QString &title);
    void buildTagRow(const std::optional<Moment> &created, bool pushTimeRight);
    void buildError(const QString &text);
    std::function<void()> _onDelete;
    QString _shown;
    quint64 _builtVersion = 0;
    QWidget *_body = nullptr;
    DesktopButton *_menu = nullptr;
    DesktopButton *_tagButton = nullptr;
    DesktopButton *_deleteLink = nullptr;
    ZorvLinkTaggedCardController *_tagged = nullptr;
    bool _error = false;
};

} // namespace zorv

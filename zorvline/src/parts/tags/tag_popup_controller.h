#pragma once
// The tag picker's state: the tags of one kind (task, doc or note), the text of
// the search-and-add field and the selection. Screens keep one per edited item
// and mount it again each time a picker opens; a selection travels to the
// records as one text of names joined by ",".
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class DesktopTextController;
class DocServiceImpl;
class SyncRefreshCoordinator;
class TagServiceImpl;
class TaskServiceImpl;

class TagPopupController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    // `type`: "task", "doc" or "note" (anything else or none also means notes).
    explicit TagPopupController(ui::MvcController *editController = nullptr,
                                std::optional<QString> type = std::nullopt, QObject *parent = nullptr);
    ~TagPopupController() override;

    // Bound to the current space at first use.
    DocServiceImpl &docService();
    TaskServiceImpl &taskService();
    TagServiceImpl &tagService();

    QPointer<ui::MvcController> editController;
    DesktopTextController *inputController() const { return _inputController; }
    QStringList allTags;
    QStringList filteredTags;
    QStringList selectTags;
    std::optional<QString> type;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    QCoro::Task<> refresh();
    // While `owner` (the dialog holding the picker) is open, another device's change of a tag
    // or of the kind's items reads the tags again within the pages' debounce, popup open or
    // not: a chosen tag renamed elsewhere takes its new name, one deleted is no choice any more.
    void followChanges(ui::MvcController *owner);
    void stopFollowing();
    // Before a save: the chosen tags deleted since the picker last read them, taken out of the
    // choice (a save would bring them back); renamed ones take their new names.
    QCoro::Task<QStringList> takeDeletedTags();
    // "标签已被删除：" and the names.
    static QString deletedTagsNotice(const QStringList &names);
    void searchTag(const QString &text);
    void setSelectTags(const QString &text);
    void toggleTag(const QString &tag);
    // A click on a row: a tag turned on is looked up first. One deleted since the list was read
    // (on another device, the change not read yet) is not chosen again, which would bring it
    // back: the list is read again and `deleted` comes back. One renamed meanwhile is chosen by
    // its new name. `alone`: the choice becomes this tag only (a single-choice picker).
    enum class Toggle { changed, deleted, ignored };
    QCoro::Task<Toggle> toggleLiveTag(QString tag, bool alone = false);
    void addTag();
    void clearInputTag();

    // The selection as the records store it.
    QString selectedTagsText() const { return selectTags.join(u','); }
    bool isSelected(const QString &tag) const { return selectTags.contains(tag); }

private:
    static QCoro::Task<> refreshImpl(QPointer<TagPopupController> self);
    // The choice over the live tags as read now (uuid by name): renamed names follow their
    // tag, deleted ones are taken out and answered.
    QStringList followLiveTags(const QHash<QString, QString> &live);
    static QCoro::Task<> syncTagToSystem(QPointer<TagPopupController> self, QString name);
    void notifyOwner();

    DesktopTextController *_inputController; // a child of the controller holding it
    DocServiceImpl *_docService = nullptr;
    TaskServiceImpl *_taskService = nullptr;
    TagServiceImpl *_tagService = nullptr;
    // The live tags at the last reading while following: uuid by name.
    QHash<QString, QString> _liveUuids;
    std::unique_ptr<SyncRefreshCoordinator> _changes;
    QStringList _checking; // tags being looked up before they are turned on
    bool _followsOwnPopup = false; // following for the popup's own time, not a dialog's
};

} // namespace zorv

/*
 * Holds what a tag picker shows and has chosen, and keeps the choice in step with the stored tags.
 * refresh() reads the names of its kind and the stored tags, puts the chosen names first and ends
 * in searchTag(), which fills the visible list. `_liveUuids` keeps the uuid each name had at the
 * last reading; comparing it with a new reading tells a renamed tag from a deleted one. Toggles,
 * additions and followed changes go through notifyOwner(), which redraws picker and owner.
 * takeDeletedTags() answers names only after followChanges(). Code after a store read checks a
 * QPointer first.
 */
#include "parts/tags/tag_popup_controller.h"
#include "moc_tag_popup_controller.cpp"

#include "core/space/space_util.h"
#include "features/doc/service/doc_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "features/task/service/task_service.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_local/zorv_tag.h"

#include <exception>

namespace zorv {

namespace {

// Names trimmed, blanks dropped.
QStringList tagPopupCleanNames(const QStringList &names) {
    // Order and repeats are kept: " a", "" and "a" give "a", "a".
    QStringList out;
    for (const QString &n : names) {
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// The stored tags by name (trimmed; nameless ones left out): name -> uuid.
QHash<QString, QString> liveTagIds(const QList<ZorvTag> &tags) {
    // Keys are trimmed because the chosen names looked up here are trimmed too. When two tags
    // share a name, the later one's uuid replaces the earlier one's.
    QHash<QString, QString> live;
    for (const ZorvTag &t : tags)
        if (const QString name = t.name.trimmed(); !name.isEmpty())
            live.insert(name, t.uuid);
    return live;
}

} // namespace

TagPopupController::TagPopupController(ui::MvcController *owner, std::optional<QString> kind, QObject *parent)
    : ui::MvcController(parent), editController(owner), type(std::move(kind)),
      _inputController(new DesktopTextController(this)) {}

// Defined here because the unique_ptr member needs the complete SyncRefreshCoordinator to delete
// it, and the header just declares that class.
TagPopupController::~TagPopupController() = default;

DocServiceImpl &TagPopupController::docService() {
    // Looked up once and then kept, not owned. onReplace() passes the pointer on, so a successor
    // goes on with the same service; the two getters below work alike.
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

TaskServiceImpl &TagPopupController::taskService() {
    if (!_taskService)
        _taskService = &TaskService::get();
    return *_taskService;
}

TagServiceImpl &TagPopupController::tagService() {
    if (!_tagService)
        _tagService = &TagService::get();
    return *_tagService;
}

void TagPopupController::onInit(QWidget *, ui::MvcView *) {
    // The popup follows other devices while it shows, unless its dialog follows already.
    if (_changes) {
        fireAndForget(refresh());
        return;
    }
    // Marks the following as the popup's own, so that onDispose() ends it. Following begun earlier
    // by a dialog outlasts the popup and ends with the dialog's stopFollowing().
    _followsOwnPopup = true;
    followChanges(this);
}

void TagPopupController::onDispose() {
    if (_followsOwnPopup)
        stopFollowing();
    _followsOwnPopup = false;
    ui::MvcController::onDispose();
}

void TagPopupController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<TagPopupController *>(previous);
    if (!old || old == this)
        return;
    editController = old->editController;
    if (old->_inputController) {
        // The field is deleted here if this controller still owns it; the old controller's field
        // then takes its place, text included.
        if (_inputController && _inputController->parent() == this)
            _inputController->deleteLater();
        _inputController = old->_inputController;
        // Without the new parent the field would be destroyed together with the old controller.
        // That one gets a fresh field in exchange, so its pointer stays valid.
        _inputController->setParent(this);
        old->_inputController = new DesktopTextController(old);
    }
    selectTags = old->selectTags;
    allTags = old->allTags;
    _liveUuids = old->_liveUuids;
    filteredTags = old->filteredTags;
    type = old->type;
    _docService = old->_docService;
    _taskService = old->_taskService;
    _tagService = old->_tagService;
}

// The work is in a static function, so the coroutine holds a QPointer and not a bare `this` that
// could dangle after a wait.
QCoro::Task<> TagPopupController::refresh() { return refreshImpl(QPointer<TagPopupController>(this)); }

void TagPopupController::followChanges(ui::MvcController *owner) {
    // A second call keeps the existing coordinator, along with the space id and kind it was made
    // with, and starts it again.
    if (!_changes) {
        const QString kind = type.value_or(QString());
        const ZorvkeepDataType items = kind == QStringLiteral("task") ? ZorvkeepDataType::task
                                       : kind == QStringLiteral("doc") ? ZorvkeepDataType::docRepository
                                                                       : ZorvkeepDataType::note;
        const sync::DataType syncItems = kind == QStringLiteral("task") ? sync::DataType::task
                                         : kind == QStringLiteral("doc") ? sync::DataType::docRepository
                                                                         : sync::DataType::note;
        // The tags, and the items whose tags the list is made of (a rename rewrites them).
        auto kinds = [items] { return std::optional<QList<ZorvkeepDataType>>(QList<ZorvkeepDataType>{ZorvkeepDataType::tag, items}); };
        auto syncKinds = [syncItems] {
            return std::optional<QList<sync::DataType>>(QList<sync::DataType>{sync::DataType::tag, syncItems});
        };
        // The callback may hold a plain `this`, since the coordinator is a member and goes with
        // the controller.
        _changes = std::make_unique<SyncRefreshCoordinator>(owner, SpaceUtil::getCurrentSpaceId(), syncKinds, kinds, [] { return 500; },
                                                            [this] { return refresh(); });
    }
    _changes->init();
    // The live tags as the dialog opens: what a deletion afterwards is told against.
    fireAndForget(refresh());
}

void TagPopupController::stopFollowing() {
    if (_changes)
        _changes->dispose();
    // With `_changes` empty, a refresh just records the uuids and leaves the choice alone.
    _changes.reset();
}

QString TagPopupController::deletedTagsNotice(const QStringList &names) {
    return QStringLiteral("标签已被删除：") + names.join(QStringLiteral("、"));
}

// Example: the last reading had a=1, b=2, c=3 and all three are chosen; now a=1, d=2 are live. a
// stays, b becomes d through uuid 2, c is gone: the choice is a, d and the answer is c.
QStringList TagPopupController::followLiveTags(const QHash<QString, QString> &live) {
    QHash<QString, QString> nameOf;
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        nameOf.insert(it.value(), it.key());
    QStringList kept;
    QStringList gone;
    for (const QString &name : selectTags) {
        const QString known = _liveUuids.value(name);
        // The name is tested before the uuid, so a tag deleted and made again under the same name
        // stays chosen although its uuid differs.
        if (live.contains(name) || known.isEmpty()) {
            // Live, or never read as a tag (a name the item carried, or one just added): kept.
            if (!kept.contains(name))
                kept.append(name);
        } else if (const QString renamed = nameOf.value(known); !renamed.isEmpty()) {
            if (!kept.contains(renamed))
                kept.append(renamed);
        } else {
            gone.append(name);
        }
    }
    // Replaced after the loop, which still needs the previous reading to recognise renames.
    _liveUuids = live;
    // Redraws are left out when nothing changed, as refreshes run this often while following.
    if (kept != selectTags) {
        selectTags = kept;
        notifyOwner();
    }
    return gone;
}

QCoro::Task<QStringList> TagPopupController::takeDeletedTags() {
    QPointer<TagPopupController> self(this);
    if (!_changes || selectTags.isEmpty())
        co_return QStringList();
    const QList<ZorvTag> tags = co_await tagService().queryAllTags();
    if (!self)
        co_return QStringList();
    const QStringList gone = followLiveTags(liveTagIds(tags));
    co_return gone;
}

QCoro::Task<> TagPopupController::refreshImpl(QPointer<TagPopupController> self) {
    QStringList names;
    // `self` is used before the first check, so it must be alive at the call.
    const QString kind = self->type.value_or(QString());
    if (kind == QStringLiteral("task"))
        names = co_await self->taskService().queryTaskTagList();
    else if (kind == QStringLiteral("doc"))
        names = co_await self->docService().queryDocRepoTagList();
    else
        names = co_await self->tagService().queryNoteTags();
    if (!self)
        co_return;
    {
        const QList<ZorvTag> tags = co_await self->tagService().queryAllTags();
        if (!self)
            co_return;
        const QHash<QString, QString> live = liveTagIds(tags);
        // While following: the chosen tags over the live ones (renamed and deleted elsewhere).
        if (self->_changes)
            self->followLiveTags(live);
        else
            self->_liveUuids = live;
    }
    // The selection as it is now: a tag toggled while the store was read is kept.
    QStringList all = tagPopupCleanNames(names);
    self->selectTags = tagPopupCleanNames(self->selectTags);
    // Chosen names move to the front: a, b, c read with c, x chosen gives c, x, a, b. x stays
    // listed though the store did not name it.
    all.removeIf([&](const QString &t) { return self->selectTags.contains(t); });
    all = self->selectTags + all;
    self->allTags = all;
    // Applies the text in the field again, so a refresh during typing does not undo the filter.
    self->searchTag(self->_inputController ? self->_inputController->text() : QString());
}

void TagPopupController::searchTag(const QString &text) {
    const QString needle = text.trimmed();
    if (needle.isEmpty()) {
        filteredTags = allTags;
    } else {
        filteredTags.clear();
        // Matching is case-sensitive and chosen tags stay visible in any case: with Work and home
        // listed and home chosen, "wo" leaves just home.
        for (const QString &t : allTags)
            if (t.contains(needle, Qt::CaseSensitive) || selectTags.contains(t))
                filteredTags.append(t);
    }
    updateView();
}

// Sets the choice without redrawing or telling the owner. " a, ,b" becomes a and b.
void TagPopupController::setSelectTags(const QString &text) {
    selectTags = text.isEmpty() ? QStringList() : tagPopupCleanNames(text.split(u','));
}

void TagPopupController::notifyOwner() {
    updateView();
    if (editController)
        editController->updateView();
}

void TagPopupController::toggleTag(const QString &tag) {
    const QString name = tag.trimmed();
    if (name.isEmpty())
        return;
    if (selectTags.contains(name))
        selectTags.removeAll(name);
    else
        selectTags.append(name);
    notifyOwner();
}

QCoro::Task<TagPopupController::Toggle> TagPopupController::toggleLiveTag(QString tag, bool alone) {
    QPointer<TagPopupController> self(this);
    QString name = tag.trimmed();
    // A second click on a tag still being looked up is dropped; it would otherwise undo the first.
    // Other tags can be looked up meanwhile.
    if (name.isEmpty() || _checking.contains(name))
        co_return Toggle::ignored;
    // With `alone`, clicking the tag already chosen keeps it chosen.
    const bool turnsOn = alone || !selectTags.contains(name);
    const QString known = _liveUuids.value(name);
    // A name read as a tag: is it still one? (A name only items carried has no tag to lose.)
    if (turnsOn && !known.isEmpty()) {
        _checking.append(name);
        QList<ZorvTag> tags;
        try {
            tags = co_await tagService().queryAllTags();
        } catch (...) {
            // The name must leave the list before the error goes on, or later clicks on this tag
            // would be ignored.
            if (self)
                self->_checking.removeAll(name);
            throw;
        }
        if (!self)
            co_return Toggle::ignored;
        _checking.removeAll(name);
        bool live = false;
        QString renamed;
        for (const ZorvTag &t : tags) {
            // A tag bearing the name counts as live whatever its uuid. Otherwise the known uuid
            // finds the new name: with a=7 known and uuid 7 now called b, b is chosen.
            if (t.name.trimmed() == name)
                live = true;
            else if (t.uuid == known)
                renamed = t.name.trimmed();
        }
        if (!live) {
            // The rows are out of date, so they are read again for a rename as well as a deletion.
            fireAndForget(refresh());
            if (renamed.isEmpty())
                co_return Toggle::deleted;
            name = renamed;
        }
    }
    if (alone)
        selectTags.clear();
    // toggleTag() would turn an already chosen name off.
    if (turnsOn && selectTags.contains(name)) // renamed onto a chosen name: chosen already
        notifyOwner();
    else
        toggleTag(name);
    co_return Toggle::changed;
}

void TagPopupController::addTag() {
    // Records split their tags text at ",", so a typed "a,b" is the two tags a and b
    // here as well, and each of them is registered.
    const QStringList names = tagPopupCleanNames(_inputController->text().split(u','));
    if (names.isEmpty()) {
        clearInputTag();
        return;
    }
    for (const QString &name : names) {
        if (!selectTags.contains(name))
            selectTags.append(name);
        // Each name goes to the very top, so "a,b" puts b above a in the list, while the choice
        // keeps the order a, b.
        if (!allTags.contains(name))
            allTags.prepend(name);
    }
    _inputController->clear();
    notifyOwner();
    searchTag(QString());
    // Registering runs on after the picker has been updated. Each call gets its own copy of the
    // name, which outlives this loop.
    for (const QString &name : names)
        fireAndForget(syncTagToSystem(QPointer<TagPopupController>(this), name));
}

QCoro::Task<> TagPopupController::syncTagToSystem(QPointer<TagPopupController> self, QString name) {
    const QString trimmed = name.trimmed();
    if (!self || trimmed.isEmpty())
        co_return;
    TagServiceImpl &service = self->tagService();
    co_await service.ensureTagExists(trimmed);
}

void TagPopupController::clearInputTag() {
    _inputController->clear();
    searchTag(QString());
}

} // namespace zorv

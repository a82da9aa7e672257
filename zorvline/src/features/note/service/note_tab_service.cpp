/*
 * Holds the open note tabs of a space in memory with the id of the active one, and mirrors both to
 * the configuration store under keys that carry the space id. init reads them back; the changing
 * methods edit the list first and then, except for the deleted mark, call save, which rewrites the
 * whole list. The order of the list is the order of the tabs: orderIndex is stored along with each
 * tab but init does not sort by it. The editor's toolbar mode is kept in the same store under one
 * key for all spaces.
 */
#include "features/note/service/note_tab_service.h"

#include "core/config/config_service.h"
#include "zorvline_shared/instance_map.h"

#include <memory>

namespace zorv {

Json NoteTab::toJson() const {
    return Json{{"noteId", noteId}, {"title", title}, {"orderIndex", orderIndex}, {"isDeleted", isDeleted}};
}

NoteTab NoteTab::fromJson(const Json &j) {
    // The order of the tests matters: j[...] on a const object needs the key to exist, so contains
    // comes before it.
    if (!j.is_object() || !j.contains("noteId") || !j["noteId"].is_string() || !j.contains("title") ||
        !j["title"].is_string())
        throw std::runtime_error("not a note tab");
    NoteTab t;
    t.noteId = j["noteId"].get<QString>();
    t.title = j["title"].get<QString>();
    // A missing or null orderIndex or isDeleted takes its default, while a value of the wrong type
    // throws, which init catches.
    t.orderIndex = j.contains("orderIndex") && !j["orderIndex"].is_null() ? j["orderIndex"].get<int>() : 0;
    t.isDeleted = j.contains("isDeleted") && !j["isDeleted"].is_null() ? j["isDeleted"].get<bool>() : false;
    return t;
}

QString NoteTab::toString() const {
    return QStringLiteral("NoteTab(noteId: %1, title: %2, orderIndex: %3, isDeleted: %4)")
        .arg(noteId, title)
        .arg(orderIndex)
        .arg(isDeleted ? QStringLiteral("true") : QStringLiteral("false"));
}

NoteTabServiceImpl &NoteTabServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<NoteTabServiceImpl> instances;
    // The new instance knows just its space id; it has no tabs until init has read the stored
    // ones.
    return instances.get(spaceId, [&] { return new NoteTabServiceImpl(spaceId); });
}

void NoteTabServiceImpl::init() {
    // With no stored text the tabs in memory stay as they are.
    const QString text = configService().readConfig<QString>(tabListKey(_spaceId), QString()).value_or(QString());
    if (!text.isEmpty()) {
        _tabs.clear();
        try {
            const Json list = Json::parse(text.toStdString()); // own data: our settings
            if (!list.is_array())
                throw std::runtime_error("not a list");
            for (const Json &e : list)
                _tabs.append(NoteTab::fromJson(e));
        } catch (...) {
            // All or nothing: when one entry cannot be read, the entries appended before it go
            // too, so no partial list is shown.
            _tabs.clear();
        }
    }
    // Read apart from the list, so a bad active id does not cost the tabs.
    try {
        _activeNoteId = configService().readConfig<QString>(activeTabKey(_spaceId));
    } catch (...) {
        _activeNoteId.reset();
    }
}

void NoteTabServiceImpl::save() {
    Json list = Json::array();
    for (const NoteTab &t : _tabs)
        list.push_back(t.toJson());
    configService().writeConfig(tabListKey(_spaceId), QString::fromStdString(list.dump()));
    configService().writeConfig<QString>(activeTabKey(_spaceId), _activeNoteId);
}

void NoteTabServiceImpl::closeTab(const QString &noteId) {
    _tabs.removeIf([&](const NoteTab &t) { return t.noteId == noteId; });
    // Decided after the removal, so last() is a tab that remains: closing B, the active one of A,
    // B, C, activates C. Closing another tab keeps the active one.
    if (_activeNoteId == noteId)
        _activeNoteId = _tabs.isEmpty() ? std::nullopt : std::optional<QString>(_tabs.last().noteId);
    save();
}

void NoteTabServiceImpl::reorderTabs(int oldIndex, int newIndex) {
    // newIndex names a gap between tabs, counted before the move, so it may equal the size: that
    // is the place after the last tab.
    if (oldIndex < 0 || oldIndex >= _tabs.size() || newIndex < 0 || newIndex > _tabs.size())
        return;
    const NoteTab moved = _tabs.takeAt(oldIndex);
    // Taking the tab out shifts the gaps behind it down by one. Moving A in A, B, C from 0 to gap
    // 2 leaves B, C and inserts at 1: B, A, C. Moving C from 2 to 0 needs no correction.
    _tabs.insert(oldIndex < newIndex ? newIndex - 1 : newIndex, moved);
    // Both the moved tab and those it passed have new places, so the whole list is numbered again
    // from 0.
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i].orderIndex = i;
    save();
}

std::optional<int> NoteTabServiceImpl::indexOf(const QString &noteId) const {
    for (int i = 0; i < _tabs.size(); ++i)
        if (_tabs[i].noteId == noteId)
            return i;
    return std::nullopt;
}

void NoteTabServiceImpl::addTab(const NoteTab &tab) {
    NoteTab fresh{tab.noteId, tab.title.isEmpty() ? kUntitled : tab.title, tab.orderIndex, false};
    const std::optional<int> at = indexOf(fresh.noteId);
    if (!at) {
        _tabs.append(fresh);
        _activeNoteId = fresh.noteId;
        save();
        return;
    }
    _tabs[*at].title = fresh.title;
    _activeNoteId = fresh.noteId;
    // Its save also stores the new title set above, so none is needed here.
    switchTab(fresh.noteId);
}

void NoteTabServiceImpl::switchTab(const QString &noteId) {
    if (!contains(noteId))
        return;
    _activeNoteId = noteId;
    save();
}

void NoteTabServiceImpl::updateTabTitle(const QString &noteId, const QString &title) {
    const std::optional<int> at = indexOf(noteId);
    if (!at)
        return;
    _tabs[*at].title = title.isEmpty() ? kUntitled : title;
    save();
}

bool NoteTabServiceImpl::markDeleted(const QString &noteId) {
    const std::optional<int> at = indexOf(noteId);
    if (!at || _tabs[*at].isDeleted)
        return false;
    _tabs[*at].isDeleted = true;
    return true;
}

QStringList NoteTabServiceImpl::removeDeletedNotes(const QStringList &noteIds) {
    QStringList removed;
    // Walking the tabs rather than noteIds gives the result in tab order and leaves out ids that
    // have no tab.
    for (const NoteTab &t : _tabs)
        if (noteIds.contains(t.noteId))
            removed.append(t.noteId);
    // Nothing was dropped, so the store is not written.
    if (removed.isEmpty())
        return removed;
    _tabs.removeIf([&](const NoteTab &t) { return removed.contains(t.noteId); });
    if (_activeNoteId && removed.contains(*_activeNoteId))
        _activeNoteId = _tabs.isEmpty() ? std::nullopt : std::optional<QString>(_tabs.last().noteId);
    save();
    return removed;
}

void NoteRichTextToolbarModeService::write(ZorvDesktopToolbarMode mode) {
    configService().writeConfig(kKey, mode == ZorvDesktopToolbarMode::selectionFloating
                                          ? QStringLiteral("selectionFloating")
                                          : QStringLiteral("fixed"));
}

ZorvDesktopToolbarMode NoteRichTextToolbarModeService::read() {
    // Read raw and checked by type, so that a missing value, one that is not a text, or an unknown
    // name gives the fixed mode. A new mode needs its name both here and in write.
    std::optional<Json> raw = configService().readRaw(kKey);
    if (raw && raw->is_string() && raw->get<std::string>() == "selectionFloating")
        return ZorvDesktopToolbarMode::selectionFloating;
    return ZorvDesktopToolbarMode::fixed;
}

} // namespace zorv

/*
 * Keeps the open note tabs and the active note of a space in memory and mirrors them to the
 * configuration store. init() loads both values under keys that contain the space id; closing or
 * reordering a tab changes the list and then writes both back. A separate pair of functions stores
 * the editor's toolbar mode as a word.
 */
#include "service/note/note_tab_service.h"

#include "config/config_service.h"
#include "zorvline_shared/instance_map.h"

#include <memory>

namespace zorv {

Json NoteTab::toJson() const {
    return Json{{"noteId", noteId}, {"title", title}, {"orderIndex", orderIndex}, {"isDeleted", isDeleted}};
}

NoteTab NoteTab::fromJson(const Json &j) {
    if (!j.is_object() || !j.contains("noteId") || !j["noteId"].is_string() || !j.contains("title") ||
        !j["title"].is_string())
        throw std::runtime_error("not a note tab");
    NoteTab t;
    t.noteId = j["noteId"].get<QString>();
    t.title = j["title"].get<QString>();
    // Absent or null fields take the default, while a value of another type, such as text, throws
    // and so makes init() drop the whole list.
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
    // A new instance starts without tabs; the factory does not call init(), so the stored state
    // appears only after the caller does.
    return instances.get(spaceId, [&] { return new NoteTabServiceImpl(spaceId); });
}

void NoteTabServiceImpl::init() {
    const QString text = configService().readConfig<QString>(tabListKey(_spaceId), QString()).value_or(QString());
    if (!text.isEmpty()) {
        _tabs.clear();
        try {
            const Json list = Json::parse(text.toStdString());
            if (!list.is_array())
                throw std::runtime_error("not a list");
            for (const Json &e : list)
                _tabs.append(NoteTab::fromJson(e));
        } catch (...) {
            // One bad entry discards the entries read before it as well, so a partly loaded list
            // is never kept.
            _tabs.clear();
        }
    }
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
    // Only closing the active tab moves the selection, and it goes to the last tab left: with A,
    // B, C open and B active, closing B activates C.
    if (_activeNoteId == noteId)
        _activeNoteId = _tabs.isEmpty() ? std::nullopt : std::optional<QString>(_tabs.last().noteId);
    save();
}

void NoteTabServiceImpl::reorderTabs(int oldIndex, int newIndex) {
    if (oldIndex < 0 || oldIndex >= _tabs.size() || newIndex < 0 || newIndex > _tabs.size())
        return;
    const NoteTab moved = _tabs.takeAt(oldIndex);
    // newIndex is a gap in the list as it was before the removal, which is why the size itself is
    // allowed. Moving A in [A, B, C] to 2 first leaves [B, C], then inserts at 1, giving [B, A,
    // C].
    _tabs.insert(oldIndex < newIndex ? newIndex - 1 : newIndex, moved);
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i].orderIndex = i;
    save();
}

void NoteRichTextToolbarModeService::write(ZorvDesktopToolbarMode mode) {
    configService().writeConfig(kKey, mode == ZorvDesktopToolbarMode::selectionFloating
                                          ? QStringLiteral("selectionFloating")
                                          : QStringLiteral("fixed"));
}

ZorvDesktopToolbarMode NoteRichTextToolbarModeService::read() {
    std::optional<Json> raw = configService().readRaw(kKey);
    // An absent value, another type or an unknown word all read as fixed.
    if (raw && raw->is_string() && raw->get<std::string>() == "selectionFloating")
        return ZorvDesktopToolbarMode::selectionFloating;
    return ZorvDesktopToolbarMode::fixed;
}

} // namespace zorv

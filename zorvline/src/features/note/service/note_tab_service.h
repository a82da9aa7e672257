#pragma once
// The open note tabs of a space, kept in the configuration store, and the
// desktop toolbar mode of the rich-text editor.
#include "zorvline_shared/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace zorv {

struct NoteTab {
    QString noteId;
    QString title;
    int orderIndex = 0;
    bool isDeleted = false;
    Json toJson() const;
    static NoteTab fromJson(const Json &json); // throws for a noteId or title that is not a text
    QString toString() const;
    friend bool operator==(const NoteTab &a, const NoteTab &b) { return a.noteId == b.noteId; }
};

class NoteTabServiceImpl {
public:
    static NoteTabServiceImpl &getInstance(const QString &spaceId);
    static QString tabListKey(const QString &spaceId) { return QStringLiteral("zorvline.note.tabList.") + spaceId; }
    static QString activeTabKey(const QString &spaceId) { return QStringLiteral("zorvline.note.activeTab.") + spaceId; }

    void init();
    void closeTab(const QString &noteId);
    void reorderTabs(int oldIndex, int newIndex);
    // Opens the note's tab at the end, or retitles its tab in place, and makes it active.
    void addTab(const NoteTab &tab);
    // Activates the note's tab; nothing happens for a note without one.
    void switchTab(const QString &noteId);
    // An empty title becomes "未命名笔记"; nothing happens for a note without a tab.
    void updateTabTitle(const QString &noteId, const QString &title);
    // Marks the note's tab deleted in memory only (saved with the next change of the list);
    // false when the note has no tab or it is marked already.
    bool markDeleted(const QString &noteId);
    // Drops the tabs of these notes; the ids of the dropped tabs, in tab order.
    // When the active tab goes, the last remaining one becomes active.
    QStringList removeDeletedNotes(const QStringList &noteIds);

    const QList<NoteTab> &tabs() const { return _tabs; }
    const std::optional<QString> &activeNoteId() const { return _activeNoteId; }
    bool contains(const QString &noteId) const { return indexOf(noteId).has_value(); }
    std::optional<int> indexOf(const QString &noteId) const;
    // Where the workspace's tab strip was scrolled to; not stored.
    std::optional<double> tabScrollOffset;

    static inline const QString kUntitled = QStringLiteral("未命名笔记");

private:
    explicit NoteTabServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}
    void save();
    QString _spaceId;
    QList<NoteTab> _tabs;
    std::optional<QString> _activeNoteId;
};

enum class ZorvDesktopToolbarMode { fixed, selectionFloating };

struct NoteRichTextToolbarModeService {
    static inline const QString kKey = QStringLiteral("zorvline.note.richText.desktopToolbarMode");
    // Qualified: a file that also uses the rich-text editor's names sees two such enums.
    static void write(zorv::ZorvDesktopToolbarMode mode);
    static zorv::ZorvDesktopToolbarMode read();
};

} // namespace zorv

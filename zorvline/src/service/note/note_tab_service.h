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

    const QList<NoteTab> &tabs() const { return _tabs; }
    const std::optional<QString> &activeNoteId() const { return _activeNoteId; }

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
    static void write(ZorvDesktopToolbarMode mode);
    static ZorvDesktopToolbarMode read();
};

} // namespace zorv

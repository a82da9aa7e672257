#pragma once
// What every content controller of a note or document node offers the views and the
// note detail screens, whatever editor sits below it: the item's identity, title,
// stored content, cache state and times, read from its provider at the moment of the
// call, and the title field.
#include "zorvline_shared/moment.h"

#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class NoteItemProvider;
class NoteTitleController;

// The trimmed title; "" for none; "未命名" when the result is empty.
QString zorvNoteTitleDisplayText(const std::optional<QString> &title);

class ZorvNoteController {
public:
    virtual ~ZorvNoteController();

    virtual NoteItemProvider *noteProvider() const = 0;
    virtual NoteTitleController *titleController() const = 0;

    // The uuid of the provider's list record; "" without one.
    QString noteId() const;
    // A note: the trimmed title of its content, else of its list record, else "";
    // a document node: the display title of the node, else of the content.
    QString noteTitle() const;
    // "noteContent" / "docNodeContent" of the content; none before it is loaded.
    std::optional<QString> noteContent() const;
    bool isCache() const;
    std::optional<Moment> createTime() const;
    std::optional<Moment> updateTime() const;
    // Puts the trimmed title into the title field unless it already shows exactly that.
    void syncTitleController(const QString &title);
};

} // namespace zorv

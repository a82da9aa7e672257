#pragma once
// A note, its saved versions and its tag relations.
#include "zorvline_client/record_fields.h"

namespace zorv {

#define ZORV_NOTE_FIELDS(F)                                                                     \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(title, OptText)                                                                           \
    F(tags, OptText)                                                                            \
    F(noteType, OptText)                                                                        \
    F(noteContent, OptText)                                                                     \
    F(textContent, OptText)                                                                     \
    F(previewContent, OptText)                                                                  \
    F(top, Bool)                                                                                \
    F(favorite, Bool)                                                                           \
    F(images, OptText)                                                                          \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// One note. `noteType` is a note kind code (note_kind.h), `tags` a tags text (tags_text.h).
struct ZorvNote {
    ZORV_RECORD(ZorvNote, ZORV_NOTE_FIELDS, RecordStyle::Generated)
};

#define ZORV_NOTE_RECORD_FIELDS(F)                                                              \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(noteId, Uuid)                                                                             \
    F(title, OptText)                                                                           \
    F(tags, OptText)                                                                            \
    F(noteType, OptText)                                                                        \
    F(noteContent, OptText)                                                                     \
    F(textContent, OptText)                                                                     \
    F(images, OptText)                                                                          \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// One saved version of a note.
struct ZorvNoteRecord {
    ZORV_RECORD(ZorvNoteRecord, ZORV_NOTE_RECORD_FIELDS, RecordStyle::Generated)
};

#define ZORV_NOTE_TAG_FIELDS(F)                                                                 \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(noteId, Uuid)                                                                             \
    F(tag, OptText)                                                                             \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// One tag on one note, as the server keeps it.
struct ZorvNoteTag {
    ZORV_RECORD(ZorvNoteTag, ZORV_NOTE_TAG_FIELDS, RecordStyle::Generated)
};

} // namespace zorv

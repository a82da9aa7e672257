/*
 * Defines five standalone records, each as one X-macro field list that ZORV_RECORD turns into
 * members, a field table, JSON conversion and equality. The Kind beside a name decides both what a
 * newly built record holds and what reading demands, so the lists are the JSON contract and a
 * renamed field is a changed key. All five are in ClassNameRecords, so Protocol decodes them
 * singly or as an optional. None is in ListDecodedRecords, so a QList of them goes to the
 * authentication module's table and ends in TypeNotFoundError if that does not know the type.
 */
#pragma once
// Records that belong to no single family: the user profile, note shares,
// server files and the server's counters.
#include "zorvline_client/record_fields.h"

namespace zorv {

// The nested audit list receives the same F, so its six fields become direct members and flat
// keys, not an object of their own. fieldCount adds one per entry: 10 here plus 6 audit fields
// gives 16.
#define ZORV_USER_INFO_FIELDS(F)                                                                \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(nickname, OptText)                                                                        \
    F(signature, OptText)                                                                       \
    F(avatar, OptText)                                                                          \
    F(email, OptText)                                                                           \
    F(mobile, OptText)                                                                          \
    F(wxOpenId, OptText)                                                                        \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// The profile of a signed-in user.
struct ZorvUserInfo {
    // The first argument must be the enclosing struct's name, since it is also the return type of
    // fromJson and, as text, the className. A newly built profile writes just `uuid` and
    // `deleted`; the nullable fields have no value and leave their keys out.
    ZORV_RECORD(ZorvUserInfo, ZORV_USER_INFO_FIELDS, RecordStyle::Generated)
    // Compact JSON text of toJson().
    QString toString() const;
};

// `noteId` starts empty but must be a valid uuid when read, so set it before the share is sent.
// `uuid` identifies the share itself and is filled in at construction.
#define ZORV_NOTE_SHARE_FIELDS(F)                                                               \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(noteId, Uuid)                                                                             \
    F(isPublic, Bool)                                                                           \
    F(password, OptText)                                                                        \
    F(readCount, Int)                                                                           \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// The share settings of one note.
struct ZorvNoteShare {
    // Equality compares every field, the generated `uuid` included, so two shares built separately
    // for the same note are not equal.
    ZORV_RECORD(ZorvNoteShare, ZORV_NOTE_SHARE_FIELDS, RecordStyle::Generated)
};

// The audit fields are spelled out because their keys differ from the shared list, such as
// `createdOn` in place of `createTime`; putting ZORV_AUDIT_FIELDS here would change the JSON.
// `createdOn` is required when read, while `modifiedOn` may be absent.
#define ZORV_FILE_FIELDS(F)                                                                     \
    F(id, OptInt)                                                                               \
    F(userId, OptInt)                                                                           \
    F(name, Text)                                                                               \
    F(path, Text)                                                                               \
    F(size, Int)                                                                                \
    F(mimeType, OptText)                                                                        \
    F(hash, OptText)                                                                            \
    F(usage, OptText)                                                                           \
    F(associationId, OptText)                                                                   \
    F(storageType, OptText)                                                                     \
    F(url, OptText)                                                                             \
    F(deleted, Bool)                                                                            \
    F(deletedTime, OptMoment)                                                                   \
    F(deletedBy, OptText)                                                                       \
    F(createdOn, MomentNow)                                                                     \
    F(createdBy, OptText)                                                                       \
    F(modifiedOn, OptMoment)                                                                    \
    F(modifiedBy, OptText)                                                                      \
    F(uuid, NewUuid)

// A file held by the server.
struct ZorvFile {
    // Building a file record stamps `createdOn` with the current local time and draws a new
    // `uuid`; fromJson takes both from the JSON instead.
    ZORV_RECORD(ZorvFile, ZORV_FILE_FIELDS, RecordStyle::Generated)
};

// With Text instead of NewUuid, `uuid` starts empty and is not checked as a uuid, though its key
// must still be present when read.
#define ZORV_FILE_USAGE_FIELDS(F)                                                               \
    F(id, OptInt)                                                                               \
    F(userId, Int)                                                                              \
    F(uuid, Text)                                                                               \
    F(size, Int)

// Stored bytes of one user; its uuid is plain text.
struct ZorvFileUsage {
    // A newly built value writes {"userId":0,"uuid":"","size":0}, with `id` left out. Nothing in
    // it is generated, so two newly built values are equal.
    ZORV_RECORD(ZorvFileUsage, ZORV_FILE_USAGE_FIELDS, RecordStyle::Generated)
};

// `userId` is nullable, so a counter can exist without a user, whereas `type` and `currentValue`
// must be present when read.
#define ZORV_MERGE_TIME_COUNTER_FIELDS(F)                                                       \
    F(id, OptInt)                                                                               \
    F(type, Text)                                                                               \
    F(userId, OptInt)                                                                           \
    F(currentValue, Int)

// A named counter of the server's merge stamps.
struct ZorvMergeTimeCounter {
    // Without a value for `id` or `userId`, toJson writes just `type` and `currentValue`, the
    // latter starting at 0.
    ZORV_RECORD(ZorvMergeTimeCounter, ZORV_MERGE_TIME_COUNTER_FIELDS, RecordStyle::Generated)
};

} // namespace zorv

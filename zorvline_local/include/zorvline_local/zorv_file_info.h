#pragma once
// The store's row of one asset file (zorv_file_info): where its bytes lie on
// this device, their size, type and SHA-256, and the audit columns. It is not
// the protocol's file record (ZorvFile); times are milliseconds since the epoch.
#include "zorvline_client/records/common_records.h"
#include "zorvline_local/row_fields.h"
#include "zorvline_shared/json.h"

#include <QString>

namespace zorv {

#define ZORV_FILE_INFO_FIELDS(F)                                                                \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(name, OptText)                                                                            \
    F(path, OptText)                                                                            \
    F(size, OptInt)                                                                             \
    F(mimeType, OptText)                                                                        \
    F(hash, OptText)                                                                            \
    F(usage, OptText)                                                                           \
    F(associationId, OptText)                                                                   \
    F(storageType, OptText)                                                                     \
    F(url, OptText)                                                                             \
    F(deleted, Bool)                                                                            \
    F(deletedBy, OptText)                                                                       \
    F(deletedTime, OptInt)                                                                      \
    F(createdOn, OptInt)                                                                        \
    F(createdBy, OptText)                                                                       \
    F(modifiedOn, OptInt)                                                                       \
    F(modifiedBy, OptText)

struct ZorvFileInfo {
    ZORV_ROW_CLASS(ZorvFileInfo, ZORV_FILE_INFO_FIELDS)

    // Keys in field order; "id" and "userId" only when set, every other key
    // always (null for none); "deleted" as a boolean, times as integers.
    Json toMap() const;
    // Lenient: id and size as any number or numeric text, deleted as any flag,
    // times as milliseconds, date-time texts or date-times; a missing uuid
    // gives a fresh one. Values of another type read as none.
    static ZorvFileInfo fromMap(const Json &map);
    // "ZorvFileInfo(id: ..., uuid: ..., userId: ..., name: ..., deleted: ...)"
    QString toString() const;
};

struct ModelConverter {
    // The protocol's file record from a zorv_file_info row map (the row id is
    // not carried). Throws RecordTypeError when name, path or size is missing.
    static ZorvFile fileFromMap(const Json &row);
};

} // namespace zorv

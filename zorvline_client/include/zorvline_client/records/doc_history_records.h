/*
 * Keeps document history as separate records: each version has its own `uuid` and points to the
 * record it was taken from through a link field. Repository and group versions must carry that
 * link as a valid uuid, while node and content versions hold it as optional, unchecked text. Part
 * of the fields comes from lists reached through doc_records.h, so a change to those lists also
 * changes the JSON of the versions here. Protocol decodes all four by type or class name, but
 * their lists are not in ListDecodedRecords.
 */
#pragma once
// Saved versions of repositories, groups, nodes and node contents.
#include "zorvline_client/records/doc_records.h"

namespace zorv {

// `uuid` names the version and `docRepoId` the repository it belongs to; mixing them up would link
// to the wrong record. The body list expands in place, so its fields are direct members next to
// these.
#define ZORV_DOC_REPOSITORY_RECORD_FIELDS(F)                                                    \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(docRepoId, Uuid)                                                                          \
    ZORV_DOC_REPOSITORY_BODY_FIELDS(F)                                                          \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// One saved version of a repository. Several versions can share a `docRepoId`, while each newly
// built one draws its own `uuid`; a copied struct keeps the old `uuid` until it is given another.
struct ZorvDocRepositoryRecord {
    // `docRepoId` is empty after construction, and fromJson rejects an empty text as no uuid, so
    // fill it in before writing the version out.
    ZORV_RECORD(ZorvDocRepositoryRecord, ZORV_DOC_REPOSITORY_RECORD_FIELDS, RecordStyle::Generated)
};

// `docGroupId` is the required link to the group, but `docRepoId` is plain optional text here,
// unlike in the repository version: it may be absent and its form is not checked.
#define ZORV_DOC_GROUP_RECORD_FIELDS(F)                                                         \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(docGroupId, Uuid)                                                                         \
    F(title, OptText)                                                                           \
    F(docRepoId, OptText)                                                                       \
    F(orderIndex, OptInt)                                                                       \
    F(description, OptText)                                                                     \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// One saved version of a group. JSON without `docGroupId` makes fromJson throw RecordTypeError,
// while JSON without `docRepoId` still reads and leaves that member without a value.
struct ZorvDocGroupRecord {
    // Generated style omits empty nullable fields, so a missing `title` in the output means that
    // the version holds none, not that it holds an empty text.
    ZORV_RECORD(ZorvDocGroupRecord, ZORV_DOC_GROUP_RECORD_FIELDS, RecordStyle::Generated)
};

// All links are OptText, so code that follows them must handle both no value and text that is no
// uuid. ZORV_DOC_DOCUMENT_FIELDS is also used by the content version below, so an edit there
// alters both records.
#define ZORV_DOC_NODE_RECORD_FIELDS(F)                                                          \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(docNodeId, OptText)                                                                       \
    F(docRepoId, OptText)                                                                       \
    F(docGroupId, OptText)                                                                      \
    F(orderIndex, OptInt)                                                                       \
    F(version, OptText)                                                                         \
    F(puuid, OptText)                                                                           \
    ZORV_DOC_DOCUMENT_FIELDS(F)                                                                 \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// A version of a node; its link to the node is plain text.
struct ZorvDocNodeRecord {
    // A version read without `docNodeId` is accepted, so a successful fromJson does not prove that
    // the node is known.
    ZORV_RECORD(ZorvDocNodeRecord, ZORV_DOC_NODE_RECORD_FIELDS, RecordStyle::Generated)
};

// Differs from the node version by having `docContentId`, the link to the content, and by lacking
// `orderIndex` and `puuid`.
#define ZORV_DOC_NODE_CONTENT_RECORD_FIELDS(F)                                                  \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(docNodeId, OptText)                                                                       \
    F(docRepoId, OptText)                                                                       \
    F(docGroupId, OptText)                                                                      \
    F(docContentId, OptText)                                                                    \
    F(version, OptText)                                                                         \
    ZORV_DOC_DOCUMENT_FIELDS(F)                                                                 \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// A version of a node's document.
struct ZorvDocNodeContentRecord {
    // `version` is text, so versions made by versionOf must be ordered by number: a save 999 ms
    // after the epoch gives "999", which sorts after "1000" as text although it is earlier. A
    // record built directly has no `version` or `createTime` until they are set.
    ZORV_RECORD(ZorvDocNodeContentRecord, ZORV_DOC_NODE_CONTENT_RECORD_FIELDS, RecordStyle::Generated)

    // The version the system writes when it saves a content: `version` is the save time in
    // milliseconds since the epoch as decimal text, `createTime` the same instant.
    static ZorvDocNodeContentRecord versionOf(const ZorvDocNodeContent &content, const Moment &saveTime);
};

} // namespace zorv

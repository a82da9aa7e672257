#pragma once
// Document repositories, their groups, the node trees, node contents and tag relations.
#include "zorvline_client/record_fields.h"

namespace zorv {

#define ZORV_DOC_REPOSITORY_BODY_FIELDS(F)                                                      \
    F(title, OptText)                                                                           \
    F(tags, OptText)                                                                            \
    F(author, OptText)                                                                          \
    F(cover, OptText)                                                                           \
    F(docId, OptText)                                                                           \
    F(docType, OptText)                                                                         \
    F(description, OptText)                                                                     \
    F(category, OptText)                                                                        \
    F(top, Bool)                                                                                \
    F(favorite, Bool)                                                                           \
    F(gitUrl, OptText)                                                                          \
    F(gitWebUrl, OptText)

#define ZORV_DOC_REPOSITORY_FIELDS(F)                                                           \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    ZORV_DOC_REPOSITORY_BODY_FIELDS(F)                                                          \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

struct ZorvDocRepository {
    ZORV_RECORD(ZorvDocRepository, ZORV_DOC_REPOSITORY_FIELDS, RecordStyle::Generated)
};

#define ZORV_DOC_GROUP_FIELDS(F)                                                                \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(title, OptText)                                                                           \
    F(docRepoId, OptText)                                                                       \
    F(orderIndex, OptInt)                                                                       \
    F(description, OptText)                                                                     \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

struct ZorvDocGroup {
    ZORV_RECORD(ZorvDocGroup, ZORV_DOC_GROUP_FIELDS, RecordStyle::Generated)
};

// The document fields that nodes, contents and their versions share.
#define ZORV_DOC_DOCUMENT_FIELDS(F)                                                             \
    F(title, OptText)                                                                           \
    F(tags, OptText)                                                                            \
    F(docType, OptText)                                                                         \
    F(fileName, OptText)                                                                        \
    F(filePath, OptText)                                                                        \
    F(docNodeType, OptText)                                                                     \
    F(docNodeContent, OptText)                                                                  \
    F(textContent, OptText)                                                                     \
    F(previewContent, OptText)                                                                  \
    F(top, Bool)                                                                                \
    F(favorite, Bool)                                                                           \
    F(images, OptText)

#define ZORV_DOC_NODE_FIELDS(F)                                                                 \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(docRepoId, OptText)                                                                       \
    F(docGroupId, OptText)                                                                      \
    F(orderIndex, OptInt)                                                                       \
    F(puuid, OptText)                                                                           \
    ZORV_DOC_DOCUMENT_FIELDS(F)                                                                 \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)                                                                  \
    F(pidTime, OptMoment)

// One entry of a group's document tree; `docNodeType` is a kind code (note_kind.h).
struct ZorvDocNode {
    ZORV_RECORD(ZorvDocNode, ZORV_DOC_NODE_FIELDS, RecordStyle::Generated)
};

#define ZORV_DOC_NODE_CONTENT_FIELDS(F)                                                         \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(docNodeId, OptText)                                                                       \
    F(docRepoId, OptText)                                                                       \
    F(docGroupId, OptText)                                                                      \
    ZORV_DOC_DOCUMENT_FIELDS(F)                                                                 \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// The document of one node.
struct ZorvDocNodeContent {
    ZORV_RECORD(ZorvDocNodeContent, ZORV_DOC_NODE_CONTENT_FIELDS, RecordStyle::Generated)
};

#define ZORV_DOC_REPOSITORY_TAG_FIELDS(F)                                                       \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(docRepoId, Uuid)                                                                          \
    F(tag, OptText)                                                                             \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

struct ZorvDocRepositoryTag {
    ZORV_RECORD(ZorvDocRepositoryTag, ZORV_DOC_REPOSITORY_TAG_FIELDS, RecordStyle::Generated)
};

#define ZORV_DOC_TAG_FIELDS(F)                                                                  \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(docNodeId, Uuid)                                                                          \
    F(tag, OptText)                                                                             \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

struct ZorvDocTag {
    ZORV_RECORD(ZorvDocTag, ZORV_DOC_TAG_FIELDS, RecordStyle::Generated)
};

} // namespace zorv

#pragma once
// What a step of a task carries: files, issues, links and one note, and the
// saved versions of the first three. `taskNodeId` is plain uuid text throughout.
#include "zorvline_client/record_fields.h"

namespace zorv {

#define ZORV_TASK_NODE_FILE_BODY_FIELDS(F)                                                      \
    F(taskNodeId, OptText)                                                                      \
    F(fileId, OptText)                                                                          \
    F(fileName, OptText)                                                                        \
    F(filePath, OptText)                                                                        \
    F(fileUrl, OptText)

#define ZORV_TASK_NODE_ISSUE_BODY_FIELDS(F)                                                     \
    F(taskNodeId, OptText)                                                                      \
    F(title, OptText)                                                                           \
    F(answer, OptText)

#define ZORV_TASK_NODE_LINK_BODY_FIELDS(F)                                                      \
    F(taskNodeId, OptText)                                                                      \
    F(title, OptText)                                                                           \
    F(type, OptText)                                                                            \
    F(link, OptText)

#define ZORV_TASK_NODE_FILE_FIELDS(F)                                                           \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    ZORV_TASK_NODE_FILE_BODY_FIELDS(F)                                                          \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// A file attached to a step.
struct ZorvTaskNodeFile {
    ZORV_RECORD(ZorvTaskNodeFile, ZORV_TASK_NODE_FILE_FIELDS, RecordStyle::Generated)
};

#define ZORV_TASK_NODE_ISSUE_FIELDS(F)                                                          \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    ZORV_TASK_NODE_ISSUE_BODY_FIELDS(F)                                                         \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// A question about a step with its answer.
struct ZorvTaskNodeIssue {
    ZORV_RECORD(ZorvTaskNodeIssue, ZORV_TASK_NODE_ISSUE_FIELDS, RecordStyle::Generated)
};

#define ZORV_TASK_NODE_LINK_FIELDS(F)                                                           \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    ZORV_TASK_NODE_LINK_BODY_FIELDS(F)                                                          \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// A titled reference link of a step.
struct ZorvTaskNodeLink {
    ZORV_RECORD(ZorvTaskNodeLink, ZORV_TASK_NODE_LINK_FIELDS, RecordStyle::Generated)
};

#define ZORV_TASK_NODE_NOTE_FIELDS(F)                                                           \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(taskNodeId, OptText)                                                                      \
    F(recordId, OptText)                                                                        \
    F(textContent, OptText)                                                                     \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// The note header of a step; `recordId` names the body.
struct ZorvTaskNodeNote {
    ZORV_RECORD(ZorvTaskNodeNote, ZORV_TASK_NODE_NOTE_FIELDS, RecordStyle::Generated)
};

#define ZORV_TASK_NODE_NOTE_RECORD_FIELDS(F)                                                    \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(type, OptText)                                                                            \
    F(fileId, OptText)                                                                          \
    F(taskNodeId, OptText)                                                                      \
    F(content, OptText)                                                                         \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// The body of a step's note (the block editor's JSON text in `content`).
struct ZorvTaskNodeNoteRecord {
    ZORV_RECORD(ZorvTaskNodeNoteRecord, ZORV_TASK_NODE_NOTE_RECORD_FIELDS, RecordStyle::Generated)
};

#define ZORV_TASK_NODE_FILE_RECORD_FIELDS(F)                                                    \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(taskNodeFileId, Uuid)                                                                     \
    ZORV_TASK_NODE_FILE_BODY_FIELDS(F)                                                          \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

struct ZorvTaskNodeFileRecord {
    ZORV_RECORD(ZorvTaskNodeFileRecord, ZORV_TASK_NODE_FILE_RECORD_FIELDS, RecordStyle::Generated)
};

#define ZORV_TASK_NODE_ISSUE_RECORD_FIELDS(F)                                                   \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(taskNodeIssueId, Uuid)                                                                    \
    ZORV_TASK_NODE_ISSUE_BODY_FIELDS(F)                                                         \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

struct ZorvTaskNodeIssueRecord {
    ZORV_RECORD(ZorvTaskNodeIssueRecord, ZORV_TASK_NODE_ISSUE_RECORD_FIELDS, RecordStyle::Generated)
};

#define ZORV_TASK_NODE_LINK_RECORD_FIELDS(F)                                                    \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(taskNodeLinkId, Uuid)                                                                     \
    ZORV_TASK_NODE_LINK_BODY_FIELDS(F)                                                          \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

struct ZorvTaskNodeLinkRecord {
    ZORV_RECORD(ZorvTaskNodeLinkRecord, ZORV_TASK_NODE_LINK_RECORD_FIELDS, RecordStyle::Generated)
};

} // namespace zorv

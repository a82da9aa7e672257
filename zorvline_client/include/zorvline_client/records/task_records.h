/*
 * Declares the task, its saved version and its tag link from macro field lists that are handed to
 * ZORV_RECORD. The task and its saved version share one body list, so a field added to the body
 * appears in both. The saved version and the tag link refer to their task by its uuid in `taskId`,
 * not by the optional integer `id`.
 */
#pragma once
// A task, its saved versions and its tag links.
#include "zorvline_client/record_fields.h"

namespace zorv {

// `tags` is one text, so a tag name that itself holds a comma is read back as two: "a,b" becomes
// "a" and "b". `estimatedTime` and `actualTime` are in milliseconds, so 25 minutes is stored as
// 1500000. `isCompleted` uses the kind BoolOrFalse, where the steps of a task use OptBool.
#define ZORV_TASK_BODY_FIELDS(F)                                                                \
    F(name, OptText)                                                                            \
    F(description, OptText)                                                                     \
    F(tags, OptText)                                                                            \
    F(difficulty, OptInt)                                                                       \
    F(urgency, OptBool)                                                                         \
    F(importance, OptBool)                                                                      \
    F(estimatedTime, OptInt)                                                                    \
    F(actualTime, OptInt)                                                                       \
    F(relationTask, OptText)                                                                    \
    F(relationPlan, OptText)                                                                    \
    F(isCompleted, BoolOrFalse)                                                                 \
    F(completeDate, OptMoment)

// `serverMergeTime` is added here and not in the body, which keeps it out of the saved versions.
#define ZORV_TASK_FIELDS(F)                                                                     \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    ZORV_TASK_BODY_FIELDS(F)                                                                    \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// A to-do item. `tags` joins the tag names with ","; times are milliseconds.
struct ZorvTask {
    ZORV_RECORD(ZorvTask, ZORV_TASK_FIELDS, RecordStyle::Generated)
};

// `uuid` identifies this version and `taskId` the task it was saved from, so several versions can
// share one `taskId` while each has its own `uuid`.
#define ZORV_TASK_RECORD_FIELDS(F)                                                              \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(taskId, Uuid)                                                                             \
    ZORV_TASK_BODY_FIELDS(F)                                                                    \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// A saved version of a task.
struct ZorvTaskRecord {
    ZORV_RECORD(ZorvTaskRecord, ZORV_TASK_RECORD_FIELDS, RecordStyle::Generated)
};

// One record stands for one tag name, so a task whose `tags` text is "home,work" needs two links.
// Nothing in these types keeps the links and that text in step; code that changes one has to look
// after the other.
#define ZORV_TASK_TAG_FIELDS(F)                                                                 \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(taskId, Uuid)                                                                             \
    F(tag, OptText)                                                                             \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// One link between a task and a tag name.
struct ZorvTaskTag {
    ZORV_RECORD(ZorvTaskTag, ZORV_TASK_TAG_FIELDS, RecordStyle::Generated)
};

} // namespace zorv

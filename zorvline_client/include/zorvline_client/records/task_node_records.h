/*
 * Declares four record types from field lists written as macros. Each list takes a macro F and
 * applies it to one name and one kind per entry, and each struct hands its list to ZORV_RECORD.
 * Fields that a step or an event shares with its saved version stand in a common list, which both
 * full lists pull in, so a field added there reaches both types at once. A saved version points
 * back to what it was saved from through a uuid field of its own, beside its own `uuid`.
 */
#pragma once
// The steps of a task, their dated events and the saved versions of both.
#include "zorvline_client/record_fields.h"

namespace zorv {

// What a step says about itself, shared by ZorvTaskNode and ZorvTaskNodeMergeRecord. The
// backslashes join the list into one logical line, so a line comment put inside it would swallow
// the entries that follow. The last entry ends without a backslash; one added there would pull the
// next line into the macro.
#define ZORV_TASK_NODE_BODY_FIELDS(F)                                                           \
    F(puuid, OptText)                                                                           \
    F(taskId, OptText)                                                                          \
    F(orderIndex, OptInt)                                                                       \
    F(name, OptText)                                                                            \
    F(description, OptText)                                                                     \
    F(difficulty, OptInt)                                                                       \
    F(estimatedTime, OptInt)                                                                    \
    F(actualTime, OptInt)                                                                       \
    F(isCompleted, OptBool)                                                                     \
    F(completeDate, OptMoment)

// The body list is expanded in the middle, so its entries come after `userId` and before
// `deleted`. `serverMergeTime` and `pidTime` stand outside the body because the saved version does
// not carry them.
#define ZORV_TASK_NODE_FIELDS(F)                                                                \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    ZORV_TASK_NODE_BODY_FIELDS(F)                                                               \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)                                                                  \
    F(pidTime, OptMoment)

// One step of a task's tree; `puuid` and `taskId` are plain uuid texts.
struct ZorvTaskNode {
    ZORV_RECORD(ZorvTaskNode, ZORV_TASK_NODE_FIELDS, RecordStyle::Generated)
};

// What happened and when, shared by an event and its saved version. `actualTime` here belongs to
// the event and is separate from the field of the same name in the step.
#define ZORV_TASK_NODE_EVENT_FIELDS(F)                                                          \
    F(eventType, OptText)                                                                       \
    F(eventTime, OptMoment)                                                                     \
    F(eventData, OptText)                                                                       \
    F(eventSource, OptText)                                                                     \
    F(actualTime, OptInt)

// The step appears twice: `taskNodeId` holds its id as text, and `taskNode` can hold the whole
// step as a nested record. Both are optional, so an event can name a task without naming a step.
// Nothing in this list ties the two together, so code that sets one has to see to the other.
#define ZORV_TASK_NODE_RECORD_FIELDS(F)                                                         \
    F(id, OptInt)                                                                               \
    F(userId, OptInt)                                                                           \
    F(taskId, OptText)                                                                          \
    F(taskNodeId, OptText)                                                                      \
    F(taskNode, OptRecord<ZorvTaskNode>)                                                        \
    ZORV_TASK_NODE_EVENT_FIELDS(F)                                                              \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(uuid, NewUuid)                                                                            \
    F(serverMergeTime, OptInt)

// One dated event of a task or of one of its steps.
struct ZorvTaskNodeRecord {
    // The list is expanded here and not where it is defined, so this struct has to stay below
    // ZorvTaskNode, which the list names.
    ZORV_RECORD(ZorvTaskNodeRecord, ZORV_TASK_NODE_RECORD_FIELDS, RecordStyle::Generated)
};

// Event types the system writes.
namespace TaskNodeEventType {
// `eventType` is optional text and not an enum, so a record can also hold a type that is not
// listed here. The spelling, case included, is the value itself: changing a literal would stop it
// matching events already written. Each array ends with a zero, so this one has 11 elements for 10
// letters.
inline constexpr char16_t startTimer[] = u"startTimer";
inline constexpr char16_t pauseTimer[] = u"pauseTimer";
inline constexpr char16_t stopTimer[] = u"stopTimer";
inline constexpr char16_t progress[] = u"progress";
inline constexpr char16_t completed[] = u"completed";
inline constexpr char16_t cancel[] = u"cancel";
} // namespace TaskNodeEventType

// `taskNodeRecordId` names the event this version was saved from, while `uuid` is the version's
// own. The nested `taskNode` is left out, so a version keeps only the id of the step.
#define ZORV_TASK_NODE_RECORD_RECORD_FIELDS(F)                                                  \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(taskNodeRecordId, Uuid)                                                                   \
    F(taskId, OptText)                                                                          \
    F(taskNodeId, OptText)                                                                      \
    ZORV_TASK_NODE_EVENT_FIELDS(F)                                                              \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// A saved version of an event.
struct ZorvTaskNodeRecordRecord {
    ZORV_RECORD(ZorvTaskNodeRecordRecord, ZORV_TASK_NODE_RECORD_RECORD_FIELDS, RecordStyle::Generated)
};

// `taskNodeId` names the saved step and is not optional, unlike the `puuid` and `taskId` texts
// that come in with the body.
#define ZORV_TASK_NODE_MERGE_RECORD_FIELDS(F)                                                   \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(taskNodeId, Uuid)                                                                         \
    ZORV_TASK_NODE_BODY_FIELDS(F)                                                               \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

// A saved version of a step.
struct ZorvTaskNodeMergeRecord {
    ZORV_RECORD(ZorvTaskNodeMergeRecord, ZORV_TASK_NODE_MERGE_RECORD_FIELDS, RecordStyle::Generated)
};

} // namespace zorv

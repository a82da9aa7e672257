#pragma once
// Linked collections, their links and the saved versions of both.
#include "zorvline_client/record_fields.h"

namespace zorv {

#define ZORV_LINK_SET_COUNTER_FIELDS(F)                                                         \
    F(linkCount, Int)                                                                           \
    F(noteCount, Int)                                                                           \
    F(docCount, Int)                                                                            \
    F(docNodeCount, Int)                                                                        \
    F(taskCount, Int)                                                                           \
    F(taskNodeCount, Int)                                                                       \
    F(fileCount, Int)                                                                           \
    F(urlCount, Int)

#define ZORV_LINK_SET_FIELDS(F)                                                                 \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(title, OptText)                                                                           \
    F(description, OptText)                                                                     \
    F(tags, OptText)                                                                            \
    F(top, Bool)                                                                                \
    F(favorite, Bool)                                                                           \
    ZORV_LINK_SET_COUNTER_FIELDS(F)                                                             \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// A linked collection. The counters are carried, never computed.
struct ZorvLinkSet {
    ZORV_RECORD(ZorvLinkSet, ZORV_LINK_SET_FIELDS, RecordStyle::Generated)
};

#define ZORV_LINK_BODY_FIELDS(F)                                                                \
    F(linkSetId, OptText)                                                                       \
    F(targetUuid, OptText)                                                                      \
    F(type, OptText)                                                                            \
    F(title, OptText)                                                                           \
    F(description, OptText)                                                                     \
    F(orderIndex, OptInt)

#define ZORV_LINK_FIELDS(F)                                                                     \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    ZORV_LINK_BODY_FIELDS(F)                                                                    \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)                                                                        \
    F(serverMergeTime, OptInt)

// One reference in a collection; `type` is "note", "doc" or "task".
struct ZorvLink {
    ZORV_RECORD(ZorvLink, ZORV_LINK_FIELDS, RecordStyle::Generated)
};

namespace LinkType {
inline constexpr char16_t note[] = u"note";
inline constexpr char16_t doc[] = u"doc";
inline constexpr char16_t task[] = u"task";
} // namespace LinkType

#define ZORV_LINK_SET_RECORD_FIELDS(F)                                                          \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(linkSetId, Text)                                                                          \
    F(title, OptText)                                                                           \
    F(description, OptText)                                                                     \
    F(tags, OptText)                                                                            \
    F(top, Bool)                                                                                \
    F(favorite, Bool)                                                                           \
    ZORV_LINK_SET_COUNTER_FIELDS(F)                                                             \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

struct ZorvLinkSetRecord {
    ZORV_RECORD(ZorvLinkSetRecord, ZORV_LINK_SET_RECORD_FIELDS, RecordStyle::Generated)
};

#define ZORV_LINK_RECORD_FIELDS(F)                                                              \
    F(id, OptInt)                                                                               \
    F(uuid, NewUuid)                                                                            \
    F(userId, OptInt)                                                                           \
    F(linkId, Uuid)                                                                             \
    ZORV_LINK_BODY_FIELDS(F)                                                                    \
    F(deleted, Bool)                                                                            \
    ZORV_AUDIT_FIELDS(F)

struct ZorvLinkRecord {
    ZORV_RECORD(ZorvLinkRecord, ZORV_LINK_RECORD_FIELDS, RecordStyle::Generated)
};

} // namespace zorv

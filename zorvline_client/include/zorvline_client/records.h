#pragma once
// Every record of the server protocol, and the list of those known by class name.
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/records/doc_history_records.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"

namespace zorv {

template <class... R>
struct RecordList {
    template <class F>
    static void forEach(F &&f) {
        (f.template operator()<R>(), ...);
    }
    template <class T>
    static constexpr bool contains = (std::is_same_v<T, R> || ...);
};

// The records decoded by class name (ZorvPageFilter only occurs inside ZorvPageRequest).
using ClassNameRecords = RecordList<
    ZorvResponse, ZorvPageRequest, UnifiedQueryRequest,
    ZorvUserInfo, ZorvNoteShare, ZorvFile, ZorvFileUsage, ZorvMergeTimeCounter,
    ZorvTask, ZorvTaskRecord, ZorvTaskTag,
    ZorvTaskNode, ZorvTaskNodeRecord, ZorvTaskNodeRecordRecord, ZorvTaskNodeMergeRecord,
    ZorvTaskNodeFile, ZorvTaskNodeFileRecord, ZorvTaskNodeIssue, ZorvTaskNodeIssueRecord,
    ZorvTaskNodeLink, ZorvTaskNodeLinkRecord, ZorvTaskNodeNote, ZorvTaskNodeNoteRecord,
    ZorvNote, ZorvNoteRecord, ZorvNoteTag,
    ZorvDocRepository, ZorvDocGroup, ZorvDocNode, ZorvDocNodeContent, ZorvDocTag, ZorvDocRepositoryTag,
    ZorvDocRepositoryRecord, ZorvDocGroupRecord, ZorvDocNodeRecord, ZorvDocNodeContentRecord,
    ZorvLink, ZorvLinkRecord, ZorvLinkSet, ZorvLinkSetRecord>;

// Record types whose lists the protocol decodes by type.
using ListDecodedRecords = RecordList<
    ZorvTask, ZorvTaskNode, ZorvTaskNodeFile, ZorvTaskNodeIssue, ZorvTaskNodeLink, ZorvTaskNodeRecord,
    ZorvNote, ZorvDocGroup, ZorvDocNode, ZorvDocNodeContent, ZorvLink, ZorvLinkSet>;

} // namespace zorv

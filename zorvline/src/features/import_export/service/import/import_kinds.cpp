/*
 * Ties each data kind to its table, its texts, its JSON form and the service that merges it. One
 * constant array answers the lookups for the imported kinds, while switches choose the record type
 * and the service. A row read from a table is turned into JSON by importRowJson, and that form is
 * what importMergeRows and importHandOff take. A new kind therefore needs an entry in the array
 * and a look at each switch, because their fallbacks accept it without complaint.
 */
#include "features/import_export/service/import/import_kinds.h"

#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/links_tags/service/link_service.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/task/service/task_service.h"
#include "features/import_export/service/zip/zip_manifest.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_shared/json.h"

namespace zorv {

namespace {

// importKinds hands this array out as it stands, so moving an entry changes the order callers see.
// Each unit starts with its own space: a count of 3 links reads "3 个链接". The size is written out,
// and with fewer entries than 15 the rest would be filled with null text pointers, so change the
// number here and in the functions that return the array.
constexpr std::array<ImportKind, 15> kImportKinds{{
    {ZorvkeepDataType::file, "zorv_file_info", u"", u"导入文件失败: "},
    {ZorvkeepDataType::link, "zorv_link", u" 个链接", u"导入链接失败: "},
    {ZorvkeepDataType::linkSet, "zorv_link_set", u" 个墨枢链", u"导入墨枢链失败: "},
    {ZorvkeepDataType::docRepository, "zorv_doc_repository", u" 个文档仓库", u"导入文档仓库失败: "},
    {ZorvkeepDataType::docGroup, "zorv_doc_group", u" 个文档分组", u"导入文档分组失败: "},
    {ZorvkeepDataType::docNode, "zorv_doc_node", u" 个文档节点", u"导入文档节点失败: "},
    {ZorvkeepDataType::docNodeContent, "zorv_doc_node_content", u" 个文档节点内容", u"导入文档节点内容失败: "},
    {ZorvkeepDataType::task, "zorv_task", u" 个任务", u"导入任务失败: "},
    {ZorvkeepDataType::taskNode, "zorv_task_node", u" 个任务节点", u"导入任务节点失败: "},
    // A node's note travels as its bodies (the merge points the node at the newest live one);
    // the rows of zorv_task_node_note only say which body is current.
    {ZorvkeepDataType::taskNodeNote, "zorv_task_node_note_record", u" 个任务节点笔记", u"导入任务节点笔记失败: "},
    {ZorvkeepDataType::taskNodeFile, "zorv_task_node_file", u" 个任务节点文件", u"导入任务节点文件失败: "},
    {ZorvkeepDataType::taskNodeIssue, "zorv_task_node_issue", u" 个任务节点问题", u"导入任务节点问题失败: "},
    {ZorvkeepDataType::taskNodeLink, "zorv_task_node_link", u" 个任务节点链接", u"导入任务节点链接失败: "},
    {ZorvkeepDataType::taskNodeRecord, "zorv_task_node_record", u" 个任务节点记录", u"导入任务节点记录失败: "},
    {ZorvkeepDataType::note, "zorv_note", u" 条笔记", u"导入笔记失败: "},
}};

template <class R>
Json importRecordJson(const SqlRow &row) {
    // The row passes through the typed record, so the keys are those the record's toJson writes,
    // not necessarily the column names.
    return RowConverter<R>::fromRow(row).toJson();
}

} // namespace

// The array lives as long as the program, so references to it or to its entries may be kept.
const std::array<ImportKind, 15> &importKinds() { return kImportKinds; }

const ImportKind &importKind(ZorvkeepDataType type) {
    for (const ImportKind &kind : kImportKinds)
        if (kind.type == type)
            return kind;
    // Kinds outside the array, such as tag or project, end here. importTableName and
    // importKindLabel answer for those kinds instead of throwing.
    throw std::invalid_argument("no import kind " + wireName(type).toStdString());
}

// Covers more kinds than the import copies, among them the project kinds and tag. These labels are
// separate from the units above and may differ: docNodeContent is "文档内容" here and "文档节点内容" there.
QString importKindLabel(ZorvkeepDataType type) {
    switch (type) {
    case ZorvkeepDataType::note: return QStringLiteral("笔记");
    case ZorvkeepDataType::docRepository: return QStringLiteral("文档仓库");
    case ZorvkeepDataType::docGroup: return QStringLiteral("文档分组");
    case ZorvkeepDataType::docNode: return QStringLiteral("文档节点");
    case ZorvkeepDataType::docNodeContent: return QStringLiteral("文档内容");
    case ZorvkeepDataType::task: return QStringLiteral("任务");
    case ZorvkeepDataType::taskNode: return QStringLiteral("任务节点");
    case ZorvkeepDataType::taskNodeNote: return QStringLiteral("任务节点笔记");
    case ZorvkeepDataType::taskNodeFile: return QStringLiteral("任务节点文件");
    case ZorvkeepDataType::taskNodeIssue: return QStringLiteral("任务节点问题");
    case ZorvkeepDataType::taskNodeLink: return QStringLiteral("任务节点链接");
    case ZorvkeepDataType::taskNodeRecord: return QStringLiteral("任务节点记录");
    case ZorvkeepDataType::project: return QStringLiteral("项目");
    case ZorvkeepDataType::projectModule: return QStringLiteral("项目模块");
    case ZorvkeepDataType::projectSkill: return QStringLiteral("项目技能");
    case ZorvkeepDataType::projectIssue: return QStringLiteral("项目工单");
    case ZorvkeepDataType::projectPermission: return QStringLiteral("项目权限");
    case ZorvkeepDataType::link: return QStringLiteral("链接");
    case ZorvkeepDataType::linkSet: return QStringLiteral("墨枢链");
    case ZorvkeepDataType::file: return QStringLiteral("文件");
    case ZorvkeepDataType::tag: return QStringLiteral("标签");
    }
    // Without a default in the switch, a compiler can warn about a kind that lacks a label; until
    // it has one, its wire name is shown.
    return wireName(type);
}

QString importTableName(ZorvkeepDataType type) {
    // The array is asked first because a table need not follow from the kind's name: file is in
    // "zorv_file_info" and taskNodeNote in "zorv_task_node_note_record".
    for (const ImportKind &kind : kImportKinds)
        if (kind.type == type)
            return QString::fromLatin1(kind.table);
    return QStringLiteral("zorv_") + wireName(type);
}

DataStats importStatsOf(const OrderedMap<ZorvkeepDataType, std::int64_t> &counts) {
    // A kind missing from the counts adds 0. The sum runs in 64 bits and becomes an int only at
    // the end. With 2 tasks, 5 task nodes and 1 task node link the task count is 8.
    auto sum = [&](std::initializer_list<ZorvkeepDataType> kinds) {
        std::int64_t n = 0;
        for (ZorvkeepDataType kind : kinds)
            n += counts.value(kind, 0);
        return int(n);
    };
    using T = ZorvkeepDataType;
    // The arguments go by position: notes, tasks, documents, links, files. Swapping two would
    // still compile and put the counts under the wrong heading.
    return DataStats(sum({T::note}),
                     sum({T::task, T::taskNode, T::taskNodeNote, T::taskNodeFile, T::taskNodeIssue, T::taskNodeLink,
                          T::taskNodeRecord}),
                     sum({T::docRepository, T::docGroup, T::docNode, T::docNodeContent}), sum({T::link, T::linkSet}),
                     sum({T::file}));
}

// Each case must name the record type that matches the table importTableName gives for the kind.
// That is why taskNodeNote uses the note record type, whose rows are the bodies.
Json importRowJson(ZorvkeepDataType type, const SqlRow &row) {
    switch (type) {
    case ZorvkeepDataType::note: return importRecordJson<ZorvNote>(row);
    case ZorvkeepDataType::docRepository: return importRecordJson<ZorvDocRepository>(row);
    case ZorvkeepDataType::docGroup: return importRecordJson<ZorvDocGroup>(row);
    case ZorvkeepDataType::docNode: return importRecordJson<ZorvDocNode>(row);
    case ZorvkeepDataType::docNodeContent: return importRecordJson<ZorvDocNodeContent>(row);
    case ZorvkeepDataType::task: return importRecordJson<ZorvTask>(row);
    case ZorvkeepDataType::taskNode: return importRecordJson<ZorvTaskNode>(row);
    case ZorvkeepDataType::taskNodeNote: return importRecordJson<ZorvTaskNodeNoteRecord>(row);
    case ZorvkeepDataType::taskNodeFile: return importRecordJson<ZorvTaskNodeFile>(row);
    case ZorvkeepDataType::taskNodeIssue: return importRecordJson<ZorvTaskNodeIssue>(row);
    case ZorvkeepDataType::taskNodeLink: return importRecordJson<ZorvTaskNodeLink>(row);
    case ZorvkeepDataType::taskNodeRecord: return importRecordJson<ZorvTaskNodeRecord>(row);
    case ZorvkeepDataType::link: return importRecordJson<ZorvLink>(row);
    case ZorvkeepDataType::linkSet: return importRecordJson<ZorvLinkSet>(row);
    // The store's own file row form, as the file service hands rows to peers.
    case ZorvkeepDataType::file: return RowConverter<ZorvFileInfo>::fromRow(row).toMap();
    default: break;
    }
    // A row of any other table goes on as read.
    Json out = Json::object();
    // Name and value are taken at the same index. Integers, reals and texts keep their type and
    // anything else, SQL null included, becomes JSON null. If two columns share a name, the later
    // one wins.
    for (int i = 0; i < row.size(); ++i) {
        const auto &v = row.at(i).variant();
        const std::string key = row.columns().at(i).toStdString();
        if (std::holds_alternative<std::int64_t>(v))
            out[key] = std::get<std::int64_t>(v);
        else if (std::holds_alternative<double>(v))
            out[key] = std::get<double>(v);
        else if (std::holds_alternative<QString>(v))
            out[key] = std::get<QString>(v);
        else
            out[key] = nullptr;
    }
    return out;
}

// The parameters are taken by value, so the coroutine owns them while it is suspended and can move
// the rows on to the service.
QCoro::Task<> importMergeRows(QString spaceId, ZorvkeepDataType type, QList<Json> rows) {
    switch (type) {
    case ZorvkeepDataType::note:
        // The note service handles a single kind and takes no type; the other services are told
        // which of their kinds the rows are.
        co_await NoteServiceImpl::getInstance(spaceId).mergeRows(std::move(rows));
        co_return;
    case ZorvkeepDataType::docRepository:
    case ZorvkeepDataType::docGroup:
    case ZorvkeepDataType::docNode:
    case ZorvkeepDataType::docNodeContent:
        co_await DocServiceImpl::getInstance(spaceId).mergeRows(type, std::move(rows));
        co_return;
    case ZorvkeepDataType::link:
    case ZorvkeepDataType::linkSet:
        co_await ZorvLinkServiceImpl::getInstance(spaceId).mergeRows(type, std::move(rows));
        co_return;
    case ZorvkeepDataType::file:
        co_await ZorvFileServiceImpl::getInstance(spaceId).mergeRows(type, std::move(rows));
        co_return;
    // Meant for the task kinds, but any kind without a case above arrives here too, so a kind that
    // belongs to another service needs its own case.
    default:
        co_await TaskServiceImpl::getInstance(spaceId).mergeRows(type, std::move(rows));
        co_return;
    }
}

QCoro::Task<> importHandOff(QString spaceId, ZorvkeepDataType type, QList<Json> rows) {
    QList<zorvkeep::BackupDataRow> backup;
    backup.reserve(rows.size());
    // The same wire name goes on each row, as a backup row says its kind by text and carries its
    // content as dumped JSON.
    const QString name = wireName(type);
    for (const Json &row : rows) {
        zorvkeep::BackupDataRow r;
        r.type = name;
        r.content = QString::fromStdString(row.dump());
        backup.append(std::move(r));
    }
    // False (no sync back end, or the engine refused) is no failure of the import.
    co_await ZorvkeepServiceImpl::getInstance(spaceId).addBackupDataList(backup);
}

// Works by rethrowing, so the pointer must hold an exception. Something thrown that is not a
// std::exception has no message to read and gets the fixed text.
QString importErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace zorv

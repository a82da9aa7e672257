#include "row_converter_impl.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace zorv {

namespace {

// The text of an insert, kept per thread for the last tables and column lists it was made for:
// the rows of a batch name the same columns, so their statement's text is made once.
struct InsertText {
    QString table;
    QStringList columns;
    QString sql;
};

bool sameColumns(const QStringList &columns, const RowMap &map) {
    if (columns.size() != map.size())
        return false;
    for (qsizetype i = 0; i < map.size(); ++i)
        if (columns[i] != map[i].first)
            return false;
    return true;
}

std::atomic<std::int64_t> g_insertTextsMade{0};

} // namespace

std::int64_t insertStatementTextsMade() { return g_insertTextsMade.load(std::memory_order_relaxed); }

SqlStatement insertOrReplaceStatement(const QString &table, const RowMap &map) {
    constexpr std::size_t kKeptTexts = 16;
    thread_local std::vector<InsertText> made;
    SqlArgs args;
    args.reserve(map.size());
    for (const auto &[column, value] : map)
        args << value;
    for (const InsertText &text : made)
        if (text.table == table && sameColumns(text.columns, map))
            return SqlStatement{text.sql, std::move(args)};
    QStringList columns;
    columns.reserve(map.size());
    for (const auto &[column, value] : map)
        columns << column;
    QString sql = QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") +
                  columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + placeholders(columns.size()) + u')';
    g_insertTextsMade.fetch_add(1, std::memory_order_relaxed);
    if (made.size() >= kKeptTexts)
        made.erase(made.begin());
    made.push_back(InsertText{table, std::move(columns), sql});
    return SqlStatement{std::move(sql), std::move(args)};
}

SqlStatement updateStatement(const QString &table, const RowMap &map, const QString &where, const SqlArgs &whereArgs) {
    QStringList sets;
    SqlArgs args;
    for (const auto &[column, value] : map) {
        sets << column + QStringLiteral(" = ?");
        args << value;
    }
    args << whereArgs;
    return SqlStatement{QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE ") + where,
                        args};
}

// The tables of the stored record kinds; see the columns in schema.cpp.

template <>
struct RowShape<ZorvNote> : RowShapeDefaults {
    static constexpr const char *table = "zorv_note";
};

template <>
struct RowShape<ZorvNoteRecord> : RowShapeDefaults {
    static constexpr const char *table = "zorv_note_record";
};

// The task's own row id is not taken back: tasks travel and list without it.
template <>
struct RowShape<ZorvTask> : RowShapeDefaults {
    static constexpr const char *table = "zorv_task";
    static constexpr FieldNames notStored{"serverMergeTime"};
    static constexpr FieldNames notRead{"id"};
};

template <>
struct RowShape<ZorvTaskNode> : RowShapeDefaults {
    static constexpr const char *table = "zorv_task_node";
    static constexpr FieldNames notStored{"serverMergeTime", "pidTime"};
    static constexpr FieldNames notRead{"id"};
    static constexpr FieldNames writtenWhenSet{"completeDate", "deleteBy",   "deleteTime", "createBy",
                                               "createTime",   "updateBy",   "updateTime"};
    static constexpr FieldNames uuidTexts{"puuid", "taskId"};
};

template <>
struct RowShape<ZorvTaskNodeNote> : RowShapeDefaults {
    static constexpr const char *table = "zorv_task_node_note";
    static constexpr FieldNames notStored{"serverMergeTime"};
};

template <>
struct RowShape<ZorvTaskNodeNoteRecord> : RowShapeDefaults {
    static constexpr const char *table = "zorv_task_node_note_record";
};

// The embedded node is a nested record and so no column.
template <>
struct RowShape<ZorvTaskNodeRecord> : RowShapeDefaults {
    static constexpr const char *table = "zorv_task_node_record";
    static constexpr FieldNames notStored{"serverMergeTime"};
};

template <>
struct RowShape<ZorvTaskNodeLink> : RowShapeDefaults {
    static constexpr const char *table = "zorv_task_node_link";
    static constexpr FieldNames notStored{"serverMergeTime"};
};

template <>
struct RowShape<ZorvTaskNodeIssue> : RowShapeDefaults {
    static constexpr const char *table = "zorv_task_node_issue";
    static constexpr FieldNames notStored{"serverMergeTime"};
};

template <>
struct RowShape<ZorvTaskNodeFile> : RowShapeDefaults {
    static constexpr const char *table = "zorv_task_node_file";
    static constexpr FieldNames notStored{"serverMergeTime"};
};

// Document rows are addressed by uuid: their row ids are not taken back.
template <>
struct RowShape<ZorvDocRepository> : RowShapeDefaults {
    static constexpr const char *table = "zorv_doc_repository";
    static constexpr FieldNames notStored{"serverMergeTime"};
    static constexpr FieldNames notRead{"id"};
};

template <>
struct RowShape<ZorvDocGroup> : RowShapeDefaults {
    static constexpr const char *table = "zorv_doc_group";
    static constexpr FieldNames notStored{"serverMergeTime"};
    static constexpr FieldNames notRead{"id"};
};

template <>
struct RowShape<ZorvDocNode> : RowShapeDefaults {
    static constexpr const char *table = "zorv_doc_node";
    static constexpr FieldNames notStored{"serverMergeTime", "pidTime"};
    static constexpr FieldNames notRead{"id"};
};

template <>
struct RowShape<ZorvDocNodeContent> : RowShapeDefaults {
    static constexpr const char *table = "zorv_doc_node_content";
    static constexpr FieldNames notStored{"serverMergeTime"};
    static constexpr FieldNames notRead{"id"};
};

template <>
struct RowShape<ZorvDocNodeContentRecord> : RowShapeDefaults {
    static constexpr const char *table = "zorv_doc_node_content_record";
};

// Collections and their items are addressed by uuid; the models' row ids are not taken back.
template <>
struct RowShape<ZorvLinkSet> : RowShapeDefaults {
    static constexpr const char *table = "zorv_link_set";
    static constexpr FieldNames notStored{"serverMergeTime"};
    static constexpr FieldNames notRead{"id"};
};

template <>
struct RowShape<ZorvLink> : RowShapeDefaults {
    static constexpr const char *table = "zorv_link";
    static constexpr FieldNames notStored{"serverMergeTime"};
    static constexpr FieldNames notRead{"id"};
};

template <>
struct RowShape<ZorvFileInfo> : RowShapeDefaults {
    static constexpr const char *table = "zorv_file_info";
};

// Project rows: a stored time of 0 and an empty uuid read as none.
struct ProjectRowShape : RowShapeDefaults {
    static constexpr bool zeroTimeIsNone = true;
    static constexpr bool emptyUuidIsNew = true;
};

template <>
struct RowShape<LocalZorvProject> : ProjectRowShape {
    static constexpr const char *table = "zorv_project";
};

template <>
struct RowShape<LocalZorvProjectModule> : ProjectRowShape {
    static constexpr const char *table = "zorv_project_module";
};

template <>
struct RowShape<LocalZorvProjectSkill> : ProjectRowShape {
    static constexpr const char *table = "zorv_project_skill";
};

template <>
struct RowShape<LocalZorvProjectIssue> : ProjectRowShape {
    static constexpr const char *table = "zorv_project_issue";
};

template <>
struct RowShape<LocalZorvProjectPermission> : ProjectRowShape {
    static constexpr const char *table = "zorv_project_permission";
};

template struct RowConverter<ZorvNote>;
template struct RowConverter<ZorvNoteRecord>;
template struct RowConverter<ZorvTask>;
template struct RowConverter<ZorvTaskNode>;
template struct RowConverter<ZorvTaskNodeNote>;
template struct RowConverter<ZorvTaskNodeNoteRecord>;
template struct RowConverter<ZorvTaskNodeRecord>;
template struct RowConverter<ZorvTaskNodeLink>;
template struct RowConverter<ZorvTaskNodeIssue>;
template struct RowConverter<ZorvTaskNodeFile>;
template struct RowConverter<ZorvDocRepository>;
template struct RowConverter<ZorvDocGroup>;
template struct RowConverter<ZorvDocNode>;
template struct RowConverter<ZorvDocNodeContent>;
template struct RowConverter<ZorvDocNodeContentRecord>;
template struct RowConverter<ZorvLinkSet>;
template struct RowConverter<ZorvLink>;
template struct RowConverter<ZorvFileInfo>;
template struct RowConverter<LocalZorvProject>;
template struct RowConverter<LocalZorvProjectModule>;
template struct RowConverter<LocalZorvProjectSkill>;
template struct RowConverter<LocalZorvProjectIssue>;
template struct RowConverter<LocalZorvProjectPermission>;

} // namespace zorv

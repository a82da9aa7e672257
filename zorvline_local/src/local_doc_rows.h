#pragma once
// Pieces of statement text the two document stores share.
#include "zorvline_client/records/doc_records.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sql_value.h"

#include <QString>
#include <QStringList>

namespace zorv::doc_rows {

// Live contents of live repositories. The repositories are a subquery, not one
// bound value each, so that any number of them fits into one statement.
inline const QString &liveContentFilter() {
    static const QString text = QStringLiteral(
        "deleted = 0 AND docRepoId IN (SELECT uuid FROM zorv_doc_repository WHERE deleted = 0)");
    return text;
}

// The condition, to append after the keyword test, that keeps only pages still in their
// tree: neither their node nor their folder is marked deleted. A page deleted in the
// tree, by the assistant or on another device keeps its content row for sync and history,
// and a later save of the page may make that row live again. A node or folder not stored
// here hides nothing. The deleted rows are read once per statement, and only rows that
// passed the keyword test look them up.
inline const QString &pageInTreeCondition() {
    static const QString text = QStringLiteral(
        " AND (docNodeId IS NULL OR docNodeId NOT IN "
        "(SELECT uuid FROM zorv_doc_node WHERE deleted = 1 AND uuid IS NOT NULL))"
        " AND (docGroupId IS NULL OR docGroupId NOT IN "
        "(SELECT uuid FROM zorv_doc_group WHERE deleted = 1 AND uuid IS NOT NULL))");
    return text;
}

// The uuids of the items of one target type that carry a live tag of one of
// `count` names (bound after it).
inline QString taggedTargets(const char *targetType, qsizetype count) {
    return QStringLiteral("SELECT r.targetId FROM zorv_tag_relation r INNER JOIN zorv_tag t ON r.tagUuid = t.uuid "
                          "WHERE r.targetType = '") +
           QLatin1String(targetType) +
           QStringLiteral("' AND r.deleted = 0 AND t.deleted = 0 AND t.name IN (") + placeholders(count) +
           QStringLiteral(") AND r.targetId IS NOT NULL");
}

// The search order: newest first, equal times by uuid.
inline const QString &newestFirst() {
    static const QString text = QStringLiteral(" ORDER BY createTime DESC, uuid DESC");
    return text;
}

// The whole rows of a search whose `choice` selects the ids of the page in
// order: the page is chosen on the ids and sort keys alone, so that the large
// texts are read only for the rows that are returned.
inline QString rowsOfChosenIds(const QString &choice) {
    return QStringLiteral("SELECT * FROM zorv_doc_node_content WHERE id IN (") + choice + u')' + newestFirst();
}

// A page's content is where its node is: the node's repository and group (when the node names
// them), and the node's title when the content names none. `node` is a row of the node with
// those three columns.
inline void placeContentAtNode(ZorvDocNodeContent &content, const SqlRow &node) {
    const std::optional<QString> repo = node.value(QStringLiteral("docRepoId")).toOptText();
    const std::optional<QString> group = node.value(QStringLiteral("docGroupId")).toOptText();
    const std::optional<QString> title = node.value(QStringLiteral("title")).toOptText();
    if (repo && !repo->isEmpty())
        content.docRepoId = repo;
    if (group && !group->isEmpty())
        content.docGroupId = group;
    if ((!content.title || content.title->isEmpty()) && title && !title->isEmpty())
        content.title = title;
}

// The statement that puts stored content rows where their node is, as placeContentAtNode
// does (rows an importer stored without repository, group or title, rows a move left behind).
// With `missingOnly` only empty repository and group fields are filled. `where` further picks
// the content rows (the table is "c", the node "n"); its values are bound after the statement's
// none. Update times stay: nothing the user wrote changes.
inline QString placeContentsAtNodes(bool missingOnly, const QString &where) {
    auto follows = [missingOnly](const char *column) {
        const QString c = QStringLiteral("c.") + QLatin1String(column);
        const QString n = QStringLiteral("n.") + QLatin1String(column);
        const QString nodeNames = n + QStringLiteral(" IS NOT NULL AND ") + n + QStringLiteral(" <> ''");
        return missingOnly ? QStringLiteral("((") + c + QStringLiteral(" IS NULL OR ") + c + QStringLiteral(" = '') AND ") +
                                 nodeNames + u')'
                           : QStringLiteral("(") + nodeNames + QStringLiteral(" AND ") + c + QStringLiteral(" IS NOT ") + n +
                                 u')';
    };
    const QString repo = follows("docRepoId");
    const QString group = follows("docGroupId");
    const QString title = QStringLiteral("((c.title IS NULL OR c.title = '') AND n.title IS NOT NULL AND n.title <> '')");
    QString sql = QStringLiteral("UPDATE zorv_doc_node_content AS c SET docRepoId = CASE WHEN ") + repo +
                  QStringLiteral(" THEN n.docRepoId ELSE c.docRepoId END, docGroupId = CASE WHEN ") + group +
                  QStringLiteral(" THEN n.docGroupId ELSE c.docGroupId END, title = CASE WHEN ") + title +
                  QStringLiteral(" THEN n.title ELSE c.title END FROM zorv_doc_node AS n WHERE n.uuid = c.docNodeId AND (") +
                  repo + QStringLiteral(" OR ") + group + QStringLiteral(" OR ") + title + u')';
    if (!where.isEmpty())
        sql += QStringLiteral(" AND (") + where + u')';
    return sql;
}

} // namespace zorv::doc_rows

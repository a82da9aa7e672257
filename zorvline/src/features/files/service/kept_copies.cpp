/*
 * Reads note and page bodies from two sources and returns both as KeptCopy records. Database rows
 * come page by page: readPage() picks the statement for a table, continues after a given row id
 * and reports the last id it saw, which the caller passes in for the next page. Editor caches take
 * two steps: editorCacheTexts() collects the raw strings from the config service, and
 * copiesOfCaches() parses them without touching that service. Both sources drop a copy without an
 * owner and share the same fallback for a missing content type.
 */
#include "features/files/service/kept_copies.h"

#include "core/config/config_service.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <exception>

namespace zorv::kept_copies {
namespace {

// The keys the note and document editors keep their unsaved typing under.
const QString kNoteCachePrefix = QStringLiteral("note.cache.");
const QString kPageCachePrefix = QStringLiteral("doc.cache.");

// Each statement names its columns owner, contentUuid, title, content and type, and
// takes the row id to continue after and the page size. A version carries no title or
// kind of its own: those of its note or page stand in.
const QString &pageStatement(Table table) {
    // The LEFT JOIN keeps a version whose note row no longer exists; its title then comes from
    // r.title. Otherwise a non-null title of the note wins over the one in the version.
    static const QString noteVersions = QStringLiteral(
        "SELECT r.id AS id, r.noteId AS owner, r.noteId AS contentUuid, COALESCE(n.title, r.title) AS title, "
        "r.noteContent AS content, COALESCE(r.noteType, n.noteType) AS type FROM zorv_note_record r "
        "LEFT JOIN zorv_note n ON n.uuid = r.noteId WHERE r.id > ? ORDER BY r.id LIMIT ?");
    // Here the version's own title and type win and the node's fill in only for null, the reverse
    // of the title order for notes.
    static const QString pageVersions = QStringLiteral(
        "SELECT r.id AS id, r.docNodeId AS owner, r.docContentId AS contentUuid, COALESCE(r.title, n.title) AS title, "
        "r.docNodeContent AS content, COALESCE(r.docNodeType, n.docNodeType) AS type "
        "FROM zorv_doc_node_content_record r LEFT JOIN zorv_doc_node n ON n.uuid = r.docNodeId "
        "WHERE r.id > ? ORDER BY r.id LIMIT ?");
    // The subquery leaves out a content whose repository is marked deleted, even when its own row
    // is live.
    static const QString pageContents = QStringLiteral(
        "SELECT id, docNodeId AS owner, uuid AS contentUuid, title, docNodeContent AS content, docNodeType AS type "
        "FROM zorv_doc_node_content WHERE deleted = 0 AND docRepoId IN (SELECT uuid FROM zorv_doc_repository "
        "WHERE deleted = 0) AND id > ? ORDER BY id LIMIT ?");
    switch (table) {
    case Table::noteVersions:
        return noteVersions;
    case Table::pageVersions:
        return pageVersions;
    case Table::pageContents:
        break;
    }
    return pageContents;
}

// Accepts a body stored as text or as a UTF-8 blob; null and numbers give an empty string, which
// readPage() treats as a missing owner.
QString keptText(const SqlValue &value) {
    if (value.isText())
        return value.toText();
    if (value.isBlob())
        return QString::fromUtf8(value.toBlob());
    return QString();
}

// Null and empty count alike, so the empty string keptText() makes of a null column also ends as
// "richtext".
QString typeOrRichText(const std::optional<QString> &type) {
    return type && !type->isEmpty() ? *type : QStringLiteral("richtext");
}

} // namespace

// Pages by row id instead of an offset, so rows deleted between two calls do not shift the next
// page. With afterId 0 and rows 3, 7 and 9, lastId becomes 9; an empty result returns afterId
// unchanged with rows 0.
QCoro::Task<Page> readPage(std::shared_ptr<SqliteDatabase> database, Table table, std::int64_t afterId) {
    const SqlRows rows =
        co_await database->query(pageStatement(table), sqlArgs(static_cast<long long>(afterId), kPageRows));
    Page page;
    page.rows = int(rows.size());
    page.lastId = afterId;
    for (const SqlRow &row : rows) {
        // Advanced before the owner check: a page full of rows without owner would otherwise be
        // read again from the same place.
        page.lastId = row.value(QStringLiteral("id")).toInt();
        KeptCopy copy;
        copy.owner = keptText(row.value(QStringLiteral("owner")));
        if (copy.owner.isEmpty())
            continue;
        copy.contentUuid = keptText(row.value(QStringLiteral("contentUuid")));
        const SqlValue title = row.value(QStringLiteral("title"));
        // A null title stays unset, distinct from a title stored as an empty string.
        if (!title.isNull())
            copy.title = keptText(title);
        copy.content = keptText(row.value(QStringLiteral("content")));
        copy.contentType = typeOrRichText(keptText(row.value(QStringLiteral("type"))));
        page.copies.append(std::move(copy));
    }
    co_return page;
}

QStringList editorCacheTexts(bool pages) {
    const QString &prefix = pages ? kPageCachePrefix : kNoteCachePrefix;
    QStringList texts;
    for (const QString &key : configService().keysWithPrefix(prefix)) {
        const std::optional<Json> value = configService().readRaw(key);
        // A value under the prefix that is missing or not a JSON string is passed over.
        if (value && value->is_string())
            texts.append(value->get<QString>());
    }
    return texts;
}

QList<KeptCopy> copiesOfCaches(const QStringList &texts, bool pages) {
    QList<KeptCopy> copies;
    for (const QString &text : texts) {
        const std::optional<Json> parsed = text.isEmpty() ? std::nullopt : tryParseOutsideJson(text.toUtf8());
        if (!parsed || !parsed->is_object())
            continue;
        KeptCopy copy;
        try {
            if (pages) {
                const ZorvDocNodeContent page = ZorvDocNodeContent::fromJson(*parsed);
                // Unlike a note, a page can lack its owner: without docNodeId the copy gets an
                // empty owner and is dropped below.
                copy.owner = page.docNodeId.value_or(QString());
                copy.contentUuid = page.uuid;
                copy.title = page.title;
                copy.content = page.docNodeContent.value_or(QString());
                copy.contentType = typeOrRichText(page.docNodeType);
            } else {
                const ZorvNote note = ZorvNote::fromJson(*parsed);
                copy.owner = note.uuid;
                copy.contentUuid = note.uuid;
                copy.title = note.title;
                copy.content = note.noteContent.value_or(QString());
                copy.contentType = typeOrRichText(note.noteType);
            }
        } catch (const std::exception &) {
            continue; // a field of another type: no cache the editor could load either
        }
        if (!copy.owner.isEmpty())
            copies.append(std::move(copy));
    }
    return copies;
}

} // namespace zorv::kept_copies

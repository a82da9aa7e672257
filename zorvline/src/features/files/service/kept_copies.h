#pragma once
// The bodies of notes and document pages that the file scans read beside the lists: the
// stored contents of pages, the earlier versions in the history tables and the unsaved
// typing in the editors' caches. A file that only a version or a cache names is still in
// use: a restore or the editor's next save brings it back.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;

struct KeptCopy {
    QString owner;       // the note's uuid, or the uuid of the page's node
    QString contentUuid; // a page's content uuid (a version names its content's); a note's own uuid
    std::optional<QString> title;
    QString content;
    QString contentType; // as stored; "richtext" when none is stored
};

namespace kept_copies {

enum class Table {
    noteVersions, // zorv_note_record, deleted versions too
    pageVersions, // zorv_doc_node_content_record, deleted versions too
    pageContents, // zorv_doc_node_content: live contents of live repositories, whatever their node
};

struct Page {
    QList<KeptCopy> copies;
    std::int64_t lastId = 0; // the last row id read; the next page starts after it
    int rows = 0;            // rows read (a row without owner gives no copy)
};

constexpr int kPageRows = 500;

// The rows of the table after the row `afterId`, in row order, at most kPageRows.
QCoro::Task<Page> readPage(std::shared_ptr<SqliteDatabase> database, Table table, std::int64_t afterId);

// The texts of the editors' caches of unsaved notes ("note.cache.<uuid>") or pages
// ("doc.cache.<uuid>") as stored now, read on the caller's thread.
QStringList editorCacheTexts(bool pages);
// What those texts hold, read without touching shared state (for a worker); a text that
// holds no readable cache is left out.
QList<KeptCopy> copiesOfCaches(const QStringList &texts, bool pages);

} // namespace kept_copies
} // namespace zorv

/*
 * Fills a space's database for tests by queueing plain SQL inserts, past the services that would
 * normally write such rows. The row methods return the object, so calls can be chained, and
 * nothing reaches the database until commit() sends the queue as one batch. One running counter
 * supplies the times of file and note rows, so they follow the order of the calls. richTextShowing
 * builds content in which a note or document shows given pictures.
 */
#pragma once
// Rows of a space's database written straight into its SQLite file, as other
// devices' merges leave them, for the file scans' tests and benchmarks; contents
// come from the rich-text writer.
#include "core/space/space_util.h"
#include "testsupport/run_task.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include <QDir>
#include <QFile>

namespace zorv::test {

// A rich-text document with one picture per uuid, each as an asset path.
inline QString richTextShowing(const QStringList &uuids, const QString &text = QStringLiteral("正文 😀")) {
    std::vector<richtext::BlockPtr> blocks{
        richtext::TextBlockNode::paragraph(QStringLiteral("p0"), richtext::InlineList({richtext::TextRun::create(text)}))};
    // Numbers the picture blocks img0, img1 and so on, so block ids stay distinct even when a uuid
    // is listed twice.
    int i = 0;
    for (const QString &uuid : uuids) {
        richtext::ImageBlockFields fields;
        // For a uuid u this gives assets/u/u.png.
        fields.file = QStringLiteral("assets/") + uuid + u'/' + uuid + QStringLiteral(".png");
        blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("img%1").arg(i++), fields));
    }
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

// Writes rows into one space's database file, batched.
class SpaceRows {
public:
    explicit SpaceRows(QString spaceId) : _spaceId(std::move(spaceId)) {}
    // Opened on first use and then kept. The path is looked up at that moment, so the space has to
    // be configured before the first commit.
    std::shared_ptr<SqliteDatabase> db() {
        if (!_db)
            _db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(_spaceId))));
        return _db;
    }
    // An empty path is stored as NULL, not as empty text. Both times are 1000 plus the rows queued
    // so far: the first row gets 1000, the next 1001.
    SpaceRows &file(const QString &uuid, std::int64_t size, bool deleted = false, const QString &path = QString()) {
        add(QStringLiteral("INSERT INTO zorv_file_info (uuid, userId, name, path, size, mimeType, hash, storageType, "
                           "deleted, createdOn, modifiedOn) VALUES (?, 0, ?, ?, ?, 'image/png', 'h', 'local', ?, ?, ?)"),
            sqlArgs(uuid, uuid + QStringLiteral(".png"), path.isEmpty() ? SqlValue() : SqlValue(path),
                    static_cast<long long>(size), deleted ? 1 : 0, static_cast<long long>(1000 + _n),
                    static_cast<long long>(1000 + _n)));
        return *this;
    }
    // Passing nullopt as noteType stores NULL, for a note without a type.
    SpaceRows &note(const QString &uuid, const QString &title, const QString &content, bool deleted = false,
                    std::optional<QString> noteType = QStringLiteral("richtext")) {
        add(QStringLiteral("INSERT INTO zorv_note (uuid, userId, title, noteType, noteContent, deleted, createTime, "
                           "updateTime) VALUES (?, 0, ?, ?, ?, ?, ?, ?)"),
            sqlArgs(uuid, title, noteType ? SqlValue(*noteType) : SqlValue(), content, deleted ? 1 : 0,
                    static_cast<long long>(1000 + _n), static_cast<long long>(1000 + _n)));
        return *this;
    }
    SpaceRows &docContent(const QString &uuid, const QString &docNodeId, const QString &content,
                          const QString &type = QStringLiteral("richtext")) {
        add(QStringLiteral("INSERT INTO zorv_doc_node_content (uuid, userId, docNodeId, title, docNodeType, "
                           "docNodeContent, deleted) VALUES (?, 0, ?, 't', ?, ?, 0)"),
            sqlArgs(uuid, docNodeId, type, content));
        return *this;
    }
    SpaceRows &taskNodeNote(const QString &uuid, const QString &taskNodeId, const QString &content) {
        add(QStringLiteral("INSERT INTO zorv_task_node_note_record (uuid, userId, taskNodeId, content, deleted) "
                           "VALUES (?, 0, ?, ?, 0)"),
            sqlArgs(uuid, taskNodeId, content));
        return *this;
    }
    SpaceRows &taskFile(const QString &uuid, const QString &taskNodeId, const QString &fileId) {
        add(QStringLiteral("INSERT INTO zorv_task_node_file (uuid, userId, taskNodeId, fileId, deleted) "
                           "VALUES (?, 0, ?, ?, 0)"),
            sqlArgs(uuid, taskNodeId, fileId));
        return *this;
    }
    // The queue is cleared after the batch has run, so rows stay queued if it throws. Rows never
    // committed are dropped with the object.
    void commit() {
        run(db()->batch(_pending));
        _pending.clear();
    }

private:
    // Counts rows of all kinds, and commit() does not reset the count, so times keep rising over
    // several batches.
    void add(const QString &sql, SqlArgs args) {
        _pending.append(SqlStatement{sql, std::move(args)});
        ++_n;
    }
    QString _spaceId;
    std::shared_ptr<SqliteDatabase> _db;
    QList<SqlStatement> _pending;
    int _n = 0;
};

} // namespace zorv::test

#pragma once
// A random sequence of writes through the services the screens and tools call, over every
// kind that travels (notes of each kind, repositories, groups, pages and their contents,
// tasks, items with their notes, records, links, issues and files, tags, collections and their
// links, files), on a copy of a
// space; and what the sequence wrote, so that a check can ask for it on every copy.
#include "core/space/space_util.h"
#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/links_tags/service/link_service.h"
#include "features/links_tags/service/tag_service.h"
#include "features/note/service/note_service.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "testsupport/test_support.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/zorv_tag.h"

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <random>
#include <utility>

namespace zorv::converge {

// The tables whose rows travel between copies, with the key a row is known by. An item's note
// travels as its records (the versions a device keeps of it stay there); the row that points an
// item at its current record is made by each device, so only what it points at is compared.
struct SyncedTable {
    const char *table;
    const char *key;
    const char *where = "1";
    const char *only = nullptr; // the compared columns, when not all of them
};
inline const SyncedTable kSyncedTables[] = {
    {"zorv_note", "uuid"},
    {"zorv_doc_repository", "uuid"},
    {"zorv_doc_group", "uuid"},
    {"zorv_doc_node", "uuid"},
    {"zorv_doc_node_content", "uuid"},
    {"zorv_task", "uuid"},
    {"zorv_task_node", "uuid"},
    {"zorv_task_node_note_record", "uuid", "type IS NULL OR type <> 'version'"},
    {"zorv_task_node_note", "taskNodeId", "1", "recordId,deleted"},
    {"zorv_task_node_file", "uuid"},
    {"zorv_task_node_issue", "uuid"},
    {"zorv_task_node_link", "uuid"},
    {"zorv_task_node_record", "uuid"},
    {"zorv_link_set", "uuid"},
    {"zorv_link", "uuid"},
    // Tags are known by their names: a copy that meets a name in a row makes the tag itself.
    {"zorv_tag", "name", "1", "name,color,icon,description,parentId,sortOrder,deleted"},
    {"zorv_file_info", "uuid"},
};

// Columns that belong to one device and are not compared: the row id of its file, when this
// device merged the row, and where this device keeps a file's bytes (the bytes are compared by
// their hash instead).
inline bool perDeviceColumn(const QString &table, const QString &column) {
    if (column == u"id" || column == u"serverMergeTime")
        return true;
    return table == u"zorv_file_info" && column == u"path";
}

inline std::shared_ptr<SqliteDatabase> databaseOf(const QString &space) {
    return test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space))));
}
// The first column of a query, each value as SQLite's quote() writes it when `quoted`.
inline QStringList firstColumn(const QString &space, const QString &sql, SqlArgs args = {}) {
    QStringList out;
    for (const SqlRow &r : test::run(databaseOf(space)->query(sql, args)))
        out << (r.at(0).isNull() ? QStringLiteral("NULL") : r.at(0).isInt() ? QString::number(r.at(0).toInt()) : r.at(0).toText());
    return out;
}
inline QStringList columnsOf(const QString &space, const QString &table) {
    QStringList out;
    for (const SqlRow &r : test::run(databaseOf(space)->query(QStringLiteral("PRAGMA table_info(%1)").arg(table))))
        out << r.at(1).toText();
    return out;
}
// Every row of the table by its key: "column=quoted value" of each compared column.
inline QMap<QString, QStringList> rowsOf(const QString &space, const SyncedTable &t) {
    const QString table = QString::fromLatin1(t.table);
    QStringList parts;
    QStringList names;
    const QStringList only = t.only ? QString::fromLatin1(t.only).split(u',') : QStringList();
    for (const QString &c : columnsOf(space, table)) {
        if (perDeviceColumn(table, c) || (!only.isEmpty() && !only.contains(c)))
            continue;
        names << c;
        parts << QStringLiteral("quote(%1)").arg(c);
    }
    QMap<QString, QStringList> out;
    const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                            .arg(QString::fromLatin1(t.key), parts.join(u','), table, QString::fromLatin1(t.where));
    for (const SqlRow &r : test::run(databaseOf(space)->query(sql))) {
        QStringList fields;
        for (int i = 0; i < names.size(); ++i)
            fields << names[i] + u'=' + r.at(i + 1).toText();
        out.insert(r.at(0).toText(), fields);
    }
    return out;
}
// What differs between two copies' rows of the table (empty when they are the same).
inline QStringList differences(const QString &a, const QString &b, const SyncedTable &t, int limit = 8) {
    const QMap<QString, QStringList> left = rowsOf(a, t);
    const QMap<QString, QStringList> right = rowsOf(b, t);
    QStringList out;
    QSet<QString> keys(left.keyBegin(), left.keyEnd());
    for (auto it = right.keyBegin(); it != right.keyEnd(); ++it)
        keys.insert(*it);
    QStringList sorted(keys.begin(), keys.end());
    sorted.sort();
    for (const QString &key : sorted) {
        if (out.size() >= limit)
            break;
        const auto l = left.constFind(key);
        const auto r = right.constFind(key);
        if (l == left.cend() || r == right.cend()) {
            // A row deleted on the only copies that ever held it (written and deleted before it
            // left them) need not travel: no copy shows it.
            const QStringList &held = l == left.cend() ? *r : *l;
            if (held.contains(QStringLiteral("deleted=1")))
                continue;
            out << QStringLiteral("%1 %2: only on %3").arg(QString::fromLatin1(t.table), key, l == left.cend() ? b : a);
            continue;
        }
        QStringList fields;
        for (int i = 0; i < l->size() && i < r->size(); ++i)
            if (l->at(i) != r->at(i))
                fields << l->at(i) + QStringLiteral(" / ") + r->at(i).section(u'=', 1);
        if (!fields.isEmpty())
            out << QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(t.table), key, fields.join(QStringLiteral("; ")));
    }
    return out;
}

// A value the sequence wrote last into a row, or its deletion.
struct Written {
    QString table;
    QString keyColumn;
    QString key;
    QString column;  // empty: the row only has to exist
    QString quoted;  // the value as quote() writes it
    bool deleted = false;
    QString line() const {
        return QStringList{table, keyColumn, key, column, quoted, deleted ? QStringLiteral("1") : QStringLiteral("0")}.join(u'\t');
    }
    static std::optional<Written> fromLine(const QString &line) {
        const QStringList f = line.split(u'\t');
        if (f.size() != 6)
            return std::nullopt;
        return Written{f[0], f[1], f[2], f[3], f[4], f[5] == u"1"};
    }
};

inline QString quotedText(const QString &text) {
    QString q = text;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// What the sequence wrote, row by row: the last value of each row, and the rows whose last
// value another write may have overwritten legitimately (a deletion of what holds them, or a
// copy that rewrote the row from an older copy of it).
class Ledger {
public:
    void wrote(const Written &w) {
        const QString id = w.table + u' ' + w.key;
        _last.insert(id, w);
        if (!w.deleted)
            _contested.remove(id);
        if (w.deleted)
            _deleted.insert(id);
        else if (_deleted.contains(id))
            _contested.insert(id); // written again by a copy that had not seen the deletion
    }
    // A write of `space` rewrites the row as that copy holds it: the expectation stands only
    // when that copy holds the expected value already.
    void rewrote(const QString &space, const QString &table, const QString &keyColumn, const QString &key) {
        const QString id = table + u' ' + key;
        const auto it = _last.constFind(id);
        if (it == _last.cend() || it->column.isEmpty() || it->deleted)
            return;
        const QStringList now = firstColumn(
            space, QStringLiteral("SELECT quote(%1) FROM %2 WHERE %3 = ?").arg(it->column, table, keyColumn), sqlArgs(key));
        if (now.value(0) != it->quoted)
            _contested.insert(id);
    }
    // Whether every copy that holds the row holds it deleted (a row deleted before it left them).
    static bool deletedWhereHeld(const Written &w, const QStringList &copies) {
        for (const QString &space : copies) {
            const QStringList held = firstColumn(
                space, QStringLiteral("SELECT deleted FROM %1 WHERE %2 = ?").arg(w.table, w.keyColumn), sqlArgs(w.key));
            if (!held.isEmpty() && held.first() != u"1")
                return false;
        }
        return true;
    }
    // What a copy lacks of the sequence's writes (`copies`: all of them).
    QStringList missingOn(const QString &space, const QStringList &copies) const {
        QStringList out;
        for (auto it = _last.cbegin(); it != _last.cend(); ++it) {
            const Written &w = it.value();
            const QString column = w.column.isEmpty() ? w.keyColumn : w.column;
            const QStringList found =
                firstColumn(space, QStringLiteral("SELECT quote(%1) || ' ' || deleted FROM %2 WHERE %3 = ?").arg(column, w.table, w.keyColumn),
                            sqlArgs(w.key));
            if (found.isEmpty()) {
                if (!deletedWhereHeld(w, copies))
                    out << QStringLiteral("%1 %2 is missing").arg(w.table, w.key);
                continue;
            }
            if (_contested.contains(it.key()))
                continue;
            const QString value = found.first().section(u' ', 0, -2);
            const bool deleted = found.first().section(u' ', -1) == u"1";
            if (w.deleted && !deleted)
                out << QStringLiteral("%1 %2 is not deleted").arg(w.table, w.key);
            else if (!w.deleted && !w.column.isEmpty() && value != w.quoted)
                out << QStringLiteral("%1 %2 %3 is %4, not %5").arg(w.table, w.key, w.column, value.left(80), w.quoted.left(80));
        }
        return out;
    }
    // The rows whose last value another write may have overwritten (as "table key").
    QStringList contestedRows() const { return QStringList(_contested.cbegin(), _contested.cend()); }
    void contest(const QString &row) { _contested.insert(row); }
    QStringList lines() const {
        QStringList out;
        for (const Written &w : _last)
            out << w.line();
        return out;
    }
    qsizetype size() const { return _last.size(); }
    qsizetype contested() const { return _contested.size(); }

private:
    QMap<QString, Written> _last;
    QSet<QString> _deleted;
    QSet<QString> _contested;
};

// The picture files the sequence made, with the hash of their bytes.
using FileHashes = QMap<QString, QString>;

inline QString sha256Of(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One random write at a time on a copy, through the copy's services.
class Sequence {
public:
    explicit Sequence(unsigned seed) : _rng(seed) {}
    Ledger ledger;
    FileHashes files;
    QStringList log;  // the operations, for failure messages
    // The operations that touched what the texts name (uuids), for failure messages.
    QString logOf(const QStringList &texts, int limit = 40) const {
        QSet<QString> uuids;
        static const QRegularExpression uuid(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
        for (const QString &t : texts)
            for (auto it = uuid.globalMatch(t); it.hasNext();)
                uuids.insert(it.next().captured());
        QStringList out;
        for (const QString &line : log)
            for (const QString &u : uuids)
                if (line.contains(u) && out.size() < limit) {
                    out << line;
                    break;
                }
        return out.join(u'\n');
    }
    int operations = 0;
    // Rows no later write touches (nor points at): they must reach the other copies by the sync
    // alone, as a row that is never written again has to.
    QSet<QString> leftAlone;

    // Only the kinds a space's first upload packs (no tags, collections, links, items' notes or
    // pictures): the writes made before a back end is set up, where the others are known not to travel.
    bool packedKindsOnly = false;

    // One operation on the copy; its writes go to the ledger.
    void step(const QString &space) {
        ++operations;
        waitForNextMillisecond();
        int kind = pick(15);
        if (packedKindsOnly && (kind >= 9 && kind <= 12))
            kind = 13;
        switch (kind) {
        case 14: attachment(space); break;
        case 0: case 1: note(space); break;
        case 2: repository(space); break;
        case 3: group(space); break;
        case 4: case 5: node(space); break;
        case 6: task(space); break;
        case 7: case 8: item(space); break;
        case 9: tag(space); break;
        case 10: collection(space); break;
        case 11: link(space); break;
        case 12: picture(space); break;
        default: content(space); break;
        }
        rechecked();
    }

    // The group deleted on the copy, with its pages and their contents.
    void deleteGroup(const QString &space, const ZorvDocGroup &g) {
        rewrote(space, "zorv_doc_node", QStringLiteral("docGroupId = ?"), sqlArgs(g.uuid));
        // The deletion takes the contents of the group's pages too, also one whose own group is
        // another (its page moved here while it was written on a copy that had not seen the move,
        // kept so by an earlier program's merge), as the deletion itself does.
        const QString contents =
            QStringLiteral("docGroupId = ? OR docNodeId IN (SELECT uuid FROM zorv_doc_node WHERE docGroupId = ?)");
        rewrote(space, "zorv_doc_node_content", contents, sqlArgs(g.uuid, g.uuid));
        // Named in the log, so that a failure about a page's content shows the deletion of its group.
        const QStringList pages = firstColumn(
            space, QStringLiteral("SELECT DISTINCT docNodeId FROM zorv_doc_node_content WHERE deleted = 0 AND (%1)").arg(contents),
            sqlArgs(g.uuid, g.uuid));
        if (!pages.isEmpty())
            log << QString::number(operations) + u' ' + space.left(8) + QStringLiteral(" the deletion of group ") + g.uuid +
                       QStringLiteral(" takes the contents of ") + pages.join(u' ');
        test::run(DocServiceImpl::getInstance(space).deleteDocGroup(g));
        record(space, "zorv_doc_group", g.uuid, "", QString(), true);
        rechecked();
    }

private:
    struct Rewrite {
        QString space;
        const char *table;
        QString where;
        SqlArgs args;
    };
    QList<Rewrite> _rewrites; // the current operation's
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
    QString text(const char *prefix) {
        static const char *const words[] = {"笔记", "计划", "旅行✈", "读书", "🙂", "Ünïcode", "会议", "草稿", "O'Brien"};
        return QString::fromUtf8(prefix) + u' ' + QString::fromUtf8(words[pick(9)]) + u' ' + QString::number(++_counter);
    }
    // Two writes of one row never share a millisecond, so the later one is the later one.
    static void waitForNextMillisecond() {
        static qint64 last = 0;
        test::waitUntil([] { return QDateTime::currentMSecsSinceEpoch() > last; }, std::chrono::seconds(1));
        last = QDateTime::currentMSecsSinceEpoch();
    }
    // A live row of the copy that is not left alone, or none.
    std::optional<QString> anyLive(const QString &space, const char *table, const QString &where = QString(), SqlArgs args = {}) {
        QStringList uuids = firstColumn(
            space, QStringLiteral("SELECT uuid FROM %1 WHERE deleted = 0 %2 ORDER BY uuid").arg(QString::fromLatin1(table), where), args);
        uuids.removeIf([this](const QString &uuid) { return leftAlone.contains(uuid); });
        if (uuids.isEmpty())
            return std::nullopt;
        return uuids[pick(int(uuids.size()))];
    }
    void record(const QString &space, const char *table, const QString &key, const char *column, const QString &quoted,
                bool deleted = false, const char *keyColumn = "uuid") {
        Written w{QString::fromLatin1(table), QString::fromLatin1(keyColumn), key, QString::fromLatin1(column), quoted, deleted};
        ledger.wrote(w);
        log << QString::number(operations) + u' ' + space.left(8) + u' ' + w.line();
    }
    // The rows of `table` that match are rewritten as this copy holds them; each is known to the
    // ledger by the key its writes are recorded under (a page's content by its page).
    // Asked before the write and again once it is done (rechecked()): a row that reached the copy
    // in between (a sync runs beside the writes) is rewritten as the copy held it then.
    void rewrote(const QString &space, const char *table, const QString &where, SqlArgs args) {
        const QString keyColumn = QLatin1String(table) == "zorv_doc_node_content" ? QStringLiteral("docNodeId") : QStringLiteral("uuid");
        const QString sql = QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3").arg(keyColumn, QString::fromLatin1(table), where);
        for (const QString &key : firstColumn(space, sql, args))
            ledger.rewrote(space, QString::fromLatin1(table), keyColumn, key);
        _rewrites.append(Rewrite{space, table, where, std::move(args)});
    }
    // The rows the operation's writes rewrote, as they came out of them.
    void rechecked() {
        const QList<Rewrite> rewrites = std::exchange(_rewrites, {});
        for (const Rewrite &r : rewrites) {
            const QString keyColumn = QLatin1String(r.table) == "zorv_doc_node_content" ? QStringLiteral("docNodeId") : QStringLiteral("uuid");
            const QString sql = QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3").arg(keyColumn, QString::fromLatin1(r.table), r.where);
            for (const QString &key : firstColumn(r.space, sql, r.args))
                ledger.rewrote(r.space, QString::fromLatin1(r.table), keyColumn, key);
        }
    }

    void note(const QString &space) {
        NoteServiceImpl &notes = NoteServiceImpl::getInstance(space);
        const std::optional<QString> target = anyLive(space, "zorv_note");
        const int action = target ? pick(4) : 0;
        if (action == 0) {
            static const char *const kinds[] = {"richtext", "mindmap", "drawboard"};
            static const char *const tags[] = {R"(["工作"])", R"(["旅行✈","读书"])", ""};
            ZorvNote n;
            n.title = text("标题");
            n.noteType = QString::fromLatin1(kinds[pick(3)]);
            n.noteContent = text("内容");
            n.textContent = n.noteContent;
            if (const char *t = tags[pick(3)]; *t)
                n.tags = QString::fromUtf8(t);
            const std::optional<ZorvNote> stored = test::run(notes.createNote(n));
            if (stored)
                record(space, "zorv_note", stored->uuid, "title", quotedText(*n.title));
            return;
        }
        std::optional<ZorvNote> n = test::run(notes.queryNoteByUuid(*target));
        if (!n)
            return;
        if (action == 3) {
            test::run(notes.deleteNote({*target}));
            record(space, "zorv_note", *target, "", QString(), true);
        } else if (action == 1) {
            n->title = text("改名");
            test::run(notes.updateNote(*n));
            record(space, "zorv_note", *target, "title", quotedText(*n->title));
        } else {
            n->noteContent = text("改写");
            n->textContent = n->noteContent;
            test::run(notes.updateNote(*n));
            record(space, "zorv_note", *target, "noteContent", quotedText(*n->noteContent));
        }
    }
    void repository(const QString &space) {
        DocServiceImpl &docs = DocServiceImpl::getInstance(space);
        const std::optional<QString> target = anyLive(space, "zorv_doc_repository");
        const int action = target ? pick(6) : 0;
        if (action <= 2) {
            ZorvDocRepository r;
            r.title = text("文档库");
            test::run(docs.createDocRepository(r));
            record(space, "zorv_doc_repository", r.uuid, "title", quotedText(*r.title));
            return;
        }
        std::optional<ZorvDocRepository> r = test::run(docs.queryDocRepo(*target));
        if (!r)
            return;
        if (action == 5) {
            rewrote(space, "zorv_doc_group", QStringLiteral("docRepoId = ?"), sqlArgs(*target));
            rewrote(space, "zorv_doc_node", QStringLiteral("docRepoId = ?"), sqlArgs(*target));
            rewrote(space, "zorv_doc_node_content", QStringLiteral("docRepoId = ?"), sqlArgs(*target));
            test::run(docs.deleteDocRepository(*r));
            record(space, "zorv_doc_repository", *target, "", QString(), true);
        } else {
            r->title = text("库改名");
            test::run(docs.updateDocRepository(*r));
            record(space, "zorv_doc_repository", *target, "title", quotedText(*r->title));
        }
    }
    void group(const QString &space) {
        DocServiceImpl &docs = DocServiceImpl::getInstance(space);
        const std::optional<QString> repo = anyLive(space, "zorv_doc_repository");
        if (!repo)
            return repository(space);
        const std::optional<QString> target = anyLive(space, "zorv_doc_group");
        const int action = target ? pick(6) : 0;
        if (action <= 1) {
            ZorvDocGroup g;
            g.docRepoId = *repo;
            g.title = text("分组");
            g.orderIndex = pick(100);
            test::run(docs.createDocGroup(g));
            record(space, "zorv_doc_group", g.uuid, "title", quotedText(*g.title));
            return;
        }
        std::optional<ZorvDocGroup> g = test::run(docs.queryDocGroup(*target));
        if (!g)
            return;
        if (action == 5) {
            deleteGroup(space, *g);
        } else if (action == 4) {
            g->orderIndex = 100 + pick(100); // a move in the repository's order
            test::run(docs.updateDocGroup(*g));
            record(space, "zorv_doc_group", *target, "orderIndex", QString::number(*g->orderIndex));
        } else {
            g->title = text("组改名");
            test::run(docs.updateDocGroup(*g));
            record(space, "zorv_doc_group", *target, "title", quotedText(*g->title));
        }
    }
    void node(const QString &space) {
        DocServiceImpl &docs = DocServiceImpl::getInstance(space);
        const std::optional<QString> groupId = anyLive(space, "zorv_doc_group");
        if (!groupId)
            return group(space);
        const std::optional<ZorvDocGroup> g = test::run(docs.queryDocGroup(*groupId));
        if (!g)
            return;
        const std::optional<QString> target = anyLive(space, "zorv_doc_node");
        const int action = target ? pick(6) : 0;
        if (action <= 1) {
            ZorvDocNode n;
            n.docGroupId = g->uuid;
            n.docRepoId = g->docRepoId;
            n.title = text("页面");
            n.docNodeType = pick(2) ? QStringLiteral("richtext") : QStringLiteral("mindmap");
            n.orderIndex = pick(100);
            if (pick(2))
                n.puuid = anyLive(space, "zorv_doc_node", QStringLiteral("AND docGroupId = ?"), sqlArgs(g->uuid));
            test::run(docs.createDocNode(n));
            record(space, "zorv_doc_node", n.uuid, "title", quotedText(*n.title));
            return;
        }
        std::optional<ZorvDocNode> n = test::run(docs.queryNode(*target));
        if (!n)
            return;
        if (action == 5) {
            rewrote(space, "zorv_doc_node_content", QStringLiteral("docNodeId = ?"), sqlArgs(*target));
            rewrote(space, "zorv_doc_node", QStringLiteral("puuid = ?"), sqlArgs(*target));
            test::run(docs.deleteDocNode(*n));
            record(space, "zorv_doc_node", *target, "", QString(), true);
        } else if (action == 4) {
            // To another group of its repository, at the top of its tree.
            const std::optional<QString> to =
                anyLive(space, "zorv_doc_group", QStringLiteral("AND docRepoId = ?"), sqlArgs(n->docRepoId.value_or(QString())));
            if (!to)
                return;
            rewrote(space, "zorv_doc_node_content", QStringLiteral("docNodeId = ?"), sqlArgs(*target));
            rewrote(space, "zorv_doc_node", QStringLiteral("puuid = ?"), sqlArgs(*target));
            n->docGroupId = *to;
            n->puuid = std::nullopt;
            test::run(docs.updateDocNode(*n));
            test::run(docs.moveDocNodeContents({*n}));
            record(space, "zorv_doc_node", *target, "docGroupId", quotedText(*to));
        } else {
            // Its content rows take the new title, as this copy holds them.
            rewrote(space, "zorv_doc_node_content", QStringLiteral("docNodeId = ?"), sqlArgs(*target));
            n->title = text("页改名");
            test::run(docs.updateDocNode(*n));
            record(space, "zorv_doc_node", *target, "title", quotedText(*n->title));
        }
    }
    // The body of a page, as its editor saves it.
    void content(const QString &space) {
        DocServiceImpl &docs = DocServiceImpl::getInstance(space);
        const std::optional<QString> target = anyLive(space, "zorv_doc_node");
        if (!target)
            return node(space);
        const std::optional<ZorvDocNode> n = test::run(docs.queryNode(*target));
        if (!n)
            return;
        std::optional<ZorvDocNodeContent> c = test::run(docs.queryNodeContent(*target));
        if (!c) {
            c = ZorvDocNodeContent();
            c->docNodeId = n->uuid;
            c->docRepoId = n->docRepoId;
            c->docGroupId = n->docGroupId;
            c->title = n->title;
            c->docNodeType = n->docNodeType;
        }
        c->docNodeContent = text("正文");
        c->textContent = c->docNodeContent;
        c->top = pick(2) == 0;
        rewrote(space, "zorv_doc_node", QStringLiteral("uuid = ?"), sqlArgs(*target));
        test::run(docs.updateDocNodeContent(*c));
        record(space, "zorv_doc_node_content", *target, "textContent", quotedText(*c->textContent), false, "docNodeId");
    }
    void task(const QString &space) {
        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(space);
        const std::optional<QString> target = anyLive(space, "zorv_task");
        const int action = target ? pick(5) : 0;
        if (action <= 1) {
            ZorvTask t;
            t.name = text("任务");
            t.description = text("说明");
            const ZorvTask stored = test::run(tasks.createTask(t));
            record(space, "zorv_task", stored.uuid, "name", quotedText(*t.name));
            return;
        }
        std::optional<ZorvTask> t = test::run(tasks.queryTask(*target));
        if (!t)
            return;
        if (action == 4) {
            rewrote(space, "zorv_task_node", QStringLiteral("taskId = ?"), sqlArgs(*target));
            test::run(tasks.deleteTask({*target}));
            record(space, "zorv_task", *target, "", QString(), true);
        } else if (action == 3) {
            t->description = text("改说明");
            test::run(tasks.updateTask(*t));
            record(space, "zorv_task", *target, "description", quotedText(*t->description));
        } else {
            t->name = text("任务改名");
            test::run(tasks.updateTask(*t));
            record(space, "zorv_task", *target, "name", quotedText(*t->name));
        }
    }
    void item(const QString &space) {
        TaskServiceImpl &tasks = TaskServiceImpl::getInstance(space);
        const std::optional<QString> taskId = anyLive(space, "zorv_task");
        if (!taskId)
            return task(space);
        const std::optional<QString> target = anyLive(space, "zorv_task_node");
        const int action = target ? pick(6) : 0;
        if (action <= 1) {
            ZorvTaskNode n;
            n.taskId = *taskId;
            n.name = text("事项");
            if (pick(2))
                n.puuid = anyLive(space, "zorv_task_node", QStringLiteral("AND taskId = ?"), sqlArgs(*taskId));
            const ZorvTaskNode stored = test::run(tasks.createTaskNode(n));
            record(space, "zorv_task_node", stored.uuid, "name", quotedText(*n.name));
            return;
        }
        const QList<ZorvTaskNode> found = test::run(tasks.queryTaskNodesByUuids({*target}));
        if (found.isEmpty())
            return;
        ZorvTaskNode n = found.first();
        if (action == 5) {
            rewrote(space, "zorv_task_node", QStringLiteral("puuid = ?"), sqlArgs(*target));
            test::run(tasks.deleteTaskNodeList({*target}));
            record(space, "zorv_task_node", *target, "", QString(), true);
        } else if (action == 4) {
            // Under another task, at its top.
            n.taskId = *taskId;
            n.puuid = std::nullopt;
            rewrote(space, "zorv_task_node", QStringLiteral("puuid = ?"), sqlArgs(*target));
            test::run(tasks.updateTaskNode(n));
            record(space, "zorv_task_node", *target, "taskId", quotedText(*taskId));
        } else if (action == 3 && !packedKindsOnly) {
            // The item's note, as its editor keeps it.
            const QString body = text("事项笔记");
            const std::optional<ZorvTaskNodeNoteRecord> kept = test::run(tasks.queryTaskNodeNote(*target));
            const std::optional<ZorvTaskNodeNoteRecord> written =
                kept ? test::run(tasks.updateTaskNodeNote(*target, body)) : test::run(tasks.createTaskNodeNote(*target, body));
            if (written)
                record(space, "zorv_task_node_note_record", written->uuid, "content", quotedText(body));
        } else {
            n.name = text("事项改名");
            test::run(tasks.updateTaskNode(n));
            record(space, "zorv_task_node", *target, "name", quotedText(*n.name));
        }
    }
    // What an item carries besides its note: event records, links, issues and files, each made,
    // changed or deleted as the item's pages do.
    void attachment(const QString &space) {
        TaskRecordsServiceImpl &items = TaskRecordsServiceImpl::getInstance(space);
        const std::optional<QString> itemId = anyLive(space, "zorv_task_node");
        if (!itemId)
            return item(space);
        static const char *const tables[] = {"zorv_task_node_record", "zorv_task_node_link", "zorv_task_node_issue",
                                             "zorv_task_node_file"};
        const int kind = pick(4);
        const char *table = tables[kind];
        const std::optional<QString> target = anyLive(space, table);
        const int action = target ? pick(5) : 0;
        if (action == 4) {
            switch (kind) {
            case 0: test::run(items.deleteTaskNodeRecord(*target)); break;
            case 1: test::run(items.deleteTaskLink(*target)); break;
            case 2: test::run(items.deleteTaskIssue(*target)); break;
            default: test::run(items.deleteTaskFile(*target)); break;
            }
            record(space, table, *target, "", QString(), true);
            return;
        }
        if (action >= 2) {
            // The whole row is written back as this copy holds it, with one field changed.
            rewrote(space, table, QStringLiteral("uuid = ?"), sqlArgs(*target));
            const QString changed = text("附改");
            switch (kind) {
            case 0: {
                ZorvTaskNodeRecord r = storedAs<ZorvTaskNodeRecord>(space, table, *target);
                r.eventData = changed;
                test::run(items.updateTaskNodeRecord(r));
                record(space, table, *target, "eventData", quotedText(changed));
                break;
            }
            case 1: {
                ZorvTaskNodeLink l = storedAs<ZorvTaskNodeLink>(space, table, *target);
                l.title = changed;
                test::run(items.updateTaskLink(l));
                record(space, table, *target, "title", quotedText(changed));
                break;
            }
            case 2: {
                ZorvTaskNodeIssue i = storedAs<ZorvTaskNodeIssue>(space, table, *target);
                i.answer = changed;
                test::run(items.updateTaskIssue(i));
                record(space, table, *target, "answer", quotedText(changed));
                break;
            }
            default: {
                ZorvTaskNodeFile f = storedAs<ZorvTaskNodeFile>(space, table, *target);
                f.fileName = changed;
                test::run(items.updateTaskFile(f));
                record(space, table, *target, "fileName", quotedText(changed));
                break;
            }
            }
            return;
        }
        const QString made = text("附");
        switch (kind) {
        case 0: {
            ZorvTaskNodeRecord r;
            r.taskId = firstColumn(space, QStringLiteral("SELECT taskId FROM zorv_task_node WHERE uuid = ?"), sqlArgs(*itemId)).value(0);
            r.taskNodeId = *itemId;
            r.eventType = QStringLiteral("progress");
            r.eventData = made;
            test::run(items.createTaskNodeRecord(r));
            record(space, table, r.uuid, "eventData", quotedText(made));
            break;
        }
        case 1: {
            ZorvTaskNodeLink l;
            l.taskNodeId = *itemId;
            l.title = made;
            l.link = QStringLiteral("https://example.com/item/") + QString::number(++_counter);
            test::run(items.createTaskLink(l));
            record(space, table, l.uuid, "title", quotedText(made));
            break;
        }
        case 2: {
            ZorvTaskNodeIssue i;
            i.taskNodeId = *itemId;
            i.title = made;
            test::run(items.createTaskIssue(i));
            record(space, table, i.uuid, "title", quotedText(made));
            break;
        }
        default: {
            ZorvTaskNodeFile f;
            f.taskNodeId = *itemId;
            f.fileName = made;
            test::run(items.createTaskFile(f));
            record(space, table, f.uuid, "fileName", quotedText(made));
            break;
        }
        }
    }
    template <class R>
    static R storedAs(const QString &space, const char *table, const QString &uuid) {
        const SqlRows rows = test::run(databaseOf(space)->query(
            QStringLiteral("SELECT * FROM %1 WHERE uuid = ? AND userId = 0").arg(QString::fromLatin1(table)), sqlArgs(uuid)));
        return rows.isEmpty() ? R() : RowConverter<R>::fromRow(rows.first());
    }
    // Tags of their own (the rows' tags come with the rows).
    void tag(const QString &space) {
        TagServiceImpl &tags = TagServiceImpl::getInstance(space);
        const std::optional<QString> target = anyLive(space, "zorv_tag", QStringLiteral("AND name LIKE '标签%'"));
        const int action = target ? pick(4) : 0;
        if (action <= 1) {
            const ZorvTag stored = test::run(tags.saveTag(ZorvTag(QStringLiteral("标签 ") + QString::number(++_counter))));
            record(space, "zorv_tag", stored.name, "", QString(), false, "name");
            return;
        }
        const QString name = firstColumn(space, QStringLiteral("SELECT name FROM zorv_tag WHERE uuid = ?"), sqlArgs(*target)).value(0);
        if (action == 3) {
            test::run(tags.deleteTag(name));
            record(space, "zorv_tag", name, "", QString(), true, "name");
        } else {
            const QString renamed = QStringLiteral("标签 改 ") + QString::number(++_counter);
            test::run(tags.renameTag(name, renamed));
            record(space, "zorv_tag", renamed, "", QString(), false, "name");
        }
    }
    void collection(const QString &space) {
        ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(space);
        const std::optional<QString> target = anyLive(space, "zorv_link_set");
        const int action = target ? pick(5) : 0;
        if (action <= 1) {
            ZorvLinkSet s;
            s.title = text("收藏夹");
            const std::optional<ZorvLinkSet> stored = test::run(links.createLinkSet(s));
            if (stored)
                record(space, "zorv_link_set", stored->uuid, "title", quotedText(*s.title));
            return;
        }
        std::optional<ZorvLinkSet> s = test::run(links.queryLinkSet(*target));
        if (!s)
            return;
        if (action == 4) {
            rewrote(space, "zorv_link", QStringLiteral("linkSetId = ?"), sqlArgs(*target));
            test::run(links.deleteLinkSet(*target));
            record(space, "zorv_link_set", *target, "", QString(), true);
        } else {
            s->title = text("收藏改名");
            test::run(links.updateLinkSet(*s));
            record(space, "zorv_link_set", *target, "title", quotedText(*s->title));
        }
    }
    void link(const QString &space) {
        ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(space);
        const std::optional<QString> set = anyLive(space, "zorv_link_set");
        if (!set)
            return collection(space);
        const std::optional<QString> target = anyLive(space, "zorv_link");
        if (target && pick(3) == 0) {
            test::run(links.deleteLink(*target));
            record(space, "zorv_link", *target, "", QString(), true);
            return;
        }
        ZorvLink l;
        l.linkSetId = *set;
        if (const std::optional<QString> note = anyLive(space, "zorv_note"); note && pick(2)) {
            l.type = QStringLiteral("note");
            l.targetUuid = *note;
        } else {
            l.type = QStringLiteral("url");
            l.targetUuid = QStringLiteral("https://example.com/") + QString::number(++_counter);
        }
        l.title = text("链接");
        const std::optional<ZorvLink> stored = test::run(links.createLink(l));
        if (stored)
            record(space, "zorv_link", stored->uuid, "title", quotedText(*l.title));
    }
    // A picture pasted into a note or a page: its bytes become an asset with its file row.
    void picture(const QString &space) {
        const std::optional<QString> gone = anyLive(space, "zorv_file_info");
        if (gone && pick(5) == 0) {
            test::run(ZorvFileServiceImpl::getInstance(space).deleteFile(*gone));
            record(space, "zorv_file_info", *gone, "", QString(), true);
            return;
        }
        // Noise, so that the picture does not compress to nothing: 5 to 60 KB.
        const int side = 40 + pick(100);
        QImage image(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(x, y, qRgb(pick(256), pick(256), pick(256)));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        ZorvWebAssetsFileManager assets(space);
        const std::optional<editor::ZorvAssetsFile> file = test::run(assets.writeImage(bytes));
        if (!file)
            return;
        files.insert(file->uuid, sha256Of(bytes));
        record(space, "zorv_file_info", file->uuid, "", QString());
        if (const std::optional<QString> target = anyLive(space, "zorv_note")) {
            NoteServiceImpl &notes = NoteServiceImpl::getInstance(space);
            if (std::optional<ZorvNote> n = test::run(notes.queryNoteByUuid(*target))) {
                n->images = QStringLiteral(R"([")") + file->uuid + QStringLiteral(R"("])");
                test::run(notes.updateNote(*n));
                record(space, "zorv_note", *target, "images", quotedText(*n->images));
            }
        }
    }

    std::mt19937 _rng;
    int _counter = 0;
};

} // namespace zorv::converge

#pragma once
// The linked collections of one space database (zorv_link_set) and their items
// (zorv_link).
#include "zorvline_client/records/link_records.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;
class SqlExecutor;

// Where the next page of the collection list starts: after this collection in
// the list's own order (pinned first, then newest createTime, collections
// without one last, equal times by uuid, highest first).
struct LinkSetListCursor {
    bool top = false;
    std::optional<Moment> createTime;
    QString uuid;
    // The cursor after a collection of a list page.
    static LinkSetListCursor after(const ZorvLinkSet &linkSet);
};

// What a collection's deletion stored: the collection (when it was live) and the items it marked.
struct LinkSetDeletion {
    std::optional<ZorvLinkSet> linkSet;
    QList<ZorvLink> links;
};

class LocalZorvLinkService {
public:
    static LocalZorvLinkService &getInstance(const QString &path);

    // User id 0, missing createTime and updateTime filled; replaces a row of
    // the same uuid. The record as written.
    QCoro::Task<ZorvLinkSet> createLinkSet(ZorvLinkSet linkSet);
    // The whole row over the collection's row (none is created); the record as written.
    QCoro::Task<ZorvLinkSet> updateLinkSet(ZorvLinkSet linkSet);
    // Only the named columns (and updateTime, now) over the collection's live row, so that what
    // another writer changed since the caller read it stays; a deleted or missing collection is
    // not written (it stays deleted). A name that is no writable column (key, owner, deletion
    // columns and updateTime are not) is refused with std::invalid_argument. True when written.
    QCoro::Task<bool> updateLinkSetFields(ZorvLinkSet &linkSet, QStringList fields);
    // Marks the collection's live items and then the collection deleted with
    // one time; the items it marked, as stored and now marked deleted.
    QCoro::Task<QList<ZorvLink>> deleteLinkSet(QString uuid);
    // As deleteLinkSet, marking only live rows, with one stamp (after every marked row's stored
    // time) as deleteTime and updateTime and `by` as deleteBy and updateBy; the rows as stored
    // after it, which are the rows to hand on.
    QCoro::Task<LinkSetDeletion> deleteLinkSetAs(QString uuid, std::optional<QString> by);
    QCoro::Task<std::optional<ZorvLinkSet>> queryLinkSet(QString uuid);
    // Live collections, at most 500, in the list's order. The keyword matches
    // literally in title or description; every tag must be one of the
    // collection's whole tag names; a cursor continues after a page's last row.
    QCoro::Task<QList<ZorvLinkSet>> queryLinkSetList(QString keyword, QStringList tags,
                                                     std::optional<LinkSetListCursor> cursor);
    // Rows from other devices and importers, replacing on conflict; no times filled in.
    QCoro::Task<> batchInsertLinkSets(QList<ZorvLinkSet> linkSets, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given

    QCoro::Task<ZorvLink> createLink(ZorvLink link);
    // As createLink, in one transaction with a look at its collection: none, with nothing
    // written, when the collection is deleted or missing.
    QCoro::Task<std::optional<ZorvLink>> createLinkInLiveSet(ZorvLink link);
    QCoro::Task<> deleteLink(QString uuid);
    // As deleteLinkSetAs for one live item; the item as stored after it, none when it was not live.
    QCoro::Task<std::optional<ZorvLink>> deleteLinkAs(QString uuid, std::optional<QString> by);
    QCoro::Task<std::optional<ZorvLink>> queryLink(QString uuid);
    // Live items of the collection: orderIndex ascending (none first), then newest first.
    QCoro::Task<QList<ZorvLink>> queryLinkList(QString linkSetUuid, QString keyword);
    QCoro::Task<> batchInsertLinks(QList<ZorvLink> links, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given

    static constexpr int kListLimit = 500;

private:
    explicit LocalZorvLinkService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QString _path;
};

} // namespace zorv

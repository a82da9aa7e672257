#pragma once
// The other spaces of this device as import sources, with the counts of their
// databases. A database is read, never created or upgraded: a space whose file
// is missing or unreadable is listed with empty counts.
#include "features/import_export/service/import/import_source.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace zorv {

class SpaceDataSourceServiceImpl;

struct SpaceDataSourceService {
    static SpaceDataSourceServiceImpl &instance();
};

class SpaceDataSourceServiceImpl {
public:
    // Every configured space but the current one (all when none is current), in list order.
    QCoro::Task<QList<SpaceImportSource>> getOtherSpaces();
    // storagePath/zorvline_local.db, else the space's database path.
    QCoro::Task<QString> getSpaceDatabasePath(QString spaceId);
    // Notes not deleted, every row of the other kind tables; empty counts (and a console
    // line) when the database cannot be opened, 0 for a table that cannot be counted.
    QCoro::Task<DataStats> getSpaceDataStats(QString spaceId);
};

} // namespace zorv

#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace zorv {
class SqlExecutor;
}

namespace zorv::pilot {

// `sync_watermark`, one row per employee and peer device.
class SyncWatermarkSchema {
public:
    static QCoro::Task<> create(SqlExecutor &transaction);
    static QString createTableSql(bool ifNotExists);
};

} // namespace zorv::pilot

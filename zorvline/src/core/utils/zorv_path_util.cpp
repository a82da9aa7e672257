#include "core/utils/zorv_path_util.h"

#include "zorvline_shared/log_util.h"

#include <QDir>
#include <QStandardPaths>

namespace zorv {

QString ZorvPathUtil::databaseDir() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/databases");
}

QCoro::Task<QString> ZorvPathUtil::getDatabaseDir() { co_return databaseDir(); }

QCoro::Task<QString> ZorvPathUtil::getConfigStoreDir() {
    const QString dbDir = co_await getDatabaseDir();
    LogUtil::print(QStringLiteral("database dir:") + dbDir);
    const QString dir = dbDir + QStringLiteral("/config_store");
    if (!QDir().mkpath(dir))
        throw std::runtime_error("cannot create the configuration folder " + dir.toStdString());
    co_return dir;
}

} // namespace zorv

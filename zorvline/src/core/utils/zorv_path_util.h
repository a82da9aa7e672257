#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace zorv {

struct ZorvPathUtil {
    // The folder that holds the program's databases.
    static QCoro::Task<QString> getDatabaseDir();
    // The configuration store's own folder inside it (created when missing).
    static QCoro::Task<QString> getConfigStoreDir();
    static QString databaseDir();
};

} // namespace zorv

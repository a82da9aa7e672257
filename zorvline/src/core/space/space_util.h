#pragma once
// From a space id to its configuration, database file and cache folder.
#include "core/space/space_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace zorv {

// A space without a configuration or storage path asked for its cache folder.
class NoSpaceConfigError : public std::runtime_error {
public:
    NoSpaceConfigError() : std::runtime_error("没有空间配置") {}
};

struct SpaceUtil {
    static inline const QString kDatabaseFileName = QStringLiteral("zorvline_local.db");

    // The stored current space id; the empty text when none.
    static QString getCurrentSpaceId();
    // storagePath/zorvline_local.db, or the platform database folder's file.
    static QCoro::Task<QString> getDatabasePath(QString spaceId);
    // storagePath/.cache; throws NoSpaceConfigError without a storage path.
    static QCoro::Task<QString> getDataDownloadCacheDir(QString spaceId);
    // Makes the default space and returns its uuid.
    static QCoro::Task<QString> createDefaultSpace();
    static QCoro::Task<std::optional<SpaceConfig>> getCurrentSpaceConfig(QString spaceId);

    // The application documents folder where default spaces are made.
    static QString documentsDir();
    static void setDocumentsDirForTests(const QString &dir); // empty: the platform's
};

} // namespace zorv

#pragma once
// Copies every record of another space of this device into the target space: each
// kind's table is read by row id and merged in pages, handed to the target space's
// sync facade, and each file's bytes are copied from the other space's asset folders
// (fetched through the other space's sync facade when missing) into the target
// space's asset folder. The other space's database is read, never changed.
#include "features/import_export/service/import/base_importer.h"
#include "features/import_export/service/import/import_source.h"

#include <memory>

namespace zorv {

class ImportSourceDatabase;
struct ImportStepResult;

class SpaceDataImporter : public BaseImporter {
public:
    explicit SpaceDataImporter(SpaceImportSource source, std::optional<QString> targetSpaceId = std::nullopt);
    ~SpaceDataImporter() override;

    // Fails with "空间数据库不存在: " + path when the other space has no database file.
    QCoro::Task<> prepare() override;
    QCoro::Task<ImportResult> import() override;

    const SpaceImportSource &source() const { return _source; }
    const OrderedMap<ZorvkeepDataType, int> &importedByKind() const { return _importedByKind; }

private:
    QCoro::Task<ImportStepResult> _importFiles(std::shared_ptr<ImportSourceDatabase> db);
    QCoro::Task<ImportStepResult> _importTable(std::shared_ptr<ImportSourceDatabase> db, ZorvkeepDataType type);
    // The bytes of a file of the other space: in its asset folders, else fetched by its facade.
    QCoro::Task<std::optional<QString>> locateFile(QString uuid, QString path);
    void _updateProgress(int inStep = 0);

    SpaceImportSource _source;
    QString _databasePath;
    std::optional<ZorvkeepDataType> _currentKind;
    OrderedMap<ZorvkeepDataType, int> _importedByKind;
    QStringList _sourceFolders;
    bool _sourceClientTried = false;
    QString _lastProgress;
};

} // namespace zorv

#pragma once
// Copies the records of one user of an earlier version's database into the target
// space: per kind the user's rows (deleted ones with their deletion fields) are read
// by row id and merged in pages, handed to the space's sync facade, and each file's
// bytes are copied into the space's asset folder. Images of the application's root
// folder that the imported rows mention become files of the space.
#include "features/import_export/service/import/base_importer.h"
#include "features/import_export/service/import/import_image_scan.h"
#include "features/import_export/service/import/import_source.h"

#include <memory>

namespace zorv {

class ImportSourceDatabase;
class ImportTablePages;
struct ImportStepResult;

class LocalDataImporter : public BaseImporter {
public:
    explicit LocalDataImporter(LocalImportSource source, std::optional<QString> targetSpaceId = std::nullopt);
    ~LocalDataImporter() override;

    QCoro::Task<> prepare() override;
    QCoro::Task<ImportResult> import() override;

    const LocalImportSource &source() const { return _source; }
    const OrderedMap<ZorvkeepDataType, int> &importedByKind() const { return _importedByKind; }
    const ImportImageScan &images() const { return _images; }

private:
    QCoro::Task<OrderedMap<ZorvkeepDataType, int>> _getTypeCounts(std::shared_ptr<ImportSourceDatabase> db);
    QCoro::Task<ImportStepResult> importKindRows(std::shared_ptr<ImportSourceDatabase> db, ZorvkeepDataType type);
    QCoro::Task<> importImage(QString id, QString path);
    void reportProgress(ZorvkeepDataType type, int doneInKind);

    LocalImportSource _source;
    OrderedMap<ZorvkeepDataType, int> _importedByKind;
    ImportImageScan _images;
    int _stepsTotal = 0; // rows of every kind of the user
    int _stepsDone = 0;  // rows of the kinds finished
};

} // namespace zorv

/*
 * Holds the space an importer writes into and forwards its logs, progress and totals to the
 * callbacks; a report whose callback is unset is dropped.
 */
#include "features/import_export/service/import/base_importer.h"

#include "core/space/space_util.h"

namespace zorv {

BaseImporter::BaseImporter(std::optional<QString> targetSpaceId)
    : _targetSpaceId(targetSpaceId.value_or(SpaceUtil::getCurrentSpaceId())) {}

void BaseImporter::log(ImportLogLevel level, const QString &message) {
    if (onLog)
        onLog(level, message);
}

// The callback takes the fraction first, so the arguments change places.
void BaseImporter::updateProgress(const QString &message, double fraction) {
    if (onProgress)
        onProgress(fraction, message);
}

void BaseImporter::updateTotal(int total) {
    if (onTotalChanged)
        onTotalChanged(total);
}

} // namespace zorv

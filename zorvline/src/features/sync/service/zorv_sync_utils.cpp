/*
 * Passes every entry point through one helper that looks up the current space and hands an
 * operation to that space's sync service. The list-named calls ask for the same operation as
 * syncFull and differ from it only in the line printed when there is no space.
 */
#include "features/sync/service/zorv_sync_utils.h"

#include "core/space/space_config_service.h"
#include "features/sync/service/sync_service.h"
#include "zorvline_shared/log_util.h"

namespace zorv {
namespace {

QCoro::Task<> queueSync(SyncOperation operation, QString missingSpaceLine) {
    const QString spaceId = SpaceConfigService::instance().getCurrentSpaceId();
    // An empty id ends the call normally, so a caller that awaits it cannot tell from completion
    // alone that nothing was queued.
    if (spaceId.isEmpty()) {
        LogUtil::print(missingSpaceLine);
        co_return;
    }
    co_await SyncServiceImpl::getInstance(spaceId).syncData(operation);
}

} // namespace

QCoro::Task<> ZorvSyncUtils::syncFull() {
    co_await queueSync(SyncOperation::sync, QStringLiteral("spaceId 为空，无法同步数据"));
}
QCoro::Task<> ZorvSyncUtils::syncNoteList() {
    co_await queueSync(SyncOperation::sync, QStringLiteral("spaceId 为空，无法同步 note 数据"));
}
QCoro::Task<> ZorvSyncUtils::syncDocList() {
    co_await queueSync(SyncOperation::sync, QStringLiteral("spaceId 为空，无法同步 doc 数据"));
}
QCoro::Task<> ZorvSyncUtils::syncTaskList() {
    co_await queueSync(SyncOperation::sync, QStringLiteral("spaceId 为空，无法同步 task 数据"));
}
QCoro::Task<> ZorvSyncUtils::uploadImportData() {
    co_await queueSync(SyncOperation::syncImport, QStringLiteral("spaceId 为空，无法同步数据"));
}

} // namespace zorv

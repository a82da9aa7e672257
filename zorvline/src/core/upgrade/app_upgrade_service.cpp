/*
 * Brings one space up to the highest registered upgrade step and remembers that version in the
 * configuration store under the space's own key. checkAndUpgrade compares the stored version with
 * the target and hands a lower one to performUpgrade, which runs the steps and stores the target
 * only after they all succeed. A failing step therefore leaves the stored version as it was, and
 * the next check starts from the same place.
 */
#include "core/upgrade/app_upgrade_service.h"

#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/upgrade/upgrade_migration_runner.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/log_util.h"


namespace zorv {
namespace {

AsyncMutex &upgradeLock() {
    static AsyncMutex lock;
    return lock;
}

} // namespace

AppUpgradeServiceImpl &AppUpgradeServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<AppUpgradeServiceImpl> instances;
    return instances.get(spaceId, [&] { return new AppUpgradeServiceImpl(spaceId); });
}

QString AppUpgradeServiceImpl::line(const QString &text) const {
    return QStringLiteral("[AppUpgradeService][") + _spaceId + QStringLiteral("] ") + text;
}

std::optional<int> AppUpgradeServiceImpl::getCurrentVersion() const {
    return configService().readConfig<int>(versionKey(_spaceId), 0);
}

QCoro::Task<> AppUpgradeServiceImpl::checkAndUpgrade() {
    // The exit waits for the steps before it closes the databases under them.
    const std::shared_ptr<void> running = PendingWrites::instance().hold();
    // The version is read only once the lock is held, so a second call for the same space sees
    // what the first one stored and does not repeat its steps.
    auto guard = co_await upgradeLock().lock();
    // Without the store the version could be neither read nor kept: the steps would run
    // again at every start while looking done.
    if (!configService().isOpen())
        throw UpgradeStoreClosedError();
    // No stored version counts as 0, which makes every step with a positive version pending.
    const int current = getCurrentVersion().value_or(0);
    const int target = UpgradeMigrationRunner::currentVersion();
    LogUtil::print(line(QStringLiteral("Checking for upgrades...")));
    LogUtil::print(line(QStringLiteral("Current version: %1, Target version: %2").arg(current).arg(target)));
    if (current < target) {
        LogUtil::print(line(QStringLiteral("Upgrade required: %1 -> %2").arg(current).arg(target)));
        co_await performUpgrade(current, target);
    } else if (current > target) {
        LogUtil::print(line(QStringLiteral("Warning: Current version (%1) is higher than target (%2)").arg(current).arg(target)));
    } else {
        LogUtil::print(line(QStringLiteral("Application is up to date (version %1)").arg(current)));
    }
}

QCoro::Task<> AppUpgradeServiceImpl::performUpgrade(int from, int to) {
    LogUtil::print(line(QStringLiteral("Performing upgrade: %1 -> %2").arg(from).arg(to)));
    std::exception_ptr failure;
    try {
        co_await UpgradeMigrationRunner::run(from, to, _spaceId);
        updateVersion(to);
        LogUtil::print(line(QStringLiteral("Upgrade completed successfully")));
    } catch (...) {
        // Kept so that the failure can be logged below and then rethrown unchanged to the caller
        // of checkAndUpgrade.
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::print(line(QStringLiteral("Upgrade failed: ") + describeException(failure).text));
        std::rethrow_exception(failure);
    }
}

void AppUpgradeServiceImpl::updateVersion(int version) {
    // Checked again because the store may have closed while the steps were awaited. Throwing here
    // leaves the old version in place, so those steps run again at a later check.
    if (!configService().isOpen())
        throw UpgradeStoreClosedError();
    configService().writeConfig<int>(versionKey(_spaceId), version);
    LogUtil::print(line(QStringLiteral("Version updated to %1").arg(version)));
}

} // namespace zorv

/*
 * Holds the registry of upgrade steps and runs those in a version range, lowest first. The target
 * version is derived from the registry, so registering a step with a higher version is enough to
 * make it pending for spaces below it. Steps are awaited one at a time, and the first failure
 * stops the run. The runner stores no progress itself: after a failure, steps that had already
 * completed are selected again at the next run with the same range, so a step must bear being
 * repeated.
 */
#include "core/upgrade/upgrade_migration_runner.h"

#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_service.h"
#include "zorvline_local/local_tag_scan_service.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"

#include <algorithm>
#include <stdexcept>

namespace zorv {
namespace {

void upgradeLine(const QString &line) { LogUtil::print(line); }

} // namespace

// Scans the tags first, then their relations, and refreshes the use counts last, so that each pass
// can build on the ones before it. An error in one pass ends the step and skips the rest.
QCoro::Task<> V21TagMigration::up(QString spaceId) {
    const QString path = co_await SpaceUtil::getDatabasePath(spaceId);
    // The scanner is looked up by database file, not by space id.
    LocalTagScanService &scanner = LocalTagScanService::getInstance(path);

    upgradeLine(QStringLiteral("[V21TagMigration] Step 2: Scanning tags (zorv_tag)..."));
    const TagScanResult tags = co_await scanner.scanTags();
    upgradeLine(QStringLiteral("[V21TagMigration] Step 2 completed: %1 tags created, %2 tags updated")
                    .arg(tags.tagsCreated)
                    .arg(tags.tagsUpdated));

    upgradeLine(QStringLiteral("[V21TagMigration] Step 3: Scanning tag relations (zorv_tag_relation)..."));
    const TagScanResult relations = co_await scanner.scanTagRelations();
    upgradeLine(QStringLiteral("[V21TagMigration] Step 3 completed: %1 relations created").arg(relations.relationsCreated));

    upgradeLine(QStringLiteral("[V21TagMigration] Step 4: Refreshing tag use count..."));
    co_await scanner.refreshUseCount();
    upgradeLine(QStringLiteral("[V21TagMigration] Step 4 completed."));

    upgradeLine(QStringLiteral("[V21TagMigration] ✅ Tag system upgrade completed for space: %1.").arg(spaceId));
    upgradeLine(QStringLiteral("[V21TagMigration] Summary: Tags[%1+%2], Relations[%3]")
                    .arg(tags.tagsCreated)
                    .arg(tags.tagsUpdated)
                    .arg(relations.relationsCreated));
}

QCoro::Task<> V23DataReloadMigration::up(QString spaceId) {
    LogUtil::info(QStringLiteral("正在重载数据..."));
    ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(spaceId);
    const bool reloaded = co_await facade.reloadAllData();
    if (reloaded)
        co_return;
    // False means "no back end, or no client for it". Only the first is done.
    const std::optional<SpaceConfig> config = co_await SpaceConfigService::instance().queryConfig(spaceId);
    // A missing configuration, an unset server type and an empty one all count as no back end; the
    // step then ends normally and counts as passed.
    const bool hasBackEnd = config && config->serverType && !config->serverType->isEmpty();
    if (hasBackEnd)
        throw std::runtime_error("the space's data could not be reloaded from its sync back end");
}

const QList<std::shared_ptr<AppMigration>> &UpgradeMigrationRunner::migrations() {
    // Built once, at the first call, and shared afterwards. The entries need not be in version
    // order, since currentVersion takes the maximum and run sorts.
    static const QList<std::shared_ptr<AppMigration>> registry{
        std::make_shared<V21TagMigration>(),
        std::make_shared<V23DataReloadMigration>(),
    };
    return registry;
}

int UpgradeMigrationRunner::currentVersion() {
    // With the registered versions 21 and 24 the result is 24.
    int highest = 0;
    for (const auto &m : migrations())
        highest = std::max(highest, m->version());
    return highest;
}

QCoro::Task<> UpgradeMigrationRunner::run(int from, int to, QString spaceId) {
    if (from == to)
        co_return;
    upgradeLine(QStringLiteral("[UpgradeMigrationRunner] Running migrations: %1 -> %2 (spaceId: %3)")
                    .arg(from)
                    .arg(to)
                    .arg(spaceId));
    QList<std::shared_ptr<AppMigration>> pending;
    // The lower bound is exclusive and the upper one inclusive: 0 to 24 selects 21 and 24, 21 to
    // 24 selects only 24, and a range with from above to selects nothing.
    for (const auto &m : migrations())
        if (from < m->version() && m->version() <= to)
            pending.append(m);
    QStringList versions;
    for (const auto &m : pending)
        versions << QString::number(m->version());
    upgradeLine(QStringLiteral("[UpgradeMigrationRunner] Pending migrations: [%1]").arg(versions.join(QStringLiteral(", "))));
    // Sorting comes after the log line above, which therefore shows registry order. Steps with
    // equal versions keep their registry order.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto &a, const auto &b) { return a->version() < b->version(); });

    for (const auto &m : pending) {
        upgradeLine(QStringLiteral("[UpgradeMigrationRunner] Running migration %1 (spaceId: %2)").arg(m->version()).arg(spaceId));
        std::exception_ptr failure;
        try {
            co_await m->up(spaceId);
        } catch (...) {
            // Carried out of the handler to be logged with the step's version; the rethrow below
            // leaves the later steps unrun.
            failure = std::current_exception();
        }
        if (failure) {
            upgradeLine(QStringLiteral("[UpgradeMigrationRunner] Migration %1 failed: %2")
                            .arg(m->version())
                            .arg(describeException(failure).text));
            std::rethrow_exception(failure);
        }
        upgradeLine(QStringLiteral("[UpgradeMigrationRunner] Migration %1 completed").arg(m->version()));
    }
    upgradeLine(QStringLiteral("[UpgradeMigrationRunner] All migrations completed"));
}

} // namespace zorv

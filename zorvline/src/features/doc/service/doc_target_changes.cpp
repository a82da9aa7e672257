/*
 * Keeps one listener for changes of repositories and groups, tied to the controller and the reload
 * given at construction. The first listen() builds it, later calls use it again, and stop() ends
 * and drops it, as the destructor does too.
 */
#include "features/doc/service/doc_target_changes.h"

#include "core/space/space_util.h"
#include "features/sync/service/sync_refresh_coordinator.h"

#include <algorithm>

namespace zorv {

DocTargetChanges::DocTargetChanges(ui::MvcController *controller, std::function<QCoro::Task<>()> reload)
    : _controller(controller), _reload(std::move(reload)) {}

DocTargetChanges::~DocTargetChanges() { stop(); }

void DocTargetChanges::listen() {
    // The space id is read just here, when the coordinator is built, so following another space
    // takes stop() and then listen().
    if (!_changes) {
        auto kinds = [] {
            return std::optional<QList<ZorvkeepDataType>>(
                QList<ZorvkeepDataType>{ZorvkeepDataType::docRepository, ZorvkeepDataType::docGroup});
        };
        auto syncKinds = [] {
            return std::optional<QList<sync::DataType>>(
                QList<sync::DataType>{sync::DataType::docRepository, sync::DataType::docGroup});
        };
        _changes = std::make_unique<SyncRefreshCoordinator>(_controller, SpaceUtil::getCurrentSpaceId(), syncKinds,
                                                            kinds, [] { return 500; }, _reload);
    }
    _changes->init();
}

void DocTargetChanges::stop() {
    if (_changes)
        _changes->dispose();
    _changes.reset();
}

std::optional<QString> DocTargetChanges::keptGroupChoice(const QList<ZorvDocGroup> &groups,
                                                         const std::optional<QString> &chosen) {
    // With groups "a" and "c", a choice of "c" is kept while "b" becomes none; no choice stays
    // none.
    if (!chosen)
        return std::nullopt;
    const bool listed =
        std::any_of(groups.begin(), groups.end(), [&](const ZorvDocGroup &g) { return g.uuid == *chosen; });
    return listed ? chosen : std::nullopt;
}

} // namespace zorv

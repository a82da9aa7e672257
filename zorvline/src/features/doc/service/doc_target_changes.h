#pragma once
// What a chooser of a document target (a repository, then one of its groups) follows while it
// shows: an announced change of a repository or a group, here or from another device, calls
// the chooser's reload once the changes have paused for 500 ms.
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class SyncRefreshCoordinator;
namespace ui {
class MvcController;
}

class DocTargetChanges {
public:
    // `reload` runs only while `controller` is active.
    DocTargetChanges(ui::MvcController *controller, std::function<QCoro::Task<>()> reload);
    ~DocTargetChanges();
    DocTargetChanges(const DocTargetChanges &) = delete;
    DocTargetChanges &operator=(const DocTargetChanges &) = delete;

    // Listens in the current space (again after stop()); a living listener is kept.
    void listen();
    void stop();

    // The chosen group while `groups` still lists it; none once it is gone from there (deleted
    // or moved meanwhile), so that nothing goes into it.
    static std::optional<QString> keptGroupChoice(const QList<ZorvDocGroup> &groups,
                                                  const std::optional<QString> &chosen);

private:
    ui::MvcController *_controller;
    std::function<QCoro::Task<>()> _reload;
    std::unique_ptr<SyncRefreshCoordinator> _changes;
};

} // namespace zorv

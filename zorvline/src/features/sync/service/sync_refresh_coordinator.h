/*
 * Declares the debounced refresh coordinator and the mixins that build it into a view controller.
 * The mixin creates the coordinator on demand and hands it lambdas over its own virtual methods,
 * so a controller's overrides for kinds and delay are asked at each event, not at construction.
 * The kinds structs only supply the defaults of those overrides. The controller calls
 * initSyncRefresh() itself, while onDispose() takes the coordinator down before the base class
 * cleans up.
 */
#pragma once
// Refreshes a list view after a sync: listens to the space's data-change
// events and sync state events, and calls the controller's refresh once the
// relevant events have paused for the debounce.
#include "features/sync/service/entity/sync_task.h"
#include "core/entity/zorvkeep_data_type.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zorv {

class DataChangeNotifier;
struct DataChangeEvent;
class SyncServiceImpl;
namespace sync {
struct SyncStateEvent;
}

// The object's address is its key with both event sources, so it has to stay in place between
// init() and dispose(). The unique_ptr member and the declared destructor leave it neither
// copyable nor movable.
class SyncRefreshCoordinator {
public:
    using TaskDataTypes = std::function<std::optional<QList<sync::DataType>>()>;
    using ChangeDataTypes = std::function<std::optional<QList<ZorvkeepDataType>>()>;

    // The controller is held weakly and not owned. An empty debounceMs function means 500 ms, and
    // an empty kinds function means no filter.
    SyncRefreshCoordinator(ui::MvcController *controller, QString spaceId, TaskDataTypes taskDataTypes,
                           ChangeDataTypes changeDataTypes, std::function<int()> debounceMs,
                           std::function<QCoro::Task<>()> refresh);
    // Defined in the .cpp, where QTimer is complete; with only the forward declaration above, the
    // unique_ptr could not delete its timer.
    ~SyncRefreshCoordinator();

    void init();
    void dispose();
    const QString &spaceId() const { return _spaceId; }
    bool hasPendingRefresh() const;

    bool shouldRefreshForSyncEvent(const sync::SyncStateEvent &event) const;
    bool shouldRefreshForDataChange(const DataChangeEvent &event) const;

private:
    void _initSyncListener();
    void _initDataChangeListener();
    void _scheduleRefresh();

    QPointer<ui::MvcController> _controller;
    QString _spaceId;
    TaskDataTypes _taskDataTypes;
    ChangeDataTypes _changeDataTypes;
    std::function<int()> _debounceMs;
    std::function<QCoro::Task<>()> _refresh;
    // Not owned. Set when the listener is registered and null again after dispose() or a failed
    // registration.
    SyncServiceImpl *_syncService = nullptr;
    bool _syncListening = false;
    DataChangeNotifier *_dataChangeNotifier = nullptr;
    bool _dataChangeListening = false;
    std::unique_ptr<QTimer> _debounceTimer;
};

// The data kinds of the mixins; nothing means every kind.
struct AllSyncKinds {
    // Returning nullopt also lets through tasks that carry no data kind, which a list would
    // reject.
    static std::optional<QList<sync::DataType>> taskDataTypes() { return std::nullopt; }
    static std::optional<QList<ZorvkeepDataType>> changeDataTypes() { return std::nullopt; }
};
struct DocSyncKinds {
    // Sync tasks and data changes use separate enums, so the same four kinds are listed twice. A
    // kind added to one list alone would refresh on only one of the two event sources.
    static std::optional<QList<sync::DataType>> taskDataTypes() {
        return QList<sync::DataType>{sync::DataType::docRepository, sync::DataType::docGroup, sync::DataType::docNode,
                                     sync::DataType::docNodeContent};
    }
    static std::optional<QList<ZorvkeepDataType>> changeDataTypes() {
        return QList<ZorvkeepDataType>{ZorvkeepDataType::docRepository, ZorvkeepDataType::docGroup,
                                       ZorvkeepDataType::docNode, ZorvkeepDataType::docNodeContent};
    }
};
struct NoteSyncKinds {
    static std::optional<QList<sync::DataType>> taskDataTypes() { return QList<sync::DataType>{sync::DataType::note}; }
    static std::optional<QList<ZorvkeepDataType>> changeDataTypes() {
        return QList<ZorvkeepDataType>{ZorvkeepDataType::note};
    }
};

// Mixed into a view controller: `Base` is the controller's base class.
template <class Base, class Kinds>
class SyncRefreshMixinOf : public Base {
public:
    using Base::Base;

    // Read once, when the coordinator is created. A changed space id takes effect only after
    // disposeSyncRefresh() and a new initSyncRefresh().
    virtual QString syncRefreshSpaceId() const = 0;
    virtual QCoro::Task<> refresh() = 0;
    virtual std::optional<QList<sync::DataType>> syncRefreshTaskDataTypes() const { return Kinds::taskDataTypes(); }
    virtual std::optional<QList<ZorvkeepDataType>> syncRefreshChangeDataTypes() const {
        return Kinds::changeDataTypes();
    }
    // In milliseconds, asked anew each time a relevant event restarts the countdown.
    virtual int syncRefreshDebounceMs() const { return 500; }

    // From the controller's init hook (and replace hook where it has one);
    // a living coordinator is reused.
    void initSyncRefresh() {
        // The lambdas capture this controller, and `this` must convert to ui::MvcController*, so
        // Base has to derive from it. Calling again on a living coordinator only retries a
        // listener that could not be registered.
        if (!_syncRefresh)
            _syncRefresh = std::make_unique<SyncRefreshCoordinator>(
                this, syncRefreshSpaceId(), [this] { return syncRefreshTaskDataTypes(); },
                [this] { return syncRefreshChangeDataTypes(); }, [this] { return syncRefreshDebounceMs(); },
                [this] { return refresh(); });
        _syncRefresh->init();
    }
    // Does nothing when no coordinator exists, so it may be called before onDispose() calls it
    // again.
    void disposeSyncRefresh() {
        if (_syncRefresh)
            _syncRefresh->dispose();
        _syncRefresh.reset();
    }
    // The coordinator goes first, so no pending timer can call refresh() on a controller whose
    // base part is already disposed.
    void onDispose() override {
        disposeSyncRefresh();
        Base::onDispose();
    }
    // Null before initSyncRefresh() and after disposal; the mixin keeps ownership.
    SyncRefreshCoordinator *syncRefreshCoordinator() const { return _syncRefresh.get(); }

private:
    std::unique_ptr<SyncRefreshCoordinator> _syncRefresh;
};

// The task workspace: every kind.
template <class Base = ui::MvcController>
using SyncRefreshMixin = SyncRefreshMixinOf<Base, AllSyncKinds>;
// The document views: the document kinds.
template <class Base = ui::MvcController>
using DocSyncRefreshMixin = SyncRefreshMixinOf<Base, DocSyncKinds>;
// The note views: notes.
template <class Base = ui::MvcController>
using NoteSyncRefreshMixin = SyncRefreshMixinOf<Base, NoteSyncKinds>;

} // namespace zorv

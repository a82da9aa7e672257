/*
 * Delivers data changes and edit events to the listeners registered for one space. Both notifiers
 * work alike: an event is built, a copy of the listener list is walked to start every listener,
 * and the started tasks are then awaited one after another. While that runs, a token keeps a
 * shared counter raised, which is how the exit code can tell that listeners are still busy. Once
 * all have ended, the event's large payload is given to a worker thread to be freed.
 */
#include "core/event/data_change_notifier.h"

#include "core/event/change_listeners.h"

#include "core/utils/argument_error.h"
#include "zorvline_client/record_fields.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorv {

namespace {
// A plain int without a lock, so tokens have to be taken and released on one thread.
int &changeListenerCount() {
    static int running = 0;
    return running;
}
} // namespace

std::shared_ptr<void> holdChangeListeners() {
    ++changeListenerCount();
    // The pointer is null, yet the deleter still runs when the last copy of the token goes. The
    // count therefore falls however the holder ends, by return or by exception.
    return std::shared_ptr<void>(nullptr, [](void *) { --changeListenerCount(); });
}

int changeListenersRunning() { return changeListenerCount(); }

QString dataChangeSourceName(DataChangeSource s) {
    switch (s) {
    case DataChangeSource::local: return QStringLiteral("local");
    case DataChangeSource::lan: return QStringLiteral("lan");
    case DataChangeSource::remoteBackup: return QStringLiteral("remoteBackup");
    case DataChangeSource::remoteMessage: return QStringLiteral("remoteMessage");
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

QString dataChangeTypeName(DataChangeType t) {
    switch (t) {
    case DataChangeType::create: return QStringLiteral("create");
    case DataChangeType::update: return QStringLiteral("update");
    case DataChangeType::delete_: return QStringLiteral("delete");
    }
    return {};
}

QString editEventTypeName(EditEventType t) {
    switch (t) {
    case EditEventType::noteUpdated: return QStringLiteral("noteUpdated");
    case EditEventType::noteDeleted: return QStringLiteral("noteDeleted");
    case EditEventType::docUpdated: return QStringLiteral("docUpdated");
    case EditEventType::taskNodeNoteUpdated: return QStringLiteral("taskNodeNoteUpdated");
    }
    return {};
}

DataChangeEvent::DataChangeEvent(QString spaceId_, DataChangeSource source_, ZorvkeepDataType dataType_,
                                 DataChangeType changeType_, QList<Json> data_, QStringList dataUuids_)
    : spaceId(std::move(spaceId_)), eventId(newUuidText()), source(source_), dataType(dataType_),
      changeType(changeType_), data(std::move(data_)), timestamp(Moment::now()), dataUuids(std::move(dataUuids_)) {
    // Tests the member, since the parameter of nearly the same name has already been moved from.
    if (spaceId.isEmpty())
        throw ArgumentError(QStringLiteral("不能为空"), QStringLiteral("spaceId"));
}

Json DataChangeEvent::toJson() const {
    Json rows = Json::array();
    for (const Json &r : data)
        rows.push_back(r);
    Json uuids = Json::array();
    for (const QString &u : dataUuids)
        uuids.push_back(u);
    Json j = Json::object();
    j["spaceId"] = spaceId;
    j["eventId"] = eventId;
    j["source"] = dataChangeSourceName(source);
    j["dataType"] = wireName(dataType);
    j["changeType"] = dataChangeTypeName(changeType);
    j["data"] = rows;
    j["timestamp"] = timestamp.toIso8601String();
    j["dataUuids"] = uuids;
    return j;
}

// Leaves out extra and origin, so the log lines built from this text don't carry a note's content.
QString EditEvent::toString() const {
    return QStringLiteral("EditEvent(type: EditEventType.") + editEventTypeName(type) + QStringLiteral(", id: ") + id +
           QStringLiteral(", spaceId: ") + spaceId + QStringLiteral(", timestamp: ") + timestamp.toIso8601String() +
           u')';
}

namespace {
// A second listener for a registered owner is dropped and the first one stays. To replace a
// listener, remove the owner first.
template <typename L>
void addTo(QList<std::pair<const void *, L>> &list, const void *owner, L listener) {
    for (const auto &entry : list)
        if (entry.first == owner)
            return;
    list.append({owner, std::move(listener)});
}
// Stopping at the first match is enough because addTo keeps at most one entry per owner. An
// unknown owner changes nothing.
template <typename L>
void removeFrom(QList<std::pair<const void *, L>> &list, const void *owner) {
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].first == owner) {
            list.removeAt(i);
            return;
        }
    }
}
} // namespace

DataChangeNotifier &DataChangeNotifier::getInstance(const QString &spaceId) {
    if (spaceId.isEmpty())
        throw ArgumentError(QStringLiteral("不能为空"), QStringLiteral("spaceId"));
    static InstanceMap<DataChangeNotifier> instances;
    return instances.get(spaceId, [&] { return new DataChangeNotifier(spaceId); });
}

void DataChangeNotifier::addListener(const void *owner, Listener listener) {
    addTo(_listeners, owner, std::move(listener));
}
void DataChangeNotifier::removeListener(const void *owner) { removeFrom(_listeners, owner); }

// Collects the rows' uuids, then publishes rows and uuids as one event. Rows with uuid "a", null,
// 7 and "" give the uuids "a" and "7", while all four rows stay in the event. The two lists can
// thus differ in length and must not be paired by index.
QCoro::Task<> DataChangeNotifier::notifyChange(DataChangeType changeType, QList<Json> rows, ZorvkeepDataType dataType,
                                               DataChangeSource source) {
    QStringList uuids;
    for (const Json &row : std::as_const(rows)) { // a write access would copy the shared rows
        auto it = row.find("uuid");
        if (it == row.end() || it->is_null())
            continue;
        // A uuid that isn't a string is taken as its JSON text, so the number 7 becomes "7".
        const QString text = it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
        if (!text.isEmpty())
            uuids.append(text);
    }
    // Built after the loop, because the rows are moved away here.
    DataChangeEvent event(_spaceId, source, dataType, changeType, std::move(rows), uuids);
    co_await notify(std::move(event));
}

QCoro::Task<> DataChangeNotifier::notifyUpdate(ZorvkeepDataType dataType, QList<Json> rows, DataChangeSource source) {
    co_await notifyChange(DataChangeType::update, std::move(rows), dataType, source);
}

QCoro::Task<> DataChangeNotifier::notifyCreate(QList<Json> rows) {
    co_await notifyChange(DataChangeType::create, std::move(rows), ZorvkeepDataType::note);
}

QCoro::Task<> DataChangeNotifier::notifyDelete(QList<Json> rows) {
    co_await notifyChange(DataChangeType::delete_, std::move(rows), ZorvkeepDataType::note);
}

// The event lives in this coroutine's frame and listeners get a reference to it, so it stays valid
// for them across their waits. Its rows may be moved out only after the last listener has ended.
// An event of another space fails before any listener is called.
QCoro::Task<> DataChangeNotifier::notify(DataChangeEvent event) {
    if (event.spaceId != _spaceId)
        throw ArgumentError(QStringLiteral("事件空间与通知器空间 ") + _spaceId + QStringLiteral(" 不一致"),
                            QStringLiteral("event.spaceId"));
    const std::shared_ptr<void> held = holdChangeListeners();
    // A copy, since a listener may add or remove owners while it runs. One removed meanwhile is
    // still called for this event, and one added first hears the next.
    const auto listeners = _listeners;
    std::vector<QCoro::Task<>> running;
    for (const auto &entry : listeners) {
        try {
            // The catch covers a listener that throws before it returns a task; the remaining ones
            // are still started.
            running.push_back(entry.second(event)); // each runs until its first wait
        } catch (...) {
        }
    }
    // All tasks have been started by now, so their waits overlap: two listeners that each wait one
    // second on a timer take about one second together, not two.
    for (auto &task : running) {
        try {
            co_await std::move(task);
        } catch (...) {
            // A listener's failure does not reach the publisher.
        }
    }
    // The rows may hold a large note's texts, and this is mostly their last copy: freeing
    // them would take the UI thread longer than a frame.
    if (!event.data.isEmpty())
        releaseOnWorker(std::move(event.data));
}

namespace {

// Whether an edit event's extra holds a text of a megabyte or more (a long note's content).
bool editEventCarriesLongText(const Json &extra) {
    if (!extra.is_object())
        return false;
    for (const char *key : {"noteContent", "textContent"}) {
        const auto text = extra.find(key);
        // Measures bytes, not characters, and reads the string by reference to avoid copying it.
        // The limit is 1,048,576 bytes: 349,526 characters of three bytes each reach it, 349,525
        // fall one byte short.
        if (text != extra.end() && text->is_string() && text->get_ref<const std::string &>().size() >= (1u << 20))
            return true;
    }
    return false;
}

} // namespace

EditServiceImpl &EditServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<EditServiceImpl> instances;
    return instances.get(spaceId, [&] { return new EditServiceImpl(spaceId); });
}

void EditServiceImpl::addListener(const void *owner, Listener listener) { addTo(_listeners, owner, std::move(listener)); }
void EditServiceImpl::removeListener(const void *owner) { removeFrom(_listeners, owner); }

QCoro::Task<> EditServiceImpl::notifyNoteUpdated(QString noteId, std::optional<Json> extra, const void *origin) {
    co_await notifyEvent(EditEvent(EditEventType::noteUpdated, noteId, _spaceId, std::move(extra), origin));
}

QCoro::Task<> EditServiceImpl::notifyNoteDeleted(QString noteId) {
    LogUtil::print(QStringLiteral("EditServiceImpl: 发布笔记删除事件 - noteId: ") + noteId + QStringLiteral(", spaceId: ") +
                   _spaceId + QStringLiteral(", 监听器数量: ") + QString::number(_listeners.size()));
    co_await notifyEvent(EditEvent(EditEventType::noteDeleted, noteId, _spaceId));
}

QCoro::Task<> EditServiceImpl::notifyDocUpdated(QString docId, std::optional<Json> extra, const void *origin) {
    co_await notifyEvent(EditEvent(EditEventType::docUpdated, docId, _spaceId, std::move(extra), origin));
}

QCoro::Task<> EditServiceImpl::notifyTaskNodeNoteUpdated(QString id) {
    co_await notifyEvent(EditEvent(EditEventType::taskNodeNoteUpdated, id, _spaceId));
}

// Follows the same course as DataChangeNotifier::notify, but writes a listener's standard
// exception to the log before going on to the next.
QCoro::Task<> EditServiceImpl::notifyEvent(EditEvent event) {
    // Returns before a token is taken, so an event nobody listens to never shows in
    // changeListenersRunning().
    if (_listeners.isEmpty()) {
        LogUtil::print(QStringLiteral("EditServiceImpl: 没有监听器，跳过通知 - ") + event.toString());
        co_return;
    }
    LogUtil::print(QStringLiteral("EditServiceImpl: 通知 ") + QString::number(_listeners.size()) +
                   QStringLiteral(" 个监听器 - ") + event.toString());
    const std::shared_ptr<void> held = holdChangeListeners();
    // Copied for the same reason as in notify: the walk must not depend on a list that listeners
    // can change.
    const auto listeners = _listeners;
    std::vector<QCoro::Task<>> running;
    for (const auto &entry : listeners) {
        try {
            running.push_back(entry.second(event));
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("EditListener error: ") + QString::fromUtf8(e.what()));
        }
    }
    for (auto &task : running) {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("EditListener error: ") + QString::fromUtf8(e.what()));
        }
    }
    LogUtil::print(QStringLiteral("EditServiceImpl: 所有监听器处理完成"));
    // An editor's event carries its whole note, mostly in its last copy: freeing it would
    // take the UI thread longer than a frame. After a long note's save the memory of its
    // copies (made on workers) goes back to the system, or each save would leave more held.
    if (event.extra) {
        // Measured before the next statement moves the content out of extra.
        const bool large = editEventCarriesLongText(*event.extra);
        QThreadPool::globalInstance()->start([extra = std::move(*event.extra), large]() mutable {
            // Emptied here rather than with the lambda's end, so that the text is already freed
            // when the heap is trimmed below.
            extra = Json();
#if defined(__GLIBC__)
            // Trimming goes through the whole heap, so ordinary small edits skip it.
            if (large)
                malloc_trim(0);
#endif
        });
    }
}

} // namespace zorv

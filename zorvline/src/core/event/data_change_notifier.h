#pragma once
// Per-space broadcast of changed rows: which rows of which kind were created,
// updated or deleted, and where the change came from.
#include "core/entity/zorvkeep_data_type.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zorv {

enum class DataChangeSource { local, lan, remoteBackup, remoteMessage };
enum class DataChangeType { create, update, delete_ };

QString dataChangeSourceName(DataChangeSource s);
QString dataChangeTypeName(DataChangeType t);

struct DataChangeEvent {
    // Fails with the argument error (spaceId, "不能为空") for an empty space id.
    DataChangeEvent(QString spaceId, DataChangeSource source, ZorvkeepDataType dataType, DataChangeType changeType,
                    QList<Json> data, QStringList dataUuids);
    QString spaceId;
    QString eventId;
    DataChangeSource source;
    ZorvkeepDataType dataType;
    DataChangeType changeType;
    QList<Json> data;
    Moment timestamp;
    QStringList dataUuids;
    Json toJson() const;
};

class DataChangeNotifier {
public:
    using Listener = std::function<QCoro::Task<>(const DataChangeEvent &)>;

    static DataChangeNotifier &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }

    // A listener is known by its owner: the same owner registers once.
    void addListener(const void *owner, Listener listener);
    void removeListener(const void *owner);
    int listenerCount() const { return int(_listeners.size()); }

    // Completes when every listener has finished; listener failures are ignored.
    QCoro::Task<> notifyChange(DataChangeType changeType, QList<Json> rows, ZorvkeepDataType dataType,
                               DataChangeSource source = DataChangeSource::local);
    QCoro::Task<> notifyUpdate(ZorvkeepDataType dataType, QList<Json> rows,
                               DataChangeSource source = DataChangeSource::local);
    // Created or deleted notes, changed here.
    QCoro::Task<> notifyCreate(QList<Json> rows);
    QCoro::Task<> notifyDelete(QList<Json> rows);
    QCoro::Task<> notify(DataChangeEvent event);

private:
    explicit DataChangeNotifier(QString spaceId) : _spaceId(std::move(spaceId)) {}
    QString _spaceId;
    QList<std::pair<const void *, Listener>> _listeners;
};

enum class EditEventType { noteUpdated, noteDeleted, docUpdated, taskNodeNoteUpdated };
QString editEventTypeName(EditEventType t);

struct EditEvent {
    EditEvent(EditEventType type, QString id, QString spaceId, std::optional<Json> extra = std::nullopt,
              const void *origin = nullptr)
        : type(type), id(std::move(id)), spaceId(std::move(spaceId)), timestamp(Moment::now()), extra(std::move(extra)),
          origin(origin) {}
    EditEventType type;
    QString id;
    QString spaceId;
    Moment timestamp;
    std::optional<Json> extra;
    // The open editor whose write this announces (none for every other writer): that editor
    // does not follow its own write.
    const void *origin = nullptr;
    // "EditEvent(type: EditEventType.noteUpdated, id: ..., spaceId: ..., timestamp: ...)"
    QString toString() const;
};

// Per-space broadcast to open editors that an item changed elsewhere.
class EditServiceImpl {
public:
    using Listener = std::function<QCoro::Task<>(const EditEvent &)>;
    static EditServiceImpl &getInstance(const QString &spaceId); // an empty id is accepted

    void addListener(const void *owner, Listener listener);
    void removeListener(const void *owner);
    int listenerCount() const { return int(_listeners.size()); }

    QCoro::Task<> notifyNoteUpdated(QString noteId, std::optional<Json> extra, const void *origin = nullptr);
    QCoro::Task<> notifyNoteDeleted(QString noteId);
    QCoro::Task<> notifyDocUpdated(QString docId, std::optional<Json> extra = std::nullopt, const void *origin = nullptr);
    QCoro::Task<> notifyTaskNodeNoteUpdated(QString id);

    // Items (notes, document pages) open in an editor, counted per id: writers that change
    // many rows at once (a sync merge) announce the changes of these only.
    void holdOpen(const QString &id) { _open[id] += 1; }
    void releaseOpen(const QString &id) {
        auto it = _open.find(id);
        if (it != _open.end() && --it.value() <= 0)
            _open.erase(it);
    }
    bool isOpen(const QString &id) const { return _open.contains(id); }

private:
    explicit EditServiceImpl(QString spaceId) : _spaceId(std::move(spaceId)) {}
    QCoro::Task<> notifyEvent(EditEvent event);
    QString _spaceId;
    QList<std::pair<const void *, Listener>> _listeners;
    QHash<QString, int> _open;
};

} // namespace zorv

/*
 * Turns the agent's JSON maps into spec, topic and to-do item records, and words the age of a time
 * for display. Each fromMap first checks that it was given a map, then reads its keys through
 * shared helpers that treat a null like a missing key. A wrong kind of text or sort order throws
 * std::invalid_argument, while a time that can't be read falls back to a default. Topics can also
 * be written back with toMap, and the copy methods return changed records without touching the
 * source.
 */
#include "features/ai/service/entity/ai_work_items.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <stdexcept>

namespace zorv {
namespace {

// The pointer leads into the caller's map, so it holds only while that map lives and is unchanged.
// A key holding null gives nullptr, just like an absent one.
const Json *workItemValue(const Json &map, const char *key) {
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// An empty text is still a value here, so only a missing or null key lets the caller's value_or
// default apply. The record name goes into the error to show which kind of map failed.
std::optional<QString> workItemText(const Json &map, const char *record, const char *key) {
    const Json *v = workItemValue(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw std::invalid_argument(std::string(record) + ": " + key + " is not a text");
    return QString::fromStdString(v->get<std::string>());
}

std::int64_t workItemSortOrder(const Json &map, const char *record) {
    const Json *v = workItemValue(map, "sortOrder");
    if (!v)
        return 0;
    if (!v->is_number_integer())
        throw std::invalid_argument(std::string(record) + ": sortOrder is not an integer");
    return v->get<std::int64_t>();
}

// Integer milliseconds only; anything else gives `fallback`.
QDateTime workItemMilliseconds(const Json &map, const char *key, const QDateTime &fallback) {
    const Json *v = workItemValue(map, key);
    if (v && v->is_number_integer())
        return QDateTime::fromMSecsSinceEpoch(v->get<std::int64_t>()).toLocalTime();
    return fallback;
}

void workItemRequireMap(const Json &map, const char *record) {
    if (!map.is_object())
        throw std::invalid_argument(std::string(record) + ": not a map");
}

} // namespace

// The match is exact and case-sensitive, so "Paused" becomes "not_started".
QString normalizeWorkItemStatus(const QString &status) {
    if (status == QLatin1String("not_started") || status == QLatin1String("in_progress") || status == QLatin1String("paused") ||
        status == QLatin1String("completed"))
        return status;
    return QStringLiteral("not_started");
}

// Integer division rounds down: 3599 seconds give 59 minutes, and 90000 seconds give 1 day. At
// exactly 604800 seconds the text changes to the date, which carries no year.
QString workItemRelativeTime(const QDateTime &then, const QDateTime &now) {
    // A time ahead of now gives a negative count, which the first test below catches.
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("小时前");
    if (seconds < 7 * 86400)
        return QString::number(seconds / 86400) + QStringLiteral("天前");
    const QDate day = then.toLocalTime().date();
    return QString::number(day.month()) + QLatin1Char('/') + QString::number(day.day());
}

SpecItemData SpecItemData::fromMap(const Json &map) {
    constexpr const char *kRecord = "SpecItemData";
    workItemRequireMap(map, kRecord);
    SpecItemData s;
    const std::optional<QString> id = workItemText(map, kRecord, "id");
    const std::optional<QString> title = workItemText(map, kRecord, "title");
    // Only absence is refused; an id or title that is an empty text passes.
    if (!id || !title)
        throw std::invalid_argument("SpecItemData: id and title are required");
    s.id = *id;
    s.title = *title;
    s.content = workItemText(map, kRecord, "content").value_or(QString());
    s.status = normalizeWorkItemStatus(workItemText(map, kRecord, "status").value_or(QStringLiteral("not_started")));
    s.priority = workItemText(map, kRecord, "priority").value_or(QStringLiteral("medium"));
    s.tags = workItemText(map, kRecord, "tags").value_or(QString());
    s.sortOrder = workItemSortOrder(map, kRecord);
    // Takes integer milliseconds or a text for Moment::parse. A missing key, another kind such as
    // 1.5, or a text that fails to parse gives the epoch, so a bad time never rejects the spec.
    auto time = [&](const char *key) {
        const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0).toLocalTime();
        const Json *v = workItemValue(map, key);
        if (!v)
            return epoch;
        if (v->is_number_integer())
            return QDateTime::fromMSecsSinceEpoch(v->get<std::int64_t>()).toLocalTime();
        if (v->is_string()) {
            try {
                return QDateTime::fromMSecsSinceEpoch(Moment::parse(QString::fromStdString(v->get<std::string>())).millisecondsSinceEpoch())
                    .toLocalTime();
            } catch (...) {
                return epoch;
            }
        }
        return epoch;
    };
    s.createTime = time("createTime");
    s.updateTime = time("updateTime");
    return s;
}

// The status is stored as given, without the normalizing that fromMap does.
SpecItemData SpecItemData::copyWith(const QString &newStatus, const QDateTime &newUpdateTime) const {
    SpecItemData s = *this;
    s.status = newStatus;
    s.updateTime = newUpdateTime;
    return s;
}

// No key is required here: missing texts become empty, and a missing creation time becomes the
// moment of reading.
TodoTopicData TodoTopicData::fromMap(const Json &map) {
    constexpr const char *kRecord = "TodoTopicData";
    workItemRequireMap(map, kRecord);
    TodoTopicData t;
    t.id = workItemText(map, kRecord, "id").value_or(QString());
    t.title = workItemText(map, kRecord, "title").value_or(QString());
    t.description = workItemText(map, kRecord, "description").value_or(QString());
    t.status = normalizeStatus(workItemText(map, kRecord, "status").value_or(QStringLiteral("not_started")));
    t.sortOrder = workItemSortOrder(map, kRecord);
    t.createTime = workItemMilliseconds(map, "createTime", QDateTime::currentDateTime());
    return t;
}

Json TodoTopicData::toMap() const {
    Json m = Json::object();
    m["id"] = id.toStdString();
    m["title"] = title.toStdString();
    m["description"] = description.toStdString();
    m["status"] = status.toStdString();
    m["sortOrder"] = sortOrder;
    // Written as integer milliseconds because that is the one form fromMap accepts for this key; a
    // text would be read back as the current time.
    m["createTime"] = createTime.toMSecsSinceEpoch();
    return m;
}

// An absent argument keeps the old value, while an empty text replaces it. The id, sort order and
// creation time carry over.
TodoTopicData TodoTopicData::copyWith(std::optional<QString> newTitle, std::optional<QString> newDescription,
                                      std::optional<QString> newStatus) const {
    TodoTopicData t = *this;
    if (newTitle)
        t.title = *newTitle;
    if (newDescription)
        t.description = *newDescription;
    if (newStatus)
        t.status = *newStatus;
    return t;
}

// The status is kept as received, not normalized as it is for topics. The record has no sort
// order, yet the key is still read for its check, so a "sortOrder" of "3" as text fails the whole
// item.
TodoItemData TodoItemData::fromMap(const Json &map) {
    constexpr const char *kRecord = "TodoItemData";
    workItemRequireMap(map, kRecord);
    TodoItemData i;
    i.id = workItemText(map, kRecord, "id").value_or(QString());
    i.title = workItemText(map, kRecord, "title").value_or(QString());
    i.content = workItemText(map, kRecord, "content").value_or(QString());
    i.status = workItemText(map, kRecord, "status").value_or(QStringLiteral("not_started"));
    i.topicId = workItemText(map, kRecord, "topicId").value_or(QString());
    (void)workItemSortOrder(map, kRecord);
    i.createTime = workItemMilliseconds(map, "createTime", QDateTime::currentDateTime());
    return i;
}

TodoItemData TodoItemData::withStatus(const QString &newStatus) const {
    TodoItemData i = *this;
    i.status = newStatus;
    return i;
}

} // namespace zorv

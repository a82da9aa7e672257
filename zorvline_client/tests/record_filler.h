#pragma once
// Builds records whose every field holds a value, from the records' field tables.
#include "zorvline_client/records.h"

namespace zorv::test {

// A moment east of UTC with microseconds: 2024-03-05T09:07:01.250125Z.
inline Moment sampleMoment() { return Moment::utc(2024, 3, 5, 9, 7, 1, 250, 125).toLocal(); }

template <class R>
R filledRecord();

// The keys of a JSON object in their written order.
inline QStringList keysOf(const Json &object) {
    QStringList out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.append(QString::fromStdString(it.key()));
    return out;
}

namespace filler {
inline void fill(field::OptInt, std::optional<std::int64_t> &v, int i) { v = 1000 + i; }
inline void fill(field::Int, std::int64_t &v, int i) { v = 2000 + i; }
template <std::int64_t D>
void fill(field::IntOr<D>, std::int64_t &v, int i) { v = 3000 + i; }
inline void fill(field::OptBool, std::optional<bool> &v, int) { v = true; }
inline void fill(field::Bool, bool &v, int) { v = true; }
inline void fill(field::BoolOrFalse, bool &v, int) { v = true; }
inline void fill(field::OptText, std::optional<QString> &v, int i) { v = QStringLiteral("text %1 ✓").arg(i); }
inline void fill(field::Text, QString &v, int i) { v = QStringLiteral("required %1").arg(i); }
inline void fill(field::TextOrEmpty, QString &v, int) { v = QStringLiteral("note"); }
inline void fill(field::OptMoment, std::optional<Moment> &v, int i) { v = sampleMoment().addSeconds(i); }
inline void fill(field::MomentNow, Moment &v, int i) { v = sampleMoment().addDays(i); }
inline void fill(field::NewUuid, QString &v, int) { v = newUuidText(); }
inline void fill(field::Uuid, QString &v, int) { v = newUuidText(); }
template <class R>
void fill(field::OptRecord<R>, std::optional<R> &v, int) { v = filledRecord<R>(); }
template <class R>
void fill(field::OptRecordList<R>, std::optional<QList<R>> &v, int) { v = QList<R>{filledRecord<R>(), filledRecord<R>()}; }
inline void fill(field::OptJsonObject, std::optional<Json> &v, int) { v = Json{{"list", Json::array({1, 2})}, {"n", nullptr}}; }
inline void fill(field::OptJsonArray, std::optional<Json> &v, int) { v = Json::array({1, "two", nullptr, 2.5}); }
} // namespace filler

template <class R>
R filledRecord() {
    R record;
    int i = 0;
    R::forEachField([&](const char *, auto member, auto kind) { filler::fill(kind, record.*member, ++i); });
    return record;
}

// Every record type: the class-name table and the filter.
using AllRecords = decltype([]<class... R>(RecordList<R...>) { return RecordList<R..., ZorvPageFilter>{}; }(
    ClassNameRecords{}));

} // namespace zorv::test

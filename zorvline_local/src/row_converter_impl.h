#pragma once
// The generic body of RowConverter and the table facts it reads (RowShape).
#include "zorvline_local/base_converter.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_fields.h"
#include "zorvline_local/row_values.h"
#include "zorvline_shared/outside_json.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace zorv {

// A short fixed list of field names.
struct FieldNames {
    std::array<std::string_view, 8> names{};
    std::size_t size = 0;
    constexpr FieldNames() = default;
    template <class... S>
    constexpr FieldNames(S... s) : names{std::string_view(s)...}, size(sizeof...(S)) {
        static_assert(sizeof...(S) <= 8);
    }
    constexpr bool contains(std::string_view name) const {
        for (std::size_t i = 0; i < size; ++i)
            if (names[i] == name)
                return true;
        return false;
    }
};

// How a record's fields lie in its table. A specialisation names the table and
// overrides what differs from these defaults.
struct RowShapeDefaults {
    // Fields that have no column in the table.
    static constexpr FieldNames notStored{};
    // Columns that are written but not taken back into the record.
    static constexpr FieldNames notRead{};
    // Optional fields written only when they hold a value, so that an update
    // keeps what the row has.
    static constexpr FieldNames writtenWhenSet{};
    // Text fields that hold uuids of other records: read back in lower case.
    static constexpr FieldNames uuidTexts{};
    // A stored time of 0 reads as none (the project records), not as the epoch.
    static constexpr bool zeroTimeIsNone = false;
    // An empty uuid text reads as none, so the record keeps its fresh uuid.
    static constexpr bool emptyUuidIsNew = false;
};

template <class R>
struct RowShape; // { static constexpr const char *table; ... } : RowShapeDefaults

namespace row_kinds {

template <class K>
struct IsNested : std::false_type {};
template <class N>
struct IsNested<field::OptRecord<N>> : std::true_type {};
template <class N>
struct IsNested<field::OptRecordList<N>> : std::true_type {};

template <class T>
bool hasValue(const T &) {
    return true;
}
template <class T>
bool hasValue(const std::optional<T> &v) {
    return v.has_value();
}

// ---- writing: the column value of a field.
inline SqlValue write(field::OptInt, const std::optional<std::int64_t> &v) { return optInt(v); }
inline SqlValue write(field::Int, std::int64_t v) { return SqlValue(static_cast<long long>(v)); }
template <std::int64_t D>
SqlValue write(field::IntOr<D>, std::int64_t v) {
    return SqlValue(static_cast<long long>(v));
}
inline SqlValue write(field::OptBool, const std::optional<bool> &v) { return SqlValue(v.value_or(false)); }
inline SqlValue write(field::Bool, bool v) { return SqlValue(v); }
inline SqlValue write(field::BoolOrFalse, bool v) { return SqlValue(v); }
inline SqlValue write(field::OptText, const std::optional<QString> &v) { return SqlValue(v); }
inline SqlValue write(field::Text, const QString &v) { return SqlValue(v); }
inline SqlValue write(field::TextOrEmpty, const QString &v) { return SqlValue(v); }
inline SqlValue write(field::OptMoment, const std::optional<Moment> &v) { return timeValue(v); }
inline SqlValue write(field::MomentNow, const Moment &v) { return timeValue(v); }
inline SqlValue write(field::NewUuid, const QString &v) { return SqlValue(v); }
inline SqlValue write(field::Uuid, const QString &v) { return SqlValue(v); }
template <const char *D>
SqlValue write(field::TextOr<D>, const QString &v) {
    return SqlValue(v);
}
inline SqlValue jsonText(const std::optional<Json> &v) {
    return v ? SqlValue(QString::fromStdString(v->dump())) : SqlValue();
}
inline SqlValue write(field::OptJsonObject, const std::optional<Json> &v) { return jsonText(v); }
inline SqlValue write(field::OptJsonArray, const std::optional<Json> &v) { return jsonText(v); }

// ---- reading: a column value (NULL for a missing column) into a field.
struct ReadRules {
    bool uuidText = false;
    bool zeroTimeIsNone = false;
    bool emptyUuidIsNew = false;
};
inline std::optional<Moment> readTime(const SqlValue &v, const ReadRules &rules) {
    return rules.zeroTimeIsNone ? BaseConverter::intToDateTime(v.toOptInt()) : timeFrom(v);
}
inline std::optional<Json> readJsonText(const SqlValue &v, bool object) {
    const std::optional<QString> text = v.isText() ? v.toOptText() : std::nullopt;
    if (!text || text->isEmpty())
        return std::nullopt;
    std::optional<Json> parsed = tryParseOutsideJson(text->toUtf8());
    if (!parsed || (object ? !parsed->is_object() : !parsed->is_array()))
        return std::nullopt;
    return parsed;
}

inline void read(field::OptInt, const SqlValue &v, std::optional<std::int64_t> &out, const ReadRules &) {
    out = v.toOptInt();
}
inline void read(field::Int, const SqlValue &v, std::int64_t &out, const ReadRules &) { out = v.toInt(0); }
template <std::int64_t D>
void read(field::IntOr<D>, const SqlValue &v, std::int64_t &out, const ReadRules &) {
    out = v.toInt(D);
}
inline void read(field::OptBool, const SqlValue &v, std::optional<bool> &out, const ReadRules &) { out = flagFrom(v); }
inline void read(field::Bool, const SqlValue &v, bool &out, const ReadRules &) { out = flagFrom(v); }
inline void read(field::BoolOrFalse, const SqlValue &v, bool &out, const ReadRules &) { out = flagFrom(v); }
inline void read(field::OptText, const SqlValue &v, std::optional<QString> &out, const ReadRules &rules) {
    out = v.toOptText();
    if (out && rules.uuidText)
        *out = out->toLower();
}
inline void read(field::Text, const SqlValue &v, QString &out, const ReadRules &) { out = v.toText(); }
inline void read(field::TextOrEmpty, const SqlValue &v, QString &out, const ReadRules &) { out = v.toText(); }
inline void read(field::OptMoment, const SqlValue &v, std::optional<Moment> &out, const ReadRules &rules) {
    out = readTime(v, rules);
}
// A row without the time keeps the record's own (now).
inline void read(field::MomentNow, const SqlValue &v, Moment &out, const ReadRules &rules) {
    if (const auto t = readTime(v, rules))
        out = *t;
}
// A row without its uuid keeps the record's fresh one.
inline void read(field::NewUuid, const SqlValue &v, QString &out, const ReadRules &rules) {
    if (v.isNull() || (rules.emptyUuidIsNew && v.toText().isEmpty()))
        return;
    out = v.toText().toLower();
}
// A link that the row lacks gets a fresh uuid, so that the record stays well formed.
inline void read(field::Uuid, const SqlValue &v, QString &out, const ReadRules &) {
    out = v.isNull() ? newUuidText() : v.toText().toLower();
}
template <const char *D>
void read(field::TextOr<D>, const SqlValue &v, QString &out, const ReadRules &) {
    out = v.isNull() ? field::TextOr<D>::initial() : v.toText();
}
inline void read(field::OptJsonObject, const SqlValue &v, std::optional<Json> &out, const ReadRules &) {
    out = readJsonText(v, true);
}
inline void read(field::OptJsonArray, const SqlValue &v, std::optional<Json> &out, const ReadRules &) {
    out = readJsonText(v, false);
}

template <class R>
bool isColumn(std::string_view key) {
    return !RowShape<R>::notStored.contains(key);
}

// The field names as texts, in field order, made once.
template <class R>
const QStringList &fieldNames() {
    static const QStringList names = [] {
        QStringList out;
        R::forEachField([&](const char *key, auto, auto) { out.append(QString::fromLatin1(key)); });
        return out;
    }();
    return names;
}

// What fromRow does with each field, in field order, worked out once per record kind.
struct FieldReadPlan {
    bool read = false;
    ReadRules rules;
};

template <class R>
const QList<FieldReadPlan> &readPlan() {
    static const QList<FieldReadPlan> plan = [] {
        using Shape = RowShape<R>;
        QList<FieldReadPlan> out;
        R::forEachField([&](const char *key, auto, auto kind) {
            FieldReadPlan field;
            if constexpr (!IsNested<decltype(kind)>::value) {
                const std::string_view name(key);
                field.read = isColumn<R>(name) && !Shape::notRead.contains(name);
                field.rules = ReadRules{Shape::uuidTexts.contains(name), Shape::zeroTimeIsNone, Shape::emptyUuidIsNew};
            }
            out.append(field);
        });
        return out;
    }();
    return plan;
}

// Where each field's column is among `columns`, in field order; -1 when it is not there.
template <class R>
QList<int> columnIndexes(const QStringList &columns) {
    const QStringList &names = fieldNames<R>();
    QList<int> out;
    out.reserve(names.size());
    for (const QString &name : names)
        out.append(int(columns.indexOf(name)));
    return out;
}

// One row read with the column positions of its result (a missing column reads as NULL).
template <class R>
R recordFromRow(const SqlRow &row, const QList<int> &columnAt) {
    static const SqlValue null;
    const QList<FieldReadPlan> &plan = readPlan<R>();
    R record;
    int index = 0;
    R::forEachField([&](const char *, auto member, auto kind) {
        const int field = index++;
        if constexpr (!IsNested<decltype(kind)>::value) {
            const FieldReadPlan &p = plan.at(field);
            if (!p.read)
                return;
            const int at = columnAt.at(field);
            read(kind, at >= 0 && at < row.size() ? row.at(at) : null, record.*member, p.rules);
        }
    });
    return record;
}

} // namespace row_kinds

template <class R>
const QString &RowConverter<R>::table() {
    static const QString name = QString::fromLatin1(RowShape<R>::table);
    return name;
}

template <class R>
QStringList RowConverter<R>::columns() {
    QStringList out;
    R::forEachField([&](const char *key, auto, auto kind) {
        if constexpr (!row_kinds::IsNested<decltype(kind)>::value) {
            if (std::string_view(key) != "id" && row_kinds::isColumn<R>(key))
                out.append(QString::fromLatin1(key));
        }
    });
    return out;
}

template <class R>
RowMap RowConverter<R>::toRow(const R &record) {
    using Shape = RowShape<R>;
    const QStringList &names = row_kinds::fieldNames<R>();
    RowMap out;
    int index = 0;
    R::forEachField([&](const char *key, auto member, auto kind) {
        const int field = index++;
        if constexpr (!row_kinds::IsNested<decltype(kind)>::value) {
            const std::string_view name(key);
            if (name == "id" || !row_kinds::isColumn<R>(name))
                return;
            const auto &value = record.*member;
            if (Shape::writtenWhenSet.contains(name) && !row_kinds::hasValue(value))
                return;
            out.append({names.at(field), row_kinds::write(kind, value)});
        }
    });
    return out;
}

template <class R>
R RowConverter<R>::fromRow(const SqlRow &row) {
    return row_kinds::recordFromRow<R>(row, row_kinds::columnIndexes<R>(row.columns()));
}

template <class R>
QList<R> RowConverter<R>::fromRows(const SqlRows &rows) {
    QList<R> out;
    out.reserve(rows.size());
    // The rows of one result share their column list: the positions are found once for it.
    const QStringList *columns = nullptr;
    QList<int> columnAt;
    for (const SqlRow &row : rows) {
        if (&row.columns() != columns) {
            columns = &row.columns();
            columnAt = row_kinds::columnIndexes<R>(*columns);
        }
        out.append(row_kinds::recordFromRow<R>(row, columnAt));
    }
    return out;
}

} // namespace zorv

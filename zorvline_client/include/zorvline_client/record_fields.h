#pragma once
// Field machinery shared by every record.
//
// A record is a plain struct whose fields are listed once, in key order, in an
// X-macro list of (name, Kind) pairs. ZORV_RECORD expands that list into the
// members (with their construction defaults), the field table `forEachField`
// and the declarations of `fromJson` / `toJson`; ZORV_DEFINE_RECORD (private,
// src/record_io.h) defines those two from the table. The JSON key of a field is
// its name.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QList>
#include <QString>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zorv {

// A record read from JSON that does not fit its field table.
class RecordTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fresh random version-4 uuid in its lower-case 36-character text form.
QString newUuidText();
// The lower-case form of a valid uuid text, none when the text is no uuid.
std::optional<QString> normalizedUuidText(QStringView text);

// How `toJson` treats a nullable field without a value.
enum class RecordStyle {
    Generated, // leaves the key out
    Plain,     // writes JSON null
};

// Field kinds: the member type, its construction default and (in record_io.h) its JSON rules.
namespace field {
struct OptInt {
    using type = std::optional<std::int64_t>;
    static type initial() { return {}; }
};
// Non-nullable integer; 0 when built, required when read.
struct Int {
    using type = std::int64_t;
    static type initial() { return 0; }
};
// Integer that reading defaults when missing or null (plain records).
template <std::int64_t Default>
struct IntOr {
    using type = std::int64_t;
    static type initial() { return Default; }
};
struct OptBool {
    using type = std::optional<bool>;
    static type initial() { return {}; }
};
// Non-nullable boolean; false when built, required when read.
struct Bool {
    using type = bool;
    static type initial() { return false; }
};
// Non-nullable boolean that reading takes as false when missing or null.
struct BoolOrFalse {
    using type = bool;
    static type initial() { return false; }
};
struct OptText {
    using type = std::optional<QString>;
    static type initial() { return {}; }
};
// Non-nullable text, required when read.
struct Text {
    using type = QString;
    static type initial() { return {}; }
};
// Text that reading defaults to "" when missing or null (plain records).
struct TextOrEmpty {
    using type = QString;
    static type initial() { return {}; }
};
struct OptMoment {
    using type = std::optional<Moment>;
    static type initial() { return {}; }
};
// Non-nullable moment; the current local time when built, required when read.
struct MomentNow {
    using type = Moment;
    static type initial() { return Moment::now(); }
};
// Identity uuid: a fresh version-4 uuid when built; required and validated when read.
struct NewUuid {
    using type = QString;
    static type initial() { return newUuidText(); }
};
// Link to another record by uuid: required and validated when read.
struct Uuid {
    using type = QString;
    static type initial() { return {}; }
};
// A nested record, written as its own object.
template <class R>
struct OptRecord {
    using type = std::optional<R>;
    static type initial() { return {}; }
};
// A list of nested records.
template <class R>
struct OptRecordList {
    using type = std::optional<QList<R>>;
    static type initial() { return {}; }
};
// Any JSON object / any JSON array, carried as it is.
struct OptJsonObject {
    using type = std::optional<Json>;
    static type initial() { return {}; }
};
struct OptJsonArray {
    using type = std::optional<Json>;
    static type initial() { return {}; }
};
} // namespace field

#define ZORV_RECORD_MEMBER_(name, Kind) ::zorv::field::Kind::type name = ::zorv::field::Kind::initial();
#define ZORV_RECORD_VISIT_(name, Kind) visit(#name, &Self::name, ::zorv::field::Kind{});
#define ZORV_RECORD_COUNT_(name, Kind) +1

// The body of a record struct: members, field table, JSON conversion, equality.
#define ZORV_RECORD(Name, FIELDS, Style)                                                        \
    FIELDS(ZORV_RECORD_MEMBER_)                                                                 \
    static constexpr const char *className = #Name;                                            \
    static constexpr ::zorv::RecordStyle recordStyle = Style;                                  \
    static constexpr int fieldCount = 0 FIELDS(ZORV_RECORD_COUNT_);                            \
    /* Calls visit(key, pointer to member, kind tag) for each field, in key order. */          \
    template <class Visitor>                                                                    \
    static void forEachField(Visitor &&visit) {                                                 \
        using Self = Name;                                                                      \
        FIELDS(ZORV_RECORD_VISIT_)                                                              \
    }                                                                                           \
    /* Throws RecordTypeError when the object does not fit. */                                 \
    static Name fromJson(const ::zorv::Json &json);                                             \
    ::zorv::Json toJson() const;                                                                \
    friend bool operator==(const Name &, const Name &) = default;

// The audit fields that follow `deleted` in most records.
#define ZORV_AUDIT_FIELDS(F)                                                                    \
    F(deleteBy, OptText)                                                                        \
    F(deleteTime, OptMoment)                                                                    \
    F(createBy, OptText)                                                                        \
    F(createTime, OptMoment)                                                                    \
    F(updateBy, OptText)                                                                        \
    F(updateTime, OptMoment)

template <class T>
concept Record = requires(const T &r) {
    { T::className } -> std::convertible_to<const char *>;
    { r.toJson() } -> std::same_as<Json>;
};

// Lets records be put into JSON values directly (call parameters, nested maps).
template <Record R>
void to_json(Json &json, const R &record) {
    json = record.toJson();
}

} // namespace zorv

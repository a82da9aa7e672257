#pragma once
// Field kinds and the record body of the store's own row classes (file rows,
// project rows). They use the field tables of the protocol records, so that the
// generated row converter maps them, but keep their JSON forms of their own.
#include "zorvline_client/record_fields.h"

namespace zorv {
namespace field {

// A text with a default: the default when built, and when read as missing or null.
template <const char *Default>
struct TextOr {
    using type = QString;
    static type initial() { return QString::fromUtf8(Default); }
};

} // namespace field

// The members of a row class with their construction defaults and the field
// table `forEachField`, in key order.
#define ZORV_ROW_FIELDS(Name, FIELDS)                                                           \
    FIELDS(ZORV_RECORD_MEMBER_)                                                                 \
    static constexpr const char *className = #Name;                                            \
    static constexpr int fieldCount = 0 FIELDS(ZORV_RECORD_COUNT_);                            \
    template <class Visitor>                                                                    \
    static void forEachField(Visitor &&visit) {                                                 \
        using Self = Name;                                                                      \
        FIELDS(ZORV_RECORD_VISIT_)                                                              \
    }

// The same with equality of every field.
#define ZORV_ROW_CLASS(Name, FIELDS)                                                            \
    ZORV_ROW_FIELDS(Name, FIELDS)                                                               \
    friend bool operator==(const Name &, const Name &) = default;

} // namespace zorv

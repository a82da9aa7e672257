#pragma once
// Brings merged rows into the form the receiving service's record reader takes:
// booleans and ISO-8601 date-times for every kind but tags, 0/1 flags and
// milliseconds for tags (their store's row form). Each kind converts every field
// of the record its merge reads by that field's type.
#include "core/entity/zorvkeep_data_type.h"
#include "zorvline_shared/json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv {

struct ZorvModelConvert {
    // The converted rows, in order; a row that cannot be converted is left out
    // with a console line naming its index, kind and content.
    static QList<Json> convertToVoMap(ZorvkeepDataType type, QList<Json> rows);
    // One row converted; none, with why in `error`, when a value does not convert.
    static std::optional<Json> convertRow(ZorvkeepDataType type, const Json &row, QString *error = nullptr);

    // Value readers; each gives null (an empty optional or a JSON null) for a
    // value it does not read.
    static std::optional<std::int64_t> _parseInt(const Json &value);        // throws on a non-finite real
    static std::optional<bool> _parseBool(const Json &value);
    static std::optional<std::int64_t> _parseBoolAsInt(const Json &value);
    static Json _parseDateTime(const Json &value);        // record text; throws on an out-of-range count
    static std::optional<std::int64_t> _parseDateTimeAsEpoch(const Json &value);

    // Converts one row in place.
    static void _convertCommonFields(Json &row, ZorvkeepDataType type);
    static void _convertNoteFields(Json &row);
    static void _convertTagFields(Json &row);
    static void _convertDocFields(Json &row);
    static void _convertTaskFields(Json &row);
    static void _convertLinkFields(Json &row, ZorvkeepDataType type);
    static void _convertFileFields(Json &row);
    // Every field of the record the kind's merge reads, by the field's type (after the kind's
    // own step; nothing for tags, files and the project kinds).
    static void _convertRecordFields(Json &row, ZorvkeepDataType type);
};

} // namespace zorv

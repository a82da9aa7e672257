/*
 * Converts loosely typed JSON rows into the value types the records read. convertToVoMap copies a
 * row, runs the common fields and then those of its data kind, and collects the result. The field
 * steps mostly go through convertKey, which rewrites a key only where it is present. Unreadable
 * text becomes null, while a float or time out of range throws, which costs that one row and not
 * the list.
 */
#include "service/sync/zorv_model_convert.h"

#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace zorv {
namespace {

// The range of date-times, in milliseconds from the epoch either way.
constexpr std::int64_t kMaxDateTimeMillis = 8'640'000'000'000'000LL;

Json orNull(const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(); }
Json orNull(const std::optional<bool> &v) { return v ? Json(*v) : Json(); }

// The ordinary text of a value; null stays null.
Json textForm(const Json &v) {
    // Text has to return early because dump would put quotes around it; a number such as 42
    // becomes "42" and true becomes "true".
    if (v.is_null() || v.is_string())
        return v;
    return QString::fromStdString(v.dump());
}

// Optional sign, then decimal digits or 0x and hexadecimal digits; white space around.
std::optional<std::int64_t> parseIntegerText(const QString &raw) {
    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text.remove(0, 1);
    }
    int base = 10;
    // The prefix is cut off before the digit check, so " -0x1F " is read as 1F in base 16 and
    // gives -31, while a bare "0x" leaves nothing and is refused.
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Leaves only ASCII digits for the conversion, so a second sign as in "+-5" or a space inside
    // the number is refused. The test for codes below 128 comes before isxdigit, whose argument
    // has to fit an unsigned char.
    for (const QChar c : text) {
        const bool digit = base == 10 ? c.isDigit() && c.unicode() < 128
                                      : (c.unicode() < 128 && std::isxdigit(static_cast<unsigned char>(c.unicode())));
        if (!digit)
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    // The negative side reaches one further: 9223372036854775808 is allowed with a minus sign and
    // refused without it. That one magnitude cannot be cast and then negated, so the minimum is
    // returned directly.
    const qulonglong limit = qulonglong(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

// Expects an integer value. Unsigned numbers are handled apart because one above the signed
// maximum would turn negative when converted; it gives nothing instead.
std::optional<std::int64_t> integerOf(const Json &v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    return v.get<std::int64_t>();
}

void convertKey(Json &row, const char *key, const std::function<Json(const Json &)> &f) {
    const auto it = row.find(key);
    if (it != row.end())
        *it = f(*it);
}

void textKeys(Json &row, std::initializer_list<const char *> keys) {
    for (const char *k : keys)
        convertKey(row, k, textForm);
}

void boolKeys(Json &row, std::initializer_list<const char *> keys) {
    for (const char *k : keys)
        convertKey(row, k, [](const Json &v) { return orNull(ZorvModelConvert::_parseBool(v)); });
}

void intKeys(Json &row, std::initializer_list<const char *> keys) {
    for (const char *k : keys)
        convertKey(row, k, [](const Json &v) { return orNull(ZorvModelConvert::_parseInt(v)); });
}

void dateTimeKeys(Json &row, std::initializer_list<const char *> keys) {
    for (const char *k : keys)
        convertKey(row, k, ZorvModelConvert::_parseDateTime);
}

} // namespace

std::optional<std::int64_t> ZorvModelConvert::_parseInt(const Json &v) {
    if (v.is_number_integer())
        return integerOf(v);
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // NaN and infinity have no integer value; the exception ends the whole row in
        // convertToVoMap, unlike unreadable text, which only nulls its field.
        if (!std::isfinite(d))
            throw std::invalid_argument("not a finite number");
        const double t = std::trunc(d);
        // Both bounds are 2 to the 63rd. The upper one is itself one too large, hence >=, while
        // the lower one is still a valid integer. Fractions are dropped toward zero, so -3.9 gives
        // -3.
        if (t >= 9.2233720368547758e18 || t < -9.2233720368547758e18)
            throw std::out_of_range("number out of the integer range");
        return std::int64_t(t);
    }
    if (v.is_string())
        return parseIntegerText(v.get<QString>());
    return std::nullopt;
}

// Only the integer 1 means true; 0, 2 and a value too large for integerOf are all false. Text
// counts only as true or false in any letter case, so "1" gives nothing and ends up null, as does
// a float.
std::optional<bool> ZorvModelConvert::_parseBool(const Json &v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number_integer()) {
        const auto i = integerOf(v);
        return i && *i == 1;
    }
    if (v.is_string()) {
        const QString t = v.get<QString>();
        if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

// Integers pass unchanged, so a stored 2 stays 2, where _parseBool would make it false. Text that
// is neither true nor false is tried as a number, so "1" gives 1.
std::optional<std::int64_t> ZorvModelConvert::_parseBoolAsInt(const Json &v) {
    if (v.is_number_integer())
        return integerOf(v);
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        const QString t = v.get<QString>();
        if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return 1;
        if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return 0;
        return parseIntegerText(t);
    }
    return std::nullopt;
}

Json ZorvModelConvert::_parseDateTime(const Json &v) {
    if (v.is_number_integer()) {
        const std::optional<std::int64_t> ms = integerOf(v);
        // The two ends are compared separately because negating the smallest integer would
        // overflow. A number out of range throws and loses the row, whereas text that Moment
        // cannot parse falls through to null.
        if (!ms || *ms > kMaxDateTimeMillis || *ms < -kMaxDateTimeMillis)
            throw std::out_of_range("time value out of range: " + v.dump());
        return Moment::fromMillisecondsSinceEpoch(*ms).toRecordString();
    }
    if (v.is_string()) {
        if (const std::optional<Moment> m = Moment::tryParse(v.get<QString>()))
            return m->toRecordString();
    }
    return Json();
}

std::optional<std::int64_t> ZorvModelConvert::_parseDateTimeAsEpoch(const Json &v) {
    if (v.is_number_integer())
        return integerOf(v);
    if (v.is_string()) {
        const QString t = v.get<QString>();
        if (const std::optional<Moment> m = Moment::tryParse(t))
            return m->millisecondsSinceEpoch();
        return parseIntegerText(t);
    }
    return std::nullopt;
}

void ZorvModelConvert::_convertCommonFields(Json &row, ZorvkeepDataType type) {
    // Tags are the exception among the kinds: their times become epoch milliseconds and their
    // deleted flag an integer, while the other kinds get record time strings and a boolean. From
    // deleted = true a tag row ends with 1 and a note row with true.
    const bool tag = type == ZorvkeepDataType::tag;
    intKeys(row, {"id"});
    convertKey(row, "uuid", textForm);
    for (const char *k : {"createTime", "updateTime", "deleteTime"}) {
        if (tag)
            convertKey(row, k, [](const Json &v) { return orNull(_parseDateTimeAsEpoch(v)); });
        else
            convertKey(row, k, _parseDateTime);
    }
    if (tag)
        convertKey(row, "deleted", [](const Json &v) { return orNull(_parseBoolAsInt(v)); });
    else
        boolKeys(row, {"deleted"});
    textKeys(row, {"createBy", "updateBy", "deleteBy"});
}

void ZorvModelConvert::_convertNoteFields(Json &row) {
    boolKeys(row, {"top", "favorite"});
    intKeys(row, {"serverMergeTime"});
}

void ZorvModelConvert::_convertTagFields(Json &row) { textKeys(row, {"name", "color"}); }

void ZorvModelConvert::_convertDocFields(Json &row) {
    textKeys(row, {"title", "description", "parentNodeId"});
    intKeys(row, {"orderIndex"});
    // "top" too: rows in the table's form (the merge box's first fill) hold 1 and 0,
    // and document records read their flags as booleans only.
    boolKeys(row, {"favorite", "top"});
}

void ZorvModelConvert::_convertTaskFields(Json &row) {
    textKeys(row, {"name", "description", "status", "priority"});
    // Event and row times of the task kinds travel as milliseconds in the table's form too.
    dateTimeKeys(row, {"completeDate", "dueDate", "eventTime", "pidTime"});
    // isCompleted wins when both keys are present. Otherwise it is derived from completed, which
    // stays in the row, so completed = 1 adds isCompleted = true.
    if (row.contains("isCompleted"))
        boolKeys(row, {"isCompleted"});
    else if (const auto completed = row.find("completed"); completed != row.end())
        row["isCompleted"] = orNull(_parseBool(*completed));
    boolKeys(row, {"urgency", "importance"});
    intKeys(row, {"serverMergeTime"});
}

void ZorvModelConvert::_convertLinkFields(Json &row, ZorvkeepDataType type) {
    textKeys(row, {"url", "sourceType", "targetType", "title"});
    if (type != ZorvkeepDataType::linkSet)
        return;
    // Collections read their flags as booleans and their counters as integers;
    // rows in the table's form hold 1 and 0 and may hold NULL counters.
    boolKeys(row, {"top", "favorite"});
    // A missing counter is created and a null one replaced, while a counter with a value keeps it.
    // The contains test must come first, since row[k] would insert the key.
    for (const char *k : {"linkCount", "noteCount", "docCount", "docNodeCount", "taskCount", "taskNodeCount",
                          "fileCount", "urlCount"})
        if (!row.contains(k) || row[k].is_null())
            row[k] = 0;
}

void ZorvModelConvert::_convertFileFields(Json &row) {
    textKeys(row, {"fileName", "mimeType", "filePath"});
    intKeys(row, {"fileSize"});
}

QList<Json> ZorvModelConvert::convertToVoMap(ZorvkeepDataType type, QList<Json> rows) {
    QList<Json> out;
    out.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        try {
            if (!rows[i].is_object())
                throw std::invalid_argument("row is not a map");
            Json row = rows[i];
            _convertCommonFields(row, type);
            switch (type) {
            case ZorvkeepDataType::note:
                _convertNoteFields(row);
                break;
            case ZorvkeepDataType::tag:
                _convertTagFields(row);
                break;
            case ZorvkeepDataType::docRepository:
            case ZorvkeepDataType::docGroup:
            case ZorvkeepDataType::docNode:
                _convertDocFields(row);
                break;
            case ZorvkeepDataType::task:
            case ZorvkeepDataType::taskNode:
            case ZorvkeepDataType::taskNodeNote:
            case ZorvkeepDataType::taskNodeFile:
            case ZorvkeepDataType::taskNodeIssue:
            case ZorvkeepDataType::taskNodeLink:
            case ZorvkeepDataType::taskNodeRecord:
                _convertTaskFields(row);
                break;
            case ZorvkeepDataType::link:
            case ZorvkeepDataType::linkSet:
                _convertLinkFields(row, type);
                break;
            case ZorvkeepDataType::file:
                _convertFileFields(row);
                break;
            default: // docNodeContent and the project kinds: the common fields only
                break;
            }
            // Failed rows leave no gap, so the output keeps the input order but an index into it
            // need not match the input.
            out.append(std::move(row));
        } catch (const std::exception &e) {
            LogUtil::print(QStringLiteral("转换第 ") + QString::number(i) + QStringLiteral(" 行数据失败(") +
                           zorvkeep::toString(type) + QStringLiteral("): ") + QString::fromUtf8(e.what()) +
                           QStringLiteral(", 数据: ") + QString::fromStdString(rows[i].dump()));
        }
    }
    return out;
}

} // namespace zorv

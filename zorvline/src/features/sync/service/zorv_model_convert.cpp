/*
 * Turns rows of synced data into the value forms the record readers take: flags held as 0 and 1,
 * times held as milliseconds and numbers in text columns are converted key by key. convertToVoMap
 * sends each row through convertRow, which copies it, looks up the kind's rule table and applies
 * it in one pass. The tables are built once, from fixed key lists joined with the fields of the
 * kind's record. The _parse functions convert single values for both the rules and the _convert
 * functions. Unreadable rows are gathered by kind and thrown as one UnreadableRecordsError.
 */
#include "features/sync/service/zorv_model_convert.h"

#include "features/sync/service/merged_records.h"
#include "zorvline_client/record_fields.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/link_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

#include <QStringList>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace zorv {
namespace {

// The range of date-times, in milliseconds from the epoch either way.
constexpr std::int64_t kMaxDateTimeMillis = 8'640'000'000'000'000LL;

// A value that could not be read becomes JSON null; the key itself stays in the row.
Json orNull(const std::optional<std::int64_t> &v) { return v ? Json(*v) : Json(); }
Json orNull(const std::optional<bool> &v) { return v ? Json(*v) : Json(); }

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that a leap day is its last day and needs no special
    // case: January 1970 belongs to year 1969 here.
    y -= m <= 2;
    // Rounds down for years before 0 as well, where plain division would round towards zero: year
    // -1 belongs to era -1. An era is 400 years, or 146097 days.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Days since 1 March. (153 * n + 2) / 5 yields the days before the n-th month from March: 0,
    // 31, 61, 92 and so on. For 1 January n is 10, which gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 to 1970-01-01. For that date era is 4 and doe 135080, and 4 *
    // 146097 + 135080 is 719468, so the result is 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

// The reverse of daysFromCivil, with the same year from March: day 0 gives era 4, yoe 369, doy 306
// and mp 10, which is 1 January 1970.
void civilFromDays(std::int64_t z, int &y, unsigned &m, unsigned &d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The leap days within the era are taken out before dividing by 365; without that, the last
    // days of a year would fall into the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so one is added to get the
    // calendar year: 369 + 1600 + 1 is 1970.
    y = int(std::int64_t(yoe) + era * 400 + (m <= 2));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Milliseconds of a text in the records' own form, "YYYY-MM-DDTHH:MM:SS.mmmZ"
// (and the six-digit form with microseconds); none for any other text, which
// the general parser reads instead. Most times of merged rows have this form.
std::optional<std::int64_t> recordFormMillis(const std::string &t) {
    // The length is settled first, because the checks below index fixed positions without looking
    // at the size.
    if (t.size() != 24 && t.size() != 27)
        return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t n, int &out) {
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second, milli, micro = 0;
    if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.' || t.back() != 'Z')
        return std::nullopt;
    if (!digits(0, 4, year) || !digits(5, 2, month) || !digits(8, 2, day) || !digits(11, 2, hour) ||
        !digits(14, 2, minute) || !digits(17, 2, second) || !digits(20, 3, milli))
        return std::nullopt;
    // Microseconds are checked but not part of the result: a text ending in ".123456Z" yields 123
    // milliseconds. Callers that only test for the form keep the text itself, so nothing is lost
    // there.
    if (t.size() == 27 && (!digits(23, 3, micro) || micro == 0))
        return std::nullopt; // six digits with zero microseconds is not the records' form
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An impossible date or time such as 30 February or second 60 is not this form. It must be
    // refused here, since daysFromCivil would quietly count it on into the next month.
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0) ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, unsigned(month), unsigned(day));
    return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + milli;
}

// The records' text of a millisecond count (what Moment writes for UTC).
QString recordText(std::int64_t ms) {
    // Rounds down before the epoch too, so the rest of the day is never negative: -1 ms is day -1
    // with rest 86399999, written as 1969-12-31T23:59:59.999Z.
    const std::int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    const std::int64_t rest = ms - days * 86400000;
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    // The fixed layout below holds four year digits, so Moment writes the years that need another
    // form.
    if (y < 0 || y > 9999)
        return Moment::fromMillisecondsSinceEpoch(ms).toRecordString();
    // The fields are bounded (a year of four digits, a time of day), but the buffer has room for
    // any int in each, as the compiler counts: no text is cut.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, m, d, int(rest / 3600000),
                  int(rest / 60000 % 60), int(rest / 1000 % 60), int(rest % 1000));
    return QString::fromLatin1(buf);
}

// Optional sign, then decimal digits or 0x and hexadecimal digits; white space around.
std::optional<std::int64_t> parseIntegerText(const QString &raw) {
    // Gives none for empty, malformed or too large text instead of throwing: " -0x10 " is -16,
    // while "12a" and a lone "-" give none.
    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Every remaining character must be an ASCII digit of the base, because toULongLong would
    // accept white space by itself. With the sign already removed, "- 5" and "--5" are refused
    // here.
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
    // A negative number may be one larger in magnitude, as the 64-bit range runs from
    // -9223372036854775808 to 9223372036854775807.
    const qulonglong limit = qulonglong(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    // The smallest value has no positive counterpart in std::int64_t, so it is returned directly
    // and not by negating.
    if (negative)
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

// For JSON integers only. An unsigned value above the signed range gives none, where a plain get
// would wrap it to a negative number.
std::optional<std::int64_t> integerOf(const Json &v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    return v.get<std::int64_t>();
}

template <typename F>
void convertKey(Json &row, const char *key, F &&f) {
    // Only a key that is present is converted. A missing key stays missing, so a row that does not
    // carry a field is not turned into one that sets it to null.
    const auto it = row.find(key);
    if (it != row.end())
        *it = f(*it);
}

// Texts and nulls stay as they are (no copy); other values become their text.
void textKeys(Json &row, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        const auto it = row.find(k);
        // The text is the value's JSON: 42 becomes "42", true becomes "true" and a nested object
        // becomes its JSON text.
        if (it != row.end() && !it->is_null() && !it->is_string())
            *it = QString::fromStdString(it->dump());
    }
}

void boolKeys(Json &row, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        const auto it = row.find(k);
        // Null passes through _parseBool and comes back as null, so an unset flag does not turn
        // into false.
        if (it != row.end() && !it->is_boolean())
            *it = orNull(ZorvModelConvert::_parseBool(*it));
    }
}

void intKeys(Json &row, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        const auto it = row.find(k);
        // Unsigned integers are converted as well, although they count as integers: they are
        // stored again as signed, or as null when they exceed the signed range.
        if (it != row.end() && (!it->is_number_integer() || it->is_number_unsigned()))
            *it = orNull(ZorvModelConvert::_parseInt(*it));
    }
}

void dateTimeKeys(Json &row, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        const auto it = row.find(k);
        if (it == row.end() || (it->is_string() && recordFormMillis(it->get_ref<const std::string &>())))
            continue; // absent, or already the records' text
        *it = ZorvModelConvert::_parseDateTime(*it);
    }
}

// The kinds for which convertRowKeys fills a missing "isCompleted" from "completed". A new task
// kind belongs here as well as in both rule tables.
bool isTaskKind(ZorvkeepDataType type) {
    switch (type) {
    case ZorvkeepDataType::task:
    case ZorvkeepDataType::taskNode:
    case ZorvkeepDataType::taskNodeNote:
    case ZorvkeepDataType::taskNodeFile:
    case ZorvkeepDataType::taskNodeIssue:
    case ZorvkeepDataType::taskNodeLink:
    case ZorvkeepDataType::taskNodeRecord:
        return true;
    default:
        return false;
    }
}

// What one key of a kind's rows becomes.
enum class KeyRule : std::uint8_t { integer, text, dateTime, epoch, boolean, boolAsInt };

using KeyRules = std::unordered_map<std::string_view, KeyRule>;

// Recognises field::IntOr whatever its default is, which std::is_same_v could only do for one
// default at a time.
template <class Kind>
struct IsIntOr : std::false_type {};
template <std::int64_t D>
struct IsIntOr<field::IntOr<D>> : std::true_type {};

// What the strict record reader takes for a field kind; none for nested values.
template <class Kind>
std::optional<KeyRule> ruleOfFieldKind() {
    // Decided at compile time. A field kind not named here yields no rule, and its values then
    // pass through unconverted. The default of an IntOr field is not applied here; a missing key
    // simply stays missing.
    if constexpr (std::is_same_v<Kind, field::OptInt> || std::is_same_v<Kind, field::Int> || IsIntOr<Kind>::value)
        return KeyRule::integer;
    else if constexpr (std::is_same_v<Kind, field::OptBool> || std::is_same_v<Kind, field::Bool> ||
                       std::is_same_v<Kind, field::BoolOrFalse>)
        return KeyRule::boolean;
    else if constexpr (std::is_same_v<Kind, field::OptText> || std::is_same_v<Kind, field::Text> ||
                       std::is_same_v<Kind, field::TextOrEmpty> || std::is_same_v<Kind, field::NewUuid> ||
                       std::is_same_v<Kind, field::Uuid>)
        return KeyRule::text;
    else if constexpr (std::is_same_v<Kind, field::OptMoment> || std::is_same_v<Kind, field::MomentNow>)
        return KeyRule::dateTime;
    else
        return std::nullopt;
}

// Every field of the record the kind's merge reads, by the rule of its field kind: rows in
// the table's form (0 and 1, milliseconds, numbers in text columns) read as that record.
template <class R>
void addRecordRules(KeyRules &rules) {
    // The reader passes a value of the field's kind, used only for its type. A later field with
    // the same key would replace the earlier rule.
    R::forEachField([&rules](const char *key, auto, auto kind) {
        if (const std::optional<KeyRule> rule = ruleOfFieldKind<decltype(kind)>())
            rules.insert_or_assign(std::string_view(key), *rule); // the key is the field's name literal
    });
}

template <class R>
KeyRules rulesOfRecord() {
    KeyRules rules;
    addRecordRules<R>(rules);
    return rules;
}

// Every field of the record the kind's merge reads, by that field's type; none for the kinds
// read in their store's row form (tags, files) and for the project kinds.
const KeyRules &recordRulesOf(ZorvkeepDataType type) {
    // All tables are built on the first call, whichever kind is asked for, and live until the
    // program ends, so the returned reference may be kept. They are const, so converting rows
    // never changes them.
    static const KeyRules none;
    static const KeyRules note = rulesOfRecord<ZorvNote>();
    static const KeyRules docRepository = rulesOfRecord<ZorvDocRepository>();
    static const KeyRules docGroup = rulesOfRecord<ZorvDocGroup>();
    static const KeyRules docNode = rulesOfRecord<ZorvDocNode>();
    static const KeyRules docNodeContent = rulesOfRecord<ZorvDocNodeContent>();
    static const KeyRules task = rulesOfRecord<ZorvTask>();
    static const KeyRules taskNode = rulesOfRecord<ZorvTaskNode>();
    // Only note bodies travel under this kind.
    static const KeyRules taskNodeNote = rulesOfRecord<ZorvTaskNodeNoteRecord>();
    static const KeyRules taskNodeFile = rulesOfRecord<ZorvTaskNodeFile>();
    static const KeyRules taskNodeIssue = rulesOfRecord<ZorvTaskNodeIssue>();
    static const KeyRules taskNodeLink = rulesOfRecord<ZorvTaskNodeLink>();
    static const KeyRules taskNodeRecord = rulesOfRecord<ZorvTaskNodeRecord>();
    static const KeyRules link = rulesOfRecord<ZorvLink>();
    static const KeyRules linkSet = rulesOfRecord<ZorvLinkSet>();
    switch (type) {
    case ZorvkeepDataType::note: return note;
    case ZorvkeepDataType::docRepository: return docRepository;
    case ZorvkeepDataType::docGroup: return docGroup;
    case ZorvkeepDataType::docNode: return docNode;
    case ZorvkeepDataType::docNodeContent: return docNodeContent;
    case ZorvkeepDataType::task: return task;
    case ZorvkeepDataType::taskNode: return taskNode;
    case ZorvkeepDataType::taskNodeNote: return taskNodeNote;
    case ZorvkeepDataType::taskNodeFile: return taskNodeFile;
    case ZorvkeepDataType::taskNodeIssue: return taskNodeIssue;
    case ZorvkeepDataType::taskNodeLink: return taskNodeLink;
    case ZorvkeepDataType::taskNodeRecord: return taskNodeRecord;
    case ZorvkeepDataType::link: return link;
    case ZorvkeepDataType::linkSet: return linkSet;
    default: return none;
    }
}

// The keys each kind converts: those the field converters below touch, and every field
// of the record its merge reads, by that field's type.
const KeyRules &keyRulesOf(ZorvkeepDataType type) {
    using R = KeyRule;
    // Starts with the keys every kind has and adds the kind's own. insert does not replace, so the
    // common rule wins for a key given in both. The keys are views of string literals; a view of a
    // temporary string would dangle, because the tables outlive this call.
    const auto make = [](bool tag, std::initializer_list<std::pair<const std::string_view, R>> own) {
        KeyRules rules{{"id", R::integer}, {"uuid", R::text}, {"createBy", R::text}, {"updateBy", R::text},
                       {"deleteBy", R::text}};
        // Tags differ here: their times become milliseconds and "deleted" an integer, where the
        // other kinds get text and a boolean.
        for (const char *k : {"createTime", "updateTime", "deleteTime"})
            rules.emplace(k, tag ? R::epoch : R::dateTime);
        rules.emplace("deleted", tag ? R::boolAsInt : R::boolean);
        for (const auto &rule : own)
            rules.insert(rule);
        return rules;
    };
    // The record's field type takes precedence over the fixed list, unlike in make, since the
    // strict reader refuses a value of another type. A key that only the fixed list names keeps
    // its rule.
    const auto withRecord = [](KeyRules rules, ZorvkeepDataType kind) {
        for (const auto &[key, rule] : recordRulesOf(kind))
            rules.insert_or_assign(key, rule);
        return rules;
    };
    // Just the common keys: id, uuid, who and when, and the deleted flag.
    static const KeyRules common = make(false, {});
    static const KeyRules note = withRecord(
        make(false, {{"top", R::boolean}, {"favorite", R::boolean}, {"serverMergeTime", R::integer}}),
        ZorvkeepDataType::note);
    // Tags are read in the table's own form (flags as 0/1, times as milliseconds).
    static const KeyRules tag = make(true, {{"name", R::text},
                                            {"color", R::text},
                                            {"icon", R::text},
                                            {"description", R::text},
                                            {"parentId", R::text},
                                            {"sortOrder", R::integer},
                                            {"useCount", R::integer}});
    // Makes a fresh table on each call, which withRecord then extends for one kind; the four
    // document kinds share the list but not the table.
    const auto docRules = [&make] {
        return make(false, {{"title", R::text},
                            {"description", R::text},
                            {"parentNodeId", R::text},
                            {"orderIndex", R::integer},
                            {"favorite", R::boolean},
                            {"top", R::boolean}});
    };
    static const KeyRules docRepository = withRecord(docRules(), ZorvkeepDataType::docRepository);
    static const KeyRules docGroup = withRecord(docRules(), ZorvkeepDataType::docGroup);
    static const KeyRules docNode = withRecord(docRules(), ZorvkeepDataType::docNode);
    static const KeyRules docNodeContent = withRecord(docRules(), ZorvkeepDataType::docNodeContent);
    const auto taskRules = [&make] {
        return make(false, {{"name", R::text},
                            {"description", R::text},
                            {"status", R::text},
                            {"priority", R::text},
                            {"completeDate", R::dateTime},
                            {"dueDate", R::dateTime},
                            {"eventTime", R::dateTime},
                            {"pidTime", R::dateTime},
                            {"isCompleted", R::boolean},
                            {"urgency", R::boolean},
                            {"importance", R::boolean},
                            {"serverMergeTime", R::integer}});
    };
    static const KeyRules task = withRecord(taskRules(), ZorvkeepDataType::task);
    static const KeyRules taskNode = withRecord(taskRules(), ZorvkeepDataType::taskNode);
    static const KeyRules taskNodeNote = withRecord(taskRules(), ZorvkeepDataType::taskNodeNote);
    static const KeyRules taskNodeFile = withRecord(taskRules(), ZorvkeepDataType::taskNodeFile);
    static const KeyRules taskNodeIssue = withRecord(taskRules(), ZorvkeepDataType::taskNodeIssue);
    static const KeyRules taskNodeLink = withRecord(taskRules(), ZorvkeepDataType::taskNodeLink);
    static const KeyRules taskNodeRecord = withRecord(taskRules(), ZorvkeepDataType::taskNodeRecord);
    static const KeyRules link = withRecord(
        make(false, {{"url", R::text}, {"sourceType", R::text}, {"targetType", R::text}, {"title", R::text}}),
        ZorvkeepDataType::link);
    static const KeyRules linkSet = withRecord(make(false, {{"url", R::text},
                                                            {"sourceType", R::text},
                                                            {"targetType", R::text},
                                                            {"title", R::text},
                                                            {"top", R::boolean},
                                                            {"favorite", R::boolean}}),
                                               ZorvkeepDataType::linkSet);
    // File rows are the store's own row form, which their reader takes leniently.
    static const KeyRules file = make(false, {{"fileName", R::text}, {"mimeType", R::text}, {"filePath", R::text}, {"fileSize", R::integer}});
    // A kind without a case falls back to the common keys, and its other values go through as they
    // came. A new kind therefore needs its table above and a case here.
    switch (type) {
    case ZorvkeepDataType::note: return note;
    case ZorvkeepDataType::tag: return tag;
    case ZorvkeepDataType::docRepository: return docRepository;
    case ZorvkeepDataType::docGroup: return docGroup;
    case ZorvkeepDataType::docNode: return docNode;
    case ZorvkeepDataType::docNodeContent: return docNodeContent;
    case ZorvkeepDataType::task: return task;
    case ZorvkeepDataType::taskNode: return taskNode;
    case ZorvkeepDataType::taskNodeNote: return taskNodeNote;
    case ZorvkeepDataType::taskNodeFile: return taskNodeFile;
    case ZorvkeepDataType::taskNodeIssue: return taskNodeIssue;
    case ZorvkeepDataType::taskNodeLink: return taskNodeLink;
    case ZorvkeepDataType::taskNodeRecord: return taskNodeRecord;
    case ZorvkeepDataType::link: return link;
    case ZorvkeepDataType::linkSet: return linkSet;
    case ZorvkeepDataType::file: return file;
    default: return common; // the project kinds: not merged on receipt
    }
}

} // namespace

// None means the value is no integer and ends as null in the row. A throw means a number that
// cannot be held, and makes convertRow give up the whole row.
std::optional<std::int64_t> ZorvModelConvert::_parseInt(const Json &v) {
    if (v.is_number_integer())
        return integerOf(v);
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            throw std::invalid_argument("not a finite number");
        // Fractions are cut towards zero: 3.9 becomes 3 and -3.9 becomes -3.
        const double t = std::trunc(d);
        // The bound is 2 to the power 63. It is refused at the top, being one past the largest
        // std::int64_t, and accepted at the bottom, where it is the smallest. Converting a double
        // outside the range would be undefined behaviour.
        if (t >= 9.2233720368547758e18 || t < -9.2233720368547758e18)
            throw std::out_of_range("number out of the integer range");
        return std::int64_t(t);
    }
    if (v.is_string())
        return parseIntegerText(v.get<QString>());
    return std::nullopt;
}

// Of the integers only 1 is true; 0, 2 and -1 are false. Text must be "true" or "false" in any
// case, and anything else, such as the text "1", a fraction or null, gives none.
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

// The integer form of a flag, used for tags. Integers pass unchanged, so 2 stays 2, and unlike
// _parseBool it reads number text: "1" gives 1.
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

// Integers are milliseconds since the epoch, so 0 becomes "1970-01-01T00:00:00.000Z". Text that
// does not parse, and every other kind of value, becomes null, which loses the time but keeps the
// row.
Json ZorvModelConvert::_parseDateTime(const Json &v) {
    if (v.is_number_integer()) {
        const std::optional<std::int64_t> ms = integerOf(v);
        // The limit is 100,000,000 days either side of the epoch. A count beyond it throws, so
        // convertRow rejects the row and does not store a null time.
        if (!ms || *ms > kMaxDateTimeMillis || *ms < -kMaxDateTimeMillis)
            throw std::out_of_range("time value out of range: " + v.dump());
        return recordText(*ms);
    }
    if (v.is_string()) {
        // Returned untouched, so the microseconds of the longer form survive.
        if (recordFormMillis(v.get_ref<const std::string &>()))
            return v; // already the records' text
        if (const std::optional<Moment> m = Moment::tryParse(v.get<QString>()))
            return m->toRecordString();
    }
    return Json();
}

// The counterpart of _parseDateTime for rows that keep times as milliseconds:
// "1970-01-02T00:00:00.000Z" gives 86400000. Integers are passed on without the date range check.
std::optional<std::int64_t> ZorvModelConvert::_parseDateTimeAsEpoch(const Json &v) {
    if (v.is_number_integer())
        return integerOf(v);
    if (v.is_string()) {
        // The order matters: the cheap fixed form first, then the general date parser, and only
        // text that neither reads is tried as a plain count of milliseconds.
        if (const auto ms = recordFormMillis(v.get_ref<const std::string &>()))
            return *ms;
        const QString t = v.get<QString>();
        if (const std::optional<Moment> m = Moment::tryParse(t))
            return m->millisecondsSinceEpoch();
        return parseIntegerText(t);
    }
    return std::nullopt;
}

// Converts in place, and stops with an exception when a number or time is out of range. convertRow
// works from the tables in keyRulesOf, so a key added to one of these _convert functions alone
// does not reach it; keep the two in step.
void ZorvModelConvert::_convertCommonFields(Json &row, ZorvkeepDataType type) {
    const bool tag = type == ZorvkeepDataType::tag;
    intKeys(row, {"id"});
    textKeys(row, {"uuid"});
    if (tag) {
        for (const char *k : {"createTime", "updateTime", "deleteTime"})
            convertKey(row, k, [](const Json &v) { return orNull(_parseDateTimeAsEpoch(v)); });
    } else {
        dateTimeKeys(row, {"createTime", "updateTime", "deleteTime"});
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
    // "completed" is read only when "isCompleted" is missing altogether; one that is present but
    // null stays null. The "completed" key remains in the row.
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
    // A missing or null counter becomes 0, as the integer fields need a number. This adds keys to
    // the row, which the other conversions here do not.
    for (const char *k : {"linkCount", "noteCount", "docCount", "docNodeCount", "taskCount", "taskNodeCount",
                          "fileCount", "urlCount"})
        if (!row.contains(k) || row[k].is_null())
            row[k] = 0;
}

void ZorvModelConvert::_convertFileFields(Json &row) {
    textKeys(row, {"fileName", "mimeType", "filePath"});
    intKeys(row, {"fileSize"});
}

namespace {

// One pass over the row's keys; throws when a value does not convert (the row left in part).
void applyKeyRules(Json &row, const KeyRules &rules) {
    // Walks the row and not the rules, so missing keys cost nothing and are not created. Only
    // values are assigned; adding or erasing keys inside this loop could upset the iteration. Keys
    // without a rule stay as they are.
    for (auto it = row.begin(); it != row.end(); ++it) {
        const auto rule = rules.find(std::string_view(it.key()));
        if (rule == rules.end())
            continue;
        Json &value = it.value();
        switch (rule->second) {
        case KeyRule::integer:
            // As in intKeys, a signed integer is left alone and an unsigned one is stored again as
            // signed.
            if (!value.is_number_integer() || value.is_number_unsigned())
                value = orNull(ZorvModelConvert::_parseInt(value));
            break;
        case KeyRule::text:
            if (!value.is_null() && !value.is_string())
                value = QString::fromStdString(value.dump());
            break;
        case KeyRule::dateTime:
            if (!value.is_string() || !recordFormMillis(value.get_ref<const std::string &>()))
                value = ZorvModelConvert::_parseDateTime(value);
            break;
        case KeyRule::epoch:
            // Converted even when already an integer, since integerOf also brings an unsigned
            // count into the signed type.
            value = orNull(ZorvModelConvert::_parseDateTimeAsEpoch(value));
            break;
        case KeyRule::boolean:
            if (!value.is_boolean())
                value = orNull(ZorvModelConvert::_parseBool(value));
            break;
        case KeyRule::boolAsInt:
            value = orNull(ZorvModelConvert::_parseBoolAsInt(value));
            break;
        }
    }
}

// The row's keys by the kind's rules; why it failed (the row left in part) when a value does not convert.
std::optional<std::string> convertRowKeys(Json &row, ZorvkeepDataType type, const KeyRules &rules) {
    // Turns the parse functions' exceptions into a text, so one bad value costs its row and not
    // the whole batch.
    try {
        applyKeyRules(row, rules);
    } catch (const std::exception &e) {
        return std::string(e.what());
    }
    // Done after the pass because it inserts keys. A task row with "completed": 1 and no
    // "isCompleted" ends with "isCompleted": true.
    if (isTaskKind(type) && !row.contains("isCompleted")) {
        if (const auto completed = row.find("completed"); completed != row.end())
            row["isCompleted"] = orNull(ZorvModelConvert::_parseBool(*completed));
    } else if (type == ZorvkeepDataType::linkSet) {
        // The same counters as in _convertLinkFields; a new one belongs in both lists.
        for (const char *k : {"linkCount", "noteCount", "docCount", "docNodeCount", "taskCount", "taskNodeCount",
                              "fileCount", "urlCount"})
            if (!row.contains(k) || row[k].is_null())
                row[k] = 0;
    }
    return std::nullopt;
}

} // namespace

// Applies the rules of the record's fields alone, without the fixed key lists. An exception
// reaches the caller here, with the row converted in part.
void ZorvModelConvert::_convertRecordFields(Json &row, ZorvkeepDataType type) { applyKeyRules(row, recordRulesOf(type)); }

// Gives the converted row, or none with the reason in error, which may be null when the caller
// does not want it. On success error is left untouched.
std::optional<Json> ZorvModelConvert::convertRow(ZorvkeepDataType type, const Json &row, QString *error) {
    if (!row.is_object()) {
        if (error)
            *error = QStringLiteral("row is not a map");
        return std::nullopt;
    }
    // The conversion runs on a copy: the caller's row stays as it was, and a row that fails
    // halfway is thrown away whole.
    Json out = row;
    if (const std::optional<std::string> failed = convertRowKeys(out, type, keyRulesOf(type))) {
        if (error)
            *error = QString::fromStdString(*failed);
        return std::nullopt;
    }
    return out;
}

// Rows that fail are logged and left out, so the result can be shorter than the input and
// positions need not match. Three rows with a bad second one give two, and the log names index 1,
// counted from 0 in the input.
QList<Json> ZorvModelConvert::convertToVoMap(ZorvkeepDataType type, QList<Json> rows) {
    QList<Json> out;
    out.reserve(rows.size());
    const QList<Json> &input = rows; // read only: no detach of a list shared with the caller
    for (qsizetype i = 0; i < input.size(); ++i) {
        QString error;
        if (std::optional<Json> row = convertRow(type, input[i], &error)) {
            out.append(std::move(*row));
            continue;
        }
        LogUtil::print(QStringLiteral("转换第 ") + QString::number(i) + QStringLiteral(" 行数据失败(") +
                       zorvkeep::toString(type) + QStringLiteral("): ") + error + QStringLiteral(", 数据: ") +
                       QString::fromStdString(input[i].dump()));
    }
    return out;
}

// ---- merged rows that do not read

namespace {

// How much of an unreadable row goes into its log line (a page body can be large).
constexpr qsizetype kLoggedUnreadableRowChars = 300;

} // namespace

// The base class is initialised before the member, so describe still sees the full list before it
// is moved into _kinds.
UnreadableRecordsError::UnreadableRecordsError(QList<Kind> kinds)
    : std::runtime_error(describe(kinds).toStdString()), _kinds(std::move(kinds)) {}

QString UnreadableRecordsError::describe(const QList<Kind> &kinds) {
    QStringList parts;
    // Kind and example are filled in by a single arg call, so a "%2" or "%3" that happens to stand
    // in an error text is not taken for a placeholder.
    for (const Kind &k : kinds)
        parts << QStringLiteral("%1 条 %2 记录无法读取，未保存：%3").arg(k.count).arg(k.kind, k.example);
    return parts.join(QStringLiteral("；"));
}

// Collects the failures of several batches into one entry per kind: 2 notes and later 3 more make
// one entry of 5 with the uuids of both. The example stays that of the first failure, and kinds
// keep the order in which they first came.
void UnreadableRecordTally::add(const UnreadableRecordsError &error) {
    for (const UnreadableRecordsError::Kind &k : error.kinds()) {
        bool counted = false;
        for (UnreadableRecordsError::Kind &mine : _kinds) {
            if (mine.kind == k.kind) {
                mine.count += k.count;
                mine.uuids += k.uuids;
                counted = true;
                break;
            }
        }
        if (!counted)
            _kinds.append(k);
    }
}

// To be called once all batches are added, so that one unreadable batch does not keep the later
// ones from being handled. Does nothing when no failure was added.
void UnreadableRecordTally::throwIfAny() {
    if (_kinds.isEmpty())
        return;
    // The exchange empties the tally before the throw, so it can be used again and does not report
    // the same rows twice.
    throw UnreadableRecordsError(std::exchange(_kinds, {}));
}

namespace merged_records_detail {

// Empty when the row is no object or its uuid is missing or null, which throwIfUnreadable takes as
// nothing to list. A uuid that is not text is given as its JSON, so 42 becomes "42".
QString uuidOf(const Json &row) {
    if (!row.is_object())
        return QString();
    const auto it = row.find("uuid");
    if (it == row.end() || it->is_null())
        return QString();
    return it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
}

void logUnreadable(ZorvkeepDataType type, qsizetype index, const QString &error, const Json &row) {
    QString shown = QString::fromStdString(row.dump());
    // Cut by QString characters after the whole row was written out, with the ellipsis added on
    // top, so the shown part can be one character longer than the limit.
    if (shown.size() > kLoggedUnreadableRowChars)
        shown = shown.left(kLoggedUnreadableRowChars) + QStringLiteral("…");
    LogUtil::print(QStringLiteral("读取第 ") + QString::number(index) + QStringLiteral(" 行数据失败(") +
                   zorvkeep::toString(type) + QStringLiteral("): ") + error + QStringLiteral(", 数据: ") + shown);
}

} // namespace merged_records_detail

// Keeps the order of the unreadable rows; the numbers are the index each of them carries.
QList<qsizetype> indexesOf(const QList<UnreadableRow> &rows) {
    QList<qsizetype> out;
    out.reserve(rows.size());
    for (const UnreadableRow &r : rows)
        out.append(r.index);
    return out;
}

// Reports the rows of one kind as a single error; an empty list returns normally.
void throwIfUnreadable(ZorvkeepDataType type, const QList<UnreadableRow> &rows) {
    if (rows.isEmpty())
        return;
    QStringList uuids;
    // Rows without a uuid are not listed but still counted: 3 rows of which one has none give a
    // count of 3 and 2 uuids.
    for (const UnreadableRow &r : rows)
        if (!r.uuid.isEmpty())
            uuids << r.uuid;
    // The first row's error stands as the example for all; reading it relies on the check for an
    // empty list above.
    throw UnreadableRecordsError(
        {UnreadableRecordsError::Kind{wireName(type), int(rows.size()), rows.first().error, uuids}});
}

} // namespace zorv

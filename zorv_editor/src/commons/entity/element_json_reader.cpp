// The readers of block-editor JSON, written once over a view of a parsed value: the JSON
// library's values (objects handed in by callers) and simdjson's (stored documents, which
// it parses about twenty times faster).
#include "zorv_editor/entity/block_json.h"

#include "commons/entity/element_json_read.h"
#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorv_editor/entity/zov_table_element.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "zorvline_shared/outside_simdjson.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace zorv::editor {

using detail::throwWrongKind;

namespace {

// Objects of more keys than this find a repeated key through a table instead of a scan.
constexpr std::size_t kScannedKeys = 32;

// ---- views ----

class LibraryJsonView {
public:
    // A default view stands for a missing key: isNull is true and the other kind tests are false.
    // A view only borrows the value, which must outlive it.
    LibraryJsonView() = default;
    explicit LibraryJsonView(const Json &value) : v_(&value) {}

    bool isNull() const { return !v_ || v_->is_null(); }
    bool isObject() const { return v_ && v_->is_object(); }
    bool isArray() const { return v_ && v_->is_array(); }
    bool isString() const { return v_ && v_->is_string(); }
    bool isBool() const { return v_ && v_->is_boolean(); }
    // Also true for unsigned values in this library, which is why integerValue tests isUnsigned
    // first.
    bool isInteger() const { return v_ && v_->is_number_integer(); }
    bool isUnsigned() const { return v_ && v_->is_number_unsigned(); }
    bool isReal() const { return v_ && v_->is_number_float(); }
    bool isNumber() const { return v_ && v_->is_number(); }

    // This and the readers below go through the pointer unchecked, so the matching kind test must
    // have succeeded before the call.
    QString string() const { return QString::fromStdString(v_->get_ref<const std::string &>()); }
    bool boolean() const { return v_->get<bool>(); }
    std::int64_t int64() const { return v_->get<std::int64_t>(); }
    std::uint64_t uint64() const { return v_->get<std::uint64_t>(); }
    // Converts integers as well, so isNumber is enough of a test before it.
    double real() const { return v_->get<double>(); }

    // Yields the empty view for a value that is no object or lacks the key, so callers can look up
    // first and test afterwards.
    LibraryJsonView at(std::string_view key) const {
        if (!isObject())
            return {};
        const auto it = v_->find(key);
        return it == v_->end() ? LibraryJsonView() : LibraryJsonView(*it);
    }
    template <typename F>
    void forEachMember(F f) const {
        for (auto it = v_->begin(); it != v_->end(); ++it)
            f(std::string_view(it.key()), LibraryJsonView(it.value()));
    }
    template <typename F>
    void forEachItem(F f) const {
        for (const Json &item : *v_)
            f(LibraryJsonView(item));
    }
    std::size_t size() const { return v_->size(); }
    Json toJson() const { return *v_; }

private:
    const Json *v_ = nullptr;
};

// Offers the same members as LibraryJsonView, so the reader templates work on either. An element
// refers to memory owned by the parser, which must stay alive and must not parse again while views
// are in use.
class SimdJsonView {
public:
    SimdJsonView() = default;
    explicit SimdJsonView(simdjson::dom::element value) : e_(value), present_(true) {}

    bool isNull() const { return !present_ || e_.is_null(); }
    bool isObject() const { return present_ && e_.is_object(); }
    bool isArray() const { return present_ && e_.is_array(); }
    bool isString() const { return present_ && e_.is_string(); }
    bool isBool() const { return present_ && e_.is_bool(); }
    bool isInteger() const {
        // simdjson uses UINT64 only for integers past the signed range, so 5 is INT64 here while
        // the JSON library parses it as unsigned. integerValue gives 5 for both.
        return present_ && (e_.type() == simdjson::dom::element_type::INT64 || e_.type() == simdjson::dom::element_type::UINT64);
    }
    bool isUnsigned() const { return present_ && e_.type() == simdjson::dom::element_type::UINT64; }
    bool isReal() const { return present_ && e_.type() == simdjson::dom::element_type::DOUBLE; }
    bool isNumber() const { return present_ && e_.is_number(); }

    QString string() const {
        // value_unsafe skips the error check, so isString must have been true. The QString gets
        // its own copy of the bytes.
        const std::string_view s = e_.get_string().value_unsafe();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    bool boolean() const { return e_.get_bool().value_unsafe(); }
    std::int64_t int64() const { return e_.get_int64().value_unsafe(); }
    std::uint64_t uint64() const { return e_.get_uint64().value_unsafe(); }
    double real() const {
        // Integers are widened, so 3 and 3.0 read as the same real.
        switch (e_.type()) {
        case simdjson::dom::element_type::INT64: return double(e_.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64: return double(e_.get_uint64().value_unsafe());
        default: return e_.get_double().value_unsafe();
        }
    }

    // With a repeated key the last value counts, as the JSON library reads it.
    SimdJsonView at(std::string_view key) const {
        SimdJsonView found;
        if (!isObject())
            return found;
        // The loop has no early exit because a later field with the same key must win: for "a"
        // given as 1 and then as 2 it returns 2. Each lookup therefore costs a pass over all
        // fields.
        for (const auto field : object())
            if (field.key == key)
                found = SimdJsonView(field.value);
        return found;
    }
    // Each key once, at its first place, with its last value, as the JSON library reads them.
    // A large object finds a repeated key through a table, so many keys cost linear time.
    template <typename F>
    void forEachMember(F f) const {
        // Members are gathered before f sees the first one, since a repeat further on may still
        // change a value. Keys a, b, a with values 1, 2, 3 are reported as a with 3, then b with
        // 2.
        const simdjson::dom::object fields = object();
        std::vector<std::pair<std::string_view, simdjson::dom::element>> members;
        members.reserve(fields.size());
        std::unordered_map<std::string_view, std::size_t> places;
        for (const auto field : fields) {
            // Runs once, when 32 distinct keys are held and another field arrives. From then on
            // places is not empty and the scan is no longer used.
            if (places.empty() && members.size() >= kScannedKeys)
                for (std::size_t i = 0; i < members.size(); ++i)
                    places.emplace(members[i].first, i);
            auto same = members.end();
            if (places.empty()) {
                same = std::find_if(members.begin(), members.end(), [&](const auto &m) { return m.first == field.key; });
            } else if (const auto found = places.find(field.key); found != places.end()) {
                same = members.begin() + std::ptrdiff_t(found->second);
            }
            if (same != members.end()) {
                // Only the value is replaced, so the key keeps its first place.
                same->second = field.value;
                continue;
            }
            members.emplace_back(field.key, field.value);
            // A key added after the switch must enter the table too, or its repeat would be
            // appended as a second member.
            if (!places.empty())
                places.emplace(field.key, members.size() - 1);
        }
        for (const auto &[key, value] : members)
            f(key, SimdJsonView(value));
    }
    template <typename F>
    void forEachItem(F f) const {
        for (const auto item : array())
            f(SimdJsonView(item));
    }
    // Meant for arrays and objects only, so test the kind first.
    std::size_t size() const { return isArray() ? array().size() : object().size(); }

    // The value as the JSON library would have parsed it (a repeated key keeps its first
    // place and its last value). Nesting is bounded before parsing.
    Json toJson() const {
        // Builds an owning copy that no longer depends on the parser. It recurses once per nesting
        // level, so the depth limit also bounds the stack used here.
        switch (e_.type()) {
        case simdjson::dom::element_type::ARRAY: {
            Json out = Json::array();
            forEachItem([&](SimdJsonView item) { out.push_back(item.toJson()); });
            return out;
        }
        case simdjson::dom::element_type::OBJECT: {
            Json out = Json::object();
            // The keys come once each: appended without a search.
            auto &members = static_cast<Json::object_t::Container &>(out.get_ref<Json::object_t &>());
            members.reserve(object().size());
            // Appending unsearched relies on forEachMember reporting each key once; a repeat would
            // put two entries under one key into the object.
            forEachMember([&](std::string_view key, SimdJsonView value) { members.emplace_back(std::string(key), value.toJson()); });
            return out;
        }
        case simdjson::dom::element_type::INT64: return int64();
        case simdjson::dom::element_type::UINT64: return uint64();
        case simdjson::dom::element_type::DOUBLE: return e_.get_double().value_unsafe();
        case simdjson::dom::element_type::STRING: return std::string(e_.get_string().value_unsafe());
        case simdjson::dom::element_type::BOOL: return boolean();
        case simdjson::dom::element_type::NULL_VALUE: return nullptr;
        }
        return nullptr;
    }

private:
    // Copies held in locals: iterating a temporary result would leave a dangling reference.
    simdjson::dom::object object() const {
        simdjson::dom::object value;
        if (e_.get_object().get(value) != simdjson::SUCCESS)
            return {};
        return value;
    }
    simdjson::dom::array array() const {
        simdjson::dom::array value;
        if (e_.get_array().get(value) != simdjson::SUCCESS)
            return {};
        return value;
    }

    // Holds nothing usable until present_ is true, which is why each kind test looks at present_
    // first.
    simdjson::dom::element e_;
    bool present_ = false;
};

// ---- typed reads: a missing key or null is none; another kind is an error naming the key ----

template <typename V>
QString requiredString(const V &map, const char *key) {
    // A missing key and a null both fail isString, so either one throws.
    const V v = map.at(key);
    if (!v.isString())
        throwWrongKind(key, "a string");
    return v.string();
}

// The null test comes first: it also covers a missing key, which must give none rather than an
// error.
template <typename V>
std::optional<QString> optionalString(const V &map, const char *key) {
    const V v = map.at(key);
    if (v.isNull())
        return std::nullopt;
    if (!v.isString())
        throwWrongKind(key, "a string");
    return v.string();
}

template <typename V>
std::optional<bool> optionalBool(const V &map, const char *key) {
    const V v = map.at(key);
    if (v.isNull())
        return std::nullopt;
    if (!v.isBool())
        throwWrongKind(key, "a boolean");
    return v.boolean();
}

// Accepts integers only; a real such as 3.0 is an error even though it is whole. The key serves
// only to name the value in the message.
template <typename V>
std::optional<qint64> integerValue(const V &v, const char *key) {
    if (v.isNull())
        return std::nullopt;
    if (v.isUnsigned()) {
        // Checked before the cast, because 9223372036854775808 has no signed 64-bit form and would
        // turn negative.
        if (v.uint64() > std::uint64_t(std::numeric_limits<qint64>::max()))
            throwWrongKind(key, "an integer in range");
        return qint64(v.uint64());
    }
    if (!v.isInteger())
        throwWrongKind(key, "an integer");
    return qint64(v.int64());
}

template <typename V>
std::optional<qint64> optionalInt64(const V &map, const char *key) {
    return integerValue(map.at(key), key);
}

// Passes none through and refuses what int cannot hold: 2147483648 throws instead of wrapping to a
// negative number.
std::optional<int> toIntInRange(std::optional<qint64> n, const char *key) {
    if (n && (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()))
        throwWrongKind(key, "an integer in range");
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

template <typename V>
std::optional<int> optionalInt(const V &map, const char *key) {
    return toIntInRange(optionalInt64(map, key), key);
}

// An integer, or a real truncated towards zero (what a reader does with a real under
// "width", "height" or "level").
template <typename V>
std::optional<qint64> optionalTruncatedInt64(const V &map, const char *key) {
    const V v = map.at(key);
    if (v.isReal()) {
        // 2.9 becomes 2 and -2.9 becomes -2. The range test must follow at once, since casting a
        // double outside the range is undefined behaviour.
        const double d = std::trunc(v.real());
        // 2^63 is the first double past the range.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            throwWrongKind(key, "a number in range");
        return qint64(d);
    }
    // Anything that is not a real, including a missing key, is judged by the integer rules.
    return integerValue(v, key);
}

// Takes integers and reals alike and returns the value without rounding.
template <typename V>
std::optional<double> optionalReal(const V &map, const char *key) {
    const V v = map.at(key);
    if (v.isNull())
        return std::nullopt;
    if (!v.isNumber())
        throwWrongKind(key, "a number");
    return v.real();
}

// ---- element readers ----

template <typename V>
void readBaseKeys(const V &map, ZovElement &element) {
    // The one lenient key: missing, null or of another kind, it reads as false without an error.
    const V newLine = map.at("newLine");
    element.newLine = newLine.isBool() && newLine.boolean();
    // Type and level are required, the keys after them optional. Because the readers call this
    // after constructing the element, the map's type replaces whatever the constructor set.
    element.type = requiredString(map, "type");
    // A real is truncated before the range check, so 2.0 and 2.7 both give level 2.
    const auto level = toIntInRange(optionalTruncatedInt64(map, "level"), "level");
    if (!level)
        throwWrongKind("level", "an integer");
    element.level = *level;
    element.url = optionalString(map, "url");
    element.indent = optionalInt(map, "indent");
    element.alignment = optionalString(map, "alignment");
    element.childNote = optionalString(map, "childNote");
}

// Declared ahead because table cells are read through it, while it in turn calls the table reader.
template <typename V>
std::unique_ptr<ZovElement> readElement(const V &map);

// Reads only the keys that all elements share. For an unknown type the whole map is kept as well,
// with its nested values, as a copy that does not depend on the source.
template <typename V>
std::unique_ptr<ZovElement> readBaseElement(const V &map) {
    if (!map.isObject())
        throwWrongKind("element", "an object");
    auto element = std::make_unique<ZovElement>();
    readBaseKeys(map, *element);
    // Blocks of a kind this program does not know travel unchanged, so a newer
    // program's blocks survive an edit here.
    if (!isKnownElementType(element->type))
        element->unknownJson = map.toJson();
    return element;
}

// Reads a text element and, by recursion, its children. The children come first because the
// constructor takes them. Each child is a full element, so it needs its own type and level.
template <typename V>
ZovTextElement readTextElement(const V &map) {
    if (!map.isObject())
        throwWrongKind("element", "an object");
    std::vector<ZovTextElement> children;
    const V childrenValue = map.at("children");
    // Missing or null children give an empty list, while another kind that is no array is an
    // error.
    if (!childrenValue.isNull()) {
        if (!childrenValue.isArray())
            throwWrongKind("children", "an array");
        children.reserve(childrenValue.size());
        childrenValue.forEachItem([&](const V &child) {
            if (!child.isObject())
                throwWrongKind("children", "an array of objects");
            children.push_back(readTextElement(child));
        });
    }
    ZovTextElement element(optionalString(map, "text"), std::move(children));
    element.color = optionalInt64(map, "color");
    element.background = optionalInt64(map, "background");
    element.bold = optionalBool(map, "bold");
    element.italic = optionalBool(map, "italic");
    element.lineThrough = optionalBool(map, "lineThrough");
    element.underline = optionalBool(map, "underline");
    element.remark = optionalBool(map, "remark");
    element.itemType = optionalString(map, "itemType");
    element.checked = optionalBool(map, "checked");
    readBaseKeys(map, element);
    // Comes last, when text and children are both in place.
    element.calcLength();
    return element;
}

// Falls back to "0" for the id, an empty file and 0 for width and height. showWidth and showHeight
// have no default and stay none when absent.
template <typename V>
ZovImageElement readImageElement(const V &map) {
    if (!map.isObject())
        throwWrongKind("element", "an object");
    ZovImageElement image(optionalString(map, "id").value_or(QStringLiteral("0")), optionalString(map, "file").value_or(QString()),
                          optionalTruncatedInt64(map, "width").value_or(0), optionalTruncatedInt64(map, "height").value_or(0),
                          optionalReal(map, "showWidth"), optionalReal(map, "showHeight"));
    readBaseKeys(map, image);
    return image;
}

// Code and language must both be present as strings; an empty string is accepted, null is not.
template <typename V>
ZovCodeElement readCodeElement(const V &map) {
    if (!map.isObject())
        throwWrongKind("element", "an object");
    ZovCodeElement element(requiredString(map, "code"), requiredString(map, "language"));
    readBaseKeys(map, element);
    return element;
}

template <typename V>
ZovTableElement readTableElement(const V &map) {
    if (!map.isObject())
        throwWrongKind("element", "an object");
    // None and empty are kept apart: a missing or null key leaves this unset, while an empty
    // object gives a set but empty value. The rows below follow the same rule.
    std::optional<ColumnAlignments> alignments;
    const V alignmentsValue = map.at("alignments");
    if (!alignmentsValue.isNull()) {
        if (!alignmentsValue.isObject())
            throwWrongKind("alignments", "an object");
        alignments.emplace();
        alignmentsValue.forEachMember([&](std::string_view key, const V &value) {
            bool ok = false;
            // JSON keys are strings, so "0" or "12" is turned into a column number, and a key such
            // as "x" is an error.
            const int column = QString::fromUtf8(key.data(), qsizetype(key.size())).toInt(&ok, 10);
            if (!ok)
                throwWrongKind("alignments", "keyed by decimal column indexes");
            if (!value.isString())
                throwWrongKind("alignments", "an object of strings");
            alignments->set(column, value.string());
        });
    }
    std::optional<std::vector<TableRow>> rows;
    const V rowsValue = map.at("rows");
    if (!rowsValue.isNull()) {
        if (!rowsValue.isArray())
            throwWrongKind("rows", "an array");
        rows.emplace();
        rows->reserve(rowsValue.size());
        rowsValue.forEachItem([&](const V &rowValue) {
            if (!rowValue.isArray())
                throwWrongKind("rows", "an array of arrays");
            // Rows are taken at their own length, and an empty row stays an empty row.
            TableRow row;
            row.reserve(rowValue.size());
            rowValue.forEachItem([&](const V &cell) {
                if (!cell.isObject())
                    throwWrongKind("rows", "arrays of objects");
                // A cell is read like a top-level block, so it can be of any kind, even another
                // table. The nesting limit bounds that recursion.
                row.push_back(readElement(cell));
            });
            rows->push_back(std::move(row));
        });
    }
    ZovTableElement table(std::move(rows), std::move(alignments));
    readBaseKeys(map, table);
    return table;
}

// Picks the reader by type. Title, text and quote share the text reader and differ only in the
// type stored, and a type not listed here goes to readBaseElement.
template <typename V>
std::unique_ptr<ZovElement> readElement(const V &map) {
    if (!map.isObject())
        throwWrongKind("element", "an object");
    const QString type = requiredString(map, "type");
    if (type == QLatin1String("title") || type == QLatin1String("text") || type == QLatin1String("quote"))
        return std::make_unique<ZovTextElement>(readTextElement(map));
    if (type == QLatin1String("image"))
        return std::make_unique<ZovImageElement>(readImageElement(map));
    if (type == QLatin1String("code"))
        return std::make_unique<ZovCodeElement>(readCodeElement(map));
    if (type == QLatin1String("table"))
        return std::make_unique<ZovTableElement>(readTableElement(map));
    // A line is built from its type alone; no other key of the map is read.
    if (type == QLatin1String("line"))
        return std::make_unique<LineElement>();
    return readBaseElement(map);
}

// A value that is no array gives an empty list, not an error. One bad entry throws and the whole
// list is lost, so callers never get part of a document.
template <typename V>
ElementList readElementList(const V &list) {
    ElementList elements;
    if (!list.isArray())
        return elements;
    elements.reserve(list.size());
    list.forEachItem([&](const V &entry) {
        if (!entry.isObject())
            throwWrongKind("block", "an object");
        elements.push_back(readElement(entry));
    });
    return elements;
}

} // namespace

// Chooses the class from the map's type. The fromJson functions below fix the class beforehand and
// do not check that the type fits it. The view borrows the map only for the call.
std::unique_ptr<ZovElement> ZovElement::parseJson(const Json &map) { return readElement(LibraryJsonView(map)); }
std::unique_ptr<ZovElement> ZovElement::fromJson(const Json &map) { return readBaseElement(LibraryJsonView(map)); }
ZovTextElement ZovTextElement::fromJson(const Json &map) { return readTextElement(LibraryJsonView(map)); }
ZovImageElement ZovImageElement::fromJson(const Json &map) { return readImageElement(LibraryJsonView(map)); }
ZovCodeElement ZovCodeElement::fromJson(const Json &map) { return readCodeElement(LibraryJsonView(map)); }
ZovTableElement ZovTableElement::fromJson(const Json &map) { return readTableElement(LibraryJsonView(map)); }

ElementList parseElementsJson(std::string_view utf8) {
    // Empty text means no elements; a parser would refuse it as invalid JSON.
    if (utf8.empty())
        return {};
    // Runs first so that text nested too deeply gives the tooDeep error, whichever parser would
    // have met it.
    detail::checkElementJsonNesting(utf8, kMaxElementJsonNesting);
    // Must stay in scope while root is read, because root points into the parser's memory.
    OutsideJsonParser parser(kMaxElementJsonNesting);
    simdjson::dom::element root;
    if (parser.parse(utf8).get(root) == simdjson::SUCCESS)
        return readElementList(SimdJsonView(root));
    // What simdjson refuses (text that is not JSON, a byte-order mark, an integer past 64
    // bits) goes to the JSON library, which reads it or gives the error.
    const Json list = decodeElementJson(utf8);
    return readElementList(LibraryJsonView(list));
}

} // namespace zorv::editor

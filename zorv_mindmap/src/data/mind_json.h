/*
 * Gives two kinds of parsed JSON value the same set of type tests, getters and iteration calls, so
 * one set of templates can read either. A view only borrows its value, and a default-constructed
 * view stands for a value that is absent. The getters don't check the type, so a caller tests
 * first and then fetches; the readMind templates do this, turning absent or null into an empty
 * optional and a wrong type into an exception. The append functions go the other way and add text
 * to a string that the caller owns.
 */
#pragma once
// Reading and writing of mind-map JSON, written once over two views of a parsed
// value: the JSON library's (maps handed in by callers) and simdjson's (stored
// content text, parsed much faster).
#include "zorv_mindmap/data/mind_node_info.h"
#include "zorvline_shared/json.h"

#include <QString>

#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace zorv::mindmap::detail {

// Holds a bare pointer, so the Json value must outlive the view and everything obtained through
// it.
class MindLibraryView {
public:
    MindLibraryView() = default;
    explicit MindLibraryView(const Json &value) : v_(&value) {}

    bool isPresent() const { return v_ != nullptr; }
    bool isNull() const { return !v_ || v_->is_null(); }
    bool isObject() const { return v_ && v_->is_object(); }
    bool isArray() const { return v_ && v_->is_array(); }
    bool isString() const { return v_ && v_->is_string(); }
    bool isBool() const { return v_ && v_->is_boolean(); }
    // The library counts unsigned numbers as integers too, so they are excluded here. A parsed 5
    // is unsigned and -5 is signed.
    bool isSigned() const { return v_ && v_->is_number_integer() && !v_->is_number_unsigned(); }
    bool isUnsigned() const { return v_ && v_->is_number_unsigned(); }
    bool isReal() const { return v_ && v_->is_number_float(); }
    bool isNumber() const { return v_ && v_->is_number(); }

    // Needs isString() to hold: an absent view would dereference null, and another type makes
    // get_ref throw the library's own exception.
    QString string() const { return QString::fromStdString(v_->get_ref<const std::string &>()); }
    bool boolean() const { return v_->get<bool>(); }
    std::int64_t int64() const { return v_->get<std::int64_t>(); }
    std::uint64_t uint64() const { return v_->get<std::uint64_t>(); }
    double real() const { return v_->get<double>(); }

    // A missing key or a non-object gives an absent view and not an error, so lookups can be
    // chained: at("a").at("b") is absent when "a" is.
    MindLibraryView at(std::string_view key) const {
        if (!isObject())
            return {};
        const auto it = v_->find(key);
        return it == v_->end() ? MindLibraryView() : MindLibraryView(*it);
    }
    // Call only when isObject() holds. The key is a view into the map, so a callback that keeps it
    // must copy it.
    template <typename F>
    void forEachMember(F f) const {
        for (auto it = v_->begin(); it != v_->end(); ++it)
            f(std::string_view(it.key()), MindLibraryView(it.value()));
    }
    template <typename F>
    void forEachItem(F f) const {
        for (const Json &item : *v_)
            f(MindLibraryView(item));
    }
    std::size_t size() const { return v_->size(); }

private:
    const Json *v_ = nullptr;
};

// An element points into the memory of the parser that produced it. That parser must stay alive,
// and must not parse other text, while views are in use.
class MindSimdView {
public:
    MindSimdView() = default;
    explicit MindSimdView(simdjson::dom::element value) : e_(value), present_(true) {}

    bool isPresent() const { return present_; }
    bool isNull() const { return !present_ || e_.is_null(); }
    bool isObject() const { return present_ && e_.is_object(); }
    bool isArray() const { return present_ && e_.is_array(); }
    bool isString() const { return present_ && e_.is_string(); }
    bool isBool() const { return present_ && e_.is_bool(); }
    // simdjson reports UINT64 only for integers above the signed range, so 5 is signed here but
    // unsigned in the library view. Readers have to accept both kinds.
    bool isSigned() const { return present_ && e_.type() == simdjson::dom::element_type::INT64; }
    bool isUnsigned() const { return present_ && e_.type() == simdjson::dom::element_type::UINT64; }
    bool isReal() const { return present_ && e_.type() == simdjson::dom::element_type::DOUBLE; }
    bool isNumber() const { return present_ && e_.is_number(); }

    // The value is taken without an error check, so isString() must hold. The length comes from
    // the view, not from a terminating zero.
    QString string() const {
        const std::string_view s = e_.get_string().value_unsafe();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    bool boolean() const { return e_.get_bool().value_unsafe(); }
    std::int64_t int64() const { return e_.get_int64().value_unsafe(); }
    std::uint64_t uint64() const { return e_.get_uint64().value_unsafe(); }
    // Converts by stored type, so an integer 3 yields 3.0. Integers beyond 2^53 may lose their low
    // digits.
    double real() const {
        switch (e_.type()) {
        case simdjson::dom::element_type::INT64: return double(e_.get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64: return double(e_.get_uint64().value_unsafe());
        default: return e_.get_double().value_unsafe();
        }
    }

    // With a repeated key the last value counts.
    MindSimdView at(std::string_view key) const {
        MindSimdView found;
        if (!isObject())
            return found;
        // Runs to the end without stopping at a match: for {"a":1,"a":2} found is first 1 and then
        // 2. Each lookup is therefore linear in the number of members.
        for (const auto field : object())
            if (field.key == key)
                found = MindSimdView(field.value);
        return found;
    }
    // In stored order; a repeated key comes again and its last value wins.
    template <typename F>
    void forEachMember(F f) const {
        for (const auto field : object())
            f(field.key, MindSimdView(field.value));
    }
    template <typename F>
    void forEachItem(F f) const {
        for (const auto item : array())
            f(MindSimdView(item));
    }
    std::size_t size() const { return isArray() ? array().size() : object().size(); }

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

    simdjson::dom::element e_;
    // Separates "no value" from a JSON null; isNull() is true for both, isPresent() only for the
    // second.
    bool present_ = false;
};

// Being noreturn lets readMindInteger end with this call and no return statement.
[[noreturn]] void throwMindTypeError(std::string_view key, const char *expected);

template <typename V>
std::optional<QString> readMindString(const V &v, std::string_view key) {
    if (v.isNull())
        return std::nullopt;
    if (!v.isString())
        throwMindTypeError(key, "a string");
    return v.string();
}

// Takes either integer kind as long as it fits in qint64: 9223372036854775807 passes,
// 9223372036854775808 throws. A real such as 3.0 throws as well.
template <typename V>
std::optional<qint64> readMindInteger(const V &v, std::string_view key) {
    if (v.isNull())
        return std::nullopt;
    if (v.isSigned())
        return qint64(v.int64());
    if (v.isUnsigned() && v.uint64() <= std::uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(v.uint64());
    throwMindTypeError(key, "an integer");
}

template <typename V>
std::optional<bool> readMindBool(const V &v, std::string_view key) {
    if (v.isNull())
        return std::nullopt;
    if (!v.isBool())
        throwMindTypeError(key, "a boolean");
    return v.boolean();
}

// Any number, as a real.
template <typename V>
std::optional<double> readMindNumber(const V &v, std::string_view key) {
    if (v.isNull())
        return std::nullopt;
    if (!v.isNumber())
        throwMindTypeError(key, "a number");
    return v.real();
}

// Only a real: an integer is a type error.
template <typename V>
std::optional<double> readMindReal(const V &v, std::string_view key) {
    if (v.isNull())
        return std::nullopt;
    // Here 3.0 is accepted and 3 throws, whereas readMindNumber takes both.
    if (!v.isReal())
        throwMindTypeError(key, "a real number");
    return v.real();
}

// ---- compact text, byte for byte as Json::dump writes the same values ----
void appendMindString(std::string &out, const QString &text);
void appendMindInteger(std::string &out, qint64 value);
// NaN and the infinities are written as null.
void appendMindReal(std::string &out, double value);

// Reads the node object behind a view; defined in mind_node_info.cpp for both views.
MindNodeInfoPtr readMindNodeInfo(const MindLibraryView &map);
MindNodeInfoPtr readMindNodeInfo(const MindSimdView &map);

} // namespace zorv::mindmap::detail

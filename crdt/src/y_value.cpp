/*
 * Stores one value of any supported kind in a variant and converts it to and from JSON. The typed
 * accessors do not throw on a mismatch: they return false, zero, an empty value or a null pointer,
 * so callers that must tell a real zero from a wrong kind have to check kind() first. Lists, byte
 * arrays and kept JSON sit behind shared pointers to const data, so copies of a value share them.
 */
#include "crdt/y_value.h"

#include "crdt/types/abstract_type.h"
#include "crdt/utils/y_doc.h"

#include <limits>

namespace crdt {

YValue::YValue(const zorv::Json &json) {
    switch (json.type()) {
    case zorv::Json::value_t::null:
    case zorv::Json::value_t::discarded:
        break;
    case zorv::Json::value_t::boolean:
        v_ = json.get<bool>();
        break;
    case zorv::Json::value_t::number_integer:
        v_ = json.get<std::int64_t>();
        break;
    case zorv::Json::value_t::number_unsigned:
        // Past the signed range the JSON value itself is kept, so the number survives exactly.
        if (json.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            v_ = std::make_shared<const zorv::Json>(json);
        else
            v_ = json.get<std::int64_t>();
        break;
    case zorv::Json::value_t::number_float:
        v_ = json.get<double>();
        break;
    case zorv::Json::value_t::string:
        v_ = QString::fromStdString(json.get_ref<const std::string &>());
        break;
    default:
        // Arrays and objects stay whole as JSON. A JSON array is therefore reached through json(),
        // while list() returns null for it.
        v_ = std::make_shared<const zorv::Json>(json);
        break;
    }
}

YValue YValue::binary(const QByteArray &bytes) {
    YValue v;
    v.v_ = std::make_shared<const Bytes>(Bytes{bytes});
    return v;
}

YValue YValue::list(YValueList values) {
    YValue v;
    v.v_ = std::make_shared<const YValueList>(std::move(values));
    return v;
}

// There is no truthiness here: an integer 1 gives false.
bool YValue::toBool() const {
    auto *b = std::get_if<bool>(&v_);
    return b && *b;
}

std::int64_t YValue::toInt() const {
    if (auto *i = std::get_if<std::int64_t>(&v_))
        return *i;
    // The cast drops the fraction toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
    if (auto *d = std::get_if<double>(&v_))
        return std::int64_t(*d);
    return 0;
}

double YValue::toDouble() const {
    if (auto *d = std::get_if<double>(&v_))
        return *d;
    if (auto *i = std::get_if<std::int64_t>(&v_))
        return double(*i);
    return 0;
}

QString YValue::toString() const {
    auto *s = std::get_if<QString>(&v_);
    return s ? *s : QString();
}

// The pointer is borrowed and stays valid only while some value still holds the shared JSON.
const zorv::Json *YValue::json() const {
    auto *j = std::get_if<std::shared_ptr<const zorv::Json>>(&v_);
    return j ? j->get() : nullptr;
}

const YValueList *YValue::list() const {
    auto *l = std::get_if<std::shared_ptr<const YValueList>>(&v_);
    return l ? l->get() : nullptr;
}

std::shared_ptr<AbstractType> YValue::type() const {
    auto *t = std::get_if<std::shared_ptr<AbstractType>>(&v_);
    return t ? *t : nullptr;
}

std::shared_ptr<YDoc> YValue::doc() const {
    auto *d = std::get_if<std::shared_ptr<YDoc>>(&v_);
    return d ? *d : nullptr;
}

QByteArray YValue::bytes() const {
    auto *b = std::get_if<std::shared_ptr<const Bytes>>(&v_);
    return b ? (*b)->data : QByteArray();
}

bool YValue::operator==(const YValue &other) const {
    auto k = kind(), ok = other.kind();
    if ((k == Kind::Int || k == Kind::Double) && (ok == Kind::Int || ok == Kind::Double)) {
        // Two integers are compared as integers because a double cannot tell 9007199254740992 from
        // 9007199254740993. Mixed pairs go through double, so 1 equals 1.0.
        if (k == Kind::Int && ok == Kind::Int)
            return std::get<std::int64_t>(v_) == std::get<std::int64_t>(other.v_);
        return toDouble() == other.toDouble();
    }
    // Unsigned integers past the signed range are held as JSON numbers: equal by value.
    if (k == Kind::Json && ok == Kind::Json && json()->is_number_unsigned() && other.json()->is_number_unsigned())
        return *json() == *other.json();
    // Different kinds are unequal here. Kinds held by shared pointer compare by address, so two
    // lists built separately from the same numbers differ, while copies of one list are equal.
    return v_ == other.v_;
}

zorv::Json YValue::toJson() const {
    switch (kind()) {
    case Kind::Null:
        return nullptr;
    case Kind::Bool:
        return std::get<bool>(v_);
    case Kind::Int:
        return std::get<std::int64_t>(v_);
    case Kind::Double:
        return std::get<double>(v_);
    case Kind::String:
        return std::get<QString>(v_).toStdString();
    case Kind::Json:
        return *json();
    case Kind::List: {
        auto out = zorv::Json::array();
        for (const auto &v : *list())
            out.push_back(v.toJson());
        return out;
    }
    case Kind::Type:
        return type()->toJson();
    case Kind::Doc:
        return nullptr;
    case Kind::Binary: {
        auto out = zorv::Json::array();
        // Going through unsigned char keeps each number within 0 to 255; byte 0xFF is written as
        // 255, not -1. The result looks like a list of integers, so the binary kind is lost in
        // JSON.
        for (char c : bytes())
            out.push_back(int(static_cast<unsigned char>(c)));
        return out;
    }
    }
    return nullptr;
}

QString YValue::typeName() const {
    // Indexed by the numeric value of Kind, so a new or moved kind needs the same change here.
    static const char *names[] = {"Null", "bool", "int", "double", "String", "Json", "List", "AbstractType", "YDoc", "Uint8List"};
    return QString::fromLatin1(names[int(kind())]);
}

zorv::Json attributesToJson(const AttributeMap &attributes) {
    auto out = zorv::Json::object();
    // A null value is written out, not dropped, which lets a delta say that a format was removed.
    for (const auto &[key, value] : attributes)
        out[key.toStdString()] = value.toJson();
    return out;
}

} // namespace crdt

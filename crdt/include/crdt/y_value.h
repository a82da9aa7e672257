#pragma once
// A value held by a shared type: a plain value (null, bool, integer, double, string,
// JSON list or map), a list of values, a nested shared type, a sub-document or bytes.
// Strings, numbers and booleans compare by value; lists, maps, types, documents and
// byte arrays compare by identity.

#include "zorvline_shared/json.h"
#include "zorvline_shared/ordered_map.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace crdt {

class AbstractType;
class YDoc;
class YValue;

using YValueList = std::vector<YValue>;

class YValue {
public:
    enum class Kind { Null, Bool, Int, Double, String, Json, List, Type, Doc, Binary };

    YValue() = default;
    YValue(std::nullptr_t) {}
    YValue(bool b) : v_(b) {}
    YValue(int i) : v_(std::int64_t(i)) {}
    YValue(std::int64_t i) : v_(i) {}
    YValue(double d) : v_(d) {}
    YValue(const char *s) : v_(QString::fromUtf8(s)) {}
    YValue(const QString &s) : v_(s) {}
    YValue(const std::string &s) : v_(QString::fromStdString(s)) {}
    // Scalars become the matching scalar kind, except an unsigned integer past the signed
    // range, held as its JSON value and compared by value; lists and maps are shared,
    // compared by identity.
    YValue(const zorv::Json &json);
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<AbstractType, T>>>
    YValue(std::shared_ptr<T> type) : v_(std::shared_ptr<AbstractType>(std::move(type))) {}
    YValue(std::shared_ptr<YDoc> doc) : v_(std::move(doc)) {}

    static YValue binary(const QByteArray &bytes);
    static YValue list(YValueList values);

    Kind kind() const { return Kind(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isString() const { return kind() == Kind::String; }
    bool isType() const { return kind() == Kind::Type; }

    bool toBool() const;
    std::int64_t toInt() const;
    double toDouble() const;
    QString toString() const;
    const zorv::Json *json() const;
    const YValueList *list() const;
    std::shared_ptr<AbstractType> type() const;
    template <typename T>
    std::shared_ptr<T> as() const { return std::dynamic_pointer_cast<T>(type()); }
    std::shared_ptr<YDoc> doc() const;
    QByteArray bytes() const;

    bool operator==(const YValue &other) const;
    bool operator!=(const YValue &other) const { return !(*this == other); }

    // Plain JSON form; shared types give their own JSON form.
    zorv::Json toJson() const;
    QString typeName() const;

private:
    struct Bytes {
        QByteArray data;
    };
    std::variant<std::monostate, bool, std::int64_t, double, QString, std::shared_ptr<const zorv::Json>,
                 std::shared_ptr<const YValueList>, std::shared_ptr<AbstractType>, std::shared_ptr<YDoc>,
                 std::shared_ptr<const Bytes>>
        v_;
};

// Text attributes: name to value, in insertion order; a null value clears the attribute.
using AttributeMap = zorv::OrderedMap<QString, YValue>;

// The equality used for attribute values.
inline bool equalAttrs(const YValue &a, const YValue &b) { return a == b; }

zorv::Json attributesToJson(const AttributeMap &attributes);

} // namespace crdt

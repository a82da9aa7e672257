#pragma once
// The serialisation table of the server protocol: decoding JSON by target type
// and by class name from a {"className", "data"} envelope. What the table does
// not know goes to the authentication module's table, then to the primitive
// decoder.
#include "zorvline_client/records.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <any>
#include <chrono>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace zorv {

// No table knows the requested type or class name.
class TypeNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The authentication module's own table. The protocol hands it what it does not know.
class AuthModuleTable {
public:
    virtual ~AuthModuleTable() = default;
    // Class names of the module's records carry this name and "." in front.
    virtual QString moduleName() const = 0;
    // Decodes by type; none when the table does not know the type (other failures throw).
    virtual std::optional<std::any> deserialize(const Json &data, const std::type_info &type) = 0;
    // Decodes an envelope whose "className" has had the module prefix cut off.
    virtual std::any deserializeByClassName(const Json &envelope) = 0;
};

namespace protocol_detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using inner = T;
};
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<QList<T>> : std::true_type {
    using element = T;
};

template <class T>
inline constexpr bool isOptionalRecord = false;
template <class T>
inline constexpr bool isOptionalRecord<std::optional<T>> = ClassNameRecords::contains<T>;
template <class T>
inline constexpr bool isDecodedList = false;
template <class T>
inline constexpr bool isDecodedList<QList<T>> = ListDecodedRecords::contains<T>;

QString demangledName(const std::type_info &type);

template <class T>
QString typeName() {
    if constexpr (Record<T>)
        return QString::fromLatin1(T::className);
    else if constexpr (IsOptional<T>::value)
        return typeName<typename IsOptional<T>::inner>() + u'?';
    else if constexpr (IsList<T>::value)
        return QStringLiteral("List<") + typeName<typename IsList<T>::element>() + u'>';
    else if constexpr (std::is_same_v<T, bool>)
        return QStringLiteral("bool");
    else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, int>)
        return QStringLiteral("int");
    else if constexpr (std::is_same_v<T, double>)
        return QStringLiteral("double");
    else if constexpr (std::is_same_v<T, QString>)
        return QStringLiteral("String");
    else if constexpr (std::is_same_v<T, Moment>)
        return QStringLiteral("DateTime");
    else
        return demangledName(typeid(T));
}

[[noreturn]] void typeError(const QString &expected, const Json &got);
} // namespace protocol_detail

// The framework's decoder of primitive values: bool, int, double, text, moment (ISO-8601),
// uuid (validated, lower-cased), byte data (Base64), duration (milliseconds), web address,
// each also as std::optional.
class PrimitiveDecoder {
public:
    template <class T>
    static T decode(const Json &data);
    // Knows the names "int", "double", "bool", "String", "DateTime", "Duration", "UuidValue",
    // "ByteData", "Uri" and "null" (an empty value).
    static std::any decodeByClassName(const Json &envelope);

private:
    static bool decodeBool(const Json &data);
    static std::int64_t decodeInt(const Json &data);
    static double decodeDouble(const Json &data);
    static QString decodeText(const Json &data);
    static Moment decodeMoment(const Json &data);
    static QUuid decodeUuid(const Json &data);
    static QByteArray decodeBytes(const Json &data);
    static std::chrono::milliseconds decodeDuration(const Json &data);
    static QUrl decodeUrl(const Json &data);
};

class Protocol {
public:
    // The one instance of the process, shared by every client.
    static Protocol &instance();

    void setAuthModule(std::shared_ptr<AuthModuleTable> table);
    std::shared_ptr<AuthModuleTable> authModule() const;

    // Decoding by type; throws RecordTypeError or TypeNotFoundError.
    template <class T>
    T deserialize(const Json &data) const;

    // Decoding by class name; the value holds the decoded record or primitive.
    std::any deserializeByClassName(const Json &envelope) const;

    // Compact JSON text of a value; records become their toJson objects on the way into Json.
    static std::string serialize(const Json &value) { return value.dump(); }

private:
    Protocol() = default;
    template <class T>
    T handOver(const Json &data) const;

    mutable std::mutex _mutex;
    std::shared_ptr<AuthModuleTable> _auth;
};

template <class T>
T PrimitiveDecoder::decode(const Json &data) {
    using protocol_detail::IsOptional;
    if constexpr (IsOptional<T>::value) {
        if (data.is_null())
            return std::nullopt;
        return decode<typename IsOptional<T>::inner>(data);
    } else if constexpr (std::is_same_v<T, bool>) {
        return decodeBool(data);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return decodeInt(data);
    } else if constexpr (std::is_same_v<T, int>) {
        const std::int64_t v = decodeInt(data);
        if (v < INT_MIN || v > INT_MAX)
            protocol_detail::typeError(QStringLiteral("int"), data);
        return int(v);
    } else if constexpr (std::is_same_v<T, double>) {
        return decodeDouble(data);
    } else if constexpr (std::is_same_v<T, QString>) {
        return decodeText(data);
    } else if constexpr (std::is_same_v<T, Moment>) {
        return decodeMoment(data);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return decodeUuid(data);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return decodeBytes(data);
    } else if constexpr (std::is_same_v<T, std::chrono::milliseconds>) {
        return decodeDuration(data);
    } else if constexpr (std::is_same_v<T, QUrl>) {
        return decodeUrl(data);
    } else {
        throw TypeNotFoundError("No deserialization found for type " +
                                protocol_detail::typeName<T>().toStdString());
    }
}

template <class T>
T Protocol::deserialize(const Json &data) const {
    using namespace protocol_detail;
    if constexpr (ClassNameRecords::contains<T>) {
        if (!data.is_object())
            typeError(typeName<T>(), data);
        return T::fromJson(data);
    } else if constexpr (isOptionalRecord<T>) {
        if (data.is_null())
            return std::nullopt;
        return deserialize<typename IsOptional<T>::inner>(data);
    } else if constexpr (std::is_same_v<T, Json>) {
        // A JSON object with values of any type; the values are kept as they came.
        if (!data.is_object())
            typeError(QStringLiteral("Map<String, dynamic>"), data);
        return data;
    } else if constexpr (std::is_same_v<T, QStringList>) {
        if (!data.is_array())
            typeError(typeName<T>(), data);
        QStringList list;
        list.reserve(qsizetype(data.size()));
        for (const Json &element : data) {
            if (!element.is_string())
                typeError(QStringLiteral("String"), element);
            list.append(QString::fromStdString(element.get_ref<const std::string &>()));
        }
        return list;
    } else if constexpr (std::is_same_v<T, std::optional<QStringList>>) {
        if (data.is_null())
            return std::nullopt;
        return deserialize<QStringList>(data);
    } else if constexpr (isDecodedList<T>) {
        if (!data.is_array())
            typeError(typeName<T>(), data);
        T list;
        list.reserve(qsizetype(data.size()));
        for (const Json &element : data)
            list.append(deserialize<typename IsList<T>::element>(element));
        return list;
    } else {
        return handOver<T>(data);
    }
}

template <class T>
T Protocol::handOver(const Json &data) const {
    if (const auto auth = authModule()) {
        if (std::optional<std::any> value = auth->deserialize(data, typeid(T))) {
            if (T *typed = std::any_cast<T>(&*value))
                return std::move(*typed);
            throw RecordTypeError("Protocol: the authentication module gave no " +
                                  protocol_detail::typeName<T>().toStdString());
        }
    }
    return PrimitiveDecoder::decode<T>(data);
}

} // namespace zorv

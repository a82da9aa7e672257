/*
 * Turns a JSON envelope of "className" and "data" into a typed value inside a std::any. A class
 * name is looked up among the records first, then handed to the auth module if it carries that
 * module's prefix, and goes last to the primitive decoders, which reject names they don't know.
 * Each primitive decoder checks the JSON value before converting it, so a bad value ends in an
 * exception instead of a default. The auth module is state shared between threads and is reached
 * only under the mutex.
 */
#include "zorvline_client/protocol.h"

#include "record_io.h"

#include <cxxabi.h>
#include <functional>
#include <unordered_map>

namespace zorv {
namespace protocol_detail {

QString demangledName(const std::type_info &type) {
    int status = 0;
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString result = QString::fromLatin1(status == 0 && name ? name : type.name());
    // __cxa_demangle allocates the name with malloc, so it is released with free once the QString
    // holds its copy. After a failure the pointer is null, which free accepts.
    std::free(name);
    return result;
}

// Always throws. The decoders read the value right after their check and rely on this call not
// coming back.
void typeError(const QString &expected, const Json &got) {
    throw RecordTypeError("Protocol: expected " + expected.toStdString() + ", got " +
                          record_io::jsonTypeName(got));
}

} // namespace protocol_detail

using protocol_detail::typeError;

bool PrimitiveDecoder::decodeBool(const Json &data) {
    if (!data.is_boolean())
        typeError(QStringLiteral("bool"), data);
    return data.get<bool>();
}

std::int64_t PrimitiveDecoder::decodeInt(const Json &data) {
    // is_number_integer is also true for unsigned values, so those above INT64_MAX need a test of
    // their own: 9223372036854775808 would otherwise turn negative in the conversion. A float such
    // as 3.0 is refused.
    if (!data.is_number_integer() || (data.is_number_unsigned() && data.get<std::uint64_t>() > INT64_MAX))
        typeError(QStringLiteral("int"), data);
    return data.get<std::int64_t>();
}

double PrimitiveDecoder::decodeDouble(const Json &data) {
    // Integers pass as well: 5 decodes to 5.0.
    if (!data.is_number())
        typeError(QStringLiteral("double"), data);
    return data.get<double>();
}

QString PrimitiveDecoder::decodeText(const Json &data) {
    if (!data.is_string())
        typeError(QStringLiteral("String"), data);
    return QString::fromStdString(data.get_ref<const std::string &>());
}

Moment PrimitiveDecoder::decodeMoment(const Json &data) {
    const auto m = Moment::tryParse(decodeText(data));
    if (!m)
        throw RecordTypeError("Protocol: not a moment text");
    return *m;
}

QUuid PrimitiveDecoder::decodeUuid(const Json &data) {
    // Checked before QUuid sees it, because QUuid::fromString answers bad text with the null uuid,
    // which could not be told from a valid nil uuid.
    const auto text = normalizedUuidText(decodeText(data));
    if (!text)
        throw RecordTypeError("Protocol: not a uuid text");
    return QUuid::fromString(*text);
}

QByteArray PrimitiveDecoder::decodeBytes(const Json &data) {
    const QByteArray text = decodeText(data).toLatin1();
    // Without the abort flag Qt skips characters outside the Base64 alphabet, and damaged text
    // would decode to wrong bytes instead of failing.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw RecordTypeError("Protocol: not Base64 text");
    return *result;
}

std::chrono::milliseconds PrimitiveDecoder::decodeDuration(const Json &data) {
    // The number counts milliseconds, so 1500 is one and a half seconds; negative counts pass.
    return std::chrono::milliseconds(decodeInt(data));
}

QUrl PrimitiveDecoder::decodeUrl(const Json &data) {
    // Strict mode makes a malformed address invalid instead of repairing it. An empty text is
    // invalid too.
    QUrl url(decodeText(data), QUrl::StrictMode);
    if (!url.isValid())
        throw RecordTypeError("Protocol: not a web address");
    return url;
}

std::any PrimitiveDecoder::decodeByClassName(const Json &envelope) {
    // operator[] on a const object needs the key to exist, hence the contains tests. Whatever is
    // absent becomes null, and a null className is reported below.
    const Json className = envelope.is_object() && envelope.contains("className") ? envelope["className"] : Json();
    const Json data = envelope.is_object() && envelope.contains("data") ? envelope["data"] : Json();
    if (!className.is_string())
        throw TypeNotFoundError("No deserialization found for a class name of type " +
                                record_io::jsonTypeName(className));
    const std::string &name = className.get_ref<const std::string &>();
    // Gives an empty std::any, whatever "data" holds.
    if (name == "null")
        return {};
    if (name == "int")
        return decode<std::int64_t>(data);
    if (name == "double")
        return decode<double>(data);
    if (name == "bool")
        return decode<bool>(data);
    if (name == "String")
        return decode<QString>(data);
    if (name == "DateTime")
        return decode<Moment>(data);
    if (name == "Duration")
        return decode<std::chrono::milliseconds>(data);
    if (name == "UuidValue")
        return decode<QUuid>(data);
    if (name == "ByteData")
        return decode<QByteArray>(data);
    if (name == "Uri")
        return decode<QUrl>(data);
    throw TypeNotFoundError("No deserialization found for type " + name.substr(0, 128));
}

Protocol &Protocol::instance() {
    static Protocol protocol;
    return protocol;
}

void Protocol::setAuthModule(std::shared_ptr<AuthModuleTable> table) {
    std::lock_guard lock(_mutex);
    _auth = std::move(table);
}

std::shared_ptr<AuthModuleTable> Protocol::authModule() const {
    std::lock_guard lock(_mutex);
    // The copied pointer keeps the table alive for the caller even if setAuthModule replaces it
    // once the lock is released.
    return _auth;
}

namespace {
using ByName = std::unordered_map<std::string, std::function<std::any(const Protocol &, const Json &)>>;

const ByName &byNameTable() {
    static const ByName table = [] {
        ByName t;
        // Built once, on the first call. The lambda is fixed to one record type and captures
        // nothing, so the Protocol comes in as an argument. emplace keeps the first entry if a
        // class name occurs twice.
        ClassNameRecords::forEach([&]<class R>() {
            t.emplace(R::className,
                      [](const Protocol &p, const Json &data) -> std::any { return p.deserialize<R>(data); });
        });
        return t;
    }();
    return table;
}
} // namespace

std::any Protocol::deserializeByClassName(const Json &envelope) const {
    if (!envelope.is_object())
        throw RecordTypeError("Protocol: an envelope must be a JSON object");
    const auto nameIt = envelope.find("className");
    // Without a usable name the primitive decoder is called for its TypeNotFoundError.
    if (nameIt == envelope.end() || !nameIt->is_string())
        return PrimitiveDecoder::decodeByClassName(envelope);
    const std::string &name = nameIt->get_ref<const std::string &>();
    const auto dataIt = envelope.find("data");
    const Json data = dataIt == envelope.end() ? Json() : *dataIt;

    const ByName &table = byNameTable();
    if (const auto it = table.find(name); it != table.end())
        return it->second(*this, data);

    if (const auto auth = authModule()) {
        // The dot belongs to the prefix: with a module named "auth", "auth.X" is passed on as "X",
        // while "authority.X" does not match. A bare "auth." is no longer than the prefix and
        // falls through to the primitive decoders.
        const std::string prefix = auth->moduleName().toStdString() + ".";
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            Json stripped = envelope;
            stripped["className"] = name.substr(prefix.size());
            return auth->deserializeByClassName(stripped);
        }
    }
    return PrimitiveDecoder::decodeByClassName(envelope);
}

} // namespace zorv

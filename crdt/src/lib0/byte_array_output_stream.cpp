#include "crdt/lib0/byte_array_output_stream.h"

#include "crdt/errors.h"
#include "crdt/y_value.h"

#include <cstring>
#include <stdexcept>

namespace crdt {

void ByteArrayOutputStream::writeBytes(const std::vector<std::uint8_t> &bytes) {
    ensureCapacity(buf_.size() + bytes.size());
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}

void ByteArrayOutputStream::writeBuffer(const QByteArray &bytes, std::int64_t length) {
    if (length < 0 || length > bytes.size())
        throw std::out_of_range("Invalid offset or length");
    ensureCapacity(buf_.size() + std::size_t(length));
    buf_.insert(buf_.end(), bytes.constData(), bytes.constData() + length);
}

void ByteArrayOutputStream::writeVarUint(std::uint64_t n) {
    while (n > 127) {
        write(std::uint32_t((n & 0x7F) | 0x80));
        n >>= 7;
    }
    write(std::uint32_t(n & 0x7F));
}

void ByteArrayOutputStream::writeVarInt(std::int64_t n, bool treatZeroAsNegative) {
    bool negative = n < 0 || (n == 0 && treatZeroAsNegative);
    std::uint64_t m = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    write(std::uint32_t((m > 63 ? 0x80 : 0) | (negative ? 0x40 : 0) | (m & 0x3F)));
    m >>= 6;
    while (m > 0) {
        write(std::uint32_t((m > 127 ? 0x80 : 0) | (m & 0x7F)));
        m >>= 7;
    }
}

QByteArray ByteArrayOutputStream::percentEncode(const QString &s) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray utf8 = s.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        auto c = static_cast<unsigned char>(ch);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
        if (plain) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    return out;
}

void ByteArrayOutputStream::writeVarString(const QString &s) {
    QByteArray encoded = percentEncode(s);
    writeVarUint(std::uint64_t(encoded.size()));
    writeBuffer(encoded, encoded.size());
}

void ByteArrayOutputStream::writeVarUint8Array(const std::vector<std::uint8_t> &bytes) {
    writeVarUint(bytes.size());
    writeBytes(bytes);
}

static void writeJson(ByteArrayOutputStream &out, const zorv::Json &json) {
    switch (json.type()) {
    case zorv::Json::value_t::string:
        out.write(119);
        out.writeVarString(QString::fromStdString(json.get_ref<const std::string &>()));
        break;
    case zorv::Json::value_t::boolean:
        out.write(json.get<bool>() ? 120 : 121);
        break;
    case zorv::Json::value_t::number_float:
        out.writeAny(YValue(json.get<double>()));
        break;
    case zorv::Json::value_t::number_integer:
    case zorv::Json::value_t::number_unsigned:
        out.write(125);
        out.writeVarInt(json.get<std::int64_t>());
        break;
    case zorv::Json::value_t::null:
        out.write(126);
        break;
    case zorv::Json::value_t::array:
        out.write(117);
        out.writeVarUint(json.size());
        for (const auto &element : json)
            writeJson(out, element);
        break;
    case zorv::Json::value_t::object:
        out.write(118);
        out.writeVarUint(json.size());
        for (const auto &[key, value] : json.items()) {
            out.writeVarString(QString::fromStdString(key));
            writeJson(out, value);
        }
        break;
    default:
        throw UnimplementedError("Unsupported object type: " + std::string(json.type_name()));
    }
}

void ByteArrayOutputStream::writeAny(const YValue &value) {
    switch (value.kind()) {
    case YValue::Kind::String:
        write(119);
        writeVarString(value.toString());
        break;
    case YValue::Kind::Bool:
        write(value.toBool() ? 120 : 121);
        break;
    case YValue::Kind::Double: {
        write(123);
        double d = value.toDouble();
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        for (int shift = 56; shift >= 0; shift -= 8)
            write(std::uint32_t((bits >> shift) & 0xFF));
        break;
    }
    case YValue::Kind::Int:
        write(125);
        writeVarInt(value.toInt());
        break;
    case YValue::Kind::Null:
        write(126);
        break;
    case YValue::Kind::List:
        write(117);
        writeVarUint(value.list()->size());
        for (const auto &element : *value.list())
            writeAny(element);
        break;
    case YValue::Kind::Json:
        writeJson(*this, *value.json());
        break;
    default:
        throw UnimplementedError("Unsupported object type: " + value.typeName().toStdString());
    }
}

QString ByteArrayOutputStream::toString() const {
    QString out;
    out.reserve(qsizetype(buf_.size()));
    for (auto b : buf_)
        out.append(QChar(b));
    return out;
}

} // namespace crdt

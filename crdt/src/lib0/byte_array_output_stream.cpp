/*
 * Appends values to one growing byte buffer in a compact binary form. Strings, arrays and lists
 * put a count in front through writeVarUint, and integers held in values use the signed
 * variable-length form. writeAny writes a tag byte that tells the kind, then the payload, calling
 * itself for list elements and writeJson for JSON values. A call that throws partway leaves the
 * bytes it had already written in the buffer.
 */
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

// Copies the first length bytes without a length prefix; writeVarUint8Array is the form that adds
// one. The range is checked before the buffer is touched.
void ByteArrayOutputStream::writeBuffer(const QByteArray &bytes, std::int64_t length) {
    if (length < 0 || length > bytes.size())
        throw std::out_of_range("Invalid offset or length");
    ensureCapacity(buf_.size() + std::size_t(length));
    buf_.insert(buf_.end(), bytes.constData(), bytes.constData() + length);
}

// Writes seven bits at a time, lowest first, with the high bit set on each byte that has a
// successor. For 300 the loop writes 0xAC and leaves 2, giving AC 02; zero still takes one byte.
void ByteArrayOutputStream::writeVarUint(std::uint64_t n) {
    while (n > 127) {
        write(std::uint32_t((n & 0x7F) | 0x80));
        n >>= 7;
    }
    write(std::uint32_t(n & 0x7F));
}

void ByteArrayOutputStream::writeVarInt(std::int64_t n, bool treatZeroAsNegative) {
    // The magnitude is computed in unsigned arithmetic, since negating the smallest int64 would
    // overflow. A zero with the sign bit set is distinct from plain zero; UintOptRleEncoder uses
    // it to mark a repeated zero.
    writeVarIntMagnitude(n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n),
                         n < 0 || (n == 0 && treatZeroAsNegative));
}

void ByteArrayOutputStream::writeVarIntMagnitude(std::uint64_t m, bool negative) {
    // The first byte holds a continuation bit, a sign bit and six bits of the magnitude; later
    // bytes hold seven. So -100 gives 0xE4, then 0x01.
    write(std::uint32_t((m > 63 ? 0x80 : 0) | (negative ? 0x40 : 0) | (m & 0x3F)));
    m >>= 6;
    while (m > 0) {
        write(std::uint32_t((m > 127 ? 0x80 : 0) | (m & 0x7F)));
        m >>= 7;
    }
}

namespace {

// The characters that JavaScript's encodeURIComponent leaves as they are. Space and slash are not
// among them, so they become %20 and %2F.
bool isUnreserved(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
}

// Calls the sink with each byte of the URI-component encoding of the text's UTF-8 form.
// A lone surrogate is encoded as U+FFFD.
template <typename Sink>
void forEachEncodedByte(QStringView s, Sink &&sink) {
    static const char hex[] = "0123456789ABCDEF";
    auto escape = [&](std::uint8_t b) {
        sink('%');
        sink(std::uint8_t(hex[b >> 4]));
        sink(std::uint8_t(hex[b & 0xF]));
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (c < 0x80) {
            if (isUnreserved(c))
                sink(std::uint8_t(c));
            else
                escape(std::uint8_t(c));
            continue;
        }
        // A valid surrogate pair is joined into one code point, and the extra ++i skips its second
        // half: U+1F600 becomes %F0%9F%98%80. The bounds test must come before s[i + 1] is read.
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            escape(std::uint8_t(0xC0 | (c >> 6)));
            escape(std::uint8_t(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            escape(std::uint8_t(0xE0 | (c >> 12)));
            escape(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
            escape(std::uint8_t(0x80 | (c & 0x3F)));
        } else {
            escape(std::uint8_t(0xF0 | (c >> 18)));
            escape(std::uint8_t(0x80 | ((c >> 12) & 0x3F)));
            escape(std::uint8_t(0x80 | ((c >> 6) & 0x3F)));
            escape(std::uint8_t(0x80 | (c & 0x3F)));
        }
    }
}

} // namespace

void ByteArrayOutputStream::writeVarString(QStringView s) {
    std::size_t length = 0;
    // The prefix counts encoded bytes, not characters, so a first pass measures and a second
    // writes: U+00E9 is stored as %C3%A9 under length 6. Both passes must encode alike, or the
    // prefix would not match the data.
    forEachEncodedByte(s, [&](std::uint8_t) { ++length; });
    writeVarUint(length);
    ensureCapacity(buf_.size() + length);
    forEachEncodedByte(s, [&](std::uint8_t b) { buf_.push_back(b); });
}

void ByteArrayOutputStream::writeVarUint8Array(const std::vector<std::uint8_t> &bytes) {
    writeVarUint(bytes.size());
    writeBytes(bytes);
}

// Uses the same tags and payloads as writeAny, so a string, number or list gives the same bytes
// whichever of the two forms held it.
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
        out.write(125);
        out.writeVarInt(json.get<std::int64_t>());
        break;
    case zorv::Json::value_t::number_unsigned:
        // Past the signed range too: the magnitude is written whole.
        out.write(125);
        out.writeVarIntMagnitude(json.get<std::uint64_t>(), false);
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
        // memcpy reads the bit pattern without breaking aliasing rules. The loop then writes the
        // most significant byte first, so 1.0 begins 3F F0.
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
    // Nested shared types, sub-documents and byte arrays have no form here.
    default:
        throw UnimplementedError("Unsupported object type: " + value.typeName().toStdString());
    }
}

QString ByteArrayOutputStream::toString() const {
    QString out;
    out.reserve(qsizetype(buf_.size()));
    // Maps each byte to the character with the same code, 0 to 255; this is not UTF-8 decoding.
    for (auto b : buf_)
        out.append(QChar(b));
    return out;
}

} // namespace crdt

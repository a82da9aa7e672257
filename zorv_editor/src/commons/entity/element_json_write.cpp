/*
 * Writes strings, integers and reals as JSON text straight onto the end of a caller's string, so
 * element writers can build a whole document in one buffer.
 */
#include "commons/entity/element_json_write.h"

#include "zorv_editor/entity/block_json.h"

#include <charconv>

namespace zorv::editor::detail {

void appendJsonString(std::string &out, const QString &text) {
    static const char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + std::size_t(utf8.size()) + 2);
    out += '"';
    for (const char ch : utf8) {
        // Unsigned, because a UTF-8 byte such as 0xC3 would be negative in a signed char and pass
        // the control character test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendJsonInt(std::string &out, qint64 value) {
    // The longest qint64 takes 20 characters with its sign, so the conversion cannot run out of
    // room. to_chars writes no terminator, hence the append by range.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendJsonReal(std::string &out, double value) { out += dumpElementJson(Json(value)); }

} // namespace zorv::editor::detail

#include "zorvline_shared/json_dump.h"

#include "zorvline_shared/json.h"

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace zorv {
namespace {

// The bytes dump() writes as an escape: the quote, the backslash and the control characters.
bool jsonDumpEscapes(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The first byte at or after p that dump() escapes, or end. Eight bytes are tested at a time
// (a word has such a byte when one of its bytes is below 0x20, a quote or a backslash): long
// texts mostly have none.
const char *jsonNextEscape(const char *p, const char *const end) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (true) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t quote = word ^ (ones * '"');
            const std::uint64_t backslash = word ^ (ones * '\\');
            const std::uint64_t marked =
                ((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
            if (marked & highs)
                break;
            p += 8;
        }
        // The marked word, or the last few bytes, one by one.
        const char *const stop = end - p >= 8 ? p + 8 : end;
        for (; p != stop; ++p)
            if (jsonDumpEscapes(static_cast<unsigned char>(*p)))
                return p;
        if (p == end)
            return end;
    }
}

void appendJsonString(std::string &out, const std::string &text) {
    if (!simdjson::validate_utf8(text.data(), text.size())) {
        out += Json(text).dump(); // throws the library's error for the first bad byte
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    const char *run = text.data();
    const char *const end = run + text.size();
    for (const char *p = jsonNextEscape(run, end); p != end; p = jsonNextEscape(run, end)) {
        const auto c = static_cast<unsigned char>(*p);
        out.append(run, std::size_t(p - run));
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(run, std::size_t(end - run));
    out += '"';
}

template <typename Integer>
void appendJsonInteger(std::string &out, Integer value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

} // namespace

void appendJson(std::string &out, const Json &value) {
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, member] : value.get_ref<const Json::object_t &>()) {
            if (!first)
                out += ',';
            first = false;
            appendJsonString(out, key);
            out += ':';
            appendJson(out, member);
        }
        out += '}';
        return;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &item : value) {
            if (!first)
                out += ',';
            first = false;
            appendJson(out, item);
        }
        out += ']';
        return;
    }
    case Json::value_t::string:
        appendJsonString(out, value.get_ref<const std::string &>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::number_integer:
        appendJsonInteger(out, value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        appendJsonInteger(out, value.get<std::uint64_t>());
        return;
    default: // floats, binary values: the library's own text
        out += value.dump();
        return;
    }
}

std::string dumpJson(const Json &value) {
    std::string out;
    appendJson(out, value);
    return out;
}

} // namespace zorv

/*
 * Turns JSON text into Json values and back, and converts between UTF-16 and the UTF-8 that those
 * values hold. The parser moves one cursor through the bytes and fills one slot at a time, with a
 * stack of pointers to the containers still open; the writer and the deep copy keep stacks of
 * their own. The byte helpers at the top decide what counts as well-formed UTF-8 for both
 * directions. A syntax error ends the parse by exception, while the writer replaces bytes it
 * cannot decode.
 */
#include "core/model/json_text.h"

#include <QByteArray>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace zorv::richtext::detail {
namespace {

using Byte = unsigned char;

// Length of the well-formed UTF-8 sequence at p (2 to 4), or 0.
int utf8SequenceLength(const Byte *p, const Byte *end) {
    // The caller guarantees p < end, since the lead byte is read unchecked. It picks the length
    // and the range of the second byte, which is where overlong forms, surrogates and values past
    // U+10FFFF are shut out. C0, C1 and F5 to FF match no case and give 0, as does a stray
    // continuation byte or an ASCII byte.
    const Byte c = p[0];
    const auto continuation = [&](int i, Byte low = 0x80, Byte high = 0xBF) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (c == 0xE0)
        return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return continuation(1) && continuation(2) ? 3 : 0;
    // ED A0 and above would spell U+D800 to U+DFFF, so the second byte stops at 9F;
    // isEncodedSurrogate takes the sequences turned away here.
    if (c == 0xED)
        return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
    if (c == 0xF0)
        return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    if (c == 0xF4)
        return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
    return 0;
}

// The generalised three-byte form of a surrogate (ED A0..BF 80..BF).
bool isEncodedSurrogate(const Byte *p, const Byte *end) {
    return end - p >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && p[2] >= 0x80 && p[2] <= 0xBF;
}

// Call it after isEncodedSurrogate has said yes, as it checks nothing. ED A0 BD gives D000 | 0800
// | 003D, which is D83D.
char16_t encodedSurrogate(const Byte *p) { return char16_t(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)); }

// Encodes without checking, so a surrogate value goes through the three-byte branch and comes out
// in its generalised form; toJsonString and the parser rely on that. U+20AC gives E2 82 AC.
void appendCodePoint(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void appendUnicodeEscape(std::string &out, unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
    out += buffer;
}

// An ASCII character as the JSON library escapes it; false for anything else.
bool appendAsciiEscaped(std::string &out, unsigned c) {
    switch (c) {
    case '"': out += "\\\""; return true;
    case '\\': out += "\\\\"; return true;
    case '\b': out += "\\b"; return true;
    case '\f': out += "\\f"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default:
        if (c < 0x20) {
            appendUnicodeEscape(out, c);
            return true;
        }
        if (c < 0x80) {
            out += char(c);
            return true;
        }
        return false;
    }
}

// False (nothing appended) for bytes that are not UTF-8 even with encoded surrogates.
bool appendEscapedUtf8(std::string &out, std::string_view text) {
    // The length on entry; a failure cuts back to it, so that the opening quote and the part
    // already written vanish and appendString can write the string afresh.
    const size_t mark = out.size();
    out += '"';
    const Byte *p = reinterpret_cast<const Byte *>(text.data());
    const Byte *end = p + text.size();
    while (p < end) {
        if (appendAsciiEscaped(out, *p)) {
            ++p;
            continue;
        }
        // Must come before utf8SequenceLength, which gives 0 for these bytes and would send the
        // whole string to the fallback.
        if (isEncodedSurrogate(p, end)) {
            appendUnicodeEscape(out, encodedSurrogate(p));
            p += 3;
            continue;
        }
        const int n = utf8SequenceLength(p, end);
        if (n == 0) {
            out.resize(mark);
            return false;
        }
        out.append(reinterpret_cast<const char *>(p), size_t(n));
        p += n;
    }
    out += '"';
    return true;
}

void appendString(std::string &out, const std::string &text) {
    if (!appendEscapedUtf8(out, text)) // other broken bytes as the JSON library replaces them
        out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Created on the first call and kept from then on. strtod_l with it reads '.' as the decimal point
// whatever locale the process has set.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

class JsonTextParser {
public:
    JsonTextParser(std::string_view text, int maxDepth)
        : _begin(reinterpret_cast<const Byte *>(text.data())), _p(_begin), _end(_begin + text.size()),
          _maxDepth(maxDepth) {}

    // Each round of the outer loop reads one value into *slot, and the inner loop then closes
    // containers until a comma asks for another value. For {"a":[1]} the root becomes an object,
    // slot moves to member a, which becomes an array, then to its first element, which takes 1;
    // ']' and '}' empty the stack and the root is returned.
    Json parse() {
        if (_end - _p >= 3 && _p[0] == 0xEF && _p[1] == 0xBB && _p[2] == 0xBF)
            _p += 3;
        Json root;
        // The pointers reach into their parent containers, whose storage may move when a member is
        // added. They stay valid because a container gains members only while it is innermost,
        // when no entry of the stack points into it.
        std::vector<Json *> open; // containers being filled, innermost last
        Json *slot = &root;
        for (;;) {
            // A value into *slot.
            skipBlanks();
            if (_p >= _end)
                fail("a value is missing");
            bool opened = false;
            switch (*_p) {
            case '{':
            case '[': {
                const bool object = *_p == '{';
                ++_p;
                // The stack holds the enclosing containers, and the test comes before the check
                // for an empty one, so with a limit of 1, [] passes and [[]] throws.
                if (int(open.size()) >= _maxDepth)
                    throw JsonTextError(JsonTextError::Kind::tooDeep,
                                        "arrays and objects nest deeper than " + std::to_string(_maxDepth) +
                                            " at byte " + std::to_string(offset()));
                *slot = object ? Json::object() : Json::array();
                // An empty container is complete at once and is not pushed. A closing bracket is
                // accepted here or after a complete value, so [1,] fails when number() meets the
                // bracket.
                skipBlanks();
                if (_p < _end && *_p == (object ? '}' : ']')) {
                    ++_p;
                    break;
                }
                open.push_back(slot);
                slot = object ? member(*slot) : element(*slot);
                opened = true;
                break;
            }
            case '"':
                *slot = Json(string());
                break;
            case 't':
                literal("true");
                *slot = true;
                break;
            case 'f':
                literal("false");
                *slot = false;
                break;
            case 'n':
                literal("null");
                *slot = nullptr;
                break;
            default:
                *slot = number();
            }
            if (opened)
                continue;
            // The value is complete: close containers until one takes another value.
            for (;;) {
                skipBlanks();
                if (open.empty()) {
                    if (_p != _end)
                        fail("text follows the value");
                    return root;
                }
                Json &container = *open.back();
                if (_p >= _end)
                    fail("the text ends inside an array or object");
                const Byte c = *_p++;
                if (c == ',') {
                    slot = container.is_object() ? member(container) : element(container);
                    break;
                }
                if (c != (container.is_object() ? '}' : ']')) {
                    // Steps back so that the reported offset names the unexpected byte, which may
                    // be a bracket of the wrong kind, as in [1}.
                    --_p;
                    fail("',' or the closing bracket is missing");
                }
                open.pop_back();
            }
        }
    }

private:
    const Byte *_begin;
    const Byte *_p;
    const Byte *_end;
    int _maxDepth;

    size_t offset() const { return size_t(_p - _begin); }

    [[noreturn]] void fail(const char *what) const {
        throw JsonTextError(JsonTextError::Kind::syntax,
                            std::string("invalid JSON at byte ") + std::to_string(offset()) + ": " + what);
    }

    void skipBlanks() {
        while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
    }

    void literal(const char *word) {
        for (const char *w = word; *w; ++w, ++_p)
            if (_p >= _end || *_p != Byte(*w))
                fail("unknown literal");
    }

    // The slot of the next member of an object: its key read, the colon passed.
    Json *member(Json &object) {
        skipBlanks();
        if (_p >= _end || *_p != '"')
            fail("a member name is missing");
        const std::string key = string();
        skipBlanks();
        if (_p >= _end || *_p != ':')
            fail("':' is missing");
        ++_p;
        // operator[] hands back the existing slot for a repeated key, and that is how the later
        // value lands in the first place.
        return &object[key];
    }

    // Adds a null for the coming value to overwrite. The pointer holds until the next element is
    // added to the same array.
    Json *element(Json &array) {
        array.push_back(nullptr);
        return &array.back();
    }

    // Expects the cursor just past the u and leaves it after the fourth digit. The length test up
    // front lets the loop read without bounds checks. 20AC builds up as 2, 20, 20A, 20AC.
    unsigned hex4() {
        if (_end - _p < 4)
            fail("a \\u escape is cut short");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i, ++_p) {
            const Byte c = *_p;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                fail("a \\u escape needs four hexadecimal digits");
        }
        return value;
    }

    // Starts at the opening quote and ends just past the closing one. Each round copies a plain
    // run, then deals with the one byte that stopped it.
    std::string string() {
        ++_p; // the opening quote
        std::string out;
        for (;;) {
            // A run of plain characters, well-formed UTF-8 sequences included, is copied at once.
            const Byte *run = _p;
            while (_p < _end) {
                const Byte b = *_p;
                if (b >= 0x20 && b < 0x80 && b != '"' && b != '\\') {
                    ++_p;
                } else if (b >= 0x80) {
                    const int n = utf8SequenceLength(_p, _end);
                    if (n == 0)
                        break;
                    _p += n;
                } else {
                    break;
                }
            }
            out.append(reinterpret_cast<const char *>(run), size_t(_p - run));
            if (_p >= _end)
                fail("a string is not closed");
            const Byte c = *_p;
            if (c == '"') {
                ++_p;
                return out;
            }
            if (c < 0x20)
                fail("a control character in a string must be escaped");
            if (c >= 0x80)
                fail("ill-formed UTF-8");
            ++_p; // the backslash
            if (_p >= _end)
                fail("an escape is cut short");
            switch (*_p++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const unsigned unit = hex4();
                if (unit >= 0xD800 && unit <= 0xDBFF && _end - _p >= 6 && _p[0] == '\\' && _p[1] == 'u') {
                    const Byte *mark = _p;
                    _p += 2;
                    const unsigned low = hex4();
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                        break;
                    }
                    _p = mark;
                }
                appendCodePoint(out, unit); // a lone surrogate in its generalised form
                break;
            }
            default:
                --_p;
                fail("unknown escape");
            }
        }
    }

    // Also receives whatever starts no other value, which is why a stray letter ends in its first
    // check. It walks the grammar to find the end, then converts the bytes it has covered.
    Json number() {
        const Byte *start = _p;
        const bool negative = *_p == '-';
        if (negative)
            ++_p;
        const auto digit = [&] { return _p < _end && *_p >= '0' && *_p <= '9'; };
        if (!digit())
            fail("unexpected character");
        // A leading zero ends the integer part, so 012 stops after the 0 and parse refuses the 1.
        if (*_p == '0')
            ++_p;
        else
            while (digit())
                ++_p;
        bool real = false;
        if (_p < _end && *_p == '.') {
            real = true;
            ++_p;
            if (!digit())
                fail("a fraction needs digits");
            while (digit())
                ++_p;
        }
        if (_p < _end && (*_p == 'e' || *_p == 'E')) {
            real = true;
            ++_p;
            if (_p < _end && (*_p == '+' || *_p == '-'))
                ++_p;
            if (!digit())
                fail("an exponent needs digits");
            while (digit())
                ++_p;
        }
        const char *first = reinterpret_cast<const char *>(start);
        const char *last = reinterpret_cast<const char *>(_p);
        // The grammar is already checked, so from_chars can fail only on overflow, and the number
        // then becomes a double: 18446744073709551616 is one too large for quint64.
        if (!real) {
            if (negative) {
                qint64 value = 0;
                if (std::from_chars(first, last, value).ec == std::errc())
                    return Json(value);
            } else {
                quint64 value = 0;
                if (std::from_chars(first, last, value).ec == std::errc())
                    return Json(value);
            }
        }
        const std::string copy(first, last);
        const double value = strtod_l(copy.c_str(), nullptr, cLocale());
        // 1e999 becomes infinity and is refused, while a number too small for a double, such as
        // 1e-999, passes this test.
        if (!std::isfinite(value))
            fail("a number is out of range");
        return Json(value);
    }
};

} // namespace

Json parseJsonText(std::string_view text, int maxDepth) { return JsonTextParser(text, maxDepth).parse(); }

void appendJsonText(std::string &out, const Json &value) {
    // Containers being written, each with an iterator to its next member. Both point into value,
    // which must not change during the call.
    std::vector<std::pair<const Json *, Json::const_iterator>> open;
    const auto put = [&](const Json &v) {
        switch (v.type()) {
        case Json::value_t::object:
        case Json::value_t::array:
            if (v.empty()) {
                out += v.is_object() ? "{}" : "[]";
                return;
            }
            out += v.is_object() ? '{' : '[';
            open.emplace_back(&v, v.cbegin());
            return;
        case Json::value_t::string:
            appendString(out, v.get_ref<const std::string &>());
            return;
        default:
            out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    };
    put(value);
    while (!open.empty()) {
        const Json *container = open.back().first;
        Json::const_iterator &it = open.back().second;
        // For {"a":[1,2]} the object's iterator is already past a while the array is on top; once
        // the array is done, the object is found at its end and closed.
        if (it == container->cend()) {
            out += container->is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (it != container->cbegin())
            out += ',';
        if (container->is_object()) {
            appendString(out, it.key());
            out += ':';
        }
        const Json &child = *it;
        ++it; // before put, which may grow the stack
        put(child);
    }
}

std::string jsonText(const Json &value) {
    std::string out;
    appendJsonText(out, value);
    return out;
}

void appendJsonString(std::string &out, QStringView text) {
    out += '"';
    const char16_t *p = text.utf16();
    const char16_t *end = p + text.size();
    while (p < end) {
        const char16_t *run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != u'"' && *p != u'\\')
            ++p;
        if (p > run) {
            const size_t at = out.size();
            out.resize(at + size_t(p - run));
            std::copy(run, p, out.begin() + qsizetype(at));
        }
        if (p >= end)
            break;
        const char16_t u = *p++;
        if (appendAsciiEscaped(out, u))
            continue;
        if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p)) {
            appendCodePoint(out, QChar::surrogateToUcs4(u, *p));
            ++p;
        } else if (QChar::isSurrogate(u)) {
            appendUnicodeEscape(out, u);
        } else {
            appendCodePoint(out, u);
        }
    }
    out += '"';
}

Json copyJson(const Json &value) {
    Json root;
    std::vector<std::pair<const Json *, Json *>> pending; // containers whose members are still to copy
    // Containers get all their member slots at once, so that the slots never move.
    const auto shallow = [&](const Json &from, Json &to) {
        if (from.is_object()) {
            to = Json::object();
            // Going to the underlying sequence skips the key lookup of the object's own insertion.
            // The source object already has each key once, so no duplicates arise.
            auto &members = static_cast<Json::object_t::Container &>(to.get_ref<Json::object_t &>());
            members.reserve(from.size());
            for (auto it = from.cbegin(); it != from.cend(); ++it)
                members.emplace_back(it.key(), nullptr);
            pending.emplace_back(&from, &to);
        } else if (from.is_array()) {
            to = Json::array();
            // Full size before any address is taken: pending stores pointers to these elements,
            // and a later growth would leave them dangling.
            to.get_ref<Json::array_t &>().resize(from.size());
            pending.emplace_back(&from, &to);
        } else {
            to = from;
        }
    };
    shallow(value, root);
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (from->is_object()) {
            auto &members = static_cast<Json::object_t::Container &>(to->get_ref<Json::object_t &>());
            size_t i = 0;
            for (auto it = from->cbegin(); it != from->cend(); ++it, ++i)
                shallow(it.value(), members[i].second);
        } else {
            auto &elements = to->get_ref<Json::array_t &>();
            for (size_t i = 0; i < elements.size(); ++i)
                shallow((*from)[i], elements[i]);
        }
    }
    return root;
}

// Scans for a lone surrogate first. Without one Qt converts the whole text; with one the text is
// encoded unit by unit, since toUtf8 would not keep the surrogate.
std::string toJsonString(QStringView text) {
    bool lone = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && !lone; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(u))
            lone = true;
    }
    if (!lone) {
        const QByteArray utf8 = text.toUtf8();
        return std::string(utf8.constData(), size_t(utf8.size()));
    }
    std::string out;
    // Three bytes per unit is the upper bound: a pair takes four bytes for two units.
    out.reserve(size_t(n) * 3);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendCodePoint(out, QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            appendCodePoint(out, u);
        }
    }
    return out;
}

QString fromJsonString(std::string_view bytes) {
    const Byte *p = reinterpret_cast<const Byte *>(bytes.data());
    const Byte *end = p + bytes.size();
    // The search may step byte by byte, since ED cannot occur inside the well-formed sequence of
    // another character.
    const Byte *found = p;
    while (found < end && !isEncodedSurrogate(found, end))
        ++found;
    if (found == end)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QString out;
    out.reserve(qsizetype(bytes.size()));
    const Byte *run = p;
    while (p < end) {
        if (isEncodedSurrogate(p, end)) {
            // The bytes between two surrogates are converted on their own, as fromUtf8 would not
            // accept the generalised form. A high and a low one side by side end up as an ordinary
            // pair.
            out += QString::fromUtf8(reinterpret_cast<const char *>(run), p - run);
            out += QChar(encodedSurrogate(p));
            p += 3;
            run = p;
        } else {
            ++p;
        }
    }
    out += QString::fromUtf8(reinterpret_cast<const char *>(run), end - run);
    return out;
}

} // namespace zorv::richtext::detail

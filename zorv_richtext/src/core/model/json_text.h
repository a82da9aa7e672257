#pragma once
// JSON text of the model's values, read and written without recursion, so that a
// value of any depth costs heap, not stack.
//
// Strings inside Json values are UTF-8. A lone surrogate, which UTF-8 cannot carry,
// is kept as its three-byte generalised form (ED A0..BF xx), and JSON text writes it
// as its "\udXXX" escape, which parseJsonText takes back.
#include "zorvline_shared/json.h"

#include <QString>
#include <QStringView>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zorv::richtext::detail {

// Deeper than any document this program writes (a table nesting level costs six).
constexpr int kMaxJsonNesting = 1000;

class JsonTextError : public std::runtime_error {
public:
    enum class Kind { syntax, tooDeep };
    JsonTextError(Kind kind, const std::string &what) : std::runtime_error(what), _kind(kind) {}
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// Strict JSON (a leading byte-order mark is skipped). Objects keep their key order; a
// repeated key keeps its first place and its last value; integers stay integers
// (unsigned when not negative); a number out of the double range is an error.
// Throws JsonTextError, tooDeep when arrays and objects nest deeper than maxDepth.
Json parseJsonText(std::string_view text, int maxDepth = kMaxJsonNesting);

// Compact text: for valid UTF-8 the bytes Json::dump gives; a lone surrogate as its escape.
std::string jsonText(const Json &value);
void appendJsonText(std::string &out, const Json &value);
// A JSON string literal of UTF-16 text, the same bytes as dumping its UTF-8.
void appendJsonString(std::string &out, QStringView text);

// A deep copy.
Json copyJson(const Json &value);

// UTF-8 with lone surrogates in their generalised form, and back.
std::string toJsonString(QStringView text);
QString fromJsonString(std::string_view bytes);

} // namespace zorv::richtext::detail

/*
 * Reads tool arguments out of a JSON object and turns values back into text for the answer. The
 * mcpArg functions go through mcpPresent, which treats a missing argument and an explicit null
 * alike, and then check the kind before converting. A wrong kind is thrown as std::runtime_error,
 * which a handler can catch and pass to mcpFailure. mcpTextForm walks nested lists and maps by
 * calling itself.
 */
#include "features/mcp/service/tools/mcp_tool_support.h"

#include "zorvline_shared/error_report.h"

#include <cmath>
#include <stdexcept>

namespace zorv {
namespace {

std::runtime_error mcpWrongKind(const char *name, const char *kind) {
    return std::runtime_error(std::string("argument '") + name + "' must be " + kind);
}

// The pointer refers into the caller's JSON, so it is valid only while that object lives.
// Arguments that are not an object count as having nothing in them.
const Json *mcpPresent(const Json &arguments, const char *name) {
    if (!arguments.is_object() || !arguments.contains(name) || arguments[name].is_null())
        return nullptr;
    return &arguments[name];
}

} // namespace

QString mcpTextForm(const Json &value) {
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_string())
        return value.get<QString>();
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number_float()) {
        // A whole double keeps a ".0", so 3.0 gives "3.0" while the integer 3 gives "3". The
        // finite and size checks come first because casting an infinite or huge double to qint64
        // is undefined. Other values get 17 significant digits, enough to read the same double
        // back.
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d)) + QStringLiteral(".0");
        return QString::number(d, 'g', 17);
    }
    QStringList parts;
    if (value.is_array()) {
        for (const Json &item : value)
            parts << mcpTextForm(item);
        return u'[' + parts.join(QStringLiteral(", ")) + u']';
    }
    for (auto it = value.begin(); it != value.end(); ++it)
        parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + mcpTextForm(it.value());
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

Json mcpTime(const std::optional<Moment> &moment) {
    if (!moment)
        return Json();
    return moment->toLocal().toIso8601String();
}

std::optional<QString> mcpArgText(const Json &arguments, const char *name) {
    const Json *v = mcpPresent(arguments, name);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw mcpWrongKind(name, "a string");
    return v->get<QString>();
}

std::optional<double> mcpArgNumber(const Json &arguments, const char *name) {
    const Json *v = mcpPresent(arguments, name);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw mcpWrongKind(name, "a number");
    return v->get<double>();
}

std::optional<qint64> mcpArgInt(const Json &arguments, const char *name) {
    const Json *v = mcpPresent(arguments, name);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_float()) {
        // JSON writers may send a whole number as 10.0, which is accepted as 10. The bound lies
        // just below 2^53 (about 9.007e15), under which a double holds whole numbers exactly.
        const double d = v->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return qint64(d);
    }
    throw std::runtime_error(std::string("argument '") + name + "' must be an integer, received " + v->dump());
}

std::optional<bool> mcpArgBool(const Json &arguments, const char *name) {
    const Json *v = mcpPresent(arguments, name);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw mcpWrongKind(name, "a boolean");
    return v->get<bool>();
}

std::optional<QStringList> mcpArgTextList(const Json &arguments, const char *name) {
    const Json *v = mcpPresent(arguments, name);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        throw mcpWrongKind(name, "a list of strings");
    QStringList list;
    // One item of another kind rejects the list as a whole; no partial list is returned.
    for (const Json &item : *v) {
        if (!item.is_string())
            throw mcpWrongKind(name, "a list of strings");
        list << item.get<QString>();
    }
    return list;
}

McpCallResult mcpFailure(const QString &prefix, std::exception_ptr error) {
    return McpCallResult::text(prefix + describeException(error).text, true);
}

} // namespace zorv

#pragma once
// What the endpoint's tool handlers share: reading arguments, the text form of
// the maps and lists they answer, and the failure answer.
#include "features/mcp/service/mcp_server.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace zorv {

// "{key: value, ...}", "[a, b]", texts unquoted, null for an absent value.
QString mcpTextForm(const Json &value);
// A local date-time with milliseconds and no zone, or null.
Json mcpTime(const std::optional<Moment> &moment);

// Arguments; an absent or null one gives none, one of another kind throws.
std::optional<QString> mcpArgText(const Json &arguments, const char *name);
std::optional<double> mcpArgNumber(const Json &arguments, const char *name);
// A number that must be whole: 10.5 throws.
std::optional<qint64> mcpArgInt(const Json &arguments, const char *name);
std::optional<bool> mcpArgBool(const Json &arguments, const char *name);
std::optional<QStringList> mcpArgTextList(const Json &arguments, const char *name);

// The prefix followed by the failure's text, with the error flag set.
McpCallResult mcpFailure(const QString &prefix, std::exception_ptr error);

} // namespace zorv

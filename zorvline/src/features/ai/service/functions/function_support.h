#pragma once
// What every function group shares: the pieces of a parameter schema, the reading of a
// model's arguments (absent and null count as not given; a value of another kind
// throws) and the small conversions of result values.
#include "features/ai/service/functions/chat_functions.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <QWidget>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zorv {

// An argument of another JSON kind than its parameter's.
class FunctionArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace fn {

// {"type", "description"}.
Json prop(const char *type, const QString &description);
// {"type": "array", "items": {"type": "string"}, "description"}.
Json arrayProp(const QString &description);
// {"type": "string", "enum", "description"}.
Json enumProp(std::initializer_list<const char *> values, const QString &description);
// {"type": "object", "properties", "required"}; no "required" key when none is named.
Json schema(std::initializer_list<std::pair<const char *, Json>> properties,
            std::initializer_list<const char *> required = {});

bool given(const Json &args, const char *key);
std::optional<QString> text(const Json &args, const char *key);
// Whole numbers; a number with a fraction part throws.
std::optional<qint64> integer(const Json &args, const char *key);
std::optional<bool> flag(const Json &args, const char *key);
// A list of texts; an element of another kind throws.
std::optional<QStringList> textList(const Json &args, const char *key);
// Any JSON object.
std::optional<Json> object(const Json &args, const char *key);

inline bool nonEmpty(const std::optional<QString> &value) { return value && !value->isEmpty(); }
// The value or JSON null.
Json orNull(const std::optional<QString> &value);
Json orNull(const std::optional<qint64> &value);
Json orNull(const std::optional<bool> &value);
// Local ISO-8601 without a zone, or null.
Json localTime(const std::optional<Moment> &moment);
// A tags text split at every ","; an empty list for none or "".
Json splitTags(const std::optional<QString> &tags, bool dropEmpty = false);
// The first `count` characters, then `mark` when cut.
QString cut(const QString &value, int count, const QString &mark = QString());

// A text the function cannot do without: absent throws (the dispatcher reports it).
QString requiredText(const Json &args, const char *key);

// The text of an error as the failure texts carry it.
QString errorText(std::exception_ptr error);
// Runs the work; an error becomes the failure `prefix` + its text, printed first (the
// failure text when `printFailure`, else the bare error).
QCoro::Task<FunctionResult> guard(QString functionName, QString prefix,
                                  std::function<QCoro::Task<FunctionResult>()> work, bool printFailure = true);

// The root navigator's context, none before the window has one.
QWidget *navigationContext();

// A value read leniently out of a data map: another kind counts as absent.
std::optional<QString> textOf(const Json &map, const char *key);

} // namespace fn
} // namespace zorv

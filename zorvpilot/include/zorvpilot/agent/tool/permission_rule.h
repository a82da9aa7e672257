#pragma once
// One rule of an employee's tool permissions, and the two lists that hold them.
// A rule names a permission type, optionally an argument of the call and a pattern.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace zorv::pilot {

enum class PermissionMatchMode { exact, regex, all };
enum class PermissionVerdict { allow, deny, ask };

QString permissionMatchModeName(PermissionMatchMode mode);
// Any other name gives exact.
PermissionMatchMode permissionMatchModeFromName(const QString &name);

class PermissionRule {
public:
    QString tool;
    std::optional<QString> arg;
    QString pattern;
    PermissionMatchMode mode = PermissionMatchMode::exact;
    std::optional<Moment> createTime;

    // Fails with a JSON type error when "tool" is missing or a value has the wrong kind.
    static PermissionRule fromJson(const Json &map);
    Json toJson() const;

    // Whether the rule covers a call of `type` with these arguments. Regular expressions
    // are searched in the value; with `anchored` they must match from its start.
    // A pattern that does not compile matches nothing. With `limitMatches` (a refusing
    // rule) one that runs past the match limit matches, and so does one found in any
    // one line of the value.
    bool matches(const QString &type, const Json &arguments, bool anchored = false, bool limitMatches = false) const;

    // The pattern a request suggests for a value of `type`.
    static QString derivePattern(const QString &value, const std::optional<QString> &type);
    static QString deriveCommandPattern(const QString &command);
    // Puts a backslash before every character that has a meaning in a pattern.
    static QString escapePattern(const QString &text);

    // "PermissionRule(tool: t, arg: null, pattern: p, mode: regex)"
    QString toString() const;

    // createTime takes no part.
    friend bool operator==(const PermissionRule &a, const PermissionRule &b) {
        return a.tool == b.tool && a.arg == b.arg && a.pattern == b.pattern && a.mode == b.mode;
    }
};

std::size_t qHash(const PermissionRule &rule, std::size_t seed = 0) noexcept;

class PermissionConfig {
public:
    QList<PermissionRule> whitelist;
    QList<PermissionRule> blacklist;

    static PermissionConfig fromMap(const Json &map);
    Json toMap() const;
    // An empty, unreadable or wrongly typed text gives the empty configuration.
    static PermissionConfig fromJsonString(const QString &text);
    QString toJsonString() const;

    // Shell lines ("command_execute") are judged part by part: a blacklisted part
    // denies, and the line is allowed only when every part is whitelisted. Whitelist
    // patterns of command lines and paths match from the value's start; a line with
    // command or process substitution is never whitelisted by a pattern.
    PermissionVerdict evaluate(const QString &type, const Json &arguments) const;
    bool matchesWhitelist(const QString &type, const Json &arguments) const;
    bool matchesBlacklist(const QString &type, const Json &arguments) const;
    PermissionConfig addWhitelistRule(const PermissionRule &rule) const;

    friend bool operator==(const PermissionConfig &, const PermissionConfig &) = default;

private:
    bool whitelisted(const QString &type, const Json &arguments, bool substituted) const;
};

} // namespace zorv::pilot

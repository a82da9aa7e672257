#include "zorvpilot/agent/tool/permission_rule.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/tool/command_splitter.h"
#include "zorvpilot/agent/tool/rule_pattern.h"
#include "zorvpilot/utils/logger.h"

#include <QHash>
#include <QRegularExpression>

namespace zorv::pilot {
namespace {

const QString kCommandType = QStringLiteral("command_execute");

// Whitelist patterns of these arguments must match from the value's start: a search
// would let "/home/u/p/.*" admit "/etc/x?/home/u/p/".
bool anchorsWhitelist(const QString &type, const std::optional<QString> &arg) {
    if (type == kCommandType)
        return true;
    return arg && (*arg == u"path" || *arg == u"destination" || *arg == u"source");
}

const Logger &permissionRuleLogger() {
    static const Logger logger(QStringLiteral("PermissionRule"));
    return logger;
}

} // namespace

QString permissionMatchModeName(PermissionMatchMode mode) {
    switch (mode) {
    case PermissionMatchMode::exact:
        return QStringLiteral("exact");
    case PermissionMatchMode::regex:
        return QStringLiteral("regex");
    case PermissionMatchMode::all:
        return QStringLiteral("all");
    }
    return QStringLiteral("exact");
}

PermissionMatchMode permissionMatchModeFromName(const QString &name) {
    if (name == u"regex")
        return PermissionMatchMode::regex;
    if (name == u"all")
        return PermissionMatchMode::all;
    return PermissionMatchMode::exact;
}

PermissionRule PermissionRule::fromJson(const Json &map) {
    PermissionRule rule;
    rule.tool = QString::fromStdString(map.at("tool").get<std::string>());
    if (map.contains("arg") && !map.at("arg").is_null())
        rule.arg = QString::fromStdString(map.at("arg").get<std::string>());
    if (map.contains("pattern") && !map.at("pattern").is_null())
        rule.pattern = QString::fromStdString(map.at("pattern").get<std::string>());
    if (map.contains("mode") && !map.at("mode").is_null())
        rule.mode = permissionMatchModeFromName(QString::fromStdString(map.at("mode").get<std::string>()));
    if (map.contains("createTime") && !map.at("createTime").is_null()) {
        const QString text = QString::fromStdString(map.at("createTime").get<std::string>());
        if (const auto parsed = Moment::tryParse(text))
            rule.createTime = parsed->toLocal();
    }
    return rule;
}

Json PermissionRule::toJson() const {
    Json map = Json::object();
    map["tool"] = tool;
    if (arg)
        map["arg"] = *arg;
    map["pattern"] = pattern;
    map["mode"] = permissionMatchModeName(mode);
    if (createTime) {
        // Local date-time without a zone.
        QString text = createTime->toLocal().toIso8601String();
        if (text.endsWith(u'Z'))
            text.chop(1);
        map["createTime"] = text;
    }
    return map;
}

bool PermissionRule::matches(const QString &type, const Json &arguments, bool anchored, bool limitMatches) const {
    if (mode == PermissionMatchMode::all)
        return tool == type;
    if (tool != type)
        return false;
    if (!arg)
        return true;
    if (!arguments.is_object())
        return false;
    const auto found = arguments.find(arg->toStdString());
    if (found == arguments.end() || !found->is_string())
        return false;
    const QString value = QString::fromStdString(found->get<std::string>());
    if (mode == PermissionMatchMode::exact)
        return value == pattern;

    const std::shared_ptr<const RulePattern> compiled = RulePattern::shared(pattern);
    if (!compiled->isValid()) {
        permissionRuleLogger().debug(QStringLiteral("regex match failed, using fallback: ") + compiled->errorText());
        return false;
    }
    const auto test = [&](const QString &subject) {
        // A refusing rule also judges each line of the value by itself.
        const RulePattern::Result result = limitMatches ? compiled->searchAnyLine(subject) : compiled->search(subject, anchored);
        if (result == RulePattern::Result::limitReached) {
            permissionRuleLogger().debug(QStringLiteral("regex match failed, using fallback: match limit reached"));
            return limitMatches;
        }
        return result == RulePattern::Result::matched;
    };
    // Only a line holding an operator character or a line break can be compound.
    static const QRegularExpression operatorCharacters(QStringLiteral("[&|;\\n\\r]"));
    if (tool == kCommandType && value.contains(operatorCharacters) && CommandSplitter::isCompound(value)) {
        for (const QString &part : CommandSplitter::split(value))
            if (test(part))
                return true;
        return false;
    }
    return test(value);
}

QString PermissionRule::escapePattern(const QString &text) { return RulePattern::escape(text); }

QString PermissionRule::derivePattern(const QString &value, const std::optional<QString> &type) {
    if (value.isEmpty())
        return QStringLiteral(".*");
    if (type && *type == kCommandType)
        return deriveCommandPattern(value);
    if (!value.contains(u'/') && !value.contains(u'\\')) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = value.trimmed().split(blanks, Qt::SkipEmptyParts);
        return words.isEmpty() ? QStringLiteral(".*") : escapePattern(words.front()) + QStringLiteral(".*");
    }
    const qsizetype last = std::max(value.lastIndexOf(u'/'), value.lastIndexOf(u'\\'));
    if (last > 0)
        return escapePattern(value.left(last + 1)) + QStringLiteral(".*");
    return QStringLiteral(".*");
}

QString PermissionRule::deriveCommandPattern(const QString &command) {
    if (command.isEmpty())
        return QStringLiteral(".*");
    QString first = command;
    if (CommandSplitter::isCompound(command)) {
        const QStringList parts = CommandSplitter::split(command);
        if (!parts.isEmpty())
            first = parts.front();
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = first.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral(".*");
    if (words.size() == 1)
        return escapePattern(words[0]) + QStringLiteral(".*");
    return escapePattern(words[0]) + QStringLiteral("\\s+") + escapePattern(words[1]) + QStringLiteral(".*");
}

QString PermissionRule::toString() const {
    return QStringLiteral("PermissionRule(tool: ") + tool + QStringLiteral(", arg: ") +
           (arg ? *arg : QStringLiteral("null")) + QStringLiteral(", pattern: ") + pattern + QStringLiteral(", mode: ") +
           permissionMatchModeName(mode) + QStringLiteral(")");
}

std::size_t qHash(const PermissionRule &rule, std::size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, rule.tool);
    seed = combine(seed, rule.arg.has_value());
    seed = combine(seed, rule.arg.value_or(QString()));
    seed = combine(seed, rule.pattern);
    seed = combine(seed, int(rule.mode));
    return seed;
}

PermissionConfig PermissionConfig::fromMap(const Json &map) {
    PermissionConfig config;
    if (map.contains("whitelist") && !map.at("whitelist").is_null())
        for (const Json &rule : map.at("whitelist").get_ref<const Json::array_t &>())
            config.whitelist.append(PermissionRule::fromJson(rule));
    if (map.contains("blacklist") && !map.at("blacklist").is_null())
        for (const Json &rule : map.at("blacklist").get_ref<const Json::array_t &>())
            config.blacklist.append(PermissionRule::fromJson(rule));
    return config;
}

Json PermissionConfig::toMap() const {
    Json white = Json::array();
    for (const auto &rule : whitelist)
        white.push_back(rule.toJson());
    Json black = Json::array();
    for (const auto &rule : blacklist)
        black.push_back(rule.toJson());
    Json map = Json::object();
    map["whitelist"] = white;
    map["blacklist"] = black;
    return map;
}

PermissionConfig PermissionConfig::fromJsonString(const QString &text) {
    if (text.isEmpty())
        return {};
    try {
        return fromMap(parseOutsideJson(text.toStdString()));
    } catch (const std::exception &e) {
        Logger(QStringLiteral("PermissionConfig"))
            .debug(QStringLiteral("failed to parse permission config JSON, using empty config: ") +
                   QString::fromUtf8(e.what()));
        return {};
    }
}

QString PermissionConfig::toJsonString() const { return QString::fromStdString(toMap().dump()); }

bool PermissionConfig::matchesWhitelist(const QString &type, const Json &arguments) const {
    return whitelisted(type, arguments, false);
}

bool PermissionConfig::whitelisted(const QString &type, const Json &arguments, bool substituted) const {
    for (const auto &rule : whitelist) {
        // What a substitution runs cannot be judged from the text of the line.
        if (substituted && rule.arg && rule.mode != PermissionMatchMode::all)
            continue;
        if (rule.matches(type, arguments, anchorsWhitelist(type, rule.arg), false))
            return true;
    }
    return false;
}

bool PermissionConfig::matchesBlacklist(const QString &type, const Json &arguments) const {
    for (const auto &rule : blacklist)
        if (rule.matches(type, arguments, false, true))
            return true;
    return false;
}

PermissionVerdict PermissionConfig::evaluate(const QString &type, const Json &arguments) const {
    if (type == kCommandType) {
        QString command;
        if (arguments.is_object() && arguments.contains("command") && !arguments.at("command").is_null())
            command = QString::fromStdString(arguments.at("command").get<std::string>());
        if (command.isEmpty())
            return PermissionVerdict::ask;
        const bool substituted = CommandSplitter::hasSubstitution(command);
        if (CommandSplitter::isCompound(command)) {
            const QStringList parts = CommandSplitter::split(command);
            if (parts.isEmpty())
                return PermissionVerdict::ask;
            bool allWhitelisted = true;
            for (const QString &part : parts) {
                Json partArguments = Json::object();
                partArguments["command"] = part;
                if (matchesBlacklist(type, partArguments))
                    return PermissionVerdict::deny;
                if (allWhitelisted && !whitelisted(type, partArguments, substituted))
                    allWhitelisted = false;
            }
            return allWhitelisted ? PermissionVerdict::allow : PermissionVerdict::ask;
        }
        if (matchesBlacklist(type, arguments))
            return PermissionVerdict::deny;
        return whitelisted(type, arguments, substituted) ? PermissionVerdict::allow : PermissionVerdict::ask;
    }
    if (matchesBlacklist(type, arguments))
        return PermissionVerdict::deny;
    if (matchesWhitelist(type, arguments))
        return PermissionVerdict::allow;
    return PermissionVerdict::ask;
}

PermissionConfig PermissionConfig::addWhitelistRule(const PermissionRule &rule) const {
    PermissionConfig next = *this;
    next.whitelist.append(rule);
    return next;
}

} // namespace zorv::pilot

#include "zorvpilot/agent/tool/permission_rule.h"

#include "git_control.h"
#include "shell_line.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/tool/rule_pattern.h"
#include "zorvpilot/agent/tool/shell_grammar.h"
#include "zorvpilot/agent/tool/tool_path.h"
#include "zorvpilot/utils/logger.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <span>

namespace zorv::pilot {
namespace {

const QString kCommandType = QStringLiteral("command_execute");
const QString kFileWriteType = QStringLiteral("file_write");
const QString kFilePatchType = QStringLiteral("file_patch");
const QString kGitOperationsType = QStringLiteral("git_operations");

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

namespace {

// Whether the rule's pattern is found in the subject, with the failures logged.
bool ruleFinds(const RulePattern &compiled, QStringView subject, bool anchored, bool refusing) {
    if (!compiled.isValid()) {
        permissionRuleLogger().debug(QStringLiteral("regex match failed, using fallback: ") + compiled.errorText());
        return false;
    }
    const RulePattern::Result result = refusing ? compiled.searchAnyLine(subject) : compiled.search(subject, anchored);
    if (result == RulePattern::Result::limitReached) {
        permissionRuleLogger().debug(QStringLiteral("regex match failed, using fallback: match limit reached"));
        return refusing;
    }
    return result == RulePattern::Result::matched;
}

bool ruleFinds(const PermissionRule &rule, QStringView subject, bool anchored, bool refusing) {
    return ruleFinds(*RulePattern::shared(rule.pattern), subject, anchored, refusing);
}

// The distinct texts a line's rules see: first those of the commands it runs, then those
// handed on for refusing rules only. A text met as a part and as a whole counts as a whole.
struct LineTexts {
    struct Text {
        QStringView text;
        bool inner = false;
        bool sameEnd = false;
    };
    std::vector<Text> texts;
    // texts[0, commandEnd) are the commands'.
    std::size_t commandEnd = 0;
    // The number of command texts, duplicates included.
    std::size_t commandCount = 0;

    explicit LineTexts(const ShellLine &line) : commandCount(line.commands.size()) {
        QHash<QStringView, std::size_t> seen;
        const auto note = [&](const ShellText &text) {
            const QStringView view = line.text(text);
            const auto found = seen.constFind(view);
            if (found != seen.constEnd()) {
                Text &known = texts[*found];
                known.inner = known.inner && text.inner;
                known.sameEnd = known.sameEnd && text.sameEnd;
                return;
            }
            seen.insert(view, texts.size());
            texts.push_back({view, text.inner, text.sameEnd});
        };
        for (const ShellText &text : line.commands)
            note(text);
        commandEnd = texts.size();
        for (const ShellText &text : line.handedOn)
            note(text);
    }
    std::span<const Text> commands() const { return std::span<const Text>(texts).first(commandEnd); }
};

// A refusing "command" rule: found in the line as written, in one of the commands it
// runs, or in one handed on to a wrapper.
bool ruleRefusesCommand(const PermissionRule &rule, QStringView command, const LineTexts &texts) {
    if (rule.mode == PermissionMatchMode::exact) {
        if (command == rule.pattern)
            return true;
        return std::any_of(texts.texts.begin(), texts.texts.end(),
                           [&](const LineTexts::Text &text) { return text.text == rule.pattern; });
    }
    const std::shared_ptr<const RulePattern> compiled = RulePattern::shared(rule.pattern);
    if (ruleFinds(*compiled, command, false, true))
        return true;
    // A part of a text already searched holds nothing new for a pattern that looks at
    // neither end of its subject (nor at the start, when the part ends with the text).
    const bool seesStart = compiled->seesSubjectStart();
    const bool seesEnd = compiled->seesSubjectEnd();
    for (const LineTexts::Text &text : texts.texts) {
        if (text.inner && !seesStart && (text.sameEnd || !seesEnd))
            continue;
        if (ruleFinds(*compiled, text.text, false, true))
            return true;
    }
    return false;
}

// A pattern the suggestions of old made for a command ("ls.*", "git\s+status.*"): one or
// two words, then anything. It is read as the suggestions are made now, each word
// ending where the command's words end, so that "ls.*" admits "ls -la" but neither
// "lsblk" nor what an assignment to "ls" precedes.
std::optional<QString> ruleWordPattern(const QString &pattern) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    if (!pattern.endsWith(QStringLiteral(".*")))
        return std::nullopt;
    const QStringView body = QStringView(pattern).chopped(2);
    QStringList words(1);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'\\') {
            if (i + 1 >= body.size())
                return std::nullopt;
            const QChar d = body[i + 1];
            if (d == u's' && i + 2 < body.size() && body[i + 2] == u'+' && !words.back().isEmpty()) {
                words.append(QString());
                i += 2;
                continue;
            }
            if (!special.contains(d))
                return std::nullopt;
            words.back().append(d);
            ++i;
            continue;
        }
        if (special.contains(c) || c.isSpace())
            return std::nullopt;
        words.back().append(c);
    }
    if (words.size() > 2 || words.back().isEmpty())
        return std::nullopt;
    return RulePattern::commandPrefix(words);
}

// An admitting "command" rule for one command the line runs; an exact rule also admits
// the whole line, written just so, when it runs that one command only.
bool ruleAdmitsCommand(const PermissionRule &rule, const RulePattern &compiled, QStringView text,
                       const QString *wholeLine, bool anchored) {
    if (rule.mode == PermissionMatchMode::exact)
        return text == rule.pattern || (wholeLine && *wholeLine == rule.pattern);
    return ruleFinds(compiled, text, anchored, false);
}

std::shared_ptr<const RulePattern> admittingPattern(const PermissionRule &rule) {
    if (rule.mode == PermissionMatchMode::regex)
        if (const std::optional<QString> words = ruleWordPattern(rule.pattern))
            return RulePattern::shared(*words);
    return RulePattern::shared(rule.pattern);
}

QString commandArgument(const Json &arguments) {
    if (arguments.is_object() && arguments.contains("command") && !arguments.at("command").is_null())
        return QString::fromStdString(arguments.at("command").get<std::string>());
    return {};
}

// The files a shell line writes, resolved as the shell will reach them: each output
// redirection's, from the working directory (the program's own when none is given), the
// folders under which it writes files it does not name, and the working directory
// itself, under which the command may write anything.
struct CommandWrites {
    QStringList files;
    QStringList folders;
    QString folder;
    // One of them is, once links are followed, where git finds what it runs; or git runs
    // in a repository found by its contents whose files no write was judged as git's, or
    // in one whose configuration or hooks an unseen write changed into naming a program.
    bool gitControl = false;
    // The folders git starts in.
    QStringList gitStarts;
    // The work trees git checks files out in: what it writes there nobody judged.
    QStringList checkouts;
};

CommandWrites commandWrites(const Json &arguments, const ShellLine &line) {
    CommandWrites writes;
    if (arguments.is_object() && arguments.contains("workingDirectory") && arguments.at("workingDirectory").is_string()) {
        const QString folder = QString::fromStdString(arguments.at("workingDirectory").get<std::string>());
        if (!folder.isEmpty())
            writes.folder = resolveToolPath(folder);
    }
    const QString base = writes.folder.isEmpty() ? QDir::currentPath() : writes.folder;
    QSet<QString> seen;
    for (const ShellWrite &write : line.writes) {
        if (!write.literal || write.target.isEmpty() || seen.contains(write.target))
            continue;
        seen.insert(write.target);
        QString path = write.target;
        if (path == u"~" || path.startsWith(u"~/"))
            path = QDir::homePath() + path.mid(1);
        else if (!QDir::isAbsolutePath(path))
            path = base + u'/' + path;
        const QString resolved = resolveToolPath(path);
        writes.gitControl = writes.gitControl || gitControlPath(resolved);
        (write.folder ? writes.folders : writes.files).append(resolved);
    }
    for (const ShellWrite &folder : line.gitFolders) {
        if (!folder.literal) {
            writes.gitControl = true;
            continue;
        }
        QString path = folder.target;
        if (path == u"~" || path.startsWith(u"~/"))
            path = QDir::homePath() + path.mid(1);
        else if (!QDir::isAbsolutePath(path))
            path = base + u'/' + path;
        const QString start = resolveToolPath(path);
        writes.gitStarts.append(start);
        writes.gitControl = writes.gitControl || gitFindsStrayRepository(start) || gitControlChangedUnseen(start);
        // A checkout rewrites what the repository tracks: hooks or configuration among it
        // change what git runs, this command's own hooks too.
        if (folder.folder) {
            const GitCheckout checkout = gitCheckoutOf(start);
            writes.gitControl = writes.gitControl || checkout.changesControl;
            if (!checkout.workTree.isEmpty())
                writes.checkouts.append(checkout.workTree);
        }
    }
    return writes;
}

PermissionVerdict commandWritesVerdict(const PermissionConfig &config, const CommandWrites &writes) {
    // Each file is judged as a "file_write" of its path (also under the name a copy's
    // destination has); the working directory as the folder and as a path under it.
    const auto judge = [&config](const QString &path) {
        Json write = Json::object();
        write["path"] = path;
        write["destination"] = path;
        return config.evaluate(kFileWriteType, write);
    };
    bool asks = false;
    for (const QString &file : writes.files) {
        const PermissionVerdict verdict = judge(file);
        if (verdict == PermissionVerdict::deny)
            return verdict;
        asks = asks || verdict == PermissionVerdict::ask;
    }
    QStringList folders = writes.folders;
    if (!writes.folder.isEmpty())
        folders.append(writes.folder);
    for (const QString &path : folders) {
        const PermissionVerdict folder = judge(path);
        const PermissionVerdict inside = judge(path + u'/');
        if (folder == PermissionVerdict::deny || inside == PermissionVerdict::deny)
            return PermissionVerdict::deny;
        asks = asks || (folder != PermissionVerdict::allow && inside != PermissionVerdict::allow);
    }
    return asks ? PermissionVerdict::ask : PermissionVerdict::allow;
}

// Whether a file tool's call writes where git finds what it runs: the file written or
// patched, or a copy's destination.
bool writesGitControl(const QString &type, const Json &arguments) {
    if ((type != kFileWriteType && type != kFilePatchType) || !arguments.is_object())
        return false;
    for (const char *key : {"path", "destination"}) {
        const auto found = arguments.find(key);
        if (found != arguments.end() && found->is_string() && !found->get_ref<const std::string &>().empty() &&
            gitControlPath(resolveToolPath(QString::fromStdString(found->get<std::string>()))))
            return true;
    }
    return false;
}

// An MCP server's call tool ("mcp_<server>_call_tool").
bool mcpCallType(const QString &type) {
    return type.startsWith(QStringLiteral("mcp_")) && type.endsWith(QStringLiteral("_call_tool"));
}

// The files and folders an MCP tool's arguments name: values under keys such as "path",
// "file", "directory", "destination", "dst", "to", "out", and file URLs under any key. What a
// server's tool may write; `unjudged` when a value could not be judged (nested past the
// bound, more of them than judged, too long, holding a line break, a file URL that does not
// name a file here), so that the call is asked about.
struct McpNamedPaths {
    QStringList paths;
    bool unjudged = false;
};

constexpr int kMcpPathDepth = 8;
constexpr qsizetype kMcpPaths = 256;
constexpr qsizetype kMcpPathLength = 4096;

// A file URL's path ("file:///a/b", "file://localhost/a%20b", percent-encoded whole or in
// part); an empty string for a file URL that names no file here; none for another value.
std::optional<QString> mcpFileUrlPath(const QString &text) {
    QString url = text.trimmed();
    if (!url.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        if (!url.contains(u'%'))
            return std::nullopt;
        url = QUrl::fromPercentEncoding(url.toUtf8()).trimmed();
        if (!url.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
            return std::nullopt;
    }
    const QUrl parsed(url);
    if (!parsed.isValid() || (!parsed.host().isEmpty() && parsed.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0))
        return QString();
    const QString path = parsed.path(QUrl::FullyDecoded);
    // Encoded twice, or not a path from the root: what the server makes of it is not known.
    if (path.isEmpty() || !path.startsWith(u'/') || path.contains(u'%'))
        return QString();
    return path;
}

void mcpPaths(const Json &value, bool named, int depth, McpNamedPaths &found) {
    static const char *const words[] = {"path", "file", "dir", "folder", "dest", "dst", "target", "output",
                                        "cwd", "root", "location", "source", "repo"};
    if (depth > kMcpPathDepth || found.paths.size() > kMcpPaths) {
        found.unjudged = true;
        return;
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        const std::optional<QString> url = mcpFileUrlPath(text);
        if (!named && !url)
            return;
        if (text.size() >= kMcpPathLength || text.contains(u'\n') || text.contains(u'\r') || (url && url->isEmpty())) {
            found.unjudged = true;
            return;
        }
        if (!text.isEmpty())
            found.paths.append(url ? *url : text);
        return;
    }
    if (value.is_array()) {
        for (const Json &item : value)
            mcpPaths(item, named, depth + 1, found);
        return;
    }
    if (!value.is_object())
        return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString key = QString::fromStdString(it.key()).toLower();
        const bool names = key == u"to" || key == u"out" ||
                           std::any_of(std::begin(words), std::end(words),
                                       [&](const char *word) { return key.contains(QLatin1String(word)); });
        mcpPaths(it.value(), names, depth + 1, found);
    }
}

QString absoluteToolPath(QString path) {
    if (path == u"~" || path.startsWith(u"~/"))
        path = QDir::homePath() + path.mid(1);
    else if (path.startsWith(QStringLiteral("file://")))
        path = path.mid(7);
    if (!QDir::isAbsolutePath(path))
        path = QDir::currentPath() + u'/' + path;
    return resolveToolPath(path);
}

} // namespace

bool PermissionRule::matches(const QString &type, const Json &arguments, bool anchored, bool refusing) const {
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
    if (tool == kCommandType && *arg == u"command") {
        const ShellLine line = ShellLine::of(value);
        const LineTexts texts(line);
        if (refusing)
            return ruleRefusesCommand(*this, value, texts);
        const QString *whole = texts.commandCount == 1 ? &value : nullptr;
        const std::shared_ptr<const RulePattern> compiled = admittingPattern(*this);
        const std::span<const LineTexts::Text> commands = texts.commands();
        return std::any_of(commands.begin(), commands.end(), [&](const LineTexts::Text &text) {
            return ruleAdmitsCommand(*this, *compiled, text.text, whole, anchored);
        });
    }
    if (mode == PermissionMatchMode::exact)
        return value == pattern;
    return ruleFinds(*this, value, anchored, refusing);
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
    // The command word and the first argument of the first command that runs one, as the
    // shell reads them (not the assignments or redirections around them).
    const ShellReading reading = ShellGrammar::read(command);
    for (const ShellCommand &simple : reading.commands) {
        QStringList words;
        for (const ShellWord &word : reading.wordsOf(simple))
            if (word.textSize > 0 && words.size() < 2)
                words.append(reading.text(word).toString());
        if (!words.isEmpty())
            return RulePattern::commandPrefix(words);
    }
    return QStringLiteral(".*");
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
    for (const auto &rule : whitelist)
        if (rule.matches(type, arguments, anchorsWhitelist(type, rule.arg), false))
            return true;
    return false;
}

bool PermissionConfig::matchesBlacklist(const QString &type, const Json &arguments) const {
    for (const auto &rule : blacklist)
        if (rule.matches(type, arguments, false, true))
            return true;
    return false;
}

bool PermissionConfig::admitsType(const QString &type) const {
    for (const auto &rule : whitelist)
        if (rule.tool == type && (rule.mode == PermissionMatchMode::all || !rule.arg))
            return true;
    return false;
}

bool PermissionConfig::hasShellRefusals() const {
    for (const auto &rule : blacklist)
        if (rule.tool == kCommandType || rule.tool == kFileWriteType)
            return true;
    return false;
}

bool PermissionConfig::clearedByTypeApproval(const QString &type, const Json &arguments) const {
    return judge(type, arguments).clearedByTypeApproval;
}

PermissionJudgement PermissionConfig::judgeCommand(const QString &type, const Json &arguments) const {
    PermissionJudgement judgement;
    const QString command = commandArgument(arguments);
    if (command.isEmpty())
        return judgement;
    const ShellLine line = ShellLine::of(command);
    const CommandWrites written = commandWrites(arguments, line);
    // A file in a repository's git folder changes what later git commands run.
    const bool opaque = line.opaque || written.gitControl;
    const bool readable = !opaque && !line.argumentsExpand;
    // What it writes, and where it may write what the reading did not follow.
    judgement.unseenPlaces = written.files + written.folders + written.checkouts;
    if (!readable)
        judgement.unseenPlaces.append(written.folder.isEmpty() ? QDir::currentPath() : written.folder);
    judgement.gitStarts = written.gitStarts;
    judgement.clearedByTypeApproval = !hasShellRefusals() || readable;
    const LineTexts texts(line);
    for (const auto &rule : blacklist) {
        if (rule.tool != type)
            continue;
        const bool refused = rule.mode != PermissionMatchMode::all && rule.arg && *rule.arg == u"command"
                                 ? ruleRefusesCommand(rule, command, texts)
                                 : rule.matches(type, arguments, false, true);
        if (refused) {
            judgement.verdict = PermissionVerdict::deny;
            return judgement;
        }
    }
    const PermissionVerdict writes = commandWritesVerdict(*this, written);
    if (writes == PermissionVerdict::deny) {
        judgement.verdict = PermissionVerdict::deny;
        return judgement;
    }
    if (admitsType(type)) {
        judgement.verdict = judgement.clearedByTypeApproval ? PermissionVerdict::allow : PermissionVerdict::ask;
        return judgement;
    }
    if (opaque || texts.commandEnd == 0)
        return judgement;
    // Every command the line runs must be admitted by a rule of its own.
    std::vector<std::pair<const PermissionRule *, std::shared_ptr<const RulePattern>>> admitting;
    for (const auto &rule : whitelist)
        if (rule.tool == type && rule.arg && *rule.arg == u"command")
            admitting.emplace_back(&rule, admittingPattern(rule));
    const QString *whole = texts.commandCount == 1 ? &command : nullptr;
    // A command whose word a rule must name is tried with another word there too.
    QHash<QStringView, QString> probes;
    for (const ShellNamedWord &named : line.namedWords) {
        const ShellText &text = line.commands[named.command];
        QString probe = line.text(text).toString();
        probe.replace(named.start - text.start, named.end - named.start, QStringLiteral("\x01"));
        probes.insert(line.text(text), probe);
    }
    for (const LineTexts::Text &text : texts.commands()) {
        const auto probe = probes.constFind(text.text);
        const bool admitted = std::any_of(admitting.begin(), admitting.end(), [&](const auto &rule) {
            return ruleAdmitsCommand(*rule.first, *rule.second, text.text, whole, true) &&
                   (probe == probes.constEnd() || !ruleAdmitsCommand(*rule.first, *rule.second, *probe, nullptr, true));
        });
        if (!admitted)
            return judgement;
    }
    judgement.verdict = writes;
    return judgement;
}

void notePermitted(const PermissionJudgement &judgement) {
    if (!judgement.unseenPlaces.isEmpty())
        gitNoteUnseenWrites(judgement.unseenPlaces, judgement.judgedAt);
    if (!judgement.gitStarts.isEmpty())
        gitNoteLooks(judgement.gitStarts, judgement.judgedAt);
}

void keepPermissionNotesIn(const QString &file) { gitKeepNotesIn(file); }

PermissionJudgement PermissionConfig::judge(const QString &type, const Json &arguments) const {
    const std::int64_t judgedAt = QDateTime::currentMSecsSinceEpoch();
    PermissionJudgement judgement = judgeCall(type, arguments);
    judgement.judgedAt = judgedAt;
    return judgement;
}

PermissionJudgement PermissionConfig::judgeCall(const QString &type, const Json &arguments) const {
    if (type == kCommandType)
        return judgeCommand(type, arguments);
    if (mcpCallType(type))
        return judgeMcpCall(type, arguments);
    PermissionJudgement judgement;
    if (type == kGitOperationsType) {
        // git runs what the repository it finds there names.
        QString folder = QDir::currentPath();
        if (arguments.is_object() && arguments.contains("working_directory") &&
            arguments.at("working_directory").is_string())
            folder = QString::fromStdString(arguments.at("working_directory").get<std::string>());
        const QString start = absoluteToolPath(folder);
        judgement.gitStarts.append(start);
        // A checkout (a stash popped too) rewrites what the repository tracks.
        bool checksOut = false;
        if (arguments.is_object() && arguments.contains("action") && arguments.at("action").is_string()) {
            const std::string &action = arguments.at("action").get_ref<const std::string &>();
            if (action == "checkout" || action == "stash") {
                const GitCheckout checkout = gitCheckoutOf(start);
                checksOut = checkout.changesControl;
                if (!checkout.workTree.isEmpty())
                    judgement.unseenPlaces.append(checkout.workTree);
            }
        }
        if (checksOut || gitFindsStrayRepository(start) || gitControlChangedUnseen(start)) {
            judgement.clearedByTypeApproval = false;
            if (matchesBlacklist(type, arguments))
                judgement.verdict = PermissionVerdict::deny;
            return judgement;
        }
    }
    // A copy puts a whole folder there, a repository's own files among them.
    if (type == kFileWriteType && arguments.is_object() && arguments.contains("destination") &&
        arguments.at("destination").is_string())
        judgement.unseenPlaces.append(absoluteToolPath(QString::fromStdString(arguments.at("destination").get<std::string>())));
    if (matchesBlacklist(type, arguments)) {
        judgement.verdict = PermissionVerdict::deny;
    } else if (writesGitControl(type, arguments)) {
        // What a later git command runs: asked about whatever admits the write.
        judgement.clearedByTypeApproval = false;
    } else if (matchesWhitelist(type, arguments)) {
        judgement.verdict = PermissionVerdict::allow;
    }
    return judgement;
}

PermissionJudgement PermissionConfig::judgeMcpCall(const QString &type, const Json &arguments) const {
    PermissionJudgement judgement;
    if (matchesBlacklist(type, arguments)) {
        judgement.verdict = PermissionVerdict::deny;
        return judgement;
    }
    // The files it names are judged as the file tool's writes.
    McpNamedPaths named;
    if (arguments.is_object() && arguments.contains("arguments"))
        mcpPaths(arguments.at("arguments"), false, 0, named);
    CommandWrites writes;
    for (const QString &path : std::as_const(named.paths)) {
        const QString resolved = absoluteToolPath(path);
        writes.gitControl = writes.gitControl || gitControlPath(resolved);
        writes.files.append(resolved);
    }
    writes.files.removeDuplicates();
    judgement.unseenPlaces = writes.files;
    const PermissionVerdict written = commandWritesVerdict(*this, writes);
    if (written == PermissionVerdict::deny) {
        judgement.verdict = PermissionVerdict::deny;
        return judgement;
    }
    // What a later git command runs, or a value that could not be judged: asked about
    // whatever admits the call.
    if (writes.gitControl || named.unjudged) {
        judgement.clearedByTypeApproval = false;
        return judgement;
    }
    if (matchesWhitelist(type, arguments)) {
        const bool wholeType = admitsType(type);
        judgement.verdict = wholeType ? PermissionVerdict::allow : written;
    }
    return judgement;
}

PermissionVerdict PermissionConfig::evaluate(const QString &type, const Json &arguments) const {
    return judge(type, arguments).verdict;
}

PermissionConfig PermissionConfig::addWhitelistRule(const PermissionRule &rule) const {
    PermissionConfig next = *this;
    next.whitelist.append(rule);
    return next;
}

} // namespace zorv::pilot

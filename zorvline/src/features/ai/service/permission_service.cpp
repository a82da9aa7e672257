/*
 * Decides whether an AI tool call may run, is refused or has to be put to the user, and remembers
 * the user's approvals. A call is classified by function name and turned, on a worker, into a key
 * and a description. The employee, project, global and session rules then judge the key in that
 * order: a refusal ends the check, an undecided level passes it on. A null request lets the call
 * run, a denied one carries a reason, and a pending one waits in a list until answered. Approving
 * builds a pattern from the call's arguments and may store it for later checks; locks by name keep
 * checks, answers and stores in order.
 */
#include "features/ai/service/permission_service.h"

#include "core/config/config_service.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/command_splitter.h"
#include "features/ai/service/project/project_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/tool/command_sandbox.h"
#include "zorvpilot/agent/tool/rule_pattern.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

namespace zorv {

namespace {

// The reason put on requests closed because their session was stopped, as against the reasons
// checkPermission gives when a rule refuses.
const QString kUserStopped = QStringLiteral("用户停止生成");

// An argument read as text: none when absent or null; another kind fails the check.
std::optional<QString> argText(const Json &args, const char *key) {
    // at() throws on anything but an object, so arguments that are null or a list simply read as
    // having no such key.
    if (!args.is_object() || !args.contains(key) || args.at(key).is_null())
        return std::nullopt;
    if (!args.at(key).is_string())
        throw std::invalid_argument(std::string("argument \"") + key + "\" is not a text");
    return args.at(key).get<QString>();
}

// Absent and null read as false. The text "true" is not taken for a flag: like any other kind it
// throws std::invalid_argument, as in argText.
bool argFlag(const Json &args, const char *key) {
    if (!args.is_object() || !args.contains(key) || args.at(key).is_null())
        return false;
    if (!args.at(key).is_boolean())
        throw std::invalid_argument(std::string("argument \"") + key + "\" is not a boolean");
    return args.at(key).get<bool>();
}

// For log lines, so a value of the wrong kind is shown as its JSON text instead of throwing: 5
// gives 5, an absent key gives null.
QString argDebugText(const Json &args, const char *key) {
    if (!args.is_object() || !args.contains(key) || args.at(key).is_null())
        return QStringLiteral("null");
    const Json &v = args.at(key);
    return v.is_string() ? v.get<QString>() : QString::fromStdString(v.dump());
}

// The comparison is exact and case-sensitive, so "Bash" is not found among names that hold "bash".
bool oneOf(const QString &name, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// Chooses how approvePermission remembers an exact approval: for these types the pattern is built
// from a title or a record id, for the others from the whole permission key.
bool isNoteTaskDocPermission(PermissionType type) {
    switch (type) {
    case PermissionType::noteRead:
    case PermissionType::noteWrite:
    case PermissionType::noteDelete:
    case PermissionType::taskRead:
    case PermissionType::taskWrite:
    case PermissionType::taskDelete:
    case PermissionType::docRead:
    case PermissionType::docWrite:
    case PermissionType::docDelete:
        return true;
    default:
        return false;
    }
}

QString currentSpaceId() { return SpaceUtil::getCurrentSpaceId(); }

// An absent or null value gives none and a value of another kind throws. The callers read inside a
// try block, so a malformed value leaves their level without rules instead of ending the whole
// check.
std::optional<QString> readConfigText(const QString &key) {
    const std::optional<Json> raw = configService().readRaw(key);
    if (!raw || raw->is_null())
        return std::nullopt;
    if (!raw->is_string())
        throw std::runtime_error("configuration value \"" + key.toStdString() + "\" is not a text");
    return raw->get<QString>();
}

// Lets callers treat an absent text and an empty one alike. Where the two must differ, the code
// tests the optional itself.
bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

} // namespace

// Created on first use and never deleted, so no destructor runs at exit while something may still
// refer to the service. The language makes the initialisation of the static happen once even when
// threads race for it.
PermissionService *PermissionService::_internal() {
    static PermissionService *service = new PermissionService();
    return service;
}

PermissionService &PermissionService::instance() { return *_internal(); }

// Clears the rule caches and the waiting requests, which are dropped without an answer. The stored
// configuration, the named locks and the request stream stay as they are.
void PermissionService::resetForTests() {
    _sessionRules.clear();
    _projectConfigs.clear();
    _globalConfigs.clear();
    _pending.clear();
}

// --- classification, key and description ---

std::optional<PermissionType> PermissionService::getPermissionType(const QString &name) {
    struct Row {
        PermissionType type;
        std::initializer_list<const char *> names;
    };
    // The grouping decides which stored rules see a function. file_patch is judged as a file
    // write, directory_create shares a type with list_files, and git_operations shares one with
    // the shell functions although isCommandFunction does not count it as a shell line.
    static const Row rows[] = {
        {PermissionType::fileRead, {"read_file", "file_exists", "get_file_info", "grep", "file_read"}},
        {PermissionType::fileWrite, {"write_file", "file_write", "file_patch"}},
        {PermissionType::fileDelete, {"delete_file", "file_delete"}},
        {PermissionType::directoryList, {"list_files", "directory_create"}},
        {PermissionType::bashCommand, {"bash", "command_execute", "bg_command", "git_operations"}},
        {PermissionType::noteRead, {"create_note", "search_notes", "current_note"}},
        {PermissionType::noteWrite, {"update_note"}},
        {PermissionType::noteDelete, {"delete_note"}},
        {PermissionType::taskRead,
         {"create_task", "search_tasks", "current_task", "current_task_item", "search_task_items", "query_task_tree"}},
        {PermissionType::taskWrite, {"update_task", "create_task_item", "update_task_item"}},
        {PermissionType::taskDelete, {"delete_task", "delete_task_item"}},
        {PermissionType::docRead,
         {"search_doc_repositories", "search_doc_groups", "current_doc_repository", "current_doc_group",
          "current_doc_node", "current_doc_node_content", "get_doc_tree", "get_doc_node_content",
          "search_doc_node_content", "search_docs", "current_page"}},
        {PermissionType::docWrite,
         {"create_doc_repository", "create_doc_group", "create_doc_node", "update_doc_node", "set_doc_node_content"}},
        {PermissionType::docDelete, {"delete_doc_repository", "delete_doc_group", "delete_doc_node"}},
    };
    // The first row that holds the name wins, so a name belongs in one row. A name found in none
    // gives no type, and checkPermission then lets the call through without a request: a new
    // function that must be asked about needs an entry here.
    for (const Row &row : rows)
        if (oneOf(name, row.names))
            return row.type;
    return std::nullopt;
}

// Forward slashes are used on every platform, so that keys and patterns built from this directory
// have one spelling.
QString PermissionService::workingDirectory() {
    QString dir = QDir::currentPath();
    dir.replace(u'\\', u'/');
    return dir;
}

// Turns a path into one spelling of the place it really names, so that a rule for a folder judges
// a link by its target. A target that does not exist yet, such as a file about to be written, is
// resolved through its nearest existing parent.
QString PermissionService::resolveAbsolutePath(const QString &path) {
    QString given = path;
    given.replace(u'\\', u'/');
    const QString absolute = QDir::isAbsolutePath(given) ? given : workingDirectory() + u'/' + given;
    // The kernel resolves "link/.." through the link, so ask it first.
    const QString whole = QFileInfo(absolute).canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist, so a non-empty answer is the full
    // resolution and the walk below is not needed.
    if (!whole.isEmpty())
        return whole;
    // Walks upwards until a parent exists, collecting the missing names in rest. With /home/u a
    // link to /data/u, the path /home/u/new/a.txt misses twice, rest becomes new, a.txt, and
    // /home/u resolves to /data/u: the result is /data/u/new/a.txt.
    QString existing = QDir::cleanPath(absolute);
    QStringList rest;
    while (true) {
        const QFileInfo info(existing);
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (rest.isEmpty())
                return canonical;
            // The root already ends in a slash, so it is replaced by nothing here; otherwise /x
            // would come out as //x and miss patterns anchored at /x.
            return (canonical == u"/" ? QString() : canonical) + u'/' + rest.join(u'/');
        }
        const QString parent = info.path();
        // Stops where there is no higher parent to try, as at the root or a drive. Without this
        // test the loop would not end when nothing on the way resolves.
        if (parent == existing || existing.isEmpty() || existing == u"/")
            return QDir::cleanPath(absolute);
        // Names are put in front because the walk goes from the last part to the first, which
        // leaves rest in path order.
        rest.prepend(info.fileName());
        existing = parent;
    }
}

// The functions whose key is a shell line. The levels hand such a key to CommandRuleCheck, command
// by command, instead of matching the patterns against the whole text.
bool PermissionService::isCommandFunction(const QString &functionName) {
    return oneOf(functionName, {"bash", "command_execute", "bg_command"});
}

// The key is the text that rules are matched against, so its form is bound to the patterns made by
// generateTitleBasedPattern and generateFolderPermissionPattern. Changing a prefix or the path
// form here makes rules already stored stop matching. It reads nothing of the service's state and
// therefore can run on a worker; an argument of the wrong kind throws.
QString PermissionService::buildPermissionKey(const QString &name, const Json &args) {
    if (oneOf(name, {"read_file", "write_file", "delete_file", "file_exists", "get_file_info", "file_read",
                     "file_write", "file_delete", "file_patch", "directory_create"})) {
        const std::optional<QString> path = argText(args, "path");
        return nonEmpty(path) ? resolveAbsolutePath(*path) : name;
    }
    if (name == u"grep") {
        // Without a path grep searches the working directory.
        const std::optional<QString> path = argText(args, "path");
        return nonEmpty(path) ? resolveAbsolutePath(*path) : resolveAbsolutePath(workingDirectory());
    }
    if (name == u"list_files") {
        const std::optional<QString> path = argText(args, "path");
        // Without a path the listing concerns the working directory, so that directory is the key
        // rather than the function's name.
        const QString key = nonEmpty(path) ? resolveAbsolutePath(*path) : workingDirectory();
        LogUtil::print(QStringLiteral("【list_files permission】path: ") + argDebugText(args, "path") +
                       QStringLiteral(", pattern: ") + argDebugText(args, "pattern") + QStringLiteral(", recursive: ") +
                       argDebugText(args, "recursive"));
        LogUtil::print(QStringLiteral("【list_files permission】normalizedPath: ") + key);
        LogUtil::print(QStringLiteral("【list_files permission】permissionKey: ") + key);
        return key;
    }
    if (oneOf(name, {"create_note", "create_task", "create_doc_node"})) {
        const std::optional<QString> title = argText(args, "title");
        return title ? *title : name;
    }
    // Names one record by kind and id: noteId 42 gives note:42. Without the argument the bare
    // fallback, such as note, stands for the current record.
    const auto idKey = [&](const char *prefix, const char *argument, const char *fallback) {
        const std::optional<QString> id = argText(args, argument);
        return id ? QString::fromLatin1(prefix) + *id : QString::fromLatin1(fallback);
    };
    if (oneOf(name, {"current_note", "update_note", "delete_note"}))
        return idKey("note:", "noteId", "note");
    if (oneOf(name, {"current_task", "update_task", "delete_task"}))
        return idKey("task:", "taskId", "task");
    if (oneOf(name, {"current_task_item", "update_task_item", "delete_task_item"}))
        return idKey("task_item:", "taskItemId", "task_item");
    if (oneOf(name, {"current_doc_node", "update_doc_node", "delete_doc_node", "current_doc_node_content",
                     "get_doc_node_content", "set_doc_node_content"}))
        return idKey("doc:", "nodeId", "doc");
    if (name == u"search_notes")
        return QStringLiteral("note_search");
    // The searches of one kind share a key, so one rule covers them whatever text is searched for.
    if (oneOf(name, {"search_tasks", "search_task_items", "query_task_tree"}))
        return QStringLiteral("task_search");
    if (oneOf(name, {"search_docs", "search_doc_node_content", "get_doc_tree", "search_doc_repositories",
                     "search_doc_groups", "current_doc_repository", "current_doc_group", "current_page"}))
        return QStringLiteral("doc_search");
    // The command text itself is the key. When there is none the key equals the function's name,
    // which the levels recognise by comparing the two and then judge as an ordinary key, not as a
    // shell line.
    if (isCommandFunction(name)) {
        const std::optional<QString> command = argText(args, "command");
        return nonEmpty(command) ? *command : name;
    }
    // The action commit gives git_commit, the same text that generateFolderPermissionPattern
    // returns for this function, so a remembered action finds its key again.
    if (name == u"git_operations") {
        const std::optional<QString> action = argText(args, "action");
        return nonEmpty(action) ? QStringLiteral("git_") + *action : name;
    }
    return name;
}

// The label is picked by the enumerator's number, so this list must follow the order of
// PermissionType and grow with it; an index past its end would read outside the array.
QString PermissionService::typeLabel(PermissionType type) {
    static const char *const labels[] = {"文件读取", "文件写入", "文件删除", "文件补丁", "命令执行", "目录列表",
                                         "目录创建", "笔记读取", "笔记写入", "笔记删除", "任务读取", "任务写入",
                                         "任务删除", "文档读取", "文档写入", "文档删除", "Git操作",  "其他操作"};
    return QString::fromUtf8(labels[int(type)]);
}

// Builds the text for the user and for the description of a stored rule. Like the key it reads
// only the arguments and the working directory, resolves paths through their links, and throws on
// an argument of the wrong kind.
QString PermissionService::buildPermissionDescription(const QString &name, const Json &args, PermissionType type) {
    // The fallback is for an absent path. A path given as empty text is resolved instead, which
    // yields the working directory.
    const auto abs = [&](const char *fallback) {
        const std::optional<QString> path = argText(args, "path");
        return path ? resolveAbsolutePath(*path) : QString::fromUtf8(fallback);
    };
    const auto withArg = [&](const char *prefix, const char *argument, const char *fallback) {
        const std::optional<QString> value = argText(args, argument);
        return QString::fromUtf8(prefix) + (value ? *value : QString::fromUtf8(fallback));
    };
    if (oneOf(name, {"read_file", "file_read"}))
        return QStringLiteral("读取文件: ") + abs("未知文件");
    if (oneOf(name, {"write_file", "file_write"}))
        return QStringLiteral("写入文件: ") + abs("未知文件");
    if (oneOf(name, {"delete_file", "file_delete"}))
        return QStringLiteral("删除文件: ") + abs("未知文件");
    if (name == u"file_exists")
        return QStringLiteral("检查文件: ") + abs("未知路径");
    if (name == u"get_file_info")
        return QStringLiteral("获取文件信息: ") + abs("未知路径");
    if (name == u"file_patch")
        return QStringLiteral("补丁文件: ") + abs("未知文件");
    if (name == u"directory_create")
        return QStringLiteral("创建目录: ") + abs("未知目录");
    if (isCommandFunction(name))
        return withArg("执行命令: ", "command", "未知命令");
    if (name == u"git_operations")
        return withArg("Git操作: ", "action", "未知操作");
    if (name == u"grep") {
        const std::optional<QString> pattern = argText(args, "pattern");
        return QStringLiteral("搜索内容: ") + pattern.value_or(QString()) + QStringLiteral(" 在 ") + abs("当前目录");
    }
    if (name == u"list_files") {
        const std::optional<QString> path = argText(args, "path");
        // An absent path, an empty one and "." are shown as the current directory together with
        // its full path. With the pattern *.cpp and recursive set in /home/u the text reads 列出目录:
        // 当前目录 (/home/u) (模式: *.cpp) (递归).
        const QString place = nonEmpty(path) && *path != u"."
                                  ? resolveAbsolutePath(*path)
                                  : QStringLiteral("当前目录 (") + workingDirectory() + u')';
        const std::optional<QString> pattern = argText(args, "pattern");
        return QStringLiteral("列出目录: ") + place +
               (pattern ? QStringLiteral(" (模式: ") + *pattern + u')' : QString()) +
               (argFlag(args, "recursive") ? QStringLiteral(" (递归)") : QString());
    }
    if (name == u"create_note")
        return withArg("创建笔记: ", "title", "新笔记");
    if (name == u"create_task")
        return withArg("创建任务: ", "title", "新任务");
    if (name == u"create_doc_node")
        return withArg("创建文档: ", "title", "新文档");
    // Functions whose text does not depend on their arguments.
    static const std::pair<const char *, const char *> fixed[] = {
        {"search_notes", "搜索笔记"},       {"current_note", "读取当前笔记"},
        {"update_note", "修改笔记内容"},    {"delete_note", "删除笔记"},
        {"search_tasks", "搜索任务"},       {"current_task", "读取当前任务"},
        {"current_task_item", "读取当前任务项"}, {"update_task", "修改任务"},
        {"delete_task", "删除任务"},        {"search_docs", "搜索文档"},
        {"search_doc_node_content", "搜索文档"}, {"current_doc_node", "读取当前文档"},
        {"current_doc_node_content", "读取当前文档内容"}, {"set_doc_node_content", "修改文档内容"},
        {"delete_doc_node", "删除文档"},
    };
    for (const auto &[function, text] : fixed)
        if (name == QLatin1String(function))
            return QString::fromUtf8(text);
    // A classified function without a text of its own, such as update_task_item, is described by
    // the label of its type followed by its name.
    return typeLabel(type) + QStringLiteral(": ") + name;
}

// The code is part of the stored employee configuration's key, so changing a result here would
// leave existing entries unread. The cases name the types handled apart from the conversion below;
// bashCommand, for one, is stored as command_execute.
QString PermissionService::permissionTypeToCode(PermissionType type) {
    switch (type) {
    case PermissionType::filePatch:
        return QStringLiteral("file_patch");
    case PermissionType::bashCommand:
        return QStringLiteral("command_execute");
    case PermissionType::directoryList:
        return QStringLiteral("directory_create");
    case PermissionType::gitOperations:
        return QStringLiteral("git_operations");
    default:
        break;
    }
    const QString name = permissionTypeName(type);
    QString code;
    // Turns camel case into lower case with underscores: noteRead becomes note_read. The index
    // test keeps a leading capital from producing an underscore at the start.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (i > 0 && c.isUpper()) {
            code.append(u'_');
            code.append(c.toLower());
        } else {
            code.append(c);
        }
    }
    return code;
}

// --- rule levels ---

namespace {

// A level's rules judged: the answer, and the patterns that did not compile (logged by the
// thread that asked, since an error is also stored in the space's log).
struct PermissionLevelJudgement {
    // Empty when no rule matched, which the levels report as undecided; that is different from
    // false, a refusal.
    std::optional<bool> answer;
    QStringList invalidPatterns;
};

// One level's answer: shell lines are judged per simple command, other keys by the first matching rule.
PermissionLevelJudgement levelAnswer(bool commandLine, const QString &key, const QList<CommandRule> &rules,
                                     const char *tryLine) {
    PermissionLevelJudgement judged;
    // The list goes to CommandRuleCheck as a whole, since a line may hold several commands that
    // different rules cover.
    if (commandLine) {
        judged.answer = CommandRuleCheck::evaluate(key, rules);
        return judged;
    }
    // Order matters here: the first rule that matches decides. With a refusing ^/etc/ before an
    // allowing .*, the key /etc/hosts is refused, while /home/a passes the first rule and is
    // allowed by the second. With the two swapped both would be allowed.
    for (const CommandRule &rule : rules) {
        // The project and global levels pass a line to log for each rule tried; the employee and
        // session levels pass null and log none.
        if (tryLine)
            AILogger::debug(QString::fromUtf8(tryLine));
        const auto compiled = pilot::RulePattern::shared(rule.pattern);
        if (!compiled->isValid()) {
            // A pattern that does not compile decides nothing and the next rule is tried. It is
            // collected rather than logged, since this runs on a worker.
            judged.invalidPatterns.append(rule.pattern);
            continue;
        }
        AILogger::debug(QStringLiteral("正则匹配结果"));
        // A refusing rule is found in any line of the key, an allowing one in the key as a
        // whole; a refusing one the engine gave up on (its match limit) refuses.
        const auto result = rule.isAllowed ? compiled->search(key) : compiled->searchAnyLine(key);
        // The match limit counts against the call only: a refusing rule that reaches it refuses,
        // whereas an allowing one is treated as not matching and the search goes on.
        if (result == pilot::RulePattern::Result::matched ||
            (!rule.isAllowed && result == pilot::RulePattern::Result::limitReached)) {
            judged.answer = rule.isAllowed;
            return judged;
        }
    }
    return judged;
}

// The same on a worker: a long shell line or key costs the window's thread nothing. An
// exception of the judgement reaches the awaiting level.
QCoro::Task<std::optional<bool>> levelAnswerOnWorker(bool commandLine, QString key, QList<CommandRule> rules,
                                                     const char *tryLine) {
    // No rules means no opinion, so the worker is spared and the next level is asked.
    if (rules.isEmpty())
        co_return std::nullopt;
    // Key and rules are held by value, so the judgement does not read the service's caches from
    // the worker. tryLine is a pointer, but the callers pass null or a string literal, which lives
    // as long as the program.
    std::function<PermissionLevelJudgement()> judge = [commandLine, key, rules = std::move(rules), tryLine] {
        return levelAnswer(commandLine, key, rules, tryLine);
    };
    auto judging = onWorker<PermissionLevelJudgement>(std::move(judge));
    const PermissionLevelJudgement judged = co_await std::move(judging);
    // Execution is back with the awaiting coroutine here, which is why the patterns collected by
    // levelAnswer can be logged now.
    for (const QString &pattern : judged.invalidPatterns) {
        const Json extra = Json{{"pattern", pattern}, {"key", key}};
        AILogger::error(QStringLiteral("正则匹配失败"), nullptr, std::nullopt, extra);
    }
    std::optional<bool> answer = judged.answer;
    co_return answer;
}

// What the check reads of a call before the levels, on a worker: its key and description
// (paths resolved through their links) and whether a command would run unconfined.
struct PermissionCallReading {
    QString key;
    QString description;
    bool asksUnconfined = false;
};

} // namespace

// The first level asked. It is undecided when nothing is stored, when the entry is not switched
// on, when no rule matches and when reading fails, so trouble with this configuration hands the
// call to the later levels and does not allow it.
QCoro::Task<PermissionService::Answer> PermissionService::checkEmployeePermission(QString functionName,
                                                                                   PermissionType type, QString key,
                                                                                   std::optional<QString> sessionId) {
    try {
        // The entry is found by the session id and the type's code: session s1 and a shell call
        // read employee_permission_s1_command_execute. An absent session id leaves that part of
        // the key empty.
        const QString configKey =
            QStringLiteral("employee_permission_") + sessionId.value_or(QString()) + u'_' + permissionTypeToCode(type);
        const std::optional<QString> text = readConfigText(configKey);
        if (!nonEmpty(text))
            co_return Answer::undecided;
        const Json map = parseOutsideJson(*text);
        // Compared as JSON, so "enabled" has to be the boolean true; the text "true" or the number
        // 1 leaves the level undecided.
        if (!map.is_object() || !map.contains("enabled") || map.at("enabled") != Json(true))
            co_return Answer::undecided;
        QList<CommandRule> rules;
        if (map.contains("rules") && !map.at("rules").is_null()) {
            if (!map.at("rules").is_array())
                throw std::runtime_error("\"rules\" is not a list");
            for (const Json &rule : map.at("rules")) {
                if (!rule.is_object())
                    throw std::runtime_error("a rule is not a JSON object");
                const QString pattern =
                    rule.contains("pattern") && !rule.at("pattern").is_null() ? rule.at("pattern").get<QString>() : QString();
                // A rule that does not say whether it allows is an allowing one. A value of
                // another kind throws and leaves the whole level undecided, not just this rule.
                const bool allowed = rule.contains("isAllowed") && !rule.at("isAllowed").is_null()
                                         ? rule.at("isAllowed").get<bool>()
                                         : true;
                // Rules without a usable pattern are dropped before judging. If that empties a
                // list that had entries, the level ends undecided: the case of an empty list below
                // looks at the stored list, not at this one.
                if (pattern.isEmpty() || !pilot::RulePattern::shared(pattern)->isValid())
                    continue;
                rules.append({pattern, allowed});
            }
        }
        const bool commandLine = isCommandFunction(functionName) && key != functionName;
        // An enabled entry whose rules are missing, null or empty allows the type as a whole. That
        // holds at once for ordinary keys, while a shell line still goes through CommandRuleCheck
        // with a rule that matches everything.
        if (map.value("rules", Json::array()).empty()) {
            if (!commandLine)
                co_return Answer::allowed;
            // Even an empty rule list does not let a critical command through unasked.
            rules = {{QStringLiteral(".*"), true}};
        }
        auto judging = levelAnswerOnWorker(commandLine, key, rules, nullptr);
        const std::optional<bool> answer = co_await std::move(judging);
        if (!answer)
            co_return Answer::undecided;
        AILogger::debug(QStringLiteral("员工权限规则匹配"));
        co_return *answer ? Answer::allowed : Answer::refused;
    } catch (...) {
        // Whatever was thrown, by the store, the JSON or the worker, ends here, so the caller gets
        // an answer and not an exception.
        AILogger::error(QStringLiteral("检查员工权限失败"), std::current_exception());
        co_return Answer::undecided;
    }
}

// Fills the cache with a project's configurations, one per permission code. The project gets a
// cache entry even when it has no records, so it is not queried again; when the query itself
// throws, no entry is made and the next check tries once more.
QCoro::Task<> PermissionService::loadProject(QString projectUuid) {
    const QList<ZorvProjectPermission> records =
        co_await ProjectServiceImpl::getInstance(currentSpaceId()).queryPermissions(projectUuid);
    QHash<QString, Json> loaded;
    AILogger::debug(QStringLiteral("加载项目权限"));
    for (const ZorvProjectPermission &record : records) {
        AILogger::debug(QStringLiteral("处理权限记录"));
        if (!nonEmpty(record.permissionConfig))
            continue;
        // Each record is parsed on its own, so one unreadable configuration is logged and left out
        // while the others still apply.
        try {
            const Json decoded = parseOutsideJson(*record.permissionConfig);
            if (!decoded.is_object())
                throw std::runtime_error("not a JSON object");
            // Kept as JSON and not as a ProjectPermissionConfig: getProjectPermissionConfig
            // converts on demand, and checkRememberedRule reads the fields directly.
            loaded.insert(record.permissionType.value_or(QString()), decoded);
            AILogger::debug(QStringLiteral("项目权限配置已缓存"));
        } catch (...) {
            AILogger::error(QStringLiteral("解析项目权限配置失败"), std::current_exception(), std::nullopt,
                            Json{{"projectUuid", projectUuid},
                                 {"permissionType", record.permissionType.value_or(QString())},
                                 {"permissionConfig", *record.permissionConfig}});
        }
    }
    // Rules this service added while the load ran stay.
    QHash<QString, Json> &cached = _projectConfigs[projectUuid];
    // Only codes not yet cached are filled in. The query was awaited, so addProjectPermissionRule
    // may have stored a newer configuration for a code meanwhile, and overwriting it would lose
    // that rule from the cache.
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (!cached.contains(it.key()))
            cached.insert(it.key(), it.value());
    AILogger::debug(QStringLiteral("项目权限已加载到缓存"));
}

QCoro::Task<std::optional<ProjectPermissionConfig>> PermissionService::getProjectPermissionConfig(QString projectUuid,
                                                                                                   QString code) {
    try {
        // Loading is tied to the project, not to the code: once the project has a cache entry, a
        // missing code means that it has no configuration of that kind.
        if (!_projectConfigs.contains(projectUuid))
            co_await loadProject(projectUuid);
        const QHash<QString, Json> project = _projectConfigs.value(projectUuid);
        if (!project.contains(code)) {
            AILogger::debug(QStringLiteral("项目权限配置不存在"));
            co_return std::nullopt;
        }
        ProjectPermissionConfig config = ProjectPermissionConfig::fromJson(project.value(code));
        AILogger::debug(QStringLiteral("项目权限配置已获取"));
        co_return config;
    } catch (...) {
        // None therefore stands for "no configuration" as well as for "could not be read", and the
        // project level is undecided in both cases.
        AILogger::error(QStringLiteral("获取项目权限配置失败"), std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<PermissionService::Answer> PermissionService::checkProjectPermission(QString functionName,
                                                                                 PermissionType type, QString key,
                                                                                 QString projectUuid) {
    try {
        // Types without a project counterpart have no project rules and are left to the later
        // levels.
        const std::optional<ProjectPermissionType> kind = ProjectPermissionTypes::forPermissionType(type);
        if (!kind)
            co_return Answer::undecided;
        const std::optional<ProjectPermissionConfig> config =
            co_await getProjectPermissionConfig(projectUuid, ProjectPermissionTypes::code(*kind));
        if (!config) {
            AILogger::debug(QStringLiteral("项目权限配置不存在"));
            co_return Answer::undecided;
        }
        // Disabled means something different here than at the global level: a project that
        // switches a type off refuses it, so the global and session rules are not asked. Shell
        // calls are the exception and stay undecided.
        if (!config->enabled) {
            if (type == PermissionType::bashCommand) {
                AILogger::debug(QStringLiteral("bash 权限未启用，需要用户授权"));
                co_return Answer::undecided;
            }
            AILogger::debug(QStringLiteral("项目权限未启用，默认拒绝"));
            co_return Answer::refused;
        }
        AILogger::debug(QStringLiteral("检查项目权限规则"));
        // The order of the configuration is kept, since for ordinary keys the first matching rule
        // decides.
        QList<CommandRule> rules;
        for (const ProjectPermissionRule &rule : config->rules)
            rules.append({rule.pattern, rule.isAllowed});
        // A key equal to the function's name comes from a call without a command and is matched as
        // plain text.
        const bool commandLine = isCommandFunction(functionName) && key != functionName;
        auto judging = levelAnswerOnWorker(commandLine, key, rules, "尝试匹配规则");
        const std::optional<bool> answer = co_await std::move(judging);
        if (!answer) {
            AILogger::debug(QStringLiteral("没有匹配的项目权限规则"));
            co_return Answer::undecided;
        }
        co_return *answer ? Answer::allowed : Answer::refused;
    } catch (...) {
        AILogger::error(QStringLiteral("检查项目权限失败"), std::current_exception());
        co_return Answer::undecided;
    }
}

// Gives the configuration of the current space, from the cache or else from the store. Absent and
// unreadable configurations are not cached, so each later check reads the store again and sees one
// that has been added since.
std::optional<GlobalPermissionConfig> PermissionService::getGlobalPermissionConfig(const QString &code) {
    try {
        // Creates the map of a space on first use. The spaces are kept apart, so switching the
        // space does not bring along the rules of the former one.
        QHash<QString, GlobalPermissionConfig> &space = _globalConfigs[currentSpaceId()];
        const auto it = space.constFind(code);
        if (it != space.constEnd())
            return it.value();
        const std::optional<QString> text =
            readConfigText(QStringLiteral("global_permission_") + currentSpaceId() + u'_' + code);
        if (!nonEmpty(text))
            return std::nullopt;
        const GlobalPermissionConfig config = GlobalPermissionConfig::fromJson(parseOutsideJson(*text));
        // Reached after parsing succeeded, so the cache holds no half-read configuration.
        space.insert(code, config);
        AILogger::debug(QStringLiteral("全局权限配置已加载"));
        return config;
    } catch (...) {
        AILogger::error(QStringLiteral("获取全局权限配置失败"), std::current_exception());
        return std::nullopt;
    }
}

// Follows the same steps as checkProjectPermission, without a load to wait for.
QCoro::Task<PermissionService::Answer> PermissionService::checkGlobalPermission(QString functionName,
                                                                                 PermissionType type, QString key) {
    try {
        const std::optional<GlobalPermissionType> kind = GlobalPermissionTypes::forPermissionType(type);
        if (!kind)
            co_return Answer::undecided;
        const std::optional<GlobalPermissionConfig> config =
            getGlobalPermissionConfig(GlobalPermissionTypes::code(*kind));
        if (!config) {
            AILogger::debug(QStringLiteral("全局权限配置不存在"));
            co_return Answer::undecided;
        }
        // A disabled global configuration has no say, neither allowing nor refusing, and the
        // session's rules are asked next.
        if (!config->enabled) {
            AILogger::debug(QStringLiteral("全局权限未启用"));
            co_return Answer::undecided;
        }
        AILogger::debug(QStringLiteral("检查全局权限规则"));
        QList<CommandRule> rules;
        for (const GlobalPermissionRule &rule : config->rules)
            rules.append({rule.pattern, rule.isAllowed});
        const bool commandLine = isCommandFunction(functionName) && key != functionName;
        auto judging = levelAnswerOnWorker(commandLine, key, rules, "尝试匹配规则");
        const std::optional<bool> answer = co_await std::move(judging);
        if (!answer) {
            AILogger::debug(QStringLiteral("没有匹配的全局权限规则"));
            co_return Answer::undecided;
        }
        co_return *answer ? Answer::allowed : Answer::refused;
    } catch (...) {
        AILogger::error(QStringLiteral("检查全局权限失败"), std::current_exception());
        co_return Answer::undecided;
    }
}

// Reads the stored list as it is, in order and with repeated patterns. addSessionPermissionRule
// depends on that when it writes the list back, while checks go through sessionRules.
QList<PermissionRule> PermissionService::loadSessionPermissionRulesFromConfig(const QString &sessionId) {
    QList<PermissionRule> rules;
    try {
        const std::optional<QString> text =
            readConfigText(QStringLiteral("session_permission_") + currentSpaceId() + u'_' + sessionId);
        if (!nonEmpty(text))
            return rules;
        Json list;
        // The inner block tells text that is not a list from other failures, so that the raw text
        // can be logged with it. Either way the session counts as having no stored rules.
        try {
            list = parseOutsideJson(*text);
            if (!list.is_array())
                throw std::runtime_error("not a JSON list");
        } catch (...) {
            AILogger::error(QStringLiteral("解析会话权限规则JSON失败"), std::current_exception(), std::nullopt,
                            Json{{"raw", *text}});
            return rules;
        }
        for (const Json &element : list) {
            if (!element.is_object())
                continue;
            // A broken rule costs just itself; those before and after it are kept.
            try {
                rules.append(PermissionRule::fromJson(element));
            } catch (...) {
                AILogger::error(QStringLiteral("解析权限规则失败"), std::current_exception(), std::nullopt, element);
            }
        }
    } catch (...) {
        AILogger::error(QStringLiteral("加载session权限规则失败"), std::current_exception(), std::nullopt,
                        Json{{"sessionId", sessionId}});
        return {};
    }
    return rules;
}

// Serves the cached rules of a session or reads them from the store and caches them.
QList<PermissionRule> PermissionService::sessionRules(const QString &sessionId) {
    const auto it = _sessionRules.constFind(sessionId);
    // An empty cached list does not count as an answer, and none is inserted below, so a session
    // without rules is looked up in the store at each check.
    if (it != _sessionRules.constEnd() && !it.value().isEmpty())
        return it.value();
    const QList<PermissionRule> loaded = loadSessionPermissionRulesFromConfig(sessionId);
    if (loaded.isEmpty())
        return {};
    // Keyed by pattern: a later rule with the same pattern takes the earlier one's place.
    QList<PermissionRule> byPattern;
    // The list is searched for each rule instead of using a hash, which keeps the first-seen order
    // that the matching depends on. A replacing rule takes over the position as well as the
    // pattern.
    for (const PermissionRule &rule : loaded) {
        auto same = std::find_if(byPattern.begin(), byPattern.end(),
                                 [&rule](const PermissionRule &r) { return r.pattern == rule.pattern; });
        if (same != byPattern.end())
            *same = rule;
        else
            byPattern.append(rule);
    }
    _sessionRules.insert(sessionId, byPattern);
    return byPattern;
}

// The last level asked, reached when the earlier ones neither refused nor let the call through.
QCoro::Task<PermissionService::Answer> PermissionService::checkSessionPermission(QString functionName,
                                                                                  PermissionType type, QString key,
                                                                                  QString sessionId) {
    const QList<PermissionRule> rules = sessionRules(sessionId);
    if (rules.isEmpty())
        co_return Answer::undecided;
    // A session keeps the rules of all types in one list, so those of other types are left out
    // first. If none remain, levelAnswerOnWorker gives no answer and the level is undecided.
    QList<CommandRule> ofType;
    for (const PermissionRule &rule : rules)
        if (rule.permissionType == type)
            ofType.append({rule.pattern, rule.isAllowed});
    const bool commandLine = isCommandFunction(functionName) && key != functionName;
    auto judging = levelAnswerOnWorker(commandLine, key, ofType, nullptr);
    const std::optional<bool> answer = co_await std::move(judging);
    if (!answer)
        co_return Answer::undecided;
    co_return *answer ? Answer::allowed : Answer::refused;
}

// Makes a request that is already answered. It is neither added to the pending list nor sent on
// the stream, so the user is not asked and pendingRequest does not find it; the caller learns the
// reason from the request itself.
PermissionRequestPtr PermissionService::createDeniedRequest(const QString &functionName, const Json &args,
                                                            PermissionType type, const QString &description,
                                                            const std::optional<QString> &projectUuid,
                                                            const std::optional<QString> &sessionId,
                                                            const QString &reason) {
    auto request = std::make_shared<PermissionRequest>(functionName, args, type, description,
                                                       PermissionRequest::generateId(), projectUuid, sessionId);
    request->deny(reason);
    return request;
}

// Returns null when the call may run, a denied request when a rule refuses it, and a pending
// request when the user must decide. An argument of the wrong kind throws out of the worker to the
// awaiting caller, before a level is asked.
QCoro::Task<PermissionRequestPtr> PermissionService::checkPermission(QString functionName, Json arguments,
                                                                     std::optional<QString> projectUuid,
                                                                     std::optional<QString> sessionId) {
    const std::optional<PermissionType> classified = getPermissionType(functionName);
    if (!classified)
        co_return PermissionRequestPtr();
    // The session's lock is held until this coroutine returns, which is when a request is handed
    // out and not when the user answers it. An open question therefore does not hold up the
    // session's later checks.
    const PermissionType type = *classified;
    // Checks of one session answer in the order they were asked, whatever each one costs.
    const std::shared_ptr<AsyncMutex> order = configurationLock(QStringLiteral("check:") + sessionId.value_or(QString()));
    auto ordered = order->lock();
    const AsyncMutex::Guard inOrder = co_await std::move(ordered);
    // The call is read and its rules judged on a worker (paths and their links, shell
    // lines, patterns), so that the thread that asks, the window's, goes on meanwhile.
    const auto shared = std::make_shared<const Json>(std::move(arguments));
    const Json &args = *shared;
    std::function<PermissionCallReading()> read = [functionName, shared, type] {
        PermissionCallReading reading;
        reading.key = buildPermissionKey(functionName, *shared);
        reading.description = buildPermissionDescription(functionName, *shared, type);
        // A command let through unasked runs confined; where nothing can confine it, it is asked.
        reading.asksUnconfined =
            functionName == u"bash" &&
            (pilot::CommandSandbox::available() == pilot::CommandConfinement::none ||
             pilot::CommandSandbox::holdsLittle(argText(*shared, "workingDir").value_or(QString())));
        return reading;
    };
    // Key and description are worked out once and used by all the levels, so they judge the same
    // text even if links on the disk change during the check.
    auto reading = onWorker<PermissionCallReading>(std::move(read));
    const PermissionCallReading call = co_await std::move(reading);
    const QString &key = call.key;
    const QString &description = call.description;
    // When set, no level's permission ends the check, as each of the four tests for allowed below
    // also requires it to be unset. The later levels can still refuse; otherwise the call ends as
    // a pending request.
    const bool asksUnconfined = call.asksUnconfined;
    AILogger::debug(QStringLiteral("检查权限"));

    // The levels run one after another, and the first definite answer wins. An employee permission
    // therefore goes before a project's refusal, and a project's answer before the global one.
    auto employeeLevel = checkEmployeePermission(functionName, type, key, sessionId);
    const Answer employee = co_await std::move(employeeLevel);
    if (employee == Answer::allowed && !asksUnconfined) {
        AILogger::debug(QStringLiteral("员工权限已授予"));
        co_return PermissionRequestPtr();
    }
    // A refusal does not look at asksUnconfined: it holds wherever the command would run.
    if (employee == Answer::refused) {
        AILogger::debug(QStringLiteral("员工权限已拒绝"));
        co_return createDeniedRequest(functionName, args, type, description, projectUuid, sessionId,
                                      QStringLiteral("该权限在员工配置中已被禁用或拒绝"));
    }
    // A call without a project skips this level and goes straight to the global rules.
    if (nonEmpty(projectUuid)) {
        auto projectLevel = checkProjectPermission(functionName, type, key, *projectUuid);
        const Answer project = co_await std::move(projectLevel);
        if (project == Answer::allowed && !asksUnconfined) {
            AILogger::debug(QStringLiteral("项目权限已授予"));
            co_return PermissionRequestPtr();
        }
        if (project == Answer::refused) {
            AILogger::debug(QStringLiteral("项目权限已拒绝"));
            co_return createDeniedRequest(functionName, args, type, description, projectUuid, sessionId,
                                          QStringLiteral("该权限在项目配置中已被禁用或拒绝"));
        }
    }
    auto globalLevel = checkGlobalPermission(functionName, type, key);
    const Answer global = co_await std::move(globalLevel);
    if (global == Answer::allowed && !asksUnconfined) {
        AILogger::debug(QStringLiteral("全局权限已授予"));
        co_return PermissionRequestPtr();
    }
    if (global == Answer::refused) {
        AILogger::debug(QStringLiteral("全局权限已拒绝"));
        co_return createDeniedRequest(functionName, args, type, description, projectUuid, sessionId,
                                      QStringLiteral("该权限在全局配置中已被禁用或拒绝"));
    }
    // Without a session id there are no session rules to find, so the user is asked.
    if (nonEmpty(sessionId)) {
        auto sessionLevel = checkSessionPermission(functionName, type, key, *sessionId);
        const Answer session = co_await std::move(sessionLevel);
        if (session == Answer::allowed && !asksUnconfined) {
            AILogger::debug(QStringLiteral("会话权限已授予"));
            co_return PermissionRequestPtr();
        }
        if (session == Answer::refused) {
            AILogger::debug(QStringLiteral("会话权限已拒绝"));
            co_return createDeniedRequest(functionName, args, type, description, std::nullopt, sessionId,
                                          QStringLiteral("该权限在当前会话中已被拒绝"));
        }
    }
    AILogger::debug(QStringLiteral("需要用户授权"));
    auto request = std::make_shared<PermissionRequest>(functionName, args, type, description,
                                                       PermissionRequest::generateId(), projectUuid, sessionId);
    // Listed before it is sent, so a receiver that answers at once finds the request by its id.
    _pending.append(request);
    _requestStream.send(request);
    co_return request;
}

int PermissionService::getRememberedRuleCount(const QString &typeText, const QString &sessionId) const {
    int count = 0;
    for (const PermissionRule &rule : _sessionRules.value(sessionId))
        if (permissionTypeName(rule.permissionType) == typeText)
            ++count;
    const auto space = _globalConfigs.constFind(SpaceUtil::getCurrentSpaceId());
    if (space != _globalConfigs.constEnd() && space->contains(typeText))
        count += int(space->value(typeText).rules.size());
    return count;
}

// Null when the id is unknown or the request has been answered or cancelled and taken off the
// list. A caller that awaits afterwards must look at the status again, as both answering methods
// do.
PermissionRequestPtr PermissionService::pendingRequest(const QString &requestId) const {
    for (const PermissionRequestPtr &request : _pending)
        if (request->id == requestId)
            return request;
    return nullptr;
}

// --- decisions ---

QString PermissionService::extractFolderPath(const QString &path) {
    if (path.isEmpty())
        return path;
    // Gives the folder with its trailing slash: /home/u/a.txt becomes /home/u/. The path is
    // resolved first, so the folder is that of a link's target.
    const QString absolute = resolveAbsolutePath(path);
    // A cleaned path keeps its trailing slash at the root, which is then its own folder.
    if (absolute.endsWith(u'/'))
        return absolute;
    const qsizetype slash = absolute.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral("/") : absolute.left(slash + 1);
}

// Gives the pattern that stands for one exact approval of a note, task or document call.
QString PermissionService::generateTitleBasedPattern(const QString &name, const Json &args) {
    const std::optional<QString> title = argText(args, "title");
    // A title goes first. Creating a note titled Plan gives .*Plan.*, which matches the key Plan
    // and also that of a later note titled Plan B, since the text around the title is left open.
    if (nonEmpty(title))
        return QStringLiteral(".*") + pilot::RulePattern::escape(*title) + QStringLiteral(".*");
    // Mirrors idKey in buildPermissionKey and must use the same prefixes: noteId 42 gives
    // ^note:42$, which matches the key note:42 and, thanks to the anchors, not note:421.
    const auto idPattern = [&](const char *prefix, const char *argument) {
        const std::optional<QString> id = argText(args, argument);
        // The id is text from the model: escaped, so that it names one record only.
        return id ? u'^' + QString::fromLatin1(prefix) + pilot::RulePattern::escape(*id) + u'$'
                  : pilot::RulePattern::escape(name);
    };
    if (oneOf(name, {"current_note", "update_note", "delete_note"}))
        return idPattern("note:", "noteId");
    if (oneOf(name, {"current_task", "update_task", "delete_task"}))
        return idPattern("task:", "taskId");
    if (oneOf(name, {"current_task_item", "update_task_item", "delete_task_item"}))
        return idPattern("task_item:", "taskItemId");
    if (oneOf(name, {"current_doc_node", "update_doc_node", "delete_doc_node", "current_doc_node_content",
                     "get_doc_node_content", "set_doc_node_content"}))
        return idPattern("doc:", "nodeId");
    return pilot::RulePattern::escape(name);
}

// Gives the wider pattern for "remember the folder" and its counterparts: a folder and what lies
// in it, a command prefix, or a whole kind of record. When parseFailure is given, a command that
// cannot be parsed is reported through it, so a caller on a worker can leave the logging to its
// own thread.
QString PermissionService::generateFolderPermissionPattern(const QString &name, const Json &args,
                                                           std::exception_ptr *parseFailure) {
    const auto below = [](QString folder) {
        // The slash is taken off because the pattern supplies it as an optional part. A folder
        // /home/u/docs is thus covered itself, as is /home/u/docs/a.txt, while /home/u/docs2 is
        // not.
        if (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        // The root needs its own pattern: the general form would yield ^/(/.*)?$, which matches /
        // but not /etc.
        if (folder == u"/")
            return QStringLiteral("^/.*$");
        return u'^' + pilot::RulePattern::escape(folder) + QStringLiteral("(/.*)?$");
    };
    if (name == u"list_files") {
        const std::optional<QString> path = argText(args, "path");
        return below(nonEmpty(path) ? resolveAbsolutePath(*path) : workingDirectory());
    }
    // These functions name a file, so the pattern covers the folder around it: approving
    // /home/u/docs/a.txt also covers its neighbours in /home/u/docs and the folders below.
    if (oneOf(name, {"read_file", "write_file", "delete_file", "file_exists", "get_file_info"})) {
        const std::optional<QString> path = argText(args, "path");
        return below(extractFolderPath(nonEmpty(path) ? *path : workingDirectory()));
    }
    // Records have no folder, so the pattern covers any key of the kind the rule is stored under.
    if (oneOf(name, {"create_note", "update_note", "delete_note", "search_notes", "create_task", "update_task",
                     "delete_task", "search_tasks", "create_doc_node", "update_doc_node", "delete_doc_node",
                     "set_doc_node_content"}))
        return QStringLiteral(".*");
    if (isCommandFunction(name)) {
        const QString command = argText(args, "command").value_or(QString());
        if (command.isEmpty())
            return name;
        // The prefix mode is fixed here; approvePermission calls the builder itself when the user
        // chose a command mode.
        try {
            return CommandPermissionPatternBuilder::buildPattern(CommandParser::parse(command),
                                                                 CommandApprovalMode::rememberPrefix);
        } catch (...) {
            // With a receiver the exception is handed over for every shell function. Without one
            // it is logged on the spot, and for bash alone.
            if (parseFailure)
                *parseFailure = std::current_exception();
            else if (name == u"bash")
                AILogger::error(QStringLiteral("解析 bash 命令失败，使用简单模式"), std::current_exception(),
                                std::nullopt, Json{{"command", command}});
            // A line that cannot be parsed is cut at white space and only its first word is used,
            // so a broken line that begins with git yields a prefix pattern for git. Blank text
            // has no words and falls back to the function's name.
            static const QRegularExpression blank(QStringLiteral("\\s+"));
            const QStringList words = command.trimmed().split(blank, Qt::SkipEmptyParts);
            if (words.isEmpty())
                return name;
            return pilot::RulePattern::commandPrefix({words.value(0)});
        }
    }
    if (oneOf(name, {"file_read", "file_write", "file_delete", "file_patch", "directory_create"})) {
        // Escaped and anchored: the path and what lies below it, nothing that merely contains it.
        const std::optional<QString> path = argText(args, "path");
        return nonEmpty(path) ? below(resolveAbsolutePath(*path)) : name;
    }
    if (name == u"git_operations") {
        const std::optional<QString> action = argText(args, "action");
        return nonEmpty(action) ? QStringLiteral("git_") + *action : name;
    }
    return name;
}

// Creates the lock of a name on first use and returns the same one afterwards. The prefixes
// check:, answer:, global:, project: and session: keep the purposes apart. approvePermission takes
// a storing lock while it holds an answer lock, so code that holds a storing lock must not wait
// for an answer lock, or the two could block each other.
std::shared_ptr<AsyncMutex> PermissionService::configurationLock(const QString &name) {
    std::shared_ptr<AsyncMutex> &lock = _configurationLocks[name];
    if (!lock)
        lock = std::make_shared<AsyncMutex>();
    return lock;
}

namespace {

// What an approval gives and remembers, worked out on a worker, with the failures met on
// the way for the asking thread to log.
struct PermissionApproval {
    QString pattern;
    PermissionDecision decision = PermissionDecision::allowOnce;
    // Whether a rule is to be kept. The pattern may be filled in without this, as for a command
    // approved once.
    bool store = false;
    // Set for "allow all" and sends the rule to the session's store, even when the request belongs
    // to a project.
    bool sessionRule = false;
    std::exception_ptr commandFailure; // the command could not be read
    std::exception_ptr bashFailure;    // nor its fallback pattern's
    std::exception_ptr failure;        // arguments of the wrong kind
};

} // namespace

// Answers a pending request and, if the mode asks for it, stores a rule. The pattern is worked out
// on a worker; the request and the stores are changed by this coroutine after that. commandMode
// counts for shell functions and goes before mode; mode decides when there is no command mode or
// the command cannot be parsed.
QCoro::Task<> PermissionService::approvePermission(QString requestId, ApprovalMode mode,
                                                   std::optional<QString> givenPattern,
                                                   std::optional<CommandApprovalMode> commandMode) {
    // Holding the shared pointer keeps the request alive even if it is cancelled and leaves the
    // list during one of the waits below.
    PermissionRequestPtr request = pendingRequest(requestId);
    if (!request) {
        AILogger::error(QStringLiteral("权限请求不存在"), nullptr, std::nullopt, Json{{"requestId", requestId}});
        co_return;
    }
    // Answers of one session are handled one at a time, and denyPermission takes the same lock. A
    // second answer to the same request waits, then finds it settled and changes nothing.
    const std::shared_ptr<AsyncMutex> order =
        configurationLock(QStringLiteral("answer:") + request->sessionId.value_or(QString()));
    auto ordered = order->lock();
    const AsyncMutex::Guard inOrder = co_await std::move(ordered);
    const QString functionName = request->functionName;
    const PermissionType permissionType = request->permissionType;
    // A copy for the worker, so that it does not read the request's own arguments while other code
    // may use the request.
    const auto args = std::make_shared<const Json>(request->args);
    std::function<PermissionApproval()> work = [functionName, permissionType, args, mode, givenPattern,
                                                commandMode] {
        PermissionApproval approval;
        QString &pattern = approval.pattern;
        PermissionDecision &decision = approval.decision;
        bool &store = approval.store;
        bool &sessionRule = approval.sessionRule;
        // Translates the general mode into the decision recorded on the request. The final return
        // serves values outside the enumeration, which are treated as a single permission.
        const auto byMode = [](ApprovalMode m) {
            switch (m) {
            case ApprovalMode::once:
                return PermissionDecision::allowOnce;
            case ApprovalMode::rememberPath:
                return PermissionDecision::allowAndRememberExact;
            case ApprovalMode::rememberFolder:
                return PermissionDecision::allowAndRememberPattern;
            case ApprovalMode::allowAllForSession:
                return PermissionDecision::allowAll;
            }
            return PermissionDecision::allowOnce;
        };
        try {
            // Built before anything is decided, even in modes that do not use it: an argument of
            // the wrong kind that the key needs throws here, while the decision is still allowOnce
            // and store still false.
            const QString key = buildPermissionKey(functionName, *args);
            if (isCommandFunction(functionName) && commandMode) {
                const QString command = argText(*args, "command").value_or(QString());
                bool parsed = false;
                if (!command.isEmpty()) {
                    try {
                        // For a command the pattern comes from its parsed form, so the chosen mode
                        // decides how much of the command is remembered.
                        pattern = CommandPermissionPatternBuilder::buildPattern(CommandParser::parse(command),
                                                                                *commandMode);
                        // Approving once still builds the pattern, which is passed to the request,
                        // but stores nothing.
                        store = *commandMode != CommandApprovalMode::once;
                        sessionRule = *commandMode == CommandApprovalMode::allowAllForSession;
                        switch (*commandMode) {
                        case CommandApprovalMode::once:
                            decision = PermissionDecision::allowOnce;
                            break;
                        case CommandApprovalMode::rememberExact:
                            decision = PermissionDecision::allowAndRememberExact;
                            break;
                        // Both modes cover more than the exact line, so they share one decision;
                        // they differ in the pattern built above.
                        case CommandApprovalMode::rememberBase:
                        case CommandApprovalMode::rememberPrefix:
                            decision = PermissionDecision::allowAndRememberPattern;
                            break;
                        case CommandApprovalMode::allowAllForSession:
                            decision = PermissionDecision::allowAll;
                            break;
                        }
                        // Set last, so it stays false when the command was empty or the builder
                        // threw std::invalid_argument. The general mode then settles the request
                        // below.
                        parsed = true;
                    } catch (const std::invalid_argument &) {
                        approval.commandFailure = std::current_exception();
                    }
                }
                if (!parsed) {
                    // A pattern given by the caller replaces the one derived from the arguments.
                    // It is not used when the command was parsed above.
                    pattern = givenPattern ? *givenPattern
                                           : generateFolderPermissionPattern(functionName, *args, &approval.bashFailure);
                    // A blank command names nothing to remember; its fallback pattern would cover every line.
                    store = mode != ApprovalMode::once &&
                            (givenPattern || command.isEmpty() || !command.trimmed().isEmpty());
                    sessionRule = mode == ApprovalMode::allowAllForSession;
                    // An approval for the whole session needs no pattern of its own, so the one
                    // just chosen is replaced by one that matches everything.
                    if (sessionRule)
                        pattern = QStringLiteral(".*");
                    decision = byMode(mode);
                }
            } else {
                decision = byMode(mode);
                switch (mode) {
                case ApprovalMode::once:
                    break;
                case ApprovalMode::rememberPath:
                    // Built to match this key and no longer one: /home/u/a.txt is escaped and
                    // anchored, so /home/u/a.txt.bak does not match and the dot stands for itself.
                    // Records use their title or id instead.
                    pattern = isNoteTaskDocPermission(permissionType)
                                  ? generateTitleBasedPattern(functionName, *args)
                                  : u'^' + pilot::RulePattern::escape(key) + u'$';
                    store = true;
                    break;
                case ApprovalMode::rememberFolder:
                    // As for commands, a pattern given by the caller goes before the derived one.
                    pattern = givenPattern ? *givenPattern
                                           : generateFolderPermissionPattern(functionName, *args, &approval.bashFailure);
                    store = true;
                    break;
                case ApprovalMode::allowAllForSession:
                    pattern = QStringLiteral(".*");
                    store = true;
                    sessionRule = true;
                    break;
                }
            }
        } catch (...) {
            // Arguments of the wrong kind: the call runs once, nothing is remembered.
            approval.failure = std::current_exception();
            store = false;
        }
        return approval;
    };
    // The request stays pending while the worker runs, so it can be cancelled in the meantime;
    // that is why its status is read again after the failures are logged.
    auto working = onWorker<PermissionApproval>(std::move(work));
    const PermissionApproval approval = co_await std::move(working);
    if (approval.commandFailure)
        AILogger::error(QStringLiteral("解析命令失败，使用默认模式"), approval.commandFailure);
    if (approval.bashFailure && functionName == u"bash") {
        // Reading the command cannot throw here: bashFailure is set after the same argument was
        // read as text.
        const Json extra = Json{{"command", argText(*args, "command").value_or(QString())}};
        AILogger::error(QStringLiteral("解析 bash 命令失败，使用简单模式"), approval.bashFailure, std::nullopt, extra);
    }
    if (approval.failure)
        AILogger::error(QStringLiteral("添加权限规则失败"), approval.failure);
    // Answered, or cancelled with its session, while the answer was worked out: left as it is.
    if (request->status != PermissionRequestStatus::pending || !_pending.contains(request))
        co_return;
    const QString pattern = approval.pattern;
    // The request is settled before its rule is stored. If storing fails, the adding method logs
    // it and the approval stands, though the next such call may be asked again.
    request->approve(approval.decision, pattern);
    // One place is chosen for the rule: the session for "allow all", else the request's project,
    // else the global configuration of the current space. An "allow all" without a session id is
    // not stored.
    if (approval.store && !pattern.isEmpty()) {
        if (approval.sessionRule) {
            // "Allow all" holds for this chat only, never for other chats or employees.
            if (nonEmpty(request->sessionId))
                co_await addSessionPermissionRule(*request->sessionId, request->permissionType, pattern,
                                                  request->projectUuid);
        } else if (nonEmpty(request->projectUuid)) {
            co_await addProjectPermissionRule(*request->projectUuid, request->permissionType, pattern,
                                              request->description);
        } else {
            co_await addGlobalPermissionRule(request->permissionType, pattern, request->description);
        }
    }
    // Found by identity and not by position, since the list may have changed while the rule was
    // being stored.
    _pending.removeIf([&](const PermissionRequestPtr &r) { return r == request; });
}

// Adds an allowing rule to the current space's configuration for the type and switches that
// configuration on when it writes. Types without a global counterpart are logged and not stored.
QCoro::Task<> PermissionService::addGlobalPermissionRule(PermissionType type, QString pattern, QString description) {
    const std::optional<GlobalPermissionType> kind = GlobalPermissionTypes::forPermissionType(type);
    if (!kind) {
        AILogger::error(QStringLiteral("无法映射权限类型"), nullptr, std::nullopt,
                        Json{{"permissionType", permissionTypeName(type)}});
        co_return;
    }
    const QString code = GlobalPermissionTypes::code(*kind);
    const QString spaceId = currentSpaceId();
    // One lock per space and code makes reading, extending and writing a configuration one step,
    // while other types can be stored at the same time.
    const std::shared_ptr<AsyncMutex> lock = configurationLock(QStringLiteral("global:") + spaceId + u':' + code);
    auto guard = co_await lock->lock();
    try {
        GlobalPermissionConfig config = getGlobalPermissionConfig(code).value_or(GlobalPermissionConfig{true, {}});
        config.enabled = true;
        // The same pattern is not added twice, which keeps the list short when a call is approved
        // repeatedly.
        for (const GlobalPermissionRule &rule : config.rules) {
            if (rule.pattern == pattern) {
                AILogger::debug(QStringLiteral("全局权限规则已存在，跳过添加"));
                co_return;
            }
        }
        config.rules.append({pattern, description, true});
        // Written before the cache is changed: if writing throws, the cache does not promise a
        // rule that the store lacks. The key has to match the one getGlobalPermissionConfig reads.
        configService().writeConfig<QString>(QStringLiteral("global_permission_") + spaceId + u'_' + code,
                                             QString::fromStdString(config.toJson().dump()));
        _globalConfigs[spaceId].insert(code, config);
    } catch (...) {
        AILogger::error(QStringLiteral("添加全局权限规则失败"), std::current_exception());
    }
}

QCoro::Task<> PermissionService::addProjectPermissionRule(QString projectUuid, PermissionType type, QString pattern,
                                                          QString description) {
    const std::optional<ProjectPermissionType> kind = ProjectPermissionTypes::forPermissionType(type);
    if (!kind) {
        AILogger::error(QStringLiteral("无法映射权限类型"), nullptr, std::nullopt,
                        Json{{"permissionType", permissionTypeName(type)}});
        co_return;
    }
    const QString code = ProjectPermissionTypes::code(*kind);
    const std::shared_ptr<AsyncMutex> lock = configurationLock(QStringLiteral("project:") + projectUuid + u':' + code);
    // Needed because the query and the update are both awaited. Without the lock two approvals
    // could read the same record with rules A, one writing A and B, the other A and C, and the
    // later write would drop the rule of the earlier.
    auto guard = co_await lock->lock();
    try {
        ProjectServiceImpl &projects = ProjectServiceImpl::getInstance(currentSpaceId());
        // The records are read afresh rather than taken from the cache, so rules stored elsewhere
        // since the load are kept when the record is written back.
        const QList<ZorvProjectPermission> records = co_await projects.queryPermissions(projectUuid);
        std::optional<ZorvProjectPermission> record;
        for (const ZorvProjectPermission &r : records) {
            if (r.permissionType == code) {
                record = r;
                break;
            }
        }
        // The project's first rule of this kind starts a new record, and updatePermission is used
        // for new and existing records alike.
        if (!record)
            record = ZorvProjectPermission(projectUuid, code);
        ProjectPermissionConfig config{true, Json::object(), {}};
        if (nonEmpty(record->permissionConfig)) {
            try {
                config = ProjectPermissionConfig::fromJson(parseOutsideJson(*record->permissionConfig));
            } catch (...) {
                AILogger::error(QStringLiteral("解析权限配置失败，创建新配置"), std::current_exception());
                config = ProjectPermissionConfig{true, Json::object(), {}};
            }
        }
        for (const ProjectPermissionRule &rule : config.rules) {
            if (rule.pattern == pattern) {
                AILogger::debug(QStringLiteral("权限规则已存在，跳过添加"));
                co_return;
            }
        }
        config.rules.append({pattern, description, true});
        record->permissionConfig = QString::fromStdString(config.toJson().dump());
        co_await projects.updatePermission(*record);
        // Done after the update has finished, so a failed update leaves the cached configuration
        // as it was. Checks that follow see the rule without another load.
        _projectConfigs[projectUuid].insert(code, config.toJson());
    } catch (...) {
        AILogger::error(QStringLiteral("添加项目权限规则失败"), std::current_exception());
    }
}

// Adds an allowing rule to the session's stored list and renews the cached one. The store is read
// again before writing because the cached list is merged by pattern and would lose entries if it
// were written back.
QCoro::Task<> PermissionService::addSessionPermissionRule(QString sessionId, PermissionType type, QString pattern,
                                                          std::optional<QString> projectUuid) {
    const QString key = QStringLiteral("session_permission_") + currentSpaceId() + u'_' + sessionId;
    // Keeps approvals that store for the same session from mixing their read and write; the key
    // already holds the space, so equal session ids of two spaces do not share a lock.
    const std::shared_ptr<AsyncMutex> lock = configurationLock(QStringLiteral("session:") + key);
    auto guard = co_await lock->lock();
    try {
        QList<PermissionRule> rules = sessionRules(sessionId);
        // Pattern, type and permission all have to agree for a rule to count as already there; the
        // same pattern for another type is a rule of its own.
        for (const PermissionRule &rule : rules)
            if (rule.pattern == pattern && rule.permissionType == type && rule.isAllowed)
                co_return;
        PermissionRule rule;
        // The time in milliseconds joined to a random number below 2^30 makes two rules of the
        // same millisecond very unlikely to share an id.
        rule.id = QStringLiteral("rule_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'_' +
                  QString::number(QRandomGenerator::global()->bounded(1 << 30));
        rule.permissionType = type;
        rule.pattern = pattern;
        rule.isAllowed = true;
        rule.projectUuid = projectUuid;
        rule.sessionId = sessionId;
        // The store holds every rule of the session, also those of other types with the same pattern.
        QList<PermissionRule> stored = loadSessionPermissionRulesFromConfig(sessionId);
        stored.append(rule);
        Json list = Json::array();
        for (const PermissionRule &r : stored)
            list.push_back(r.toJson());
        configService().writeConfig<QString>(key, QString::fromStdString(list.dump()));
        // The entry must go first: sessionRules returns a non-empty cached list as it is and would
        // not see the new rule. The call after it reads the store and fills the cache again.
        _sessionRules.remove(sessionId);
        (void)sessionRules(sessionId);
    } catch (...) {
        AILogger::error(QStringLiteral("添加会话权限规则失败"), std::current_exception());
    }
}

// Refuses one waiting request. No rule is stored, so the same call is checked and, if undecided,
// asked again next time.
QCoro::Task<> PermissionService::denyPermission(QString requestId) {
    const PermissionRequestPtr request = pendingRequest(requestId);
    if (!request) {
        AILogger::error(QStringLiteral("权限请求不存在"), nullptr, std::nullopt, Json{{"requestId", requestId}});
        co_return;
    }
    // After the answers asked before it.
    const std::shared_ptr<AsyncMutex> order =
        configurationLock(QStringLiteral("answer:") + request->sessionId.value_or(QString()));
    auto ordered = order->lock();
    const AsyncMutex::Guard inOrder = co_await std::move(ordered);
    // The wait for the lock may have let an approval or a cancellation settle this request first,
    // and the earlier answer stands.
    if (request->status != PermissionRequestStatus::pending || !_pending.contains(request))
        co_return;
    request->deny(QString());
    _pending.removeIf([&](const PermissionRequestPtr &r) { return r == request; });
}

// Closes what a stopped session still has waiting. It takes no lock and so acts at once; an
// approval still being worked out for one of these requests finds it gone from the list and stores
// nothing.
void PermissionService::cancelSessionPendingRequests(const QString &sessionId) {
    // Collected first and removed afterwards, since removing from the list while the loop walks it
    // would invalidate the loop.
    QList<PermissionRequestPtr> cancelled;
    for (const PermissionRequestPtr &request : _pending) {
        // Requests without a session id match no session and stay. One already approved whose rule
        // is still being stored is left for approvePermission to remove.
        if (request->sessionId == sessionId && request->status == PermissionRequestStatus::pending) {
            request->deny(kUserStopped);
            cancelled.append(request);
        }
    }
    _pending.removeIf([&](const PermissionRequestPtr &r) { return cancelled.contains(r); });
}

// Tells whether a remembered allowing rule covers the key, without creating a request or waiting.
// False means that no such rule was found, which is not a refusal. Session, project and global
// rules are asked in turn, and the first that allows ends the search.
bool PermissionService::checkRememberedRule(const QString &key, const QString &typeText,
                                            const std::optional<QString> &projectUuid,
                                            const std::optional<QString> &sessionId) {
    // Shell lines of the agent come as "command_execute" or "bg_command"; the assistant's as "bashCommand".
    const bool commandLine =
        typeText == u"bashCommand" || typeText == u"command_execute" || typeText == u"bg_command";
    // A shell line is judged against the whole list, and an undecided result counts as not
    // allowed. For another key one matching pattern is enough; an empty pattern is passed over, as
    // it would match any key.
    const auto allows = [&](const QList<CommandRule> &rules) {
        if (commandLine)
            return CommandRuleCheck::evaluate(key, rules).value_or(false);
        for (const CommandRule &rule : rules)
            if (rule.isAllowed && !rule.pattern.isEmpty() &&
                pilot::RulePattern::shared(rule.pattern)->search(key) == pilot::RulePattern::Result::matched)
                return true;
        return false;
    };
    if (nonEmpty(sessionId)) {
        QList<CommandRule> rules;
        for (const PermissionRule &rule : sessionRules(*sessionId))
            if (permissionTypeName(rule.permissionType) == typeText && rule.isAllowed)
                rules.append({rule.pattern, true});
        if (!rules.isEmpty() && allows(rules))
            return true;
    }
    // Read from the cache alone, since loading a project has to be awaited. A project that no
    // check has loaded yet adds nothing here.
    if (nonEmpty(projectUuid)) {
        const auto project = _projectConfigs.constFind(*projectUuid);
        if (project != _projectConfigs.constEnd() && project->contains(typeText)) {
            const Json config = project->value(typeText);
            // A missing "enabled" counts as off, while a missing or null "isAllowed" in the rules
            // below counts as allowing, the same default that the employee rules have.
            if (config.is_object() && config.value("enabled", Json(false)) == Json(true) && config.contains("rules") &&
                config.at("rules").is_array()) {
                QList<CommandRule> rules;
                for (const Json &rule : config.at("rules")) {
                    if (!rule.is_object())
                        continue;
                    const Json allowed = rule.value("isAllowed", Json(true));
                    const Json pattern = rule.value("pattern", Json(""));
                    if ((allowed.is_null() || allowed == Json(true)) && pattern.is_string() &&
                        !pattern.get<QString>().isEmpty())
                        rules.append({pattern.get<QString>(), true});
                }
                if (!rules.isEmpty() && allows(rules))
                    return true;
            }
        }
    }
    // Looked up with constFind, so asking for a space without cached configurations does not
    // create an entry for it.
    const auto space = _globalConfigs.constFind(currentSpaceId());
    if (space != _globalConfigs.constEnd() && space->contains(typeText)) {
        const GlobalPermissionConfig config = space->value(typeText);
        if (config.enabled) {
            QList<CommandRule> rules;
            for (const GlobalPermissionRule &rule : config.rules)
                if (rule.isAllowed)
                    rules.append({rule.pattern, true});
            if (!rules.isEmpty() && allows(rules))
                return true;
        }
    }
    return false;
}

} // namespace zorv

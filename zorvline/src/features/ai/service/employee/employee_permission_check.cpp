/*
 * Reduces a tool request to one key text and asks the permission service whether a remembered rule
 * covers it. The check picks the argument map out of the request, turns shell tools away, then
 * looks the tool name up in a table that says which argument, prefix or fixed text makes the key.
 * A missing key or a standard exception ends in false, which leaves the decision to the user. The
 * table is built once and only read afterwards.
 */
#include "features/ai/service/employee/employee_permission_check.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/permission_service.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace zorv {

namespace {

// These are the same three names that carry the command rule in the table below. A shell tool
// missing here would go on to the remembered rules instead of to the user.
bool isEmployeeShellTool(const QString &name) {
    return name == u"bash" || name == u"command_execute" || name == u"bg_command";
}

// An argument as text: none when missing or null; a value of another kind fails the check.
std::optional<QString> permissionArgText(const Json &args, const char *key) {
    // The object test comes first because looking up a key with at() on another kind of value
    // throws; arguments that are no map count as missing here.
    if (!args.is_object() || !args.contains(key) || args.at(key).is_null())
        return std::nullopt;
    if (!args.at(key).is_string())
        throw std::invalid_argument(std::string("argument ") + key + " is not text");
    return args.at(key).get<QString>();
}

// Treats an empty text like a missing one, so that no rule is ever matched against an empty path,
// command or action.
std::optional<QString> permissionNonEmptyArg(const Json &args, const char *key) {
    auto v = permissionArgText(args, key);
    if (!v || v->isEmpty())
        return std::nullopt;
    return v;
}

enum class EmployeeKeyRule { path, command, action, title, note, task, taskItem, doc, fixed };

struct EmployeeKeyEntry {
    EmployeeKeyRule rule;
    const char *text = nullptr; // the fixed key
};

const QHash<QString, EmployeeKeyEntry> &employeeKeyRules() {
    // Filled on the first call and kept for the life of the program. A name added twice would keep
    // the later entry, since insert replaces the earlier one.
    static const QHash<QString, EmployeeKeyEntry> rules = [] {
        QHash<QString, EmployeeKeyEntry> r;
        const auto add = [&](std::initializer_list<const char *> names, EmployeeKeyEntry e) {
            for (const char *n : names)
                r.insert(QString::fromLatin1(n), e);
        };
        add({"read_file", "write_file", "delete_file", "file_exists", "get_file_info", "file_read", "file_write",
             "file_delete", "file_patch", "directory_create", "list_files", "grep"},
            {EmployeeKeyRule::path});
        add({"bash", "command_execute", "bg_command"}, {EmployeeKeyRule::command});
        add({"git_operations"}, {EmployeeKeyRule::action});
        add({"create_note", "create_task", "create_doc_node"}, {EmployeeKeyRule::title});
        add({"current_note", "update_note", "delete_note"}, {EmployeeKeyRule::note});
        add({"current_task", "update_task", "delete_task"}, {EmployeeKeyRule::task});
        add({"current_task_item", "update_task_item", "delete_task_item"}, {EmployeeKeyRule::taskItem});
        add({"current_doc_node", "update_doc_node", "delete_doc_node", "current_doc_node_content",
             "get_doc_node_content", "set_doc_node_content"},
            {EmployeeKeyRule::doc});
        add({"search_notes"}, {EmployeeKeyRule::fixed, "note_search"});
        add({"search_tasks", "search_task_items", "query_task_tree"}, {EmployeeKeyRule::fixed, "task_search"});
        add({"search_docs", "search_doc_node_content", "get_doc_tree", "search_doc_repositories", "search_doc_groups",
             "current_doc_repository", "current_doc_group", "current_page"},
            {EmployeeKeyRule::fixed, "doc_search"});
        return r;
    }();
    return rules;
}

// With the prefix "note:" and the id n1 the key is "note:n1"; without an id it is the bare "note".
QString permissionKeyPrefixed(const char *prefix, const char *bare, const std::optional<QString> &id) {
    return id ? QString::fromLatin1(prefix) + *id : QString::fromLatin1(bare);
}

} // namespace

Json EmployeePermissionCheck::requestArguments(const pilot::AgentPermissionRequest &request) {
    const Json &data = request.data;
    if (!data.is_object())
        return Json::object();
    // An "arguments" entry that is not a map, such as a text, is passed over and the whole data
    // map serves instead.
    if (data.contains("arguments") && data.at("arguments").is_object())
        return data.at("arguments");
    return data;
}

std::optional<QString> EmployeePermissionCheck::buildPermissionKeyForCheck(const QString &functionName,
                                                                         const Json &args) {
    const auto it = employeeKeyRules().constFind(functionName);
    // A tool without an entry is keyed by its own name, so its arguments play no part in the key.
    if (it == employeeKeyRules().constEnd())
        return functionName;
    switch (it->rule) {
    case EmployeeKeyRule::path:
        return permissionNonEmptyArg(args, "path");
    case EmployeeKeyRule::command:
        return permissionNonEmptyArg(args, "command");
    case EmployeeKeyRule::action:
        return permissionNonEmptyArg(args, "action");
    case EmployeeKeyRule::title:
        // Only a missing or null title falls back to the function name; a present one becomes the
        // key as it stands.
        return permissionArgText(args, "title").value_or(functionName);
    case EmployeeKeyRule::note:
        return permissionKeyPrefixed("note:", "note", permissionArgText(args, "noteId"));
    case EmployeeKeyRule::task:
        return permissionKeyPrefixed("task:", "task", permissionArgText(args, "taskId"));
    case EmployeeKeyRule::taskItem:
        return permissionKeyPrefixed("task_item:", "task_item", permissionArgText(args, "taskItemId"));
    case EmployeeKeyRule::doc:
        return permissionKeyPrefixed("doc:", "doc", permissionArgText(args, "nodeId"));
    case EmployeeKeyRule::fixed:
        // The arguments are not looked at here: search_tasks and query_task_tree both give
        // "task_search", whatever they search for.
        return QString::fromLatin1(it->text);
    }
    return functionName;
}

// A plain character test that knows nothing of quoting, so echo "a > b" counts as well. The single
// "<" and ">" tests also cover "<(" and ">(".
bool EmployeePermissionCheck::holdsUncheckableShell(const QString &command) {
    return command.contains(QLatin1String("$(")) || command.contains(u'`') || command.contains(u'\n') ||
           command.contains(u'\r') || command.contains(u'<') || command.contains(u'>');
}

bool EmployeePermissionCheck::shouldAutoApprove(PermissionService &service, const pilot::AgentPermissionRequest &request,
                                                const std::optional<QString> &projectUuid, const QString &sessionId) {
    try {
        const QString &name = request.functionName;
        const QString type = request.permissionType.isNull() ? QString() : request.permissionType;
        const Json args = requestArguments(request);
        // The agent runs a command whose question was answered as one the user allowed after
        // reading it, outside the sandbox that holds what rules let through: a remembered rule
        // answers no command, the user does on the card.
        if (isEmployeeShellTool(name))
            return false;
        // An argument that is not text throws in here and is caught below, so it ends as false
        // with a warning.
        const auto key = buildPermissionKeyForCheck(name, args);
        if (!key)
            return false;
        // The key does not name the tool: read_file and write_file on the same path give the same
        // key, and only the permission type passed along can tell them apart.
        return service.checkRememberedRule(*key, type, projectUuid, sessionId);
    } catch (const std::exception &e) {
        AILogger::warning(QStringLiteral("前端权限预检查失败，将交由用户手动决策"),
                          Json{{"error", QString::fromUtf8(e.what())}});
        return false;
    }
}

} // namespace zorv

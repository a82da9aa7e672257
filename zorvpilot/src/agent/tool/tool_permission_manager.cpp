/*
 * Decides whether a tool call may run and what it is granted. checkCall has permissionReadingOf
 * judge the call on a worker against a snapshot of the rules, then lets checkOne settle the call
 * itself and, if the call also names a file to read, a second check of that file. checkOne applies
 * the verdict first, then approvals of whole types, and puts what is left to the permission
 * callback. Rules and approved types are shared state: configure rebuilds both and addApproval
 * extends them. After a wait, _alive is looked at before a member is touched again.
 */
#include "zorvpilot/agent/tool/tool_permission_manager.h"

#include "unique_milliseconds.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/agent/tool/command_sandbox.h"
#include "zorvpilot/agent/tool/permission_rule.h"

#include <functional>

namespace zorv::pilot {
namespace {

// Stands for a tool whose call also reads a file: checked as "file_read" of that argument.
class ReadCheckTool final : public AgentTool {
public:
    ReadCheckTool(QString name, QString argKey) : _name(std::move(name)), _argKey(std::move(argKey)) {}
    QString name() const override { return _name; }
    // Has to be true: checkOne allows a tool that requires no permission at once, and the file
    // would go unjudged.
    bool requiresPermission() const override { return true; }
    QString permissionType() const override { return QStringLiteral("file_read"); }
    std::optional<QString> permissionArgKey() const override { return _argKey; }

private:
    QString _name;
    QString _argKey;
};

// What the rules make of a call, read on a worker: its resolved arguments, and the
// judgements of the call and of the file it also reads.
struct PermissionReading {
    // The judgements, the question and the denial text all work on these, not on the arguments as
    // they came in.
    Json resolved;
    std::optional<QString> readKey;
    bool reads = false;
    // Set only when the tool requires permission, as read is set only when reads is true;
    // checkCall dereferences each under the same condition.
    std::optional<PermissionJudgement> own;
    Json readArguments;
    std::optional<PermissionJudgement> read;
    // The patterns a question suggests for the judged argument (a shell line is read for it).
    std::optional<QString> ownSuggestion;
    std::optional<QString> readSuggestion;
    // A command that would run unconfined, or confined to a folder holding the home, is
    // asked about whatever lets it through; where the rules let it write besides.
    bool asksUnconfined = false;
    QStringList writableFolders;
};

// The folder a command call runs in; empty for the current one.
QString commandWorkingDirectory(const Json &arguments) {
    if (!arguments.is_object() || !arguments.contains("workingDirectory") || !arguments.at("workingDirectory").is_string())
        return {};
    return QString::fromStdString(arguments.at("workingDirectory").get<std::string>());
}

// Gives nothing when there is no key or its value is not a string.
std::optional<QString> permissionSuggestionOf(const Json &arguments, const std::optional<QString> &key, const QString &type) {
    if (!key || !arguments.is_object())
        return std::nullopt;
    const auto found = arguments.find(key->toStdString());
    if (found == arguments.end() || !found->is_string())
        return std::nullopt;
    return PermissionRule::derivePattern(QString::fromStdString(found->get<std::string>()), type);
}

PermissionReading permissionReadingOf(const std::shared_ptr<AgentTool> &tool, const PermissionConfig &rules,
                                      Json arguments) {
    PermissionReading reading;
    // Resolving comes first because the read key, the working folder and both judgements are taken
    // from the resolved form.
    reading.resolved = tool->resolveArguments(std::move(arguments));
    reading.readKey = tool->readPermissionArgKey(reading.resolved);
    // A key alone is not enough: a call that leaves its file argument out reads nothing and gets
    // no second check.
    reading.reads = reading.readKey && reading.resolved.is_object() &&
                    reading.resolved.contains(reading.readKey->toStdString());
    if (tool->runsConfined()) {
        reading.asksUnconfined = CommandSandbox::available() == CommandConfinement::none ||
                                 CommandSandbox::holdsLittle(commandWorkingDirectory(reading.resolved));
        reading.writableFolders = CommandSandbox::writableFolders(rules);
    }
    if (tool->requiresPermission()) {
        reading.own = rules.judge(tool->permissionType(), reading.resolved);
        // A pattern is prepared where a question may follow: an allowed call still leads to one
        // when asksUnconfined is set.
        if (reading.own->verdict == PermissionVerdict::ask || reading.asksUnconfined)
            reading.ownSuggestion =
                permissionSuggestionOf(reading.resolved, tool->permissionArgKey(), tool->permissionType());
    }
    if (reading.reads) {
        // Judged as a "file_read" call: its rules and approvals name the argument "path".
        reading.readArguments = Json::object();
        // The value moves from the tool's own key to "path": with the read key "source",
        // {"source": "/a/b.txt"} is judged as {"path": "/a/b.txt"}.
        reading.readArguments["path"] = reading.resolved.at(reading.readKey->toStdString());
        reading.read = rules.judge(QStringLiteral("file_read"), reading.readArguments);
        if (reading.read->verdict == PermissionVerdict::ask)
            reading.readSuggestion =
                permissionSuggestionOf(reading.readArguments, QStringLiteral("path"), QStringLiteral("file_read"));
    }
    return reading;
}

// Notes what a call let through will write, on a worker: git's files are looked at.
QCoro::Task<> notePermittedOnWorker(PermissionJudgement judgement) {
    // The closure owns the judgement while the worker runs. Its true is only a value for
    // onWorker<bool> to carry; nobody reads it.
    std::function<bool()> note = [judgement = std::move(judgement)] {
        notePermitted(judgement);
        return true;
    };
    auto noting = onWorker<bool>(std::move(note));
    co_await std::move(noting);
}

} // namespace

// Forgets the approvals collected so far, keeping only types that the new rules whitelist as a
// whole. A null config leaves neither rules nor approved types.
void ToolPermissionManager::configure(std::shared_ptr<const PermissionConfig> config) {
    _config = std::move(config);
    _alwaysAllowedTypes.clear();
    if (!_config)
        return;
    for (const auto &rule : _config->whitelist)
        if (rule.mode == PermissionMatchMode::all)
            _alwaysAllowedTypes.insert(rule.tool);
}

void ToolPermissionManager::setOnPermissionRequest(PermissionRequestCallback callback) {
    _onPermissionRequest = std::move(callback);
}

void ToolPermissionManager::setOnConfigChanged(ConfigChangedCallback callback) {
    _onConfigChanged = std::move(callback);
}

// Filled only by a refusal from the rules. checkCall clears it at its start, so after a refusal by
// the user, or for want of a callback, it is empty.
std::optional<QString> ToolPermissionManager::lastDenyReason() const { return _lastDenyReason; }

// The config is never changed in place: a new one replaces it, so a checkCall still reading on a
// worker keeps its old snapshot. Without a config the rule is added to a default one, and checkOne
// applies verdicts from then on.
void ToolPermissionManager::addApproval(const PermissionRule &rule) {
    const PermissionConfig current = _config ? *_config : PermissionConfig();
    _config = std::make_shared<const PermissionConfig>(current.addWhitelistRule(rule));
    if (rule.mode == PermissionMatchMode::all)
        _alwaysAllowedTypes.insert(rule.tool);
    if (_onConfigChanged)
        fireAndForget(_onConfigChanged(*_config));
}

QCoro::Task<PermissionDecision> ToolPermissionManager::checkPermission(std::shared_ptr<AgentTool> tool,
                                                                        Json arguments) {
    const ToolCallPermission permission = co_await checkCall(std::move(tool), std::move(arguments));
    co_return permission.decision;
}

QCoro::Task<ToolCallPermission> ToolPermissionManager::checkCall(std::shared_ptr<AgentTool> tool, Json arguments) {
    _lastDenyReason.reset();
    ToolCallPermission permission;
    // Copied into the coroutine so that the flag can still be read if the manager is gone when an
    // await returns.
    const std::shared_ptr<bool> alive = _alive;
    // The call is read on a worker (its paths and their links, a shell line, git's files),
    // so that the thread that asks, the window's, goes on meanwhile.
    const std::shared_ptr<const PermissionConfig> config = _config;
    std::function<PermissionReading()> readCall = [tool, config, arguments = std::move(arguments)]() mutable {
        return permissionReadingOf(tool, config ? *config : PermissionConfig(), std::move(arguments));
    };
    auto reading = onWorker<PermissionReading>(std::move(readCall));
    const PermissionReading judged = co_await std::move(reading);
    if (!*alive)
        co_return permission;
    permission.grant.writableFolders = judged.writableFolders;
    if (!tool->requiresPermission() && !judged.reads) {
        permission.decision = PermissionDecision::allow;
        co_return permission;
    }
    PermissionDecision decision = PermissionDecision::allow;
    if (tool->requiresPermission()) {
        auto answered = std::make_shared<bool>(false);
        decision = co_await checkOne(tool, judged.resolved, *judged.own, judged.ownSuggestion, judged.asksUnconfined,
                                     answered);
        // checkOne sets the flag once the callback has replied, even with a refusal, hence the
        // second condition. A call let through by rules or a type approval leaves it false.
        permission.grant.allowedByUser = *answered && decision != PermissionDecision::deny;
        // A refusal here ends the call before a second question, about the file, could be put.
        if (!*alive || decision == PermissionDecision::deny || !judged.reads) {
            permission.decision = decision;
            co_return permission;
        }
    }
    auto readCheck = std::make_shared<ReadCheckTool>(tool->name(), QStringLiteral("path"));
    // The confinement question belongs to the call itself, so false is passed, and the throwaway
    // flag keeps an answer about the file out of allowedByUser.
    const PermissionDecision read = co_await checkOne(readCheck, judged.readArguments, *judged.read,
                                                      judged.readSuggestion, false, std::make_shared<bool>(false));
    // A refused read refuses the whole call. Otherwise the tool's own decision is reported if it
    // has one: allow for the call and allowAlways for the file give allow, though checkOne has
    // already remembered "file_read" as approved.
    permission.decision = read == PermissionDecision::deny || !tool->requiresPermission() ? read : decision;
    co_return permission;
}

QCoro::Task<PermissionDecision> ToolPermissionManager::checkOne(std::shared_ptr<AgentTool> tool, Json arguments,
                                                                 PermissionJudgement judgement,
                                                                 std::optional<QString> suggestion, bool asksUnconfined,
                                                                 std::shared_ptr<bool> answeredByUser) {
    if (!tool->requiresPermission())
        co_return PermissionDecision::allow;
    const QString type = tool->permissionType();
    const std::optional<QString> argKey = tool->permissionArgKey();
    const std::shared_ptr<bool> alive = _alive;
    // One reading of the call serves the verdict and whether a type approval clears it.
    // Without rules the call is still read for what it writes unseen.
    if (_config) {
        const PermissionVerdict verdict = judgement.verdict;
        // Refusal is tested first, so neither a type approval nor the user can override a rule
        // that denies.
        if (verdict == PermissionVerdict::deny) {
            QString reason = QStringLiteral("权限被拒绝: 安全策略阻止了工具 \"") + tool->name() +
                             QStringLiteral("\" 的执行");
            if (argKey && arguments.is_object() && arguments.contains(argKey->toStdString())) {
                const Json &value = arguments.at(argKey->toStdString());
                const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                       : QString::fromStdString(value.dump());
                reason += QStringLiteral(" (参数: ") + text + QStringLiteral(")");
            }
            _lastDenyReason = reason;
            co_return PermissionDecision::deny;
        }
        // What runs unasked runs confined; what cannot be is asked about.
        if (verdict == PermissionVerdict::allow && !asksUnconfined) {
            co_await notePermittedOnWorker(judgement);
            co_return PermissionDecision::allow;
        }
    }
    // A type approved as a whole does not clear a line the refusing rules could not judge.
    if (_alwaysAllowedTypes.contains(type) && judgement.clearedByTypeApproval && !asksUnconfined) {
        co_await notePermittedOnWorker(judgement);
        co_return PermissionDecision::allow;
    }
    if (!_onPermissionRequest)
        co_return PermissionDecision::deny;

    std::optional<QString> argValue;
    if (argKey && arguments.is_object() && arguments.contains(argKey->toStdString()) &&
        !arguments.at(argKey->toStdString()).is_null())
        argValue = QString::fromStdString(arguments.at(argKey->toStdString()).get<std::string>());

    AgentPermissionRequest request;
    const Moment now = Moment::now();
    // The counter is kept per tool, so two questions for one tool within millisecond 1000 get the
    // numbers 1000 and 1001 in their ids.
    request.requestId = QStringLiteral("perm_") +
                        QString::number(nextUniqueMilliseconds(QStringLiteral("perm_") + tool->name(),
                                                               now.millisecondsSinceEpoch())) +
                        QStringLiteral("_") + tool->name();
    request.type = QStringLiteral("tool_execution");
    request.description = QStringLiteral("工具 \"") + tool->name() + QStringLiteral("\" 请求执行权限");
    request.functionName = tool->name();
    request.permissionPattern = type;
    request.permissionType = type;
    Json data = Json::object();
    data["toolName"] = tool->name();
    data["arguments"] = arguments;
    data["requiresPermission"] = tool->requiresPermission();
    request.data = data;
    request.permissionArgKey = argKey;
    request.permissionArgValue = argValue;
    // The pattern made on the worker is preferred; deriving one here covers a call that came
    // without it.
    if (argValue)
        request.suggestedPattern = suggestion ? *suggestion : PermissionRule::derivePattern(*argValue, type);
    request.createTime = now;

    // A copy, because the member may be replaced or destroyed while the question is open.
    const auto ask = _onPermissionRequest;
    const PermissionDecision decision = co_await ask(std::move(request));
    *answeredByUser = true;
    // Comes before the check of alive because it needs the judgement alone: a permitted call is
    // noted even if the manager is gone.
    if (decision != PermissionDecision::deny)
        co_await notePermittedOnWorker(judgement);
    if (!*alive)
        co_return decision;
    // Remembered in this object only; changing the rules and reporting the change is the work of
    // addApproval.
    if (decision == PermissionDecision::allowAlways)
        _alwaysAllowedTypes.insert(type);
    co_return decision;
}

} // namespace zorv::pilot

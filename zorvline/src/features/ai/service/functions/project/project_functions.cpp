/*
 * Answers the assistant's calls about the skills configured for a project. A call enters through
 * execute, which wraps the work in an action for FunctionExecutor; the action goes to
 * _executeInternal, which picks a handler by name. Both handlers load the project's skills from
 * ProjectServiceImpl and turn them into JSON. Configuration text passes through maskSecrets before
 * it enters a result, so a new field that carries configuration has to take the same path.
 */
#include "features/ai/service/functions/project/project_functions.h"

#include "features/ai/service/functions/function_executor.h"
#include "features/ai/service/functions/function_support.h"
#include "features/ai/service/project/project_service.h"
#include "zorvline_shared/outside_json.h"

#include <QRegularExpression>

namespace zorv {

namespace {

// The text fallback in maskSecrets writes the same three asterisks literally, so the two must
// change together.
const QString kMask = QStringLiteral("***");

// The match is unanchored and ignores case, so "apiKey" and "X-Token" count, and so does a
// harmless "keyboard".
bool namesSecret(const QString &key) {
    static const QRegularExpression secretKey(QStringLiteral("key|token|secret|password|passwd|authorization"),
                                              QRegularExpression::CaseInsensitiveOption);
    return secretKey.match(key).hasMatch();
}

// Replaces each scalar below value, numbers and booleans included, but keeps the shape and the
// nulls: {"a":"x","b":[1,null]} becomes {"a":"***","b":["***",null]}.
void maskAll(Json &value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            maskAll(it.value());
    } else if (value.is_array()) {
        for (Json &item : value)
            maskAll(item);
    } else if (!value.is_null()) {
        value = kMask;
    }
}

// Walks down until a key calls for masking, then leaves that whole subtree to maskAll.
// {"token":{"id":1},"name":"x"} becomes {"token":{"id":"***"},"name":"x"}.
void maskTree(Json &value) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (key == u"env" || key == u"headers" || namesSecret(key))
                maskAll(it.value());
            else
                maskTree(it.value());
        }
    } else if (value.is_array()) {
        for (Json &item : value)
            maskTree(item);
    }
}

// An absent configuration becomes JSON null, while a present one becomes a string of masked text,
// not a nested object.
Json maskedOrNull(const std::optional<QString> &configuration) {
    if (!configuration)
        return Json();
    return ProjectFunctions::maskSecrets(*configuration);
}

// Lets _executeInternal, which is not a coroutine itself, return an error as a task. The by-value
// parameters are kept in the coroutine frame.
QCoro::Task<FunctionResult> projectFailure(QString name, QString text) {
    co_return FunctionResult::failure(name, text);
}

} // namespace

QString ProjectFunctions::maskSecrets(const QString &configuration) {
    std::optional<Json> parsed;
    try {
        parsed = parseOutsideJson(configuration);
    } catch (...) {
        // A parse error is no failure here: the empty optional sends the text to the pattern
        // below.
        parsed.reset();
    }
    if (parsed) {
        maskTree(*parsed);
        // The result is serialized anew, so the spacing of the original text is not kept.
        return QString::fromStdString(parsed->dump());
    }
    // Not JSON: mask "name=value" and "name: value" pairs whose name looks secret.
    static const QRegularExpression pair(
        QStringLiteral(R"(((?:[A-Za-z0-9_\-]*(?:key|token|secret|password|passwd|authorization)[A-Za-z0-9_\-]*)\s*[:=]\s*)([^\s,;]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = configuration;
    // Group 1 puts back the name, the separator and the blanks around it; only the value goes.
    // "api_key = abc, mode=fast" becomes "api_key = ***, mode=fast".
    masked.replace(pair, QStringLiteral("\\1***"));
    return masked;
}

// The names must equal those compared in _executeInternal, and "skillUuid" the key read in
// _getProjectSkillDetail.
QList<FunctionDefinition> ProjectFunctions::definitions() {
    using namespace fn;
    return {
        {QStringLiteral("get_project_skills"), QStringLiteral("获取当前项目的技能列表，包含技能的标题、描述、类型和详细配置"),
         schema({})},
        {QStringLiteral("get_project_skill_detail"), QStringLiteral("获取指定技能的详细信息（标题、描述、类型等）"),
         schema({{"skillUuid", prop("string", QStringLiteral("技能UUID"))}}, {"skillUuid"})},
    };
}

QCoro::Task<FunctionResult> ProjectFunctions::execute(QString functionName, Json arguments, QString spaceId,
                                                      std::optional<QString> projectUuid,
                                                      std::optional<QString> sessionId) {
    // QCoro::Task starts running when its coroutine is called, so the work is handed over as a
    // callable, not as a task already under way.
    FunctionAction action = [functionName, arguments, spaceId, projectUuid]() {
        return _executeInternal(functionName, arguments, spaceId, projectUuid);
    };
    auto running = FunctionExecutor::executeWithPermission(arguments, std::move(action), functionName, projectUuid,
                                                           sessionId.value_or(QString()));
    FunctionResult result = co_await std::move(running);
    co_return result;
}

QCoro::Task<FunctionResult> ProjectFunctions::_executeInternal(QString functionName, Json arguments, QString spaceId,
                                                               std::optional<QString> projectUuid) {
    // Tested before the name, so a call without a project gets this answer whatever function it
    // names. The handlers can then take a plain QString.
    if (!projectUuid)
        return projectFailure(functionName, QStringLiteral("未指定项目，请先选择一个项目"));
    if (functionName == u"get_project_skills")
        return _getProjectSkills(std::move(spaceId), *projectUuid);
    if (functionName == u"get_project_skill_detail")
        return _getProjectSkillDetail(std::move(arguments), std::move(spaceId), *projectUuid);
    return projectFailure(functionName, QStringLiteral("未知函数: ") + functionName);
}

QCoro::Task<FunctionResult> ProjectFunctions::_getProjectSkills(QString spaceId, QString projectUuid) {
    const QString name = QStringLiteral("get_project_skills");
    std::function<QCoro::Task<FunctionResult>()> work = [spaceId, projectUuid, name]() -> QCoro::Task<FunctionResult> {
        auto querying = ProjectServiceImpl::getInstance(spaceId).querySkills(projectUuid);
        const QList<ZorvProjectSkill> skills = co_await std::move(querying);
        Json data = Json::object();
        // A project without skills is a success with an empty list and a message; "count" and
        // "projectUuid" are left out of this reply.
        if (skills.isEmpty()) {
            data["skills"] = Json::array();
            data["message"] = "当前项目没有配置技能";
            co_return FunctionResult::success(name, data);
        }
        Json list = Json::array();
        for (const ZorvProjectSkill &skill : skills) {
            Json item = Json::object();
            item["uuid"] = skill.uuid;
            item["title"] = fn::orNull(skill.title);
            item["description"] = fn::orNull(skill.description);
            item["type"] = skill.skillType;
            item["sortOrder"] = skill.sortOrder;
            // The listing adds just the keys that belong to the skill's type; a skill of another
            // type gets the common keys alone.
            if (skill.skillType == u"note") {
                item["noteUuid"] = fn::orNull(skill.noteUuid);
            } else if (skill.skillType == u"document") {
                item["documentUuid"] = fn::orNull(skill.documentUuid);
            } else if (skill.skillType == u"mcp") {
                item["mcpConfig"] = maskedOrNull(skill.mcpConfig);
                item["fileConfig"] = maskedOrNull(skill.fileConfig);
            }
            list.push_back(item);
        }
        data["skills"] = list;
        data["count"] = list.size();
        data["projectUuid"] = projectUuid;
        co_return FunctionResult::success(name, data);
    };
    auto guarded = fn::guard(name, QStringLiteral("获取项目技能失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

QCoro::Task<FunctionResult> ProjectFunctions::_getProjectSkillDetail(Json arguments, QString spaceId,
                                                                     QString projectUuid) {
    const QString name = QStringLiteral("get_project_skill_detail");
    std::function<QCoro::Task<FunctionResult>()> work = [arguments, spaceId, projectUuid,
                                                          name]() -> QCoro::Task<FunctionResult> {
        // Only an absent id is caught here; an id that matches nothing ends in the failure after
        // the loop.
        const std::optional<QString> skillUuid = fn::text(arguments, "skillUuid");
        if (!skillUuid)
            co_return FunctionResult::failure(name, QStringLiteral("缺少技能UUID"));
        auto querying = ProjectServiceImpl::getInstance(spaceId).querySkills(projectUuid);
        const QList<ZorvProjectSkill> skills = co_await std::move(querying);
        // The search runs over this project's skills, so the id of another project's skill is
        // reported as not found.
        for (const ZorvProjectSkill &skill : skills) {
            if (skill.uuid != *skillUuid)
                continue;
            // Stays null for a type without a hint, and the key is still written.
            Json hint;
            if (skill.skillType == u"note")
                hint = "此技能关联到笔记，可以使用笔记相关函数获取内容";
            else if (skill.skillType == u"document")
                hint = "此技能关联到文档，可以使用文档相关函数获取内容";
            else if (skill.skillType == u"mcp")
                hint = "此技能是MCP配置，包含工具定义";
            Json data = Json::object();
            data["uuid"] = skill.uuid;
            data["title"] = fn::orNull(skill.title);
            data["description"] = fn::orNull(skill.description);
            data["type"] = skill.skillType;
            data["sortOrder"] = skill.sortOrder;
            // Unlike the listing, the detail always carries all four reference and configuration
            // keys, with null for those not set.
            data["noteUuid"] = fn::orNull(skill.noteUuid);
            data["documentUuid"] = fn::orNull(skill.documentUuid);
            data["mcpConfig"] = maskedOrNull(skill.mcpConfig);
            data["fileConfig"] = maskedOrNull(skill.fileConfig);
            data["hint"] = hint;
            co_return FunctionResult::success(name, data);
        }
        co_return FunctionResult::failure(name, QStringLiteral("技能不存在: ") + *skillUuid);
    };
    auto guarded = fn::guard(name, QStringLiteral("获取技能详情失败: "), std::move(work));
    FunctionResult result = co_await std::move(guarded);
    co_return result;
}

} // namespace zorv

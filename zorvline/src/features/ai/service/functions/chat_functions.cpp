#include "features/ai/service/functions/chat_functions.h"
#include "zorvline_shared/error_report.h"

#include <map>

namespace zorv {

namespace {
std::map<int, ChatFunctionGroup> &chatFunctionGroups() {
    static std::map<int, ChatFunctionGroup> groups;
    return groups;
}
int chatFunctionNextGroupId = 1;
} // namespace

FunctionResult FunctionResult::success(QString name, std::optional<Json> data) {
    return {std::move(name), true, std::move(data), std::nullopt};
}

FunctionResult FunctionResult::failure(QString name, QString error) {
    return {std::move(name), false, std::nullopt, std::move(error)};
}

Json FunctionResult::toJson() const {
    Json j = Json::object();
    j["functionName"] = functionName;
    j["isSuccess"] = isSuccess;
    j["data"] = data ? *data : Json();
    j["error"] = error ? Json(*error) : Json();
    return j;
}

int ChatFunctions::addGroup(ChatFunctionGroup group) {
    const int id = chatFunctionNextGroupId++;
    chatFunctionGroups().emplace(id, std::move(group));
    return id;
}

void ChatFunctions::removeGroup(int id) { chatFunctionGroups().erase(id); }

QList<FunctionDefinition> ChatFunctions::allDefinitions() {
    QList<FunctionDefinition> all;
    for (auto &[id, group] : chatFunctionGroups()) {
        if (group.makeDefinitions) {
            group.definitions.append(group.makeDefinitions());
            group.makeDefinitions = nullptr;
        }
        all.append(group.definitions);
    }
    return all;
}

QCoro::Task<FunctionResult> ChatFunctions::executeFunction(QString name, Json arguments,
                                                           std::optional<QString> projectUuid,
                                                           std::optional<QString> sessionId, QString spaceId) {
    std::function<QCoro::Task<FunctionResult>(QString, Json, std::optional<QString>, std::optional<QString>, QString)>
        run;
    for (const auto &[id, group] : chatFunctionGroups())
        if (group.owns && group.owns(name)) {
            run = group.execute;
            break;
        }
    if (!run)
        co_return FunctionResult::failure(name, QStringLiteral("未知函数: ") + name);
    std::exception_ptr failure;
    try {
        auto pending9 = run(name, std::move(arguments), projectUuid, sessionId, spaceId);
        FunctionResult result = co_await std::move(pending9);
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return FunctionResult::failure(name, QStringLiteral("执行函数失败: ") + describeException(failure).text);
}

} // namespace zorv

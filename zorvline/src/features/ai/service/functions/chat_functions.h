#pragma once
// The assistant functions a model may call, by group. Each group says which names it
// owns, offers its definitions and runs its functions; the dispatcher never raises.
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zorv {

struct FunctionDefinition {
    QString name;
    QString description;
    Json parameters = Json::object();
};

struct FunctionResult {
    QString functionName;
    bool isSuccess = false;
    std::optional<Json> data;
    std::optional<QString> error;

    static FunctionResult success(QString name, std::optional<Json> data = std::nullopt);
    static FunctionResult failure(QString name, QString error);
    Json toJson() const;
};

struct ChatFunctionGroup {
    std::function<bool(const QString &name)> owns;
    QList<FunctionDefinition> definitions;
    // Makes the definitions at their first read instead (a catalogue's schemas take a while to
    // build, and the program installs its groups as it starts).
    std::function<QList<FunctionDefinition>()> makeDefinitions;
    std::function<QCoro::Task<FunctionResult>(QString name, Json arguments, std::optional<QString> projectUuid,
                                              std::optional<QString> sessionId, QString spaceId)>
        execute;
};

class ChatFunctions {
public:
    // The id to remove the group with.
    static int addGroup(ChatFunctionGroup group);
    static void removeGroup(int id);

    static QList<FunctionDefinition> allDefinitions();
    // "未知函数: <name>" when no group owns the name; "执行函数失败: <error>" when it raises.
    static QCoro::Task<FunctionResult> executeFunction(QString name, Json arguments,
                                                       std::optional<QString> projectUuid,
                                                       std::optional<QString> sessionId, QString spaceId);
};

} // namespace zorv

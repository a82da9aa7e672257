#pragma once
// The assistant's project skill functions: the skills of the chat session's project.
// Configurations reach the model with their secrets masked.
#include "features/ai/service/functions/chat_functions.h"

namespace zorv {

class ProjectFunctions {
public:
    static QList<FunctionDefinition> definitions();
    static QCoro::Task<FunctionResult> execute(QString functionName, Json arguments, QString spaceId,
                                               std::optional<QString> projectUuid, std::optional<QString> sessionId);
    static QCoro::Task<FunctionResult> _executeInternal(QString functionName, Json arguments, QString spaceId,
                                                        std::optional<QString> projectUuid);

    // The configuration text with every value under "env" and "headers", and every value
    // whose key names a key, token, secret or password, replaced by "***".
    static QString maskSecrets(const QString &configuration);

private:
    static QCoro::Task<FunctionResult> _getProjectSkills(QString spaceId, QString projectUuid);
    static QCoro::Task<FunctionResult> _getProjectSkillDetail(Json arguments, QString spaceId, QString projectUuid);
};

} // namespace zorv

/*
 * Classifies assistant failures and gives each class its fixed texts. An exception is turned into
 * text by the logger, matched against lower-case fragments to find a code, then built into an
 * error and logged. The four text functions read one table by the code's numeric value, so the
 * table and the enum must stay in step.
 */
#include "features/ai/service/ai_error.h"
#include "features/ai/service/ai_logger.h"

#include <QStringList>

namespace zorv {

namespace {
struct AiErrorTexts {
    const char *name;
    const char *code;
    const char *technical;
    const char *user;
};
// Row order must equal the order of AIErrorCode, because the enum value is the index. For example,
// timeout has the value 5 and reads row 5, counted from 0. A new code needs its row at the same
// position.
const AiErrorTexts kAiErrorTexts[] = {
    {"configInvalid", "CONFIG_INVALID", "AI配置无效", "AI配置无效，请检查设置"},
    {"providerNotSet", "PROVIDER_NOT_SET", "AI提供商未设置", "AI未配置，请先选择AI提供商"},
    {"apiKeyMissing", "API_KEY_MISSING", "API密钥缺失", "API密钥未设置，请在设置中配置"},
    {"apiKeyInvalid", "API_KEY_INVALID", "API密钥无效", "API密钥验证失败，请检查配置"},
    {"networkError", "NETWORK_ERROR", "网络连接失败", "网络连接失败，请检查网络设置"},
    {"timeout", "TIMEOUT", "请求超时", "请求超时，请稍后重试"},
    {"rateLimitExceeded", "RATE_LIMIT_EXCEEDED", "请求频率超限", "请求过于频繁，请稍后再试"},
    {"serviceUnavailable", "SERVICE_UNAVAILABLE", "服务不可用", "AI服务暂时不可用，请稍后重试"},
    {"sessionNotFound", "SESSION_NOT_FOUND", "会话未找到", "会话未找到，请重新开始"},
    {"unknown", "UNKNOWN", "未知错误", "发生未知错误，请重试"},
};
// The search is case-sensitive. Callers lower the text first, so the pieces must be written in
// lower case.
bool aiErrorContainsAny(const QString &text, std::initializer_list<const char *> pieces) {
    for (const char *p : pieces)
        if (text.contains(QString::fromUtf8(p)))
            return true;
    return false;
}
} // namespace

QString aiErrorCodeName(AIErrorCode code) { return QString::fromUtf8(kAiErrorTexts[int(code)].name); }
QString aiErrorCodeText(AIErrorCode code) { return QString::fromUtf8(kAiErrorTexts[int(code)].code); }
QString aiErrorTechnicalText(AIErrorCode code) { return QString::fromUtf8(kAiErrorTexts[int(code)].technical); }
QString aiErrorUserText(AIErrorCode code) { return QString::fromUtf8(kAiErrorTexts[int(code)].user); }

// _what is built by toString(), which reads code and message. This works because both are declared
// before _what and members are initialised in declaration order.
AIError::AIError(AIErrorCode c, QString m)
    : code(c), message(std::move(m)), userMessage(aiErrorUserText(c)), _what(toString().toStdString()) {}

AIError AIError::create(AIErrorCode code, std::exception_ptr error, const std::optional<QString> &stackTrace,
                        const std::optional<QString> &technicalMessage) {
    // A given technical message replaces the table's text even when it is empty. The user message
    // still comes from the code.
    AIError made(code, technicalMessage ? *technicalMessage : aiErrorTechnicalText(code));
    Json extra = Json::object();
    extra["errorCode"] = aiErrorCodeText(code);
    AILogger::error(made.message, error, stackTrace, extra);
    return made;
}

AIError AIError::fromException(std::exception_ptr error, const std::optional<QString> &stackTrace) {
    // A null error gives the text "null", which matches no fragment and is therefore classified as
    // unknown.
    return create(parseErrorCode(AILogger::errorText(error)), error, stackTrace);
}

// The first match wins, so the order of the tests matters: "Network timeout" becomes networkError,
// not timeout.
AIErrorCode AIError::parseErrorCode(const QString &errorText) {
    const QString t = errorText.toLower();
    if (aiErrorContainsAny(t, {"network", "socket"}))
        return AIErrorCode::networkError;
    if (aiErrorContainsAny(t, {"timeout"}))
        return AIErrorCode::timeout;
    if (aiErrorContainsAny(t, {"rate limit", "429"}))
        return AIErrorCode::rateLimitExceeded;
    if (aiErrorContainsAny(t, {"unavailable", "503"}))
        return AIErrorCode::serviceUnavailable;
    if (aiErrorContainsAny(t, {"auth", "401", "api key"}))
        return AIErrorCode::apiKeyInvalid;
    if (aiErrorContainsAny(t, {"not found", "404"}))
        return AIErrorCode::sessionNotFound;
    return AIErrorCode::unknown;
}

// This list is wider than the one in parseErrorCode: a text with only "502" is classified as
// unknown there, yet counts as retryable here.
bool AIError::defaultIsRetryable(const QString &errorText) {
    return aiErrorContainsAny(errorText.toLower(), {"network", "socket", "connection", "timeout", "econnrefused",
                                                    "econnreset", "408", "429", "500", "502", "503", "504"});
}

QString AIError::toString() const {
    return QStringLiteral("AIError(code: AIErrorCode.") + aiErrorCodeName(code) + QStringLiteral(", message: ") +
           message + u')';
}

} // namespace zorv

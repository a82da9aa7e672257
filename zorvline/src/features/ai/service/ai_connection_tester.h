#pragma once
// Checks a model configuration with one short chat request.
#include "features/ai/service/entity/ai_provider_config.h"
#include "zorvpilot/llm/llm_cancel_token.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zorv {

class AIConfigServiceImpl;

struct AIConnectionTestResult {
    bool success = false;
    QString message;

    QString toString() const;
};

class AIConnectionTester {
public:
    // Never fails: every outcome is a result with its message. Cancelling the token aborts
    // the request in flight (its connection is closed) and ends the test as a failure.
    static QCoro::Task<AIConnectionTestResult> testFromConfigInfo(AIConfigInfo info,
                                                                  AIConfigServiceImpl *configService = nullptr,
                                                                  pilot::LlmCancelToken cancel = {});
    static QCoro::Task<AIConnectionTestResult> testFromProviderConfig(AIProviderConfig config,
                                                                      pilot::LlmCancelToken cancel = {});
};

} // namespace zorv

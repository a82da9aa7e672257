#pragma once
// Checks a model configuration with one short chat request.
#include "entity/ai/ai_provider_config.h"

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
    // Never fails: every outcome is a result with its message.
    static QCoro::Task<AIConnectionTestResult> testFromConfigInfo(AIConfigInfo info,
                                                                  AIConfigServiceImpl *configService = nullptr);
    static QCoro::Task<AIConnectionTestResult> testFromProviderConfig(AIProviderConfig config);
};

} // namespace zorv

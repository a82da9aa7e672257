#pragma once
// The compression section of a provider configuration: the model's context window and
// how much of it the kept history may fill.
#include "zorvline_shared/json_fwd.h"

#include <QString>

#include <cstdint>

namespace zorv::pilot {

class AdaptiveTokenEstimator;

struct ContextCompressionConfig {
    int maxContextTokens = 0; // 0 or less: compression off
    int reservedOutputTokens = 4096;
    int recentTurnsKeep = 3;
    int toolResultMaxChars = 200;
    int summaryMaxTokens = 500; // kept and written back; nothing reads it
    int cooldownMessageCount = 10;
    double compressionTargetRatio = 0.7;

    // Throws std::invalid_argument for a value of the wrong kind.
    static ContextCompressionConfig fromMap(const Json &map);
    Json toMap() const;
    // maxContextTokens × compressionTargetRatio, halves away from zero.
    std::int64_t targetThreshold() const;
    QString toString() const;
};

} // namespace zorv::pilot

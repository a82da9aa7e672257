#pragma once
// The progress of one series of retries of an LLM call.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct AgentRetryProgress {
    int attempt = 0; // the retry about to run or run last, from 1
    int maxRetries = 0;
    std::optional<QString> error;
    QStringList errors; // oldest first
    std::optional<std::int64_t> delayMs;
    std::optional<Moment> nextRetryAt;
    bool contextOverflow = false;
    bool contextCompressed = false;
    Moment updatedAt = Moment::now();

    // attempt ÷ maxRetries, 1.0 without a maximum.
    double progress() const;

    // Optional keys only when set; "progress" is written, never read.
    Json toMap() const;
    // Numbers are truncated; a missing "errors" becomes the one "error" or empty.
    static AgentRetryProgress fromMap(const Json &map);
};

} // namespace zorv::pilot

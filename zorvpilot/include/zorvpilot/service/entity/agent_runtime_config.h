#pragma once
// The slice of a parent agent's configuration that its sub-agents inherit.
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

struct AgentRuntimeConfig {
    // The parent's provider configuration in map form; none without a provider.
    std::optional<Json> providerConfig;
    // The "systemPrompt" entry of the parent's context.
    std::optional<QString> systemPrompt;
    // The parent's "projectUuid", "projectName", "projectContext", "workPath",
    // "additionalInfo" and "metadata" entries that are present; none when none are.
    std::optional<Json> extraContext;
};

} // namespace zorv::pilot

#pragma once
// The project handed to an agent.
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

struct ProjectData {
    std::optional<QString> projectUuid;
    std::optional<QString> projectName;
    std::optional<QString> projectContext;
    std::optional<QString> workPath;
    std::optional<QString> additionalInfo;
    std::optional<Json> metadata;

    // Each key only when set.
    Json toMap() const;
    static ProjectData fromMap(const Json &map);
    // "ProjectData(projectUuid: …, projectName: …, workPath: …)", null for an unset field.
    QString toString() const;
};

} // namespace zorv::pilot

#pragma once
// The phone project pages hold the agent package's projects as the App's project records:
// the conversion both ways and the normalising of optional texts.
#include "features/ai/service/project/project_records.h"
#include "zorvpilot/persistence/entities/project_entity.h"

#include <QString>

#include <optional>

namespace zorv {

// The entity as a record: uuid lower-cased, deleted exactly when the entity's value is 1.
ZorvProject zorvProjectFromAgentProject(const pilot::ProjectEntity &entity);

// An entity from a record (none for a new project) and the texts to store. Carried from the
// record: uuid, userId, the delete and create fields and updateBy; the space id, title and
// the three optional texts are the arguments as given. Without a record: a new uuid, created
// now. The update time is always now.
struct AgentProjectTexts {
    QString spaceId;
    QString title;
    std::optional<QString> description;
    std::optional<QString> workPath;
    std::optional<QString> gitUrl;
};
pilot::ProjectEntity agentProjectFromZorvProject(const std::optional<ZorvProject> &record, const AgentProjectTexts &texts);

// The text trimmed; none when that is empty.
std::optional<QString> projectOptionalText(const QString &text);

} // namespace zorv

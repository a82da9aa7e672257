/*
 * Copies projects field by field between the entity and the record the phone pages use, filling in
 * uuid and times where a new project has none.
 */
#include "features/ai/mobile/project/project_mapper.h"

#include "features/ai/ui/employee/project_tab/project_tab_controller.h"

#include <QUuid>

namespace zorv {

ZorvProject zorvProjectFromAgentProject(const pilot::ProjectEntity &entity) {
    ZorvProject p;
    p.id = std::nullopt;
    // Lower case matters because lookups such as MobileProjectListPage::card() compare uuids with
    // ==, which is case sensitive.
    p.uuid = entity.uuid.toLower();
    p.userId = entity.userId;
    p.spaceId = entity.spaceId;
    p.title = entity.title;
    p.description = entity.description;
    p.workPath = entity.workPath;
    p.gitUrl = entity.gitUrl;
    p.deleted = entity.deleted == 1;
    p.deleteBy = entity.deleteBy;
    p.deleteTime = entity.deleteTime;
    p.createBy = entity.createBy;
    p.createTime = entity.createTime;
    p.updateBy = entity.updateBy;
    p.updateTime = entity.updateTime;
    return p;
}

pilot::ProjectEntity agentProjectFromZorvProject(const std::optional<ZorvProject> &record, const AgentProjectTexts &texts) {
    // Read once, so that a new project's create and update times are exactly equal.
    const Moment now = Moment::now();
    pilot::ProjectEntity e;
    e.uuid = record ? record->uuid : QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.userId = record ? record->userId : std::nullopt;
    e.spaceId = texts.spaceId;
    e.title = texts.title;
    e.description = texts.description;
    e.workPath = texts.workPath;
    e.gitUrl = texts.gitUrl;
    // The flag is rebuilt from the record's bool: an entity value of 2 is read as not deleted and
    // comes back as 0.
    e.deleted = record && record->deleted ? 1 : 0;
    e.deleteBy = record ? record->deleteBy : std::nullopt;
    e.deleteTime = record ? record->deleteTime : std::nullopt;
    e.createBy = record ? record->createBy : std::nullopt;
    // A record without a create time is treated like a new project here and gets the present time.
    e.createTime = record && record->createTime ? *record->createTime : now;
    e.updateBy = record ? record->updateBy : std::nullopt;
    e.updateTime = now;
    return e;
}

std::optional<QString> projectOptionalText(const QString &text) { return ProjectTabController::optionalText(text); }

} // namespace zorv

/*
 * Holds the state behind the project picker and its form: which mode is on, the project being
 * edited and the four texts. The enter methods fill the form, saveProject sends it as a create or
 * an update, then broadcasts, reloads and returns to the list through cancelEdit. Deleting skips
 * the form but reloads the same way. Both coroutines turn exceptions into a log line and a toast,
 * and touch members after an await only once a QPointer shows that the controller still exists.
 */
#include "features/ai/mobile/employee/detail/project_config/mobile_project_config_controller.h"
#include "moc_mobile_project_config_controller.cpp"

#include "core/space/space_util.h"
#include "features/ai/service/project/project_device_sync.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/project_manager.h"

#include <QPointer>

namespace zorv {

MobileProjectConfigController::MobileProjectConfigController(std::optional<QString> currentProjectUuid,
                                                             std::shared_ptr<pilot::AgentClock> clock, QObject *parent)
    : ProjectTabController(std::move(clock), parent), _currentProjectUuid(std::move(currentProjectUuid)) {
    _emptyOnFailedLoad = true;
}

void MobileProjectConfigController::onReplace(QWidget *context, ui::MvcController *previous) {
    ProjectTabController::onReplace(context, previous);
    auto *old = qobject_cast<MobileProjectConfigController *>(previous);
    if (!old)
        return;
    // Carries a half-typed form over to the new controller. The current project uuid is not
    // copied, so the value given to the new controller's constructor stands.
    _formMode = old->_formMode;
    _edited = old->_edited;
    _saving = old->_saving;
    name = old->name;
    description = old->description;
    workPath = old->workPath;
    gitUrl = old->gitUrl;
}

void MobileProjectConfigController::toast(const QString &text) const {
    if (onToast)
        onToast(text);
}

QString MobileProjectConfigController::title() const {
    if (!_formMode)
        return QStringLiteral("项目配置");
    return _edited ? QStringLiteral("编辑项目") : QStringLiteral("新建项目");
}

// Clearing _edited is what makes saveProject take its create branch. The texts are emptied here
// because cancelEdit leaves the last ones in place.
void MobileProjectConfigController::enterCreateMode() {
    _formMode = true;
    _edited.reset();
    name.clear();
    description.clear();
    workPath.clear();
    gitUrl.clear();
    _saving = false;
    updateView();
}

// Keeps a full copy of the project, not just the shown texts, because saveProject builds the
// update from it. Absent optional values show as empty fields.
void MobileProjectConfigController::enterEditMode(const pilot::ProjectEntity &project) {
    _formMode = true;
    _edited = project;
    name = project.title;
    description = project.description.value_or(QString());
    workPath = project.workPath.value_or(QString());
    gitUrl = project.gitUrl.value_or(QString());
    _saving = false;
    updateView();
}

void MobileProjectConfigController::cancelEdit() {
    _formMode = false;
    _edited.reset();
    _saving = false;
    updateView();
}

QCoro::Task<> MobileProjectConfigController::saveProject() {
    if (name.trimmed().isEmpty()) {
        toast(QStringLiteral("请输入项目名称"));
        co_return;
    }
    QPointer<MobileProjectConfigController> self(this);
    // The page gives the save button no handler while this is set; the method itself does not test
    // it.
    _saving = true;
    updateView();
    try {
        pilot::DeviceClient *client = deviceClient();
        // Thrown inside the try so that a missing client ends in the same catch as a failed call,
        // which also resets _saving.
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        const Moment now = Moment::now();
        QString uuid;
        if (!_edited) {
            std::optional<pilot::ProjectEntity> created = newProject(name, description, workPath, gitUrl);
            created->spaceId = SpaceUtil::getCurrentSpaceId();
            created->createTime = now;
            created->updateTime = now;
            const pilot::ProjectEntity stored = co_await client->projectManager().createProject(*created);
            uuid = stored.uuid;
        } else {
            // Starting from the copy keeps the values the form does not show. _edited itself stays
            // unchanged, so a failed update can be retried from the same base.
            pilot::ProjectEntity changed = *_edited;
            changed.title = name.trimmed();
            changed.description = optionalText(description);
            changed.workPath = optionalText(workPath);
            changed.gitUrl = optionalText(gitUrl);
            changed.updateTime = now;
            co_await client->projectManager().updateProject(changed);
            uuid = changed.uuid;
        }
        if (!self)
            co_return;
        co_await broadcastProject(uuid);
        if (!self)
            co_return;
        // Reloading before cancelEdit means the list is refreshed by the time the form closes.
        co_await loadProjects();
        if (!self)
            co_return;
        cancelEdit();
        toast(QStringLiteral("项目保存成功"));
    } catch (...) {
        // The failure is logged even when the controller is gone; only the toast and the reset
        // need it. Form mode and texts stay, so the user can try again.
        const QString text = describeException(std::current_exception()).text;
        LogUtil::print(QStringLiteral("保存项目失败: ") + text);
        if (self) {
            toast(QStringLiteral("保存项目失败: ") + text);
            _saving = false;
            updateView();
        }
    }
}

// The project is taken by value so that the coroutine owns its copy across the awaits, whatever
// happens to the caller's list.
QCoro::Task<> MobileProjectConfigController::deleteProject(pilot::ProjectEntity project) {
    QPointer<MobileProjectConfigController> self(this);
    try {
        pilot::DeviceClient *client = deviceClient();
        if (!client)
            throw std::runtime_error("设备连接尚未就绪，请稍后再试");
        co_await ProjectDeviceSync::deleteProjectWithSync(*client, project.uuid);
        if (!self)
            co_return;
        co_await loadProjects();
        if (!self)
            co_return;
        toast(QStringLiteral("项目已删除"));
    } catch (...) {
        const QString text = describeException(std::current_exception()).text;
        LogUtil::print(QStringLiteral("删除项目失败: ") + text);
        if (self)
            toast(QStringLiteral("删除项目失败: ") + text);
    }
}

} // namespace zorv

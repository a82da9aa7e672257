#pragma once
// The fixture data of the composer's screenshot pages, built in memory (screenshot mode runs in
// the user's own space, so nothing is written there): model configurations of this device,
// other devices and the agent, projects with CJK titles, 60 file operations with long paths,
// eight specs of every status and 120 to-do topics.
#include "features/ai/service/entity/ai_provider_config.h"
#include "features/ai/service/entity/ai_work_items.h"
#include "features/ai/ui/file_operations_popup/file_operation_item.h"
#include "features/ai/ui/todo_popup/todo_trigger_button.h"
#include "zorvpilot/persistence/entities/project_entity.h"

#include <QList>
#include <QWidget>


namespace zorv {

class ChatInputEditor;
class ModelSelectorController;
class ProjectSelectorController;

namespace composer_debug {

QList<AIConfigInfo> configs();
QList<pilot::ProjectEntity> projects();
QList<FileOperationItem> fileOperations(int count);
QList<SpecItemData> specs();
TodoTrayData todo();
// Controllers that hold the fixture data and load nothing.
ModelSelectorController *modelController(QObject *owner);
ProjectSelectorController *projectController(QObject *owner);
// A composer with both selectors, an attachment waiting and a line of text typed once it is
// on screen.
ChatInputEditor *composer(ModelSelectorController *model, ProjectSelectorController *project);

// A page's ground in the neutral background colour.
class Surface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace composer_debug
} // namespace zorv

/*
 * Shows the controller's state as a single exchangeable child: a progress ring while projects
 * load, otherwise a chip with the selected project's title that opens the picker when tapped. Each
 * build discards the former child and makes a new one, so nothing may rely on a chip across
 * builds.
 */
#include "features/ai/ui/project_selector/project_selector_view.h"
#include "moc_project_selector_view.cpp"

#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "kit/progress/composer_progress_ring.h"
#include "features/ai/ui/shared/composer_selector_chip.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>

namespace zorv {

ProjectSelectorView::ProjectSelectorView(ProjectSelectorController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ProjectSelectorView"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // Maximum lets the control shrink but not grow beyond its size hint, so it stays as wide as
    // its content.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

ProjectSelectorController *ProjectSelectorView::selectorController() const {
    // The constructor accepts only this controller type, which is what the unchecked cast relies
    // on.
    return static_cast<ProjectSelectorController *>(controller());
}

// Null while the ring is shown, because the cast then fails.
ComposerSelectorChip *ProjectSelectorView::chip() const { return qobject_cast<ComposerSelectorChip *>(_content.data()); }

void ProjectSelectorView::build() {
    ProjectSelectorController *c = selectorController();
    if (!c)
        return;
    delete _content.data();
    QWidget *content = nullptr;
    if (c->isLoading()) {
        content = new ComposerProgressRing(26, 14, this);
    } else {
        const std::optional<pilot::ProjectEntity> selected = c->selectedProject();
        QPointer<ProjectSelectorController> controller(c);
        QPointer<ProjectSelectorView> self(this);
        content = new ComposerSelectorChip({.icon = QStringLiteral("folder"),
                                            .text = selected ? selected->title : QStringLiteral("选择项目"),
                                            .trailingIcon = QStringLiteral("arrow-up-down"),
                                            .height = 26,
                                            .maxTextWidth = 160,
                                            .onTap = [controller, self] {
                                                // If the view is gone, the null context makes the
                                                // controller find a window itself.
                                                if (controller)
                                                    fireAndForget(controller->openProjectPicker(self));
                                            }},
                                           this);
    }
    content->setObjectName(QStringLiteral("ProjectSelectorContent"));
    layout()->addWidget(content);
    _content = content;
}

} // namespace zorv

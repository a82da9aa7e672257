#pragma once
// The project selector on screen: a ring while loading, else a chip with the chosen project's
// title ("选择项目" without one) that opens the project picker.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

class ProjectSelectorController;
class ComposerSelectorChip;

class ProjectSelectorView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ProjectSelectorView(ProjectSelectorController *controller, QWidget *parent = nullptr);
    ProjectSelectorController *selectorController() const;
    // The chip, null while loading.
    ComposerSelectorChip *chip() const;

protected:
    void build() override;

private:
    QPointer<QWidget> _content;
};

} // namespace zorv

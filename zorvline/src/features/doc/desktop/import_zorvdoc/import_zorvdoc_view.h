#pragma once
// "导入 ZorvDoc 文档仓库": choose the folder, scan it, confirm what will be created with a
// preview of the groups and their trees, follow the import and its log, read the outcome.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopDialogFrame;
class ImportZorvdocController;

class ImportZorvdocDialogContent : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 720;
    static constexpr double dialogHeight = 640;

    explicit ImportZorvdocDialogContent(ImportZorvdocController *controller, QWidget *parent = nullptr);
    ImportZorvdocController *importController() const;
    DesktopDialogFrame *frame() const { return _frame; }

protected:
    void build() override;

private:
    QWidget *buildSelectRepoStep();
    QWidget *buildScanningStep();
    QWidget *buildConfirmImportStep();
    QWidget *buildImportingStep();
    QWidget *buildCompletedStep();
    DesktopDialogFrame *_frame = nullptr;
};

struct ImportZorvdocDialog {
    static QCoro::Task<> show(QWidget *context);
};

} // namespace zorv

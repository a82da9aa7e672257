#pragma once
// "导入ZIP": choose the archive, confirm what its manifest says, follow the import with
// "取消导入", and see the outcome. Escape closes the file step and steps back from the
// confirmation; while the import runs the dialog cannot be closed.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopDialogFrame;
class ZipImportController;

class ZipImportDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 560;

    explicit ZipImportDialog(ZipImportController *controller, QWidget *parent = nullptr);
    ZipImportController *importController() const;
    DesktopDialogFrame *frame() const { return _frame; }

    static QCoro::Task<> show(QWidget *context);

protected:
    void build() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildContent();
    QWidget *buildSelectFileView();
    QWidget *buildConfirmView();
    QWidget *buildProgressView();
    QWidget *buildCompleteView();
    QList<QWidget *> buildFooter();
    DesktopDialogFrame *_frame = nullptr;
};

} // namespace zorv

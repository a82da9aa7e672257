#pragma once
// "导出 ZIP": the five kinds of the current space as tiles with their counts, the chosen
// range, the export's progress with "取消导出", and the outcome with what was written.
// The dialog cannot be closed while an export runs.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class DesktopButton;
class DesktopDialogFrame;
class ZipExportController;

class ZipExportDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 680;
    // The grid has 3 columns from this content width on, else 2.
    static constexpr double threeColumnWidth = 620;

    explicit ZipExportDialog(ZipExportController *controller, QWidget *parent = nullptr);
    ZipExportController *exportController() const;
    DesktopDialogFrame *frame() const { return _frame; }

    // Opens the dialog with a new controller; completes when it has closed.
    static QCoro::Task<> show(QWidget *context);

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildContent();
    QWidget *buildConfigView();
    QWidget *buildProgressView();
    QWidget *buildCompleteView();
    QList<QWidget *> buildFooter();
    int _columns = 0;
    DesktopDialogFrame *_frame = nullptr;
};

} // namespace zorv

#pragma once
// The data import wizard page ("/desktop/import"): the step indicator, the step's content
// (source cards, selectable rows of local users, spaces and accounts, the confirmation)
// and the footer; keys: Escape back (or out on the first step), arrows back and on.
#include "zorv_ui/mvc_view.h"

namespace zorv {

class DesktopImportController;

class DesktopImportView : public ui::MvcView {
    Q_OBJECT
public:
    explicit DesktopImportView(DesktopImportController *controller, QWidget *parent = nullptr);
    DesktopImportController *importController() const;
    QWidget *card() const { return _card; }

protected:
    void build() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildStepContent();
    QWidget *buildIntro();
    QWidget *buildLocal();
    QWidget *buildSpace();
    QWidget *buildServer();
    QWidget *buildConfirm();
    QWidget *buildFooter();
    QWidget *_cardHost = nullptr;
    QWidget *_card = nullptr;
};

} // namespace zorv

#pragma once
// The phone's project configuration page ("/mobile/ai/project-config"): the projects as a
// picker that answers a project, a NoProjectResult or nothing, and the form that creates
// or edits one.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

class QVBoxLayout;

namespace zorv {

class DesktopText;
class DesktopTextField;
class MobileProjectConfigController;

class MobileProjectConfigPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileProjectConfigPage(MobileProjectConfigController *controller, QWidget *parent = nullptr);
    MobileProjectConfigController *configController() const;
    DesktopText *titleText() const { return _title; }

protected:
    void build() override;

private:
    QWidget *projectList();
    QWidget *form();
    void choose(const QVariant &result);
    DesktopText *_title = nullptr;
    QWidget *_plus = nullptr;
    QVBoxLayout *_body = nullptr;
    QPointer<QWidget> _content;
    QPointer<QWidget> _footer;
    QVBoxLayout *_column = nullptr;
};

void installMobileProjectConfigRoute();

} // namespace zorv

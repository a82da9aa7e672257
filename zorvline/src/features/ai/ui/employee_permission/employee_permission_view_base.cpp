/*
 * Gives the permission pages a scroll area for their content and starts rule changes on the
 * controller. A page fills the column from newContent() and hands the widget to showContent(),
 * which swaps out the previous one. Changes are started without waiting for them to finish.
 */
#include "features/ai/ui/employee_permission/employee_permission_view_base.h"
#include "moc_employee_permission_view_base.cpp"

#include "features/ai/ui/employee_permission/employee_permission_parts.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv {

EmployeePermissionViewBase::EmployeePermissionViewBase(EmployeePermissionController *controller, QWidget *parent)
    : MvcView(controller, parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Content wider than the view cannot be scrolled to sideways, so rows have to be able to
    // shrink.
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(_scroll);
    // A handler that is already set stays in place.
    if (controller && !controller->onToast)
        controller->onToast = [this](const QString &text) { EmployeePermissionParts::toast(this, text); };
}

// Null without a controller or with one of another type, which is why the start methods test it.
EmployeePermissionController *EmployeePermissionViewBase::permissions() const {
    return qobject_cast<EmployeePermissionController *>(controller());
}

// The column pointer must not be null. The content has no parent until showContent() takes it.
QWidget *EmployeePermissionViewBase::newContent(const QMargins &margins, QVBoxLayout **column) const {
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, EmployeePermissionParts::colors().background);
    content->setPalette(pal);
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(margins);
    (*column)->setSpacing(8);
    return content;
}

void EmployeePermissionViewBase::showContent(QWidget *content) {
    // Read before the old content is taken out, which would lose the position.
    const int scrolled = _scroll->verticalScrollBar()->value();
    // takeWidget passes ownership here. Deletion is deferred because the rebuild may come from a
    // click handler still running inside the old content.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    _scroll->setWidget(content);
    // The bar limits the value to its range, so shorter content ends up at its bottom.
    _scroll->verticalScrollBar()->setValue(scrolled);
}

// The controller takes the rule by value, so the running task has its own copy after this returns.
void EmployeePermissionViewBase::startAdd(const EmployeePermissionRule &rule, bool whitelist) {
    if (EmployeePermissionController *c = permissions())
        fireAndForget(whitelist ? c->addWhitelistRule(rule) : c->addBlacklistRule(rule));
}

void EmployeePermissionViewBase::startReplace(const EmployeeRulePtr &old, const EmployeePermissionRule &rule,
                                              bool whitelist) {
    // One save: the old rule out and the new one last.
    if (EmployeePermissionController *c = permissions())
        fireAndForget(whitelist ? c->replaceWhitelistRule(old, rule) : c->replaceBlacklistRule(old, rule));
}

// The shared pointer passed on keeps the rule alive during the save, even if the lists are
// rebuilt.
void EmployeePermissionViewBase::startRemove(const EmployeeRulePtr &rule, bool whitelist) {
    if (EmployeePermissionController *c = permissions())
        fireAndForget(whitelist ? c->removeWhitelistRule(rule) : c->removeBlacklistRule(rule));
}

} // namespace zorv

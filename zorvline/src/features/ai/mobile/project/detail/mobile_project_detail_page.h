#pragma once
// The phone page of one agent project ("/mobile/project/detail", the uuid as the payload):
// name, description, work path and Git address edited in place and saved when an edit ends,
// the id (copied on a tap) and the times, and a delete with sync. Updates run one at a time,
// each on the newest stored project, so a second edit never undoes the first; an edit under
// way when the page closes is saved.
#include "features/ai/service/project/project_records.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace zorv {

class DesktopButton;
class MobileKitText;
struct RouteState;
namespace detail {
class InlineEditableText;
}

class MobileProjectDetailController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    // One field's change, applied to the newest stored project.
    using Change = std::function<void(ZorvProject &)>;

    explicit MobileProjectDetailController(QString projectUuid = QString(), QObject *parent = nullptr);
    QString projectUuid;
    std::optional<ZorvProject> project;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    QCoro::Task<> refresh();
    // Queues a change of the project; it runs after those queued before it, also when the
    // page has gone meanwhile.
    void updateProject(Change change);
    QCoro::Task<> deleteProject();
    QCoro::Task<> confirmDeleteProject();
    void copyId();

    // "2024-03-05 09:07" in local time; "未知" for none.
    static QString formatDateTime(const std::optional<Moment> &time);
    // True while no queued update is waiting or running.
    static bool updatesIdle();
    // Asks before the delete; true for "删除". Tests replace it.
    static std::function<QCoro::Task<bool>(QWidget *context, QString title)> &deleteConfirm();
};

class MobileProjectDetailPage : public ui::MvcView {
    Q_OBJECT
public:
    static inline const QString kGitExample = QStringLiteral("例如: https://github.com/user/repo.git");
    explicit MobileProjectDetailPage(MobileProjectDetailController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileProjectDetailController *detailController() const;

    // "loading", "missing" or "project"; the title shown; the editors by field
    // ("title", "description", "workPath", "gitUrl"); the read-only rows' values.
    QString bodyState() const { return _state; }
    QString titleText() const;
    detail::InlineEditableText *editor(const QString &field) const;
    QString metaValue(const QString &label) const;
    QWidget *metaRow(const QString &label) const;
    DesktopButton *deleteButton() const { return _delete; }

protected:
    void build() override;

private:
    void buildEditors();
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QWidget *_missing = nullptr;
    QWidget *_loading = nullptr;
    DesktopButton *_delete = nullptr;
    QWidget *_meta = nullptr;
    detail::InlineEditableText *_title = nullptr;
    detail::InlineEditableText *_description = nullptr;
    detail::InlineEditableText *_workPath = nullptr;
    detail::InlineEditableText *_gitUrl = nullptr;
    std::shared_ptr<std::optional<ZorvProject>> _shownProject;
    QString _state;
};

} // namespace zorv

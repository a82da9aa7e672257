#pragma once
// The phone project list ("/mobile/project/list"): the current space's agent projects, newest
// update first, reloaded 300 ms after the last change or sync event and pulled from the other
// devices a second after one comes online; a project opens, or is deleted with sync after a
// confirming sheet; "+" leads to "/mobile/project/create".
#include "features/ai/service/project/project_records.h"
#include "features/ai/ui/employee/project_tab/project_tab_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zorv {

class MobileTouchScroll;
struct MobileActionSheetItem;
struct RouteState;

class MobileProjectListController : public ProjectTabController {
    Q_OBJECT
public:
    using ProjectTabController::ProjectTabController;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    // Takes over the list and the loading flag, and listens as the first controller did; a
    // load the old one had under way is run again for this one.
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    // The projects as records, in the manager's order.
    QList<ZorvProject> projectList() const;
    bool isLoadingList() const { return loading(); }

    void openProject(const QString &uuid);
    QCoro::Task<> navigateToCreate();
    void showPageMenu();
    void showProjectActions(const ZorvProject &project);
    void confirmDeleteProject(const ZorvProject &project);
    void navigateBack();

    // The card's creation time: "刚刚", "5分钟前", "1小时前", "3天前", then "2024-03-05".
    static QString formatDateTime(const std::optional<Moment> &time, const Moment &now);
    // Opens an action sheet; tests replace it.
    static std::function<void(QWidget *context, QString title, QList<MobileActionSheetItem> items)> &sheetOpener();

private:
    QPointer<QWidget> _context;
};

class MobileProjectListPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileProjectListPage(MobileProjectListController *controller, QWidget *parent = nullptr);
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    MobileProjectListController *list() const;

    // "loading", "empty" or "list"; the cards' uuids top to bottom; a card by uuid.
    QString bodyState() const { return _state; }
    QStringList cardOrder() const;
    QWidget *card(const QString &uuid) const;
    QWidget *addButton() const { return _add; }
    QWidget *menuButton() const { return _menu; }
    MobileTouchScroll *pull() const { return _pull; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *projectCard(const ZorvProject &project);
    void placeAddButton();
    QScrollArea *_scroll = nullptr;
    MobileTouchScroll *_pull = nullptr;
    QWidget *_add = nullptr;
    QWidget *_menu = nullptr;
    QString _state;
};

} // namespace zorv

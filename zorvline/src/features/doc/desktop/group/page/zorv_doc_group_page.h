#pragma once
// The repository page ("/doc/repo/:docRepoId", "/doc/group/:docGroupId"): the
// title bar, the document tree beside the content panes, and the status bar
// with the repository, group and page crumbs. A repository that no longer
// exists sends the user to "/doc".
#include "zorv_ui/mvc_view.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace zorv {

class DesktopButton;
class DesktopPageWrapper;
class ZorvDocGroupController;
class ZorvDocPageView;
struct RouteState;

class ZorvDocGroupPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvDocGroupPage(ZorvDocGroupController *controller, QWidget *parent = nullptr);
    ~ZorvDocGroupPage() override;

    ZorvDocGroupController *groupController() const;
    DesktopPageWrapper *wrapper() const;
    ZorvDocPageView *pageView() const;
    DesktopButton *searchButton() const { return _searchButton; }
    DesktopButton *settingsButton() const { return _settingsButton; }

    static QWidget *buildRepoRoute(QWidget *context, const RouteState &state);
    static QWidget *buildGroupRoute(QWidget *context, const RouteState &state);
    static void registerRoutes();

protected:
    void build() override;

private:
    // What the title bar shows, and what the status bar's crumbs show.
    QString frameSignature() const;
    QString breadcrumbSignature() const;
    // The crumbs' titles and items.
    std::pair<QStringList, QVariant> breadcrumbs();
    void leaveForEntry();
    // The body for a group id that leads to no repository: "文档分组不存在" and the way to "/doc".
    QWidget *makeMissingState();

    QPointer<DesktopPageWrapper> _wrapper;
    QPointer<ZorvDocPageView> _pageView;
    QString _frameSignature;
    QString _breadcrumbSignature;
    DesktopButton *_searchButton = nullptr;
    DesktopButton *_settingsButton = nullptr;
    quint64 _versionListener = 0;
    bool _leaving = false;
};

} // namespace zorv

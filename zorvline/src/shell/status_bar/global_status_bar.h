#pragma once
// The thin bar at the bottom of every desktop page: the menu bar and the
// breadcrumb trail (with an in-place rename for crumbs that allow it) on the
// left; the task timer, the terminal button and the sync state on the right.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QPointer>

#include <vector>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

class GlobalStatusBarController;
class DesktopButton;

// One crumb of the trail.
struct StatusBarBreadcrumbItem {
    std::optional<QString> title;
    // When present the crumb shows an edit button and the rename dialog saves through it.
    std::function<QCoro::Task<>(QString newTitle)> onTitleChanged;
    QString editTooltip = QStringLiteral("编辑标题");
    QString editDialogTitle = QStringLiteral("编辑标题");
    QString editFieldLabel = QStringLiteral("标题");
    QString emptyTitle = QStringLiteral("未命名");

    // The trimmed title, or emptyTitle when that is empty.
    QString displayTitle() const;
};

class GlobalStatusBar : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int barHeight = 30;

    GlobalStatusBar(GlobalStatusBarController *controller, QStringList breadcrumbs = {},
                    QList<StatusBarBreadcrumbItem> breadcrumbItems = {}, QWidget *parent = nullptr);
    ~GlobalStatusBar() override;

    GlobalStatusBarController *statusController() const;
    // Inputs the page frame passes through from the page.
    void setBreadcrumbs(QStringList breadcrumbs);
    void setBreadcrumbItems(QList<StatusBarBreadcrumbItem> items);
    // The path of the page's route; decides the default crumbs.
    void setRoutePath(QString path);

    // The crumbs shown: the items, else the texts, else the route's defaults.
    QList<StatusBarBreadcrumbItem> resolvedBreadcrumbs() const;
    static QStringList defaultBreadcrumbs(const QString &path);

    // Parts, for tests and the page frame.
    DesktopButton *syncButton() const { return _syncButton; }
    DesktopButton *terminalButton() const { return _terminalButton; }
    QWidget *crumbRow() const { return _crumbRow; }
    QWidget *timerView() const { return _timerView; }
    QWidget *menuBar() const { return _menuBar; }

    // Asks for a new title and saves it through the crumb's callback; failures go to the
    // toolkit's error reporter under "zorvline status bar".
    static QCoro::Task<> editBreadcrumbTitle(QWidget *context, StatusBarBreadcrumbItem item);

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildCrumbs();
    // Leading crumbs (with the chevron after each) give way while the row is too narrow for
    // all of them; the last crumb always shows.
    void fitCrumbs();
    void rebuildSyncButton();

    QStringList _breadcrumbs;
    QList<StatusBarBreadcrumbItem> _breadcrumbItems;
    QString _routePath;
    bool _built = false;
    QWidget *_crumbRow = nullptr;
    // Each crumb's widget and the chevron before it (none for the first).
    std::vector<std::pair<QWidget *, QWidget *>> _crumbParts;
    QWidget *_menuBar = nullptr;
    QPointer<QWidget> _timerView;
    DesktopButton *_terminalButton = nullptr;
    DesktopButton *_syncButton = nullptr;
    QWidget *_syncIcon = nullptr;
    QPointer<GlobalStatusBarController> _listenedController;
    std::uint64_t _syncListenerId = 0;
};

// The turning icon of the syncing state: one turn of 6.28 radians a second,
// restarted by a 100 ms watchdog whenever it stopped.
class RotatingSyncIcon : public QWidget {
    Q_OBJECT
public:
    RotatingSyncIcon(QString iconName, QColor iconColor, double size = 18, double padding = 0,
                     QWidget *parent = nullptr);
    ~RotatingSyncIcon() override;
    double angle() const; // radians
    bool isSpinning() const;
    const QString &iconName() const { return _name; }
    // A colour worked out at every paint (a theme token); it wins over the given colour.
    void setColorBuilder(std::function<QColor()> builder) { _colorBuilder = std::move(builder); }
    QColor color() const { return _colorBuilder ? _colorBuilder() : _color; }
    QSize sizeHint() const override { return minimumSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Private;
    Private *d;
    QString _name;
    QColor _color;
    std::function<QColor()> _colorBuilder;
    double _size;
    double _padding;
};

} // namespace zorv

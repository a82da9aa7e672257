#pragma once
// The 36 px title bar of every desktop page: sidebar button, back / forward /
// create, module tabs, the back or close-pinned-view button, the title (auth
// routes), the window drag area and the page's actions (the avatar first,
// 10 px apart). On the auth routes only the title, the back button and the
// page actions show.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopPageWrapper;
class GlobalNavButtons;
class GlobalRouteHistoryService;
class UserAvatarButton;
class WindowDragToMoveArea;

class ZorvAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    struct Settings {
        std::optional<QString> title;
        QWidget *breadcrumb = nullptr;
        QList<QWidget *> actions;
        bool showSidebarButton = false;
        std::optional<QString> backRoute;
        bool popOnBack = false;
        bool showNavButtons = true;
        std::function<void()> onSidebarToggle;
        bool sidebarExpanded = true;
        std::optional<QString> sidebarTooltip;
        // The current path; the router's location when none.
        std::optional<QString> location;
        GlobalRouteHistoryService *history = nullptr;
    };

    explicit ZorvAppBar(Settings settings, QWidget *parent = nullptr);
    ~ZorvAppBar() override;

    // Exact, whole-path comparison with the five auth routes; a query is not part of the path.
    static bool isAuthPage(const QString &location);
    struct ModuleTab {
        QString label;
        QString prefix;
        bool active = false;
    };
    // The three module tabs for a path (a plain prefix test).
    static QList<ModuleTab> moduleTabs(const QString &path);

    const Settings &settings() const { return _settings; }
    bool isAuth() const { return _isAuth; }
    DesktopButton *sidebarButton() const { return _sidebar; }
    GlobalNavButtons *navButtons() const { return _nav; }
    QList<DesktopButton *> moduleButtons() const { return _modules; }
    // The strip of module tabs; left out (with the line before it) while the bar is too narrow
    // for it, so that the buttons around it keep their room.
    QWidget *moduleStrip() const { return _moduleStrip; }
    // Instead of the strip when it finds no room, while it has room itself: a button whose menu
    // lists the three modules (the current one disabled) and goes where the tabs go.
    DesktopButton *moduleSwitch() const { return _moduleSwitch; }
    DesktopButton *backButton() const { return _back; }
    QWidget *titleLabel() const { return _title; }
    WindowDragToMoveArea *dragArea() const { return _drag; }
    UserAvatarButton *avatarButton() const { return _avatar; }
    // The trailing items in order, the gaps left out.
    QList<QWidget *> trailingItems() const { return _trailing; }
    // Finds the enclosing page wrapper again and follows its pinned view.
    void attachToWrapper();
    // As narrow as the row without the module tabs.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void syncBackButton();
    void fitToWidth();
    int rowWidth(bool withModuleTabs) const;
    void openModuleMenu();
    QString currentPath() const;
    Settings _settings;
    bool _isAuth = false;
    DesktopButton *_sidebar = nullptr;
    GlobalNavButtons *_nav = nullptr;
    QList<DesktopButton *> _modules;
    QWidget *_moduleStrip = nullptr;
    DesktopButton *_moduleSwitch = nullptr;
    QWidget *_moduleSwitchBox = nullptr;
    QList<QWidget *> _row;
    DesktopButton *_back = nullptr;
    QWidget *_title = nullptr;
    WindowDragToMoveArea *_drag = nullptr;
    UserAvatarButton *_avatar = nullptr;
    QList<QWidget *> _trailing;
    QPointer<DesktopPageWrapper> _wrapper;
    QMetaObject::Connection _wrapperConnection;
};

} // namespace zorv

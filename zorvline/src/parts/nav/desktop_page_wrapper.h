#pragma once
// The frame of the main desktop pages: the page's title bar on top, the drawer,
// the body beside the AI chat pane (a split layout), the pinned view over the
// body, the status bar at the bottom and the page background. The auth routes
// get neither status bar nor background.
//
// The status bar comes through a slot (`setStatusBarSlot`) that the status bar
// fills; until then a plain stand-in row shows the crumbs.
#include "zorv_ui/mvc_controller.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

namespace ui {
class SplitLayout;
class SplitLayoutController;
} // namespace ui

class BackgroundPatternNotifier;
class PinnedView;
class PinnedViewController;
class ZorvAppBar;
class ZorvDrawerView;

class DesktopPageWrapper : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        ZorvAppBar *appBar = nullptr;
        QWidget *body = nullptr;
        // The page's own status-bar controller; the wrapper makes and owns one when none.
        ui::MvcController *statusBarController = nullptr;
        QStringList breadcrumbTitles;
        // The status bar's crumb items (a list of its item type); they win over the titles.
        QVariant breadcrumbItems;
        // The current path; the router's location when none.
        std::optional<QString> location;
        // The background's pattern source; the shared one when none.
        BackgroundPatternNotifier *patterns = nullptr;
    };

    // How the status bar is made: its controller, and its view for a controller and crumbs.
    struct StatusBarSlot {
        std::function<ui::MvcController *()> makeController;
        std::function<QWidget *(ui::MvcController *controller, const QStringList &titles, const QVariant &items)> makeStatusBar;
        // onDispose, then the controller's end; deletion by default.
        std::function<void(ui::MvcController *controller)> disposeController;
        // Gives a status bar it made other crumbs in place.
        std::function<void(QWidget *statusBar, const QStringList &titles, const QVariant &items)> updateBreadcrumbs;
    };
    static void setStatusBarSlot(StatusBarSlot slot);
    static const StatusBarSlot &statusBarSlot();
    // Fills the slot with the desktop status bar and its controller (start-up; the shell defines it).
    static void installGlobalStatusBar();

    // The chat pane as the last page left it, for this run only.
    static inline std::optional<double> rememberedPanelWidth;
    static inline std::optional<double> rememberedRestoreWidth;

    explicit DesktopPageWrapper(Settings settings, QWidget *parent = nullptr);
    ~DesktopPageWrapper() override;

    // The nearest wrapper around the context (the context itself included), or null.
    static DesktopPageWrapper *of(QWidget *context);
    // A page's frame made anew around the same body inside the page's layout: the old
    // frame goes, and a widget of the body that had the keyboard focus keeps it.
    static DesktopPageWrapper *replaceFrame(QWidget *page, DesktopPageWrapper *old, Settings settings);

    // Other crumbs in the status bar, in place: the frame, its body and the chat pane stay.
    void setBreadcrumbs(QStringList titles, QVariant items);

    bool isAuth() const { return _isAuth; }
    ZorvAppBar *appBar() const { return _settings.appBar; }
    QWidget *body() const { return _settings.body; }
    QWidget *statusBar() const { return _statusBar; }
    QWidget *background() const { return _background; }
    ui::MvcController *statusBarController() const { return _controller; }
    bool ownsStatusBarController() const { return _ownsController; }
    ui::SplitLayout *splitLayout() const { return _split; }
    ui::SplitLayoutController *splitLayoutController() const { return _splitController; }
    QWidget *chatPane() const { return _chatPane; }
    PinnedView *pinnedView() const { return _pinnedView; }
    PinnedViewController *pinnedViewController() const { return _pinnedController; }

    bool isPinnedViewShown() const;
    void showPinnedView(std::function<QWidget *(QWidget *parent)> builder);
    void hidePinnedView();

    // The scaffold drawer (a fresh controller every build).
    ZorvDrawerView *drawer() const { return _drawer; }
    bool isDrawerOpen() const;
    void openDrawer();
    void closeDrawer();

    // The page built again with another status-bar controller: an owned one that is
    // replaced is disposed after the current frame, never during the update.
    void setStatusBarController(ui::MvcController *controller);

Q_SIGNALS:
    void pinnedViewChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void attachController(ui::MvcController *given);
    void buildContent();
    void placeDrawer();
    static void disposeController(ui::MvcController *controller);

    Settings _settings;
    bool _isAuth = false;
    QPointer<ui::MvcController> _controller;
    bool _ownsController = false;
    ui::SplitLayoutController *_splitController = nullptr;
    ui::SplitLayout *_split = nullptr;
    QWidget *_chatPane = nullptr;
    PinnedViewController *_pinnedController = nullptr;
    PinnedView *_pinnedView = nullptr;
    QWidget *_content = nullptr;
    QWidget *_stack = nullptr;
    QWidget *_statusBar = nullptr;
    QWidget *_statusHost = nullptr;
    QWidget *_background = nullptr;
    ZorvDrawerView *_drawer = nullptr;
    QWidget *_scrim = nullptr;
};

} // namespace zorv

#pragma once
// The phone layout's root page ("/mobile"): four tab views above a bottom bar (笔记, 文档, 消息,
// 我的) and the side drawer. Each tab view is built on the tab's first visit and stays alive while
// the page lives; the controller owns the tabs' controllers and hands them to every rebuild of
// the route.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QStackedLayout;

namespace zorv {

class MobileDrawer;
class MobileDrawerController;
class MobileDrawerLayer;
class MobileListTabSource;
class MobileMainPage;
class MobileNoteTabSource;

// The handle through which the tab views reach the page that shows them; a rebuilt route keeps it.
struct MobileMainScaffoldKey {
    QPointer<MobileMainPage> page;
};

class MobileMainController : public ui::MvcContextController {
    Q_OBJECT
public:
    static inline const QString importPath = QStringLiteral("/mobile/import/source");
    static constexpr int tabCount = 4;

    explicit MobileMainController(bool import = false, QObject *parent = nullptr);
    ~MobileMainController() override;

    bool importFlag() const { return _import; }
    const std::shared_ptr<MobileMainScaffoldKey> &scaffoldKey() const { return _scaffoldKey; }
    int currentTab() const { return _currentTab; }
    const QSet<int> &builtTabs() const { return _builtTabs; }
    bool isTabInitialized(int index) const { return _builtTabs.contains(index); }

    // The tabs' controllers, made on the first call and kept; none while the tab's slot is empty.
    MobileNoteTabSource *noteController();
    MobileListTabSource *docController();
    MobileDrawerController *drawerController();
    // Tab controllers made elsewhere (fixtures of captures and benchmarks) in place of the slots'
    // factories; only before the first use of each, owned by this controller from then on.
    void adoptTabControllers(MobileNoteTabSource *notes, MobileListTabSource *docs);
    // The views of the 消息 and 我的 tabs make their own controllers: the one of the built view.
    ui::MvcController *messageController() const;
    ui::MvcController *userController() const;

    // The bar's tap handler: another tab becomes current (and built); the active 笔记 or 文档
    // item tapped again scrolls its list to the top.
    void setIndex(int index);
    // Opens the drawer of the page behind the scaffold key, when it is shown.
    void openDrawer();

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

private:
    friend class MobileMainPage;
    void takeOver(MobileMainController *old);
    void listenToVersion();

    bool _import = false;
    bool _importScheduled = false;
    std::shared_ptr<MobileMainScaffoldKey> _scaffoldKey;
    int _currentTab = 0;
    QSet<int> _builtTabs{0};
    MobileNoteTabSource *_note = nullptr;
    MobileListTabSource *_doc = nullptr;
    MobileDrawerController *_drawer = nullptr;
    // The tab views the page built, by index (the page owns them).
    std::array<QPointer<QWidget>, tabCount> _tabViews;
};

class MobileBottomNav;

class MobileMainPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileMainPage(MobileMainController *controller, QWidget *parent = nullptr);
    ~MobileMainPage() override;
    MobileMainController *mainController() const;

    // The tab view of an index, none before its first visit.
    QWidget *tabView(int index) const;
    // The stand-in or view shown for each index (an empty box until built).
    QWidget *tabHost(int index) const;
    int shownTab() const;
    MobileBottomNav *bottomNav() const { return _nav; }

    Q_INVOKABLE void openDrawer() { openDrawer(true); }
    // Without the slide, at once (captures).
    void openDrawer(bool animated);
    void closeDrawer();
    bool isDrawerOpen() const;
    // The drawer has slid fully in (or there is none).
    bool isDrawerSettled() const;
    MobileDrawer *drawer() const;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeDrawer();

    QWidget *_body = nullptr;
    QStackedLayout *_stack = nullptr;
    std::array<QWidget *, MobileMainController::tabCount> _hosts{};
    MobileBottomNav *_nav = nullptr;
    MobileDrawerLayer *_drawerLayer = nullptr;
    QWidget *_edge = nullptr;
};

// The bottom bar: four equal items, the selected one tinted; only 我的 carries the update dot.
class MobileBottomNav : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString icon;
        QString label;
    };
    static const QList<Item> &items();
    static constexpr int itemHeight = 56;

    explicit MobileBottomNav(QWidget *parent = nullptr);
    void setState(int current, bool hasUpdate);
    int current() const { return _current; }
    bool showsBadge() const { return _hasUpdate; }
    // Where an item lies, in the bar.
    QRect itemRect(int index) const;
    std::function<void(int index)> onTap;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int _current = 0;
    bool _hasUpdate = false;
    int _pressed = -1;
};

// Registers the route "/mobile".
void installMobileMainRoutes();

} // namespace zorv

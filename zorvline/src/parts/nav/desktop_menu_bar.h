#pragma once
// The application menu of the desktop window: a "menu" icon button at the left
// end of the status bar opening a cascading menu (文件, 账户, 设置).
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zorv {

class DesktopButton;
namespace ui {
class CustomMenuController;
class CustomMenuAnchor;
} // namespace ui

// One entry of the menu tree: a row, a submenu or a divider.
struct MenuBarEntry {
    QString icon;
    QString label;
    bool divider = false;
    bool dot = false; // the trailing update dot
    QList<MenuBarEntry> children;
    std::function<void(QWidget *context)> action;
    bool isSubmenu() const { return !children.isEmpty(); }
};

class DesktopMenuBar : public QWidget {
    Q_OBJECT
public:
    explicit DesktopMenuBar(QWidget *parent = nullptr);
    ~DesktopMenuBar() override;

    // The tree as it stands: signed-in state and update state read now.
    QList<MenuBarEntry> menuTree();
    static bool isSignedIn();

    DesktopButton *trigger() const { return _trigger; }
    void openMenu();
    void closeMenu();
    bool isMenuOpen() const;
    // The open menu's rows, top level first (for tests and captures).
    QWidget *menuPanel() const;
    int rebuildCount() const { return _rebuilds; }

    // "新建笔记": the result, or a toast "创建笔记失败: " with the error.
    QCoro::Task<> handleCreateNote();
    // "退出登录": asks, then signs this device out and shows "/login".
    QCoro::Task<> handleLogout();

private:
    void rebuildMenu();
    // The menu's button or one of its rows.
    bool menuBarHoldsKeyboard(const QWidget *widget) const;

    DesktopButton *_trigger = nullptr;
    ui::CustomMenuController *_controller = nullptr;
    QPointer<ui::CustomMenuAnchor> _anchor;
    std::uint64_t _userListener = 0;
    std::uint64_t _versionListener = 0;
    int _rebuilds = 0;
    QPointer<QWidget> _focusBefore;
    bool _menuHeldKeyboard = false;
};

// The toast of the desktop shell (a short message near the bottom of the window).
void showShellToast(QWidget *context, const QString &text);

} // namespace zorv

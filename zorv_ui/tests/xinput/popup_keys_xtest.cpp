// Every kind of popup, menu, dialog and toast the kit makes, sent Enter, Space, Escape, Tab, the
// arrows, Home/End and Page Up/Down by real X input (xdotool on the test's own display): nothing
// ends the program, Enter and Space run the highlighted entry or press the focused button, Escape
// closes the popup, and a key nobody takes reaches nothing behind it.
#include "../popup_test_window.h"
#include "zorv_ui/custom_alert_dialog.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/hover_drop_down_menu.h"
#include "zorv_ui/menu_item_button.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toast_overlay.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zorv;
using namespace zorv::ui;
using namespace zorv::ui::popup_test;

namespace {

// Input is made by a separate xdotool process, so it comes through the X server like a user's.
// Nothing here handles Qt events except waitUntil, so what a key or click causes is seen only
// after the events are pumped.
struct KitX {
    // Both are needed: xdotool drives an X display, so under another platform plugin its keys
    // would not reach these windows. The test is skipped when this is false.
    static bool available() {
        return QGuiApplication::platformName() == QLatin1String("xcb") &&
               !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    }
    // Blocks until the tool has exited and drops its exit code. Callers learn whether the input
    // took effect from what it changes, through waitUntil or XKeyArrivals.
    static void run(const QStringList &args) { QProcess::execute(QStringLiteral("xdotool"), args); }
    // Each key pressed and released as the keyboard would, by its X name ("Return", "shift+Tab").
    static void key(const QString &keys) { run({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20"), keys}); }
    // A pointer already at the target is first put one pixel to the right, so that the second call
    // is a real movement: from (850, 650) it goes to (851, 650) and back.
    static void moveTo(QPoint global) {
        if (QCursor::pos() == global)
            run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x() + 1), QString::number(global.y())});
        run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()), QString::number(global.y())});
    }
    static void click() { run({QStringLiteral("click"), QStringLiteral("1")}); }
    // The condition is tested before the clock, so one that already holds returns true without
    // handling any event, and the last batch of events still gets its test before the wait gives
    // up with false. The short sleep keeps the loop from taking a whole core.
    static bool waitUntil(const std::function<bool()> &condition, int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }
};

// A content that takes no key at all and counts the presses of each key it is given.
class KeyIgnoringContent : public QWidget {
public:
    QMap<int, int> presses;

protected:
    // Overriding event() rather than keyPressEvent() catches Tab and Backtab too, which
    // QWidget::event would otherwise use to move the focus.
    bool event(QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return QWidget::event(event);
        ++presses[static_cast<QKeyEvent *>(event)->key()];
        // For key events QApplication looks at the accepted flag as well as the return value. An
        // ignored press goes on to the parent widget even though true is returned, which is how a
        // key that nobody takes travels upwards.
        event->ignore();
        return true;
    }
    void paintEvent(QPaintEvent *) override {}
};

// The keys that came from the X server: each release of a key that is no modifier, at a window.
class XKeyArrivals : public QObject {
public:
    // A filter on the application object sees the events of all objects in the main thread, so one
    // press or release passes here several times on its way from the window to the focused widget.
    // The checks in eventFilter pick out one of these.
    XKeyArrivals() { qApp->installEventFilter(this); }
    ~XKeyArrivals() override { qApp->removeEventFilter(this); }
    int released = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // isWindowType() is true for a QWindow and false for a QWidget, so a release counts where
        // it enters Qt and not again at the widgets it is forwarded to. spontaneous() leaves out
        // events made inside the program. A release follows its press, so counting releases means
        // the press has been delivered as well.
        if (event->type() == QEvent::KeyRelease && watched->isWindowType() && event->spontaneous()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // "shift+Tab" releases two keys but is one entry in a list of keys. Leaving out the
            // modifier keeps the count at one per entry, which the test compares with the number
            // it sent.
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
                ++released;
        }
        return false;
    }
};

// Installed on the stage's top-level window, so it counts presses that arrive at the window widget
// itself, for example one the page button ignored. A press that the button accepts stops there and
// is not counted.
class PageKeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

// What one case opened, and how to tell what became of it.
struct Opened {
    // Called again and again, also after the popup has gone, so the openers capture a QPointer or
    // a shared holder: a deleted popup reads as closed instead of being a dangling pointer.
    std::function<bool()> isOpen;
    // Done once the popup is shown and holds what the keys go to.
    std::function<bool()> ready = [] { return true; };
};

// The test builds one of these per case, so focus, counters and the record of runs start fresh.
// The page button belongs to the window, and handlers share the record through its shared_ptr.
struct KitStage {
    PopupTestWindow w{QSize(900, 700)};
    QPushButton *page = nullptr;
    PageKeyCounter pageKeys;
    int pageClicks = 0;
    // What the entries and buttons ran, in order.
    std::shared_ptr<QStringList> ran = std::make_shared<QStringList>();
    // Keeps the task of a menu shown by a coroutine for as long as the stage lives. Nothing awaits
    // it; the test judges the menu by isOpen and by what was recorded.
    QCoro::Task<> running;

    KitStage() {
        page = new QPushButton(QStringLiteral("页面按钮"), &w.window);
        page->setGeometry(20, 20, 140, 32);
        page->show();
        // The handler captures this, so the stage has to stay at the address where it was built.
        QObject::connect(page, &QPushButton::clicked, page, [this] { ++pageClicks; });
        w.window.move(0, 0);
        // X refuses the input focus to a window that is not viewable yet, so the exposure has to
        // come before windowfocus. The window must then be active before the page button can
        // really hold the keyboard.
        KitX::waitUntil([&] { return w.window.windowHandle() && w.window.windowHandle()->isExposed(); });
        KitX::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(w.window.winId())});
        KitX::waitUntil([&] { return w.window.isActiveWindow(); });
        page->setFocus();
        w.window.installEventFilter(&pageKeys);
        // The pointer rests away from every popup: no row is under it.
        KitX::moveTo(w.window.mapToGlobal(QPoint(850, 650)));
    }
    // The returned handler holds the shared list and not the stage, so it stays valid by itself.
    // It hides the menu before it records the name; with a null row it only records.
    std::function<void(QWidget *)> record(const QString &name) {
        auto log = ran;
        return [log, name](QWidget *row) {
            if (row)
                hideDropMenu(row);
            log->append(name);
        };
    }
    // Gives one plain row, one disabled row and one with a level below it. The disabled row has a
    // recorder too, so running it by mistake would put 禁用 in the record and fail the comparison.
    // The index assignments depend on this order.
    QList<DropMenu> dropItems() {
        QList<DropMenu> items{DropMenu::text(QStringLiteral("新建"), record(QStringLiteral("新建"))),
                              DropMenu::text(QStringLiteral("禁用"), record(QStringLiteral("禁用"))),
                              DropMenu::text(QStringLiteral("更多"))};
        items[1].enabled = false;
        items[2].children = QList<DropMenu>{DropMenu::text(QStringLiteral("导出"), record(QStringLiteral("导出"))),
                                            DropMenu::text(QStringLiteral("删除"), record(QStringLiteral("删除")))};
        return items;
    }
    // The last popup in the overlay's list, or null when there is no overlay or it is empty.
    // Openers use it to pick up the popup they have just shown, and the test uses it to clear away
    // what is left.
    PopupWindowWidget *topPopup() const {
        PopupOverlay *overlay = PopupOverlay::find(page);
        return overlay && !overlay->popups().isEmpty() ? overlay->popups().last() : nullptr;
    }
};

// The content pointer is written during the call and not captured by the returned checks, so the
// caller may drop it straight afterwards. Readiness asks for the focus on the popup itself,
// because a plain QWidget has no focus policy and the content would not take it.
Opened openIgnoringPopup(KitStage &s, bool modal, QPointer<KeyIgnoringContent> *content) {
    auto *c = new KeyIgnoringContent;
    *content = c;
    QPointer<PopupWindowWidget> popup = PopupOverlay::of(s.page)->showPopup(c, modal);
    return {[popup] { return popup && popup->isOpen(); },
            [popup] { return popup && QApplication::focusWidget() == popup.data(); }};
}

// The modal argument has no effect when mouse is true, as that way of showing gets no options
// here.
Opened openDropMenu(KitStage &s, bool modal, bool mouse) {
    if (mouse) {
        s.running = showMouseDropMenu(s.page, QRectF(200, 120, 0, 0), s.dropItems());
    } else {
        DropMenuOptions options;
        options.modal = modal;
        s.running = showDropMenu(s.page, s.dropItems(), std::nullopt, 40, 180, options);
    }
    // Read straight after the show call, without handling events in between, so the popup has to
    // be in the overlay by the time that call returns its task.
    QPointer<PopupWindowWidget> popup = s.topPopup();
    return {[popup] { return popup && popup->isOpen(); },
            [popup] { return popup && QApplication::focusWidget() == popup.data(); }};
}

// The field is added before the button and so comes first in the focus chain. The case that sends
// Tab, Tab, Space counts on this: the first Tab lands on the field, the second on 应用, and Space
// presses it. Readiness stays at its default, so being open is enough.
Opened openCustomDropMenu(KitStage &s) {
    auto log = s.ran;
    s.running = showCustomDropMenu(
        [log](QWidget *) {
            auto *box = new QWidget;
            auto *row = new QHBoxLayout(box);
            auto *field = new QLineEdit;
            auto *ok = new QPushButton(QStringLiteral("应用"));
            QObject::connect(ok, &QPushButton::clicked, ok, [log, ok] {
                log->append(QStringLiteral("应用"));
                hideDropMenu(ok);
            });
            row->addWidget(field);
            row->addWidget(ok);
            return box;
        },
        s.page, 60, 300);
    QPointer<PopupWindowWidget> popup = s.topPopup();
    return {[popup] { return popup && popup->isOpen(); }};
}

// Shared with the readiness check, which keeps it alive after the opener returns. It does not own
// the two objects: both are children of the stage's window and go with it.
struct AnchorHolder {
    CustomMenuController *controller = nullptr;
    CustomMenuAnchor *anchor = nullptr;
};

// A menu button of the kit: 打开, 另存为 › (PDF, 图片), 关闭 (disabled: no action). Each entry's
// action closes the whole menu first, as the screens' menus do.
Opened openMenuAnchor(KitStage &s, std::shared_ptr<AnchorHolder> holder) {
    auto log = s.ran;
    holder->controller = new CustomMenuController(&s.w.window);
    QPointer<CustomMenuController> rootController(holder->controller);
    // Makes a builder for one entry. The builder copies all it needs, because it may run after
    // this function has returned, and gives a new button on each call. Without an action onPressed
    // stays empty, which is what makes the entry disabled.
    auto entry = [log, rootController](const QString &label, bool withAction = true) -> CustomMenuAnchor::ItemBuilder {
        return [log, rootController, label, withAction](QWidget *) -> QWidget * {
            MenuItemButton::Settings b;
            b.label = label;
            if (withAction)
                b.onPressed = [log, rootController, label] {
                    if (rootController)
                        rootController->close();
                    log->append(label);
                };
            return new MenuItemButton(b);
        };
    };
    auto *subController = new CustomMenuController(&s.w.window);
    CustomMenuAnchor::Settings sub;
    sub.controller = subController;
    // These entries come from the same factory as the root's, so pressing 图片 closes the root
    // controller, not the submenu's own, before it is recorded.
    sub.items = {entry(QStringLiteral("PDF")), entry(QStringLiteral("图片"))};
    sub.builder = [](QWidget *, CustomMenuController *c) -> QWidget * {
        MenuItemButton::Settings b;
        b.label = QStringLiteral("另存为");
        QPointer<CustomMenuController> pc(c);
        // Pressing this entry opens its submenu and does not close it again, unlike the root
        // trigger below, which toggles.
        b.onPressed = [pc] {
            if (pc)
                pc->open();
        };
        return new MenuItemButton(b);
    };
    CustomMenuAnchor::Settings root;
    root.controller = holder->controller;
    // The middle builder captures the submenu's settings by value, since the local variable is
    // gone by the time the menu builds its entries later.
    root.items = {entry(QStringLiteral("打开")),
                  [sub](QWidget *) -> QWidget * { return new CustomMenuAnchor(sub); },
                  entry(QStringLiteral("关闭"), false)};
    root.builder = [](QWidget *, CustomMenuController *c) -> QWidget * {
        MenuItemButton::Settings b;
        b.label = QStringLiteral("菜单");
        QPointer<CustomMenuController> pc(c);
        b.onPressed = [pc] {
            if (pc)
                pc->isOpen() ? pc->close() : pc->open();
        };
        return new MenuItemButton(b);
    };
    holder->anchor = new CustomMenuAnchor(root, &s.w.window);
    holder->anchor->setGeometry(300, 20, 120, 36);
    holder->anchor->show();
    // The menu is opened through its controller, and the focus then goes to the trigger. Keys
    // therefore start outside the entries, and the first Down is what brings them to 打开.
    holder->controller->open();
    holder->anchor->trigger()->setFocus(Qt::MouseFocusReason);
    // Being open is not enough to start sending keys: the layer must also exist and hold focusable
    // entries, or the first Down would have nothing to go to.
    return {[rootController] { return rootController && rootController->isOpen(); },
            [holder] { return holder->anchor->menuLayer() && !holder->anchor->menuLayer()->focusableEntries().isEmpty(); }};
}

Opened openHoverMenu(KitStage &s, QPointer<HoverDropDownMenu> *made) {
    auto log = s.ran;
    HoverDropDownMenu::Settings settings;
    // With hovering off, moving the pointer onto the trigger does not open the menu by itself, so
    // the click below is what is tested.
    settings.openOnHover = false;
    settings.triggerBuilder = [](QWidget *context, CustomMenuController *) {
        auto *label = new QLabel(QStringLiteral("工具"), context);
        label->setAutoFillBackground(true);
        return label;
    };
    settings.items = {MenuItemButton::Settings{QIcon(), QIcon(), QStringLiteral("复制"), [log] { log->append(QStringLiteral("复制")); }, {}},
                      MenuItemButton::Settings{QIcon(), QIcon(), QStringLiteral("粘贴"), [log] { log->append(QStringLiteral("粘贴")); }, {}}};
    auto *menu = new HoverDropDownMenu(std::move(settings), &s.w.window);
    *made = menu;
    menu->setGeometry(500, 20, 60, 36);
    menu->show();
    KitX::waitUntil([&] { return menu->isVisible(); });
    // A click on the trigger by the real pointer opens it; the keyboard stays with the page.
    KitX::moveTo(menu->mapToGlobal(menu->rect().center()));
    KitX::click();
    // The click may still be waiting in the event queue at this point. The menu opens while the
    // test's waitUntil pumps events, so isOpen can be false when this returns.
    QPointer<HoverDropDownMenu> m(menu);
    return {[m] { return m && m->controller()->isOpen(); }};
}

Opened openAlertDialog(KitStage &s) {
    auto log = s.ran;
    auto *title = new QLabel(QStringLiteral("重命名"));
    auto *content = new QLineEdit(QStringLiteral("旧名字"));
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    auto *ok = new QPushButton(QStringLiteral("确定"));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [log, cancel] {
        log->append(QStringLiteral("取消"));
        hideDropMenu(cancel);
    });
    QObject::connect(ok, &QPushButton::clicked, ok, [log, ok] {
        log->append(QStringLiteral("确定"));
        hideDropMenu(ok);
    });
    // The order of the actions matters: from the field, one Tab reaches 取消 and the next 确定.
    // Swapped, the same keys would record the wrong button.
    auto *dialog = new CustomAlertDialog({.title = title, .content = content, .actions = {cancel, ok}});
    QPointer<PopupWindowWidget> popup = PopupOverlay::of(s.page)->showPopup(dialog, true);
    QPointer<QLineEdit> field(content);
    return {[popup] { return popup && popup->isOpen(); }, [field] { return field && field->hasFocus(); }};
}

Opened openToast(KitStage &s) {
    ToastOverlay *overlay = ToastOverlay::of(&s.w.window);
    if (!overlay)
        overlay = new ToastOverlay(&s.w.window);
    auto *toast = new QLabel(QStringLiteral("已保存"));
    // Thirty seconds is far beyond the waits of a case, at most 5 s for the keys to arrive and 1 s
    // to settle, so a toast that is gone at the end was closed by a key and not by its own time
    // running out.
    overlay->showToast(toast, std::chrono::milliseconds(30000));
    QPointer<QLabel> t(toast);
    return {[t] { return t && t->isVisible(); }};
}

// In a list of keys: wait for the keys before it to have arrived and what they opened to show
// (a menu anchor's submenu shows a turn after it is laid out).
const QString kWait = QStringLiteral("wait");

// Escape is left out, so cases can expect the popup to survive the whole list, and add Escape when
// they want it closed. The three activation keys come before Tab, so none of them follows a move
// of the focus within the list.
const QStringList kEveryKey = {QStringLiteral("Return"), QStringLiteral("KP_Enter"), QStringLiteral("space"),
                               QStringLiteral("Tab"),    QStringLiteral("shift+Tab"), QStringLiteral("Up"),
                               QStringLiteral("Down"),   QStringLiteral("Left"),     QStringLiteral("Right"),
                               QStringLiteral("Home"),   QStringLiteral("End"),      QStringLiteral("Prior"),
                               QStringLiteral("Next")};

} // namespace

TEST(PopupKeysByXInput, EveryKindOfPopupTakesEveryKeyWithoutEndingTheProgram) {
    if (!KitX::available())
        GTEST_SKIP() << "needs the X platform and xdotool";
    struct Case {
        std::string name;
        // A function and not a finished popup, because each popup has to be opened on the stage
        // made for its own case in the loop below.
        std::function<Opened(KitStage &)> open;
        QStringList keys;       // sent one after the other
        QStringList ran;        // what the entries and buttons ran
        bool closedAfter;       // the keys closed it (an entry ran, or Escape)
        int pageClicks = 0;     // the page's focused button pressed (a toast leaves it the keyboard)
        bool pageGetsKeys = false;
    };
    std::vector<Case> cases;
    for (const bool modal : {true, false}) {
        const char *name = modal ? "modal popup whose content takes no key" : "non-modal popup whose content takes no key";
        cases.push_back({name, [modal](KitStage &s) {
                             auto content = std::make_shared<QPointer<KeyIgnoringContent>>();
                             return openIgnoringPopup(s, modal, content.get());
                         },
                         kEveryKey, {}, false});
        // Return goes first to show that it runs nothing, and that Escape still closes the popup
        // after a key nobody took.
        cases.push_back({modal ? "modal popup, Escape" : "non-modal popup, Escape", [modal](KitStage &s) {
                             auto content = std::make_shared<QPointer<KeyIgnoringContent>>();
                             return openIgnoringPopup(s, modal, content.get());
                         },
                         {QStringLiteral("Return"), QStringLiteral("Escape")}, {}, true});
    }
    for (const bool modal : {false, true}) {
        const std::string prefix = modal ? "modal drop menu: " : "drop menu: ";
        auto open = [modal](KitStage &s) { return openDropMenu(s, modal, false); };
        // Tab to 新建, Backtab round to 更多, Up to 新建 (over the disabled row), Down to 更多, Left
        // nothing, Right into its level on 导出, Home 导出, End 删除, Page Up 导出, Page Down 删除, Left
        // back to 更多, Space opens its level again on 导出, keypad Enter runs that.
        cases.push_back({prefix + "every key", open,
                         QStringList{QStringLiteral("Tab"), QStringLiteral("shift+Tab"), QStringLiteral("Up"), QStringLiteral("Down"),
                                     QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Home"), QStringLiteral("End"),
                                     QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Left"), QStringLiteral("space"),
                                     QStringLiteral("KP_Enter")},
                         {QStringLiteral("导出")}, true});
        cases.push_back({prefix + "Enter highlights the first row, a second one runs it", open,
                         {QStringLiteral("Return"), QStringLiteral("Return")}, {QStringLiteral("新建")}, true});
        cases.push_back({prefix + "Down, Enter", open, {QStringLiteral("Down"), QStringLiteral("Return")}, {QStringLiteral("新建")}, true});
        // End highlights 更多, Right enters its level on 导出 and Space runs that.
        cases.push_back({prefix + "End, Right, Space", open, {QStringLiteral("End"), QStringLiteral("Right"), QStringLiteral("space")},
                         {QStringLiteral("导出")}, true});
        // Down highlights 新建 first, so the empty record shows that Escape closes without running
        // the highlighted row.
        cases.push_back({prefix + "Escape", open, {QStringLiteral("Down"), QStringLiteral("Escape")}, {}, true});
    }
    // The first Up goes round to 更多, Left does nothing there, the second Up passes over the
    // disabled row to 新建, and Enter runs it.
    cases.push_back({"mouse drop menu: Up, Left, Enter", [](KitStage &s) { return openDropMenu(s, false, true); },
                     {QStringLiteral("Up"), QStringLiteral("Left"), QStringLiteral("Up"), QStringLiteral("Return")}, {QStringLiteral("新建")}, true});
    cases.push_back({"custom drop menu: Tab to its button, Space", [](KitStage &s) { return openCustomDropMenu(s); },
                     {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}, {QStringLiteral("应用")}, true});
    cases.push_back({"custom drop menu: every key, then Escape", [](KitStage &s) { return openCustomDropMenu(s); },
                     QStringList(kEveryKey) << QStringLiteral("Escape"), {}, true});
    cases.push_back({"menu anchor: Down, Enter", [](KitStage &s) { return openMenuAnchor(s, std::make_shared<AnchorHolder>()); },
                     {QStringLiteral("Down"), QStringLiteral("Return")}, {QStringLiteral("打开")}, true});
    // Two Downs reach 另存为 and Right opens its submenu on PDF. The wait lets the submenu show, then
    // Down moves to 图片 and Space runs it.
    cases.push_back({"menu anchor: into the submenu, Space", [](KitStage &s) { return openMenuAnchor(s, std::make_shared<AnchorHolder>()); },
                     {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"), kWait, QStringLiteral("Down"), QStringLiteral("space")},
                     {QStringLiteral("图片")}, true});
    // Enter, Space and Right are not in this list, so no entry runs and the submenu is not
    // entered; Escape is the key that closes the menu.
    cases.push_back({"menu anchor: every key on the entries, then Escape",
                     [](KitStage &s) { return openMenuAnchor(s, std::make_shared<AnchorHolder>()); },
                     QStringList{QStringLiteral("Down"), QStringLiteral("Tab"), QStringLiteral("shift+Tab"), QStringLiteral("Left"),
                                 QStringLiteral("Home"), QStringLiteral("End"), QStringLiteral("Prior"), QStringLiteral("Next"),
                                 QStringLiteral("Escape")},
                     {}, true});
    const auto hoverMenu = [](KitStage &s) {
        auto made = std::make_shared<QPointer<HoverDropDownMenu>>();
        return openHoverMenu(s, made.get());
    };
    cases.push_back({"hover drop-down menu opened by a click: Escape", hoverMenu, {QStringLiteral("Escape")}, {}, true});
    cases.push_back({"hover drop-down menu opened by a click: Down, Down, Enter", hoverMenu,
                     {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}, {QStringLiteral("粘贴")}, true});
    // The record must hold 确定 exactly once, so the Return typed in the field must not press a
    // button as well. The later Tabs pass 取消 and stop on 确定, which Space presses.
    cases.push_back({"alert dialog: every key in its field, then Tab to 确定 and Space", [](KitStage &s) { return openAlertDialog(s); },
                     {QStringLiteral("Return"), QStringLiteral("Up"), QStringLiteral("Down"), QStringLiteral("Home"), QStringLiteral("End"),
                      QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")},
                     {QStringLiteral("确定")}, true});
    cases.push_back({"alert dialog: Escape", [](KitStage &s) { return openAlertDialog(s); }, {QStringLiteral("Escape")}, {}, true});
    // Of these four keys Space is the one expected to press the page button, hence one click.
    // Escape must leave the toast up, and keys the button ignores may reach the window, so the
    // check for none is turned off.
    cases.push_back({"toast: the page keeps the keyboard", [](KitStage &s) { return openToast(s); },
                     {QStringLiteral("Escape"), QStringLiteral("Return"), QStringLiteral("Down"), QStringLiteral("space")}, {}, false, 1, true});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KitStage s;
        const Opened opened = c.open(s);
        ASSERT_TRUE(KitX::waitUntil([&] { return opened.isOpen() && opened.ready(); })) << "not shown";
        // Presses seen while the popup was being opened do not belong to the case.
        s.pageKeys.presses = 0;
        // Made after opening, so its count starts from zero together with sent.
        XKeyArrivals arrivals;
        int sent = 0;
        const auto allArrived = [&] {
            return KitX::waitUntil([&] { return arrivals.released >= sent; });
        };
        // Events are not handled between two keys, so a run of keys queues up and is delivered in
        // one go once allArrived pumps. That is why a list needs kWait where something has to show
        // before the next key.
        for (const QString &k : c.keys) {
            if (k == kWait) {
                // The keys so far have arrived and what they opened shows, before the next ones.
                ASSERT_TRUE(allArrived());
                for (int turn = 0; turn < 3; ++turn)
                    nextTurn();
                continue;
            }
            KitX::key(k);
            // Counted for real keys only. Counting a kWait entry would make allArrived wait for a
            // release that never comes.
            ++sent;
        }
        ASSERT_TRUE(allArrived()) << arrivals.released << " of " << sent << " keys arrived";
        // What the last key set going (a level opened on the next turn, a closed popup's result).
        KitX::waitUntil([&] { return *s.ran == c.ran && opened.isOpen() != c.closedAfter && s.pageClicks == c.pageClicks; }, 1000);
        // The wait above ends as soon as the values match, and its result is not tested. One more
        // turn gives a late effect, such as an entry running twice, a chance to show before the
        // checks, which then say what differs.
        nextTurn();
        EXPECT_EQ(*s.ran, c.ran);
        EXPECT_EQ(opened.isOpen(), !c.closedAfter);
        EXPECT_EQ(s.pageClicks, c.pageClicks);
        if (!c.pageGetsKeys) {
            EXPECT_EQ(s.pageKeys.presses, 0) << "a key reached the page behind";
        }
        // Cases that end with the popup still open leave it here. It is closed and given a turn
        // while the stage still exists, before the next case builds its own.
        if (PopupWindowWidget *popup = s.topPopup())
            popup->close();
        nextTurn();
    }
}

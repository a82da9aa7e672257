#pragma once
// The first crumb of the desktop task pages ("任务"). A press runs the page's
// action; resting the pointer on it for 200 ms opens a menu of the three modules
// (notes, documents, tasks) with counts, and resting 80 ms on a module row opens
// a second panel beside it with the recent notes, the recent repositories or the
// unfinished tasks. The menu closes 300 ms after the pointer has left the crumb,
// the first panel and the second panel. By keys: Tab reaches the crumb, Space or
// Enter runs its action, Down opens the menu with the keyboard on its first row,
// and Escape closes it with the keyboard back on the crumb.
#include "kit/desktop/desktop_control_style.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace zorv {

class BreadcrumbPrimaryMenu;

// Whether the pointer is over the first-level area (menu or crumb area) and over a second level.
class BreadcrumbHoverNotifier : public QObject {
    Q_OBJECT
public:
    bool isPrimaryHovered() const { return _primary; }
    bool isSubHovered() const { return _sub; }
    // Notify only when the value changes.
    void setPrimaryHovered(bool value);
    void setSubHovered(bool value);
    // Clears both without notifying.
    void reset() { _primary = _sub = false; }

Q_SIGNALS:
    void changed();

private:
    bool _primary = false, _sub = false;
};

// Where the second panel goes, in window coordinates.
struct BreadcrumbSubMenuPosition {
    double left = 0, top = 0;
    double bridgeLeft = 0, bridgeTop = 0, bridgeWidth = 0, bridgeHeight = 0;
    bool operator==(const BreadcrumbSubMenuPosition &) const = default;
};

// The fields a task row reads from a task map.
struct BreadcrumbTaskFields {
    QString id, title;
    bool important = false, urgent = false;
    int difficulty = 1;
    std::optional<std::int64_t> estimatedTime;
    std::optional<Moment> createTime;
    static BreadcrumbTaskFields fromMap(const Json &task);
    // "重要紧急", "重要", "紧急" or "普通".
    QString priorityLabel() const;
};

class BreadcrumbNavigationButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 200;
    static constexpr int kHideDelayMs = 300;
    static constexpr int kItemHoverDelayMs = 80;
    static constexpr double kSubMenuWidth = 280;
    static constexpr double kSubMenuHeight = 400;

    BreadcrumbNavigationButton(QString label, std::function<void()> onTap, DesktopTextStyle style = {},
                               QWidget *parent = nullptr);
    ~BreadcrumbNavigationButton() override;

    static BreadcrumbSubMenuPosition calculateSubMenuPosition(QSizeF window, QMarginsF padding, double panelLeft,
                                                              double panelRight, double rowTop, double rowHeight);

    const QString &label() const { return _label; }
    const QList<ZorvNote> &recentNotes() const { return _notes; }
    const QList<ZorvDocRepository> &recentDocs() const { return _docs; }
    const QList<Json> &incompleteTasks() const { return _tasks; }
    bool isLoaded() const { return _loaded; }
    // Lists given instead of loaded (previews): nothing is loaded afterwards.
    void setLists(QList<ZorvNote> notes, QList<ZorvDocRepository> docs, QList<Json> tasks);
    // Runs once, when the button is first shown.
    QCoro::Task<> loadData();
    static QCoro::Task<QList<ZorvNote>> loadRecentNotes();
    static QCoro::Task<QList<ZorvDocRepository>> loadRecentDocs();
    static QCoro::Task<QList<Json>> loadIncompleteTasks();

    BreadcrumbHoverNotifier *hoverNotifier() const { return _hover; }
    BreadcrumbPrimaryMenu *menu() const { return _menu; }
    bool isMenuOpen() const { return _menu != nullptr; }

    void startShowTimer();
    void startHideTimer();
    void cancelHideTimer();
    void showOverlay();
    void removeOverlay();
    void handleNavigation(const QString &module);
    void handleSubNavigation(const QString &module, const QString &id);
    // Down on the crumb: the menu opens (at once) with the keyboard on its first row.
    void openMenuByKeyboard();
    // Escape in the menu: it closes and the keyboard is back on the crumb.
    void closeMenuByKeyboard();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    QSize sizeHint() const override;

private:
    QString _label;
    std::function<void()> _onTap;
    DesktopTextStyle _style;
    QTimer *_timer;
    BreadcrumbHoverNotifier *_hover;
    QPointer<BreadcrumbPrimaryMenu> _menu;
    QList<ZorvNote> _notes;
    QList<ZorvDocRepository> _docs;
    QList<Json> _tasks;
    bool _loadStarted = false, _loaded = false;
    // The keyboard came by Tab or a key (not a click): the ring shows.
    bool _keyboardFocus = false;
};

// The crumb the status bar's trail puts first on the task pages.
QWidget *makeBreadcrumbNavigationButton(const QString &label, std::function<void()> onTap, const DesktopTextStyle &style = {});

} // namespace zorv

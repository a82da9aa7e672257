#pragma once
// The two menu levels of the breadcrumb navigation button. Both are made of
// widgets placed over the window (window coordinates): the first level has an
// invisible area over the crumb and its panel; the second its panel and, when
// there is a gap between the panels, a bridge over the gap.
#include "parts/nav/breadcrumb_navigation_button.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QImage;
class QTimer;

namespace zorv {

struct FontSample;

// Each pixel size and weight the menus write in, with the fixed texts they show in it.
QList<FontSample> breadcrumbMenuFontSamples();
// Drawing those samples and the menus' icons in their colours: run at start-up while the
// event loop is idle, so that the first opening makes no font engine and no icon.
QList<std::function<void()>> breadcrumbMenuWarmup();

// The card behind a menu panel: a rounded fill with a thin border and a soft shadow below it.
struct BreadcrumbCardStyle {
    // Rows and columns further than this from the edges are all alike.
    static constexpr int kEdgeRows = 24;
    QColor surface, border;
    double shadowAlpha = 0.1, shadowOffset = 2, blur = 8;
};
// The card at size × ratio device pixels. Unless whole, only the corners and edges with one middle row and
// column are painted, and those are repeated out to the size: a large antialiased fill is the slow part.
QImage paintBreadcrumbCard(QSize size, qreal ratio, const BreadcrumbCardStyle &style, bool whole = false);

// A widget that reports pointer enter, leave and taps; a row or entry also the keyboard's
// arrival and departure (onFocusChange).
class BreadcrumbHoverArea : public QWidget {
    Q_OBJECT
public:
    explicit BreadcrumbHoverArea(QWidget *parent = nullptr);
    std::function<void()> onEnter, onExit, onTap, onFocusChange;
    bool isHovered() const { return _hovered; }
    // Under the pointer or with the keyboard on it.
    bool isHighlighted() const { return _hovered || hasFocus(); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool _hovered = false;
};

class BreadcrumbSubMenu;

class BreadcrumbPrimaryMenu : public QObject {
    Q_OBJECT
public:
    static inline const QStringList kModules = {QStringLiteral("note"), QStringLiteral("doc"), QStringLiteral("task")};

    BreadcrumbPrimaryMenu(BreadcrumbNavigationButton *button, QWidget *host);
    ~BreadcrumbPrimaryMenu() override;

    QWidget *buttonArea() const { return _buttonArea; }
    QWidget *panel() const { return _panel; }
    // The rows, by module key, in order.
    QList<BreadcrumbHoverArea *> rows() const { return _rows; }
    BreadcrumbHoverArea *row(const QString &module) const;
    const std::optional<QString> &activeModule() const { return _activeModule; }
    BreadcrumbSubMenu *subMenu() const { return _sub; }

    void onItemHover(const QString &module);
    void onItemExit();
    void showSubOverlay(const QString &module);
    void removeSubOverlay();
    // Puts the keyboard on the module's row (the first row when there is none).
    void focusRow(const QString &module = QString());
    // Whether the keyboard is on a row or an entry of either level.
    bool holdsFocus() const;

protected:
    // The keys of the rows and entries: the arrows, Tab, Home and End move along a level, Right
    // opens a row's second level, Left or Escape there go back to its row, Escape on a row closes
    // the menu, and Space or Enter act as a click.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onHoverChanged();
    void applyActive();
    BreadcrumbNavigationButton *_button;
    QPointer<QWidget> _host;
    QPointer<BreadcrumbHoverArea> _buttonArea;
    QPointer<QWidget> _panel;
    QList<BreadcrumbHoverArea *> _rows;
    std::optional<QString> _activeModule;
    QPointer<BreadcrumbSubMenu> _sub;
    QTimer *_itemTimer;
    QString _pendingModule;
};

class BreadcrumbSubMenu : public QObject {
    Q_OBJECT
public:
    // `keys` filters the entries' key presses (the first level, which moves the keyboard).
    BreadcrumbSubMenu(BreadcrumbNavigationButton *button, const QString &module, const BreadcrumbSubMenuPosition &position,
                      QWidget *host, std::function<void(const QString &id)> onItemTap, QObject *keys = nullptr);
    ~BreadcrumbSubMenu() override;
    const QString &module() const { return _module; }
    const BreadcrumbSubMenuPosition &position() const { return _position; }
    QWidget *panel() const { return _panel; }
    QWidget *bridge() const { return _bridge; }
    QString title() const;
    QString countText() const;
    // The empty text shown, or empty when entries are shown.
    QString emptyText() const;
    QList<BreadcrumbHoverArea *> entries() const { return _entries; }

private:
    QString _module;
    BreadcrumbSubMenuPosition _position;
    QPointer<QWidget> _panel, _bridge;
    QList<BreadcrumbHoverArea *> _entries;
    QString _emptyText;
    int _count = 0;
};

} // namespace zorv

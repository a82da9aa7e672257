#pragma once
// The settings window: a modal card over the current screen with a title bar,
// a sidebar (search field and the eleven categories in five groups) and the page
// of the selected category, which is built anew each time its category is shown.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <optional>

class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopSidebarSearchField;
class SettingsCategoryRow;
class SettingsController;

class SettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit SettingsView(SettingsController *controller, QWidget *parent = nullptr);
    ~SettingsView() override;

    // Opens the window over the context's window on a category when one of the eleven is
    // given; completes when it closes.
    static QCoro::Task<> show(QWidget *context, std::optional<QString> initialCategory = std::nullopt);
    // The view of the window open now (the last one opened), or none.
    static SettingsView *current();
    // Fills the desktop shell's slot.
    static void install();

    // The window's size for an application window of that size, and the sidebar's width for a
    // body of that width (248 from 820, else 224, at most 40 % of a narrow body).
    static QSize windowSize(const QSize &applicationWindow);
    static int sidebarWidth(int bodyWidth);
    // Below this body width the sidebar is a rail of icons that its toggle widens for a search.
    static constexpr int railBelow = 480;
    static constexpr int railWidth = 60;

    SettingsController *settingsController() const;
    DesktopSidebarSearchField *searchField() const { return _searchField; }
    // The rows shown now, in sidebar order, and the group titles (always all five).
    QList<SettingsCategoryRow *> visibleRows() const;
    SettingsCategoryRow *row(const QString &category) const { return _rows.value(category); }
    QList<QWidget *> groupTitles() const { return _groupTitles; }
    QWidget *sidebar() const { return _sidebar; }
    QWidget *contentArea() const { return _content; }
    // The page shown now and the category it belongs to.
    QWidget *page() const { return _page; }
    const QString &pageCategory() const { return _pageCategory; }
    DesktopButton *createButton() const { return _create; }
    DesktopButton *closeButton() const { return _close; }
    // The rail's toggle (shown only in a body narrower than railBelow) and whether the sidebar
    // is a rail now.
    DesktopButton *railToggle() const { return _railToggle; }
    bool isRail() const { return _rail; }

    QSize sizeHint() const override;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildOnce();
    void showPage(const QString &category);
    QWidget *buildPage(const QString &category);
    void placeCreateButton();
    void applySidebarWidth();

    QWidget *_sidebar = nullptr;
    QWidget *_body = nullptr;
    QWidget *_content = nullptr;
    DesktopSidebarSearchField *_searchField = nullptr;
    QHash<QString, SettingsCategoryRow *> _rows;
    QList<QWidget *> _groupTitles;
    QPointer<QWidget> _page;
    QWidget *_pageHolder = nullptr;
    QString _pageCategory;
    DesktopButton *_create = nullptr;
    DesktopButton *_close = nullptr;
    DesktopButton *_railToggle = nullptr;
    QWidget *_searchRow = nullptr;
    QList<QWidget *> _railDividers;
    QVBoxLayout *_sideItems = nullptr;
    bool _rail = false;
    bool _railExpanded = false;
};

// One category of the sidebar: accent bar, icon and name; the "关于" row can carry a dot.
class SettingsCategoryRow : public QWidget {
    Q_OBJECT
public:
    SettingsCategoryRow(QString category, QString icon, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &category() const { return _category; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    void setDot(bool dot);
    bool hasDot() const { return _dot; }
    // Only the icon, centred (the name is the tooltip): the sidebar's rail.
    void setIconOnly(bool iconOnly);
    bool isIconOnly() const { return _iconOnly; }
    // 0 (not selected) to 1 (selected), moving over 160 ms.
    double selectionLevel() const { return _level; }
    double accentBarHeight() const { return 18 * _level; }

    QSize sizeHint() const override { return QSize(200, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _category;
    QString _icon;
    std::function<void()> _onTap;
    bool _selected = false;
    bool _dot = false;
    bool _iconOnly = false;
    bool _hovered = false;
    double _level = 0;
    QVariantAnimation *_move;
};

} // namespace zorv

#pragma once
// The running terminals as a grid of live cards under a search field; the page of
// "/terminal/list" and the content of the pinned terminal view.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

class QGridLayout;
class QScrollArea;

namespace zorv {

class DesktopSidebarSearchField;
class DesktopTextController;
class TerminalListController;

class TerminalListPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit TerminalListPage(TerminalListController *controller, QWidget *parent = nullptr);
    TerminalListController *listController() const;

    // Columns for a grid of that width: floor(width / 480), 2 at least and 4 at most.
    static int columnsForWidth(double width);
    static constexpr int kMaxContentWidth = 1400;
    static constexpr int kSearchWidth = 360;

    DesktopSidebarSearchField *searchField() const { return _search; }
    QScrollArea *scrollArea() const { return _scroll; }
    // The cards shown, in order.
    QList<QWidget *> cards() const;
    int columnCount() const { return _columns; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutGrid();
    QWidget *buildCard(const struct TerminalItem &item);

    QScrollArea *_scroll;
    QWidget *_content;
    DesktopTextController *_searchText;
    DesktopSidebarSearchField *_search;
    QWidget *_gridHost;
    QGridLayout *_grid;
    QWidget *_empty = nullptr;
    QList<QPair<QString, QPointer<QWidget>>> _cards;
    int _columns = 2;
};

// The breadcrumb of a card: "任务 / 终端 / " and the task item's name, else the terminal's name.
QString terminalCardBreadcrumb(const struct TerminalItem &item);

} // namespace zorv

#pragma once
// The collection chooser: header, search with quick creation, and the grid of
// collection cards with paging. The chosen collection reaches the caller after
// the dialog has closed.
#include "kit/desktop/painted_card_grid.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/link_records.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace zorv {

class DesktopButton;
class DesktopSidebarSearchField;
class DesktopText;
class ZorvLinkSetController;
class ZorvLinkSetGrid;

class ZorvLinkSetView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double maxWidth = 800;
    static constexpr double maxHeight = 640;

    explicit ZorvLinkSetView(ZorvLinkSetController *controller, QWidget *parent = nullptr);
    ZorvLinkSetController *setController() const;

    std::function<void()> onClose;
    std::function<void(ZorvLinkSet)> onChoose;

    // Opens the dialog with a new controller; `onSelected` runs after it closed with a choice.
    static QCoro::Task<> show(QWidget *context, std::function<void(ZorvLinkSet)> onSelected);
    // The same with a controller made by the caller (the dialog takes it).
    static QCoro::Task<> show(QWidget *context, ZorvLinkSetController *controller,
                              std::function<void(ZorvLinkSet)> onSelected);

    // A card chosen (a click, or Enter or Space on the current card): the collection as stored
    // now goes to `onChoose`; one deleted meanwhile says so, links nothing and the list reloads.
    void choose(const ZorvLinkSet &linkSet);

    // The card's actions.
    void showCreateDialog();
    void showEditDialog(const ZorvLinkSet &linkSet);
    QCoro::Task<> confirmDelete(ZorvLinkSet linkSet);

    DesktopSidebarSearchField *searchField() const { return _search; }
    DesktopButton *addButton() const { return _add; }
    DesktopButton *quickCreateButton() const { return _quick; }
    DesktopButton *closeButton() const { return _close; }
    ZorvLinkSetGrid *grid() const { return _grid; }
    DesktopText *emptyText() const { return _emptyText; }
    bool showsEmptyState() const;

protected:
    void build() override;

private:
    DesktopSidebarSearchField *_search = nullptr;
    DesktopButton *_add = nullptr;
    DesktopButton *_quick = nullptr;
    DesktopButton *_close = nullptr;
    QWidget *_empty = nullptr;
    DesktopText *_emptyText = nullptr;
    ZorvLinkSetGrid *_grid = nullptr;
    bool _choosing = false;
};

// The cards, painted per visible card, and the footer row under them.
class ZorvLinkSetGrid : public PaintedCardGrid {
    Q_OBJECT
public:
    static constexpr int gap = 12;
    static constexpr int footerHeight = 48;

    explicit ZorvLinkSetGrid(ZorvLinkSetView *view, QWidget *parent = nullptr);
    void sync() { relayout(); }
    // Columns and the card width-to-height ratio for a grid width.
    static std::pair<int, double> layoutFor(double width);
    int cardCount() const override;
    int columnCount() const override;
    int cardHeight() const override;
    QRect menuRect(int index) const override;
    QRect footerRect() const;
    // "retry", "loading", "end" or "" (the footer shown).
    QString footerState() const;
    // The card the keyboard is on (the arrows move it; Enter or Space chooses it, the menu key or
    // Shift+F10 opens its menu); -1 for none.
    int currentCard() const { return _current; }
    // The card's "⋮" menu: "编辑" and "删除".
    void openCardMenu(int index);

protected:
    void paintCard(QPainter &p, int index, const QRect &r, bool hovered) override;
    int belowCardsHeight() const override { return footerHeight; }
    void paintBelowCards(QPainter &p, const QRect &r) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    ZorvLinkSetView *_view;
    int _current = -1;
};

} // namespace zorv

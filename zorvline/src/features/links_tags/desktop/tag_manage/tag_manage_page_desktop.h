#pragma once
// The tag management page: action bar (count, sort, "新建标签"), search field
// and a grid of tag cards with their counts, painted per visible card so that
// thousands of tags cost one frame. Shown by the route "/tags/manage" in the
// page frame and by show() as a dialog.
#include "kit/desktop/painted_card_grid.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_local/zorv_tag.h"

#include <QCoro/QCoroTask>

#include <functional>

class QLineEdit;
class QStackedLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class TagManageController;
class TagManageGrid;

class TagManagePageDesktop : public ui::MvcView {
    Q_OBJECT
public:
    explicit TagManagePageDesktop(TagManageController *controller, QWidget *parent = nullptr);
    TagManageController *manageController() const;

    // The dialog form; completes when it closed.
    static QCoro::Task<> show(QWidget *context);
    // The route's page: the page frame titled "标签管理" around a page with a new controller.
    static QWidget *buildRoute(QWidget *context, TagManagePageDesktop *page = nullptr);
    static void registerRoute();

    // Opens the edit dialog: for a tag, or for a new one.
    void showEditDialog(const ZorvTag &tag);
    void showCreateDialog();
    // The card menu's entries ("编辑标签", "删除标签") as values "edit" and "delete".
    void runMenuAction(const QString &value, const ZorvTag &tag);

    DesktopText *titleText() const { return _title; }
    DesktopText *subtitleText() const { return _subtitle; }
    DesktopButton *sortButton() const { return _sort; }
    DesktopButton *createButton() const { return _create; }
    QLineEdit *searchEdit() const { return _search; }
    TagManageGrid *grid() const { return _grid; }
    DesktopText *emptyTitle() const { return _emptyTitle; }
    DesktopText *emptyHint() const { return _emptyHint; }
    // "loading", "empty" or "grid".
    QString listState() const { return _state; }

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopText *_title = nullptr;
    DesktopText *_subtitle = nullptr;
    DesktopButton *_sort = nullptr;
    DesktopButton *_create = nullptr;
    QLineEdit *_search = nullptr;
    QStackedLayout *_pages = nullptr;
    QWidget *_loading = nullptr;
    QWidget *_empty = nullptr;
    DesktopText *_emptyTitle = nullptr;
    DesktopText *_emptyHint = nullptr;
    TagManageGrid *_grid = nullptr;
    QString _state;
};

// The grid of tag cards, each 92 high and at most 300 wide, 12 apart.
class TagManageGrid : public PaintedCardGrid {
    Q_OBJECT
public:
    static constexpr int tagCardHeight = 92;
    static constexpr int maxCardWidth = 300;
    static constexpr int gap = 12;

    explicit TagManageGrid(TagManagePageDesktop *page, QWidget *parent = nullptr);
    void setTags(QList<ZorvTag> tags);
    const QList<ZorvTag> &tags() const { return _tags; }
    int cardCount() const override { return int(_tags.size()); }
    int columnCount() const override;
    int cardHeight() const override { return tagCardHeight; }
    int cardWidth() const override;
    QRect menuRect(int index) const override;

protected:
    void paintCard(QPainter &p, int index, const QRect &r, bool hovered) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TagManagePageDesktop *_page;
    QList<ZorvTag> _tags;
};

} // namespace zorv

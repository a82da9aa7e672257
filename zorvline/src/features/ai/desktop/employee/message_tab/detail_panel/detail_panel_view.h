#pragma once
// The detail panel's view: the closable tab strip of the open tabs over the
// content of the shown one, or the empty state when no tab is open.
#include "zorv_ui/mvc_view.h"

#include <functional>

namespace zorv {

class ClosableTabBar;
class DetailPanelController;
struct DetailTab;

// The content views of the tab kinds, given by their screens; an empty slot shows
// nothing and logs one line.
struct DetailPanelContentSlots {
    std::function<QWidget *(DetailPanelController &panel, const DetailTab &tab)> content;
    static DetailPanelContentSlots &instance();
};

class DetailPanelView : public ui::MvcView {
    Q_OBJECT
public:
    explicit DetailPanelView(DetailPanelController *controller, QWidget *parent = nullptr);
    DetailPanelController *panelController() const;
    ClosableTabBar *tabBar() const { return _tabBar; }
    QWidget *emptyState() const { return _empty; }
    QWidget *content() const { return _content; }

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    ClosableTabBar *_tabBar = nullptr;
    QWidget *_empty = nullptr;
    QWidget *_content = nullptr;
    QString _contentKey;
};

} // namespace zorv

#pragma once
// The body of a repository page: the document tree on the left and the content
// area beside it, in a split layout, inside a listener that hands title changes
// to the page controller and stops them there.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

#include <functional>

namespace zorv {

namespace ui {
class SplitLayout;
}

class ZorvDocContentView;
class ZorvDocPageController;
class ZorvDocTreeController;

class ZorvDocPageView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvDocPageView(ZorvDocPageController *controller, QWidget *parent = nullptr);
    ~ZorvDocPageView() override;

    ZorvDocPageController *pageController() const;
    ui::SplitLayout *split() const;
    QWidget *treeView() const { return _treeView; }
    ZorvDocContentView *contentView() const { return _contentView; }

    // The sidebar's tree view of a tree controller; the tree view's subsystem fills
    // it. An empty slot logs one line and the sidebar stays blank.
    using TreeViewSlot = std::function<QWidget *(ZorvDocTreeController *controller, QWidget *parent)>;
    static TreeViewSlot &treeViewSlot();

protected:
    void build() override;

private:
    QPointer<ui::SplitLayout> _split;
    QPointer<QWidget> _treeView;
    ZorvDocContentView *_contentView = nullptr;
};

} // namespace zorv

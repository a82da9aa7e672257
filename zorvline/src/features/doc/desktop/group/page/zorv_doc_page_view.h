#pragma once
// The body of a repository page: the document tree on the left and the content
// area beside it, in a split layout, inside a listener that hands title changes
// to the page controller and stops them there.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

namespace ui {
class SplitLayout;
}

class ZorvDocContentView;
class ZorvDocPageController;
class ZorvDocTreeController;
class ZorvDocTreeView;

class ZorvDocPageView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvDocPageView(ZorvDocPageController *controller, QWidget *parent = nullptr);
    ~ZorvDocPageView() override;

    ZorvDocPageController *pageController() const;
    ui::SplitLayout *split() const;
    ZorvDocTreeView *treeView() const;
    ZorvDocContentView *contentView() const { return _contentView; }


protected:
    void build() override;

private:
    QPointer<ui::SplitLayout> _split;
    QPointer<ZorvDocTreeView> _treeView;
    ZorvDocContentView *_contentView = nullptr;
};

} // namespace zorv

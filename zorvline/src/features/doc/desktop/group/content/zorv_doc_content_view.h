#pragma once
// The content area: a listener for title changes (the tabs take them, the
// notification bubbles on) around the two panes of open pages.
#include "zorv_ui/mvc_view.h"

namespace zorv {

class ZorvDocContentController;
class ZorvDocContentLayoutView;

class ZorvDocContentView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvDocContentView(ZorvDocContentController *controller, QWidget *parent = nullptr);
    ZorvDocContentLayoutView *layoutView() const { return _layoutView; }

protected:
    void build() override;

private:
    ZorvDocContentLayoutView *_layoutView = nullptr;
};

} // namespace zorv

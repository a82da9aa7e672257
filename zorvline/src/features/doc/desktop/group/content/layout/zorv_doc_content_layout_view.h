#pragma once
// The two panes of open pages: "请选择文档" while both are empty, else the
// panes in a split layout (the right pane is the split's primary pane), each a
// reorderable tab strip above the open page's editor.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

namespace ui {
class ReorderableTabController;
class ReorderableTabView;
class SplitLayout;
} // namespace ui

class ZorvDocContentLayoutController;

class ZorvDocContentLayoutView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvDocContentLayoutView(ZorvDocContentLayoutController *controller, QWidget *parent = nullptr);
    ~ZorvDocContentLayoutView() override;

    ZorvDocContentLayoutController *layoutController() const;
    ui::SplitLayout *split() const;
    ui::ReorderableTabView *leftPane() const;
    ui::ReorderableTabView *rightPane() const;
    // "empty" while no page is open, else "panes".
    QString state() const;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ui::ReorderableTabView *paneView(ui::ReorderableTabController *pane, ui::ReorderableTabView *current);
    void dropSplit();
    void sizeSplitLater();
    void fitRightPane();

    QPointer<QWidget> _empty;
    QPointer<ui::SplitLayout> _split;
    QPointer<ui::ReorderableTabView> _left;
    QPointer<ui::ReorderableTabView> _right;
    int _paneMode = -1;
};

} // namespace zorv
